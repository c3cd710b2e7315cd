// Drawing commands into DDI calls: one preparation per page and target, one execution per band.
#include "gdi/execute.h"

#include <algorithm>
#include <cmath>

#include "ddi/fonts.h"
#include "ddi/geometry.h"
#include "ddi/objects.h"
#include "gdi/text_layout.h"
#include "platform/kernel.h"

namespace platform::gdi {

// What a command needs on the target, made once by Prepare and released with the page.
struct PreparedCommand {
    // Points into the vector handed to PreparedPage::Prepare and is read again by every Execute,
    // so that vector must stay alive and unmoved as long as the page.
    const DrawCommand *command = nullptr;
    // Locked by PrepareCommand when the command has a source bitmap. ExecuteBlit takes a null here
    // as "no source" and then passes no source point either.
    SURFOBJ *source = nullptr;
    XLATEOBJ *sourceXlate = nullptr;
    // Fills the shape of a blit or path. For text it is the solid brush of the text colour, used
    // for both the glyphs and the lines.
    BRUSHOBJ *brush = nullptr;
    // The locked surface of either hatchSurface or the bitmap of a BS_PATTERN brush. Both are
    // unlocked by the destructor, but only hatchSurface is deleted, since the bitmap belongs to
    // the command's brush.
    SURFOBJ *pattern = nullptr;
    XLATEOBJ *patternXlate = nullptr;
    HSURF hatchSurface = nullptr;
    HPALETTE hatchPalette = nullptr;
    // A hatch over a transparent background: its lines as a mask, so that the brush's
    // background half (the destination left alone) applies everywhere else.
    HSURF hatchMaskSurface = nullptr;
    // Besides holding the mask, a non-null value here tells ExecuteBlit and ExecutePath to leave
    // the destination alone in the background half of the raster operation.
    SURFOBJ *hatchMask = nullptr;
    // Paths: the outline, its pen and the pen's brush.
    PATHOBJ *path = nullptr;
    PATHOBJ *lines = nullptr;  // text: the underline and strike-out of the font, if any
    LINEATTRS *line = nullptr;
    BRUSHOBJ *penBrush = nullptr;
    // Text: the realised font and the laid-out string, and the brush of the opaque box.
    FONTOBJ *font = nullptr;
    STROBJ *string = nullptr;
    BRUSHOBJ *opaqueBrush = nullptr;
    // For text only: the box asked for, the string's own background, or the box around a turned
    // cell. It means something only while opaqueBrush is set.
    RECTL opaqueRect{};
    RECTL bounds{};  // what the command can touch, for skipping bands it misses

    // Also runs for a command whose preparation stopped halfway, so any member may still be null.
    // Users go before what they use: the string before its font, brushes before their translations
    // and surfaces, and each lock before its surface is deleted. A PreparedCommand must not be
    // copied, as both copies would release the same objects.
    ~PreparedCommand() {
        PlatformDeleteString(string);
        PlatformDeleteFont(font);
        PlatformDeleteBrush(opaqueBrush);
        PlatformDeleteBrush(penBrush);
        PlatformDeleteLineAttributes(line);
        PlatformDeletePath(path);
        PlatformDeletePath(lines);
        PlatformDeleteBrush(brush);
        PlatformDeleteXlate(patternXlate);
        PlatformDeleteXlate(sourceXlate);
        if (hatchMask)
            EngUnlockSurface(hatchMask);
        if (hatchMaskSurface)
            EngDeleteSurface(hatchMaskSurface);
        if (pattern)
            EngUnlockSurface(pattern);
        if (source)
            EngUnlockSurface(source);
        if (hatchSurface)
            EngDeleteSurface(hatchSurface);
        if (hatchPalette)
            EngDeletePalette(hatchPalette);
    }
};

namespace {

// The 8 x 8 hatch patterns, one byte a row, most significant bit leftmost; a set bit is
// background, a clear bit the hatch line (palette entry 0, the brush's colour).
constexpr BYTE kHatchRows[6][8] = {
    {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},  // HS_HORIZONTAL
    {0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF},  // HS_VERTICAL
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // HS_FDIAGONAL
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},  // HS_BDIAGONAL
    {0xEF, 0xEF, 0xEF, 0x00, 0xEF, 0xEF, 0xEF, 0xEF},  // HS_CROSS
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},  // HS_DIAGCROSS
};

