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
        // The first row from one pixel, the copied part doubling each time.
        BYTE *first = PixelAt(job, area.left, area.top);
        std::memcpy(first, brush.scan0, job.pixelBytes);
        for (SIZE_T done = job.pixelBytes; done < bytes;) {
            SIZE_T step = std::min(done, bytes - done);
            std::memcpy(first + done, first, step);
            done += step;
        }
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

// The glyph images a call has asked the font for. A line of text repeats few distinct glyphs,
// and an image the font hands out stays where it is while the call lasts, so each distinct
// glyph is asked for once a call. A glyph the font does not know is remembered as such.
class GlyphLookup {
  public:
    explicit GlyphLookup(FONTOBJ *font) : font_(font) {}
    const GLYPHBITS *BitsOf(const GLYPHPOS &position) {
        Entry &entry = entries_[position.hg % kEntries];
        if (!entry.filled || entry.glyph != position.hg) {
            PVOID data = nullptr;
            HGLYPH glyph = position.hg;
            entry.filled = true;
            entry.glyph = position.hg;
            entry.bits = FONTOBJ_cGetGlyphs(font_, FO_GLYPHBITS, 1, &glyph, &data) == 1 && data
                             ? static_cast<GLYPHDEF *>(data)->pgb
                             : nullptr;
        }
        if (entry.bits)
            return entry.bits;
        // A font the engine services do not know: the string carries the images itself.
        return position.pgdf ? position.pgdf->pgb : nullptr;
    }

  private:
    static constexpr size_t kEntries = 128;
    struct Entry {
        bool filled = false;
        HGLYPH glyph = 0;
        const GLYPHBITS *bits = nullptr;
    };
    FONTOBJ *font_;
    Entry entries_[kEntries];
};

// A glyph image placed on the band, cut to the drawing area: its top-left at (left, top), the
// part drawn [x0, x1) x [y0, y1). The glyph bytes of a row that hold drawn pixels are
// [firstByte, endByte); the masks keep the drawn bits of the first and the last of them.
struct PlacedGlyph {
    const GLYPHBITS *bits;
    SIZE_T rowBytes;
    LONGLONG left, top, x0, x1, y0, y1;
    SIZE_T firstByte, endByte;
    unsigned firstMask, lastMask;
    bool wholeBytesInBand;  // every pixel of those bytes lies inside the band's row
};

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

// The eight pixels at d whose bits are set in the glyph byte take the solid colour at once.
template <LONG PixelBytes>
inline void WriteSolidByte(BYTE *d, unsigned byte, const SolidWords<PixelBytes> &colour) {
    const ULONGLONG *mask = kGlyphByteMasks<PixelBytes>.words[byte];
    for (int w = 0; w < PixelBytes; ++w) {
        ULONGLONG value;
        std::memcpy(&value, d + 8 * w, 8);
        value = (value & ~mask[w]) | (colour.words[w] & mask[w]);
        std::memcpy(d + 8 * w, &value, 8);
    }
}

