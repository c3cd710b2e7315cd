// The engine context: creation and refusals, band strides, association and band moves, the
// stretch brush rate, target resolution and the hand-off of pictures to GDI.
#include <png.h>

#include <type_traits>

#include "engine_fixture.h"
#include "view.h"

namespace {

using enginetest::Band;
using enginetest::Bitmap;

// Kind 16 is accepted and starts without a band, and its stretch brush rate of 100 is a percentage
// that leaves patterns at their own size: 8 x 100 / 100 = 8.
TEST(Context, InitialisesOnlyKnownKindsWithTheDocumentedDefaults) {
    // The cast to int makes a failure print the kind as a number; a BYTE would be streamed as a
    // character.
    for (BYTE kind : {0, 3, 15, 18, 34, 255})
        EXPECT_EQ(QVInitializeContext(nullptr, kind), nullptr) << int(kind);
    // Only the address of this variable matters: the context has to hand back the same pointer.
    int owner = 0;
    QVContext *context = QVInitializeContext(&owner, 16);
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->identification->version, "1.00.05");
    EXPECT_EQ(context->interfaceVersion, 0x0100);
    EXPECT_EQ(context->contextKind, 16);
    EXPECT_EQ(context->owner, &owner);
    EXPECT_EQ(context->stretchBrushRate, 100);
    EXPECT_EQ(context->bandBitmap, nullptr);
    QVCloseContext(context);
}

