// The job context that IPControl creates at job start and frees at job end.
//
// IP_CONTROL.JobContext holds the context's movable global-memory handle. The context remembers
// where IPProc last put its planes and how many bytes they take, and keeps what a job needs for
// every band rather than obtaining it again per band: the colour adjustment's table for the
// settings it was filled for, the number of cores the job's bands are cut for and the
// sharpening's line buffers. Nothing in it changes what a later call produces: the table is used
// only for settings with the same key, and without it the adjustment computes the same values
// itself; a band gives the same planes however it is cut and whatever buffers it uses, so every
// band is converted from its own inputs alone.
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
    // The cores the calling thread could run on at the job's first band; 0 until then.
    size_t cores;
    // Movable block of the sharpening's line buffers of every part of a band, obtained at the
    // first sharpened band and grown when a wider band needs more; null until then or while the
    // memory cannot be had. Freed with the context.
    HGLOBAL rings;
};

}  // namespace colorproc
