// The GDI host's test driver. Every entry point appends a line to the log; drawing calls are
// drawn, with the clip the host gave, into a page bitmap through the engine's fall-backs, and
// at the end of every page the page's pixels (24-bit, red, green, blue, rows top-down) go to
// the printer with WritePrinter.
#include "recording_driver.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ddi_driver.h"
#include "platform/spool.h"

namespace {

// Lets a test see which driver calls the GDI host makes and which pixels come out of them. The
// host gets the table from DrvEnableDriver, EnablePDEV makes a Pdev, and the later calls find it
// again through their device handle or surface. A banded page is replayed band by band onto one
// page bitmap and sent from the last NextBand; with config.engineSurface the page goes out from
// SendPage. The configuration and the log are globals shared by all devices, so
// TestDriverConfigure has to run before EnablePDEV, which sizes the bitmap that SendPixels later
// reads using the same configuration.
TestDriverConfig config;
std::string log;

// One device's state. Its address serves as the DHPDEV handle, and also as the DHSURF of a banded
// surface.
struct Pdev {
    HANDLE printer = nullptr;
    HDEV hdev = nullptr;
    HSURF surface = nullptr;
    // The full page's pixels, kept apart from the surface in banded mode, because a device surface
    // has no bits the engine could draw on.
    HSURF page = nullptr;
    HPALETTE palette = nullptr;
    SHORT copies = 0;
    // First page row of the current band. Drawing does not add it to coordinates; it tells
    // NextBand where to go next and when to stop.
    LONG bandTop = 0;
    bool prescan = false;
};

void Note(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char *format, ...) {
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    // A line longer than 255 characters is cut here, which a clip with many rectangles can reach;
    // the newline is added afterwards, so entries still stay one per line.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    log += line;
    log += '\n';
}

Pdev *PdevOf(SURFOBJ *surface) {
    return surface ? reinterpret_cast<Pdev *>(surface->dhpdev) : nullptr;
}

std::string Rect(const RECTL *r) {
    if (!r)
        return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", r->left, r->top, r->right, r->bottom);
    return text;
}

// The clip's bounds, and with it the band the host replays; a complex clip adds its rectangles
// as the driver enumerates them, top row first and left to right.
std::string Clip(CLIPOBJ *clip) {
    if (!clip)
        return "none";
    std::string text = Rect(&clip->rclBounds);
    if (clip->iDComplexity != DC_COMPLEX)
        return text;
    text += " complex=";
    // Same layout as the engine's ENUMRECTS, a count followed by rectangles, with room for four at
    // a time.
    struct {
        ULONG count;
        RECTL rectangles[4];
    } batch;
    CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 4);
    for (BOOL more = TRUE, first = TRUE; more;) {
        // Reset before each call so that a call that fills in nothing adds no rectangles left from
        // the previous batch.
        batch.count = 0;
        // The result says whether more rectangles remain, not whether this batch holds some, so
        // the batch is read either way. Five rectangles arrive as four with TRUE, then one with
        // FALSE.
        more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG *>(&batch));
        for (ULONG i = 0; i < batch.count && i < 4; ++i, first = FALSE)
            text += (first ? "" : ";") + Rect(&batch.rectangles[i]);
    }
    return text;
}

// A styled line's dash array and where its style starts.
std::string Style(const LINEATTRS *line) {
    if (!line || !(line->fl & LA_STYLED))
        return "solid";
    std::string text;
    for (ULONG i = 0; i < line->cstyle; ++i) {
        char entry[32];
        // The dash entries are a union: geometric lines store floats in e, cosmetic ones store
        // integers in l. Reading the wrong member would log a bit pattern. Cosmetic dashes of 3
        // and 1 give "3,1 cosmetic".
        if (line->fl & LA_GEOMETRIC)
            std::snprintf(entry, sizeof entry, "%s%g", i ? "," : "", line->pstyle[i].e);
        else
            std::snprintf(entry, sizeof entry, "%s%d", i ? "," : "", line->pstyle[i].l);
        text += entry;
    }
    return text + ((line->fl & LA_GEOMETRIC) ? " geometric" : " cosmetic");
}

// Draws a call on the page bitmap unless the driver is in its prescan pass.
template <class Draw>
BOOL OnPage(SURFOBJ *target, Draw draw) {
    Pdev *pdev = PdevOf(target);
    // Reports success without drawing, so the host sees an ordinary call in the prescan pass, or
    // for a surface that leads to no Pdev. FALSE is left for a page that cannot be locked or an
    // engine call that fails.
    if (!pdev || pdev->prescan)
        return TRUE;
    SURFOBJ *page = EngLockSurface(pdev->page);
    BOOL drawn = page ? draw(page) : FALSE;
    if (page)
        EngUnlockSurface(page);
    return drawn;
}

