// Running averages of colour runs, eight target pixels at a time with AVX2: each step takes
// the k-th source pixel of eight runs and folds it in with a per-byte (a + b) >> 1, taken as
// the rounded-up average less the lost low bit. Runs one pixel longer than the quotient fold
// once more under a mask. The bytes equal those of the word-at-a-time form.
#include "stretch_average.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ENGINE_STRETCH_VECTORS 1
#include <immintrin.h>
#else
#define ENGINE_STRETCH_VECTORS 0
#endif

namespace engine {

namespace {

// Eight runs of at most quotient + 1 pixels lie within 8 (quotient + 1) consecutive source
// pixels, so for short runs their pixels are picked from a few windows of eight source pixels
// loaded once, by lane permutes: no gathers, each source byte loaded once per row.
constexpr LONG kMostWindows = 5;

}  // namespace

LONG BuildRunGroups(RunGroup *groups, const SourceRun *runs, LONG count, LONG quotient, LONG width,
                    int sourceBytes) {
    // A 24-bit window is read as 32 bytes: 8 bytes, under 3 pixels, past its own.
    const LONG overread = sourceBytes == 3 ? 3 : 0;
    LONG done = 0;
    for (; done + 10 <= count; done += 8) {
        const SourceRun *group = runs + done;
        RunGroup &made = groups[done / 8];
        made.start = group[0].first;
        for (int lane = 0; lane < 8; ++lane) {
            const LONG extra = group[lane].count - quotient;
            // Every run must be quotient or quotient + 1 long.
            if (extra != 0 && extra != 1)
                return done;
            made.offsets[lane] = group[lane].first - made.start;
            made.lasts[lane] = made.offsets[lane] + std::min(group[lane].count - 1, quotient);
            made.longer[lane] = extra ? -1 : 0;
        }
        const LONG span = group[7].first + group[7].count - made.start;
        const LONG windows = (span + 7) / 8;
        made.windows = quotient + 1 <= kMostWindows && made.start + 8 * windows + overread <= width
                           ? windows
                           : 0;
    }
    return done;
}

LONG BuildRepeatGroups(RunGroup *groups, const SourceRun *runs, LONG count) {
    LONG done = 0;
    for (; done + 8 <= count; done += 8) {
        const SourceRun *group = runs + done;
        RunGroup &made = groups[done / 8];
        made.start = group[0].first - runs[0].first;
        if (group[7].first - group[0].first > 7)
            break;
        for (int lane = 0; lane < 8; ++lane)
            made.offsets[lane] = group[lane].first - group[0].first;
        made.windows = 1;
    }
    return done;
}

#if ENGINE_STRETCH_VECTORS
namespace {

#define ENGINE_AVX2 __attribute__((target("avx2")))

ENGINE_AVX2 inline __m256i AverageDown(__m256i a, __m256i b) {
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                           _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

// Eight words of band pixels to exactly 24 bytes: red, green, blue of each, the fourth bytes
// dropped, so nothing outside the eight pixels is written.
ENGINE_AVX2 inline void StorePixels(BYTE *out, __m256i words) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack),
                                                 _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_extracti128_si256(packed, 1));
}

// Exactly 24 bytes of band pixels to eight words.
ENGINE_AVX2 inline __m256i LoadPixels(const BYTE *in) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    __m256i bytes = _mm256_set_m128i(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + 16)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(in)));
    __m256i lanes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 7, 3, 4, 5, 7));
    return _mm256_shuffle_epi8(lanes, spread);
}

// Eight source pixels from `in` as eight words of band pixels in the band's channel order. A
// 24-bit window is read as 32 bytes, so 8 bytes past its pixels must be readable.
template <int SourceBytes, bool Swap>
ENGINE_AVX2 inline __m256i LoadWindow(const BYTE *in) {
    __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    if constexpr (SourceBytes == 3) {
        // Pixels 0-3 to the low lane, 4-7 to the high one, then each to a word of its own.
        words = _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(0, 1, 2, 7, 3, 4, 5, 7));
        return _mm256_shuffle_epi8(
            words, Swap ? _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2,
                                           1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                        : _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                           1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    }
    if constexpr (Swap)
        words = _mm256_shuffle_epi8(
            words, _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0,
                                    3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
    return words;
}

// Bytes of the source row asked for ahead of the group being averaged.
constexpr LONG kPrefetchAhead = 1024;

// The eight pixels at `index` (source pixels counted from the first window's start) from the
// loaded windows.
template <LONG Windows>
ENGINE_AVX2 inline __m256i Pick(const __m256i *loaded, __m256i index) {
    __m256i picked = _mm256_permutevar8x32_epi32(loaded[0], index);
    for (LONG w = 1; w < Windows; ++w)
        picked = _mm256_blendv_epi8(picked, _mm256_permutevar8x32_epi32(loaded[w], index),
                                    _mm256_cmpgt_epi32(index, _mm256_set1_epi32(8 * w - 1)));
    return picked;
}

// The running averages of eight runs whose pixels lie in `Windows` windows from `from`:
// pixel k of each run folded in, the last step reading a shorter run's own last pixel again
// and keeping its accumulator.
template <int SourceBytes, bool Swap, LONG Windows>
ENGINE_AVX2 __attribute__((always_inline)) inline __m256i AverageWindows(
    const BYTE *from, __m256i offsets, __m256i lasts, __m256i longer, LONG quotient) {
    __m256i loaded[Windows];
    for (LONG w = 0; w < Windows; ++w)
        loaded[w] = LoadWindow<SourceBytes, Swap>(from + SourceBytes * 8 * w);
    __m256i accumulator = Pick<Windows>(loaded, offsets);
    for (LONG k = 1; k < quotient; ++k)
        accumulator = AverageDown(
            accumulator, Pick<Windows>(loaded, _mm256_add_epi32(offsets, _mm256_set1_epi32(k))));
    __m256i last = Pick<Windows>(loaded, lasts);
    return _mm256_blendv_epi8(accumulator, AverageDown(accumulator, last), longer);
}

ENGINE_AVX2 inline __m256i LoadLanes(const LONG *lanes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(lanes));
}

