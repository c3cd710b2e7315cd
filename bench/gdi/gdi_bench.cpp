// What the driver's watermark asks of user-mode GDI for every band, on the installed R-42
// driver in a fresh platform root, while a device context of the printing job stays open:
// - a printer device context and a memory context made for it, used as the watermark uses
//   them (no document, nothing the driver must answer), against the same with one
//   GetDeviceCaps, which enables the driver's PDEV and surface as an eager CreateDCW would;
// - the watermark's mask of a band: 72-point text at 310 dpi turned by 45 degrees, drawn into
//   a 1-bit bitmap and read back with GetDIBits, against FreeType loading and rendering the
//   same glyphs into the same mask alone (one thread).
// All runs are warm: the font service keeps the glyph images it rendered once, which FreeType
// alone renders again every time, and the spooler's and the driver's files stay in the page
// cache.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "font_file.h"
#include "installer.h"
#include "platform/gdi.h"
#include "platform_root.h"
#include "ratio_reporter.h"

namespace {

constexpr char16_t kPrinter[] = u"KESTRON R-42";
constexpr char16_t kText[] = u"SAMPLE";
constexpr LONG kDpi = 310, kBandWidth = 1800, kBandLines = 512, kAngle = 45;
constexpr LONG kRowBytes = ((kBandWidth + 7) / 8 + 3) / 4 * 4;

// The installed printer, with a device context of its own kept open as the printing job's is
// while the watermark runs: the driver module stays loaded.
struct Setup {
    testsupport::PlatformRoot root;
    bool ready = false;
    HDC job = nullptr;
    Setup() {
        installer::Options options;
        options.packageDirectory = testsupport::OutputDir();
        installer::Report report;
        ready = installer::InstallPrinter(options, report) &&
                (job = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr)) != nullptr &&
                GetDeviceCaps(job, HORZRES) > 0;
    }
};

Setup &Environment() {
    static Setup *setup = new Setup;
    return *setup;
}

void PrinterContexts(benchmark::State &state, bool askTheDriver) {
    if (!Environment().ready) {
        state.SkipWithError("the printer could not be installed");
        return;
    }
    for (auto _ : state) {
        HDC printer = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        HDC memory = CreateCompatibleDC(printer);
        if (askTheDriver && GetDeviceCaps(printer, HORZRES) <= 0)
            state.SkipWithError("the driver gave no page width");
        if (!printer || !memory || !DeleteDC(memory) || !DeleteDC(printer)) {
            state.SkipWithError("no device context");
            return;
        }
    }
}

void InformationContext(benchmark::State &state) {
    PrinterContexts(state, false);
}

void EnabledContext(benchmark::State &state) {
    PrinterContexts(state, true);
}

long InkBits(const std::vector<BYTE> &mask) {
    long n = 0;
    for (BYTE byte : mask)
        n += __builtin_popcount(byte);
    return n;
}

// The watermark's mask of one band, as the driver makes it.
void WatermarkMask(benchmark::State &state) {
    if (!Environment().ready) {
        state.SkipWithError("the printer could not be installed");
        return;
    }
    std::vector<BYTE> mask(static_cast<size_t>(kRowBytes) * kBandLines);
    long ink = 0;
    for (auto _ : state) {
        HDC printer = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        HDC memory = CreateCompatibleDC(printer);
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[2];
        } info = {{sizeof(BITMAPINFOHEADER), 8 * kRowBytes, -kBandLines, 1, 1, BI_RGB, 0, kDpi,
                   kDpi, 0, 0},
                  {{0, 0, 0, 0}, {255, 255, 255, 0}}};
        HBITMAP bitmap = CreateDIBitmap(memory, &info.header, 0, nullptr, nullptr, 0);
        LOGFONTW logical{};
        logical.lfHeight = 72 * kDpi / 72;
        logical.lfEscapement = kAngle * 10;
        logical.lfWeight = FW_BOLD;
        HFONT font = CreateFontIndirectW(&logical);
        HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
        HGDIOBJ previousFont = SelectObject(memory, font);
        SetTextColor(memory, RGB(255, 255, 255));
        SetBkColor(memory, RGB(0, 0, 0));
        SetTextAlign(memory, TA_BOTTOM | TA_CENTER);
        SetBkMode(memory, TRANSPARENT);
        SIZE extent{};
        GetTextExtentPoint32W(memory, kText, 6, &extent);
        const RECT band{0, 0, kBandWidth, kBandLines};
        ExtTextOutW(memory, kBandWidth / 2, kBandLines / 2 + extent.cy / 2, ETO_CLIPPED, &band,
                    kText, 6, nullptr);
        SelectObject(memory, previousFont);
        DeleteObject(font);
        std::memset(mask.data(), 0, mask.size());
        const INT lines = GetDIBits(memory, bitmap, 0, kBandLines, mask.data(),
                                    reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS);
        SelectObject(memory, previousBitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
        DeleteDC(printer);
        ink = InkBits(mask);
        if (lines != kBandLines || ink == 0) {
            state.SkipWithError("no mask");
            return;
        }
    }
    state.counters["ink"] = static_cast<double>(ink);
}

