// Global memory: lock counts, moves on resize, zero-filled growth, large zero-filled blocks and
// clean refusal of bad handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel.h"

namespace {

// The lock count goes up with GlobalLock and down with GlobalUnlock, and the address stays the
// same while it is above 0.
TEST(GlobalMemory, MovableBlockCountsLocksAndUnlocksToZero) {
    HGLOBAL handle = GlobalAlloc(GHND, 64);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u);
    void *first = GlobalLock(handle);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, handle) << "a movable block hands out a handle, not its pointer";
    EXPECT_EQ(GlobalLock(handle), first);
    EXPECT_EQ(GlobalLock(handle), first);
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 3u);
    EXPECT_EQ(GlobalHandle(first), handle);
    EXPECT_EQ(GlobalSize(handle), 64u);

    // GlobalUnlock returns whether the block is still locked: from 3 locks the first two calls
    // give TRUE with 2 and 1 left.
    EXPECT_TRUE(GlobalUnlock(handle));
    EXPECT_TRUE(GlobalUnlock(handle));
    // The third unlock reaches 0 and returns FALSE, which looks like a failure. NO_ERROR marks it
    // as success, so another error is set first to show that the call clears it.
    SetLastError(ERROR_INVALID_DATA);
    EXPECT_FALSE(GlobalUnlock(handle)) << "the last unlock reports the block unlocked";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    // One unlock too many is an error of its own, ERROR_NOT_LOCKED, and does not take the count
    // below 0.
    EXPECT_FALSE(GlobalUnlock(handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(GlobalFree(handle), nullptr);
}

// A fixed block has no lock count: locking returns the block itself and leaves the count at 0, and
// unlocking is TRUE without a matching lock.
TEST(GlobalMemory, FixedBlockIsItsOwnHandle) {
    HGLOBAL block = GlobalAlloc(GPTR, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalLock(block), block);
    EXPECT_EQ(GlobalHandle(block), block);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    EXPECT_TRUE(GlobalUnlock(block));
    std::vector<char> zeros(32, 0);
    EXPECT_EQ(std::memcmp(block, zeros.data(), 32), 0);
    // Global and local memory are one heap in Win32, so LocalFree accepts the block.
    EXPECT_EQ(LocalFree(block), nullptr);
}

TEST(GlobalMemory, UnlockedMovableBlockGrowsKeepingContentAndZeroingTheRest) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(handle, nullptr);
    std::memcpy(GlobalLock(handle), "0123456789abcdef", 16);
    GlobalUnlock(handle);
    // The handle stays the same while its memory may move, so the old pointer is void and the
    // block is locked again below.
    ASSERT_EQ(GlobalReAlloc(handle, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT), handle);
    EXPECT_EQ(GlobalSize(handle), static_cast<SIZE_T>(1 << 20));
    const char *bytes = static_cast<const char *>(GlobalLock(handle));
    EXPECT_EQ(std::memcmp(bytes, "0123456789abcdef", 16), 0);
    std::vector<char> zeros((1 << 20) - 16, 0);
    EXPECT_EQ(std::memcmp(bytes + 16, zeros.data(), zeros.size()), 0);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

TEST(GlobalMemory, LockedBlockDoesNotMoveAndFailedGrowthLosesNothing) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 16);
    char *pointer = static_cast<char *>(GlobalLock(handle));
    // The 5 bytes include the terminator, which EXPECT_STREQ needs later.
    std::memcpy(pointer, "keep", 5);
    // The lock pins the block, and flags of 0 give no leave to move it. The failed call returns
    // null but leaves the old block valid, so its result must not replace the handle.
    EXPECT_EQ(GlobalReAlloc(handle, 1 << 20, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(GlobalSize(handle), 16u);
    EXPECT_EQ(GlobalLock(handle), pointer);
    EXPECT_STREQ(pointer, "keep");
    // Shrinking never needs a move.
    EXPECT_EQ(GlobalReAlloc(handle, 8, 0), handle);
    EXPECT_EQ(GlobalSize(handle), 8u);
    EXPECT_EQ(GlobalLock(handle), pointer);
    GlobalFree(handle);
}

TEST(GlobalMemory, FixedBlockMovesOnlyWhenAllowed) {
    char *block = static_cast<char *>(GlobalAlloc(GMEM_FIXED, 16));
    std::memcpy(block, "fixed", 6);
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, 0), nullptr);
    EXPECT_EQ(GlobalSize(block), 16u);
    // For a fixed block GMEM_MOVEABLE is the permission to move during this call. The result is
    // still fixed, its own handle, and replaces the old pointer.
    char *moved = static_cast<char *>(GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE));
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved, "fixed");
    EXPECT_EQ(GlobalSize(moved), static_cast<SIZE_T>(1 << 20));
    EXPECT_EQ(GlobalHandle(moved), moved);
    GlobalFree(moved);
}

