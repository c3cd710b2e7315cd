// Block transfers on a full 1280 x 1848 band, 24-bit and 8-bit: solid fill, SRCCOPY from a
// 24-bit and a 1-bit source, SRCINVERT, and every ROP3 with a source and a pattern brush. Each
// is reported as a ratio against memset or memcpy of the band, measured in the same run, and
// beside pixman's closest operation on the same size.
//
// Targets on one core: every ROP3 at most 1.5 x memcpy, SRCCOPY at most 1.1 x memcpy, the
// solid fill at most 2 x memset and no slower than pixman's 24-bit fill. On the grey band a
// 24-bit source is read at three bytes for every byte written, so memcpy of the band is out of
// reach there; those cases are also reported against memcpy of the 24-bit source (x_memcpy_source,
// aim at most 1.5), and GreyFromColour compares the row forms of the grey conversion.
//
// The band and its source fit in the last-level cache of many machines, which flatters every
// figure: the Cold variants walk round a set of bands, each with its own source, larger than the
// last-level cache together, so that every pass reads and writes memory, against memcpy and
// memset over the same set.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "convert.h"
#include "engine/engine.h"
#include "ratio_reporter.h"

namespace {

constexpr LONG kWidth = 1280, kHeight = 1848;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The best of several runs, which is what the memory system can do without interference.
template <class F>
double BestTime(F &&run, int repeats = 15) {
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        Clock::time_point start = Clock::now();
        run();
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

QVContext *realizingContext = nullptr;
BOOL Realize(BRUSHOBJ *brush, SURFOBJ *target, SURFOBJ *pattern, SURFOBJ *mask, XLATEOBJ *xlate,
             ULONG hatch) {
    return QVDrvRealizeBrush(realizingContext, brush, target, pattern, mask, xlate, hatch);
}

SURFOBJ *RandomBitmap(LONG width, LONG height, ULONG format, std::mt19937 &random) {
    HSURF handle = EngCreateBitmap({width, height}, 0, format, BMF_TOPDOWN, nullptr);
    SURFOBJ *surface = EngLockSurface(handle);
    BYTE *bits = static_cast<BYTE *>(surface->pvBits);
    for (ULONG i = 0; i < surface->cjBits; ++i)
        bits[i] = static_cast<BYTE>(random());
    return surface;
}

// Which yardsticks a band measures for itself: a band of the cold set has none of its own.
enum class Yardstick { Measure, Skip };

// One band of each kind with its sources, brushes and yardsticks, made once. `created` is false
// when the engine refused the band (a band above its memory limit) or the surfaces could not be
// had; the benchmarks then report an error instead of drawing into nothing.
struct Setup {
    explicit Setup(ULONG kind, Yardstick yardstick = Yardstick::Measure, unsigned seed = 42) {
        std::mt19937 random(seed);
        context = QVInitializeContext(nullptr, 16);
        HSURF device = EngCreateDeviceSurface(nullptr, {kWidth, kHeight}, BMF_24BPP);
        created = context && device &&
                  QVCreateSuface(context, 1, kind == QV_SURFACE_RGB24 ? 24 : 8, kind,
                                 QV_COLOUR_RED_LOW, kWidth, kHeight) &&
                  QVAssociateSurface(context, reinterpret_cast<HDEV>(0x40), device, 0, 0) &&
                  context->lockedBand && context->lockedBand->pvBits;
        if (!created)
            return;
        target = EngLockSurface(device);
        bandBytes = context->lockedBand->cjBits;
        colourSource = RandomBitmap(kWidth, kHeight, BMF_24BPP, random);
        monoSource = RandomBitmap(kWidth, kHeight, BMF_1BPP, random);
        greySource = RandomBitmap(kWidth, kHeight, BMF_8BPP, random);
        SURFOBJ *pattern = RandomBitmap(8, 8, BMF_24BPP, random);
        realizingContext = context;
        PLATFORM_BRUSH description{0xFFFFFFFF, pattern, nullptr, target, nullptr, 0, Realize};
        patternBrush = PlatformCreateBrush(&description);
        if (yardstick == Yardstick::Skip)
            return;
        copyFrom.assign(bandBytes, 0x5A);
        copyTo.assign(bandBytes, 0);
        memcpyTime = BestTime([&] {
            std::memcpy(copyTo.data(), copyFrom.data(), bandBytes);
            benchmark::DoNotOptimize(copyTo.data());
        });
        memsetTime = BestTime([&] {
            std::memset(copyTo.data(), 0x33, bandBytes);
            benchmark::DoNotOptimize(copyTo.data());
        });
        pixmanFormat = kind == QV_SURFACE_RGB24 ? PIXMAN_r8g8b8 : PIXMAN_a8;
        pixmanBand = pixman_image_create_bits(pixmanFormat, kWidth, kHeight,
                                              static_cast<uint32_t *>(context->lockedBand->pvBits),
                                              context->lockedBand->lDelta);
        pixmanSource = pixman_image_create_bits(PIXMAN_r8g8b8, kWidth, kHeight,
                                                static_cast<uint32_t *>(colourSource->pvBits),
                                                colourSource->lDelta);
        pixmanMono = pixman_image_create_bits(PIXMAN_a1, kWidth, kHeight,
                                              static_cast<uint32_t *>(monoSource->pvBits),
                                              monoSource->lDelta);
        pixman_color_t colour = {0x3333, 0x6666, 0x9999, 0xFFFF};
        pixmanSolid = pixman_image_create_solid_fill(&colour);
    }
    bool created = false;
    QVContext *context = nullptr;
    SURFOBJ *target = nullptr, *colourSource = nullptr, *monoSource = nullptr,
            *greySource = nullptr;
    BRUSHOBJ *patternBrush = nullptr;
    ULONG bandBytes = 0;
    std::vector<BYTE> copyFrom, copyTo;
    double memcpyTime = 0, memsetTime = 0;
    pixman_format_code_t pixmanFormat{};
    pixman_image_t *pixmanBand = nullptr, *pixmanSource = nullptr, *pixmanMono = nullptr,
                   *pixmanSolid = nullptr;
};

Setup &Band(int64_t kind) {
    static Setup colour(QV_SURFACE_RGB24), grey(QV_SURFACE_GREY8);
    return kind == QV_SURFACE_RGB24 ? colour : grey;
}

// Times `run` per iteration and reports it against the yardstick of the band.
template <class F>
void Measure(benchmark::State &state, Setup &band, double yardstick, const char *name, F &&run) {
    if (!band.created) {
        state.SkipWithError("the engine did not create the band");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        run();
        double elapsed = Seconds(Clock::now() - start);
        state.SetIterationTime(elapsed);
        total += elapsed;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * band.bandBytes);
    state.counters[name] = total / static_cast<double>(state.iterations()) / yardstick;
}

// The grey band reads three source bytes for each byte it writes, so conversions from the
// 24-bit source are also measured against memcpy of the source.
double ColourSourceCopyTime() {
    return Band(QV_SURFACE_RGB24).memcpyTime;
}

RECTL kWhole{0, 0, kWidth, kHeight};
POINTL kOrigin{0, 0};

void SolidFill(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    BRUSHOBJ brush{0x336699, nullptr, 0};
    Measure(state, band, band.memsetTime, "x_memset", [&] {
        QVDrvBitBlt(band.context, band.target, nullptr, nullptr, nullptr, nullptr, &kWhole, nullptr,
                    nullptr, &brush, nullptr, 0xF0F0);
    });
}

void PixmanFill(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    pixman_color_t colour = {0x3333, 0x6666, 0x9999, 0xFFFF};
    pixman_rectangle16_t rect = {0, 0, kWidth, kHeight};
    Measure(state, band, band.memsetTime, "x_memset", [&] {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, band.pixmanBand, &colour, 1, &rect);
    });
}

void CopyFromColour(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    Measure(state, band, band.memcpyTime, "x_memcpy", [&] {
        QVDrvCopyBits(band.context, band.target, band.colourSource, nullptr, nullptr, &kWhole,
                      &kOrigin);
    });
    state.counters["x_memcpy_source"] =
        state.counters["x_memcpy"] * band.memcpyTime / ColourSourceCopyTime();
}

void PixmanCopyFromColour(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    Measure(state, band, band.memcpyTime, "x_memcpy", [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, band.pixmanSource, nullptr, band.pixmanBand, 0, 0,
                                 0, 0, 0, 0, kWidth, kHeight);
    });
}

