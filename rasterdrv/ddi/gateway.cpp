// The drawing-call gateway: the nine hooked drawing functions between GDI's band replay and the
// rendering engine. It drops calls that cannot or need not draw; in a prescan pass it draws
// nothing and only notes whether the page has content and colour; in the rendering pass it
// classifies the colours each band received, so the output side knows whether a band is empty,
// black and white, grey or coloured.
#include <algorithm>
#include <utility>

#include "entry_points.h"
#include "pdev.h"

namespace {

using namespace ddi;

constexpr MIX kLeavesTarget = 0x0B0B;  // R2_NOP for foreground and background
constexpr ROP4 kLeavesTargetRop = 0xAAAA;
constexpr SHORT kBlackOrWhite = 1, kGrey = 2, kColour = 4;
constexpr ULONG kNotSolid = 0xFFFFFFFF;

SHORT ColourClass(ULONG colour) {
    if (colour == kNotSolid)
        return kColour;
    const ULONG rgb = colour & 0xFFFFFF;
    if (rgb == 0 || rgb == 0xFFFFFF)
        return kBlackOrWhite;
    const ULONG red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb >> 16;
    return red == green && green == blue ? kGrey : kColour;
}

// Whether a brush of this colour makes the page a colour page; a grey does.
bool ProbeColour(ULONG colour) {
    return colour != 0 && colour != 0xFFFFFF;
}

// A source that is the device surface is never copied from: the banding surface holds one band.
bool IsDeviceSource(const SURFOBJ *source) {
    return source && source->iType != STYPE_BITMAP;
}

// What one call brings to the page: the brushes that decide its colour and whether it copies a
// source bitmap (always colour).
struct CallContent {
    BRUSHOBJ *brushes[2];
    bool sourceBitmap;
};

// Notes what the call brings to the page; false in a prescan pass, where nothing is drawn.
bool BeforeDrawing(PDEV &pdev, const SURFOBJ &target, const CallContent &content) {
    if (target.iType != STYPE_BITMAP)
        pdev.hasContent = 1;
    if (!pdev.prescan)
        return true;
    if (pdev.colourProbe && pdev.colourFound == 0) {
        bool colour = content.sourceBitmap;
        for (BRUSHOBJ *brush : content.brushes)
            colour = colour || (brush && ProbeColour(brush->iSolidColor));
        if (colour)
            pdev.colourFound = 1;
    }
    return false;
}

BOOL AfterDrawing(PDEV &pdev, const CallContent &content, BOOL drawn) {
    if (!drawn || (pdev.bandContent & kColour))
        return drawn;
    SHORT classes = pdev.bandContent;
    for (BRUSHOBJ *brush : content.brushes)
        if (brush)
            classes = static_cast<SHORT>(classes | ColourClass(brush->iSolidColor));
    if (content.sourceBitmap)
        classes = static_cast<SHORT>(classes | kColour);
    pdev.bandContent = classes;
    return drawn;
}

constexpr RECTL kCoversNothing = {0, 0, 0, 0};
constexpr ROP4 kSourceCopy = 0xCCCC;

// The band pixels a copy of a source bitmap paints over entirely, whatever was there: a plain
// copy (no mask) onto the device surface, read wholly within the source, clipped to at most one
// rectangle. The engine writes every pixel of that area; for any other call nothing is known.
// A source that is the band bitmap itself reads what is still to be whitened: no cover.
RECTL CopyCovers(SURFOBJ &target, const SURFOBJ *source, const SURFOBJ *mask, const CLIPOBJ *clip,
                 const RECTL *targetRect, RECTL sourceRect) {
    const PDEV *pdev = PdevOf(&target);
    if (target.iType == STYPE_BITMAP || !source || source->iType != STYPE_BITMAP || mask ||
        !targetRect || !pdev || source->pvBits == pdev->bandSurface.pvBits)
        return kCoversNothing;
    if (sourceRect.left > sourceRect.right)
        std::swap(sourceRect.left, sourceRect.right);
    if (sourceRect.top > sourceRect.bottom)
        std::swap(sourceRect.top, sourceRect.bottom);
    if (sourceRect.left < 0 || sourceRect.top < 0 || sourceRect.right > source->sizlBitmap.cx ||
        sourceRect.bottom > source->sizlBitmap.cy)
        return kCoversNothing;
    RECTL covered = {std::min(targetRect->left, targetRect->right),
                     std::min(targetRect->top, targetRect->bottom),
                     std::max(targetRect->left, targetRect->right),
                     std::max(targetRect->top, targetRect->bottom)};
    if (clip && clip->iDComplexity == DC_RECT) {
        const RECTL &b = clip->rclBounds;
        covered = {std::max(covered.left, b.left), std::max(covered.top, b.top),
                   std::min(covered.right, b.right), std::min(covered.bottom, b.bottom)};
    } else if (clip && clip->iDComplexity != DC_TRIVIAL) {
        return kCoversNothing;
    }
    return covered;
}

// A copy whose source starts at `sourcePoint` and has the target's size (its far corner worked
// out wide, so that no coordinate the caller gives can overflow).
RECTL SameSizeCovers(SURFOBJ &target, const SURFOBJ *source, const SURFOBJ *mask,
                     const CLIPOBJ *clip, const RECTL *targetRect, const POINTL *sourcePoint) {
    if (!targetRect || !sourcePoint || !source)
        return kCoversNothing;
    const LONGLONG right = LONGLONG{sourcePoint->x} + targetRect->right - targetRect->left,
                   bottom = LONGLONG{sourcePoint->y} + targetRect->bottom - targetRect->top;
    if (right < 0 || bottom < 0 || right > source->sizlBitmap.cx || bottom > source->sizlBitmap.cy)
        return kCoversNothing;
    return CopyCovers(
        target, source, mask, clip, targetRect,
        {sourcePoint->x, sourcePoint->y, static_cast<LONG>(right), static_cast<LONG>(bottom)});
}

// Runs one drawing call through the gateway: `draw` gets the device record's engine. The band
// is whitened first where it still awaits white, but for what the call `covers`.
template <typename Draw>
BOOL Gateway(SURFOBJ *target, const CallContent &content, const RECTL &covers, Draw draw) {
    PDEV *pdev = PdevOf(target);
    if (!pdev)
        return FALSE;
    if (!BeforeDrawing(*pdev, *target, content))
        return TRUE;
    const bool leftCovered = WhitenBandAround(*pdev, covers);
    const BOOL drawn = draw(*pdev);
    // A call that failed may have painted nothing where it was to cover the band.
    if (!drawn && leftCovered)
        WhitenBandPart(*pdev, covers);
    return AfterDrawing(*pdev, content, drawn);
}

}  // namespace

