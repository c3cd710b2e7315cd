// Pixel converters: every table entry against the plain conversion rule, the whole-row form
// against the per-pixel form, and the choice of converter for the pairs that matter.
#include "convert.h"
#include "engine_fixture.h"

namespace {

using enginetest::Band;
using enginetest::Bitmap;

// The order is that of the source index in PixelConverters, so kBits[s] is the depth the entries
// under s read; the target index follows the same order, with 2 for 8 bits and 4 for 24.
constexpr BYTE kBits[6] = {1, 4, 8, 16, 24, 32};

// The colour value of a source pixel, read the plain way.
ULONG ExpectedColour(BYTE bits, const BYTE *row, LONG column, XLATEOBJ *xlate) {
    // Each case returns a colour with red in bits 0-7, green in 8-15 and blue in 16-23, before any
    // exchange.
    switch (bits) {
        case 1:
            // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted down by 7 - 2
            // = 5.
            return xlate->pulXlate[(row[column / 8] >> (7 - column % 8)) & 1];
        case 4:
            return xlate->pulXlate[column % 2 ? row[column / 2] & 15 : row[column / 2] >> 4];
        case 8:
            return xlate->pulXlate[row[column]];
        case 16:
            // The 16-bit pixel is stored low byte first.
            return enginetest::Colour565(row[2 * column] | (row[2 * column + 1] << 8));
        default: {
            // 24 and 32 bits differ only in the step of 3 or 4 bytes; the fourth byte of a 32-bit
            // pixel is left out of the colour.
            const BYTE *p = row + column * (bits / 8);
            return p[0] | (p[1] << 8) | (p[2] << 16);
        }
    }
}

TEST(Converters, EveryTableEntryFollowsTheRuleInBothForms) {
    // The seed is put in the trace of every failure, so that a failing run can be repeated with
    // the same data.
    unsigned seed = enginetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<ULONG> table(256);
    for (ULONG &entry : table)
        entry = random() & 0xFFFFFF;
    XLATEOBJ indexed{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 256, table.data()};
    // 16-bit pixels are translated through a pair of palettes, not by indexing a table, so they
    // need a translation object of their own.
    HPALETTE rgb565 = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
    HPALETTE device = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    XLATEOBJ *from565 = PlatformCreateXlate(rgb565, device);
    // 37 is a multiple of neither 8 nor 2, so a 1-bit row ends inside a byte (4 x 8 + 5) and a
    // 4-bit row ends on a high nibble.
    constexpr LONG kPixels = 37;
    for (int swap = 0; swap < 2; ++swap)
        for (int s = 0; s < 6; ++s)
            for (int d : {2, 4}) {
                // The indexes are exchange of red and blue, source depth and target depth, which
                // makes 2 x 6 x 2 = 24 converters tested here.
                const engine::PixelConverter *converter = engine::PixelConverters[swap][s][d];
                ASSERT_NE(converter, nullptr);
                BYTE bits = kBits[s];
                // Sources of 24 and 32 bits get no translation: these converters take the channels
                // straight from the pixel bytes.
                XLATEOBJ *xlate = bits <= 8 ? &indexed : bits == 16 ? from565 : nullptr;
                // Four bytes a pixel is enough for the widest source; narrower ones read only the
                // front of the buffer.
                std::vector<BYTE> source(kPixels * 4);
                for (BYTE &b : source)
                    b = static_cast<BYTE>(random());
                LONG outBytes = d == 4 ? 3 : 1;
                std::vector<BYTE> byRow(kPixels * outBytes), byPixel(kPixels * outBytes);
                engine::ConverterState state;
                // The row form takes its translation from the state, so prepare has to run before
                // it; the pixel form is given the translation directly.
                converter->prepare(state, xlate);
                converter->row(byRow.data(), source.data(), 0, kPixels, state);
                for (LONG c = 0; c < kPixels; ++c) {
                    // The pixel form expects the address of the byte that holds the pixel, not the
                    // start of the row; the column then only selects the bit or nibble inside it.
                    const BYTE *address = bits == 1   ? &source[c / 8]
                                          : bits == 4 ? &source[c / 2]
                                                      : &source[c * (bits / 8)];
                    converter->pixel(&byPixel[c * outBytes], address, xlate, c);
                    ULONG colour = ExpectedColour(bits, source.data(), c, xlate);
                    BYTE red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = colour >> 16;
                    // The exchange comes before the grey is computed, because red and blue weigh
                    // differently and the grey result changes with it.
                    if (swap)
                        std::swap(red, blue);
                    std::vector<BYTE> expected =
                        outBytes == 3 ? std::vector<BYTE>{red, green, blue}
                                      : std::vector<BYTE>{enginetest::Grey(red, green, blue)};
                    ASSERT_EQ(std::vector<BYTE>(&byPixel[c * outBytes],
                                                &byPixel[c * outBytes] + outBytes),
                              expected)
                        << "swap " << swap << " source " << int(bits) << " to " << outBytes * 8
                        << " column " << c;
                }
                // The per-pixel bytes have already been checked against the rule, so equality here
                // proves the row form as well.
                ASSERT_EQ(byRow, byPixel) << "swap " << swap << " source " << int(bits);
            }
    // Targets of 1, 4, 16 and 32 bits have no converter, shown here for the 8-bit source without
    // an exchange.
    for (int d : {0, 1, 3, 5})
        EXPECT_EQ(engine::PixelConverters[0][2][d], nullptr);
    PlatformDeleteXlate(from565);
    EngDeletePalette(rgb565);
    EngDeletePalette(device);
}

class Choice : public ::testing::Test {
  protected:
    engine::ViewStorage View(const SURFOBJ &surface, XLATEOBJ *xlate) {
        engine::ViewStorage storage;
        // This has to be an EXPECT: GoogleTest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(
            engine::BuildSurfaceView(*band.context, surface, xlate, nullptr, nullptr, storage));
        return storage;
    }
    Band band{QV_SURFACE_RGB24, 8, 1};
    Band greyBand{QV_SURFACE_GREY8, 8, 1};
};

