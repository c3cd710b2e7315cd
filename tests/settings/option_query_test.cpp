// QueryOption and FindOption over a small compiled description: every request, the kinds it
// serves, and buffers that are too small for what an option holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings_fixture.h"

namespace {

using settingstest::CompiledTable;

// Three kinds of option are mixed here: papers with identifier, size and area; a range with one
// line for each bound; and plain label and value pairs. The "*Default" line names an entry by its
// index counted from 0, so 1 selects "Small" with identifier 258, not the first paper.
const char kDescription[] =
    "*Paper Size: DDF_STRUCT_PPER, \"Standard\", 257, (8340, 12040), (0, 0, 8340, 12040);\n"
    "*Paper Size: DDF_STRUCT_PPER, \"Small\", 258, (7550, 10500), (100, 200, 7450, 10300);\n"
    "*Paper Size: DDF_STRUCT_PPER, \"User\", 256, (5000, 6000), (0, 0, 5000, 6000);\n"
    "*Default: \"Paper Size\", 1;\n"
    "*Brightness: DDF_STRUCT_RNGE, Minimum, -5;\n"
    "*Brightness: DDF_STRUCT_RNGE, Maximum, 5;\n"
    "*Brightness: DDF_STRUCT_RNGE, Level, 1;\n"
    "*Brightness: DDF_STRUCT_RNGE, Default, 2;\n"
    "*Resolution: \"390 dpi\", 390;\n"
    "*Resolution: \"385 dpi\", 385;\n"
    "*Resolution: \"A label that is longer than the buffer\", -1;\n";

class OptionQueryTest : public ::testing::Test {
  protected:
    // Compiled anew for each test, since gtest constructs a fresh fixture object every time.
    CompiledTable table{kDescription};
    // The trailing arguments default to zero, so a test names only what its request reads. Index
    // comes before width, and both are plain WORDs, so swapping them would still compile.
    DWORD Ask(const char *name, WORD request, void *buffer = nullptr, DWORD size = 0,
              WORD index = 0, WORD width = 0) {
        return QueryOption(table.get(), name, request, buffer, size, index, width);
    }
};

TEST_F(OptionQueryTest, CountsValuesAndDefaultsOfEveryKind) {
    // Stops here when the description does not compile, because a null table answers 0 to requests
    // and would blur the failures below.
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ(Ask("Paper Size", OQ_COUNT), 3u);
    // Each of the four range lines counts as one entry.
    EXPECT_EQ(Ask("Brightness", OQ_COUNT), 4u);
    EXPECT_EQ(Ask("Resolution", OQ_COUNT), 3u);
    EXPECT_EQ(Ask("Paper Size", OQ_DEFAULT_VALUE), 258u);
    EXPECT_EQ(Ask("Paper Size", OQ_VALUE, nullptr, 0, 2), 256u);
    EXPECT_EQ(Ask("Resolution", OQ_VALUE, nullptr, 0, 2), 0xFFFFFFFFu);  // 32-bit, -1
    // A missing entry answers 0, which looks the same as a stored value of 0.
    EXPECT_EQ(Ask("Resolution", OQ_VALUE, nullptr, 0, 3), 0u);           // no such entry
    // The answer is an unsigned DWORD, so -5 arrives as 0xFFFFFFFB and needs the cast before it is
    // compared.
    EXPECT_EQ(static_cast<LONG>(Ask("Brightness", OQ_MINIMUM)), -5);
    EXPECT_EQ(Ask("Brightness", OQ_MAXIMUM), 5u);
    EXPECT_EQ(Ask("Brightness", OQ_LEVEL), 1u);
    EXPECT_EQ(Ask("Brightness", OQ_DEFAULT_VALUE), 2u);
}

TEST_F(OptionQueryTest, ValueIsStoredInTheWidthOfItsKind) {
    unsigned char buffer[4];
    // The fill pattern shows which bytes the query leaves alone.
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(Ask("Paper Size", OQ_VALUE, buffer, sizeof buffer, 1), 258u);
    // Low byte first: 258 is 0x0102, so the buffer holds 2 and 1, and 2 | 1 << 8 gives 258 again.
    EXPECT_EQ(buffer[0] | buffer[1] << 8, 258);
    EXPECT_EQ(buffer[2], 0xEE);  // papers store 16 bits
    LONG minimum = 0;
    // A range bound fills all 32 bits; storing only 16 would leave 0x0000FFFB, which is 65531 and
    // not -5.
    EXPECT_EQ(static_cast<LONG>(Ask("Brightness", OQ_MINIMUM, &minimum, sizeof minimum)), -5);
    EXPECT_EQ(minimum, -5);
}

TEST_F(OptionQueryTest, ListsInBothItemWidths) {
    WORD narrow[3];
    // The last argument is the width of one item in bytes; three items of 2 bytes fill the array
    // exactly.
    EXPECT_EQ(Ask("Paper Size", OQ_VALUES, narrow, sizeof narrow, 0, 2), 3u);
    EXPECT_EQ(narrow[0], 257);
    EXPECT_EQ(narrow[2], 256);
    LONG wide[3];
    EXPECT_EQ(Ask("Resolution", OQ_VALUES, wide, sizeof wide, 0, 4), 3u);
    EXPECT_EQ(wide[1], 385);
    EXPECT_EQ(wide[2], -1);
}

TEST_F(OptionQueryTest, ListsStopAtTheLastWholeItemThatFits) {
    LONG values[3] = {0, 0, 0x7777};
    // 11 bytes hold two LONGs of 4 bytes with 3 left over, so the third item is dropped whole and
    // its marker 0x7777 survives.
    EXPECT_EQ(Ask("Resolution", OQ_VALUES, values, 2 * sizeof(LONG) + 3, 0, 4), 2u);
    EXPECT_EQ(values[2], 0x7777);
    LONG sizes[3] = {};
    // Twelve bytes hold one width and height pair. The remaining 4 could take a width alone, but
    // sizes[2] must stay 0.
    EXPECT_EQ(Ask("Paper Size", OQ_SIZES, sizes, sizeof sizes), 1u);  // one pair of 8 bytes
    EXPECT_EQ(sizes[0], 8340);
    EXPECT_EQ(sizes[2], 0);
    char labels[2 * 16 + 5];
    std::memset(labels, 'x', sizeof labels);
    // Label lists answer the bytes used, not the number of labels: 37 bytes hold two slots of 16,
    // giving 32. Byte 32 is the first one past them and keeps its fill.
    EXPECT_EQ(Ask("Resolution", OQ_LABELS, labels, sizeof labels, 0, 16), 2u * 16);
    EXPECT_STREQ(labels + 16, "385 dpi");
    EXPECT_EQ(labels[32], 'x');
}

TEST_F(OptionQueryTest, LabelsAreCutToTheRoomAndTerminated) {
    char label[10];
    std::memset(label, 'x', sizeof label);
    // The smaller of buffer size and width sets the limit. Here 10 bytes leave 9 characters and
    // the terminator, which the answer does not count.
    EXPECT_EQ(Ask("Resolution", OQ_LABEL, label, sizeof label, 2, 64), 9u);
    EXPECT_STREQ(label, "A label t");
    EXPECT_EQ(Ask("Resolution", OQ_LABEL, label, sizeof label, 2, 4), 3u);  // width bounds it too
    EXPECT_STREQ(label, "A l");
    char slots[3 * 8];
    // Each slot of 8 holds 7 characters and a terminator, so "385 dpi" just fits while the long
    // label is cut to "A label".
    EXPECT_EQ(Ask("Resolution", OQ_LABELS, slots, sizeof slots, 0, 8), 24u);
    EXPECT_STREQ(slots + 16, "A label");
    EXPECT_STREQ(slots + 8, "385 dpi");
    EXPECT_EQ(Ask("Paper Size", OQ_DEFAULT_LABEL, label, sizeof label, 0, 64), 5u);
    EXPECT_STREQ(label, "Small");
}

TEST_F(OptionQueryTest, PaperSizesAndAreas) {
    LONG size[2], area[4];
    // A single size answers 2, whereas the list request above answers 1 for one pair, so callers
    // cannot treat the two results alike.
    EXPECT_EQ(Ask("Paper Size", OQ_SIZE, size, sizeof size, 2), 2u);
    EXPECT_EQ(size[0], 5000);
    EXPECT_EQ(size[1], 6000);
    EXPECT_EQ(Ask("Paper Size", OQ_DEFAULT_AREA, area, sizeof area), 1u);
    EXPECT_EQ(area[0], 100);
    EXPECT_EQ(area[3], 10300);
    // One byte short of four LONGs refuses the whole area; unlike a label, it is not cut to fit.
    EXPECT_EQ(Ask("Paper Size", OQ_AREA, area, sizeof area - 1, 1), 0u);  // no room
    EXPECT_EQ(Ask("Paper Size", OQ_AREA, area, sizeof area, 3), 0u);      // no such entry
    LONG areas[12];
    EXPECT_EQ(Ask("Paper Size", OQ_AREAS, areas, sizeof areas), 3u);
    // Areas lie one after another, four LONGs each, so this is the second number of entry 1.
    EXPECT_EQ(areas[4 + 1], 200);
}

TEST_F(OptionQueryTest, RangeBoundLabelsAnswerTheirEntryIds) {
    char label[64] = "untouched";
    // A range has no label text, so the buffer is emptied rather than left alone, and the answer
    // is the entry's place among the range lines: Maximum 1, Level 2.
    EXPECT_EQ(Ask("Brightness", OQ_MAXIMUM_LABEL, label, sizeof label, 0, 64), 1u);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(Ask("Brightness", OQ_LEVEL_LABEL, label, sizeof label, 0, 64), 2u);
}

// One request that must answer 0; withBuffer false passes a null pointer while the size still
// claims 256 bytes, so only the pointer can cause the refusal.
struct Refusal {
    const char *option;
    WORD request;
    bool withBuffer;
};

TEST_F(OptionQueryTest, RequestsOutsideTheirKindOrWithoutBufferAnswerZero) {
    // The rows cover requests that belong to another kind, request numbers 0 and 20, an unknown
    // option, null buffers and a name that differs only in case.
    const Refusal cases[] = {
        {"Brightness", OQ_LABELS, true}, {"Resolution", OQ_MINIMUM, true},
        {"Resolution", OQ_SIZE, true},   {"Brightness", OQ_AREAS, true},
        {"Paper Size", OQ_LEVEL, true},  {"Paper Size", 0, true},
        {"Paper Size", 20, true},        {"Missing", OQ_COUNT, true},
        {"Paper Size", OQ_LABEL, false}, {"Paper Size", OQ_VALUES, false},
        {"Paper Size", OQ_SIZE, false},  {"paper size", OQ_COUNT, true},
    };
    unsigned char buffer[256];
    for (const Refusal &c : cases)
        EXPECT_EQ(Ask(c.option, c.request, c.withBuffer ? buffer : nullptr, sizeof buffer, 0, 64),
                  0u)
            << c.option << " " << c.request;
    // A null table and a null name are both answered with 0 instead of being followed.
    EXPECT_EQ(QueryOption(nullptr, "Paper Size", OQ_COUNT, nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(QueryOption(table.get(), nullptr, OQ_COUNT, nullptr, 0, 0, 0), 0u);
}

TEST(FindOption, FixedSlotsComeBeforeNamedOnes) {
    // A named option may carry a fixed keyword only through the fixed form, so the fixed
    // slot is what every lookup of "Color" finds.
    CompiledTable table(
        "*Colour: DDF_STRUCT_ITEM, \"named\", 1;\n"
        "*Color: \"fixed\", 2;\n");
    ASSERT_NE(table.get(), nullptr);
    const OPTION_HEADER *color = FindOption(table.get(), "Color");
    ASSERT_NE(color, nullptr);
    // Fixed slots hold byte offsets from the start of the table, so the distance to the found
    // header must equal the slot's content.
    EXPECT_EQ(reinterpret_cast<const unsigned char *>(color) -
                  reinterpret_cast<const unsigned char *>(table.get()),
              table.get()->FixedSlots[6]);
    // Names must match as a whole: neither a shortened name nor one with a trailing space finds an
    // entry.
    EXPECT_EQ(FindOption(table.get(), "Colou"), nullptr);
    EXPECT_EQ(FindOption(table.get(), "Colour "), nullptr);
    EXPECT_EQ(FindOption(table.get(), "A name longer than sixteen"), nullptr);
}

}  // namespace
