// The neutral colour adjustment through tables of the components that truncation lowers.
//
// Why the tables are small: at neutral settings the adjusted value is the largest component L
// itself, and the smallest component and the spread come back from the round trip as doubles
// that depend on (L, spread) alone. For most pairs both come back exactly; then the middle
// component is (an integer) plus or minus a measured offset that depends on the hue case, the
// spread and the difference alone, and rounding that sum lowers the truncated result exactly when
// the integer is small enough for the offset's error to show, which is a threshold on L. Only
// the few pairs that do not come back exactly keep a bit per middle component.
#include "neutral.h"

#include "hexcone.h"
#include "hexcone_avx2.h"

namespace colorproc {
namespace {

// Per hue case (see kHueCases): the plane of the largest and of the smallest component; the
// third plane holds the middle component.
constexpr std::array<int, 6> kCaseLargest = {1, 1, 2, 2, 0, 0};
constexpr std::array<int, 6> kCaseSmallest = {2, 0, 0, 1, 2, 1};

constexpr int CaseMiddle(size_t hueCase) {
    return 3 - kCaseLargest[hueCase] - kCaseSmallest[hueCase];
}

// The middle component of a pixel of this case: the case measures it down from the largest
// component or up from the smallest.
int MiddleOf(size_t hueCase, int largest, int spread, int difference) {
    return kHueCases[hueCase].minuend == kCaseLargest[hueCase] ? largest - difference
                                                               : largest - spread + difference;
}

// One hue's place in its sextant, as the adjustment computes it.
struct Sextant {
    int index;
    double hue;
};

Sextant SextantOf(size_t hueCase, int spread, int difference) {
    const double hue = kHueCases[hueCase].base + HueMeasures()[spread * 256 + difference];
    return {(hue >= 60) + (hue >= 120) + (hue >= 180) + (hue >= 240) + (hue >= 300), hue};
}

// The truncated result that lands in the middle component's plane, from the adjusted value, the
// smallest component and the spread between them, step for step as the adjustment takes them.
BYTE MiddleResult(size_t hueCase, const Sextant &sextant, double along, double value, double low) {
    const double between = (sextant.index & 1) ? value - along : low + along;
    const double roles[3] = {value, between, low};
    const std::array<BYTE, 3> &planes = kSextantPlanes[sextant.index];
    for (size_t role = 0; role < 3; ++role)
        if (planes[role] == CaseMiddle(hueCase))
            return LimitAndTruncate(roles[role]);
    return 0;
}

double AlongOf(const Sextant &sextant, double range) {
    return range * (sextant.hue - 60 * sextant.index) / 60;
}

}  // namespace

NeutralRoundTrip::NeutralRoundTrip() : pairs_{}, middleBelow_{}, middleBits_{} {
    built_ = Build();
}

const NeutralRoundTrip *NeutralRoundTrip::Shared() {
    if (!__builtin_cpu_supports("avx2"))
        return nullptr;
    static const NeutralRoundTrip tables;
    return tables.built_ ? &tables : nullptr;
}

bool NeutralRoundTrip::Build() {
    // Thresholds for the pairs that come back exactly: value L, smallest L - spread, range
    // spread. The loss falls as L grows, so the first L without it is searched for.
    for (int spread = 1; spread < 256; ++spread)
        for (int difference = 0; difference <= spread; ++difference)
            for (size_t hueCase = 0; hueCase < kHueCases.size(); ++hueCase) {
                const Sextant sextant = SextantOf(hueCase, spread, difference);
                const double along = AlongOf(sextant, spread);
                auto loses = [&](int largest) {
                    return MiddleOf(hueCase, largest, spread, difference) !=
                           MiddleResult(hueCase, sextant, along, largest, largest - spread);
                };
                int first = spread, last = 256;
                while (first < last) {
                    const int middle = (first + last) / 2;
                    if (loses(middle))
                        first = middle + 1;
                    else
                        last = middle;
                }
                middleBelow_[hueCase * kTriangle + spread * (spread + 1) / 2 + difference] =
                    static_cast<uint16_t>(first);
            }

    // The pairs as the adjustment computes them with a saturation factor of 1.
    size_t bits = 0;
    for (int largest = 1; largest < 256; ++largest)
        for (int spread = 1; spread <= largest; ++spread) {
            const double value = largest;
            const double saturation = std::min(static_cast<double>(spread) / largest * 255, 255.0);
            const double low = value - value * saturation / 255;
            const double range = value - low;
            uint32_t &pair = pairs_[largest * 256 + spread];
            if (LimitAndTruncate(low) != largest - spread)
                pair |= kSmallestLowered;
            if (low == largest - spread && range == spread)
                continue;
            const size_t slots = kHueCases.size() * (spread + 1);
            if (bits + slots > kMiddleBitBytes * 8)
                return false;
            pair |= kInexactPair | static_cast<uint32_t>(bits);
            for (size_t hueCase = 0; hueCase < kHueCases.size(); ++hueCase)
                for (int difference = 0; difference <= spread; ++difference) {
                    const Sextant sextant = SextantOf(hueCase, spread, difference);
                    const size_t slot = bits + hueCase * (spread + 1) + difference;
                    if (MiddleOf(hueCase, largest, spread, difference) !=
                        MiddleResult(hueCase, sextant, AlongOf(sextant, range), value, low))
                        middleBits_[slot / 8] |= static_cast<BYTE>(1 << slot % 8);
                }
            bits += slots;
        }
    return true;
}

namespace {

// Per plane, over the hue case (lanes 0-5): all ones where the plane holds the middle or the
// smallest component.
__attribute__((target("avx2"))) __m256i CasePlaneMask(int plane, bool middle) {
    alignas(32) int lanes[8] = {};
    for (size_t hueCase = 0; hueCase < kHueCases.size(); ++hueCase)
        lanes[hueCase] = (middle ? CaseMiddle(hueCase) : kCaseSmallest[hueCase]) == plane ? -1 : 0;
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(lanes));
}

// Eight table entries read one by one: where microcode guards the gather instructions against
// data sampling, as on many Intel cores, a gather costs far more than eight plain loads.
template <typename Entry>
__attribute__((target("avx2"))) inline __m256i LoadEight(const Entry *table, __m256i index) {
    alignas(32) int lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), index);
    return _mm256_setr_epi32(table[lanes[0]], table[lanes[1]], table[lanes[2]], table[lanes[3]],
                             table[lanes[4]], table[lanes[5]], table[lanes[6]], table[lanes[7]]);
}

