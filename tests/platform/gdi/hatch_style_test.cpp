// Hatched brushes over a transparent background and pens of user styles on memory device
// contexts, checked pixel by pixel against the hatch patterns and dash arrays as GDI defines
// them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "canvas.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

namespace {

constexpr COLORREF kGround = RGB(0, 160, 0);  // what was there before the hatch
constexpr COLORREF kInk = RGB(0, 0, 255);
constexpr COLORREF kBack = RGB(255, 255, 0);  // the device context's background colour

// Where each hatch draws its line in the 8 x 8 cell at the brush origin (0, 0).
bool OnHatchLine(INT hatch, LONG x, LONG y) {
    const LONG u = x % 8, v = y % 8;
    switch (hatch) {
        case HS_HORIZONTAL:
            return v == 3;
        case HS_VERTICAL:
            return u == 3;
        case HS_FDIAGONAL:
            return u == v;
        case HS_BDIAGONAL:
            return u == 7 - v;
        case HS_CROSS:
            return u == 3 || v == 3;
        default:  // HS_DIAGCROSS
            return u == v || u == 7 - v;
    }
}

void Paint(Canvas &canvas, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, canvas.width, canvas.height};
    FillRect(canvas.dc, &all, brush);
    DeleteObject(brush);
}

TEST(GdiHatches, ATransparentBackgroundKeepsWhatIsUnderTheHatch) {
    for (INT hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
        for (INT mode : {TRANSPARENT, OPAQUE}) {
            Canvas canvas(20, 12);
            Paint(canvas, kGround);
            SetBkMode(canvas.dc, mode);
            SetBkColor(canvas.dc, kBack);
            HBRUSH brush = CreateHatchBrush(hatch, kInk);
            RECT area{2, 1, 18, 11};
            ASSERT_TRUE(FillRect(canvas.dc, &area, brush));
            int wrong = 0;
            for (LONG y = 0; y < canvas.height; ++y)
                for (LONG x = 0; x < canvas.width; ++x) {
                    const bool inside = x >= 2 && x < 18 && y >= 1 && y < 11;
                    const COLORREF behind = mode == OPAQUE ? kBack : kGround;
                    const COLORREF expected = !inside                    ? kGround
                                              : OnHatchLine(hatch, x, y) ? kInk
                                                                         : behind;
                    if (canvas.At(x, y) != expected && wrong++ < 3)
                        ADD_FAILURE()
                            << "hatch " << hatch << " mode " << mode << " pixel " << x << "," << y;
                }
            DeleteObject(brush);
        }
    }
}

// The same hatched drawing opaque and transparent: the transparent one shows the hatch where
// the opaque one does and the ground where the opaque one shows the background colour.
void ExpectTransparentMatchesOpaque(const std::function<void(HDC)> &draw, const char *what) {
    Canvas opaque(24, 24), transparent(24, 24);
    for (Canvas *c : {&opaque, &transparent}) {
        Paint(*c, kGround);
        SetBkColor(c->dc, kBack);
    }
    SetBkMode(transparent.dc, TRANSPARENT);
    HBRUSH brush = CreateHatchBrush(HS_CROSS, kInk);
    for (Canvas *c : {&opaque, &transparent}) {
        HGDIOBJ old = SelectObject(c->dc, brush);
        SelectObject(c->dc, GetStockObject(NULL_PEN));
        draw(c->dc);
        SelectObject(c->dc, old);
    }
    DeleteObject(brush);
    ASSERT_GT(opaque.CountOf(kBack), 0) << what;
    int wrong = 0;
    for (LONG y = 0; y < 24; ++y)
        for (LONG x = 0; x < 24; ++x) {
            const COLORREF seen = opaque.At(x, y);
            if (transparent.At(x, y) != (seen == kBack ? kGround : seen) && wrong++ < 3)
                ADD_FAILURE() << what << " pixel " << x << "," << y;
        }
}

