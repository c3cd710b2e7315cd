// The colour adjustment: hexcone conversion, tone controls and colour balance for every
// non-white pixel of a band.
#include "tone.h"

#include <immintrin.h>

#include "round_trip.h"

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

double Limit(double component) {
    return std::min(std::max(component, 0.0), 255.0);
}

BYTE LimitAndTruncate(double component) {
    return static_cast<BYTE>(Limit(component));
}

// How the hue is measured from the pixel, for each way the largest and smallest component can
// fall. The conditions are taken in the hexcone rule's own order: green first, then blue, then
// red as the largest component, and within each the smallest.
struct HueCase {
    double base;  // degrees added to the measured part
    int minuend;  // component indices (0 red, 1 green, 2 blue) of the measured difference
    int subtrahend;
};
constexpr std::array<HueCase, 6> kHueCases = {{
    {60.0, 1, 0},   // largest green, smallest blue
    {120.0, 2, 0},  // largest green, otherwise
    {180.0, 2, 1},  // largest blue, smallest red
    {240.0, 0, 1},  // largest blue, otherwise
    {0.0, 1, 2},    // largest red, smallest blue
    {300.0, 0, 2},  // largest red, otherwise
}};

// Index: bit 0 largest is green, bit 1 largest is blue, bit 2 smallest is blue, bit 3 smallest
// is red. The first test that holds in the rule's order decides.
constexpr std::array<BYTE, 16> kHueCaseOfTests = [] {
    std::array<BYTE, 16> table{};
    for (int key = 0; key < 16; ++key) {
        const bool largestGreen = key & 1, largestBlue = key & 2;
        const bool smallestBlue = key & 4, smallestRed = key & 8;
        if (largestGreen)
            table[key] = smallestBlue ? 0 : 1;
        else if (largestBlue)
            table[key] = smallestRed ? 2 : 3;
        else
            table[key] = smallestBlue ? 4 : 5;
    }
    return table;
}();

// For each sextant of the hue: the planes that receive the value, the in-between component and
// the smallest component, in that order. Even sextants build the in-between component up from the
// smallest, odd ones down from the value.
constexpr std::array<std::array<BYTE, 3>, 6> kSextantPlanes = {{
    {0, 1, 2},  // below 60: (V, rising, m)
    {1, 0, 2},  // below 120: (falling, V, m)
    {1, 2, 0},  // below 180: (m, V, rising)
    {2, 1, 0},  // below 240: (m, falling, V)
    {2, 0, 1},  // below 300: (rising, m, V)
    {0, 2, 1},  // otherwise: (V, m, falling)
}};

// The measured part of the hue, 60 x difference / spread, for every spread (1 ... 255) and
// difference (0 ... spread): the same for every setting, so it is computed once per process,
// in place.
struct HueMeasureTable {
    HueMeasureTable() {
        for (int spread = 1; spread < 256; ++spread)
            for (int difference = 0; difference <= spread; ++difference)
                entries[spread * 256 + difference] = 60 * static_cast<double>(difference) / spread;
    }
    std::array<double, 256 * 256> entries{};
};

const double *HueMeasures() {
    static const HueMeasureTable table;
    return table.entries.data();
}

}  // namespace

ToneAdjustment::TableKey ToneAdjustment::KeyOf(const IP_PARAMS &params) {
    return {ContrastFactor(params.Contrast), ToneOffset(params.Brightness),
            SaturationFactor(params.Saturate)};
}

bool ToneAdjustment::NeutralTone(const TableKey &key) {
    return key.contrast == 1.0 && key.brightness == 0 && key.saturation == 1.0;
}

ToneAdjustment::ToneAdjustment(const IP_PARAMS &params, double *table, VectorUse vectors,
                               TableFill fill, const BYTE *roundTrip) {
    const TableKey key = KeyOf(params);
    for (int value = 0; value < 256; ++value)
        value_[value] = Limit((value - 128) * key.contrast + 128 + key.brightness);
    saturation_ = key.saturation;
    contrast_ = key.contrast;
    brightness_ = key.brightness;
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
    eightAtATime_ = smallest_ != nullptr && vectors == VectorUse::WhereAvailable &&
                    __builtin_cpu_supports("avx2");
    roundTrip_ = NeutralTone(key) ? roundTrip : nullptr;
    neutralVectors_ = vectors == VectorUse::WhereAvailable && __builtin_cpu_supports("avx2");
}

