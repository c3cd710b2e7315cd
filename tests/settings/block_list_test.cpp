// The block list: blocks are zero-filled, aligned for records with pointers, released one by
// one or all at once.
#include <gtest/gtest.h>

#include <cstdint>

#include "settings/block_list.h"

namespace {

TEST(BlockList, BlocksAreZeroFilledAlignedAndReleasedSingly) {
    BLOCK_LIST *list = BlockListCreate();
    ASSERT_NE(list, nullptr);
    unsigned char *first = static_cast<unsigned char *>(BlockAlloc(list, 100));
    void *second = BlockAlloc(list, 3);
    void *third = BlockAlloc(list, 0);
    ASSERT_TRUE(first && second && third);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(first[i], 0) << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % alignof(std::max_align_t), 0u);
    BlockFree(list, second);
    BlockFree(list, second);  // no longer listed: nothing happens
    int unlisted = 0;
    BlockFree(list, &unlisted);
    BlockListDestroy(list);  // releases the first and third; the sanitizer build checks for leaks
}

TEST(BlockList, MissingListGivesNothing) {
    EXPECT_EQ(BlockAlloc(nullptr, 10), nullptr);
    BlockFree(nullptr, nullptr);
    BlockListDestroy(nullptr);
}

}  // namespace
