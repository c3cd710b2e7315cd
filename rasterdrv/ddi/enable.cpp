// The driver's face to GDI: the module entry, the enable handshake with its table of 22 entry
// points, the device record's life (DrvEnablePDEV to DrvDisablePDEV) and the banding surface
// with the engine context behind it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

#include "entry_points.h"
#include "pdev.h"
#include "platform/kernel.h"

namespace {

using namespace ddi;

constexpr ULONG kEngineVersion = 0x20000;
constexpr ULONG kEnableDataMinimum = 12;
constexpr FLONG kSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT |
                                HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH |
                                HOOK_COPYBITS;
static_assert(kSurfaceHooks == 0x4FB);

// The module's state: written at process attach and by the enable handshake only.
struct ModuleState {
    HMODULE hModule;
    std::mutex *lock;  // the process-wide lock of the module; no operation needs it yet
    FD_GLYPHSET *glyphSet;
};
ModuleState module;

// GDI calls each entry through its own signature; the table holds them untyped, through the
// generic function pointer type.
template <typename Function>
PFN Entry(Function function) {
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(function));
}

DRVFN kFunctions[] = {
    {INDEX_DrvEnablePDEV, Entry(DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, Entry(DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, Entry(DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Entry(DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Entry(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Entry(DrvDisableSurface)},
    {INDEX_DrvStartDoc, Entry(DrvStartDoc)},
    {INDEX_DrvEndDoc, Entry(DrvEndDoc)},
    {INDEX_DrvStartPage, Entry(DrvStartPage)},
    {INDEX_DrvSendPage, Entry(DrvSendPage)},
    {INDEX_DrvStartBanding, Entry(DrvStartBanding)},
    {INDEX_DrvNextBand, Entry(DrvNextBand)},
    {INDEX_DrvEscape, Entry(DrvEscape)},
    {INDEX_DrvCopyBits, Entry(DrvCopyBits)},
    {INDEX_DrvBitBlt, Entry(DrvBitBlt)},
    {INDEX_DrvStretchBlt, Entry(DrvStretchBlt)},
    {INDEX_DrvStrokePath, Entry(DrvStrokePath)},
    {INDEX_DrvFillPath, Entry(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, Entry(DrvStrokeAndFillPath)},
    {INDEX_DrvPaint, Entry(DrvPaint)},
    {INDEX_DrvTextOut, Entry(DrvTextOut)},
    {INDEX_DrvRealizeBrush, Entry(DrvRealizeBrush)},
};
static_assert(std::size(kFunctions) == 22);

PDEV *PdevOf(DHPDEV dhpdev) {
    return reinterpret_cast<PDEV *>(dhpdev);
}

// The caller's settings as this device context renders from them. A record of this driver's
// format is taken as it is (only the bytes it has are read); any other record, or none, is
// merged into the description's defaults, as the printer interface would have done.
void TakeSettings(PDEV &pdev, const DEVMODEW *caller, const OPTION_TABLE *table) {
    DRIVER_DEVMODE &settings = pdev.settings;
    DRIVER_DEVMODE ours = {};
    InitDevmodeHeader(&ours, nullptr);
    if (caller && SameDevmodeFormat(caller, &ours.dm)) {
        std::memcpy(&settings, caller, sizeof settings);
    } else {
        BuildDefaultSettings(table, &settings, caller ? caller->dmDeviceName : nullptr,
                             pdev.hPrinter);
        if (caller)
            (void)MergeSettings(table, caller, DWORD{caller->dmSize} + caller->dmDriverExtra,
                                &settings);
    }
    NormalizeSettings(table, &settings);
}

// The device description's full path, and its directory with the trailing backslash.
bool FindDescription(PDEV &pdev, CHAR (&ansiPath)[MAX_PATH]) {
    WCHAR path[MAX_PATH] = {};
    if (QueryDriverConfig(pdev.hPrinter, path, sizeof path, CONFIG_DATA_FILE_PATH) != CONFIG_OK)
        return false;
    std::memcpy(pdev.dataDir, path, sizeof path);
    WCHAR *cut = nullptr;
    for (WCHAR *at = pdev.dataDir; *at; ++at)
        if (*at == u'\\')
            cut = at + 1;
    if (cut)
        *cut = 0;
    WideToAnsi(ansiPath, path, MAX_PATH);
    return true;
}

}  // namespace

namespace ddi {

void CloseEngine(PDEV &pdev) {
    if (!pdev.engine)
        return;
    QVAssociateSurface(pdev.engine, nullptr, nullptr, 0, 0);
    QVCloseContext(pdev.engine);
    pdev.engine = nullptr;
    pdev.bandAwaitsWhite = 0;
    std::memset(&pdev.bandSurface, 0, sizeof pdev.bandSurface);
}

bool RecreateEngine(PDEV &pdev, SIZEL bandSize, SHORT colourMode) {
    CloseEngine(pdev);
    pdev.bandSize = bandSize;
    const bool mono = colourMode == kColourMonochrome;
    pdev.engine = QVInitializeContext(&pdev, 16);
    if (!pdev.engine)
        return false;
    // A band is whitened only where drawing leaves it (a photo covers most of its page).
    pdev.engine->callerWhitensBand = TRUE;
    if (!QVCreateSuface(pdev.engine, 1, mono ? 8 : 24, mono ? QV_SURFACE_GREY8 : QV_SURFACE_RGB24,
                        QV_COLOUR_RED_LOW, bandSize.cx, bandSize.cy) ||
        !QVAssociateSurface(pdev.engine, pdev.hdev, pdev.hsurf, 0, 0) ||
        !QVQueryPhysicalSurface(pdev.engine, &pdev.bandSurface)) {
        CloseEngine(pdev);
        return false;
    }
    QVSetStretchBrushRate(pdev.engine, 100);
    MoveBand(pdev, 0, 0);
    return true;
}

void MoveBand(PDEV &pdev, LONG x, LONG y) {
    QVContext *engine = pdev.engine;
    if (!engine)
        return;
    QVSetBandOffset(engine, x, y);
    pdev.bandAwaitsWhite = engine->lockedBand ? 1 : 0;
}

namespace {

// Fills bytes [left, right) of rows [top, bottom) of the band with white (0xFF in both depths).
// Whole rows of a top-down band lie end to end and are filled with one call, which on a 7 MB
// band takes about a quarter less time than a call per row.
void FillWhite(const SURFOBJ &band, LONG top, LONG bottom, size_t left, size_t right) {
    if (top >= bottom)
        return;
    if (band.lDelta > 0 && left == 0 && right == static_cast<size_t>(band.lDelta)) {
        std::memset(static_cast<BYTE *>(band.pvScan0) + static_cast<ptrdiff_t>(top) * band.lDelta,
                    0xFF, static_cast<size_t>(bottom - top) * right);
        return;
    }
    for (LONG y = top; y < bottom; ++y)
        std::memset(
            static_cast<BYTE *>(band.pvScan0) + static_cast<ptrdiff_t>(y) * band.lDelta + left,
            0xFF, right - left);
}

}  // namespace

bool WhitenBandAround(PDEV &pdev, const RECTL &covered) {
    if (!pdev.bandAwaitsWhite)
        return false;
    pdev.bandAwaitsWhite = 0;
    const SURFOBJ &band = pdev.bandSurface;
    if (!band.pvScan0)
        return false;
    const LONG width = band.sizlBitmap.cx, height = band.sizlBitmap.cy;
    const RECTL c = {
        std::clamp(covered.left, LONG{0}, width), std::clamp(covered.top, LONG{0}, height),
        std::clamp(covered.right, LONG{0}, width), std::clamp(covered.bottom, LONG{0}, height)};
    // Whole rows, their padding included, so the band's bytes are what a full clear leaves.
    const size_t rowBytes = static_cast<size_t>(band.lDelta < 0 ? -band.lDelta : band.lDelta);
    if (c.left >= c.right || c.top >= c.bottom) {
        FillWhite(band, 0, height, 0, rowBytes);
        return false;
    }
    const size_t pixelBytes = band.iBitmapFormat == BMF_8BPP ? 1 : 3;
    FillWhite(band, 0, c.top, 0, rowBytes);
    FillWhite(band, c.top, c.bottom, 0, static_cast<size_t>(c.left) * pixelBytes);
    FillWhite(band, c.top, c.bottom, static_cast<size_t>(c.right) * pixelBytes, rowBytes);
    FillWhite(band, c.bottom, height, 0, rowBytes);
    return true;
}

void WhitenBandPart(PDEV &pdev, const RECTL &part) {
    const SURFOBJ &band = pdev.bandSurface;
    const LONG width = band.sizlBitmap.cx, height = band.sizlBitmap.cy;
    const LONG left = std::clamp(part.left, LONG{0}, width),
               right = std::clamp(part.right, LONG{0}, width);
    if (!band.pvScan0 || left >= right)
        return;
    const size_t pixelBytes = band.iBitmapFormat == BMF_8BPP ? 1 : 3;
    FillWhite(band, std::clamp(part.top, LONG{0}, height), std::clamp(part.bottom, LONG{0}, height),
              static_cast<size_t>(left) * pixelBytes, static_cast<size_t>(right) * pixelBytes);
}

}  // namespace ddi

extern "C" {

BOOL DllInitialize(HINSTANCE hModule, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        module.hModule = reinterpret_cast<HMODULE>(hModule);
        module.lock = new (std::nothrow) std::mutex;
    } else if (reason == DLL_PROCESS_DETACH) {
        delete module.lock;
        module.lock = nullptr;
    }
    return TRUE;
}

BOOL DrvQueryDriverInfo(DWORD mode, PVOID buffer, DWORD bufferBytes, PDWORD bytesNeeded) {
    if (mode != DRVQUERY_USERMODE)
        return FALSE;
    if (bytesNeeded)
        *bytesNeeded = sizeof(DWORD);
    if (!buffer || bufferBytes < sizeof(DWORD))
        return FALSE;
    const DWORD userMode = 1;
    std::memcpy(buffer, &userMode, sizeof userMode);
    return TRUE;
}

BOOL DrvEnableDriver(ULONG engineVersion, ULONG bytes, DRVENABLEDATA *data) {
    if (engineVersion < kEngineVersion || bytes < kEnableDataMinimum || !data)
        return FALSE;
    data->iDriverVersion = kEngineVersion;
    data->c = std::size(kFunctions);
    data->pdrvfn = kFunctions;
    if (!module.glyphSet)
        module.glyphSet = EngComputeGlyphSet(0, 0, 256);
    return module.glyphSet != nullptr;
}

void DrvDisableDriver(void) {
    if (module.glyphSet)
        GlobalFree(module.glyphSet);
    module.glyphSet = nullptr;
}

DHPDEV DrvEnablePDEV(DEVMODEW *devmode, LPWSTR, ULONG, HSURF *, ULONG capsBytes, ULONG *devcaps,
                     ULONG devInfoBytes, DEVINFO *devInfo, HDEV hdev, LPWSTR, HANDLE driver) {
    BLOCK_LIST *chain = BlockListCreate();
    PDEV *pdev = chain ? static_cast<PDEV *>(BlockAlloc(chain, sizeof(PDEV))) : nullptr;
    if (!pdev) {
        BlockListDestroy(chain);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    pdev->allocChain = chain;
    pdev->hdev = hdev;
    pdev->hModule = module.hModule;
    pdev->hPrinter = driver;

    CHAR descriptionPath[MAX_PATH] = {};
    OPTION_TABLE *table =
        FindDescription(*pdev, descriptionPath) ? LoadOptionTable(descriptionPath) : nullptr;
    GDIINFO gdiInfo = {};
    DEVINFO info = {};
    bool made = table != nullptr;
    DWORD error = GetLastError();
    if (made) {
        TakeSettings(*pdev, devmode, table);
        pdev->hpalDefault = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
        made = pdev->hpalDefault && ComputeGeometry(*pdev, table, gdiInfo, info);
        error = GetLastError();
        FreeOptionTable(&table);
    }
    if (!made) {
        DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
        SetLastError(error);
        return nullptr;
    }
    if (devcaps)
        std::memcpy(devcaps, &gdiInfo, std::min<size_t>(capsBytes, sizeof gdiInfo));
    if (devInfo)
        std::memcpy(devInfo, &info, std::min<size_t>(devInfoBytes, sizeof info));
    pdev->reserved = 0;
    pdev->pagesStarted = pdev->pagesPrinted = 0;
    pdev->colourProbe = 0;
    return reinterpret_cast<DHPDEV>(pdev);
}

void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    if (PDEV *pdev = PdevOf(dhpdev))
        pdev->hdev = hdev;
}

void DrvDisablePDEV(DHPDEV dhpdev) {
    PDEV *pdev = PdevOf(dhpdev);
    if (!pdev)
        return;
    CloseEngine(*pdev);
    // A document that never reached DrvEndDoc still holds its job: released, so that neither its
    // spool file nor its modules outlive the device context.
    if (pdev->recordStream) {
        WRITER_ARGS release = {pdev->recordStream};
        (void)output::WriteRecord(STREAM_RELEASE_STREAM, &release);
    }
    if (pdev->hpalDefault)
        EngDeletePalette(pdev->hpalDefault);
    BlockListDestroy(pdev->allocChain);
}

HSURF DrvEnableSurface(DHPDEV dhpdev) {
    PDEV *pdev = PdevOf(dhpdev);
    if (!pdev)
        return nullptr;
    const int depth = pdev->settings.dm.dmColor == DMCOLOR_MONOCHROME ? 8 : 24;
    const bool landscape = IsLandscape(*pdev);
    POSTER_PLAN &plan = pdev->posterPlan;
    if (IsPoster(*pdev))
        pdev->surfaceSize = landscape ? SIZEL{plan.tileHeight, plan.tileWidth}
                                      : SIZEL{plan.tileWidth, plan.tileHeight};
    pdev->bandSize = BandSizeFor(pdev->surfaceSize, landscape, pdev->bandDirection, depth);
    if (IsPoster(*pdev)) {
        plan.bandWidth = pdev->bandSize.cx;
        plan.bandHeight = pdev->bandSize.cy;
    }
    pdev->engine = QVInitializeContext(pdev, 16);
    if (!pdev->engine ||
        !QVCreateSuface(pdev->engine, 1, depth, depth == 8 ? QV_SURFACE_GREY8 : QV_SURFACE_RGB24,
                        QV_COLOUR_RED_LOW, pdev->bandSize.cx, pdev->bandSize.cy)) {
        CloseEngine(*pdev);
        return nullptr;
    }
    pdev->flags |= kSurfaceEnabled;
    pdev->hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), pdev->bandSize, BMF_24BPP);
    if (!pdev->hsurf) {
        DrvDisableSurface(dhpdev);
        return nullptr;
    }
    EngMarkBandingSurface(pdev->hsurf);
    EngAssociateSurface(pdev->hsurf, pdev->hdev, kSurfaceHooks);
    return pdev->hsurf;
}

void DrvDisableSurface(DHPDEV dhpdev) {
    PDEV *pdev = PdevOf(dhpdev);
    if (!pdev)
        return;
    pdev->flags &= ~kSurfaceEnabled;
    CloseEngine(*pdev);
    if (pdev->hsurf)
        EngDeleteSurface(pdev->hsurf);
    pdev->hsurf = nullptr;
}

}  // extern "C"
