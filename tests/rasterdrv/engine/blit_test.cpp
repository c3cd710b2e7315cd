// Block transfers into the band against the ROP rule: every ROP3 code and masked ROP4s, on both
// band kinds, from sources of 1, 4, 8, 16, 24 and 32 bits, with a realised pattern brush and
// clip regions; then the cases the walk and the mapping must get right.
#include <memory>

#include <png.h>

#include "engine_fixture.h"

namespace {

using enginetest::Band;
using enginetest::Bitmap;
using enginetest::Grey;
using enginetest::RopRule;

constexpr LONG kBandWidth = 23, kBandHeight = 14;
constexpr LONG kSourceWidth = 13, kSourceHeight = 9;
constexpr LONG kMaskWidth = 11, kMaskHeight = 5;

struct OracleCase {
    ULONG bandKind;
    ULONG sourceFormat;
};

std::string CaseName(const ::testing::TestParamInfo<OracleCase> &info) {
    static const char *formats[] = {"", "1", "4", "8", "16", "24", "32"};
    return std::string(info.param.bandKind == QV_SURFACE_RGB24 ? "Colour" : "Grey") + "From" +
           formats[info.param.sourceFormat];
}

class RopOracle : public ::testing::TestWithParam<OracleCase> {
  protected:
    void SetUp() override {
        seed = enginetest::TestSeed();
        random.seed(seed);
        sources = std::make_unique<enginetest::SourceModel>(random);
        clip = EngCreateClip();
    }
    void TearDown() override { EngDeleteClip(clip); }
    unsigned seed;
    std::mt19937 random;
    std::unique_ptr<enginetest::SourceModel> sources;
    CLIPOBJ *clip;
};

TEST_P(RopOracle, EveryCodeAndMaskedRop4MatchesTheRule) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const OracleCase &c = GetParam();
    Band band(c.bandKind, kBandWidth, kBandHeight);
    bool three = c.bandKind == QV_SURFACE_RGB24;
    LONG bpp = band.BytesPerPixel();
    Bitmap source(kSourceWidth, kSourceHeight, c.sourceFormat, random() % 2 ? BMF_TOPDOWN : 0);
    Bitmap pattern(8, 8, BMF_24BPP), mask(kMaskWidth, kMaskHeight, BMF_1BPP);
    pattern.Randomise(random);
    XLATEOBJ *xlate = sources->XlateFor(c.sourceFormat);
    enginetest::PatternBrush brush(band, pattern.surface, nullptr);

    // Every ROP3, then ROP4s whose halves differ with a mask.
    for (int round = 0; round < 256 + 64; ++round) {
        ROP4 rop4 = round < 256 ? round * 0x101 : 0;
        while (round >= 256 && (rop4 & 0xFF) == (rop4 >> 8))
            rop4 = random() & 0xFFFF;
        bool masked = round >= 256;
        QVSetBandOffset(band.context, static_cast<LONG>(random() % 40),
                        static_cast<LONG>(random() % 40));
        band.Randomise(random);
        source.Randomise(random);
        mask.Randomise(random);
        std::vector<BYTE> before = band.Bytes();
        // Small rectangles, sometimes hanging over the band's and the source's edges.
        LONG left = static_cast<LONG>(random() % (kBandWidth + 6)) - 4;
        LONG top = static_cast<LONG>(random() % (kBandHeight + 6)) - 4;
        RECTL rect{left, top, left + 1 + static_cast<LONG>(random() % 12),
                   top + 1 + static_cast<LONG>(random() % 9)};
        POINTL from{static_cast<LONG>(random() % (kSourceWidth + 2)) - 2,
                    static_cast<LONG>(random() % (kSourceHeight + 2)) - 2};
        POINTL maskPoint{static_cast<LONG>(random() % kMaskWidth),
                         static_cast<LONG>(random() % kMaskHeight)};
        POINTL origin{static_cast<LONG>(random() % 16), static_cast<LONG>(random() % 16)};
        bool clipped = random() % 3 == 0;
        RECTL region[3];
        for (RECTL &r : region) {
            LONG x = static_cast<LONG>(random() % kBandWidth),
                 y = static_cast<LONG>(random() % kBandHeight);
            r = {x, y, x + 1 + static_cast<LONG>(random() % 10),
                 y + 1 + static_cast<LONG>(random() % 8)};
        }
        ASSERT_TRUE(PlatformSetClipRegion(clip, region, 3));
        ASSERT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, source.surface,
                                masked ? mask.surface : nullptr, clipped ? clip : nullptr, xlate,
                                &rect, &from, &maskPoint, brush.brush, &origin, rop4))
            << "rop4 " << std::hex << rop4;

        // Only an operation that reads the source is cut to the source's edges.
        auto readsSource = [](BYTE code) { return ((code >> 2) & 0x33) != (code & 0x33); };
        bool usesSource = readsSource(rop4 & 0xFF) || readsSource(static_cast<BYTE>(rop4 >> 8));
        POINTL phase{(origin.x + band.context->bandOrigin.x) % 8,
                     (origin.y + band.context->bandOrigin.y) % 8};
        for (LONG y = 0; y < kBandHeight; ++y)
            for (LONG x = 0; x < kBandWidth; ++x) {
                LONG sx = from.x + x - rect.left, sy = from.y + y - rect.top;
                bool inClip = !clipped;
                for (const RECTL &r : region)
                    inClip |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                bool drawn = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom &&
                             (!usesSource ||
                              (sx >= 0 && sy >= 0 && sx < kSourceWidth && sy < kSourceHeight)) &&
                             inClip;
                const BYTE *was = &before[y * band.context->lockedBand->lDelta + x * bpp];
                std::vector<BYTE> expected(was, was + bpp);
                if (drawn) {
                    BYTE code = rop4 & 0xFF;
                    if (masked) {
                        LONG mx = (x - rect.left + maskPoint.x) % kMaskWidth;
                        LONG my = (y - rect.top + maskPoint.y) % kMaskHeight;
                        if (!((mask.Row(my)[mx / 8] >> (7 - mx % 8)) & 1))
                            code = static_cast<BYTE>(rop4 >> 8);
                    }
                    std::vector<BYTE> s(bpp, 0);
                    if (usesSource)
                        s = enginetest::SourceModel::BandPixel(
                            sources->Colour(source, c.sourceFormat, sx, sy), three);
                    const BYTE *p24 = pattern.Row((y + phase.y) % 8) + 3 * ((x + phase.x) % 8);
                    std::vector<BYTE> p = three ? std::vector<BYTE>(p24, p24 + 3)
                                                : std::vector<BYTE>{Grey(p24[0], p24[1], p24[2])};
                    for (LONG k = 0; k < bpp; ++k)
                        expected[k] = RopRule(code, p[k], s[k], was[k]);
                }
                ASSERT_EQ(std::vector<BYTE>(band.Pixel(x, y), band.Pixel(x, y) + bpp), expected)
                    << "rop4 " << std::hex << rop4 << std::dec << " at " << x << "," << y
                    << " rect " << rect.left << "," << rect.top << "," << rect.right << ","
                    << rect.bottom << " source " << from.x << "," << from.y
                    << (clipped ? " clipped" : "");
            }
    }
}

