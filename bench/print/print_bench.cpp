// Whole print jobs through the GDI host and the installed R-42 driver, to the last byte at the
// printer's port (a file): one photo page from JPEG decoding on, and a ten-page document of
// photos and text pages. The yardstick is IPProc alone on the same pages (one thread each, the
// same rendered page in one call as the driver's one band), so what the package adds around the
// image processor shows as a ratio; the photo page's stages (decoding, drawing and band editing,
// image processing, output) are timed on their own so the slowest is visible. The photo is
// decoded as r42print decodes it: the 3000 x 2000 photo, drawn at 0.616 of its size, at five
// eighths; the page from it decoded whole and the decoding at each eighth are measured too.
// The process runs on one core and its times are the CPU times of all its threads, so a busy
// machine does not blur the ratios (the output's file writes count their system time). "Cold"
// runs evict the caches before each page; the others run warm, which flatters every stage that
// fits the caches (a page is 7 MB). Every benchmark checks what it made: the planes at the port,
// IPProc's planes not white, the bitmap's decoded size.
//
//   print_bench [--write-jpeg PATH WIDTH HEIGHT]   (the second form writes a test photo)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include "jpeg_encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "band.h"
#include "colorproc_module.h"
#include "installer.h"
#include "page_content.h"
#include "photo.h"
#include "platform/gdi.h"
#include "platform/host.h"
#include "platform/spool.h"
#include "ratio_reporter.h"