TEST(GdiHatches, FillsOfShapesAndBlockTransfersLeaveTheBackgroundAlone) {
    ExpectTransparentMatchesOpaque([](HDC dc) { Ellipse(dc, 1, 2, 23, 21); }, "ellipse");
    ExpectTransparentMatchesOpaque(
        [](HDC dc) {
            const POINT star[] = {{12, 0}, {20, 23}, {0, 8}, {24, 8}, {4, 23}};
            SetPolyFillMode(dc, WINDING);
            Polygon(dc, star, 5);
        },
        "polygon");
    ExpectTransparentMatchesOpaque([](HDC dc) { PatBlt(dc, 0, 0, 24, 24, PATCOPY); }, "pattern");
    // A raster operation of pattern and destination applies on the hatch line only.
    Canvas canvas(16, 16);
    Paint(canvas, kGround);
    SetBkMode(canvas.dc, TRANSPARENT);
    HBRUSH brush = CreateHatchBrush(HS_VERTICAL, RGB(255, 255, 255));
    SelectObject(canvas.dc, brush);
    ASSERT_TRUE(PatBlt(canvas.dc, 0, 0, 16, 16, PATINVERT));
    EXPECT_EQ(canvas.At(3, 5), RGB(255, 95, 255));
    EXPECT_EQ(canvas.At(4, 5), kGround);
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

// ---- User styles
HPEN UserPen(DWORD type, DWORD width, std::vector<DWORD> style, COLORREF colour = 0) {
    LOGBRUSH brush{BS_SOLID, colour, 0};
    return ExtCreatePen(type | PS_USERSTYLE | PS_ENDCAP_FLAT, width, &brush,
                        static_cast<DWORD>(style.size()), style.data());
}

// Whether pixel `position` pixels along a line lies in a dash of the style: an odd count runs
// twice, its entries swapping dash and gap the second time.
bool InDash(std::vector<DWORD> style, LONG position) {
    if (style.size() % 2)
        style.insert(style.end(), style.begin(), style.end());
    LONG total = 0;
    for (DWORD s : style)
        total += static_cast<LONG>(s);
    LONG p = position % total;
    for (size_t i = 0; i < style.size(); ++i) {
        if (p < static_cast<LONG>(style[i]))
            return i % 2 == 0;
        p -= static_cast<LONG>(style[i]);
    }
    return false;
}

TEST(GdiUserStyles, CosmeticDashesRunOnAcrossTheSegmentsOfALine) {
    const std::vector<std::vector<DWORD>> styles = {{3, 2}, {2}, {0, 2, 3, 1}, {1, 1, 4, 2, 1, 5}};
    for (const auto &style : styles) {
        Canvas canvas(40, 4);
        HPEN pen = UserPen(PS_COSMETIC, 1, style);
        ASSERT_NE(pen, nullptr);
        SelectObject(canvas.dc, pen);
        // Three segments along row 1; the style goes on where the last one stopped.
        const POINT points[] = {{0, 1}, {7, 1}, {8, 1}, {37, 1}};
        ASSERT_TRUE(Polyline(canvas.dc, points, 4));
        long dashes = 0;
        for (LONG x = 0; x < 40; ++x) {
            const bool dash = x < 37 && InDash(style, x);
            dashes += dash;
            EXPECT_EQ(canvas.At(x, 1) == RGB(0, 0, 0), dash)
                << "style of " << style.size() << " entries, pixel " << x;
        }
        EXPECT_EQ(canvas.CountOf(RGB(0, 0, 0)), dashes) << "nothing off the line";
        SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

TEST(GdiUserStyles, GeometricDashesAreLogicalLengthsWithThePensCaps) {
    Canvas canvas(48, 12);
    // Two device pixels a logical unit: dashes of 4 and gaps of 2 units are 8 and 4 pixels.
    SetMapMode(canvas.dc, MM_ANISOTROPIC);
    SetWindowExtEx(canvas.dc, 1, 1, nullptr);
    SetViewportExtEx(canvas.dc, 2, 2, nullptr);
    HPEN pen = UserPen(PS_GEOMETRIC, 2, {4, 2}, RGB(255, 0, 0));
    ASSERT_NE(pen, nullptr);
    SelectObject(canvas.dc, pen);
    ASSERT_TRUE(MoveToEx(canvas.dc, 0, 3, nullptr));
    ASSERT_TRUE(LineTo(canvas.dc, 24, 3));
    // The line runs along y = 6 in device pixels, 4 pixels wide: rows 4 to 7.
    for (LONG x = 0; x < 48; ++x) {
        const bool dash = x % 12 < 8;
        for (LONG y : {4, 7})
            EXPECT_EQ(canvas.At(x, y) == RGB(255, 0, 0), dash) << x << "," << y;
        EXPECT_EQ(canvas.At(x, 3), RGB(255, 255, 255)) << x;
        EXPECT_EQ(canvas.At(x, 8), RGB(255, 255, 255)) << x;
    }
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(GdiUserStyles, ThePenTellsItsStyleAndBadStylesAreRefused) {
    HPEN pen = UserPen(PS_GEOMETRIC, 3, {5, 0, 7});
    ASSERT_NE(pen, nullptr);
    struct {
        EXTLOGPEN pen;
        DWORD more[15];
    } record{};
    const INT size = GetObjectW(pen, sizeof record, &record);
    EXPECT_EQ(size, static_cast<INT>(offsetof(EXTLOGPEN, elpStyleEntry) + 3 * sizeof(DWORD)));
    EXPECT_EQ(GetObjectW(pen, 0, nullptr), size);
    EXPECT_EQ(record.pen.elpPenStyle & PS_STYLE_MASK, static_cast<DWORD>(PS_USERSTYLE));
    EXPECT_EQ(record.pen.elpNumEntries, 3u);
    const DWORD *entries = record.pen.elpStyleEntry;
    EXPECT_EQ(entries[0], 5u);
    EXPECT_EQ(entries[1], 0u);
    EXPECT_EQ(entries[2], 7u);
    DeleteObject(pen);

    LOGBRUSH brush{BS_SOLID, 0, 0};
    const DWORD style[17] = {1, 2};
    const DWORD zeros[2] = {0, 0};
    struct Case {
        DWORD penStyle, count;
        const DWORD *entries;
    } refused[] = {
        {PS_USERSTYLE, 0, style},          {PS_USERSTYLE, 2, nullptr}, {PS_USERSTYLE, 17, style},
        {PS_USERSTYLE, 0xFFFFFFFF, style}, {PS_USERSTYLE, 2, zeros},   {PS_DASH, 2, style},
        {PS_ALTERNATE + 1, 0, nullptr},
    };
    for (const Case &c : refused) {
        SetLastError(0);
        EXPECT_EQ(ExtCreatePen(c.penStyle, 1, &brush, c.count, c.entries), nullptr)
            << c.penStyle << " with " << c.count;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // Huge entries are lengths like any other: the line is one long dash.
    const DWORD huge[2] = {0xFFFFFFFF, 1};
    HPEN long_ = ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &brush, 2, huge);
    ASSERT_NE(long_, nullptr);
    Canvas canvas(16, 2);
    SelectObject(canvas.dc, long_);
    MoveToEx(canvas.dc, 0, 0, nullptr);
    ASSERT_TRUE(LineTo(canvas.dc, 16, 0));
    EXPECT_EQ(canvas.CountOf(RGB(0, 0, 0)), 16);
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    DeleteObject(long_);
}

}  // namespace
