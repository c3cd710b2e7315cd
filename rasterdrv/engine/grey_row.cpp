// The grey of a row of 24-bit pixels: the plain form (three table reads per pixel), an SSE2
// form for every x86-64 machine and an AVX2 form for the machines that have it, all giving the
// same bytes.
//
// The vector forms work on 32 pixels (96 bytes) per 128-bit register set. Five rounds of byte
// unpacking (a riffle of the two halves of the 96 bytes) move byte n to 2n mod 95, and since
// 2^5 (3i + c) = 96i + 32c = i + 32c (mod 95), they leave the 32 reds, the 32 greens and the 32
// blues each in two registers, in pixel order. Each channel term ⌊v·k/100⌋ is then one 16-bit
// multiply-high by a magic constant, exact for every byte value (checked below at compile time);
// the three terms are added and the greens of 254 and 255 add their extra one.
#include <cstddef>
#include <cstdint>

#include "convert.h"

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define ENGINE_GREY_VECTORS 1
#include <immintrin.h>
#else
#define ENGINE_GREY_VECTORS 0
#endif

namespace engine {
namespace {

// ⌊v·percent/100⌋ = (v·magic) >> 16 for every byte v.
constexpr unsigned kRedMagic = 19661, kGreenMagic = 38667, kBlueMagic = 7209;

constexpr bool MagicIsExact(unsigned percent, unsigned magic) {
    for (unsigned v = 0; v < 256; ++v)
        if ((v * magic) >> 16 != v * percent / 100)
            return false;
    return true;
}
static_assert(MagicIsExact(30, kRedMagic));
static_assert(MagicIsExact(59, kGreenMagic));
static_assert(MagicIsExact(11, kBlueMagic));
// The greatest sum, white with its extra green one, still fits a byte.
static_assert(((255 * kRedMagic) >> 16) + ((255 * kGreenMagic) >> 16) + 1 +
                  ((255 * kBlueMagic) >> 16) ==
              255);

template <bool Swap>
void PlainRow(BYTE *out, const BYTE *pixels, LONG count) {
    constexpr int red = Swap ? 2 : 0, blue = Swap ? 0 : 2;
    for (LONG i = 0; i < count; ++i, pixels += 3)
        out[i] = GreyOf(pixels[red], pixels[1], pixels[blue]);
}

void Plain(BYTE *out, const BYTE *pixels, LONG count, bool swap) {
    if (swap)
        PlainRow<true>(out, pixels, count);
    else
        PlainRow<false>(out, pixels, count);
}

#if ENGINE_GREY_VECTORS

// Without help a band-sized source streams in at a fraction of memcpy's rate: the hardware
// prefetchers stop at each 4 KiB page, and a block's work leaves too few loads in flight to hide
// the wait at the next one. So the source is asked for a page ahead: `lines` cache lines (a
// block's bytes) 4 KiB past the block. Near a row's end that is the next source row, or memory
// the call does not read; a prefetch never faults, wherever it points, and the address is worked
// out as an integer so no pointer leaves its object.
constexpr std::uintptr_t kPrefetchAhead = 4096;

inline void Prefetch(const BYTE *block, int lines) {
    std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(block) + kPrefetchAhead;
    for (int line = 0; line < lines; ++line)
        _mm_prefetch(reinterpret_cast<const char *>(ahead + 64 * line), _MM_HINT_T0);
}

// The grey of 16 pixels whose red, green and blue bytes lie in three registers.
inline __m128i Grey16(__m128i red, __m128i green, __m128i blue) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i redMagic = _mm_set1_epi16(static_cast<short>(kRedMagic));
    const __m128i greenMagic = _mm_set1_epi16(static_cast<short>(kGreenMagic));
    const __m128i blueMagic = _mm_set1_epi16(static_cast<short>(kBlueMagic));
    __m128i even =
        _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(red, low), redMagic),
                                    _mm_mulhi_epu16(_mm_and_si128(green, low), greenMagic)),
                      _mm_mulhi_epu16(_mm_and_si128(blue, low), blueMagic));
    __m128i odd =
        _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(_mm_srli_epi16(red, 8), redMagic),
                                    _mm_mulhi_epu16(_mm_srli_epi16(green, 8), greenMagic)),
                      _mm_mulhi_epu16(_mm_srli_epi16(blue, 8), blueMagic));
    __m128i sum = _mm_or_si128(even, _mm_slli_epi16(odd, 8));
    // 0xFF (minus one) where green is 254 or 255.
    __m128i top = _mm_cmpeq_epi8(_mm_max_epu8(green, _mm_set1_epi8(static_cast<char>(254))), green);
    return _mm_sub_epi8(sum, top);
}