void SendPixels(Pdev &pdev) {
    SURFOBJ *page = EngLockSurface(pdev.page);
    if (!page)
        return;
    for (LONG y = 0; y < config.pageHeight; ++y) {
        // Holds 1024 pixels of three bytes, so config.pageWidth must not exceed 1024; the default
        // width of 40 uses 120 bytes.
        BYTE row[3 * 1024];
        // Steps by lDelta because bitmap rows are padded to four bytes: a 30-pixel row has 90
        // bytes of colour but takes 92. The copy into row leaves the padding out of what the
        // printer gets.
        const BYTE *pixels = static_cast<const BYTE *>(page->pvScan0) + y * page->lDelta;
        for (LONG x = 0; x < config.pageWidth; ++x) {
            // The page bitmap holds PAL_RGB values: red in the first byte.
            row[3 * x] = pixels[3 * x];
            row[3 * x + 1] = pixels[3 * x + 1];
            row[3 * x + 2] = pixels[3 * x + 2];
        }
        DWORD written = 0;
        WritePrinter(pdev.printer, row, static_cast<DWORD>(3 * config.pageWidth), &written);
    }
    EngUnlockSurface(page);
}

void ClearPage(Pdev &pdev) {
    SURFOBJ *page = EngLockSurface(pdev.page);
    if (page) {
        // All bytes 0xFF make a white page. The same bitmap serves page after page, so without
        // this the previous page would show through.
        std::memset(page->pvBits, 0xFF, page->cjBits);
        EngUnlockSurface(page);
    }
}

DHPDEV EnablePDEV(DEVMODEW *devmode, LPWSTR, ULONG, HSURF *, ULONG capsBytes, ULONG *caps,
                  ULONG devInfoBytes, DEVINFO *devInfo, HDEV hdev, LPWSTR, HANDLE printer) {
    // Logged before the size check, so a refused call shows up too. A missing devmode is logged as
    // -1 copies, although the Pdev then takes 1.
    Note("EnablePDEV copies=%d caps=%u devinfo=%u", devmode ? devmode->dmCopies : -1, capsBytes,
         devInfoBytes);
    // Both structures are written whole further down, so smaller buffers are refused before
    // anything is allocated.
    if (capsBytes < sizeof(GDIINFO) || devInfoBytes < sizeof(DEVINFO))
        return nullptr;
    auto *pdev = new Pdev;
    pdev->printer = printer;
    pdev->hdev = hdev;
    pdev->copies = devmode ? devmode->dmCopies : 1;
    pdev->palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    // Top-down, so that row 0 is the top of the page and SendPixels can walk the rows in printing
    // order. Zero for the row width lets the engine choose the padded one.
    pdev->page = EngCreateBitmap(SIZEL{config.pageWidth, config.pageHeight}, 0, BMF_24BPP,
                                 BMF_TOPDOWN, nullptr);
    GDIINFO info{};
    info.ulVersion = 0x500;
    info.ulTechnology = DT_RASPRINTER;
    info.ulHorzRes = static_cast<ULONG>(config.pageWidth);
    info.ulVertRes = static_cast<ULONG>(config.pageHeight);
    // Millimetres, rounded for the default page at 100 dots per inch: 40 pixels are 10.16 mm and
    // 30 are 7.62 mm.
    info.ulHorzSize = 10;
    info.ulVertSize = 8;
    info.cBitsPixel = 24;
    info.cPlanes = 1;
    info.ulLogPixelsX = info.ulLogPixelsY = 100;
    // The unprintable margin, left and top. The physical size adds it on both sides, so a 40 by 30
    // page lies on 46 by 38 paper.
    info.ptlPhysOffset = {3, 4};
    info.szlPhysSize = {config.pageWidth + 6, config.pageHeight + 8};
    std::memcpy(caps, &info, sizeof info);
    *devInfo = DEVINFO{};
    devInfo->iDitherFormat = BMF_24BPP;
    devInfo->hpalDefault = pdev->palette;
    return reinterpret_cast<DHPDEV>(pdev);
}

void CompletePDEV(DHPDEV pdev, HDEV hdev) {
    // Logs 1 if the handle is the one EnablePDEV was given, which EnableSurface relies on when it
    // associates the surface.
    Note("CompletePDEV same-hdev=%d", reinterpret_cast<Pdev *>(pdev)->hdev == hdev);
}

