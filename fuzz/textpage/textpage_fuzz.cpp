// Fuzz target: any bytes as a text page file. The pages are read and checked as r42print reads
// them before a job, then each page is drawn onto a memory device context of a small bitmap at
// a printer's resolution, so every command a checked page holds is run through the GDI.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fontconfig_leaks.h"
#include "fuzz_root.h"
#include "page_content.h"
#include "platform/gdi.h"

namespace {

constexpr double kWidestDrawnPen = 30;  // millimetres

// Whether the checked page file sets a pen wider than the fuzzer draws.
bool HasWidePen(const uint8_t *data, size_t size) {
    std::istringstream lines(std::string(reinterpret_cast<const char *>(data), size));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string command;
        double width = 0;
        if (words >> command && command == "pen" && words >> width && width > kWidestDrawnPen)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = FuzzRoot() + "/page.txt";
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        if (size)  // the replay hands an empty input over without data
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    r42print::Pages pages;
    std::string error;
    if (!r42print::OpenTextPages(path, pages, error)) {
        if (!pages.empty())
            std::abort();  // a refused file adds no page
        return 0;
    }
    if (!error.empty() || pages.empty())
        std::abort();  // an accepted file has a page at least and no reason to refuse it
    if (HasWidePen(data, size))
        return 0;

    // A page of 40 x 30 dots: the commands' millimetres become dots at the memory context's
    // resolution, and what lies beyond the bitmap is clipped.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, -30, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!bitmap || !dc)
        std::abort();
    HGDIOBJ previous = SelectObject(dc, bitmap);
    for (const auto &page : pages) {
        std::string drawError;
        if (!page->Draw(dc, drawError) && drawError.empty())
            std::abort();
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return 0;
}
