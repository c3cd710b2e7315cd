// Stretches into the band against a plain model of the run rule: unit i of the smaller side
// covers the units floor(i L / S) up to floor((i + 1) L / S) of the larger one; an enlarged
// target pixel shows its source pixel, a reduced one the first pixel of its run (dropping) or
// the running average of the run (averaging), rows scaled first and then combined. Random
// sizes, positions and clips on both band kinds from every source format; then the worked
// cases, the band seams, the hand-offs to GDI and the refusals.
#include <memory>

#include "engine_fixture.h"

namespace {

using enginetest::Band;
using enginetest::Bitmap;
using enginetest::SourceModel;

// For each target offset, the first source offset it reads and how many.
struct ModelRun {
    LONG first, count;
};
std::vector<ModelRun> ModelRuns(LONG target, LONG source) {
    std::vector<ModelRun> runs(static_cast<size_t>(target));
    auto boundary = [](LONGLONG i, LONGLONG larger, LONGLONG smaller) {
        return static_cast<LONG>(i * larger / smaller);
    };
    if (target >= source) {
        for (LONG i = 0; i < source; ++i)
            for (LONG o = boundary(i, target, source); o < boundary(i + 1, target, source); ++o)
                runs[o] = {i, 1};
    } else {
        for (LONG o = 0; o < target; ++o) {
            LONG first = boundary(o, source, target);
            runs[o] = {first, boundary(o + 1, source, target) - first};
        }
    }
    return runs;
}

std::vector<BYTE> Average(std::vector<BYTE> accumulator, const std::vector<BYTE> &next) {
    for (size_t k = 0; k < accumulator.size(); ++k)
        accumulator[k] = static_cast<BYTE>((accumulator[k] + next[k]) >> 1);
    return accumulator;
}

std::vector<BYTE> PixelBytes(const Band &band, LONG x, LONG y) {
    return std::vector<BYTE>(band.Pixel(x, y), band.Pixel(x, y) + band.BytesPerPixel());
}

bool Inside(const RECTL &r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

struct OracleCase {
    ULONG bandKind;
    ULONG sourceFormat;
    // Wide rows give the averaging of colour rows room for whole groups of runs, short and long.
    bool wide = false;
};

std::string CaseName(const ::testing::TestParamInfo<OracleCase> &info) {
    static const char *formats[] = {"", "1", "4", "8", "16", "24", "32"};
    return std::string(info.param.bandKind == QV_SURFACE_RGB24 ? "Colour" : "Grey") + "From" +
           formats[info.param.sourceFormat] + (info.param.wide ? "Wide" : "");
}

class StretchOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(StretchOracle, EveryPixelIsTheOneTheRunRuleSelects) {
    unsigned seed = enginetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const OracleCase &c = GetParam();
    const LONG kBandWidth = c.wide ? 160 : 48, kBandHeight = c.wide ? 12 : 40,
               kSourceWidth = c.wide ? 420 : 37, kSourceHeight = c.wide ? 16 : 29;
    Band band(c.bandKind, kBandWidth, kBandHeight);
    bool three = c.bandKind == QV_SURFACE_RGB24;
    SourceModel sources(random);
    Bitmap source(kSourceWidth, kSourceHeight, c.sourceFormat, random() % 2 ? BMF_TOPDOWN : 0);
    CLIPOBJ *clip = EngCreateClip();
    static constexpr ULONG kModes[] = {COLORONCOLOR, HALFTONE, BLACKONWHITE, WHITEONBLACK};
    auto below = [&](LONG n) { return static_cast<LONG>(random() % static_cast<ULONG>(n)); };

    for (int round = 0; round < 120; ++round) {
        band.Randomise(random);
        source.Randomise(random);
        std::vector<BYTE> before = band.Bytes();
        // Each axis enlarges, reduces or keeps its size; the target may hang over the band's
        // edges, the source lies on its surface.
        LONG sourceWidth = 1 + below(kSourceWidth), sourceHeight = 1 + below(kSourceHeight);
        RECTL from{below(kSourceWidth - sourceWidth + 1), below(kSourceHeight - sourceHeight + 1),
                   0, 0};
        from.right = from.left + sourceWidth;
        from.bottom = from.top + sourceHeight;
        auto extent = [&](LONG sourceExtent) {
            switch (random() % 3) {
                case 0:
                    return sourceExtent;
                case 1:
                    return 1 + below(sourceExtent);
                default:
                    return sourceExtent + 1 + below(60);
            }
        };
        LONG targetWidth = extent(sourceWidth), targetHeight = extent(sourceHeight);
        RECTL to{below(kBandWidth + 20) - 20, below(kBandHeight + 20) - 20, 0, 0};
        to.right = to.left + targetWidth;
        to.bottom = to.top + targetHeight;
        ULONG mode = kModes[random() % 4];
        int clipKind = static_cast<int>(random() % 3);  // none, one rectangle, a region
        RECTL region[3];
        for (RECTL &r : region) {
            LONG x = below(kBandWidth), y = below(kBandHeight);
            r = {x, y, x + 1 + below(30), y + 1 + below(25)};
        }
        ASSERT_TRUE(PlatformSetClipRegion(clip, region, clipKind == 1 ? 1 : 3));
        ASSERT_TRUE(QVDrvStretchBlt(band.context, band.deviceSurface, source.surface, nullptr,
                                    clipKind ? clip : nullptr, sources.XlateFor(c.sourceFormat),
                                    nullptr, nullptr, &to, &from, nullptr, mode));

        std::vector<ModelRun> columns = ModelRuns(targetWidth, sourceWidth);
        std::vector<ModelRun> rows = ModelRuns(targetHeight, sourceHeight);
        auto band_of = [&](LONG sx, LONG sy) {
            return SourceModel::BandPixel(sources.Colour(source, c.sourceFormat, sx, sy), three);
        };
        // A source row scaled to target column x: its run's pixel or running average.
        auto scaledRow = [&](LONG x, LONG sy) {
            const ModelRun &run = columns[x - to.left];
            std::vector<BYTE> value = band_of(from.left + run.first, sy);
            for (LONG k = 1; k < run.count && mode != COLORONCOLOR; ++k)
                value = Average(value, band_of(from.left + run.first + k, sy));
            return value;
        };
        for (LONG y = 0; y < kBandHeight; ++y)
            for (LONG x = 0; x < kBandWidth; ++x) {
                bool inClip = clipKind == 0 || Inside(region[0], x, y);
                for (int i = 1; i < 3 && clipKind == 2; ++i)
                    inClip |= Inside(region[i], x, y);
                const BYTE *was =
                    &before[y * band.context->lockedBand->lDelta + x * band.BytesPerPixel()];
                std::vector<BYTE> expected(was, was + band.BytesPerPixel());
                if (Inside(to, x, y) && inClip) {
                    const ModelRun &run = rows[y - to.top];
                    expected = scaledRow(x, from.top + run.first);
                    for (LONG k = 1; k < run.count && mode != COLORONCOLOR; ++k)
                        expected = Average(expected, scaledRow(x, from.top + run.first + k));
                }
                ASSERT_EQ(PixelBytes(band, x, y), expected)
                    << "round " << round << " at " << x << "," << y << " target " << to.left << ","
                    << to.top << "," << to.right << "," << to.bottom << " source " << from.left
                    << "," << from.top << "," << from.right << "," << from.bottom << " mode "
                    << mode << " clip " << clipKind;
            }
    }
    EngDeleteClip(clip);
}

INSTANTIATE_TEST_SUITE_P(
    BandsAndSources, StretchOracle,
    ::testing::Values(
        OracleCase{QV_SURFACE_RGB24, BMF_1BPP}, OracleCase{QV_SURFACE_RGB24, BMF_4BPP},
        OracleCase{QV_SURFACE_RGB24, BMF_8BPP}, OracleCase{QV_SURFACE_RGB24, BMF_16BPP},
        OracleCase{QV_SURFACE_RGB24, BMF_24BPP}, OracleCase{QV_SURFACE_RGB24, BMF_32BPP},
        OracleCase{QV_SURFACE_GREY8, BMF_1BPP}, OracleCase{QV_SURFACE_GREY8, BMF_4BPP},
        OracleCase{QV_SURFACE_GREY8, BMF_8BPP}, OracleCase{QV_SURFACE_GREY8, BMF_16BPP},
        OracleCase{QV_SURFACE_GREY8, BMF_24BPP}, OracleCase{QV_SURFACE_GREY8, BMF_32BPP},
        OracleCase{QV_SURFACE_RGB24, BMF_24BPP, true},
        OracleCase{QV_SURFACE_RGB24, BMF_32BPP, true}),
    CaseName);

// A grey source whose pixel i holds the value `values(i)`, 8 bits with a trivial translation,
// stretched onto the grey band.
struct GreyLine {
    GreyLine(LONG width, LONG height, BYTE (*value)(LONG)) : source(width, height, BMF_8BPP) {
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                source.Row(y)[x] = value(width > 1 ? x : y);
    }
    Bitmap source;
    XLATEOBJ trivial{0, XO_TRIVIAL, 0, 0, 0, nullptr};
};

BYTE Index(LONG i) {
    return static_cast<BYTE>(i);
}

// 100 pixels to 250: quotient 2, remainder 50, so the runs alternate 2 and 3, the first 2;
// the same down the rows.
TEST(Stretch, HundredToTwoHundredFiftyRunsTwoThenThree) {
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "rows" : "columns");
        Band band(QV_SURFACE_GREY8, vertical ? 1 : 250, vertical ? 250 : 1);
        GreyLine line(vertical ? 1 : 100, vertical ? 100 : 1, Index);
        RECTL to{0, 0, vertical ? 1 : 250, vertical ? 250 : 1};
        RECTL from{0, 0, vertical ? 1 : 100, vertical ? 100 : 1};
        ASSERT_TRUE(QVDrvStretchBlt(band.context, band.deviceSurface, line.source.surface, nullptr,
                                    nullptr, &line.trivial, nullptr, nullptr, &to, &from, nullptr,
                                    HALFTONE));
        std::vector<LONG> runs(100, 0);
        for (LONG i = 0; i < 250; ++i)
            ++runs[*band.Pixel(vertical ? 0 : i, vertical ? i : 0)];
        for (LONG i = 0; i < 100; ++i)
            EXPECT_EQ(runs[i], i % 2 ? 3 : 2) << "source pixel " << i;
    }
}

