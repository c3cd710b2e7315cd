// The job context that IPControl creates at job start and frees at job end.
//
// IP_CONTROL.JobContext holds the context's movable global-memory handle. The context remembers
// where IPProc last put its planes and how many bytes they take; nothing in it changes what a
// later call produces, so every band is converted from its own inputs alone.
#pragma once

#include "platform/types.h"

namespace colorproc {

struct JobContextRecord {
    BYTE *output;     // the plane buffer of the last IPProc call
    DWORD byteCount;  // bytes of that buffer holding plane data (all three regions)
};

}  // namespace colorproc
