// User-mode text on memory device contexts: strings drawn on 1-bit masks compared pixel for
// pixel with FreeType's own rendering of the same string at the same size and angle, the text
// alignment turned with the escapement, the cell heights fonts are asked for, clipping and
// opaque boxes, ANSI text and fonts, and DrawTextW's layouts.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "canvas.h"
#include "font_file.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

namespace {

constexpr char16_t kFace[] = u"DejaVu Sans";

// A top-down 1-bit DIB section (0 black, 1 white) in its own memory device context, cleared.
struct Mask {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ original = nullptr;
    BYTE *bits = nullptr;
    LONG width, height, stride;

    Mask(LONG w, LONG h, HDC reference = nullptr) : width(w), height(h), stride((w + 31) / 32 * 4) {
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[2];
        } info = {{sizeof(BITMAPINFOHEADER), w, -h, 1, 1, BI_RGB, 0, 0, 0, 2, 0},
                  {{0, 0, 0, 0}, {255, 255, 255, 0}}};
        dc = CreateCompatibleDC(reference);
        void *pixels = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS,
                                  &pixels, nullptr, 0);
        bits = static_cast<BYTE *>(pixels);
        original = SelectObject(dc, bitmap);
        std::memset(bits, 0, static_cast<size_t>(stride) * h);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
    }
    ~Mask() {
        SelectObject(dc, original);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    bool At(LONG x, LONG y) const { return (bits[y * stride + x / 8] >> (7 - x % 8)) & 1; }
    long Count() const {
        long n = 0;
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                n += At(x, y);
        return n;
    }
    // The box of the set pixels: left, top, right, bottom (exclusive); empty when none is.
    RECT Ink() const {
        RECT box{width, height, 0, 0};
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                if (At(x, y))
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
        return box;
    }
};

// A font selected into a device context for the life of a scope.
struct Selected {
    HDC dc;
    HFONT font;
    HGDIOBJ previous;
    Selected(HDC d, LONG height, LONG escapement = 0, LONG weight = FW_NORMAL, bool italic = false,
             const char16_t *face = kFace)
        : dc(d) {
        LOGFONTW logical{};
        logical.lfHeight = height;
        logical.lfEscapement = escapement;
        logical.lfWeight = weight;
        logical.lfItalic = italic;
        logical.lfCharSet = DEFAULT_CHARSET;
        std::u16string name(face);
        std::copy(name.begin(), name.end(), logical.lfFaceName);
        font = CreateFontIndirectW(&logical);
        previous = SelectObject(dc, font);
    }
    ~Selected() {
        SelectObject(dc, previous);
        DeleteObject(font);
    }
};

