// The job context that IPControl creates at job start and frees at job end.
//
// IP_CONTROL.JobContext holds the context's movable global-memory handle. The context remembers
// where IPProc last put its planes and how many bytes they take, and keeps the colour
// adjustment's table for the settings it was filled for, so that a job fills it once rather than
// for every band. Nothing in it changes what a later call produces: the table is used only for
// settings with the same key, and without it the adjustment computes the same values itself, so
// every band is converted from its own inputs alone.
#pragma once

#include "platform/types.h"
#include "tone.h"

namespace colorproc {

struct JobContextRecord {
    BYTE *output;     // the plane buffer of the last IPProc call
    DWORD byteCount;  // bytes of that buffer holding plane data (all three regions)
    // Movable block of ToneAdjustment::kTableBytes, obtained at the first band; null until then
    // or while the memory cannot be had. Freed with the context.
    HGLOBAL toneTable;
    bool toneTableFilled;                   // the block holds the entries for toneTableKey
    ToneAdjustment::TableKey toneTableKey;  // the settings those entries belong to
};

}  // namespace colorproc
