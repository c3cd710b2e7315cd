// Text output of laid-out glyphs: the opaque rectangle, the set bits of each glyph's 1-bit
// image at its position, and the extra rectangles (underline, strike-out), all written by plain
// copying of the brush's pixels: the mix is not applied.
#include <algorithm>
#include <cstring>
#include <vector>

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

// A glyph image placed on the band, cut to the drawing area: its top-left at (left, top), the
// part drawn [x0, x1) x [y0, y1).
struct PlacedGlyph {
    const GLYPHBITS *bits;
    SIZE_T rowBytes;
    LONGLONG left, top, x0, x1, y0, y1;
};

// One row of a placed glyph: each glyph byte is read once, a clear one skipped whole, and only
// its set bits visited.
// For each glyph byte, the band bytes its set bits cover among the eight pixels it stands for:
// 0xFF for a pixel whose bit is set, as 8 (grey band) or 24 (colour band) mask bytes.
template <LONG PixelBytes>
struct GlyphByteMasks {
    ULONGLONG words[256][PixelBytes];
    constexpr GlyphByteMasks() : words{} {
        for (int byte = 0; byte < 256; ++byte)
            for (int pixel = 0; pixel < 8; ++pixel)
                if (byte & (0x80 >> pixel))
                    for (int k = 0; k < PixelBytes; ++k) {
                        int at = pixel * PixelBytes + k;  // little-endian bytes of the words
                        words[byte][at / 8] |= 0xFFull << (8 * (at % 8));
                    }
    }
};
template <LONG PixelBytes>
constexpr GlyphByteMasks<PixelBytes> kGlyphByteMasks{};

// One row of a placed glyph: each glyph byte is read once and a clear one skipped. With a solid
// brush the eight pixels of a byte are written at once through its mask; pattern pixels, and
// bytes whose pixels reach past the band's row, are written bit by bit.
// A solid colour repeated over the mask words of eight pixels.
template <LONG PixelBytes>
struct SolidWords {
    ULONGLONG words[PixelBytes] = {};
    explicit SolidWords(const SurfaceView &brush) {
        if (brush.pixelClass != kPixelSolid)
            return;
        for (int at = 0; at < 8 * PixelBytes; ++at)
            words[at / 8] |= static_cast<ULONGLONG>(brush.scan0[at % PixelBytes]) << (8 * (at % 8));
    }
};

template <LONG PixelBytes>
void CopyGlyphRow(const TextJob &job, const PlacedGlyph &g, LONGLONG y, BYTE *rowStart,
                  const SolidWords<PixelBytes> &solidWords) {
    const SurfaceView &brush = *job.foreground;
    bool solid = brush.pixelClass == kPixelSolid;
    const GlyphByteMasks<PixelBytes> &masks = kGlyphByteMasks<PixelBytes>;
    const ULONGLONG *colour = solidWords.words;
    const BYTE *glyphRow = g.bits->aj + static_cast<SIZE_T>(y - g.top) * g.rowBytes;
    SIZE_T firstBit = static_cast<SIZE_T>(g.x0 - g.left),
           endBit = static_cast<SIZE_T>(g.x1 - g.left);
    for (SIZE_T byteIndex = firstBit >> 3; byteIndex <= (endBit - 1) >> 3; ++byteIndex) {
        unsigned byte = glyphRow[byteIndex];
        // Bits of this byte outside the area are dropped before any is visited.
        SIZE_T first = byteIndex << 3;
        if (first < firstBit)
            byte &= 0xFFu >> (firstBit - first);
        if (first + 8 > endBit)
            byte &= 0xFFu << (first + 8 - endBit);
        if (!byte)
            continue;
        LONGLONG x = g.left + static_cast<LONGLONG>(first);
        if (solid && x >= 0 && x + 8 <= job.target->width) {
            BYTE *d = rowStart + static_cast<SIZE_T>(x) * PixelBytes;
            for (int w = 0; w < PixelBytes; ++w) {
                ULONGLONG value;
                std::memcpy(&value, d + 8 * w, 8);
                value = (value & ~masks.words[byte][w]) | (colour[w] & masks.words[byte][w]);
                std::memcpy(d + 8 * w, &value, 8);
            }
            continue;
        }
        while (byte) {
            int offset = __builtin_clz(byte) - 24;  // the leftmost set bit
            byte &= ~(0x80u >> offset);
            LONGLONG px = x + offset;
            BYTE *d = rowStart + static_cast<SIZE_T>(px) * PixelBytes;
            const BYTE *value =
                solid ? brush.scan0
                      : BrushPixel(brush, static_cast<LONG>(px), static_cast<LONG>(y), PixelBytes);
            for (LONG k = 0; k < PixelBytes; ++k)
                d[k] = value[k];
        }
    }
}

