// QVDrvPaint against the mix rule on random bands: every mix with a solid brush (the fast fill
// and the per-pixel loop), hatch brushes whose mix halves differ, brush phase across bands,
// clip regions reaching past the band, and the trivial clip that must lie inside the band.
#include "engine_fixture.h"

namespace {

using enginetest::Band;
using enginetest::Bitmap;
using enginetest::RopRule;

constexpr BYTE kMixRop[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                              0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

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

// The band pixel a solid colour gives: its bytes red, green, blue, or its grey.
std::vector<BYTE> SolidPixel(ULONG colour, bool grey) {
    BYTE r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return grey ? std::vector<BYTE>{enginetest::Grey(r, g, b)} : std::vector<BYTE>{r, g, b};
}

TEST(QVDrvPaint, EveryMixWithASolidBrushFollowsItsRopInsideTheRegionOnly) {
    unsigned seed = enginetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (ULONG kind : {QV_SURFACE_RGB24, QV_SURFACE_GREY8}) {
        for (MIX r2 = 1; r2 <= 16; ++r2) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " mix " + std::to_string(r2));
            Band band(kind, 23, 17);
            band.Randomise(random);
            std::vector<BYTE> before = band.Bytes();
            // A region of three rectangles, one reaching past the band on every side.
            Region region({{-5, 2, 40, 4}, {3, 6, 9, 11}, {15, 9, 23, 17}});
            ULONG colour = random() & 0xFFFFFF;
            BRUSHOBJ brush{colour, nullptr, 0};
            ASSERT_TRUE(QVDrvPaint(band.context, band.deviceSurface, region.clip, &brush, nullptr,
                                   r2 | r2 << 8));
            std::vector<BYTE> pattern = SolidPixel(colour, kind == QV_SURFACE_GREY8);
            LONG bpp = band.BytesPerPixel();
            for (LONG y = 0; y < 17; ++y)
                for (LONG x = 0; x < 23; ++x)
                    for (LONG k = 0; k < bpp; ++k) {
                        BYTE old = before[y * band.context->lockedBand->lDelta + x * bpp + k];
                        BYTE expected = region.Contains(x, y)
                                            ? RopRule(kMixRop[r2 % 16], pattern[k], 0, old)
                                            : old;
                        ASSERT_EQ(band.Pixel(x, y)[k], expected) << x << "," << y;
                    }
            EXPECT_EQ(band.context->lastError, 0u);
        }
    }
}

// The solid fill writes rows with wide stores and an overlapping tail: every row width from one
// pixel past two whole store loops, at every start column within a store, on both band depths,
// sets exactly its own pixels, in rectangles of one row and of several.
TEST(QVDrvPaint, SolidFillOfEveryRowWidthSetsExactlyItsPixels) {
    std::mt19937 random(enginetest::TestSeed());
    for (ULONG kind : {QV_SURFACE_RGB24, QV_SURFACE_GREY8}) {
        constexpr LONG kWidest = 60, kRows = 2 * kWidest;
        Band band(kind, kWidest + 20, kRows + 3);
        band.Randomise(random);
        std::vector<BYTE> before = band.Bytes();
        // Row pairs 2w and 2w + 1 hold a rectangle w + 1 pixels wide: one row high where w is
        // even, two rows high where it is odd, starting at columns that walk through a store.
        std::vector<RECTL> rectangles;
        for (LONG w = 0; w < kWidest; ++w) {
            LONG left = (w * 7) % 19, top = 2 * w;
            rectangles.push_back({left, top, left + w + 1, top + 1 + (w % 2)});
        }
        Region region(rectangles);
        ULONG colour = 0x00C08040 | (random() & 0x3F3F3F);
        BRUSHOBJ brush{colour, nullptr, 0};
        ASSERT_TRUE(QVDrvPaint(band.context, band.deviceSurface, region.clip, &brush, nullptr,
                               0x0D0D));  // R2_COPYPEN
        std::vector<BYTE> pixel = SolidPixel(colour, kind == QV_SURFACE_GREY8);
        const LONG bpp = band.BytesPerPixel(), stride = band.context->lockedBand->lDelta;
        for (LONG y = 0; y < kRows + 3; ++y)
            for (LONG x = 0; x < kWidest + 20; ++x)
                for (LONG k = 0; k < bpp; ++k) {
                    BYTE expected =
                        region.Contains(x, y) ? pixel[k] : before[y * stride + x * bpp + k];
                    ASSERT_EQ(band.Pixel(x, y)[k], expected)
                        << "kind " << kind << " at " << x << "," << y;
                }
    }
}

