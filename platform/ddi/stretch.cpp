// The stretching fall-back EngStretchBlt: each target pixel takes the source pixel its centre
// falls on (COLORONCOLOR), with mirroring by inverted rectangles, a source-space mask and clip.
// The other modes are drawn the same way; averaging modes come with the full stretch service.
#include <algorithm>

#include "ddi/objects.h"

namespace platform::ddi {
namespace {

struct Stretch {
    const SURFOBJ *target = nullptr;
    const PixelAccess *targetAccess = nullptr;
    const SURFOBJ *source = nullptr;
    const PixelAccess *sourceAccess = nullptr;
    const ColourTranslation *translation = nullptr;
    const SURFOBJ *mask = nullptr;
    POINTL maskOrigin{0, 0};
    RECTL targetRect{}, sourceRect{};  // well ordered
    bool mirrorX = false, mirrorY = false;
};

// Source coordinate of a target offset, from the pixel centres: floor((2o + 1) s / 2t).
LONG SourceOffset(LONG targetOffset, LONG targetExtent, LONG sourceExtent) {
    return static_cast<LONG>((2 * static_cast<LONGLONG>(targetOffset) + 1) * sourceExtent /
                             (2 * static_cast<LONGLONG>(targetExtent)));
}

void StretchRectangle(const RECTL &r, void *context) {
    const Stretch &s = *static_cast<const Stretch *>(context);
    LONG targetWidth = s.targetRect.right - s.targetRect.left;
    LONG targetHeight = s.targetRect.bottom - s.targetRect.top;
    LONG sourceWidth = s.sourceRect.right - s.sourceRect.left;
    LONG sourceHeight = s.sourceRect.bottom - s.sourceRect.top;
    for (LONG y = r.top; y < r.bottom; ++y) {
        LONG oy = y - s.targetRect.top;
        LONG sy = SourceOffset(s.mirrorY ? targetHeight - 1 - oy : oy, targetHeight, sourceHeight);
        LONG sourceY = s.sourceRect.top + sy;
        if (sourceY < 0 || sourceY >= s.source->sizlBitmap.cy)
            continue;
        const BYTE *sourceRow = RowAddress(*s.source, sourceY);
        BYTE *targetRow = RowAddress(*s.target, y);
        for (LONG x = r.left; x < r.right; ++x) {
            LONG ox = x - s.targetRect.left;
            LONG sx = SourceOffset(s.mirrorX ? targetWidth - 1 - ox : ox, targetWidth, sourceWidth);
            LONG sourceX = s.sourceRect.left + sx;
            if (sourceX < 0 || sourceX >= s.source->sizlBitmap.cx)
                continue;
            if (s.mask) {
                LONG mx = WrapIndex(s.maskOrigin.x + sx, s.mask->sizlBitmap.cx);
                LONG my = WrapIndex(s.maskOrigin.y + sy, s.mask->sizlBitmap.cy);
                if (!(RowAddress(*s.mask, my)[mx >> 3] & (0x80 >> (mx & 7))))
                    continue;
            }
            s.targetAccess->write(targetRow, x,
                                  (*s.translation)(s.sourceAccess->read(sourceRow, sourceX)));
        }
    }
}

// Orders a rectangle and says whether it was inverted.
bool Order(RECTL &r, bool horizontal) {
    LONG &low = horizontal ? r.left : r.top;
    LONG &high = horizontal ? r.right : r.bottom;
    if (low <= high)
        return false;
    std::swap(low, high);
    return true;
}

}  // namespace
}  // namespace platform::ddi

extern "C" {

PLATFORM_API BOOL EngStretchBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip,
                                XLATEOBJ *xlate, COLORADJUSTMENT *colourAdjustment,
                                POINTL *halftoneOrigin, RECTL *targetRect, RECTL *sourceRect,
                                POINTL *maskPoint, ULONG mode) {
    using namespace platform::ddi;
    (void)colourAdjustment;
    (void)halftoneOrigin;
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return FALSE;
    if (!target || !targetRect || !sourceRect || !PixelAccessFor(target->iBitmapFormat).write ||
        !target->pvScan0 || !IsReasonable(targetRect) || !IsReasonable(sourceRect) ||
        !IsReasonable(maskPoint))
        return FALSE;
    Stretch s;
    s.target = target;
    s.targetAccess = &PixelAccessFor(target->iBitmapFormat);
    s.targetRect = *targetRect;
    s.sourceRect = *sourceRect;
    s.mirrorX = Order(s.targetRect, true) != Order(s.sourceRect, true);
    s.mirrorY = Order(s.targetRect, false) != Order(s.sourceRect, false);
    if (s.targetRect.left == s.targetRect.right || s.targetRect.top == s.targetRect.bottom ||
        s.sourceRect.left == s.sourceRect.right || s.sourceRect.top == s.sourceRect.bottom)
        return TRUE;  // nothing to draw

    DecodedPicture decoded;
    SurfaceCopy copy;
    const SURFOBJ *readable = ReadableSurface(source, decoded);
    if (!readable)
        return FALSE;
    if (readable->pvScan0 == target->pvScan0) {
        if (!CopySurface(*readable, copy))
            return FALSE;
        readable = &copy.surface;
    }
    s.source = readable;
    s.sourceAccess = &PixelAccessFor(readable->iBitmapFormat);
    ColourTranslation translation(xlate);
    s.translation = &translation;
    if (mask) {
        if (mask->iBitmapFormat != BMF_1BPP || !mask->pvScan0 || !HasPixels(*mask))
            return FALSE;
        s.mask = mask;
        if (maskPoint)
            s.maskOrigin = *maskPoint;
    }
    RECTL bounds{std::max(s.targetRect.left, 0), std::max(s.targetRect.top, 0),
                 std::min(s.targetRect.right, target->sizlBitmap.cx),
                 std::min(s.targetRect.bottom, target->sizlBitmap.cy)};
    if (bounds.left < bounds.right && bounds.top < bounds.bottom)
        ForEachClipRectangle(clip, bounds, StretchRectangle, &s);
    return TRUE;
}

}  // extern "C"