// The refusal value follows the return type: 0 for the surface calls, FALSE for the drawing calls.
TEST(Context, NullContextIsRefusedEverywhere) {
    EXPECT_EQ(QVCreateSuface(nullptr, 1, 24, QV_SURFACE_RGB24, 4, 5, 5), 0u);
    EXPECT_EQ(QVAssociateSurface(nullptr, nullptr, nullptr, 0, 0), 0u);
    EXPECT_EQ(QVSetBandOffset(nullptr, 0, 0), 0u);
    SURFOBJ buffer{};
    EXPECT_EQ(QVQueryPhysicalSurface(nullptr, &buffer), 0u);
    EXPECT_FALSE(QVDrvBitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_FALSE(QVDrvCopyBits(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    // These two calls return nothing, so the check is simply that they come back without a crash.
    QVSetStretchBrushRate(nullptr, 50);
    QVCloseContext(nullptr);
}

// The band's SURFOBJ is copied whole, so the caller passes a SURFOBJ: a byte buffer, which could
// be shorter than the copy, is not accepted.
TEST(Context, PhysicalSurfaceIsCopiedIntoAWholeSurfobj) {
    // The signature is tested through a constant, not a call, so a parameter type that became too
    // wide shows up as a failed expectation while the rest of the file still compiles.
    constexpr bool takesBytes =
        std::is_invocable_v<decltype(&QVQueryPhysicalSurface), QVContext *, BYTE *>;
    constexpr bool takesAnything =
        std::is_invocable_v<decltype(&QVQueryPhysicalSurface), QVContext *, void *>;
    constexpr bool takesSurface =
        std::is_invocable_v<decltype(&QVQueryPhysicalSurface), QVContext *, SURFOBJ *>;
    EXPECT_FALSE(takesBytes) << "expected no byte buffer, actual a byte buffer is accepted";
    EXPECT_FALSE(takesAnything) << "expected no untyped buffer, actual void * is accepted";
    EXPECT_TRUE(takesSurface) << "expected a SURFOBJ to be accepted, actual it is not";
    Band band(QV_SURFACE_RGB24, 5, 2);
    SURFOBJ copy{};
    ASSERT_EQ(QVQueryPhysicalSurface(band.context, &copy), 1u);
    // The comparison takes in pointers and padding bytes too, so the copy has to be one of the
    // whole structure, not of chosen fields.
    EXPECT_EQ(std::memcmp(&copy, band.context->lockedBand, sizeof(SURFOBJ)), 0);
}

// The stride is the expected row length in bytes: the pixels' bytes rounded up to a multiple of 4.
// Five colour pixels take 15 bytes and give 16; five grey pixels take 5 and give 8.
struct StrideCase {
    ULONG kind, bits;
    LONG width;
    LONG stride;
};

class BandStride : public ::testing::TestWithParam<StrideCase> {};

TEST_P(BandStride, RowsAreRoundedUpToFourBytes) {
    const StrideCase &c = GetParam();
    Band band(c.kind, c.width, 3);
    SURFOBJ copy{};
    ASSERT_EQ(QVQueryPhysicalSurface(band.context, &copy), 1u);
    EXPECT_EQ(copy.lDelta, c.stride);
    // The byte count includes the padding of each of the 3 rows: 16 x 3 = 48 for the colour band 5
    // pixels wide.
    EXPECT_EQ(copy.cjBits, ULONG(c.stride * 3));
    EXPECT_EQ(copy.iBitmapFormat, c.kind == QV_SURFACE_RGB24 ? ULONG{BMF_24BPP} : ULONG{BMF_8BPP});
    // Masking keeps other flags of the bitmap out of the comparison.
    EXPECT_EQ(copy.fjBitmap & BMF_TOPDOWN, BMF_TOPDOWN);
    // A null buffer is refused even though the context does have a band to copy.
    EXPECT_EQ(QVQueryPhysicalSurface(band.context, nullptr), 0u);
}

// Both kinds appear with a width that needs padding, and a colour width of 4 gives 12 bytes, which
// is already a multiple of 4 and must not grow.
INSTANTIATE_TEST_SUITE_P(Widths, BandStride,
                         ::testing::Values(StrideCase{QV_SURFACE_RGB24, 24, 5, 16},
                                           StrideCase{QV_SURFACE_GREY8, 8, 5, 8},
                                           StrideCase{QV_SURFACE_RGB24, 24, 4, 12},
                                           StrideCase{QV_SURFACE_GREY8, 8, 1, 4}),
                         [](const auto &info) {
                             // The name is built from kind and width alone, and GoogleTest needs
                             // unique names, so a new case must differ from the others in one of
                             // the two.
                             return std::string(info.param.kind == QV_SURFACE_RGB24 ? "Colour"
                                                                                    : "Grey") +
                                    std::to_string(info.param.width);
                         });

TEST(Context, CreationRefusesWhatCannotBeABand) {
    QVContext *context = QVInitializeContext(nullptr, 16);
    EXPECT_EQ(QVCreateSuface(context, 1, 24, 9, 4, 10, 10), 0u);  // unknown kind
    // This differs from the accepted call below only in the fifth argument and the size, and 10 x
    // 10 is accepted there too.
    EXPECT_EQ(QVCreateSuface(context, 1, 24, QV_SURFACE_RGB24, 0x0D, 10, 10), 0u);
    EXPECT_EQ(QVCreateSuface(context, 1, 24, QV_SURFACE_RGB24, 4, 0, 10), 0u);
    // A row would take 65536 x 3 = 196608 bytes and the band 12884901888, which is 3 x 2^32: a
    // 32-bit product would wrap to 0 and look harmless.
    EXPECT_EQ(QVCreateSuface(context, 1, 24, QV_SURFACE_RGB24, 4, 0x10000, 0x10000), 0u);
    // A refused creation leaves no bitmap in the context, which is still able to take a valid band
    // afterwards.
    EXPECT_EQ(context->bandBitmap, nullptr);
    EXPECT_EQ(QVCreateSuface(context, 1, 24, QV_SURFACE_RGB24, 4, 10, 10), 1u);
    QVCloseContext(context);
}

TEST(Context, GreyTablesKeepWhiteWhiteAndBlackBlack) {
    QVContext *context = QVInitializeContext(nullptr, 16);
    // The grey of a colour is the sum of three look-ups, one table per channel, so the tables must
    // add up to exactly 255 for white.
    auto grey = [&](int r, int g, int b) {
        return context->greyTables[0][r] + context->greyTables[1][g] + context->greyTables[2][b];
    };
    EXPECT_EQ(grey(255, 255, 255), 255);
    // Each channel contributes a whole number of its own, so the sum can fall one short of the
    // input: 254 gives 253.
    EXPECT_EQ(grey(254, 254, 254), 253);
    EXPECT_EQ(grey(0, 0, 0), 0);
    // Steps of 17 and 5 both land on 0 and 255, so the end points are covered: 16 x 52 x 16 =
    // 13312 colours.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 17)
                ASSERT_EQ(grey(r, g, b), enginetest::Grey(r, g, b)) << r << "," << g << "," << b;
    QVCloseContext(context);
}

TEST(Context, RepeatedAssociationKeepsTheLockAndClearsTheBand) {
    Band band(QV_SURFACE_RGB24, 7, 4);
    // The fixture has already associated the band once, so the call below is the repeated one; an
    // unchanged pointer shows that the lock was kept.
    SURFOBJ *locked = band.context->lockedBand;
    ASSERT_NE(locked, nullptr);
    // The whole buffer is compared, row padding included: 7 pixels take 21 bytes, padded to 24,
    // and 4 rows make 96.
    EXPECT_EQ(band.Bytes(), std::vector<BYTE>(locked->cjBits, 0xFF));
    // The band is dirtied first, so white bytes afterwards can only come from the call being
    // tested.
    std::memset(locked->pvBits, 0x12, locked->cjBits);
    EXPECT_EQ(QVAssociateSurface(band.context, nullptr, band.device, 100, 200), 1u);
    EXPECT_EQ(band.context->lockedBand, locked);
    EXPECT_EQ(band.context->bandOrigin.x, 100);
    EXPECT_EQ(band.Bytes(), std::vector<BYTE>(locked->cjBits, 0xFF));
    // The band bitmap is hooked for the drawing calls the engine takes back.
    FLONG hooks = 0;
    HDEV hdev = nullptr;
    ASSERT_TRUE(PlatformGetSurfaceHooks(band.context->bandBitmap, &hdev, &hooks, nullptr));
    EXPECT_EQ(hooks, 0x41Bu);
    EXPECT_EQ(hdev, reinterpret_cast<HDEV>(0x40));
    // The association has just left the band white, so it needs dirtying again before the move can
    // be seen to clear it.
    std::memset(locked->pvBits, 0x34, locked->cjBits);
    EXPECT_EQ(QVSetBandOffset(band.context, 0, 64), 1u);
    EXPECT_EQ(band.context->bandOrigin.y, 64);
    EXPECT_EQ(band.Bytes(), std::vector<BYTE>(locked->cjBits, 0xFF));
}

// Zero is ignored; it neither resets the rate to the default of 100 nor scales patterns down to
// nothing.
TEST(Context, ZeroStretchRateKeepsThePreviousRate) {
    Band band(QV_SURFACE_GREY8, 4, 4);
    QVSetStretchBrushRate(band.context, 300);
    QVSetStretchBrushRate(band.context, 0);
    EXPECT_EQ(band.context->stretchBrushRate, 300);
}

TEST(Context, DeviceTargetDrawsIntoTheBand) {
    Band band(QV_SURFACE_GREY8, 8, 2);
    BRUSHOBJ black{0x000000, nullptr, 0};
    RECTL rect{2, 0, 5, 2};
    // The target is the device surface, yet the pixels are looked for in the band. 0xF0F0 copies
    // the pattern in both halves of the rop4, so no source or mask is needed.
    ASSERT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, nullptr, nullptr, nullptr, nullptr,
                            &rect, nullptr, nullptr, &black, nullptr, 0xF0F0));
    // The right edge of the rectangle is exclusive: columns 2, 3 and 4 turn black, and 5 stays
    // white.
    for (LONG x = 0; x < 8; ++x)
        EXPECT_EQ(band.Row(1)[x], x >= 2 && x < 5 ? 0 : 0xFF) << x;
}

TEST(Context, SourceTranslationIsRequiredForPaletteSources) {
    Band band(QV_SURFACE_RGB24, 4, 1);
    Bitmap nibbles(4, 1, BMF_4BPP), colour(4, 1, BMF_24BPP);
    // Every byte is the same, so this test does not depend on the order of the channels.
    std::memset(colour.Row(0), 0x5A, 12);
    RECTL rect{0, 0, 4, 1};
    POINTL zero{0, 0};
    // The pixels of a 4-bit source are palette indexes and mean no colour without a translation,
    // whereas the 24-bit source below carries its colours itself.
    EXPECT_FALSE(QVDrvBitBlt(band.context, band.deviceSurface, nibbles.surface, nullptr, nullptr,
                             nullptr, &rect, &zero, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, colour.surface, nullptr, nullptr,
                            nullptr, &rect, &zero, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_EQ(band.Bytes()[5], 0x5A);
    // In place of the missing translation the context has its own, which is marked trivial.
    EXPECT_EQ(band.context->identityXlate.flXlate, ULONG{XO_TRIVIAL});
}

TEST(Context, PictureSourceGoesToGdi) {
    BYTE bgr[6] = {10, 20, 30, 40, 50, 60};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_BGR;
    std::vector<BYTE> png(1024);
    // The size goes in as the capacity of the buffer and comes out as the length of the PNG, which
    // is the length the bitmap needs.
    png_alloc_size_t size = png.size();
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, bgr, 0, nullptr));
    // For a PNG bitmap the second argument is the number of bytes of the picture, not a row
    // stride.
    HSURF picture = EngCreateBitmap({2, 1}, static_cast<LONG>(size), BMF_PNG, 0, png.data());
    SURFOBJ *surface = EngLockSurface(picture);
    Band band(QV_SURFACE_RGB24, 2, 1);
    RECTL rect{0, 0, 2, 1};
    POINTL zero{0, 0};
    // Without a translation the engine would refuse a palette source; GDI decodes it instead.
    ASSERT_TRUE(
        QVDrvCopyBits(band.context, band.deviceSurface, surface, nullptr, nullptr, &rect, &zero));
    // Only the 6 pixel bytes are compared, since the row is padded to 8. They arrive in the order
    // they were written, without an exchange of red and blue.
    EXPECT_EQ(std::vector<BYTE>(band.Row(0), band.Row(0) + 6), std::vector<BYTE>(bgr, bgr + 6));
    EngUnlockSurface(surface);
    EngDeleteSurface(picture);
}

}  // namespace
