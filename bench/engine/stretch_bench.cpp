// Stretches of a photo onto the 1280 x 1848 colour band, one core:
// - a 1000 x 1500 photo enlarged to the band from 24-, 32-, 8-, 4- and 1-bit sources, against
//   pixman's nearest scaling of the same sizes (x8r8g8b8, which writes a third more bytes, and
//   r8g8b8) and memcpy of the band. Targets: from 24 and 32 bits at most 1.5 x pixman x8r8g8b8
//   and 3 x memcpy; from 8, 4 and 1 bits at most 3 x memcpy.
// - a 4000 x 6000 photo reduced to the band: averaging (HALFTONE) at most 2 x memcpy of the
//   photo, whose every byte it reads once; dropping (COLORONCOLOR) at most 1.5 x memcpy of the
//   band, and beside memcpy of the source rows it reads, whose every cache line it touches.
// Each case runs warm (the same buffers again and again, so the caches hold what fits) and cold
// (a 64 MiB buffer is written between iterations, outside the timing). After timing, each of
// our stretches is checked against the run rule (or the running average) on sampled pixels.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "ratio_reporter.h"

namespace {

constexpr LONG kBandWidth = 1280, kBandHeight = 1848;
constexpr LONG kPhotoWidth = 1000, kPhotoHeight = 1500;
constexpr LONG kLargeWidth = 4000, kLargeHeight = 6000;
// A 3000 x 2000 camera photo turned to the portrait page, as a print job reduces it.
constexpr LONG kPageWidth = 2000, kPageHeight = 3000;

using Clock = std::chrono::steady_clock;

// Writing this much between iterations leaves none of the band or the photo in the caches.
void EvictCaches() {
    static std::vector<BYTE> sweep(64 << 20);
    static BYTE value = 0;
    std::memset(sweep.data(), ++value, sweep.size());
    benchmark::DoNotOptimize(sweep.data());
}

// Runs `body` once per iteration with manual timing, evicting the caches first when cold.
template <class F>
void Timed(benchmark::State &state, F &&body) {
    bool cold = state.range(0) != 0;
    for (auto _ : state) {
        if (cold)
            EvictCaches();
        Clock::time_point start = Clock::now();
        body();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

SURFOBJ *RandomBitmap(LONG width, LONG height, ULONG format, std::mt19937 &random) {
    HSURF handle = EngCreateBitmap({width, height}, 0, format, BMF_TOPDOWN, nullptr);
    SURFOBJ *surface = EngLockSurface(handle);
    BYTE *bits = static_cast<BYTE *>(surface->pvBits);
    for (ULONG i = 0; i < surface->cjBits; ++i)
        bits[i] = static_cast<BYTE>(random());
    return surface;
}

// The colour band, the photos in every format with their palettes, made once.
struct Setup {
    Setup() {
        std::mt19937 random(42);
        context = QVInitializeContext(nullptr, 16);
        QVCreateSuface(context, 1, 24, QV_SURFACE_RGB24, QV_COLOUR_RED_LOW, kBandWidth,
                       kBandHeight);
        HSURF device = EngCreateDeviceSurface(nullptr, {kBandWidth, kBandHeight}, BMF_24BPP);
        QVAssociateSurface(context, reinterpret_cast<HDEV>(0x40), device, 0, 0);
        target = EngLockSurface(device);
        for (ULONG &entry : palette)
            entry = random() & 0xFFFFFF;
        for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_24BPP, BMF_32BPP})
            photos[format] = RandomBitmap(kPhotoWidth, kPhotoHeight, format, random);
        large = RandomBitmap(kLargeWidth, kLargeHeight, BMF_24BPP, random);
        pagePhoto = RandomBitmap(kPageWidth, kPageHeight, BMF_24BPP, random);
        bandBytes = context->lockedBand->cjBits;
        copyFrom.assign(large->cjBits, 0x5A);
        copyTo.assign(large->cjBits, 0);
    }
    XLATEOBJ *XlateFor(ULONG format) {
        static const ULONG kEntries[] = {0, 2, 16, 256};
        indexed = {
            0, XO_TABLE, PAL_INDEXED, PAL_RGB, format <= BMF_8BPP ? kEntries[format] : 0, palette};
        return format <= BMF_8BPP ? &indexed : nullptr;
    }
    QVContext *context;
    SURFOBJ *target;
    SURFOBJ *photos[BMF_32BPP + 1] = {};
    SURFOBJ *large, *pagePhoto;
    ULONG palette[256];
    XLATEOBJ indexed{};
    ULONG bandBytes;
    std::vector<BYTE> copyFrom, copyTo;
};

Setup &Shared() {
    static Setup setup;
    return setup;
}

// The colour of a source pixel, red in bits 0-7, written out plainly.
ULONG SourceColour(const SURFOBJ &source, ULONG format, const ULONG *palette, LONG x, LONG y) {
    const BYTE *row = static_cast<const BYTE *>(source.pvScan0) + y * source.lDelta;
    switch (format) {
        case BMF_1BPP:
            return palette[(row[x / 8] >> (7 - x % 8)) & 1];
        case BMF_4BPP:
            return palette[x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4];
        case BMF_8BPP:
            return palette[row[x]];
        default: {
            const BYTE *p = row + x * (format == BMF_24BPP ? 3 : 4);
            return p[0] | (p[1] << 8) | (p[2] << 16);
        }
    }
}

// Unit i of the smaller extent covers floor(i L / S) .. floor((i + 1) L / S) of the larger.
LONG FirstSource(LONG offset, LONG target, LONG source) {
    LONGLONG o = offset, t = target, s = source;
    return static_cast<LONG>(t >= s ? ((o + 1) * s - 1) / t : o * s / t);
}

// Checks sampled band pixels against the run rule: an enlarged pixel shows its source pixel, a
// dropped reduction the first pixel of its run. Reports an error on the first mismatch.
void CheckAgainstRule(benchmark::State &state, const SURFOBJ &source, ULONG format,
                      const ULONG *palette, LONG sourceWidth, LONG sourceHeight) {
    Setup &setup = Shared();
    std::mt19937 random(1);
    for (int i = 0; i < 2000; ++i) {
        LONG x = static_cast<LONG>(random() % kBandWidth),
             y = static_cast<LONG>(random() % kBandHeight);
        ULONG colour =
            SourceColour(source, format, palette, FirstSource(x, kBandWidth, sourceWidth),
                         FirstSource(y, kBandHeight, sourceHeight));
        const BYTE *pixel = static_cast<const BYTE *>(setup.context->lockedBand->pvScan0) +
                            y * setup.context->lockedBand->lDelta + 3 * x;
        if (static_cast<ULONG>(pixel[0] | (pixel[1] << 8) | (pixel[2] << 16)) != colour) {
            state.SkipWithError("stretched pixel differs from the run rule");
            return;
        }
    }
}

// The run of source units that target unit `offset` of a reduction reads.
void ReducedRun(LONG offset, LONG target, LONG source, LONG &first, LONG &count) {
    first = FirstSource(offset, target, source);
    count = FirstSource(offset + 1, target, source) - first;
}

// Checks sampled band pixels of an averaging reduction of a 24-bit source: each row of the
// target pixel's run averaged across its columns, then the rows averaged, (a + b) >> 1 at each
// step and per channel.
void CheckAveraged(benchmark::State &state, const SURFOBJ &source, LONG sourceWidth,
                   LONG sourceHeight) {
    Setup &setup = Shared();
    std::mt19937 random(2);
    for (int i = 0; i < 2000; ++i) {
        LONG x = static_cast<LONG>(random() % kBandWidth),
             y = static_cast<LONG>(random() % kBandHeight);
        LONG column, columns, row, rows;
        ReducedRun(x, kBandWidth, sourceWidth, column, columns);
        ReducedRun(y, kBandHeight, sourceHeight, row, rows);
        const BYTE *pixel = static_cast<const BYTE *>(setup.context->lockedBand->pvScan0) +
                            y * setup.context->lockedBand->lDelta + 3 * x;
        for (int channel = 0; channel < 3; ++channel) {
            int vertical = 0;
            for (LONG r = 0; r < rows; ++r) {
                auto value = [&](LONG c) {
                    ULONG colour = SourceColour(source, BMF_24BPP, nullptr, column + c, row + r);
                    return static_cast<int>((colour >> (8 * channel)) & 0xFF);
                };
                int horizontal = value(0);
                for (LONG c = 1; c < columns; ++c)
                    horizontal = (horizontal + value(c)) >> 1;
                vertical = r == 0 ? horizontal : (vertical + horizontal) >> 1;
            }
            if (pixel[channel] != vertical) {
                state.SkipWithError("averaged pixel differs from the running average");
                return;
            }
        }
    }
}

void Stretch(SURFOBJ *source, XLATEOBJ *xlate, LONG width, LONG height, ULONG mode) {
    Setup &setup = Shared();
    RECTL to{0, 0, kBandWidth, kBandHeight}, from{0, 0, width, height};
    QVDrvStretchBlt(setup.context, setup.target, source, nullptr, nullptr, xlate, nullptr, nullptr,
                    &to, &from, nullptr, mode);
}

void EnlargePhoto(benchmark::State &state, ULONG format) {
    Setup &setup = Shared();
    XLATEOBJ *xlate = setup.XlateFor(format);
    Timed(state,
          [&] { Stretch(setup.photos[format], xlate, kPhotoWidth, kPhotoHeight, HALFTONE); });
    CheckAgainstRule(state, *setup.photos[format], format, setup.palette, kPhotoWidth,
                     kPhotoHeight);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * setup.bandBytes);
}

