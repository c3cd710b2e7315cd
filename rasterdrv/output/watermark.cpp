// The watermark: a line of text drawn with GDI into a 1-bit image of the band at the printer's
// resolution and merged into the band's white pixels, so that whatever the application drew
// stays in front of it.
#include <algorithm>

#include "back_end.h"
#include "global_memory.h"
#include "pageart/watermark_text.h"
#include "platform/text.h"

namespace output {

namespace {

constexpr WCHAR kSpooler[] = u"WINSPOOL";
constexpr LONG kPointsPerInch = 72;
constexpr LONG kPerMille = 1000;

// Positions 2 and 4 place the watermark on each page; the others on the sheet.
bool IsPagePosition(const DRIVER_EXTRA &extra) {
    return extra.WtmPosition == 2 || extra.WtmPosition == 4;
}

bool IsLandscape(const BandProcessor &processor) {
    return processor.settings.dm.dmOrientation == DMORIENT_LANDSCAPE;
}

// The font of the text at the printer's resolution: the user's size in points becomes pixels.
LOGFONTW WatermarkFont(const DRIVER_DEVMODE &settings) {
    const LOGFONTW &chosen = settings.extra.WtmFont;
    LOGFONTW font = {};
    font.lfHeight = static_cast<LONG>(LONGLONG{settings.extra.WtmSize} *
                                      settings.dm.dmPrintQuality / kPointsPerInch);
    font.lfEscapement = watermark::FullTurn(chosen.lfEscapement) * 10;
    font.lfWeight = chosen.lfWeight;
    font.lfItalic = chosen.lfItalic;
    font.lfCharSet = DEFAULT_CHARSET;
    std::copy(std::begin(chosen.lfFaceName), std::end(chosen.lfFaceName), font.lfFaceName);
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    return font;
}

// Where the text's bottom centre goes on the page: the point the user placed, per mille of the
// page (positions 2 and 4) or of the printable area, moved by half the text height towards the
// text's bottom so that the text is centred on it. The band of a landscape page lies across the
// printable area; a composed sheet lies as the printer prints it.
POINT TextAnchor(const BandProcessor &processor, LONG textHeight) {
    const DRIVER_EXTRA &extra = processor.settings.extra;
    const bool ofPage = IsPagePosition(extra);
    LONG width = ofPage ? processor.pageWidth : processor.outPrintable[0];
    LONG height = ofPage ? processor.pageHeight : processor.outPrintable[1];
    if (IsLandscape(processor) && !processor.composing)
        std::swap(width, height);
    const watermark::Offset offset =
        watermark::TowardsTheBottom(extra.WtmFont.lfEscapement, textHeight);
    return {static_cast<LONG>(LONGLONG{extra.WtmLeft} * width / kPerMille + offset.dx),
            static_cast<LONG>(LONGLONG{extra.WtmUpper} * height / kPerMille + offset.dy)};
}

// Draws the text white on black into the bitmap selected into `memory`, clipped to the band.
void DrawText(const BandProcessor &processor, HDC memory) {
    const DRIVER_DEVMODE &settings = processor.settings;
    const LOGFONTW logical = WatermarkFont(settings);
    HFONT font = CreateFontIndirectW(&logical);
    HGDIOBJ previousFont = font ? SelectObject(memory, font) : nullptr;
    SetTextColor(memory, 0xFFFFFF);
    SetBkColor(memory, 0);
    SetTextAlign(memory, TA_BOTTOM | TA_CENTER);
    SetBkMode(memory, TRANSPARENT);
    const WCHAR *text = settings.extra.WtmText;
    const INT length =
        static_cast<INT>(platform::WideLength(text, std::size(settings.extra.WtmText)));
    SIZE extent = {};
    if (font && GetTextExtentPoint32W(memory, text, length, &extent)) {
        const POINT anchor = TextAnchor(processor, extent.cy);
        const RECT band = {0, 0, processor.bandWidth, processor.bandLines};
        ExtTextOutW(memory, anchor.x - processor.bandX, anchor.y - processor.bandY, ETO_CLIPPED,
                    &band, text, static_cast<UINT>(length), nullptr);
    }
    if (previousFont)
        SelectObject(memory, previousFont);
    if (font)
        DeleteObject(font);
}

// The 1-bit image of the band with the text drawn into it, read back into `mask`: the lines read.
INT RenderMask(const BandProcessor &processor, HDC printer, BYTE *mask) {
    const LONG maskWidth = static_cast<LONG>(8 * watermark::MaskPitch(processor.bandWidth));
    watermark::MaskInfo info = watermark::DescribeMask(maskWidth, processor.bandLines,
                                                       processor.settings.dm.dmPrintQuality);
    HDC memory = CreateCompatibleDC(printer);
    HBITMAP bitmap =
        memory ? CreateDIBitmap(memory, &info.header, 0, nullptr, nullptr, 0) : nullptr;
    INT lines = 0;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        SetWindowOrgEx(memory, 0, 0, nullptr);
        SetWindowExtEx(memory, 1, 1, nullptr);
        SetViewportOrgEx(memory, 0, 0, nullptr);
        SetViewportExtEx(memory, 1, 1, nullptr);
        SetMapMode(memory, MM_TEXT);
        // A new bitmap's pixels are not promised black; the text is the only white in it.
        PatBlt(memory, 0, 0, maskWidth, processor.bandLines, BLACKNESS);
        DrawText(processor, memory);
        // GDI reads a bitmap back only once no device context holds it.
        SelectObject(memory, previous);
        lines = GetDIBits(memory, bitmap, 0, static_cast<UINT>(processor.bandLines), mask,
                          reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS);
        lines = std::clamp<INT>(lines, 0, processor.bandLines);
        watermark::TextBitsSet(info, mask, watermark::MaskPitch(maskWidth) * size_t(lines));
        DeleteObject(bitmap);
    }
    if (memory)
        DeleteDC(memory);
    return lines;
}

}  // namespace

