// The drawing fall-backs against the ROP rule and their documented behaviour: every ROP3 with a
// source and a pattern brush, masks, translated sources, overlapping copies, JPEG and PNG
// sources, and stretching.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drawing_fixture.h"
#include "shape_fixture.h"

namespace {

using ddidrawing::Bitmap;
using ddidrawing::EncodeJpeg;
using ddidrawing::EncodePng;

// Tests the bit-block, copy and stretch calls by drawing on small bitmaps and comparing pixels
// with a simple model or a second drawing path. RopRule is the model for raster operations: it
// works out one byte bit by bit from pattern, source and target. Most tests build their surfaces,
// brushes and translations by hand, draw once, then check both the pixels that must change and
// those that must not. Others pass damaged pictures, absurd coordinates or empty masks and expect
// FALSE.
BYTE RopRule(BYTE code, BYTE p, BYTE s, BYTE d) {
    BYTE result = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // The three input bits form a number from 0 to 7 that picks one bit of the code. With
        // pattern 0, source 1 and target 0 the index is 2, and bit 2 of 0xCC is 1, so 0xCC copies
        // the source.
        int index = 4 * ((p >> bit) & 1) + 2 * ((s >> bit) & 1) + ((d >> bit) & 1);
        result |= static_cast<BYTE>(((code >> index) & 1) << bit);
    }
    return result;
}

TEST(EngBitBlt, EveryRop3MatchesTheBitRuleWithSourceAndPatternBrush) {
    // A new seed on each run widens the coverage; the trace prints it with a failure so that the
    // run can be repeated.
    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A row of 13 bytes is padded to 16, so code that mistakes the width for the row stride shows
    // up.
    Bitmap target(13, 7, BMF_8BPP), source(13, 7, BMF_8BPP), pattern(8, 8, BMF_8BPP);
    pattern.Randomise(random);
    // 0xFFFFFFFF as the solid colour marks a brush that is drawn from its pattern.
    PLATFORM_BRUSH description{0xFFFFFFFF, pattern.surface, nullptr, nullptr, nullptr, 0, nullptr};
    BRUSHOBJ *brush = PlatformCreateBrush(&description);
    // The pattern's pixel (0,0) lies on target pixel (3,5). Target (2,1) therefore reads pattern
    // column (2 - 3 + 8) % 8 = 7 and row (1 - 5 + 8) % 8 = 4; the added 8 keeps the remainder from
    // going negative.
    POINTL origin{3, 5};
    for (int code = 0; code < 256; ++code) {
        target.Randomise(random);
        source.Randomise(random);
        // The target is also an input of the operation, so its old bytes are saved before the call
        // overwrites them.
        std::vector<BYTE> before = target.Bytes();
        RECTL rect{2, 1, 12, 6};
        // The source point differs from the target corner in both directions, so swapped or
        // dropped offsets are noticed. Target (11,5) reads source (10,6), which is still inside
        // the 13 by 7 source.
        POINTL from{1, 2};
        // Multiplying by 0x101 repeats the code in both bytes, 0xCC becoming 0xCCCC. Equal halves
        // give the same result for either mask value, so no mask is needed.
        ASSERT_TRUE(EngBitBlt(target.surface, source.surface, nullptr, nullptr, nullptr, &rect,
                              &from, nullptr, brush, &origin, code * 0x101));
        for (LONG y = 0; y < 7; ++y)
            for (LONG x = 0; x < 13; ++x) {
                // Indexing the saved bytes by row and stride is right only for a top-down bitmap,
                // where memory begins with row 0.
                BYTE d = before[y * target.surface->lDelta + x];
                BYTE expected = d;
                LONG sx = from.x + x - rect.left, sy = from.y + y - rect.top;
                // Pixels outside the rectangle keep their old value, so drawing beyond its edges
                // fails the test too.
                if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom &&
                    sx < 13 && sy < 7)
                    expected = RopRule(static_cast<BYTE>(code),
                                       pattern.Row((y - origin.y + 8) % 8)[(x - origin.x + 8) % 8],
                                       source.Row(sy)[sx], d);
                ASSERT_EQ(target.Row(y)[x], expected) << "code " << code << " at " << x << "," << y;
            }
    }
    PlatformDeleteBrush(brush);
}