INSTANTIATE_TEST_SUITE_P(
    BandsAndSources, RopOracle,
    ::testing::Values(
        OracleCase{QV_SURFACE_RGB24, BMF_1BPP}, OracleCase{QV_SURFACE_RGB24, BMF_4BPP},
        OracleCase{QV_SURFACE_RGB24, BMF_8BPP}, OracleCase{QV_SURFACE_RGB24, BMF_16BPP},
        OracleCase{QV_SURFACE_RGB24, BMF_24BPP}, OracleCase{QV_SURFACE_RGB24, BMF_32BPP},
        OracleCase{QV_SURFACE_GREY8, BMF_1BPP}, OracleCase{QV_SURFACE_GREY8, BMF_4BPP},
        OracleCase{QV_SURFACE_GREY8, BMF_8BPP}, OracleCase{QV_SURFACE_GREY8, BMF_16BPP},
        OracleCase{QV_SURFACE_GREY8, BMF_24BPP}, OracleCase{QV_SURFACE_GREY8, BMF_32BPP}),
    CaseName);

TEST(Blit, DestinationUnchangedRopReturnsAtOnce) {
    Band band(QV_SURFACE_RGB24, 6, 3);
    std::vector<BYTE> before = band.Bytes();
    RECTL rect{0, 0, 6, 3};
    EXPECT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr, nullptr,
                            &rect, nullptr, nullptr, nullptr, nullptr, 0xAAAA));
    EXPECT_EQ(band.Bytes(), before);
}

TEST(Blit, SolidPatternCopyFillsTheRectangle) {
    for (ULONG kind : {QV_SURFACE_RGB24, QV_SURFACE_GREY8}) {
        Band band(kind, 9, 5);
        BRUSHOBJ brush{0x336699, nullptr, 0};
        RECTL rect{1, 1, 8, 4};
        ASSERT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr,
                                nullptr, &rect, nullptr, nullptr, &brush, nullptr, 0xF0F0));
        std::vector<BYTE> inside = kind == QV_SURFACE_RGB24
                                       ? std::vector<BYTE>{0x99, 0x66, 0x33}
                                       : std::vector<BYTE>{Grey(0x99, 0x66, 0x33)};
        LONG bpp = band.BytesPerPixel();
        for (LONG y = 0; y < 5; ++y)
            for (LONG x = 0; x < 9; ++x) {
                bool in = x >= 1 && x < 8 && y >= 1 && y < 4;
                std::vector<BYTE> expected = in ? inside : std::vector<BYTE>(bpp, 0xFF);
                ASSERT_EQ(std::vector<BYTE>(band.Pixel(x, y), band.Pixel(x, y) + bpp), expected)
                    << x << "," << y;
            }
    }
}

