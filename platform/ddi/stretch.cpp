// The stretching fall-back EngStretchBlt: every bitmap format as target and source (JPEG and PNG
// sources decoded first), the four stretch modes, a source-space mask, clip and mirroring.
//
// Each axis maps a target pixel to a block of source pixels by the integer run rule the
// driver's own stretch uses: unit i of the smaller extent S covers the units floor(i L / S) up
// to floor((i + 1) L / S) of the larger extent L. So a stretch handed here from the driver for one
// band lands on the same source pixels as the bands the driver draws itself, and a clip shows
// exactly the pixels of the unclipped stretch. An enlarged pixel repeats its source pixel; a
// reduced one combines its block as the mode says:
// - COLORONCOLOR keeps the block's first pixel and drops the rest;
// - BLACKONWHITE combines the block's colour values with AND (dark detail survives);
// - WHITEONBLACK combines them with OR (light detail survives);
// - HALFTONE averages them per channel, rounded to the nearest, on targets whose pixels are
//   colour values (8-bit grey, 16-bit 5-6-5, 24- and 32-bit). Palette indices cannot be
//   averaged: where the translation leads to an indexed palette, the block's source colours are
//   averaged and the average is mapped to the palette. Other 1- and 4-bit targets, and indexed
//   ones whose palettes the translation does not tell, keep the first pixel as COLORONCOLOR does.
// With a mask, only source pixels whose mask bit is set take part; a target pixel whose block
// has none is left as it is.
#include <algorithm>
#include <vector>

#include "ddi/objects.h"