namespace {

constexpr char16_t kPrinter[] = u"KESTRON R-42";
constexpr int kPhotoWidth = 3000, kPhotoHeight = 2000;

// A photo-like JPEG: smooth gradients with detail, as a camera gives them.
std::string PhotoJpeg(int width, int height) {
    std::vector<BYTE> rgb(size_t(width) * height * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        BYTE *row = &rgb[size_t(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int((noise >> 16) & 15) - 8;
            row[x * 3] = BYTE(std::min(255, std::max(0, x * 255 / width + n)));
            row[x * 3 + 1] = BYTE(std::min(255, std::max(0, y * 255 / height + n)));
            row[x * 3 + 2] = BYTE(std::min(255, std::max(0, 128 + ((x ^ y) & 63) + n)));
        }
    }
    const std::vector<BYTE> jpeg = testsupport::EncodeJpeg(rgb.data(), width, height, 90);
    return std::string(jpeg.begin(), jpeg.end());
}

// A fresh platform root with the printer installed, the photo and the text page beside it.
struct Setup {
    testsupport::PlatformRoot root;
    std::string photoPath, textPath;
    bool ready = false;
    Setup() {
        installer::Options options;
        options.packageDirectory = testsupport::OutputDir();
        installer::Report report;
        ready = installer::InstallPrinter(options, report);
        photoPath = root.WriteFile("photo.jpg", PhotoJpeg(kPhotoWidth, kPhotoHeight));
        std::ifstream sample(testsupport::SourceDir() + "/install/samples/sample-document.r42");
        std::string text((std::istreambuf_iterator<char>(sample)),
                         std::istreambuf_iterator<char>());
        textPath = root.WriteFile("page.r42", text);
        ready = ready && !text.empty();
    }
};

Setup &Environment() {
    static Setup *setup = new Setup;
    return *setup;
}

// An open document on the printer, ended with the benchmark.
struct Job {
    HDC dc = nullptr;
    Job() {
        if (!Environment().ready)
            return;
        dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        DOCINFOW document{sizeof(DOCINFOW), u"bench", nullptr, nullptr, 0};
        if (dc && StartDocW(dc, &document) <= 0) {
            DeleteDC(dc);
            dc = nullptr;
        }
    }
    ~Job() {
        if (dc) {
            EndDoc(dc);
            DeleteDC(dc);
        }
    }
    LONG Width() const { return GetDeviceCaps(dc, HORZRES); }
    LONG Height() const { return GetDeviceCaps(dc, VERTRES); }
};

// The bytes of one plane of a page, and what the port has written of its jobs so far (a file
// port gathers up to kPortGathers bytes before it writes them).
ULONGLONG PlaneBytes(const Job &job) {
    return static_cast<ULONGLONG>(job.Width()) * static_cast<ULONGLONG>(job.Height());
}
constexpr ULONGLONG kPortGathers = 512 * 1024;
ULONGLONG PortFileBytes() {
    std::error_code failed;
    const auto bytes =
        std::filesystem::file_size(Environment().root.Host("OUTPUT/R42.PRN"), failed);
    return failed ? 0 : bytes;
}

bool PrintPage(HDC dc, r42print::PageContent &page) {
    std::string error;
    return StartPage(dc) > 0 && page.Draw(dc, error) && EndPage(dc) > 0;
}

// Evicts the caches: a walk over more memory than any cache holds.
void EvictCaches() {
    static std::vector<BYTE> flood(64u << 20);
    for (size_t i = 0; i < flood.size(); i += 64)
        flood[i] = BYTE(flood[i] + 1);
    benchmark::ClobberMemory();
}

std::unique_ptr<r42print::PageContent> OpenOne(const std::string &path) {
    r42print::Pages pages;
    std::string error;
    if (!r42print::OpenPageFile(path, r42print::Placement::Fit, pages, error) || pages.empty())
        return nullptr;
    return std::move(pages.front());
}

// ---- The photo page, whole and by stage -------------------------------------------------------

void PhotoPageFromJpeg(benchmark::State &state, bool cold) {
    Setup &setup = Environment();
    Job job;
    if (!setup.ready || !job.dc) {
        state.SkipWithError("the printer could not be set up");
        return;
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            EvictCaches();
            state.ResumeTiming();
        }
        std::unique_ptr<r42print::PageContent> page = OpenOne(setup.photoPath);
        if (!page || !PrintPage(job.dc, *page)) {
            state.SkipWithError("the page did not print");
            return;
        }
    }
}
void PhotoPageWarm(benchmark::State &state) {
    PhotoPageFromJpeg(state, false);
}
void PhotoPageCold(benchmark::State &state) {
    PhotoPageFromJpeg(state, true);
}

// Decoding as r42print decodes for the page: turned, at the size the page shows.
void PhotoDecoding(benchmark::State &state) {
    Setup &setup = Environment();
    Job job;  // only for the page size the driver tells
    if (!job.dc) {
        state.SkipWithError("the printer could not be set up");
        return;
    }
    for (auto _ : state) {
        r42print::Photo photo;
        std::string error;
        if (!photo.Open(setup.photoPath, error) ||
            !r42print::DecodeForPage(photo, job.Width(), job.Height(), r42print::Placement::Fit,
                                     error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(photo.bitmap());
    }
}

// The decoded photo, turned and drawn on the page as r42print does: a page without decoding.
// With `eighths` the photo is decoded at that size instead of the one r42print picks.
struct DecodedPhoto {
    r42print::Photo photo;
    bool ok = false;
    DecodedPhoto(LONG pageWidth, LONG pageHeight, unsigned eighths = 0) {
        std::string error;
        if (!photo.Open(Environment().photoPath, error))
            return;
        const r42print::PhotoSize shown = photo.size();
        const bool turn =
            r42print::TurnFitsBetter(shown.width, shown.height, pageWidth, pageHeight);
        ok = eighths ? photo.Decode(turn, error, eighths)
                     : r42print::DecodeForPage(photo, pageWidth, pageHeight,
                                               r42print::Placement::Fit, error);
        // The bitmap must be the size asked for, or the figures compare other work.
        const r42print::PhotoSize expected = photo.DecodedSize(turn, eighths ? eighths : 8);
        ok = ok &&
             (!eighths || (photo.width() == expected.width && photo.height() == expected.height));
    }
};

bool DrawDecoded(HDC dc, DecodedPhoto &decoded, LONG width, LONG height) {
    const r42print::PlacedPicture placed =
        r42print::PlacePhoto(decoded.photo, width, height, r42print::Placement::Fit);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, decoded.photo.bitmap());
    SetStretchBltMode(dc, HALFTONE);
    const RECT &d = placed.destination, &s = placed.source;
    const BOOL drawn = StretchBlt(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, memory,
                                  s.left, s.top, s.right - s.left, s.bottom - s.top, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    return drawn;
}

// libjpeg decodes at any eighth of the size; whether a smaller eighth is faster than the whole
// is measured here on the benchmark's photo (5/8 is the smallest that still covers its page),
// decoding alone and decoding with the page drawn from it.
void PhotoAtEighths(benchmark::State &state, unsigned eighths, bool withPage) {
    Job job;
    if (!job.dc) {
        state.SkipWithError("the printer could not be set up");
        return;
    }
    for (auto _ : state) {
        DecodedPhoto decoded(job.Width(), job.Height(), eighths);
        if (!decoded.ok) {
            state.SkipWithError("the photo could not be decoded at that size");
            return;
        }
        if (withPage &&
            (StartPage(job.dc) <= 0 || !DrawDecoded(job.dc, decoded, job.Width(), job.Height()) ||
             EndPage(job.dc) <= 0)) {
            state.SkipWithError("the page did not print");
            return;
        }
        benchmark::DoNotOptimize(decoded.photo.bitmap());
    }
}
std::string EighthsName(bool withPage, unsigned eighths) {
    return std::string(withPage ? "PhotoPageAt" : "PhotoDecodingAt") + std::to_string(eighths) +
           "Eighths";
}

void PhotoPageFrom(benchmark::State &state, unsigned eighths) {
    Job job;
    DecodedPhoto decoded(job.Width(), job.Height(), eighths);
    if (!job.dc || !decoded.ok) {
        state.SkipWithError("the printer or the photo could not be set up");
        return;
    }
    const ULONGLONG before = PortFileBytes();
    for (auto _ : state) {
        if (StartPage(job.dc) <= 0 || !DrawDecoded(job.dc, decoded, job.Width(), job.Height()) ||
            EndPage(job.dc) <= 0) {
            state.SkipWithError("the page did not print");
            return;
        }
    }
    // Every page's planes reached the port, but for what the port still gathers.
    if (PortFileBytes() + kPortGathers < before + state.iterations() * 3 * PlaneBytes(job))
        state.SkipWithError("the pages' planes did not reach the port");
}
// The page from the photo as r42print decodes it for the page, and from the photo decoded whole
// (the stretch from it then reads the whole photo).
void PhotoPageDecoded(benchmark::State &state) {
    PhotoPageFrom(state, 0);
}
void PhotoPageDecodedWhole(benchmark::State &state) {
    PhotoPageFrom(state, 8);
}

// The page as the band back end hands it to IPProc: the photo drawn on a page bitmap, its pixels
// red, green, blue. The bitmap's device context is compatible with the printer's, so a text
// page is measured and lettered at the printer's resolution as on the printer.
colorproctest::Band RenderedPage(HDC printer, LONG width, LONG height, bool photo) {
    colorproctest::Band band(width, height, 24);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP page = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(printer);
    HGDIOBJ previous = SelectObject(dc, page);
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    if (photo) {
        DecodedPhoto decoded(width, height);
        DrawDecoded(dc, decoded, width, height);
    } else if (std::unique_ptr<r42print::PageContent> text = OpenOne(Environment().textPath)) {
        std::string error;
        (void)text->Draw(dc, error);
    }
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
    for (LONG y = 0; y < height; ++y) {
        const BYTE *from = static_cast<BYTE *>(bits) + y * stride;
        BYTE *to = band.Pixel(0, y);
        for (LONG x = 0; x < width; ++x)
            to[3 * x] = from[3 * x + 2], to[3 * x + 1] = from[3 * x + 1],
                   to[3 * x + 2] = from[3 * x];
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(page);
    return band;
}

// colorproc.so loaded from a root of its own, as its tests load it; the jobs go on in ours.
colorproctest::ColorprocModule &Processor() {
    static auto *processor = [] {
        auto *module = new colorproctest::ColorprocModule;
        PlatformSetRoot(Environment().root.hostPath().c_str());
        return module;
    }();
    return *processor;
}

void IPProcOn(benchmark::State &state, bool photo) {
    Job job;  // only for the page size the driver tells
    if (!job.dc || !Processor().Loaded()) {
        state.SkipWithError("the printer or colorproc.so could not be set up");
        return;
    }
    const colorproctest::Band page = RenderedPage(job.dc, job.Width(), job.Height(), photo);
    const IP_PARAMS params = colorproctest::PlaneParams(job.Width(), job.Height());
    std::vector<BYTE> planes(IP_PLANE_BUFFER_BYTES);
    // Within a job, as the driver converts its pages (the job's context keeps the tables).
    const colorproctest::Job ipJob(Processor());
    IP_CONTROL control = ipJob.Control(page.control);
    DWORD bytes = 0;
    for (auto _ : state) {
        if (!Processor().ipProc(&control, const_cast<BYTE *>(page.bits.data()), planes.data(),
                                &bytes, &params)) {
            state.SkipWithError("IPProc did not separate the page");
            return;
        }
        benchmark::DoNotOptimize(planes.data());
    }
    // The page's drawing reached the first plane: it is not white.
    const BYTE *plane = planes.data() + IP_PLANE_HEADER_BYTES;
    if (std::all_of(plane, plane + PlaneBytes(job), [](BYTE b) { return b == 0xFF; }))
        state.SkipWithError("IPProc's planes are white");
}
void IPProcPhotoPage(benchmark::State &state) {
    IPProcOn(state, true);
}
void IPProcTextPage(benchmark::State &state) {
    IPProcOn(state, false);
}

// The output stage alone: the page's bytes written to a file of the root as the port writes
// them: the back end's pieces of 0x7FFF bytes gathered and written 512 KiB at a time.
void OutputOfAPage(benchmark::State &state) {
    const std::vector<BYTE> bytes(7096374, 0x80);
    const std::string path = Environment().root.Host("output.bin");
    std::vector<BYTE> gathered;
    gathered.reserve(kPortGathers);
    for (auto _ : state) {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        size_t written = 0;
        auto flush = [&] {
            written += static_cast<size_t>(
                std::max<ssize_t>(0, write(file, gathered.data(), gathered.size())));
            gathered.clear();
        };
        for (size_t at = 0; at < bytes.size(); at += 0x7FFF) {
            const size_t piece = std::min<size_t>(0x7FFF, bytes.size() - at);
            if (gathered.size() + piece > kPortGathers)
                flush();
            gathered.insert(gathered.end(), bytes.data() + at, bytes.data() + at + piece);
        }
        flush();
        close(file);
        if (file < 0 || written != bytes.size()) {
            state.SkipWithError("the page's bytes were not written");
            return;
        }
    }
}

// ---- The ten-page document: two photos and eight text pages ------------------------------------
void TenPageDocument(benchmark::State &state) {
    Setup &setup = Environment();
    for (auto _ : state) {
        ULONGLONG sheetBytes = 0;
        {
            Job job;
            if (!job.dc) {
                state.SkipWithError("the printer could not be set up");
                return;
            }
            sheetBytes = 3 * PlaneBytes(job);
            for (int page = 0; page < 10; ++page) {
                std::unique_ptr<r42print::PageContent> content =
                    OpenOne(page % 5 == 0 ? setup.photoPath : setup.textPath);
                if (!content || !PrintPage(job.dc, *content)) {
                    state.SkipWithError("a page did not print");
                    return;
                }
            }
        }
        // The ended job left its ten sheets at the port.
        if (PortFileBytes() < 10 * sheetBytes) {
            state.SkipWithError("the document's sheets did not reach the port");
            return;
        }
    }
}

}  // namespace

BENCHMARK(PhotoPageWarm)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(PhotoPageCold)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(PhotoDecoding)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(PhotoPageDecoded)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(PhotoPageDecodedWhole)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(IPProcPhotoPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(IPProcTextPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(OutputOfAPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(TenPageDocument)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

int main(int argc, char **argv) {
    if (argc == 5 && !std::strcmp(argv[1], "--write-jpeg")) {
        std::ofstream(argv[2], std::ios::binary)
            << PhotoJpeg(std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    // One core, as the targets are stated: IPProc's parts and everything else share it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof one, &one);
    for (unsigned eighths = 4; eighths <= 8; ++eighths)
        for (bool withPage : {false, true})
            benchmark::RegisterBenchmark(EighthsName(withPage, eighths).c_str(),
                                         [eighths, withPage](benchmark::State &state) {
                                             PhotoAtEighths(state, eighths, withPage);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime();
    benchsupport::InitializeInterleaved(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &s = reporter.cpuSeconds;
    // The median repetition of each; -1 for a benchmark that did not run.
    auto summary = [&](const char *name) {
        auto found = s.find(name);
        return found == s.end() || found->second.empty()
                   ? benchsupport::MinimumAndMedian{-1.0, -1.0}
                   : benchsupport::Summarise(found->second);
    };
    auto at = [&](const char *name) { return summary(name).median; };
    auto fastest = [&](const char *name) { return summary(name).minimum; };
    const double page = at("PhotoPageWarm"), decoding = at("PhotoDecoding"),
                 decoded = at("PhotoPageDecoded"), ipproc = at("IPProcPhotoPage"),
                 text = at("IPProcTextPage"), output = at("OutputOfAPage"),
                 document = at("TenPageDocument");
    // The reporter keeps CPU times in the benchmarks' unit, milliseconds; medians of the
    // interleaved repetitions.
    if (page > 0 && decoding > 0 && decoded > 0 && ipproc > 0 && output > 0) {
        std::printf("\nPhoto page, %d x %d JPEG to the port: %.1f ms warm, %.1f ms cold\n",
                    kPhotoWidth, kPhotoHeight, page, at("PhotoPageCold"));
        // The stages of one page: decoding, then the page from the decoded photo, of which
        // image processing and output are measured alone and the rest is the host's recording
        // and replay, the engine's drawing and the band editing.
        const double whole = decoding + decoded;
        const double rest = std::max(0.0, decoded - ipproc - output);
        std::printf(
            "  share of each stage: decoding %.0f %%, drawing and band editing %.0f %%, "
            "image processing %.0f %%, output %.0f %%\n",
            100 * decoding / whole, 100 * rest / whole, 100 * ipproc / whole, 100 * output / whole);
        std::printf("%-58s min %6.3f  median %6.3f  (target <= 1.30: %s)\n",
                    "photo page without decoding / IPProc on the page",
                    fastest("PhotoPageDecoded") / fastest("IPProcPhotoPage"), decoded / ipproc,
                    decoded / ipproc <= 1.3 ? "met" : "missed");
        if (at("PhotoPageDecodedWhole") > 0)
            std::printf("%-58s min %6.3f  median %6.3f\n",
                        "  the same from the photo decoded whole / IPProc",
                        fastest("PhotoPageDecodedWhole") / fastest("IPProcPhotoPage"),
                        at("PhotoPageDecodedWhole") / ipproc);
    }
    if (document > 0 && ipproc > 0 && text > 0 && decoding > 0) {
        const double pagesIPProc = 2 * ipproc + 8 * text;
        const double withoutDecoding = document - 2 * decoding;
        std::printf("Ten-page document (2 photos, 8 text pages): %.1f ms a page\n", document / 10);
        // The same stages over the document: its two decodings, its ten pages' image processing
        // and output measured alone, and the rest (recording, replay, drawing, band editing).
        if (output > 0) {
            const double rest = std::max(0.0, document - 2 * decoding - pagesIPProc - 10 * output);
            std::printf(
                "  share of each stage: decoding %.0f %%, drawing and band editing %.0f %%, "
                "image processing %.0f %%, output %.0f %%\n",
                100 * 2 * decoding / document, 100 * rest / document, 100 * pagesIPProc / document,
                100 * 10 * output / document);
        }
        const double fastestPages = 2 * fastest("IPProcPhotoPage") + 8 * fastest("IPProcTextPage");
        std::printf("%-58s min %6.3f  median %6.3f  (target <= 2.00: %s)\n",
                    "ten-page document / IPProc on its pages",
                    fastest("TenPageDocument") / fastestPages, document / pagesIPProc,
                    document / pagesIPProc <= 2.0 ? "met" : "missed");
        std::printf("%-58s min %6.3f  median %6.3f  (target <= 2.00: %s)\n",
                    "the same without its two JPEG decodings",
                    (fastest("TenPageDocument") - 2 * fastest("PhotoDecoding")) / fastestPages,
                    withoutDecoding / pagesIPProc,
                    withoutDecoding / pagesIPProc <= 2.0 ? "met" : "missed");
    }
    // Below 1 a scaled decoding pays; the page figures include the stretch from it.
    std::printf("JPEG decoded at k eighths of its size, against decoding it whole:\n");
    for (unsigned eighths = 4; eighths < 8; ++eighths)
        for (bool withPage : {false, true}) {
            const std::string ours = EighthsName(withPage, eighths),
                              whole = EighthsName(withPage, 8);
            if (at(ours.c_str()) > 0 && at(whole.c_str()) > 0)
                std::printf("%-58s min %6.3f  median %6.3f\n", ours.c_str(),
                            fastest(ours.c_str()) / fastest(whole.c_str()),
                            at(ours.c_str()) / at(whole.c_str()));
        }
    benchmark::Shutdown();
    return 0;
}