extern "C" {

BOOL DrvCopyBits(SURFOBJ *target, SURFOBJ *source, CLIPOBJ *clip, XLATEOBJ *xlate,
                 RECTL *targetRect, POINTL *sourcePoint) {
    if (IsDeviceSource(source))
        return TRUE;
    const RECTL covers = SameSizeCovers(*target, source, nullptr, clip, targetRect, sourcePoint);
    return Gateway(target, {{nullptr, nullptr}, source != nullptr}, covers, [&](PDEV &pdev) {
        return QVDrvCopyBits(pdev.engine, target, source, clip, xlate, targetRect, sourcePoint);
    });
}

BOOL DrvBitBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate,
               RECTL *targetRect, POINTL *sourcePoint, POINTL *maskPoint, BRUSHOBJ *brush,
               POINTL *brushOrigin, ROP4 rop4) {
    if (IsDeviceSource(source) || rop4 == kLeavesTargetRop)
        return TRUE;
    const RECTL covers = rop4 == kSourceCopy
                             ? SameSizeCovers(*target, source, mask, clip, targetRect, sourcePoint)
                             : kCoversNothing;
    return Gateway(target, {{brush, nullptr}, source != nullptr}, covers, [&](PDEV &pdev) {
        return QVDrvBitBlt(pdev.engine, target, source, mask, clip, xlate, targetRect, sourcePoint,
                           maskPoint, brush, brushOrigin, rop4);
    });
}