// A 1-bit diagonal hatch: row y sets column (y * 3) mod 8.
void DrawHatch(const Bitmap &pattern) {
    for (LONG y = 0; y < 8; ++y) {
        std::memset(pattern.Row(y), 0, 4);
        pattern.Row(y)[0] = static_cast<BYTE>(0x80 >> ((y * 3) % 8));
    }
}

TEST(QVDrvPaint, HatchWithDifferingMixHalvesWritesOnlyWhereTheMaskIsSetInPagePhase) {
    for (ULONG kind : {QV_SURFACE_RGB24, QV_SURFACE_GREY8})
        for (bool bothHalves : {false, true}) {
            Band band(kind, 21, 13);
            QVSetBandOffset(band.context, 5, 100);  // a later band of the page: starts white
            Bitmap pattern(8, 8, BMF_1BPP);
            DrawHatch(pattern);
            ULONG colours[2] = {0x00FF00, 0x3366CC};  // bit 0, bit 1
            XLATEOBJ twoColours{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, colours};
            enginetest::PatternBrush brush(band, pattern.surface, &twoColours);
            Region region({{0, 0, 21, 13}});
            POINTL origin{2, 3};
            // Copy pen where the hatch is set and, with differing halves, nothing where it is
            // clear.
            MIX background = bothHalves ? R2_COPYPEN : R2_NOP;
            ASSERT_TRUE(QVDrvPaint(band.context, band.deviceSurface, region.clip, brush.brush,
                                   &origin, R2_COPYPEN | background << 8));
            std::vector<BYTE> ink = SolidPixel(colours[1], kind == QV_SURFACE_GREY8);
            std::vector<BYTE> paper = bothHalves ? SolidPixel(colours[0], kind == QV_SURFACE_GREY8)
                                                 : std::vector<BYTE>(3, 0xFF);
            for (LONG y = 0; y < 13; ++y)
                for (LONG x = 0; x < 21; ++x) {
                    // The pattern keeps its place on the page: phase from the brush origin plus the
                    // band's page position.
                    LONG column = (x + origin.x + 5) % 8, row = (y + origin.y + 100) % 8;
                    bool set = column == (row * 3) % 8;
                    for (LONG k = 0; k < band.BytesPerPixel(); ++k)
                        ASSERT_EQ(band.Pixel(x, y)[k], set ? ink[k] : paper[k])
                            << "kind " << kind << " " << x << "," << y;
                }
        }
}

TEST(QVDrvPaint, TrivialClipMustLieInsideTheBand) {
    Band band(QV_SURFACE_RGB24, 10, 10);
    CLIPOBJ *clip = EngCreateClip();
    BRUSHOBJ black{0, nullptr, 0};
    clip->iDComplexity = DC_TRIVIAL;
    clip->rclBounds = {0, 0, 11, 10};
    EXPECT_FALSE(QVDrvPaint(band.context, band.deviceSurface, clip, &black, nullptr, 0x0D0D));
    EXPECT_EQ(band.context->lastError, ULONG(QV_ERROR_PAINT_BOUNDS));
    EXPECT_EQ(band.Pixel(0, 0)[0], 0xFF);
    clip->rclBounds = {2, 3, 10, 10};
    EXPECT_TRUE(QVDrvPaint(band.context, band.deviceSurface, clip, &black, nullptr, 0x0D0D));
    EXPECT_EQ(band.context->lastError, 0u);
    EXPECT_EQ(band.Pixel(2, 3)[0], 0x00);
    EXPECT_EQ(band.Pixel(1, 3)[0], 0xFF);
    EngDeleteClip(clip);
}

TEST(QVDrvPaint, NopMixAndAnUnrealisableBrush) {
    Band band(QV_SURFACE_GREY8, 8, 8);
    Region region({{0, 0, 8, 8}});
    BRUSHOBJ black{0, nullptr, 0};
    EXPECT_TRUE(QVDrvPaint(band.context, band.deviceSurface, region.clip, &black, nullptr, 0x0B0B));
    EXPECT_EQ(band.Pixel(3, 3)[0], 0xFF);
    // A pattern brush GDI cannot realise fails the call and leaves the band.
    BRUSHOBJ unrealisable{0xFFFFFFFF, nullptr, 0};
    EXPECT_FALSE(
        QVDrvPaint(band.context, band.deviceSurface, region.clip, &unrealisable, nullptr, 0x0D0D));
    EXPECT_EQ(band.Pixel(3, 3)[0], 0xFF);
    EXPECT_FALSE(QVDrvPaint(nullptr, band.deviceSurface, region.clip, &black, nullptr, 0x0D0D));
}

}  // namespace