double ToneAdjustment::Smallest(int largest, int spread) const {
    double saturation = static_cast<double>(spread) / largest * 255;
    saturation = std::min(saturation * saturation_, 255.0);
    const double value = value_[largest];
    return value - value * saturation / 255;
}

void ToneAdjustment::AdjustRow(BYTE *red, BYTE *green, BYTE *blue, size_t count) const {
    if (roundTrip_ != nullptr) {
        const size_t done = neutralVectors_ ? AdjustNeutralWithVectors(red, green, blue, count) : 0;
        return AdjustNeutral(red + done, green + done, blue + done, count - done);
    }
    if (smallest_ == nullptr)
        return Adjust<false>(red, green, blue, count);
    const size_t done = eightAtATime_ ? AdjustEightAtATime(red, green, blue, count) : 0;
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

void ToneAdjustment::AdjustNeutral(BYTE *red, BYTE *green, BYTE *blue, size_t count) const {
    BYTE *const planes[3] = {red, green, blue};
    for (size_t x = 0; x < count; ++x) {
        const int components[3] = {red[x], green[x], blue[x]};
        if ((components[0] & components[1] & components[2]) == 255)
            continue;
        const unsigned code =
            RoundTripCode(roundTrip_, RoundTripColour(components[0], components[1], components[2]));
        // The positions other than the first largest component, in red, green, blue order.
        const int largest = std::max({components[0], components[1], components[2]});
        const int first = components[0] == largest ? 1 : 0;
        const int second =
            components[2] == largest && components[0] != largest && components[1] != largest ? 1
                                                                                             : 2;
        int adjusted[3] = {components[0], components[1], components[2]};
        adjusted[first] -= (code & kLowerFirstOther) != 0;
        adjusted[second] -= (code & kLowerSecondOther) != 0;
        for (size_t plane = 0; plane < 3; ++plane)
            planes[plane][x] = balance_[plane][adjusted[plane]];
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

// Eight 32-bit results 0 ... 255 stored as eight bytes.
__attribute__((target("avx2"))) inline void StoreEightBytes(BYTE *to, __m256i words) {
    const __m256i lowBytes =
        _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i gathered = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, lowBytes),
                                                         _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to), _mm256_castsi256_si128(gathered));
}

__attribute__((target("avx2"))) inline __m256i LoadEightBytes(const BYTE *from) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(from)));
}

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

// The result of four pixels: the value, in-between and smallest component, truncated.
struct FourAdjusted {
    __m128i value, between, low;
};

// What the value of every pixel goes through: (value - 128) x contrast + 128 + brightness.
struct ValueRule {
    __m256d contrast, brightness;
};

// Four pixels' hexcone steps in double precision, operation for operation as Adjust does them.
// The adjusted value is computed rather than read from its table (the same operations on the
// same operands), and the measured part of the hue is divided out rather than read from its
// table: the division costs less than four reads from half a megabyte, and gives the table's very
// value. A grey's spread of 0 is divided by 1 instead, which gives the table's 0. The sextant
// comes from the caller (see HueSextants).
__attribute__((target("avx2"))) inline FourAdjusted AdjustFour(const ValueRule &rule,
                                                               const double *smallest,
                                                               __m128i largest, __m128i lowIndex,
                                                               __m128i spread, __m128i difference,
                                                               __m128i base, __m128i sextant) {
    const __m256d centred = _mm256_cvtepi32_pd(_mm_sub_epi32(largest, _mm_set1_epi32(128)));
    const __m256d value = _mm256_min_pd(
        _mm256_max_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(centred, rule.contrast),
                                                  _mm256_set1_pd(128.0)),
                                    rule.brightness),
                      _mm256_setzero_pd()),
        _mm256_set1_pd(255.0));
    const __m256d low = GatherFour(smallest, lowIndex);
    const __m256d divisor = _mm256_cvtepi32_pd(_mm_max_epi32(spread, _mm_set1_epi32(1)));
    const __m256d measured =
        _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(60.0), _mm256_cvtepi32_pd(difference)), divisor);
    const __m256d hue = _mm256_add_pd(_mm256_cvtepi32_pd(base), measured);
    const __m256d odd = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(
        _mm_cmpeq_epi32(_mm_and_si128(sextant, _mm_set1_epi32(1)), _mm_set1_epi32(1))));
    const __m256d range = _mm256_sub_pd(value, low);
    const __m256d start = _mm256_mul_pd(_mm256_cvtepi32_pd(sextant), _mm256_set1_pd(60.0));
    const __m256d along =
        _mm256_div_pd(_mm256_mul_pd(range, _mm256_sub_pd(hue, start)), _mm256_set1_pd(60.0));
    const __m256d between =
        _mm256_blendv_pd(_mm256_add_pd(low, along), _mm256_sub_pd(value, along), odd);
    return {_mm256_cvttpd_epi32(value), LimitAndTruncateFour(between), LimitAndTruncateFour(low)};
}