// FreeType's own rendering of a string: each glyph's 1-bit image at the pen position rounded
// to the pixel, the pen moving by the glyph's advance, on a grid of the mask's size.
struct Reference {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    Reference() {
        FT_Init_FreeType(&library);
        FT_New_Face(library, testsupport::FontFile("DejaVu Sans").c_str(), 0, &face);
    }
    ~Reference() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    // `em` pixels of em height, turned by `degrees` counter-clockwise, the baseline starting at
    // (x, y).
    std::vector<bool> Render(const std::u16string &text, LONG em, double degrees, LONG x, LONG y,
                             LONG width, LONG height) {
        std::vector<bool> grid(static_cast<size_t>(width) * height, false);
        FT_Set_Char_Size(face, em * 64, em * 64, 72, 72);
        const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        FT_Matrix matrix{std::lround(c * 65536), std::lround(-s * 65536), std::lround(s * 65536),
                         std::lround(c * 65536)};
        FT_Set_Transform(face, &matrix, nullptr);
        double penX = x, penY = y;
        for (char16_t ch : text) {
            FT_Load_Char(face, ch, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
            const FT_Bitmap &b = face->glyph->bitmap;
            const LONG left = std::lround(penX) + face->glyph->bitmap_left;
            const LONG top = std::lround(penY) - face->glyph->bitmap_top;
            for (unsigned row = 0; row < b.rows; ++row)
                for (unsigned col = 0; col < b.width; ++col) {
                    const bool on = (b.buffer[row * b.pitch + col / 8] >> (7 - col % 8)) & 1;
                    const LONG gx = left + static_cast<LONG>(col),
                               gy = top + static_cast<LONG>(row);
                    if (on && gx >= 0 && gy >= 0 && gx < width && gy < height)
                        grid[static_cast<size_t>(gy) * width + gx] = true;
                }
            penX += face->glyph->advance.x / 64.0;
            penY -= face->glyph->advance.y / 64.0;
        }
        FT_Set_Transform(face, nullptr, nullptr);
        return grid;
    }
};

// Pixels where the mask and the reference differ.
long Differences(const Mask &mask, const std::vector<bool> &reference) {
    long n = 0;
    for (LONG y = 0; y < mask.height; ++y)
        for (LONG x = 0; x < mask.width; ++x)
            n += mask.At(x, y) != reference[static_cast<size_t>(y) * mask.width + x];
    return n;
}

TEST(GdiText, StringsMatchFreeTypesOwnRenderingAtEverySizeAndAngle) {
    Reference reference;
    ASSERT_NE(reference.face, nullptr);
    struct Case {
        const char16_t *text;
        LONG em;
        LONG tenths;  // escapement
    } cases[] = {
        {u"Kestron R-42", 24, 0},   {u"Watermark", 40, 0}, {u"SAMPLE", 40, 900},
        {u"Confidential", 30, 450}, {u"Draft", 36, 1800},  {u"gjpqy", 20, 2700},
        {u"Proof", 32, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "em " << c.em << " angle " << c.tenths);
        Mask mask(400, 400);
        Selected font(mask.dc, -c.em, c.tenths);
        SetTextAlign(mask.dc, TA_LEFT | TA_BASELINE);
        const std::u16string text(c.text);
        ASSERT_TRUE(ExtTextOutW(mask.dc, 200, 200, 0, nullptr, text.data(),
                                static_cast<UINT>(text.size()), nullptr));
        EXPECT_GT(mask.Count(), 50);
        EXPECT_EQ(
            Differences(mask, reference.Render(text, c.em, c.tenths / 10.0, 200, 200, 400, 400)),
            0);
    }
}

TEST(GdiText, PartialExtentsEndEachCharacterAndTellWhatFits) {
    Mask mask(8, 8);
    Selected font(mask.dc, -30);
    const std::u16string text = u"Wide text";
    std::vector<INT> partial(text.size());
    INT fit = -1;
    SIZE size{}, whole{};
    ASSERT_TRUE(GetTextExtentExPointW(mask.dc, text.data(), static_cast<INT>(text.size()), 10000,
                                      &fit, partial.data(), &size));
    ASSERT_TRUE(GetTextExtentPoint32W(mask.dc, text.data(), static_cast<INT>(text.size()), &whole));
    EXPECT_EQ(fit, static_cast<INT>(text.size()));
    EXPECT_EQ(partial.back(), whole.cx);
    EXPECT_EQ(size.cx, whole.cx);
    for (size_t i = 0; i < text.size(); ++i) {
        SIZE prefix{};
        GetTextExtentPoint32W(mask.dc, text.data(), static_cast<INT>(i + 1), &prefix);
        EXPECT_EQ(partial[i], prefix.cx) << i;
    }
    ASSERT_TRUE(GetTextExtentExPointW(mask.dc, text.data(), static_cast<INT>(text.size()),
                                      partial[3], &fit, nullptr, &size));
    EXPECT_EQ(fit, 4);
    ASSERT_TRUE(
        GetTextExtentExPointW(mask.dc, text.data(), 4, partial[0] - 1, &fit, nullptr, &size));
    EXPECT_EQ(fit, 0);
    EXPECT_FALSE(GetTextExtentExPointW(mask.dc, text.data(), -1, 0, &fit, nullptr, &size));
}

TEST(GdiText, APositiveHeightIsTheCellAndANegativeOneTheCharacter) {
    Mask mask(8, 8);
    // The watermark's size: 72 points at 310 dots per inch.
    {
        Selected font(mask.dc, 72 * 310 / 72);
        TEXTMETRICW metrics{};
        ASSERT_TRUE(GetTextMetricsW(mask.dc, &metrics));
        EXPECT_EQ(metrics.tmHeight, 310);
        EXPECT_EQ(metrics.tmAscent + metrics.tmDescent, 310);
        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPoint32W(mask.dc, u"Draft", 5, &extent));
        EXPECT_EQ(extent.cy, 310);
        EXPECT_GT(extent.cx, 310);
    }
    {
        Selected font(mask.dc, -100);
        TEXTMETRICW metrics{};
        ASSERT_TRUE(GetTextMetricsW(mask.dc, &metrics));
        EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, 100);
        EXPECT_GT(metrics.tmHeight, 100);
    }
}

