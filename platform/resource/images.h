// Pictures of resources and files, shared by the bitmap and icon loaders.
#pragma once

#include <vector>

#include "platform/gdi.h"

namespace platform {

// A packed device-independent bitmap, checked: `info` is a 40-byte header with its colour table
// or masks, `bits` the pixels inside the caller's data.
struct PackedDib {
    std::vector<BYTE> info;
    const BYTE *bits = nullptr;
    size_t bitsSize = 0;
};

// Reads the header, table and pixels of `size` bytes, the pixels at `bitsOffset` (0: right
// behind the table); false (ERROR_INVALID_DATA) when the sizes do not describe the bytes.
bool ReadPackedDib(const BYTE *data, size_t size, size_t bitsOffset, PackedDib &dib);
// A DIB section of the picture's own format with its pixels.
HBITMAP BitmapFromDib(const PackedDib &dib);
// A whole file inside the platform root, through the platform's file functions.
bool ReadWholeFile(LPCWSTR path, std::vector<BYTE> &bytes);
// A bitmap from a resource or (LR_LOADFROMFILE) a .bmp file, stretched to width x height when
// they are given.
HBITMAP LoadBitmapImage(HINSTANCE instance, LPCWSTR name, INT width, INT height, UINT flags);
// An icon from a group icon resource or (LR_LOADFROMFILE) an .ico file, as LoadImageW loads it.
HICON LoadIconImage(HINSTANCE instance, LPCWSTR name, INT width, INT height, UINT flags);

}  // namespace platform