BYTE ThreeValues(LONG i) {
    static constexpr BYTE kValues[3] = {10, 21, 200};
    return kValues[i % 3];
}

// 300 pixels to 100: averaging folds each three as ((p0 + p1) >> 1 + p2) >> 1; dropping keeps
// the first of the three. Black-on-white and white-on-black average as halftone does.
TEST(Stretch, ReductionByThreeAveragesOrDrops) {
    struct Case {
        ULONG mode;
        BYTE expected;
    };
    constexpr BYTE kAverage = ((10 + 21) / 2 + 200) / 2;  // 107
    for (Case c : {Case{HALFTONE, kAverage}, Case{BLACKONWHITE, kAverage},
                   Case{WHITEONBLACK, kAverage}, Case{COLORONCOLOR, 10}}) {
        SCOPED_TRACE(c.mode);
        for (bool vertical : {false, true}) {
            Band band(QV_SURFACE_GREY8, vertical ? 1 : 100, vertical ? 100 : 1);
            GreyLine line(vertical ? 1 : 300, vertical ? 300 : 1, ThreeValues);
            RECTL to{0, 0, vertical ? 1 : 100, vertical ? 100 : 1};
            RECTL from{0, 0, vertical ? 1 : 300, vertical ? 300 : 1};
            band.context->lastError = 0x1234;
            ASSERT_TRUE(QVDrvStretchBlt(band.context, band.deviceSurface, line.source.surface,
                                        nullptr, nullptr, &line.trivial, nullptr, nullptr, &to,
                                        &from, nullptr, c.mode));
            EXPECT_EQ(band.context->lastError, 0u);
            for (LONG i = 0; i < 100; ++i)
                ASSERT_EQ(*band.Pixel(vertical ? 0 : i, vertical ? i : 0), c.expected) << i;
        }
    }
}