// One round: the 96 bytes of v0 to v5 riffled, the first half with the second.
inline void Riffle(__m128i &v0, __m128i &v1, __m128i &v2, __m128i &v3, __m128i &v4, __m128i &v5) {
    __m128i w0 = _mm_unpacklo_epi8(v0, v3), w1 = _mm_unpackhi_epi8(v0, v3);
    __m128i w2 = _mm_unpacklo_epi8(v1, v4), w3 = _mm_unpackhi_epi8(v1, v4);
    __m128i w4 = _mm_unpacklo_epi8(v2, v5), w5 = _mm_unpackhi_epi8(v2, v5);
    v0 = w0, v1 = w1, v2 = w2, v3 = w3, v4 = w4, v5 = w5;
}

// 32 pixels.
template <bool Swap>
inline void Block32(BYTE *out, const BYTE *pixels) {
    auto load = [pixels](int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 16 * k));
    };
    __m128i v0 = load(0), v1 = load(1), v2 = load(2), v3 = load(3), v4 = load(4), v5 = load(5);
    Riffle(v0, v1, v2, v3, v4, v5);
    Riffle(v0, v1, v2, v3, v4, v5);
    Riffle(v0, v1, v2, v3, v4, v5);
    Riffle(v0, v1, v2, v3, v4, v5);
    Riffle(v0, v1, v2, v3, v4, v5);
    // v0, v1 hold the first channel byte of pixels 0-15 and 16-31, v2, v3 the second, v4, v5
    // the third.
    __m128i v[6] = {v0, v1, v2, v3, v4, v5};
    constexpr int red = Swap ? 4 : 0, blue = Swap ? 0 : 4;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), Grey16(v[red], v[2], v[blue]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), Grey16(v[red + 1], v[3], v[blue + 1]));
}

// The pixels from `done` to `count` in blocks of 32, the last block moved back to end at
// `count` (it writes some bytes again, with the same values); fewer than 32 pixels in all go
// the plain way.
template <bool Swap>
inline void Blocks32(BYTE *out, const BYTE *pixels, LONG done, LONG count) {
    if (count < 32) {
        PlainRow<Swap>(out + done, pixels + 3 * static_cast<std::ptrdiff_t>(done), count - done);
        return;
    }
    LONG i = done;
    for (; i + 32 <= count; i += 32) {
        const BYTE *block = pixels + 3 * static_cast<std::ptrdiff_t>(i);
        Prefetch(block, 2);
        Block32<Swap>(out + i, block);
    }
    if (i < count)
        Block32<Swap>(out + count - 32, pixels + 3 * static_cast<std::ptrdiff_t>(count - 32));
}

void Sse2(BYTE *out, const BYTE *pixels, LONG count, bool swap) {
    if (swap)
        Blocks32<true>(out, pixels, 0, count);
    else
        Blocks32<false>(out, pixels, 0, count);
}

// The AVX2 form runs the same steps on two blocks of 32 pixels at once, one in each 128-bit
// lane, since the byte unpacking of AVX2 works within the lanes.
#define ENGINE_AVX2 __attribute__((target("avx2")))

ENGINE_AVX2 inline __m256i Grey32(__m256i red, __m256i green, __m256i blue) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i redMagic = _mm256_set1_epi16(static_cast<short>(kRedMagic));
    const __m256i greenMagic = _mm256_set1_epi16(static_cast<short>(kGreenMagic));
    const __m256i blueMagic = _mm256_set1_epi16(static_cast<short>(kBlueMagic));
    __m256i even = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_and_si256(red, low), redMagic),
                         _mm256_mulhi_epu16(_mm256_and_si256(green, low), greenMagic)),
        _mm256_mulhi_epu16(_mm256_and_si256(blue, low), blueMagic));
    __m256i odd = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_srli_epi16(red, 8), redMagic),
                         _mm256_mulhi_epu16(_mm256_srli_epi16(green, 8), greenMagic)),
        _mm256_mulhi_epu16(_mm256_srli_epi16(blue, 8), blueMagic));
    __m256i sum = _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
    __m256i top =
        _mm256_cmpeq_epi8(_mm256_max_epu8(green, _mm256_set1_epi8(static_cast<char>(254))), green);
    return _mm256_sub_epi8(sum, top);
}