TEST(GlobalMemory, ModifyTurnsFixedBlockMovableWithoutMovingIt) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 24);
    // GMEM_MODIFY changes the kind of block and not its size, so the 0 does not shrink it. From
    // here on the block is addressed by the new handle, and the old address is what GlobalLock
    // returns.
    HGLOBAL handle = GlobalReAlloc(block, 0, GMEM_MODIFY | GMEM_MOVEABLE);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle, block);
    EXPECT_EQ(GlobalLock(handle), block);
    EXPECT_EQ(GlobalSize(handle), 24u) << "GMEM_MODIFY ignores the size";
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 1u);
    GlobalFree(handle);
}

bool AllZero(const char *bytes, SIZE_T count) {
    return std::all_of(bytes, bytes + count, [](char byte) { return byte == 0; });
}

// Around the size from which zero-filled blocks come straight from the system's pages, and a
// band buffer's: zero throughout, usable to the last byte, resized in place and moved whole.
TEST(GlobalMemory, LargeZeroFilledBlocksAreZeroAndResizeKeepingTheirContent) {
    // The sizes are one byte below 1 MiB, exactly 1 MiB, and 9 MiB + 5, which does not end on a
    // page boundary.
    for (SIZE_T size : {SIZE_T{(1 << 20) - 1}, SIZE_T{1 << 20}, SIZE_T{0x900000 + 5}}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        HGLOBAL handle = GlobalAlloc(GHND, size);
        ASSERT_NE(handle, nullptr);
        char *bytes = static_cast<char *>(GlobalLock(handle));
        ASSERT_NE(bytes, nullptr);
        EXPECT_TRUE(AllZero(bytes, size));
        EXPECT_EQ(GlobalHandle(bytes), handle);
        // Fills the block with non-zero bytes, so that zeros found later must come from the
        // resizing and not from the first allocation.
        std::memset(bytes, 'x', size);

        // Shrunk and grown back in place: the part grown again is zero, the rest is kept.
        ASSERT_EQ(GlobalReAlloc(handle, size - 100, GMEM_ZEROINIT), handle);
        ASSERT_EQ(GlobalReAlloc(handle, size, GMEM_ZEROINIT), handle);
        EXPECT_EQ(GlobalLock(handle), bytes);
        GlobalUnlock(handle);
        // Shrinking to size - 100 keeps the indexes up to size - 101. The 100 bytes behind held
        // 'x' before and must read as zero after growing back.
        EXPECT_EQ(bytes[size - 101], 'x');
        EXPECT_TRUE(AllZero(bytes + size - 100, 100));

        // Locked, it cannot move; unlocked, it moves with its content and a zero-filled rest.
        EXPECT_EQ(GlobalReAlloc(handle, 2 * size, GMEM_ZEROINIT), nullptr);
        EXPECT_EQ(GlobalSize(handle), size);
        // Takes the count from 1 to 0, because the extra lock above was already undone. Otherwise
        // the next call would be refused as well.
        GlobalUnlock(handle);
        ASSERT_EQ(GlobalReAlloc(handle, 2 * size, GMEM_MOVEABLE | GMEM_ZEROINIT), handle);
        const char *moved = static_cast<const char *>(GlobalLock(handle));
        EXPECT_EQ(GlobalSize(handle), 2 * size);
        EXPECT_EQ(moved[0], 'x');
        EXPECT_EQ(moved[size - 101], 'x');
        // The zeros run from size - 100 to the end at 2 * size, which makes size + 100 bytes.
        EXPECT_TRUE(AllZero(moved + size - 100, size + 100));
        EXPECT_EQ(GlobalHandle(moved), handle);
        GlobalUnlock(handle);
        EXPECT_EQ(GlobalFree(handle), nullptr);
    }
}

