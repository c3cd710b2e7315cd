// Drawing commands into DDI calls: one preparation per page and target, one execution per band.
#include "gdi/execute.h"

#include <algorithm>

#include "ddi/objects.h"
#include "platform/kernel.h"

namespace platform::gdi {

// What a command needs on the target, made once by Prepare and released with the page.
struct PreparedCommand {
    const DrawCommand *command = nullptr;
    SURFOBJ *source = nullptr;
    XLATEOBJ *sourceXlate = nullptr;
    BRUSHOBJ *brush = nullptr;
    SURFOBJ *pattern = nullptr;
    XLATEOBJ *patternXlate = nullptr;
    HSURF hatchSurface = nullptr;
    HPALETTE hatchPalette = nullptr;

    ~PreparedCommand() {
        PlatformDeleteBrush(brush);
        PlatformDeleteXlate(patternXlate);
        PlatformDeleteXlate(sourceXlate);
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

ULONG PaletteRgb(COLORREF colour) {
    return colour & 0xFFFFFF;
}

bool PrepareBrush(PreparedCommand &prepared, const DrawTarget &target) {
    const DrawCommand &command = *prepared.command;
    const BrushSpec &spec = command.brush;
    PLATFORM_BRUSH description{};
    description.target = target.surface;
    description.realize = target.calls.realizeBrush;
    description.solidColour = 0xFFFFFFFF;
    if (spec.style == BS_SOLID) {
        description.solidColour = PaletteColourOf(target.palette, spec.colour);
    } else if (spec.style == BS_HATCHED) {
        ULONG hatch = spec.hatch < 6 ? spec.hatch : HS_HORIZONTAL;
        ULONG colours[2] = {PaletteRgb(spec.colour), PaletteRgb(command.backgroundColour)};
        prepared.hatchPalette = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
        prepared.hatchSurface = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
        if (!prepared.hatchPalette || !prepared.hatchSurface)
            return false;
        prepared.pattern = EngLockSurface(prepared.hatchSurface);
        if (!prepared.pattern)
            return false;
        for (int row = 0; row < 8; ++row)
            ddi::RowAddress(*prepared.pattern, row)[0] = kHatchRows[hatch][row];
        prepared.patternXlate = PlatformCreateXlate(prepared.hatchPalette, target.palette);
        description.hatch = hatch;
    } else if (spec.style == BS_PATTERN && spec.pattern) {
        prepared.pattern = EngLockSurface(spec.pattern->surface);
        if (!prepared.pattern)
            return false;
        prepared.patternXlate = PlatformCreateXlate(spec.pattern->palette, target.palette);
    } else {
        return false;
    }
    if (description.solidColour == 0xFFFFFFFF) {
        if (!prepared.patternXlate)
            return false;
        description.pattern = prepared.pattern;
        description.xlate = prepared.patternXlate;
    }
    prepared.brush = PlatformCreateBrush(&description);
    return prepared.brush != nullptr;
}

bool PrepareCommand(PreparedCommand &prepared, const DrawTarget &target) {
    const DrawCommand &command = *prepared.command;
    if (command.sourceBitmap) {
        prepared.source = EngLockSurface(command.sourceBitmap->surface);
        prepared.sourceXlate = PlatformCreateXlate(command.sourceBitmap->palette, target.palette);
        if (!prepared.source || !prepared.sourceXlate)
            return false;
    }
    if (command.hasBrush && !PrepareBrush(prepared, target))
        return false;
    return true;
}

bool Intersect(const RECTL &a, const RECTL &b, RECTL &result) {
    result = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    return result.left < result.right && result.top < result.bottom;
}

RECTL Ordered(const RECTL &r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

bool ExecuteBlit(const PreparedCommand &prepared, const DrawTarget &target, CLIPOBJ *clip) {
    const DrawCommand &command = *prepared.command;
    RECTL rect = command.target;
    POINTL sourcePoint{command.source.left, command.source.top};
    POINTL brushOrigin{0, 0};
    const bool usesSource = prepared.source != nullptr;
    if (usesSource && command.rop3 == 0xCC) {
        PFN_DrvCopyBits copy = target.calls.copyBits ? target.calls.copyBits : EngCopyBits;
        return copy(target.surface, prepared.source, clip, prepared.sourceXlate, &rect,
                    &sourcePoint);
    }
    const ROP4 rop4 = command.rop3 | (command.rop3 << 8);
    PFN_DrvBitBlt blit = target.calls.bitBlt ? target.calls.bitBlt : EngBitBlt;
    return blit(target.surface, prepared.source, nullptr, clip, prepared.sourceXlate, &rect,
                usesSource ? &sourcePoint : nullptr, nullptr, prepared.brush, &brushOrigin, rop4);
}

bool ExecuteStretch(const PreparedCommand &prepared, const DrawTarget &target, CLIPOBJ *clip) {
    const DrawCommand &command = *prepared.command;
    RECTL destination = command.target;
    RECTL source = command.source;
    PFN_DrvStretchBlt stretch = target.calls.stretchBlt ? target.calls.stretchBlt : EngStretchBlt;
    return stretch(target.surface, prepared.source, nullptr, clip, prepared.sourceXlate, nullptr,
                   nullptr, &destination, &source, nullptr,
                   static_cast<ULONG>(command.stretchMode));
}

using Executor = bool (*)(const PreparedCommand &, const DrawTarget &, CLIPOBJ *);

// Path and text commands are drawn once paths and strings can be described to a driver.
bool RefuseCommand(const PreparedCommand &, const DrawTarget &, CLIPOBJ *) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

constexpr Executor kExecutors[] = {ExecuteBlit, ExecuteStretch, RefuseCommand, RefuseCommand};
static_assert(std::size(kExecutors) == static_cast<size_t>(CommandKind::Text) + 1);

// The part of the page a command can touch, so bands it misses cost nothing.
RECTL CommandBounds(const DrawCommand &command) {
    if (command.kind == CommandKind::Blit || command.kind == CommandKind::Stretch)
        return Ordered(command.target);
    return {-ddi::kLargestCoordinate, -ddi::kLargestCoordinate, ddi::kLargestCoordinate,
            ddi::kLargestCoordinate};
}

}  // namespace

DrawCalls DrawCalls::Fallbacks() {
    DrawCalls calls;
    calls.copyBits = EngCopyBits;
    calls.bitBlt = EngBitBlt;
    calls.stretchBlt = EngStretchBlt;
    return calls;
}

ULONG PaletteColourOf(HPALETTE palette, COLORREF colour) {
    const ddi::Palette *found = ddi::FindPalette(palette);
    ddi::Rgb rgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    return found ? ddi::PaletteValue(*found, rgb) : PaletteRgb(colour);
}

DWORD RopOfMix(INT mix) {
    if (mix < R2_BLACK || mix > R2_WHITE)
        mix = R2_COPYPEN;
    const DWORD table = static_cast<DWORD>(mix - 1);
    DWORD rop3 = 0;
    for (DWORD bit = 0; bit < 8; ++bit) {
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

bool PreparedPage::Prepare(const std::vector<DrawCommand> &commands, const DrawTarget &target) {
    target_ = target;
    commands_.reserve(commands.size());
    for (const DrawCommand &command : commands) {
        auto *prepared = new PreparedCommand;
        prepared->command = &command;
        commands_.push_back(prepared);
        if (!PrepareCommand(*prepared, target))
            return false;
    }
    return true;
}

bool PreparedPage::Execute(const RECTL &bounds) {
    CLIPOBJ *clip = EngCreateClip();
    if (!clip)
        return false;
    bool drawn = true;
    for (const PreparedCommand *prepared : commands_) {
        const DrawCommand &command = *prepared->command;
        RECTL area;
        if (!Intersect(bounds, CommandBounds(command), area))
            continue;
        if (command.clipped && !Intersect(area, command.clip, area))
            continue;
        if (!PlatformSetClipRegion(clip, &area, 1))
            return EngDeleteClip(clip), false;
        if (!kExecutors[static_cast<size_t>(command.kind)](*prepared, target_, clip)) {
            drawn = false;
            break;
        }
    }
    EngDeleteClip(clip);
    return drawn;
}

}  // namespace platform::gdi