// FreeType alone: the same glyphs loaded, turned and rendered into the same mask.
void FreeTypeMask(benchmark::State &state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    if (FT_New_Face(library, testsupport::FontFile("DejaVu Sans:bold").c_str(), 0, &face) != 0) {
        state.SkipWithError("no face");
        FT_Done_FreeType(library);
        return;
    }
    // The em of a 310-pixel cell, as GDI sizes a positive height.
    const double em = 310.0 * face->units_per_EM / (face->ascender - face->descender);
    FT_Set_Char_Size(face, std::lround(em * 64), std::lround(em * 64), 72, 72);
    const double a = kAngle * M_PI / 180.0;
    FT_Matrix matrix{std::lround(std::cos(a) * 65536), std::lround(-std::sin(a) * 65536),
                     std::lround(std::sin(a) * 65536), std::lround(std::cos(a) * 65536)};
    FT_Set_Transform(face, &matrix, nullptr);
    std::vector<BYTE> mask(static_cast<size_t>(kRowBytes) * kBandLines);
    long ink = 0;
    for (auto _ : state) {
        std::memset(mask.data(), 0, mask.size());
        double penX = kBandWidth / 2 - 500, penY = kBandLines / 2 + 350;
        for (const char16_t *c = kText; *c; ++c) {
            FT_Load_Char(face, *c, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
            const FT_Bitmap &b = face->glyph->bitmap;
            const LONG left = std::lround(penX) + face->glyph->bitmap_left;
            const LONG top = std::lround(penY) - face->glyph->bitmap_top;
            for (unsigned row = 0; row < b.rows; ++row) {
                const LONG y = top + static_cast<LONG>(row);
                if (y < 0 || y >= kBandLines)
                    continue;
                for (unsigned col = 0; col < b.width; ++col) {
                    const LONG x = left + static_cast<LONG>(col);
                    if (x >= 0 && x < kBandWidth &&
                        ((b.buffer[row * b.pitch + col / 8] >> (7 - col % 8)) & 1))
                        mask[y * kRowBytes + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                }
            }
            penX += face->glyph->advance.x / 64.0;
            penY -= face->glyph->advance.y / 64.0;
        }
        ink = InkBits(mask);
        if (ink == 0) {
            state.SkipWithError("no mask");
            break;
        }
    }
    state.counters["ink"] = static_cast<double>(ink);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace

BENCHMARK(InformationContext)->Unit(benchmark::kMicrosecond);
BENCHMARK(EnabledContext)->Unit(benchmark::kMicrosecond);
BENCHMARK(WatermarkMask)->Unit(benchmark::kMicrosecond);
BENCHMARK(FreeTypeMask)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    benchsupport::InitializeInterleaved(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    benchsupport::PrintRatio(reporter, "printer device context for a band / enabled one",
                             "InformationContext", "EnabledContext", 0);
    benchsupport::PrintRatio(reporter, "watermark mask of a band / FreeType alone", "WatermarkMask",
                             "FreeTypeMask", 0);
    benchmark::Shutdown();
    return 0;
}