// An 8 x 8 1-bit surface of the hatch's rows, inverted for a mask (set where the line is).
bool MakeHatchSurface(ULONG hatch, bool mask, HSURF &surface, SURFOBJ *&locked) {
    // Eight 1-bit pixels fill one byte, but rows are padded to four, hence the stride of 4. The
    // handle goes straight into the caller's member, so the destructor still deletes the surface
    // if the lock below fails.
    surface = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
    locked = surface ? EngLockSurface(surface) : nullptr;
    if (!locked)
        return false;
    // Only the first byte of each row holds pixels. The cast drops the high bits that ~ sets after
    // promotion to int: row 0 of HS_FDIAGONAL, 0x7F, becomes 0x80 in the mask, just the line's
    // pixel.
    for (int row = 0; row < 8; ++row)
        ddi::RowAddress(*locked, row)[0] =
            static_cast<BYTE>(mask ? ~kHatchRows[hatch][row] : kHatchRows[hatch][row]);
    return true;
}

// Gives a mirrored rectangle its edges in rising order, so {10, 0, 2, 5} becomes {2, 0, 10, 5}. It
// serves the band test only; the executors pass on the command's own rectangle, which keeps the
// mirroring.
RECTL Ordered(const RECTL &r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// Drops the top byte, where a COLORREF can carry palette flags, and leaves red in the lowest byte.
ULONG PaletteRgb(COLORREF colour) {
    return colour & 0xFFFFFF;
}

// Fills one brush description for the three supported styles. On failure it returns at once and
// leaves what was made in `prepared`, where the destructor finds it.
bool PrepareBrush(PreparedCommand &prepared, const DrawTarget &target) {
    const DrawCommand &command = *prepared.command;
    const BrushSpec &spec = command.brush;
    PLATFORM_BRUSH description{};
    description.target = target.surface;
    description.realize = target.calls.realizeBrush;
    // Marks "no solid colour". Only the BS_SOLID branch replaces it, and the test further down
    // uses it to tell whether the brush needs a pattern and a translation.
    description.solidColour = 0xFFFFFFFF;
    if (spec.style == BS_SOLID) {
        description.solidColour = PaletteColourOf(target.palette, spec.colour);
    } else if (spec.style == BS_HATCHED) {
        // An unknown hatch number is drawn as horizontal lines, which also keeps the index within
        // the six rows of kHatchRows.
        ULONG hatch = spec.hatch < 6 ? spec.hatch : HS_HORIZONTAL;
        // The order matters: entry 0 is the hatch line and entry 1 the background, matching the
        // clear and set bits of kHatchRows.
        ULONG colours[2] = {PaletteRgb(spec.colour), PaletteRgb(command.backgroundColour)};
        prepared.hatchPalette = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
        if (!prepared.hatchPalette ||
            !MakeHatchSurface(hatch, false, prepared.hatchSurface, prepared.pattern))
            return false;
        // The transparent case needs a second surface with the bits inverted, because the pattern
        // has its line bits clear while the mask needs them set. For an opaque hatch the mask
        // stays null.
        if (command.transparent &&
            !MakeHatchSurface(hatch, true, prepared.hatchMaskSurface, prepared.hatchMask))
            return false;
        description.mask = prepared.hatchMask;
        prepared.patternXlate = PlatformCreateXlate(prepared.hatchPalette, target.palette);
        description.hatch = hatch;
    } else if (spec.style == BS_PATTERN && spec.pattern) {
        // The surface is only locked here, so the command's pattern bitmap has to outlive the
        // prepared command.
        prepared.pattern = EngLockSurface(spec.pattern->surface);
        if (!prepared.pattern)
            return false;
        prepared.patternXlate = PlatformCreateXlate(spec.pattern->palette, target.palette);
    } else {
        // Any other style, or BS_PATTERN without a bitmap, fails the command and with it the whole
        // Prepare.
        return false;
    }
    // Hatches and patterns meet here. Neither branch checked its translation, so a failed
    // PlatformCreateXlate is caught at this point.
    if (description.solidColour == 0xFFFFFFFF) {
        if (!prepared.patternXlate)
            return false;
        description.pattern = prepared.pattern;
        description.xlate = prepared.patternXlate;
    }
    prepared.brush = PlatformCreateBrush(&description);
    return prepared.brush != nullptr;
}

// The caller owns the brush. Callers store it in a PreparedCommand member, whose destructor
// releases it, and test it for null themselves.
BRUSHOBJ *SolidBrushFor(const DrawTarget &target, COLORREF colour) {
    PLATFORM_BRUSH description{};
    description.solidColour = PaletteColourOf(target.palette, colour);
    description.target = target.surface;
    description.realize = target.calls.realizeBrush;
    return PlatformCreateBrush(&description);
}

constexpr LONG kUnbounded = ddi::kLargestCoordinate;

bool PreparePath(PreparedCommand &prepared, const DrawTarget &target) {
    const DrawCommand &command = *prepared.command;
    prepared.path = PlatformCreatePath();
    if (!prepared.path)
        return false;
    for (const PathFigure &figure : command.figures) {
        // A figure without points fails the command instead of being skipped, since there is
        // nowhere to move to.
        if (figure.points.empty() || !PlatformPathMoveTo(prepared.path, figure.points[0]))
            return false;
        // Runs of lines and of curves, each handed over whole.
        size_t at = 1;
        // beziers[i] describes the step to points[i + 1], so it needs one entry fewer than points.
        // With five points and beziers {0, 1, 1, 1}, the first run is at = 1, end = 2, a line of
        // one point; the second is at = 2, end = 5, a curve of three.
        while (at < figure.points.size()) {
            const BYTE curve = figure.beziers[at - 1];
            size_t end = at;
            while (end < figure.points.size() && figure.beziers[end - 1] == curve)
                ++end;
            const ULONG count = static_cast<ULONG>(end - at);
            const BOOL added = curve
                                   ? PlatformPathBezierTo(prepared.path, &figure.points[at], count)
                                   : PlatformPathLineTo(prepared.path, &figure.points[at], count);
            if (!added)
                return false;
            at = end;
        }
        if (figure.closed && !PlatformPathCloseFigure(prepared.path))
            return false;
    }
    RECTFX box{};
    PATHOBJ_vGetBounds(prepared.path, &box);
    // Whole pixels around the path, with room for a wide pen's half width and its joins.
    const LONG margin = command.stroke ? command.pen.width * 2 + 2 : 2;
    // Path bounds are in sixteenths of a pixel, and the shift rounds down: -8 gives -1 on the
    // left, but 40 (2.5 pixels) gives 2 on the right, where the margin makes up the lost part. A
    // pen 5 wide gives a margin of 12 on each side.
    prepared.bounds = {(box.xLeft >> 4) - margin, (box.yTop >> 4) - margin,
                       (box.xRight >> 4) + margin, (box.yBottom >> 4) + margin};
    if (command.stroke) {
        PLATFORM_PEN pen{};
        // Style, end cap, join and type occupy separate bits of one word, as in ExtCreatePen.
        pen.style = command.pen.style | command.pen.endCap | command.pen.join |
                    (command.pen.geometric ? PS_GEOMETRIC : PS_COSMETIC);
        pen.width = static_cast<ULONG>(command.pen.width);
        pen.styleCount = static_cast<ULONG>(command.pen.userStyle.size());
        pen.userStyle = command.pen.userStyle.data();
        prepared.line = PlatformCreateLineAttributes(&pen);
        prepared.penBrush = SolidBrushFor(target, command.pen.colour);
        if (!prepared.line || !prepared.penBrush)
            return false;
    }
    return true;
}

// Bands along a string, as figures of a path: each from the start of the baseline to its
// end, between two distances above it (negative below), turned with the escapement.
struct Band {
    double top, bottom;
};

PATHOBJ *BandsAlong(const font::SizedFont &font, POINTL start, double length, const Band *bands,
                    size_t count, RECTL &box) {
    // The escapement is in tenths of a degree, counterclockwise, while device y grows downwards,
    // hence the negated sines. At 900 the baseline direction is (0, -1) and "up" is (-1, 0): a
    // string of length 100 from (50, 200) ends at (50, 100).
    const double angle = font.Escapement() / 10.0 * M_PI / 180.0;
    const double alongX = std::cos(angle), alongY = -std::sin(angle);
    const double upX = -std::sin(angle), upY = -std::cos(angle);
    // Turns a distance along the baseline and a height above it into a device point. Rounding
    // happens after scaling to sixteenths, so a slanted edge keeps its subpixel position.
    auto corner = [&](double along, double up) {
        return POINTFIX{static_cast<FIX>(std::lround((start.x + alongX * along + upX * up) * 16)),
                        static_cast<FIX>(std::lround((start.y + alongY * along + upY * up) * 16))};
    };
    PATHOBJ *path = PlatformCreatePath();
    for (size_t i = 0; path && i < count; ++i) {
        // The corners go round from the start's top to the end's top, the end's bottom and the
        // start's bottom. Bands with top above bottom all turn the same way, so where an underline
        // and a strike-out overlap, the winding fill of ExecuteText still fills both.
        const POINTFIX rest[3] = {corner(length, bands[i].top), corner(length, bands[i].bottom),
                                  corner(0, bands[i].bottom)};
        if (!PlatformPathMoveTo(path, corner(0, bands[i].top)) ||
            !PlatformPathLineTo(path, rest, 3) || !PlatformPathCloseFigure(path)) {
            // The path is handed out only when complete; on failure it is freed here and `box` is
            // left untouched.
            PlatformDeletePath(path);
            return nullptr;
        }
    }
    if (!path)
        return nullptr;
    RECTFX bounds{};
    PATHOBJ_vGetBounds(path, &bounds);
    // The shift rounds down and a rectangle excludes its right and bottom edges, so one is added
    // there: xRight = 40 gives 2, then 3, which takes in the half-covered pixel 2.
    box = {bounds.xLeft >> 4, bounds.yTop >> 4, (bounds.xRight >> 4) + 1,
           (bounds.yBottom >> 4) + 1};
    return path;
}

// The background of a turned string: its cell, ascent above the baseline and descent below.
bool PrepareTurnedCell(PreparedCommand &prepared, const font::SizedFont &font, POINTL start,
                       double length) {
    const font::FontMetrics &m = font.Metrics();
    const Band cell{static_cast<double>(m.ascent), -static_cast<double>(m.descent)};
    // Text uses the path member for nothing else, so a non-null path is what tells ExecuteText to
    // fill a cell instead of a box. opaqueRect now becomes the upright box around that cell.
    prepared.path = BandsAlong(font, start, length, &cell, 1, prepared.opaqueRect);
    return prepared.path != nullptr;
}

// The underline and strike-out a font asks for, drawn in the text's colour: the font's own
// strokes along the whole string.
bool PrepareLines(PreparedCommand &prepared, const font::SizedFont &font, POINTL start,
                  double length) {
    const LOGFONTW &logical = prepared.command->font;
    const font::FontMetrics &m = font.Metrics();
    Band bands[2];
    size_t count = 0;
    // The underline position is the middle of the stroke: position -2 with size 2 gives a band
    // from -1 to -3.
    if (logical.lfUnderline) {
        const double middle = m.underlinePosition, half = m.underlineSize / 2.0;
        bands[count++] = {middle + half, middle - half};
    }
    // The strike-out position is the top of the stroke, not its middle: position 5 with size 1
    // gives a band from 5 to 4.
    if (logical.lfStrikeOut)
        bands[count++] = {static_cast<double>(m.strikeoutPosition),
                          static_cast<double>(m.strikeoutPosition - m.strikeoutSize)};
    // Nothing to draw counts as success. `lines` stays null, and ExecuteText stops after the
    // glyphs.
    if (!count || length <= 0)
        return true;
    RECTL box{};
    prepared.lines = BandsAlong(font, start, length, bands, count, box);
    if (!prepared.lines)
        return false;
    // Grows the bounds already there, so PrepareText must have set them from the string first.
    // Without this, a band reached only by an underline would be skipped.
    RECTL &b = prepared.bounds;
    b = {std::min(b.left, box.left), std::min(b.top, box.top), std::max(b.right, box.right),
         std::max(b.bottom, box.bottom)};
    return true;
}

// The steps depend on each other: the font gives the length, the length and alignment give the
// baseline start, and the string is laid out from there. Bounds then grow from the background to
// the ink, the lines and the opaque box.
bool PrepareText(PreparedCommand &prepared, const DrawTarget &target) {
    const DrawCommand &command = *prepared.command;
    prepared.font = PlatformCreateFont(&command.font, target.dpiX, target.dpiY);
    if (!prepared.font)
        return false;
    const ULONG count = static_cast<ULONG>(command.text.size());
    // Advances count only if there is exactly one for each character; otherwise null is passed.
    // BaselineLength below uses the same condition, and the two must agree or the string would be
    // aligned by a length it does not have. The cast requires elements of the same size as LONG.
    const LONG *advances = command.advances.size() == count && count
                               ? reinterpret_cast<const LONG *>(command.advances.data())
                               : nullptr;
    // The string starts where the alignment puts its baseline for the reference point: the
    // cell's top (the default), its baseline or its bottom, and the string's left end, its
    // middle or its right end, turned with the escapement.
    std::shared_ptr<font::SizedFont> sized = ddi::SizedFontOf(prepared.font);
    if (!sized)
        return false;
    const double length = BaselineLength(
        *sized, command.text.c_str(), count,
        command.advances.size() == count && count ? command.advances.data() : nullptr);
    const POINTL origin = BaselineStart(*sized, command.origin, command.textAlign, length);
    prepared.string =
        PlatformCreateString(prepared.font, command.text.c_str(), count, origin, advances, 0);
    prepared.brush = SolidBrushFor(target, command.textColour);
    if (!prepared.string || !prepared.brush)
        return false;
    // Glyphs may reach past the cell (accents, italic overhangs): a band their ink reaches
    // draws them too.
    prepared.bounds = prepared.string->rclBkGround;
    const STROBJ &string = *prepared.string;
    // Without a glyph array the loop does not run, and the bounds stay at the background
    // rectangle.
    for (ULONG i = 0; string.pgp && i < string.cGlyphs; ++i) {
        const GLYPHPOS &glyph = string.pgp[i];
        const GLYPHBITS *bits = glyph.pgdf ? glyph.pgdf->pgb : nullptr;
        // A glyph without a bitmap, or with an empty one, leaves no ink and must not stretch the
        // bounds.
        if (!bits || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0)
            continue;
        // ptlOrigin leads from the glyph's position to the top-left of its bitmap. A glyph at
        // (100, 50) with origin (-1, -12) and an 8 x 12 bitmap covers (99, 38) to (107, 50).
        const LONG left = glyph.ptl.x + bits->ptlOrigin.x, top = glyph.ptl.y + bits->ptlOrigin.y;
        RECTL &b = prepared.bounds;
        b = {std::min(b.left, left), std::min(b.top, top),
             std::max(b.right, left + bits->sizlBitmap.cx),
             std::max(b.bottom, top + bits->sizlBitmap.cy)};
    }
    if (!PrepareLines(prepared, *sized, origin, length))
        return false;
    if (command.opaque) {
        const RECTL &asked = command.opaqueRect;
        // An empty or reversed rectangle means that no box was asked for, and the text's own
        // background is used.
        const bool box = asked.left < asked.right && asked.top < asked.bottom;
        prepared.opaqueRect = box ? asked : prepared.string->rclBkGround;
        prepared.opaqueBrush = SolidBrushFor(target, command.backgroundColour);
        if (!prepared.opaqueBrush)
            return false;
        // The background of turned text is its turned cell, not the box around it.
        if (!box && sized->Escapement() % 3600 != 0 &&
            !PrepareTurnedCell(prepared, *sized, origin, length))
            return false;
        // Read only after PrepareTurnedCell, which may have replaced opaqueRect, so that bands
        // touched only by a corner of the turned cell are not skipped.
        const RECTL &o = prepared.opaqueRect;
        prepared.bounds = {
            std::min(o.left, prepared.bounds.left), std::min(o.top, prepared.bounds.top),
            std::max(o.right, prepared.bounds.right), std::max(o.bottom, prepared.bounds.bottom)};
    }
    return true;
}

bool PrepareCommand(PreparedCommand &prepared, const DrawTarget &target) {
    const DrawCommand &command = *prepared.command;
    // A starting value, which blits, paths and text each replace with their own box. A kind that
    // set none would be tried in every band its clip allows.
    prepared.bounds = {-kUnbounded, -kUnbounded, kUnbounded, kUnbounded};
    if (command.kind == CommandKind::Blit || command.kind == CommandKind::Stretch)
        prepared.bounds = Ordered(command.target);
    if (command.kind == CommandKind::Path && !PreparePath(prepared, target))
        return false;
    // Text returns here because PrepareText makes its own brush; going on to PrepareBrush could
    // overwrite that pointer and lose the brush.
    if (command.kind == CommandKind::Text)
        return PrepareText(prepared, target);
    if (command.sourceBitmap) {
        prepared.source = EngLockSurface(command.sourceBitmap->surface);
        // Made even if the lock failed; both are tested together, and the destructor releases
        // whichever one exists.
        prepared.sourceXlate = PlatformCreateXlate(command.sourceBitmap->palette, target.palette);
        if (!prepared.source || !prepared.sourceXlate)
            return false;
    }
    if (command.hasBrush && !PrepareBrush(prepared, target))
        return false;
    return true;
}

// Edges that only touch give an empty result and false: 0..10 and 10..20 meet at 10 and 10.
// `result` may be the same object as `a` or `b`, as in Execute, because all four values are
// computed before the assignment.
bool Intersect(const RECTL &a, const RECTL &b, RECTL &result) {
    result = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    return result.left < result.right && result.top < result.bottom;
}

bool ExecuteBlit(const PreparedCommand &prepared, const DrawTarget &target, CLIPOBJ *clip) {
    const DrawCommand &command = *prepared.command;
    RECTL rect = command.target;
    POINTL sourcePoint{command.source.left, command.source.top};
    // The origin is the same for every call, whichever band is drawn, so a pattern cut by a band
    // edge is not shifted in the next band.
    POINTL brushOrigin{0, 0};
    const bool usesSource = prepared.source != nullptr;
    // 0xCC is SRCCOPY, a plain copy that needs no brush, so it can go through the simpler copy
    // call.
    if (usesSource && command.rop3 == 0xCC) {
        PFN_DrvCopyBits copy = target.calls.copyBits ? target.calls.copyBits : EngCopyBits;
        return copy(target.surface, prepared.source, clip, prepared.sourceXlate, &rect,
                    &sourcePoint);
    }
    // A transparent hatch leaves the destination (0xAA) where its mask is clear.
    const ROP4 rop4 = command.rop3 | ((prepared.hatchMask ? 0xAA : command.rop3) << 8);
    // For PATCOPY (0xF0) the operation is 0xF0F0, or 0xAAF0 with a transparent hatch. The mask
    // argument of the call stays null; the mask travels inside the brush.
    PFN_DrvBitBlt blit = target.calls.bitBlt ? target.calls.bitBlt : EngBitBlt;
    return blit(target.surface, prepared.source, nullptr, clip, prepared.sourceXlate, &rect,
                usesSource ? &sourcePoint : nullptr, nullptr, prepared.brush, &brushOrigin, rop4);
}

bool ExecuteStretch(const PreparedCommand &prepared, const DrawTarget &target, CLIPOBJ *clip) {
    const DrawCommand &command = *prepared.command;
    // Both rectangles are passed whole and only the clip narrows the drawing to the band. Cutting
    // them to the band here would change the scaling from one band to the next.
    RECTL destination = command.target;
    RECTL source = command.source;
    PFN_DrvStretchBlt stretch = target.calls.stretchBlt ? target.calls.stretchBlt : EngStretchBlt;
    return stretch(target.surface, prepared.source, nullptr, clip, prepared.sourceXlate, nullptr,
                   nullptr, &destination, &source, nullptr,
                   static_cast<ULONG>(command.stretchMode));
}

// A mix of the DDI: the binary raster operation for the foreground and the background (the
// destination left alone behind a transparent hatch).
MIX MixOf(INT mix, bool transparentBackground = false) {
    // An unknown mix counts as R2_COPYPEN, the same rule as in RopOfMix.
    const MIX r2 = static_cast<MIX>(mix >= R2_BLACK && mix <= R2_WHITE ? mix : R2_COPYPEN);
    // The foreground is in the low byte and the background in the next: R2_COPYPEN (13) gives
    // 0x0D0D, or 0x0B0D when the background is left alone with R2_NOP (11).
    return r2 | ((transparentBackground ? R2_NOP : r2) << 8);
}

// The transform of geometric lines: the identity, since coordinates are device pixels.
XFORMOBJ identityTransform{};

bool ExecutePath(const PreparedCommand &prepared, const DrawTarget &target, CLIPOBJ *clip) {
    const DrawCommand &command = *prepared.command;
    POINTL brushOrigin{0, 0};
    const FLONG fillMode = command.fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    const MIX mix = MixOf(command.mix, prepared.hatchMask != nullptr);
    // The same path is drawn once for each band it touches, so the enumeration is rewound before
    // each use.
    PATHOBJ_vEnumStart(prepared.path);
    // Fill and stroke go out as one call when both are wanted; the separate calls below handle a
    // path with only one of them.
    if (command.hasBrush && command.stroke) {
        PFN_DrvStrokeAndFillPath both =
            target.calls.strokeAndFillPath ? target.calls.strokeAndFillPath : EngStrokeAndFillPath;
        return both(target.surface, prepared.path, clip, &identityTransform, prepared.penBrush,
                    prepared.line, prepared.brush, &brushOrigin, mix, fillMode);
    }
    if (command.hasBrush) {
        PFN_DrvFillPath fill = target.calls.fillPath ? target.calls.fillPath : EngFillPath;
        return fill(target.surface, prepared.path, clip, prepared.brush, &brushOrigin, mix,
                    fillMode);
    }
    PFN_DrvStrokePath stroke = target.calls.strokePath ? target.calls.strokePath : EngStrokePath;
    return stroke(target.surface, prepared.path, clip, &identityTransform, prepared.penBrush,
                  &brushOrigin, prepared.line, mix);
}

// Paints from back to front: turned cell, glyphs with their upright box if there is one, then
// underline and strike-out. A failure at any step ends the command.
bool ExecuteText(const PreparedCommand &prepared, const DrawTarget &target, CLIPOBJ *clip) {
    POINTL brushOrigin{0, 0};
    RECTL opaque = prepared.opaqueRect;
    // A turned cell is filled as a path first; the text then goes on it without a box.
    BRUSHOBJ *boxBrush = prepared.opaqueBrush;
    if (prepared.path) {
        PATHOBJ_vEnumStart(prepared.path);
        PFN_DrvFillPath fill = target.calls.fillPath ? target.calls.fillPath : EngFillPath;
        if (!fill(target.surface, prepared.path, clip, prepared.opaqueBrush, &brushOrigin,
                  MixOf(R2_COPYPEN), FP_WINDINGMODE))
            return false;
        boxBrush = nullptr;
    }
    STROBJ_vEnumStart(prepared.string);
    PFN_DrvTextOut text = target.calls.textOut ? target.calls.textOut : EngTextOut;
    // With no box brush, the opaque rectangle has to be null as well, or the upright box would be
    // asked for over the turned cell.
    if (!text(target.surface, prepared.string, prepared.font, clip, nullptr,
              boxBrush ? &opaque : nullptr, prepared.brush, boxBrush, &brushOrigin,
              MixOf(R2_COPYPEN)))
        return false;
    if (!prepared.lines)
        return true;
    PATHOBJ_vEnumStart(prepared.lines);
    PFN_DrvFillPath fill = target.calls.fillPath ? target.calls.fillPath : EngFillPath;
    return fill(target.surface, prepared.lines, clip, prepared.brush, &brushOrigin,
                MixOf(R2_COPYPEN), FP_WINDINGMODE);
}

using Executor = bool (*)(const PreparedCommand &, const DrawTarget &, CLIPOBJ *);

// Indexed by the value of CommandKind, so the order must follow that enumeration. The assertion
// below checks only the number of entries, not their order.
constexpr Executor kExecutors[] = {ExecuteBlit, ExecuteStretch, ExecutePath, ExecuteText};
static_assert(std::size(kExecutors) == static_cast<size_t>(CommandKind::Text) + 1);

}  // namespace