ENGINE_AVX2 inline void Riffle(__m256i &v0, __m256i &v1, __m256i &v2, __m256i &v3, __m256i &v4,
                               __m256i &v5) {
    __m256i w0 = _mm256_unpacklo_epi8(v0, v3), w1 = _mm256_unpackhi_epi8(v0, v3);
    __m256i w2 = _mm256_unpacklo_epi8(v1, v4), w3 = _mm256_unpackhi_epi8(v1, v4);
    __m256i w4 = _mm256_unpacklo_epi8(v2, v5), w5 = _mm256_unpackhi_epi8(v2, v5);
    v0 = w0, v1 = w1, v2 = w2, v3 = w3, v4 = w4, v5 = w5;
}

// Register k of two blocks of 32 pixels: bytes 16k to 16k + 15 of the first block in the low
// lane, of the second block in the high lane.
ENGINE_AVX2 inline __m256i Lanes(const BYTE *pixels, int k) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 16 * k));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 96 + 16 * k));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

// 64 pixels: pixels 0-31 in the low lanes, 32-63 in the high lanes.
template <bool Swap>
ENGINE_AVX2 inline void Block64(BYTE *out, const BYTE *pixels) {
    __m256i v0 = Lanes(pixels, 0), v1 = Lanes(pixels, 1), v2 = Lanes(pixels, 2);
    __m256i v3 = Lanes(pixels, 3), v4 = Lanes(pixels, 4), v5 = Lanes(pixels, 5);
    Riffle(v0, v1, v2, v3, v4, v5);
    Riffle(v0, v1, v2, v3, v4, v5);
    Riffle(v0, v1, v2, v3, v4, v5);
    Riffle(v0, v1, v2, v3, v4, v5);
    Riffle(v0, v1, v2, v3, v4, v5);
    __m256i v[6] = {v0, v1, v2, v3, v4, v5};
    constexpr int red = Swap ? 4 : 0, blue = Swap ? 0 : 4;
    __m256i first = Grey32(v[red], v[2], v[blue]);           // pixels 0-15 and 32-47
    __m256i second = Grey32(v[red + 1], v[3], v[blue + 1]);  // pixels 16-31 and 48-63
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                        _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32),
                        _mm256_permute2x128_si256(first, second, 0x31));
}

template <bool Swap>
ENGINE_AVX2 void Avx2Row(BYTE *out, const BYTE *pixels, LONG count) {
    LONG i = 0;
    for (; i + 64 <= count; i += 64) {
        const BYTE *block = pixels + 3 * static_cast<std::ptrdiff_t>(i);
        Prefetch(block, 3);
        Block64<Swap>(out + i, block);
    }
    if (i < count)
        Blocks32<Swap>(out, pixels, i, count);
}

ENGINE_AVX2 void Avx2(BYTE *out, const BYTE *pixels, LONG count, bool swap) {
    if (swap)
        Avx2Row<true>(out, pixels, count);
    else
        Avx2Row<false>(out, pixels, count);
}

#undef ENGINE_AVX2

bool Supported(GreyRowForm form) {
    __builtin_cpu_init();
    return form == kGreyRowPlain || form == kGreyRowSse2 ||
           (form == kGreyRowAvx2 && __builtin_cpu_supports("avx2"));
}

constexpr GreyRowFunction kForms[kGreyRowForms] = {Plain, Sse2, Avx2};

#else

bool Supported(GreyRowForm form) {
    return form == kGreyRowPlain;
}

constexpr GreyRowFunction kForms[kGreyRowForms] = {Plain, nullptr, nullptr};

#endif

GreyRowForm Fastest() {
    for (int form = kGreyRowForms - 1; form > kGreyRowPlain; --form)
        if (Supported(static_cast<GreyRowForm>(form)))
            return static_cast<GreyRowForm>(form);
    return kGreyRowPlain;
}

// Plain until the fastest form is chosen as the program starts, so that a conversion run by
// another part's start-up still gives the right bytes.
GreyRowForm activeForm = kGreyRowPlain;

}  // namespace

GreyRowFunction activeGreyRow = Plain;

GreyRowFunction GreyRowOf(GreyRowForm form) {
    if (form < kGreyRowPlain || form >= kGreyRowForms || !Supported(form))
        return nullptr;
    return kForms[form];
}

GreyRowForm ActiveGreyRowForm() {
    return activeForm;
}

bool UseGreyRowForm(GreyRowForm form) {
    GreyRowFunction chosen = GreyRowOf(form);
    if (!chosen)
        return false;
    activeForm = form;
    activeGreyRow = chosen;
    return true;
}

namespace {
[[maybe_unused]] const bool fastestChosen = UseGreyRowForm(Fastest());
}  // namespace

}  // namespace engine