void CopyFromMono(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    ULONG colours[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ xlate{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, colours};
    Measure(state, band, band.memcpyTime, "x_memcpy", [&] {
        QVDrvBitBlt(band.context, band.target, band.monoSource, nullptr, nullptr, &xlate, &kWhole,
                    &kOrigin, nullptr, nullptr, nullptr, 0xCCCC);
    });
}

// pixman has no palette expansion; a solid colour through the 1-bit image as mask is the
// nearest: every bit chooses between the colour and nothing.
void PixmanCopyFromMono(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    Measure(state, band, band.memcpyTime, "x_memcpy", [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, band.pixmanSolid, band.pixmanMono, band.pixmanBand,
                                 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    });
}

void SourceInvert(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    Measure(state, band, band.memcpyTime, "x_memcpy", [&] {
        QVDrvBitBlt(band.context, band.target, band.colourSource, nullptr, nullptr, nullptr,
                    &kWhole, &kOrigin, nullptr, nullptr, nullptr, 0x6666);
    });
    state.counters["x_memcpy_source"] =
        state.counters["x_memcpy"] * band.memcpyTime / ColourSourceCopyTime();
}

// pixman has no bitwise operators; ADD reads the source and the band and writes the band, as
// a two-operand ROP does.
void PixmanAdd(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    Measure(state, band, band.memcpyTime, "x_memcpy", [&] {
        pixman_image_composite32(PIXMAN_OP_ADD, band.pixmanSource, nullptr, band.pixmanBand, 0, 0,
                                 0, 0, 0, 0, kWidth, kHeight);
    });
}

// Every ROP3 with a source (24-bit, or 8-bit grey for the grey band) and the 8 x 8 pattern
// brush, once per iteration; the counters give the slowest and the median code against memcpy
// of the band.
void EveryRop3(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    if (!band.created) {
        state.SkipWithError("the engine did not create the band");
        return;
    }
    bool greySource = state.range(1) == 8;
    SURFOBJ *source = greySource ? band.greySource : band.colourSource;
    XLATEOBJ plain{0, XO_TRIVIAL, 0, 0, 0, nullptr};
    std::vector<double> perCode(256, 1e9);
    for (auto _ : state) {
        Clock::time_point all = Clock::now();
        for (int code = 0; code < 256; ++code) {
            Clock::time_point start = Clock::now();
            QVDrvBitBlt(band.context, band.target, source, nullptr, nullptr,
                        greySource ? &plain : nullptr, &kWhole, &kOrigin, nullptr,
                        band.patternBrush, &kOrigin, code * 0x101);
            perCode[code] = std::min(perCode[code], Seconds(Clock::now() - start));
        }
        state.SetIterationTime(Seconds(Clock::now() - all));
    }
    std::vector<double> sorted = perCode;
    std::sort(sorted.begin(), sorted.end());
    int slowest =
        static_cast<int>(std::max_element(perCode.begin(), perCode.end()) - perCode.begin());
    state.counters["worst_x_memcpy"] = sorted.back() / band.memcpyTime;
    state.counters["median_x_memcpy"] = sorted[128] / band.memcpyTime;
    state.counters["worst_code"] = slowest;
    if (!greySource) {
        state.counters["worst_x_memcpy_source"] = sorted.back() / ColourSourceCopyTime();
        state.counters["median_x_memcpy_source"] = sorted[128] / ColourSourceCopyTime();
    }
}
BENCHMARK(EveryRop3)
    ->ArgNames({"band", "source"})
    ->Args({QV_SURFACE_RGB24, 24})
    ->Args({QV_SURFACE_GREY8, 24})
    ->Args({QV_SURFACE_GREY8, 8})
    ->UseManualTime()
    ->Iterations(4);

// SRCCOPY from the 24-bit source onto the grey band with each form of the grey row conversion
// (0 plain, 1 SSE2, 2 AVX2); a form this machine lacks is skipped.
void GreyFromColour(benchmark::State &state) {
    Setup &band = Band(QV_SURFACE_GREY8);
    engine::GreyRowForm previous = engine::ActiveGreyRowForm();
    if (!engine::UseGreyRowForm(static_cast<engine::GreyRowForm>(state.range(0)))) {
        state.SkipWithError("this machine lacks the form");
        return;
    }
    Measure(state, band, band.memcpyTime, "x_memcpy", [&] {
        QVDrvCopyBits(band.context, band.target, band.colourSource, nullptr, nullptr, &kWhole,
                      &kOrigin);
    });
    state.counters["x_memcpy_source"] =
        state.counters["x_memcpy"] * band.memcpyTime / ColourSourceCopyTime();
    engine::UseGreyRowForm(previous);
}
BENCHMARK(GreyFromColour)
    ->ArgName("form")
    ->Arg(engine::kGreyRowPlain)
    ->Arg(engine::kGreyRowSse2)
    ->Arg(engine::kGreyRowAvx2)
    ->UseManualTime();

void PixmanAddWithMask(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    Measure(state, band, band.memcpyTime, "x_memcpy", [&] {
        pixman_image_composite32(PIXMAN_OP_ADD, band.pixmanSource, band.pixmanMono, band.pixmanBand,
                                 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    });
}

void Yardsticks(benchmark::State &state) {
    Setup &band = Band(state.range(0));
    Measure(state, band, band.memcpyTime, "x_memcpy", [&] {
        std::memcpy(band.copyTo.data(), band.copyFrom.data(), band.bandBytes);
        benchmark::DoNotOptimize(band.copyTo.data());
    });
}

// ---- Cold caches --------------------------------------------------------------------------

size_t LastLevelCacheBytes() {
    const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
    return reported > 0 ? static_cast<size_t>(reported) : size_t{64} << 20;
}

// 24-bit bands, each with its own sources, whose bands and sources together are at least twice
// the last-level cache: a pass round them finds none of them in the cache.
struct ColdSet {
    ColdSet() {
        const Setup &first =
            *bands.emplace_back(std::make_unique<Setup>(QV_SURFACE_RGB24, Yardstick::Skip, 1));
        if (!first.created)
            return;
        const size_t perBand = first.bandBytes + first.colourSource->cjBits;
        const size_t count = std::max<size_t>(2, 2 * LastLevelCacheBytes() / perBand + 1);
        while (bands.size() < count)
            bands.push_back(std::make_unique<Setup>(QV_SURFACE_RGB24, Yardstick::Skip,
                                                    static_cast<unsigned>(bands.size() + 1)));
        created = std::all_of(bands.begin(), bands.end(), [](auto &band) { return band->created; });
    }
    Setup &Next() { return *bands[next++ % bands.size()]; }
    std::vector<std::unique_ptr<Setup>> bands;
    size_t next = 0;
    bool created = false;
};

ColdSet &Cold() {
    static ColdSet set;
    return set;
}

// Times `run` on the next band of the cold set each iteration.
template <class F>
void MeasureCold(benchmark::State &state, F &&run) {
    ColdSet &set = Cold();
    if (!set.created) {
        state.SkipWithError("the engine did not create the cold bands");
        return;
    }
    for (auto _ : state) {
        Setup &band = set.Next();
        Clock::time_point start = Clock::now();
        run(band);
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * set.bands[0]->bandBytes);
    state.counters["bands"] = static_cast<double>(set.bands.size());
}

void ColdMemcpy(benchmark::State &state) {
    MeasureCold(state, [](Setup &band) {
        std::memcpy(band.context->lockedBand->pvBits, band.colourSource->pvBits, band.bandBytes);
        benchmark::ClobberMemory();
    });
}

void ColdMemset(benchmark::State &state) {
    MeasureCold(state, [](Setup &band) {
        std::memset(band.context->lockedBand->pvBits, 0x33, band.bandBytes);
        benchmark::ClobberMemory();
    });
}

void ColdSolidFill(benchmark::State &state) {
    BRUSHOBJ brush{0x336699, nullptr, 0};
    MeasureCold(state, [&](Setup &band) {
        QVDrvBitBlt(band.context, band.target, nullptr, nullptr, nullptr, nullptr, &kWhole, nullptr,
                    nullptr, &brush, nullptr, 0xF0F0);
    });
}

void ColdCopyFromColour(benchmark::State &state) {
    MeasureCold(state, [](Setup &band) {
        QVDrvCopyBits(band.context, band.target, band.colourSource, nullptr, nullptr, &kWhole,
                      &kOrigin);
    });
}

void ColdSourceInvert(benchmark::State &state) {
    MeasureCold(state, [](Setup &band) {
        QVDrvBitBlt(band.context, band.target, band.colourSource, nullptr, nullptr, nullptr,
                    &kWhole, &kOrigin, nullptr, nullptr, nullptr, 0x6666);
    });
}

// A pattern ROP3 that reads the band, the source and the brush.
void ColdPatternRop3(benchmark::State &state) {
    MeasureCold(state, [](Setup &band) {
        QVDrvBitBlt(band.context, band.target, band.colourSource, nullptr, nullptr, nullptr,
                    &kWhole, &kOrigin, nullptr, band.patternBrush, &kOrigin, 0xB8B8);
    });
}

BENCHMARK(ColdMemcpy)->UseManualTime();
BENCHMARK(ColdMemset)->UseManualTime();
BENCHMARK(ColdSolidFill)->UseManualTime();
BENCHMARK(ColdCopyFromColour)->UseManualTime();
BENCHMARK(ColdSourceInvert)->UseManualTime();
BENCHMARK(ColdPatternRop3)->UseManualTime();

#define BOTH_BANDS(name) \
    BENCHMARK(name)->ArgName("band")->Arg(QV_SURFACE_RGB24)->Arg(QV_SURFACE_GREY8)->UseManualTime()

BOTH_BANDS(Yardsticks);
BOTH_BANDS(SolidFill);
BOTH_BANDS(PixmanFill);
BOTH_BANDS(CopyFromColour);
BOTH_BANDS(PixmanCopyFromColour);
BOTH_BANDS(CopyFromMono);
BOTH_BANDS(PixmanCopyFromMono);
BOTH_BANDS(SourceInvert);
BOTH_BANDS(PixmanAdd);
BOTH_BANDS(PixmanAddWithMask);

}  // namespace

int main(int argc, char **argv) {
    benchsupport::InitializeInterleaved(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const char *forms[] = {"plain", "SSE2", "AVX2"};
    benchmark::AddCustomContext("grey conversion", forms[engine::ActiveGreyRowForm()]);
    benchmark::AddCustomContext(
        "note",
        "band:128 = grey band; from a 24-bit source it reads 3 bytes per byte written, so "
        "x_memcpy (memcpy of the grey band) cannot reach 1: judge those lines by "
        "x_memcpy_source (memcpy of the 24-bit source), aim <= 1.5");
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nCold caches: each pass on one of a set of 24-bit bands larger than the "
        "last-level cache together (the warm figures are the x_memcpy and x_memset "
        "counters above):\n");
    benchsupport::PrintRatio(reporter, "SRCCOPY from 24-bit, cold / memcpy cold",
                             "ColdCopyFromColour", "ColdMemcpy", 1.1);
    benchsupport::PrintRatio(reporter, "SRCINVERT, cold / memcpy cold", "ColdSourceInvert",
                             "ColdMemcpy", 1.5);
    benchsupport::PrintRatio(reporter, "pattern ROP3 0xB8, cold / memcpy cold", "ColdPatternRop3",
                             "ColdMemcpy", 1.5);
    benchsupport::PrintRatio(reporter, "solid fill, cold / memset cold", "ColdSolidFill",
                             "ColdMemset", 2);
    benchmark::Shutdown();
    return 0;
}