// A copy within the band reads every source pixel before it is overwritten, in each of the
// four overlap directions (code 3 is the target right of and below the source). With a complex
// clip the rectangles are taken in the same backward order as the pixels.
TEST(Blit, CopyWithinTheBandWalksAgainstTheOverlap) {
    std::mt19937 random(11);
    CLIPOBJ *tiled = EngCreateClip();
    std::vector<RECTL> tiles;
    // Tiles with a gap column and a gap row between them, so the region stays many rectangles.
    for (LONG y = 0; y < 10; y += 2)
        for (LONG x = 0; x < 16; x += 3)
            tiles.push_back({x, y, x + 2, y + 1});
    auto inTile = [](LONG x, LONG y) { return x % 3 != 2 && y % 2 == 0; };
    ASSERT_TRUE(PlatformSetClipRegion(tiled, tiles.data(), static_cast<ULONG>(tiles.size())));
    const POINTL shifts[] = {{2, 1}, {-2, 1}, {2, -1}, {-2, -1}, {3, 0}};
    for (CLIPOBJ *clip : {static_cast<CLIPOBJ *>(nullptr), tiled}) {
        for (POINTL shift : shifts) {
            Band band(QV_SURFACE_RGB24, 16, 10);
            band.Randomise(random);
            std::vector<BYTE> before = band.Bytes();
            RECTL rect{4 + shift.x, 3 + shift.y, 12 + shift.x, 8 + shift.y};
            POINTL from{4, 3};
            ASSERT_TRUE(QVDrvCopyBits(band.context, band.deviceSurface, band.deviceSurface, clip,
                                      nullptr, &rect, &from));
            LONG stride = band.context->lockedBand->lDelta;
            for (LONG y = rect.top; y < rect.bottom; ++y)
                for (LONG x = rect.left; x < rect.right; ++x) {
                    bool drawn = !clip || inTile(x, y);
                    const BYTE *was = drawn ? &before[(y - shift.y) * stride + (x - shift.x) * 3]
                                            : &before[y * stride + x * 3];
                    ASSERT_EQ(std::vector<BYTE>(band.Pixel(x, y), band.Pixel(x, y) + 3),
                              std::vector<BYTE>(was, was + 3))
                        << "shift " << shift.x << "," << shift.y << " at " << x << "," << y
                        << (clip ? " tiled" : "");
                }
        }
    }
    EngDeleteClip(tiled);
}

TEST(Blit, TargetPartlyOutsideTheBandKeepsTheSourceCorrespondence) {
    Band band(QV_SURFACE_GREY8, 6, 4);
    Bitmap source(8, 8, BMF_8BPP);
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x)
            source.Row(y)[x] = static_cast<BYTE>(y * 16 + x);
    XLATEOBJ trivial{0, XO_TRIVIAL, 0, 0, 0, nullptr};
    RECTL rect{-3, -2, 5, 6};
    POINTL from{0, 0};
    ASSERT_TRUE(QVDrvCopyBits(band.context, band.deviceSurface, source.surface, nullptr, &trivial,
                              &rect, &from));
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 6; ++x)
            ASSERT_EQ(*band.Pixel(x, y), x < 5 ? (y + 2) * 16 + (x + 3) : 0xFF) << x << "," << y;
}

TEST(Blit, DifferingHalvesWithoutAMaskUseTheBrushMask) {
    Band band(QV_SURFACE_RGB24, 8, 8);
    Bitmap hatch(8, 8, BMF_1BPP);
    for (LONG y = 0; y < 8; ++y)
        hatch.Row(y)[0] = static_cast<BYTE>(0x80 >> y);
    ULONG colours[2] = {0x00FF00, 0x0000FF};
    XLATEOBJ xlate{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, colours};
    enginetest::PatternBrush brush(band, hatch.surface, &xlate);
    RECTL rect{0, 0, 8, 8};
    POINTL origin{0, 0};
    ASSERT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr, nullptr,
                            &rect, nullptr, nullptr, brush.brush, &origin, 0xAAF0));
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x) {
            std::vector<BYTE> expected =
                x == y ? std::vector<BYTE>{0xFF, 0, 0} : std::vector<BYTE>{0xFF, 0xFF, 0xFF};
            ASSERT_EQ(std::vector<BYTE>(band.Pixel(x, y), band.Pixel(x, y) + 3), expected)
                << x << "," << y;
        }
}

TEST(Blit, BgrSourceWithASwappingTranslationIsStoredRedGreenBlue) {
    Band band(QV_SURFACE_RGB24, 2, 1);
    Bitmap source(2, 1, BMF_24BPP);
    BYTE bgr[6] = {0x30, 0x20, 0x10, 0x03, 0x02, 0x01};
    std::memcpy(source.Row(0), bgr, 6);
    HPALETTE from = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE to = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    XLATEOBJ *swapping = PlatformCreateXlate(from, to);
    RECTL rect{0, 0, 2, 1};
    POINTL zero{0, 0};
    ASSERT_TRUE(QVDrvCopyBits(band.context, band.deviceSurface, source.surface, nullptr, swapping,
                              &rect, &zero));
    EXPECT_EQ(std::vector<BYTE>(band.Row(0), band.Row(0) + 6),
              (std::vector<BYTE>{0x10, 0x20, 0x30, 0x01, 0x02, 0x03}));
    PlatformDeleteXlate(swapping);
    EngDeletePalette(from);
    EngDeletePalette(to);
}

