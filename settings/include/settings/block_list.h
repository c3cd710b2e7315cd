// Block list: memory that belongs to one owner (a device context's record and its copied
// texts) is taken from one list and released as a whole.
#pragma once

#include "platform/types.h"

typedef struct _BLOCK_LIST BLOCK_LIST;

// An empty list, or none when its head cannot be had.
[[nodiscard]] BLOCK_LIST *BlockListCreate(void);
// `size` zero-filled bytes linked into the list; none when the list or the memory is missing.
[[nodiscard]] void *BlockAlloc(BLOCK_LIST *list, DWORD size);
// Unlinks and releases the block whose memory this is; nothing happens when it is not listed.
void BlockFree(BLOCK_LIST *list, void *memory);
// Releases every block and then the head.
void BlockListDestroy(BLOCK_LIST *list);