// The driver draws a page band by band, each band a call with the page moved up by the band's
// origin, and a clip may begin anywhere inside the target: every part shows exactly the pixels
// of the whole picture drawn at once, so bands meet without repeated or skipped source rows.
TEST(Stretch, BandsAndClipsInsideTheTargetShowThePixelsOfTheWholeStretch) {
    std::mt19937 random(7);
    constexpr LONG kWidth = 250, kHeight = 250;
    struct Case {
        LONG sourceWidth, sourceHeight;
        ULONG mode;
    };
    for (Case c : {Case{100, 100, HALFTONE}, Case{97, 113, COLORONCOLOR}, Case{400, 333, HALFTONE},
                   Case{333, 71, COLORONCOLOR}}) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight));
        Bitmap source(c.sourceWidth, c.sourceHeight, BMF_24BPP);
        source.Randomise(random);
        RECTL from{0, 0, c.sourceWidth, c.sourceHeight};
        Band whole(QV_SURFACE_RGB24, kWidth, kHeight);
        RECTL page{0, 0, kWidth, kHeight};
        ASSERT_TRUE(QVDrvStretchBlt(whole.context, whole.deviceSurface, source.surface, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, &page, &from, nullptr,
                                    c.mode));
        // Bands of 16 rows, the last one short.
        constexpr LONG kBand = 16;
        Band band(QV_SURFACE_RGB24, kWidth, kBand);
        for (LONG top = 0; top < kHeight; top += kBand) {
            QVSetBandOffset(band.context, 0, top);
            RECTL moved{0, -top, kWidth, kHeight - top};
            ASSERT_TRUE(QVDrvStretchBlt(band.context, band.deviceSurface, source.surface, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, &moved, &from, nullptr,
                                        c.mode));
            for (LONG y = 0; y < kBand && top + y < kHeight; ++y)
                ASSERT_EQ(0, std::memcmp(band.Row(y), whole.Row(top + y), kWidth * 3))
                    << "page row " << top + y;
        }
        // A clip starting 10 pixels into the target on both axes.
        Band clipped(QV_SURFACE_RGB24, kWidth, kHeight);
        CLIPOBJ *clip = EngCreateClip();
        RECTL inside{10, 10, 131, 97};
        ASSERT_TRUE(PlatformSetClipRegion(clip, &inside, 1));
        ASSERT_TRUE(QVDrvStretchBlt(clipped.context, clipped.deviceSurface, source.surface, nullptr,
                                    clip, nullptr, nullptr, nullptr, &page, &from, nullptr,
                                    c.mode));
        const std::vector<BYTE> white(3, 0xFF);
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < kWidth; ++x)
                ASSERT_EQ(PixelBytes(clipped, x, y),
                          Inside(inside, x, y) ? PixelBytes(whole, x, y) : white)
                    << x << "," << y;
        EngDeleteClip(clip);
    }
}

