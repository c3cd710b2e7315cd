// Clip objects (trivial, rectangle and complex regions, four directions, batches) and brush
// objects (realisation on demand through the driver, failure kept).
#include <gtest/gtest.h>

#include <vector>

#include "platform/ddi.h"

namespace {

// Checks the clip enumeration and the on-demand realisation of brushes through the DDI calls.
// Enumerate starts an enumeration and drains it through Batch, a count followed by room for 50
// rectangles, and the clip tests compare the collected list with the region they set. The brush
// test passes Realise as the driver's callback and steers it through two globals, which it must
// set before it creates a brush.
struct Batch {
    ULONG c;
    RECTL rectangles[50];
};
// 4 bytes of count and 50 rectangles of 16 bytes make 804; padding would shift the rectangles away
// from where the enumeration writes them.
static_assert(sizeof(Batch) == 804);

// Every rectangle of an enumeration in order, and the batch sizes seen.
std::vector<RECTL> Enumerate(CLIPOBJ *clip, ULONG direction,
                             std::vector<ULONG> *batches = nullptr) {
    std::vector<RECTL> all;
    CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, direction, 50);
    Batch batch;
    BOOL more;
    do {
        // A final batch can arrive together with FALSE, so its rectangles are taken before the
        // loop tests the result.
        more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG *>(&batch));
        if (batches)
            batches->push_back(batch.c);
        all.insert(all.end(), batch.rectangles, batch.rectangles + batch.c);
    } while (more);
    return all;
}

// RECTL is a plain C structure and has no comparison of its own.
bool operator==(const RECTL &a, const RECTL &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Clip, ComplexRegionIsEnumeratedInEachDirection) {
    CLIPOBJ *clip = EngCreateClip();
    // Two rows of two rectangles: (0,0) (10,0) above (0,10) (10,10).
    RECTL region[4] = {{10, 10, 15, 15}, {0, 0, 5, 5}, {0, 10, 5, 15}, {10, 0, 15, 5}};
    ASSERT_TRUE(PlatformSetClipRegion(clip, region, 4));
    EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
    // The inner parentheses keep the commas of the braced rectangle from splitting the macro's
    // arguments.
    EXPECT_TRUE((clip->rclBounds == RECTL{0, 0, 15, 15}));
    // The first and last corners tell the four orders apart: CD_LEFTDOWN, for instance, begins at
    // the right of the top row (10,0) and ends at the left of the bottom row (0,10).
    struct {
        ULONG direction;
        LONG first[2], last[2];
    } cases[] = {{CD_RIGHTDOWN, {0, 0}, {10, 10}},
                 {CD_LEFTDOWN, {10, 0}, {0, 10}},
                 {CD_RIGHTUP, {0, 10}, {10, 0}},
                 {CD_LEFTUP, {10, 10}, {0, 0}}};
    for (const auto &c : cases) {
        std::vector<RECTL> all = Enumerate(clip, c.direction);
        ASSERT_EQ(all.size(), 4u) << "direction " << c.direction;
        EXPECT_EQ(all.front().left, c.first[0]) << "direction " << c.direction;
        EXPECT_EQ(all.front().top, c.first[1]) << "direction " << c.direction;
        EXPECT_EQ(all.back().left, c.last[0]) << "direction " << c.direction;
        EXPECT_EQ(all.back().top, c.last[1]) << "direction " << c.direction;
    }
    EngDeleteClip(clip);
}

