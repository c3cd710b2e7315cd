// Speed of the page files' line codec against libtiff's PackBits codec and memcpy on a page of
// photo content and a page of text-like content, and of whole pages written and read through
// pageart.so, with the ratios printed at the end of the run.
//
// Both codecs compress every line of the page on its own (libtiff: one strip holding the page,
// which it codes row by row) and decode the same bytes, the lines pageart compressed.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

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
std::vector<BYTE> PhotoBits() {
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

Page MakePage(const char *name, std::vector<BYTE> bits) {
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

const Page &PhotoPage() {
    static const Page page = MakePage("photo", PhotoBits());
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

void OursDecode(benchmark::State &state, const Page &page) {
    std::vector<BYTE> target(kPageBytes);
    for (auto _ : state) {
        const BYTE *compressed = page.compressed.data();
        for (int line = 0; line < kLines; ++line) {
            benchmark::DoNotOptimize(pageart::PackBitsDecode(
                compressed, page.sizes[line], target.data() + line * kLineBytes, kLineBytes));
            compressed += page.sizes[line];
        }
        benchmark::ClobberMemory();
    }
    if (target != page.bits)
        state.SkipWithError("decoded page differs");
    CountPage(state);
}

void LibtiffDecode(benchmark::State &state, const Page &page) {
    tiffpackbits::Encoder writer(kLineBytes, kLines, kLines);
    if (!writer.WriteRawStrip(0, page.compressed.data(), page.compressed.size())) {
        state.SkipWithError("libtiff refused the strip");
        return;
    }
    tiffpackbits::Decoder decoder(writer.Finish());
    std::vector<BYTE> target(kPageBytes);
    for (auto _ : state) {
        if (!decoder.DecodeStrip(0, target.data(), kPageBytes)) {
            state.SkipWithError("libtiff cannot decode the strip");
            break;
        }
        benchmark::ClobberMemory();
    }
    if (target != page.bits)
        state.SkipWithError("decoded page differs");
    CountPage(state);
}

void Memcpy(benchmark::State &state, const Page &page) {
    std::vector<BYTE> target(kPageBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), page.bits.data(), kPageBytes);
        benchmark::ClobberMemory();
    }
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
        {"OursDecode", OursDecode},
        {"LibtiffDecode", LibtiffDecode},
        {"Memcpy", Memcpy},
        {"ModuleWritePage", ModuleWritePage},
        {"ModuleReadPage", ModuleReadPage},
        {"ModuleMirrorBand", ModuleMirrorBand},
        {"ModuleTurnBand", ModuleTurnBand},
    };
    for (const Page *page : {&PhotoPage(), &TextPage()})
        for (const auto &[name, function] : functions)
            benchmark::RegisterBenchmark((std::string(name) + "/" + page->name).c_str(), function,
                                         *page)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios (time of ours / time of the peer, one thread, %d x %d colour page):\n",
                kWidth, kLines);
    for (const char *page : {"photo", "text"}) {
        const std::string suffix = std::string("/") + page;
        auto ratio = [&](const std::string &ours, const std::string &theirs, double target) {
            benchsupport::PrintRatio(reporter, ours + suffix + " / " + theirs + suffix,
                                     ours + suffix, theirs + suffix, target);
        };
        ratio("OursEncode", "LibtiffEncode", 1.0);
        ratio("OursDecode", "LibtiffDecode", 1.0);
        ratio("OursEncode", "Memcpy", 0);
        ratio("OursDecode", "Memcpy", 0);
        ratio("ModuleWritePage", "LibtiffEncode", 0);
        ratio("ModuleReadPage", "LibtiffDecode", 0);
        ratio("ModuleMirrorBand", "Memcpy", 0);
        ratio("ModuleTurnBand", "Memcpy", 0);
    }
    benchmark::Shutdown();
    return 0;
}
