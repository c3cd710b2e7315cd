// Pages per sheet: pages that share a sheet are kept as page bitmap files until the sheet is
// full, then composed band by band into one sheet image that goes through the band processing
// like a page of its own.
//
// The drawing side has already scaled each page to its place. A page of two per sheet arrives
// turned (its band walk is the turning one), so that it lies across its half of the sheet; a page
// of four per sheet arrives as a page of one per sheet would. The composition only places them,
// centred in their places, and cuts a page that was not scaled to its place at the place's edges.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "back_end.h"

namespace output {

namespace {

// Half of a sheet of two pages (0 upper, 1 lower) by place + 2 * (turn + 4 * order).
constexpr BYTE kTwoUpHalf[] = {0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1};
static_assert(std::size(kTwoUpHalf) == 16);

// Quarter of a sheet of four pages (0 upper left, 1 upper right, 2 lower left, 3 lower right) by
// place + 4 * (turn + 4 * (order + 4 * landscape)).
constexpr BYTE kFourUpQuarter[] = {
    0, 1, 2, 3, 2, 3, 0, 1, 1, 0, 3, 2, 3, 2, 1, 0,  //
    1, 0, 3, 2, 3, 2, 1, 0, 0, 1, 2, 3, 2, 3, 0, 1,  //
    0, 2, 1, 3, 2, 0, 3, 1, 1, 3, 0, 2, 3, 1, 2, 0,  //
    1, 3, 0, 2, 3, 1, 2, 0, 0, 2, 1, 3, 2, 0, 3, 1,  //
    1, 3, 0, 2, 0, 2, 1, 3, 3, 1, 2, 0, 2, 0, 3, 1,  //
    3, 1, 2, 0, 2, 0, 3, 1, 1, 3, 0, 1, 0, 2, 1, 3,  //
    1, 0, 3, 2, 0, 1, 2, 3, 3, 2, 1, 0, 2, 3, 0, 1,  //
    3, 2, 1, 0, 2, 3, 0, 1, 1, 0, 3, 2, 0, 1, 2, 3,  //
};
static_assert(std::size(kFourUpQuarter) == 128);

bool SheetPartlyFilled(const BandProcessor &processor) {
    return SeveralPagesPerSheet(processor) && processor.nupCount % PagesPerSheet(processor) != 0;
}

// The back side of a two-sided job is turned and mirrored as the drawing side says.
int SheetTurn(const BandProcessor &processor) {
    return (processor.rotate180 ? 1 : 0) + (processor.flip ? 2 : 0);
}

// The order of the pages on the sheet: 0 for the first order, 1 to 3 for orders 2 to 4. Two
// pages per sheet know two orders (left to right, right to left); an order they do not know, such
// as one of four per sheet left in the settings, is taken as the first one, so the pages keep the
// document's order rather than being lost.
int SheetOrder(const BandProcessor &processor) {
    const SHORT order = processor.settings.extra.Nup_Order;
    const SHORT known = PagesPerSheet(processor) == 2 ? 2 : 4;
    return order >= 2 && order <= known ? order - 1 : 0;
}

bool IsLandscape(const BandProcessor &processor) {
    return processor.settings.dm.dmOrientation == DMORIENT_LANDSCAPE;
}

// A page's place on the sheet (its half or quarter) and where the page lies in it.
struct Placement {
    LONG left, top, right, bottom;  // the place, in sheet pixels and lines
    LONG x, pageTop;                // the page's first pixel and first line on the sheet
};

// Where the page in `place` (of `pageWidth` x `pageLines`) lies: in its half or quarter, centred
// when smaller.
Placement PlacePage(const BandProcessor &processor, int place, LONG pageWidth, LONG pageLines) {
    const LONG sheetWidth = processor.outPrintable[0], sheetHeight = processor.outPrintable[1];
    const LONG halfHeight = sheetHeight / 2;
    const int turn = SheetTurn(processor);
    const int order = SheetOrder(processor);
    Placement at = {0, 0, sheetWidth, halfHeight, 0, 0};
    bool lower;
    if (PagesPerSheet(processor) == 2) {
        lower = kTwoUpHalf[place + 2 * (turn + 4 * order)] == 1;
    } else {
        const int landscape = IsLandscape(processor) ? 1 : 0;
        const int quarter = kFourUpQuarter[place + 4 * (turn + 4 * (order + 4 * landscape))];
        lower = quarter >= 2;
        at.left = quarter % 2 == 1 ? sheetWidth / 2 : 0;
        at.right = quarter % 2 == 1 ? sheetWidth : sheetWidth / 2;
    }
    if (lower) {
        at.top = halfHeight;
        at.bottom = sheetHeight;
    }
    at.x = at.left + (at.right - at.left - pageWidth) / 2;
    at.pageTop = at.top + (halfHeight - pageLines) / 2;
    return at;
}

// The sheet state a composition replaces, given back once the sheet is sent.
struct PageState {
    LONG bandX, bandY, bandWidth, bandLines, pageWidth, pageHeight, cropC1, cropC2;
    WORD depth, bandContent;
    DWORD bandDirection, flip, rotate180;
    SHORT colourMode;
};

PageState KeepPageState(const BandProcessor &p) {
    return {p.bandX,         p.bandY,
            p.bandWidth,     p.bandLines,
            p.pageWidth,     p.pageHeight,
            p.cropC1,        p.cropC2,
            p.depth,         p.bandContent,
            p.bandDirection, p.flip,
            p.rotate180,     p.settings.dm.dmColor};
}

void RestorePageState(BandProcessor &p, const PageState &s) {
    p.bandX = s.bandX;
    p.bandY = s.bandY;
    p.bandWidth = s.bandWidth;
    p.bandLines = s.bandLines;
    p.pageWidth = s.pageWidth;
    p.pageHeight = s.pageHeight;
    p.cropC1 = s.cropC1;
    p.cropC2 = s.cropC2;
    p.depth = s.depth;
    p.bandContent = s.bandContent;
    p.bandDirection = s.bandDirection;
    p.flip = s.flip;
    p.rotate180 = s.rotate180;
    p.settings.dm.dmColor = s.colourMode;
}

// Places the part of every stored page that falls into the sheet band of `lines` lines from
// `sheetLine` into bufferB, white elsewhere.
void ComposeBand(BandProcessor &processor, int pages, LONG sheetLine, LONG lines, DWORD pitch) {
    std::memset(processor.bufferB, 0xFF, size_t{pitch} * lines);
    BITMAP_DESC band = {};
    band.Width = static_cast<WORD>(processor.bandWidth);
    band.Lines = static_cast<WORD>(lines);
    band.Pitch = static_cast<WORD>(pitch);
    band.Attribute = 1;
    band.BitsPerPixel = static_cast<SHORT>(processor.depth);
    band.TotalBytes = static_cast<LONG>(pitch * lines);
    band.SegmentLines = 0x7FFF;
    for (int place = 0; place < pages; ++place) {
        HANDLE file = processor.tempFile[place];
        WORD width = 0, pageLines = 0, pagePitch = 0;
        BYTE bits = 0, attribute = 0;
        // A place whose page could not be stored or read stays white.
        if (!file || !processor.IEReadBitmapFileHeader(file, &width, &pageLines, &bits, &attribute,
                                                       &pagePitch))
            continue;
        // The page is read into its place only: a page larger than its place (one that was not
        // scaled to it) is cut at the place's edges rather than cover its neighbours.
        const Placement at = PlacePage(processor, place, width, pageLines);
        const LONG firstTarget = std::max<LONG>(0, at.top - sheetLine);
        const LONG endTarget = std::min<LONG>(lines, at.bottom - sheetLine);
        if (firstTarget >= endTarget)
            continue;
        BITMAP_DESC target = band;
        target.Width = static_cast<WORD>(at.right);
        target.Lines = static_cast<WORD>(endTarget);
        processor.IEReadBitmapFile(file, std::max(at.x, at.left), firstTarget, &target,
                                   processor.bufferB, sheetLine + firstTarget - at.pageTop,
                                   processor.bufferA);
    }
}

}  // namespace

int PagesPerSheet(const BandProcessor &processor) {
    return processor.settings.extra.Nup_Layout == 3 ? 4 : 2;
}

bool SeveralPagesPerSheet(const BandProcessor &processor) {
    SHORT layout = processor.settings.extra.Nup_Layout;
    return layout == 2 || layout == 3;
}

bool CreatePageBitmap(BackEnd &backEnd, SHORT colourMode) {
    BandProcessor &processor = backEnd.processor;
    if (colourMode == 2)
        processor.sheetColour = 2;
    const int place = processor.nupCount % PagesPerSheet(processor);
    // The stored page lies as the editor leaves its bands: a columns walk turns the page.
    const bool columns = processor.bandDirection == BAND_COLUMNS;
    const bool asIs = columns == IsLandscape(processor);
    BITMAP_DESC page = {};
    page.Width = static_cast<WORD>(processor.pageSize[asIs ? 0 : 1]);
    page.Lines = static_cast<WORD>(processor.pageSize[asIs ? 1 : 0]);
    page.Pitch = static_cast<WORD>((page.Width * processor.depth / 8 + 3) & ~3);
    page.Attribute = 1;
    page.BitsPerPixel = static_cast<SHORT>(processor.depth);
    HANDLE &file = processor.tempFile[place];
    if (file)
        processor.IEDeleteBitmapFile(file, nullptr);
    // A page whose file cannot be made leaves its place white; the sheet is still sent.
    file = processor.tempName[place][0]
               ? processor.IECreateBitmapFile(&page, &processor.fileInfo, processor.tempName[place])
               : nullptr;
    return true;
}

bool WritePageBand(BackEnd &backEnd, const BYTE *image, const BITMAP_DESC &descriptor) {
    BandProcessor &processor = backEnd.processor;
    HANDLE file = processor.tempFile[processor.nupCount % PagesPerSheet(processor)];
    if (file)
        processor.IEWriteBitmapFile(file, &processor.fileInfo, &descriptor, image,
                                    processor.bufferA);
    return true;
}

bool ComposeSheet(BackEnd &backEnd) {
    BandProcessor &processor = backEnd.processor;
    const WatermarkPlace watermarkOnPage = SheetWatermark(processor);
    const PageState page = KeepPageState(processor);
    const int perSheet = PagesPerSheet(processor);
    const int pages = processor.nupCount % perSheet == 0 ? perSheet : processor.nupCount % perSheet;
    const LONG width = processor.outPrintable[0], height = processor.outPrintable[1];
    const WORD bits = processor.sheetColour == 2 ? 24 : 8;
    const DWORD pitch = static_cast<DWORD>((LONGLONG{width} * bits / 8 + 3) & ~3);
    bool sent = width > 0 && height > 0 && pitch <= 0xFFFF;
    const LONG linesPerBand = sent ? static_cast<LONG>(kBandBufferBytes / pitch) : 0;

    // The sheet is a page of one band walk in rows: no crops, turns or mirrors, which the stored
    // pages have had already.
    processor.depth = bits;
    processor.settings.dm.dmColor = processor.sheetColour;
    processor.bandDirection = BAND_ROWS;
    processor.flip = processor.rotate180 = 0;
    processor.cropC1 = processor.cropC2 = 0;
    processor.bandX = 0;
    processor.bandWidth = processor.pageWidth = width;
    processor.pageHeight = height;
    processor.bandLines = std::min(linesPerBand, height);
    processor.composing = 1;

    START_PAGE_RECORD start = {};
    start.colourMode = static_cast<WORD>(processor.sheetColour);
    std::copy_n(processor.pageSize, 2, start.pageSize);
    std::copy_n(processor.docExtent, 2, start.docExtent);
    std::copy_n(processor.outPrintable, 2, start.outPrintable);
    std::copy_n(processor.outPaper, 2, start.outPaper);
    std::copy_n(processor.docRect, 4, start.docRect);
    const bool started = sent && StartPage(backEnd, start);
    sent = started;
    for (LONG line = 0; sent && line < height; line += linesPerBand) {
        // Lines of a band below the sheet would be read for nothing: the last band is shorter.
        processor.bandLines = std::min(linesPerBand, height - line);
        processor.bandY = line;
        ComposeBand(processor, pages, line, processor.bandLines, pitch);
        processor.bandContent = 4;
        if (WatermarkOnSheet(processor) && DrawWatermark(processor, processor.bufferB))
            processor.bandContent |= WatermarkClass(processor);
        sent = ProcessBand(backEnd, processor.bufferB, kBandBufferBytes);
    }
    // A sheet that failed on the way still ends, so the printer is not left inside a sheet.
    if (started)
        sent = EndPage(backEnd) && sent;

    for (HANDLE &file : processor.tempFile) {
        if (file)
            processor.IEDeleteBitmapFile(file, nullptr);
        file = nullptr;
    }
    processor.sheetsComposed += 1;
    processor.composing = 0;
    processor.sheetColour = 1;
    RestorePageState(processor, page);
    RestoreWatermark(processor, watermarkOnPage);
    return sent;
}

bool FinishSheet(BackEnd &backEnd) {
    BandProcessor &processor = backEnd.processor;
    bool composed = true;
    if (SheetPartlyFilled(processor)) {
        composed = ComposeSheet(backEnd);
        // The next page opens a new sheet in its first place, as the drawing side counts it.
        const int perSheet = PagesPerSheet(processor);
        processor.nupCount =
            static_cast<SHORT>(processor.nupCount - processor.nupCount % perSheet + perSheet);
    }
    if (processor.IEDeleteBitmapFile)
        for (int place = 0; place < kSheetPlaces; ++place)
            if (processor.tempName[place][0])
                processor.IEDeleteBitmapFile(nullptr, processor.tempName[place]);
    return composed;
}

bool LayoutChanged(BackEnd &backEnd) {
    backEnd.processor.nupCount = 0;
    return true;
}

// The page files themselves go when the editor is released (ReleaseEditor).
bool EndOfJob(BackEnd &backEnd) {
    return !SheetPartlyFilled(backEnd.processor) || ComposeSheet(backEnd);
}

}  // namespace output