// A target that is not a band kind (here a 4-bit bitmap) has no converter for the source: the
// call draws nothing and fails.
TEST(Blit, PairWithoutAConverterDrawsNothingAndFails) {
    Band band(QV_SURFACE_RGB24, 4, 1);
    Bitmap target(8, 2, BMF_4BPP), source(8, 2, BMF_24BPP);
    std::memset(source.Row(0), 0x77, 24);
    RECTL rect{0, 0, 8, 2};
    POINTL zero{0, 0};
    EXPECT_FALSE(QVDrvCopyBits(band.context, target.surface, source.surface, nullptr, nullptr,
                               &rect, &zero));
    EXPECT_EQ(std::vector<BYTE>(target.Row(0), target.Row(0) + 4), std::vector<BYTE>(4, 0));
}

// Every rectangle and point a caller can pass is valid: what lies on the band is drawn, the rest
// is cut away, and the source and mask keep their correspondence with the target pixels.
TEST(Blit, HugeRectanglesAreCutToTheBand) {
    constexpr LONG kWidth = 6, kHeight = 4;
    constexpr LONG kHalf = 0x40000000;
    Bitmap source(kWidth, kHeight, BMF_8BPP);
    for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x)
            source.Row(y)[x] = static_cast<BYTE>(16 * y + x);
    XLATEOBJ trivial{0, XO_TRIVIAL, 0, 0, 0, nullptr};
    auto pixels = [](const Band &band) {
        std::string text;
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < kWidth; ++x)
                text += std::to_string(*band.Pixel(x, y)) + (x + 1 < kWidth ? " " : "; ");
        return text;
    };
    {
        // A target of (-2^30, -2^30) to (2^30, 2^30) whose source point lies as far out: band
        // pixel (x, y) is source pixel (x, y).
        Band band(QV_SURFACE_GREY8, kWidth, kHeight);
        RECTL rect{-kHalf, -kHalf, kHalf, kHalf};
        POINTL from{-kHalf, -kHalf};
        BOOL copied = QVDrvCopyBits(band.context, band.deviceSurface, source.surface, nullptr,
                                    &trivial, &rect, &from);
        EXPECT_TRUE(copied) << "copy: expected TRUE, actual " << copied;
        std::string expected;
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < kWidth; ++x)
                expected += std::to_string(16 * y + x) + (x + 1 < kWidth ? " " : "; ");
        EXPECT_EQ(pixels(band), expected);
    }
    {
        // The same target filled with a solid brush, and with a source from BitBlt.
        Band band(QV_SURFACE_GREY8, kWidth, kHeight);
        BRUSHOBJ black{0x000000, nullptr, 0};
        RECTL rect{-kHalf, -kHalf, kHalf, kHalf};
        BOOL filled = QVDrvBitBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr,
                                  nullptr, &rect, nullptr, nullptr, &black, nullptr, 0xF0F0);
        EXPECT_TRUE(filled) << "fill: expected TRUE, actual " << filled;
        std::string allBlack;
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < kWidth; ++x)
                allBlack += std::string("0") + (x + 1 < kWidth ? " " : "; ");
        EXPECT_EQ(pixels(band), allBlack);
        POINTL from{-kHalf + 1, -kHalf};  // band pixel (x, y) is source pixel (x + 1, y)
        BOOL blitted =
            QVDrvBitBlt(band.context, band.deviceSurface, source.surface, nullptr, nullptr,
                        &trivial, &rect, &from, nullptr, nullptr, nullptr, 0xCCCC);
        EXPECT_TRUE(blitted) << "blit: expected TRUE, actual " << blitted;
        std::string expected;
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < kWidth; ++x)
                expected += std::to_string(x + 1 < kWidth ? 16 * y + x + 1 : 0) +
                            (x + 1 < kWidth ? " " : "; ");
        EXPECT_EQ(pixels(band), expected);
    }
    {
        // A mask point at the far end of the coordinates: the mask pixel of band pixel (x, y) is
        // ((x + 2^30 + mask x) mod 3, (y + 2^30 + mask y) mod 2), as integers.
        Band band(QV_SURFACE_GREY8, kWidth, kHeight);
        Bitmap mask(3, 2, BMF_1BPP);
        mask.Row(0)[0] = 0x80;  // (0, 0)
        mask.Row(1)[0] = 0x60;  // (1, 1) and (2, 1)
        BRUSHOBJ black{0x000000, nullptr, 0};
        RECTL rect{-kHalf, -kHalf, kHalf, kHalf};
        POINTL maskPoint{0x7FFFFFFF, 0x7FFFFFFE};
        BOOL masked = QVDrvBitBlt(band.context, band.deviceSurface, nullptr, mask.surface, nullptr,
                                  nullptr, &rect, nullptr, &maskPoint, &black, nullptr, 0xAAF0);
        EXPECT_TRUE(masked) << "mask: expected TRUE, actual " << masked;
        std::string expected;
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < kWidth; ++x) {
                LONGLONG mx = (x + static_cast<LONGLONG>(kHalf) + maskPoint.x) % 3;
                LONGLONG my = (y + static_cast<LONGLONG>(kHalf) + maskPoint.y) % 2;
                bool set = (mask.Row(static_cast<LONG>(my))[0] >> (7 - mx)) & 1;
                expected += std::string(set ? "0" : "255") + (x + 1 < kWidth ? " " : "; ");
            }
        EXPECT_EQ(pixels(band), expected);
    }
    {
        // Rectangles wholly off the band, or whose source lies off the source: nothing drawn.
        Band band(QV_SURFACE_GREY8, kWidth, kHeight);
        std::vector<BYTE> before = band.Bytes();
        RECTL far{kHalf, 0, kHalf + 4, 1}, huge{-0x7FFFFFFF, 0, 0x7FFFFFFF, 1};
        RECTL onBand{0, 0, 4, 1};
        POINTL zero{0, 0}, farPoint{0x7FFFFFF0, 0};
        EXPECT_TRUE(QVDrvCopyBits(band.context, band.deviceSurface, source.surface, nullptr,
                                  &trivial, &far, &zero));
        EXPECT_TRUE(QVDrvCopyBits(band.context, band.deviceSurface, source.surface, nullptr,
                                  &trivial, &huge, &zero));
        EXPECT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, source.surface, nullptr, nullptr,
                                &trivial, &onBand, &farPoint, nullptr, nullptr, nullptr, 0x6666));
        EXPECT_TRUE(band.Bytes() == before) << "the band was drawn on: " << pixels(band);
    }
}

