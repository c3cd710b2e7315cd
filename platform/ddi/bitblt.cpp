// The block-transfer fall-back EngBitBlt: every bitmap format as target and source (JPEG and
// PNG sources decoded first), ROP4 with masks, solid and pattern brushes. EngCopyBits hands it
// the copies it does not copy by whole rows.
//
// This is GDI's general path, pixel by pixel on colour values of the target's palette: the
// source goes through the call's translation, a pattern through its brush's translation, and
// the ROP3 is applied to the values bit by bit.
#include <algorithm>
#include <cstring>

#include "ddi/objects.h"

namespace platform::ddi {

// Cuts each clip rectangle to bounds and passes what is left to visit, so the callback needs no
// bounds test of its own. A null clip counts as trivial and yields bounds as a single rectangle.
// The context pointer is handed through untouched.
void ForEachClipRectangle(CLIPOBJ *clip, const RECTL &bounds, void (*visit)(const RECTL &, void *),
                          void *context) {
    auto visitCut = [&](const RECTL &r) {
        RECTL cut{std::max(r.left, bounds.left), std::max(r.top, bounds.top),
                  std::min(r.right, bounds.right), std::min(r.bottom, bounds.bottom)};
        if (cut.left < cut.right && cut.top < cut.bottom)
            visit(cut, context);
    };
    if (!clip || clip->iDComplexity == DC_TRIVIAL) {
        visitCut(bounds);
        return;
    }
    if (clip->iDComplexity == DC_RECT) {
        visitCut(clip->rclBounds);
        return;
    }
    struct {
        ULONG c;
        RECTL rectangles[50];
    } batch;
    // This call resets the clip's enumeration position, so it has to come before the first
    // CLIPOBJ_bEnum. The limit of 50 matches the room in batch.
    CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 50);
    BOOL more = TRUE;
    while (more) {
        // Cleared each round so that a CLIPOBJ_bEnum that fails without filling the buffer leaves
        // no stale rectangles to visit.
        batch.c = 0;
        // A FALSE result can still come with rectangles, so the batch is visited before the loop
        // tests it. A region of 120 rectangles arrives as 50, 50 and 20, the last batch together
        // with FALSE.
        more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG *>(&batch));
        for (ULONG i = 0; i < batch.c && i < 50; ++i)
            visitCut(batch.rectangles[i]);
    }
}

// Duplicates the pixels into memory held by copy.bits, so copy.surface is valid only as long as
// copy lives. The copy is stored top-down even when the original has a negative lDelta. Returns
// false only when the allocation fails.
bool CopySurface(const SURFOBJ &original, SurfaceCopy &copy) {
    ULONG stride = static_cast<ULONG>(original.lDelta < 0 ? -original.lDelta : original.lDelta);
    size_t bytes = static_cast<size_t>(stride) * static_cast<ULONG>(original.sizlBitmap.cy);
    // At least one byte is requested, because malloc(0) may return null and an empty surface would
    // then look like a failed allocation.
    copy.bits.reset(static_cast<BYTE *>(std::malloc(bytes ? bytes : 1)));
    if (!copy.bits)
        return false;
    copy.surface = original;
    copy.surface.pvBits = copy.surface.pvScan0 = copy.bits.get();
    copy.surface.lDelta = static_cast<LONG>(stride);
    for (LONG y = 0; y < original.sizlBitmap.cy; ++y)
        std::memcpy(copy.bits.get() + static_cast<size_t>(y) * stride, RowAddress(original, y),
                    stride);
    return true;
}