TEST(GdiText, ExtentsAreTheAdvancesAlongTheBaselineWhateverTheAngle) {
    Mask mask(8, 8);
    SIZE flat{}, turned{}, empty{};
    {
        Selected font(mask.dc, -40);
        ASSERT_TRUE(GetTextExtentPoint32W(mask.dc, u"Watermark", 9, &flat));
        ASSERT_TRUE(GetTextExtentPoint32W(mask.dc, u"", 0, &empty));
    }
    {
        Selected font(mask.dc, -40, 900);
        ASSERT_TRUE(GetTextExtentPoint32W(mask.dc, u"Watermark", 9, &turned));
    }
    EXPECT_EQ(turned.cx, flat.cx);
    EXPECT_EQ(turned.cy, flat.cy);
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, flat.cy);
    // The width is where the next string would start.
    Mask drawn(600, 100);
    Selected font(drawn.dc, -40);
    SetTextAlign(drawn.dc, TA_LEFT | TA_BASELINE);
    ExtTextOutW(drawn.dc, 10, 60, 0, nullptr, u"Watermark", 9, nullptr);
    ExtTextOutW(drawn.dc, 10 + flat.cx, 60, 0, nullptr, u"Watermark", 9, nullptr);
    Mask joined(600, 100);
    Selected same(joined.dc, -40);
    SetTextAlign(joined.dc, TA_LEFT | TA_BASELINE);
    ExtTextOutW(joined.dc, 10, 60, 0, nullptr, u"WatermarkWatermark", 18, nullptr);
    EXPECT_EQ(std::memcmp(drawn.bits, joined.bits, static_cast<size_t>(drawn.stride) * 100), 0);
}

// The same string drawn at the baseline start the alignment implies must give the same pixels.
void ExpectSameAsBaselineStart(LONG tenths, UINT align, POINT reference, POINT baselineStart) {
    Mask aligned(500, 500), plain(500, 500);
    Selected a(aligned.dc, -48, tenths), b(plain.dc, -48, tenths);
    SetTextAlign(aligned.dc, align);
    SetTextAlign(plain.dc, TA_LEFT | TA_BASELINE);
    ExtTextOutW(aligned.dc, reference.x, reference.y, 0, nullptr, u"Anchor", 6, nullptr);
    ExtTextOutW(plain.dc, baselineStart.x, baselineStart.y, 0, nullptr, u"Anchor", 6, nullptr);
    EXPECT_GT(plain.Count(), 100);
    EXPECT_EQ(std::memcmp(aligned.bits, plain.bits, static_cast<size_t>(plain.stride) * 500), 0);
}

TEST(GdiText, TheAlignmentPointTurnsWithTheText) {
    Mask probe(8, 8);
    Selected font(probe.dc, -48);
    TEXTMETRICW m{};
    SIZE extent{};
    ASSERT_TRUE(GetTextMetricsW(probe.dc, &m));
    ASSERT_TRUE(GetTextExtentPoint32W(probe.dc, u"Anchor", 6, &extent));
    ASSERT_EQ(extent.cx % 2, 0) << "pick a string of even width";
    const LONG half = extent.cx / 2;
    // Angle 0: the bottom centre is half the width left of the start and the descent below
    // the baseline; the top left is the ascent above it.
    ExpectSameAsBaselineStart(0, TA_BOTTOM | TA_CENTER, {250, 250},
                              {250 - half, 250 - m.tmDescent});
    ExpectSameAsBaselineStart(0, TA_TOP | TA_LEFT, {100, 100}, {100, 100 + m.tmAscent});
    ExpectSameAsBaselineStart(0, TA_RIGHT | TA_BASELINE, {400, 250}, {400 - extent.cx, 250});
    // Angle 90 (text running upwards): "below" is to the right, "along" is up the page.
    ExpectSameAsBaselineStart(900, TA_BOTTOM | TA_CENTER, {250, 250},
                              {250 - m.tmDescent, 250 + half});
    ExpectSameAsBaselineStart(900, TA_TOP | TA_LEFT, {100, 400}, {100 + m.tmAscent, 400});
    // Upside down.
    ExpectSameAsBaselineStart(1800, TA_TOP | TA_RIGHT, {250, 250},
                              {250 + extent.cx, 250 - m.tmAscent});
}

