// Brush realisation: the three planes and their block, scaling by the stretch brush rate,
// bottom-up patterns, refusals, and solid brushes as patterns.
#include "brush.h"
#include "engine_fixture.h"

namespace {

using enginetest::Band;
using enginetest::Bitmap;

// A diagonal hatch: row y has the bit of column y set.
void DrawDiagonal(const Bitmap &pattern) {
    for (LONG y = 0; y < 8; ++y)
        pattern.Row(y)[0] = static_cast<BYTE>(0x80 >> y);
}

struct Realised {
    Realised(Band &band, SURFOBJ *pattern, XLATEOBJ *xlate, SURFOBJ *mask = nullptr)
        : brush(band, pattern, xlate, mask), context(band.context) {
        realised = QVDrvRealizeBrush(band.context, brush.brush, band.deviceSurface, pattern, mask,
                                     xlate, 0);
    }
    // The colour plane (0), the grey plane (1) or the mask plane (2), as drawing calls find them.
    const engine::SurfaceView &Plane(int which) {
        engine::PixelFormat three{1, 24, 3, 1, engine::kColourRgb, nullptr};
        engine::PixelFormat one{1, 8, 1, 1, engine::kColourGrey, nullptr};
        engine::SurfaceView target{};
        target.format = which == 0 ? &three : &one;
        const engine::SurfaceView *plane =
            engine::BrushPattern(*context, *brush.brush, target, storage, nullptr);
        return which == 2 ? *engine::BrushMask(*plane) : *plane;
    }
    BYTE Bit(const engine::SurfaceView &mask, LONG x, LONG y) const {
        return (mask.scan0[y * mask.stride + x / 8] >> (7 - x % 8)) & 1;
    }
    enginetest::PatternBrush brush;
    const QVContext *context;
    BOOL realised;
    engine::ViewStorage storage;
};

class BrushTest : public ::testing::Test {
  protected:
    Band band{QV_SURFACE_RGB24, 16, 16};
    ULONG colours[2] = {0x00FF0000, 0x000000FF};  // blue for 0, red for 1, red in bits 0-7
    XLATEOBJ twoColours{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, colours};
};

TEST_F(BrushTest, HatchAtFullSizeFillsColourGreyAndMaskPlanes) {
    Bitmap pattern(8, 8, BMF_1BPP);
    DrawDiagonal(pattern);
    Realised r(band, pattern.surface, &twoColours);
    ASSERT_TRUE(r.realised);
    engine::SurfaceView colour = r.Plane(0), grey = r.Plane(1);
    const engine::SurfaceView &mask = r.Plane(2);
    EXPECT_EQ(colour.stride, 24);
    EXPECT_EQ(grey.stride, 8);
    EXPECT_EQ(mask.stride, 4);
    EXPECT_EQ(colour.surfaceType, engine::kSurfaceBrushPlane);
    EXPECT_EQ(mask.format->colourMode, engine::kColourMask);
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x) {
            const BYTE *rgb = colour.scan0 + y * 24 + 3 * x;
            bool set = x == y;
            ASSERT_EQ(rgb[0], set ? 0xFF : 0x00) << x << "," << y;
            ASSERT_EQ(rgb[2], set ? 0x00 : 0xFF) << x << "," << y;
            ASSERT_EQ(grey.scan0[y * 8 + x], set ? 76 : 28) << x << "," << y;
            ASSERT_EQ(r.Bit(mask, x, y), set ? 1 : 0) << x << "," << y;
        }
}

// The block of an 8 x 8 hatch, from the layout rule: each part is a header (the plane's view and
// its format) followed by its pixel rows, the pixel area rounded up to the headers' alignment.
// On a 64-bit build the view takes 64 bytes (surfaceType 2, pixelClass 1, 1 padding, layout 2,
// 2 padding, format pointer 8, scan0 8, width, height and stride 12, rect 16, clipComplexity 1,
// 3 padding, clip pointer 8) and the format 16 (5 one-byte fields, 3 padding, the translation
// pointer 8): a header is 80 bytes, aligned to 8. The pixel areas are 24 x 8 = 192 (colour),
// 8 x 8 = 64 (grey) and 4 x 8 = 32 (mask), all multiples of 8 already. So the colour pixels
// start at 80, the grey header at 272 and its pixels at 352, the mask header at 416 and its
// pixels at 496, and the block ends at 528 = 3 x 80 + 192 + 64 + 32.
TEST_F(BrushTest, BlockOfAnEightByEightHatch) {
    if (sizeof(void *) != 8)
        GTEST_SKIP() << "the sizes below are those of a 64-bit build";
    EXPECT_EQ(engine::RealizedBrushBytes(8, 8), SIZE_T{528});
    Bitmap pattern(8, 8, BMF_1BPP);
    DrawDiagonal(pattern);
    Realised r(band, pattern.surface, &twoColours);
    ASSERT_TRUE(r.realised);
    const BYTE *block = static_cast<const BYTE *>(r.brush.brush->pvRbrush);
    std::ptrdiff_t colour = r.Plane(0).scan0 - block, grey = r.Plane(1).scan0 - block,
                   mask = r.Plane(2).scan0 - block;
    EXPECT_EQ(colour, 80) << "colour pixels: expected offset 80, actual " << colour;
    EXPECT_EQ(grey, 352) << "grey pixels: expected offset 352, actual " << grey;
    EXPECT_EQ(mask, 496) << "mask pixels: expected offset 496, actual " << mask;
}

