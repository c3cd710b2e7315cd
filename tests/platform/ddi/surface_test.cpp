// Surfaces against their documented behaviour: bitmap geometry in both row orders, given and
// allocated bits, refusal of bad sizes, association, locking and deletion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ddi.h"

namespace {

// expectedStride is the row's pixel bits rounded up to whole bytes and then to a multiple of four.
// A 1-bit row of 33 pixels needs 5 bytes and so takes 8; a 24-bit row of 5 pixels needs 15 and
// takes 16.
struct GeometryCase {
    ULONG format;
    LONG width;
    ULONG expectedStride;
};

class BitmapGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(BitmapGeometry, RowsRunTopDownOrBottomUp) {
    const GeometryCase &c = GetParam();
    for (FLONG flags : {FLONG{BMF_TOPDOWN}, FLONG{0}}) {
        // A stride of 0 with no bits leaves both the row size and the memory to EngCreateBitmap.
        // Three rows are enough to tell the first scan from the last in either order.
        HSURF handle = EngCreateBitmap({c.width, 3}, 0, c.format, flags, nullptr);
        ASSERT_NE(handle, nullptr);
        SURFOBJ *surface = EngLockSurface(handle);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->hsurf, handle);
        EXPECT_EQ(surface->cjBits, c.expectedStride * 3);
        EXPECT_EQ(surface->iType, STYPE_BITMAP);
        // Only the row-order bit is compared, since the surface may carry other flags of its own.
        EXPECT_EQ(surface->fjBitmap & BMF_TOPDOWN, flags);
        BYTE *bits = static_cast<BYTE *>(surface->pvBits);
        if (flags & BMF_TOPDOWN) {
            EXPECT_EQ(surface->pvScan0, surface->pvBits);
            EXPECT_EQ(surface->lDelta, static_cast<LONG>(c.expectedStride));
        } else {
            // Bottom-up, the top scan is the last row in memory, so lDelta is negative to walk
            // down the picture. At 24 bits and width 5, pvScan0 is 32 bytes into the bits and
            // lDelta is -16.
            EXPECT_EQ(surface->pvScan0, bits + 2 * c.expectedStride);
            EXPECT_EQ(surface->lDelta, -static_cast<LONG>(c.expectedStride));
        }
        // Bits that EngCreateBitmap allocates must start at zero, padding bytes included.
        EXPECT_EQ(std::vector<BYTE>(bits, bits + surface->cjBits),
                  std::vector<BYTE>(surface->cjBits, 0));
        EngUnlockSurface(surface);
        EXPECT_TRUE(EngDeleteSurface(handle));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BitmapGeometry,
    ::testing::Values(GeometryCase{BMF_1BPP, 33, 8}, GeometryCase{BMF_4BPP, 9, 8},
                      GeometryCase{BMF_8BPP, 5, 8}, GeometryCase{BMF_16BPP, 3, 8},
                      GeometryCase{BMF_24BPP, 5, 16}, GeometryCase{BMF_32BPP, 5, 20}),
    [](const auto &info) { return "Format" + std::to_string(info.param.format); });

TEST(Surface, GivenBitsAreUsedInPlaceWithTheGivenStride) {
    std::vector<BYTE> bits(40, 0x5A);
    // Three 24-bit pixels would fit in 12 bytes, but the caller's 20 has to win. Two rows of 20
    // fill the vector's 40 bytes exactly.
    HSURF handle = EngCreateBitmap({3, 2}, 20, BMF_24BPP, BMF_TOPDOWN, bits.data());
    ASSERT_NE(handle, nullptr);
    SURFOBJ *surface = EngLockSurface(handle);
    EXPECT_EQ(surface->pvBits, bits.data());
    EXPECT_EQ(surface->lDelta, 20);
    EXPECT_EQ(bits[0], 0x5A);  // not cleared
    EngUnlockSurface(surface);
    EngDeleteSurface(handle);
}

TEST(Surface, RefusesSizesAndStridesThatCannotHoldThePixels) {
    EXPECT_EQ(EngCreateBitmap({0, 4}, 0, BMF_24BPP, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap({4, -1}, 0, BMF_24BPP, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap({4, 4}, 11, BMF_24BPP, 0, nullptr), nullptr);  // needs 12
    EXPECT_EQ(EngCreateBitmap({4, 4}, 0, 99, 0, nullptr), nullptr);
    // Width times height times four bytes overflows 32 bits here, so the size has to be checked
    // before anything is allocated.
    EXPECT_EQ(EngCreateBitmap({0x7FFFFFFF, 0x7FFFFFFF}, 0, BMF_32BPP, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap({4, 4}, 100, BMF_PNG, 0, nullptr), nullptr);  // no picture bytes
}

TEST(Surface, AssociationRecordsDeviceHooksAndBanding) {
    HSURF device = EngCreateDeviceSurface(nullptr, {100, 50}, BMF_24BPP);
    ASSERT_NE(device, nullptr);
    // This handle is a made-up value that the test only compares with what comes back.
    HDEV hdev = reinterpret_cast<HDEV>(0x1234);
    EXPECT_TRUE(EngAssociateSurface(device, hdev, HOOK_BITBLT | HOOK_COPYBITS));
    EXPECT_TRUE(EngMarkBandingSurface(device));
    HDEV recordedDevice = nullptr;
    FLONG hooks = 0;
    BOOL banding = FALSE;
    ASSERT_TRUE(PlatformGetSurfaceHooks(device, &recordedDevice, &hooks, &banding));
    EXPECT_EQ(recordedDevice, hdev);
    EXPECT_EQ(hooks, FLONG{HOOK_BITBLT | HOOK_COPYBITS});
    EXPECT_TRUE(banding);
    SURFOBJ *surface = EngLockSurface(device);
    EXPECT_EQ(surface->iType, STYPE_DEVICE);
    // A device surface has no bits of its own, so there is no scan to point at.
    EXPECT_EQ(surface->pvScan0, nullptr);
    EXPECT_EQ(surface->hdev, hdev);
    EngUnlockSurface(surface);
    EXPECT_TRUE(EngDeleteSurface(device));
    // The handle stopped naming a surface when it was deleted, so associating it must fail.
    EXPECT_FALSE(EngAssociateSurface(device, hdev, 0));
}

TEST(Surface, DeletedWhileLockedStaysReadableUntilUnlocked) {
    HSURF handle = EngCreateBitmap({4, 4}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ *surface = EngLockSurface(handle);
    ASSERT_NE(surface, nullptr);
    // Deletion succeeds although a lock is held: the handle dies now, while the memory has to last
    // until the unlock below. After that unlock the pointer must not be used.
    EXPECT_TRUE(EngDeleteSurface(handle));
    EXPECT_EQ(EngLockSurface(handle), nullptr);  // the handle is gone
    EXPECT_FALSE(EngDeleteSurface(handle));
    std::memset(surface->pvBits, 7, surface->cjBits);  // still ours (ASan would catch a free)
    EngUnlockSurface(surface);
}

}  // namespace
