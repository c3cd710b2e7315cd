// The running average of colour runs on the colour band, eight target pixels at a time where the
// machine has AVX2: the same bytes as the word-at-a-time form of the stretch.
#pragma once

#include "stretch_axis.h"

namespace engine {

// Averages the runs of target pixels 0, 1, ... of a row of 24- or 32-bit colour pixels into
// band pixels at `out` (averaged into what `out` holds with `blend`), as long as every run is
// `quotient` or `quotient` + 1 long, and returns how many target pixels it did. It always
// leaves the last two for the caller, so it never writes past the span, and it reads nothing
// at or past column `width` of the row.
using AverageColourRuns = LONG (*)(BYTE *out, const BYTE *row, LONG width, const SourceRun *runs,
                                   LONG count, LONG quotient, bool blend);

// The form for a source pixel size (3 or 4 bytes) and channel order, or null when this machine
// or build has none.
AverageColourRuns ColourRunAverager(int sourceBytes, bool swap);

}  // namespace engine