TEST(GdiText, TheWatermarkAnchorSitsHalfTheHeightBelowTheTextsCentre) {
    // The watermark puts its text's bottom centre half the text height past the anchor, so the
    // text's middle lands on it: at angle 0 that is below it, at angle 90 to its right.
    for (LONG degrees : {0, 90}) {
        SCOPED_TRACE(degrees);
        Mask mask(600, 600);
        Selected font(mask.dc, 120, degrees * 10);
        SetTextAlign(mask.dc, TA_BOTTOM | TA_CENTER);
        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPoint32W(mask.dc, u"COPY", 4, &extent));
        const LONG h = extent.cy / 2;
        const LONG x = 300 + (degrees == 90 ? h : 0), y = 300 + (degrees == 0 ? h : 0);
        ASSERT_TRUE(ExtTextOutW(mask.dc, x, y, ETO_CLIPPED, nullptr, u"COPY", 4, nullptr));
        const RECT ink = mask.Ink();
        // The cell spans the anchor symmetrically on both axes; the ink lies inside the cell.
        const LONG cellLeft = degrees == 0 ? 300 - extent.cx / 2 : 300 - h;
        const LONG cellTop = degrees == 0 ? 300 - h : 300 - extent.cx / 2;
        const LONG cellRight = degrees == 0 ? 300 + extent.cx / 2 : 300 + h;
        const LONG cellBottom = degrees == 0 ? 300 + h : 300 + extent.cx / 2;
        EXPECT_GE(ink.left, cellLeft - 1);
        EXPECT_GE(ink.top, cellTop - 1);
        EXPECT_LE(ink.right, cellRight + 1);
        EXPECT_LE(ink.bottom, cellBottom + 1);
        // Capitals fill most of the run: the ink is centred along it within a few pixels.
        if (degrees == 0)
            EXPECT_NEAR((ink.left + ink.right) / 2, 300, 6);
        else
            EXPECT_NEAR((ink.top + ink.bottom) / 2, 300, 6);
    }
}

TEST(GdiText, ClippingKeepsEveryPixelOutsideTheRectangle) {
    Mask full(300, 120), clipped(300, 120);
    Selected a(full.dc, -60), b(clipped.dc, -60);
    // Pixels already set outside the clip must stay set, and those inside the text's reach
    // outside the clip must stay clear.
    std::memset(clipped.bits, 0x81, static_cast<size_t>(clipped.stride) * 120);
    std::memset(full.bits, 0x81, static_cast<size_t>(full.stride) * 120);
    std::vector<BYTE> before(clipped.bits, clipped.bits + clipped.stride * 120);
    const RECT clip{40, 30, 160, 70};
    ExtTextOutW(full.dc, 10, 10, 0, nullptr, u"Clipped", 7, nullptr);
    ExtTextOutW(clipped.dc, 10, 10, ETO_CLIPPED, &clip, u"Clipped", 7, nullptr);
    long inside = 0;
    for (LONG y = 0; y < 120; ++y)
        for (LONG x = 0; x < 300; ++x) {
            const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            const bool was = (before[y * clipped.stride + x / 8] >> (7 - x % 8)) & 1;
            if (in) {
                ASSERT_EQ(clipped.At(x, y), full.At(x, y)) << x << "," << y;
                inside += clipped.At(x, y) != was;
            } else {
                ASSERT_EQ(clipped.At(x, y), was) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 20);
}

TEST(GdiText, OpaqueBoxesAndBackgroundModes) {
    Canvas canvas(200, 80);
    Selected font(canvas.dc, -30);
    SetTextColor(canvas.dc, RGB(0, 0, 255));
    SetBkColor(canvas.dc, RGB(255, 255, 0));
    SetBkMode(canvas.dc, TRANSPARENT);
    // ETO_OPAQUE fills the whole rectangle with the background colour, text or not.
    const RECT box{5, 5, 195, 75};
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 20, 20, ETO_OPAQUE, &box, u"Hi", 2, nullptr));
    const long blue = canvas.CountOf(RGB(0, 0, 255)), yellow = canvas.CountOf(RGB(255, 255, 0));
    EXPECT_GT(blue, 30);
    EXPECT_EQ(blue + yellow, 190 * 70);
    EXPECT_EQ(canvas.At(2, 2), RGB(255, 255, 255));
    // No text at all still fills the box.
    std::memset(canvas.bits, 0xFF, canvas.Stride() * 80);
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr));
    EXPECT_EQ(canvas.CountOf(RGB(255, 255, 0)), 190 * 70);
    // An opaque background mode fills the text's cell; a transparent one leaves it.
    std::memset(canvas.bits, 0xFF, canvas.Stride() * 80);
    SetBkMode(canvas.dc, OPAQUE);
    ExtTextOutW(canvas.dc, 20, 20, 0, nullptr, u"Hi", 2, nullptr);
    SIZE extent{};
    GetTextExtentPoint32W(canvas.dc, u"Hi", 2, &extent);
    EXPECT_EQ(canvas.CountOf(RGB(255, 255, 0)) + canvas.CountOf(RGB(0, 0, 255)),
              extent.cx * extent.cy);
    EXPECT_EQ(canvas.At(20, 20), RGB(255, 255, 0));
    EXPECT_EQ(GetBkMode(canvas.dc), OPAQUE);
}

