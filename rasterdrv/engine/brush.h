// Brushes: the realised form of a pattern brush (a colour plane, a grey plane and a mask plane,
// one block held by GDI), and the pattern a drawing call takes from a brush.
#pragma once

#include "view.h"

namespace engine {

// One part of a realised brush: its view and format, followed in the block by its pixel rows.
struct BrushPart {
    SurfaceView view;
    PixelFormat format;
};

// The largest side of a realised pattern, and so of an 8 x 8 pattern enlarged by the stretch
// brush rate (8 x 51200 / 100 = 4096, so rates above 51200 fail). GDI holds one block per brush
// for the brush's whole life, and a block grows with the square of the side: at 4096 x 4096
// the colour, grey and mask planes already take 4096 x (12288 + 4096 + 512) bytes, about
// 66 MiB. The bound keeps that memory, and the pattern rows a drawing call expands, limited.
constexpr LONG kLargestBrushSide = 4096;

// Byte size of the realised brush of a w x h pattern: the three parts and their pixel rows,
// each pixel area rounded up so the next part's header stays aligned. 0 when it cannot fit.
SIZE_T RealizedBrushBytes(LONG width, LONG height);

// The pattern of a realised brush for the target (the colour plane for a three-channel target,
// else the grey plane) copied into `storage`, or for a solid brush a 1 x 1 pattern over the
// four bytes of `pixels`. Returns null when `brushObject` has no realisation (pass null
// `pixels` for a realised brush).
const SurfaceView *BrushPattern(const QVContext &context, const BRUSHOBJ &brushObject,
                                const SurfaceView &target, ViewStorage &storage, BYTE *pixels);

// The mask plane of the realised brush whose plane `pattern` shows; null for a solid pattern.
const SurfaceView *BrushMask(const SurfaceView &pattern);

// What a drawing call does with its brush: a pattern brush is realised (through GDI when it is
// not yet) and its plane phased to the brush origin across bands; any other brush becomes a
// solid pattern. Null when a pattern brush cannot be realised.
const SurfaceView *PatternForCall(QVContext &context, BRUSHOBJ *brushObject,
                                  const SurfaceView &target, const POINTL *brushOrigin,
                                  ViewStorage &storage, BYTE *pixels);

}  // namespace engine
