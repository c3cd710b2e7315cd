// EngTextOut: the opaque rectangle in the opaque brush, then the set bits of the glyph images at
// their positions and the extra rectangles (underline, strike-out) in the foreground brush.
//
// GDI paints each part as a region, like a fill, so a surface that hooks DrvPaint draws text
// with its own kernels. On a bitmap GDI draws itself the common text needs no region: with a
// solid brush and a mix whose result does not depend on the pixel beneath (copy, inverted copy,
// black, white), every pixel of a part takes one value, so the glyph bits are written straight
// into the target's rows, whole glyph bytes at a time. A pixel two glyphs share is then written
// twice with the same value, and the result is the region's, pixel for pixel. Other mixes
// (XOR must change a shared pixel once) and pattern brushes keep the region.
#include <algorithm>
#include <cstring>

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

bool IsEmpty(const RECTL &r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// A glyph image at its place on the target: its top-left pixel at (left, top), in 64 bits since
// a position and an origin from GDI may each be near the limits.
struct PlacedGlyph {
    const GLYPHBITS *bits;
    LONGLONG left, top;
};

// The part of a placed glyph inside a rectangle: pixels [x0, x1) x [y0, y1). The glyph bytes of
// a row that hold them are [firstByte, endByte); the masks keep the inside bits of the first and
// the last of those bytes.
struct GlyphCut {
    LONGLONG x0, x1, y0, y1;
    size_t rowBytes, firstByte, endByte;
    unsigned firstMask, lastMask;
};

bool CutGlyph(const PlacedGlyph &glyph, const RECTL &r, GlyphCut &cut) {
    const SIZEL size = glyph.bits->sizlBitmap;
    cut.x0 = std::max<LONGLONG>(glyph.left, r.left);
    cut.x1 = std::min<LONGLONG>(glyph.left + size.cx, r.right);
    cut.y0 = std::max<LONGLONG>(glyph.top, r.top);
    cut.y1 = std::min<LONGLONG>(glyph.top + size.cy, r.bottom);
    if (cut.x0 >= cut.x1 || cut.y0 >= cut.y1)
        return false;
    cut.rowBytes = (static_cast<size_t>(size.cx) + 7) / 8;
    const size_t firstBit = static_cast<size_t>(cut.x0 - glyph.left);
    const size_t endBit = static_cast<size_t>(cut.x1 - glyph.left);
    cut.firstByte = firstBit >> 3;
    cut.endByte = ((endBit - 1) >> 3) + 1;
    cut.firstMask = 0xFFu >> (firstBit & 7);
    cut.lastMask = (0xFFu << ((cut.endByte << 3) - endBit)) & 0xFFu;
    return true;
}

// The inside bits of one glyph row's byte: bit 0x80 stands for the byte's leftmost pixel.
unsigned InsideBits(const BYTE *glyphRow, const GlyphCut &cut, size_t byteIndex) {
    unsigned byte = glyphRow[byteIndex];
    if (byteIndex == cut.firstByte)
        byte &= cut.firstMask;
    if (byteIndex + 1 == cut.endByte)
        byte &= cut.lastMask;
    return byte;
}

// Every glyph of the string with an image, in the order GDI hands them out.
std::vector<PlacedGlyph> PlaceGlyphs(STROBJ &string, FONTOBJ *font) {
    std::vector<PlacedGlyph> placed;
    auto place = [&](GLYPHPOS &position) {
        const GLYPHBITS *bits = nullptr;
        if (font) {
            PVOID data = nullptr;
            HGLYPH glyph = position.hg;
            if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &glyph, &data) == 1 && data)
                bits = static_cast<GLYPHDEF *>(data)->pgb;
        }
        if (!bits && position.pgdf)
            bits = position.pgdf->pgb;
        if (bits && bits->sizlBitmap.cx > 0 && bits->sizlBitmap.cy > 0)
            placed.push_back({bits, static_cast<LONGLONG>(position.ptl.x) + bits->ptlOrigin.x,
                              static_cast<LONGLONG>(position.ptl.y) + bits->ptlOrigin.y});
    };
    GLYPHPOS *positions = string.pgp;
    ULONG count = string.cGlyphs;
    BOOL more = FALSE;
    if (!positions) {
        STROBJ_vEnumStart(&string);
        more = STROBJ_bEnum(&string, &count, &positions);
    } else {
        placed.reserve(count);
    }
    for (;;) {
        for (ULONG i = 0; positions && i < count; ++i)
            place(positions[i]);
        if (!more)
            break;
        more = STROBJ_bEnum(&string, &count, &positions);
    }
    return placed;
}

