// Speed of the page files' line codec against libtiff's PackBits codec and memcpy on a synthetic
// ramp with sensor-like noise, a page of text-like content and a decoded photograph, and of whole
// pages written and read through pageart.so, with the ratios printed at the end of the run. The
// decoders and memcpy run warm and cold (their data and target in the shared cache, or in memory).
//
// The photograph is made here rather than shipped: a landscape scene drawn from a fixed seed
// (sky, clouds, sun, hills with grass, a lake) is compressed to JPEG at quality 85 with libjpeg
// and decoded again, so that the page carries what a decoded camera picture carries (8 x 8
// blocks, smooth areas with small steps, ringing at edges) and is the same on every run.
//
// Both codecs compress every line of the page on its own (libtiff: one strip holding the page,
// which it codes row by row) and decode the same bytes, the lines pageart compressed.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "jpeg_encoder.h"
#include "packbits.h"
#include "pageart_module.h"
#include "tiff_packbits.h"

namespace {

constexpr int kWidth = 1280, kLines = 1848;
constexpr size_t kLineBytes = size_t{3} * kWidth;
constexpr size_t kPageBytes = kLineBytes * kLines;
constexpr int kBandLines = 256;

struct Page {
    const char *name;
    std::vector<BYTE> bits;
    std::vector<BYTE> compressed;  // pageart's lines, one after the other
    std::vector<size_t> sizes;     // compressed bytes of each line
};

// Smooth colour ramps with sensor-like noise: neighbouring bytes rarely repeat.
std::vector<BYTE> RampBits() {
    std::vector<BYTE> bits(kPageBytes);
    std::mt19937 random(42);
    for (int y = 0; y < kLines; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int channel = 0; channel < 3; ++channel)
                bits[y * kLineBytes + 3 * x + channel] = static_cast<BYTE>(
                    (x * (channel + 1) + y * 2) / 5 + channel * 60 + random() % 7);
    return bits;
}

// Black strokes of 12-pixel characters in lines of text with white between the lines and
// around the words: long white runs, short dark runs.
std::vector<BYTE> TextBits() {
    std::vector<BYTE> bits(kPageBytes, 0xFF);
    std::mt19937 random(7);
    for (int y = 120; y + 40 < kLines - 120; y += 48)
        for (int x = 150; x + 12 < kWidth - 150; x += 12) {
            if (random() % 6 == 0)
                continue;  // a space between words
            const unsigned glyph = random();
            for (int row = 0; row < 28; ++row)
                for (int column = 0; column < 9; ++column)
                    if ((glyph >> ((row / 4 + column / 3 * 7) % 31)) & 1)
                        std::memset(&bits[(y + row) * kLineBytes + 3 * (x + column)], 0, 3);
        }
    return bits;
}

// Smooth noise in 0 ... 1: a lattice of random values every `cell` pixels, blended with a
// smooth step, so that octaves of it give clouds and grass.
class ValueNoise {
  public:
    explicit ValueNoise(unsigned seed) : lattice_(kSize * kSize) {
        std::mt19937 random(seed);
        for (float &value : lattice_)
            value = static_cast<float>(random() % 1024) / 1023.0f;
    }
    float At(float x, float y, float cell) const {
        const float u = x / cell, v = y / cell;
        const int left = static_cast<int>(std::floor(u)), top = static_cast<int>(std::floor(v));
        const float fu = Smooth(u - left), fv = Smooth(v - top);
        const float a = Corner(left, top), b = Corner(left + 1, top);
        const float c = Corner(left, top + 1), d = Corner(left + 1, top + 1);
        return (a + (b - a) * fu) * (1 - fv) + (c + (d - c) * fu) * fv;
    }
    float Octaves(float x, float y, float cell, int count) const {
        float sum = 0, weight = 0.5f, total = 0;
        for (int octave = 0; octave < count; ++octave, cell /= 2, weight /= 2) {
            sum += weight * At(x, y, cell);
            total += weight;
        }
        return sum / total;
    }

