// Pictures from resources and files: LoadBitmapW, and LoadImageW for bitmaps (icons in
// icons.cpp).
//
// A bitmap resource is a packed device-independent bitmap (header, colour table, pixels), a
// bitmap file the same behind its 14-byte file header. Both are checked whole before a pixel is
// copied, since the file may come from anywhere: the header's sizes must describe exactly what
// is there. The result is a DIB section of the picture's own format, so nothing is lost for a
// program that reads it back.
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "resource/images.h"
#include "resource/lookup.h"

namespace platform {
namespace {

// Bitmap files larger than this are refused: no picture of the package comes near it.
constexpr DWORD kLargestPictureFile = 64u << 20;

}  // namespace

bool ReadPackedDib(const BYTE *data, size_t size, size_t bitsOffset, PackedDib &dib) {
    if (size < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, data, sizeof header);
    const WORD bits = header.biBitCount;
    const bool knownDepth =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool bitFields = header.biCompression == BI_BITFIELDS;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size || !knownDepth ||
        header.biPlanes != 1 || header.biWidth <= 0 || header.biWidth > 0x8000 ||
        header.biHeight == 0 || header.biHeight < -0x8000 || header.biHeight > 0x8000 ||
        (header.biCompression != BI_RGB && !bitFields) || (bitFields && bits != 16 && bits != 32)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    // The colour table follows the header; bit-field masks lie at offset 40 both behind a
    // 40-byte header and inside the larger ones.
    size_t tableBytes = 0;
    if (bits <= 8) {
        const DWORD largest = 1u << bits;
        tableBytes =
            size_t(header.biClrUsed && header.biClrUsed < largest ? header.biClrUsed : largest) *
            sizeof(RGBQUAD);
    } else if (bitFields) {
        tableBytes = 3 * sizeof(DWORD);
    }
    const size_t tableStart = bitFields ? sizeof(BITMAPINFOHEADER) : header.biSize;
    const size_t infoBytes = bitFields && header.biSize > sizeof(BITMAPINFOHEADER)
                                 ? header.biSize
                                 : header.biSize + tableBytes;
    const size_t height = size_t(header.biHeight < 0 ? -header.biHeight : header.biHeight);
    const size_t stride = (size_t(header.biWidth) * bits + 31) / 32 * 4;
    if (bitsOffset == 0)
        bitsOffset = infoBytes;
    if ((bitFields && header.biSize > sizeof(BITMAPINFOHEADER) && header.biSize < 52) ||
        infoBytes > size || bitsOffset < infoBytes || bitsOffset > size ||
        (size - bitsOffset) / stride < height) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    // What the DIB section is made from: a plain 40-byte header and its table.
    header.biSize = sizeof(BITMAPINFOHEADER);
    dib.info.resize(sizeof header + tableBytes);
    std::memcpy(dib.info.data(), &header, sizeof header);
    std::memcpy(dib.info.data() + sizeof header, data + tableStart, tableBytes);
    dib.bits = data + bitsOffset;
    dib.bitsSize = stride * height;
    return true;
}

HBITMAP BitmapFromDib(const PackedDib &dib) {
    void *bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(dib.info.data()),
                         DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    std::memcpy(bits, dib.bits, dib.bitsSize);
    return bitmap;
}

bool ReadWholeFile(LPCWSTR path, std::vector<BYTE> &bytes) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kLargestPictureFile;
    DWORD read = 0;
    if (ok) {
        bytes.resize(size);
        ok = size == 0 || (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size);
    }
    if (!ok)
        SetLastError(ERROR_INVALID_DATA);
    CloseHandle(file);
    return ok;
}

namespace {

HBITMAP BitmapFromFile(LPCWSTR path) {
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, bytes))
        return nullptr;
    BITMAPFILEHEADER fileHeader;
    if (bytes.size() < sizeof fileHeader) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    std::memcpy(&fileHeader, bytes.data(), sizeof fileHeader);
    PackedDib dib;
    if (fileHeader.bfType != 0x4D42 || fileHeader.bfOffBits < sizeof fileHeader ||
        !ReadPackedDib(bytes.data() + sizeof fileHeader, bytes.size() - sizeof fileHeader,
                       fileHeader.bfOffBits - sizeof fileHeader, dib)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return BitmapFromDib(dib);
}

HBITMAP BitmapFromResource(HINSTANCE instance, LPCWSTR name) {
    const BYTE *data = nullptr;
    DWORD size = 0;
    PackedDib dib;
    if (!FindResourceData(instance, RT_BITMAP, name, data, size) ||
        !ReadPackedDib(data, size, 0, dib))
        return nullptr;
    return BitmapFromDib(dib);
}

// A bitmap of the asked size, drawn from the loaded one; the loaded one is released.
HBITMAP Resized(HBITMAP source, INT width, INT height) {
    DIBSECTION section;
    if (GetObjectW(source, sizeof section, &section) != sizeof section)
        return source;
    const LONG sourceWidth = section.dsBm.bmWidth, sourceHeight = section.dsBm.bmHeight;
    if ((width == 0 || width == sourceWidth) && (height == 0 || height == sourceHeight))
        return source;
    BITMAPINFOHEADER header = section.dsBmih;
    header.biWidth = width ? width : sourceWidth;
    header.biHeight = height ? height : sourceHeight;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biClrUsed = 0;
    header.biSizeImage = 0;
    BITMAPINFO info{};
    info.bmiHeader = header;
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
    bool ok = target && from && to;
    if (ok) {
        HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, target);
        SetStretchBltMode(to, COLORONCOLOR);
        ok = StretchBlt(to, 0, 0, header.biWidth, header.biHeight, from, 0, 0, sourceWidth,
                        sourceHeight, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    if (from)
        DeleteDC(from);
    if (to)
        DeleteDC(to);
    if (!ok) {
        if (target)
            DeleteObject(target);
        return source;
    }
    DeleteObject(source);
    return target;
}

}  // namespace

HBITMAP LoadBitmapImage(HINSTANCE instance, LPCWSTR name, INT width, INT height, UINT flags) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((flags & LR_LOADFROMFILE) && IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP bitmap =
        (flags & LR_LOADFROMFILE) ? BitmapFromFile(name) : BitmapFromResource(instance, name);
    if (!bitmap || width < 0 || height < 0)
        return bitmap;
    return Resized(bitmap, width, height);
}

}  // namespace platform

extern "C" {

PLATFORM_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    return platform::LoadBitmapImage(instance, name, 0, 0, 0);
}

PLATFORM_API HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, INT width, INT height,
                               UINT flags) {
    switch (type) {
        case IMAGE_BITMAP:
            return platform::LoadBitmapImage(instance, name, width, height, flags);
        case IMAGE_ICON:
            return platform::LoadIconImage(instance, name, width, height, flags);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

}  // extern "C"
