// Memory of the output side: movable blocks of the global heap, zero-filled, locked while the
// job runs and freed through the handle the locked pointer belongs to.
#pragma once

#include <cstddef>

namespace output {

// A locked, zero-filled block, or none.
[[nodiscard]] void *AllocateBlock(size_t bytes);
// Unlocks and frees a block from AllocateBlock and clears the caller's pointer; none is accepted.
template <typename T>
void FreeBlock(T *&memory);
void FreeBlockMemory(void *memory);

template <typename T>
void FreeBlock(T *&memory) {
    FreeBlockMemory(memory);
    memory = nullptr;
}

}  // namespace output
