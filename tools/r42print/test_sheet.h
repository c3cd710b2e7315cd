// The generated photo test sheet: colour bars, a grey ramp, a smooth hue and brightness
// gradient, a thin black frame and one mark per page number, rendered band by band into a
// band bitmap as the rendering engine would leave it.
#pragma once

#include "platform/types.h"

namespace testpage {

// The eight bars, left to right.
inline constexpr BYTE kColourBars[8][3] = {
    {255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {0, 255, 255},
    {255, 0, 255}, {255, 255, 0}, {255, 255, 255}, {0, 0, 0},
};

// Content classes of the sheet's bands, as the drawing side reports them: black, grey, colour.
inline constexpr WORD kSheetContent = 1 | 2 | 4;

// Renders lines [firstLine, firstLine + lines) of page `pageNumber` (1-based) of a sheet of
// `width` x `height` pixels into `bits`: `depth` 24 (red, green, blue per pixel) or 8 (grey),
// rows top-down, `rowBytes` apart (padding bytes are left white).
void RenderSheetBand(LONG width, LONG height, int pageNumber, LONG firstLine, LONG lines,
                     WORD depth, DWORD rowBytes, BYTE *bits);

}  // namespace testpage
