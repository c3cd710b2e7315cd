// The description compiler: the image layout it produces, the field readings of the text
// format, and the lines it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "settings_fixture.h"

namespace {

using settingstest::CompiledTable;
using settingstest::Label;

// A refused line as the tests compare it: its number, counted from 1, and the reason. Comparing
// whole vectors checks the order and that nothing further was reported.
struct Rejection {
    DWORD line;
    DESCRIPTION_LINE_FAULT fault;
    bool operator==(const Rejection &other) const {
        return line == other.line && fault == other.fault;
    }
};

// GoogleTest finds this overload by the argument's type and uses it to print the vectors of a
// failed comparison readably.
void PrintTo(const Rejection &rejection, std::ostream *out) {
    *out << "{line " << rejection.line << ", fault " << rejection.fault << "}";
}

// Report callback for the compiler. `context` must point to a vector of Rejection that outlives
// the compile; entries are appended, so one vector can serve several compiles. The line's text and
// length are ignored.
void Collect(void *context, DWORD line, DESCRIPTION_LINE_FAULT fault, const CHAR *, DWORD) {
    static_cast<std::vector<Rejection> *>(context)->push_back({line, fault});
}

// Reads a raw word of the image by its byte offset, so that the layout tests check positions, not
// merely the struct's view of them.
WORD Word(const OPTION_TABLE *table, size_t offset) {
    WORD value;
    std::memcpy(&value, reinterpret_cast<const unsigned char *>(table) + offset, 2);
    return value;
}

// Asks for a number, with no label buffer. Negative values arrive as a DWORD, so callers expecting
// one cast the result to LONG.
DWORD Value(const OPTION_TABLE *table, const char *option, WORD request, WORD index = 0) {
    return QueryOption(table, option, request, nullptr, 0, index, 0);
}

// Carries no kind token: "Paper" has a fixed slot, and its kind follows from the name.
const std::string kPaperLine = "*Paper: \"A\", 257, (8340, 12040), (0, 0, 8340, 12040);\n";

// Three identical lines give three entries; duplicates are not merged.
TEST(OptionCompiler, PaperOnlyDescriptionHasNoNamedSlots) {
    CompiledTable table(kPaperLine + kPaperLine + kPaperLine);
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ(table.get()->NamedCount, 0);
    // The fixed part ends at 76, yet the header is 78 bytes: room for one named slot is kept even
    // when there are none.
    EXPECT_EQ(table.get()->HeaderSize, 78);
    // 78 for the table header, 24 for the option header and 96 for each paper entry make 390.
    EXPECT_EQ(table.get()->TotalSize, 78 + 24 + 3 * 96);
    EXPECT_EQ(table.get()->FixedSlots[0], 78);  // "Paper" is the first fixed slot
    for (int slot = 1; slot < OPTION_FIXED_SLOTS; ++slot)
        EXPECT_EQ(table.get()->FixedSlots[slot], 0) << slot;
    EXPECT_EQ(table.get()->Version, 0u);  // no FileVersion line
}

// Lines of two options are interleaved on purpose. Headers and entries are laid down as their
// lines are met, so the entries of one option need not be neighbours and are reached through their
// links.
TEST(OptionCompiler, ImageLayoutFollowsTheOrderLinesAreMet) {
    CompiledTable table(
        "*FileVersion: \"1.01\";\n"
        "*Brightness: DDF_STRUCT_RNGE, Maximum, 5;\n"
        "*Orientation: \"Portrait\", 1;\n"
        "*Brightness: DDF_STRUCT_RNGE, Minimum, -5;\n"
        "*Orientation: \"Landscape\", 2;\n");
    const OPTION_TABLE *t = table.get();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Version, OPTION_TABLE_VERSION);
    ASSERT_EQ(t->NamedCount, 1);
    EXPECT_EQ(t->HeaderSize, 78);
    // Brightness header (30) at 78, its entry at 108, Orientation header (24) at 182, ...
    EXPECT_EQ(Word(t, 76), 78);
    // Brightness takes 30 + 74 bytes from 78, which puts the next header at 182. Orientation is a
    // fixed option and is found through slot 3, not through the named slots.
    EXPECT_EQ(t->FixedSlots[3], 182);
    EXPECT_EQ(Word(t, 78 + 20), 108);   // first entry of Brightness
    EXPECT_EQ(Word(t, 182 + 20), 206);  // first entry of Orientation
    // With two entries the other one is both the previous and the next, so both links of the first
    // hold 280: Orientation's entry at 206 plus its 74 bytes.
    EXPECT_EQ(Word(t, 108 + 0), 280);   // back link of the first: the last entry
    EXPECT_EQ(Word(t, 108 + 2), 280);
    EXPECT_EQ(Word(t, 280 + 2), 108);  // the last points back to the first
    EXPECT_EQ(Word(t, 280 + 4), 1);    // entry id
    // A range header holds entry ids here, not offsets. Maximum gets id 0 merely because its line
    // came first.
    EXPECT_EQ(Word(t, 78 + 24), 0);    // Maximum is entry 0
    EXPECT_EQ(Word(t, 78 + 26), 1);    // Minimum is entry 1
    // Table header, range header, list header and four entries of 74 bytes: 428 in all.
    EXPECT_EQ(t->TotalSize, 78 + 30 + 24 + 4 * 74);
    EXPECT_EQ(Label(t, "Orientation", OQ_LABEL, 1), "Landscape");
    EXPECT_TRUE(ValidateOptionTable(t, t->TotalSize));
}

