// Raster operations against the ROP3 rule: every code through the per-pixel kernels with their
// post-operations (both channel families), the whole-row kernels and the pattern kernels; the
// operand needs; mix conversion.
#include "rop.h"
#include "engine_fixture.h"

namespace {

using enginetest::RopRule;

// Both halves of the operation code carry the same ROP3, so foreground and background must select
// one kernel. The result is only final once the kernel and its post-operation have both run. The
// trace names the seed because all operands follow from it.
TEST(Rop, EveryCodeThroughSelectKernelsFollowsTheRule) {
    unsigned seed = enginetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int code = 0; code < 256; ++code) {
        for (bool three : {false, true}) {
            engine::KernelSelection k = engine::SelectKernels(code | (code << 8), three);
            ASSERT_EQ(k.foreground, k.background);
            // A trial gives each channel eight bit positions, each a random pattern, source and
            // destination combination. Over 32 trials that is 256 samples of the eight entries in
            // a code's truth table, so a wrong entry hardly slips through.
            for (int trial = 0; trial < 32; ++trial) {
                // Operands spaced by their steps: destination step 2, source and pattern 1.
                BYTE d[6], s[3], p[3], before[6];
                for (BYTE *b : {d, s, p})
                    for (int i = 0; i < 3; ++i)
                        b[i] = static_cast<BYTE>(random());
                // With a destination step of 2 the three channels sit at d[0], d[2] and d[4]; the
                // loop above fills just the first three bytes.
                for (int i = 3; i < 6; ++i)
                    d[i] = static_cast<BYTE>(random());
                // The rule needs the destination as it was, and the kernel overwrites it in place.
                std::memcpy(before, d, 6);
                k.foreground(d, 2, s, 1, p, 1);
                k.foregroundPost(d, 2);
                int channels = three ? 3 : 1;
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(d[2 * c], RopRule(code, p[c], s[c], before[2 * c]))
                        << "code " << code << (three ? " three" : " one") << " channel " << c;
                ASSERT_EQ(d[1], before[1]) << "code " << code << " wrote between channels";
                if (!three) {
                    // With one channel, d[2] is where a second channel would land.
                    ASSERT_EQ(d[2], before[2]) << "code " << code << " wrote past its byte";
                }
            }
        }
    }
}

TEST(Rop, EveryCodeThroughTheWholeRowKernelFollowsTheRule) {
    unsigned seed = enginetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int code = 0; code < 256; ++code) {
        // Lengths run from 0 to 69, so an empty row must be accepted too. The destination has one
        // byte more than the row, as a guard.
        size_t length = random() % 70;  // below, at and beyond the block sizes
        std::vector<BYTE> d(length + 1), s(length), p(length);
        for (auto *v : {&d, &s, &p})
            for (BYTE &b : *v)
                b = static_cast<BYTE>(random());
        std::vector<BYTE> before = d;
        // No post-operation follows here: the row kernel has to deliver any inversion itself.
        engine::RopSpanKernel(code)(d.data(), s.data(), p.data(), length);
        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ(d[i], RopRule(code, p[i], s[i], before[i]))
                << "code " << code << " byte " << i << " of " << length;
        ASSERT_EQ(d[length], before[length]) << "code " << code << " wrote past the row";
    }
}

// 0xFF - code flips all eight truth table bits, so the two results are bitwise inverses, as with
// 0xCC and 0x33. The 128 pairs cover all 256 codes.
TEST(Rop, ComplementaryCodesShareOneRowWithOppositeInversions) {
    for (int code = 0; code < 128; ++code) {
        engine::KernelSelection low = engine::SelectKernels(code * 0x101, true);
        engine::KernelSelection high = engine::SelectKernels((0xFF - code) * 0x101, true);
        EXPECT_EQ(low.foreground, high.foreground) << code;
        EXPECT_NE(low.foregroundPost, high.foregroundPost) << code;
    }
    // Source copy takes the three source bytes; its complement inverts them.
    BYTE d[3] = {1, 2, 3}, s[3] = {0x10, 0x20, 0x30};
    engine::KernelSelection copy = engine::SelectKernels(0xCCCC, true);
    copy.foreground(d, 1, s, 1, nullptr, 1);
    copy.foregroundPost(d, 1);
    EXPECT_EQ(std::vector<BYTE>(d, d + 3), (std::vector<BYTE>{0x10, 0x20, 0x30}));
    engine::KernelSelection inverse = engine::SelectKernels(0x3333, true);
    inverse.foreground(d, 1, s, 1, nullptr, 1);
    inverse.foregroundPost(d, 1);
    EXPECT_EQ(std::vector<BYTE>(d, d + 3), (std::vector<BYTE>{0xEF, 0xDF, 0xCF}));
    // 0x55 and 0xAA read neither source nor pattern (null pointers are fine).
    BYTE one = 0x0F;
    engine::KernelSelection invert = engine::SelectKernels(0x5555, false);
    invert.foreground(&one, 1, nullptr, 1, nullptr, 1);
    invert.foregroundPost(&one, 1);
    EXPECT_EQ(one, 0xF0);
}

