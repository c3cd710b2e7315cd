// Which components the hue-saturation-value round trip lowers when the tone controls are neutral.
//
// With contrast, brightness and saturation neutral the adjustment still converts every colour to
// the hexcone and back, and the truncation on the way back lowers some components by one: the
// largest component never changes, the other two by 0 or 1, and which ones follows the rounding
// of the double-precision steps, not a pattern. The build runs the adjustment's own plain form
// over every colour once (make_round_trip_table.cpp) and stores the answer as two bits per
// colour, so a neutral band needs a lookup and a subtraction per pixel instead of the hexcone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace colorproc {

// The colour's table index: its red, green and blue components as the bytes of one word.
constexpr uint32_t RoundTripColour(uint32_t red, uint32_t green, uint32_t blue) {
    return red | green << 8 | blue << 16;
}

// Four colours to a byte: colour c has bits 2 (c % 4) and 2 (c % 4) + 1 of byte c / 4.
constexpr size_t kRoundTripColours = size_t{1} << 24;
constexpr size_t kRoundTripTableBytes = kRoundTripColours / 4;

// A colour's two bits name the components other than its largest one (the first of red, green,
// blue that holds the largest value), in red, green, blue order: bit 0 says the first of them
// comes back one lower, bit 1 the second.
constexpr unsigned kLowerFirstOther = 1;
constexpr unsigned kLowerSecondOther = 2;

constexpr unsigned RoundTripCode(const uint8_t *table, uint32_t colour) {
    return table[colour >> 2] >> (2 * (colour & 3)) & 3;
}

// The table built into the module: kRoundTripTableBytes, and four more bytes of zeros so that a
// word may be read at any of its bytes.
const uint8_t *RoundTripLowering();

}  // namespace colorproc
