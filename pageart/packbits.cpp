// The PackBits encoder and decoder: the encoder eight bytes at a time where the rule allows, the
// decoder a block at a time with byte-masked vector moves where the processor has them.
#include "packbits.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pageart {
namespace {

constexpr size_t kBlockBytes = 128;
constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t LoadWord(const BYTE *bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Index of the lowest zero byte of a word that has one; higher bytes may be misreported, the
// lowest never is.
size_t LowestZeroByte(uint64_t word) {
    return static_cast<size_t>(std::countr_zero((word - kLowBits) & ~word & kHighBits)) / 8;
}

bool HasZeroByte(uint64_t word) {
    return ((word - kLowBits) & ~word & kHighBits) != 0;
}

// How many of the first `limit` bytes equal `value`.
size_t CountEqual(const BYTE *bytes, size_t limit, BYTE value) {
    const uint64_t pattern = kLowBits * value;
    size_t index = 0;
    for (; index + 8 <= limit; index += 8) {
        const uint64_t difference = LoadWord(bytes + index) ^ pattern;
        if (difference != 0)
            return index + static_cast<size_t>(std::countr_zero(difference)) / 8;
    }
    while (index < limit && bytes[index] == value)
        ++index;
    return index;
}

// The first index q < window - 1 with bytes[q] == bytes[q + 1], or `window` when no two
// neighbours inside the window are equal.
size_t FirstEqualPair(const BYTE *bytes, size_t window) {
    size_t index = 0;
    // A word compared with the same word one byte on has a zero byte where neighbours are equal.
    for (; index + 9 <= window; index += 8) {
        const uint64_t difference = LoadWord(bytes + index) ^ LoadWord(bytes + index + 1);
        if (HasZeroByte(difference))
            return index + LowestZeroByte(difference);
    }
    for (; index + 1 < window; ++index)
        if (bytes[index] == bytes[index + 1])
            return index;
    return window;
}

// Blocks are at most 128 bytes: short ones are copied and filled in overlapping 16- and 8-byte
// pieces, exactly to their end. The string instructions a compiler picks for short bounded
// copies cost more than the block itself, and the bytes after a block must stay as they were.
// Longer blocks go to the C library's copy, which uses the widest moves the processor has. Kept
// out of line so that the compiler, knowing a block's bound, does not expand it in place.
[[gnu::noinline]] void LibraryCopy(BYTE *target, const BYTE *source, size_t count) {
    std::memcpy(target, source, count);
}

[[gnu::always_inline]] inline void CopyBlock(BYTE *target, const BYTE *source, size_t count) {
    if (count == kBlockBytes) {
        std::memcpy(target, source, kBlockBytes);
    } else if (count > 32) {
        LibraryCopy(target, source, count);
    } else if (count >= 16) {
        std::memcpy(target, source, 16);
        std::memcpy(target + count - 16, source + count - 16, 16);
    } else if (count >= 8) {
        std::memcpy(target, source, 8);
        std::memcpy(target + count - 8, source + count - 8, 8);
    } else {
        for (size_t index = 0; index < count; ++index)
            target[index] = source[index];
    }
}

[[gnu::always_inline]] inline void FillBlock(BYTE *target, BYTE value, size_t count) {
    const uint64_t pattern = kLowBits * value;
    if (count >= 8) {
        for (size_t index = 0; index + 8 < count; index += 8)
            std::memcpy(target + index, &pattern, 8);
        std::memcpy(target + count - 8, &pattern, 8);
    } else {
        for (size_t index = 0; index < count; ++index)
            target[index] = value;
    }
}

}  // namespace

size_t PackBitsEncode(const BYTE *source, size_t size, BYTE *target, size_t capacity) {
    size_t read = 0;
    size_t written = 0;
    while (read < size) {
        const size_t window = std::min(size - read, kBlockBytes);
        if (window >= 2 && source[read] == source[read + 1]) {
            const size_t run = 2 + CountEqual(source + read + 2, window - 2, source[read]);
            if (capacity - written < 2)
                break;
            target[written] = static_cast<BYTE>(1 - static_cast<int>(run));
            target[written + 1] = source[read];
            written += 2;
            read += run;
        } else {
            const size_t literals = window == 1 ? 1 : FirstEqualPair(source + read, window);
            if (capacity - written < literals + 1)
                break;
            target[written] = static_cast<BYTE>(literals - 1);
            CopyBlock(target + written + 1, source + read, literals);
            written += literals + 1;
            read += literals;
        }
    }
    return written;
}

namespace {

// The plain form: blocks of literals and runs through CopyBlock and FillBlock, which stay
// exactly inside the block, for processors without byte-masked stores.
size_t DecodePortable(const BYTE *source, size_t size, BYTE *target, size_t capacity) {
    size_t read = 0;
    size_t written = 0;
    while (read < size && written < capacity) {
        const int control = static_cast<int8_t>(source[read++]);
        if (control >= 0) {
            const size_t count =
                std::min({static_cast<size_t>(control) + 1, size - read, capacity - written});
            CopyBlock(target + written, source + read, count);
            read += count;
            written += count;
        } else if (control != -128) {
            if (read == size)
                break;
            const size_t count = std::min(static_cast<size_t>(1 - control), capacity - written);
            FillBlock(target + written, source[read++], count);
            written += count;
        }
    }
    return written;
}

#if defined(__x86_64__)
#define PAGEART_MASKED_DECODER 1
#define PAGEART_MASKED_TARGET __attribute__((target("prfchw,avx2,avx512f,avx512bw,avx512vl,bmi2")))

// An address `bytes` past `base` that may lie beyond the buffer: only its masked lanes are
// touched, and a masked-off lane neither faults nor counts as an access.
inline const BYTE *Past(const BYTE *base, size_t bytes) {
    return reinterpret_cast<const BYTE *>(reinterpret_cast<uintptr_t>(base) + bytes);
}
inline BYTE *Past(BYTE *base, size_t bytes) {
    return reinterpret_cast<BYTE *>(reinterpret_cast<uintptr_t>(base) + bytes);
}

// Writes the first `count` (at most 128) bytes of a block with four 32-byte moves whose byte
// masks end exactly at the block's end: the literals at `literals` where `literalLanes` is all
// ones, else `fill`. Nothing past the block is read or written, so there is no separate path
// near the ends of the line or of the data, and no branch on the block's length.
PAGEART_MASKED_TARGET inline void PutBlock(BYTE *target, const BYTE *literals, __m256i fill,
                                           uint32_t literalLanes, size_t count) {
    const uint64_t low = _bzhi_u64(~0ull, static_cast<unsigned>(count));
    const uint64_t high = _bzhi_u64(~0ull, static_cast<unsigned>(std::max<size_t>(count, 64) - 64));
    const __mmask32 lanes[4] = {static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32),
                                static_cast<uint32_t>(high), static_cast<uint32_t>(high >> 32)};
    for (size_t part = 0; part < 4; ++part) {
        const __m256i bytes =
            _mm256_mask_loadu_epi8(fill, lanes[part] & literalLanes, Past(literals, 32 * part));
        _mm256_mask_storeu_epi8(Past(target, 32 * part), lanes[part], bytes);
    }
}

// How far ahead of the block the data and the target are asked for: about the bytes the moves
// get through while memory answers one request. The page is far larger than the core's own
// caches, and the processor's own prefetch, which starts again at every 4 KiB page and waits for
// misses to show a stream, leaves the moves waiting for the shared cache or memory. Asking past
// the end of the line is harmless (a prefetch never faults) and reaches the next line, which
// page files and the targets they are read into keep right behind it.
constexpr size_t kPrefetchBytes = 3072;

// A literal block spans up to two cache lines of data and two of target; both pairs are asked
// for, the target for writing so that its lines arrive owned.
PAGEART_MASKED_TARGET inline void PrefetchAhead(const BYTE *in, BYTE *out) {
    __builtin_prefetch(Past(in, kPrefetchBytes), 0);
    __builtin_prefetch(Past(in, kPrefetchBytes + 64), 0);
    __builtin_prefetch(Past(out, kPrefetchBytes), 1);
    __builtin_prefetch(Past(out, kPrefetchBytes + 64), 1);
}

// Lines hold long literal stretches (photographs, noisy ramps) or long runs (text, flat areas);
// either way the block's kind repeats, so one well-predicted branch chooses it, and a run's
// successor is found without waiting for its control byte.
PAGEART_MASKED_TARGET size_t DecodeMasked(const BYTE *source, size_t size, BYTE *target,
                                          size_t capacity) {
    const BYTE *in = source;
    const BYTE *const inEnd = source + size;
    BYTE *out = target;
    BYTE *const outEnd = target + capacity;
    while (in < inEnd && out < outEnd) {
        const int control = static_cast<int8_t>(*in++);
        const size_t available = static_cast<size_t>(inEnd - in);
        const size_t room = static_cast<size_t>(outEnd - out);
        if (control >= 0) {
            const size_t count = std::min({static_cast<size_t>(control) + 1, available, room});
            PrefetchAhead(in, out);
            PutBlock(out, in, _mm256_setzero_si256(), ~0u, count);
            in += count;
            out += count;
        } else if (control != -128) {
            if (available == 0)
                break;
            const size_t count = std::min(static_cast<size_t>(1 - control), room);
            __builtin_prefetch(Past(out, kPrefetchBytes), 1);
            PutBlock(out, in, _mm256_set1_epi8(static_cast<char>(*in)), 0, count);
            ++in;
            out += count;
        }
    }
    return static_cast<size_t>(out - target);
}

bool MaskedDecoderRuns() {
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("bmi2");
}
#else
bool MaskedDecoderRuns() {
    return false;
}
#endif

using Decoder = size_t (*)(const BYTE *, size_t, BYTE *, size_t);

Decoder DecoderFor(PackBitsDecoder form) {
#ifdef PAGEART_MASKED_DECODER
    if (form == PackBitsDecoder::MaskedVectors)
        return DecodeMasked;
#endif
    (void)form;
    return DecodePortable;
}

}  // namespace

bool PackBitsDecoderRuns(PackBitsDecoder form) {
    return form == PackBitsDecoder::Portable || MaskedDecoderRuns();
}

size_t PackBitsDecodeWith(PackBitsDecoder form, const BYTE *source, size_t size, BYTE *target,
                          size_t capacity) {
    return PackBitsDecoderRuns(form) ? DecoderFor(form)(source, size, target, capacity)
                                     : DecodePortable(source, size, target, capacity);
}

size_t PackBitsDecode(const BYTE *source, size_t size, BYTE *target, size_t capacity) {
    static const Decoder best = DecoderFor(MaskedDecoderRuns() ? PackBitsDecoder::MaskedVectors
                                                               : PackBitsDecoder::Portable);
    return best(source, size, target, capacity);
}

}  // namespace pageart
