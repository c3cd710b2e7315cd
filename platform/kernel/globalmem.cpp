// Global and local memory: the Windows heap blocks that the driver's records live in.
//
// Flags other than GMEM_MOVEABLE, GMEM_ZEROINIT and GMEM_MODIFY (discardable, DDE-share and the
// other 16-bit hints) are accepted and ignored, as 32-bit Windows does.
//
// A fixed block's handle is its pointer. A movable block has an opaque handle that is locked to
// reach its memory; while unlocked, the block may move when it is resized. Every handle is
// looked up in one table before it is used, so a stale or made-up handle fails cleanly with
// ERROR_INVALID_HANDLE instead of touching memory. One lock guards the table: blocks are handed
// between threads (a sheet's UI thread, a spooler thread) as on Windows.
//
// A large zero-filled block is mapped straight from the system, whose fresh pages are zero
// already: a job's band buffers of 9 MiB then cost the pages the job touches, not a fill of
// every byte at every job start. A guard page behind it stops a run past its end.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/kernel.h"

#if defined(__SANITIZE_ADDRESS__)
#define R42_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define R42_ADDRESS_SANITIZER 1
#endif
#endif
#if R42_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

struct Block {
    void *data = nullptr;
    SIZE_T size = 0;
    SIZE_T mapped = 0;  // the bytes of a mapped block's pages, guard page excluded; 0 on the heap
    bool movable = false;
    UINT lockCount = 0;  // movable blocks only; saturates at GMEM_LOCKCOUNT as on Windows
};

// Blocks by handle value and by data pointer. A fixed block appears under its pointer in both;
// a movable block's handle is the address of its record plus 4, which no data pointer (aligned
// to 16) and no other live record can equal.
struct Heap {
    std::mutex lock;
    std::unordered_map<UINT_PTR, Block *> byHandle;
    std::unordered_map<UINT_PTR, Block *> byPointer;
};

Heap &TheHeap() {
    static Heap *heap = new Heap;  // lives until the process ends, past any static destructor
    return *heap;
}

UINT_PTR Key(const void *value) {
    return reinterpret_cast<UINT_PTR>(value);
}

HGLOBAL HandleOf(Block *block) {
    return block->movable ? reinterpret_cast<HGLOBAL>(Key(block) + 4) : block->data;
}

// Zero-filled blocks from this size on are mapped.
constexpr SIZE_T kMappedBlockBytes = SIZE_T{1} << 20;

SIZE_T PageBytes() {
    static const SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    return page;
}

// Under AddressSanitizer the bytes between a mapped block's end and its guard page are marked
// unusable, so a run past the end is caught at the first byte, as for a heap block. Only what
// changes is marked: the marks of a 9 MiB block's bytes are themselves a megabyte. `usable` is
// the part of the block that was marked usable before.
void MarkMappedEnd(const Block &block, SIZE_T usable) {
#if R42_ADDRESS_SANITIZER
    char *data = static_cast<char *>(block.data);
    if (block.size > usable)
        ASAN_UNPOISON_MEMORY_REGION(data + usable, block.size - usable);
    ASAN_POISON_MEMORY_REGION(data + block.size, block.mapped - block.size);
#else
    (void)block;
    (void)usable;
#endif
}

// Maps the pages of `bytes` and a guard page behind them into `block`; false when the system has
// no room. The sweep for leaks reads the pointers in the block as it reads the heap's.
bool MapBytes(Block &block, SIZE_T bytes) {
    const SIZE_T pages = (std::max<SIZE_T>(bytes, 1) + PageBytes() - 1) / PageBytes() * PageBytes();
    void *data = mmap(nullptr, pages + PageBytes(), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return false;
    if (mprotect(static_cast<char *>(data) + pages, PageBytes(), PROT_NONE) != 0) {
        munmap(data, pages + PageBytes());
        return false;
    }
    block.data = data;
    block.size = bytes;
    block.mapped = pages;
#if R42_ADDRESS_SANITIZER
    __lsan_register_root_region(data, pages);
#endif
    MarkMappedEnd(block, bytes);  // fresh pages: every mapping leaves its marks clean
    return true;
}

void UnmapBytes(const Block &block) {
#if R42_ADDRESS_SANITIZER
    __lsan_unregister_root_region(block.data, block.mapped);
    // The next mapping here starts clean.
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char *>(block.data) + block.size,
                                block.mapped - block.size);
#endif
    munmap(block.data, block.mapped + PageBytes());
}

// Zero-byte blocks still own one byte, so that every block has a distinct, valid pointer.
bool AllocateBytes(Block &block, SIZE_T bytes, bool zero) {
    if (zero && bytes >= kMappedBlockBytes)
        return MapBytes(block, bytes);
    SIZE_T actual = bytes ? bytes : 1;
    block.data = zero ? std::calloc(1, actual) : std::malloc(actual);
    block.size = bytes;
    return block.data != nullptr;
}

void FreeBytes(const Block &block) {
    if (block.mapped)
        UnmapBytes(block);
    else
        std::free(block.data);
}

Block *Find(Heap &heap, HGLOBAL memory) {
    auto found = heap.byHandle.find(Key(memory));
    return found == heap.byHandle.end() ? nullptr : found->second;
}

void Enter(Heap &heap, Block *block) {
    heap.byHandle[Key(HandleOf(block))] = block;
    heap.byPointer[Key(block->data)] = block;
}

void Leave(Heap &heap, Block *block) {
    heap.byHandle.erase(Key(HandleOf(block)));
    heap.byPointer.erase(Key(block->data));
}

