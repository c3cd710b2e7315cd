// The module's fast conversion against the plain double-precision oracle: bit-identical planes
// on random photo-like bands with random settings, and the colour adjustment of every colour.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "band.h"
#include "jobcontext.h"
#include "photo.h"
#include "reference_processor.h"
#include "round_trip.h"
#include "tone.h"

namespace colorproctest {
namespace {

using OracleTest = ColorprocTest;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Random settings, now and then outside the valid ranges.
void RandomSettings(std::mt19937 &random, IP_PARAMS &params) {
    auto control = [&](int low, int high) {
        if (random() % 16 == 0)
            return SHORT(int(random() % 40) - 20);
        return SHORT(low + int(random() % (high - low + 1)));
    };
    params.Brightness = control(-5, 5);
    params.Contrast = control(-5, 5);
    params.Saturate = control(0, 10);
    params.Sharpness = control(-5, 5);
    params.Color_R = control(-5, 5);
    params.Color_G = control(-5, 5);
    params.Color_B = control(-5, 5);
}

std::string Describe(const IP_CONTROL &control, const IP_PARAMS &params) {
    return "source " + std::to_string(control.SourceWidth) + "x" +
           std::to_string(control.SourceLines) + " bits " +
           std::to_string(control.SourceBitsPerPixel) + " mode " +
           std::to_string(control.SourceMode) + " factor " + std::to_string(control.SourceFactor) +
           " plane width " + std::to_string(params.PlaneWidth) + " brightness " +
           std::to_string(params.Brightness) + " contrast " + std::to_string(params.Contrast) +
           " saturate " + std::to_string(params.Saturate) + " sharpness " +
           std::to_string(params.Sharpness) + " balance " + std::to_string(params.Color_R) + "," +
           std::to_string(params.Color_G) + "," + std::to_string(params.Color_B);
}

// Compares whole plane buffers and reports the first difference.
void ExpectSamePlanes(const std::vector<BYTE> &expected, const std::vector<BYTE> &actual,
                      int planeWidth, const std::string &what) {
    ASSERT_EQ(expected.size(), actual.size());
    if (expected == actual)
        return;
    for (size_t offset = 0; offset < expected.size(); ++offset) {
        if (expected[offset] == actual[offset])
            continue;
        const size_t plane = offset / IP_PLANE_REGION_BYTES;
        const long inPlane = long(offset % IP_PLANE_REGION_BYTES) - IP_PLANE_HEADER_BYTES;
        FAIL() << what << ": plane " << plane << " line " << inPlane / std::max(planeWidth, 1)
               << " pixel " << inPlane % std::max(planeWidth, 1) << " expected "
               << int(expected[offset]) << " got " << int(actual[offset]);
    }
}

// A band of random shape and layout filled with photo-like content; a segmented band's lines
// are placed in their 64 KiB groups.
struct RandomBand {
    IP_CONTROL control{};
    std::vector<BYTE> bits;
};

RandomBand MakeRandomBand(std::mt19937 &random, int width, int lines, int planeWidth) {
    RandomBand band;
    const int bitsPerPixel = random() % 5 == 0 ? 8 : 24;
    const int bytesPerPixel = bitsPerPixel / 8;
    band.control.SourceMode = random() % 2 ? IP_SOURCE_SEGMENTED : IP_SOURCE_PLAIN;
    band.control.SourceFactor = random() % 4 == 0 ? 2 : 1;
    band.control.SourceBitsPerPixel = WORD(bitsPerPixel);
    band.control.SourceWidth = WORD(width);
    band.control.SourceLines = WORD(lines);
    band.control.SourcePitch = WORD((width * bytesPerPixel + 3) & ~3);
    const size_t stride = size_t(band.control.SourcePitch) * band.control.SourceFactor;

    std::vector<BYTE> photo(size_t(width) * 3 * lines);
    FillPhotoLike(photo.data(), width, lines, size_t(width) * 3, random());
    const bool segmented =
        band.control.SourceMode == IP_SOURCE_SEGMENTED && stride <= 65536 && stride * lines > 65536;
    const size_t perSegment = segmented ? 65536 / stride : 0;
    auto offset = [&](size_t line) {
        return segmented ? line / perSegment * 65536 + line % perSegment * stride : line * stride;
    };
    band.bits.assign(offset(lines) + stride, 0x77);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width; ++x) {
            const BYTE *from = photo.data() + (size_t(y) * width + x) * 3;
            BYTE *to = band.bits.data() + offset(y) + size_t(x) * bytesPerPixel;
            if (bytesPerPixel == 3)
                std::copy(from, from + 3, to);
            else
                to[0] = BYTE((from[0] + from[1] + from[2]) / 3);
        }
    (void)planeWidth;
    return band;
}

TEST_F(OracleTest, RandomPhotoBandsWithRandomSettingsMatchTheOracle) {
    const int cases = kSanitized ? 40 : 150;
    for (int seed = 1; seed <= cases; ++seed) {
        std::mt19937 random(seed);
        const int planeWidth = 1 + int(random() % 320);
        const int width =
            random() % 3 == 0 ? planeWidth + int(random() % 30) : 1 + int(random() % planeWidth);
        const int lines = 1 + int(random() % 240);
        const RandomBand band = MakeRandomBand(random, width, lines, planeWidth);
        IP_PARAMS params = PlaneParams(planeWidth, lines);
        RandomSettings(random, params);
        const Planes planes = Process(processor, band.control, band.bits.data(), params);
        ExpectSamePlanes(ReferencePlanes(band.control, band.bits.data(), params), planes.bytes,
                         planeWidth,
                         "seed " + std::to_string(seed) + ", " + Describe(band.control, params));
        if (HasFatalFailure())
            return;
    }
}

TEST_F(OracleTest, FullPhotoPagesMatchTheOracle) {
    const int pages = kSanitized ? 1 : 3;
    for (int seed = 1000; seed < 1000 + pages; ++seed) {
        std::mt19937 random(seed);
        RandomBand band = MakeRandomBand(random, 1280, 1848, 1280);
        IP_PARAMS params = PlaneParams(1280, 1848);
        RandomSettings(random, params);
        params.Sharpness = SHORT(seed % 2 ? 5 : -3);
        const Planes planes = Process(processor, band.control, band.bits.data(), params);
        ExpectSamePlanes(ReferencePlanes(band.control, band.bits.data(), params), planes.bytes,
                         1280,
                         "seed " + std::to_string(seed) + ", " + Describe(band.control, params));
    }
}

// Flat areas with neutral tone: runs of one colour take one lookup for the run, runs of greys
// and white none. Runs start and end at every offset, so the vector form meets runs that fill
// its 32 pixels, runs that stop short and runs broken by one other pixel; with and without the
// colour balance after the round trip.
TEST_F(OracleTest, FlatRunsOfOneColourAndOfGreysMatchTheOracleWithANeutralTone) {
    std::mt19937 random(79);
    const int width = 640, lines = 48;
    Band band(width, lines, 24);
    int loweredRuns = 0;
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width;) {
            const int run = 1 + int(random() % 90);
            const int kind = int(random() % 3);
            const int grey = int(random() % 256);
            Rgb colour = {int(random() % 256), int(random() % 256), int(random() % 256)};
            if (kind == 1)
                colour = {grey, grey, grey};
            if (kind == 2)
                colour = {255, 255, 255};
            // Long runs of colours that the round trip lowers are what the single lookup serves.
            if (run >= 64 && ReferenceAdjust(colour, PlaneParams(width, lines)) != colour)
                ++loweredRuns;
            for (int end = std::min(width, x + run); x < end; ++x)
                band.SetRgb(x, y, colour);
            if (random() % 8 == 0 && x < width)
                band.SetRgb(x++, y, {int(random() % 256), 7, 200});
        }
    ASSERT_GT(loweredRuns, 10);
    for (const ToneControls &tone :
         {ToneControls{0, 0, 0, 0, 0, 0}, ToneControls{0, 0, 0, 4, -3, 5}}) {
        IP_PARAMS params = PlaneParams(width, lines);
        tone.ApplyTo(params);
        const std::vector<BYTE> expected = ReferencePlanes(band.control, band.bits.data(), params);
        ExpectSamePlanes(expected, Process(processor, band.control, band.bits.data(), params).bytes,
                         width, Describe(band.control, params));
    }
}