// Sets the engine's own drawing functions and leaves realizeBrush as DrawCalls initialises it. The
// executors also fall back by themselves when an entry is null.
DrawCalls DrawCalls::Fallbacks() {
    DrawCalls calls;
    calls.copyBits = EngCopyBits;
    calls.bitBlt = EngBitBlt;
    calls.stretchBlt = EngStretchBlt;
    calls.paint = EngPaint;
    calls.fillPath = EngFillPath;
    calls.strokePath = EngStrokePath;
    calls.strokeAndFillPath = EngStrokeAndFillPath;
    calls.textOut = EngTextOut;
    return calls;
}

// Gives the colour in the form the target palette uses. If the palette handle is not found, the
// 24-bit colour itself is returned.
ULONG PaletteColourOf(HPALETTE palette, COLORREF colour) {
    const ddi::Palette *found = ddi::FindPalette(palette);
    ddi::Rgb rgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    return found ? ddi::PaletteValue(*found, rgb) : PaletteRgb(colour);
}

DWORD RopOfMix(INT mix) {
    if (mix < R2_BLACK || mix > R2_WHITE)
        mix = R2_COPYPEN;
    // A mix less one is a truth table of four bits, indexed by 2 * pattern + destination.
    // R2_COPYPEN (13) gives 1100 in binary: the result is 1 wherever the pattern is 1.
    const DWORD table = static_cast<DWORD>(mix - 1);
    DWORD rop3 = 0;
    for (DWORD bit = 0; bit < 8; ++bit) {
        // A ternary code is indexed by 4 * pattern + 2 * source + destination. The source bit is
        // ignored, so each table entry is written twice: R2_COPYPEN becomes 0xF0 and R2_XORPEN (7,
        // table 0110) becomes 0x5A.
        DWORD pattern = (bit >> 2) & 1, destination = bit & 1;
        if (table & (1u << (2 * pattern + destination)))
            rop3 |= 1u << bit;
    }
    return rop3;
}

