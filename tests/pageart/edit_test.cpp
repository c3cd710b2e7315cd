// Band edits and the blank search through pageart.so: target descriptors, margins, mirrors and
// quarter turns on small bitmaps, and the non-white span of a line.
#include <cstring>
#include <string>
#include <tuple>

#include "pageart_module.h"

namespace pageartest {
namespace {

// Differs from what Source() writes into the small bitmaps, at most 25 for 3 x 2 pixels of 24
// bits, so a margin or padding byte that an edit overwrites shows up in the comparisons.
constexpr BYTE kPrepared = 0xEE;  // what the caller put into the target beforehand

EDITOR_CONTEXT Context(WORD mode, WORD bitsPerPixel, WORD mirrorX, WORD mirrorY) {
    // Zeroes the whole context first, so each field not set below reaches the module as 0.
    EDITOR_CONTEXT context = {};
    context.Mode = mode;
    context.Reserved = 1;
    context.BitsPerPixel = bitsPerPixel;
    context.MirrorX = mirrorX;
    context.MirrorY = mirrorY;
    return context;
}

// A source as the graphics driver describes it for an edit: no segments, no total.
Bitmap Source(int width, int lines, int bitsPerPixel) {
    Bitmap source(width, lines, bitsPerPixel);
    source.desc.SegmentLines = 0;
    source.desc.TotalBytes = 0;
    for (int line = 0; line < lines; ++line)
        for (size_t index = 0; index < source.BytesPerPixel() * width; ++index)
            source.Line(line)[index] = static_cast<BYTE>(16 * line + index + 1);
    return source;
}

// Two null pointers ask for the size, 332; a source and a target copy the first 324 bytes and
// return 1; a target without a source returns 0.
TEST_F(PageartTest, InitializeReportsTheContextSizeAndCopiesTheSource) {
    EXPECT_EQ(editor.IEInitialize(nullptr, nullptr), 332);
    EDITOR_CONTEXT source = Context(2, 24, 1, 0);
    // The source's 0x11 and the target's 0x77 are different fills, so copied bytes and bytes left
    // alone cannot be confused. The 8 bytes from 324 to 331 must still hold 0x77 afterwards.
    std::memset(source.Remainder, 0x11, sizeof source.Remainder);
    EDITOR_CONTEXT context;
    std::memset(&context, 0x77, sizeof context);
    EXPECT_EQ(editor.IEInitialize(&source, &context), 1);
    EXPECT_EQ(std::memcmp(&context, &source, 324), 0);
    const BYTE *tail = reinterpret_cast<const BYTE *>(&context) + 324;
    EXPECT_TRUE(std::all_of(tail, tail + 8, [](BYTE value) { return value == 0x77; }));
    EXPECT_EQ(editor.IEInitialize(nullptr, &context), 0);
}

// ---- Target descriptors ------------------------------------------------------------------------

struct DescriptorCase {
    WORD mode;
    int width, lines, bitsPerPixel, left, right;
    bool turned;
    // Compared as raw memory, so each value counts, also those the failure message does not print.
    BITMAP_DESC expected;
};

class TargetDescriptor : public PageartTest,
                         public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(TargetDescriptor, IsFilledFromSourceMarginsAndMode) {
    const DescriptorCase test = GetParam();
    const EDITOR_CONTEXT context = Context(test.mode, static_cast<WORD>(test.bitsPerPixel), 0, 0);
    Bitmap source = Source(test.width, test.lines, test.bitsPerPixel);
    // A value other than 0, so that the 5 in each expected descriptor can only come from the
    // source's descriptor.
    source.desc.Attribute = 5;
    BITMAP_DESC target;
    // A byte the edit fails to set stays 0x5A and breaks the comparison of the whole structure
    // below.
    std::memset(&target, 0x5A, sizeof target);
    // Both edits take the same arguments, so one call below serves either. In a turned edit the
    // margins still widen the target's lines, which are then as long as the source is high.
    const auto edit = test.turned ? editor.IEEditBitmapBitsL : editor.IEEditBitmapBits;
    // Without target bits only the descriptor is filled; an edit that changes nothing succeeds.
    const bool copiesNothing = !test.turned && test.left == 0 && test.right == 0;
    EXPECT_EQ(edit(&context, nullptr, &target, source.bits.data(), &source.desc, nullptr, nullptr,
                   test.left, test.right),
              copiesNothing ? TRUE : FALSE);
    EXPECT_EQ(std::memcmp(&target, &test.expected, sizeof target), 0)
        << "width " << target.Width << " lines " << target.Lines << " pitch " << target.Pitch
        << " total " << target.TotalBytes << " segment lines " << target.SegmentLines << " gap "
        << target.SegmentGap;
}

// The first case is 1 + 3 + 2 = 6 pixels wide, 18 bytes padded to a pitch of 20, 40 in total.
// Turned, it is 1 + 2 + 2 = 5 pixels by 3 lines: 15 bytes padded to 16, 48 in total. With
// 1000-byte lines, 65 fit into 65536 bytes and leave a gap of 536. With 2-byte lines, 32768 fit
// exactly, which a SHORT can only hold as the bit pattern 0x8000.
INSTANTIATE_TEST_SUITE_P(
    Edits, TargetDescriptor,
    ::testing::Values(
        // Plain: lines padded to 4 bytes.
        DescriptorCase{2, 3, 2, 24, 1, 2, false, {6, 2, 20, 5, 24, 40, 0, 0, 0}},
        DescriptorCase{2, 3, 2, 24, 1, 2, true, {5, 3, 16, 5, 24, 48, 0, 0, 0}},
        DescriptorCase{2, 5, 7, 8, 0, 0, false, {5, 7, 8, 5, 8, 56, 0, 0, 0}},
        // Segmented mode: lines padded to 2 bytes, 64 KiB segments once the bitmap is bigger.
        DescriptorCase{1, 6, 2, 24, 0, 0, false, {6, 2, 18, 5, 24, 36, 0, 0, 0}},
        DescriptorCase{1, 1000, 100, 8, 0, 0, false, {1000, 100, 1000, 5, 8, 100000, 8, 65, 536}},
        DescriptorCase{1,
                       2,
                       40000,
                       8,
                       0,
                       0,
                       false,
                       {2, 40000, 2, 5, 8, 80000, 8, static_cast<SHORT>(0x8000), 0}}),
    [](const ::testing::TestParamInfo<DescriptorCase> &info) {
        const DescriptorCase &test = info.param;
        // Test names must be unique within the suite. The first two cases differ only in the turn,
        // so without that word both would be Plain3x2x24Margins1And2.
        return std::string(test.mode == 1 ? "Segmented" : "Plain") + (test.turned ? "Turned" : "") +
               std::to_string(test.width) + "x" + std::to_string(test.lines) + "x" +
               std::to_string(test.bitsPerPixel) + "Margins" + std::to_string(test.left) + "And" +
               std::to_string(test.right);
    });

// Each call has one thing wrong and real target bits, and both edits must return FALSE for all
// four.
TEST_F(PageartTest, EditsRefuseWhatTheyCannotDescribe) {
    const EDITOR_CONTEXT context = Context(2, 24, 0, 0);
    Bitmap source = Source(3, 2, 24);
    Bitmap target(100, 100, 24);
    BITMAP_DESC described;
    for (auto edit : {editor.IEEditBitmapBits, editor.IEEditBitmapBitsL}) {
        EXPECT_FALSE(edit(&context, target.bits.data(), &described, source.bits.data(),
                          &source.desc, nullptr, nullptr, -1, 0));
        // 70000 does not fit into 16 bits, so the widened line could not be described.
        EXPECT_FALSE(edit(&context, target.bits.data(), &described, source.bits.data(),
                          &source.desc, nullptr, nullptr, 0, 70000));
        EXPECT_FALSE(edit(nullptr, target.bits.data(), &described, source.bits.data(), &source.desc,
                          nullptr, nullptr, 1, 1));
        // A copy with only the depth changed, and margins that are fine by themselves, so the
        // refusal can only come from the 16 bits per pixel.
        BITMAP_DESC odd = source.desc;
        odd.BitsPerPixel = 16;
        EXPECT_FALSE(edit(&context, target.bits.data(), &described, source.bits.data(), &odd,
                          nullptr, nullptr, 1, 1));
    }
    EXPECT_TRUE(target.GuardIntact());
}

// ---- Pixels: margins, mirrors and turns --------------------------------------------------------

// (turned, mirrorX, mirrorY, bitsPerPixel)
using PixelCase = std::tuple<bool, bool, bool, int>;

// Combine below runs the test for all 16 mixes of turn, two mirrors and two pixel sizes.
class EditedPixels : public PageartTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(EditedPixels, LandWhereMirrorsAndTurnsPutThem) {
    const auto [turned, mirrorX, mirrorY, bitsPerPixel] = GetParam();
    // Width and height differ, and so do the margins, so swapped axes or swapped margins cannot
    // pass unnoticed. The target is 6 x 2 when copied and 5 x 3 when turned.
    constexpr int kWidth = 3, kLines = 2, kLeft = 1, kRight = 2;
    const EDITOR_CONTEXT context = Context(2, static_cast<WORD>(bitsPerPixel), mirrorX, mirrorY);
    Bitmap source = Source(kWidth, kLines, bitsPerPixel);
    const auto edit = turned ? editor.IEEditBitmapBitsL : editor.IEEditBitmapBits;
    // Filled by the first call, which returns FALSE because there are margins but no target to
    // write to. Its size and pitch then shape the buffer for the second call, so the order
    // matters.
    BITMAP_DESC target;
    // Without target bits the edit only describes the target.
    EXPECT_FALSE(edit(&context, nullptr, &target, source.bits.data(), &source.desc, nullptr,
                      nullptr, kLeft, kRight));
    Bitmap result(target.Width, target.Lines, bitsPerPixel, kPrepared, target.Pitch);
    ASSERT_TRUE(edit(&context, result.bits.data(), &target, source.bits.data(), &source.desc,
                     nullptr, nullptr, kLeft, kRight));