TEST_F(Choice, BgrSourceWithASwappingTranslationIsStoredRedGreenBlue) {
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE device = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    XLATEOBJ *swapping = PlatformCreateXlate(bgr, device);
    Bitmap source(1, 1, BMF_24BPP);
    BYTE *pixel = source.Row(0);
    pixel[0] = 0x30, pixel[1] = 0x20, pixel[2] = 0x10;  // blue, green, red
    engine::ViewStorage target = View(*band.context->lockedBand, nullptr);
    engine::ViewStorage from = View(*source.surface, swapping);
    const engine::PixelConverter *converter = engine::ChooseConverter(target.view, from.view);
    // The indexes read: exchange, 24-bit source, 24-bit target.
    ASSERT_EQ(converter, engine::PixelConverters[1][4][4]);
    BYTE out[3];
    converter->pixel(out, pixel, swapping, 0);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{0x10, 0x20, 0x30}));
    // The same bitmap with a trivial translation keeps its byte order, so it is the translation
    // that decides, not the bitmap.
    XLATEOBJ trivial{0, XO_TRIVIAL, 0, 0, 0, nullptr};
    EXPECT_EQ(engine::ChooseConverter(target.view, View(*source.surface, &trivial).view),
              engine::PixelConverters[0][4][4]);
    // The grey band asks the translation the same question.
    engine::ViewStorage grey = View(*greyBand.context->lockedBand, nullptr);
    EXPECT_EQ(engine::ChooseConverter(grey.view, from.view), engine::PixelConverters[1][4][2]);
    PlatformDeleteXlate(swapping);
    EngDeletePalette(bgr);
    EngDeletePalette(device);
}