PreparedPage::~PreparedPage() {
    for (PreparedCommand *command : commands_)
        delete command;
}

// Meant to be called once for a page: a second call would append to the commands already there and
// replace the target they were prepared for.
bool PreparedPage::Prepare(const std::vector<DrawCommand> &commands, const DrawTarget &target) {
    target_ = target;
    commands_.reserve(commands.size());
    for (const DrawCommand &command : commands) {
        auto *prepared = new PreparedCommand;
        prepared->command = &command;
        // Stored before it is prepared, so if PrepareCommand fails, the half-made command already
        // belongs to the page and is freed by its destructor.
        commands_.push_back(prepared);
        if (!PrepareCommand(*prepared, target))
            return false;
    }
    return true;
}

// Draws the commands that reach `bounds`, in their original order, since later ones paint over
// earlier ones. It can be called again for each band, as the prepared objects are kept.
bool PreparedPage::Execute(const RECTL &bounds) {
    CLIPOBJ *clip = EngCreateClip();
    if (!clip)
        return false;
    bool drawn = true;
    for (const PreparedCommand *prepared : commands_) {
        const DrawCommand &command = *prepared->command;
        RECTL area;
        if (!Intersect(bounds, prepared->bounds, area))
            continue;
        if (command.clipped && !Intersect(area, command.clip, area))
            continue;
        // A clip region that is not one rectangle goes to the driver as its rectangles within
        // the band (DC_COMPLEX when more than one is left).
        RegionRects rectangles =
            command.clipRegion ? RegionWithin(*command.clipRegion, area) : RegionRects{area};
        // A command clipped away entirely is skipped without counting as a failure.
        if (rectangles.empty())
            continue;
        // One clip object serves all commands, and its rectangles are set again for each. This
        // early return has to delete it itself.
        if (!ddi::SetClipRectangles(clip, std::move(rectangles)))
            return EngDeleteClip(clip), false;
        // The first command that fails ends the band; what was drawn before it stays on the
        // surface.
        if (!kExecutors[static_cast<size_t>(command.kind)](*prepared, target_, clip)) {
            drawn = false;
            break;
        }
    }
    EngDeleteClip(clip);
    return drawn;
}

}  // namespace platform::gdi