TEST_F(BrushTest, StretchRateScalesSmallPatternsOnly) {
    Bitmap hatch(8, 8, BMF_1BPP);
    DrawDiagonal(hatch);
    QVSetStretchBrushRate(band.context, 300);
    {
        Realised r(band, hatch.surface, &twoColours);
        ASSERT_TRUE(r.realised);
        engine::SurfaceView colour = r.Plane(0);
        const engine::SurfaceView &mask = r.Plane(2);
        ASSERT_EQ(colour.width, 24);
        ASSERT_EQ(colour.height, 24);
        for (LONG y = 0; y < 24; ++y)
            for (LONG x = 0; x < 24; ++x) {
                ASSERT_EQ(r.Bit(mask, x, y), x / 3 == y / 3 ? 1 : 0) << x << "," << y;
                ASSERT_EQ(colour.scan0[y * colour.stride + 3 * x], x / 3 == y / 3 ? 0xFF : 0)
                    << x << "," << y;
            }
    }
    QVSetStretchBrushRate(band.context, 5);
    {
        Realised r(band, hatch.surface, &twoColours);
        ASSERT_TRUE(r.realised);
        EXPECT_EQ(r.Plane(0).width, 1);
        EXPECT_EQ(r.Plane(0).height, 1);
    }
    QVSetStretchBrushRate(band.context, 300);
    Bitmap large(16, 16, BMF_1BPP), nibbles(8, 8, BMF_4BPP);
    ULONG sixteen[16] = {};
    XLATEOBJ palette{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 16, sixteen};
    Realised notSmall(band, large.surface, &twoColours),
        notScalable(band, nibbles.surface, &palette);
    ASSERT_TRUE(notSmall.realised);
    ASSERT_TRUE(notScalable.realised);
    EXPECT_EQ(notSmall.Plane(0).width, 16);
    EXPECT_EQ(notScalable.Plane(0).width, 8);
}

// The side of a realised pattern is bounded, and with it the stretch brush rate that can enlarge
// an 8 x 8 pattern: 8 x 51200 / 100 = 4096 is the largest side; a rate that gives 4097 fails.
TEST_F(BrushTest, StretchRateIsBoundedByTheLargestPatternSide) {
    EXPECT_EQ(engine::kLargestBrushSide, 4096);
    if (sizeof(void *) == 8) {
        // 3 part headers of 80 bytes on a 64-bit build (a 64-byte view and a 16-byte format)
        // and, per row of 4096 pixels, 12288 colour, 4096 grey and 512 mask bytes:
        // 240 + 4096 x 16896 = 69206256.
        EXPECT_EQ(engine::RealizedBrushBytes(4096, 4096), SIZE_T{69206256});
    }
    EXPECT_EQ(engine::RealizedBrushBytes(4097, 8), SIZE_T{0});
    EXPECT_EQ(engine::RealizedBrushBytes(8, 4097), SIZE_T{0});
    Bitmap hatch(8, 8, BMF_1BPP);
    DrawDiagonal(hatch);
    // 8 x 50400 / 100 = 4032: a block of 67060464 bytes, within what this GDI hands out for a
    // realisation (64 MiB).
    QVSetStretchBrushRate(band.context, 50400);
    {
        Realised r(band, hatch.surface, &twoColours);
        ASSERT_TRUE(r.realised) << "rate 50400: expected TRUE, actual FALSE";
        EXPECT_EQ(r.Plane(0).width, 4032);
        EXPECT_EQ(r.Plane(0).height, 4032);
    }
    QVSetStretchBrushRate(band.context, 51213);
    Realised r(band, hatch.surface, &twoColours);
    EXPECT_FALSE(r.realised) << "rate 51213 (side 4097): expected FALSE, actual TRUE";
    EXPECT_EQ(r.brush.brush->pvRbrush, nullptr);
}

