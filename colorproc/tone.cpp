// The colour adjustment: hexcone conversion, tone controls and colour balance for every
// non-white pixel of a band.
#include "tone.h"

#include <immintrin.h>

#include "round_trip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
    withVectors_ = smallest_ != nullptr && vectors == VectorUse::WhereAvailable &&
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
    const size_t done = withVectors_ ? AdjustWithVectors(red, green, blue, count) : 0;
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

__attribute__((target("avx2"))) inline __m256i Bytes(BYTE value) {
    return _mm256_set1_epi8(static_cast<char>(value));
}

// 0xFF for each byte equal to the first one.
__attribute__((target("avx2"))) inline __m256i SameAsFirst(__m256i bytes) {
    return _mm256_cmpeq_epi8(bytes, _mm256_broadcastb_epi8(_mm256_castsi256_si128(bytes)));
}

// Whether 32 pixels all have the first one's colour (a flat fill, a run of paper).
__attribute__((target("avx2"))) inline bool OneColour(__m256i r, __m256i g, __m256i b) {
    return _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(SameAsFirst(r), SameAsFirst(g)),
                                                 SameAsFirst(b))) == -1;
}

__attribute__((target("avx2"))) inline __m256i LoadEightBytes(const BYTE *from) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(from)));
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
        __m256i codes;
        if (allGrey)
            codes = _mm256_setzero_si256();
        else if (OneColour(r, g, b))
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

namespace {

// The vector form works through a row in blocks of up to kBlockChunks chunks of 32 pixels, in
// three passes whose loops are short enough for the processor to overlap many iterations of
// each: the integer steps of 32 pixels at a time in byte lanes, the double-precision steps of 4
// pixels at a time, and the placing of the results, 32 pixels at a time again. The block's
// intermediate values stay in the first-level cache.
constexpr size_t kChunk = 32;
constexpr size_t kBlockChunks = 8;
constexpr size_t kBlockPixels = kChunk * kBlockChunks;

// A chunk of pure white is left as it is; a chunk of one colour throughout, as photos have in
// flat areas and wherever a small picture is enlarged, is computed for its first pixels only.
enum class ChunkKind { White, OneColour, Colours };

// What the first pass leaves for the second and the third, per pixel of a block.
struct HexconeBlock {
    // The second pass's inputs as 32-bit integers, which it converts to double.
    alignas(32) int32_t largest[kBlockPixels];
    alignas(32) int32_t divisor[kBlockPixels];  // the spread, or 1 for a grey
    // The measured difference, or 0 where the hue falls on the next sextant's start.
    alignas(32) int32_t difference[kBlockPixels];
    alignas(32) int32_t signedSextant[kBlockPixels];   // the sextant, negative when odd
    alignas(32) uint16_t smallestIndex[kBlockPixels];  // largest x 256 + spread
    alignas(32) BYTE sextant[kBlockPixels];
    alignas(32) BYTE white[kBlockPixels];  // 0xFF for pure white
    // The second pass's truncated value, in-between and smallest component.
    alignas(32) int32_t value[kBlockPixels];
    alignas(32) int32_t between[kBlockPixels];
    alignas(32) int32_t low[kBlockPixels];
    ChunkKind kinds[kBlockChunks];
};

// Per key of the hue case's tests (see kHueCaseOfTests): the sextant of the case's base, and
// whether it is odd, as byte-shuffle tables (repeated for both 128-bit halves).
constexpr std::array<BYTE, 32> kOwnSextantOfTests = [] {
    std::array<BYTE, 32> table{};
    for (size_t key = 0; key < 32; ++key)
        table[key] = static_cast<BYTE>(kHueCases[kHueCaseOfTests[key % 16]].base / 60);
    return table;
}();
constexpr std::array<BYTE, 32> kOddOwnSextantOfTests = [] {
    std::array<BYTE, 32> table{};
    for (size_t key = 0; key < 32; ++key)
        table[key] = kOwnSextantOfTests[key] & 1 ? 0xFF : 0;
    return table;
}();

// The measured difference of each case in the terms of the largest, middle and smallest
// component: odd bases measure from the largest component (largest - middle), even ones between
// the other two (middle - smallest).
constexpr bool OddBasesMeasureFromTheLargest() {
    for (const HueCase &hueCase : kHueCases) {
        const int sextant = static_cast<int>(hueCase.base) / 60;
        const int largestPlane = sextant == 1 || sextant == 2   ? 1
                                 : sextant == 3 || sextant == 4 ? 2
                                                                : 0;
        const bool fromLargest = hueCase.minuend == largestPlane;
        const bool besideLargest =
            hueCase.minuend != largestPlane && hueCase.subtrahend != largestPlane;
        if (sextant % 2 == 1 ? !fromLargest : !besideLargest)
            return false;
    }
    return true;
}
static_assert(OddBasesMeasureFromTheLargest());

// Per plane, as byte-shuffle tables indexed by the sextant: 0xFF where the plane takes the
// in-between component (kBetweenRole) or the smallest one (kLowRole); elsewhere it takes the
// value.
constexpr size_t kBetweenRole = 1, kLowRole = 2;
constexpr std::array<std::array<BYTE, 32>, 3> RoleMasks(size_t role) {
    std::array<std::array<BYTE, 32>, 3> masks{};
    for (size_t index = 0; index < 32; ++index) {
        const size_t sextant = index % 16;
        if (sextant < kSextantPlanes.size())
            masks[kSextantPlanes[sextant][role]][index] = 0xFF;
    }
    return masks;
}
constexpr std::array<std::array<BYTE, 32>, 3> kBetweenMasks = RoleMasks(kBetweenRole);
constexpr std::array<std::array<BYTE, 32>, 3> kLowMasks = RoleMasks(kLowRole);

__attribute__((target("avx2"))) inline __m256i ShuffleTable(const std::array<BYTE, 32> &table) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(table.data()));
}

