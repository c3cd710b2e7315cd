// Regions and clip regions that are not one rectangle: region arithmetic against a per-pixel
// set model, and drawing on memory device contexts under such clips checked pixel by pixel
// against the same drawing made without the clip.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "canvas.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

namespace {

constexpr LONG kSize = 32;

// A set of pixels of a kSize x kSize grid: the model regions are checked against.
struct Pixels {
    std::vector<bool> in = std::vector<bool>(kSize * kSize, false);
    static Pixels Of(const std::function<bool(LONG, LONG)> &holds) {
        Pixels p;
        for (LONG y = 0; y < kSize; ++y)
            for (LONG x = 0; x < kSize; ++x)
                p.in[y * kSize + x] = holds(x, y);
        return p;
    }
    bool At(LONG x, LONG y) const { return in[y * kSize + x]; }
};

bool InRect(LONG x, LONG y, LONG l, LONG t, LONG r, LONG b) {
    return x >= l && x < r && y >= t && y < b;
}

// Every pixel of the grid, and one row and column around it, as PtInRegion tells it.
void ExpectRegionIs(HRGN region, const Pixels &model, const char *what) {
    int wrong = 0;
    for (LONG y = -1; y <= kSize; ++y)
        for (LONG x = -1; x <= kSize; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < kSize && y < kSize && model.At(x, y);
            if ((PtInRegion(region, x, y) != FALSE) != inside && wrong++ < 5)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " should be "
                              << (inside ? "in" : "out");
        }
}

// Two overlapping rectangles (an L-like region of several bands) and a rectangle crossing them.
HRGN Ell() {
    HRGN a = CreateRectRgn(2, 2, 20, 10);
    HRGN b = CreateRectRgn(8, 6, 14, 28);
    EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), COMPLEXREGION);
    DeleteObject(b);
    return a;
}
bool InEll(LONG x, LONG y) {
    return InRect(x, y, 2, 2, 20, 10) || InRect(x, y, 8, 6, 14, 28);
}
bool InBar(LONG x, LONG y) {
    return InRect(x, y, 0, 8, 30, 16);
}

TEST(GdiRegions, CombineRgnMatchesThePixelSetsOfEachMode) {
    struct Case {
        INT mode;
        INT kind;
        std::function<bool(bool, bool)> keeps;
    } cases[] = {
        {RGN_AND, COMPLEXREGION, [](bool a, bool b) { return a && b; }},
        {RGN_OR, COMPLEXREGION, [](bool a, bool b) { return a || b; }},
        {RGN_XOR, COMPLEXREGION, [](bool a, bool b) { return a != b; }},
        {RGN_DIFF, COMPLEXREGION, [](bool a, bool b) { return a && !b; }},
        {RGN_COPY, COMPLEXREGION, [](bool a, bool) { return a; }},
    };
    for (const Case &c : cases) {
        HRGN first = Ell(), second = CreateRectRgn(0, 8, 30, 16),
             result = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(result, first, c.mode == RGN_COPY ? nullptr : second, c.mode), c.kind)
            << "mode " << c.mode;
        ExpectRegionIs(
            result, Pixels::Of([&](LONG x, LONG y) { return c.keeps(InEll(x, y), InBar(x, y)); }),
            "combined");
        // The target may be one of the operands.
        EXPECT_EQ(CombineRgn(first, first, second, c.mode), c.kind);
        EXPECT_TRUE(EqualRgn(first, result)) << "mode " << c.mode;
        for (HRGN r : {first, second, result})
            DeleteObject(r);
    }
}