// Per lane, the entry of the hue case that the rule's tests select (see kHueCaseOfTests).
__attribute__((target("avx2"))) inline __m256i ChooseHueCase(
    __m256i largestGreen, __m256i largestBlue, __m256i smallestBlue, __m256i smallestRed,
    __m256i greenBlue, __m256i greenOther, __m256i blueRed, __m256i blueOther, __m256i redBlue,
    __m256i redOther) {
    const __m256i green = _mm256_blendv_epi8(greenOther, greenBlue, smallestBlue);
    const __m256i blue = _mm256_blendv_epi8(blueOther, blueRed, smallestRed);
    const __m256i red = _mm256_blendv_epi8(redOther, redBlue, smallestBlue);
    return _mm256_blendv_epi8(_mm256_blendv_epi8(red, blue, largestBlue), green, largestGreen);
}

__attribute__((target("avx2"))) inline __m256i CaseBases(size_t hueCase) {
    return _mm256_set1_epi32(static_cast<int>(kHueCases[hueCase].base));
}

// The sextant of each hue without comparing it: the measured part 60 x difference / spread is 60
// exactly when the difference is the spread and at most 60 x 254 / 255 otherwise, so a hue is
// its case's base plus a part below 60 (the base's own sextant) or plus 60 (the next one); the
// base of 300 has no next sextant.
__attribute__((target("avx2"))) inline __m256i HueSextants(__m256i base, __m256i difference,
                                                           __m256i spread) {
    // base / 60 exactly for the six bases 0, 60, ... 300: (base x 1093) >> 16.
    const __m256i own = _mm256_srli_epi32(_mm256_mullo_epi32(base, _mm256_set1_epi32(1093)), 16);
    const __m256i next = _mm256_sub_epi32(own, _mm256_cmpeq_epi32(difference, spread));
    return _mm256_min_epi32(next, _mm256_set1_epi32(5));
}

__attribute__((target("avx2"))) inline __m256i CaseDifferences(const __m256i (&components)[3],
                                                               size_t hueCase) {
    return _mm256_sub_epi32(components[kHueCases[hueCase].minuend],
                            components[kHueCases[hueCase].subtrahend]);
}

// Bytes of 32 pixels, as 32 lanes.
__attribute__((target("avx2"))) inline __m256i Load32(const BYTE *from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
}

__attribute__((target("avx2"))) inline void Store32(BYTE *to, __m256i bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), bytes);
}

// The table bytes of 32 pixels, gathered as words (the table has room for a word read at its
// last byte) from the index of each colour's byte, and packed in pixel order. Gathers keep the
// 32 reads in flight together; byte loads through memory would wait on the store of each.
__attribute__((target("avx2"))) inline __m256i TableBytes(const BYTE *table, const BYTE *red,
                                                          const BYTE *green, const BYTE *blue) {
    __m256i words[4];
    for (size_t part = 0; part < 4; ++part) {
        const __m256i r = LoadEightBytes(red + 8 * part), g = LoadEightBytes(green + 8 * part),
                      b = LoadEightBytes(blue + 8 * part);
        // RoundTripColour(r, g, b) / 4
        const __m256i index =
            _mm256_or_si256(_mm256_srli_epi32(r, 2),
                            _mm256_or_si256(_mm256_slli_epi32(g, 6), _mm256_slli_epi32(b, 14)));
        words[part] =
            _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int *>(table), index, 1),
                             _mm256_set1_epi32(0xFF));
    }
    // The packs interleave the parts by 128-bit lane; the permutation puts them back in order.
    const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(words[0], words[1]),
                                               _mm256_packus_epi32(words[2], words[3]));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Each lane's two bits out of its table byte: the pair that the red component's lowest two bits
