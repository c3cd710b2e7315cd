// Raster operations: the per-pixel kernels and their 128-row table, the whole-row kernels the
// block transfers run, the pattern kernels of area fills, mix conversion, operand needs, and the
// plain copy and average operations.
//
// A ROP3 code gives each result bit as bit (4 P + 2 S + D) of the code, applied bitwise to every
// byte of the band (every channel byte of a colour pixel).
#pragma once

#include <cstddef>

#include "platform/ddi.h"

namespace engine {

// A ternary kernel combines one pixel: channel k lies at pointer + k * step. One-channel kernels
// read and write one byte and ignore the steps. An operand the operation does not use is never
// read, so it may be null.
using TernaryKernel = void (*)(BYTE *destination, LONG destinationStep, const BYTE *source,
                               LONG sourceStep, const BYTE *pattern, LONG patternStep);
// Runs after each kernel call: nothing, or inverting the one byte or the three channel bytes.
using PostOperation = void (*)(BYTE *destination, LONG destinationStep);
// Two-operand kernels of area fills: the code computed from pattern and destination alone.
using PatternKernelFunction = void (*)(BYTE *destination, LONG destinationStep, const BYTE *pattern,
                                       LONG patternStep);
// Plain per-pixel operations of stretching and text.
using PixelOperation = void (*)(BYTE *destination, LONG destinationStep, const BYTE *source,
                                LONG sourceStep);
// The whole-row form of one ROP3 code over `bytes` bytes of band pixels, whatever the band
// kind: operands are rows of the same length, already in the band's format.
using SpanKernel = void (*)(BYTE *destination, const BYTE *source, const BYTE *pattern,
                            size_t bytes);

// RopRow::needs, the same bits in both halves.
constexpr BYTE kNeedsSource = 0x01;
constexpr BYTE kNeedsPattern = 0x02;
constexpr BYTE kNeedsComplement = 0x04;
// RopNeeds result bits.
constexpr BYTE kRopSource = 0x01;
constexpr BYTE kRopPattern = 0x02;
constexpr BYTE kRopMask = 0x04;

struct RopRow {
    BYTE code;
    BYTE needs;
    USHORT reserved;
    TernaryKernel threeChannel;
    TernaryKernel oneChannel;
};
extern const RopRow RopTable[128];

// The ROP3 code of each GDI mix, indexed by the mix modulo 16.
extern const BYTE MixRop[16];

USHORT MixToRop4(MIX mix);
BYTE RopNeeds(ROP4 rop4);

struct KernelSelection {
    TernaryKernel foreground, background;
    PostOperation foregroundPost, backgroundPost;
};
KernelSelection SelectKernels(ROP4 rop4, bool threeChannel);

PatternKernelFunction PatternKernel(BYTE code, bool threeChannel);

// Indexed by the three-channel flag.
extern const PixelOperation CopyPixel[2];
extern const PixelOperation AveragePixel[2];

// The whole-row kernel of a ROP3 code; every code has one.
SpanKernel RopSpanKernel(BYTE code);

}  // namespace engine
