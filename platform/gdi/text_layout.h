// How user-mode text is laid out: the length of a string along its baseline in a realised font
// (the same advances the DDI string object steps by), and where the text alignment puts the
// start of the baseline for a reference point, turned with the font's escapement.
#pragma once

#include "font/font_service.h"
#include "gdi/objects.h"
#include "platform/gdi.h"

namespace platform::gdi {

// The font selected into a device context with its sizes in device pixels (the mapping mode
// scales them); the default font when none is.
LOGFONTW DeviceFont(const DcState &state);

// Device pixels from the start of the string to the end of its last advance, along the
// baseline. `advances` (one per UTF-16 unit) replace the font's own when given.
double BaselineLength(font::SizedFont &font, const char16_t *text, size_t count,
                      const INT *advances);

// The start of the baseline for text whose reference point is `reference` under `align`
// (TA_LEFT / TA_CENTER / TA_RIGHT and TA_TOP / TA_BASELINE / TA_BOTTOM), in device pixels.
POINTL BaselineStart(const font::SizedFont &font, POINTL reference, UINT align, double length);

}  // namespace platform::gdi
