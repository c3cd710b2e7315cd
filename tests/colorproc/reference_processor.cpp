// The oracle: the band conversion step by step as the printer driver's rules state it.
#include "reference_processor.h"

#include <algorithm>

namespace colorproctest {
namespace {

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// Settings -5 to 5 index the table through contrast + 5, so 2 picks 1.2; a setting outside that
// range leaves the contrast unchanged.
double ContrastFactor(int contrast) {
    const double factors[] = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5};
    return InRange(contrast, -5, 5) ? factors[contrast + 5] : 1.0;
}

int Offset(int control) {
    // The steps are uneven: 4 up to level 2, then 8, so control 3 gives 16 and not 12. Brightness
    // and the three colour controls share this table.
    const int offsets[] = {-32, -24, -16, -8, -4, 0, 4, 8, 16, 24, 32};
    return InRange(control, -5, 5) ? offsets[control + 5] : 0;
}

double SaturationFactor(int saturate) {
    return InRange(saturate, 0, 10) ? 1.0 + 0.1 * saturate : 1.0;
}

double Limit(double value) {
    if (value < 0)
        return 0;
    if (value > 255)
        return 255;
    return value;
}

int LimitInteger(int value) {
    return std::clamp(value, 0, 255);
}

}  // namespace

Rgb ReferenceAdjust(Rgb pixel, const IP_PARAMS &params) {
    const int r = pixel.red, g = pixel.green, b = pixel.blue;
    // Pure white skips every control, so a negative brightness or colour setting cannot tint blank
    // paper.
    if (r == 255 && g == 255 && b == 255)
        return pixel;
    double V = std::max({r, g, b});
    double m = std::min({r, g, b});
    // Saturation runs from 0 to 255; black is handled apart because the division by V would fail.
    double S = V == 0 ? 0 : (V - m) / V * 255;
    double H;
    double d = V - m;
    // Greys have no hue, and d is 0 here, so they must not reach the divisions below. Otherwise H
    // falls in 0 to 360, with ties for the largest value going to green, then blue: (200, 100, 50)
    // gives 60 * 50 / 150 = 20.
    if (V == m)
        H = 0;
    else if (V == g)
        H = m == b ? 60 + 60 * (g - r) / d : 120 + 60 * (b - r) / d;
    else if (V == b)
        H = m == r ? 180 + 60 * (b - g) / d : 240 + 60 * (r - g) / d;
    else
        H = m == b ? 60 * (g - b) / d : 300 + 60 * (r - b) / d;

    S = S * SaturationFactor(params.Saturate);
    // The cap keeps the rebuilt minimum from going below 0.
    if (S > 255)
        S = 255;
    // Contrast pivots on 128 and brightness is added afterwards. For (200, 100, 50) with contrast
    // 1 alone, V becomes 72 * 1.1 + 128 = 207.2, m 51.8 and green 51.8 + 20 * 155.4 / 60 = 103.6.
    V = Limit((V - 128) * ContrastFactor(params.Contrast) + 128 + Offset(params.Brightness));

    m = V - V * S / 255;
    d = V - m;
    double red, green, blue;
    if (H < 60) {
        red = V, green = m + H * d / 60, blue = m;
    } else if (H < 120) {
        red = V - d * (H - 60) / 60, green = V, blue = m;
    } else if (H < 180) {
        red = m, green = V, blue = m + d * (H - 120) / 60;
    } else if (H < 240) {
        red = m, green = V - d * (H - 180) / 60, blue = V;
    } else if (H < 300) {
        red = m + d * (H - 240) / 60, green = m, blue = V;
    } else {
        red = V, green = m, blue = V - d * (H - 300) / 60;
    }
    // The fraction is dropped before the offset is added, so 103.6 with Color_G at 3 gives 103 +
    // 16 = 119; the sum is then limited again.
    return {LimitInteger(static_cast<int>(Limit(red)) + Offset(params.Color_R)),
            LimitInteger(static_cast<int>(Limit(green)) + Offset(params.Color_G)),
            LimitInteger(static_cast<int>(Limit(blue)) + Offset(params.Color_B))};
}

std::vector<BYTE> ReferencePlanes(const IP_CONTROL &control, const BYTE *source,
                                  const IP_PARAMS &params) {
    std::vector<BYTE> planes(IP_PLANE_BUFFER_BYTES, 255);
    ReferencePlanesInto(control, source, params, planes.data());
    return planes;
}