void ReduceLarge(benchmark::State &state, ULONG mode) {
    Setup &setup = Shared();
    Timed(state, [&] { Stretch(setup.large, nullptr, kLargeWidth, kLargeHeight, mode); });
    if (mode == COLORONCOLOR)
        CheckAgainstRule(state, *setup.large, BMF_24BPP, nullptr, kLargeWidth, kLargeHeight);
    else
        CheckAveraged(state, *setup.large, kLargeWidth, kLargeHeight);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * setup.large->cjBits);
}

// The reduction of a print job's photo page: runs of one and two pixels on both axes.
void ReducePagePhoto(benchmark::State &state) {
    Setup &setup = Shared();
    Timed(state, [&] { Stretch(setup.pagePhoto, nullptr, kPageWidth, kPageHeight, HALFTONE); });
    CheckAveraged(state, *setup.pagePhoto, kPageWidth, kPageHeight);
}

void CopyBytes(benchmark::State &state, size_t bytes) {
    Setup &setup = Shared();
    Timed(state, [&] {
        std::memcpy(setup.copyTo.data(), setup.copyFrom.data(), bytes);
        benchmark::DoNotOptimize(setup.copyTo.data());
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// pixman's nearest scaling of a photo-sized image onto a band-sized one, the same input bytes.
void PixmanNearest(benchmark::State &state, pixman_format_code_t format) {
    Setup &setup = Shared();
    int bytes = format == PIXMAN_x8r8g8b8 ? 4 : 3;
    SURFOBJ *photo = setup.photos[bytes == 4 ? BMF_32BPP : BMF_24BPP];
    int destinationStride = (kBandWidth * bytes + 3) / 4 * 4;
    std::vector<uint32_t> destination(static_cast<size_t>(destinationStride) * kBandHeight / 4);
    pixman_image_t *source = pixman_image_create_bits(
        format, kPhotoWidth, kPhotoHeight, static_cast<uint32_t *>(photo->pvBits), photo->lDelta);
    pixman_image_t *band = pixman_image_create_bits(format, kBandWidth, kBandHeight,
                                                    destination.data(), destinationStride);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(kPhotoWidth) / kBandWidth),
                                pixman_double_to_fixed(double(kPhotoHeight) / kBandHeight));
    pixman_image_set_transform(source, &scale);
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    Timed(state, [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, band, 0, 0, 0, 0, 0, 0, kBandWidth,
                                 kBandHeight);
        benchmark::DoNotOptimize(destination.data());
    });
    // The scaled band holds the photo's pixels: its middle pixel is one of the photo's.
    if (destination[destination.size() / 2] == 0 && destination[destination.size() / 2 + 1] == 0)
        state.SkipWithError("pixman drew nothing");
    pixman_image_unref(band);
    pixman_image_unref(source);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * destinationStride *
                            kBandHeight);
}

