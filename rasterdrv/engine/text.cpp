// Text output of laid-out glyphs: the opaque rectangle, the set bits of each glyph's 1-bit
// image at its position, and the extra rectangles (underline, strike-out), all written by plain
// copying of the brush's pixels: the mix is not applied.
#include <algorithm>
#include <cstring>

#include "brush.h"

namespace engine {
namespace {

struct TextJob {
    const SurfaceView *target;
    LONG pixelBytes;
    STROBJ *string;
    FONTOBJ *font;
    const RECTL *opaqueRect;
    const RECTL *extraRects;
    const SurfaceView *foreground;
    const SurfaceView *opaque;
};

RECTL Cut(const RECTL &a, const RECTL &b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECTL &r) {
    return r.left >= r.right || r.top >= r.bottom;
}

RECTL RaiseNegatives(RECTL r) {
    return {std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::max<LONG>(r.right, 0),
            std::max<LONG>(r.bottom, 0)};
}

BYTE *PixelAt(const TextJob &job, LONG x, LONG y) {
    return ViewRow(*job.target, y) + static_cast<SIZE_T>(x) * job.pixelBytes;
}

// The brush's pixel for a device pixel: a solid colour everywhere, a pattern placed by the
// brush's phase on the page (the same place as the opaque fill's).
const BYTE *BrushPixel(const SurfaceView &brush, LONG x, LONG y, LONG pixelBytes) {
    if (brush.pixelClass == kPixelSolid)
        return brush.scan0;
    LONG column = WrapSum(x, brush.rect.left, brush.width);
    LONG row = WrapSum(y, brush.rect.top, brush.height);
    return ViewRow(brush, row) + static_cast<SIZE_T>(column) * pixelBytes;
}

// A solid area is one computed row and copies of it; a pattern area is copied pixel by pixel.
void FillArea(const TextJob &job, const SurfaceView &brush, const RECTL &area) {
    if (IsEmpty(area))
        return;
    SIZE_T bytes = static_cast<SIZE_T>(area.right - area.left) * job.pixelBytes;
    if (brush.pixelClass == kPixelSolid) {
        BYTE *first = PixelAt(job, area.left, area.top);
        for (LONG x = 0; x < area.right - area.left; ++x)
            std::memcpy(first + static_cast<SIZE_T>(x) * job.pixelBytes, brush.scan0,
                        job.pixelBytes);
        for (LONG y = area.top + 1; y < area.bottom; ++y)
            std::memcpy(PixelAt(job, area.left, y), first, bytes);
        return;
    }
    for (LONG y = area.top; y < area.bottom; ++y) {
        BYTE *d = PixelAt(job, area.left, y);
        for (LONG x = area.left; x < area.right; ++x, d += job.pixelBytes)
            std::memcpy(d, BrushPixel(brush, x, y, job.pixelBytes), job.pixelBytes);
    }
}

const GLYPHBITS *GlyphBitsOf(const TextJob &job, const GLYPHPOS &position) {
    PVOID data = nullptr;
    HGLYPH glyph = position.hg;
    if (FONTOBJ_cGetGlyphs(job.font, FO_GLYPHBITS, 1, &glyph, &data) == 1 && data)
        return static_cast<GLYPHDEF *>(data)->pgb;
    // A font the engine services do not know: the string carries the images itself.
    return position.pgdf ? position.pgdf->pgb : nullptr;
}

void DrawGlyph(const TextJob &job, const GLYPHPOS &position, const RECTL &area) {
    const GLYPHBITS *bits = GlyphBitsOf(job, position);
    if (!bits || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0)
        return;
    // In 64 bits: a position and an origin from GDI may each be near the limits.
    LONGLONG left = static_cast<LONGLONG>(position.ptl.x) + bits->ptlOrigin.x;
    LONGLONG top = static_cast<LONGLONG>(position.ptl.y) + bits->ptlOrigin.y;
    LONGLONG x0 = std::max<LONGLONG>(left, area.left);
    LONGLONG x1 = std::min<LONGLONG>(left + bits->sizlBitmap.cx, area.right);
    LONGLONG y0 = std::max<LONGLONG>(top, area.top);
    LONGLONG y1 = std::min<LONGLONG>(top + bits->sizlBitmap.cy, area.bottom);
    SIZE_T rowBytes = (static_cast<SIZE_T>(bits->sizlBitmap.cx) + 7) / 8;
    for (LONGLONG y = y0; y < y1; ++y) {
        const BYTE *glyphRow = bits->aj + static_cast<SIZE_T>(y - top) * rowBytes;
        SIZE_T gx = static_cast<SIZE_T>(x0 - left);
        const BYTE *glyphByte = glyphRow + (gx >> 3);
        BYTE bit = static_cast<BYTE>(0x80 >> (gx & 7));
        BYTE *d = PixelAt(job, static_cast<LONG>(x0), static_cast<LONG>(y));
        for (LONGLONG x = x0; x < x1; ++x, d += job.pixelBytes) {
            if (*glyphByte & bit)
                std::memcpy(d,
                            BrushPixel(*job.foreground, static_cast<LONG>(x), static_cast<LONG>(y),
                                       job.pixelBytes),
                            job.pixelBytes);
            bit >>= 1;
            if (!bit) {
                bit = 0x80;
                ++glyphByte;
            }
        }
    }
}

void DrawGlyphs(const TextJob &job, const RECTL &area) {
    STROBJ &string = *job.string;
    if (string.pgp) {
        for (ULONG i = 0; i < string.cGlyphs; ++i)
            DrawGlyph(job, string.pgp[i], area);
        return;
    }
    STROBJ_vEnumStart(&string);
    BOOL more = TRUE;
    while (more) {
        ULONG count = 0;
        GLYPHPOS *positions = nullptr;
        more = STROBJ_bEnum(&string, &count, &positions);
        for (ULONG i = 0; positions && i < count; ++i)
            DrawGlyph(job, positions[i], area);
    }
}

void DrawClipRectangle(void *state, const RECTL &clipRectangle) {
    const TextJob &job = *static_cast<const TextJob *>(state);
    RECTL clipped = RaiseNegatives(Cut(job.target->rect, clipRectangle));
    RECTL area = job.opaqueRect ? RaiseNegatives(Cut(clipped, *job.opaqueRect)) : clipped;
    if (IsEmpty(area))
        return;
    if (job.opaqueRect && job.opaque)
        FillArea(job, *job.opaque, area);
    DrawGlyphs(job, area);
    // The list ends with a rectangle whose coordinates are all 0.
    for (const RECTL *r = job.extraRects; r && (r->left || r->top || r->right || r->bottom); ++r)
        FillArea(job, *job.foreground, RaiseNegatives(Cut(*r, clipped)));
}

LONG TargetPixelBytes(const PixelFormat &format) {
    if (format.planes == 1 && format.bitsPerPixel == 8 && format.channels == 1)
        return 1;
    if (format.planes == 1 && format.bitsPerPixel == 24)
        return 3;
    return 0;
}

}  // namespace
}  // namespace engine