void ReferencePlanesInto(const IP_CONTROL &control, const BYTE *source, const IP_PARAMS &params,
                         BYTE *planes) {
    const int planeWidth = params.PlaneWidth;
    int w = control.SourceWidth, k = 0;
    // A line wider than the plane is cropped around its middle: with 5 pixels too many, 2 go on
    // the left and 3 on the right. A narrower one starts at the plane's left edge.
    if (control.SourceWidth > planeWidth) {
        w = planeWidth;
        k = (control.SourceWidth - planeWidth) / 2;
    }
    const int lines = control.SourceLines;
    const int bytesPerPixel = control.SourceBitsPerPixel / 8;
    // A SourceFactor above 1 steps over source lines, taking every SourceFactor-th one.
    const long pitch = long(control.SourcePitch) * control.SourceFactor;
    auto plane = [&](int index, int x, int y) -> BYTE & {
        return planes[index * IP_PLANE_REGION_BYTES + 11 + y * planeWidth + x];
    };

    // Separation, with the 64 KiB grouping of a segmented band.
    const bool segmented =
        control.SourceMode == 1 && long(lines) * pitch > 65536 && pitch > 0 && pitch <= 65536;
    // At least 1 when segmented, since the pitch is at most 65536; the zero otherwise is never
    // used as a divisor.
    const long linesPerSegment = segmented ? 65536 / pitch : 0;
    long position = 0;
    for (int i = 0; i < lines; ++i) {
        const BYTE *line = source + position;
        for (int x = 0; x < w; ++x) {
            const BYTE *pixel = line + (k + x) * bytesPerPixel;
            // Any depth other than 3 bytes per pixel repeats the pixel's first byte in all three
            // planes.
            for (int p = 0; p < 3; ++p)
                plane(p, x, i) = bytesPerPixel == 3 ? pixel[p] : pixel[0];
        }
        position += pitch;
        // No line straddles a 64 KiB boundary: a pitch of 3000 fits 21 lines, or 63000 bytes, and
        // the skip of 2536 puts the next line at 65536.
        if (segmented && (i + 1) % linesPerSegment == 0)
            position += 65536 - linesPerSegment * pitch;
    }

    // Sharpening from the unfiltered values.
    const int corners[] = {36, 32, 28, 24, 20, 0, 20, 0, 0, 0, 0};
    const int edges[] = {40, 36, 32, 28, 24, 0, 24, 0, -80, -160, -200};
    const int centres[] = {-204, -172, -140, -108, -76, 100, -76, 100, 420, 740, 900};
    const int sharpness = params.Sharpness;
    if (sharpness != 0 && InRange(sharpness, -5, 5)) {
        const int s = sharpness + 5;
        for (int p = 0; p < 3; ++p) {
            std::vector<BYTE> before(size_t(lines) * w);
            for (int y = 0; y < lines; ++y)
                for (int x = 0; x < w; ++x)
                    before[size_t(y) * w + x] = plane(p, x, y);
            auto at = [&](int x, int y) { return int(before[size_t(y) * w + x]); };
            // The outermost pixels lack a full neighbourhood and keep their values, so a band
            // under three lines or three pixels wide is not changed.
            for (int y = 1; y < lines - 1; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    // Each kernel's nine weights add up to 100, so flat areas keep their value. At
                    // sharpness 3, a 100 among neighbours of 90 gives (42000 - 28800) / 100 = 132.
                    const int sum =
                        corners[s] * (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) +
                                      at(x + 1, y + 1)) +
                        edges[s] * (at(x, y - 1) + at(x, y + 1) + at(x - 1, y) + at(x + 1, y)) +
                        centres[s] * at(x, y);
                    plane(p, x, y) = BYTE(LimitInteger(sum / 100));
                }
        }
    }

    // Colour adjustment of every pixel position that is not pure white.
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < w; ++x) {
            // This reads the sharpened values, so the test for pure white applies to the result of
            // sharpening.
            const Rgb adjusted =
                ReferenceAdjust({plane(0, x, y), plane(1, x, y), plane(2, x, y)}, params);
            plane(0, x, y) = BYTE(adjusted.red);
            plane(1, x, y) = BYTE(adjusted.green);
            plane(2, x, y) = BYTE(adjusted.blue);
        }
}

}  // namespace colorproctest