// The values are chosen to tell the two readings apart. Id 2 is the third entry, "Three" with
// value 258; read as a value, 2 would pick "Two". The default for an unknown option does not
// disturb the table.
TEST(OptionCompiler, DefaultLineNamesAnEntryIdNotAValue) {
    CompiledTable table(
        "*Paper Size: DDF_STRUCT_PPER, \"One\", 300, (1, 2), (0, 0, 1, 2);\n"
        "*Paper Size: DDF_STRUCT_PPER, \"Two\", 2, (1, 2), (0, 0, 1, 2);\n"
        "*Paper Size: DDF_STRUCT_PPER, \"Three\", 258, (1, 2), (0, 0, 1, 2);\n"
        "*Default: \"Paper Size\", 2;\n"
        "*Default: \"No Such Option\", 1;\n");
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ(Value(table.get(), "Paper Size", OQ_DEFAULT_VALUE), 258u);
    EXPECT_EQ(Label(table.get(), "Paper Size", OQ_DEFAULT_LABEL), "Three");
}

TEST(OptionCompiler, RangeWithANegativeMinimum) {
    CompiledTable table(
        "*Brightness: DDF_STRUCT_RNGE, Maximum, 5;\n"
        "*Brightness: DDF_STRUCT_RNGE, Level, 1;\n"
        "*Brightness: DDF_STRUCT_RNGE, Minimum, -5;\n"
        "*Brightness: DDF_STRUCT_RNGE, Default, 0;\n");
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ(static_cast<LONG>(Value(table.get(), "Brightness", OQ_MINIMUM)), -5);
    EXPECT_EQ(Value(table.get(), "Brightness", OQ_MAXIMUM), 5u);
    char label[64];
    EXPECT_EQ(QueryOption(table.get(), "Brightness", OQ_MINIMUM_LABEL, label, sizeof label, 0, 64),
              2u);
    EXPECT_EQ(Value(table.get(), "Brightness", OQ_DEFAULT_VALUE), 0u);
    // Ids count the lines of the option from 0, so the Default line, the fourth, is entry 3. Its
    // value is 0, which is what the query above returns.
    EXPECT_EQ(FindOption(table.get(), "Brightness")->DefaultEntry, 3);
}

struct NumberCase {
    const char *field;
    LONG value;
};