// Only target pixels whose source pixels lie on the source are drawn; a source rectangle that
// runs past the source's right and bottom edges leaves the rest of the target alone.
TEST(Stretch, SourceRectanglePastItsSurfaceDrawsOnlyWhatTheSourceHas) {
    Band band(QV_SURFACE_GREY8, 40, 40);
    GreyLine line(10, 10, Index);
    RECTL to{0, 0, 40, 40}, from{5, 5, 15, 15};  // half of each axis lies off the source
    ASSERT_TRUE(QVDrvStretchBlt(band.context, band.deviceSurface, line.source.surface, nullptr,
                                nullptr, &line.trivial, nullptr, nullptr, &to, &from, nullptr,
                                COLORONCOLOR));
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 40; ++x)
            ASSERT_EQ(*band.Pixel(x, y), x < 20 && y < 20 ? 5 + x / 4 : 0xFF) << x << "," << y;
}

// Rectangles far larger than any band: the part on the band is drawn with the runs of the whole
// rectangle; extents that do not fit 32 bits go to GDI, which refuses them, and nothing is drawn.
TEST(Stretch, HugeRectanglesDrawTheirPartOnTheBandOrAreRefused) {
    GreyLine line(10, 10, Index);
    struct Case {
        RECTL to, from;
        BOOL result;
        BYTE first;  // the band's top-left pixel afterwards
    };
    const Case cases[] = {
        // Enlarged 2e8 times: the whole band lies in the run of source pixel 0.
        {{0, 0, 2000000000, 2000000000}, {0, 0, 10, 10}, TRUE, 0},
        // The band lies in the run of the last source pixel, far along the target.
        {{-1999999990, 0, 10, 10}, {0, 0, 10, 10}, TRUE, 9},
        {{-2000000000, 0, 2000000000, 10}, {0, 0, 10, 10}, FALSE, 0xFF},
        {{0, 0, 10, 10}, {-2000000000, 0, 2000000000, 10}, FALSE, 0xFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.to.left) + " " + std::to_string(c.from.left));
        Band band(QV_SURFACE_GREY8, 16, 8);
        RECTL to = c.to, from = c.from;
        EXPECT_EQ(
            QVDrvStretchBlt(band.context, band.deviceSurface, line.source.surface, nullptr, nullptr,
                            &line.trivial, nullptr, nullptr, &to, &from, nullptr, HALFTONE),
            c.result);
        EXPECT_EQ(*band.Pixel(0, 0), c.first);
    }
}