TEST(Rop, NeedsFollowTheOperandsAndTheMask) {
    for (int code = 0; code < 256; ++code) {
        bool source = false, pattern = false;
        // Bit 4p + 2s + d of a code is its result for those operand bits. The source matters if
        // changing s alone changes the result for some p and d. For 0xF0, bits 0 and 2 agree, as
        // do 1 and 3, 4 and 6, 5 and 7, so no source is needed; bits 0 and 4 differ, so the
        // pattern is.
        for (int p = 0; p < 2; ++p)
            for (int d = 0; d < 2; ++d)
                source |= ((code >> (4 * p + d)) & 1) != ((code >> (4 * p + 2 + d)) & 1);
        for (int s = 0; s < 2; ++s)
            for (int d = 0; d < 2; ++d)
                pattern |= ((code >> (2 * s + d)) & 1) != ((code >> (4 + 2 * s + d)) & 1);
        BYTE expected = (source ? engine::kRopSource : 0) | (pattern ? engine::kRopPattern : 0);
        ASSERT_EQ(engine::RopNeeds(code * 0x101), expected) << "code " << code;
    }
    // Unequal halves need the mask to choose between them, and the operands of both halves add up:
    // 0xAA needs none, 0xCC the source.
    EXPECT_EQ(engine::RopNeeds(0xAACC), engine::kRopSource | engine::kRopMask);
    EXPECT_EQ(engine::RopNeeds(0xCCF0),
              engine::kRopSource | engine::kRopPattern | engine::kRopMask);
}

TEST(Rop, MixesBecomeTheirRop3InBothHalves) {
    EXPECT_EQ(engine::MixToRop4(R2_COPYPEN | (R2_COPYPEN << 8)), 0xF0F0);
    EXPECT_EQ(engine::MixToRop4(R2_WHITE | (R2_WHITE << 8)), 0xFFFF);
    // Different halves show the order: the low byte of the mix becomes the low ROP3, the high byte
    // the high one.
    EXPECT_EQ(engine::MixToRop4(R2_BLACK | (R2_NOP << 8)), 0xAA00);
    EXPECT_EQ(engine::MixToRop4(R2_XORPEN | (R2_XORPEN << 8)), 0x5A5A);
}

TEST(Rop, PatternKernelsComputeTheirMixFromPatternAndDestination) {
    std::mt19937 random(3);
    for (BYTE code : engine::MixRop) {
        for (bool three : {false, true}) {
            engine::PatternKernelFunction kernel = engine::PatternKernel(code, three);
            ASSERT_NE(kernel, nullptr) << int(code);
            BYTE d[3], p[3], before[3];
            for (int i = 0; i < 3; ++i) {
                d[i] = before[i] = static_cast<BYTE>(random());
                p[i] = static_cast<BYTE>(random());
            }
            kernel(d, 1, p, 1);
            // Mix codes do not depend on the source, so the rule gets 0 for it.
            for (int c = 0; c < (three ? 3 : 1); ++c)
                ASSERT_EQ(d[c], RopRule(code, p[c], 0, before[c])) << int(code);
        }
    }
    // 0xCC reads the source, which a pattern kernel has no argument for, so callers get null.
    EXPECT_EQ(engine::PatternKernel(0xCC, false), nullptr);
}

TEST(Rop, PlainOperationsCopyAndAverage) {
    BYTE d[3] = {10, 201, 255}, s[3] = {20, 100, 254};
    // Averages round down: 201 and 100 give 150. The sum 255 + 254 = 509 exceeds a byte and must
    // still give 254.
    engine::AveragePixel[1](d, 1, s, 1);
    EXPECT_EQ(std::vector<BYTE>(d, d + 3), (std::vector<BYTE>{15, 150, 254}));
    engine::CopyPixel[0](d, 1, s, 1);
    EXPECT_EQ(d[0], 20);
    // Index 0 handles one channel, so d[1] keeps the average from before.
    EXPECT_EQ(d[1], 150);
}

}  // namespace
