// GDI's fall-backs drawing onto the grey band. GDI sees an 8-bit bitmap and cannot know that its
// pixels are grey: it would store the low byte of each colour value (the red channel) and, when
// averaging, average those bytes. So the fall-back draws on a 32-bit colour picture of the band
// instead, and each pixel it changes comes back to the band through the grey rule: the pixels
// are the grey of what the colour band gets from the same call.
#include <algorithm>

#include "view.h"

namespace engine {
namespace {

// A band pixel g as the fall-back sees it: the colour (g, g, g), with a top byte that no colour
// value GDI writes carries, so a pixel the call leaves alone is told from one it writes.
constexpr ULONG kUntouched = 0xFF000000;

ULONG *ColourRow(const SURFOBJ &surface, LONG y) {
    return reinterpret_cast<ULONG *>(static_cast<BYTE *>(surface.pvScan0) +
                                     static_cast<std::ptrdiff_t>(y) * surface.lDelta);
}

BYTE *BandRow(const SURFOBJ &band, LONG y) {
    return static_cast<BYTE *>(band.pvScan0) + static_cast<std::ptrdiff_t>(y) * band.lDelta;
}

ULONG AsColour(BYTE grey) {
    return kUntouched | grey * 0x010101u;
}

}  // namespace

bool IsGreyBand(const QVContext &context, const SURFOBJ *surface) {
    return surface && surface == context.lockedBand && context.surfaceKind == QV_SURFACE_GREY8 &&
           !(context.colourFlags & QV_COLOUR_INDEXED);
}

BOOL DrawThroughGdi(QVContext &context, SURFOBJ *target, const RECTL *reach, CLIPOBJ *clip,
                    SURFOBJ *source, XLATEOBJ *xlate, const GdiFallBack &draw) {
    // The band as its own source moves greys, which GDI copies and averages as they are.
    if (!IsGreyBand(context, target) || !reach || source == target)
        return draw(target, source, xlate);
    const SURFOBJ &band = *target;
    HSURF handle = EngCreateBitmap(band.sizlBitmap, 0, BMF_32BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ *colour = handle ? EngLockSurface(handle) : nullptr;
    if (!colour) {
        if (handle)
            EngDeleteSurface(handle);
        return FALSE;
    }
    // Only pixels inside the target rectangle, the band and the clip's bounds can change.
    RECTL area{std::max(std::min(reach->left, reach->right), LONG{0}),
               std::max(std::min(reach->top, reach->bottom), LONG{0}),
               std::min(std::max(reach->left, reach->right), band.sizlBitmap.cx),
               std::min(std::max(reach->top, reach->bottom), band.sizlBitmap.cy)};
    if (clip && clip->iDComplexity != DC_TRIVIAL) {
        area.left = std::max(area.left, clip->rclBounds.left);
        area.top = std::max(area.top, clip->rclBounds.top);
        area.right = std::min(area.right, clip->rclBounds.right);
        area.bottom = std::min(area.bottom, clip->rclBounds.bottom);
    }
    for (LONG y = area.top; y < area.bottom; ++y) {
        const BYTE *grey = BandRow(band, y);
        ULONG *pixels = ColourRow(*colour, y);
        for (LONG x = area.left; x < area.right; ++x)
            pixels[x] = AsColour(grey[x]);
    }
    BOOL drawn = draw(colour, source, xlate);
    bool redLow = (context.colourFlags & QV_COLOUR_RED_LOW) != 0;
    for (LONG y = area.top; drawn && y < area.bottom; ++y) {
        BYTE *grey = BandRow(band, y);
        const ULONG *pixels = ColourRow(*colour, y);
        for (LONG x = area.left; x < area.right; ++x) {
            ULONG value = pixels[x];
            if (value == AsColour(grey[x]))
                continue;
            BYTE low = static_cast<BYTE>(value), high = static_cast<BYTE>(value >> 16);
            grey[x] = redLow ? GreyOf(low, static_cast<BYTE>(value >> 8), high)
                             : GreyOf(high, static_cast<BYTE>(value >> 8), low);
        }
    }
    EngUnlockSurface(colour);
    EngDeleteSurface(handle);
    return drawn;
}

}  // namespace engine
