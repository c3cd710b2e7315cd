// Code pages: round trips through 1252, 932 and UTF-8, the size protocol, invalid input and the
// ANSI code page setting.
#include <gtest/gtest.h>

#include <climits>

#include <cstdlib>
#include <string>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform_root.h"

namespace {

using testsupport::W;

// Checks the conversion calls against fixed tables and by running whole code pages through and
// back. ToWide and ToBytes ask for the size first, convert into a buffer of just that size and
// expect both calls to agree, so tests that use them cover the size protocol as well. Tests of
// failures, flags and buffer limits call the functions directly, since the helpers would hide the
// return value. The ANSI code page is state of the whole process: one test changes it and puts it
// back, and the environment test leaves the reading to child processes.
std::u16string ToWide(UINT codePage, const std::string &bytes, DWORD flags = 0) {
    INT needed = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<INT>(bytes.size()),
                                     nullptr, 0);
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (needed > 0) {
        EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<INT>(bytes.size()),
                                      wide.data(), needed),
                  needed);
    }
    return wide;
}

// The explicit length keeps the terminator out of the count. usedDefault goes to both calls, so
// the caller sees what the converting call reported; for UTF-8 it and defaultChar have to stay
// null, or the call is refused.
std::string ToBytes(UINT codePage, const std::u16string &wide, BOOL *usedDefault = nullptr,
                    const char *defaultChar = nullptr) {
    INT needed = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<INT>(wide.size()),
                                     nullptr, 0, defaultChar, usedDefault);
    std::string bytes(static_cast<size_t>(needed), '\0');
    // A size of 0, from a refused call or empty text, returns an empty string without a second
    // call.
    if (needed > 0) {
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, wide.data(), static_cast<INT>(wide.size()),
                                      bytes.data(), needed, defaultChar, usedDefault),
                  needed);
    }
    return bytes;
}

struct RoundTrip {
    UINT codePage;
    const char *text;   // UTF-8
    const char *bytes;  // in the code page
};

// Each row must hold in both directions, so a byte pair that decodes to a character but is not the
// one chosen for encoding it cannot stand here: 0x8790 would come back as 0x81E0.
const RoundTrip kRoundTrips[] = {
    {1252, "caf\xC3\xA9", "caf\xE9"},
    {1252, "\xE2\x82\xAC\xE2\x80\x9C\xC5\xB8", "\x80\x93\x9F"},  // euro, left quote, Y diaeresis
    {1252, "\xC2\x81\xC2\x9D", "\x81\x9D"},                      // bytes 1252 leaves open
    {932, "\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"},       // two kanji
    {932, "A\xEF\xBD\xB1\\", "A\xB1\\"},  // half-width katakana, backslash stays
    {932, "\xE2\x91\xA0", "\x87\x40"},    // circled one (NEC row 13)
    {932, "\xE2\x89\x92", "\x81\xE0"},    // JIS row, not its NEC duplicate 0x8790
    {65001, "\xF0\x9F\x98\x80 \xC3\xA9", "\xF0\x9F\x98\x80 \xC3\xA9"},
};

TEST(CodePages, RoundTripThroughEachCodePage) {
    for (const RoundTrip &trip : kRoundTrips) {
        SCOPED_TRACE(testing::Message() << "code page " << trip.codePage << ", text " << trip.text);
        std::u16string wide = W(trip.text);
        EXPECT_EQ(ToBytes(trip.codePage, wide), std::string(trip.bytes));
        EXPECT_EQ(ToWide(trip.codePage, trip.bytes), wide);
    }
}