TEST(EngBitBlt, MaskSelectsForegroundWhereItsBitIsSet) {
    // The new target starts as zeros, which is why unselected pixels are expected to be 0 below.
    Bitmap target(16, 2, BMF_8BPP), source(16, 2, BMF_8BPP), mask(16, 2, BMF_1BPP);
    std::memset(source.surface->pvBits, 0x77, source.surface->cjBits);
    mask.Row(0)[0] = 0xF0;  // columns 0-3 of row 0
    mask.Row(1)[1] = 0x01;  // column 15 of row 1
    RECTL rect{0, 0, 16, 2};
    POINTL zero{0, 0};
    // The low byte 0xCC applies where the mask bit is 1 and copies the source; the high byte 0xAA
    // applies where it is 0 and keeps the target.
    ASSERT_TRUE(EngBitBlt(target.surface, source.surface, mask.surface, nullptr, nullptr, &rect,
                          &zero, &zero, nullptr, nullptr, 0xAACC));
    for (LONG x = 0; x < 16; ++x) {
        EXPECT_EQ(target.Row(0)[x], x < 4 ? 0x77 : 0) << x;
        EXPECT_EQ(target.Row(1)[x], x == 15 ? 0x77 : 0) << x;
    }
    // A ROP4 that needs a mask refuses to draw without one.
    EXPECT_FALSE(EngBitBlt(target.surface, source.surface, nullptr, nullptr, nullptr, &rect, &zero,
                           nullptr, nullptr, nullptr, 0xAACC));
}

TEST(EngBitBlt, PatternBrushIsTranslatedAndAnchoredAtTheBrushOrigin) {
    Bitmap target(10, 3, BMF_24BPP), pattern(2, 1, BMF_1BPP);
    pattern.Row(0)[0] = 0x40;  // column 0 clear, column 1 set
    // PAL_RGB puts red in the lowest byte, so index 0 is stored as FF 00 00 and index 1 as 00 00
    // FF.
    ULONG colours[2] = {0x0000FF, 0xFF0000};
    HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
    HPALETTE device = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    XLATEOBJ *xlate = PlatformCreateXlate(indexed, device);
    PLATFORM_BRUSH description{0xFFFFFFFF, pattern.surface, nullptr, target.surface, xlate,
                               0,          nullptr};
    BRUSHOBJ *brush = PlatformCreateBrush(&description);
    RECTL rect{0, 0, 10, 3};
    POINTL origin{1, 0};  // the pattern's first column lands on column 1
    // 0xF0F0 uses the pattern alone, so neither a source surface nor a source point is passed.
    ASSERT_TRUE(EngBitBlt(target.surface, nullptr, nullptr, nullptr, nullptr, &rect, nullptr,
                          nullptr, brush, &origin, 0xF0F0));
    for (LONG x = 0; x < 10; ++x) {
        // Row 2 is read although the pattern has one row, so the check covers vertical repetition
        // as well.
        const BYTE *pixel = target.Row(2) + 3 * x;
        // Column 1 takes pattern column 0 and column 0 wraps round to pattern column 1, so the
        // even columns are the set ones.
        bool set = (x - 1 + 2) % 2 == 1;
        EXPECT_EQ(pixel[0], set ? 0x00 : 0xFF) << x;
        EXPECT_EQ(pixel[2], set ? 0xFF : 0x00) << x;
    }
    // Released in reverse order of creation: the brush refers to the translation, which was made
    // from the two palettes.
    PlatformDeleteBrush(brush);
    PlatformDeleteXlate(xlate);
    EngDeletePalette(indexed);
    EngDeletePalette(device);
}

TEST(EngBitBlt, CoordinatesNoSurfaceCanHaveAreRefused) {
    Bitmap target(4, 1, BMF_8BPP), source(4, 1, BMF_8BPP);
    // The width of huge is 0xFFFFFFFE, more than a signed 32-bit value holds, and far starts
    // almost at the largest coordinate. The calls must return FALSE even though the target itself
    // is only four pixels wide.
    RECTL huge{-0x7FFFFFFF, 0, 0x7FFFFFFF, 1}, rect{0, 0, 4, 1};
    POINTL zero{0, 0}, far{0x7FFFFFF0, 0};
    EXPECT_FALSE(EngCopyBits(target.surface, source.surface, nullptr, nullptr, &huge, &zero));
    EXPECT_FALSE(EngCopyBits(target.surface, source.surface, nullptr, nullptr, &rect, &far));
    // The same limit applies to the source rectangle of a stretch.
    RECTL from{0, 0, 0x7FFFFFFF, 1};
    EXPECT_FALSE(EngStretchBlt(target.surface, source.surface, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &rect, &from, nullptr, COLORONCOLOR));
}

