// Sharpening of the printed planes with the 3 x 3 kernels of the sharpness control.
#pragma once

#include <cstddef>

#include "colorproc/imageprocessor.h"
#include "vector_use.h"

namespace colorproc {

// Weights in hundredths: the four corners share one weight, the four edge neighbours another.
struct SharpenKernel {
    int corner;
    int edge;
    int centre;
};

// The kernel of a sharpness setting, or null when the setting leaves the planes as they are:
// 0, the identity kernel of 2, and values outside the control's range.
const SharpenKernel *ChooseSharpenKernel(SHORT sharpness);

// Filters the inner pixels of one plane line from the unfiltered lines above, at and below it;
// the first and last pixel keep their value. `kernel` is one that ChooseSharpenKernel returns.
void SharpenLine(const SharpenKernel &kernel, const BYTE *above, const BYTE *line,
                 const BYTE *below, BYTE *out, size_t width,
                 VectorUse vectors = VectorUse::WhereAvailable);

}  // namespace colorproc