// choose (round_trip.h). A 16-bit shift carries bits of the next byte into the top of each lane,
// never into the bits that a later shift and the final mask keep.
__attribute__((target("avx2"))) inline __m256i PickCodes(__m256i tableBytes, __m256i red) {
    const __m256i odd =
        _mm256_cmpeq_epi8(_mm256_and_si256(red, _mm256_set1_epi8(1)), _mm256_set1_epi8(1));
    const __m256i upperHalf =
        _mm256_cmpeq_epi8(_mm256_and_si256(red, _mm256_set1_epi8(2)), _mm256_set1_epi8(2));
    __m256i codes = _mm256_blendv_epi8(tableBytes, _mm256_srli_epi16(tableBytes, 2), odd);
    codes = _mm256_blendv_epi8(codes, _mm256_srli_epi16(codes, 4), upperHalf);
    return _mm256_and_si256(codes, _mm256_set1_epi8(3));
}

}  // namespace

__attribute__((target("avx2"))) size_t ToneAdjustment::AdjustNeutralWithVectors(
    BYTE *red, BYTE *green, BYTE *blue, size_t count) const {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i white = _mm256_set1_epi8(char(0xFF));
    const bool balanced = offsets_[0] != 0 || offsets_[1] != 0 || offsets_[2] != 0;
    __m256i raise[3], drop[3];
    for (size_t plane = 0; plane < 3; ++plane) {
        raise[plane] = _mm256_set1_epi8(char(std::max(offsets_[plane], 0)));
        drop[plane] = _mm256_set1_epi8(char(std::max(-offsets_[plane], 0)));
    }
    BYTE *const planes[3] = {red, green, blue};
    size_t x = 0;
    for (; x + 32 <= count; x += 32) {
        const __m256i r = Load32(red + x), g = Load32(green + x), b = Load32(blue + x);
        // Greys, white among them, come back as they are: a run of them (paper, flat grey areas)
        // needs no lookup, and a run of one colour (a flat fill) needs one.
        const bool allGrey = _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(r, g),
                                                                   _mm256_cmpeq_epi8(g, b))) == -1;
        if (allGrey && !balanced)
            continue;
        const __m256i sameColour = _mm256_and_si256(
            _mm256_cmpeq_epi8(r, _mm256_set1_epi8(char(red[x]))),
            _mm256_and_si256(_mm256_cmpeq_epi8(g, _mm256_set1_epi8(char(green[x]))),
                             _mm256_cmpeq_epi8(b, _mm256_set1_epi8(char(blue[x])))));
        __m256i codes;
        if (allGrey)
            codes = _mm256_setzero_si256();
        else if (_mm256_movemask_epi8(sameColour) == -1)
            codes = _mm256_set1_epi8(
                char(RoundTripCode(roundTrip_, RoundTripColour(red[x], green[x], blue[x]))));
        else
            codes = PickCodes(TableBytes(roundTrip_, red + x, green + x, blue + x), r);
        const __m256i lowerFirst = _mm256_and_si256(codes, one);
        const __m256i lowerSecond = _mm256_and_si256(_mm256_srli_epi16(codes, 1), one);
        // The first largest component: red, else green, else blue.
        const __m256i largest = _mm256_max_epu8(r, _mm256_max_epu8(g, b));
        const __m256i redLargest = _mm256_cmpeq_epi8(r, largest);
        const __m256i redOrGreenLargest =
            _mm256_or_si256(redLargest, _mm256_cmpeq_epi8(g, largest));
        __m256i adjusted[3] = {
            _mm256_sub_epi8(r, _mm256_andnot_si256(redLargest, lowerFirst)),
            _mm256_sub_epi8(g,
                            _mm256_or_si256(_mm256_and_si256(redLargest, lowerFirst),
                                            _mm256_andnot_si256(redOrGreenLargest, lowerSecond))),
            _mm256_sub_epi8(b, _mm256_and_si256(redOrGreenLargest, lowerSecond)),
        };
        if (balanced) {
            const __m256i isWhite =
                _mm256_cmpeq_epi8(_mm256_and_si256(r, _mm256_and_si256(g, b)), white);
            for (size_t plane = 0; plane < 3; ++plane)
                adjusted[plane] = _mm256_or_si256(
                    _mm256_subs_epu8(_mm256_adds_epu8(adjusted[plane], raise[plane]), drop[plane]),
                    isWhite);
        }
        for (size_t plane = 0; plane < 3; ++plane)
            Store32(planes[plane] + x, adjusted[plane]);
    }
    return x;
}