void Place(const TextJob &job, const GLYPHPOS &position, const RECTL &area,
           std::vector<PlacedGlyph> &placed) {
    const GLYPHBITS *bits = GlyphBitsOf(job, position);
    if (!bits || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0)
        return;
    // In 64 bits: a position and an origin from GDI may each be near the limits.
    PlacedGlyph g;
    g.bits = bits;
    g.rowBytes = (static_cast<SIZE_T>(bits->sizlBitmap.cx) + 7) / 8;
    g.left = static_cast<LONGLONG>(position.ptl.x) + bits->ptlOrigin.x;
    g.top = static_cast<LONGLONG>(position.ptl.y) + bits->ptlOrigin.y;
    g.x0 = std::max<LONGLONG>(g.left, area.left);
    g.x1 = std::min<LONGLONG>(g.left + bits->sizlBitmap.cx, area.right);
    g.y0 = std::max<LONGLONG>(g.top, area.top);
    g.y1 = std::min<LONGLONG>(g.top + bits->sizlBitmap.cy, area.bottom);
    if (g.x0 < g.x1 && g.y0 < g.y1)
        placed.push_back(g);
}

// The glyphs are drawn row by row of the band across the whole string, so the band's memory is
// walked in order, not glyph by glyph down its rows.
template <LONG PixelBytes>
void DrawPlaced(const TextJob &job, const std::vector<PlacedGlyph> &placed) {
    LONGLONG top = placed[0].y0, bottom = placed[0].y1;
    LONGLONG left = placed[0].x0, right = placed[0].x1;
    for (const PlacedGlyph &g : placed) {
        top = std::min(top, g.y0);
        bottom = std::max(bottom, g.y1);
        left = std::min(left, g.x0);
        right = std::max(right, g.x1);
    }
    // The band rows a string covers are far apart in memory and touched sparsely, so the
    // processor does not fetch them ahead by itself: rows a few ahead are asked for.
    SolidWords<PixelBytes> solidWords(*job.foreground);
    constexpr LONGLONG kRowsAhead = 4;
    SIZE_T spanStart = static_cast<SIZE_T>(left) * PixelBytes;
    SIZE_T spanEnd = static_cast<SIZE_T>(right) * PixelBytes;
    for (LONGLONG y = top; y < bottom; ++y) {
        BYTE *rowStart = ViewRow(*job.target, static_cast<LONG>(y));
        if (y + kRowsAhead < bottom) {
            const BYTE *ahead = ViewRow(*job.target, static_cast<LONG>(y + kRowsAhead));
            for (SIZE_T offset = spanStart; offset < spanEnd; offset += 64)
                __builtin_prefetch(ahead + offset, 1);
        }
        for (const PlacedGlyph &g : placed)
            if (y >= g.y0 && y < g.y1)
                CopyGlyphRow<PixelBytes>(job, g, y, rowStart, solidWords);
    }
}

void DrawGlyphs(const TextJob &job, const RECTL &area) {
    std::vector<PlacedGlyph> placed;
    STROBJ &string = *job.string;
    if (string.pgp) {
        placed.reserve(string.cGlyphs);
        for (ULONG i = 0; i < string.cGlyphs; ++i)
            Place(job, string.pgp[i], area, placed);
    } else {
        STROBJ_vEnumStart(&string);
        BOOL more = TRUE;
        while (more) {
            ULONG count = 0;
            GLYPHPOS *positions = nullptr;
            more = STROBJ_bEnum(&string, &count, &positions);
            for (ULONG i = 0; positions && i < count; ++i)
                Place(job, positions[i], area, placed);
        }
    }
    if (placed.empty())
        return;
    if (job.pixelBytes == 1)
        DrawPlaced<1>(job, placed);
    else
        DrawPlaced<3>(job, placed);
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
