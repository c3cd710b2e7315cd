// What the engine suites share: a context with an associated band of either kind, bitmaps
// that release themselves, and the rules the engine must follow, written out plainly.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace enginetest {

// The ROP3 rule itself: result bit = bit (4 P + 2 S + D) of the code.
inline BYTE RopRule(BYTE code, BYTE p, BYTE s, BYTE d) {
    BYTE result = 0;
    for (int bit = 0; bit < 8; ++bit) {
        int index = 4 * ((p >> bit) & 1) + 2 * ((s >> bit) & 1) + ((d >> bit) & 1);
        result |= static_cast<BYTE>(((code >> index) & 1) << bit);
    }
    return result;
}

// Grey of a colour: 30 % red, 59 % green, 11 % blue, each rounded down, and the green of 254
// and 255 one higher so that white stays 255.
inline BYTE Grey(BYTE red, BYTE green, BYTE blue) {
    return static_cast<BYTE>(red * 30 / 100 + green * 59 / 100 + blue * 11 / 100 +
                             (green >= 254 ? 1 : 0));
}

// A 16-bit pixel with 5 bits of red (bits 11-15), 6 of green (5-10) and 5 of blue (0-4) as a
// colour value with red in bits 0-7: each field scaled to 0-255 as field x 255 / its maximum,
// rounded to the nearest (so 31 and 63 become 255, 16 of 31 becomes 132).
inline ULONG Colour565(ULONG pixel) {
    ULONG red = (pixel >> 11) & 31, green = (pixel >> 5) & 63, blue = pixel & 31;
    return (red * 255 + 15) / 31 | ((green * 255 + 31) / 63) << 8 | ((blue * 255 + 15) / 31) << 16;
}

struct Bitmap {
    Bitmap(LONG width, LONG height, ULONG format, FLONG flags = BMF_TOPDOWN, LONG stride = 0) {
        handle = EngCreateBitmap({width, height}, stride, format, flags, nullptr);
        surface = EngLockSurface(handle);
    }
    ~Bitmap() {
        EngUnlockSurface(surface);
        EngDeleteSurface(handle);
    }
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;
    BYTE *Row(LONG y) const { return static_cast<BYTE *>(surface->pvScan0) + y * surface->lDelta; }
    void Randomise(std::mt19937 &random) const {
        BYTE *bits = static_cast<BYTE *>(surface->pvBits);
        for (ULONG i = 0; i < surface->cjBits; ++i)
            bits[i] = static_cast<BYTE>(random());
    }
    HSURF handle;
    SURFOBJ *surface;
};

// A context whose band is associated with a device surface, as the driver core leaves it.
class Band {
  public:
    Band(ULONG kind, LONG width, LONG height) {
        context = QVInitializeContext(nullptr, 16);
        QVCreateSuface(context, 1, kind == QV_SURFACE_RGB24 ? 24 : 8, kind, QV_COLOUR_RED_LOW,
                       width, height);
        device = EngCreateDeviceSurface(nullptr, {width, height}, BMF_24BPP);
        QVAssociateSurface(context, reinterpret_cast<HDEV>(0x40), device, 0, 0);
        deviceSurface = EngLockSurface(device);
    }
    ~Band() {
        EngUnlockSurface(deviceSurface);
        EngDeleteSurface(device);
        QVAssociateSurface(context, nullptr, nullptr, 0, 0);
        QVCloseContext(context);
    }
    Band(const Band &) = delete;
    Band &operator=(const Band &) = delete;
    LONG BytesPerPixel() const { return context->surfaceKind == QV_SURFACE_RGB24 ? 3 : 1; }
    BYTE *Row(LONG y) const {
        return static_cast<BYTE *>(context->lockedBand->pvScan0) + y * context->lockedBand->lDelta;
    }
    BYTE *Pixel(LONG x, LONG y) const { return Row(y) + x * BytesPerPixel(); }
    std::vector<BYTE> Bytes() const {
        BYTE *bits = static_cast<BYTE *>(context->lockedBand->pvBits);
        return std::vector<BYTE>(bits, bits + context->lockedBand->cjBits);
    }
    void Randomise(std::mt19937 &random) const {
        BYTE *bits = static_cast<BYTE *>(context->lockedBand->pvBits);
        for (ULONG i = 0; i < context->lockedBand->cjBits; ++i)
            bits[i] = static_cast<BYTE>(random());
    }
    QVContext *context;
    HSURF device;
    SURFOBJ *deviceSurface;  // what GDI passes as the target
};

