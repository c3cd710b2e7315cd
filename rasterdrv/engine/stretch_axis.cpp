// The run stepping of a stretch axis and the run tables built from it.
#include "stretch_axis.h"

namespace engine {
namespace {

// A source coordinate past 32 bits lies on no surface; held at the largest one it stays so.
LONG Coordinate(LONGLONG position) {
    return position > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(position);
}

}  // namespace

void StretchAxis::Setup(LONG targetExtent, LONG sourceExtent, ULONG mode) {
    // Black-on-white and white-on-black keep detail in GDI by combining the pixels they drop;
    // on a photo printer averaging does that better, so both average.
    if (mode == BLACKONWHITE || mode == WHITEONBLACK)
        mode = HALFTONE;
    ULONG target = static_cast<ULONG>(targetExtent), source = static_cast<ULONG>(sourceExtent);
    ULONG larger = target;
    if (target < source) {
        small = target;
        larger = source;
        type = (mode == COLORONCOLOR || mode == HALFTONE) ? static_cast<LONG>(mode) : kStretchNone;
    } else {
        small = source;
        type = target > source ? kEnlarge : kSameSize;
    }
    quotient = larger / small;
    remainder = larger % small;
    error = 0;
    carry = 0;
}

LONGLONG StretchAxis::StartInside(LONGLONG offset) {
    error = 0;
    carry = 0;
    if (type == kSameSize || offset <= 0)
        return type == kSameSize ? offset : 0;
    LONGLONG s = small, larger = static_cast<LONGLONG>(quotient) * small + remainder;
    if (type == kEnlarge) {
        // The source pixel whose run holds the offset, and how much of that run lies before it.
        LONGLONG source = ((offset + 1) * s - 1) / larger;
        carry = static_cast<LONG>(offset - source * larger / s);
        error = static_cast<ULONG>(source * remainder % s);
        return source;
    }
    // A reduction starts each target pixel at the start of its run: nothing is carried.
    error = static_cast<ULONG>(offset * remainder % s);
    return offset * larger / s;
}

LONG StretchAxis::NextRun() {
    error += remainder;
    LONG run = static_cast<LONG>(quotient) - carry;
    if (error >= small) {
        error -= small;
        ++run;
    }
    carry = 0;
    return run < 1 ? 1 : run;
}

void BuildRunTable(StretchAxis &axis, LONG sourceStart, LONG visibleStart, LONG visibleCount,
                   SourceRun *runs) {
    LONGLONG position = sourceStart + axis.StartInside(visibleStart);
    if (axis.type == kEnlarge || axis.type == kSameSize) {
        for (LONG i = 0; i < visibleCount; ++position) {
            LONG run = axis.NextRun();
            for (LONG k = 0; k < run && i < visibleCount; ++k)
                runs[i++] = {Coordinate(position), 1};
        }
        return;
    }
    for (LONG i = 0; i < visibleCount; ++i) {
        LONG run = axis.NextRun();
        runs[i] = {Coordinate(position), run};
        position += run;
    }
}

}  // namespace engine