TEST(Blit, MissingOperandsDrawNothing) {
    Band band(QV_SURFACE_RGB24, 4, 1);
    std::vector<BYTE> before = band.Bytes();
    RECTL rect{0, 0, 4, 1};
    // Source copy without a source, pattern copy without a brush: nothing to draw, no failure.
    EXPECT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr, nullptr,
                            &rect, nullptr, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr, nullptr,
                            &rect, nullptr, nullptr, nullptr, nullptr, 0xF0F0));
    EXPECT_TRUE(
        QVDrvCopyBits(band.context, band.deviceSurface, nullptr, nullptr, nullptr, &rect, nullptr));
    EXPECT_EQ(band.Bytes(), before);
    // A pattern brush GDI cannot realise fails the call.
    BRUSHOBJ unrealisable{0xFFFFFFFF, nullptr, 0};
    EXPECT_FALSE(QVDrvBitBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr, nullptr,
                             &rect, nullptr, nullptr, &unrealisable, nullptr, 0xF0F0));
}

std::string Hex(const std::vector<BYTE> &bytes) {
    std::string text;
    for (BYTE b : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        text += digits[b >> 4];
        text += digits[b & 15];
        text += ' ';
    }
    return text;
}

// A pattern brush that GDI realises in the middle of the call must not change how that call
// reads its source: the realisation translates its 1-bit pattern with a table of its own, and
// the 24-bit source must still be read with the trivial translation, bytes as they are.
TEST(Blit, BrushRealisedDuringTheCallLeavesTheSourceTranslationAlone) {
    Band band(QV_SURFACE_RGB24, 1, 1);
    Bitmap source(1, 1, BMF_24BPP), hatch(8, 8, BMF_1BPP);
    const BYTE bytes[3] = {0x11, 0x22, 0x33};
    std::memcpy(source.Row(0), bytes, 3);
    ULONG black[2] = {0x000000, 0x000000};  // P = 0, so P | S is the source itself
    XLATEOBJ toBlack{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, black};
    RECTL rect{0, 0, 1, 1};
    POINTL zero{0, 0};
    const std::vector<BYTE> expected(bytes, bytes + 3);
    for (int call = 1; call <= 2; ++call) {
        // A fresh brush each time, so the first call of each realises it.
        enginetest::PatternBrush brush(band, hatch.surface, &toBlack);
        ASSERT_EQ(brush.brush->pvRbrush, nullptr);
        ASSERT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, source.surface, nullptr, nullptr,
                                nullptr, &rect, &zero, nullptr, brush.brush, &zero, 0xFCFC));
        std::vector<BYTE> actual(band.Pixel(0, 0), band.Pixel(0, 0) + 3);
        EXPECT_EQ(actual, expected)
            << "call " << call << ": expected " << Hex(expected) << "actual " << Hex(actual);
    }
}

