// Sharpening: the kernels of the sharpness control and the filter of one plane line.
#include "sharpen.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <numeric>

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
constexpr int kLargestSum = 25599;
constexpr BYTE LimitedHundredth(int sum) {
    const unsigned limited = static_cast<unsigned>(std::clamp(sum, 0, kLargestSum));
    return static_cast<BYTE>((limited * 20972u) >> 21);
}
constexpr bool MultiplyAndShiftDividesByHundred() {
    for (unsigned sum = 0; sum <= kLargestSum; ++sum)
        if ((sum * 20972u >> 21) != sum / 100)
            return false;
    return true;
}
static_assert(MultiplyAndShiftDividesByHundred());

// A kernel as the vector form computes it, sixteen pixels to a register of 16-bit lanes: the
// weights divided by their common factor (4, 20 or 100), so that every weighted sum of bytes
// fits a signed lane, and the division by 100 / factor that remains, as ((sum << shift) x
// multiplier) >> 16 >> drop on the sum limited to 0 ... largestSum. Since the factor divides 100,
// a sum s of the reduced weights gives (factor x s) / 100 = s / (100 / factor) exactly, and
// factor x s stays within 0 ... 25599 exactly when s stays within 0 ... largestSum.
struct ReducedKernel {
    int corner, edge, centre;
    int divisor;     // 100 / factor
    int largestSum;  // 25599 / factor: larger sums give 255
    int shift, multiplier, drop;
};

constexpr ReducedKernel Reduce(const SharpenKernel &kernel) {
    const int factor = std::gcd(std::gcd(kernel.corner, kernel.edge), kernel.centre);
    ReducedKernel reduced{kernel.corner / factor,
                          kernel.edge / factor,
                          kernel.centre / factor,
                          100 / factor,
                          kLargestSum / factor,
                          0,
                          0,
                          0};
    if (reduced.divisor == 1) {
        reduced.shift = 8;  // (s << 8) x 256 >> 16 = s
        reduced.multiplier = 256;
    } else {
        reduced.drop = 2;  // 2^18 / divisor, rounded up
        reduced.multiplier = ((1 << 18) + reduced.divisor - 1) / reduced.divisor;
    }
    return reduced;
}

constexpr std::array<ReducedKernel, 11> kReducedKernels = [] {
    std::array<ReducedKernel, 11> reduced{};
    for (size_t index = 0; index < kSharpenKernels.size(); ++index)
        reduced[index] = Reduce(kSharpenKernels[index]);
    return reduced;
}();

// Each reduced kernel's sums, the products that make them and the quotient's steps fit their
// 16-bit lanes for any bytes, and the quotient is the plain form's for every limited sum.
constexpr bool ReducedKernelsMatchThePlainForm() {
    for (size_t index = 0; index < kSharpenKernels.size(); ++index) {
        const SharpenKernel &kernel = kSharpenKernels[index];
        const ReducedKernel &reduced = kReducedKernels[index];
        if (reduced.divisor * kernel.corner != 100 * reduced.corner ||
            reduced.divisor * kernel.edge != 100 * reduced.edge ||
            reduced.divisor * kernel.centre != 100 * reduced.centre)
            return false;
        int positive = 0, negative = 0;
        for (const int weight : {reduced.corner, reduced.edge})
            (weight > 0 ? positive : negative) += 4 * 255 * weight;
        (reduced.centre > 0 ? positive : negative) += 255 * reduced.centre;
        if (positive > 32767 || negative < -32768 || (reduced.largestSum << reduced.shift) > 65535)
            return false;
        // The quotient depends on the divisor alone: each divisor is checked once.
        bool divisorChecked = false;
        for (size_t earlier = 0; earlier < index; ++earlier)
            divisorChecked = divisorChecked || kReducedKernels[earlier].divisor == reduced.divisor;
        if (divisorChecked)
            continue;
        for (int sum = 0; sum <= reduced.largestSum; ++sum)
            if (((sum << reduced.shift) * reduced.multiplier >> 16 >> reduced.drop) !=
                LimitedHundredth(sum * (100 / reduced.divisor)))
                return false;
        if (LimitedHundredth((reduced.largestSum + 1) * (100 / reduced.divisor)) != 255)
            return false;
    }
    return true;
}
static_assert(ReducedKernelsMatchThePlainForm());

void SharpenPlainly(const SharpenKernel &kernel, const BYTE *above, const BYTE *line,
                    const BYTE *below, BYTE *out, size_t width) {
    const int corner = kernel.corner, edge = kernel.edge, centre = kernel.centre;
    for (size_t x = 1; x + 1 < width; ++x) {
        const int corners = above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1];
        const int edges = above[x] + below[x] + line[x - 1] + line[x + 1];
        out[x] = LimitedHundredth(corner * corners + edge * edges + centre * line[x]);
    }
}

// Sixteen bytes from `from` as 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i LoadSixteen(const BYTE *from) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
}