// A mapped block grows or shrinks within its pages; past them it moves to new pages, which are
// zero.
bool ResizeMapped(Block *block, SIZE_T bytes, bool mayMove, bool zero) {
    if (bytes <= block->mapped) {
        const SIZE_T kept = block->size;
        block->size = bytes;
        MarkMappedEnd(*block, kept);
        if (zero && bytes > kept)
            std::memset(static_cast<char *>(block->data) + kept, 0, bytes - kept);
        return true;
    }
    Block moved;
    if (!mayMove || !MapBytes(moved, bytes))
        return false;
    std::memcpy(moved.data, block->data, block->size);
    UnmapBytes(*block);
    block->data = moved.data;
    block->size = moved.size;
    block->mapped = moved.mapped;
    return true;
}

// Resizes the data of a block. In place only (the usable size of the current allocation) when
// the block must not move; otherwise through realloc. The grown part is zeroed on request.
bool Resize(Block *block, SIZE_T bytes, bool mayMove, bool zero) {
    if (block->mapped)
        return ResizeMapped(block, bytes, mayMove, zero);
    SIZE_T capacity = malloc_usable_size(block->data);
    void *data = block->data;
    if (bytes > capacity) {
        if (!mayMove)
            return false;
        data = std::realloc(block->data, bytes);
        if (!data)
            return false;
    }
    if (zero && bytes > block->size)
        std::memset(static_cast<char *>(data) + block->size, 0, bytes - block->size);
    block->data = data;
    block->size = bytes;
    return true;
}

// Runs `use` on the block behind a handle, under the heap's lock; an unknown handle gives
// `failure` and ERROR_INVALID_HANDLE without touching any memory.
template <class Result, class Use>
Result WithBlock(HGLOBAL memory, Result failure, Use use) {
    Heap &heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    Block *block = Find(heap, memory);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failure;
    }
    return use(heap, *block);
}

HGLOBAL Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

}  // namespace

extern "C" {

PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    Block *block = new Block;
    if (!AllocateBytes(*block, bytes, flags & GMEM_ZEROINIT)) {
        delete block;
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    block->movable = flags & GMEM_MOVEABLE;
    Heap &heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    Enter(heap, block);
    return HandleOf(block);
}

PLATFORM_API LPVOID GlobalLock(HGLOBAL memory) {
    return WithBlock(memory, static_cast<LPVOID>(nullptr), [](Heap &, Block &block) {
        if (block.movable && block.lockCount < GMEM_LOCKCOUNT)
            ++block.lockCount;
        return block.data;
    });
}

// Nonzero while the block stays locked; FALSE with NO_ERROR when the last lock goes. A fixed
// block is never locked, so unlocking it succeeds and changes nothing.
PLATFORM_API BOOL GlobalUnlock(HGLOBAL memory) {
    return WithBlock(memory, FALSE, [](Heap &, Block &block) {
        if (!block.movable)
            return TRUE;
        if (block.lockCount == 0) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        if (--block.lockCount > 0)
            return TRUE;
        SetLastError(NO_ERROR);
        return FALSE;
    });
}

PLATFORM_API HGLOBAL GlobalHandle(LPCVOID pointer) {
    Heap &heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    auto found = heap.byPointer.find(Key(pointer));
    if (found == heap.byPointer.end())
        return Fail(ERROR_INVALID_HANDLE);
    return HandleOf(found->second);
}

// GMEM_MODIFY changes only the kind of block: GMEM_MOVEABLE turns a fixed block movable (its
// handle changes, its pointer stays). Otherwise the block is resized: a fixed block moves only
// when GMEM_MOVEABLE is given, a movable block whenever it is unlocked (or GMEM_MOVEABLE is
// given). On failure the block is unchanged and NULL is returned.
PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
    return WithBlock(
        memory, static_cast<HGLOBAL>(nullptr), [bytes, flags](Heap &heap, Block &block) {
            if (flags & GMEM_MODIFY) {
                if ((flags & GMEM_MOVEABLE) && !block.movable) {
                    Leave(heap, &block);
                    block.movable = true;
                    Enter(heap, &block);
                }
                return HandleOf(&block);
            }
            bool mayMove = (flags & GMEM_MOVEABLE) || (block.movable && block.lockCount == 0);
            Leave(heap, &block);
            bool resized = Resize(&block, bytes, mayMove, flags & GMEM_ZEROINIT);
            Enter(heap, &block);
            return resized ? HandleOf(&block) : Fail(ERROR_NOT_ENOUGH_MEMORY);
        });
}

// A locked block is freed as well: the lock count guards moves, not lifetime.
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL memory) {
    Block *block = WithBlock(memory, static_cast<Block *>(nullptr), [](Heap &heap, Block &found) {
        Leave(heap, &found);
        return &found;
    });
    if (!block)
        return memory;
    FreeBytes(*block);
    delete block;
    return nullptr;
}

PLATFORM_API SIZE_T GlobalSize(HGLOBAL memory) {
    return WithBlock(memory, static_cast<SIZE_T>(0),
                     [](Heap &, Block &block) { return block.size; });
}

PLATFORM_API UINT GlobalFlags(HGLOBAL memory) {
    return WithBlock(memory, static_cast<UINT>(GMEM_INVALID_HANDLE),
                     [](Heap &, Block &block) { return block.lockCount; });
}

// The local heap is the global heap, as on 32-bit Windows.
PLATFORM_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    return GlobalAlloc(flags, bytes);
}
PLATFORM_API HLOCAL LocalFree(HLOCAL memory) {
    return GlobalFree(memory);
}

}  // extern "C"
