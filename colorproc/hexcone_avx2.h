// Eight pixels at a time with AVX2: the loads, stores and hue-case choices that the colour
// adjustment's vector forms share.
#pragma once

#include <immintrin.h>

#include "hexcone.h"

namespace colorproc {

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

__attribute__((target("avx2"))) inline __m256i CaseDifferences(const __m256i (&components)[3],
                                                               size_t hueCase) {
    return _mm256_sub_epi32(components[kHueCases[hueCase].minuend],
                            components[kHueCases[hueCase].subtrahend]);
}

// Eight pixels' components and how each falls into the hue cases, in the rule's order: largest
// green, then blue, then red; within each the smallest component decides.
struct EightPixels {
    __m256i components[3];
    __m256i largest, smallest, spread;
    __m256i largestGreen, largestBlue, smallestBlue, smallestRed;

    // Per lane, the one of six per-case values that the lane's case selects.
    __attribute__((target("avx2"))) __m256i Choose(__m256i case0, __m256i case1, __m256i case2,
                                                   __m256i case3, __m256i case4,
                                                   __m256i case5) const {
        return ChooseHueCase(largestGreen, largestBlue, smallestBlue, smallestRed, case0, case1,
                             case2, case3, case4, case5);
    }
    // The difference each lane's case measures its hue by.
    __attribute__((target("avx2"))) __m256i Difference() const {
        return Choose(CaseDifferences(components, 0), CaseDifferences(components, 1),
                      CaseDifferences(components, 2), CaseDifferences(components, 3),
                      CaseDifferences(components, 4), CaseDifferences(components, 5));
    }
};

__attribute__((target("avx2"))) inline EightPixels ClassifyEight(__m256i r, __m256i g, __m256i b) {
    EightPixels pixels;
    pixels.components[0] = r;
    pixels.components[1] = g;
    pixels.components[2] = b;
    pixels.largest = _mm256_max_epi32(r, _mm256_max_epi32(g, b));
    pixels.smallest = _mm256_min_epi32(r, _mm256_min_epi32(g, b));
    pixels.spread = _mm256_sub_epi32(pixels.largest, pixels.smallest);
    pixels.largestGreen = _mm256_cmpeq_epi32(pixels.largest, g);
    pixels.largestBlue = _mm256_cmpeq_epi32(pixels.largest, b);
    pixels.smallestBlue = _mm256_cmpeq_epi32(pixels.smallest, b);
    pixels.smallestRed = _mm256_cmpeq_epi32(pixels.smallest, r);
    return pixels;
}

// Walks three plane rows eight positions at a time, skipping eight pure white pixels at once,
// and hands `adjust` the position, the pixels and the lanes that are pure white. Returns the
// positions walked (a multiple of 8).
template <typename Adjust>
__attribute__((target("avx2"))) inline size_t EachEightNotAllWhite(const BYTE *red,
                                                                   const BYTE *green,
                                                                   const BYTE *blue, size_t count,
                                                                   Adjust &&adjust) {
    const __m256i white = _mm256_set1_epi32(255);
    size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i r = LoadEightBytes(red + x), g = LoadEightBytes(green + x),
                      b = LoadEightBytes(blue + x);
        const __m256i isWhite =
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_and_si256(r, g), b), white);
        if (_mm256_movemask_epi8(isWhite) != -1)
            adjust(x, ClassifyEight(r, g, b), isWhite);
    }
    return x;
}

}  // namespace colorproc