BOOL DrvStretchBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate,
                   COLORADJUSTMENT *colourAdjustment, POINTL *halftoneOrigin, RECTL *targetRect,
                   RECTL *sourceRect, POINTL *maskPoint, ULONG mode) {
    if (IsDeviceSource(source))
        return TRUE;
    const RECTL covers = sourceRect
                             ? CopyCovers(*target, source, mask, clip, targetRect, *sourceRect)
                             : kCoversNothing;
    return Gateway(target, {{nullptr, nullptr}, source != nullptr}, covers, [&](PDEV &pdev) {
        return QVDrvStretchBlt(pdev.engine, target, source, mask, clip, xlate, colourAdjustment,
                               halftoneOrigin, targetRect, sourceRect, maskPoint, mode);
    });
}

BOOL DrvFillPath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, BRUSHOBJ *brush,
                 POINTL *brushOrigin, MIX mix, FLONG options) {
    if (mix == kLeavesTarget)
        return TRUE;
    return Gateway(target, {{brush, nullptr}, false}, kCoversNothing, [&](PDEV &pdev) {
        // A fill that arrives outside a page starts one, as the first drawing of a page does,
        // with its new band whitened.
        if (!(pdev.flags & kPageOpen) && StartPage(pdev))
            (void)WhitenBandAround(pdev, kCoversNothing);
        return QVDrvFillPath(pdev.engine, target, path, clip, brush, brushOrigin, mix, options);
    });
}

BOOL DrvStrokePath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *transform,
                   BRUSHOBJ *brush, POINTL *brushOrigin, LINEATTRS *lineAttributes, MIX mix) {
    if (mix == kLeavesTarget)
        return TRUE;
    return Gateway(target, {{brush, nullptr}, false}, kCoversNothing, [&](PDEV &pdev) {
        return QVDrvStrokePath(pdev.engine, target, path, clip, transform, brush, brushOrigin,
                               lineAttributes, mix);
    });
}

BOOL DrvStrokeAndFillPath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *transform,
                          BRUSHOBJ *strokeBrush, LINEATTRS *lineAttributes, BRUSHOBJ *fillBrush,
                          POINTL *brushOrigin, MIX mixFill, FLONG options) {
    if (mixFill == kLeavesTarget)
        return TRUE;
    return Gateway(target, {{strokeBrush, fillBrush}, false}, kCoversNothing, [&](PDEV &pdev) {
        return QVDrvStrokeAndFillPath(pdev.engine, target, path, clip, transform, strokeBrush,
                                      lineAttributes, fillBrush, brushOrigin, mixFill, options);
    });
}

BOOL DrvPaint(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin, MIX mix) {
    if (mix == kLeavesTarget)
        return TRUE;
    return Gateway(target, {{brush, nullptr}, false}, kCoversNothing, [&](PDEV &pdev) {
        return QVDrvPaint(pdev.engine, target, clip, brush, brushOrigin, mix);
    });
}

BOOL DrvTextOut(SURFOBJ *target, STROBJ *string, FONTOBJ *font, CLIPOBJ *clip, RECTL *extraRects,
                RECTL *opaqueRect, BRUSHOBJ *foreBrush, BRUSHOBJ *opaqueBrush, POINTL *brushOrigin,
                MIX mix) {
    if (mix == kLeavesTarget)
        return TRUE;
    return Gateway(target, {{foreBrush, opaqueBrush}, false}, kCoversNothing, [&](PDEV &pdev) {
        return QVDrvTextOut(pdev.engine, target, string, font, clip, extraRects, opaqueRect,
                            foreBrush, opaqueBrush, brushOrigin, mix);
    });
}

BOOL DrvRealizeBrush(BRUSHOBJ *brush, SURFOBJ *target, SURFOBJ *pattern, SURFOBJ *mask,
                     XLATEOBJ *xlate, ULONG hatch) {
    PDEV *pdev = PdevOf(target);
    return QVDrvRealizeBrush(pdev ? pdev->engine : nullptr, brush, target, pattern, mask, xlate,
                             hatch);
}

}  // extern "C"