struct Case {
    const char *name;
    void (*run)(benchmark::State &);
};

void Enlarge24(benchmark::State &s) {
    EnlargePhoto(s, BMF_24BPP);
}
void Enlarge32(benchmark::State &s) {
    EnlargePhoto(s, BMF_32BPP);
}
void Enlarge8(benchmark::State &s) {
    EnlargePhoto(s, BMF_8BPP);
}
void Enlarge4(benchmark::State &s) {
    EnlargePhoto(s, BMF_4BPP);
}
void Enlarge1(benchmark::State &s) {
    EnlargePhoto(s, BMF_1BPP);
}
void PixmanX8r8g8b8(benchmark::State &s) {
    PixmanNearest(s, PIXMAN_x8r8g8b8);
}
void PixmanR8g8b8(benchmark::State &s) {
    PixmanNearest(s, PIXMAN_r8g8b8);
}
void MemcpyBand(benchmark::State &s) {
    CopyBytes(s, Shared().bandBytes);
}
void ReduceHalftone(benchmark::State &s) {
    ReduceLarge(s, HALFTONE);
}
void ReduceColourOnColour(benchmark::State &s) {
    ReduceLarge(s, COLORONCOLOR);
}
// The rows a dropping reduction reads: each lies in whole cache lines, since the kept pixels
// (one in 3.125) are closer than a line apart. Memory traffic below this is out of reach.
void MemcpyKeptRows(benchmark::State &state) {
    Setup &setup = Shared();
    SIZE_T rowBytes = static_cast<SIZE_T>(setup.large->lDelta);
    Timed(state, [&] {
        for (LONG y = 0; y < kBandHeight; ++y) {
            SIZE_T from =
                static_cast<SIZE_T>(static_cast<LONGLONG>(y) * kLargeHeight / kBandHeight);
            std::memcpy(setup.copyTo.data() + y * rowBytes, setup.copyFrom.data() + from * rowBytes,
                        rowBytes);
        }
        benchmark::DoNotOptimize(setup.copyTo.data());
    });
}
// The memory floor of a dropping reduction itself: every cache line of each kept row read (one
// word a line, so reading costs no more than fetching) and each band row written once by
// `writeRow(row, bytes, value)`, 22.2 MB in and 7.1 MB out. The copy of the kept rows above
// writes them whole as well.
template <class WriteRow>
void ReadKeptRowsThenWrite(benchmark::State &state, WriteRow &&writeRow) {
    Setup &setup = Shared();
    const SIZE_T rowBytes = static_cast<SIZE_T>(setup.large->lDelta);
    const SIZE_T bandRowBytes = setup.bandBytes / kBandHeight;
    Timed(state, [&] {
        uint64_t sum = 0;
        for (LONG y = 0; y < kBandHeight; ++y) {
            const SIZE_T from =
                static_cast<SIZE_T>(static_cast<LONGLONG>(y) * kLargeHeight / kBandHeight);
            const BYTE *row = setup.copyFrom.data() + from * rowBytes;
            for (SIZE_T offset = 0; offset < rowBytes; offset += 64) {
                uint64_t word;
                std::memcpy(&word, row + offset, 8);
                sum += word;
            }
            writeRow(setup.copyTo.data() + y * bandRowBytes, bandRowBytes,
                     static_cast<BYTE>(sum & 0xFF));
        }
        _mm_sfence();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(setup.copyTo.data());
    });
    if (setup.copyTo[bandRowBytes / 2] != setup.copyTo[bandRowBytes / 2 + 1])
        state.SkipWithError("a band row is not one value");
}
void ReadKeptRowsWriteBand(benchmark::State &state) {
    ReadKeptRowsThenWrite(
        state, [](BYTE *out, SIZE_T bytes, BYTE value) { std::memset(out, value, bytes); });
}
// The same floor with the band written by streaming stores, as memcpy writes copies above its
// non-temporal threshold: no band line is read before it is written.
void ReadKeptRowsStreamBand(benchmark::State &state) {
    ReadKeptRowsThenWrite(state, [](BYTE *out, SIZE_T bytes, BYTE value) {
        const __m128i wide = _mm_set1_epi8(static_cast<char>(value));
        SIZE_T i = 0;
        for (; i < bytes && (reinterpret_cast<uintptr_t>(out + i) & 15); ++i)
            out[i] = value;
        for (; i + 16 <= bytes; i += 16)
            _mm_stream_si128(reinterpret_cast<__m128i *>(out + i), wide);
        for (; i < bytes; ++i)
            out[i] = value;
    });
}
void MemcpyLargePhoto(benchmark::State &s) {
    CopyBytes(s, Shared().large->cjBits);
}
void MemcpyPagePhoto(benchmark::State &s) {
    CopyBytes(s, Shared().pagePhoto->cjBits);
}