TEST(GdiText, AnOpaqueBackgroundOfTurnedTextIsItsTurnedCell) {
    Canvas canvas(300, 300);
    LOGFONTW logical{};
    logical.lfHeight = -30;
    logical.lfEscapement = 450;
    std::u16string face(kFace);
    std::copy(face.begin(), face.end(), logical.lfFaceName);
    HFONT font = CreateFontIndirectW(&logical);
    SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, OPAQUE);
    SetBkColor(canvas.dc, RGB(255, 255, 0));
    SetTextColor(canvas.dc, RGB(0, 0, 255));
    SIZE extent{};
    GetTextExtentPoint32W(canvas.dc, u"Turned", 6, &extent);
    ExtTextOutW(canvas.dc, 100, 200, 0, nullptr, u"Turned", 6, nullptr);
    // The filled area is the cell's, which at 45 degrees is half of the box around it.
    const long filled = canvas.CountOf(RGB(255, 255, 0)) + canvas.CountOf(RGB(0, 0, 255));
    const long cell = extent.cx * extent.cy;
    EXPECT_NEAR(filled, cell, cell / 20);
    EXPECT_GT(canvas.CountOf(RGB(0, 0, 255)), 100);
    SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(GdiText, UnderlineAndStrikeOutRunTheLengthOfTheStringAtEveryAngle) {
    for (LONG tenths : {0, 900}) {
        SCOPED_TRACE(tenths);
        Mask plain(300, 300), lined(300, 300);
        Selected a(plain.dc, -40, tenths);
        LOGFONTW logical{};
        logical.lfHeight = -40;
        logical.lfEscapement = tenths;
        logical.lfUnderline = TRUE;
        logical.lfStrikeOut = TRUE;
        std::u16string face(kFace);
        std::copy(face.begin(), face.end(), logical.lfFaceName);
        HFONT font = CreateFontIndirectW(&logical);
        HGDIOBJ previous = SelectObject(lined.dc, font);
        SetTextAlign(plain.dc, TA_LEFT | TA_BASELINE);
        SetTextAlign(lined.dc, TA_LEFT | TA_BASELINE);
        SIZE extent{};
        GetTextExtentPoint32W(plain.dc, u"a b", 3, &extent);
        ExtTextOutW(plain.dc, 100, 200, 0, nullptr, u"a b", 3, nullptr);
        ExtTextOutW(lined.dc, 100, 200, 0, nullptr, u"a b", 3, nullptr);
        // The lines only add ink: across the gap between the words (no glyph there), one run
        // below the baseline and one above it.
        long added = 0, below = 0, above = 0;
        for (LONG y = 0; y < 300; ++y)
            for (LONG x = 0; x < 300; ++x) {
                ASSERT_TRUE(!plain.At(x, y) || lined.At(x, y));
                if (lined.At(x, y) && !plain.At(x, y)) {
                    ++added;
                    // Distance from the baseline towards the top of the glyphs.
                    const LONG up = tenths == 0 ? 200 - y : 100 - x;
                    const LONG along = tenths == 0 ? x - 100 : 200 - y;
                    EXPECT_GE(along, -1);
                    EXPECT_LE(along, extent.cx + 1);
                    (up <= 0 ? below : above) += 1;
                }
            }
        EXPECT_GT(below, extent.cx / 2);
        EXPECT_GT(above, extent.cx / 2);
        SelectObject(lined.dc, previous);
        DeleteObject(font);
    }
}

TEST(GdiText, GivenAdvancesPlaceEachCharacter) {
    Mask spaced(300, 80), single(300, 80);
    Selected a(spaced.dc, -30), b(single.dc, -30);
    const INT advances[4] = {50, 50, 50, 50};
    ASSERT_TRUE(ExtTextOutW(spaced.dc, 10, 10, 0, nullptr, u"ABCD", 4, advances));
    for (int i = 0; i < 4; ++i) {
        const char16_t c = static_cast<char16_t>(u'A' + i);
        ExtTextOutW(single.dc, 10 + 50 * i, 10, 0, nullptr, &c, 1, nullptr);
    }
    EXPECT_GT(spaced.Count(), 100);
    EXPECT_EQ(std::memcmp(spaced.bits, single.bits, static_cast<size_t>(spaced.stride) * 80), 0);
}

