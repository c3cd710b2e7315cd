// The hexcone rule's case tables, shared by the colour adjustment's forms.
#pragma once

#include <algorithm>
#include <array>

#include "platform/types.h"

namespace colorproc {

inline double Limit(double component) {
    return std::min(std::max(component, 0.0), 255.0);
}

inline BYTE LimitAndTruncate(double component) {
    return static_cast<BYTE>(Limit(component));
}

// How the hue is measured from the pixel, for each way the largest and smallest component can
// fall. The conditions are taken in the hexcone rule's own order: green first, then blue, then
// red as the largest component, and within each the smallest.
struct HueCase {
    double base;  // degrees added to the measured part
    int minuend;  // component indices (0 red, 1 green, 2 blue) of the measured difference
    int subtrahend;
};
inline constexpr std::array<HueCase, 6> kHueCases = {{
    {60.0, 1, 0},   // largest green, smallest blue
    {120.0, 2, 0},  // largest green, otherwise
    {180.0, 2, 1},  // largest blue, smallest red
    {240.0, 0, 1},  // largest blue, otherwise
    {0.0, 1, 2},    // largest red, smallest blue
    {300.0, 0, 2},  // largest red, otherwise
}};

// Index: bit 0 largest is green, bit 1 largest is blue, bit 2 smallest is blue, bit 3 smallest
// is red. The first test that holds in the rule's order decides.
inline constexpr std::array<BYTE, 16> kHueCaseOfTests = [] {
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
inline constexpr std::array<std::array<BYTE, 3>, 6> kSextantPlanes = {{
    {0, 1, 2},  // below 60: (V, rising, m)
    {1, 0, 2},  // below 120: (falling, V, m)
    {1, 2, 0},  // below 180: (m, V, rising)
    {2, 1, 0},  // below 240: (m, falling, V)
    {2, 0, 1},  // below 300: (rising, m, V)
    {0, 2, 1},  // otherwise: (V, m, falling)
}};

// The measured part of the hue, 60 x difference / spread, for every spread (1 ... 255) and
// difference (0 ... spread): the same for every setting, so it is computed once per process,
// in place.
struct HueMeasureTable {
    HueMeasureTable() {
        for (int spread = 1; spread < 256; ++spread)
            for (int difference = 0; difference <= spread; ++difference)
                entries[spread * 256 + difference] = 60 * static_cast<double>(difference) / spread;
    }
    std::array<double, 256 * 256> entries{};
};

inline const double *HueMeasures() {
    static const HueMeasureTable table;
    return table.entries.data();
}

}  // namespace colorproc
