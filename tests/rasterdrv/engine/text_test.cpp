// QVDrvTextOut on small glyph fixtures: the bits land at the glyph positions (two bytes a row
// for a 10-pixel glyph, from column 0 for a glyph left of the band), the clip and the opaque
// rectangle limit them, random lines of overlapping glyphs land exactly, extra rectangles are
// filled, the mix is not applied, pattern brushes keep their page phase, and enumerated strings
// draw as ready arrays do.
#include <memory>

#include "engine_fixture.h"
#include "platform/gdi.h"

namespace {

using enginetest::Band;

// A glyph image held as GDI holds one: the GLYPHBITS header and its rows.
struct Glyph {
    Glyph(LONG originX, LONG originY, LONG width, LONG height, std::vector<BYTE> rows)
        : storage(offsetof(GLYPHBITS, aj) + std::max<size_t>(rows.size(), 4) + 8) {
        bits()->ptlOrigin = {originX, originY};
        bits()->sizlBitmap = {width, height};
        if (!rows.empty())
            std::memcpy(bits()->aj, rows.data(), rows.size());
        definition.pgb = bits();
    }
    GLYPHBITS *bits() { return reinterpret_cast<GLYPHBITS *>(storage.data()); }
    bool Set(LONG x, LONG y) {  // in the image's own pixels
        LONG rowBytes = (bits()->sizlBitmap.cx + 7) / 8;
        return bits()->aj[y * rowBytes + x / 8] & (0x80 >> (x % 8));
    }
    std::vector<BYTE> storage;
    GLYPHDEF definition;
};

// A 10 x 2 glyph: two bytes a row.
Glyph TenByTwo() {
    return Glyph(1, -2, 10, 2, {0xA5, 0xC0, 0x5A, 0x40});
}

struct Text {
    explicit Text(std::vector<std::pair<Glyph *, POINTL>> glyphs) {
        for (auto &[glyph, at] : glyphs)
            positions.push_back({1, &glyph->definition, at});
        string.cGlyphs = static_cast<ULONG>(positions.size());
        string.pgp = positions.data();
    }
    std::vector<GLYPHPOS> positions;
    STROBJ string{};
    FONTOBJ font{};  // not the platform's: the images come from the positions
};

// Whether the glyphs of a text cover a band pixel.
bool Covered(Text &text, LONG x, LONG y) {
    for (GLYPHPOS &p : text.positions) {
        GLYPHBITS *b = p.pgdf->pgb;
        LONG gx = x - p.ptl.x - b->ptlOrigin.x, gy = y - p.ptl.y - b->ptlOrigin.y;
        if (gx >= 0 && gy >= 0 && gx < b->sizlBitmap.cx && gy < b->sizlBitmap.cy &&
            (b->aj[gy * ((b->sizlBitmap.cx + 7) / 8) + gx / 8] & (0x80 >> (gx % 8))))
            return true;
    }
    return false;
}

struct Region {
    explicit Region(const std::vector<RECTL> &list) : clip(EngCreateClip()), rectangles(list) {
        PlatformSetClipRegion(clip, list.data(), static_cast<ULONG>(list.size()));
    }
    ~Region() { EngDeleteClip(clip); }
    bool Contains(LONG x, LONG y) const {
        for (const RECTL &r : rectangles)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    }
    CLIPOBJ *clip;
    std::vector<RECTL> rectangles;
};

TEST(QVDrvTextOut, GlyphBitsLandAtThePositionsWithinTheClipAndAsCopyWhateverTheMix) {
    unsigned seed = enginetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (ULONG kind : {QV_SURFACE_RGB24, QV_SURFACE_GREY8}) {
        Band band(kind, 24, 8);
        band.Randomise(random);
        std::vector<BYTE> before = band.Bytes();
        Glyph wide = TenByTwo();
        Glyph tall(0, -6, 3, 6, {0xE0, 0x40, 0x40, 0x40, 0x40, 0xE0});
        // One glyph partly left of the band, one inside, one partly below it.
        Text text({{&wide, {-4, 3}}, {&tall, {12, 7}}, {&wide, {14, 9}}});
        Region region({{0, 0, 20, 8}, {20, 0, 24, 4}});
        BRUSHOBJ ink{0x332211, nullptr, 0}, paper{0xFFFFFF, nullptr, 0};
        ASSERT_TRUE(QVDrvTextOut(band.context, band.deviceSurface, &text.string, &text.font,
                                 region.clip, nullptr, nullptr, &ink, &paper, nullptr,
                                 R2_XORPEN | R2_XORPEN << 8));
        BYTE colour[3] = {0x11, 0x22, 0x33};
        BYTE grey = enginetest::Grey(0x11, 0x22, 0x33);
        LONG bpp = band.BytesPerPixel();
        int drawn = 0;
        for (LONG y = 0; y < 8; ++y)
            for (LONG x = 0; x < 24; ++x) {
                bool on = region.Contains(x, y) && Covered(text, x, y);
                drawn += on;
                for (LONG k = 0; k < bpp; ++k) {
                    BYTE old = before[y * band.context->lockedBand->lDelta + x * bpp + k];
                    BYTE expected = on ? (bpp == 1 ? grey : colour[k]) : old;
                    ASSERT_EQ(band.Pixel(x, y)[k], expected) << x << "," << y;
                }
            }
        EXPECT_GT(drawn, 10);
    }
}

// Lines of random glyphs, overlapping each other, with random bits (padding bits past a row's
// width too), some wholly inside the band and some reaching past its edges, cut by random clip
// rectangles: each band pixel is the ink exactly where a glyph's bit is set inside the clip.
TEST(QVDrvTextOut, RandomGlyphLinesLandExactlyWithinTheClip) {
    unsigned seed = enginetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<LONG> size(1, 20), byte(0, 255);
    for (int round = 0; round < 40; ++round) {
        ULONG kind = round % 2 ? QV_SURFACE_GREY8 : QV_SURFACE_RGB24;
        constexpr LONG kWidth = 70, kHeight = 24;
        Band band(kind, kWidth, kHeight);
        band.Randomise(random);
        std::vector<BYTE> before = band.Bytes();
        std::vector<std::unique_ptr<Glyph>> glyphs;
        std::vector<std::pair<Glyph *, POINTL>> placed;
        for (LONG x = -12; x < kWidth; x += size(random)) {
            LONG width = size(random), height = size(random);
            std::vector<BYTE> rows(static_cast<size_t>((width + 7) / 8 * height));
            for (BYTE &b : rows)
                b = static_cast<BYTE>(byte(random));
            glyphs.push_back(std::make_unique<Glyph>(1, -height, width, height, rows));
            placed.push_back({glyphs.back().get(), {x, 4 + size(random)}});
        }
        Text text(placed);
        std::uniform_int_distribution<LONG> column(-5, kWidth + 5), row(-5, kHeight + 5);
        std::vector<RECTL> clip;
        for (int k = 0; k < 3; ++k) {
            LONG x0 = column(random), y0 = row(random);
            RECTL r{x0, y0, x0 + size(random) * 4, y0 + size(random)};
            bool disjoint = true;
            for (const RECTL &c : clip)
                disjoint = disjoint && (r.right <= c.left || r.left >= c.right ||
                                        r.bottom <= c.top || r.top >= c.bottom);
            if (disjoint)
                clip.push_back(r);
        }
        Region region(clip);
        BRUSHOBJ ink{0x445566, nullptr, 0};
        ASSERT_TRUE(QVDrvTextOut(band.context, band.deviceSurface, &text.string, &text.font,
                                 region.clip, nullptr, nullptr, &ink, nullptr, nullptr, 0x0D0D));
        BYTE colour[3] = {0x66, 0x55, 0x44};
        BYTE grey = enginetest::Grey(0x66, 0x55, 0x44);
        LONG bpp = band.BytesPerPixel();
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < kWidth; ++x) {
                bool on = region.Contains(x, y) && Covered(text, x, y);
                for (LONG k = 0; k < bpp; ++k) {
                    BYTE old = before[y * band.context->lockedBand->lDelta + x * bpp + k];
                    BYTE expected = on ? (bpp == 1 ? grey : colour[k]) : old;
                    ASSERT_EQ(band.Pixel(x, y)[k], expected) << round << ": " << x << "," << y;
                }
            }
    }
}

