// The run-length codec of the page files: TIFF PackBits, one line at a time.
//
// A control byte n from 0 to 127 is followed by n + 1 literal bytes; n from -127 to -1 by one byte
// that stands for 1 - n copies; -128 is a no-op, as in TIFF, so lines written by other PackBits
// encoders decode alike.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace pageart {

// The most bytes that PackBitsEncode can produce for `size` bytes. The greedy rule codes a pair of
// equal bytes as a run, so "a b b a b b ..." costs four bytes for every three.
constexpr size_t PackBitsBound(size_t size) {
    return size + (size + 2) / 3;
}

// Compresses `size` bytes greedily, block by block of at most 128 bytes: a run of equal bytes
// where the next two are equal, else literals up to the first pair of equal neighbours. Writes at
// most `capacity` bytes, stopping before the first block that would not fit, so a line too big
// for its room keeps its beginning. Returns the bytes written.
[[nodiscard]] size_t PackBitsEncode(const BYTE *source, size_t size, BYTE *target, size_t capacity);

// Decodes at most `capacity` bytes from `size` compressed bytes; returns the bytes produced.
// Never reads past `size` nor writes past `capacity`: a damaged line decodes as far as it goes.
// Bytes of the target after the ones produced stay as they were.
[[nodiscard]] size_t PackBitsDecode(const BYTE *source, size_t size, BYTE *target, size_t capacity);

// The decoder's forms, each with the same results: the portable one, and one that moves every
// block with 32-byte moves under byte masks (x86-64 with AVX-512 BW and VL). PackBitsDecode uses
// the best form the processor runs; the tests hold each form to the plain rule.
enum class PackBitsDecoder { Portable, MaskedVectors };

[[nodiscard]] bool PackBitsDecoderRuns(PackBitsDecoder form);

// PackBitsDecode in the given form, or in the portable one where the processor lacks it.
[[nodiscard]] size_t PackBitsDecodeWith(PackBitsDecoder form, const BYTE *source, size_t size,
                                        BYTE *target, size_t capacity);

}  // namespace pageart
