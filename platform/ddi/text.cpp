// EngTextOut: the opaque rectangle in the opaque brush, then the set bits of the glyph images at
// their positions and the extra rectangles (underline, strike-out) in the foreground brush,
// each as a region painted like a fill.
#include <algorithm>

#include "ddi/geometry.h"

namespace platform::ddi {
namespace {

// The mix text is drawn with: its foreground half in both halves, since a glyph has no
// background pixels of its own (the opaque rectangle is the background).
MIX ForegroundMix(MIX mix) {
    return (mix & 0xFF) | (mix & 0xFF) << 8;
}
constexpr MIX kCopyPen = R2_COPYPEN | R2_COPYPEN << 8;

RECTL Cut(const RECTL &a, const RECTL &b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

void AddRectangle(const RECTL &r, RegionBuilder &region) {
    if (r.left >= r.right)
        return;
    for (LONG y = r.top; y < r.bottom; ++y)
        region.Add(y, r.left, r.right);
}

// The set bits of a glyph image placed at a position, within the bounds, as spans.
void AddGlyph(const GLYPHBITS *bits, POINTL position, const RECTL &bounds, RegionBuilder &region) {
    if (!bits || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0)
        return;
    LONGLONG left = static_cast<LONGLONG>(position.x) + bits->ptlOrigin.x;
    LONGLONG top = static_cast<LONGLONG>(position.y) + bits->ptlOrigin.y;
    LONGLONG x0 = std::max<LONGLONG>(left, bounds.left);
    LONGLONG x1 = std::min<LONGLONG>(left + bits->sizlBitmap.cx, bounds.right);
    LONGLONG y0 = std::max<LONGLONG>(top, bounds.top);
    LONGLONG y1 = std::min<LONGLONG>(top + bits->sizlBitmap.cy, bounds.bottom);
    size_t rowBytes = (static_cast<size_t>(bits->sizlBitmap.cx) + 7) / 8;
    for (LONGLONG y = y0; y < y1; ++y) {
        const BYTE *row = bits->aj + static_cast<size_t>(y - top) * rowBytes;
        LONGLONG runStart = -1;
        for (LONGLONG x = x0; x <= x1; ++x) {
            bool set = false;
            if (x < x1) {
                size_t gx = static_cast<size_t>(x - left);
                set = (row[gx >> 3] & (0x80 >> (gx & 7))) != 0;
            }
            if (set && runStart < 0)
                runStart = x;
            if (!set && runStart >= 0) {
                region.Add(static_cast<LONG>(y), static_cast<LONG>(runStart), static_cast<LONG>(x));
                runStart = -1;
            }
        }
    }
}

const GLYPHBITS *GlyphBitsOf(FONTOBJ *font, GLYPHPOS &position) {
    if (font) {
        PVOID data = nullptr;
        HGLYPH glyph = position.hg;
        if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &glyph, &data) == 1 && data)
            return static_cast<GLYPHDEF *>(data)->pgb;
    }
    return position.pgdf ? position.pgdf->pgb : nullptr;
}

}  // namespace
}  // namespace platform::ddi

extern "C" {

PLATFORM_API BOOL EngTextOut(SURFOBJ *target, STROBJ *string, FONTOBJ *font, CLIPOBJ *clip,
                             RECTL *extraRects, RECTL *opaqueRect, BRUSHOBJ *foreBrush,
                             BRUSHOBJ *opaqueBrush, POINTL *brushOrigin, MIX mix) {
    using namespace platform::ddi;
    if (!target || !string)
        return FALSE;
    RECTL bounds;
    if (!DrawableBounds(*target, clip, bounds))
        return TRUE;
    BOOL result = TRUE;
    if (opaqueRect && opaqueBrush) {
        RegionBuilder background;
        AddRectangle(Cut(*opaqueRect, bounds), background);
        result = PaintRegion(target, background.Finish(), clip, opaqueBrush, brushOrigin, kCopyPen);
    }
    if (!foreBrush)
        return result;
    RegionBuilder foreground;
    GLYPHPOS *positions = string->pgp;
    ULONG count = string->cGlyphs;
    BOOL more = FALSE;
    if (!positions) {
        STROBJ_vEnumStart(string);
        more = STROBJ_bEnum(string, &count, &positions);
    }
    for (;;) {
        for (ULONG i = 0; positions && i < count; ++i)
            AddGlyph(GlyphBitsOf(font, positions[i]), positions[i].ptl, bounds, foreground);
        if (!more)
            break;
        more = STROBJ_bEnum(string, &count, &positions);
    }
    // The list of extra rectangles ends with one whose coordinates are all 0.
    for (RECTL *r = extraRects; r && (r->left || r->top || r->right || r->bottom); ++r)
        AddRectangle(Cut(*r, bounds), foreground);
    BOOL drawn =
        PaintRegion(target, foreground.Finish(), clip, foreBrush, brushOrigin, ForegroundMix(mix));
    return result && drawn ? TRUE : FALSE;
}

}  // extern "C"