// The colour adjustment's table lives in the job context and only speeds the adjustment up: a
// band converted with no job context, and so with no table, gives the planes of the same band
// converted in a job, which match the oracle.
TEST_F(OracleTest, BandsWithoutTheTableGiveThePlanesOfBandsWithIt) {
    const int cases = kSanitized ? 12 : 60;
    for (int seed = 500; seed < 500 + cases; ++seed) {
        std::mt19937 random(seed);
        const int planeWidth = 1 + int(random() % 320);
        const int width =
            random() % 3 == 0 ? planeWidth + int(random() % 30) : 1 + int(random() % planeWidth);
        const int lines = 1 + int(random() % 120);
        const RandomBand band = MakeRandomBand(random, width, lines, planeWidth);
        IP_PARAMS params = PlaneParams(planeWidth, lines);
        RandomSettings(random, params);
        const std::string what =
            "seed " + std::to_string(seed) + ", " + Describe(band.control, params);
        const Planes withTable = Process(processor, band.control, band.bits.data(), params);
        const Planes withoutTable =
            ProcessWithoutJob(processor, band.control, band.bits.data(), params);
        ExpectSamePlanes(withTable.bytes, withoutTable.bytes, planeWidth, what + " without table");
        ExpectSamePlanes(ReferencePlanes(band.control, band.bits.data(), params), withTable.bytes,
                         planeWidth, what + " with table");
        if (HasFatalFailure())
            return;
    }
}