// The bits [slot] of the lanes in `lanes` (one bit each), zero in the others.
__attribute__((target("avx2"))) inline __m256i InexactLosses(const BYTE *bits, __m256i slot,
                                                             int lanes) {
    alignas(32) int slots[8];
    alignas(32) int losses[8] = {};
    if (lanes == 0)
        return _mm256_setzero_si256();
    _mm256_store_si256(reinterpret_cast<__m256i *>(slots), slot);
    for (; lanes != 0; lanes &= lanes - 1) {
        const int lane = __builtin_ctz(static_cast<unsigned>(lanes));
        losses[lane] = bits[slots[lane] / 8] >> (slots[lane] % 8) & 1;
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(losses));
}

}  // namespace

__attribute__((target("avx2"))) size_t NeutralRoundTrip::AdjustEightAtATime(
    BYTE *red, BYTE *green, BYTE *blue, size_t count, const std::array<int, 3> &offsets) const {
    const __m256i white = _mm256_set1_epi32(255);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i offsetMask = _mm256_set1_epi32(~(kInexactPair | kSmallestLowered));
    __m256i middleMask[3], smallestMask[3], offset[3];
    for (int plane = 0; plane < 3; ++plane) {
        middleMask[plane] = CasePlaneMask(plane, true);
        smallestMask[plane] = CasePlaneMask(plane, false);
        offset[plane] = _mm256_set1_epi32(offsets[plane]);
    }
    BYTE *const planes[3] = {red, green, blue};
    return EachEightNotAllWhite(
        red, green, blue, count,
        [&](size_t x, const EightPixels &pixels, __m256i isWhite) __attribute__((target("avx2"))) {
            const __m256i largest = pixels.largest, spread = pixels.spread;
            const __m256i hueCase =
                pixels.Choose(_mm256_set1_epi32(0), _mm256_set1_epi32(1), _mm256_set1_epi32(2),
                              _mm256_set1_epi32(3), _mm256_set1_epi32(4), _mm256_set1_epi32(5));
            const __m256i difference = pixels.Difference();

            const __m256i pair =
                LoadEight(pairs_.data(), _mm256_add_epi32(_mm256_slli_epi32(largest, 8), spread));
            const __m256i inexact = _mm256_srai_epi32(pair, 31);
            const __m256i smallestLoss = _mm256_and_si256(_mm256_srli_epi32(pair, 30), one);
            const __m256i spreadAndOne = _mm256_add_epi32(spread, one);

            // Only the few lanes of inexact pairs read their bit.
            const __m256i slot = _mm256_add_epi32(
                _mm256_and_si256(pair, offsetMask),
                _mm256_add_epi32(_mm256_mullo_epi32(hueCase, spreadAndOne), difference));
            const __m256i inexactLoss = InexactLosses(
                middleBits_.data(), slot, _mm256_movemask_ps(_mm256_castsi256_ps(inexact)));

            const __m256i belowIndex = _mm256_add_epi32(
                _mm256_mullo_epi32(hueCase, _mm256_set1_epi32(static_cast<int>(kTriangle))),
                _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(spread, spreadAndOne), 1),
                                 difference));
            const __m256i threshold = LoadEight(middleBelow_.data(), belowIndex);
            const __m256i exactLoss = _mm256_and_si256(_mm256_cmpgt_epi32(threshold, largest), one);
            const __m256i middleLoss = _mm256_blendv_epi8(exactLoss, inexactLoss, inexact);

            for (int plane = 0; plane < 3; ++plane) {
                const __m256i isMiddle = _mm256_permutevar8x32_epi32(middleMask[plane], hueCase);
                const __m256i isSmallest =
                    _mm256_permutevar8x32_epi32(smallestMask[plane], hueCase);
                const __m256i loss = _mm256_or_si256(_mm256_and_si256(isMiddle, middleLoss),
                                                     _mm256_and_si256(isSmallest, smallestLoss));
                __m256i component = _mm256_add_epi32(
                    _mm256_sub_epi32(pixels.components[plane], loss), offset[plane]);
                component = _mm256_min_epi32(_mm256_max_epi32(component, zero), white);
                StoreEightBytes(planes[plane] + x, _mm256_blendv_epi8(component, white, isWhite));
            }
        });
}

}  // namespace colorproc