// One row of a placed glyph, the plain way: each glyph byte is read once and a clear one
// skipped. With a solid brush the eight pixels of a byte are written at once through its mask;
// pattern pixels, and bytes whose pixels reach past the band's row, are written bit by bit.
template <LONG PixelBytes>
void CopyGlyphRow(const TextJob &job, const PlacedGlyph &g, LONGLONG y, BYTE *rowStart,
                  const SolidWords<PixelBytes> &solidWords) {
    const SurfaceView &brush = *job.foreground;
    bool solid = brush.pixelClass == kPixelSolid;
    const BYTE *glyphRow = g.bits->aj + static_cast<SIZE_T>(y - g.top) * g.rowBytes;
    for (SIZE_T byteIndex = g.firstByte; byteIndex < g.endByte; ++byteIndex) {
        unsigned byte = glyphRow[byteIndex];
        // Bits of this byte outside the area are dropped before any is visited.
        if (byteIndex == g.firstByte)
            byte &= g.firstMask;
        if (byteIndex + 1 == g.endByte)
            byte &= g.lastMask;
        if (!byte)
            continue;
        LONGLONG x = g.left + static_cast<LONGLONG>(byteIndex << 3);
        if (solid && x >= 0 && x + 8 <= job.target->width) {
            WriteSolidByte<PixelBytes>(rowStart + static_cast<SIZE_T>(x) * PixelBytes, byte,
                                       solidWords);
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

void Place(GlyphLookup &lookup, const GLYPHPOS &position, const RECTL &area, LONG bandWidth,
           std::vector<PlacedGlyph> &placed) {
    const GLYPHBITS *bits = lookup.BitsOf(position);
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
    if (g.x0 >= g.x1 || g.y0 >= g.y1)
        return;
    SIZE_T firstBit = static_cast<SIZE_T>(g.x0 - g.left),
           endBit = static_cast<SIZE_T>(g.x1 - g.left);
    g.firstByte = firstBit >> 3;
    g.endByte = ((endBit - 1) >> 3) + 1;
    g.firstMask = 0xFFu >> (firstBit & 7);
    g.lastMask = (0xFFu << ((g.endByte << 3) - endBit)) & 0xFFu;
    LONGLONG firstX = g.left + static_cast<LONGLONG>(g.firstByte << 3);
    LONGLONG endX = g.left + static_cast<LONGLONG>(g.endByte << 3);
    g.wholeBytesInBand = firstX >= 0 && endX <= bandWidth;
    placed.push_back(g);
}

// From a row of the target to the row below it in memory.
std::ptrdiff_t RowStep(const SurfaceView &target) {
    return (target.layout & kLayoutBottomUp) ? -std::ptrdiff_t{target.stride} : target.stride;
}

// The band lines a glyph drawn later will write, asked for ahead of time: the rows of a line of
// text lie a band row apart in memory and each is touched briefly, so the processor does not
// fetch them by itself. Row by row, so that the requests spread over the drawing of the glyph
// before; the first and the last byte of each row, which lie in different band lines when the
// glyph crosses one.
template <LONG PixelBytes>
struct GlyphAhead {
    GlyphAhead(const SurfaceView &target, const PlacedGlyph *glyph, std::ptrdiff_t rowStep)
        : rowStep_(rowStep) {
        if (!glyph)
            return;
        const SIZE_T first =
            static_cast<SIZE_T>(glyph->left + static_cast<LONGLONG>(glyph->firstByte << 3));
        const SIZE_T end =
            static_cast<SIZE_T>(glyph->left + static_cast<LONGLONG>(glyph->endByte << 3));
        row_ = ViewRow(target, static_cast<LONG>(glyph->y0)) + first * PixelBytes;
        lastOffset_ = (end - first) * PixelBytes - 1;
        rows_ = glyph->y1 - glyph->y0;
    }
    // The next row's lines; nothing once every row is asked for.
    void Next() {
        if (rows_ <= 0)
            return;
        __builtin_prefetch(row_, 1);
        __builtin_prefetch(row_ + lastOffset_, 1);
        row_ += rowStep_;
        --rows_;
    }
    void Rest() {
        while (rows_ > 0)
            Next();
    }

  private:
    const BYTE *row_ = nullptr;
    std::ptrdiff_t rowStep_;
    SIZE_T lastOffset_ = 0;
    LONGLONG rows_ = 0;
};

// A glyph inside the band with a solid brush, drawn whole: its rows one after the other while
// the band lines they share with the glyph before are still at hand, and the lines of a glyph
// drawn later asked for meanwhile. Every glyph byte of the drawn part goes through its mask, a
// clear one too (its mask keeps the band as it is): text has clear bytes in no order a branch
// could guess.
template <LONG PixelBytes>
void DrawSolidGlyph(const TextJob &job, const PlacedGlyph &g, const PlacedGlyph *later,
                    const SolidWords<PixelBytes> &solidWords) {
    const SurfaceView &target = *job.target;
    const std::ptrdiff_t rowStep = RowStep(target);
    GlyphAhead<PixelBytes> ahead(target, later, rowStep);
    const BYTE *glyphRow =
        g.bits->aj + static_cast<SIZE_T>(g.y0 - g.top) * g.rowBytes + g.firstByte;
    const SIZE_T last = g.endByte - g.firstByte - 1;
    const SIZE_T left = static_cast<SIZE_T>(g.left + static_cast<LONGLONG>(g.firstByte << 3));
    BYTE *d = ViewRow(target, static_cast<LONG>(g.y0)) + left * PixelBytes;
    for (LONGLONG y = g.y0; y < g.y1; ++y, glyphRow += g.rowBytes, d += rowStep) {
        ahead.Next();
        if (last == 0) {
            WriteSolidByte<PixelBytes>(d, glyphRow[0] & g.firstMask & g.lastMask, solidWords);
            continue;
        }
        WriteSolidByte<PixelBytes>(d, glyphRow[0] & g.firstMask, solidWords);
        for (SIZE_T i = 1; i < last; ++i)
            WriteSolidByte<PixelBytes>(d + i * 8 * PixelBytes, glyphRow[i], solidWords);
        WriteSolidByte<PixelBytes>(d + last * 8 * PixelBytes, glyphRow[last] & g.lastMask,
                                   solidWords);
    }
    ahead.Rest();
}

// How far ahead the band lines of glyphs are asked for: far enough for memory to answer while
// the glyphs between are drawn. The first glyphs' own lines are asked for before drawing starts.
constexpr size_t kGlyphsAhead = 2;

// The pixels of text take the brush's pixel at their place whatever else is drawn, so glyphs may
// be drawn in any order. Solid glyphs inside the band go whole, the common case; the others
// (a pattern brush, a glyph reaching past the band's row) row by row of the band across the
// string, so the band's memory is walked in order, not glyph by glyph down its rows.

template <LONG PixelBytes>
void DrawPlaced(const TextJob &job, const std::vector<PlacedGlyph> &placed) {
    SolidWords<PixelBytes> solidWords(*job.foreground);
    bool solid = job.foreground->pixelClass == kPixelSolid;
    auto drawnWhole = [&](const PlacedGlyph &g) { return solid && g.wholeBytesInBand; };
    const std::ptrdiff_t rowStep = RowStep(*job.target);
    for (size_t i = 0; i < kGlyphsAhead && i < placed.size(); ++i)
        if (drawnWhole(placed[i]))
            GlyphAhead<PixelBytes>(*job.target, &placed[i], rowStep).Rest();
    bool rowByRow = false;
    LONGLONG top = 0, bottom = 0, left = 0, right = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        const PlacedGlyph &g = placed[i];
        if (drawnWhole(g)) {
            const size_t at = i + kGlyphsAhead;
            const PlacedGlyph *later =
                at < placed.size() && drawnWhole(placed[at]) ? &placed[at] : nullptr;
            DrawSolidGlyph<PixelBytes>(job, g, later, solidWords);
            continue;
        }
        top = rowByRow ? std::min(top, g.y0) : g.y0;
        bottom = rowByRow ? std::max(bottom, g.y1) : g.y1;
        left = rowByRow ? std::min(left, g.x0) : g.x0;
        right = rowByRow ? std::max(right, g.x1) : g.x1;
        rowByRow = true;
    }
    if (!rowByRow)
        return;
    // The band rows a string covers are far apart in memory and touched sparsely, so the
    // processor does not fetch them ahead by itself: rows a few ahead are asked for.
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
            if (y >= g.y0 && y < g.y1 && !drawnWhole(g))
                CopyGlyphRow<PixelBytes>(job, g, y, rowStart, solidWords);
    }
}

void DrawGlyphs(const TextJob &job, const RECTL &area) {
    std::vector<PlacedGlyph> placed;
    GlyphLookup lookup(job.font);
    STROBJ &string = *job.string;
    if (string.pgp) {
        placed.reserve(string.cGlyphs);
        for (ULONG i = 0; i < string.cGlyphs; ++i)
            Place(lookup, string.pgp[i], area, job.target->width, placed);
    } else {
        STROBJ_vEnumStart(&string);
        BOOL more = TRUE;
        while (more) {
            ULONG count = 0;
            GLYPHPOS *positions = nullptr;
            more = STROBJ_bEnum(&string, &count, &positions);
            for (ULONG i = 0; positions && i < count; ++i)
                Place(lookup, positions[i], area, job.target->width, placed);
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
    job.pixelBytes = TargetBytesPerPixel(targetView.format);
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