// One job converts bands at changing settings: its table is obtained once and filled again
// whenever the settings it depends on change, and every band comes out as it does in a job of
// its own and as the oracle has it.
TEST_F(OracleTest, AJobKeepsItsTableAcrossBandsAndChangingSettings) {
    std::mt19937 random(77);
    const int width = 96, lines = 40;
    const RandomBand band = MakeRandomBand(random, width, lines, width);
    // Brightness, contrast, saturate, red, green, blue; then sharpness. Neighbours share the
    // table's key, differ in it, or differ only in controls that are out of range (neutral).
    // A neutral tone (contrast, brightness and saturation neutral or out of range) looks the
    // round trip up: the job obtains no table for it, and keeps one it already has.
    const struct {
        ToneControls tone;
        SHORT sharpness;
        bool neutralTone;
    } steps[] = {
        {{0, 0, 0, 0, 0, 0}, 0, true},     {{0, 0, 0, 5, -5, 2}, 3, true},
        {{3, -2, 7, 0, 0, 0}, 0, false},   {{3, -2, 7, 1, 1, 1}, -4, false},
        {{0, 0, 0, 0, 0, 0}, 0, true},     {{0, 9, 11, 0, 0, 0}, 5, true},
        {{-5, 5, 10, -1, 2, 0}, 1, false}, {{-5, 5, 10, -1, 2, 0}, 1, false},
        {{2, 3, 4, 1, -1, 2}, 5, false},
    };
    Job job(processor);
    ASSERT_TRUE(job.Started());
    const IP_CONTROL control = job.Control(band.control);
    HGLOBAL table = nullptr;
    for (size_t step = 0; step < std::size(steps); ++step) {
        IP_PARAMS params = PlaneParams(width, lines);
        steps[step].tone.ApplyTo(params);
        params.Sharpness = steps[step].sharpness;
        const std::string what = "step " + std::to_string(step) + ", " + Describe(control, params);
        const Planes inTheJob = Process(processor, control, band.bits.data(), params);
        ExpectSamePlanes(ReferencePlanes(band.control, band.bits.data(), params), inTheJob.bytes,
                         width, what);
        ExpectSamePlanes(Process(processor, band.control, band.bits.data(), params).bytes,
                         inTheJob.bytes, width, what + " against a job of its own");
        ASSERT_FALSE(HasFatalFailure());

        auto *context = static_cast<colorproc::JobContextRecord *>(GlobalLock(control.JobContext));
        ASSERT_NE(context, nullptr);
        const HGLOBAL held = context->toneTable;
        GlobalUnlock(control.JobContext);
        if (steps[step].neutralTone && table == nullptr) {
            EXPECT_EQ(held, nullptr) << what << ": a neutral tone obtained the table";
            continue;
        }
        ASSERT_NE(held, nullptr) << what;
        if (table == nullptr)
            table = held;
        EXPECT_EQ(held, table) << what << ": the table was obtained again";
        EXPECT_EQ(GlobalSize(held), colorproc::ToneAdjustment::kTableBytes);
    }
}

