// What the drawing suites of the DDI share: locked bitmaps that release themselves and
// pictures encoded with libpng and libjpeg.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <png.h>

#include "jpeg_encoder.h"
#include "platform/ddi.h"

namespace ddidrawing {

// A locked bitmap that releases itself.
struct Bitmap {
    // With no bits passed in, EngCreateBitmap allocates the pixels; flags of 0 give a bottom-up
    // bitmap.
    Bitmap(LONG width, LONG height, ULONG format, FLONG flags = BMF_TOPDOWN) {
        handle = EngCreateBitmap({width, height}, 0, format, flags, nullptr);
        surface = EngLockSurface(handle);
    }
    // For PNG and JPEG the third argument holds the byte count of the picture instead of a row
    // width. The bitmap is given the vector's own storage, so keep the vector alive and unresized
    // meanwhile.
    Bitmap(LONG width, LONG height, ULONG format, std::vector<BYTE> &picture) {
        handle = EngCreateBitmap({width, height}, static_cast<LONG>(picture.size()), format, 0,
                                 picture.data());
        surface = EngLockSurface(handle);
    }
    // The surface must be unlocked before its handle is deleted.
    ~Bitmap() {
        EngUnlockSurface(surface);
        EngDeleteSurface(handle);
    }
    // Row 0 is the top row in both orders, because lDelta is negative for a bottom-up bitmap.
    BYTE *Row(LONG y) const { return static_cast<BYTE *>(surface->pvScan0) + y * surface->lDelta; }
    // Fills the padding at the row ends as well.
    void Randomise(std::mt19937 &random) const {
        BYTE *bits = static_cast<BYTE *>(surface->pvBits);
        for (ULONG i = 0; i < surface->cjBits; ++i)
            bits[i] = static_cast<BYTE>(random());
    }
    // Copies in memory order, padding included, so a bottom-up bitmap starts with its last row.
    std::vector<BYTE> Bytes() const {
        BYTE *bits = static_cast<BYTE *>(surface->pvBits);
        return std::vector<BYTE>(bits, bits + surface->cjBits);
    }
    HSURF handle;
    SURFOBJ *surface;
};

inline std::vector<BYTE> EncodePng(const std::vector<BYTE> &bgr, int width, int height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    // Without a buffer libpng only reports the size needed; the second call writes.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, bgr.data(), 0, nullptr));
    std::vector<BYTE> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, bgr.data(), 0, nullptr));
    // Cuts the buffer to the length actually written.
    out.resize(size);
    return out;
}

inline std::vector<BYTE> EncodeJpeg(const std::vector<BYTE> &rgb, int width, int height) {
    return testsupport::EncodeJpeg(rgb.data(), width, height, 95);
}

}  // namespace ddidrawing
