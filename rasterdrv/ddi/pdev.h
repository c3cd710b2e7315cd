// The device record of the graphics driver: one PDEV per device context, from DrvEnablePDEV to
// DrvDisablePDEV, with its page geometry, its poster plan, the band walk's state, the settings
// it renders from and the engine context that owns the band bitmap. Every drawing side file of
// the driver works on it; GDI hands it back as the DHPDEV and as SURFOBJ::dhpdev.
#pragma once

#include "engine/engine.h"
#include "output/record_stream.h"
#include "platform/ddi_driver.h"
#include "settings/settings.h"

namespace ddi {

// PDEV::flags
inline constexpr DWORD kSurfaceEnabled = 0x01;
inline constexpr DWORD kDocStarted = 0x02;
inline constexpr DWORD kPageOpen = 0x04;
inline constexpr DWORD kFromReset = 0x10;

// PDEV::bandDirection: bands are rows of the page, or columns that the image editor turns.
inline constexpr DWORD kBandRows = BAND_ROWS;
inline constexpr DWORD kBandColumns = BAND_COLUMNS;

// A poster is cut into at most this many tiles, each printed as a sheet of its own.
inline constexpr int kMostPosterTiles = 64;

// The page and poster layouts and colour modes the band walk tells apart.
inline constexpr SHORT kLayoutPagesPerSheet = 4;
inline constexpr SHORT kLayoutPoster = 6;
inline constexpr SHORT kColourMonochrome = 1;
inline constexpr SHORT kColourColour = 2;

struct POSTER_PLAN {
    POINTL tileOrigin[kMostPosterTiles];  // on the scaled document, in application orientation
    LONG lastColumnExcess, lastRowExcess;
    LONG tileWidth, tileHeight;  // the output printable size, in application orientation
    BYTE tileCount;
    LONG tilesAcross, tilesDown;
    RECTL docRect;    // document printable rectangle multiplied by the poster scale
    SIZEL outSize;    // output printable size, in application orientation
    LONG scale;       // 1/10000
    LONG bandWidth;   // set at DrvEnableSurface
    LONG bandHeight;  // set at DrvEnableSurface
    USHORT currentTile;
    POINTL currentOrigin;
};

struct PDEV {
    DWORD bandDirection;
    DWORD flags;
    HMODULE hModule;
    BLOCK_LIST *allocChain;
    HDEV hdev;
    HSURF hsurf;
    HPALETTE hpalDefault;
    HANDLE hPrinter;
    WCHAR dataDir[MAX_PATH];
    DWORD reserved;
    SIZEL bandSize;
    USHORT pagesStarted;
    USHORT pagesPrinted;
    RECTL docRect;
    SIZEL docExtent;
    SIZEL outPrintable;
    SIZEL outPrintableTenthMm;
    SIZEL surfaceSize;
    SIZEL outPaperPx;
    RECTL docRectUnscaled;
    USHORT bandIndex;
    DWORD rotate180;
    DWORD flip;
    POSTER_PLAN posterPlan;
    DWORD hasContent;
    DWORD prescan;
    DWORD colourProbe;
    DWORD colourFound;
    SHORT colourMode;
    SHORT bandContent;
    DRIVER_DEVMODE settings;
    QVContext *engine;
    SURFOBJ bandSurface;
    RecordWriter *recordStream;
    WCHAR *docName;
    // The output side has a page started that has not had its end yet: a page ends once, whether
    // its band walk or DrvSendPage gets there first.
    DWORD outputPageOpen;
    // The band has moved to its place (or was made anew) and is to be white there: it is
    // whitened, except where the first drawing call paints over it entirely, as that call
    // comes, or when it is handed on undrawn.
    DWORD bandAwaitsWhite;
};

// The device record of a surface GDI hands to a drawing or band call; none without one.
inline PDEV *PdevOf(SURFOBJ *surface) {
    return surface ? reinterpret_cast<PDEV *>(surface->dhpdev) : nullptr;
}

inline bool IsLandscape(const PDEV &pdev) {
    return pdev.settings.dm.dmOrientation == DMORIENT_LANDSCAPE;
}
inline bool IsPoster(const PDEV &pdev) {
    return pdev.settings.extra.PageLayout == kLayoutPoster;
}
// 1, 2 or 4 pages on one sheet.
inline int PagesPerSheet(const PDEV &pdev) {
    SHORT layout = pdev.settings.extra.Nup_Layout;
    return layout == 2 ? 2 : layout == 3 ? 4 : 1;
}

// ---- Geometry (geometry.cpp) ------------------------------------------------------------------
// The page geometry of a new device record from its settings and the device description; fills
// what GDI is told. FALSE, with the last error set, for a description or settings outside what
// the driver supports.
[[nodiscard]] bool ComputeGeometry(PDEV &pdev, const OPTION_TABLE *table, GDIINFO &gdiInfo,
                                   DEVINFO &devInfo);
// The band bitmap size for a page image of `surfaceSize` (print orientation): the page itself
// when it fits the band memory, else a strip of it, a multiple of 8 pixels across the walk.
SIZEL BandSizeFor(SIZEL surfaceSize, bool landscape, DWORD bandDirection, int bitsPerPixel);

// ---- Engine (surface.cpp) ---------------------------------------------------------------------
// Replaces the engine context by a new one with a band of `bandSize` at the colour mode's depth,
// attached to the banding surface. FALSE when it cannot be made.
[[nodiscard]] bool RecreateEngine(PDEV &pdev, SIZEL bandSize, SHORT colourMode);
// Detaches and closes the engine context.
void CloseEngine(PDEV &pdev);
// Moves the engine to the band at page position (x, y), which starts white: the band then
// awaits white, which the gateway gives it as drawing comes (see bandAwaitsWhite).
void MoveBand(PDEV &pdev, LONG x, LONG y);
// Whitens the band where it awaits white, but for `covered` (band pixels that the coming call
// paints over entirely; an empty rectangle for none). True when `covered` was left unwhitened,
// so a call that then fails must whiten it.
bool WhitenBandAround(PDEV &pdev, const RECTL &covered);
void WhitenBandPart(PDEV &pdev, const RECTL &part);

// ---- Pages (document.cpp) ---------------------------------------------------------------------
// DrvStartPage's work, also run by a path fill that arrives outside a page.
BOOL StartPage(PDEV &pdev);

}  // namespace ddi
