// The sharpening of one plane line in each of its forms against the rule written out: every
// kernel, line lengths around the vector form's block, and lines of extreme values that drive
// the sums past both limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "sharpen.h"

namespace colorproctest {
namespace {

// The rule: the weighted sum of the unfiltered 3 x 3 neighbourhood divided by 100 with the
// remainder dropped, then limited to 0 ... 255; the first and last pixel keep their values.
std::vector<BYTE> ExpectedLine(const colorproc::SharpenKernel &kernel, const BYTE *above,
                               const BYTE *line, const BYTE *below, size_t width) {
    std::vector<BYTE> out(line, line + width);
    for (size_t x = 1; x + 1 < width; ++x) {
        const int sum =
            kernel.corner * (above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1]) +
            kernel.edge * (above[x] + below[x] + line[x - 1] + line[x + 1]) +
            kernel.centre * line[x];
        out[x] = BYTE(std::clamp(sum / 100, 0, 255));
    }
    return out;
}

// Bytes that are mostly 0 or 255 with some in between, so that the sums reach their extremes.
std::vector<BYTE> ExtremeBytes(std::mt19937 &random, size_t count) {
    std::vector<BYTE> bytes(count);
    for (BYTE &byte : bytes) {
        const unsigned kind = random() % 4;
        byte = kind == 0 ? 0 : kind == 1 ? 255 : BYTE(random());
    }
    return bytes;
}

struct SharpenForm {
    const char *name;
    colorproc::VectorUse vectors;
    friend void PrintTo(const SharpenForm &form, std::ostream *out) { *out << form.name; }
};

class SharpenFormTest : public ::testing::TestWithParam<SharpenForm> {};

TEST_P(SharpenFormTest, EveryKernelFiltersLikeTheRuleAndWritesOnlyItsLine) {
    constexpr size_t kGuard = 40;
    constexpr BYTE kGuardByte = 0xA5;
    std::mt19937 random(2024);
    for (SHORT sharpness = -5; sharpness <= 5; ++sharpness) {
        const colorproc::SharpenKernel *kernel = colorproc::ChooseSharpenKernel(sharpness);
        if (kernel == nullptr)
            continue;
        for (size_t width : {1, 2, 3, 4, 17, 33, 34, 35, 36, 65, 66, 67, 98, 100, 1280}) {
            for (int round = 0; round < 8; ++round) {
                const std::vector<BYTE> above = ExtremeBytes(random, width),
                                        line = ExtremeBytes(random, width),
                                        below = ExtremeBytes(random, width);
                std::vector<BYTE> out(width + 2 * kGuard, kGuardByte);
                colorproc::SharpenLine(*kernel, above.data(), line.data(), below.data(),
                                       out.data() + kGuard, width, GetParam().vectors);
                const std::string what =
                    "sharpness " + std::to_string(sharpness) + " width " + std::to_string(width);
                EXPECT_EQ(std::vector<BYTE>(out.begin() + kGuard, out.end() - kGuard),
                          ExpectedLine(*kernel, above.data(), line.data(), below.data(), width))
                    << what;
                for (size_t guard = 0; guard < kGuard; ++guard) {
                    ASSERT_EQ(out[guard], kGuardByte) << what << ": written before the line";
                    ASSERT_EQ(out[kGuard + width + guard], kGuardByte)
                        << what << ": written past the line";
                }
                if (HasFailure())
                    return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SharpenFormTest,
    ::testing::Values(SharpenForm{"WithVectors", colorproc::VectorUse::WhereAvailable},
                      SharpenForm{"Plain", colorproc::VectorUse::Never}),
    [](const ::testing::TestParamInfo<SharpenForm> &info) { return info.param.name; });

}  // namespace
}  // namespace colorproctest
