// The colour adjustment of the printed planes: saturation, contrast, brightness and the red,
// green and blue balance, applied through the hue-saturation-value hexcone in double precision.
//
// The printer's colours have always been produced by this exact sequence of double-precision
// steps, truncations included, so the fast form below computes every intermediate value that the
// plain form computes, in the same order, and only moves what depends on the settings alone into
// tables prepared once per band.
#pragma once

#include <array>

#include "colorproc/imageprocessor.h"

namespace colorproc {

// Settings outside their valid ranges have no table entry; such a control is neutral.
class ToneAdjustment {
  public:
    explicit ToneAdjustment(const IP_PARAMS &params);

    // Adjusts `count` pixel positions of three plane rows in place. Pure white stays as it is.
    void AdjustRow(BYTE *red, BYTE *green, BYTE *blue, size_t count) const;

  private:
    std::array<double, 256> value_;  // the adjusted value of every hexcone value
    double saturation_;
    std::array<std::array<BYTE, 256>, 3>
        balance_;  // per plane: a truncated component plus its offset
};

}  // namespace colorproc