TEST(QVDrvTextOut, OpaqueRectangleAndExtraRectangles) {
    Band band(QV_SURFACE_GREY8, 20, 10);
    Glyph wide = TenByTwo();
    Text text({{&wide, {2, 5}}});
    BRUSHOBJ black{0x000000, nullptr, 0}, grey{0x808080, nullptr, 0};
    BYTE paper = enginetest::Grey(0x80, 0x80, 0x80);
    // The opaque rectangle limits the glyph too; the extra rectangle (an underline) is cut to
    // the clip, not to the opaque rectangle.
    RECTL opaque{0, 2, 8, 6};
    RECTL extra[2] = {{1, 8, 30, 9}, {0, 0, 0, 0}};
    Region region({{0, 0, 20, 10}});
    ASSERT_TRUE(QVDrvTextOut(band.context, band.deviceSurface, &text.string, &text.font,
                             region.clip, extra, &opaque, &black, &grey, nullptr, 0x0D0D));
    for (LONG y = 0; y < 10; ++y)
        for (LONG x = 0; x < 20; ++x) {
            bool inOpaque = x < 8 && y >= 2 && y < 6;
            BYTE expected = inOpaque ? (Covered(text, x, y) ? 0 : paper) : 0xFF;
            if (y == 8 && x >= 1)
                expected = 0;
            ASSERT_EQ(band.Pixel(x, y)[0], expected) << x << "," << y;
        }
    // An opaque rectangle outside the clip: neither background nor glyphs there; an extra list
    // that starts with the all-zero rectangle draws nothing.
    Band second(QV_SURFACE_GREY8, 20, 10);
    RECTL none[1] = {{0, 0, 0, 0}};
    RECTL outside{0, 0, 5, 2};
    Region lower({{0, 3, 20, 10}});
    ASSERT_TRUE(QVDrvTextOut(second.context, second.deviceSurface, &text.string, &text.font,
                             lower.clip, none, &outside, &black, &grey, nullptr, 0x0D0D));
    EXPECT_EQ(second.Bytes(), std::vector<BYTE>(second.Bytes().size(), 0xFF));
    // On the colour band the opaque row is built from one pixel: every width keeps the colour's
    // byte order in every pixel and stops at the rectangle's edge.
    for (LONG width = 1; width <= 13; ++width) {
        Band colour(QV_SURFACE_RGB24, 16, 3);
        BRUSHOBJ background{0x123456, nullptr, 0};
        RECTL box{1, 1, 1 + width, 3};
        Text empty({});
        ASSERT_TRUE(QVDrvTextOut(colour.context, colour.deviceSurface, &empty.string, &empty.font,
                                 nullptr, nullptr, &box, &black, &background, nullptr, 0x0D0D));
        for (LONG y = 0; y < 3; ++y)
            for (LONG x = 0; x < 16; ++x) {
                const bool inside = x >= 1 && x < 1 + width && y >= 1;
                const BYTE *p = colour.Pixel(x, y);
                ASSERT_EQ(p[0] | p[1] << 8 | p[2] << 16, inside ? 0x123456 : 0xFFFFFF)
                    << "width " << width << " at " << x << "," << y;
            }
    }
}