TEST(EngCopyBits, IndexedSourceIsTranslatedIntoTheTargetPalette) {
    // Nine columns at one bit each need a second byte, so the step across a byte boundary is
    // covered.
    Bitmap target(9, 1, BMF_24BPP), source(9, 1, BMF_1BPP, 0);
    source.Row(0)[0] = 0xA5;  // 1 0 1 0 0 1 0 1, then column 8: 1
    source.Row(0)[1] = 0x80;
    ULONG colours[2] = {0x0000FF, 0x00FF00};
    HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
    HPALETTE device = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    XLATEOBJ *xlate = PlatformCreateXlate(indexed, device);
    RECTL rect{0, 0, 9, 1};
    POINTL zero{0, 0};
    ASSERT_TRUE(EngCopyBits(target.surface, source.surface, nullptr, xlate, &rect, &zero));
    const int bits[9] = {1, 0, 1, 0, 0, 1, 0, 1, 1};
    for (int x = 0; x < 9; ++x) {
        const BYTE *pixel = target.Row(0) + 3 * x;
        // Index 0 is 0x0000FF, stored as FF 00 00, and index 1 is 0x00FF00, stored as 00 FF 00;
        // the first two bytes are enough to tell them apart.
        EXPECT_EQ(pixel[0], bits[x] ? 0x00 : 0xFF) << x;  // red byte first in PAL_RGB
        EXPECT_EQ(pixel[1], bits[x] ? 0xFF : 0x00) << x;
    }
    PlatformDeleteXlate(xlate);
    EngDeletePalette(indexed);
    EngDeletePalette(device);
}

TEST(EngCopyBits, OverlappingCopyWithinOneBitmapReadsTheOriginalPixels) {
    std::mt19937 random(7);
    // The shifts cover all four diagonal directions. Whichever order a copy takes through rows and
    // columns, one of them would overwrite pixels it still has to read unless the order follows
    // the shift.
    for (POINTL shift : {POINTL{3, 2}, POINTL{-3, -2}, POINTL{4, -1}, POINTL{-2, 3}}) {
        Bitmap bitmap(20, 12, BMF_8BPP, 0);
        bitmap.Randomise(random);
        // Saved through Row, so the index is the picture row even though this bitmap is bottom-up.
        std::vector<BYTE> rows[12];
        for (LONG y = 0; y < 12; ++y)
            rows[y].assign(bitmap.Row(y), bitmap.Row(y) + 20);
        // The 10 by 4 block at (5,4) moves by the shift. For (3,2) the target is (8,6) to (18,10),
        // which overlaps the block and stays inside the 20 by 12 bitmap, as it does for the other
        // shifts.
        RECTL rect{5 + shift.x, 4 + shift.y, 15 + shift.x, 8 + shift.y};
        POINTL from{5, 4};
        ASSERT_TRUE(EngCopyBits(bitmap.surface, bitmap.surface, nullptr, nullptr, &rect, &from));
        for (LONG y = rect.top; y < rect.bottom; ++y)
            for (LONG x = rect.left; x < rect.right; ++x)
                ASSERT_EQ(bitmap.Row(y)[x], rows[y - shift.y][x - shift.x])
                    << "shift " << shift.x << "," << shift.y << " at " << x << "," << y;
    }
}