__attribute__((target("avx2"))) size_t ToneAdjustment::AdjustEightAtATime(BYTE *red, BYTE *green,
                                                                          BYTE *blue,
                                                                          size_t count) const {
    const ValueRule valueRule{_mm256_set1_pd(contrast_), _mm256_set1_pd(double(brightness_))};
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
    size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i r = LoadEightBytes(red + x), g = LoadEightBytes(green + x),
                      b = LoadEightBytes(blue + x);
        const __m256i isWhite =
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_and_si256(r, g), b), white);
        if (_mm256_movemask_epi8(isWhite) == -1)
            continue;
        const __m256i largest = _mm256_max_epi32(r, _mm256_max_epi32(g, b));
        const __m256i smallest = _mm256_min_epi32(r, _mm256_min_epi32(g, b));
        const __m256i spread = _mm256_sub_epi32(largest, smallest);

        // The hue case in the rule's order: largest green, then blue, then red; within each
        // the smallest component decides.
        const __m256i largestGreen = _mm256_cmpeq_epi32(largest, g);
        const __m256i largestBlue = _mm256_cmpeq_epi32(largest, b);
        const __m256i smallestBlue = _mm256_cmpeq_epi32(smallest, b);
        const __m256i smallestRed = _mm256_cmpeq_epi32(smallest, r);
        const __m256i components[3] = {r, g, b};
        const __m256i base =
            ChooseHueCase(largestGreen, largestBlue, smallestBlue, smallestRed, CaseBases(0),
                          CaseBases(1), CaseBases(2), CaseBases(3), CaseBases(4), CaseBases(5));
        const __m256i difference =
            ChooseHueCase(largestGreen, largestBlue, smallestBlue, smallestRed,
                          CaseDifferences(components, 0), CaseDifferences(components, 1),
                          CaseDifferences(components, 2), CaseDifferences(components, 3),
                          CaseDifferences(components, 4), CaseDifferences(components, 5));
        const __m256i lowIndex = _mm256_add_epi32(_mm256_slli_epi32(largest, 8), spread);

        const __m256i sextant = HueSextants(base, difference, spread);

        const FourAdjusted first = AdjustFour(
            valueRule, smallest_, _mm256_castsi256_si128(largest), _mm256_castsi256_si128(lowIndex),
            _mm256_castsi256_si128(spread), _mm256_castsi256_si128(difference),
            _mm256_castsi256_si128(base), _mm256_castsi256_si128(sextant));
        const FourAdjusted second =
            AdjustFour(valueRule, smallest_, _mm256_extracti128_si256(largest, 1),
                       _mm256_extracti128_si256(lowIndex, 1), _mm256_extracti128_si256(spread, 1),
                       _mm256_extracti128_si256(difference, 1), _mm256_extracti128_si256(base, 1),
                       _mm256_extracti128_si256(sextant, 1));
        const __m256i packed = _mm256_or_si256(
            _mm256_set_m128i(second.value, first.value),
            _mm256_or_si256(_mm256_slli_epi32(_mm256_set_m128i(second.between, first.between), 8),
                            _mm256_slli_epi32(_mm256_set_m128i(second.low, first.low), 16)));
        for (size_t plane = 0; plane < 3; ++plane) {
            const __m256i shift = _mm256_permutevar8x32_epi32(shifts[plane], sextant);
            __m256i component = _mm256_and_si256(_mm256_srlv_epi32(packed, shift), byteMask);
            component = _mm256_min_epi32(
                _mm256_max_epi32(_mm256_add_epi32(component, offsets[plane]), zero), white);
            StoreEightBytes(planes[plane] + x, _mm256_blendv_epi8(component, white, isWhite));
        }
    }
    return x;
}

}  // namespace colorproc