  private:
    static constexpr int kSize = 256;
    static float Smooth(float t) { return t * t * (3 - 2 * t); }
    float Corner(int x, int y) const {
        return lattice_[(y & (kSize - 1)) * kSize + (x & (kSize - 1))];
    }
    std::vector<float> lattice_;
};

BYTE Channel(float value) {
    return static_cast<BYTE>(std::clamp(value, 0.0f, 255.0f));
}

// The landscape before compression.
std::vector<BYTE> LandscapeBits() {
    std::vector<BYTE> bits(kPageBytes);
    const ValueNoise noise(2024);
    const float horizon = kLines * 0.45f, shore = kLines * 0.72f;
    for (int y = 0; y < kLines; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float r, g, b;
            const float hills =
                horizon - 180 * noise.Octaves(static_cast<float>(x), 0, 300, 3) + 60;
            if (y < hills) {  // sky with clouds and the sun
                const float height = static_cast<float>(y) / horizon;
                r = 90 + 90 * height, g = 140 + 70 * height, b = 235 - 10 * height;
                const float cloud =
                    std::max(0.0f, noise.Octaves(x + 5000.0f, y * 2.0f, 220, 5) - 0.55f) * 2.2f;
                r += (250 - r) * cloud, g += (250 - g) * cloud, b += (252 - b) * cloud;
                const float sun = std::hypot(x - kWidth * 0.75f, y - horizon * 0.35f);
                if (sun < 70)
                    r = 255, g = 246, b = 210;
            } else if (y < shore) {  // hills with grass
                const float grass = noise.Octaves(x * 1.0f, y * 3.0f, 40, 5);
                const float shade = 0.6f + 0.4f * noise.Octaves(x + 900.0f, y + 900.0f, 260, 3);
                r = (60 + 80 * grass) * shade, g = (110 + 90 * grass) * shade,
                b = (40 + 30 * grass) * shade;
            } else {  // a lake mirroring the sky, with ripples
                const float ripple = noise.Octaves(x * 0.5f, y * 6.0f, 30, 4);
                const float depth = static_cast<float>(y - shore) / (kLines - shore);
                r = 50 + 60 * ripple - 20 * depth, g = 90 + 60 * ripple - 20 * depth,
                b = 150 + 60 * ripple;
            }
            BYTE *pixel = &bits[y * kLineBytes + 3 * x];
            pixel[0] = Channel(r), pixel[1] = Channel(g), pixel[2] = Channel(b);
        }
    return bits;
}

// The landscape compressed to JPEG and decoded again; empty when libjpeg fails.
std::vector<BYTE> DecodedPhotographBits() {
    const std::vector<BYTE> scene = LandscapeBits();
    const std::vector<BYTE> jpeg = testsupport::EncodeJpeg(scene.data(), kWidth, kLines, 85);
    if (jpeg.empty())
        return {};
    std::vector<BYTE> bits(kPageBytes);
    jpeg_error_mgr errors;
    jpeg_decompress_struct decompress;
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    jpeg_mem_src(&decompress, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    bool decoded = jpeg_read_header(&decompress, TRUE) == JPEG_HEADER_OK;
    decompress.out_color_space = JCS_RGB;
    decoded = decoded && jpeg_start_decompress(&decompress) && decompress.output_width == kWidth &&
              decompress.output_components == 3;
    while (decoded && decompress.output_scanline < decompress.output_height) {
        JSAMPROW row = &bits[decompress.output_scanline * kLineBytes];
        decoded = jpeg_read_scanlines(&decompress, &row, 1) == 1;
    }
    if (decoded)
        jpeg_finish_decompress(&decompress);
    jpeg_destroy_decompress(&decompress);
    return decoded ? bits : std::vector<BYTE>();
}

// A page whose bits could not be made has no lines.
Page MakePage(const char *name, std::vector<BYTE> bits) {
    if (bits.size() != kPageBytes)
        return Page{name, {}, {}, {}};
    Page page{
        name, std::move(bits), std::vector<BYTE>(kLines * pageart::PackBitsBound(kLineBytes)), {}};
    size_t used = 0;
    for (int line = 0; line < kLines; ++line) {
        const size_t size =
            pageart::PackBitsEncode(page.bits.data() + line * kLineBytes, kLineBytes,
                                    page.compressed.data() + used, PAGE_FILE_MAX_LINE_BYTES);
        page.sizes.push_back(size);
        used += size;
    }
    page.compressed.resize(used);
    return page;
}

const Page &RampPage() {
    static const Page page = MakePage("ramp", RampBits());
    return page;
}

const Page &PhotographPage() {
    static const Page page = MakePage("photograph", DecodedPhotographBits());
    return page;
}

const Page &TextPage() {
    static const Page page = MakePage("text", TextBits());
    return page;
}

void CountPage(benchmark::State &state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPageBytes));
}

