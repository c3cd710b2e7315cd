// The PPD r42ppd makes, read by CUPS itself: cupstestppd finds no error (and only the
// warnings the PPD keeps on purpose), every option a job can set is there with its choices
// and its default, and the papers have the description's sizes and printable areas in points.
#include <cups/ppd.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "cups_fixture.h"
#include "ppd_model.h"
#include "print_options.h"
#include "settings/settings.h"

namespace {

using cupstest::ProgramRun;
using testing::HasSubstr;

// Holds two readings of one device description against each other: the option table compiled from
// R42.DDF and the PPD as CUPS parses it. SetUp fills table, defaults and file in that order, since
// the default settings are built from the compiled table. The fixture's tests look up a keyword in
// file and compare what they find with table or defaults, while the first judges the printed lines
// of cupstestppd instead. The last test stands outside the fixture and runs r42ppd itself on
// descriptions it has to refuse.
class PpdTest : public cupstest::CupsTest {
  protected:
    void SetUp() override {
        cupstest::CupsTest::SetUp();
        const std::string text = cupstest::ReadFile(testsupport::SourceDir() + "/install/R42.DDF");
        table = CompileOptionText(text.data(), DWORD(text.size()), nullptr, nullptr, nullptr);
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(BuildDefaultSettings(table, &defaults, nullptr, nullptr));
        file = ppdOpenFile(ppd.c_str());
        ASSERT_NE(file, nullptr) << ppdErrorString(ppdLastError(nullptr));
    }
    // GoogleTest runs this even when an ASSERT stopped SetUp, so file may still be null; ppdClose
    // accepts that. Options, choices and sizes looked up through file belong to it and go with it,
    // so the tests free none of them.
    void TearDown() override {
        ppdClose(file);
        FreeOptionTable(&table);
    }
    OPTION_TABLE *table = nullptr;
    DRIVER_DEVMODE defaults{};
    ppd_file_t *file = nullptr;
};

TEST_F(PpdTest, CupstestppdFindsNoErrorsAndOnlyTheWarningsKeptOnPurpose) {
    // cupstestppd looks for the filters a PPD names below CUPS_SERVERBIN. Pointing it at serverBin
    // keeps the result from depending on the CUPS directory of the machine.
    const ProgramRun run = cupstest::RunCommand(
        root.hostPath(), "env CUPS_SERVERBIN=" + cupstest::Quoted(serverBin) +
                             " /usr/bin/cupstestppd -v " + cupstest::Quoted(ppd));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("NO ERRORS FOUND"));
    // Papers keep the names of their labels (CUPS matches standard names by size), and the
    // options keep the description's keywords, some of which begin with another's.
    const std::regex kept(
        "\\s*WARN\\s+(Size \".*\" should be the Adobe standard name .*|"
        "\\w+ shares a common prefix with \\w+)");
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("WARN") != std::string::npos) {
            // regex_match has to cover the whole line, so a warning with unexpected words before
            // or after a permitted one fails too.
            EXPECT_TRUE(std::regex_match(line, kept)) << line;
        }
}

TEST_F(PpdTest, EveryJobOptionIsThereWithItsChoicesAndDefault) {
    int options = 0;
    // The loop ends at the first index for which OptionAt returns null. Options that CarriedByCups
    // names, or for which the defaults hold no setting, are passed over before they are counted.
    for (DWORD i = 0; const OPTION_HEADER *option = OptionAt(table, i); ++i) {
        LONG current = 0;
        if (r42ppd::CarriedByCups(option->Name) ||
            !ReadOptionSetting(&defaults, option->Name, &current))
            continue;
        ++options;
        SCOPED_TRACE(option->Name);
        ppd_option_t *found = ppdFindOption(file, r42ppd::OptionKeyword(option->Name).c_str());
        ASSERT_NE(found, nullptr);
        // Choices are named by their value in decimal, so a default setting of 3 has to appear as
        // the choice "3". The readable name is in text.
        EXPECT_STREQ(found->defchoice, std::to_string(current).c_str());
        EXPECT_STREQ(found->text, option->Name);
        if (option->Kind == DDF_STRUCT_RNGE) {
            const r42print::Range range = r42print::RangeOf(table, option->Name);
            EXPECT_NE(ppdFindChoice(found, std::to_string(range.minimum).c_str()), nullptr);
            EXPECT_NE(ppdFindChoice(found, std::to_string(range.maximum).c_str()), nullptr);
            // Long ranges take any number of theirs as a custom value.
            const LONG level = LONG(QueryOption(table, option->Name, OQ_LEVEL, nullptr, 0, 0, 0));
            // The division counts the steps of size level in the range: 0 to 100 gives 100 at
            // level 1 and needs a custom value, but 20 at level 5 and needs none. The max keeps a
            // level of zero from dividing by zero.
            if ((range.maximum - range.minimum) / std::max(level, 1) >= 32) {
                ppd_coption_t *custom = ppdFindCustomOption(file, found->keyword);
                ASSERT_NE(custom, nullptr);
                auto *parameter = static_cast<ppd_cparam_t *>(cupsArrayFirst(custom->params));
                ASSERT_NE(parameter, nullptr);
                // The limits of a custom parameter are a union; custom_int is the member for whole
                // numbers.
                EXPECT_EQ(parameter->minimum.custom_int, range.minimum);
                EXPECT_EQ(parameter->maximum.custom_int, range.maximum);
            }
        } else {
            for (const r42print::Choice &entry : r42print::ChoicesOf(table, option->Name)) {
                ppd_choice_t *choice = ppdFindChoice(found, std::to_string(entry.value).c_str());
                ASSERT_NE(choice, nullptr) << entry.label;
                EXPECT_EQ(choice->text, entry.label);
            }
        }
    }
    // Guards against a loop that compared little or nothing and so passed; at least 41 options
    // must have been looked at.
    EXPECT_GT(options, 40);
    // The paper source is the PPD's own InputSlot: "*DefaultSource" would read as a default.
    EXPECT_NE(ppdFindOption(file, "InputSlot"), nullptr);

    ppd_option_t *resolution = ppdFindOption(file, "Resolution");
    ASSERT_NE(resolution, nullptr);
    // Resolution choices carry a unit in their keyword, unlike the plain numbers above: a value of
    // 300 is looked up as "300dpi".
    for (const r42print::Choice &entry : r42print::ChoicesOf(table, "Resolution"))
        EXPECT_NE(ppdFindChoice(resolution, (std::to_string(entry.value) + "dpi").c_str()),
                  nullptr);
    EXPECT_STREQ(resolution->defchoice,
                 std::to_string(defaults.dm.dmPrintQuality).append("dpi").c_str());
}