TEST_F(Choice, ThirtyTwoBitSourceSwapsOnlyForARedBlueExchange) {
    Bitmap source(1, 1, BMF_32BPP);
    engine::ViewStorage target = View(*band.context->lockedBand, nullptr);
    ULONG noTable[1] = {0};
    XLATEOBJ odd{0, XO_TABLE, 0, 0, 1, noTable};  // maps every channel to 0: neither case
    // A translation that is not recognised as an exchange still gets a converter, the one that
    // leaves the channels in place.
    EXPECT_EQ(engine::ChooseConverter(target.view, View(*source.surface, &odd).view),
              engine::PixelConverters[0][5][4]);
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE device = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    XLATEOBJ *swapping = PlatformCreateXlate(bgr, device);
    EXPECT_EQ(engine::ChooseConverter(target.view, View(*source.surface, swapping).view),
              engine::PixelConverters[1][5][4]);
    PlatformDeleteXlate(swapping);
    EngDeletePalette(bgr);
    EngDeletePalette(device);
}

TEST_F(Choice, PaletteTargetsAndUnknownFormatsHaveNoConverter) {
    ULONG table[256] = {};
    XLATEOBJ palette{0, XO_TABLE, 0, 0, 256, table};
    Bitmap target(4, 1, BMF_8BPP), source(4, 1, BMF_24BPP), nibbles(4, 1, BMF_4BPP);
    // This target has the same depth as the grey band but a palette, so the depth alone must not
    // select the grey converter.
    engine::ViewStorage paletteTarget = View(*target.surface, &palette);
    EXPECT_EQ(engine::ChooseConverter(paletteTarget.view, View(*source.surface, nullptr).view),
              nullptr);
    EXPECT_EQ(engine::ChooseConverter(View(*nibbles.surface, &palette).view,
                                      View(*source.surface, nullptr).view),
              nullptr);
    // Only the format of the copy is changed. Building its view still succeeds, so the refusal has
    // to come from the choice of converter.
    SURFOBJ unknown = *source.surface;
    unknown.iBitmapFormat = 42;
    EXPECT_EQ(engine::ChooseConverter(View(*band.context->lockedBand, nullptr).view,
                                      View(unknown, nullptr).view),
              nullptr);
}

TEST_F(Choice, FourBitSourceTakesTheHighNibbleAtEvenColumns) {
    ULONG table[16];
    // Each entry repeats its index in all three channels, so any output byte tells which entry was
    // used.
    for (ULONG i = 0; i < 16; ++i)
        table[i] = i * 0x010101;
    XLATEOBJ xlate{0, XO_TABLE, 0, 0, 16, table};
    // The six nibbles are 0 to 5, so each pixel's value equals its column.
    BYTE row[3] = {0x01, 0x23, 0x45};
    const engine::PixelConverter *converter = engine::PixelConverters[0][1][4];
    BYTE out[3];
    // Both calls pass the same byte, 5 / 2 = 4 / 2 = 2, so only the column can make the results
    // differ.
    converter->pixel(out, &row[2], &xlate, 5);
    EXPECT_EQ(out[0], 5);  // low nibble of byte 2
    converter->pixel(out, &row[2], &xlate, 4);
    EXPECT_EQ(out[0], 4);  // high nibble of byte 2
}

// Column 0 uses entry 0, red, whose grey is 76; column 1 uses entry 1, white, which stays 255.
TEST_F(Choice, OneBitSourceOnTheGreyBandGivesTheGreyOfItsEntries) {
    ULONG table[2] = {0x0000FF, 0xFFFFFF};  // red, white
    XLATEOBJ xlate{0, XO_TABLE, 0, 0, 2, table};
    Bitmap source(2, 1, BMF_1BPP);
    source.Row(0)[0] = 0x40;  // column 0 clear, column 1 set
    // The grey band is the target here, so each pixel yields one byte and two bytes of output are
    // enough.
    const engine::PixelConverter *converter = engine::ChooseConverter(
        View(*greyBand.context->lockedBand, nullptr).view, View(*source.surface, &xlate).view);
    ASSERT_NE(converter, nullptr);
    BYTE out[2];
    engine::ConverterState state;
    converter->prepare(state, &xlate);
    converter->row(out, source.Row(0), 0, 2, state);
    EXPECT_EQ(out[0], 76);
    EXPECT_EQ(out[1], 255);
}

}  // namespace
