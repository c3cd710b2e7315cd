// The PackBits encoder and decoder, eight bytes at a time where the rule allows.
#include "packbits.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

size_t PackBitsDecode(const BYTE *source, size_t size, BYTE *target, size_t capacity) {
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

}  // namespace pageart
