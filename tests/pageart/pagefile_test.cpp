// Page files through pageart.so: layout on disk, band-by-band round trips, placement into a
// target, depth conversion, and files damaged or cut by another program.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pageart_module.h"

namespace pageartest {
namespace {

// Tests that write page files through the module, read them back and compare both the pixels and
// the raw bytes on disk. A file is an 8-byte header, a table with one 16-bit compressed size per
// line, and then the compressed lines in order. Most tests go through WritePage and read into a
// white target, so a byte that is still 0xFF was not written. Damaged files are built by
// HandMadeFile or made by resizing a real one through its host path. A handle has to be closed
// before its file can be opened again through the module, which sets the order of calls in several
// tests.
std::vector<BYTE> Slurp(const std::string &hostPath) {
    std::ifstream stream(hostPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

WORD TableEntry(const std::vector<BYTE> &file, size_t line) {
    return static_cast<WORD>(file[8 + 2 * line] | file[9 + 2 * line] << 8);
}

// A page file built by hand: header, the given table and the given compressed bytes.
std::vector<BYTE> HandMadeFile(WORD width, WORD lines, BYTE bitsPerPixel,
                               const std::vector<WORD> &table, const std::vector<BYTE> &data) {
    // The last two header bytes, where a written page has its pitch, stay zero. The Intact case
    // still expects its lines to be read, so a reader must not depend on them.
    std::vector<BYTE> file = {static_cast<BYTE>(width),
                              static_cast<BYTE>(width >> 8),
                              static_cast<BYTE>(lines),
                              static_cast<BYTE>(lines >> 8),
                              bitsPerPixel,
                              1,
                              0,
                              0};
    // The table is written as given, even when it has fewer entries than the header's line count;
    // the damaged cases use this.
    for (WORD size : table) {
        file.push_back(static_cast<BYTE>(size));
        file.push_back(static_cast<BYTE>(size >> 8));
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Compares the pixel bytes only, not the padding up to the pitch. Both bitmaps must have the same
// width and depth, since the length is taken from the first.
bool LinesEqual(const Bitmap &first, const Bitmap &second, int line) {
    return std::memcmp(first.Line(line), second.Line(line),
                       first.BytesPerPixel() * first.desc.Width) == 0;
}

// ---- Round trips and the layout on disk ------------------------------------------------------

struct RoundTripCase {
    int width, lines, bitsPerPixel, bandLines;
};

class PageRoundTrip : public PageartTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Follows one page through its whole life: written in bands, closed, checked as raw bytes,
// reopened by name, read into a fresh target and deleted.
TEST_P(PageRoundTrip, PageWrittenBandByBandReadsBackPixelIdentical) {
    const RoundTripCase test = GetParam();
    Bitmap page(test.width, test.lines, test.bitsPerPixel);
    FillPhoto(page, 7);
    const HANDLE written = WritePage("page.tmp", page, test.bandLines);
    // With a null name the call closes the handle and keeps the file, which is read from disk
    // next. Without this close the reopening below would be refused.
    ASSERT_TRUE(editor.IEDeleteBitmapFile(written, nullptr));

    // The layout on disk: the header, one size per line, and the lines right behind the table.
    const std::vector<BYTE> file = Slurp(HostTempPath("page.tmp"));
    // Must be an ASSERT: TableEntry below indexes the table without a range check.
    ASSERT_GE(file.size(), 8u + 2 * test.lines);
    PAGE_FILE_HEADER stored;
    std::memcpy(&stored, file.data(), sizeof stored);
    EXPECT_EQ(stored.Width, test.width);
    EXPECT_EQ(stored.Lines, test.lines);
    EXPECT_EQ(stored.BitsPerPixel, test.bitsPerPixel);
    EXPECT_EQ(stored.Attribute, 1);
    // The pitch on disk is that of the descriptor, padding included: 112 for 37 colour pixels, 40
    // for 37 grey ones and 4 for a single grey pixel.
    EXPECT_EQ(stored.Pitch, page.desc.Pitch);
    size_t compressed = 0;
    for (int line = 0; line < test.lines; ++line)
        compressed += TableEntry(file, line);
    // Equality shows that there is no gap between the lines and nothing behind the last one. For
    // 50 lines the compressed data starts at byte 108.
    EXPECT_EQ(file.size(), 8u + 2 * test.lines + compressed);

    // Reopened by name, as when the sheet is composed.
    const HANDLE reopened =
        editor.IECreateBitmapFile(nullptr, nullptr, TempPath("page.tmp").c_str());
    ASSERT_NE(reopened, nullptr);
    WORD width = 0, lines = 0, pitch = 0;
    BYTE bits = 0, attribute = 0;
    ASSERT_TRUE(editor.IEReadBitmapFileHeader(reopened, &width, &lines, &bits, &attribute, &pitch));
    EXPECT_EQ(width, test.width);
    EXPECT_EQ(lines, test.lines);
    EXPECT_EQ(bits, test.bitsPerPixel);
    EXPECT_EQ(attribute, 1);
    EXPECT_EQ(pitch, page.desc.Pitch);

    // The target starts white, so a line that the read leaves out shows up as a difference from
    // the page.
    Bitmap target(test.width, test.lines, test.bitsPerPixel);
    ASSERT_TRUE(
        editor.IEReadBitmapFile(reopened, 0, 0, &target.desc, target.bits.data(), 0, nullptr));
    for (int line = 0; line < test.lines; ++line)
        ASSERT_TRUE(LinesEqual(page, target, line)) << "line " << line;
    EXPECT_TRUE(target.GuardIntact());
    // Given a name, the same call closes the handle and also removes the file.
    EXPECT_TRUE(editor.IEDeleteBitmapFile(reopened, TempPath("page.tmp").c_str()));
    EXPECT_FALSE(std::filesystem::exists(HostTempPath("page.tmp")));
}

// Bands of 7 leave a single line for the last band of a 50-line page, and bands of 128 split 300
// lines into 128, 128 and 44. The widths 37 and 1 need padding, while 1280 colour pixels fill 3840
// bytes exactly.
INSTANTIATE_TEST_SUITE_P(Pages, PageRoundTrip,
                         ::testing::Values(RoundTripCase{37, 50, 24, 7},
                                           RoundTripCase{37, 50, 8, 50}, RoundTripCase{1, 9, 8, 1},
                                           // A page whose compressed lines span several blocks.
                                           RoundTripCase{1280, 300, 24, 128}),
                         [](const ::testing::TestParamInfo<RoundTripCase> &info) {
                             const RoundTripCase &test = info.param;
                             return std::to_string(test.width) + "x" + std::to_string(test.lines) +
                                    "x" + std::to_string(test.bitsPerPixel) + "InBandsOf" +
                                    std::to_string(test.bandLines);
                         });

// Pins the exact compressed bytes. A count byte n up to 127 is followed by n + 1 literal bytes;
// one from 129 up repeats the next byte 257 - n times. So 0x81 means 128 copies, 0xB9 means 72 and
// 0xFE means 3.
TEST_F(PageartTest, RunsAndLiteralsAreStoredInBlocksOf128) {
    struct Case {
        std::vector<BYTE> line;
        std::vector<BYTE> stored;
    };
    std::vector<BYTE> literals(300);
    // The values count up and wrap from 255 to 0, so no two neighbours are equal and no run can
    // form.
    for (size_t index = 0; index < literals.size(); ++index)
        literals[index] = static_cast<BYTE>(index);
    std::vector<BYTE> literalBlocks;
    for (size_t start : {0, 128, 256}) {
        // The 300 bytes split into 128, 128 and 44, which gives the count bytes 127, 127 and 43
        // and 303 stored bytes in all.
        const size_t count = std::min<size_t>(128, 300 - start);
        literalBlocks.push_back(static_cast<BYTE>(count - 1));
        literalBlocks.insert(literalBlocks.end(), literals.begin() + static_cast<long>(start),
                             literals.begin() + static_cast<long>(start + count));
    }
    const Case cases[] = {
        {std::vector<BYTE>(200, 0x40), {0x81, 0x40, 0xB9, 0x40}},  // runs of 128 and 72
        {literals, literalBlocks},
        {{1, 2, 3, 3, 3, 4}, {1, 1, 2, 0xFE, 3, 0, 4}},  // literals stop before an equal pair
        {{9}, {0, 9}},                                   // a single byte is one literal
    };
    for (const Case &test : cases) {
        // At 8 bits a pixel is one byte, so the width is the length of the test line. Padding must
        // not be stored: the 6-byte line has a pitch of 8, yet its expected data covers six bytes.
        Bitmap line(static_cast<int>(test.line.size()), 1, 8);
        std::memcpy(line.Line(0), test.line.data(), test.line.size());
        ASSERT_TRUE(editor.IEDeleteBitmapFile(WritePage("line.tmp", line, 1), nullptr));
        const std::vector<BYTE> file = Slurp(HostTempPath("line.tmp"));
        ASSERT_EQ(TableEntry(file, 0), test.stored.size());
        // The data of a one-line page starts at byte 10, behind the header and a single table
        // entry.
        EXPECT_EQ(std::vector<BYTE>(file.begin() + 10, file.end()), test.stored)
            << "line of " << test.line.size() << " bytes";
    }
}

// ---- Placement into the target ---------------------------------------------------------------

// File line L, pixel p holds 16 L + p + 1; the target is 12 lines of 8 pixels, white.
struct PlacementCase {
    const char *name;
    LONG x, y, firstLine;
    int firstTargetLine;  // where a file line lands; -1 when nothing is read
    // The file line expected at firstTargetLine. It must not be negative, or the -1 that stands
    // for nothing read would pass as a file line.
    int firstFileLine;
    int targetX;
};

class Placement : public PageartTest, public ::testing::WithParamInterface<PlacementCase> {};

// Computes the expected value of every target pixel from the case, so a pixel in the wrong place
// and a missing one both fail.
TEST_P(Placement, FileLinesLandWhereTheyBelong) {
    const PlacementCase test = GetParam();
    constexpr int kFileLines = 6, kFileWidth = 4, kTargetLines = 12, kTargetWidth = 8;
    Bitmap page(kFileWidth, kFileLines, 8);
    // The largest value is 16 * 5 + 3 + 1 = 84, so each file pixel is unique and none can be
    // mistaken for the white of the target.
    for (int line = 0; line < kFileLines; ++line)
        for (int pixel = 0; pixel < kFileWidth; ++pixel)
            page.Line(line)[pixel] = static_cast<BYTE>(16 * line + pixel + 1);
    const HANDLE file = WritePage("place.tmp", page, kFileLines);
    Bitmap target(kTargetWidth, kTargetLines, 8);
    // The read has to report success even in the cases where no line or pixel lands in the target.
    ASSERT_TRUE(editor.IEReadBitmapFile(file, test.x, test.y, &target.desc, target.bits.data(),
                                        test.firstLine, nullptr));
    for (int line = 0; line < kTargetLines; ++line) {
        const int fileLine =
            test.firstTargetLine < 0 ? -1 : line - test.firstTargetLine + test.firstFileLine;
        for (int pixel = 0; pixel < kTargetWidth; ++pixel) {
            const int filePixel = pixel - test.targetX;
            const bool inside = fileLine >= test.firstFileLine && fileLine < kFileLines &&
                                filePixel >= 0 && filePixel < kFileWidth;
            const BYTE expected = inside ? static_cast<BYTE>(16 * fileLine + filePixel + 1) : 0xFF;
            ASSERT_EQ(target.Line(line)[pixel], expected) << "line " << line << " pixel " << pixel;
        }
    }
    EXPECT_TRUE(target.GuardIntact());
    editor.IEDeleteBitmapFile(file, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, Placement,
    ::testing::Values(PlacementCase{"AtTheOrigin", 0, 0, 0, 0, 0, 0},
                      // Above the target: the image moves down, it is not cut.
                      PlacementCase{"AboveTheTarget", 0, -5, 0, 0, 0, 0},
                      PlacementCase{"NegativeFirstLine", 0, 2, -3, 5, 0, 0},
                      PlacementCase{"FromTheThirdLine", 0, 0, 2, 0, 2, 0},
                      // Further down than the file is long: still placed, cut at the target end.
                      PlacementCase{"FarNegativeFirstLine", 0, 0, -10, 10, 0, 0},
                      PlacementCase{"BelowTheFileLength", 0, 8, 0, 8, 0, 0},
                      PlacementCase{"FirstLinePastTheFile", 0, 0, 6, -1, 0, 0},
                      PlacementCase{"MovedPastTheTarget", 0, 0, -12, -1, 0, 0},
                      PlacementCase{"YPastTheTarget", 0, 12, 0, -1, 0, 0},
                      PlacementCase{"CutAtTheRightEdge", 6, 0, 0, 0, 0, 6},
                      PlacementCase{"LeftOfTheTarget", -3, 0, 0, 0, 0, 0},
                      PlacementCase{"XPastTheTarget", 8, 0, 0, -1, 0, 0},
                      PlacementCase{"ExtremeFirstLine", 0, 0, INT32_MIN, -1, 0, 0}),
    [](const ::testing::TestParamInfo<PlacementCase> &info) { return info.param.name; });

struct DepthCase {
    const char *name;
    // The depths of the band handed to the write, of the page on disk and of the target handed to
    // the read. A conversion takes place wherever two neighbours in this chain differ.
    int bandBits, pageBits, targetBits;
    std::vector<BYTE> expected;  // the target line, a white pixel before the page's three
};

class Depths : public PageartTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(Depths, AreConvertedOnTheWayIntoAndOutOfThePage) {
    // Grey into colour gives three equal bytes; colour into grey the weighted grey, white kept.
    const DepthCase &test = GetParam();
    Bitmap band(3, 1, test.bandBits);
    // Both lines show the same three pixels. The colour pixel 255, 0, 0 turns into grey 76, about
    // three tenths of 255, while white stays 255 and black stays 0.
    const std::vector<BYTE> grey = {0, 76, 255, 0}, colour = {255, 0, 0, 255, 255, 255, 0, 0, 0};
    const std::vector<BYTE> &line = test.bandBits == 8 ? grey : colour;
    // Copies three pixels, which are 3 bytes in grey and 9 in colour.
    std::memcpy(band.Line(0), line.data(), 3 * band.BytesPerPixel());
    BITMAP_DESC page = band.desc;
    // Only the page's depth differs from the band's, so the write itself has to convert in the
    // last two cases.
    page.BitsPerPixel = static_cast<SHORT>(test.pageBits);
    LONG tableOffset = 0;
    const HANDLE file =
        editor.IECreateBitmapFile(&page, &tableOffset, TempPath("depth.tmp").c_str());
    ASSERT_NE(file, nullptr);
    // The last argument is null here, where WritePage passes a scratch buffer; the write must
    // succeed without one.
    ASSERT_TRUE(
        editor.IEWriteBitmapFile(file, &tableOffset, &band.desc, band.bits.data(), nullptr));

    // One pixel wider than the page and read at x 1, so the first pixel must stay white in the
    // target's own depth.
    Bitmap target(4, 1, test.targetBits);
    ASSERT_TRUE(editor.IEReadBitmapFile(file, 1, 0, &target.desc, target.bits.data(), 0, nullptr));
    EXPECT_EQ(std::vector<BYTE>(target.bits.begin(),
                                target.bits.begin() + static_cast<long>(test.expected.size())),
              test.expected);
    EXPECT_TRUE(target.GuardIntact());
    editor.IEDeleteBitmapFile(file, nullptr);
}

// Defined above the instantiation because objects of one source file are initialised in order, and
// the cases copy these vectors.
const std::vector<BYTE> kGreyTriples = {255, 255, 255, 0, 0, 0, 76, 76, 76, 255, 255, 255};
const std::vector<BYTE> kColourAsGrey = {255, 76, 255, 0};
// The first two cases convert while reading, the last two while writing. Both ways must give the
// same bytes, which is why they share the expected lines.
INSTANTIATE_TEST_SUITE_P(
    Pages, Depths,
    ::testing::Values(DepthCase{"GreyPageIntoColour", 8, 8, 24, kGreyTriples},
                      DepthCase{"ColourPageIntoGrey", 24, 24, 8, kColourAsGrey},
                      DepthCase{"GreyBandOnAColourPage", 8, 24, 24, kGreyTriples},
                      DepthCase{"ColourBandOnAGreyPage", 24, 8, 8, kColourAsGrey}),
    [](const ::testing::TestParamInfo<DepthCase> &info) { return info.param.name; });

TEST_F(PageartTest, SegmentedBandsAndTargetsSkipTheirGaps) {
    // Three lines per segment and a 6-byte gap after each segment, on both sides.
    constexpr int kWidth = 5, kLines = 8, kPitch = 8, kGap = 6;
    // Builds the plain bitmap first and then swaps in a buffer of 3 * 30 + 32 = 122 bytes.
    // guardStart still describes the plain layout, so GuardIntact has no meaning for these bitmaps
    // and the test compares every byte instead.
    auto segmented = [&](BYTE fill) {
        Bitmap bitmap(kWidth, kLines, 8, fill, kPitch, 0);
        bitmap.bits.assign(3 * (3 * kPitch + kGap) + 32, fill);
        bitmap.desc.Segmented = BITMAP_SEGMENTED;
        bitmap.desc.SegmentLines = 3;
        bitmap.desc.SegmentGap = kGap;
        return bitmap;
    };
    auto offset = [&](int line) { return line / 3 * (3 * kPitch + kGap) + line % 3 * kPitch; };
    // Padding and gaps of the source hold 0xEE, which would show in the target if they were taken
    // for pixels.
    Bitmap band = segmented(0xEE);
    for (int line = 0; line < kLines; ++line)
        std::memset(band.bits.data() + offset(line), 10 + line, kWidth);

    // All lines go in one band. WritePage finds later bands through Bitmap::Line, which would
    // point to the wrong place in a segmented buffer.
    const HANDLE file = WritePage("segments.tmp", band, kLines);
    Bitmap target = segmented(0xFF);
    ASSERT_TRUE(editor.IEReadBitmapFile(file, 0, 0, &target.desc, target.bits.data(), 0, nullptr));
    // Each byte is either a pixel of one line or must still be white, which covers the 3 padding
    // bytes per line, the gaps and the tail.
    for (size_t index = 0; index < target.bits.size(); ++index) {
        int expected = 0xFF;
        for (int line = 0; line < kLines; ++line)
            if (index >= static_cast<size_t>(offset(line)) &&
                index < static_cast<size_t>(offset(line) + kWidth))
                expected = 10 + line;
        ASSERT_EQ(target.bits[index], expected) << "byte " << index;
    }
    editor.IEDeleteBitmapFile(file, nullptr);
}

// ---- Writing beyond what the page holds --------------------------------------------------------

TEST_F(PageartTest, BandsBeyondThePagesLinesAreNotStored) {
    // Lines past the page's line table would overwrite the first compressed lines.
    Bitmap page(16, 4, 8);
    FillPhoto(page, 3);
    const HANDLE file = WritePage("full.tmp", page, 4);
    // Offset 16 is the end of a four-line table, where it stands after a full page. A band there
    // is accepted, stores nothing and leaves the offset alone.
    LONG tableOffset = 8 + 2 * 4;
    // The extra lines are black, so any that reached the file would spoil the comparison with the
    // page below.
    Bitmap extra(16, 3, 8, 0x00);
    EXPECT_TRUE(
        editor.IEWriteBitmapFile(file, &tableOffset, &extra.desc, extra.bits.data(), nullptr));
    EXPECT_EQ(tableOffset, 8 + 2 * 4);
    // Offsets 0 and 7 lie in the header, 9 falls between two entries and 18 is past the table's
    // end. Each is refused and comes back unchanged.
    for (LONG badOffset : {0, 7, 9, 8 + 2 * 5}) {
        LONG offset = badOffset;
        EXPECT_FALSE(
            editor.IEWriteBitmapFile(file, &offset, &extra.desc, extra.bits.data(), nullptr));
        EXPECT_EQ(offset, badOffset);
    }
    Bitmap target(16, 4, 8);
    ASSERT_TRUE(editor.IEReadBitmapFile(file, 0, 0, &target.desc, target.bits.data(), 0, nullptr));
    for (int line = 0; line < 4; ++line)
        EXPECT_TRUE(LinesEqual(page, target, line)) << line;
    editor.IEDeleteBitmapFile(file, nullptr);
}

TEST_F(PageartTest, BandsWrittenIntoACutFileLandBehindItsTable) {
    // Another program cut the file inside its line table: the band goes behind the table, where
    // the table says the lines are, not into it.
    Bitmap page(16, 4, 8);
    FillPhoto(page, 5);
    LONG tableOffset = 0;
    const HANDLE file =
        editor.IECreateBitmapFile(&page.desc, &tableOffset, TempPath("cut.tmp").c_str());
    ASSERT_NE(file, nullptr);
    // Header and table take 16 bytes, so cutting at 11 leaves one entry and half of the next. The
    // handle stays open meanwhile.
    std::filesystem::resize_file(HostTempPath("cut.tmp"), 11);
    ASSERT_TRUE(
        editor.IEWriteBitmapFile(file, &tableOffset, &page.desc, page.bits.data(), nullptr));
    Bitmap target(16, 4, 8);
    ASSERT_TRUE(editor.IEReadBitmapFile(file, 0, 0, &target.desc, target.bits.data(), 0, nullptr));
    for (int line = 0; line < 4; ++line)
        EXPECT_TRUE(LinesEqual(page, target, line)) << line;

    // A header cut off, or of an unknown depth, takes no band.
    for (const std::vector<BYTE> &damaged :
         {std::vector<BYTE>{16, 0, 4}, HandMadeFile(16, 4, 16, {0, 0, 0, 0}, {})}) {
        editor.root.WriteFile("TEMP/bad.tmp", std::string(damaged.begin(), damaged.end()));
        const HANDLE bad = editor.IECreateBitmapFile(nullptr, nullptr, TempPath("bad.tmp").c_str());
        // This is the valid offset of the first entry, so only the damaged header can be the
        // reason for the refusal.
        LONG offset = 8;
        EXPECT_FALSE(editor.IEWriteBitmapFile(bad, &offset, &page.desc, page.bits.data(), nullptr));
        editor.IEDeleteBitmapFile(bad, nullptr);
        // A refused write must not have repaired, extended or otherwise changed the file.
        EXPECT_EQ(Slurp(HostTempPath("bad.tmp")), damaged);
    }
    editor.IEDeleteBitmapFile(file, nullptr);
}

TEST_F(PageartTest, LineTooBigForItsTableEntryKeepsItsBeginning) {
    // 21800 colour pixels without equal neighbours compress to more than 65535 bytes: the line
    // is stored up to the last whole block that fits and the rest reads back white.
    constexpr int kWidth = 21800;
    Bitmap page(kWidth, 2, 24);
    // Even bytes stay below 199 and odd ones lie between 200 and 206. Neighbours therefore always
    // differ, and no byte is 0xFF, so the first white byte marks exactly where the stored data
    // ends.
    for (int line = 0; line < 2; ++line)
        for (size_t index = 0; index < 3 * kWidth; ++index)
            page.Line(line)[index] =
                static_cast<BYTE>(index % 2 == 0 ? index % 199 : 200 + index % 7);
    const HANDLE file = WritePage("wide.tmp", page, 2);
    Bitmap target(kWidth, 2, 24);
    ASSERT_TRUE(editor.IEReadBitmapFile(file, 0, 0, &target.desc, target.bits.data(), 0, nullptr));
    for (int line = 0; line < 2; ++line) {
        const BYTE *read = target.Line(line);
        size_t kept = 0;
        while (kept < 3 * kWidth && read[kept] == page.Line(line)[kept])
            ++kept;
        // A full literal block takes 129 bytes for 128 pixel bytes. Of the 65535 bytes an entry
        // can express, 508 blocks use 65532, which keeps 65024 of the line's 65400 bytes. That is
        // no multiple of three, so the cut falls inside a pixel.
        EXPECT_EQ(kept, 65535u / 129 * 128) << "line " << line;
        EXPECT_TRUE(std::all_of(read + kept, read + 3 * kWidth, [](BYTE v) { return v == 0xFF; }));
    }
    editor.IEDeleteBitmapFile(file, nullptr);
}

// ---- Damaged and cut files -------------------------------------------------------------------

// A file of two 4-pixel grey lines, values 1 2 3 4 and 5 6 7 8, stored as literals.
const std::vector<BYTE> kGoodData = {3, 1, 2, 3, 4, 3, 5, 6, 7, 8};

struct DamagedCase {
    const char *name;
    std::vector<BYTE> file;
    std::vector<BYTE> expected;  // the 2 x 6 grey target afterwards
};

class DamagedFile : public PageartTest, public ::testing::WithParamInterface<DamagedCase> {};

// Opening and reading must both succeed whatever the file holds; the damage may show only as
// pixels that stay white.
TEST_P(DamagedFile, ReadsOnlyWhatIsThereAndWritesOnlyTheTarget) {
    const DamagedCase &test = GetParam();
    editor.root.WriteFile("TEMP/damaged.tmp", std::string(test.file.begin(), test.file.end()));
    const HANDLE file =
        editor.IECreateBitmapFile(nullptr, nullptr, TempPath("damaged.tmp").c_str());
    ASSERT_NE(file, nullptr);
    // The explicit pitch of 6 replaces the padded 8, so the two lines are 12 adjacent bytes and
    // the guard follows directly.
    Bitmap target(6, 2, 8, 0xFF, 6);
    EXPECT_TRUE(editor.IEReadBitmapFile(file, 0, 0, &target.desc, target.bits.data(), 0, nullptr));
    EXPECT_EQ(std::vector<BYTE>(target.bits.begin(), target.bits.begin() + 12), test.expected);
    EXPECT_TRUE(target.GuardIntact());
    editor.IEDeleteBitmapFile(file, nullptr);
}

// The target's fill value, so a W in an expected line marks a pixel the read must leave alone.
const BYTE W = 0xFF;
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    ::testing::Values(DamagedCase{"Intact",
                                  HandMadeFile(4, 2, 8, {5, 5}, kGoodData),
                                  {1, 2, 3, 4, W, W, 5, 6, 7, 8, W, W}},
                      DamagedCase{"ShorterThanItsHeader", {4, 0, 2}, std::vector<BYTE>(12, W)},
                      DamagedCase{"ShorterThanItsTable", HandMadeFile(4, 2, 8, {5}, {}),
                                  std::vector<BYTE>(12, W)},
                      // The second size runs past the end: the line keeps the bytes that are there.
                      DamagedCase{"SizeRunsPastTheEnd",
                                  HandMadeFile(4, 2, 8, {5, 60000}, {3, 1, 2, 3, 4, 3, 5, 6}),
                                  {1, 2, 3, 4, W, W, 5, 6, W, W, W, W}},
                      DamagedCase{"EverySizeHuge",
                                  HandMadeFile(4, 2, 8, {65535, 65535}, kGoodData),
                                  {1, 2, 3, 4, W, W, W, W, W, W, W, W}},
                      // A run of 128 in a 4-pixel line: cut at the end of the file's line.
                      DamagedCase{"RunPastTheLineEnd",
                                  HandMadeFile(4, 2, 8, {2, 2}, {0x81, 0, 0x81, 9}),
                                  {0, 0, 0, 0, W, W, 9, 9, 9, 9, W, W}},
                      DamagedCase{"LiteralPastTheLineEnd",
                                  HandMadeFile(4, 2, 8, {8, 2}, {6, 1, 2, 3, 4, 5, 6, 7, 0xFD, 3}),
                                  {1, 2, 3, 4, W, W, 3, 3, 3, 3, W, W}},
                      DamagedCase{"UnknownDepth", HandMadeFile(4, 2, 16, {5, 5}, kGoodData),
                                  std::vector<BYTE>(12, W)},
                      // A header that claims a page far wider and longer than the file.
                      DamagedCase{"HugeHeader", HandMadeFile(65535, 65535, 24, {}, {}),
                                  std::vector<BYTE>(12, W)}),
    [](const ::testing::TestParamInfo<DamagedCase> &info) { return info.param.name; });

TEST_F(PageartTest, FileCutWhileItsHandleIsOpenLeavesTheRestWhite) {
    Bitmap page(64, 40, 24);
    FillPhoto(page, 11);
    const HANDLE file = WritePage("cut.tmp", page, 8);
    const std::vector<BYTE> whole = Slurp(HostTempPath("cut.tmp"));
    size_t keptLines = 0, keptBytes = 8 + 2 * 40;
    while (keptLines < 20)
        keptBytes += TableEntry(whole, keptLines++);
    std::filesystem::resize_file(HostTempPath("cut.tmp"), keptBytes + 3);

    Bitmap target(64, 40, 24);
    ASSERT_TRUE(editor.IEReadBitmapFile(file, 0, 0, &target.desc, target.bits.data(), 0, nullptr));
    for (int line = 0; line < 20; ++line)
        EXPECT_TRUE(LinesEqual(page, target, line)) << line;
    for (int line = 21; line < 40; ++line)
        EXPECT_TRUE(std::all_of(target.Line(line), target.Line(line) + 3 * 64, [](BYTE v) {
            return v == 0xFF;
        })) << line;
    EXPECT_TRUE(target.GuardIntact());

    // Now even the 8-byte header is incomplete, while the handle is still the one from the start.
    std::filesystem::resize_file(HostTempPath("cut.tmp"), 5);
    WORD width = 7, lines = 7, pitch = 7;
    BYTE bits = 7, attribute = 7;
    EXPECT_FALSE(editor.IEReadBitmapFileHeader(file, &width, &lines, &bits, &attribute, &pitch));
    // The outputs were preset to 7 and are unsigned, so their sum is zero only if the failed call
    // cleared each of them.
    EXPECT_EQ(width + lines + pitch + bits + attribute, 0);
    editor.IEDeleteBitmapFile(file, nullptr);
}

// ---- Names, handles and sharing --------------------------------------------------------------

TEST_F(PageartTest, TemporaryNamesAreNewEmptyFilesInTheTempDirectory) {
    CHAR first[MAX_PATH], second[MAX_PATH];
    ASSERT_TRUE(editor.IEGetTempFileName(first));
    ASSERT_TRUE(editor.IEGetTempFileName(second));
    EXPECT_STRNE(first, second);
    for (const CHAR *path : {first, second}) {
        const std::string name(path);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix. The directory part is 8 characters long, which is what substr removes below.
        ASSERT_EQ(name.rfind("C:\\TEMP\\_st", 0), 0u) << name;
        const std::string host = HostTempPath(name.substr(8));
        EXPECT_TRUE(std::filesystem::exists(host)) << host;
        // The file is already there when the name is returned, so the name is taken before the
        // caller first opens it.
        EXPECT_EQ(std::filesystem::file_size(host), 0u);
    }
}

TEST_F(PageartTest, PageFilesAreNotSharedAndOpenWithoutADescriptor) {
    Bitmap page(8, 2, 8);
    const HANDLE file = WritePage("own.tmp", page, 2);
    // While the first handle is open a second open yields null, not INVALID_HANDLE_VALUE.
    EXPECT_EQ(editor.IECreateBitmapFile(nullptr, nullptr, TempPath("own.tmp").c_str()), nullptr);
    ASSERT_TRUE(editor.IEDeleteBitmapFile(file, nullptr));
    // Taken after the close, to show that opening without a descriptor does not truncate the file.
    const size_t size = std::filesystem::file_size(HostTempPath("own.tmp"));

    // Without a descriptor an existing file keeps its content and a missing one is created.
    const HANDLE reopened =
        editor.IECreateBitmapFile(nullptr, nullptr, TempPath("own.tmp").c_str());
    ASSERT_NE(reopened, nullptr);
    editor.IEDeleteBitmapFile(reopened, nullptr);
    EXPECT_EQ(std::filesystem::file_size(HostTempPath("own.tmp")), size);
    const HANDLE created = editor.IECreateBitmapFile(nullptr, nullptr, TempPath("new.tmp").c_str());
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(editor.IEDeleteBitmapFile(created, TempPath("new.tmp").c_str()));
    EXPECT_FALSE(std::filesystem::exists(HostTempPath("new.tmp")));

    // A descriptor of an unknown depth creates nothing.
    BITMAP_DESC odd = page.desc;
    // Pages are 8 or 24 bits deep in these tests; 16 must be refused before a file comes into
    // being.
    odd.BitsPerPixel = 16;
    LONG offset = 0;
    EXPECT_EQ(editor.IECreateBitmapFile(&odd, &offset, TempPath("odd.tmp").c_str()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(HostTempPath("odd.tmp")));
}

TEST_F(PageartTest, MissingHandlesAreRefused) {
    Bitmap band(8, 2, 8);
    LONG offset = 8;
    WORD width = 0;
    // Both forms of a missing handle are tried. The cast gives the list a single element type,
    // which the loop needs to deduce it.
    for (HANDLE missing : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        EXPECT_FALSE(
            editor.IEWriteBitmapFile(missing, &offset, &band.desc, band.bits.data(), nullptr));
        EXPECT_FALSE(
            editor.IEReadBitmapFile(missing, 0, 0, &band.desc, band.bits.data(), 0, nullptr));
        EXPECT_FALSE(
            editor.IEReadBitmapFileHeader(missing, &width, nullptr, nullptr, nullptr, nullptr));
    }
    // A refused write must not advance the caller's table offset.
    EXPECT_EQ(offset, 8);
}

}  // namespace
}  // namespace pageartest