TEST_F(BrushTest, BottomUpPatternStartsWithItsFirstVisibleRow) {
    Bitmap pattern(8, 8, BMF_24BPP, 0);  // rows stored bottom-up
    for (LONG y = 0; y < 8; ++y)
        std::memset(pattern.Row(y), static_cast<int>(y * 16), 24);
    Realised r(band, pattern.surface, nullptr);
    ASSERT_TRUE(r.realised);
    engine::SurfaceView colour = r.Plane(0);
    const engine::SurfaceView &mask = r.Plane(2);
    for (LONG y = 0; y < 8; ++y)
        EXPECT_EQ(colour.scan0[y * colour.stride + 5], y * 16) << y;
    // A colour pattern without a mask is foreground everywhere.
    for (LONG y = 0; y < 8; ++y)
        EXPECT_EQ(mask.scan0[y * mask.stride], 0xFF) << y;
}

TEST_F(BrushTest, RealisationRefusesWhatItCannotRealise) {
    Bitmap nibbles(8, 8, BMF_4BPP);
    EXPECT_FALSE(Realised(band, nibbles.surface, nullptr).realised);  // palette, no translation
    std::vector<BYTE> notAPicture(16, 0);
    HSURF picture = EngCreateBitmap({8, 8}, 16, BMF_JPEG, 0, notAPicture.data());
    SURFOBJ *jpeg = EngLockSurface(picture);
    EXPECT_FALSE(Realised(band, jpeg, nullptr).realised);
    EngUnlockSurface(jpeg);
    EngDeleteSurface(picture);
    enginetest::PatternBrush brush(band, nibbles.surface, nullptr);
    EXPECT_FALSE(QVDrvRealizeBrush(band.context, brush.brush, band.deviceSurface, nullptr, nullptr,
                                   nullptr, 0));
    EXPECT_EQ(brush.brush->pvRbrush, nullptr);
}

// A hand-made pattern whose rows are shorter than its pixels is refused before anything reads
// it, also when the stretch brush rate would first enlarge it.
TEST_F(BrushTest, PatternWhoseBitsCannotHoldItsRowsIsRefused) {
    for (LONG rate : {100, 300}) {
        QVSetStretchBrushRate(band.context, static_cast<ULONG>(rate));
        std::vector<BYTE> bits(32, 0x5A);  // 8 rows of 4 bytes; a row of 8 pixels needs 24
        SURFOBJ pattern{};
        pattern.sizlBitmap = {8, 8};
        pattern.cjBits = static_cast<ULONG>(bits.size());
        pattern.pvBits = pattern.pvScan0 = bits.data();
        pattern.lDelta = 4;
        pattern.iBitmapFormat = BMF_24BPP;
        pattern.iType = STYPE_BITMAP;
        pattern.fjBitmap = BMF_TOPDOWN;
        Realised r(band, &pattern, nullptr);
        EXPECT_FALSE(r.realised) << "rate " << rate << ": expected FALSE, actual TRUE";
        EXPECT_EQ(r.brush.brush->pvRbrush, nullptr) << "rate " << rate;
    }
}

TEST(SolidBrush, RedOnTheGreyBandIsGrey76AndOnTheColourBandItsBytes) {
    Band grey(QV_SURFACE_GREY8, 4, 1), colour(QV_SURFACE_RGB24, 4, 1);
    BRUSHOBJ red{0x0000FF, nullptr, 0};
    engine::ViewStorage target, storage;
    BYTE pixels[4];
    ASSERT_TRUE(engine::BuildSurfaceView(*grey.context, *grey.context->lockedBand, nullptr, nullptr,
                                         nullptr, target));
    const engine::SurfaceView *pattern =
        engine::BrushPattern(*grey.context, red, target.view, storage, pixels);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->pixelClass, engine::kPixelSolid);
    EXPECT_EQ(pixels[0], 76);
    EXPECT_EQ(engine::BrushMask(*pattern), nullptr);
    ASSERT_TRUE(engine::BuildSurfaceView(*colour.context, *colour.context->lockedBand, nullptr,
                                         nullptr, nullptr, target));
    engine::BrushPattern(*colour.context, red, target.view, storage, pixels);
    EXPECT_EQ(std::vector<BYTE>(pixels, pixels + 3), (std::vector<BYTE>{0xFF, 0, 0}));
}

}  // namespace
