// The document, page and band protocol: which pages are printed (odd or even pages only, blank
// pages dropped), whether a page is rendered in 8-bit grey or 24-bit colour, how a page is cut
// into bands (and a poster into tiles and bands), and every finished band handed with its
// geometry to the output side through the record stream.
//
// A page may be walked twice: a prescan pass, in which GDI replays the drawing but nothing is
// drawn, finds blank pages and pages without colour; the rendering pass then draws for real.
#include <algorithm>
#include <cstring>

#include "entry_points.h"
#include "pdev.h"

namespace ddi {

namespace {

// ---- The record stream ------------------------------------------------------------------------

template <typename Arguments>
BOOL Write(DWORD operation, Arguments arguments) {
    return output::WriteRecord(operation, &arguments);
}

BOOL WritePlain(PDEV &pdev, DWORD operation) {
    return Write(operation, WRITER_ARGS{pdev.recordStream});
}

void SendText(PDEV &pdev, const WCHAR *text, DWORD kind) {
    size_t length = 0;
    while (text[length])
        length += 1;
    (void)Write(STREAM_SET_TEXT,
                SET_TEXT_ARGS{pdev.recordStream, text,
                              static_cast<WORD>((length + 1) * sizeof(WCHAR)), kind});
}

void SendSettings(PDEV &pdev) {
    (void)Write(STREAM_SET_SETTINGS, SET_SETTINGS_ARGS{pdev.recordStream, &pdev.settings});
}

void SendPrintableSize(PDEV &pdev) {
    (void)Write(STREAM_SET_PRINTABLE_SIZE,
                SET_PRINTABLE_SIZE_ARGS{pdev.recordStream, pdev.outPrintableTenthMm.cx,
                                        pdev.outPrintableTenthMm.cy});
}

// `dataDir` joined with a module name from the configuration file.
void SendModulePath(PDEV &pdev, const WCHAR *configuration, const WCHAR *key, DWORD kind) {
    constexpr DWORD kModuleNameRoom = 128;
    WCHAR name[kModuleNameRoom] = {};
    GetPrivateProfileStringW(u"Custom Files", key, u"", name, kModuleNameRoom, configuration);
    WCHAR path[MAX_PATH + kModuleNameRoom] = {};
    size_t length = 0;
    for (const WCHAR *part :
         {static_cast<const WCHAR *>(pdev.dataDir), static_cast<const WCHAR *>(name)})
        for (; *part; ++part)
            path[length++] = *part;
    SendText(pdev, path, kind);
}

// The output mode of the job: spooled when the pages go out in another order or only some of
// them do, or when copies are made of the whole job.
WORD OutputMode(const PDEV &pdev) {
    const DRIVER_EXTRA &extra = pdev.settings.extra;
    const bool onePerSheet = extra.Nup_Layout == 1;
    if (extra.PageOrder == 2)
        return OUTPUT_REVERSE;
    if (extra.PageOrder == 3 && onePerSheet)
        return OUTPUT_ODD_PAGES;
    if (extra.PageOrder == 4 && onePerSheet)
        return OUTPUT_EVEN_PAGES;
    return pdev.settings.dm.dmCopies > 1 ? OUTPUT_SPOOLED : OUTPUT_DIRECT;
}

// At the first page: the job with its module paths, document name and settings. A job whose
// modules cannot be bound goes on; the output side refuses its pages.
void OpenJob(PDEV &pdev) {
    OPEN_JOB_ARGS open = {nullptr, pdev.hPrinter, OutputMode(pdev), 1, 1, OUTPUT_BUFFER_BYTES};
    (void)output::WriteRecord(STREAM_OPEN_JOB, &open);
    pdev.recordStream = open.writer;
    if (!pdev.recordStream)
        return;
    (void)Write(STREAM_SELECT_SECTION, SELECT_SECTION_ARGS{pdev.recordStream, SECTION_JOB_HEADER});
    WCHAR configuration[MAX_PATH] = {};
    if (QueryDriverConfig(pdev.hPrinter, configuration, sizeof configuration,
                          CONFIG_INI_FILE_PATH) != CONFIG_OK)
        configuration[0] = 0;
    SendModulePath(pdev, configuration, u"IMGPRCSR", TEXT_PROCESSOR_PATH);
    SendModulePath(pdev, configuration, u"PAGEART", TEXT_EDITOR_PATH);
    SendText(pdev, pdev.docName ? pdev.docName : u"", TEXT_DOCUMENT_NAME);
    SendSettings(pdev);
    SendPrintableSize(pdev);
    (void)Write(STREAM_LOAD_MODULES, RESULT_ARGS{pdev.recordStream, FALSE});
}

// ---- Band walks -------------------------------------------------------------------------------

constexpr RECTL kNoBand = {-1, -1, -1, -1};

struct Band {
    RECTL rect;
    bool isShort;  // the last band of its page or tile, smaller than a full band
    bool over;     // no band: the walk (of the page, the tile, or all tiles) is over
};

SIZEL RectSize(const RECTL &rect) {
    return {rect.right - rect.left, rect.bottom - rect.top};
}

int DepthOf(SHORT colourMode) {
    return colourMode == kColourMonochrome ? 8 : 24;
}

// The colour mode the settings ask for. A record's dmColor other than monochrome renders in
// colour, so the page's colour mode always matches the depth of its bands.
SHORT SettingsColourMode(const PDEV &pdev) {
    return pdev.settings.dm.dmColor == DMCOLOR_MONOCHROME ? kColourMonochrome : kColourColour;
}

// Band k of a page that is not a poster.
Band BandRule(const PDEV &pdev, LONG k) {
    const bool landscape = IsLandscape(pdev);
    const bool rows = pdev.bandDirection == kBandRows;
    const SIZEL page = pdev.surfaceSize;
    const SIZEL band =
        BandSizeFor(page, landscape, pdev.bandDirection, DepthOf(pdev.settings.dm.dmColor));
    const LONG extent = rows ? (landscape ? page.cx : page.cy) : (landscape ? page.cy : page.cx);
    const LONG step = rows ? band.cy : band.cx;
    if (step <= 0)
        return {kNoBand, false, true};
    const LONG last = extent / step - (extent % step == 0 ? 1 : 0);
    const LONG j = pdev.rotate180 ? last - k : k;
    if (j < 0 || j > last)
        return {kNoBand, false, true};
    Band result = {rows ? RECTL{0, j * step, band.cx, (j + 1) * step}
                        : RECTL{j * step, 0, (j + 1) * step, band.cy},
                   false, false};
    LONG &farEdge = rows ? result.rect.bottom : result.rect.right;
    if (farEdge > extent) {
        farEdge = extent;
        result.isShort = true;
    }
    return result;
}

bool InLastColumn(const POSTER_PLAN &plan, LONG tile) {
    return plan.tilesAcross <= 0 || (tile + 1) % plan.tilesAcross == 0;
}
bool InLastRow(const POSTER_PLAN &plan, LONG tile) {
    return tile + 1 > (plan.tilesDown - 1) * plan.tilesAcross;
}

// Band k of poster tile t, on the scaled document. The band that reaches the tile's far edge is
// its last (short), so every tile ends with a band of its own and none with an empty one.
Band TileWalk(PDEV &pdev, LONG t, LONG k) {
    POSTER_PLAN &plan = pdev.posterPlan;
    if (t >= plan.tileCount)
        return {kNoBand, false, true};
    const bool landscape = IsLandscape(pdev);
    plan.currentOrigin = plan.tileOrigin[t];
    LONG tileWidth = plan.outSize.cx, tileHeight = plan.outSize.cy;
    LONG bandWidth = plan.bandWidth, bandHeight = plan.bandHeight;
    if (InLastColumn(plan, t)) {
        tileWidth -= plan.lastColumnExcess;
        if (!landscape)
            bandWidth = tileWidth;
    }
    if (InLastRow(plan, t)) {
        tileHeight -= plan.lastRowExcess;
        if (landscape)
            bandHeight = tileHeight;
    }
    const LONG step = landscape ? plan.bandWidth : plan.bandHeight;
    const LONG extent = landscape ? tileWidth : tileHeight;
    const LONG at = k * step;
    if (step <= 0 || at >= extent)
        return {kNoBand, false, true};
    Band result = {{}, at + step >= extent, false};
    const LONG length = std::min(step, extent - at);
    const POINTL origin = plan.currentOrigin;
    result.rect =
        landscape ? RECTL{origin.x + at, origin.y, origin.x + at + length, origin.y + bandHeight}
                  : RECTL{origin.x, origin.y + at, origin.x + bandWidth, origin.y + at + length};
    return result;
}

Band FirstBand(PDEV &pdev) {
    return IsPoster(pdev) ? TileWalk(pdev, pdev.posterPlan.currentTile, 0) : BandRule(pdev, 0);
}

void SetOrigin(POINTL *origin, const RECTL &rect) {
    if (origin)
        *origin = {rect.left, rect.top};
}

// ---- Pages --------------------------------------------------------------------------------------

// Whether sheet `sheet` of a two-sided job is printed on its back, turned.
bool TurnPage(const PDEV &pdev, USHORT page) {
    const int perSheet = PagesPerSheet(pdev);
    const USHORT sheet = perSheet == 1   ? page
                         : perSheet == 2 ? static_cast<USHORT>(((page - 1) >> 1) + 1)
                                         : static_cast<USHORT>(((page - 1) >> 2) + 1);
    const SHORT duplex = pdev.settings.dm.dmDuplex;
    if ((duplex != DMDUP_VERTICAL && duplex != DMDUP_HORIZONTAL) || sheet % 2 != 0)
        return false;
    const bool a = (duplex == DMDUP_VERTICAL) != (perSheet == 2);
    return a ? IsLandscape(pdev) : !IsLandscape(pdev);
}

// Arms the prescan: blank-page search, and with automatic colour the search for colour.
void ArmPrescan(PDEV &pdev) {
    const DRIVER_DEVMODE &settings = pdev.settings;
    if (settings.extra.SkipBlankPage)
        pdev.prescan = 1;
    pdev.colourMode = SettingsColourMode(pdev);
    if (settings.extra.ColorAuto && settings.dm.dmColor == DMCOLOR_COLOR && !pdev.colourProbe) {
        pdev.prescan = 1;
        pdev.colourProbe = 1;
        pdev.colourFound = 0;
    }
}

// The end of a page for the output side, once per page started there.
BOOL EndOutputPage(PDEV &pdev) {
    pdev.bandIndex = 0;
    if (!pdev.outputPageOpen)
        return TRUE;
    pdev.outputPageOpen = 0;
    RESULT_ARGS end = {pdev.recordStream, FALSE};
    (void)output::WriteRecord(STREAM_END_PAGE, &end);
    if (!end.result)
        return FALSE;
    DRIVER_EXTRA &extra = pdev.settings.extra;
    if (extra.WtmFlag && extra.WtmPosition == 3) {
        // A watermark on the first sheet only: off once that sheet is complete.
        const int perSheet = PagesPerSheet(pdev);
        if (perSheet == 1 || pdev.pagesPrinted % perSheet == 0)
            extra.WtmFlag = 0;
    }
    return TRUE;
}

// The settings of a page's first band. A watermark on the first page of each sheet is sent only
// with the page that opens a sheet.
void SendPageSettings(PDEV &pdev) {
    DRIVER_EXTRA &extra = pdev.settings.extra;
    const int perSheet = PagesPerSheet(pdev);
    const bool opensSheet =
        perSheet == 1 ? pdev.pagesPrinted == 1 : pdev.pagesPrinted % perSheet == 1;
    const DWORD watermark = extra.WtmFlag;
    if (watermark && extra.WtmPosition == 4 && !opensSheet)
        extra.WtmFlag = 0;
    SendSettings(pdev);
    extra.WtmFlag = watermark;
}

// Hands the band just rendered, at `origin`, to the output side.
bool HandBandOn(PDEV &pdev, POINTL origin) {
    const POSTER_PLAN &plan = pdev.posterPlan;
    const LONG tile = pdev.posterPlan.currentTile;
    const SIZEL bitmap = pdev.bandSurface.sizlBitmap;
    // The crops widen the image to the printable width where a page (or the last tile of a
    // poster row or column) is narrower; a page wider than it needs none.
    LONG cropC1 = 0, cropC2 = 0;
    const bool lastRow = !IsPoster(pdev) || InLastRow(plan, tile);
    const bool lastColumn = !IsPoster(pdev) || InLastColumn(plan, tile);
    if (pdev.bandDirection == kBandColumns && lastRow)
        cropC1 = std::max<LONG>(0, pdev.outPrintable.cx - bitmap.cy);
    if (pdev.bandDirection == kBandRows && pdev.settings.extra.Mirror && lastColumn)
        cropC2 = std::max<LONG>(0, pdev.outPrintable.cx - bitmap.cx);

    RecordWriter *stream = pdev.recordStream;
    BAND_GEOMETRY_ARGS geometry = {stream,
                                   origin.x,
                                   origin.y,
                                   bitmap.cx,
                                   bitmap.cy,
                                   pdev.bandIndex,
                                   pdev.surfaceSize.cx,
                                   pdev.surfaceSize.cy,
                                   static_cast<WORD>(pdev.bandContent),
                                   cropC1,
                                   cropC2};
    if (pdev.bandIndex == 0) {
        (void)Write(STREAM_PAGE_FORMAT,
                    PAGE_FORMAT_ARGS{stream, static_cast<WORD>(DepthOf(pdev.colourMode)),
                                     static_cast<WORD>(pdev.flip),
                                     static_cast<WORD>(pdev.rotate180), pdev.bandDirection});
        SendPageSettings(pdev);
        SendPrintableSize(pdev);
        (void)output::WriteRecord(STREAM_BAND_GEOMETRY, &geometry);
        START_PAGE_ARGS start = {stream, static_cast<WORD>(pdev.colourMode)};
        start.pageSize[0] = pdev.surfaceSize.cx;
        start.pageSize[1] = pdev.surfaceSize.cy;
        start.docExtent[0] = pdev.docExtent.cx;
        start.docExtent[1] = pdev.docExtent.cy;
        start.outPrintable[0] = pdev.outPrintable.cx;
        start.outPrintable[1] = pdev.outPrintable.cy;
        start.outPaper[0] = pdev.outPaperPx.cx;
        start.outPaper[1] = pdev.outPaperPx.cy;
        const RECTL &doc = pdev.docRectUnscaled;
        const LONG docRect[4] = {doc.left, doc.top, doc.right, doc.bottom};
        std::copy_n(docRect, 4, start.docRect);
        CHAR dataDirectory[MAX_PATH] = {};
        WideToAnsi(dataDirectory, pdev.dataDir, MAX_PATH);
        start.dataDirectory = dataDirectory;
        if (!output::WriteRecord(STREAM_START_PAGE, &start))
            return false;
        pdev.outputPageOpen = 1;
    } else if (!output::WriteRecord(STREAM_BAND_GEOMETRY, &geometry)) {
        return false;
    }
    // A band that nothing was drawn on is sent white.
    (void)WhitenBandAround(pdev, RECTL{0, 0, 0, 0});
    const bool sent = WritePlain(pdev, STREAM_RAW_FOLLOWS) &&
                      Write(STREAM_WRITE_RAW, WRITE_RAW_ARGS{stream, pdev.bandSurface.pvBits,
                                                             pdev.bandSurface.cjBits});
    pdev.bandContent = 0;
    return sent;
}

// The page is done: no band more for GDI to replay.
BOOL PageDone(PDEV &pdev, POINTL *origin) {
    pdev.flags &= ~kPageOpen;
    SetOrigin(origin, kNoBand);
    return TRUE;
}

// The prescan pass moves on; once over, the page is either dropped as blank or walked again for
// real, in grey when no colour was met.
BOOL NextPrescanBand(PDEV &pdev, POINTL *origin) {
    pdev.bandIndex += 1;
    const Band band = IsPoster(pdev) ? TileWalk(pdev, pdev.posterPlan.currentTile, pdev.bandIndex)
                                     : BandRule(pdev, pdev.bandIndex);
    SetOrigin(origin, band.rect);
    if (!band.over && !(pdev.colourProbe && pdev.colourFound == 1))
        return TRUE;
    pdev.bandIndex = 0;
    const DRIVER_DEVMODE &settings = pdev.settings;
    if (settings.extra.SkipBlankPage && !pdev.hasContent) {
        pdev.prescan = pdev.colourProbe = pdev.colourFound = 0;
        return PageDone(pdev, origin);
    }
    if (pdev.colourProbe) {
        if (pdev.colourFound == 0 && settings.dm.dmColor == DMCOLOR_COLOR) {
            pdev.colourMode = kColourMonochrome;
            if (!RecreateEngine(pdev, pdev.bandSize, pdev.colourMode))
                return FALSE;
        } else {
            pdev.colourMode = SettingsColourMode(pdev);
        }
        pdev.colourProbe = pdev.colourFound = 0;
    }
    pdev.hasContent = 0;
    const Band first = FirstBand(pdev);
    SetOrigin(origin, first.rect);
    MoveBand(pdev, first.rect.left, first.rect.top);
    pdev.prescan = 0;
    return TRUE;
}

bool SkippedOnSharedSheet(const PDEV &pdev) {
    const SHORT order = pdev.settings.extra.PageOrder;
    const bool even = pdev.pagesStarted % 2 == 0;
    return (order == 3 && even) || (order == 4 && !even);
}

}  // namespace

BOOL StartPage(PDEV &pdev) {
    if (pdev.pagesStarted == 0)
        OpenJob(pdev);
    if (pdev.flags & kPageOpen)
        return TRUE;
    const SHORT colour = SettingsColourMode(pdev);
    const SIZEL band =
        BandSizeFor(pdev.surfaceSize, IsLandscape(pdev), pdev.bandDirection, DepthOf(colour));
    if (!RecreateEngine(pdev, band, colour))
        return FALSE;
    pdev.flags |= kPageOpen;
    pdev.pagesStarted += 1;
    pdev.hasContent = 0;
    const USHORT n = pdev.pagesStarted;
    const SHORT order = pdev.settings.extra.PageOrder;
    const bool printed = pdev.settings.extra.Nup_Layout == 1 || (order == 3 && n % 2 == 1) ||
                         (order == 4 && n % 2 == 0) || (order != 3 && order != 4);
    if (printed) {
        pdev.pagesPrinted += 1;
        ArmPrescan(pdev);
    }
    pdev.bandContent = 0;
    return TRUE;
}

}  // namespace ddi

