// EngComputeGlyphSet: the glyphs of a byte range of a code page, grouped into runs of
// consecutive characters, in one global block that its holder frees with GlobalFree.
#include <gtest/gtest.h>

#include <map>

#include "platform/ddi.h"
#include "platform/kernel.h"

namespace {

// Every glyph of the set: character -> handle; the runs' own consistency is checked on the way.
std::map<WCHAR, HGLYPH> Glyphs(const FD_GLYPHSET &set) {
    std::map<WCHAR, HGLYPH> glyphs;
    ULONG total = 0;
    for (ULONG run = 0; run < set.cRuns; ++run) {
        const WCRUN &r = set.awcrun[run];
        EXPECT_GT(r.cGlyphs, 0);
        if (run > 0) {
            const WCRUN &before = set.awcrun[run - 1];
            // The comparison is strict, so a run that starts right where the previous one ends
            // fails too: after 0x20 with 0x5F glyphs, which ends before 0x7F, the next run must
            // start at 0x80 or later.
            EXPECT_LT(before.wcLow + before.cGlyphs, r.wcLow) << "runs are apart and in order";
        }
        for (USHORT glyph = 0; glyph < r.cGlyphs; ++glyph)
            glyphs[static_cast<WCHAR>(r.wcLow + glyph)] = r.phg[glyph];
        total += r.cGlyphs;
    }
    EXPECT_EQ(total, set.cGlyphsSupported);
    return glyphs;
}

TEST(GlyphSetTest, TheAnsiCodePageGivesEveryMappedByteAsItsOwnHandle) {
    // Code page 0 is the system's ANSI one, and the checks below hold only where that is
    // Windows-1252.
    FD_GLYPHSET *set = EngComputeGlyphSet(0, 0, 256);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->flAccel, ULONG{GS_8BIT_HANDLES});
    // GlobalSize may report more than was asked for, hence no test for equality.
    EXPECT_GE(GlobalSize(set), set->cjThis) << "one block holds runs and handles";
    std::map<WCHAR, HGLYPH> glyphs = Glyphs(*set);
    // Looking up a missing character inserts handle 0, which fails here because no byte tested is
    // 0.
    for (int byte = 0x20; byte < 0x7F; ++byte)
        EXPECT_EQ(glyphs[static_cast<WCHAR>(byte)], HGLYPH(byte)) << byte;
    EXPECT_EQ(glyphs[u'\u20AC'], 0x80u) << "the euro sign of Windows-1252";
    EXPECT_EQ(glyphs[u'\u00E9'], 0xE9u);
    EXPECT_GE(set->cRuns, 3u) << "0x80 to 0x9F map outside Latin-1";
    EXPECT_EQ(GlobalFree(set), nullptr);
}

TEST(GlyphSetTest, ADoubleByteCodePageLeavesOutItsLeadBytes) {
    // Bytes 0x80 to 0xFF: first plus count is 0x100, the most a range may reach.
    FD_GLYPHSET *set = EngComputeGlyphSet(932, 0x80, 0x80);
    ASSERT_NE(set, nullptr);
    std::map<WCHAR, HGLYPH> glyphs = Glyphs(*set);
    EXPECT_EQ(glyphs[u'\uFF61'], 0xA1u) << "half-width katakana";
    for (const auto &[character, handle] : glyphs)
        EXPECT_FALSE((handle >= 0x81 && handle <= 0x9F) || (handle >= 0xE0 && handle <= 0xFC))
            << "lead byte " << handle;
    GlobalFree(set);
}

TEST(GlyphSetTest, RangesOutsideOneByteAreRefused) {
    // A negative start, an empty range, and 200 + 57 = 257, one past the 256 byte values.
    for (auto [first, count] : {std::pair{-1, 10}, std::pair{0, 0}, std::pair{200, 57}}) {
        // Cleared in each round so that the previous round's error cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(EngComputeGlyphSet(0, first, count), nullptr) << first << " " << count;
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    }
}

}  // namespace