    // Where each source pixel (column c, row r) goes, as the edit is defined.
    Bitmap expected(target.Width, target.Lines, bitsPerPixel, kPrepared, target.Pitch);
    const size_t bytes = source.BytesPerPixel();
    for (int row = 0; row < kLines; ++row)
        for (int column = 0; column < kWidth; ++column) {
            // Mirrors are applied in source coordinates, before the turn. For a plain copy with
            // mirrorX, column 0 becomes x = 2 and lands in target column 1 + 2 = 3.
            const int x = mirrorX ? kWidth - 1 - column : column;
            const int y = mirrorY ? kLines - 1 - row : row;
            const int targetRow = turned ? x : y;
            // In a clockwise turn the source column picks the target row, and the source row,
            // counted from the bottom, picks the target column. Row 1 goes to column 1 + 0 = 1 and
            // row 0 to column 2; mirrorY swaps the two. The left margin is added last, so no
            // mirror moves it.
            const int targetColumn = kLeft + (turned ? (mirrorY ? row : kLines - 1 - row) : x);
            std::memcpy(expected.Line(targetRow) + bytes * targetColumn,
                        source.Line(row) + bytes * column, bytes);
        }
    // Compares the whole buffers, which started out alike, so margins and line padding must still
    // hold what was there before.
    EXPECT_EQ(result.bits, expected.bits);
}

INSTANTIATE_TEST_SUITE_P(Edits, EditedPixels,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Bool(),
                                            ::testing::Values(8, 24)),
                         [](const ::testing::TestParamInfo<PixelCase> &info) {
                             return std::string(std::get<0>(info.param) ? "Turned" : "Copied") +
                                    (std::get<1>(info.param) ? "MirrorX" : "") +
                                    (std::get<2>(info.param) ? "MirrorY" : "") +
                                    std::to_string(std::get<3>(info.param)) + "Bits";
                         });

TEST_F(PageartTest, MirroredAndTurnedBandsInPictures) {
    // Source 3 x 2, grey:  1 2 3 / 17 18 19.
    Bitmap source = Source(3, 2, 8);
    // Each edit below fills this descriptor anew; the checks here look only at pixels.
    BITMAP_DESC target;
    const EDITOR_CONTEXT mirrored = Context(2, 8, 1, 0);
    Bitmap wide(5, 2, 8, kPrepared);
    ASSERT_TRUE(editor.IEEditBitmapBits(&mirrored, wide.bits.data(), &target, source.bits.data(),
                                        &source.desc, nullptr, nullptr, 0, 2));
    // Its first column lands in the last source column position (left margin + 2).
    EXPECT_EQ(std::vector<BYTE>(wide.Line(0), wide.Line(0) + 5),
              (std::vector<BYTE>{3, 2, 1, kPrepared, kPrepared}));

    const EDITOR_CONTEXT plain = Context(2, 8, 0, 0);
    // Two source lines make the turned target 2 pixels wide, and three source columns make it 3
    // lines high.
    Bitmap turned(2, 3, 8, kPrepared);
    ASSERT_TRUE(editor.IEEditBitmapBitsL(&plain, turned.bits.data(), &target, source.bits.data(),
                                         &source.desc, nullptr, nullptr, 0, 0));
    // Clockwise: the bottom row becomes the left column.
    EXPECT_EQ(std::vector<BYTE>(turned.Line(0), turned.Line(0) + 2), (std::vector<BYTE>{17, 1}));
    EXPECT_EQ(std::vector<BYTE>(turned.Line(2), turned.Line(2) + 2), (std::vector<BYTE>{19, 3}));
    EXPECT_TRUE(turned.GuardIntact());

    // Margins 0 and no mirror: the target stays as it was.
    Bitmap untouched(3, 2, 8, kPrepared);
    ASSERT_TRUE(editor.IEEditBitmapBits(&plain, untouched.bits.data(), &target, source.bits.data(),
                                        &source.desc, nullptr, nullptr, 0, 0));
    // Two lines of 3 pixels, each padded to 4 bytes, make the 8 bytes checked. The edit still
    // reports success, so TRUE does not mean that pixels were copied.
    EXPECT_TRUE(std::all_of(untouched.bits.begin(), untouched.bits.begin() + 8,
                            [](BYTE value) { return value == kPrepared; }));
}

// The Y mirror gives the edit work to do although both margins are 0, and it makes a row's place
// depend on the line count: target line n holds source row 69 - n.
TEST_F(PageartTest, SegmentedTargetsPutLinesIntoTheirSegments) {
    // 1000-byte lines: 65 lines per 64 KiB segment, so line 65 starts the second segment.
    const EDITOR_CONTEXT context = Context(1, 8, 0, 1);
    Bitmap source = Source(1000, 70, 8);
    BITMAP_DESC target;
    // 70 lines need 70000 bytes, more than one segment, so the target has room for two full ones.
    std::vector<BYTE> bits(2 * 65536, kPrepared);
    ASSERT_TRUE(editor.IEEditBitmapBits(&context, bits.data(), &target, source.bits.data(),
                                        &source.desc, nullptr, nullptr, 0, 0));
    // The offsets below rest on this number, so the test stops here if it differs.
    ASSERT_EQ(target.SegmentLines, 65);
    // Rows reversed: target line 65 holds source row 4, line 64 source row 5.
    EXPECT_EQ(std::memcmp(bits.data() + 65536, source.Line(4), 1000), 0);
    EXPECT_EQ(std::memcmp(bits.data() + 64 * 1000, source.Line(5), 1000), 0);
    EXPECT_TRUE(std::all_of(bits.begin() + 65000, bits.begin() + 65536,
                            [](BYTE value) { return value == kPrepared; }));
}

// ---- The non-white span ------------------------------------------------------------------------

TEST_F(PageartTest, NonWhiteSpanOfEveryShortLine) {
    // Every pair first <= last of non-white pixels in lines of 1 to 40 pixels, both pixel sizes,
    // with one channel of the pixel changed, compared with the span as defined.
    for (LONG bytesPerPixel : {1, 3})
        for (LONG pixels = 1; pixels <= 40; ++pixels) {
            std::vector<BYTE> line(static_cast<size_t>(pixels * bytesPerPixel) + 8, 0xFF);
            // A marker value: a fully white line returns 0 and must leave the caller's variable
            // alone.
            WORD first = 0xBEEF;
            ASSERT_EQ(editor.IESearchDataBits(line.data(), pixels, bytesPerPixel, &first), 0);
            EXPECT_EQ(first, 0xBEEF);
            for (LONG start = 0; start < pixels; ++start)
                for (LONG end = start; end < pixels; ++end) {
                    std::fill(line.begin(), line.end(), 0xFF);
                    // Marks the last byte of the first pixel and the first byte of the last one,
                    // so the search must widen its find to whole pixels. With 3 bytes per pixel
                    // and the span 2..4, bytes 8 and 12 change, and the answer is 3 pixels from
                    // pixel 2.
                    line[static_cast<size_t>(start * bytesPerPixel + bytesPerPixel - 1)] = 0;
                    // 254 is the value closest to white and must still count. For a one-pixel span
                    // with one byte per pixel it overwrites the 0 just stored, and the pixel stays
                    // non-white.
                    line[static_cast<size_t>(end * bytesPerPixel)] = 254;
                    ASSERT_EQ(editor.IESearchDataBits(line.data(), pixels, bytesPerPixel, &first),
                              end - start + 1)
                        << pixels << " pixels, span " << start << ".." << end;
                    ASSERT_EQ(first, start);
                }
        }
}

TEST_F(PageartTest, NonWhiteSpanExamples) {
    std::vector<BYTE> line(20, 0xFF);
    std::fill(line.begin() + 5, line.begin() + 10, 0x00);
    WORD first = 0;
    EXPECT_EQ(editor.IESearchDataBits(line.data(), 20, 1, &first), 5);
    EXPECT_EQ(first, 5);
    std::fill(line.begin(), line.end(), 0xFF);
    // Only the last pixel is set, so count and position differ, 1 and 19, unlike the 5 and 5
    // above.
    line[19] = 3;
    EXPECT_EQ(editor.IESearchDataBits(line.data(), 20, 1, &first), 1);
    EXPECT_EQ(first, 19);
    // Pixel 19 is still dark, so the 0 here means the pixel size was refused, not that the line is
    // white. No pixels and no line give 0 as well, so a caller cannot tell these cases from a
    // blank line.
    EXPECT_EQ(editor.IESearchDataBits(line.data(), 20, 2, &first), 0);
    EXPECT_EQ(editor.IESearchDataBits(line.data(), 0, 1, &first), 0);
    EXPECT_EQ(editor.IESearchDataBits(nullptr, 20, 1, &first), 0);
}

}  // namespace
}  // namespace pageartest