// 32 bytes stored as 32-bit integers. Widening from memory takes one shuffle for every eight
// lanes, where widening four at a time in the second pass would take one for every four.
enum class Extension { Zero, Sign };
__attribute__((target("avx2"))) inline void StoreWidened(int32_t *to, __m256i bytes,
                                                         Extension extension) {
    alignas(32) BYTE staged[kChunk];
    Store32(staged, bytes);
    for (size_t part = 0; part < 4; ++part) {
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(staged + 8 * part));
        _mm256_store_si256(reinterpret_cast<__m256i *>(to + 8 * part),
                           extension == Extension::Zero ? _mm256_cvtepu8_epi32(eight)
                                                        : _mm256_cvtepi8_epi32(eight));
    }
}

// The first pass over one chunk: the largest and smallest component, the spread, the hue case
// in the rule's order (largest green, then blue, then red; within each the smallest component
// decides), its measured difference and the sextant the hue falls in. The measured part of the
// hue, 60 x difference / spread, is 60 exactly when the difference is the spread and at most 60 x
// 254 / 255 otherwise, so a hue lies in its base's own sextant or, at 60 exactly, starts the next
// one; the base of 300 has no next sextant, there the hue stays 360 in sextant 5.
__attribute__((target("avx2"))) inline ChunkKind DescribeChunk(const BYTE *red, const BYTE *green,
                                                               const BYTE *blue,
                                                               HexconeBlock &block, size_t at) {
    const __m256i r = Load32(red), g = Load32(green), b = Load32(blue);
    const __m256i white =
        _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_and_si256(r, g), b), Bytes(255));
    Store32(block.white + at, white);
    const __m256i largest = _mm256_max_epu8(_mm256_max_epu8(r, g), b);
    const __m256i smallest = _mm256_min_epu8(_mm256_min_epu8(r, g), b);
    const __m256i spread = _mm256_sub_epi8(largest, smallest);
    // The component that is neither the largest nor the smallest (one of equal ones).
    const __m256i middle = _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(r, g), b),
                                            _mm256_xor_si256(largest, smallest));
    const __m256i key = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(largest, g), Bytes(1)),
                        _mm256_and_si256(_mm256_cmpeq_epi8(largest, b), Bytes(2))),
        _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(smallest, b), Bytes(4)),
                        _mm256_and_si256(_mm256_cmpeq_epi8(smallest, r), Bytes(8))));
    const __m256i own = _mm256_shuffle_epi8(ShuffleTable(kOwnSextantOfTests), key);
    const __m256i difference =
        _mm256_blendv_epi8(_mm256_sub_epi8(middle, smallest), _mm256_sub_epi8(largest, middle),
                           _mm256_shuffle_epi8(ShuffleTable(kOddOwnSextantOfTests), key));
    const __m256i startsNext = _mm256_cmpeq_epi8(difference, spread);
    const __m256i sextant = _mm256_min_epu8(_mm256_sub_epi8(own, startsNext), Bytes(5));
    const __m256i odd = _mm256_cmpeq_epi8(_mm256_and_si256(sextant, Bytes(1)), Bytes(1));
    StoreWidened(block.largest + at, largest, Extension::Zero);
    StoreWidened(block.divisor + at, _mm256_max_epu8(spread, Bytes(1)), Extension::Zero);
    StoreWidened(block.difference + at,
                 _mm256_and_si256(difference, _mm256_cmpeq_epi8(sextant, own)), Extension::Zero);
    StoreWidened(block.signedSextant + at, _mm256_sub_epi8(_mm256_xor_si256(sextant, odd), odd),
                 Extension::Sign);
    Store32(block.sextant + at, sextant);
    // Words largest x 256 + spread in pixel order: the unpacks work within 128-bit halves, so
    // the halves' second quarters are swapped first.
    const __m256i spreadOrdered = _mm256_permute4x64_epi64(spread, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i largestOrdered = _mm256_permute4x64_epi64(largest, _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_store_si256(reinterpret_cast<__m256i *>(block.smallestIndex + at),
                       _mm256_unpacklo_epi8(spreadOrdered, largestOrdered));
    _mm256_store_si256(reinterpret_cast<__m256i *>(block.smallestIndex + at + 16),
                       _mm256_unpackhi_epi8(spreadOrdered, largestOrdered));
    if (_mm256_movemask_epi8(white) == -1)
        return ChunkKind::White;
    return OneColour(r, g, b) ? ChunkKind::OneColour : ChunkKind::Colours;
}

__attribute__((target("avx2"))) inline __m256d FourDoubles(const int32_t *from) {
    return _mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i *>(from)));
}