namespace {

// A ROP3 code is a table of eight result bits indexed by pattern (4), source (2) and destination
// (1). The source matters if the bits for source 1 differ from those for source 0: 0xCC gives 0x33
// against 0, so it is read, while 0xF0 gives 0x30 on both sides.
bool ReadsSource(ULONG code) {
    return ((code >> 2) & 0x33) != (code & 0x33);
}
// The same test for the pattern, comparing the high and low halves of the table: 0xF0 gives 0x0F
// against 0, so the pattern is read, while 0xCC gives 0x0C twice.
bool ReadsPattern(ULONG code) {
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}

bool Inside(const SURFOBJ &surface, LONG x, LONG y) {
    return x >= 0 && y >= 0 && x < surface.sizlBitmap.cx && y < surface.sizlBitmap.cy;
}

// Everything one call needs, resolved before the first pixel.
struct Blit {
    // The pointers are borrowed from the caller or from locals of EngBitBlt. A null source,
    // pattern or mask tells DrawRectangle to skip that input.
    const SURFOBJ *target = nullptr;
    const PixelAccess *targetAccess = nullptr;
    const SURFOBJ *source = nullptr;
    const PixelAccess *sourceAccess = nullptr;
    const ColourTranslation *sourceTranslation = nullptr;
    POINTL sourceOrigin{0, 0};  // source pixel of the target rectangle's top-left
    const SURFOBJ *mask = nullptr;
    POINTL maskOrigin{0, 0};
    bool solidPattern = true;
    ULONG solidColour = 0;
    const SURFOBJ *pattern = nullptr;
    const PixelAccess *patternAccess = nullptr;
    const ColourTranslation *patternTranslation = nullptr;
    POINTL brushOrigin{0, 0};
    // Ordered but not clipped: offsets into source and mask are measured from its top-left, so
    // clipping never shifts the picture.
    RECTL targetRect{0, 0, 0, 0};
    // These are ROP3 codes, not colours: foreground applies where the mask bit is set or there is
    // no mask, background where the bit is clear.
    ULONG foreground = 0, background = 0;
};

void DrawRectangle(const RECTL &r, void *context) {
    const Blit &blit = *static_cast<const Blit *>(context);
    for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE *targetRow = RowAddress(*blit.target, y);
        LONG dy = y - blit.targetRect.top;
        for (LONG x = r.left; x < r.right; ++x) {
            LONG dx = x - blit.targetRect.left;
            ULONG source = 0;
            if (blit.source) {
                LONG sx = blit.sourceOrigin.x + dx, sy = blit.sourceOrigin.y + dy;
                if (!Inside(*blit.source, sx, sy))
                    continue;  // no source pixel: the target pixel stays as it is
                source = (*blit.sourceTranslation)(
                    blit.sourceAccess->read(RowAddress(*blit.source, sy), sx));
            }
            ULONG pattern = blit.solidColour;
            if (blit.pattern) {
                // The pattern is anchored at the brush origin, not at the target rectangle, so
                // neighbouring blits tile seamlessly. With origin 5 and width 8, x = 22 reads
                // pattern column 1.
                LONG px = WrapIndex(x - blit.brushOrigin.x, blit.pattern->sizlBitmap.cx);
                LONG py = WrapIndex(y - blit.brushOrigin.y, blit.pattern->sizlBitmap.cy);
                pattern = (*blit.patternTranslation)(
                    blit.patternAccess->read(RowAddress(*blit.pattern, py), px));
            }
            ULONG code = blit.foreground;
            if (blit.mask) {
                LONG mx = WrapIndex(blit.maskOrigin.x + dx, blit.mask->sizlBitmap.cx);
                LONG my = WrapIndex(blit.maskOrigin.y + dy, blit.mask->sizlBitmap.cy);
                // The leftmost pixel is the highest bit of its byte: mx = 10 tests 0x20 in byte 1.
                if (!(RowAddress(*blit.mask, my)[mx >> 3] & (0x80 >> (mx & 7))))
                    code = blit.background;
            }
            ULONG destination = blit.targetAccess->read(targetRow, x);
            blit.targetAccess->write(targetRow, x, ApplyRop3(code, pattern, source, destination));
        }
    }
}

}  // namespace
}  // namespace platform::ddi

