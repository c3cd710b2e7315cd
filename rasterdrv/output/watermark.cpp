// The watermark: a line of text merged into the white areas of each band image.
#include "back_end.h"

namespace output {

// The text is drawn through a printer device context of the platform's GDI; until the platform
// offers one, nothing is drawn, which is the documented answer when no device context can be had:
// the band goes on unchanged.
bool DrawWatermark(BandProcessor &, BYTE *) {
    return false;
}

// Black adds the black class, white adds nothing, other greys the grey class, any colour the
// colour class: the processor then separates the band as what it really holds.
WORD WatermarkClass(const BandProcessor &processor) {
    COLORREF colour = processor.settings.extra.WtmColorRGB;
    BYTE red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    if (red != green || green != blue)
        return 4;
    return red == 0 ? 1 : red == 255 ? 0 : 2;
}

}  // namespace output