// Four entries of a table of doubles. Each is broadcast and blended into place, which keeps the
// shuffle unit, busy with the conversions, out of it; where microcode guards the gather
// instructions against data sampling, as on many Intel cores, one gather costs more than these
// four loads.
__attribute__((target("avx2"))) inline __m256d FourEntries(const double *table,
                                                           const uint16_t *index) {
    const __m256d first = _mm256_blend_pd(_mm256_broadcast_sd(table + index[0]),
                                          _mm256_broadcast_sd(table + index[1]), 0b0010);
    const __m256d second = _mm256_blend_pd(_mm256_broadcast_sd(table + index[2]),
                                           _mm256_broadcast_sd(table + index[3]), 0b1000);
    return _mm256_blend_pd(first, second, 0b1100);
}

// The settings' constants of the second pass, in lanes.
struct HexconeLanes {
    __m256d contrast, brightness;
};

// The second pass over four pixels: the hexcone steps in double precision, operation for
// operation as Adjust does them, with their operands rearranged where that changes no bit.
// - The adjusted value is computed rather than read from its table (the same operations on the
//   same operands); the smallest component is read from the settings' table.
// - The measured part of the hue is divided out rather than read from its table: the division
//   costs less than four reads from half a megabyte and gives the table's very value. A grey's
//   spread of 0 is divided as 1, which gives the table's 0.
// - Where a hue starts the next sextant, its part beyond the sextant's start is 0 (60 - 60, or
//   0 for the first pass's difference of 0); elsewhere hue - start = (base + measured) - base,
//   the base being the start.
// - An odd sextant's in-between component is value - along, an even one's smallest + along. Both
//   are one addition: to the value or the smallest component as the sextant's sign says, of along
//   computed with the sextant's start and the measured part negated, which negates every rounded
//   step exactly (rounding to nearest is symmetric).
__attribute__((target("avx2"))) inline void AdjustFour(const HexconeLanes &lanes,
                                                       const double *smallestTable,
                                                       HexconeBlock &block, size_t at) {
    const __m256d signBit = _mm256_set1_pd(-0.0), sixty = _mm256_set1_pd(60.0);
    const __m256d largest = FourDoubles(block.largest + at);
    const __m256d value = _mm256_min_pd(
        _mm256_max_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(largest, _mm256_set1_pd(128.0)),
                                                      lanes.contrast),
                                        _mm256_set1_pd(128.0)),
                          lanes.brightness),
            _mm256_setzero_pd()),
        _mm256_set1_pd(255.0));
    const __m256d low = FourEntries(smallestTable, block.smallestIndex + at);
    // The sextant with its sign; 0 is +0, so an even sextant's sign bit is clear.
    const __m256d sextant = FourDoubles(block.signedSextant + at);
    const __m256d start = _mm256_mul_pd(sextant, sixty);
    const __m256d signedSixty = _mm256_or_pd(_mm256_and_pd(sextant, signBit), sixty);
    const __m256d measured =
        _mm256_div_pd(_mm256_mul_pd(FourDoubles(block.difference + at), signedSixty),
                      FourDoubles(block.divisor + at));
    const __m256d beyondStart = _mm256_sub_pd(_mm256_add_pd(start, measured), start);
    const __m256d along =
        _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(value, low), beyondStart), sixty);
    const __m256d between = _mm256_add_pd(_mm256_blendv_pd(low, value, sextant), along);
    const __m256d limited =
        _mm256_min_pd(_mm256_max_pd(between, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    // The smallest component lies within 0 ... the value, up to a rounding below 0 that
    // truncates to 0 as the limit would.
    _mm_store_si128(reinterpret_cast<__m128i *>(block.value + at), _mm256_cvttpd_epi32(value));
    _mm_store_si128(reinterpret_cast<__m128i *>(block.between + at), _mm256_cvttpd_epi32(limited));
    _mm_store_si128(reinterpret_cast<__m128i *>(block.low + at), _mm256_cvttpd_epi32(low));
}

// 32 results 0 ... 255 from 32-bit words to bytes in pixel order.
__attribute__((target("avx2"))) inline __m256i PackedBytes(const int32_t *words) {
    const __m256i *const parts = reinterpret_cast<const __m256i *>(words);
    // The packs interleave the parts by 128-bit lane; the permutation puts them back in order.
    const __m256i packed = _mm256_packus_epi16(
        _mm256_packus_epi32(_mm256_load_si256(parts), _mm256_load_si256(parts + 1)),
        _mm256_packus_epi32(_mm256_load_si256(parts + 2), _mm256_load_si256(parts + 3)));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The colour balance as saturating byte arithmetic: + raise - drop, one of them 0.
struct BalanceLanes {
    __m256i raise, drop;
};

// The third pass over one chunk: each plane takes the value, the in-between or the smallest
// component as the sextant says, plus its balance offset; pure white stays white.
__attribute__((target("avx2"))) inline void PlaceChunk(const HexconeBlock &block, size_t at,
                                                       const BalanceLanes (&balance)[3],
                                                       BYTE *const (&planes)[3]) {
    const __m256i value = PackedBytes(block.value + at), between = PackedBytes(block.between + at),
                  low = PackedBytes(block.low + at);
    const __m256i sextant = Load32(block.sextant + at), white = Load32(block.white + at);
    for (size_t plane = 0; plane < 3; ++plane) {
        __m256i component = _mm256_blendv_epi8(
            value, between, _mm256_shuffle_epi8(ShuffleTable(kBetweenMasks[plane]), sextant));
        component = _mm256_blendv_epi8(
            component, low, _mm256_shuffle_epi8(ShuffleTable(kLowMasks[plane]), sextant));
        component = _mm256_subs_epu8(_mm256_adds_epu8(component, balance[plane].raise),
                                     balance[plane].drop);
        Store32(planes[plane], _mm256_or_si256(component, white));
    }
}

}  // namespace

__attribute__((target("avx2"))) void ToneAdjustment::AdjustBlockWithVectors(BYTE *red, BYTE *green,
                                                                            BYTE *blue,
                                                                            size_t chunks) const {
    HexconeBlock block;
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        const size_t at = chunk * kChunk;
        block.kinds[chunk] = DescribeChunk(red + at, green + at, blue + at, block, at);
    }
    const HexconeLanes lanes{_mm256_set1_pd(contrast_), _mm256_set1_pd(double(brightness_))};
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        const size_t begin = chunk * kChunk, end = begin + kChunk;
        if (block.kinds[chunk] == ChunkKind::Colours)
            for (size_t at = begin; at < end; at += 4)
                AdjustFour(lanes, smallest_, block, at);
        if (block.kinds[chunk] != ChunkKind::OneColour)
            continue;
        AdjustFour(lanes, smallest_, block, begin);
        for (int32_t *results : {block.value, block.between, block.low})
            for (size_t at = begin + 4; at < end; at += 4)
                std::memcpy(results + at, results + begin, 4 * sizeof(int32_t));
    }
    BalanceLanes balance[3];
    for (size_t plane = 0; plane < 3; ++plane)
        balance[plane] = {Bytes(BYTE(std::max(offsets_[plane], 0))),
                          Bytes(BYTE(std::max(-offsets_[plane], 0)))};
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        if (block.kinds[chunk] == ChunkKind::White)
            continue;
        const size_t at = chunk * kChunk;
        BYTE *const planes[3] = {red + at, green + at, blue + at};
        PlaceChunk(block, at, balance, planes);
    }
}

// Whole blocks in place; the last pixels, fewer than a chunk, through a chunk of white that
// they are copied into and back out of.
__attribute__((target("avx2"))) size_t ToneAdjustment::AdjustWithVectors(BYTE *red, BYTE *green,
                                                                         BYTE *blue,
                                                                         size_t count) const {
    size_t x = 0;
    while (count - x >= kChunk) {
        const size_t chunks = std::min(kBlockChunks, (count - x) / kChunk);
        AdjustBlockWithVectors(red + x, green + x, blue + x, chunks);
        x += chunks * kChunk;
    }
    if (x == count)
        return count;
    alignas(32) BYTE rest[3][kChunk];
    BYTE *const planes[3] = {red, green, blue};
    for (size_t plane = 0; plane < 3; ++plane) {
        std::memset(rest[plane], 255, kChunk);
        std::memcpy(rest[plane], planes[plane] + x, count - x);
    }
    AdjustBlockWithVectors(rest[0], rest[1], rest[2], 1);
    for (size_t plane = 0; plane < 3; ++plane)
        std::memcpy(planes[plane] + x, rest[plane], count - x);
    return count;
}

}  // namespace colorproc