TEST(EngCopyBits, PngSourceIsDecodedAsA24BitDib) {
    std::vector<BYTE> bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    std::vector<BYTE> png = EncodePng(bgr, 3, 2);
    Bitmap picture(3, 2, BMF_PNG, png), target(3, 2, BMF_24BPP);
    // For a compressed bitmap cjBits is the length of the encoded data, not the size of the
    // decoded pixels.
    ASSERT_EQ(picture.surface->cjBits, png.size());
    RECTL rect{0, 0, 3, 2};
    POINTL zero{0, 0};
    ASSERT_TRUE(EngCopyBits(target.surface, picture.surface, nullptr, nullptr, &rect, &zero));
    // Each row has 9 bytes of pixels but takes 12 in the bitmap, so the rows are compared one by
    // one without their padding.
    EXPECT_EQ(std::vector<BYTE>(target.Row(0), target.Row(0) + 9),
              std::vector<BYTE>(bgr.begin(), bgr.begin() + 9));
    EXPECT_EQ(std::vector<BYTE>(target.Row(1), target.Row(1) + 9),
              std::vector<BYTE>(bgr.begin() + 9, bgr.end()));

    // Half of the file still has a valid beginning, so the failure comes only once decoding is
    // under way.
    std::vector<BYTE> damaged(png.begin(), png.begin() + png.size() / 2);
    Bitmap broken(3, 2, BMF_PNG, damaged), untouched(3, 2, BMF_24BPP);
    EXPECT_FALSE(EngCopyBits(untouched.surface, broken.surface, nullptr, nullptr, &rect, &zero));
    // A failed decode must leave the target as it was created, all zeros, with no part of the
    // picture drawn.
    EXPECT_EQ(untouched.Bytes(), std::vector<BYTE>(untouched.surface->cjBits, 0));
    Bitmap wrongSize(4, 2, BMF_PNG, png);  // the picture is 3 wide
    EXPECT_FALSE(EngCopyBits(untouched.surface, wrongSize.surface, nullptr, nullptr, &rect, &zero));
}

// Copies between bitmaps of one format are made by whole rows; EngBitBlt's source copy, pixel
// by pixel, is the reference they must match byte for byte (the padding of rows included):
// every format, both row orders, rectangles reaching outside the target and source points
// outside the source, clips, copies within one bitmap, and translations that keep or change
// the values.
TEST(EngCopyBits, RowCopiesMatchThePixelCopyOnEveryFormat) {
    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Both ends of the range are included.
    auto coordinate = [&](LONG low, LONG high) {
        return std::uniform_int_distribution<LONG>(low, high)(random);
    };
    ULONG identity[256], swapped[256];
    // Exchanging each even value with the odd one after it changes every index yet stays within
    // the format: 0 and 1 swap in 1 bit, 14 and 15 in 4 bits.
    for (ULONG i = 0; i < 256; ++i)
        identity[i] = i, swapped[i] = i ^ 1;
    XLATEOBJ keeps{}, changes{};
    keeps.flXlate = changes.flXlate = XO_TABLE;
    keeps.cEntries = changes.cEntries = 256;
    keeps.pulXlate = identity;
    changes.pulXlate = swapped;
    // The second rectangle ends at column 30, one past the 29-pixel target, so clipping to the
    // surface is needed as well as clipping to the region.
    const RECTL clipRectangles[3] = {{0, 0, 9, 5}, {13, 2, 30, 9}, {3, 11, 26, 14}};
    for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP})
        for (FLONG order : {FLONG(BMF_TOPDOWN), FLONG(0)})
            for (int round = 0; round < 40; ++round) {
                SCOPED_TRACE("format " + std::to_string(format) + " order " +
                             std::to_string(order) + " round " + std::to_string(round));
                // Every fourth round copies within one bitmap, while the clip and translation
                // follow the round modulo 3. As 4 and 3 share no factor, such copies meet each
                // choice: round 3 has neither, round 7 the clip and the identity table, round 11
                // the changing table.
                const bool within = round % 4 == 3;
                Bitmap source(coordinate(1, 35), coordinate(1, 15), format, order);
                Bitmap fast(29, 14, format, order), reference(29, 14, format, order);
                source.Randomise(random);
                fast.Randomise(random);
                // Both targets must start equal in every byte, padding included, or the comparison
                // at the end would fail without any copying error.
                std::memcpy(reference.surface->pvBits, fast.surface->pvBits, fast.surface->cjBits);
                // The corner can lie left of or above the target, and the sizes drawn next can be
                // zero or negative. Such empty rectangles must still return TRUE and leave both
                // bitmaps equal.
                RECTL rect{coordinate(-6, 25), coordinate(-4, 12), 0, 0};
                rect.right = rect.left + coordinate(-3, 24);
                rect.bottom = rect.top + coordinate(-2, 12);
                POINTL from{coordinate(-5, 20), coordinate(-3, 10)};
                shapetest::Clip clip(std::vector<RECTL>(clipRectangles, clipRectangles + 3));
                CLIPOBJ *clips[3] = {nullptr, clip.clip, nullptr};
                CLIPOBJ *chosen = clips[round % 3];
                XLATEOBJ *translations[3] = {nullptr, &keeps, &changes};
                // The tables have 256 entries, which suits pixel values of at most 8 bits; deeper
                // formats are copied without translation.
                XLATEOBJ *xlate = format <= BMF_8BPP ? translations[round % 3] : nullptr;
                // Within one bitmap, each path must read from its own target. Reading the fast one
                // for both would feed the reference pixels that were already changed.
                SURFOBJ *fastSource = within ? fast.surface : source.surface;
                SURFOBJ *referenceSource = within ? reference.surface : source.surface;
                ASSERT_TRUE(EngCopyBits(fast.surface, fastSource, chosen, xlate, &rect, &from));
                // The same copy as a raster operation: 0xCCCC takes the source for either mask
                // value.
                ASSERT_TRUE(EngBitBlt(reference.surface, referenceSource, nullptr, chosen, xlate,
                                      &rect, &from, nullptr, nullptr, nullptr, 0xCCCC));
                ASSERT_EQ(fast.Bytes(), reference.Bytes())
                    << "rect " << rect.left << "," << rect.top << "," << rect.right << ","
                    << rect.bottom << " from " << from.x << "," << from.y;
            }
}

