// The monitor's rules on their own: the command line, the shown document name in both code
// pages, the bar's percentage at the edges of its arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "monitor_rules.h"
#include "platform/host.h"

namespace {

using jobmonitor::CommandLine;

struct CommandCase {
    std::u16string line;
    bool parsed;
    std::u16string mapping, field, document;
};

TEST(MonitorCommandLine, SplitsMappingFieldAndDocument) {
    const CommandCase cases[] = {
        {u"Block!port/My Photo.jpg", true, u"Block", u"port", u"My Photo.jpg"},
        {u"Block!port", true, u"Block", u"port", u""},
        {u"Block!/", true, u"Block", u"", u""},
        {u"!x/a/b", true, u"", u"x", u"a/b"},  // only the first "/" ends the field
        {u"Blo/ck!port/doc", true, u"Blo/ck", u"port", u"doc"},  // a "/" before the "!"
        {u"no separator", false, u"", u"", u""},
        {u"", false, u"", u"", u""},
    };
    for (const CommandCase &each : cases) {
        CommandLine parsed;
        EXPECT_EQ(jobmonitor::ParseCommandLine(each.line, parsed), each.parsed);
        if (!each.parsed)
            continue;
        EXPECT_EQ(parsed.mapping, each.mapping);
        EXPECT_EQ(parsed.field, each.field);
        EXPECT_EQ(parsed.document, each.document);
    }
    EXPECT_TRUE(jobmonitor::NamesThisProgram(u"C:\\R42\\JobMonitor.EXE Block!x/y"));
    EXPECT_FALSE(jobmonitor::NamesThisProgram(u"Block!jobmonitor/doc.exe"));
}

std::string Shown(const std::string &name) {
    return jobmonitor::ShownDocumentName(name.data(), name.size());
}

TEST(MonitorDocumentName, CutsAfterTwentyTwoBytesWithoutSplittingACharacter) {
    ASSERT_TRUE(PlatformSetAnsiCodePage(1252));
    EXPECT_EQ(Shown("1234567890123456789012"), "1234567890123456789012");
    EXPECT_EQ(Shown("12345678901234567890123"), "1234567890123456789012...");
    EXPECT_EQ(Shown(""), "");
    // A field without its terminator ends at the field's end.
    const std::string unterminated(261, 'x');
    EXPECT_EQ(Shown(unterminated), std::string(22, 'x') + "...");
    const char terminated[8] = {'a', 'b', 0, 'c', 'd'};
    EXPECT_EQ(jobmonitor::ShownDocumentName(terminated, sizeof terminated), "ab");

    ASSERT_TRUE(PlatformSetAnsiCodePage(932));
    // Byte 22 would be the second byte of the character at byte 21: both are kept.
    const std::string split = std::string(21, 'a') + "\x82\xa0" + "tail";
    EXPECT_EQ(Shown(split), std::string(21, 'a') + "\x82\xa0" + "...");
    const std::string whole = std::string(20, 'a') + "\x82\xa0" + "tail";
    EXPECT_EQ(Shown(whole), std::string(20, 'a') + "\x82\xa0" + "...");
    // 23 bytes ending in a double-byte character are shown whole: nothing is cut.
    EXPECT_EQ(Shown(std::string(21, 'a') + "\x82\xa0"), std::string(21, 'a') + "\x82\xa0");
    ASSERT_TRUE(PlatformSetAnsiCodePage(1252));
}

TEST(MonitorProgressBar, PercentageOfThePass) {
    struct Case {
        DWORD progress, total;
        int percent;
    } cases[] = {
        {1, 2, 50},
        {2, 2, 100},
        {1, 3, 33},
        {0, 5, -1},
        {5, 0, -1},
        {6, 5, -1},  // past the total: no bar
        {0xFFFFFFFFu, 0xFFFFFFFFu, 100},
        {0x7FFFFFFFu, 0xFFFFFFFFu, 49},
    };
    for (const Case &each : cases)
        EXPECT_EQ(jobmonitor::ProgressPercent(each.progress, each.total), each.percent)
            << each.progress << " of " << each.total;
}

}  // namespace