// Compares characters rather than bytes, because some characters have two byte pairs in 932 and
// the second pair comes back as the first.
TEST(CodePages, EveryCharacterOf932ComesBackToItself) {
    int pairs = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsDBCSLeadByteEx(932, static_cast<BYTE>(lead)))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            WCHAR character = 0;
            // The strict flag turns a pair without a character into a failure, which is skipped;
            // loosely read, it would yield a replacement and be counted as a character.
            if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, &character, 1) != 1)
                continue;
            ++pairs;
            char back[3] = {};
            // Starts as TRUE so that the check below passes only if the conversion writes FALSE.
            BOOL usedDefault = TRUE;
            INT length = WideCharToMultiByte(932, 0, &character, 1, back, 2, nullptr, &usedDefault);
            ASSERT_FALSE(usedDefault) << std::hex << lead << " " << trail;
            WCHAR again = 0;
            ASSERT_EQ(MultiByteToWideChar(932, 0, back, length, &again, 1), 1);
            ASSERT_EQ(again, character) << std::hex << lead << " " << trail;
        }
    }
    // Without a minimum, a converter that refused every pair would pass, since the loop would have
    // nothing to compare.
    EXPECT_GT(pairs, 7000) << "the JIS X 0208 set and the Windows extensions";
}

TEST(CodePages, Every1252ByteComesBackToItself) {
    for (int b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        WCHAR character = 0;
        // Strict mode has to accept all 256 values, including those 1252 leaves open, such as
        // 0x81, which becomes U+0081.
        ASSERT_EQ(MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, &byte, 1, &character, 1), 1);
        char back = 0;
        ASSERT_EQ(WideCharToMultiByte(1252, 0, &character, 1, &back, 1, nullptr, nullptr), 1);
        // Cast to BYTE because char may be signed, and 0xE9 would then compare as -23.
        ASSERT_EQ(static_cast<BYTE>(back), b);
    }
}

TEST(CodePages, LeadBytesOf932) {
    struct Case {
        UINT codePage;
        BYTE byte;
        BOOL lead;
    };
    // Takes the edges of the two lead ranges of 932, 0x81 to 0x9F and 0xE0 to 0xFC, and bytes just
    // outside or between them. 0xE3 begins a three-byte UTF-8 sequence, yet it is no lead byte in
    // the double-byte sense.
    const Case cases[] = {{932, 0x81, TRUE},   {932, 0x9F, TRUE},   {932, 0xA0, FALSE},
                          {932, 0xB1, FALSE},  {932, 0xE0, TRUE},   {932, 0xFC, TRUE},
                          {932, 0xFD, FALSE},  {932, 0x5C, FALSE},  {1252, 0x81, FALSE},
                          {1252, 0xE0, FALSE}, {65001, 0xE3, FALSE}};
    for (const Case &each : cases)
        EXPECT_EQ(IsDBCSLeadByteEx(each.codePage, each.byte), each.lead)
            << "code page " << each.codePage << " byte " << int(each.byte);
}

TEST(CodePages, UnmappableCharacterBecomesTheDefaultCharacter) {
    BOOL usedDefault = FALSE;
    // The three bytes in the middle are one kanji, U+65E5, which 1252 lacks, so one question mark
    // replaces it.
    EXPECT_EQ(ToBytes(1252, W("a\xE6\x97\xA5z"), &usedDefault), "a?z");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(ToBytes(1252, W("a\xE6\x97\xA5z"), &usedDefault, "*"), "a*z");
    // The text is two UTF-16 units, but the result must be one default character, not two.
    EXPECT_EQ(ToBytes(1252, W("\xF0\x9F\x98\x80"), &usedDefault), "?")
        << "a surrogate pair is one character";
    EXPECT_EQ(ToBytes(932, W("\xE2\x82\xAC"), &usedDefault), "?");
    EXPECT_EQ(ToBytes(932, W("\xE2\x82\xAC"), &usedDefault, "\x81\x45"), "\x81\x45")
        << "a double-byte default";
    // The flag is still TRUE from the calls above, so this also shows that a clean conversion
    // resets it.
    EXPECT_EQ(ToBytes(932, W("abc"), &usedDefault), "abc");
    EXPECT_FALSE(usedDefault);
}