TEST(OptionCompiler, NumberFieldsReadAsSigned16Bit) {
    // Leading blanks are skipped and a letter among the digits is passed over, but a field that
    // opens with a letter or a point reads as 0. Larger numbers wrap to 16 bits: 40000 - 65536 =
    // -25536, and 65537 becomes 1.
    const NumberCase cases[] = {
        {"300", 300}, {" \t-7", -7}, {"12a3", 123}, {"40000", -25536},
        {"65537", 1}, {".5", 0},     {"x12", 0},    {"", 0},
    };
    std::string text;
    // One line per case under a single option, so the position in the array is also the entry's
    // index in the queries below.
    for (const NumberCase &c : cases)
        text += std::string("*Numbers: DDF_STRUCT_ITEM, \"n\", ") + c.field + ";\n";
    // The empty field counts as a field and reads as 0; the 9 behind it must not move up into its
    // place.
    text += "*Comma: DDF_STRUCT_ITEM, \"n\", , 9;\n";
    CompiledTable table(text);
    ASSERT_NE(table.get(), nullptr);
    WORD index = 0;
    for (const NumberCase &c : cases) {
        EXPECT_EQ(static_cast<LONG>(Value(table.get(), "Numbers", OQ_VALUE, index)), c.value)
            << c.field;
        ++index;
    }
    EXPECT_EQ(Value(table.get(), "Comma", OQ_VALUE), 0u);  // a field that starts with a comma
}

TEST(OptionCompiler, LinesEndAtCarriageReturnLineFeedOrNul) {
    std::string text = "*A: DDF_STRUCT_ITEM, \"one\", 1;\r*A: DDF_STRUCT_ITEM, \"two\", 2;\r\n";
    // The NUL is added as a character of its own, since a string literal would end there and the
    // fourth line would never reach the compiler.
    text += std::string("*A: DDF_STRUCT_ITEM, \"three\", 3;") + '\0' +
            "*A: DDF_STRUCT_ITEM, \"four\", 4;";
    text += "\nA comment: with a colon but no asterisk\n *A: DDF_STRUCT_ITEM, \"indented\", 5;\n";
    CompiledTable table(text);
    ASSERT_NE(table.get(), nullptr);
    // Four of the five: the asterisk must stand in the first column, so the indented line is
    // passed over like the comment before it.
    EXPECT_EQ(Value(table.get(), "A", OQ_COUNT), 4u);
    EXPECT_EQ(Label(table.get(), "A", OQ_LABEL, 3), "four");
}

// A longer label is cut to 63 characters, so the entries after it keep their ids; in code page
// 932 the cut never splits a double-byte character.
TEST(OptionCompiler, LabelOfSixtyThreeCharactersArrivesWholeLongerIsCutThere) {
    // A label field has 64 bytes including its terminator. 63 characters fill it exactly, 64 are
    // one too many.
    std::string exact(63, 'L'), longer(64, 'M');
    std::vector<Rejection> rejected;
    CompiledTable table("*Long: DDF_STRUCT_ITEM, \"" + exact +
                            "\", 1;\n*Long: DDF_STRUCT_ITEM, \"" + longer +
                            "\", 2;\n*Long: DDF_STRUCT_ITEM, \"after\", 3;\n",
                        Collect, &rejected);
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ(Label(table.get(), "Long", OQ_LABEL, 0), exact);
    EXPECT_EQ(Label(table.get(), "Long", OQ_LABEL, 1), std::string(63, 'M'));
    // The fields behind the shortened label are still read: the cut applies to the label, not to
    // the line.
    EXPECT_EQ(Value(table.get(), "Long", OQ_VALUE, 1), 2u);
    EXPECT_EQ(Label(table.get(), "Long", OQ_LABEL, 2), "after");
    // Shortening a label is not a refusal, so nothing is reported.
    EXPECT_TRUE(rejected.empty());

    ASSERT_TRUE(PlatformSetAnsiCodePage(932));
    // A plain cut at 63 would keep the lead byte 0x82 of the first character without its trail
    // byte. The cut steps back to 62 bytes instead.
    std::string wide = std::string(62, 'x') + "\x82\xA0\x82\xA0";  // 62 bytes, then two characters
    CompiledTable japanese("*J: DDF_STRUCT_ITEM, \"" + wide + "\", 1;\n");
    // Set back as soon as the text is compiled, ahead of the assertion that could leave the test
    // early.
    PlatformSetAnsiCodePage(1252);
    ASSERT_NE(japanese.get(), nullptr);
    EXPECT_EQ(Label(japanese.get(), "J", OQ_LABEL, 0), std::string(62, 'x'));
}