// ---- The codecs ------------------------------------------------------------------------------

void OursEncode(benchmark::State &state, const Page &page) {
    std::vector<BYTE> target(page.compressed.size() + PAGE_FILE_MAX_LINE_BYTES);
    for (auto _ : state) {
        size_t used = 0;
        for (int line = 0; line < kLines; ++line)
            used += pageart::PackBitsEncode(page.bits.data() + line * kLineBytes, kLineBytes,
                                            target.data() + used, PAGE_FILE_MAX_LINE_BYTES);
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
    }
    state.counters["compressed"] = static_cast<double>(page.compressed.size());
    CountPage(state);
}

void LibtiffEncode(benchmark::State &state, const Page &page) {
    tiffpackbits::Encoder encoder(kLineBytes, kLines, kLines);
    if (!encoder.Ok()) {
        state.SkipWithError("libtiff cannot open an image in memory");
        return;
    }
    for (auto _ : state) {
        if (!encoder.EncodeStrip(0, page.bits.data(), kPageBytes)) {
            state.SkipWithError("libtiff refused the strip");
            break;
        }
        benchmark::ClobberMemory();
    }
    tiffpackbits::Decoder stored(encoder.Finish());
    state.counters["compressed"] = static_cast<double>(stored.RawStrip(0).size());
    CountPage(state);
}

// Decoding runs warm, on one copy of the page's lines and one target, both left in the shared
// cache by the run before, and cold, cycling through enough copies that each run finds its data
// and its target evicted to memory. The shared cache holds the warm working set (about 14 MB for
// the ramp and the photograph) and flatters every side alike.
constexpr size_t kColdSweepBytes = size_t{96} << 20;

size_t CopiesFor(const Page &page, bool cold) {
    return cold ? kColdSweepBytes / (page.compressed.size() + kPageBytes) + 1 : 1;
}

// The page's lines decoded by pageart, and the copies of what each run reads and writes.
struct DecodeCopies {
    DecodeCopies(const Page &page, size_t count)
        : compressed(count, page.compressed), targets(count, std::vector<BYTE>(kPageBytes)) {}
    std::vector<std::vector<BYTE>> compressed;
    std::vector<std::vector<BYTE>> targets;
};

// Every target a run wrote must hold the page.
bool AllHoldThePage(const std::vector<std::vector<BYTE>> &targets, size_t used, const Page &page) {
    for (size_t copy = 0; copy < std::min(used, targets.size()); ++copy)
        if (targets[copy] != page.bits)
            return false;
    return true;
}

// `decode` is the decoder the page files use, or one of its forms.
template <typename Decode>
void DecodeWith(benchmark::State &state, const Page &page, bool cold, Decode decode) {
    DecodeCopies copies(page, CopiesFor(page, cold));
    size_t run = 0;
    for (auto _ : state) {
        const size_t copy = run++ % copies.targets.size();
        const BYTE *compressed = copies.compressed[copy].data();
        BYTE *target = copies.targets[copy].data();
        for (int line = 0; line < kLines; ++line) {
            benchmark::DoNotOptimize(
                decode(compressed, page.sizes[line], target + line * kLineBytes, kLineBytes));
            compressed += page.sizes[line];
        }
        benchmark::ClobberMemory();
    }
    if (!AllHoldThePage(copies.targets, run, page))
        state.SkipWithError("decoded page differs");
    CountPage(state);
}

void OursDecode(benchmark::State &state, const Page &page, bool cold) {
    DecodeWith(state, page, cold, pageart::PackBitsDecode);
}

// The form for processors without AVX-512, measured here for comparison.
void OursDecodePortable(benchmark::State &state, const Page &page, bool cold) {
    DecodeWith(state, page, cold,
               [](const BYTE *source, size_t size, BYTE *target, size_t capacity) {
                   return pageart::PackBitsDecodeWith(pageart::PackBitsDecoder::Portable, source,
                                                      size, target, capacity);
               });
}

