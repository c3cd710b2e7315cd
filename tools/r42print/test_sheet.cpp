// The test sheet's picture, defined per pixel from its place on the page, so every band can be
// rendered on its own and the page looks the same however it is cut into bands.
//
// From the top: colour bars (30 % of the height), a grey ramp (12 %), the hue and brightness
// gradient, and a strip with one black square per page number; all inside a black frame.
#include "test_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testpage {
namespace {

struct Colour {
    BYTE red, green, blue;
};

constexpr Colour kWhite = {255, 255, 255};
constexpr Colour kBlack = {0, 0, 0};

// The parts of the sheet, in lines and pixels from its top left.
struct SheetLayout {
    LONG width, height;
    LONG frame;        // width of the black frame
    LONG barsEnd;      // first line below the colour bars
    LONG rampEnd;      // first line below the grey ramp
    LONG gradientEnd;  // first line below the gradient
    LONG markSize;     // side of a page-number square
};

SheetLayout Layout(LONG width, LONG height) {
    SheetLayout layout{width, height, 0, 0, 0, 0, 0};
    layout.frame = std::max<LONG>(2, std::min(width, height) / 300);
    layout.barsEnd = height * 30 / 100;
    layout.rampEnd = height * 42 / 100;
    layout.gradientEnd = height * 90 / 100;
    layout.markSize = std::max<LONG>(4, (height - layout.gradientEnd) / 2);
    return layout;
}

// Hue (0 to 1, once round the colour circle) at full saturation, scaled by `value` (0 to 1).
Colour HueColour(double hue, double value) {
    const double sector = hue * 6.0;
    const int part = static_cast<int>(sector) % 6;
    const double within = sector - std::floor(sector);
    double red = 0, green = 0, blue = 0;
    switch (part) {
        case 0:
            red = 1, green = within;
            break;
        case 1:
            red = 1 - within, green = 1;
            break;
        case 2:
            green = 1, blue = within;
            break;
        case 3:
            green = 1 - within, blue = 1;
            break;
        case 4:
            red = within, blue = 1;
            break;
        default:
            red = 1, blue = 1 - within;
            break;
    }
    auto channel = [value](double level) {
        return static_cast<BYTE>(std::lround(std::clamp(level * value, 0.0, 1.0) * 255.0));
    };
    return {channel(red), channel(green), channel(blue)};
}

Colour SheetPixel(const SheetLayout &layout, int pageNumber, LONG x, LONG y) {
    if (x < layout.frame || y < layout.frame || x >= layout.width - layout.frame ||
        y >= layout.height - layout.frame)
        return kBlack;
    if (y < layout.barsEnd) {
        const BYTE *bar = kColourBars[std::min<LONG>(7, x * 8 / layout.width)];
        return {bar[0], bar[1], bar[2]};
    }
    if (y < layout.rampEnd) {
        const BYTE grey = static_cast<BYTE>((x - layout.frame) * 255 /
                                            std::max<LONG>(1, layout.width - 2 * layout.frame - 1));
        return {grey, grey, grey};
    }
    if (y < layout.gradientEnd) {
        const double hue = static_cast<double>(x) / layout.width;
        const double depth = static_cast<double>(y - layout.rampEnd) /
                             std::max<LONG>(1, layout.gradientEnd - layout.rampEnd);
        return HueColour(hue, 1.0 - 0.75 * depth);
    }
    // The page-number strip: squares on white, centred in the strip's height.
    const LONG top =
        layout.gradientEnd + (layout.height - layout.gradientEnd - layout.markSize) / 2;
    if (y < top || y >= top + layout.markSize)
        return kWhite;
    const LONG step = layout.markSize * 2;
    const LONG left = x - layout.frame - layout.markSize;
    if (left < 0 || left / step >= pageNumber || left % step >= layout.markSize)
        return kWhite;
    return kBlack;
}

// Grey as the driver computes it from red, green and blue; white stays 255.
BYTE Grey(Colour colour) {
    const int greenTerm = colour.green * 59 / 100 + (colour.green >= 254 ? 1 : 0);
    return static_cast<BYTE>(colour.red * 30 / 100 + greenTerm + colour.blue * 11 / 100);
}

}  // namespace

void RenderSheetBand(LONG width, LONG height, int pageNumber, LONG firstLine, LONG lines,
                     WORD depth, DWORD rowBytes, BYTE *bits) {
    const SheetLayout layout = Layout(width, height);
    for (LONG line = 0; line < lines; ++line) {
        BYTE *row = bits + static_cast<size_t>(line) * rowBytes;
        std::memset(row, 0xFF, rowBytes);
        for (LONG x = 0; x < width; ++x) {
            const Colour colour = SheetPixel(layout, pageNumber, x, firstLine + line);
            if (depth == 8) {
                row[x] = Grey(colour);
            } else {
                row[3 * x] = colour.red;
                row[3 * x + 1] = colour.green;
                row[3 * x + 2] = colour.blue;
            }
        }
    }
}

}  // namespace testpage