// ---- The region of a part, for the driver's DrvPaint or a mix that reads the target

void AddRectangle(const RECTL &r, RegionBuilder &region) {
    if (r.left >= r.right)
        return;
    for (LONG y = r.top; y < r.bottom; ++y)
        region.Add(y, r.left, r.right);
}

// The set bits of a glyph image within the bounds, as spans.
void AddGlyph(const PlacedGlyph &glyph, const RECTL &bounds, RegionBuilder &region) {
    GlyphCut cut;
    if (!CutGlyph(glyph, bounds, cut))
        return;
    for (LONGLONG y = cut.y0; y < cut.y1; ++y) {
        const BYTE *row = glyph.bits->aj + static_cast<size_t>(y - glyph.top) * cut.rowBytes;
        LONGLONG runStart = -1;
        for (LONGLONG x = cut.x0; x <= cut.x1; ++x) {
            bool set = false;
            if (x < cut.x1) {
                size_t gx = static_cast<size_t>(x - glyph.left);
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

// ---- Direct drawing

// The value a mix writes with a solid colour when the value does not depend on the target's
// pixel. A binary raster operation R2_* minus one is its truth table, bit (2 p + d) the result
// for pen bit p and target bit d.
bool ValueIgnoringTarget(MIX mix, ULONG colour, ULONG &value) {
    const unsigned table = ((mix & 15) + 15) & 15;
    const bool penSet = (table >> 3) & 1, penClear = (table >> 1) & 1;
    if (penSet != ((table >> 2) & 1) || penClear != (table & 1))
        return false;
    value = (penSet ? colour : 0) | (penClear ? ~colour : 0);
    return true;
}

// Whether GDI hands the regions of this surface to its device's DrvPaint.
bool PaintsThroughDriver(const SURFOBJ &target) {
    const SurfaceObject *surface = FindSurface(&target);
    PFN_PlatformDrvPaint paint = nullptr;
    return surface && (surface->hooks & HOOK_PAINT) && FindDevice(target.hdev, nullptr, &paint) &&
           paint;
}

// Writes one pixel value into rows of the target, as EngBitBlt's pixel writer would: the value
// cut to the format's bits.
class PixelWriter {
  public:
    PixelWriter(const PixelAccess &access, ULONG value)
        : access_(access), bitsPerPixel_(access.bitsPerPixel), value_(value) {}

    // Pixels [x0, x1) of a row.
    void Span(BYTE *row, LONG x0, LONG x1) const {
        switch (bitsPerPixel_) {
            case 1: {
                const BYTE fill = (value_ & 1) ? 0xFF : 0x00;
                for (LONG x = x0; x < x1;) {
                    const LONG inByte = std::min<LONG>(8 - (x & 7), x1 - x);
                    const BYTE mask =
                        static_cast<BYTE>(((0xFFu << (8 - inByte)) & 0xFF) >> (x & 7));
                    BYTE &byte = row[x >> 3];
                    byte = static_cast<BYTE>((byte & ~mask) | (fill & mask));
                    x += inByte;
                }
                return;
            }
            case 8:
                std::memset(row + x0, static_cast<BYTE>(value_), static_cast<size_t>(x1 - x0));
                return;
            case 16:
            case 24:
            case 32: {
                const size_t bytes = bitsPerPixel_ / 8;
                const BYTE pixel[4] = {static_cast<BYTE>(value_), static_cast<BYTE>(value_ >> 8),
                                       static_cast<BYTE>(value_ >> 16),
                                       static_cast<BYTE>(value_ >> 24)};
                BYTE *d = row + static_cast<size_t>(x0) * bytes;
                for (LONG x = x0; x < x1; ++x, d += bytes)
                    std::memcpy(d, pixel, bytes);
                return;
            }
            default:
                for (LONG x = x0; x < x1; ++x)
                    access_.write(row, x, value_);
        }
    }

    // The pixels of the set bits of a glyph byte that stands for pixels x .. x + 7; every set
    // bit lies inside the row. A 1-bit target takes the byte shifted into its two bytes.
    void GlyphByte(BYTE *row, LONG x, unsigned byte) const {
        if (bitsPerPixel_ == 1) {
            // The byte of pixel x, and the next one; the first lies before the row for x < 0,
            // where the inside bits leave it nothing.
            const LONG at = x >> 3;
            const unsigned shift = static_cast<unsigned>(x) & 7;
            const unsigned high = byte >> shift, low = (byte << (8 - shift)) & 0xFF;
            const bool set = value_ & 1;
            if (high)
                row[at] = static_cast<BYTE>(set ? row[at] | high : row[at] & ~high);
            if (low)
                row[at + 1] = static_cast<BYTE>(set ? row[at + 1] | low : row[at + 1] & ~low);
            return;
        }
        // Runs of set bits become spans.
        while (byte) {
            const int first = __builtin_clz(byte) - 24;
            const unsigned rest = (byte << first) & 0xFF;
            const int run = __builtin_clz(~(rest << 24));  // never 0: the low bits are ones
            Span(row, x + first, x + first + run);
            byte &= 0xFFu >> (first + run);
        }
    }

  private:
    const PixelAccess &access_;
    ULONG bitsPerPixel_;
    ULONG value_;
};

void FillDirect(SURFOBJ &target, const RECTL &r, const PixelWriter &writer) {
    for (LONG y = r.top; y < r.bottom; ++y)
        writer.Span(RowAddress(target, y), r.left, r.right);
}

void DrawGlyphDirect(SURFOBJ &target, const PlacedGlyph &glyph, const RECTL &r,
                     const PixelWriter &writer) {
    GlyphCut cut;
    if (!CutGlyph(glyph, r, cut))
        return;
    const BYTE *glyphRow = glyph.bits->aj + static_cast<size_t>(cut.y0 - glyph.top) * cut.rowBytes;
    for (LONGLONG y = cut.y0; y < cut.y1; ++y, glyphRow += cut.rowBytes) {
        BYTE *row = RowAddress(target, static_cast<LONG>(y));
        for (size_t i = cut.firstByte; i < cut.endByte; ++i)
            if (unsigned byte = InsideBits(glyphRow, cut, i))
                writer.GlyphByte(row, static_cast<LONG>(glyph.left + static_cast<LONGLONG>(i << 3)),
                                 byte);
    }
}

void CollectRectangle(const RECTL &rectangle, void *context) {
    static_cast<std::vector<RECTL> *>(context)->push_back(rectangle);
}

// A part of the text: rectangles (within the bounds) and glyphs, painted with one brush.
struct TextPart {
    std::vector<RECTL> rectangles;
    const std::vector<PlacedGlyph> *glyphs = nullptr;
};

BOOL PaintPart(SURFOBJ *target, const TextPart &part, const RECTL &bounds, CLIPOBJ *clip,
               BRUSHOBJ *brush, POINTL *brushOrigin, MIX mix) {
    const PixelAccess &access = PixelAccessFor(target->iBitmapFormat);
    ULONG value = 0;
    const bool direct = brush->iSolidColor != 0xFFFFFFFF && access.write && target->pvScan0 &&
                        IsReasonable(brushOrigin) && !PaintsThroughDriver(*target) &&
                        ValueIgnoringTarget(mix, brush->iSolidColor, value);
    if (!direct) {
        RegionBuilder region;
        for (const RECTL &r : part.rectangles)
            AddRectangle(r, region);
        if (part.glyphs)
            for (const PlacedGlyph &glyph : *part.glyphs)
                AddGlyph(glyph, bounds, region);
        return PaintRegion(target, region.Finish(), clip, brush, brushOrigin, mix);
    }
    std::vector<RECTL> clipRectangles;
    ForEachClipRectangle(clip, bounds, CollectRectangle, &clipRectangles);
    const PixelWriter writer(access, value);
    for (const RECTL &c : clipRectangles) {
        for (const RECTL &r : part.rectangles) {
            const RECTL inside = Cut(r, c);
            if (!IsEmpty(inside))
                FillDirect(*target, inside, writer);
        }
        if (part.glyphs)
            for (const PlacedGlyph &glyph : *part.glyphs)
                DrawGlyphDirect(*target, glyph, c, writer);
    }
    return TRUE;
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
        TextPart background;
        background.rectangles.push_back(Cut(*opaqueRect, bounds));
        result = PaintPart(target, background, bounds, clip, opaqueBrush, brushOrigin, kCopyPen);
    }
    if (!foreBrush)
        return result;
    const std::vector<PlacedGlyph> glyphs = PlaceGlyphs(*string, font);
    TextPart foreground;
    foreground.glyphs = &glyphs;
    // The list of extra rectangles ends with one whose coordinates are all 0.
    for (RECTL *r = extraRects; r && (r->left || r->top || r->right || r->bottom); ++r)
        foreground.rectangles.push_back(Cut(*r, bounds));
    BOOL drawn =
        PaintPart(target, foreground, bounds, clip, foreBrush, brushOrigin, ForegroundMix(mix));
    return result && drawn ? TRUE : FALSE;
}

}  // extern "C"
