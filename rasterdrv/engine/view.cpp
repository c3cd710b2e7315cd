// Surface views, target resolution, the hand-off test, the choice of translation, clip
// enumeration and the context's working memory.
#include "view.h"

#include <cstdint>
#include <cstring>

#include "platform/kernel.h"

namespace engine {
namespace {

constexpr GreyTables MakeGreyTables() {
    GreyTables tables{};
    for (int i = 0; i < 256; ++i) {
        tables.red[i] = static_cast<BYTE>(i * 30 / 100);
        tables.green[i] = static_cast<BYTE>(i * 59 / 100);
        tables.blue[i] = static_cast<BYTE>(i * 11 / 100);
    }
    // 76 + 150 + 28 is 254 for white; raising the two top greens keeps white at 255.
    tables.green[254] += 1;
    tables.green[255] += 1;
    return tables;
}

// What a bitmap format looks like to the drawing code; the row for an unknown format is all
// zero (planes 0), so every later choice refuses it.
struct FormatRow {
    BYTE pixelClass, bitsPerPixel, channels, bytePerChannel;
};
constexpr std::array<FormatRow, 7> kFormats = {{
    {kPixelSolid, 0, 0, 0},    // unknown
    {kPixelIndexed, 1, 1, 0},  // BMF_1BPP
    {kPixelIndexed, 4, 3, 0},  // BMF_4BPP
    {kPixelDirect, 8, 1, 0},   // BMF_8BPP, plain (a palette 8-bit surface is changed below)
    {kPixelDirect, 16, 3, 0},  // BMF_16BPP
    {kPixelDirect, 24, 3, 1},  // BMF_24BPP
    {kPixelDirect, 32, 3, 1},  // BMF_32BPP
}};
static_assert(kFormats.size() == BMF_32BPP + 1);

// A translation with entries that is not trivial means the pixels are palette indices.
bool TranslatesIndices(const XLATEOBJ *xlate) {
    return xlate && !(xlate->flXlate & XO_TRIVIAL) && xlate->cEntries != 0;
}

// Whether every row the view addresses holds its pixels and lies within the surface's bits,
// so no drawing call reads or writes past them. A hand-made SURFOBJ can claim any stride; the
// size of its bits is checked only when it says what it is (cjBits nonzero).
bool HoldsItsRows(const SURFOBJ &surface, const SurfaceView &view, ULONGLONG stride,
                  BYTE bitsPerPixel) {
    if (!view.scan0)
        return true;  // no pixels are addressed
    ULONGLONG rowBytes = (static_cast<ULONGLONG>(view.width) * bitsPerPixel + 7) / 8;
    if (stride < rowBytes)
        return false;
    if (surface.cjBits == 0)
        return true;
    ULONGLONG rowsBelowFirst = static_cast<ULONGLONG>(view.height - 1) * stride;
    ULONGLONG span = rowsBelowFirst + rowBytes;
    if (span > surface.cjBits)
        return false;
    if (!surface.pvBits)
        return true;
    // The lowest address the rows reach, from the first row up or down to the last.
    auto scan0 = reinterpret_cast<std::uintptr_t>(view.scan0);
    auto bits = reinterpret_cast<std::uintptr_t>(surface.pvBits);
    bool bottomUp = (view.layout & kLayoutBottomUp) != 0;
    if (bottomUp && scan0 < rowsBelowFirst)
        return false;
    std::uintptr_t lowest = bottomUp ? scan0 - rowsBelowFirst : scan0;
    return lowest >= bits && lowest - bits <= surface.cjBits - span;
}

}  // namespace

constinit const GreyTables kGreyTables = MakeGreyTables();

SURFOBJ *ResolveSurface(const QVContext &context, SURFOBJ *surface) {
    if (!surface)
        return nullptr;
    if (surface->iType == STYPE_BITMAP)
        return surface;
    if (surface->iType == STYPE_DEVICE || surface->iType == STYPE_DEVBITMAP)
        return context.lockedBand;
    return nullptr;
}

bool IsPicture(const SURFOBJ *surface) {
    return surface && (surface->iBitmapFormat == BMF_JPEG || surface->iBitmapFormat == BMF_PNG);
}

XLATEOBJ *ChooseTranslation(XLATEOBJ &identity, const SURFOBJ *source, XLATEOBJ *callerXlate) {
    std::memset(&identity, 0, sizeof identity);
    if (!source)
        return &identity;
    if (callerXlate)
        return callerXlate;
    ULONG format = source->iBitmapFormat;
    if (format == BMF_16BPP || format == BMF_24BPP || format == BMF_32BPP) {
        identity.flXlate = XO_TRIVIAL;
        return &identity;
    }
    return nullptr;
}

bool BuildSurfaceView(const QVContext &context, const SURFOBJ &surface, XLATEOBJ *xlate,
                      CLIPOBJ *clip, const RECTL *rect, ViewStorage &storage) {
    SurfaceView &view = storage.view;
    PixelFormat &format = storage.format;
    view = SurfaceView{};
    format = PixelFormat{};
    view.format = &format;
    view.surfaceType = surface.iType;
    view.layout = static_cast<USHORT>(surface.fjBitmap |
                                      ((surface.fjBitmap & BMF_TOPDOWN) ? 0 : kLayoutBottomUp));
    const FormatRow &row =
        surface.iBitmapFormat < kFormats.size() ? kFormats[surface.iBitmapFormat] : kFormats[0];
    bool isBand = &surface == context.lockedBand;
    bool plain = isBand || !TranslatesIndices(xlate);
    view.pixelClass = row.pixelClass;
    format.bitsPerPixel = row.bitsPerPixel;
    format.channels = row.channels;
    format.bytePerChannel = row.bytePerChannel;
    format.planes = row.bitsPerPixel ? 1 : 0;
    if (surface.iBitmapFormat == BMF_8BPP && !plain) {
        view.pixelClass = kPixelIndexed;
        format.channels = 3;
    }
    if (!plain)
        format.colourMode = kColourThroughXlate;
    else if (format.channels == 3)
        format.colourMode = (context.colourFlags & QV_COLOUR_RED_LOW) ? kColourRgb : kColourBgr;
    else
        format.colourMode = (context.colourFlags & QV_COLOUR_INDEXED) ? kColourIndex : kColourGrey;
    format.xlate = xlate;
    view.width = surface.sizlBitmap.cx;
    view.height = surface.sizlBitmap.cy;
    // In 64 bits: the magnitude of the most negative lDelta does not fit a LONG.
    LONGLONG delta = surface.lDelta;
    ULONGLONG stride = static_cast<ULONGLONG>(delta < 0 ? -delta : delta);
    view.stride = static_cast<LONG>(stride <= 0x7FFFFFFF ? stride : 0);
    view.rect = rect ? *rect : RECTL{0, 0, view.width, view.height};
    view.clipComplexity = clip ? clip->iDComplexity : DC_TRIVIAL;
    view.clip = clip;
    view.scan0 = static_cast<BYTE *>(surface.pvScan0);
    // A surface without pixels (no width or no height) takes part in no drawing: phases
    // modulo its size and its rows would be meaningless.
    if (view.width <= 0 || view.height <= 0)
        return false;
    return stride <= 0x7FFFFFFF && HoldsItsRows(surface, view, stride, format.bitsPerPixel);
}

void ForEachClipRectangle(const SurfaceView &view, BYTE overlapCode,
                          void (*visit)(void *state, const RECTL &rectangle), void *state) {
    if (view.clipComplexity == DC_RECT) {
        visit(state, view.clip->rclBounds);
        return;
    }
    if (view.clipComplexity != DC_COMPLEX) {
        visit(state, view.rect);
        return;
    }
    // Walking backwards through the rectangles as the pixels walk backwards keeps an
    // overlapping copy from reading what an earlier rectangle has already written.
    static constexpr ULONG kDirection[4] = {CD_RIGHTDOWN, CD_RIGHTUP, CD_LEFTDOWN, CD_LEFTUP};
    struct {
        ULONG count;
        RECTL rectangles[50];
    } batch;
    static_assert(sizeof batch == 804);
    CLIPOBJ_cEnumStart(view.clip, FALSE, CT_RECTANGLES, kDirection[overlapCode & 3], 50);
    BOOL more = TRUE;
    while (more) {
        batch.count = 0;
        more = CLIPOBJ_bEnum(view.clip, sizeof batch, reinterpret_cast<ULONG *>(&batch));
        for (ULONG i = 0; i < batch.count && i < 50; ++i)
            visit(state, batch.rectangles[i]);
    }
}

BYTE *Scratch(QVContext &context, SIZE_T bytes) {
    if (bytes <= context.scratchBytes)
        return context.scratch;
    if (context.scratch)
        GlobalFree(GlobalHandle(context.scratch));
    context.scratch = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED, bytes));
    context.scratchBytes = context.scratch ? bytes : 0;
    return context.scratch;
}

}  // namespace engine