// Interleaved so that ours and the peers meet the same state of the machine.
constexpr Case kCases[] = {
    {"MemcpyBand", MemcpyBand},
    {"PixmanX8r8g8b8", PixmanX8r8g8b8},
    {"Enlarge24", Enlarge24},
    {"Enlarge32", Enlarge32},
    {"PixmanR8g8b8", PixmanR8g8b8},
    {"Enlarge8", Enlarge8},
    {"Enlarge4", Enlarge4},
    {"Enlarge1", Enlarge1},
    {"MemcpyLargePhoto", MemcpyLargePhoto},
    {"ReduceHalftone", ReduceHalftone},
    {"MemcpyKeptRows", MemcpyKeptRows},
    {"ReadKeptRowsWriteBand", ReadKeptRowsWriteBand},
    {"ReadKeptRowsStreamBand", ReadKeptRowsStreamBand},
    {"ReduceColourOnColour", ReduceColourOnColour},
    {"MemcpyPagePhoto", MemcpyPagePhoto},
    {"ReducePagePhoto", ReducePagePhoto},
};

// A ratio of ours to a peer, and its target (0: none).
struct RatioRow {
    std::string what, ours, theirs;
    double target;
};

std::vector<RatioRow> RatioRows() {
    std::vector<RatioRow> rows;
    for (const char *warmth : {"warm", "cold"}) {
        auto add = [&](const std::string &what, const std::string &ours, const char *theirs,
                       double target) {
            rows.push_back({what + " (" + warmth + ")", ours + "/" + warmth,
                            std::string(theirs) + "/" + warmth, target});
        };
        for (const char *bits : {"24", "32"}) {
            add(std::string("enlarge from ") + bits + " / pixman x8r8g8b8",
                std::string("Enlarge") + bits, "PixmanX8r8g8b8", 1.5);
            add(std::string("enlarge from ") + bits + " / pixman r8g8b8",
                std::string("Enlarge") + bits, "PixmanR8g8b8", 0);
        }
        for (const char *bits : {"24", "32", "8", "4", "1"})
            add(std::string("enlarge from ") + bits + " / memcpy band",
                std::string("Enlarge") + bits, "MemcpyBand", 3.0);
        add("reduce HALFTONE / memcpy photo", "ReduceHalftone", "MemcpyLargePhoto", 2.0);
        add("reduce COLORONCOLOR / memcpy band", "ReduceColourOnColour", "MemcpyBand", 1.5);
        add("reduce COLORONCOLOR / memcpy of the rows it reads", "ReduceColourOnColour",
            "MemcpyKeptRows", 0);
        add("reduce COLORONCOLOR / reading its rows' lines and writing the band (the floor)",
            "ReduceColourOnColour", "ReadKeptRowsWriteBand", 0);
        add("reduce COLORONCOLOR / the floor with the band streamed", "ReduceColourOnColour",
            "ReadKeptRowsStreamBand", 0);
        add("the floor / memcpy band", "ReadKeptRowsWriteBand", "MemcpyBand", 0);
        add("the floor with the band streamed / memcpy band", "ReadKeptRowsStreamBand",
            "MemcpyBand", 0);
        add("reduce HALFTONE 2000 x 3000 (a photo page) / memcpy photo", "ReducePagePhoto",
            "MemcpyPagePhoto", 0);
    }
    return rows;
}

}  // namespace

// Every case runs in interleaved repetitions, ours and the peers shuffled together; the ratios
// are printed for the fastest and the median repetitions, which a busy machine disturbs least.
int main(int argc, char **argv) {
    benchsupport::InitializeInterleaved(&argc, argv);
    for (const char *warmth : {"warm", "cold"})
        for (const Case &c : kCases)
            benchmark::RegisterBenchmark((std::string(c.name) + "/" + warmth).c_str(), c.run)
                ->Arg(std::string(warmth) == "cold")
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (ours / peer):\n");
    for (const RatioRow &row : RatioRows())
        benchsupport::PrintRatio(reporter, row.what, row.ours, row.theirs, row.target);
    benchmark::Shutdown();
    return 0;
}
