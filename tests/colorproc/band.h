// A source band for IPProc and the planes it comes back as.
#pragma once

#include <algorithm>
#include <vector>

#include "colorproc/imageprocessor.h"
#include "colorproc_module.h"
#include "reference_processor.h"

namespace colorproctest {

struct Band {
    Band(int width, int lines, int bitsPerPixel);
    BYTE *Pixel(int x, int y) {
        return bits.data() + size_t(y) * control.SourcePitch + x * (control.SourceBitsPerPixel / 8);
    }
    void SetRgb(int x, int y, Rgb colour);
    void Fill(BYTE value) { std::fill(bits.begin(), bits.end(), value); }

    IP_CONTROL control{};
    std::vector<BYTE> bits;
};

// The tone and colour controls of a conversion.
struct ToneControls {
    SHORT brightness, contrast, saturate, red, green, blue;
    void ApplyTo(IP_PARAMS &params) const {
        params.Brightness = brightness;
        params.Contrast = contrast;
        params.Saturate = saturate;
        params.Color_R = red;
        params.Color_G = green;
        params.Color_B = blue;
    }
};

// Neutral tone controls and a plane `planeWidth` pixels wide and `planeLines` lines tall.
IP_PARAMS PlaneParams(int planeWidth, int planeLines);

struct Planes {
    BYTE At(int plane, int x, int y) const {
        return bytes[size_t(plane) * IP_PLANE_REGION_BYTES + IP_PLANE_HEADER_BYTES +
                     size_t(y) * planeWidth + x];
    }
    Rgb Colour(int x, int y) const { return {At(0, x, y), At(1, x, y), At(2, x, y)}; }
    std::vector<BYTE> bytes;
    int planeWidth;
};

// Runs IPProc on a plane buffer that starts out dirty, so whitening is seen; expects success
// and an untouched byte count.
Planes Process(const ColorprocModule &processor, const IP_CONTROL &control, const BYTE *source,
               const IP_PARAMS &params);

}  // namespace colorproctest