TEST(QVDrvTextOut, PatternForegroundKeepsThePagePhase) {
    Band band(QV_SURFACE_RGB24, 16, 4);
    QVSetBandOffset(band.context, 1, 0);
    enginetest::Bitmap pattern(2, 1, BMF_24BPP);
    const BYTE colours[2][3] = {{1, 2, 3}, {250, 251, 252}};
    std::memcpy(pattern.Row(0), colours[0], 3);
    std::memcpy(pattern.Row(0) + 3, colours[1], 3);
    enginetest::PatternBrush brush(band, pattern.surface, nullptr);
    Glyph bar(0, 0, 16, 1, {0xFF, 0xFF});
    Text text({{&bar, {0, 1}}});
    BRUSHOBJ paper{0xFFFFFF, nullptr, 0};
    ASSERT_TRUE(QVDrvTextOut(band.context, band.deviceSurface, &text.string, &text.font, nullptr,
                             nullptr, nullptr, brush.brush, &paper, nullptr, 0x0D0D));
    for (LONG x = 0; x < 16; ++x)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(band.Pixel(x, 1)[k], colours[(x + 1) % 2][k]) << x;
}

TEST(QVDrvTextOut, AbsurdGlyphsAndMissingArguments) {
    Band band(QV_SURFACE_GREY8, 16, 8);
    Glyph empty(0, 0, 0, 0, {});
    Glyph negative(0, 0, -5, 3, {0xFF, 0xFF, 0xFF});
    // A huge image far outside the band: nothing of it is read.
    Glyph huge(0, 0, 0x7FFFFFFF, 0x7FFFFFFF, {0xFF});
    Text text({{&empty, {3, 3}},
               {&negative, {3, 3}},
               {&huge, {0x7FFFFF00, 0x7FFFFF00}},
               {&huge, {-0x7FFFFFFF, 20}}});
    BRUSHOBJ black{0, nullptr, 0};
    EXPECT_TRUE(QVDrvTextOut(band.context, band.deviceSurface, &text.string, &text.font, nullptr,
                             nullptr, nullptr, &black, &black, nullptr, 0x0D0D));
    EXPECT_EQ(band.Bytes(), std::vector<BYTE>(band.Bytes().size(), 0xFF));
    // Missing string, font or brush: the page goes on, nothing is drawn.
    EXPECT_TRUE(QVDrvTextOut(band.context, band.deviceSurface, nullptr, &text.font, nullptr,
                             nullptr, nullptr, &black, &black, nullptr, 0x0D0D));
    EXPECT_TRUE(QVDrvTextOut(band.context, band.deviceSurface, &text.string, nullptr, nullptr,
                             nullptr, nullptr, &black, &black, nullptr, 0x0D0D));
    RECTL opaque{0, 0, 4, 4};
    EXPECT_TRUE(QVDrvTextOut(band.context, band.deviceSurface, &text.string, &text.font, nullptr,
                             nullptr, &opaque, &black, nullptr, nullptr, 0x0D0D));
    EXPECT_EQ(band.Pixel(0, 0)[0], 0xFF);
    // A pattern brush that cannot be realised fails the call.
    BRUSHOBJ unrealisable{0xFFFFFFFF, nullptr, 0};
    EXPECT_FALSE(QVDrvTextOut(band.context, band.deviceSurface, &text.string, &text.font, nullptr,
                              nullptr, nullptr, &unrealisable, &black, nullptr, 0x0D0D));
}

