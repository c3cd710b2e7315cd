// One axis of a stretch: the integer run stepping that maps the smaller extent onto the larger
// one, and the run tables a stretch builds from it once per call.
//
// Unit i of the smaller side covers the units floor(i L / S) up to floor((i + 1) L / S) of the
// larger side (L the larger, S the smaller extent). Stepping with quotient and remainder walks
// these runs without a division per unit; `carry` and `error` let a walk begin anywhere inside
// the rectangle and still continue exactly the runs of a walk begun at its left, so a band or
// clip rectangle that starts inside a stretched picture shows the same pixels there as the
// whole picture drawn at once.
#pragma once

#include "platform/ddi.h"

namespace engine {

// StretchAxis::type.
enum StretchType : LONG {
    kStretchNone = 0,  // an unrecognised mode: the set-up is refused
    kReduceByDropping = 3,
    kReduceByAveraging = 4,
    kEnlarge = 5,
    kSameSize = 6,
};

// The extents are held in 32 bits rather than 16, so a rectangle wider than 65535 pixels (a
// page-sized target at a high resolution, or a far-off part of one) steps correctly too.
struct StretchAxis {
    ULONG small = 0;  // the smaller of the target and source extents
    ULONG quotient = 0, remainder = 0;
    ULONG error = 0;
    LONG carry = 0;  // part of the current run already consumed before the walk began
    LONG type = kStretchNone;

    // Target extent t and source extent s, both positive; `mode` is the call's iMode.
    void Setup(LONG targetExtent, LONG sourceExtent, ULONG mode);
    // Begins the walk at target offset `offset` from the rectangle's left (or top) and returns
    // the source offset of the first unit there: for an enlargement the source pixel whose run
    // holds the offset, for a reduction the first source pixel of the target pixel's run.
    LONGLONG StartInside(LONGLONG offset);
    // The length of the next run on the larger side, less what `carry` says is consumed.
    LONG NextRun();
};

// The source units one target unit reads: `first` and, for averaging, `count` of them.
struct SourceRun {
    LONG first;
    LONG count;
};

// Walks a set-up axis from target offset visibleStart and fills runs[0 .. visibleCount) with
// absolute source coordinates (sourceStart is the source rectangle's left or top). Each entry
// covers one target unit: the source unit repeated into it (count 1), or the source units it
// reduces.
void BuildRunTable(StretchAxis &axis, LONG sourceStart, LONG visibleStart, LONG visibleCount,
                   SourceRun *runs);

}  // namespace engine
