// JPEG pictures made from RGB pixels, for the tests and benchmarks that print or decode photos.
#pragma once

#include <vector>

#include "platform/types.h"

namespace testsupport {

// Compresses `height` rows of `width` RGB pixels (3 bytes each, rows packed, top row first) at
// the given quality, with an APP1 marker (EXIF data) when `app1` is not empty; empty when
// libjpeg fails.
std::vector<BYTE> EncodeJpeg(const BYTE *rgb, int width, int height, int quality,
                             const std::vector<BYTE> &app1 = {});

// The EXIF data of an APP1 marker that gives only an orientation (1 to 8): "Exif", a
// little-endian TIFF header and one IFD entry, tag 0x0112.
std::vector<BYTE> ExifOrientation(int orientation);

}  // namespace testsupport
