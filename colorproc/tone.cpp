// The colour adjustment: hexcone conversion, tone controls and colour balance for every
// non-white pixel of a band.
#include "tone.h"

#include <algorithm>

namespace colorproc {
namespace {

constexpr int kControlLow = -5;
constexpr int kControlHigh = 5;
constexpr int kSaturateLow = 0;
constexpr int kSaturateHigh = 10;

// Indexed by the control's value + 5.
constexpr std::array<double, 11> kContrastFactor = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0,
                                                    1.1, 1.2, 1.3, 1.4, 1.5};
// Brightness and the colour balance share one offset scale.
constexpr std::array<int, 11> kToneOffset = {-32, -24, -16, -8, -4, 0, 4, 8, 16, 24, 32};
static_assert(kContrastFactor.size() == kControlHigh - kControlLow + 1);
static_assert(kToneOffset.size() == kControlHigh - kControlLow + 1);

bool InControlRange(SHORT value) {
    return value >= kControlLow && value <= kControlHigh;
}

double ContrastFactor(SHORT contrast) {
    return InControlRange(contrast) ? kContrastFactor[contrast - kControlLow] : 1.0;
}

int ToneOffset(SHORT control) {
    return InControlRange(control) ? kToneOffset[control - kControlLow] : 0;
}

double SaturationFactor(SHORT saturate) {
    if (saturate < kSaturateLow || saturate > kSaturateHigh)
        return 1.0;
    return 1.0 + 0.1 * saturate;
}

double Limit(double component) {
    return std::min(std::max(component, 0.0), 255.0);
}

BYTE LimitAndTruncate(double component) {
    return static_cast<BYTE>(Limit(component));
}

// How the hue is measured from the pixel, for each way the largest and smallest component can
// fall. The tests follow the hexcone rule's own order: green first, then blue, then red as the
// largest component, and within each the smallest.
struct HueCase {
    double base;  // degrees added to the measured part
    int minuend;  // component indices (0 red, 1 green, 2 blue) of the measured difference
    int subtrahend;
};
constexpr std::array<HueCase, 6> kHueCases = {{
    {60.0, 1, 0},   // largest green, smallest blue
    {120.0, 2, 0},  // largest green, otherwise
    {180.0, 2, 1},  // largest blue, smallest red
    {240.0, 0, 1},  // largest blue, otherwise
    {0.0, 1, 2},    // largest red, smallest blue
    {300.0, 0, 2},  // largest red, otherwise
}};

// Index: bit 0 largest is green, bit 1 largest is blue, bit 2 smallest is blue, bit 3 smallest
// is red. The first test that holds in the rule's order decides.
constexpr std::array<BYTE, 16> kHueCaseOfTests = [] {
    std::array<BYTE, 16> table{};
    for (int key = 0; key < 16; ++key) {
        const bool largestGreen = key & 1, largestBlue = key & 2;
        const bool smallestBlue = key & 4, smallestRed = key & 8;
        if (largestGreen)
            table[key] = smallestBlue ? 0 : 1;
        else if (largestBlue)
            table[key] = smallestRed ? 2 : 3;
        else
            table[key] = smallestBlue ? 4 : 5;
    }
    return table;
}();

// For each sextant of the hue: the planes that receive the value, the in-between component and
// the smallest component, in that order. Even sextants build the in-between component up from the
// smallest, odd ones down from the value.
constexpr std::array<std::array<BYTE, 3>, 6> kSextantPlanes = {{
    {0, 1, 2},  // below 60: (V, rising, m)
    {1, 0, 2},  // below 120: (falling, V, m)
    {1, 2, 0},  // below 180: (m, V, rising)
    {2, 1, 0},  // below 240: (m, falling, V)
    {2, 0, 1},  // below 300: (rising, m, V)
    {0, 2, 1},  // otherwise: (V, m, falling)
}};

}  // namespace

ToneAdjustment::ToneAdjustment(const IP_PARAMS &params) {
    const double contrast = ContrastFactor(params.Contrast);
    const int brightness = ToneOffset(params.Brightness);
    for (int value = 0; value < 256; ++value)
        value_[value] = Limit((value - 128) * contrast + 128 + brightness);
    saturation_ = SaturationFactor(params.Saturate);
    const std::array<int, 3> offsets = {ToneOffset(params.Color_R), ToneOffset(params.Color_G),
                                        ToneOffset(params.Color_B)};
    for (size_t plane = 0; plane < 3; ++plane)
        for (int component = 0; component < 256; ++component)
            balance_[plane][component] =
                static_cast<BYTE>(std::clamp(component + offsets[plane], 0, 255));
}

void ToneAdjustment::AdjustRow(BYTE *red, BYTE *green, BYTE *blue, size_t count) const {
    BYTE *const planes[3] = {red, green, blue};
    for (size_t x = 0; x < count; ++x) {
        const int components[3] = {red[x], green[x], blue[x]};
        if ((components[0] & components[1] & components[2]) == 255)
            continue;
        const int largest = std::max({components[0], components[1], components[2]});
        const int smallest = std::min({components[0], components[1], components[2]});
        const int spread = largest - smallest;
        const double value = value_[largest];

        // Grey: no saturation and no hue, so all three components become the adjusted value.
        if (spread == 0) {
            const BYTE grey = LimitAndTruncate(value);
            for (size_t plane = 0; plane < 3; ++plane)
                planes[plane][x] = balance_[plane][grey];
            continue;
        }

        double saturation = static_cast<double>(spread) / largest * 255;
        saturation = std::min(saturation * saturation_, 255.0);
        const double low = value - value * saturation / 255;
        const double range = value - low;

        const int key = (largest == components[1]) | (largest == components[2]) << 1 |
                        (smallest == components[2]) << 2 | (smallest == components[0]) << 3;
        const HueCase &hueCase = kHueCases[kHueCaseOfTests[key]];
        const double hue =
            hueCase.base +
            60 * static_cast<double>(components[hueCase.minuend] - components[hueCase.subtrahend]) /
                spread;

        const int sextant = (hue >= 60) + (hue >= 120) + (hue >= 180) + (hue >= 240) + (hue >= 300);
        const double along = range * (hue - 60 * sextant) / 60;
        const double between = (sextant & 1) ? value - along : low + along;
        const BYTE adjusted[3] = {LimitAndTruncate(value), LimitAndTruncate(between),
                                  LimitAndTruncate(low)};
        const std::array<BYTE, 3> &target = kSextantPlanes[sextant];
        for (size_t role = 0; role < 3; ++role)
            planes[target[role]][x] = balance_[target[role]][adjusted[role]];
    }
}

}  // namespace colorproc
