// Locked movable blocks of the global heap for the output side's state, buffers and lists.
#include "global_memory.h"

#include "platform/kernel.h"

namespace output {

void *AllocateBlock(size_t bytes) {
    HGLOBAL handle = GlobalAlloc(GHND, bytes);
    if (!handle)
        return nullptr;
    void *memory = GlobalLock(handle);
    if (!memory)
        GlobalFree(handle);
    return memory;
}

void FreeBlockMemory(void *memory) {
    if (!memory)
        return;
    HGLOBAL handle = GlobalHandle(memory);
    if (!handle)
        return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

}  // namespace output