extern "C" {

PLATFORM_API BOOL EngBitBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip,
                            XLATEOBJ *xlate, RECTL *targetRect, POINTL *sourcePoint,
                            POINTL *maskPoint, BRUSHOBJ *brush, POINTL *brushOrigin, ROP4 rop4) {
    using namespace platform::ddi;
    Blit blit;
    // The low byte is the foreground code and the next one the background code: 0xAACC copies the
    // source where the mask is set and leaves the target alone elsewhere.
    blit.foreground = rop4 & 0xFF;
    blit.background = (rop4 >> 8) & 0xFF;
    if (!target || !targetRect || !PixelAccessFor(target->iBitmapFormat).write ||
        !target->pvScan0 || !IsReasonable(targetRect) || !IsReasonable(sourcePoint) ||
        !IsReasonable(maskPoint) || !IsReasonable(brushOrigin))
        return FALSE;
    blit.target = target;
    blit.targetAccess = &PixelAccessFor(target->iBitmapFormat);
    RECTL rect = *targetRect;
    // Swapped edges are only put in order. The picture is not mirrored, and sourcePoint then
    // belongs to the ordered top-left corner.
    if (rect.left > rect.right)
        std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom)
        std::swap(rect.top, rect.bottom);
    blit.targetRect = rect;

    // Both codes are checked because the mask chooses between them per pixel. An input that
    // neither reads may be missing without failing the call.
    bool needSource = ReadsSource(blit.foreground) || ReadsSource(blit.background);
    bool needPattern = ReadsPattern(blit.foreground) || ReadsPattern(blit.background);
    bool needMask = blit.foreground != blit.background;

    // Declared at function level because blit keeps pointers into these objects until drawing
    // ends.
    DecodedPicture decodedSource, decodedPattern;
    SurfaceCopy sourceCopy;
    ColourTranslation sourceTranslation(xlate);
    if (needSource) {
        const SURFOBJ *readable = ReadableSurface(source, decodedSource);
        if (!readable || !sourcePoint)
            return FALSE;
        // A source that is also the target is read from a copy, so no pixel is read after it
        // has been overwritten, whatever the direction of the overlap.
        if (readable->pvScan0 == target->pvScan0) {
            if (!CopySurface(*readable, sourceCopy))
                return FALSE;
            readable = &sourceCopy.surface;
        }
        blit.source = readable;
        blit.sourceAccess = &PixelAccessFor(readable->iBitmapFormat);
        blit.sourceTranslation = &sourceTranslation;
        blit.sourceOrigin = *sourcePoint;
    }

    const PLATFORM_BRUSH *brushDescription = brush ? FindBrushDescription(brush) : nullptr;
    ColourTranslation patternTranslation(brushDescription ? brushDescription->xlate : nullptr);
    if (needPattern) {
        if (!brush)
            return FALSE;
        // 0xFFFFFFFF marks a brush that is not solid. Any other value is used without translation,
        // as a colour value of the target.
        if (brush->iSolidColor != 0xFFFFFFFF) {
            blit.solidColour = brush->iSolidColor;
        } else {
            const SURFOBJ *readable =
                brushDescription ? ReadableSurface(brushDescription->pattern, decodedPattern)
                                 : nullptr;
            if (!readable || !HasPixels(*readable))
                return FALSE;
            blit.pattern = readable;
            blit.patternAccess = &PixelAccessFor(readable->iBitmapFormat);
            blit.patternTranslation = &patternTranslation;
            if (brushOrigin)
                blit.brushOrigin = *brushOrigin;
        }
    }

    if (needMask) {
        // Without a mask surface, the brush's own mask decides.
        const SURFOBJ *maskSurface = mask               ? mask
                                     : brushDescription ? brushDescription->mask
                                                        : nullptr;
        // DrawRectangle tests single bits and wraps coordinates by the mask's size, so the mask
        // must be one bit per pixel and not empty.
        if (!maskSurface || maskSurface->iBitmapFormat != BMF_1BPP || !maskSurface->pvScan0 ||
            !HasPixels(*maskSurface))
            return FALSE;
        blit.mask = maskSurface;
        // A mask passed without maskPoint starts at 0,0. The brush's mask is tiled from
        // blit.brushOrigin instead: with rect.left 100, origin 4 and width 8 the start column is
        // 0, and x = 103 reads column 3.
        if (mask && maskPoint)
            blit.maskOrigin = *maskPoint;
        else if (!mask)
            blit.maskOrigin = {
                WrapIndex(rect.left - blit.brushOrigin.x, maskSurface->sizlBitmap.cx),
                WrapIndex(rect.top - blit.brushOrigin.y, maskSurface->sizlBitmap.cy)};
    }

    // Limiting the rectangle to the surface here keeps writes inside the target even when the clip
    // reaches further.
    RECTL bounds{std::max(rect.left, 0), std::max(rect.top, 0),
                 std::min(rect.right, target->sizlBitmap.cx),
                 std::min(rect.bottom, target->sizlBitmap.cy)};
    if (bounds.left < bounds.right && bounds.top < bounds.bottom)
        ForEachClipRectangle(clip, bounds, DrawRectangle, &blit);
    // A rectangle that is clipped away completely still counts as success.
    return TRUE;
}

}  // extern "C"
