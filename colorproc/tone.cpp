// The colour adjustment: hexcone conversion, tone controls and colour balance for every
// non-white pixel of a band.
#include "tone.h"

#include "hexcone.h"
#include "hexcone_avx2.h"

#include <immintrin.h>

#include <algorithm>

namespace colorproc {
namespace {

constexpr int kControlLow = -5;
constexpr int kControlHigh = 5;
constexpr int kSaturateLow = 0;
constexpr int kSaturateHigh = 10;

// Indexed by the control's value + 5.
constexpr std::array<double, 11> kContrastFactor = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0,
                                                    1.1, 1.2, 1.3, 1.4, 1.5};
// Brightness and the colour balance share one offset scale.
constexpr std::array<int, 11> kToneOffset = {-32, -24, -16, -8, -4, 0, 4, 8, 16, 24, 32};
static_assert(kContrastFactor.size() == kControlHigh - kControlLow + 1);
static_assert(kToneOffset.size() == kControlHigh - kControlLow + 1);

bool InControlRange(SHORT value) {
    return value >= kControlLow && value <= kControlHigh;
}

double ContrastFactor(SHORT contrast) {
    return InControlRange(contrast) ? kContrastFactor[contrast - kControlLow] : 1.0;
}

int ToneOffset(SHORT control) {
    return InControlRange(control) ? kToneOffset[control - kControlLow] : 0;
}

// Computed, not tabled: 1.0 + 0.1 x value, as the rule is written, so 7 gives
// 1.7000000000000002 rather than 1.7.
double SaturationFactor(SHORT saturate) {
    if (saturate < kSaturateLow || saturate > kSaturateHigh)
        return 1.0;
    return 1.0 + 0.1 * saturate;
}

}  // namespace

ToneAdjustment::TableKey ToneAdjustment::KeyOf(const IP_PARAMS &params) {
    return {ContrastFactor(params.Contrast), ToneOffset(params.Brightness),
            SaturationFactor(params.Saturate)};
}

ToneAdjustment::ToneAdjustment(const IP_PARAMS &params, double *table, VectorUse vectors,
                               TableFill fill) {
    const TableKey key = KeyOf(params);
    for (int value = 0; value < 256; ++value)
        value_[value] = Limit((value - 128) * key.contrast + 128 + key.brightness);
    saturation_ = key.saturation;
    offsets_ = {ToneOffset(params.Color_R), ToneOffset(params.Color_G), ToneOffset(params.Color_B)};
    for (size_t plane = 0; plane < 3; ++plane)
        for (int component = 0; component < 256; ++component)
            balance_[plane][component] =
                static_cast<BYTE>(std::clamp(component + offsets_[plane], 0, 255));
    if (table != nullptr && fill == TableFill::Fill)
        for (int largest = 0; largest < 256; ++largest) {
            // A grey's smallest component is its value; the vector form reads it from here.
            table[largest * 256] = value_[largest];
            for (int spread = 1; spread <= largest; ++spread)
                table[largest * 256 + spread] = Smallest(largest, spread);
        }
    smallest_ = table;
    const bool neutralTone = key.contrast == 1.0 && key.brightness == 0 && key.saturation == 1.0;
    neutral_ =
        neutralTone && vectors == VectorUse::WhereAvailable ? NeutralRoundTrip::Shared() : nullptr;
    eightAtATime_ =
        smallest_ != nullptr && vectors != VectorUse::Never && __builtin_cpu_supports("avx2");
}

double ToneAdjustment::Smallest(int largest, int spread) const {
    double saturation = static_cast<double>(spread) / largest * 255;
    saturation = std::min(saturation * saturation_, 255.0);
    const double value = value_[largest];
    return value - value * saturation / 255;
}

void ToneAdjustment::AdjustRow(BYTE *red, BYTE *green, BYTE *blue, size_t count) const {
    size_t done = 0;
    if (neutral_ != nullptr)
        done = neutral_->AdjustEightAtATime(red, green, blue, count, offsets_);
    else if (eightAtATime_)
        done = AdjustEightAtATime(red, green, blue, count);
    if (smallest_ == nullptr)
        return Adjust<false>(red + done, green + done, blue + done, count - done);
    Adjust<true>(red + done, green + done, blue + done, count - done);
}

