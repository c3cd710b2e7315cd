// Turning recorded drawing commands into DDI calls on a surface: the driver's hooked Drv*
// functions where it hooked them, the engine's Eng* fall-backs elsewhere.
//
// A page is prepared once (sources locked, translations and brushes made) and then executed
// once per band with the band's clip, so nothing is copied or realised again per band.
#pragma once

#include <vector>

#include "gdi/objects.h"
#include "platform/ddi_driver.h"

namespace platform::gdi {

// The drawing functions a call goes to. Filled by DrawCalls::Fallbacks(); a driver's hooks
// replace entries.
struct DrawCalls {
    PFN_DrvCopyBits copyBits = nullptr;
    PFN_DrvBitBlt bitBlt = nullptr;
    PFN_DrvStretchBlt stretchBlt = nullptr;
    PFN_DrvPaint paint = nullptr;
    PFN_DrvFillPath fillPath = nullptr;
    PFN_DrvStrokePath strokePath = nullptr;
    PFN_DrvStrokeAndFillPath strokeAndFillPath = nullptr;
    PFN_DrvTextOut textOut = nullptr;
    PFN_DrvRealizeBrush realizeBrush = nullptr;

    static DrawCalls Fallbacks();
};

struct DrawTarget {
    SURFOBJ *surface = nullptr;
    HPALETTE palette = nullptr;  // the colours of the surface
    DrawCalls calls;
    LONG dpiX = 96, dpiY = 96;  // the resolution fonts are realised at
};

struct PreparedCommand;

class PreparedPage {
  public:
    PreparedPage() = default;
    PreparedPage(const PreparedPage &) = delete;
    PreparedPage &operator=(const PreparedPage &) = delete;
    ~PreparedPage();

    // False when a source or brush cannot be had for the target.
    [[nodiscard]] bool Prepare(const std::vector<DrawCommand> &commands, const DrawTarget &target);
    // Runs every command clipped to `bounds` (page coordinates). False at the first call the
    // driver or the fall-back refuses.
    [[nodiscard]] bool Execute(const RECTL &bounds);

  private:
    DrawTarget target_;
    std::vector<PreparedCommand *> commands_;
};

// COLORREF into a colour value of a DDI palette.
ULONG PaletteColourOf(HPALETTE palette, COLORREF colour);

// True when the raster operation reads the pattern (brush) or the source.
inline bool RopUsesPattern(DWORD rop3) {
    return (((rop3 >> 4) ^ rop3) & 0x0F) != 0;
}
inline bool RopUsesSource(DWORD rop3) {
    return (((rop3 >> 2) ^ rop3) & 0x33) != 0;
}

// The ROP3 that a binary raster operation (R2_*) of the pen or brush with the destination makes.
DWORD RopOfMix(INT mix);

}  // namespace platform::gdi