// A line to refuse and the fault it must be reported with; `why` labels the case in failure
// messages.
struct RefusedLine {
    const char *why;
    std::string line;
    DESCRIPTION_LINE_FAULT fault;
};

// Each refused line is dropped whole; the good lines around it still form the table.
TEST(OptionCompiler, LinesBreakingTheFormatAreDroppedAndReported) {
    // Some limits lie one step away: a keyword has 16 bytes with its terminator, so 16 characters
    // are too many, and 4294967296 is the first number beyond 32 bits. "Good" is already a list
    // from the line before, which is why a range line for it has the wrong kind. "Later" is
    // defined after its default, too late for it.
    const RefusedLine cases[] = {
        {"no colon", "*Good DDF_STRUCT_ITEM \"x\" 9;", LINE_NO_KEYWORD},
        {"empty keyword", "*: DDF_STRUCT_ITEM, \"x\", 9;", LINE_NO_KEYWORD},
        {"keyword of 16 characters", "*SixteenCharsLong: DDF_STRUCT_ITEM, \"x\", 9;",
         LINE_KEYWORD_TOO_LONG},
        {"unterminated quote", "*Good: DDF_STRUCT_ITEM, \"x, 9;", LINE_BAD_QUOTE},
        {"unknown kind token", "*Good: DDF_STRUCT_LIST, \"x\", 9;", LINE_BAD_KIND},
        {"missing comma after the token", "*Good: DDF_STRUCT_ITEM \"x\", 9;", LINE_BAD_KIND},
        {"kind differs from the option's", "*Good: DDF_STRUCT_RNGE, Maximum, 9;", LINE_BAD_KIND},
        {"fixed range without its token", "*Copies: Maximum, 50;", LINE_BAD_KIND},
        {"unknown bound", "*Span: DDF_STRUCT_RNGE, Biggest, 9;", LINE_BAD_BOUND},
        {"pair without parenthesis", "*P: DDF_STRUCT_PPER, \"x\", 1, 2, 3, (0, 0, 2, 3);",
         LINE_BAD_NUMBERS},
        {"quadruple of three", "*P: DDF_STRUCT_PPER, \"x\", 1, (2, 3), (0, 0, 2);",
         LINE_BAD_NUMBERS},
        {"number over 32 bits", "*P: DDF_STRUCT_PPER, \"x\", 1, (2, 3), (0, 0, 2, 4294967296);",
         LINE_BAD_NUMBERS},
        {"negative size", "*P: DDF_STRUCT_PPER, \"x\", 1, (-2, 3), (0, 0, 2, 3);",
         LINE_BAD_NUMBERS},
        {"default before the option", "*Default: \"Later\", 0;", LINE_DEFAULT_UNKNOWN},
    };
    for (const RefusedLine &c : cases) {
        std::vector<Rejection> rejected;
        CompiledTable table("*Good: DDF_STRUCT_ITEM, \"kept\", 1;\n" + c.line +
                                "\n*Later: DDF_STRUCT_ITEM, \"x\", 3;\n",
                            Collect, &rejected);
        ASSERT_NE(table.get(), nullptr) << c.why;
        EXPECT_EQ(rejected, (std::vector<Rejection>{{2, c.fault}})) << c.why;
        // Several cases name "Good" themselves; the count of 1 shows that they added no entry to
        // it.
        EXPECT_EQ(Value(table.get(), "Good", OQ_COUNT), 1u) << c.why;
        EXPECT_EQ(Value(table.get(), "Later", OQ_VALUE), 3u) << c.why;
        // The paper cases use an option of their own. A line refused at its numbers must not leave
        // an option without entries behind, a state the validator rejects.
        EXPECT_EQ(FindOption(table.get(), "P"), nullptr) << c.why;
        EXPECT_TRUE(ValidateOptionTable(table.get(), table.get()->TotalSize)) << c.why;
    }
}

// `line` padded with spaces to `column` characters.
std::string PadTo(std::string line, size_t column) {
    // resize also shortens, so the text passed in must not be longer than `column`.
    line.resize(column, ' ');
    return line;
}

