// Palettes and translation objects: tables for indexed sources, conversion between bit-field,
// RGB and BGR palettes, trivial translations, and translations the caller filled itself.
#include <gtest/gtest.h>

#include "platform/ddi.h"

namespace {

// Both helpers record what they create, so a test can build palettes and translations inline and
// leave the freeing to TearDown.
class Translation : public ::testing::Test {
  protected:
    void TearDown() override {
        // Translations go first, while the palettes they were made from still exist.
        for (XLATEOBJ *x : xlates)
            PlatformDeleteXlate(x);
        for (HPALETTE p : palettes)
            EngDeletePalette(p);
    }
    HPALETTE Palette(ULONG mode, ULONG count = 0, ULONG *colours = nullptr, FLONG r = 0,
                     FLONG g = 0, FLONG b = 0) {
        HPALETTE p = EngCreatePalette(mode, count, colours, r, g, b);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(p, nullptr);
        palettes.push_back(p);
        return p;
    }
    XLATEOBJ *Xlate(HPALETTE from, HPALETTE to) {
        XLATEOBJ *x = PlatformCreateXlate(from, to);
        EXPECT_NE(x, nullptr);
        xlates.push_back(x);
        return x;
    }
    std::vector<HPALETTE> palettes;
    std::vector<XLATEOBJ *> xlates;
};

TEST_F(Translation, IndexedSourceGivesATableInTheDestinationOrder) {
    ULONG colours[2] = {0x000000FF, 0x00FF8000};  // red; blue-ish orange in PAL_RGB terms
    HPALETTE device = Palette(PAL_RGB);
    XLATEOBJ *x = Xlate(Palette(PAL_INDEXED, 2, colours), device);
    EXPECT_TRUE(x->flXlate & XO_TABLE);
    EXPECT_FALSE(x->flXlate & XO_TRIVIAL);
    ASSERT_EQ(x->cEntries, 2u);
    EXPECT_EQ(x->pulXlate[0], 0x0000FFu);
    EXPECT_EQ(XLATEOBJ_iXlate(x, 1), 0xFF8000u);
    EXPECT_EQ(XLATEOBJ_iXlate(x, 7), 0u);  // beyond the table
    XLATEOBJ *toBgr = Xlate(Palette(PAL_INDEXED, 2, colours), Palette(PAL_BGR));
    // PAL_BGR keeps red in bits 16 to 23, so red 0x0000FF becomes 0xFF0000.
    EXPECT_EQ(toBgr->pulXlate[0], 0xFF0000u);
    ULONG read[2] = {0, 0};
    EXPECT_EQ(XLATEOBJ_cGetPalette(x, XO_SRCPALETTE, 2, read), 2u);
    EXPECT_EQ(read[1], 0xFF8000u);
}

TEST_F(Translation, DirectPalettesConvertChannelByChannel) {
    HPALETTE rgb = Palette(PAL_RGB), bgr = Palette(PAL_BGR);
    HPALETTE rgb565 = Palette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
    EXPECT_EQ(XLATEOBJ_iXlate(Xlate(bgr, rgb), 0x112233), 0x332211u);
    XLATEOBJ *from565 = Xlate(rgb565, rgb);
    // Five bits of red at their maximum, 31, must widen to 255; a plain shift left by 3 would stop
    // at 248.
    EXPECT_EQ(XLATEOBJ_iXlate(from565, 0xF800), 0x0000FFu);  // full red
    EXPECT_EQ(XLATEOBJ_iXlate(from565, 0x07E0), 0x00FF00u);
    EXPECT_EQ(XLATEOBJ_iXlate(from565, 0xFFFF), 0xFFFFFFu);
    EXPECT_EQ(XLATEOBJ_iXlate(Xlate(rgb, rgb565), 0x0000FF), 0xF800u);
    ULONG grey[3] = {0x000000, 0x808080, 0xFFFFFF};
    // The nearest entry wins: per channel 0x70 is 16 from 0x80, 112 from black and 143 from white,
    // hence index 1.
    EXPECT_EQ(XLATEOBJ_iXlate(Xlate(rgb, Palette(PAL_INDEXED, 3, grey)), 0x707070), 1u);
}

TEST_F(Translation, EqualPalettesAndCallerObjectsFollowTheirFlags) {
    HPALETTE rgb = Palette(PAL_RGB);
    // Two separate palette objects, so the translation is trivial by equal content, not by the
    // same handle.
    XLATEOBJ *same = Xlate(rgb, Palette(PAL_RGB));
    EXPECT_TRUE(same->flXlate & XO_TRIVIAL);
    EXPECT_EQ(XLATEOBJ_iXlate(same, 0xABCDEF), 0xABCDEFu);
    ULONG table[2] = {0x111111, 0x222222};
    // Lives on the stack and stays out of the fixture's list, which would pass it to
    // PlatformDeleteXlate.
    XLATEOBJ own{0, XO_TABLE, 0, 0, 2, table};
    EXPECT_EQ(XLATEOBJ_iXlate(&own, 1), 0x222222u);
    // The flag decides, not the table: index 1 comes back as 1 although table[1] is 0x222222.
    XLATEOBJ trivial{0, XO_TRIVIAL, 0, 0, 2, table};
    EXPECT_EQ(XLATEOBJ_iXlate(&trivial, 1), 1u);
    // The refusals call the functions directly, since the helpers expect a non-null result.
    EXPECT_EQ(PlatformCreateXlate(rgb, nullptr), nullptr);
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
}

}  // namespace