bool DrawWatermark(BandProcessor &processor, BYTE *bits) {
    const DRIVER_DEVMODE &settings = processor.settings;
    if (!settings.extra.WtmFlag || processor.bandWidth <= 0 || processor.bandLines <= 0)
        return false;
    HDC printer = CreateDCW(kSpooler, settings.dm.dmDeviceName, nullptr, &settings.dm);
    if (!printer)
        return false;
    const size_t maskBytes =
        watermark::MaskPitch(processor.bandWidth) * static_cast<size_t>(processor.bandLines);
    BYTE *mask = static_cast<BYTE *>(GlobalAllocLocked(maskBytes));
    // Without memory for the mask the text has nowhere to be drawn: the band goes on as it is.
    const INT lines = mask ? RenderMask(processor, printer, mask) : 0;
    const bool colour = settings.dm.dmColor == 2;
    const COLORREF rgb = settings.extra.WtmColorRGB;
    const size_t pitch = ((size_t(processor.bandWidth) * (colour ? 3 : 1)) + 3) & ~size_t{3};
    watermark::MergeMask(
        mask, lines, {bits, processor.bandWidth, processor.bandLines, pitch, !colour},
        static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb >> 16));
    FreeBlock(mask);
    DeleteDC(printer);
    return true;
}

bool WatermarkOnPage(const BandProcessor &processor) {
    const DRIVER_EXTRA &extra = processor.settings.extra;
    return extra.WtmFlag && (!SeveralPagesPerSheet(processor) || IsPagePosition(extra));
}

bool WatermarkOnSheet(const BandProcessor &processor) {
    const DRIVER_EXTRA &extra = processor.settings.extra;
    return extra.WtmFlag && SeveralPagesPerSheet(processor) && !IsPagePosition(extra);
}

// Black adds the black class, white adds nothing, other greys the grey class, any colour the
// colour class: the processor then separates the band as what it really holds.
WORD WatermarkClass(const BandProcessor &processor) {
    COLORREF colour = processor.settings.extra.WtmColorRGB;
    BYTE red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    if (red != green || green != blue)
        return 4;
    return red == 0 ? 1 : red == 255 ? 0 : 2;
}

// A sheet of several pages lies as the printer prints it, while the user placed the watermark
// on a page as the application sees it. Four portrait pages (or two landscape ones) lie on the
// sheet as the page does; the others are turned a quarter clockwise into their places, and the
// back of a two-sided sheet half a turn more: the angle and the point turn with them.
WatermarkPlace SheetWatermark(BandProcessor &processor) {
    DRIVER_EXTRA &extra = processor.settings.extra;
    const WatermarkPlace page = {extra.WtmFont.lfEscapement, extra.WtmLeft, extra.WtmUpper};
    const bool twoPerSheet = PagesPerSheet(processor) == 2;
    const bool asThePage = IsLandscape(processor) == twoPerSheet;
    const bool backSide = processor.rotate180 != 0;
    const SHORT x = page.left, y = page.upper;
    struct Turn {
        LONG angle;
        SHORT left, upper;
    };
    const Turn turn =
        asThePage ? backSide ? Turn{180, SHORT(kPerMille - x), SHORT(kPerMille - y)} : Turn{0, x, y}
        : backSide ? Turn{90, y, SHORT(kPerMille - x)}
                   : Turn{270, SHORT(kPerMille - y), x};
    extra.WtmFont.lfEscapement = watermark::FullTurn(page.angle + turn.angle);
    extra.WtmLeft = turn.left;
    extra.WtmUpper = turn.upper;
    return page;
}

void RestoreWatermark(BandProcessor &processor, const WatermarkPlace &page) {
    DRIVER_EXTRA &extra = processor.settings.extra;
    extra.WtmFont.lfEscapement = page.angle;
    extra.WtmLeft = page.left;
    extra.WtmUpper = page.upper;
}

}  // namespace output