TEST(EngBitBlt, JpegSourceIsDecodedCloseToItsColours) {
    // One flat colour loses little in JPEG compression, so a tolerance of 4 for each channel is
    // enough.
    std::vector<BYTE> rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 100;
        rgb[i + 2] = 30;
    }
    std::vector<BYTE> jpeg = EncodeJpeg(rgb, 16, 16);
    Bitmap picture(16, 16, BMF_JPEG, jpeg), target(16, 16, BMF_24BPP);
    RECTL rect{0, 0, 16, 16};
    POINTL zero{0, 0};
    ASSERT_TRUE(EngBitBlt(target.surface, picture.surface, nullptr, nullptr, nullptr, &rect, &zero,
                          nullptr, nullptr, nullptr, 0xCCCC));
    const BYTE *pixel = target.Row(9) + 3 * 7;  // stored blue, green, red
    EXPECT_NEAR(pixel[0], 30, 4);
    EXPECT_NEAR(pixel[1], 100, 4);
    EXPECT_NEAR(pixel[2], 200, 4);
    // A JPEG stream must begin with the bytes FF D8, so a run of FF bytes cannot be decoded.
    std::vector<BYTE> garbage(64, 0xFF);
    Bitmap broken(16, 16, BMF_JPEG, garbage);
    EXPECT_FALSE(EngBitBlt(target.surface, broken.surface, nullptr, nullptr, nullptr, &rect, &zero,
                           nullptr, nullptr, nullptr, 0xCCCC));
}

TEST(EngStretchBlt, ColourOnColourRepeatsAndMirrorsPixels) {
    Bitmap source(8, 8, BMF_1BPP), target(24, 24, BMF_1BPP);
    // Row y has only column y set, because the leftmost pixel is the highest bit of the byte.
    for (LONG y = 0; y < 8; ++y)
        source.Row(y)[0] = static_cast<BYTE>(0x80 >> y);  // a diagonal
    RECTL from{0, 0, 8, 8}, to{0, 0, 24, 24};
    ASSERT_TRUE(EngStretchBlt(target.surface, source.surface, nullptr, nullptr, nullptr, nullptr,
                              nullptr, &to, &from, nullptr, COLORONCOLOR));
    // Pixel 10, for example, is in byte 1 at shift 7 - 2 = 5.
    auto bit = [&](LONG x, LONG y) { return (target.Row(y)[x >> 3] >> (7 - (x & 7))) & 1; };
    // Each source pixel becomes a 3 by 3 block: target (4,5) falls in source column 1 and row 1,
    // on the diagonal, and is set.
    for (LONG y = 0; y < 24; ++y)
        for (LONG x = 0; x < 24; ++x)
            ASSERT_EQ(bit(x, y), x / 3 == y / 3 ? 1 : 0) << x << "," << y;
    // A left edge greater than the right one asks for a mirrored picture. The target still holds
    // the first result, but every pixel is written again, so nothing of it may remain.
    RECTL mirrored{24, 0, 0, 24};
    ASSERT_TRUE(EngStretchBlt(target.surface, source.surface, nullptr, nullptr, nullptr, nullptr,
                              nullptr, &mirrored, &from, nullptr, COLORONCOLOR));
    // Target column 0 now shows source column 23 / 3 = 7, and the first source row appears in
    // columns 21 to 23.
    for (LONG y = 0; y < 24; ++y)
        for (LONG x = 0; x < 24; ++x)
            ASSERT_EQ(bit(x, y), (23 - x) / 3 == y / 3 ? 1 : 0) << x << "," << y;
}