TEST(CodePages, InvalidBytesBecomeReplacementsOrFailWhenAsked) {
    struct Case {
        UINT codePage;
        std::string bytes;
        std::u16string wide;  // without MB_ERR_INVALID_CHARS
    };
    // How many bytes one replacement covers is the point here. In 932 a lead byte before a space
    // is replaced alone and the space survives, while 0x85 0x40, a well-formed pair, is replaced
    // as a whole. In UTF-8 a sequence cut short gives one replacement for its valid start, but the
    // overlong form and the encoded surrogate give one for each byte.
    const Case cases[] = {
        {932, std::string("a\x82", 2), u"a\u30FB"},            // lead byte at the end
        {932, std::string("\x82 ", 2), u"\u30FB "},            // lead byte before a non-trail byte
        {932, std::string("\x85\x40", 2), u"\u30FB"},          // a pair with no character
        {65001, std::string("\xC0\xAF", 2), u"\uFFFD\uFFFD"},  // overlong form
        {65001,
         std::string("\xE2\x82"
                     "x",
                     3),
         u"\uFFFDx"},  // cut short: one replacement
        {65001, std::string("\xED\xA0\x80", 3), u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        // Single bytes code page 932 does not define, read loosely as Windows reads them.
        {932, std::string("\x80", 1), u"\u0080"},
        {932, std::string("a\xA0", 2), u"a\uF8F0"},
        {932, std::string("\xFD\xFE\xFF", 3), u"\uF8F1\uF8F2\uF8F3"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << each.codePage);
        EXPECT_EQ(ToWide(each.codePage, each.bytes), each.wide);
        // Larger than any result in the table, so that the strict call can fail only because of
        // the bytes and not for lack of room.
        WCHAR out[8];
        // Cleared so that an error left by the previous case cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(each.codePage, MB_ERR_INVALID_CHARS, each.bytes.data(),
                                      static_cast<INT>(each.bytes.size()), out, 8),
                  0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

TEST(CodePages, LengthMinusOneCountsTheTerminatorAndSmallBuffersFail) {
    // Three letters and the terminator make 4. In the UTF-8 line below, one character of two bytes
    // and the terminator make 3.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    WCHAR wide[4];
    ASSERT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
    SetLastError(0);
    // One unit short: the letters would fit but the terminator would not, and that counts as
    // failure.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char bytes[2];
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5", 1, bytes, 1, nullptr, nullptr), 0)
        << "a double-byte character needs two bytes";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Any negative length means "up to and with the terminator", in both directions.
TEST(CodePages, EveryNegativeLengthReadsUpToTheTerminator) {
    // INT_MIN is included because it has no positive counterpart in INT, so code that negates the
    // length would go wrong on it.
    for (INT length : {-1, -2, -1000, INT_MIN}) {
        SCOPED_TRACE(length);
        WCHAR wide[8];
        EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", length, wide, 8), 4);
        EXPECT_EQ(std::u16string(wide), u"abc");
        char bytes[8];
        // Two letters, two bytes for the kanji and the terminator make 5.
        EXPECT_EQ(WideCharToMultiByte(932, 0, u"ab\u65E5", length, bytes, 8, nullptr, nullptr), 5);
        EXPECT_EQ(std::string(bytes), "ab\x93\xFA");
    }
}

// A conversion that runs out of room reports only the default characters it wrote.
TEST(CodePages, ADefaultCharacterBeyondTheBufferIsNotReported) {
    char bytes[2];
    BOOL usedDefault = TRUE;
    // The letters a and b fill both bytes, so the kanji is reached with no room left and its
    // default is never written. The flag starts as TRUE, so the FALSE must come from the call.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"ab\u65E5", 3, bytes, 2, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(usedDefault) << "the buffer was full before the unmappable character";
    // Here the default is the second byte written and the b no longer fits: the call fails as
    // before, but the flag is set.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"a\u65E5b", 3, bytes, 2, nullptr, &usedDefault), 0);
    EXPECT_TRUE(usedDefault) << "its default reached the buffer";
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"ab\u65E5", 3, nullptr, 0, nullptr, &usedDefault), 3);
    EXPECT_TRUE(usedDefault) << "a size query counts the whole text";
}

TEST(CodePages, BadArgumentsAreRefused) {
    // Static, so that the lambdas can use them without a capture; a lambda with a capture would
    // not convert to the plain function pointer in Case.
    static WCHAR wide[4];
    static char bytes[4];
    static BOOL used;
    struct Case {
        const char *what;
        INT (*call)();
        DWORD error;
    };
    // Each call has a single thing wrong with it, so the error code can be tied to that argument.
    // Bad flags have an error of their own, apart from the one for other bad parameters.
    const Case cases[] = {
        {"unknown code page", [] { return MultiByteToWideChar(12345, 0, "a", 1, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"no source", [] { return MultiByteToWideChar(1252, 0, nullptr, 1, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"empty source", [] { return MultiByteToWideChar(1252, 0, "a", 0, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"no buffer but a size", [] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 4); },
         ERROR_INVALID_PARAMETER},
        {"UTF-8 with a default",
         [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 4, "?", nullptr); },
         ERROR_INVALID_PARAMETER},
        {"UTF-8 asking for defaults",
         [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 4, nullptr, &used); },
         ERROR_INVALID_PARAMETER},
        {"UTF-8 with composition flags",
         [] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4); },
         ERROR_INVALID_FLAGS},
        {"unknown flags", [] { return MultiByteToWideChar(1252, 0x100000, "a", 1, wide, 4); },
         ERROR_INVALID_FLAGS},
    };
    for (const Case &each : cases) {
        SetLastError(0);
        EXPECT_EQ(each.call(), 0) << each.what;
        EXPECT_EQ(GetLastError(), each.error) << each.what;
    }
}

TEST(CodePages, AnsiCodePageIs1252UnlessSetTo932) {
    ASSERT_EQ(GetACP(), 1252u) << "tests run without R42_ANSI_CODEPAGE";
    EXPECT_EQ(GetOEMCP(), 437u);
    EXPECT_FALSE(IsDBCSLeadByte(0x82));
    // The two pseudo code pages are told apart by their results: 0x80 is the euro sign in 1252,
    // and 0x82 is an e with acute in 437.
    EXPECT_EQ(ToWide(CP_ACP, "\x80"), u"\u20AC");
    EXPECT_EQ(ToWide(CP_OEMCP, "\x82"), u"\u00E9");

    // Takes effect at once for the whole process: 0x82 is now a lead byte, and CP_ACP reads 0x82
    // 0xA0 as one character.
    ASSERT_TRUE(PlatformSetAnsiCodePage(932));
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_TRUE(IsDBCSLeadByte(0x82));
    EXPECT_EQ(ToWide(CP_ACP, "\x82\xA0"), u"\u3042");  // hiragana a
    EXPECT_FALSE(PlatformSetAnsiCodePage(437));
    EXPECT_FALSE(PlatformSetAnsiCodePage(CP_UTF8));
    EXPECT_EQ(GetACP(), 932u) << "a refused setting changes nothing";
    // Puts the setting back, because later tests in the same process would otherwise convert
    // CP_ACP text as 932.
    ASSERT_TRUE(PlatformSetAnsiCodePage(1252));
    EXPECT_EQ(GetACP(), 1252u);
}

}  // namespace

