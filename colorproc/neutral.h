// The colour adjustment at neutral contrast, brightness and saturation, which is the setting
// most pages print with.
//
// The round trip through the hexcone is not the identity there: its double-precision steps leave
// some components just below their integer, and truncation lowers them by one. Every pixel keeps
// its largest component; its smallest component loses 0 or 1 according to its largest component
// and its spread alone; its middle component loses 0 or 1 according to a few more things. These
// few bits are computed once per process from the same steps the adjustment takes, so a pixel
// costs a handful of table reads instead of the divisions of the whole round trip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace colorproc {

class NeutralRoundTrip {
  public:
    // Built at the first call, shared by every job of the process; null where the processor has
    // no AVX2 (the adjustment then takes its general form, with the same bytes).
    static const NeutralRoundTrip *Shared();

    // Adjusts pixel positions of three plane rows in place, eight at a time, then adds the
    // colour balance offsets; pure white stays. Returns the positions done (a multiple of 8).
    size_t AdjustEightAtATime(BYTE *red, BYTE *green, BYTE *blue, size_t count,
                              const std::array<int, 3> &offsets) const;

    NeutralRoundTrip();

  private:
    // Spreads 0 ... 255 with differences 0 ... spread, per hue case.
    static constexpr size_t kTriangle = 256 * 257 / 2;
    // Bits for the middle components of the (largest, spread) pairs whose smallest component or
    // spread does not come back exactly: 2,640,456 on IEEE-754 doubles.
    static constexpr size_t kMiddleBitBytes = 336 * 1024;
    // Bit 31: the pair's middle components are in middleBits_ from the offset in bits 0-29;
    // bit 30: its smallest component loses 1.
    static constexpr uint32_t kInexactPair = 1u << 31;
    static constexpr uint32_t kSmallestLowered = 1u << 30;

    bool Build();

    // [largest * 256 + spread]
    std::array<uint32_t, 256 * 256> pairs_;
    // [case * kTriangle + spread * (spread + 1) / 2 + difference]: for pairs that come back
    // exactly, the middle component loses 1 exactly when the largest component is below this.
    // One entry more, as the vector form reads four bytes at a time.
    std::array<uint16_t, 6 * kTriangle + 1> middleBelow_;
    // Per inexact pair, bit [case * (spread + 1) + difference]: the middle component loses 1.
    std::array<BYTE, kMiddleBitBytes + 3> middleBits_;
    bool built_;
};

}  // namespace colorproc
