// Profile files: one fixture file read through a table of lookups, then the buffer protocols,
// the encodings and the files that are not what they should be.
#include <gtest/gtest.h>

#include <string>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform_root.h"

namespace {

using testsupport::W;

// Line ends are mixed on purpose, CRLF first and LF from "[Model ID]" on. Each odd line serves a
// lookup below: a key before any section, a repeated key and a repeated section, entries without a
// name, a comment, a line without "=", and a header without its closing bracket.
const char kFixture[] =
    "; the driver's configuration\r\n"
    "orphan=before any section\r\n"
    "[Custom Files]\r\n"
    "IMGPRCSR=colorproc.so\r\n"
    "  PAGEART  =   pageart.so   \r\n"
    "Quoted=\"  kept blanks  \"\r\n"
    "Single='x'\r\n"
    "Unpaired=\"open\r\n"
    "Empty=\r\n"
    "imgprcsr=second of a duplicate\r\n"
    "; Commented=yes\r\n"
    "no equals sign here\r\n"
    "Equals=a=b\r\n"
    "Inline=value ; not a comment\r\n"
    "  = nameless\r\n"
    "[Model ID]\n"
    "KESTRON R-42=42\n"
    "=17\n"
    "Negative=-5\n"
    "Junk=12abc\n"
    "Letters=abc\n"
    "\t[ Spaced Section ]\t\n"
    "key=spaced\n"
    "[custom files]\n"
    "Late=in a duplicate section\n"
    "[Unclosed\n"
    "k=v\n";

class Profiles : public testsupport::PlatformTest {
  protected:
    void SetUp() override { root.WriteFile("drv/R42.INI", kFixture); }
    std::u16string Get(const char16_t *section, const char16_t *key,
                       const char16_t *defaultValue = u"<none>",
                       const char16_t *file = u"C:\\drv\\R42.INI", DWORD size = 256) {
        WCHAR buffer[256];
        DWORD length = GetPrivateProfileStringW(section, key, defaultValue, buffer, size, file);
        return std::u16string(buffer, length);
    }
};

TEST_F(Profiles, LookupsInTheFixture) {
    struct Case {
        const char16_t *section, *key, *expected;
    };
    // The empty key finds the line "  = nameless". A value starts after the first "=", so
    // "Equals=a=b" gives "a=b". Quotes go only as a pair, which leaves the open one in "Unpaired",
    // and a semicolon starts a comment at the start of a line but not inside a value.
    const Case cases[] = {
        {u"Custom Files", u"IMGPRCSR", u"colorproc.so"},
        {u"Custom Files", u"", u"nameless"},
        {u"CUSTOM FILES", u"imgprcsr",
         u"colorproc.so"},                             // names match without case; first key wins
        {u"Custom Files", u"PAGEART", u"pageart.so"},  // blanks around key and value go
        {u"Custom Files", u"Quoted", u"  kept blanks  "},  // quotes go, what they enclose stays
        {u"Custom Files", u"Single", u"x"},
        {u"Custom Files", u"Unpaired", u"\"open"},
        {u"Custom Files", u"Empty", u""},
        {u"Custom Files", u"Equals", u"a=b"},
        {u"Custom Files", u"Inline", u"value ; not a comment"},
        {u"Custom Files", u"Commented", u"<none>"},
        {u"Custom Files", u"no equals sign here", u"<none>"},
        {u"Custom Files", u"Late", u"<none>"},  // only the first section of a name is read
        {u"Custom Files", u"orphan", u"<none>"},
        {u"Model ID", u"KESTRON R-42", u"42"},
        {u"Spaced Section", u"key", u"spaced"},
        {u"Unclosed", u"k", u"v"},
        {u"Missing", u"IMGPRCSR", u"<none>"},
    };
    for (const Case &each : cases)
        EXPECT_EQ(Get(each.section, each.key), each.expected)
            << testsupport::Narrow(each.section) << " / " << testsupport::Narrow(each.key);
}

TEST_F(Profiles, Integers) {
    struct Case {
        const char16_t *key;
        INT defaultValue;
        UINT expected;
    };
    // Reading stops at the first character that is no digit, so "12abc" gives 12. "abc" gives 0
    // and not the default 7, because the key exists. -5 comes back as its unsigned pattern,
    // 4294967291.
    const Case cases[] = {
        {u"KESTRON R-42", 0, 42}, {u"Negative", 0, static_cast<UINT>(-5)},
        {u"Junk", 0, 12},         {u"Letters", 7, 0},
        {u"Missing", 4, 4},
    };
    for (const Case &each : cases)
        EXPECT_EQ(
            GetPrivateProfileIntW(u"Model ID", each.key, each.defaultValue, u"C:\\drv\\R42.INI"),
            each.expected)
            << testsupport::Narrow(each.key);
    EXPECT_EQ(GetPrivateProfileIntW(u"Custom Files", u"Empty", 9, u"C:\\drv\\R42.INI"), 9u)
        << "empty is missing";
    // Without a key, the number in the first key's name; without a section, in the first
    // section's name; as the string function would give them.
    root.WriteFile("drv/NUMBERS.INI", "[12 apples]\n7x=1\n[Empty]\n");
    // The key is ignored when the section is null: the list of sections starts with "12 apples",
    // and the number in it ends at the blank.
    EXPECT_EQ(GetPrivateProfileIntW(nullptr, u"ignored", 3, u"C:\\drv\\NUMBERS.INI"), 12u);
    EXPECT_EQ(GetPrivateProfileIntW(u"12 apples", nullptr, 3, u"C:\\drv\\NUMBERS.INI"), 7u);
    // This section exists but has no keys, so there is no first name to read and the default is
    // used, just as for a missing section.
    EXPECT_EQ(GetPrivateProfileIntW(u"Empty", nullptr, 3, u"C:\\drv\\NUMBERS.INI"), 3u);
    EXPECT_EQ(GetPrivateProfileIntW(u"Missing", nullptr, 3, u"C:\\drv\\NUMBERS.INI"), 3u);
    // The entry without a name.
    EXPECT_EQ(GetPrivateProfileIntW(u"Model ID", u"", 0, u"C:\\drv\\R42.INI"), 17u);
}

// A read that finds what it looks for leaves the last error as the caller had it.
TEST_F(Profiles, ASuccessfulReadLeavesTheLastError) {
    WCHAR buffer[64];
    // The null key asks for the list of keys, a second way through the function that must leave
    // the last error alone too. The cast is needed because the list's elements must all have one
    // type.
    for (const char16_t *key : {u"IMGPRCSR", static_cast<const char16_t *>(nullptr)}) {
        SetLastError(1234);
        EXPECT_GT(
            GetPrivateProfileStringW(u"Custom Files", key, u"", buffer, 64, u"C:\\drv\\R42.INI"),
            0u);
        EXPECT_EQ(GetLastError(), 1234u);
    }
    SetLastError(1234);
    EXPECT_EQ(GetPrivateProfileIntW(u"Model ID", u"KESTRON R-42", 0, u"C:\\drv\\R42.INI"), 42u);
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(Profiles, DefaultsAndTruncation) {
    EXPECT_EQ(Get(u"Missing", u"k", u"fallback   "), u"fallback")
        << "the default loses trailing blanks";
    EXPECT_EQ(Get(u"Missing", u"k", nullptr), u"");
    // With size 6, five characters of "colorproc.so" fit before the terminator. The default is cut
    // in the same way: size 4 leaves "fal".
    EXPECT_EQ(Get(u"Custom Files", u"IMGPRCSR", u"", u"C:\\drv\\R42.INI", 6), u"color")
        << "size - 1 characters and the terminator";
    EXPECT_EQ(Get(u"Missing", u"k", u"fallback", u"C:\\drv\\R42.INI", 4), u"fal");
    // Filled with "#" so that the zero found after the call with size 1 must have been written by
    // it.
    WCHAR buffer[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(
        GetPrivateProfileStringW(u"Custom Files", u"IMGPRCSR", u"", buffer, 1, u"C:\\drv\\R42.INI"),
        0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(
        GetPrivateProfileStringW(u"Custom Files", u"IMGPRCSR", u"", buffer, 0, u"C:\\drv\\R42.INI"),
        0u);
    EXPECT_EQ(GetPrivateProfileStringW(u"Custom Files", u"IMGPRCSR", u"", nullptr, 10,
                                       u"C:\\drv\\R42.INI"),
              0u);
}

TEST_F(Profiles, SectionAndKeyLists) {
    // The length is given because a string built from the bare literal would stop at the first
    // zero. It counts each name with its terminator: 13 + 9 + 15 + 9 = 46. The repeated "[custom
    // files]" adds no second entry.
    const std::u16string sections(u"Custom Files\0Model ID\0Spaced Section\0Unclosed\0", 46);
    EXPECT_EQ(Get(nullptr, nullptr), sections);
    WCHAR buffer[256];
    ASSERT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buffer, 256, u"C:\\drv\\R42.INI"),
              46u);
    EXPECT_EQ(buffer[46], 0) << "the list ends with a second terminator";

    // The eight named keys take 60 characters with their terminators. The entry without a name
    // adds a lone terminator, which makes 61.
    const std::u16string keys(
        u"IMGPRCSR\0PAGEART\0Quoted\0Single\0Unpaired\0Empty\0Equals\0Inline\0\0", 61);
    EXPECT_EQ(Get(u"custom files", nullptr), keys) << "each key once, in file order";

    // Cut short: size - 2 characters and two terminators.
    ASSERT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buffer, 16, u"C:\\drv\\R42.INI"),
              14u);
    // "Custom Files" and its terminator take 13 places and "M" the fourteenth, which is the
    // returned length; the two terminators fill the buffer of 16.
    EXPECT_EQ(std::u16string(buffer, 16), std::u16string(u"Custom Files\0M\0\0", 16));
    EXPECT_EQ(Get(u"Missing", nullptr, u"dflt"), u"dflt");
}