// Covers the harmless cuts: one inside a trailing comment, one between two complete lines, and
// none at exactly 160 characters. The shared vector stays empty until the last compile, so its
// final content belongs to that one.
TEST(OptionCompiler, LongLineIsCutAtOneHundredSixtyAndItsRestReadAsAFurtherLine) {
    // A complete paper line, then a comment beyond column 160: the cut falls in the comment.
    std::vector<Rejection> rejected;
    std::string paper =
        "*Paper Size: DDF_STRUCT_PPER, \"Standard\", 257, (8340, 12040), "
        "(0, 0, 8340, 12040);";
    // The comment starts at 150 and the cut leaves its tail as a piece of its own. That piece has
    // no asterisk in front, so it is ignored without a report.
    CompiledTable commented(PadTo(paper, 150) + "; the printer's own sheet, also the default\n",
                            Collect, &rejected);
    ASSERT_NE(commented.get(), nullptr);
    EXPECT_EQ(Value(commented.get(), "Paper Size", OQ_COUNT), 1u);
    EXPECT_EQ(Value(commented.get(), "Paper Size", OQ_VALUE), 257u);
    EXPECT_EQ(Label(commented.get(), "Paper Size", OQ_LABEL), "Standard");
    EXPECT_EQ(rejected, std::vector<Rejection>{});

    // Two lines in one: the second begins exactly behind the cut.
    CompiledTable joined(
        PadTo("*Foo: DDF_STRUCT_ITEM, \"foo\", 1;", 160) + "*Bar: DDF_STRUCT_ITEM, \"bar\", 2;\n",
        Collect, &rejected);
    ASSERT_NE(joined.get(), nullptr);
    EXPECT_EQ(Value(joined.get(), "Foo", OQ_VALUE), 1u);
    EXPECT_EQ(Value(joined.get(), "Bar", OQ_VALUE), 2u);
    EXPECT_EQ(Label(joined.get(), "Bar", OQ_LABEL), "bar");
    EXPECT_EQ(rejected, std::vector<Rejection>{});

    // A line of exactly 160 characters is one line; three pieces of one long line all count as
    // that line for the report.
    std::string exact = PadTo("*Exact: DDF_STRUCT_ITEM, \"e\", 5;", 160);
    // Three pieces: an option up to 160, a comment up to 320, then a line with an unknown kind.
    // Its refusal proves that the third piece was read, and the number 2 that the cuts do not
    // advance the line count.
    std::string threefold =
        PadTo(PadTo("*One: DDF_STRUCT_ITEM, \"1\", 1;", 160) + "; comment", 320) +
        "*Three: DDF_STRUCT_LIST, \"3\", 3;";
    CompiledTable pieces(exact + "\n" + threefold + "\n", Collect, &rejected);
    ASSERT_NE(pieces.get(), nullptr);
    EXPECT_EQ(Value(pieces.get(), "Exact", OQ_VALUE), 5u);
    EXPECT_EQ(Value(pieces.get(), "One", OQ_VALUE), 1u);
    EXPECT_EQ(FindOption(pieces.get(), "Three"), nullptr);  // read, and refused for its kind
    EXPECT_EQ(rejected, (std::vector<Rejection>{{2, LINE_BAD_KIND}}));
}