namespace {

// The environment is read once, at the first use of the ANSI code page, so each case runs in a
// fresh process of its own.
TEST(CodePagesDeathTest, EnvironmentChoosesTheStartingCodePage) {
    // The threadsafe style starts the test program again for each child. A plain fork would copy
    // this process's memory, including an ANSI code page it had already settled on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *value;
        int expected;
    };
    // A code page that exists but is not accepted as the ANSI one, such as 65001, leaves the
    // default of 1252 in force.
    const Case cases[] = {{"932", 932}, {"1252", 1252}, {"65001", 1252}, {"", 1252}};
    for (const Case &each : cases) {
        setenv("R42_ANSI_CODEPAGE", each.value, 1);
        // The child reports through its exit code, 0 for a match, since a failed expectation
        // inside it would not reach the parent. The variable is set beforehand so that it is in
        // place when GetACP first runs there.
        EXPECT_EXIT(std::exit(static_cast<int>(GetACP()) == each.expected ? 0 : 1),
                    testing::ExitedWithCode(0), "")
            << "R42_ANSI_CODEPAGE=" << each.value;
    }
    // Removes the variable so that a first use of the ANSI code page later in this process does
    // not pick up a value from the table.
    unsetenv("R42_ANSI_CODEPAGE");
}

}  // namespace