TEST(GdiText, WeightAndItalicChangeTheInk) {
    auto ink = [](LONG weight, bool italic) {
        Mask mask(300, 100);
        Selected font(mask.dc, -50, 0, weight, italic);
        ExtTextOutW(mask.dc, 10, 10, 0, nullptr, u"Illinois", 8, nullptr);
        return std::make_pair(mask.Count(), mask.Ink());
    };
    const auto regular = ink(FW_NORMAL, false), bold = ink(FW_BOLD, false),
               italic = ink(FW_NORMAL, true);
    EXPECT_GT(bold.first, regular.first * 5 / 4);
    // A slanted stem leans to the right: the ink reaches further right than upright text.
    EXPECT_GT(italic.second.right, regular.second.right);
}

TEST(GdiText, TheFaceNameChoosesTheFont) {
    Mask mask(8, 8);
    auto pitch = [&](const char16_t *face, const char16_t *text) {
        Selected font(mask.dc, -20, 0, FW_NORMAL, false, face);
        TEXTMETRICW metrics{};
        GetTextMetricsW(mask.dc, &metrics);
        SIZE size{};
        GetTextExtentPoint32W(mask.dc, text, 4, &size);
        return std::make_pair((metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0, size.cx);
    };
    // A fixed-pitch face gives every character the same advance; the others do not.
    const auto mono = pitch(u"Courier New", u"iiii"), monoWide = pitch(u"Courier New", u"WWWW");
    const auto sans = pitch(u"Arial", u"iiii"), sansWide = pitch(u"Arial", u"WWWW");
    EXPECT_FALSE(mono.first);
    EXPECT_EQ(mono.second, monoWide.second);
    EXPECT_TRUE(sans.first);
    EXPECT_LT(sans.second * 2, sansWide.second);
}

TEST(GdiText, AnsiTextAndFontsGoThroughTheAnsiCodePage) {
    LOGFONTA narrow{};
    narrow.lfHeight = -40;
    std::strcpy(narrow.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&narrow);
    ASSERT_NE(font, nullptr);
    LOGFONTW back{};
    ASSERT_EQ(GetObjectW(font, sizeof back, &back), static_cast<INT>(sizeof back));
    EXPECT_EQ(std::u16string(back.lfFaceName), u"DejaVu Sans");
    EXPECT_EQ(back.lfHeight, -40);
    Mask wide(300, 80), ansi(300, 80);
    SelectObject(wide.dc, font);
    SelectObject(ansi.dc, font);
    // "Café €5" in Windows-1252: é is 0xE9, the euro sign 0x80.
    const char bytes[] =
        "Caf\xE9 \x80"
        "5";
    ASSERT_TRUE(ExtTextOutW(wide.dc, 5, 5, 0, nullptr, u"Café €5", 7, nullptr));
    ASSERT_TRUE(ExtTextOutA(ansi.dc, 5, 5, 0, nullptr, bytes, 7, nullptr));
    EXPECT_EQ(std::memcmp(wide.bits, ansi.bits, static_cast<size_t>(wide.stride) * 80), 0);
    SIZE a{}, w{};
    ASSERT_TRUE(GetTextExtentPoint32A(ansi.dc, bytes, 7, &a));
    ASSERT_TRUE(GetTextExtentPoint32W(wide.dc, u"Café €5", 7, &w));
    EXPECT_EQ(a.cx, w.cx);
    EXPECT_EQ(a.cy, w.cy);
    SelectObject(wide.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(ansi.dc, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(DeleteObject(font));
}

TEST(GdiText, BadTextCallsAreRefused) {
    Mask mask(16, 16);
    SIZE size{};
    EXPECT_FALSE(GetTextExtentPoint32W(mask.dc, u"x", -1, &size));
    EXPECT_FALSE(GetTextExtentPoint32W(mask.dc, nullptr, 3, &size));
    EXPECT_FALSE(GetTextExtentPoint32W(mask.dc, u"x", 1, nullptr));
    EXPECT_FALSE(GetTextExtentPoint32W(nullptr, u"x", 1, &size));
    EXPECT_FALSE(GetTextExtentPoint32A(mask.dc, "x", -2, &size));
    EXPECT_FALSE(ExtTextOutW(mask.dc, 0, 0, 0, nullptr, nullptr, 4, nullptr));
    EXPECT_FALSE(ExtTextOutA(reinterpret_cast<HDC>(0x1234), 0, 0, 0, nullptr, "x", 1, nullptr));
    EXPECT_FALSE(GetTextMetricsW(mask.dc, nullptr));
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
    EXPECT_EQ(DrawTextW(mask.dc, u"x", 1, nullptr, 0), 0);
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(DrawTextW(mask.dc, u"x", -5, &r, 0), 0);
    EXPECT_EQ(DrawTextW(reinterpret_cast<HDC>(0x1234), u"x", 1, &r, 0), 0);
    // A font beyond any size draws nothing and says so, without harm.
    Selected huge(mask.dc, -0x7FFFFFF);
    EXPECT_FALSE(GetTextExtentPoint32W(mask.dc, u"x", 1, &size));
    EXPECT_FALSE(ExtTextOutW(mask.dc, 0, 0, 0, nullptr, u"x", 1, nullptr));
    EXPECT_EQ(mask.Count(), 0);
}

// ---- DrawTextW -------------------------------------------------------------------------------

struct DrawTextFixture : testing::Test {
    Mask mask{400, 200};
    Selected font{mask.dc, -20};
    TEXTMETRICW metrics{};
    void SetUp() override { ASSERT_TRUE(GetTextMetricsW(mask.dc, &metrics)); }
    LONG Width(const char16_t *text) {
        SIZE size{};
        GetTextExtentPoint32W(mask.dc, text, static_cast<INT>(std::u16string(text).size()), &size);
        return size.cx;
    }
};

TEST_F(DrawTextFixture, AlignsASingleLineInItsRectangle) {
    struct Case {
        UINT format;
        LONG expectLeft;  // offset of the ink's cell from the rectangle's left, -1 centred
        LONG expectTop;
    };
    const LONG w = Width(u"Button");
    const RECT rect{50, 40, 350, 160};
    const Case cases[] = {
        {DT_SINGLELINE | DT_LEFT | DT_TOP, 0, 0},
        {DT_SINGLELINE | DT_RIGHT, 300 - w, 0},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, (300 - w) / 2, (120 - metrics.tmHeight) / 2},
        {DT_SINGLELINE | DT_BOTTOM, 0, 120 - metrics.tmHeight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        std::memset(mask.bits, 0, static_cast<size_t>(mask.stride) * mask.height);
        RECT r = rect;
        const INT result = DrawTextW(mask.dc, u"Button", -1, &r, c.format);
        // The same text put at that cell by ExtTextOutW.
        Mask expected(400, 200);
        Selected same(expected.dc, -20);
        ExtTextOutW(expected.dc, rect.left + c.expectLeft, rect.top + c.expectTop, 0, nullptr,
                    u"Button", 6, nullptr);
        EXPECT_EQ(std::memcmp(mask.bits, expected.bits, static_cast<size_t>(mask.stride) * 200), 0);
        const bool placed = c.format & (DT_VCENTER | DT_BOTTOM);
        EXPECT_EQ(result, placed ? c.expectTop + metrics.tmHeight : metrics.tmHeight);
    }
}

TEST_F(DrawTextFixture, BreaksWordsMeasuresAndCuts) {
    // Three words of which two fit a line.
    const LONG two = Width(u"alpha beta");
    RECT calc{0, 0, two + 2, 0};
    const INT height =
        DrawTextW(mask.dc, u"alpha beta gamma", -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 2 * metrics.tmHeight);
    EXPECT_EQ(calc.bottom, 2 * metrics.tmHeight);
    EXPECT_EQ(calc.right, two);
    EXPECT_EQ(mask.Count(), 0);  // measuring draws nothing
    // Line ends start new lines; DT_CALCRECT gives the widest.
    RECT lines{10, 10, 10, 10};
    EXPECT_EQ(DrawTextW(mask.dc, u"one\r\ntwo\nthree", -1, &lines, DT_CALCRECT),
              3 * metrics.tmHeight);
    EXPECT_EQ(lines.right - lines.left, Width(u"three"));
    // No text is one empty line.
    RECT none{5, 5, 50, 50};
    EXPECT_EQ(DrawTextW(mask.dc, u"", 0, &none, DT_SINGLELINE | DT_CALCRECT), metrics.tmHeight);
    EXPECT_EQ(none.right, 5);
    EXPECT_EQ(none.bottom, 5 + metrics.tmHeight);
    // An ellipsis ends a line that does not fit, within the rectangle.
    RECT narrow{0, 0, Width(u"Longer tex"), metrics.tmHeight};
    DrawTextW(mask.dc, u"Longer text than fits", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
    const RECT ink = mask.Ink();
    EXPECT_LE(ink.right, narrow.right);
    Mask expected(400, 200);
    Selected same(expected.dc, -20);
    std::u16string cut = u"Longer text than fits";
    while (!cut.empty()) {
        SIZE s{};
        std::u16string shown = cut + u"...";
        GetTextExtentPoint32W(expected.dc, shown.data(), static_cast<INT>(shown.size()), &s);
        if (s.cx <= narrow.right)
            break;
        cut.pop_back();
    }
    cut += u"...";
    ExtTextOutW(expected.dc, 0, 0, ETO_CLIPPED, &narrow, cut.data(), static_cast<UINT>(cut.size()),
                nullptr);
    EXPECT_EQ(std::memcmp(mask.bits, expected.bits, static_cast<size_t>(mask.stride) * 200), 0);
}

TEST_F(DrawTextFixture, AWordWiderThanTheLineBreaksWhereItStopsFitting) {
    RECT calc{0, 0, Width(u"abc") + 1, 0};
    ASSERT_GT(Width(u"abcd"), calc.right);
    EXPECT_EQ(DrawTextW(mask.dc, u"abcdef", -1, &calc, DT_WORDBREAK | DT_CALCRECT),
              2 * metrics.tmHeight);
    EXPECT_EQ(calc.right, std::max(Width(u"abc"), Width(u"def")));
    // Even a rectangle narrower than one character shows one a line.
    RECT thin{0, 0, 1, 0};
    EXPECT_EQ(DrawTextW(mask.dc, u"xyz", -1, &thin, DT_WORDBREAK | DT_CALCRECT),
              3 * metrics.tmHeight);
}

TEST_F(DrawTextFixture, TabsExpandToStopsOfAverageCharacters) {
    RECT calc{0, 0, 400, 0};
    DrawTextW(mask.dc, u"a\tb", -1, &calc, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
    EXPECT_EQ(calc.right, 8 * metrics.tmAveCharWidth + Width(u"b"));
    // DT_TABSTOP puts the stops every so many characters, given in bits 8 to 15.
    RECT r{0, 0, 400, 100};
    DrawTextW(mask.dc, u"a\tb", -1, &r, DT_SINGLELINE | DT_EXPANDTABS | DT_TABSTOP | (4 << 8));
    Mask expected(400, 200);
    Selected same(expected.dc, -20);
    ExtTextOutW(expected.dc, 0, 0, 0, nullptr, u"a", 1, nullptr);
    ExtTextOutW(expected.dc, 4 * metrics.tmAveCharWidth, 0, 0, nullptr, u"b", 1, nullptr);
    EXPECT_EQ(std::memcmp(mask.bits, expected.bits, static_cast<size_t>(mask.stride) * 200), 0);
}

TEST_F(DrawTextFixture, PrefixesUnderlineTheMnemonicUnlessTurnedOff) {
    RECT r{0, 0, 400, 100};
    DrawTextW(mask.dc, u"&Save", -1, &r, DT_SINGLELINE);
    Mask plain(400, 200), literal(400, 200);
    Selected a(plain.dc, -20), b(literal.dc, -20);
    RECT p{0, 0, 400, 100};
    DrawTextW(plain.dc, u"Save", -1, &p, DT_SINGLELINE);
    // The underline lies below the baseline under the 'S' only.
    long extra = 0;
    const LONG sWidth = Width(u"S");
    for (LONG y = 0; y < 200; ++y)
        for (LONG x = 0; x < 400; ++x)
            if (mask.At(x, y) != plain.At(x, y)) {
                ++extra;
                EXPECT_TRUE(mask.At(x, y));
                EXPECT_GT(y, metrics.tmAscent - 1);
                EXPECT_LT(x, sWidth + 1);
            }
    EXPECT_GE(extra, sWidth / 2);
    // "&&" shows one '&'; DT_NOPREFIX shows the text as it is.
    RECT q{0, 0, 400, 100};
    DrawTextW(literal.dc, u"A&&B", -1, &q, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(q.right, Width(u"A&B"));
    RECT n{0, 0, 400, 100};
    DrawTextW(literal.dc, u"A&&B", -1, &n, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(n.right, Width(u"A&&B"));
}

}  // namespace