// A copy within the band whose target starts left of and above the band: the target lies above
// the source, so the rows must be walked top to bottom, or source rows are overwritten before
// they are read. Without a clip and with a complex clip.
TEST(Blit, CopyWithinTheBandFromATargetStartingOutsideKeepsTheSourceRows) {
    constexpr LONG kWidth = 20, kHeight = 15;
    CLIPOBJ *tiled = EngCreateClip();
    std::vector<RECTL> tiles;
    for (LONG y = 0; y < kHeight; y += 2)
        for (LONG x = 0; x < kWidth; x += 3)
            tiles.push_back({x, y, x + 2, y + 1});
    auto inTile = [](LONG x, LONG y) { return x % 3 != 2 && y % 2 == 0; };
    ASSERT_TRUE(PlatformSetClipRegion(tiled, tiles.data(), static_cast<ULONG>(tiles.size())));
    std::mt19937 random(5);
    for (CLIPOBJ *clip : {static_cast<CLIPOBJ *>(nullptr), tiled}) {
        Band band(QV_SURFACE_RGB24, kWidth, kHeight);
        band.Randomise(random);
        std::vector<BYTE> before = band.Bytes();
        RECTL rect{-3, -2, 20, 15};
        POINTL from{0, 0};
        ASSERT_TRUE(QVDrvCopyBits(band.context, band.deviceSurface, band.deviceSurface, clip,
                                  nullptr, &rect, &from));
        LONG stride = band.context->lockedBand->lDelta;
        int wrong = 0;
        std::string first;
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < kWidth; ++x) {
                // Target (x, y) takes source (x + 3, y + 2) where that lies in the band.
                bool drawn = x + 3 < kWidth && y + 2 < kHeight && (!clip || inTile(x, y));
                const BYTE *was =
                    drawn ? &before[(y + 2) * stride + (x + 3) * 3] : &before[y * stride + x * 3];
                std::vector<BYTE> expected(was, was + 3),
                    actual(band.Pixel(x, y), band.Pixel(x, y) + 3);
                if (expected != actual && wrong++ == 0)
                    first = "at " + std::to_string(x) + "," + std::to_string(y) + ": expected " +
                            Hex(expected) + "actual " + Hex(actual);
            }
        EXPECT_EQ(wrong, 0) << (clip ? "tiled" : "no clip") << ", first wrong pixel " << first;
    }
    EngDeleteClip(tiled);
}

// A bitmap made by hand whose rows are shorter than its pixels, or whose bits are too few for its
// rows, is refused as a whole: nothing is drawn and the call fails.
TEST(Blit, SurfaceWhoseBitsCannotHoldItsRowsIsRefused) {
    struct HandMade {
        const char *what;
        LONG width, height, lDelta;
        ULONG format, cjBits;
        SIZE_T bytes;
        bool bottomUp;  // rows run from pvScan0 towards lower addresses
        LONG firstRowOffset;
    };
    const HandMade cases[] = {
        {"24-bit 64x4, stride 4", 64, 4, 4, BMF_24BPP, 0, 16, false, 0},
        {"24-bit 64x4, stride -4", 64, 4, -4, BMF_24BPP, 0, 16, true, 12},
        {"1-bit 9x2, stride 1", 9, 2, 1, BMF_1BPP, 0, 2, false, 0},
        {"8-bit 4x4, stride 4, 12 bytes of bits", 4, 4, 4, BMF_8BPP, 12, 12, false, 0},
        {"8-bit 4x4 bottom-up from the start of its bits", 4, 4, -4, BMF_8BPP, 16, 16, true, 0},
    };
    for (const HandMade &c : cases) {
        Band band(QV_SURFACE_RGB24, 64, 4);
        std::vector<BYTE> bits(c.bytes, 0x5A);
        ULONG table[256] = {};
        XLATEOBJ indexed{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 256, table};
        SURFOBJ source{};
        source.sizlBitmap = {c.width, c.height};
        source.cjBits = c.cjBits;
        source.pvBits = bits.data();
        source.pvScan0 = bits.data() + c.firstRowOffset;
        source.lDelta = c.lDelta;
        source.iBitmapFormat = c.format;
        source.iType = STYPE_BITMAP;
        source.fjBitmap = c.bottomUp ? 0 : BMF_TOPDOWN;
        XLATEOBJ *xlate = c.format == BMF_24BPP ? nullptr : &indexed;
        RECTL rect{0, 0, c.width, c.height};
        POINTL zero{0, 0};
        std::vector<BYTE> before = band.Bytes();
        BOOL copied =
            QVDrvCopyBits(band.context, band.deviceSurface, &source, nullptr, xlate, &rect, &zero);
        EXPECT_FALSE(copied) << c.what << ": expected FALSE, actual " << copied;
        EXPECT_TRUE(band.Bytes() == before) << c.what << ": the band was drawn on";
        // The same surface as a mask is refused as well.
        if (c.format == BMF_1BPP) {
            before = band.Bytes();
            BRUSHOBJ black{0, nullptr, 0};
            BOOL masked = QVDrvBitBlt(band.context, band.deviceSurface, nullptr, &source, nullptr,
                                      nullptr, &rect, nullptr, &zero, &black, nullptr, 0xAAF0);
            EXPECT_FALSE(masked) << c.what << " as a mask: expected FALSE, actual " << masked;
            EXPECT_TRUE(band.Bytes() == before) << c.what << " as a mask: the band was drawn on";
        }
    }
}