using namespace ddi;

extern "C" {

BOOL DrvStartDoc(SURFOBJ *surface, LPWSTR documentName, DWORD) {
    PDEV *pdev = PdevOf(surface);
    if (!pdev)
        return FALSE;
    pdev->flags |= kDocStarted;
    if (pdev->flags & kFromReset)
        return TRUE;
    pdev->pagesStarted = pdev->pagesPrinted = 0;
    if (pdev->docName)
        BlockFree(pdev->allocChain, pdev->docName);
    pdev->docName = nullptr;
    if (!documentName)
        return TRUE;
    size_t length = 0;
    while (documentName[length])
        length += 1;
    pdev->docName = static_cast<WCHAR *>(
        BlockAlloc(pdev->allocChain, static_cast<DWORD>((length + 1) * sizeof(WCHAR))));
    if (!pdev->docName)
        return FALSE;
    std::copy_n(documentName, length + 1, pdev->docName);
    return TRUE;
}

BOOL DrvStartPage(SURFOBJ *surface) {
    PDEV *pdev = PdevOf(surface);
    return pdev ? StartPage(*pdev) : FALSE;
}

BOOL DrvStartBanding(SURFOBJ *surface, POINTL *origin) {
    PDEV *pdev = PdevOf(surface);
    if (!pdev || !origin)
        return FALSE;
    pdev->bandIndex = 0;
    const DRIVER_EXTRA &extra = pdev->settings.extra;
    const USHORT page = pdev->flags & kPageOpen ? pdev->pagesPrinted : pdev->pagesPrinted + 1;
    const bool turn = TurnPage(*pdev, page);
    pdev->rotate180 = turn != (extra.Rotated != 0);
    pdev->flip = (turn != (extra.MirrorDefault != 0)) != (extra.Rotated != 0);
    QVSetStretchBrushRate(pdev->engine, 100);
    const Band first = FirstBand(*pdev);
    SetOrigin(origin, first.rect);
    if (!first.over)
        MoveBand(*pdev, first.rect.left, first.rect.top);
    ArmPrescan(*pdev);
    pdev->bandContent = 0;
    return TRUE;
}

BOOL DrvNextBand(SURFOBJ *surface, POINTL *origin) {
    PDEV *pdev = PdevOf(surface);
    if (!pdev || !origin)
        return FALSE;
    if (EngCheckAbort(surface))
        return FALSE;
    if (pdev->prescan)
        return NextPrescanBand(*pdev, origin);

    // The band just rendered; a poster's band is placed on its tile.
    const bool poster = IsPoster(*pdev);
    Band rendered = poster ? TileWalk(*pdev, pdev->posterPlan.currentTile, pdev->bandIndex)
                           : BandRule(*pdev, pdev->bandIndex);
    if (rendered.over)
        return PageDone(*pdev, origin);
    POINTL at = {rendered.rect.left, rendered.rect.top};
    if (poster)
        at = {at.x - pdev->posterPlan.currentOrigin.x, at.y - pdev->posterPlan.currentOrigin.y};

    if (PagesPerSheet(*pdev) != 1 && pdev->bandIndex == 0 && SkippedOnSharedSheet(*pdev))
        return PageDone(*pdev, origin);
    if (!HandBandOn(*pdev, at))
        return FALSE;
    pdev->bandIndex += 1;

    Band next;
    if (poster) {
        if (rendered.isShort) {
            (void)EndOutputPage(*pdev);
            pdev->posterPlan.currentTile += 1;
            pdev->bandIndex = 0;
        }
        next = TileWalk(*pdev, pdev->posterPlan.currentTile, pdev->bandIndex);
        const SIZEL size = RectSize(next.rect);
        next.isShort = next.isShort || size.cx != pdev->bandSize.cx || size.cy != pdev->bandSize.cy;
    } else {
        next = BandRule(*pdev, pdev->bandIndex);
    }
    SetOrigin(origin, next.rect);

    if (next.over) {
        QVAssociateSurface(pdev->engine, nullptr, nullptr, 0, 0);
        pdev->bandAwaitsWhite = 0;
        pdev->flags &= ~kPageOpen;
        if (!poster)
            (void)EndOutputPage(*pdev);
        const DRIVER_DEVMODE &settings = pdev->settings;
        if (settings.extra.ColorAuto && settings.dm.dmColor == DMCOLOR_COLOR &&
            pdev->colourMode == kColourMonochrome) {
            pdev->colourMode = kColourColour;
            if (!RecreateEngine(*pdev, pdev->bandSize, pdev->colourMode))
                return FALSE;
        }
        SetOrigin(origin, kNoBand);
    } else {
        if (next.isShort && !RecreateEngine(*pdev, RectSize(next.rect), pdev->colourMode))
            return FALSE;
        MoveBand(*pdev, origin->x, origin->y);
    }
    pdev->hasContent = 0;
    return TRUE;
}

BOOL DrvSendPage(SURFOBJ *surface) {
    PDEV *pdev = PdevOf(surface);
    if (!pdev)
        return FALSE;
    pdev->flags &= ~kPageOpen;
    return EndOutputPage(*pdev);
}

BOOL DrvEndDoc(SURFOBJ *surface, FLONG) {
    PDEV *pdev = PdevOf(surface);
    if (!pdev)
        return FALSE;
    pdev->flags &= ~(kDocStarted | kFromReset);
    pdev->pagesStarted = pdev->pagesPrinted = 0;
    pdev->bandIndex = 0;
    pdev->outputPageOpen = 0;
    // A job whose trailer or spooled pages did not reach the printer has failed, and GDI must
    // hear it: what the port holds is not the document. A document without pages has no job.
    const bool closed = !pdev->recordStream || WritePlain(*pdev, STREAM_CLOSE_JOB);
    (void)WritePlain(*pdev, STREAM_RELEASE_STREAM);
    pdev->recordStream = nullptr;
    return closed ? TRUE : FALSE;
}

ULONG DrvEscape(SURFOBJ *surface, ULONG escape, ULONG inBytes, PVOID in, ULONG outBytes,
                PVOID out) {
    constexpr ULONG kQueryEscSupport = 8, kSetCopyCount = 17, kPassThrough = 19,
                    kQueryDibSupport = 3073;
    // Only the bytes the caller gave are read or written.
    WORD value = 0;
    const bool hasValue = in && inBytes >= sizeof value;
    if (hasValue)
        std::memcpy(&value, in, sizeof value);
    if (escape == kQueryEscSupport) {
        if (!hasValue)
            return 0;
        if (value == kQueryEscSupport || value == kPassThrough || value == kQueryDibSupport)
            return 1;
        return value == kSetCopyCount ? 999 : 0;
    }
    if (escape != kSetCopyCount)
        return 0;
    PDEV *pdev = PdevOf(surface);
    if (!hasValue || !pdev)
        return 0;
    const SHORT copies = static_cast<SHORT>(std::clamp<LONG>(static_cast<SHORT>(value), 1, 999));
    pdev->settings.dm.dmCopies = copies;
    if (out && outBytes >= sizeof(DWORD)) {
        const DWORD stored = static_cast<DWORD>(copies);
        std::memcpy(out, &stored, sizeof stored);
    }
    return 1;
}

}  // extern "C"