// What GDI's own stretch draws for the same call, on a bitmap holding the band's bytes.
std::vector<BYTE> DrawnByGdi(const Band &band, SURFOBJ *source, SURFOBJ *mask, RECTL to, RECTL from,
                             POINTL *maskPoint, ULONG mode, bool sourceIsTarget) {
    Bitmap copy(band.context->width, band.context->height, BMF_24BPP);
    std::vector<BYTE> bytes = band.Bytes();
    std::memcpy(copy.surface->pvBits, bytes.data(), bytes.size());
    EXPECT_TRUE(EngStretchBlt(copy.surface, sourceIsTarget ? copy.surface : source, mask, nullptr,
                              nullptr, nullptr, nullptr, &to, &from, maskPoint, mode));
    BYTE *bits = static_cast<BYTE *>(copy.surface->pvBits);
    return std::vector<BYTE>(bits, bits + copy.surface->cjBits);
}

// Calls the engine leaves to GDI: it draws them there, and the engine's status is untouched
// (a stretch the engine draws itself records 0). Nothing of the target on the band is treated as
// drawn without GDI.
TEST(Stretch, DegenerateMirroredOverlappingAndMaskedStretchesAreHandedToGdi) {
    std::mt19937 random(11);
    Bitmap source(16, 12, BMF_24BPP);
    source.Randomise(random);
    Bitmap mask(16, 12, BMF_1BPP), smallMask(4, 4, BMF_1BPP);
    mask.Randomise(random);
    smallMask.Randomise(random);
    struct Case {
        const char *name;
        RECTL to, from;
        SURFOBJ *mask;
        bool sourceIsTarget;  // a stretch within the band itself
    };
    const Case cases[] = {
        {"source without width", {0, 0, 20, 20}, {3, 0, 3, 12}, nullptr, false},
        {"mirrored target", {30, 0, 0, 25}, {0, 0, 16, 12}, nullptr, false},
        {"mirrored source", {0, 0, 30, 25}, {0, 12, 16, 0}, nullptr, false},
        {"source left of its surface", {0, 0, 30, 25}, {-4, 0, 12, 12}, nullptr, false},
        {"target ending above the band", {0, -30, 30, -5}, {0, 0, 16, 12}, nullptr, false},
        {"overlap within the band", {2, 3, 34, 30}, {0, 0, 16, 12}, nullptr, true},
        {"mask", {1, 2, 33, 26}, {0, 0, 16, 12}, mask.surface, false},
        {"mask smaller than the source", {1, 2, 33, 26}, {0, 0, 16, 12}, smallMask.surface, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Band band(QV_SURFACE_RGB24, 40, 30);
        band.Randomise(random);
        POINTL maskPoint{0, 0};
        std::vector<BYTE> expected = DrawnByGdi(band, source.surface, c.mask, c.to, c.from,
                                                &maskPoint, HALFTONE, c.sourceIsTarget);
        band.context->lastError = 0x1234;
        RECTL to = c.to, from = c.from;
        SURFOBJ *from_surface = c.sourceIsTarget ? band.context->lockedBand : source.surface;
        ASSERT_TRUE(QVDrvStretchBlt(band.context, band.deviceSurface, from_surface, c.mask, nullptr,
                                    nullptr, nullptr, nullptr, &to, &from, &maskPoint, HALFTONE));
        EXPECT_EQ(band.context->lastError, 0x1234u);
        EXPECT_EQ(band.Bytes(), expected);
    }
    // A target wholly right of the band: done, nothing drawn, nothing handed on.
    Band band(QV_SURFACE_RGB24, 40, 30);
    std::vector<BYTE> white = band.Bytes();
    band.context->lastError = 0x1234;
    RECTL to{50, 0, 90, 30}, from{0, 0, 16, 12};
    ASSERT_TRUE(QVDrvStretchBlt(band.context, band.deviceSurface, source.surface, nullptr, nullptr,
                                nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
    EXPECT_EQ(band.context->lastError, 0x1234u);
    EXPECT_EQ(band.Bytes(), white);
}

// A set-up the engine cannot make fails the call with the stretch status: a reduction in a mode
// it does not know, a target with no converter. A palette source without translation fails
// before any set-up. None of them draws.
TEST(Stretch, RefusedSetUpsFailAndSaySo) {
    Band band(QV_SURFACE_RGB24, 20, 20);
    Bitmap colour(30, 30, BMF_24BPP), indexed(30, 30, BMF_4BPP), wide(20, 20, BMF_32BPP);
    struct Case {
        const char *name;
        SURFOBJ *target, *source;
        RECTL from;
        ULONG mode;
        ULONG lastError;
    };
    const Case cases[] = {
        {"unknown mode reducing",
         band.deviceSurface,
         colour.surface,
         {0, 0, 30, 30},
         7,
         QV_ERROR_STRETCH_SETUP},
        {"32-bit target",
         wide.surface,
         colour.surface,
         {0, 0, 10, 10},
         HALFTONE,
         QV_ERROR_STRETCH_SETUP},
        {"palette source without translation",
         band.deviceSurface,
         indexed.surface,
         {0, 0, 10, 10},
         HALFTONE,
         0x1234},
    };
    std::vector<BYTE> white = band.Bytes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        band.context->lastError = 0x1234;
        RECTL to{0, 0, 20, 20}, from = c.from;
        EXPECT_FALSE(QVDrvStretchBlt(band.context, c.target, c.source, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, &to, &from, nullptr, c.mode));
        EXPECT_EQ(band.context->lastError, c.lastError);
        EXPECT_EQ(band.Bytes(), white);
    }
    // An unknown mode does not matter where nothing is reduced.
    RECTL to{0, 0, 20, 20}, from{0, 0, 10, 10};
    EXPECT_TRUE(QVDrvStretchBlt(band.context, band.deviceSurface, colour.surface, nullptr, nullptr,
                                nullptr, nullptr, nullptr, &to, &from, nullptr, 7));
    EXPECT_EQ(band.context->lastError, 0u);
}

TEST(Stretch, MissingArgumentsDoNotDraw) {
    Band band(QV_SURFACE_RGB24, 8, 8);
    Bitmap source(4, 4, BMF_24BPP);
    RECTL to{0, 0, 8, 8}, from{0, 0, 4, 4};
    EXPECT_FALSE(QVDrvStretchBlt(nullptr, band.deviceSurface, source.surface, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
    EXPECT_TRUE(QVDrvStretchBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
    EXPECT_FALSE(QVDrvStretchBlt(band.context, band.deviceSurface, source.surface, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, &from, nullptr, HALFTONE));
    std::vector<BYTE> white(band.Bytes().size(), 0xFF);
    EXPECT_EQ(band.Bytes(), white);
}

}  // namespace