// A hand-made mask or source with no width or no height has no pixels: the call is refused,
// draws nothing and fails. A pattern of that kind cannot be realised.
TEST(Blit, OperandWithoutPixelsIsRefused) {
    for (SIZEL size : {SIZEL{0, 4}, SIZEL{4, 0}, SIZEL{-8, 8}}) {
        std::string what = std::to_string(size.cx) + "x" + std::to_string(size.cy);
        Band band(QV_SURFACE_RGB24, 8, 2);
        Bitmap source(8, 2, BMF_24BPP);
        std::memset(source.surface->pvBits, 0x77, source.surface->cjBits);
        std::vector<BYTE> before = band.Bytes();
        BYTE bits[16];
        std::memset(bits, 0xFF, sizeof bits);
        SURFOBJ empty{};
        empty.sizlBitmap = size;
        empty.pvBits = empty.pvScan0 = bits;
        empty.lDelta = 4;
        empty.iBitmapFormat = BMF_1BPP;
        empty.iType = STYPE_BITMAP;
        empty.fjBitmap = BMF_TOPDOWN;
        RECTL rect{0, 0, 8, 2};
        POINTL zero{0, 0};
        BOOL masked = QVDrvBitBlt(band.context, band.deviceSurface, source.surface, &empty, nullptr,
                                  nullptr, &rect, &zero, &zero, nullptr, nullptr, 0xAACC);
        EXPECT_FALSE(masked) << what << " mask: expected FALSE, actual " << masked;
        ULONG colours[2] = {0x000000, 0xFFFFFF};
        XLATEOBJ xlate{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, colours};
        BOOL copied =
            QVDrvCopyBits(band.context, band.deviceSurface, &empty, nullptr, &xlate, &rect, &zero);
        EXPECT_FALSE(copied) << what << " source: expected FALSE, actual " << copied;
        enginetest::PatternBrush brush(band, &empty, &xlate);
        BOOL patterned = QVDrvBitBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr,
                                     nullptr, &rect, nullptr, nullptr, brush.brush, &zero, 0xF0F0);
        EXPECT_FALSE(patterned) << what << " pattern: expected FALSE, actual " << patterned;
        EXPECT_TRUE(band.Bytes() == before) << what << ": the band was drawn on";
    }
}

// The brush origin and the band origin may each be as large as a coordinate can be; the pattern
// phase is their sum modulo the pattern size as integers, not a sum that overflows 32 bits. A
// 5 x 5 pattern shows the difference (2^32 is not a multiple of 5).
TEST(Blit, PatternPhaseOfLargeBrushAndBandOriginsIsTheirTrueSum) {
    constexpr LONG kSize = 10;
    Band band(QV_SURFACE_GREY8, kSize, kSize);
    const LONG bandX = 3, bandY = 0x7FFFFFFF;
    QVSetBandOffset(band.context, bandX, bandY);
    Bitmap dot(5, 5, BMF_1BPP);  // one set pixel, at column 0 of row 0
    dot.Row(0)[0] = 0x80;
    ULONG colours[2] = {0xFFFFFF, 0x000000};
    XLATEOBJ xlate{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, colours};
    enginetest::PatternBrush brush(band, dot.surface, &xlate);
    RECTL rect{0, 0, kSize, kSize};
    POINTL origin{0x7FFFFFFF, 0x7FFFFFFF};
    ASSERT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr, nullptr,
                            &rect, nullptr, nullptr, brush.brush, &origin, 0xF0F0));
    LONGLONG phaseX = (static_cast<LONGLONG>(origin.x) + bandX) % 5;  // 2147483650 mod 5 = 0
    LONGLONG phaseY = (static_cast<LONGLONG>(origin.y) + bandY) % 5;  // 4294967294 mod 5 = 4
    std::string expected, actual;
    for (LONG y = 0; y < kSize; ++y)
        for (LONG x = 0; x < kSize; ++x) {
            bool dark = (x + phaseX) % 5 == 0 && (y + phaseY) % 5 == 0;
            expected += dark ? '#' : '.';
            actual += *band.Pixel(x, y) == 0 ? '#' : '.';
        }
    EXPECT_EQ(actual, expected) << "phase " << phaseX << "," << phaseY;
}

