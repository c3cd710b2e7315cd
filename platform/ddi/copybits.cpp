// EngCopyBits: a source copy. Between bitmaps of one format whose translation leaves every value
// as it is, the rows are copied whole (bytes, or bits shifted into place for 1- and 4-bit
// formats); every other copy is EngBitBlt's source copy, pixel by pixel through the translation.
// Both leave a target pixel whose source pixel lies outside the source as it is, and both read a
// source that is also the target from a copy taken before the first pixel is written.
#include <algorithm>
#include <cstring>

#include "ddi/objects.h"

namespace platform::ddi {
namespace {

constexpr ROP4 kSourceCopy = 0xCCCC;

// Whether the translation gives every value of a source of this depth back unchanged.
bool KeepsValues(const XLATEOBJ *xlate, ULONG bitsPerPixel) {
    if (!xlate || (xlate->flXlate & XO_TRIVIAL))
        return true;
    if (!(xlate->flXlate & XO_TABLE) || !xlate->pulXlate || bitsPerPixel > 8)
        return false;
    const ULONG values = 1u << bitsPerPixel;
    if (xlate->cEntries < values)
        return false;
    for (ULONG i = 0; i < values; ++i)
        if (xlate->pulXlate[i] != i)
            return false;
    return true;
}

// Copies `bits` bits from bit `fromBit` of `from` to bit `toBit` of `to` (bit 0 the high bit
// of the first byte), a target byte at a time; bits of the target outside the run stay.
void CopyBitRun(BYTE *to, size_t toBit, const BYTE *from, size_t fromBit, size_t bits) {
    while (bits) {
        const unsigned toOffset = toBit & 7, fromOffset = fromBit & 7;
        const unsigned take = static_cast<unsigned>(std::min<size_t>(8 - toOffset, bits));
        // The source bits, from at most two bytes; the second is read only when the run
        // reaches into it.
        const BYTE *source = from + (fromBit >> 3);
        unsigned window = static_cast<unsigned>(source[0]) << 8;
        if (fromOffset + take > 8)
            window |= source[1];
        const unsigned value = (window >> (16 - fromOffset - take)) & ((1u << take) - 1);
        const unsigned place = 8 - toOffset - take;
        BYTE &target = to[toBit >> 3];
        const unsigned mask = ((1u << take) - 1) << place;
        target = static_cast<BYTE>((target & ~mask) | (value << place));
        toBit += take;
        fromBit += take;
        bits -= take;
    }
}

struct RowCopy {
    SURFOBJ *target;
    const SURFOBJ *source;
    ULONG bitsPerPixel;
    RECTL targetRect;  // ordered
    POINTL sourceOrigin;
};

void CopyRectangle(const RECTL &r, void *context) {
    const RowCopy &copy = *static_cast<const RowCopy *>(context);
    // Only target pixels with a source pixel are written.
    const LONGLONG dx = static_cast<LONGLONG>(copy.sourceOrigin.x) - copy.targetRect.left;
    const LONGLONG dy = static_cast<LONGLONG>(copy.sourceOrigin.y) - copy.targetRect.top;
    const LONGLONG x0 = std::max<LONGLONG>(r.left, -dx);
    const LONGLONG x1 = std::min<LONGLONG>(r.right, copy.source->sizlBitmap.cx - dx);
    const LONGLONG y0 = std::max<LONGLONG>(r.top, -dy);
    const LONGLONG y1 = std::min<LONGLONG>(r.bottom, copy.source->sizlBitmap.cy - dy);
    if (x0 >= x1 || y0 >= y1)
        return;
    const size_t bpp = copy.bitsPerPixel;
    const size_t count = static_cast<size_t>(x1 - x0);
    for (LONGLONG y = y0; y < y1; ++y) {
        BYTE *to = RowAddress(*copy.target, static_cast<LONG>(y));
        const BYTE *from = RowAddress(*copy.source, static_cast<LONG>(y + dy));
        if (bpp >= 8)
            std::memcpy(to + static_cast<size_t>(x0) * (bpp / 8),
                        from + static_cast<size_t>(x0 + dx) * (bpp / 8), count * (bpp / 8));
        else
            CopyBitRun(to, static_cast<size_t>(x0) * bpp, from, static_cast<size_t>(x0 + dx) * bpp,
                       count * bpp);
    }
}

}  // namespace
}  // namespace platform::ddi

extern "C" {

PLATFORM_API BOOL EngCopyBits(SURFOBJ *target, SURFOBJ *source, CLIPOBJ *clip, XLATEOBJ *xlate,
                              RECTL *targetRect, POINTL *sourcePoint) {
    using namespace platform::ddi;
    const PixelAccess *access = target ? &PixelAccessFor(target->iBitmapFormat) : nullptr;
    const bool rowsWhole = access && access->write && target->pvScan0 && source &&
                           source->iBitmapFormat == target->iBitmapFormat && source->pvScan0 &&
                           targetRect && sourcePoint && IsReasonable(targetRect) &&
                           IsReasonable(sourcePoint) && KeepsValues(xlate, access->bitsPerPixel);
    if (!rowsWhole)
        return EngBitBlt(target, source, nullptr, clip, xlate, targetRect, sourcePoint, nullptr,
                         nullptr, nullptr, kSourceCopy);
    RowCopy copy{target, source, access->bitsPerPixel, *targetRect, *sourcePoint};
    if (copy.targetRect.left > copy.targetRect.right)
        std::swap(copy.targetRect.left, copy.targetRect.right);
    if (copy.targetRect.top > copy.targetRect.bottom)
        std::swap(copy.targetRect.top, copy.targetRect.bottom);
    SurfaceCopy original;
    if (source->pvScan0 == target->pvScan0) {
        if (!CopySurface(*source, original))
            return FALSE;
        copy.source = &original.surface;
    }
    const RECTL bounds{std::max(copy.targetRect.left, 0), std::max(copy.targetRect.top, 0),
                       std::min(copy.targetRect.right, target->sizlBitmap.cx),
                       std::min(copy.targetRect.bottom, target->sizlBitmap.cy)};
    if (bounds.left < bounds.right && bounds.top < bounds.bottom)
        ForEachClipRectangle(clip, bounds, CopyRectangle, &copy);
    return TRUE;
}

}  // extern "C"
