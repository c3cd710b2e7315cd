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

// A job as the graphics driver runs one: requests 1 and 2 when it starts, 5 and 6 when it
// ends. Bands converted within it share its job context.
class Job {
  public:
    explicit Job(const ColorprocModule &processor);
    ~Job();
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;
    bool Started() const { return control_.JobContext != nullptr; }
    // The band's control record with this job's context.
    IP_CONTROL Control(const IP_CONTROL &band) const;

  private:
    const ColorprocModule &processor_;
    IP_CONTROL control_{};
};

// Runs IPProc on a plane buffer that starts out dirty, so whitening is seen; expects success
// and an untouched byte count. A band whose control record names no job context is converted
// in a job of its own, as the graphics driver always converts bands.
Planes Process(const ColorprocModule &processor, const IP_CONTROL &control, const BYTE *source,
               const IP_PARAMS &params);

// The same with no job context at all, which no graphics driver does: the colour adjustment
// then has no table and computes every value itself.
Planes ProcessWithoutJob(const ColorprocModule &processor, const IP_CONTROL &control,
                         const BYTE *source, const IP_PARAMS &params);

}  // namespace colorproctest
