// Fuzz target: any bytes as a bitmap, read by the platform's loaders as a program reads its
// pictures. The first byte chooses the way in: a .bmp file in the platform root
// (LoadImageW(IMAGE_BITMAP, LR_LOADFROMFILE)) or a bitmap resource of this program
// (LoadBitmapW), and the size LoadImageW is asked to stretch it to. A loaded bitmap is checked
// against its header, drawn onto a small memory device context and read back with GetDIBits,
// so the GDI reads the pixels in the picture's own format.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_root.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "resource/resource_table.h"

namespace {

constexpr size_t kLargestResource = 1 << 16;

// The program's resource table, as r42rc lays one out, holding one bitmap (RT_BITMAP 1) whose
// bytes and size each run sets. The platform checks the table once, at its first lookup: the
// declared size covers the largest resource, so every size set later stays inside it.
struct ResourceBlob {
    platform::resource_table::Header header;
    platform::resource_table::Entry entry;
    alignas(4) uint8_t data[kLargestResource];
};

}  // namespace

extern "C" {
__attribute__((visibility("default")))
ResourceBlob r42_resource_table = {{{'R', '4', '2', 'R', 'S', 'R', 'C', '1'},
                                    sizeof(ResourceBlob),
                                    1,
                                    offsetof(ResourceBlob, data),
                                    0},
                                   {2, 1, 0x0409, 0, offsetof(ResourceBlob, data), 0},
                                   {}};
}

namespace {

void Check(bool promise) {
    if (!promise)
        std::abort();
}

// The sizes LoadImageW is asked for: 0 keeps the picture's own.
constexpr INT kSizes[] = {0, 1, 5, 17};

// The pixels of a bitmap loaded at its own size are the pixels of the file, byte for byte.
void CheckPixels(const DIBSECTION &section, const uint8_t *bits, size_t available) {
    const size_t stride = static_cast<size_t>(section.dsBm.bmWidthBytes);
    const size_t bytes = stride * static_cast<size_t>(section.dsBm.bmHeight);
    Check(section.dsBm.bmBits != nullptr && bytes <= available &&
          std::memcmp(section.dsBm.bmBits, bits, bytes) == 0);
}

// Draws the bitmap stretched and copied onto a 16 x 16 page and reads it back as 24 bits.
void DrawAndReadBack(HBITMAP bitmap, const DIBSECTION &section) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *pageBits = nullptr;
    HBITMAP page = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pageBits, nullptr, 0);
    HDC to = CreateCompatibleDC(nullptr), from = CreateCompatibleDC(nullptr);
    Check(page && to && from);
    HGDIOBJ oldTo = SelectObject(to, page), oldFrom = SelectObject(from, bitmap);
    const LONG width = section.dsBm.bmWidth, height = section.dsBm.bmHeight;
    SetStretchBltMode(to, HALFTONE);
    Check(StretchBlt(to, 0, 0, 16, 8, from, 0, 0, width, height, SRCCOPY));
    SetStretchBltMode(to, COLORONCOLOR);
    Check(StretchBlt(to, 0, 8, 16, 8, from, 0, 0, width, height, SRCCOPY));
    Check(BitBlt(to, 4, 4, 8, 8, from, 0, 0, SRCINVERT));
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);

    // Read back: the rows asked for and not one byte more.
    constexpr uint8_t kGuard = 0xA5;
    const LONG rows = std::min<LONG>(height, 4);
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> read(stride * static_cast<size_t>(rows) + 64, kGuard);
    BITMAPINFO readInfo{};
    readInfo.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    Check(GetDIBits(to, bitmap, 0, static_cast<UINT>(rows), read.data(), &readInfo,
                    DIB_RGB_COLORS) == rows);
    Check(std::all_of(read.end() - 64, read.end(), [](uint8_t value) { return value == kGuard; }));
    DeleteDC(to);
    DeleteObject(page);
}

HBITMAP LoadFromFile(const uint8_t *data, size_t size, INT width, INT height) {
    const std::string path = FuzzRoot() + "/picture.bmp";
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return static_cast<HBITMAP>(
        LoadImageW(nullptr, u"C:\\picture.bmp", IMAGE_BITMAP, width, height, LR_LOADFROMFILE));
}

HBITMAP LoadFromResource(const uint8_t *data, size_t size, INT width, INT height) {
    size = std::min(size, kLargestResource);
    std::memcpy(r42_resource_table.data, data, size);
    r42_resource_table.entry.size = static_cast<uint32_t>(size);
    if (width == 0 && height == 0)
        return LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    return static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_BITMAP, width, height, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const bool fromFile = !(control & 1);
    const INT width = kSizes[(control >> 1) & 3], height = kSizes[(control >> 3) & 3];
    const uint8_t *picture = data + 1;
    const size_t pictureSize = size - 1;
    HBITMAP bitmap = fromFile ? LoadFromFile(picture, pictureSize, width, height)
                              : LoadFromResource(picture, pictureSize, width, height);
    if (!bitmap)
        return 0;

    // A loaded picture has the header's size, or the size asked for.
    const size_t fileHeader = fromFile ? sizeof(BITMAPFILEHEADER) : 0;
    Check(pictureSize >= fileHeader + sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    std::memcpy(&header, picture + fileHeader, sizeof header);
    DIBSECTION section{};
    Check(GetObjectW(bitmap, sizeof section, &section) == sizeof section);
    const LONG headerHeight = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    Check(section.dsBm.bmWidth == (width ? width : header.biWidth) &&
          section.dsBm.bmHeight == (height ? height : headerHeight));
    if (fromFile && width == 0 && height == 0) {
        BITMAPFILEHEADER file;
        std::memcpy(&file, picture, sizeof file);
        // Pixels at offset 14 lie inside the header: the reader takes them from behind its table.
        if (file.bfOffBits > sizeof file)
            CheckPixels(section, picture + file.bfOffBits, pictureSize - file.bfOffBits);
    }
    DrawAndReadBack(bitmap, section);
    DeleteObject(bitmap);
    return 0;
}