// A hand-made mask or brush pattern with no width or no height has no pixels: the call that
// needs it draws nothing and fails, whatever the coordinates.
TEST(EngBitBlt, MaskOrPatternWithoutPixelsIsRefused) {
    // No width, no height and a negative width: the last one would pass a test that looks only for
    // zero.
    for (SIZEL size : {SIZEL{0, 4}, SIZEL{4, 0}, SIZEL{-8, 8}}) {
        std::string what = std::to_string(size.cx) + "x" + std::to_string(size.cy);
        Bitmap target(8, 2, BMF_8BPP), source(8, 2, BMF_8BPP);
        std::memset(source.surface->pvBits, 0x77, source.surface->cjBits);
        // Kept for the check after the four calls, none of which may change a byte.
        std::vector<BYTE> before = target.Bytes();
        BYTE bits[16] = {0xFF};
        SURFOBJ empty{};
        empty.sizlBitmap = size;
        // The bits pointer is not null, so the size alone tells that the surface has no pixels.
        empty.pvBits = empty.pvScan0 = bits;
        empty.lDelta = 4;
        empty.iBitmapFormat = BMF_1BPP;
        empty.iType = STYPE_BITMAP;
        empty.fjBitmap = BMF_TOPDOWN;
        RECTL rect{0, 0, 8, 2};
        POINTL zero{0, 0};
        // The halves 0xAA and 0xCC differ, so the mask has to be read.
        BOOL masked = EngBitBlt(target.surface, source.surface, &empty, nullptr, nullptr, &rect,
                                &zero, &zero, nullptr, nullptr, 0xAACC);
        EXPECT_FALSE(masked) << what << " mask: expected FALSE, actual " << masked;
        // This call takes no raster operation; the mask surface itself says which pixels to draw.
        BOOL stretched = EngStretchBlt(target.surface, source.surface, &empty, nullptr, nullptr,
                                       nullptr, nullptr, &rect, &rect, &zero, COLORONCOLOR);
        EXPECT_FALSE(stretched) << what << " stretch mask: expected FALSE, actual " << stretched;
        ULONG colours[2] = {0x000000, 0xFFFFFF};
        XLATEOBJ xlate{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, colours};
        PLATFORM_BRUSH description{0xFFFFFFFF, &empty, nullptr, target.surface, &xlate, 0, nullptr};
        BRUSHOBJ *brush = PlatformCreateBrush(&description);
        // Source and mask are absent and not needed by 0xF0F0, which leaves the empty pattern as
        // the only reason to refuse.
        BOOL patterned = EngBitBlt(target.surface, nullptr, nullptr, nullptr, nullptr, &rect,
                                   nullptr, nullptr, brush, &zero, 0xF0F0);
        EXPECT_FALSE(patterned) << what << " pattern: expected FALSE, actual " << patterned;
        // Without a mask argument a ROP4 with differing halves takes the brush's mask.
        PLATFORM_BRUSH withMask{0xFFFFFFFF, source.surface, &empty, target.surface, nullptr,
                                0,          nullptr};
        BRUSHOBJ *maskedBrush = PlatformCreateBrush(&withMask);
        // The pattern of this brush is a usable bitmap, so only its mask can cause the refusal:
        // 0xF0 would draw the pattern where the mask is set and 0xAA keep the target elsewhere.
        BOOL brushMasked = EngBitBlt(target.surface, nullptr, nullptr, nullptr, nullptr, &rect,
                                     nullptr, nullptr, maskedBrush, &zero, 0xAAF0);
        EXPECT_FALSE(brushMasked) << what << " brush mask: expected FALSE, actual " << brushMasked;
        EXPECT_TRUE(target.Bytes() == before) << what << ": the target was drawn on";
        // Both brushes go before the round ends, while the descriptions and surfaces they were
        // made from still exist.
        PlatformDeleteBrush(maskedBrush);
        PlatformDeleteBrush(brush);
    }
}

}  // namespace