TEST_F(PpdTest, PapersHaveTheDescriptionsSizesAndAreasInPoints) {
    const std::vector<r42ppd::Paper> papers = r42ppd::Papers(table);
    ASSERT_EQ(papers.size(), 4u);  // the fifth, the user-defined size, is the custom size
    for (const r42ppd::Paper &paper : papers) {
        SCOPED_TRACE(paper.label);
        ppd_size_t *size = ppdPageSize(file, paper.keyword.c_str());
        ASSERT_NE(size, nullptr);
        // Papers are measured in hundredths of a millimetre, 2540 to the inch, and PPD sizes in
        // points, 72 to the inch. A width of 8340 becomes 236.41 points.
        const double points = 72.0 / 2540;
        EXPECT_NEAR(size->width, paper.width * points, 0.01);
        EXPECT_NEAR(size->length, paper.height * points, 0.01);
        // PostScript's area counts from the bottom left.
        EXPECT_NEAR(size->left, paper.left * points, 0.01);
        EXPECT_NEAR(size->right, paper.right * points, 0.01);
        // The description counts down from the top edge, so both vertical edges are subtracted
        // from the height. On a paper 12040 high, a top of 0 becomes 341.29 points and a bottom of
        // 12040 becomes 0.
        EXPECT_NEAR(size->top, (paper.height - paper.top) * points, 0.01);
        EXPECT_NEAR(size->bottom, (paper.height - paper.bottom) * points, 0.01);
    }
    // A written-out number, so that an error shared by Papers and the PPD does not go unnoticed.
    EXPECT_NEAR(ppdPageSize(file, "Standard83x120mm")->width, 236.41, 0.01);
    EXPECT_STREQ(ppdFindOption(file, "PageSize")->defchoice, "Standard83x120mm");
    // The user-defined size within MediaWidth 50-89 mm and MediaHeight 70-127 mm.
    EXPECT_TRUE(file->variable_sizes);
    // Index 0 is the width and index 1 the length, so 50 mm gives a least width of 141.73 points.
    EXPECT_NEAR(file->custom_min[0], 50 * 72 / 25.4, 0.01);
    EXPECT_NEAR(file->custom_max[0], 89 * 72 / 25.4, 0.01);
    EXPECT_NEAR(file->custom_min[1], 70 * 72 / 25.4, 0.01);
    EXPECT_NEAR(file->custom_max[1], 127 * 72 / 25.4, 0.01);
}

TEST(R42PpdProgramTest, RefusesWhatIsNoDescriptionItCanMakeAPpdFrom) {
    testsupport::PlatformRoot scratch;
    struct Case {
        const char *name;
        // A null text means that no file is written, which leaves the path missing for r42ppd.
        const char *text;
        const char *message;
    } cases[] = {
        {"missing", nullptr, "cannot read"},
        {"wrong version",
         "*FileVersion: \"2.00\";\n*Paper Size: DDF_STRUCT_PPER, \"A\", 257, "
         "(8340, 12040), (0, 0, 8340, 12040);\n",
         "no device description the driver reads"},
        {"no papers", "*FileVersion: \"1.01\";\n*Overcoat: DDF_STRUCT_ITEM, \"On\", 1;\n",
         "no paper"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Host(std::string(c.name) + ".DDF");
        if (c.text)
            cupstest::WriteFile(path, c.text);
        const ProgramRun run = cupstest::RunCommand(
            scratch.hostPath(), cupstest::Quoted(testsupport::OutputDir() + "/r42ppd") + " " +
                                    cupstest::Quoted(path) + " -o " +
                                    cupstest::Quoted(scratch.Host("out.ppd")));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        // The cases share one output path, and none may leave a file there, not even a partial
        // one.
        EXPECT_FALSE(std::ifstream(scratch.Host("out.ppd")).good());
    }
}

}  // namespace
