// The page format of a job, worked out from the device description and the normalised settings
// the way the graphics driver's page-geometry step does: the paper's printable area at the
// rendering resolution gives the page surface, which the band rule cuts into bands.
#pragma once

#include <string>

#include "platform/types.h"
#include "settings/driver_devmode.h"
#include "settings/option_table.h"

namespace testpage {

struct PageGeometry {
    LONG resolution = 0;        // dots per inch the page is rendered at
    LONG outPaper[2] = {};      // output paper in pixels
    LONG outPrintable[2] = {};  // output printable size in pixels
    LONG outPrintableTenthMm[2] = {};
    LONG docRect[4] = {};          // document printable rectangle at the scaled resolution
    LONG docRectUnscaled[4] = {};  // the same at the rendering resolution
    LONG docExtent[2] = {};
    LONG surface[2] = {};     // the page surface the drawing side renders: width, height
    WORD depth = 24;          // bits per pixel: 24 colour, 8 grey
    WORD colourMode = 2;      // 1 monochrome, 2 colour
    DWORD bandDirection = 0;  // BAND_ROWS or BAND_COLUMNS
    LONG bandLines = 0;       // lines of a full band by the band rule
};

// Fills `geometry`; false with `error` set when the description lacks the paper or the settings
// ask for a page this program does not render (posters, turned bands, an empty area).
[[nodiscard]] bool ComputePageGeometry(const OPTION_TABLE *table, const DRIVER_DEVMODE &settings,
                                       PageGeometry &geometry, std::string &error);

// Bytes from one row of a band bitmap to the next: rows padded to 4 bytes.
inline DWORD RowBytes(LONG width, WORD depth) {
    return static_cast<DWORD>((width * (depth / 8) + 3) / 4 * 4);
}

}  // namespace testpage