TEST_F(Profiles, BareFileNameIsInTheWindowsFolder) {
    root.WriteFile("WINDOWS/plain.ini", "[S]\nk=windows folder\n");
    EXPECT_EQ(Get(u"S", u"k", u"", u"PLAIN.INI"), u"windows folder");
    EXPECT_EQ(Get(u"S", u"k", u"missing", u"C:\\elsewhere\\none.ini"), u"missing");
}

TEST_F(Profiles, EncodingsByByteOrderMark) {
    struct Case {
        const char *name;
        std::string bytes;
    };
    // The UTF-16 text contains zero bytes, so its length of 18 is given explicitly: 2 bytes for
    // the mark and 16 for eight characters. The file without a mark is read in the ANSI code page.
    const Case cases[] = {
        {"utf16le.ini", std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE9\0\x42\x30", 18)},
        {"utf8.ini", "\xEF\xBB\xBF[S]\nk=\xC3\xA9\xE3\x81\x82"},
        {"ansi.ini", "[S]\nk=\xE9?"},
    };
    const std::u16string expected[] = {u"\u00E9\u3042", u"\u00E9\u3042", u"\u00E9?"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        root.WriteFile(cases[i].name, cases[i].bytes);
        EXPECT_EQ(Get(u"S", u"k", u"", W(std::string("C:\\") + cases[i].name).c_str()), expected[i])
            << cases[i].name;
    }
    // The same ANSI bytes read as code page 932 once that is the ANSI code page.
    root.WriteFile("sjis.ini", "[\x93\xFA\x96\x7B]\nk=\x82\xA0\n");
    // The setting belongs to the platform and not to a file, so it is changed just for this lookup
    // and 1252 is set afterwards.
    ASSERT_TRUE(PlatformSetAnsiCodePage(932));
    EXPECT_EQ(Get(u"\u65E5\u672C", u"K", u"", u"C:\\sjis.ini"), u"\u3042");
    ASSERT_TRUE(PlatformSetAnsiCodePage(1252));
}

TEST_F(Profiles, FilesThatAreNotTextGiveTheDefault) {
    std::string binary;
    // 7919 is odd, so its multiples run through all 256 byte values in every 256 steps; the file
    // holds each value 16 times, zeros and line ends included.
    for (int i = 0; i < 4096; ++i)
        binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    root.WriteFile("binary.ini", binary);
    // The megabyte of brackets starts with "[" and so opens a new section, as a header needs no
    // closing bracket. "z" then no longer belongs to "S", and its lookup gives the default 3.
    root.WriteFile("long.ini", "[S]\nk=" + std::string(1 << 20, 'v') + "\n" +
                                   std::string(1 << 20, '[') + "\nz=1\n");
    // The length keeps the zero inside the string, where it has to separate the header from the
    // key.
    root.WriteFile("zerobyte.ini", std::string("[S]\0k=after nul\n", 16));
    EXPECT_EQ(Get(u"S", u"k", u"dflt", u"C:\\binary.ini"), u"dflt");
    EXPECT_EQ(Get(u"S", u"k", u"", u"C:\\long.ini"), std::u16string(255, u'v'))
        << "a long value is cut";
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"z", 3, u"C:\\long.ini"), 3u);
    EXPECT_EQ(Get(u"S", u"k", u"", u"C:\\zerobyte.ini"), u"after nul") << "a NUL ends a line";

    // Sharing mode 0 shuts out other opens until the handle is closed, so the lookup cannot read
    // the file and falls back to the default. The lookup after CloseHandle finds the value again.
    HANDLE held =
        CreateFileW(u"C:\\drv\\R42.INI", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(Get(u"Model ID", u"KESTRON R-42", u"locked"), u"locked")
        << "a file held without sharing";
    CloseHandle(held);
    EXPECT_EQ(Get(u"Model ID", u"KESTRON R-42", u"locked"), u"42");
}

}  // namespace
