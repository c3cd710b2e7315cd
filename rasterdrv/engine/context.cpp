// The engine context and the band bitmap's life: creation, association with the driver's
// banding surface, band moves, the stretch brush rate, and closing.
#include <cstring>

#include "platform/kernel.h"
#include "view.h"

namespace {

constexpr QVIdentification kIdentification = {
    "1.00.05",
    "KESTRON R-42 rendering engine",
    "rasterdrv",
    "KESTRON Imaging",
    "KESTRON Imaging printer software group",
    "Raster operations, pixel conversion and brushes for the R-42 band bitmap",
};

// The drawing calls the band bitmap hooks, so GDI's own drawing on it comes back to us.
constexpr FLONG kBandHooks =
    HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_COPYBITS;
static_assert(kBandHooks == 0x41B);

bool IsKnownKind(BYTE kind) {
    static constexpr BYTE kKinds[] = {1, 2, 16, 17, 32, 33};
    for (BYTE known : kKinds)
        if (kind == known)
            return true;
    return false;
}

// Every band starts white: 0xFF is white in both the colour and the grey band.
void ClearBand(const QVContext &context, const SURFOBJ &band) {
    if (band.pvBits && !context.callerWhitensBand)
        std::memset(band.pvBits, 0xFF, band.cjBits);
}

}  // namespace

extern "C" {

QVContext *QVInitializeContext(void *owner, BYTE contextKind) {
    if (!IsKnownKind(contextKind))
        return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(QVContext));
    if (!memory)
        return nullptr;
    QVContext *context = static_cast<QVContext *>(GlobalLock(memory));
    if (!context) {
        GlobalFree(memory);
        return nullptr;
    }
    context->identification = &kIdentification;
    context->interfaceVersion = 0x0100;
    context->contextKind = contextKind;
    context->owner = owner;
    context->stretchBrushRate = 100;
    std::memcpy(context->greyTables[0], engine::kGreyTables.red, 256);
    std::memcpy(context->greyTables[1], engine::kGreyTables.green, 256);
    std::memcpy(context->greyTables[2], engine::kGreyTables.blue, 256);
    return context;
}

ULONG QVCreateSuface(QVContext *context, ULONG planes, ULONG bitsPerPixel, ULONG surfaceKind,
                     ULONG colourFlags, LONG width, LONG height) {
    if (!context || context->bandBitmap)
        return 0;
    constexpr ULONG kAllColourFlags = QV_COLOUR_INDEXED | QV_COLOUR_RED_LOW | QV_COLOUR_BLUE_LOW;
    if ((planes != 1 && bitsPerPixel != 24 && bitsPerPixel != 8) ||
        (surfaceKind != QV_SURFACE_RGB24 && surfaceKind != QV_SURFACE_GREY8) ||
        (colourFlags & kAllColourFlags) == kAllColourFlags)
        return 0;
    // A band is bounded by the printer's band memory; a larger request cannot be a band.
    constexpr LONGLONG kLargestBand = 0x900000;
    LONGLONG bytesPerPixel = surfaceKind == QV_SURFACE_RGB24 ? 3 : 1;
    if (width <= 0 || height <= 0 || width > kLargestBand || height > kLargestBand)
        return 0;
    LONGLONG stride = ((width * bytesPerPixel + 3) / 4) * 4;
    if (stride * height > kLargestBand)
        return 0;
    context->surfaceKind = surfaceKind;
    context->planes = planes;
    context->bitsPerPixel = bitsPerPixel;
    context->colourFlags = colourFlags;
    context->width = width;
    context->height = height;
    ULONG format = surfaceKind == QV_SURFACE_RGB24 ? BMF_24BPP : BMF_8BPP;
    // The bits are not zeroed first: association fills them with white before anything can
    // see them, and a page's band is made anew at every page start.
    context->bandBitmap = EngCreateBitmap({width, height}, static_cast<LONG>(stride), format,
                                          BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
    return context->bandBitmap ? 1 : 0;
}

ULONG QVAssociateSurface(QVContext *context, HDEV hdev, HSURF deviceSurface, LONG bandX,
                         LONG bandY) {
    if (!context)
        return 0;
    if (hdev)
        context->hdev = hdev;
    if (!deviceSurface) {
        if (context->lockedBand)
            EngUnlockSurface(context->lockedBand);
        context->lockedBand = nullptr;
        return 1;
    }
    context->deviceSurface = deviceSurface;
    context->bandOrigin = {bandX, bandY};
    if (!context->lockedBand) {
        EngAssociateSurface(context->bandBitmap, context->hdev, kBandHooks);
        context->lockedBand = EngLockSurface(context->bandBitmap);
        if (!context->lockedBand)
            return 0;
    }
    const SURFOBJ &band = *context->lockedBand;
    if (band.sizlBitmap.cx != context->width || band.sizlBitmap.cy != context->height)
        return 0;
    ClearBand(*context, band);
    return 1;
}

ULONG QVSetBandOffset(QVContext *context, LONG bandX, LONG bandY) {
    if (!context)
        return 0;
    context->bandOrigin = {bandX, bandY};
    // Before association there is no band to clear yet; association clears it.
    if (context->lockedBand)
        ClearBand(*context, *context->lockedBand);
    return 1;
}

void QVSetStretchBrushRate(QVContext *context, ULONG rate) {
    // Rates beyond a 32-bit signed percentage cannot be meant; they are ignored like zero.
    if (context && rate != 0 && rate <= 0x7FFFFFFF)
        context->stretchBrushRate = static_cast<LONG>(rate);
}

ULONG QVQueryPhysicalSurface(QVContext *context, SURFOBJ *surface) {
    if (!context || !surface || !context->lockedBand)
        return 0;
    *surface = *context->lockedBand;
    return 1;
}

void QVCloseContext(QVContext *context) {
    if (!context)
        return;
    if (context->bandBitmap) {
        // A caller that closes without detaching would otherwise keep the band's pixels alive.
        if (context->lockedBand)
            EngUnlockSurface(context->lockedBand);
        EngDeleteSurface(context->bandBitmap);
        context->bandBitmap = nullptr;
        context->lockedBand = nullptr;
    }
    if (context->scratch)
        GlobalFree(GlobalHandle(context->scratch));
    HGLOBAL memory = GlobalHandle(context);
    GlobalUnlock(memory);
    GlobalFree(memory);
}

}  // extern "C"