void DisablePDEV(DHPDEV handle) {
    Note("DisablePDEV");
    auto *pdev = reinterpret_cast<Pdev *>(handle);
    EngDeleteSurface(pdev->page);
    EngDeletePalette(pdev->palette);
    delete pdev;
}

BOOL ResetPDEV(DHPDEV old, DHPDEV fresh) {
    // Both devices are alive here and nothing moves from the old one to the new one, which already
    // has its own bitmap, palette and copy count.
    Note("ResetPDEV old-copies=%d new-copies=%d", reinterpret_cast<Pdev *>(old)->copies,
         reinterpret_cast<Pdev *>(fresh)->copies);
    return TRUE;
}

HSURF EnableSurface(DHPDEV handle) {
    auto *pdev = reinterpret_cast<Pdev *>(handle);
    if (config.engineSurface) {
        // One bitmap for the whole page, drawn on by the engine and sent as it is.
        EngDeleteSurface(pdev->page);
        pdev->surface = EngCreateBitmap(SIZEL{config.pageWidth, config.pageHeight}, 0, BMF_24BPP,
                                        BMF_TOPDOWN, nullptr);
        pdev->page = pdev->surface;
    } else {
        // The surface is only one band high while the page bitmap keeps the full height, so the
        // bands add up there.
        const SIZEL band{config.pageWidth, config.bandHeight};
        pdev->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), band, BMF_24BPP);
        // The mark makes the host replay the page through StartBanding and NextBand instead of
        // handing it over once.
        EngMarkBandingSurface(pdev->surface);
    }
    // Needed in both modes: it ties the surface to the device, which is how PdevOf gets from a
    // surface to its Pdev, and it names the drawing calls that come to the driver rather than to
    // the engine.
    EngAssociateSurface(pdev->surface, pdev->hdev, config.hooks);
    Note("EnableSurface");
    return pdev->surface;
}

void DisableSurface(DHPDEV handle) {
    Note("DisableSurface");
    auto *pdev = reinterpret_cast<Pdev *>(handle);
    EngDeleteSurface(pdev->surface);
    pdev->surface = nullptr;
}

BOOL StartDoc(SURFOBJ *surface, LPWSTR name, DWORD job) {
    std::string narrow;
    // Keeps the low byte of each character, which leaves ASCII names intact; a null name logs as
    // empty.
    for (const WCHAR *c = name; c && *c; ++c)
        narrow += static_cast<char>(*c);
    // The job number can differ from run to run, so only whether it is nonzero is logged.
    Note("StartDoc name=%s job=%d pdev=%d", narrow.c_str(), job != 0, PdevOf(surface) != nullptr);
    return TRUE;
}

BOOL EndDoc(SURFOBJ *, FLONG flags) {
    Note("EndDoc flags=%u", flags);
    return TRUE;
}

BOOL StartPage(SURFOBJ *surface) {
    Note("StartPage");
    ClearPage(*PdevOf(surface));
    return TRUE;
}

BOOL SendPage(SURFOBJ *surface) {
    Note("SendPage");
    SendPixels(*PdevOf(surface));
    return TRUE;
}

BOOL StartBanding(SURFOBJ *surface, POINTL *origin) {
    Pdev *pdev = PdevOf(surface);
    pdev->bandTop = 0;
    // Set anew for each page, because NextBand clears it once the prescan pass is over.
    pdev->prescan = config.prescan;
    *origin = {0, 0};
    Note("StartBanding");
    return TRUE;
}

// Moves to the next band, or ends the pass. With 30 rows in bands of 10, StartBanding gives row 0,
// two calls give 10 and 20, and the third sends the page. With a prescan the third call goes back
// to row 0 and starts drawing, and the sixth sends.
BOOL NextBand(SURFOBJ *surface, POINTL *origin) {
    Pdev *pdev = PdevOf(surface);
    // Tested first, so an aborted job neither runs the callback nor sends its pixels.
    if (EngCheckAbort(surface)) {
        Note("NextBand aborted");
        return FALSE;
    }
    // Runs before bandTop moves on, so it belongs to the band just drawn; the prescan pass skips
    // it.
    if (config.onBand && !pdev->prescan)
        config.onBand(config.onBandContext);
    pdev->bandTop += config.bandHeight;
    // At or past the end, since the height need not be a multiple of the band: 35 rows in bands of
    // 10 end when the top reaches 40.
    if (pdev->bandTop >= config.pageHeight) {
        if (pdev->prescan) {
            pdev->prescan = false;
            pdev->bandTop = 0;
        } else {
            Note("NextBand done");
            // By now each band has been drawn, so the bitmap is complete. The origin of -1,-1 then
            // tells the host there are no more bands.
            SendPixels(*pdev);
            *origin = {-1, -1};
            return TRUE;
        }
    }
    *origin = {0, pdev->bandTop};
    Note("NextBand origin=%d,%d", origin->x, pdev->bandTop);
    return TRUE;
}