TEST(GdiRegions, RegionsHaveOneFormAndTellTheirBoxes) {
    // The same pixels built two ways are the same region; a union that fills a rectangle is
    // a simple region again.
    HRGN left = CreateRectRgn(0, 0, 5, 10), right = CreateRectRgn(5, 0, 10, 10);
    HRGN whole = CreateRectRgn(10, 10, 0, 0);  // corners in either order
    EXPECT_EQ(CombineRgn(left, left, right, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(left, whole));
    RECT box{};
    EXPECT_EQ(GetRgnBox(left, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);
    // A hole makes it complex; its box stays the outline.
    HRGN hole = CreateRectRgn(3, 3, 6, 6);
    EXPECT_EQ(CombineRgn(left, left, hole, RGN_DIFF), COMPLEXREGION);
    EXPECT_EQ(GetRgnBox(left, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.bottom, 10);
    EXPECT_FALSE(PtInRegion(left, 4, 4));
    const RECT inHole{3, 3, 6, 6}, overEdge{5, 5, 7, 7}, mirrored{7, 7, 5, 5}, empty{1, 1, 1, 1};
    EXPECT_FALSE(RectInRegion(left, &inHole));
    EXPECT_TRUE(RectInRegion(left, &overEdge));
    EXPECT_TRUE(RectInRegion(left, &mirrored));
    EXPECT_FALSE(RectInRegion(left, &empty));
    // Taking everything away leaves the null region.
    EXPECT_EQ(CombineRgn(left, left, whole, RGN_DIFF), NULLREGION);
    EXPECT_EQ(GetRgnBox(left, &box), NULLREGION);
    for (HRGN r : {left, right, whole, hole})
        DeleteObject(r);
}

TEST(GdiRegions, PolygonsAndEllipsesTakeThePixelsWhoseCentresAreInside) {
    // A right triangle with its legs on pixel edges: pixel centres (x + .5, y + .5) under the
    // hypotenuse from (0, 0) to (24, 24).
    const POINT triangle[] = {{0, 0}, {24, 24}, {0, 24}};
    HRGN region = CreatePolygonRgn(triangle, 3, ALTERNATE);
    ExpectRegionIs(region, Pixels::Of([](LONG x, LONG y) { return y < 24 && x < y; }), "triangle");
    DeleteObject(region);
    // A square drawn twice round: one winding more than the alternate rule counts.
    const POINT twice[] = {{4, 4}, {12, 4}, {12, 12}, {4, 12}, {4, 4}, {12, 4}, {12, 12}, {4, 12}};
    HRGN alternate = CreatePolygonRgn(twice, 8, ALTERNATE);
    HRGN winding = CreatePolygonRgn(twice, 8, WINDING);
    ExpectRegionIs(winding, Pixels::Of([](LONG x, LONG y) { return InRect(x, y, 4, 4, 12, 12); }),
                   "winding square");
    EXPECT_FALSE(PtInRegion(alternate, 8, 8));
    DeleteObject(alternate);
    DeleteObject(winding);
    // An ellipse is symmetric about both axes of its box and touches each side.
    HRGN ellipse = CreateEllipticRgn(3, 5, 27, 21);
    RECT box{};
    EXPECT_EQ(GetRgnBox(ellipse, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.top, 5);
    EXPECT_EQ(box.right, 27);
    EXPECT_EQ(box.bottom, 21);
    for (LONG y = 5; y < 21; ++y)
        for (LONG x = 3; x < 27; ++x)
            ASSERT_EQ(PtInRegion(ellipse, x, y), PtInRegion(ellipse, 29 - x, 25 - y))
                << x << "," << y;
    EXPECT_FALSE(PtInRegion(ellipse, 3, 5));
    EXPECT_TRUE(PtInRegion(ellipse, 15, 13));
    DeleteObject(ellipse);
}

TEST(GdiRegions, BadRegionsAndArgumentsAreRefused) {
    const POINT points[] = {{0, 0}, {10, 0}, {0, 10}};
    const POINT far[] = {{0, 0}, {1 << 28, 0}, {0, 10}};
    const POINT tall[] = {{0, 0}, {10, 0}, {0, 70000}};
    SetLastError(0);
    EXPECT_EQ(CreatePolygonRgn(nullptr, 3, ALTERNATE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreatePolygonRgn(points, -1, ALTERNATE), nullptr);
    EXPECT_EQ(CreatePolygonRgn(points, 0x7FFFFFFF, ALTERNATE), nullptr);
    EXPECT_EQ(CreatePolygonRgn(points, 3, 7), nullptr);
    EXPECT_EQ(CreatePolygonRgn(far, 3, ALTERNATE), nullptr);
    EXPECT_EQ(CreatePolygonRgn(tall, 3, ALTERNATE), nullptr);
    EXPECT_EQ(CreateEllipticRgn(0, 0, 10, 0x7FFFFFFF), nullptr);
    EXPECT_EQ(CreateEllipticRgn(-0x7FFFFFFF - 1, 0, 10, 10), nullptr);
    const POINT lowest[] = {{-0x7FFFFFFF - 1, 0}, {0, 0}, {0, 10}};
    EXPECT_EQ(CreatePolygonRgn(lowest, 3, ALTERNATE), nullptr);
    // Fewer than three points and empty boxes make empty regions, which are regions.
    HRGN line = CreatePolygonRgn(points, 2, ALTERNATE);
    HRGN flat = CreateEllipticRgn(0, 4, 10, 4);
    RECT box{};
    EXPECT_EQ(GetRgnBox(line, &box), NULLREGION);
    EXPECT_EQ(GetRgnBox(flat, &box), NULLREGION);
    HRGN region = CreateRectRgn(0, 0, 4, 4);
    HBRUSH brush = CreateSolidBrush(0);
    EXPECT_EQ(CombineRgn(region, region, line, 0), ERROR);
    EXPECT_EQ(CombineRgn(region, region, line, RGN_COPY + 1), ERROR);
    EXPECT_EQ(CombineRgn(region, region, nullptr, RGN_AND), ERROR);
    EXPECT_EQ(CombineRgn(region, reinterpret_cast<HRGN>(brush), line, RGN_OR), ERROR);
    EXPECT_EQ(CombineRgn(nullptr, region, line, RGN_OR), ERROR);
    EXPECT_EQ(GetRgnBox(region, nullptr), ERROR);
    EXPECT_FALSE(RectInRegion(region, nullptr));
    EXPECT_FALSE(PtInRegion(reinterpret_cast<HRGN>(brush), 1, 1));
    // What failed left the region as it was.
    EXPECT_EQ(GetRgnBox(region, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 4);
    for (HGDIOBJ o : {HGDIOBJ(line), HGDIOBJ(flat), HGDIOBJ(region), HGDIOBJ(brush)})
        DeleteObject(o);
}

// Draws with `draw` on two canvases, one clipped by `clip`; the clipped one must show the
// unclipped drawing exactly where the model's pixels are, and white elsewhere.
void ExpectClippedDrawing(const std::function<void(HDC)> &clip, const Pixels &model,
                          const std::function<void(HDC)> &draw, const char *what) {
    Canvas plain(kSize, kSize), clipped(kSize, kSize);
    clip(clipped.dc);
    draw(plain.dc);
    draw(clipped.dc);
    ASSERT_LT(plain.CountOf(RGB(255, 255, 255)), kSize * kSize) << what << " draws nothing";
    int wrong = 0;
    for (LONG y = 0; y < kSize; ++y)
        for (LONG x = 0; x < kSize; ++x) {
            const COLORREF expected = model.At(x, y) ? plain.At(x, y) : RGB(255, 255, 255);
            if (clipped.At(x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << what << ": pixel " << x << "," << y;
        }
}

void SelectEll(HDC dc) {
    HRGN region = Ell();
    EXPECT_EQ(SelectClipRgn(dc, region), COMPLEXREGION);
    // The device context took a copy: the region can change or go at once.
    HRGN nothing = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(region, nothing, nullptr, RGN_COPY);
    DeleteObject(nothing);
    DeleteObject(region);
}

TEST(GdiClipRegions, EveryKindOfDrawingKeepsInsideAComplexClip) {
    const Pixels ell = Pixels::Of(InEll);
    const std::vector<std::pair<const char *, std::function<void(HDC)>>> drawings = {
        {"block fill",
         [](HDC dc) {
             SelectObject(dc, GetStockObject(BLACK_BRUSH));
             PatBlt(dc, 0, 0, kSize, kSize, PATCOPY);
         }},
        {"hatched ellipse with a wide pen",
         [](HDC dc) {
             HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 0));
             HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 200));
             HGDIOBJ oldBrush = SelectObject(dc, hatch), oldPen = SelectObject(dc, pen);
             Ellipse(dc, 1, 1, 31, 31);
             SelectObject(dc, oldBrush);
             SelectObject(dc, oldPen);
             DeleteObject(hatch);
             DeleteObject(pen);
         }},
        {"cosmetic lines",
         [](HDC dc) {
             for (LONG x = 0; x < kSize; x += 3) {
                 MoveToEx(dc, x, 0, nullptr);
                 LineTo(dc, kSize - 1 - x, kSize - 1);
             }
         }},
        {"stretched bitmap",
         [](HDC dc) {
             Canvas source(4, 4);
             for (LONG i = 0; i < 4; ++i)
                 source.bits[i * source.Stride() + i * 3] = 0;  // a blue-less diagonal
             StretchBlt(dc, 0, 0, kSize, kSize, source.dc, 0, 0, 4, 4, SRCCOPY);
         }},
        {"text",
         [](HDC dc) {
             LOGFONTW font{};
             font.lfHeight = -14;
             std::memcpy(font.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
             HFONT f = CreateFontIndirectW(&font);
             HGDIOBJ old = SelectObject(dc, f);
             SetBkColor(dc, RGB(0, 200, 0));
             TextOutW(dc, 0, 4, u"WMW", 3);
             SelectObject(dc, old);
             DeleteObject(f);
         }},
    };
    for (const auto &[what, draw] : drawings)
        ExpectClippedDrawing(SelectEll, ell, draw, what);
}

TEST(GdiClipRegions, ClipCallsCombineWithTheClipAsGdiDoes) {
    auto fill = [](HDC dc) {
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        PatBlt(dc, 0, 0, kSize, kSize, PATCOPY);
    };
    struct Case {
        const char *what;
        std::function<void(HDC)> clip;
        std::function<bool(LONG, LONG)> model;
        INT kind;  // what the last clip call returns
    } cases[] = {
        {"excluded from the whole surface",
         [](HDC dc) { EXPECT_EQ(ExcludeClipRect(dc, 4, 4, 10, 10), COMPLEXREGION); },
         [](LONG x, LONG y) { return !InRect(x, y, 4, 4, 10, 10); }, COMPLEXREGION},
        {"intersected with a rectangle",
         [](HDC dc) {
             SelectEll(dc);
             EXPECT_EQ(IntersectClipRect(dc, 0, 8, 30, 16), COMPLEXREGION);
         },
         [](LONG x, LONG y) { return InEll(x, y) && InBar(x, y); }, COMPLEXREGION},
        {"or, xor and diff",
         [](HDC dc) {
             SelectEll(dc);
             HRGN bar = CreateRectRgn(0, 8, 30, 16), corner = CreateRectRgn(0, 0, 4, 4);
             EXPECT_EQ(ExtSelectClipRgn(dc, bar, RGN_XOR), COMPLEXREGION);
             EXPECT_EQ(ExtSelectClipRgn(dc, corner, RGN_OR), COMPLEXREGION);
             EXPECT_EQ(ExtSelectClipRgn(dc, bar, RGN_DIFF), COMPLEXREGION);
             DeleteObject(bar);
             DeleteObject(corner);
         },
         [](LONG x, LONG y) { return (InEll(x, y) && !InBar(x, y)) || InRect(x, y, 0, 0, 4, 4); },
         COMPLEXREGION},
        {"logical rectangles under a mapping",
         [](HDC dc) {
             SetViewportOrgEx(dc, 10, 10, nullptr);
             EXPECT_EQ(ExcludeClipRect(dc, -5, -5, 5, 5), COMPLEXREGION);
             SetViewportOrgEx(dc, 0, 0, nullptr);
         },
         [](LONG x, LONG y) { return !InRect(x, y, 5, 5, 15, 15); }, COMPLEXREGION},
        {"nothing left",
         [](HDC dc) {
             SelectEll(dc);
             EXPECT_EQ(IntersectClipRect(dc, 24, 0, 30, 4), NULLREGION);
         },
         [](LONG, LONG) { return false; }, NULLREGION},
    };
    for (const Case &c : cases) {
        const Pixels model = Pixels::Of(c.model);
        Canvas clipped(kSize, kSize);
        c.clip(clipped.dc);
        fill(clipped.dc);
        int wrong = 0;
        for (LONG y = 0; y < kSize; ++y)
            for (LONG x = 0; x < kSize; ++x)
                if ((clipped.At(x, y) == RGB(0, 0, 0)) != model.At(x, y) && wrong++ < 5)
                    ADD_FAILURE() << c.what << ": pixel " << x << "," << y;
        // The clip box is the box around the pixels the clip lets through.
        RECT box{};
        EXPECT_EQ(GetClipBox(clipped.dc, &box), c.kind) << c.what;
        const RECT ink = clipped.Ink();
        if (c.kind != NULLREGION) {
            EXPECT_EQ(box.left, ink.left) << c.what;
            EXPECT_EQ(box.top, ink.top) << c.what;
            EXPECT_EQ(box.right, ink.right) << c.what;
            EXPECT_EQ(box.bottom, ink.bottom) << c.what;
        }
    }
}

TEST(GdiClipRegions, SavedStatesKeepTheirClipAndTheClipCanBeRemoved) {
    Canvas canvas(kSize, kSize);
    RECT box{};
    EXPECT_EQ(GetClipBox(canvas.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, kSize);
    EXPECT_EQ(box.bottom, kSize);
    ASSERT_EQ(SaveDC(canvas.dc), 1);
    SelectEll(canvas.dc);
    ASSERT_EQ(SaveDC(canvas.dc), 2);
    EXPECT_EQ(SelectClipRgn(canvas.dc, nullptr), SIMPLEREGION);
    EXPECT_TRUE(RestoreDC(canvas.dc, 2));
    EXPECT_EQ(GetClipBox(canvas.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 28);
    EXPECT_TRUE(RestoreDC(canvas.dc, 1));
    EXPECT_EQ(GetClipBox(canvas.dc, &box), SIMPLEREGION);
    // A null region goes with RGN_COPY only; a bad handle changes nothing.
    EXPECT_EQ(ExtSelectClipRgn(canvas.dc, nullptr, RGN_AND), ERROR);
    EXPECT_EQ(ExtSelectClipRgn(canvas.dc, nullptr, RGN_COPY), SIMPLEREGION);
    HRGN region = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(ExtSelectClipRgn(canvas.dc, region, 9), ERROR);
    EXPECT_EQ(SelectClipRgn(canvas.dc, reinterpret_cast<HRGN>(canvas.bitmap)), ERROR);
    EXPECT_EQ(SelectClipRgn(nullptr, region), ERROR);
    EXPECT_EQ(GetClipBox(canvas.dc, nullptr), ERROR);
    EXPECT_EQ(GetClipBox(canvas.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, kSize);
    // A region selected as an object is the clip too.
    EXPECT_EQ(SelectObject(canvas.dc, region), reinterpret_cast<HGDIOBJ>(SIMPLEREGION));
    EXPECT_EQ(GetClipBox(canvas.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 1);
    DeleteObject(region);
}

}  // namespace
