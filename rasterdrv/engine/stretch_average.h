// The running average of colour runs on the colour band, eight target pixels at a time where the
// machine has AVX2: the same bytes as the word-at-a-time form of the stretch.
#pragma once

#include "stretch_axis.h"

namespace engine {

// What the vector form needs of eight consecutive runs of a column table, made once for all the
// rows a call averages: each run's first and last pixel to fold, counted from the group's first
// source pixel `start`, and whether it is one pixel longer than the quotient.
struct alignas(32) RunGroup {
    LONG offsets[8];
    LONG lasts[8];
    LONG longer[8];  // -1 for a longer run, else 0
    LONG start;
    LONG windows;  // windows of eight source pixels the runs lie in; 0: too many, or too near
                   // the row's end, and the pixels are gathered
};

// Makes the groups of runs[0 .. count) of a reduction by averaging on an axis of `quotient`,
// from source rows of `width` pixels of `sourceBytes` (3 or 4) bytes, for as long as every run
// is quotient or quotient + 1 long, and returns how many runs the groups cover: a multiple of
// 8, and always at least two less than `count`, so the vector form never writes past a span.
// `groups` has room for count / 8 of them.
LONG BuildRunGroups(RunGroup *groups, const SourceRun *runs, LONG count, LONG quotient, LONG width,
                    int sourceBytes);

// Averages one row of 24- or 32-bit colour pixels across the runs of `groupCount` groups into
// band pixels at `out` (averaged into what `out` holds with `blend`, as a further row of a
// vertical run is).
using AverageColourRuns = void (*)(BYTE *out, const BYTE *row, const RunGroup *groups,
                                   LONG groupCount, LONG quotient, bool blend);

// The form for a source pixel size (3 or 4 bytes) and channel order, or null when this machine
// or build has none.
AverageColourRuns ColourRunAverager(int sourceBytes, bool swap);

// Enlarging from a row of converted colour band pixels: eight target pixels repeat pixels from
// within eight consecutive source pixels, so a group holds the offsets of its runs from its
// first (`start`, counted from the first run's source pixel). Makes the groups of
// runs[0 .. count) and returns how many runs they cover, a multiple of 8.
LONG BuildRepeatGroups(RunGroup *groups, const SourceRun *runs, LONG count);

// Repeats the band pixels of `from` (the converted pixel of the first run first, with room for
// 8 bytes past the last pixel the groups show) into band pixels at `out`.
using RepeatColourRuns = void (*)(BYTE *out, const BYTE *from, const RunGroup *groups,
                                  LONG groupCount);

// The vector form, or null when this machine or build has none.
RepeatColourRuns ColourRunRepeater();

}  // namespace engine