ULONG Escape(SURFOBJ *, ULONG escape, ULONG inBytes, PVOID in, ULONG outBytes, PVOID) {
    // The first two input bytes are logged as a number only when the input has that many;
    // otherwise -1 stands in.
    Note("Escape %u in=%u first=%d out=%u", escape, inBytes,
         in && inBytes >= 2 ? *static_cast<SHORT *>(in) : -1, outBytes);
    return 7;
}

BOOL CopyBits(SURFOBJ *target, SURFOBJ *source, CLIPOBJ *clip, XLATEOBJ *xlate, RECTL *rect,
              POINTL *from) {
    // The strings from Rect and Clip are temporaries that last until the end of this statement,
    // long enough for Note to copy them into the log.
    Note("CopyBits rect=%s clip=%s source=%dx%d", Rect(rect).c_str(), Clip(clip).c_str(),
         source ? source->sizlBitmap.cx : 0, source ? source->sizlBitmap.cy : 0);
    return OnPage(
        target, [&](SURFOBJ *page) { return EngCopyBits(page, source, clip, xlate, rect, from); });
}

BOOL BitBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate,
            RECTL *rect, POINTL *from, POINTL *maskFrom, BRUSHOBJ *brush, POINTL *brushOrigin,
            ROP4 rop4) {
    // A brush that is not one solid colour logs as ffffffff, the engine's mark for a pattern. No
    // brush logs as 0, the same as a solid colour of value 0.
    Note("BitBlt rect=%s clip=%s rop4=%04x brush=%08x source=%d", Rect(rect).c_str(),
         Clip(clip).c_str(), rop4, brush ? brush->iSolidColor : 0, source != nullptr);
    return OnPage(target, [&](SURFOBJ *page) {
        return EngBitBlt(page, source, mask, clip, xlate, rect, from, maskFrom, brush, brushOrigin,
                         rop4);
    });
}

BOOL StretchBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate,
                COLORADJUSTMENT *adjustment, POINTL *halftone, RECTL *to, RECTL *from,
                POINTL *maskFrom, ULONG mode) {
    Note("StretchBlt to=%s from=%s clip=%s mode=%u", Rect(to).c_str(), Rect(from).c_str(),
         Clip(clip).c_str(), mode);
    return OnPage(target, [&](SURFOBJ *page) {
        return EngStretchBlt(page, source, mask, clip, xlate, adjustment, halftone, to, from,
                             maskFrom, mode);
    });
}

BOOL StrokePath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *transform, BRUSHOBJ *brush,
                POINTL *brushOrigin, LINEATTRS *line, MIX mix) {
    // The mix holds two raster operations, foreground in the low byte and background in the next,
    // so a plain copy pen reads 0d0d.
    Note("StrokePath clip=%s mix=%04x brush=%08x style=%s", Clip(clip).c_str(), mix,
         brush ? brush->iSolidColor : 0, Style(line).c_str());
    return OnPage(target, [&](SURFOBJ *page) {
        return EngStrokePath(page, path, clip, transform, brush, brushOrigin, line, mix);
    });
}

BOOL FillPath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin,
              MIX mix, FLONG options) {
    Note("FillPath clip=%s mix=%04x brush=%08x options=%u", Clip(clip).c_str(), mix,
         brush ? brush->iSolidColor : 0, options);
    return OnPage(target, [&](SURFOBJ *page) {
        return EngFillPath(page, path, clip, brush, brushOrigin, mix, options);
    });
}

BOOL StrokeAndFillPath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *transform,
                       BRUSHOBJ *stroke, LINEATTRS *line, BRUSHOBJ *fill, POINTL *brushOrigin,
                       MIX mix, FLONG options) {
    Note("StrokeAndFillPath clip=%s stroke=%08x fill=%08x", Clip(clip).c_str(),
         stroke ? stroke->iSolidColor : 0, fill ? fill->iSolidColor : 0);
    return OnPage(target, [&](SURFOBJ *page) {
        return EngStrokeAndFillPath(page, path, clip, transform, stroke, line, fill, brushOrigin,
                                    mix, options);
    });
}