TEST(QVDrvTextOut, EnumeratedStringDrawsAsTheReadyArrayDoes) {
    LOGFONTW logfont{};
    logfont.lfHeight = -20;
    std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), logfont.lfFaceName);
    FONTOBJ *font = PlatformCreateFont(&logfont, 300, 300);
    ASSERT_NE(font, nullptr);
    std::u16string words = u"Band by band, glyph by glyph.";
    BRUSHOBJ black{0, nullptr, 0}, white{0xFFFFFF, nullptr, 0};
    std::vector<BYTE> drawn[2];
    for (FLONG flags : {FLONG(0), FLONG(PLATFORM_STRING_ENUMERATE)}) {
        STROBJ *string = PlatformCreateString(font, words.data(), static_cast<ULONG>(words.size()),
                                              {-3, 16}, nullptr, flags);
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(string->pgp == nullptr, flags != 0);
        Band band(QV_SURFACE_GREY8, 200, 24);
        ASSERT_TRUE(QVDrvTextOut(band.context, band.deviceSurface, string, font, nullptr, nullptr,
                                 &string->rclBkGround, &black, &white, nullptr, 0x0D0D));
        drawn[flags ? 1 : 0] = band.Bytes();
        PlatformDeleteString(string);
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_NE(std::count(drawn[0].begin(), drawn[0].end(), 0), 0);
    PlatformDeleteFont(font);
}

}  // namespace