// The table and the sharpening's line buffers go with the job context when the job ends.
TEST_F(OracleTest, TheTableAndTheLineBuffersAreFreedWithTheJobContext) {
    Band band(8, 4, 24);
    band.SetRgb(1, 1, {10, 200, 30});
    IP_PARAMS params = PlaneParams(8, 4);
    params.Saturate = 3;
    params.Sharpness = 5;
    HGLOBAL table = nullptr, rings = nullptr;
    {
        Job job(processor);
        const IP_CONTROL control = job.Control(band.control);
        Process(processor, control, band.bits.data(), params);
        auto *context = static_cast<colorproc::JobContextRecord *>(GlobalLock(control.JobContext));
        ASSERT_NE(context, nullptr);
        table = context->toneTable;
        rings = context->rings;
        GlobalUnlock(control.JobContext);
        ASSERT_NE(table, nullptr);
        ASSERT_NE(rings, nullptr);
        EXPECT_GT(GlobalSize(table), 0u);
        EXPECT_GT(GlobalSize(rings), 0u);
    }
    EXPECT_EQ(GlobalSize(table), 0u);
    EXPECT_EQ(GlobalSize(rings), 0u);
}

// A job keeps the sharpening's line buffers from band to band and takes larger ones for a wider
// band (the sanitizer build catches a band sharpened in buffers too small for it); whichever
// buffers a band is sharpened in, its planes are the oracle's.
TEST_F(OracleTest, AJobKeepsItsLineBuffersAndGrowsThemForAWiderBand) {
    std::mt19937 random(78);
    Job job(processor);
    ASSERT_TRUE(job.Started());
    HGLOBAL previous = nullptr;
    for (const int width : {24, 24, 200, 24}) {
        const int lines = 12;
        const RandomBand band = MakeRandomBand(random, width, lines, width);
        IP_PARAMS params = PlaneParams(width, lines);
        params.Sharpness = 5;
        params.Contrast = 2;
        const IP_CONTROL control = job.Control(band.control);
        const std::string what = "width " + std::to_string(width);
        ExpectSamePlanes(ReferencePlanes(band.control, band.bits.data(), params),
                         Process(processor, control, band.bits.data(), params).bytes, width, what);
        auto *context = static_cast<colorproc::JobContextRecord *>(GlobalLock(control.JobContext));
        ASSERT_NE(context, nullptr);
        const HGLOBAL rings = context->rings;
        GlobalUnlock(control.JobContext);
        ASSERT_NE(rings, nullptr) << what;
        if (previous != nullptr && width == 24) {
            EXPECT_EQ(rings, previous) << what << ": the line buffers were obtained again";
        }
        previous = rings;
    }
}

// The colour that pixel (x, y) of an every-colour band holds.
struct ColourWalk {
    uint32_t first, step;
    int width;
    uint32_t At(int x, int y) const { return first + (uint32_t(y) * width + x) * step; }
};

constexpr uint32_t kColours = 1u << 24;

// The first pixel of lines [begin, end) whose adjustment differs from the oracle's, described.
std::string FirstMismatch(const Planes &planes, const ColourWalk &walk, int begin, int end,
                          const IP_PARAMS &params) {
    for (int y = begin; y < end; ++y)
        for (int x = 0; x < walk.width && walk.At(x, y) < kColours; ++x) {
            const uint32_t colour = walk.At(x, y);
            const Rgb pixel{int(colour >> 16), int(colour >> 8 & 0xFF), int(colour & 0xFF)};
            const Rgb expected = ReferenceAdjust(pixel, params);
            const Rgb actual = planes.Colour(x, y);
            if (expected == actual)
                continue;
            return "colour " + std::to_string(pixel.red) + "," + std::to_string(pixel.green) + "," +
                   std::to_string(pixel.blue) + ": expected " + std::to_string(expected.red) + "," +
                   std::to_string(expected.green) + "," + std::to_string(expected.blue) + " got " +
                   std::to_string(actual.red) + "," + std::to_string(actual.green) + "," +
                   std::to_string(actual.blue);
        }
    return {};
}

// Converts a band of colours to planes laid out as IPProc lays them out.
using ColourConversion = std::function<Planes(const Band &band, const IP_PARAMS &params)>;

