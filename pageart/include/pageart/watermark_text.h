// What the graphics driver's watermark and the image editor's watermark painter share: the
// sine table that turns the text's half height into an offset along the angle, the 1-bit text
// image of a band, and its merge into the white pixels of the band. Both draw the text with GDI
// into such an image; the merge is what keeps application content in front of the watermark.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/gdi.h"  // the records only

namespace watermark {

// sin(k°) x 10000 for k = 0 ... 90, truncated.
inline constexpr SHORT kSine[91] = {
    0,    174,  348,  523,  697,  871,  1045, 1218, 1391, 1564, 1736, 1908, 2079, 2249, 2419, 2588,
    2756, 2923, 3090, 3255, 3420, 3583, 3746, 3907, 4067, 4226, 4383, 4539, 4694, 4848, 5000, 5150,
    5299, 5446, 5591, 5735, 5877, 6018, 6156, 6293, 6427, 6560, 6691, 6819, 6946, 7071, 7193, 7313,
    7431, 7547, 7660, 7771, 7880, 7986, 8090, 8191, 8290, 8386, 8480, 8571, 8660, 8746, 8829, 8910,
    8987, 9063, 9135, 9205, 9271, 9335, 9396, 9455, 9510, 9563, 9612, 9659, 9702, 9743, 9781, 9816,
    9848, 9876, 9902, 9925, 9945, 9961, 9975, 9986, 9993, 9998, 10000};

// Angles are whole degrees; one outside 0 ... 359 is taken modulo a full turn, so no angle a
// record carries reads outside the table.
constexpr LONG FullTurn(LONG angle) {
    angle %= 360;
    return angle < 0 ? angle + 360 : angle;
}

// sin(angle) x 10000 by the table's symmetries.
constexpr LONG Sine(LONG angle) {
    const LONG a = FullTurn(angle);
    if (a <= 180)
        return kSine[a < 180 - a ? a : 180 - a];
    return -kSine[a - 180 < 360 - a ? a - 180 : 360 - a];
}

constexpr LONG Cosine(LONG angle) {
    return Sine(FullTurn(angle) + 90);
}

// Text drawn aligned at its bottom centre is centred on a point when drawn from that point moved
// by half the text height towards the text's bottom, which the angle turns.
struct Offset {
    LONG dx, dy;
};
constexpr Offset TowardsTheBottom(LONG angle, LONG textHeight) {
    const LONG half = textHeight / 2;
    return {Sine(angle) * half / 10000, Cosine(angle) * half / 10000};
}

// The grey of a colour on a grey band.
constexpr BYTE GreyOf(BYTE red, BYTE green, BYTE blue) {
    return static_cast<BYTE>((green * 59 + blue * 11 + red * 30) / 100);
}

// Bytes per line of a 1-bit image `width` pixels wide, lines padded to 4 bytes.
constexpr size_t MaskPitch(LONG width) {
    return (static_cast<size_t>(width) + 31) / 32 * 4;
}

// The 1-bit image of a band as GDI reads it back top-down: its header and two colours.
struct MaskInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
};
inline MaskInfo DescribeMask(LONG width, LONG lines, LONG dotsPerInch) {
    MaskInfo info = {};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -lines;  // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    info.header.biXPelsPerMeter = info.header.biYPelsPerMeter = dotsPerInch;
    return info;
}

// The text is drawn in white, so a set bit is where the text is; should the image read back
// name white as its first colour, the clear bits are the text and the mask is turned over.
inline void TextBitsSet(const MaskInfo &info, BYTE *mask, size_t bytes) {
    const RGBQUAD first = info.colours[0];
    if (first.rgbRed == 0xFF && first.rgbGreen == 0xFF && first.rgbBlue == 0xFF)
        for (size_t at = 0; at < bytes; ++at)
            mask[at] = static_cast<BYTE>(~mask[at]);
}

// The band a mask is merged into: `width` pixels of 1 (grey) or 3 (red, green, blue) bytes on
// lines `pitch` bytes apart.
struct Band {
    BYTE *bits;
    LONG width, lines;
    size_t pitch;
    bool grey;
};

// Writes the colour into every white pixel of the band under a set bit of the mask (most
// significant bit first); pixels that carry content keep it.
inline void MergeMask(const BYTE *mask, LONG maskLines, const Band &band, BYTE red, BYTE green,
                      BYTE blue) {
    const size_t maskPitch = MaskPitch(band.width);
    const BYTE grey = GreyOf(red, green, blue);
    const LONG lines = maskLines < band.lines ? maskLines : band.lines;
    for (LONG line = 0; line < lines; ++line) {
        const BYTE *maskLine = mask + static_cast<size_t>(line) * maskPitch;
        BYTE *pixel = band.bits + static_cast<size_t>(line) * band.pitch;
        for (LONG x = 0; x < band.width; ++x) {
            if (!(maskLine[x >> 3] & (0x80 >> (x & 7))))
                continue;
            if (band.grey) {
                if (pixel[x] == 0xFF)
                    pixel[x] = grey;
                continue;
            }
            BYTE *rgb = pixel + size_t{3} * x;
            if (rgb[0] == 0xFF && rgb[1] == 0xFF && rgb[2] == 0xFF) {
                rgb[0] = red;
                rgb[1] = green;
                rgb[2] = blue;
            }
        }
    }
}

}  // namespace watermark