namespace platform::ddi {
namespace {

enum class Combine { First, And, Or, Average, AverageColour };

// The block of source offsets that one target offset reads on one axis.
struct Block {
    LONG first, count;
};

// The blocks of the target offsets [low, high) of a target extent, mirrored when the target
// and source run in opposite directions.
std::vector<Block> AxisBlocks(LONG targetExtent, LONG sourceExtent, bool mirror, LONG low,
                              LONG high, bool firstOnly) {
    std::vector<Block> blocks;
    blocks.reserve(static_cast<size_t>(high - low));
    LONGLONG t = targetExtent, s = sourceExtent;
    for (LONG offset = low; offset < high; ++offset) {
        LONGLONG o = mirror ? t - 1 - offset : offset;
        Block block;
        if (t >= s) {
            block = {static_cast<LONG>(((o + 1) * s - 1) / t), 1};
        } else {
            LONG first = static_cast<LONG>(o * s / t);
            block = {first, static_cast<LONG>((o + 1) * s / t) - first};
        }
        if (firstOnly)
            block.count = 1;
        blocks.push_back(block);
    }
    return blocks;
}

// The channels of a colour value that averaging keeps apart, for a target's pixel size.
struct Channel {
    BYTE shift, bits;
};
struct ChannelLayout {
    int count;
    Channel channels[4];
};
ChannelLayout ChannelsOf(ULONG bitsPerPixel) {
    switch (bitsPerPixel) {
        case 8:
            return {1, {{0, 8}}};
        case 16:
            return {3, {{0, 5}, {5, 6}, {11, 5}}};
        case 24:
            return {3, {{0, 8}, {8, 8}, {16, 8}}};
        case 32:
            return {4, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}};
        default:
            return {0, {}};
    }
}

struct Stretch {
    const SURFOBJ *target = nullptr;
    const PixelAccess *targetAccess = nullptr;
    const SURFOBJ *source = nullptr;
    const PixelAccess *sourceAccess = nullptr;
    const ColourTranslation *translation = nullptr;
    const SURFOBJ *mask = nullptr;
    POINTL maskOrigin{0, 0};
    RECTL sourceRect{};  // well ordered
    RECTL bounds{};      // the target pixels on the target surface
    Combine combine = Combine::First;
    ChannelLayout channels{};
    std::vector<Block> columns, rows;  // indexed from bounds.left and bounds.top
};

// Whether source offset (x, y) of the source rectangle takes part: on the surface and, with a
// mask, under a set mask bit.
bool TakesPart(const Stretch &s, LONG ox, LONG oy) {
    LONG x = s.sourceRect.left + ox, y = s.sourceRect.top + oy;
    if (x < 0 || y < 0 || x >= s.source->sizlBitmap.cx || y >= s.source->sizlBitmap.cy)
        return false;
    if (!s.mask)
        return true;
    LONG mx = WrapIndex(s.maskOrigin.x + ox, s.mask->sizlBitmap.cx);
    LONG my = WrapIndex(s.maskOrigin.y + oy, s.mask->sizlBitmap.cy);
    return (RowAddress(*s.mask, my)[mx >> 3] & (0x80 >> (mx & 7))) != 0;
}

ULONG RawSourceValue(const Stretch &s, LONG ox, LONG oy) {
    return s.sourceAccess->read(RowAddress(*s.source, s.sourceRect.top + oy),
                                s.sourceRect.left + ox);
}

ULONG SourceValue(const Stretch &s, LONG ox, LONG oy) {
    return (*s.translation)(RawSourceValue(s, ox, oy));
}

// The value of one target pixel from its blocks; false when no source pixel takes part.
bool CombineBlock(const Stretch &s, const Block &column, const Block &row, ULONG &value) {
    if (s.combine == Combine::First) {
        if (!TakesPart(s, column.first, row.first))
            return false;
        value = SourceValue(s, column.first, row.first);
        return true;
    }
    ULONG combined = s.combine == Combine::And ? 0xFFFFFFFF : 0;
    ULONGLONG sums[4] = {0, 0, 0, 0};
    ULONG taking = 0;
    for (LONG oy = row.first; oy < row.first + row.count; ++oy)
        for (LONG ox = column.first; ox < column.first + column.count; ++ox) {
            if (!TakesPart(s, ox, oy))
                continue;
            ++taking;
            if (s.combine == Combine::AverageColour) {
                Rgb colour =
                    PaletteColour(*s.translation->SourcePalette(), RawSourceValue(s, ox, oy));
                sums[0] += colour.red;
                sums[1] += colour.green;
                sums[2] += colour.blue;
                continue;
            }
            ULONG v = SourceValue(s, ox, oy);
            if (s.combine == Combine::And)
                combined &= v;
            else if (s.combine == Combine::Or)
                combined |= v;
            else
                for (int c = 0; c < s.channels.count; ++c) {
                    const Channel &channel = s.channels.channels[c];
                    sums[c] += (v >> channel.shift) & ((1u << channel.bits) - 1);
                }
        }
    if (taking == 0)
        return false;
    auto mean = [&](int c) { return static_cast<BYTE>((sums[c] + taking / 2) / taking); };
    if (s.combine == Combine::AverageColour) {
        value = PaletteValue(*s.translation->DestinationPalette(), {mean(0), mean(1), mean(2)});
        return true;
    }
    if (s.combine == Combine::Average) {
        combined = 0;
        for (int c = 0; c < s.channels.count; ++c)
            combined |= static_cast<ULONG>(mean(c)) << s.channels.channels[c].shift;
    }
    value = combined;
    return true;
}

void StretchRectangle(const RECTL &r, void *context) {
    const Stretch &s = *static_cast<const Stretch *>(context);
    for (LONG y = r.top; y < r.bottom; ++y) {
        const Block &row = s.rows[static_cast<size_t>(y - s.bounds.top)];
        BYTE *targetRow = RowAddress(*s.target, y);
        for (LONG x = r.left; x < r.right; ++x) {
            ULONG value;
            if (CombineBlock(s, s.columns[static_cast<size_t>(x - s.bounds.left)], row, value))
                s.targetAccess->write(targetRow, x, value);
        }
    }
}

// Orders a rectangle and says whether it was inverted.
bool Order(RECTL &r, bool horizontal) {
    LONG &low = horizontal ? r.left : r.top;
    LONG &high = horizontal ? r.right : r.bottom;
    if (low <= high)
        return false;
    std::swap(low, high);
    return true;
}

Combine CombineFor(ULONG mode, ULONG targetBitsPerPixel, const ColourTranslation &translation) {
    switch (mode) {
        case BLACKONWHITE:
            return Combine::And;
        case WHITEONBLACK:
            return Combine::Or;
        case HALFTONE:
            if (translation.ToIndices())
                return translation.SourcePalette() ? Combine::AverageColour : Combine::First;
            return ChannelsOf(targetBitsPerPixel).count ? Combine::Average : Combine::First;
        default:
            return Combine::First;
    }
}

}  // namespace
}  // namespace platform::ddi

