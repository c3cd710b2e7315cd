// Sharpening: the kernels of the sharpness control and the filter of one plane line.
#include "sharpen.h"

#include <algorithm>
#include <array>

namespace colorproc {
namespace {

constexpr int kSharpnessLow = -5;
constexpr int kSharpnessHigh = 5;

// Indexed by the sharpness setting + 5. The softening kernels (negative settings, and 1) spread
// a pixel over its neighbours; 3 to 5 lift it against its edge neighbours.
constexpr std::array<SharpenKernel, 11> kSharpenKernels = {{
    {36, 40, -204},
    {32, 36, -172},
    {28, 32, -140},
    {24, 28, -108},
    {20, 24, -76},
    {0, 0, 100},  // 0: no filtering at all
    {20, 24, -76},
    {0, 0, 100},
    {0, -80, 420},
    {0, -160, 740},
    {0, -200, 900},
}};
static_assert(kSharpenKernels.size() == kSharpnessHigh - kSharpnessLow + 1);

// Flat areas keep their value only because every kernel's weights add up to 100.
constexpr bool EveryKernelSumsToHundred() {
    for (const SharpenKernel &kernel : kSharpenKernels)
        if (4 * kernel.corner + 4 * kernel.edge + kernel.centre != 100)
            return false;
    return true;
}
static_assert(EveryKernelSumsToHundred());

// The weighted sum divided by 100 with the remainder dropped, limited to 0 ... 255. Sums below
// zero end at 0 and sums of 25600 or more at 255; in between the division by 100 is a multiply
// and shift that is exact for every sum up to 25599 (the error stays below 0.006).
inline BYTE LimitedHundredth(int sum) {
    const unsigned limited = static_cast<unsigned>(std::clamp(sum, 0, 25599));
    return static_cast<BYTE>((limited * 20972u) >> 21);
}
constexpr bool MultiplyAndShiftDividesByHundred() {
    for (unsigned sum = 0; sum <= 25599; ++sum)
        if ((sum * 20972u >> 21) != sum / 100)
            return false;
    return true;
}
static_assert(MultiplyAndShiftDividesByHundred());

}  // namespace

const SharpenKernel *ChooseSharpenKernel(SHORT sharpness) {
    if (sharpness < kSharpnessLow || sharpness > kSharpnessHigh)
        return nullptr;
    const SharpenKernel &kernel = kSharpenKernels[sharpness - kSharpnessLow];
    if (kernel.corner == 0 && kernel.edge == 0)
        return nullptr;  // the identity
    return &kernel;
}

// Cloned for AVX2, picked at load time by the processor's abilities; the plain clone runs on
// every x86-64.
__attribute__((target_clones("avx2", "default"))) void SharpenLine(const SharpenKernel &kernel,
                                                                   const BYTE *above,
                                                                   const BYTE *line,
                                                                   const BYTE *below, BYTE *out,
                                                                   size_t width) {
    if (width == 0)
        return;
    out[0] = line[0];
    out[width - 1] = line[width - 1];
    const int corner = kernel.corner, edge = kernel.edge, centre = kernel.centre;
    for (size_t x = 1; x + 1 < width; ++x) {
        const int corners = above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1];
        const int edges = above[x] + below[x] + line[x - 1] + line[x + 1];
        out[x] = LimitedHundredth(corner * corners + edge * edges + centre * line[x]);
    }
}

}  // namespace colorproc