// GDI's call of the driver's DrvRealizeBrush, which the driver core forwards to the engine of
// the device; the tests have one engine context at a time.
inline QVContext *realizingContext = nullptr;
inline BOOL RealizeThroughEngine(BRUSHOBJ *brush, SURFOBJ *target, SURFOBJ *pattern, SURFOBJ *mask,
                                 XLATEOBJ *xlate, ULONG hatch) {
    return QVDrvRealizeBrush(realizingContext, brush, target, pattern, mask, xlate, hatch);
}

// A pattern brush as GDI makes it for a drawing call on the band.
struct PatternBrush {
    PatternBrush(Band &band, SURFOBJ *pattern, XLATEOBJ *xlate, SURFOBJ *mask = nullptr) {
        realizingContext = band.context;
        PLATFORM_BRUSH description{0xFFFFFFFF,          pattern, mask, band.deviceSurface, xlate, 0,
                                   RealizeThroughEngine};
        brush = PlatformCreateBrush(&description);
    }
    ~PatternBrush() { PlatformDeleteBrush(brush); }
    PatternBrush(const PatternBrush &) = delete;
    PatternBrush &operator=(const PatternBrush &) = delete;
    BRUSHOBJ *brush;
};

// The sources of the drawing oracles: a random palette for the indexed formats, 5-6-5 bit
// fields for 16-bit pixels, the first three bytes of 24- and 32-bit pixels, and the colour each
// source pixel has, written out plainly.
struct SourceModel {
    explicit SourceModel(std::mt19937 &random) {
        for (ULONG &entry : table)
            entry = random() & 0xFFFFFF;
        rgb565 = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
        device = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
        from565 = PlatformCreateXlate(rgb565, device);
    }
    ~SourceModel() {
        PlatformDeleteXlate(from565);
        EngDeletePalette(rgb565);
        EngDeletePalette(device);
    }
    SourceModel(const SourceModel &) = delete;
    SourceModel &operator=(const SourceModel &) = delete;
    // The translation GDI passes for a source of the format; 24 and 32 bits have none.
    XLATEOBJ *XlateFor(ULONG format) {
        return format <= BMF_8BPP ? &indexed : format == BMF_16BPP ? from565 : nullptr;
    }
    // A colour value with red in bits 0-7.
    ULONG Colour(const Bitmap &source, ULONG format, LONG x, LONG y) const {
        const BYTE *row = source.Row(y);
        switch (format) {
            case BMF_1BPP:
                return table[(row[x / 8] >> (7 - x % 8)) & 1];
            case BMF_4BPP:
                return table[x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4];
            case BMF_8BPP:
                return table[row[x]];
            case BMF_16BPP:
                return Colour565(row[2 * x] | (row[2 * x + 1] << 8));
            default: {
                const BYTE *p = row + x * (format == BMF_24BPP ? 3 : 4);
                return p[0] | (p[1] << 8) | (p[2] << 16);
            }
        }
    }
    // The band bytes of a colour value: red, green, blue, or its grey.
    static std::vector<BYTE> BandPixel(ULONG colour, bool three) {
        BYTE r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        return three ? std::vector<BYTE>{r, g, b} : std::vector<BYTE>{Grey(r, g, b)};
    }
    ULONG table[256];
    XLATEOBJ indexed{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 256, table};
    HPALETTE rgb565, device;
    XLATEOBJ *from565;
};

// A seed that is printed, so a failing random case can be replayed with R42_SEED.
inline unsigned TestSeed() {
    const char *fixed = std::getenv("R42_SEED");
    return fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
}

}  // namespace enginetest