extern "C" {

PLATFORM_API BOOL EngStretchBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip,
                                XLATEOBJ *xlate, COLORADJUSTMENT *colourAdjustment,
                                POINTL *halftoneOrigin, RECTL *targetRect, RECTL *sourceRect,
                                POINTL *maskPoint, ULONG mode) {
    using namespace platform::ddi;
    // Colour adjustment and the halftone origin shape GDI's dithering to a palette; the targets
    // here take colour values, so neither changes a pixel.
    (void)colourAdjustment;
    (void)halftoneOrigin;
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return FALSE;
    if (!target || !targetRect || !sourceRect || !PixelAccessFor(target->iBitmapFormat).write ||
        !target->pvScan0 || !IsReasonable(targetRect) || !IsReasonable(sourceRect) ||
        !IsReasonable(maskPoint))
        return FALSE;
    Stretch s;
    s.target = target;
    s.targetAccess = &PixelAccessFor(target->iBitmapFormat);
    RECTL to = *targetRect;
    s.sourceRect = *sourceRect;
    bool mirrorX = Order(to, true) != Order(s.sourceRect, true);
    bool mirrorY = Order(to, false) != Order(s.sourceRect, false);
    LONG targetWidth = to.right - to.left, targetHeight = to.bottom - to.top;
    LONG sourceWidth = s.sourceRect.right - s.sourceRect.left;
    LONG sourceHeight = s.sourceRect.bottom - s.sourceRect.top;
    if (targetWidth == 0 || targetHeight == 0 || sourceWidth == 0 || sourceHeight == 0)
        return TRUE;  // nothing to draw

    DecodedPicture decoded;
    SurfaceCopy copy;
    const SURFOBJ *readable = ReadableSurface(source, decoded);
    if (!readable)
        return FALSE;
    if (readable->pvScan0 == target->pvScan0) {
        if (!CopySurface(*readable, copy))
            return FALSE;
        readable = &copy.surface;
    }
    s.source = readable;
    s.sourceAccess = &PixelAccessFor(readable->iBitmapFormat);
    ColourTranslation translation(xlate);
    s.translation = &translation;
    if (mask) {
        if (mask->iBitmapFormat != BMF_1BPP || !mask->pvScan0 || !HasPixels(*mask))
            return FALSE;
        s.mask = mask;
        if (maskPoint)
            s.maskOrigin = *maskPoint;
    }
    s.bounds = {std::max(to.left, 0), std::max(to.top, 0),
                std::min(to.right, target->sizlBitmap.cx),
                std::min(to.bottom, target->sizlBitmap.cy)};
    if (s.bounds.left >= s.bounds.right || s.bounds.top >= s.bounds.bottom)
        return TRUE;
    ULONG targetBits = s.targetAccess->bitsPerPixel;
    s.combine = CombineFor(mode, targetBits, translation);
    s.channels = ChannelsOf(targetBits);
    bool firstOnly = s.combine == Combine::First;
    s.columns = AxisBlocks(targetWidth, sourceWidth, mirrorX, s.bounds.left - to.left,
                           s.bounds.right - to.left, firstOnly);
    s.rows = AxisBlocks(targetHeight, sourceHeight, mirrorY, s.bounds.top - to.top,
                        s.bounds.bottom - to.top, firstOnly);
    ForEachClipRectangle(clip, s.bounds, StretchRectangle, &s);
    return TRUE;
}

}  // extern "C"
