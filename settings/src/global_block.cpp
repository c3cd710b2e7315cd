// Locked movable blocks of the global heap for the library's tables, scratch and lists.
#include "settings/global_block.h"

namespace settings {

void *GlobalAllocLocked(size_t bytes) {
    HGLOBAL handle = GlobalAlloc(GHND, bytes);
    if (!handle)
        return nullptr;
    void *memory = GlobalLock(handle);
    if (!memory)
        GlobalFree(handle);
    return memory;
}

void GlobalFreeLocked(void *memory) {
    if (!memory)
        return;
    HGLOBAL handle = GlobalHandle(memory);
    if (!handle)
        return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

}  // namespace settings
