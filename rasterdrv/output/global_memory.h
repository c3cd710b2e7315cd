// Memory of the output side: the driver's locked, zero-filled blocks of the global heap.
#pragma once

#include "settings/global_block.h"

namespace output {

using settings::GlobalAllocLocked;

// Unlocks and frees a block from GlobalAllocLocked and clears the caller's pointer; none is
// accepted.
template <typename T>
void FreeBlock(T *&memory) {
    settings::GlobalFreeLocked(memory);
    memory = nullptr;
}

}  // namespace output
