// The per-call picture of a surface that the drawing code works on (target, source, mask,
// pattern, brush planes), and the steps every drawing call takes before it draws: resolving the
// target, the hand-off test, the choice of translation and the clip enumeration.
#pragma once

#include <array>
#include <functional>

#include "engine/engine.h"

namespace engine {

// PixelFormat::colourMode.
enum ColourMode : BYTE {
    kColourRgb = 0,
    kColourBgr = 1,
    kColourGrey = 2,
    kColourIndex = 3,
    kColourMask = 4,
    kColourThroughXlate = 255,
};

// SurfaceView::pixelClass.
enum PixelClass : BYTE { kPixelSolid = 0, kPixelIndexed = 1, kPixelDirect = 2 };

// SurfaceView::layout: fjBitmap, plus this bit when rows run bottom-up from the first row.
constexpr USHORT kLayoutBottomUp = 0x20;
// SurfaceView::surfaceType of a realised brush plane.
constexpr USHORT kSurfaceBrushPlane = 3;

struct PixelFormat {
    BYTE planes;  // 1 for every supported surface, 0 for an unrecognised format
    BYTE bitsPerPixel;
    BYTE channels;
    BYTE bytePerChannel;
    BYTE colourMode;
    XLATEOBJ *xlate;
};

struct SurfaceView {
    USHORT surfaceType;
    BYTE pixelClass;
    USHORT layout;
    PixelFormat *format;
    BYTE *scan0;
    LONG width, height;
    LONG stride;
    RECTL rect;
    BYTE clipComplexity;
    CLIPOBJ *clip;
};

// A view built on the stack together with the format it points at.
struct ViewStorage {
    SurfaceView view;
    PixelFormat format;
};

// The grey contributions of red, green and blue, the same for every context.
struct GreyTables {
    BYTE red[256], green[256], blue[256];
};
extern const GreyTables kGreyTables;

inline BYTE GreyOf(BYTE red, BYTE green, BYTE blue) {
    return static_cast<BYTE>(kGreyTables.red[red] + kGreyTables.green[green] +
                             kGreyTables.blue[blue]);
}

// The band kinds the kernels write: 8-bit grey (or index) and 24-bit colour pixels; 0 for any
// other format.
inline LONG TargetBytesPerPixel(const PixelFormat &format) {
    if (format.planes == 1 && format.bitsPerPixel == 8 && format.channels == 1)
        return 1;
    if (format.planes == 1 && format.bitsPerPixel == 24)
        return 3;
    return 0;
}

inline BYTE *ViewRow(const SurfaceView &view, LONG y) {
    std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * view.stride;
    return (view.layout & kLayoutBottomUp) ? view.scan0 - offset : view.scan0 + offset;
}

// Non-negative remainder, for pattern phases from coordinates that may be negative. A size of
// 0 or less (an operand without pixels, which views refuse) gives 0 rather than a division by
// zero.
inline LONG Wrap(LONG value, LONG size) {
    if (size <= 0)
        return 0;
    LONG r = value % size;
    return r < 0 ? r + size : r;
}

// value mod size, non-negative, for coordinates worked out in 64 bits; 0 for a size of 0 or less.
inline LONG WrapWide(LONGLONG value, LONG size) {
    if (size <= 0)
        return 0;
    LONGLONG r = value % size;
    return static_cast<LONG>(r < 0 ? r + size : r);
}

// (a + b) mod size with the sum taken in 64 bits so that no pair of coordinates overflows: the
// phase of a pattern from a brush origin and a band origin.
inline LONG WrapSum(LONG a, LONG b, LONG size) {
    return WrapWide(static_cast<LONGLONG>(a) + b, size);
}

// The surface a drawing call works on: a bitmap is itself, a device surface or device bitmap
// is the band; anything else is none.
SURFOBJ *ResolveSurface(const QVContext &context, SURFOBJ *surface);

// True when a compressed picture takes part, so the call belongs to GDI.
bool IsPicture(const SURFOBJ *surface);

// The translation for a call's source (or brush pattern), after clearing `identity`, which is
// returned (trivial for a direct-colour source) when the caller gave none; null when none can be
// chosen (a palette source without one). Drawing calls pass the context's identityXlate; brush
// realisation, which GDI may run in the middle of a drawing call, passes one of its own so the
// translation that call has already chosen for its source stays as it was.
XLATEOBJ *ChooseTranslation(XLATEOBJ &identity, const SURFOBJ *source, XLATEOBJ *callerXlate);

// Fills `storage` from a resolved surface; `rect` null means the whole surface. False, and the
// surface must not be drawn from or into, when it has no pixels (width or height 0 or less),
// when its rows are shorter than its pixels (|lDelta| below width x bits / 8, rounded up) or,
// where the surface gives the size of its bits (cjBits), the rows do not lie within them.
[[nodiscard]] bool BuildSurfaceView(const QVContext &context, const SURFOBJ &surface,
                                    XLATEOBJ *xlate, CLIPOBJ *clip, const RECTL *rect,
                                    ViewStorage &storage);

// Calls visit(context, rectangle) for each clip rectangle of the view, fetched in batches of
// 50 in the direction that suits the overlap code.
void ForEachClipRectangle(const SurfaceView &view, BYTE overlapCode,
                          void (*visit)(void *state, const RECTL &rectangle), void *state);

// Whether `surface` is the band and holds grey (not palette indices).
bool IsGreyBand(const QVContext &context, const SURFOBJ *surface);

// A GDI fall-back drawing call with its target, source and source translation filled in.
using GdiFallBack = std::function<BOOL(SURFOBJ *target, SURFOBJ *source, XLATEOBJ *xlate)>;

// Hands a call to GDI's fall-back. On the grey band GDI draws on a 32-bit colour picture of the
// band (the band as a source reads as colour too), and every pixel it changes within `reach`
// (the target rectangle, in either order) and the clip comes back as the grey of its colour;
// elsewhere the call goes to GDI as it is. FALSE when GDI fails or the picture cannot be made.
BOOL DrawThroughGdi(QVContext &context, SURFOBJ *target, const RECTL *reach, CLIPOBJ *clip,
                    SURFOBJ *source, XLATEOBJ *xlate, const GdiFallBack &draw);

// Grows the context's working memory to at least `bytes`; null when it cannot.
BYTE *Scratch(QVContext &context, SIZE_T bytes);

}  // namespace engine