// Every one of the 2^24 colours, 2^21 at a time, against the oracle's pixel adjustment at a few
// settings, the oracle's side shared out over a few threads. The sanitizer build checks every
// 61st colour.
void ExpectEveryColourMatchesTheOracle(const ColourConversion &convert) {
    const ToneControls settings[] = {
        {0, 0, 0, 0, 0, 0},
        {5, 5, 10, 5, -5, 2},
        {-5, -5, 0, -3, 4, -1},
        {2, -2, 4, 1, 0, -4},
        // The computed saturation factor 1.0 + 0.1 x 7 = 1.7000000000000002.
        {0, 0, 7, 0, 0, 0},
        // Neutral tone (the round trip's lowering looked up) with the colour balance after it.
        {0, 0, 0, 5, -5, 1},
    };
    const int width = 4096, lines = 512, threads = 4;
    const uint32_t step = kSanitized ? 61 : 1;
    Band band(width, lines, 24);
    for (const ToneControls &setting : settings) {
        IP_PARAMS params = PlaneParams(width, lines);
        setting.ApplyTo(params);
        for (ColourWalk walk{0, step, width}; walk.first < kColours;
             walk.first = walk.At(0, lines)) {
            for (int y = 0; y < lines; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint32_t colour = walk.At(x, y) % kColours;
                    band.SetRgb(x, y,
                                {int(colour >> 16), int(colour >> 8 & 0xFF), int(colour & 0xFF)});
                }
            const Planes planes = convert(band, params);
            std::vector<std::string> mismatches(threads);
            std::vector<std::thread> workers;
            for (int part = 0; part < threads; ++part)
                workers.emplace_back([&, part] {
                    mismatches[part] = FirstMismatch(planes, walk, lines * part / threads,
                                                     lines * (part + 1) / threads, params);
                });
            for (std::thread &worker : workers)
                worker.join();
            for (const std::string &mismatch : mismatches)
                ASSERT_TRUE(mismatch.empty())
                    << mismatch << " at " << Describe(band.control, params);
        }
    }
}

TEST_F(OracleTest, EveryColourThroughIPProcMatchesTheOracle) {
    ExpectEveryColourMatchesTheOracle([&](const Band &band, const IP_PARAMS &params) {
        return Process(processor, band.control, band.bits.data(), params);
    });
}

// IPProc takes the fastest form the processor allows; the other forms, which other processors
// or a band without the table take, are run here directly.
struct ToneForm {
    const char *name;
    bool table;
    colorproc::VectorUse vectors;
    bool roundTrip;  // neutral tone looked up in the round trip's lowering table
    friend void PrintTo(const ToneForm &form, std::ostream *out) { *out << form.name; }
};

class ToneFormTest : public ::testing::TestWithParam<ToneForm> {};

TEST_P(ToneFormTest, EveryColourMatchesTheOracle) {
    const ToneForm form = GetParam();
    std::vector<double> work(colorproc::ToneAdjustment::kTableBytes / sizeof(double));
    ExpectEveryColourMatchesTheOracle([&](const Band &band, const IP_PARAMS &params) {
        Planes planes{std::vector<BYTE>(IP_PLANE_BUFFER_BYTES, 255), params.PlaneWidth};
        const colorproc::ToneAdjustment tone(
            params, form.table ? work.data() : nullptr, form.vectors,
            colorproc::ToneAdjustment::TableFill::Fill,
            form.roundTrip ? colorproc::RoundTripLowering() : nullptr);
        for (int y = 0; y < band.control.SourceLines; ++y) {
            BYTE *rows[3];
            for (int plane = 0; plane < 3; ++plane) {
                rows[plane] = planes.bytes.data() + plane * IP_PLANE_REGION_BYTES +
                              IP_PLANE_HEADER_BYTES + size_t(y) * params.PlaneWidth;
                for (int x = 0; x < band.control.SourceWidth; ++x)
                    rows[plane][x] =
                        band.bits[size_t(y) * band.control.SourcePitch + 3 * x + plane];
            }
            tone.AdjustRow(rows[0], rows[1], rows[2], band.control.SourceWidth);
        }
        return planes;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ToneFormTest,
    ::testing::Values(ToneForm{"TableWithoutVectors", true, colorproc::VectorUse::Never, false},
                      ToneForm{"WithoutTable", false, colorproc::VectorUse::Never, false},
                      ToneForm{"RoundTripWithoutVectors", false, colorproc::VectorUse::Never,
                               true}),
    [](const ::testing::TestParamInfo<ToneForm> &info) { return info.param.name; });

}  // namespace
}  // namespace colorproctest