// A cut inside the fields leaves a piece that would read something else than the file says.
TEST(OptionCompiler, CutInsideTheFieldsIsReportedNotReadShort) {
    std::vector<Rejection> rejected;
    // The first piece ends in "123", which would pass for a valid but wrong number; the line is
    // refused instead of storing 123 for 12345.
    std::string inNumber = PadTo("*Cut: DDF_STRUCT_ITEM, \"n\",", 157) + "12345;";
    // Five characters fit, the quote and "a la", so the piece holds an opening quote without its
    // partner and is reported as such.
    std::string inLabel = PadTo("*Quote: DDF_STRUCT_ITEM, ", 155) + "\"a label\", 1;";
    // The digit itself fits and just the semicolon is cut off. Without it nothing shows that the
    // number ended there, so the default is not applied.
    std::string inDefault = PadTo("*Default: \"Good\",", 159) + "1;";
    // Here too the semicolon is character 161. Blanks between the number and the cut make no
    // difference.
    std::string atSemicolon = PadTo("*Late: DDF_STRUCT_ITEM, \"l\", 7", 160) + ";";
    CompiledTable table("*Good: DDF_STRUCT_ITEM, \"kept\", 1;\n" + inNumber + "\n" + inLabel +
                            "\n" + inDefault + "\n" + atSemicolon +
                            "\n*Good: DDF_STRUCT_ITEM, \"second\", 2;\n",
                        Collect, &rejected);
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ(FindOption(table.get(), "Cut"), nullptr);
    EXPECT_EQ(FindOption(table.get(), "Quote"), nullptr);
    EXPECT_EQ(FindOption(table.get(), "Late"), nullptr);
    // The leftover pieces added nothing and the last line was read normally, so "Good" has its two
    // entries.
    EXPECT_EQ(Value(table.get(), "Good", OQ_COUNT), 2u);
    EXPECT_EQ(FindOption(table.get(), "Good")->DefaultEntry, 0);
    // Exactly four reports: the rests behind the cuts, such as "45;", begin without an asterisk
    // and bring none of their own.
    EXPECT_EQ(
        rejected,
        (std::vector<Rejection>{
            {2, LINE_TOO_LONG}, {3, LINE_BAD_QUOTE}, {4, LINE_TOO_LONG}, {5, LINE_TOO_LONG}}));
    EXPECT_TRUE(ValidateOptionTable(table.get(), table.get()->TotalSize));
}

TEST(OptionCompiler, HundredTwentyEighthNamedOptionIsDropped) {
    std::string text;
    for (int i = 0; i < 130; ++i)
        text += "*Option" + std::to_string(i) + ": DDF_STRUCT_ITEM, \"x\", " + std::to_string(i) +
                ";\n";
    // The table is full by now, but a line for an option that already exists needs no new slot and
    // is still added.
    text += "*Option5: DDF_STRUCT_ITEM, \"second\", 55;\n";
    std::vector<Rejection> rejected;
    CompiledTable table(text, Collect, &rejected);
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ(table.get()->NamedCount, 127);
    EXPECT_EQ(Value(table.get(), "Option126", OQ_VALUE), 126u);
    EXPECT_EQ(FindOption(table.get(), "Option127"), nullptr);
    EXPECT_EQ(Value(table.get(), "Option5", OQ_VALUE, 1), 55u);
    EXPECT_EQ(rejected, (std::vector<Rejection>{{128, LINE_TOO_MANY_OPTIONS},
                                                {129, LINE_TOO_MANY_OPTIONS},
                                                {130, LINE_TOO_MANY_OPTIONS}}));
}

// Unlike a refused line, these two conditions give no table at all, only a fault.
TEST(OptionCompiler, FailsTheLoadWhenTheTableWouldSaySomethingElse) {
    CompiledTable wrongVersion("*FileVersion: \"1.00\";\n*A: DDF_STRUCT_ITEM, \"x\", 1;\n");
    EXPECT_EQ(wrongVersion.get(), nullptr);
    EXPECT_EQ(wrongVersion.fault(), LOAD_BAD_VERSION);

    std::string huge;
    // The entries alone come to 67200 bytes, while the image's offsets and total size are 16-bit
    // words that end at 65535.
    for (int i = 0; i < 700; ++i)
        huge += kPaperLine;  // 700 x 96 bytes
    CompiledTable tooLarge(huge);
    EXPECT_EQ(tooLarge.get(), nullptr);
    EXPECT_EQ(tooLarge.fault(), LOAD_TOO_LARGE);
}

// The field has 36 bytes, so 35 characters and the terminator fit; the longer identifier is
// shortened, not refused. The keyword on the second line is unknown here and does not stop the
// compile.
TEST(OptionCompiler, PrinterIdentifierKeepsThirtyFiveCharacters) {
    CompiledTable table("*PrinterID: \"" + std::string(40, 'K') +
                        "\";\n*DriverName: \"ignored\";\n");
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ(std::string(table.get()->PrinterId), std::string(35, 'K'));
}

}  // namespace