TEST(Clip, LargeRegionsComeInBatchesOfFiftyAndOverlapsCountOnce) {
    CLIPOBJ *clip = EngCreateClip();
    std::vector<RECTL> region;
    for (LONG i = 0; i < 120; ++i)
        region.push_back({i * 4, i, i * 4 + 2, i + 1});  // one per row, disjoint
    ASSERT_TRUE(PlatformSetClipRegion(clip, region.data(), static_cast<ULONG>(region.size())));
    std::vector<ULONG> batches;
    EXPECT_EQ(Enumerate(clip, CD_RIGHTDOWN, &batches).size(), 120u);
    // The limit of 50 rectangles splits 120 into two full batches and a rest of 20.
    EXPECT_EQ(batches, (std::vector<ULONG>{50, 50, 20}));

    // Replaces the region of the same clip. The squares share the 5 by 5 area from (5,5) to
    // (10,10), so the enumerated pieces must cover 175 pixels, not 200.
    RECTL overlapping[2] = {{0, 0, 10, 10}, {5, 5, 15, 15}};
    ASSERT_TRUE(PlatformSetClipRegion(clip, overlapping, 2));
    LONG area = 0;
    for (const RECTL &r : Enumerate(clip, CD_ANY))
        area += (r.right - r.left) * (r.bottom - r.top);
    EXPECT_EQ(area, 100 + 100 - 25);
    EngDeleteClip(clip);
}

TEST(Clip, SimpleClipsEnumerateTheirBounds) {
    CLIPOBJ *clip = EngCreateClip();
    clip->iDComplexity = DC_RECT;
    clip->rclBounds = {1, 2, 3, 4};
    std::vector<RECTL> all = Enumerate(clip, CD_RIGHTDOWN);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE((all[0] == RECTL{1, 2, 3, 4}));
    EngDeleteClip(clip);
    // Although marked DC_COMPLEX, it has no region behind it, so the enumeration gives its bounds
    // as a single rectangle.
    CLIPOBJ own{0, {5, 6, 7, 8}, DC_COMPLEX, FC_RECT, TC_RECTANGLES, 0};  // not made by GDI
    all = Enumerate(&own, CD_RIGHTDOWN);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE((all[0] == RECTL{5, 6, 7, 8}));
}

int realiseCalls = 0;
BOOL succeed = TRUE;
// Fails without a pattern or when succeed is cleared; otherwise it asks for 64 bytes and leaves
// them in pvRbrush as the realisation.
BOOL Realise(BRUSHOBJ *brush, SURFOBJ *, SURFOBJ *pattern, SURFOBJ *, XLATEOBJ *, ULONG) {
    ++realiseCalls;
    if (!pattern || !succeed)
        return FALSE;
    brush->pvRbrush = BRUSHOBJ_pvAllocRbrush(brush, 64);
    return brush->pvRbrush != nullptr;
}

TEST(Brush, RealisedOnDemandOnceAndFailureKept) {
    HSURF pattern = EngCreateBitmap({8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    // The pattern stays locked for both brushes made from this description and is unlocked only
    // after they are deleted.
    PLATFORM_BRUSH description{0xFFFFFFFF, EngLockSurface(pattern), nullptr, nullptr, nullptr, 0,
                               Realise};
    realiseCalls = 0;
    succeed = TRUE;
    BRUSHOBJ *brush = PlatformCreateBrush(&description);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->iSolidColor, 0xFFFFFFFFu);
    void *realised = BRUSHOBJ_pvGetRbrush(brush);
    ASSERT_NE(realised, nullptr);
    // The second request returns the stored realisation, so the callback count stays at 1.
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), realised);
    EXPECT_EQ(realiseCalls, 1);
    PlatformDeleteBrush(brush);

    succeed = FALSE;
    brush = PlatformCreateBrush(&description);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), nullptr);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), nullptr);
    // The count runs on from the first brush: 1 success plus 2 failed requests, since a failure
    // leaves nothing stored to return.
    EXPECT_EQ(realiseCalls, 3);  // asked again, failed again
    PlatformDeleteBrush(brush);

    BRUSHOBJ own{0x123456, nullptr, 0};  // a brush GDI did not make has nothing to realise
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&own), nullptr);
    EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(&own, 16), nullptr);
    EngUnlockSurface(description.pattern);
    EngDeleteSurface(pattern);
}

}  // namespace