// Thirty-two pixels at a time; the last block overlaps the one before it rather than leaving a
// tail, which is sound because the output lines are apart from the lines read. Lines too short
// for one block are filtered plainly.
constexpr size_t kBlock = 32;

// The reduced kernel's weights and quotient steps, in lanes.
struct KernelLanes {
    __m256i corner, edge, centre, largestSum, multiplier;
    __m128i shift, drop;
};

// Sixteen filtered pixels from pixel x on, as 16-bit lanes.
template <bool kCorners>
__attribute__((target("avx2"))) inline __m256i SharpenSixteen(const KernelLanes &kernel,
                                                              const BYTE *above, const BYTE *line,
                                                              const BYTE *below, size_t x) {
    const __m256i edges =
        _mm256_add_epi16(_mm256_add_epi16(LoadSixteen(above + x), LoadSixteen(below + x)),
                         _mm256_add_epi16(LoadSixteen(line + x - 1), LoadSixteen(line + x + 1)));
    __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(edges, kernel.edge),
                                   _mm256_mullo_epi16(LoadSixteen(line + x), kernel.centre));
    if constexpr (kCorners) {
        const __m256i corners = _mm256_add_epi16(
            _mm256_add_epi16(LoadSixteen(above + x - 1), LoadSixteen(above + x + 1)),
            _mm256_add_epi16(LoadSixteen(below + x - 1), LoadSixteen(below + x + 1)));
        sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(corners, kernel.corner));
    }
    sum = _mm256_min_epi16(_mm256_max_epi16(sum, _mm256_setzero_si256()), kernel.largestSum);
    return _mm256_srl_epi16(
        _mm256_mulhi_epu16(_mm256_sll_epi16(sum, kernel.shift), kernel.multiplier), kernel.drop);
}

// Thirty-two filtered pixels from pixel x on, stored.
template <bool kCorners>
__attribute__((target("avx2"))) inline void SharpenBlock(const KernelLanes &kernel,
                                                         const BYTE *above, const BYTE *line,
                                                         const BYTE *below, BYTE *out, size_t x) {
    // The pack interleaves the halves by 128-bit lane; the permutation puts them in order.
    const __m256i bytes = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(SharpenSixteen<kCorners>(kernel, above, line, below, x),
                            SharpenSixteen<kCorners>(kernel, above, line, below, x + 16)),
        _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), bytes);
}

template <bool kCorners>
__attribute__((target("avx2"))) void SharpenWithVectors(const ReducedKernel &reduced,
                                                        const BYTE *above, const BYTE *line,
                                                        const BYTE *below, BYTE *out,
                                                        size_t width) {
    const KernelLanes kernel{_mm256_set1_epi16(static_cast<short>(reduced.corner)),
                             _mm256_set1_epi16(static_cast<short>(reduced.edge)),
                             _mm256_set1_epi16(static_cast<short>(reduced.centre)),
                             _mm256_set1_epi16(static_cast<short>(reduced.largestSum)),
                             _mm256_set1_epi16(static_cast<short>(reduced.multiplier)),
                             _mm_cvtsi32_si128(reduced.shift),
                             _mm_cvtsi32_si128(reduced.drop)};
    // Blocks cover pixels 1 ... width - 2 and read one pixel beyond them on either side.
    const size_t lastStart = width - 1 - kBlock;
    for (size_t x = 1; x < lastStart; x += kBlock)
        SharpenBlock<kCorners>(kernel, above, line, below, out, x);
    SharpenBlock<kCorners>(kernel, above, line, below, out, lastStart);
}

}  // namespace

const SharpenKernel *ChooseSharpenKernel(SHORT sharpness) {
    if (sharpness < kSharpnessLow || sharpness > kSharpnessHigh)
        return nullptr;
    const SharpenKernel &kernel = kSharpenKernels[sharpness - kSharpnessLow];
    if (kernel.corner == 0 && kernel.edge == 0)
        return nullptr;  // the identity
    return &kernel;
}

void SharpenLine(const SharpenKernel &kernel, const BYTE *above, const BYTE *line,
                 const BYTE *below, BYTE *out, size_t width, VectorUse vectors) {
    if (width == 0)
        return;
    out[0] = line[0];
    out[width - 1] = line[width - 1];
    if (vectors == VectorUse::Never || width < kBlock + 2 || !__builtin_cpu_supports("avx2"))
        return SharpenPlainly(kernel, above, line, below, out, width);
    // The reduced weights are proven to fit their lanes for the control's own kernels only.
    const auto found = std::find_if(kSharpenKernels.begin(), kSharpenKernels.end(),
                                    [&](const SharpenKernel &own) { return &own == &kernel; });
    if (found == kSharpenKernels.end())
        return SharpenPlainly(kernel, above, line, below, out, width);
    const ReducedKernel &reduced = kReducedKernels[found - kSharpenKernels.begin()];
    if (reduced.corner != 0)
        SharpenWithVectors<true>(reduced, above, line, below, out, width);
    else
        SharpenWithVectors<false>(reduced, above, line, below, out, width);
}

}  // namespace colorproc