// 16-bit sources in 5-6-5 and 5-5-5 bit fields, worked out by hand: each field is scaled to
// 0-255 as field x 255 / maximum, rounded. 0x1234 is red 2, green 17, blue 20 in 5-6-5
// (16, 69, 165) and red 4, green 17, blue 20 in 5-5-5 (33, 140, 165); 0x8410 in 5-6-5 and
// 0x4210 in 5-5-5 hold the middle values 16 (of 31) and 32 (of 63), which become 132 and 130.
// Grey is 30 % red + 59 % green + 11 % blue, each rounded down: (16, 69, 165) gives
// 4 + 40 + 18 = 62.
TEST(Blit, SixteenBitSourcesInBothLayouts) {
    struct Layout {
        const char *name;
        FLONG red, green, blue;
        USHORT pixels[4];
        BYTE colour[12];
        BYTE grey[4];
    };
    const Layout layouts[] = {
        {"5-6-5",
         0xF800,
         0x07E0,
         0x001F,
         {0xF800, 0x07E0, 0x1234, 0x8410},
         {0xFF, 0, 0, 0, 0xFF, 0, 16, 69, 165, 132, 130, 132},
         // 76; 150 and 1 for green 255; 4 + 40 + 18; 39 + 76 + 14
         {76, 151, 62, 129}},
        {"5-5-5",
         0x7C00,
         0x03E0,
         0x001F,
         {0x7C00, 0x03E0, 0x1234, 0x4210},
         {0xFF, 0, 0, 0, 0xFF, 0, 33, 140, 165, 132, 132, 132},
         // 76; 151; 9 + 82 + 18; 39 + 77 + 14
         {76, 151, 109, 130}},
    };
    HPALETTE device = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    for (const Layout &layout : layouts) {
        HPALETTE fields =
            EngCreatePalette(PAL_BITFIELDS, 0, nullptr, layout.red, layout.green, layout.blue);
        XLATEOBJ *xlate = PlatformCreateXlate(fields, device);
        Bitmap source(4, 1, BMF_16BPP);
        for (int i = 0; i < 4; ++i) {
            source.Row(0)[2 * i] = static_cast<BYTE>(layout.pixels[i]);
            source.Row(0)[2 * i + 1] = static_cast<BYTE>(layout.pixels[i] >> 8);
        }
        RECTL rect{0, 0, 4, 1};
        POINTL zero{0, 0};
        Band colour(QV_SURFACE_RGB24, 4, 1), grey(QV_SURFACE_GREY8, 4, 1);
        ASSERT_TRUE(QVDrvCopyBits(colour.context, colour.deviceSurface, source.surface, nullptr,
                                  xlate, &rect, &zero));
        ASSERT_TRUE(QVDrvCopyBits(grey.context, grey.deviceSurface, source.surface, nullptr, xlate,
                                  &rect, &zero));
        std::vector<BYTE> expected(layout.colour, layout.colour + 12),
            actual(colour.Row(0), colour.Row(0) + 12);
        EXPECT_EQ(actual, expected)
            << layout.name << " colour: expected " << Hex(expected) << "actual " << Hex(actual);
        expected.assign(layout.grey, layout.grey + 4);
        actual.assign(grey.Row(0), grey.Row(0) + 4);
        EXPECT_EQ(actual, expected)
            << layout.name << " grey: expected " << Hex(expected) << "actual " << Hex(actual);
        PlatformDeleteXlate(xlate);
        EngDeletePalette(fields);
    }
    EngDeletePalette(device);
}

// A pattern lands at the brush origin plus the band's page origin, enlarged by the stretch brush
// rate, whether the operation's source is a bitmap or a compressed picture of the same pixels,
// and whether the operation reads the source or not.
TEST(Blit, PatternLandsTheSameWithAPictureSource) {
    std::mt19937 random(3);
    constexpr LONG kWidth = 29, kHeight = 17;
    Bitmap dib(kWidth, kHeight, BMF_24BPP), pattern(8, 8, BMF_24BPP);
    dib.Randomise(random);
    pattern.Randomise(random);
    std::vector<BYTE> bgr;
    for (LONG y = 0; y < kHeight; ++y)
        bgr.insert(bgr.end(), dib.Row(y), dib.Row(y) + kWidth * 3);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, bgr.data(), 0, nullptr));
    std::vector<BYTE> png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, bgr.data(), 0, nullptr));
    HSURF pictureHandle =
        EngCreateBitmap({kWidth, kHeight}, static_cast<LONG>(size), BMF_PNG, 0, png.data());
    SURFOBJ *picture = EngLockSurface(pictureHandle);
    for (ROP4 rop4 : {0xF0F0u, 0xB8B8u, 0x5A5Au}) {  // pattern copy, P S D mixed, D xor P
        SCOPED_TRACE(rop4);
        std::vector<BYTE> drawn[2];
        for (int withPicture = 0; withPicture < 2; ++withPicture) {
            Band band(QV_SURFACE_RGB24, 40, 24);
            QVSetStretchBrushRate(band.context, 300);
            QVSetBandOffset(band.context, 5, 1003);
            enginetest::PatternBrush brush(band, pattern.surface, nullptr);
            RECTL rect{-3, 2, 30, 21};
            POINTL from{1, 0}, origin{7, -2};
            ASSERT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface,
                                    withPicture ? picture : dib.surface, nullptr, nullptr, nullptr,
                                    &rect, &from, nullptr, brush.brush, &origin, rop4));
            drawn[withPicture] = band.Bytes();
        }
        EXPECT_EQ(drawn[0], drawn[1]);
    }
    EngUnlockSurface(picture);
    EngDeleteSurface(pictureHandle);
}

}  // namespace