extern "C" BOOL QVDrvTextOut(QVContext *context, SURFOBJ *target, STROBJ *string, FONTOBJ *font,
                             CLIPOBJ *clip, RECTL *prclExtra, RECTL *prclOpaque,
                             BRUSHOBJ *foreBrush, BRUSHOBJ *opaqueBrush, POINTL *pptlOrg, MIX mix) {
    using namespace engine;
    if (!context)
        return FALSE;
    SURFOBJ *t = ResolveSurface(*context, target);
    // An opaque brush is needed only for an opaque rectangle.
    if (!t || !string || !font || !foreBrush || (prclOpaque && !opaqueBrush))
        return TRUE;
    if (IsPicture(t))
        return EngTextOut(t, string, font, clip, prclExtra, prclOpaque, foreBrush, opaqueBrush,
                          pptlOrg, mix);
    ChooseTranslation(context->identityXlate, nullptr, nullptr);
    ViewStorage targetView;
    if (!BuildSurfaceView(*context, *t, nullptr, clip, nullptr, targetView))
        return FALSE;
    TextJob job{};
    job.target = &targetView.view;
    job.pixelBytes = TargetPixelBytes(targetView.format);
    if (job.pixelBytes == 0)
        return TRUE;  // no pixel writer for this depth
    job.string = string;
    job.font = font;
    job.opaqueRect = prclOpaque;
    job.extraRects = prclExtra;
    ViewStorage foregroundView, opaqueView;
    BYTE foregroundPixels[4], opaquePixels[4];
    job.foreground = PatternForCall(*context, foreBrush, targetView.view, pptlOrg, foregroundView,
                                    foregroundPixels);
    if (!job.foreground)
        return FALSE;
    if (prclOpaque) {
        job.opaque = PatternForCall(*context, opaqueBrush, targetView.view, pptlOrg, opaqueView,
                                    opaquePixels);
        if (!job.opaque)
            return FALSE;
    }
    if ((job.foreground->pixelClass != kPixelSolid &&
         job.foreground->format->bitsPerPixel / 8 != job.pixelBytes) ||
        (job.opaque && job.opaque->pixelClass != kPixelSolid &&
         job.opaque->format->bitsPerPixel / 8 != job.pixelBytes))
        return FALSE;
    ForEachClipRectangle(targetView.view, 0, DrawClipRectangle, &job);
    context->lastError = 0;
    return TRUE;
}