// Long runs, or a group that ends too near the row's end for whole windows: each step gathers
// the k-th pixel of the eight runs.
template <int SourceBytes, bool Swap>
ENGINE_AVX2 __m256i AverageGathered(const BYTE *row, const RunGroup &group, __m256i longer,
                                    LONG quotient) {
    const __m256i step = _mm256_set1_epi32(SourceBytes);
    const int *base = reinterpret_cast<const int *>(row);
    __m256i offsets = _mm256_mullo_epi32(
        _mm256_add_epi32(LoadLanes(group.offsets), _mm256_set1_epi32(group.start)), step);
    __m256i accumulator = _mm256_i32gather_epi32(base, offsets, 1);
    for (LONG k = 1; k < quotient; ++k) {
        offsets = _mm256_add_epi32(offsets, step);
        accumulator = AverageDown(accumulator, _mm256_i32gather_epi32(base, offsets, 1));
    }
    offsets = _mm256_add_epi32(offsets, _mm256_and_si256(longer, step));
    __m256i folded = AverageDown(accumulator, _mm256_i32gather_epi32(base, offsets, 1));
    accumulator = _mm256_blendv_epi8(accumulator, folded, longer);
    if constexpr (Swap)
        accumulator = _mm256_shuffle_epi8(
            accumulator, _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2,
                                          1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
    return accumulator;
}

template <int SourceBytes, bool Swap>
ENGINE_AVX2 void AverageRuns(BYTE *out, const BYTE *row, const RunGroup *groups, LONG groupCount,
                             LONG quotient, bool blend) {
    for (LONG g = 0; g < groupCount; ++g, out += 24) {
        const RunGroup &group = groups[g];
        const __m256i longer = LoadLanes(group.longer);
        __m256i accumulator;
        if (group.windows) {
            const BYTE *from = row + SourceBytes * group.start;
            // The row is read front to back; asking for it a little ahead hides the memory's
            // latency (a prefetch past the row's end reads nothing and faults never).
            _mm_prefetch(reinterpret_cast<const char *>(from) + kPrefetchAhead, _MM_HINT_T0);
            const __m256i offsets = LoadLanes(group.offsets), lasts = LoadLanes(group.lasts);
            switch (group.windows) {
                case 1:
                    accumulator = AverageWindows<SourceBytes, Swap, 1>(from, offsets, lasts, longer,
                                                                       quotient);
                    break;
                case 2:
                    accumulator = AverageWindows<SourceBytes, Swap, 2>(from, offsets, lasts, longer,
                                                                       quotient);
                    break;
                case 3:
                    accumulator = AverageWindows<SourceBytes, Swap, 3>(from, offsets, lasts, longer,
                                                                       quotient);
                    break;
                case 4:
                    accumulator = AverageWindows<SourceBytes, Swap, 4>(from, offsets, lasts, longer,
                                                                       quotient);
                    break;
                default:
                    accumulator = AverageWindows<SourceBytes, Swap, kMostWindows>(
                        from, offsets, lasts, longer, quotient);
                    break;
            }
        } else {
            accumulator = AverageGathered<SourceBytes, Swap>(row, group, longer, quotient);
        }
        if (blend)
            accumulator = AverageDown(LoadPixels(out), accumulator);
        StorePixels(out, accumulator);
    }
}

ENGINE_AVX2 void RepeatRuns(BYTE *out, const BYTE *from, const RunGroup *groups, LONG groupCount) {
    for (LONG g = 0; g < groupCount; ++g, out += 24) {
        const RunGroup &group = groups[g];
        StorePixels(out, _mm256_permutevar8x32_epi32(LoadWindow<3, false>(from + 3 * group.start),
                                                     LoadLanes(group.offsets)));
    }
}

#undef ENGINE_AVX2

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

AverageColourRuns ColourRunAverager(int sourceBytes, bool swap) {
    static const bool avx2 = HasAvx2();
    if (!avx2)
        return nullptr;
    if (sourceBytes == 3)
        return swap ? AverageRuns<3, true> : AverageRuns<3, false>;
    return swap ? AverageRuns<4, true> : AverageRuns<4, false>;
}

RepeatColourRuns ColourRunRepeater() {
    static const bool avx2 = HasAvx2();
    return avx2 ? RepeatRuns : nullptr;
}

#else

AverageColourRuns ColourRunAverager(int, bool) {
    return nullptr;
}

RepeatColourRuns ColourRunRepeater() {
    return nullptr;
}

#endif

}  // namespace engine