// libtiff decodes the same lines, stored as the one strip of a TIFF image in memory that it
// reads through a mapping, as it decodes a strip of a file.
void LibtiffDecode(benchmark::State &state, const Page &page, bool cold) {
    std::vector<std::unique_ptr<tiffpackbits::Decoder>> decoders;
    std::vector<std::vector<BYTE>> targets;
    for (size_t copy = 0; copy < CopiesFor(page, cold); ++copy) {
        tiffpackbits::Encoder writer(kLineBytes, kLines, kLines);
        if (!writer.WriteRawStrip(0, page.compressed.data(), page.compressed.size())) {
            state.SkipWithError("libtiff refused the strip");
            return;
        }
        decoders.push_back(std::make_unique<tiffpackbits::Decoder>(writer.Finish()));
        targets.emplace_back(kPageBytes);
    }
    size_t run = 0;
    for (auto _ : state) {
        const size_t copy = run++ % targets.size();
        if (!decoders[copy]->DecodeStrip(0, targets[copy].data(), kPageBytes)) {
            state.SkipWithError("libtiff cannot decode the strip");
            break;
        }
        benchmark::ClobberMemory();
    }
    if (!AllHoldThePage(targets, run, page))
        state.SkipWithError("decoded page differs");
    CountPage(state);
}

// memcpy of exactly the bytes the decoders produce.
void Memcpy(benchmark::State &state, const Page &page, bool cold) {
    const size_t count = CopiesFor(page, cold);
    std::vector<std::vector<BYTE>> sources(count, page.bits), targets(count);
    for (std::vector<BYTE> &target : targets)
        target.resize(kPageBytes);
    size_t run = 0;
    for (auto _ : state) {
        const size_t copy = run++ % count;
        std::memcpy(targets[copy].data(), sources[copy].data(), kPageBytes);
        benchmark::ClobberMemory();
    }
    if (!AllHoldThePage(targets, run, page))
        state.SkipWithError("copied page differs");
    CountPage(state);
}

// ---- Whole pages through the module ----------------------------------------------------------

BITMAP_DESC PageDescriptor(int lines) {
    BITMAP_DESC desc = {};
    desc.Width = kWidth;
    desc.Lines = static_cast<WORD>(lines);
    desc.Pitch = static_cast<WORD>(kLineBytes);
    desc.Attribute = 1;
    desc.BitsPerPixel = 24;
    desc.TotalBytes = static_cast<LONG>(kLineBytes) * lines;
    desc.SegmentLines = 0x7FFF;
    return desc;
}

// Writes the page band by band into a new page file; the open handle.
HANDLE WritePageFile(const pageartest::PageartModule &editor, const Page &page, const char *path) {
    const BITMAP_DESC whole = PageDescriptor(kLines);
    LONG tableOffset = 0;
    const HANDLE file = editor.IECreateBitmapFile(&whole, &tableOffset, path);
    for (int first = 0; file != nullptr && first < kLines; first += kBandLines) {
        const BITMAP_DESC band = PageDescriptor(std::min(kBandLines, kLines - first));
        editor.IEWriteBitmapFile(file, &tableOffset, &band, page.bits.data() + first * kLineBytes,
                                 nullptr);
    }
    return file;
}

void ModuleWritePage(benchmark::State &state, const Page &page) {
    pageartest::PageartModule editor;
    std::filesystem::create_directories(editor.root.Host("TEMP"));
    for (auto _ : state) {
        const HANDLE file = WritePageFile(editor, page, "C:\\TEMP\\bench.tmp");
        if (file == nullptr) {
            state.SkipWithError("cannot create the page file");
            break;
        }
        editor.IEDeleteBitmapFile(file, "C:\\TEMP\\bench.tmp");
    }
    CountPage(state);
}

void ModuleReadPage(benchmark::State &state, const Page &page) {
    pageartest::PageartModule editor;
    std::filesystem::create_directories(editor.root.Host("TEMP"));
    const HANDLE file = WritePageFile(editor, page, "C:\\TEMP\\bench.tmp");
    const BITMAP_DESC target = PageDescriptor(kLines);
    std::vector<BYTE> bits(kPageBytes);
    for (auto _ : state) {
        editor.IEReadBitmapFile(file, 0, 0, &target, bits.data(), 0, nullptr);
        benchmark::ClobberMemory();
    }
    if (bits != page.bits)
        state.SkipWithError("page read back differs");
    editor.IEDeleteBitmapFile(file, "C:\\TEMP\\bench.tmp");
    CountPage(state);
}