BOOL TextOut(SURFOBJ *target, STROBJ *string, FONTOBJ *font, CLIPOBJ *clip, RECTL *extra,
             RECTL *opaque, BRUSHOBJ *fore, BRUSHOBJ *opaqueBrush, POINTL *brushOrigin, MIX mix) {
    Note("TextOut glyphs=%u clip=%s opaque=%s fore=%08x", string ? string->cGlyphs : 0,
         Clip(clip).c_str(), Rect(opaque).c_str(), fore ? fore->iSolidColor : 0);
    return OnPage(target, [&](SURFOBJ *page) {
        return EngTextOut(page, string, font, clip, extra, opaque, fore, opaqueBrush, brushOrigin,
                          mix);
    });
}

BOOL Paint(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin, MIX mix) {
    Note("Paint clip=%s", Clip(clip).c_str());
    return OnPage(target,
                  [&](SURFOBJ *page) { return EngPaint(page, clip, brush, brushOrigin, mix); });
}

BOOL RealizeBrush(BRUSHOBJ *brush, SURFOBJ *, SURFOBJ *pattern, SURFOBJ *mask, XLATEOBJ *,
                  ULONG hatch) {
    Note("RealizeBrush pattern=%dx%d hatch=%u mask=%s", pattern ? pattern->sizlBitmap.cx : 0,
         pattern ? pattern->sizlBitmap.cy : 0, hatch, mask ? "yes" : "none");
    // The realization has no content; the pointer only has to be non-null to count as success. The
    // memory belongs to the brush, so the driver does not free it.
    brush->pvRbrush = BRUSHOBJ_pvAllocRbrush(brush, 4);
    return brush->pvRbrush != nullptr;
}

template <class Function>
PFN Entry(Function function) {
    // Erases the signature so that functions of different types fit in one table. The compiler can
    // then no longer check them, and the host has to call each with the arguments its index stands
    // for.
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(function));
}

// Pairs each index with its function; a wrong pairing compiles and fails only when called. A
// drawing call also needs its flag in config.hooks before it arrives for the surface.
DRVFN table[] = {
    {INDEX_DrvEnablePDEV, Entry(EnablePDEV)},
    {INDEX_DrvCompletePDEV, Entry(CompletePDEV)},
    {INDEX_DrvDisablePDEV, Entry(DisablePDEV)},
    {INDEX_DrvResetPDEV, Entry(ResetPDEV)},
    {INDEX_DrvEnableSurface, Entry(EnableSurface)},
    {INDEX_DrvDisableSurface, Entry(DisableSurface)},
    {INDEX_DrvStartDoc, Entry(StartDoc)},
    {INDEX_DrvEndDoc, Entry(EndDoc)},
    {INDEX_DrvStartPage, Entry(StartPage)},
    {INDEX_DrvSendPage, Entry(SendPage)},
    {INDEX_DrvStartBanding, Entry(StartBanding)},
    {INDEX_DrvNextBand, Entry(NextBand)},
    {INDEX_DrvEscape, Entry(Escape)},
    {INDEX_DrvCopyBits, Entry(CopyBits)},
    {INDEX_DrvBitBlt, Entry(BitBlt)},
    {INDEX_DrvStretchBlt, Entry(StretchBlt)},
    {INDEX_DrvRealizeBrush, Entry(RealizeBrush)},
    {INDEX_DrvStrokePath, Entry(StrokePath)},
    {INDEX_DrvFillPath, Entry(FillPath)},
    {INDEX_DrvStrokeAndFillPath, Entry(StrokeAndFillPath)},
    {INDEX_DrvTextOut, Entry(TextOut)},
    {INDEX_DrvPaint, Entry(Paint)},
};

}  // namespace

DRIVER_EXPORT BOOL DrvEnableDriver(ULONG version, ULONG bytes, DRVENABLEDATA *data) {
    Note("EnableDriver version=%x", version);
    if (bytes < sizeof(DRVENABLEDATA))
        return FALSE;
    data->iDriverVersion = 0x20000;
    data->c = sizeof table / sizeof table[0];
    // The host gets a pointer to the static table, not a copy, so the table has to stay in place
    // while the driver is loaded.
    data->pdrvfn = table;
    return TRUE;
}

DRIVER_EXPORT void DrvDisableDriver() {
    Note("DisableDriver");
}

DRIVER_EXPORT void TestDriverConfigure(const TestDriverConfig *next) {
    // The settings are copied, so the caller's structure may go away, but whatever onBandContext
    // points to must last as long as bands are processed. Null brings back the defaults.
    config = next ? *next : TestDriverConfig{};
    log.clear();
}

DRIVER_EXPORT const char *TestDriverLog() {
    // Points into the log itself, so the next logged call or TestDriverConfigure can invalidate
    // it; a caller that needs the text longer copies it.
    return log.c_str();
}
