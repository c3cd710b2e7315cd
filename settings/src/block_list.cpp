// The block list: every block carries a link in front of the memory it hands out, so one
// walk releases all blocks of an owner. The link is padded so the memory behind it keeps the
// alignment records with pointers need.
#include "settings/block_list.h"

#include <cstddef>

#include "settings/global_block.h"

struct alignas(alignof(std::max_align_t)) _BLOCK_LIST {
    _BLOCK_LIST *next;
};

using settings::GlobalAllocLocked;
using settings::GlobalFreeLocked;

BLOCK_LIST *BlockListCreate(void) {
    return static_cast<BLOCK_LIST *>(GlobalAllocLocked(sizeof(BLOCK_LIST)));
}

void *BlockAlloc(BLOCK_LIST *list, DWORD size) {
    if (!list)
        return nullptr;
    BLOCK_LIST *block =
        static_cast<BLOCK_LIST *>(GlobalAllocLocked(sizeof(BLOCK_LIST) + size_t(size)));
    if (!block)
        return nullptr;
    block->next = list->next;
    list->next = block;
    return block + 1;
}

void BlockFree(BLOCK_LIST *list, void *memory) {
    if (!list || !memory)
        return;
    for (BLOCK_LIST *previous = list; previous->next; previous = previous->next) {
        BLOCK_LIST *block = previous->next;
        if (block + 1 == memory) {
            previous->next = block->next;
            GlobalFreeLocked(block);
            return;
        }
    }
}

void BlockListDestroy(BLOCK_LIST *list) {
    if (!list)
        return;
    BLOCK_LIST *block = list->next;
    while (block) {
        BLOCK_LIST *next = block->next;
        GlobalFreeLocked(block);
        block = next;
    }
    GlobalFreeLocked(list);
}