template <bool kSmallestTable>
void ToneAdjustment::Adjust(BYTE *red, BYTE *green, BYTE *blue, size_t count) const {
    BYTE *const planes[3] = {red, green, blue};
    const double *const hueMeasures = HueMeasures();
    for (size_t x = 0; x < count; ++x) {
        const int components[3] = {red[x], green[x], blue[x]};
        if ((components[0] & components[1] & components[2]) == 255)
            continue;
        const int largest = std::max({components[0], components[1], components[2]});
        const int smallest = std::min({components[0], components[1], components[2]});
        const int spread = largest - smallest;
        const double value = value_[largest];

        // Grey: no saturation and no hue, so all three components become the adjusted value.
        if (spread == 0) {
            const BYTE grey = LimitAndTruncate(value);
            for (size_t plane = 0; plane < 3; ++plane)
                planes[plane][x] = balance_[plane][grey];
            continue;
        }

        const double low =
            kSmallestTable ? smallest_[largest * 256 + spread] : Smallest(largest, spread);
        const double range = value - low;

        const int key = (largest == components[1]) | (largest == components[2]) << 1 |
                        (smallest == components[2]) << 2 | (smallest == components[0]) << 3;
        const HueCase &hueCase = kHueCases[kHueCaseOfTests[key]];
        const int difference = components[hueCase.minuend] - components[hueCase.subtrahend];
        const double hue = hueCase.base + hueMeasures[spread * 256 + difference];

        const int sextant = (hue >= 60) + (hue >= 120) + (hue >= 180) + (hue >= 240) + (hue >= 300);
        const double along = range * (hue - 60 * sextant) / 60;
        const double between = (sextant & 1) ? value - along : low + along;
        const BYTE adjusted[3] = {LimitAndTruncate(value), LimitAndTruncate(between),
                                  LimitAndTruncate(low)};
        const std::array<BYTE, 3> &target = kSextantPlanes[sextant];
        for (size_t role = 0; role < 3; ++role)
            planes[target[role]][x] = balance_[target[role]][adjusted[role]];
    }
}

namespace {

// For each plane, the bit position of the role it takes in each sextant, when the value, the
// in-between and the smallest component are packed into bits 0, 8 and 16 of one word.
constexpr std::array<std::array<int, 8>, 3> kSextantShifts = [] {
    std::array<std::array<int, 8>, 3> shifts{};
    for (size_t sextant = 0; sextant < kSextantPlanes.size(); ++sextant)
        for (size_t role = 0; role < 3; ++role)
            shifts[kSextantPlanes[sextant][role]][sextant] = static_cast<int>(8 * role);
    return shifts;
}();

__attribute__((target("avx2"))) inline __m128i LimitAndTruncateFour(__m256d component) {
    const __m256d limited =
        _mm256_min_pd(_mm256_max_pd(component, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    return _mm256_cvttpd_epi32(limited);
}

// Four table entries, read one by one: where microcode guards the gather instructions against
// data sampling, as on many Intel cores, one gather costs more than four plain loads of the
// same entries.
__attribute__((target("avx2"))) inline __m256d GatherFour(const double *table, __m128i index) {
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), index);
    return _mm256_setr_pd(table[lanes[0]], table[lanes[1]], table[lanes[2]], table[lanes[3]]);
}

// The result of four pixels: the value, in-between and smallest component, truncated, and the
// sextant of each hue.
struct FourAdjusted {
    __m128i value, between, low, sextant;
};

// Four pixels' hexcone steps in double precision, operation for operation as Adjust does them.
// The measured part of the hue is divided out here rather than read from its table: the
// division costs less than four reads from half a megabyte, and gives the table's very value.
// A grey's spread of 0 is divided by 1 instead, which gives the table's 0.
__attribute__((target("avx2"))) inline FourAdjusted AdjustFour(const double *values,
                                                               const double *smallest,
                                                               __m128i largest, __m128i lowIndex,
                                                               __m128i spread, __m128i difference,
                                                               __m128i base) {
    const __m256d value = GatherFour(values, largest);
    const __m256d low = GatherFour(smallest, lowIndex);
    const __m256d divisor = _mm256_cvtepi32_pd(_mm_max_epi32(spread, _mm_set1_epi32(1)));
    const __m256d measured =
        _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(60.0), _mm256_cvtepi32_pd(difference)), divisor);
    const __m256d hue = _mm256_add_pd(_mm256_cvtepi32_pd(base), measured);
    __m256d sextant = _mm256_setzero_pd();
    __m256d odd = _mm256_setzero_pd();
    for (double boundary : {60.0, 120.0, 180.0, 240.0, 300.0}) {
        const __m256d above = _mm256_cmp_pd(hue, _mm256_set1_pd(boundary), _CMP_GE_OQ);
        sextant = _mm256_add_pd(sextant, _mm256_and_pd(above, _mm256_set1_pd(1.0)));
        odd = _mm256_xor_pd(odd, above);
    }
    const __m256d range = _mm256_sub_pd(value, low);
    const __m256d start = _mm256_mul_pd(sextant, _mm256_set1_pd(60.0));
    const __m256d along =
        _mm256_div_pd(_mm256_mul_pd(range, _mm256_sub_pd(hue, start)), _mm256_set1_pd(60.0));
    const __m256d between =
        _mm256_blendv_pd(_mm256_add_pd(low, along), _mm256_sub_pd(value, along), odd);
    return {LimitAndTruncateFour(value), LimitAndTruncateFour(between), LimitAndTruncateFour(low),
            _mm256_cvttpd_epi32(sextant)};
}

}  // namespace