// ---- Band edits through the module ----------------------------------------------------------

// The page as one band, copied mirrored (rows walk with flip and 180-degree turn) or turned by a
// quarter (columns walk), into a target prepared white as the graphics driver does.
void ModuleEdit(benchmark::State &state, const Page &page, bool turned) {
    pageartest::PageartModule editor;
    EDITOR_CONTEXT context = {};
    context.Mode = EDITOR_MODE_PLAIN;
    context.BitsPerPixel = 24;
    context.MirrorX = 1;
    context.MirrorY = turned ? 0 : 1;
    BITMAP_DESC source = PageDescriptor(kLines);
    source.SegmentLines = 0;
    BITMAP_DESC target;
    std::vector<BYTE> bits(kPageBytes + size_t{4} * kLines);
    const auto edit = turned ? editor.IEEditBitmapBitsL : editor.IEEditBitmapBits;
    for (auto _ : state) {
        if (!edit(&context, bits.data(), &target, page.bits.data(), &source, nullptr, nullptr, 0,
                  0)) {
            state.SkipWithError("the edit failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    CountPage(state);
}

void ModuleMirrorBand(benchmark::State &state, const Page &page) {
    ModuleEdit(state, page, false);
}

void ModuleTurnBand(benchmark::State &state, const Page &page) {
    ModuleEdit(state, page, true);
}

void RegisterAll() {
    using Function = void (*)(benchmark::State &, const Page &);
    const std::pair<const char *, Function> functions[] = {
        {"OursEncode", OursEncode},
        {"LibtiffEncode", LibtiffEncode},
        {"ModuleWritePage", ModuleWritePage},
        {"ModuleReadPage", ModuleReadPage},
        {"ModuleMirrorBand", ModuleMirrorBand},
        {"ModuleTurnBand", ModuleTurnBand},
    };
    // The decoders and their yardstick, each warm and cold.
    using DecodeFunction = void (*)(benchmark::State &, const Page &, bool cold);
    const std::pair<const char *, DecodeFunction> decoders[] = {
        {"OursDecode", OursDecode},
        {"OursDecodePortable", OursDecodePortable},
        {"LibtiffDecode", LibtiffDecode},
        {"Memcpy", Memcpy},
    };
    for (const Page *page : {&RampPage(), &TextPage(), &PhotographPage()}) {
        for (const auto &[name, function] : functions)
            benchmark::RegisterBenchmark((std::string(name) + "/" + page->name).c_str(), function,
                                         *page)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        for (const auto &[name, function] : decoders)
            for (const bool cold : {false, true})
                benchmark::RegisterBenchmark(
                    (std::string(name) + (cold ? "Cold/" : "/") + page->name).c_str(), function,
                    *page, cold)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char **argv) {
    benchsupport::InitializeInterleaved(&argc, argv);
    if (PhotographPage().bits.empty()) {
        std::fprintf(stderr, "libjpeg could not make the photograph\n");
        return 1;
    }
    RegisterAll();
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios (time of ours / time of the peer, one thread, %d x %d colour page):\n",
                kWidth, kLines);
    for (const char *page : {"ramp", "text", "photograph"}) {
        const std::string suffix = std::string("/") + page;
        auto ratio = [&](const std::string &ours, const std::string &theirs, double target) {
            benchsupport::PrintRatio(reporter, ours + suffix + " / " + theirs + suffix,
                                     ours + suffix, theirs + suffix, target);
        };
        ratio("OursEncode", "LibtiffEncode", 1.0);
        ratio("OursDecode", "LibtiffDecode", 0.8);
        ratio("OursDecode", "Memcpy", 1.5);
        ratio("OursDecodeCold", "LibtiffDecodeCold", 0.8);
        ratio("OursDecodeCold", "MemcpyCold", 1.5);
        ratio("OursDecodePortable", "LibtiffDecode", 0);
        ratio("OursDecodePortable", "Memcpy", 0);
        ratio("OursEncode", "Memcpy", 0);
        ratio("ModuleWritePage", "LibtiffEncode", 0);
        ratio("ModuleReadPage", "LibtiffDecode", 0);
        ratio("ModuleMirrorBand", "Memcpy", 0);
        ratio("ModuleTurnBand", "Memcpy", 0);
    }
    benchmark::Shutdown();
    return 0;
}
