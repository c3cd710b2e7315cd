// The page geometry a device context is fixed to: the output and document papers from the
// device description, their printable areas in pixels, the scale (pages per sheet, poster, fit
// or a set percentage), what GDI is told (GDIINFO, DEVINFO), the band walk's direction and the
// poster's tile plan.
//
// Paper measures are 0.01 mm. At r dots per inch a full length v is floor(r*v/2540) pixels and a
// margin m is ceil(r*m/2540) pixels, so a printable rectangle never reaches into a margin.
//
// Everything here divides by printable sizes and walks fixed room (65 papers, 64 tiles). A
// description or a settings record outside that range is refused with the reason in the last
// error rather than clamped into a page that is not what was asked for.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "pdev.h"
#include "platform/kernel.h"

namespace ddi {

namespace {

constexpr char kPaperOption[] = "Paper Size";
constexpr DWORD kMostPapers = 65;
constexpr LONG kFullScale = 10000;  // 100 % in units of 1/10000
constexpr LONG kUnitsPerInch = 2540;
constexpr LONGLONG kBandMemory = 0x900000;

// A paper as the description gives it, in 0.01 mm.
struct Paper {
    LONG width, height;
    LONG left, top, rightMargin, bottomMargin;
};

LONG FullPixels(LONG resolution, LONG length) {
    return static_cast<LONG>(LONGLONG{resolution} * length / kUnitsPerInch);
}

LONG MarginPixels(LONG resolution, LONG margin) {
    return static_cast<LONG>((LONGLONG{resolution} * margin + kUnitsPerInch - 1) / kUnitsPerInch);
}

RECTL PixelRect(const Paper &paper, LONG resolution) {
    return {MarginPixels(resolution, paper.left), MarginPixels(resolution, paper.top),
            FullPixels(resolution, paper.width) - MarginPixels(resolution, paper.rightMargin),
            FullPixels(resolution, paper.height) - MarginPixels(resolution, paper.bottomMargin)};
}

LONG Width(const RECTL &rect) {
    return rect.right - rect.left;
}
LONG Height(const RECTL &rect) {
    return rect.bottom - rect.top;
}

bool Refuse(DWORD error) {
    SetLastError(error);
    return false;
}

// The entry of `paperId` in the paper list (entry 0 when it is not listed); a user-defined entry
// (value 256) takes the given size, its printable area growing with it.
bool ReadPaper(const OPTION_TABLE *table, SHORT paperId, LONG userWidth, LONG userHeight,
               Paper &paper) {
    DWORD count = QueryOption(table, kPaperOption, OQ_COUNT, nullptr, 0, 0, 0);
    if (count > kMostPapers)
        return Refuse(ERROR_NOT_SUPPORTED);
    LONG values[kMostPapers] = {};
    (void)QueryOption(table, kPaperOption, OQ_VALUES, values, sizeof values, 0, 4);
    WORD entry = 0;
    for (DWORD index = 0; index < count; ++index)
        if ((values[index] & 0xFFFF) == static_cast<WORD>(paperId)) {
            entry = static_cast<WORD>(index);
            break;
        }
    LONG size[2] = {};
    LONG area[4] = {};
    (void)QueryOption(table, kPaperOption, OQ_SIZE, size, sizeof size, entry, 0);
    (void)QueryOption(table, kPaperOption, OQ_AREA, area, sizeof area, entry, 0);
    if (values[entry] == PAPER_USER_DEFINED) {
        area[2] += userWidth - size[0];
        area[3] += userHeight - size[1];
        size[0] = userWidth;
        size[1] = userHeight;
    }
    paper = {size[0], size[1], area[0], area[1], size[0] - area[2], size[1] - area[3]};
    if (area[2] <= area[0] || area[3] <= area[1])
        return Refuse(ERROR_INVALID_DATA);
    return true;
}

// ---- Poster plan --------------------------------------------------------------------------------

// Tiles of size `tile`, overlapping by `overlap`, that cover `length`; more than the plan holds
// when the overlap leaves a tile no room to move on.
LONG TilesToCover(LONGLONG length, LONG tile, LONG overlap) {
    if (tile - overlap <= 0)
        return kMostPosterTiles + 1;
    LONG count = 0;
    for (LONGLONG position = 0; position < length && count <= kMostPosterTiles;
         position += tile - overlap) {
        count += 1;
        if (count > 1 && length <= position + tile)
            break;
    }
    return count;
}

LONG ScaleCoordinate(LONG value, LONG scale) {
    return static_cast<LONG>(LONGLONG{value} * scale / kFullScale);
}

RECTL ScaleRect(const RECTL &rect, LONG scale) {
    return {ScaleCoordinate(rect.left, scale), ScaleCoordinate(rect.top, scale),
            ScaleCoordinate(rect.right, scale), ScaleCoordinate(rect.bottom, scale)};
}

// The tile plan of a poster of the document printable rectangle `docRect` on output printable
// areas of `outSize`, all at the device resolution; the poster scale, or 0 when the plan would
// need more tiles than it holds.
LONG BuildPosterPlan(PDEV &pdev, RECTL docRect, SIZEL outSize, LONG resolution) {
    POSTER_PLAN &plan = pdev.posterPlan;
    const DRIVER_EXTRA &extra = pdev.settings.extra;
    const bool landscape = IsLandscape(pdev);
    const LONG docWidth = Width(docRect), docHeight = Height(docRect);
    const LONG overlap =
        static_cast<LONG>(LONGLONG{resolution} * extra.PosterOverlap * 100 / kUnitsPerInch);
    LONG across, down, scale;
    if (extra.PosterLayout == 10) {
        across = TilesToCover(LONGLONG{docWidth} * extra.PosterScale / 100, outSize.cx, overlap);
        down = TilesToCover(LONGLONG{docHeight} * extra.PosterScale / 100, outSize.cy, overlap);
        scale = extra.PosterScale * 100;
    } else {
        const LONG n = extra.PosterLayout == 2 ? 3 : extra.PosterLayout == 3 ? 4 : 2;
        across = down = n;
        const LONGLONG spanX = LONGLONG{outSize.cx} * n - (n - 1) * LONGLONG{overlap};
        const LONGLONG spanY = LONGLONG{outSize.cy} * n - (n - 1) * LONGLONG{overlap};
        scale = static_cast<LONG>(
            std::min(spanX * 1000 / docWidth * 10, spanY * 1000 / docHeight * 10));
    }
    if (across <= 0 || down <= 0 || LONGLONG{across} * down > kMostPosterTiles || scale <= 0)
        return 0;
    docRect = ScaleRect(docRect, scale);
    if (landscape) {
        docRect = {docRect.top, docRect.left, docRect.bottom, docRect.right};
        outSize = {outSize.cy, outSize.cx};
        std::swap(across, down);
    }
    plan.docRect = docRect;
    plan.outSize = outSize;
    plan.scale = scale;
    plan.tileWidth = outSize.cx;
    plan.tileHeight = outSize.cy;
    plan.tilesAcross = across;
    plan.tilesDown = down;
    plan.tileCount = static_cast<BYTE>(across * down);
    for (LONG tile = 0; tile < plan.tileCount; ++tile)
        plan.tileOrigin[tile] = {tile % across * (plan.tileWidth - overlap),
                                 tile / across * (plan.tileHeight - overlap)};
    const POINTL &last = plan.tileOrigin[plan.tileCount - 1];
    plan.lastColumnExcess = last.x - Width(docRect) + plan.tileWidth;
    plan.lastRowExcess = last.y - Height(docRect) + plan.tileHeight;
    plan.currentTile = 0;
    plan.currentOrigin = {};
    return scale;
}

// ---- What GDI is told ---------------------------------------------------------------------------

constexpr COLORINFO kDeviceColours = {
    {6810, 3050, 0},
    {2260, 6550, 0},
    {1810, 500, 0},
    {2000, 2450, 0},
    {5210, 2100, 0},
    {4750, 5100, 0},
    {3324, 3474, 10000},
    10000,
    10000,
    10000,
    1422,
    952,
    787,
    495,
    324,
    248,
};

constexpr ULONG kTextCaps = 0x19F7;
constexpr FLONG kGraphicsCaps = GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                                GCAPS_HALFTONE | GCAPS_OPAQUERECT;
static_assert(kGraphicsCaps == 0x11E);

GDIINFO TemplateGdiInfo() {
    GDIINFO info = {};
    info.ulVersion = 0x500;
    info.ulTechnology = DT_RASPRINTER;
    info.cBitsPixel = 24;
    info.cPlanes = 1;
    info.ulNumColors = 0x1000000;
    info.xStyleStep = 1;
    info.yStyleStep = 1;
    info.ciDevice = kDeviceColours;
    info.ulHTPatternSize = HT_PATSIZE_8x8_M;
    info.ulHTOutputFormat = HT_FORMAT_24BPP;
    info.flHTFlags = HT_FLAG_SQUARE_DEVICE_PEL;
    return info;
}

DEVINFO MakeDevInfo(HPALETTE palette) {
    DEVINFO info = {};
    info.flGraphicsCaps = kGraphicsCaps;
    info.lfDefaultFont.lfCharSet = 1;  // DEFAULT_CHARSET
    info.iDitherFormat = BMF_24BPP;
    info.hpalDefault = palette;
    return info;
}

// The watermark forces every page to be printed and, in a colour other than grey, to be colour.
void AdjustForWatermark(DRIVER_EXTRA &extra, LONG scale) {
    const COLORREF colour = extra.WtmColorRGB;
    const BYTE red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    if (extra.ColorAuto && extra.WtmFlag && !(red == green && green == blue))
        extra.ColorAuto = 0;
    if (!extra.WtmFlag)
        return;
    extra.SkipBlankPage = 0;
    if (extra.Nup_Layout != 1 && (extra.WtmPosition == 2 || extra.WtmPosition == 4))
        extra.WtmSize = static_cast<SHORT>(LONGLONG{extra.WtmSize} * scale / kFullScale);
    const LONG turn = extra.WtmOrient == 2 ? 270 : 360;
    extra.WtmFont.lfEscapement = (extra.WtmFont.lfEscapement + turn) % 360;
}

}  // namespace

SIZEL BandSizeFor(SIZEL surfaceSize, bool landscape, DWORD bandDirection, int bitsPerPixel) {
    SIZEL band = landscape ? SIZEL{surfaceSize.cy, surfaceSize.cx} : surfaceSize;
    // A row band is cut across its height; a column band, which the editor turns into lines of
    // the printed image, across its width, so that the turned image fits the band memory too.
    const bool columns = bandDirection == kBandColumns;
    const LONG lineLength = columns ? band.cy : band.cx;
    LONG &extent = columns ? band.cx : band.cy;
    const LONGLONG rowBytes = (LONGLONG{bitsPerPixel} / 8 * lineLength + 3) / 4 * 4;
    const LONGLONG lines = rowBytes > 0 ? kBandMemory / rowBytes : extent;
    if (extent > lines)
        extent = static_cast<LONG>(lines) & ~7;
    return band;
}

bool ComputeGeometry(PDEV &pdev, const OPTION_TABLE *table, GDIINFO &gdiInfo, DEVINFO &devInfo) {
    DEVMODEW &dm = pdev.settings.dm;
    DRIVER_EXTRA &extra = pdev.settings.extra;
    const LONG dpi = dm.dmPrintQuality;
    if (dpi <= 0)
        return Refuse(ERROR_INVALID_DATA);
    const bool landscape = IsLandscape(pdev);

    Paper out, doc;
    if (!ReadPaper(table, extra.PaperSize, extra.MediaWidth * 100, extra.MediaHeight * 100, out) ||
        !ReadPaper(table, dm.dmPaperSize, dm.dmPaperWidth * 10, dm.dmPaperLength * 10, doc))
        return false;
    const RECTL outRect = PixelRect(out, dpi);
    RECTL docRect = PixelRect(doc, dpi);
    if (Width(outRect) <= 0 || Height(outRect) <= 0 || Width(docRect) <= 0 || Height(docRect) <= 0)
        return Refuse(ERROR_INVALID_DATA);
    pdev.outPaperPx = {FullPixels(dpi, out.width), FullPixels(dpi, out.height)};
    pdev.outPrintable = {Width(outRect), Height(outRect)};
    pdev.outPrintableTenthMm = {(out.width - out.rightMargin - out.left) / 10,
                                (out.height - out.bottomMargin - out.top) / 10};

    const LONGLONG ow = Width(outRect), oh = Height(outRect);
    const LONGLONG dw = Width(docRect), dh = Height(docRect);
    LONGLONG scale;
    if (extra.PageLayout == kLayoutPagesPerSheet && extra.Nup_Layout != 1) {
        scale = extra.Nup_Layout == 2 ? std::min(oh / 2 * kFullScale / dw, ow * kFullScale / dh)
                : extra.Nup_Layout == 3
                    ? std::min(ow / 2 * kFullScale / dw, oh / 2 * kFullScale / dh)
                    : kFullScale;
    } else if (extra.PageLayout == kLayoutPoster) {
        scale = BuildPosterPlan(pdev, docRect, {Width(outRect), Height(outRect)}, dpi);
        if (scale == 0)
            return Refuse(ERROR_NOT_SUPPORTED);
        docRect = ScaleRect(docRect, static_cast<LONG>(scale));
    } else if (extra.ScaleType == 3 || extra.ScaleType == 4) {
        scale = std::min(ow * kFullScale / dw, oh * kFullScale / dh);
        if (extra.ScaleType == 4)
            scale = std::min<LONGLONG>(scale, kFullScale);
    } else {
        scale = LONGLONG{extra.ScaleValue} * 100;
    }
    const LONGLONG scaledDpi = dpi * scale / kFullScale;
    if (scale <= 0 || scaledDpi <= 0 || scaledDpi > 0x7FFF)
        return Refuse(ERROR_INVALID_DATA);
    const LONG sdpi = static_cast<LONG>(scaledDpi);

    // The document paper at the scaled resolution, in print orientation.
    const LONG physW = FullPixels(sdpi, doc.width), physH = FullPixels(sdpi, doc.height);
    const RECTL printable = PixelRect(doc, sdpi);
    const LONG sizeW = (doc.width - doc.rightMargin - doc.left) / 100;
    const LONG sizeH = (doc.height - doc.bottomMargin - doc.top) / 100;
    if (Width(printable) <= 0 || Height(printable) <= 0)
        return Refuse(ERROR_INVALID_DATA);

    // In landscape the paper is turned so that its top edge becomes the left edge.
    const RECTL told =
        landscape ? RECTL{printable.top, MarginPixels(sdpi, doc.rightMargin),
                          physH - MarginPixels(sdpi, doc.bottomMargin), physW - printable.left}
                  : printable;
    gdiInfo = TemplateGdiInfo();
    gdiInfo.ulHorzSize = static_cast<ULONG>(landscape ? sizeH : sizeW);
    gdiInfo.ulVertSize = static_cast<ULONG>(landscape ? sizeW : sizeH);
    gdiInfo.ulHorzRes = static_cast<ULONG>(Width(told));
    gdiInfo.ulVertRes = static_cast<ULONG>(Height(told));
    gdiInfo.ulLogPixelsX = gdiInfo.ulLogPixelsY = static_cast<ULONG>(sdpi);
    gdiInfo.ulAspectX = gdiInfo.ulAspectY = static_cast<ULONG>(sdpi);
    gdiInfo.ulAspectXY = static_cast<ULONG>(sdpi) * 1414 / 1000;
    gdiInfo.denStyleStep = sdpi / 25;
    gdiInfo.ptlPhysOffset = {told.left, told.top};
    gdiInfo.szlPhysSize = landscape ? SIZEL{physH, physW} : SIZEL{physW, physH};
    gdiInfo.flTextCaps = kTextCaps;
    devInfo = MakeDevInfo(pdev.hpalDefault);

    const bool separatedInTwo = extra.Separate == 2;
    pdev.bandDirection = landscape != separatedInTwo ? kBandColumns : kBandRows;
    pdev.docRect = printable;
    pdev.docExtent = {Width(printable), Height(printable)};
    pdev.docRectUnscaled = docRect;
    pdev.bandIndex = 0;
    pdev.surfaceSize = {std::min(pdev.outPrintable.cx, pdev.docExtent.cx),
                        std::min(pdev.outPrintable.cy, pdev.docExtent.cy)};
    pdev.bandSize = landscape ? SIZEL{pdev.surfaceSize.cy, pdev.surfaceSize.cx} : pdev.surfaceSize;
    AdjustForWatermark(extra, static_cast<LONG>(scale));
    return true;
}

}  // namespace ddi