__attribute__((target("avx2"))) size_t ToneAdjustment::AdjustEightAtATime(BYTE *red, BYTE *green,
                                                                          BYTE *blue,
                                                                          size_t count) const {
    const __m256i white = _mm256_set1_epi32(255);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    __m256i shifts[3], offsets[3];
    for (size_t plane = 0; plane < 3; ++plane) {
        shifts[plane] =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kSextantShifts[plane].data()));
        offsets[plane] = _mm256_set1_epi32(offsets_[plane]);
    }
    BYTE *const planes[3] = {red, green, blue};
    return EachEightNotAllWhite(
        red, green, blue, count,
        [&](size_t x, const EightPixels &pixels, __m256i isWhite) __attribute__((target("avx2"))) {
            const __m256i largest = pixels.largest, spread = pixels.spread;
            const __m256i base = pixels.Choose(CaseBases(0), CaseBases(1), CaseBases(2),
                                               CaseBases(3), CaseBases(4), CaseBases(5));
            const __m256i difference = pixels.Difference();
            const __m256i lowIndex = _mm256_add_epi32(_mm256_slli_epi32(largest, 8), spread);

            const FourAdjusted first =
                AdjustFour(value_.data(), smallest_, _mm256_castsi256_si128(largest),
                           _mm256_castsi256_si128(lowIndex), _mm256_castsi256_si128(spread),
                           _mm256_castsi256_si128(difference), _mm256_castsi256_si128(base));
            const FourAdjusted second = AdjustFour(
                value_.data(), smallest_, _mm256_extracti128_si256(largest, 1),
                _mm256_extracti128_si256(lowIndex, 1), _mm256_extracti128_si256(spread, 1),
                _mm256_extracti128_si256(difference, 1), _mm256_extracti128_si256(base, 1));
            const __m256i packed = _mm256_or_si256(
                _mm256_set_m128i(second.value, first.value),
                _mm256_or_si256(
                    _mm256_slli_epi32(_mm256_set_m128i(second.between, first.between), 8),
                    _mm256_slli_epi32(_mm256_set_m128i(second.low, first.low), 16)));
            const __m256i sextant = _mm256_set_m128i(second.sextant, first.sextant);
            for (size_t plane = 0; plane < 3; ++plane) {
                const __m256i shift = _mm256_permutevar8x32_epi32(shifts[plane], sextant);
                __m256i component = _mm256_and_si256(_mm256_srlv_epi32(packed, shift), byteMask);
                component = _mm256_min_epi32(
                    _mm256_max_epi32(_mm256_add_epi32(component, offsets[plane]), zero), white);
                StoreEightBytes(planes[plane] + x, _mm256_blendv_epi8(component, white, isWhite));
            }
        });
}

}  // namespace colorproc