// A block that fills its last page whole ends where nothing may be written.
TEST(GlobalMemoryDeathTest, WritingPastALargeBlockIsStopped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 2 MiB is a whole number of pages, so the first byte behind the block lies on the next page.
    constexpr SIZE_T kSize = 2 << 20;
    char *bytes = static_cast<char *>(GlobalAlloc(GPTR, kSize));
    ASSERT_NE(bytes, nullptr);
    bytes[kSize - 1] = 1;
    // Runs in a child process, which the write is expected to kill. volatile keeps the compiler
    // from dropping a store whose value is not used.
    EXPECT_DEATH(static_cast<volatile char *>(bytes)[kSize] = 1, "");
    GlobalFree(bytes);
}

TEST(GlobalMemory, BadHandlesAreRefusedWithoutTouchingMemory) {
    HGLOBAL freedMovable = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalFree(freedMovable);
    HGLOBAL freedFixed = GlobalAlloc(GMEM_FIXED, 8);
    GlobalFree(freedFixed);
    int onStack = 0;
    // Null, a small number, two freed handles, a stack address and INVALID_HANDLE_VALUE. They have
    // to be recognised by value, since following 0x1234 as a pointer would crash.
    const HGLOBAL cases[] = {nullptr,      reinterpret_cast<HGLOBAL>(0x1234),
                             freedMovable, freedFixed,
                             &onStack,     INVALID_HANDLE_VALUE};
    for (HGLOBAL bad : cases) {
        SCOPED_TRACE(testing::Message() << "handle " << bad);
        SetLastError(0);
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalFlags(bad), static_cast<UINT>(GMEM_INVALID_HANDLE));
        EXPECT_EQ(GlobalReAlloc(bad, 16, GMEM_MOVEABLE), nullptr);
        SetLastError(0);
        EXPECT_EQ(GlobalFree(bad), bad) << "a failed free hands the handle back";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(GlobalHandle(&onStack), nullptr);
}

TEST(GlobalMemory, BlocksAreSafeToUseFromManyThreads) {
    // The seeds are 100000 apart and the rounds stop at 2000, so no two threads write the same
    // value, and a block shared by mistake would show.
    auto work = [](int seed, bool *ok) {
        for (int round = 0; round < 2000; ++round) {
            // Sizes run from 32 to 95 bytes, so the growth to 256 below is a real one in each
            // round.
            HGLOBAL handle = GlobalAlloc(GHND, 32 + round % 64);
            int *value = static_cast<int *>(GlobalLock(handle));
            *value = seed + round;
            GlobalUnlock(handle);
            handle = GlobalReAlloc(handle, 256, GMEM_MOVEABLE);
            value = static_cast<int *>(GlobalLock(handle));
            if (!value || *value != seed + round)
                *ok = false;
            GlobalUnlock(handle);
            if (GlobalFree(handle) != nullptr)
                *ok = false;
        }
    };
    // Each thread has its own flag, and they are read after the joins, so no lock is needed.
    bool ok[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work, t * 100000, &ok[t]);
    for (std::thread &thread : threads)
        thread.join();
    for (bool each : ok)
        EXPECT_TRUE(each);
}

}  // namespace
