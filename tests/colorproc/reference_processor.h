// The plain form of the image processor's band conversion, written straight from the printer
// driver's rules in double precision with no tables or shortcuts: the oracle that the module's
// fast form must match bit for bit.
#pragma once

#include <vector>

#include "colorproc/imageprocessor.h"

namespace colorproctest {

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb &) const = default;
};

// The colour adjustment of one pixel.
Rgb ReferenceAdjust(Rgb pixel, const IP_PARAMS &params);

// The whole plane buffer (IP_PLANE_BUFFER_BYTES) that IPProc produces for a band.
std::vector<BYTE> ReferencePlanes(const IP_CONTROL &control, const BYTE *source,
                                  const IP_PARAMS &params);
// The same into `planes`, a buffer of that size that is white (255) throughout: only the band's
// pixels are written, so a caller converting many small bands keeps one buffer.
void ReferencePlanesInto(const IP_CONTROL &control, const BYTE *source, const IP_PARAMS &params,
                         BYTE *planes);

}  // namespace colorproctest
