// Fuzz target: any bytes as a photo file given to r42print. The file is opened as r42print
// opens the files it is given, and each page it makes is drawn onto a memory device context of
// a small bitmap, so the photo is decoded, turned and placed as for a printed page. The last
// byte chooses fit or fill and the page's shape.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fontconfig_leaks.h"
#include "fuzz_root.h"
#include "page_content.h"
#include "photo.h"
#include "platform/gdi.h"

namespace {

// Larger photos are only opened, not decoded: decoding millions of pixels is right for a
// camera's photo but takes far longer than a fuzzing run should, and adds no other paths.
constexpr long long kLargestDecodedPixels = 1 << 16;

// A memory device context holding a w x h 24-bit bitmap: a small page.
struct Page {
    Page(LONG width, LONG height) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void *bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        if (!bitmap || !dc)
            std::abort();
        previous = SelectObject(dc, bitmap);
    }
    ~Page() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ previous;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t control = data[size - 1];
    const std::string path = FuzzRoot() + "/photo";
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size - 1, file);
        std::fclose(file);
    }
    {
        r42print::Photo photo;
        std::string error;
        if (photo.Open(path, error)) {
            const r42print::PhotoSize shown = photo.size();
            if (shown.width <= 0 || shown.height <= 0)
                std::abort();  // an opened photo has a size
            if (static_cast<long long>(shown.width) * shown.height > kLargestDecodedPixels)
                return 0;
        } else if (error.empty()) {
            std::abort();  // a refusal says why
        }
    }
    const auto placement = control & 1 ? r42print::Placement::Fill : r42print::Placement::Fit;
    r42print::Pages pages;
    std::string error;
    if (!r42print::OpenPageFile(path, placement, pages, error)) {
        if (error.empty() || !pages.empty())
            std::abort();
        return 0;
    }
    // Portrait, landscape or square, so photos are turned or not.
    const LONG width = 8 + (control >> 1) % 4 * 16, height = 8 + (control >> 3) % 4 * 16;
    Page page(width, height);
    for (const auto &content : pages) {
        std::string drawError;
        if (!content->Draw(page.dc, drawError) && drawError.empty())
            std::abort();
    }
    return 0;
}
