// The band back end: page starts with the sheet set-up, each rendered band edited by the image
// editor, classified line by line and separated by the image processor into three planes that go
// to the output sink with their headers, once per sub-image of the sheet; page and job ends.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "back_end.h"
#include "global_memory.h"
#include "plane_layout.h"
#include "platform/text.h"

namespace output {

namespace {

constexpr DWORD kPlaneCount = IP_PLANE_COUNT;
constexpr DWORD kLargestWidth = 0xFFFF;  // the processor's source fields are 16-bit

// Bytes per line of a bitmap whose lines are padded to 4 bytes.
ULONGLONG LinePitch(LONGLONG width, DWORD bits) {
    return ((static_cast<ULONGLONG>(width) * bits + 31) >> 5) << 2;
}

bool IsColumnsWalk(const BandProcessor &processor) {
    return processor.bandDirection == BAND_COLUMNS;
}

// The band's lines in a columns walk turn into image lines; the part beyond the page is dropped.
// The band's place comes from the stream, so the page's rest is worked out wide.
LONG ColumnsWalkWidth(const BandProcessor &processor) {
    const LONGLONG rest = static_cast<LONGLONG>(processor.pageHeight) - processor.bandX;
    return static_cast<LONG>(std::max<LONGLONG>(0, std::min<LONGLONG>(processor.bandWidth, rest)));
}

struct ImageSize {
    LONGLONG width;
    LONGLONG lines;
};

// The image the editor makes of the band: turned for a columns walk, widened by the crops.
ImageSize EditedSize(const BandProcessor &processor) {
    LONGLONG crops = static_cast<LONGLONG>(processor.cropC1) + processor.cropC2;
    if (IsColumnsWalk(processor))
        return {processor.bandLines + crops, ColumnsWalkWidth(processor)};
    return {processor.bandWidth + crops, processor.bandLines};
}

bool FitsBuffer(ImageSize size, DWORD bits) {
    return size.width >= 0 && size.width <= kLargestWidth && size.lines >= 0 &&
           size.lines <= kLargestWidth && LinePitch(size.width, bits) <= kLargestWidth &&
           LinePitch(size.width, bits) * size.lines <= kBandBufferBytes;
}

// Both the band bitmap and the image the editor makes of it must fit the 9 MiB buffers, or the
// editor and the processor would write past them.
bool BandFitsBuffers(const BandProcessor &processor) {
    if (processor.depth != 8 && processor.depth != 24)
        return false;
    if (processor.cropC1 < 0 || processor.cropC2 < 0)
        return false;
    return FitsBuffer({processor.bandWidth, processor.bandLines}, processor.depth) &&
           FitsBuffer(EditedSize(processor), processor.depth);
}

bool EnsureLineExtents(BandProcessor &processor, DWORD lines) {
    if (processor.lineExtents && lines <= processor.lineExtentsLines)
        return true;
    FreeBlock(processor.lineExtents);
    processor.lineExtentsLines = 0;
    processor.lineExtents =
        static_cast<LONG *>(GlobalAllocLocked(size_t{8} * std::max<DWORD>(lines, 1)));
    if (!processor.lineExtents)
        return false;
    processor.lineExtentsLines = lines;
    return true;
}

bool ModulesBound(const BandProcessor &processor) {
    return processor.hProcessor && processor.hEditor;
}

void DescribeSource(IP_CONTROL &control, DWORD bits, ULONGLONG width, ULONGLONG lines,
                    ULONGLONG pitch) {
    control.SourceBitsPerPixel = static_cast<WORD>(bits);
    control.SourceWidth = static_cast<WORD>(width);
    control.SourceLines = static_cast<WORD>(lines);
    control.SourcePitch = static_cast<WORD>(pitch);
}

// Hands the band to the editor (or takes it as it is) and describes the result in IP_CONTROL.
// Returns the image the processor is to read, or none when the editor refused the band.
const BYTE *PrepareImage(BandProcessor &processor, const BYTE *bits) {
    IP_CONTROL &control = processor.ipControl;
    const DWORD depth = processor.depth;
    const bool columns = IsColumnsWalk(processor);
    if (processor.composing) {
        // A composed sheet band is already the sheet's image, in bufferB.
        DescribeSource(control, depth, processor.bandWidth, processor.bandLines,
                       LinePitch(processor.bandWidth, depth));
        return bits;
    }
    if (processor.bandContent == 0 && !columns) {
        // Nothing was drawn: the engine's white band goes to the processor as it is.
        DescribeSource(control, depth, processor.bandWidth, processor.bandLines,
                       LinePitch(processor.bandWidth, depth));
        return bits;
    }
    const bool untouched = !columns && processor.cropC1 == 0 && processor.cropC2 == 0 &&
                           !processor.flip && !processor.rotate180;
    ImageSize edited = EditedSize(processor);
    // The editor leaves the margins as they are prepared: white. A band it does not change is
    // not copied, so its target needs no preparing.
    if (!untouched)
        std::memset(processor.bufferB, 0xFF, LinePitch(edited.width, depth) * edited.lines);
    if (processor.bandContent == 0) {
        // A white column band needs no turning: a white image of the turned size stands for it.
        DescribeSource(control, depth, processor.bandLines, ColumnsWalkWidth(processor),
                       LinePitch(processor.bandLines, depth));
        return processor.bufferB;
    }
    BITMAP_DESC source = {};
    source.Width = static_cast<WORD>(columns ? ColumnsWalkWidth(processor) : processor.bandWidth);
    source.Lines = static_cast<WORD>(processor.bandLines);
    source.Pitch = static_cast<WORD>(LinePitch(processor.bandWidth, depth));
    source.Attribute = 1;
    source.BitsPerPixel = static_cast<SHORT>(depth);
    BITMAP_DESC target = {};
    IE_EDIT_BITMAP_BITS_FUNCTION edit =
        columns ? processor.IEEditBitmapBitsL : processor.IEEditBitmapBits;
    if (!edit(processor.editorWork, processor.bufferB, &target, bits, &source, processor.bufferA,
              &processor.settings, processor.cropC1, processor.cropC2))
        return nullptr;
    // The editor's answer must describe the image that was made room for.
    if (target.Width != edited.width || target.Lines != edited.lines ||
        target.Pitch < LinePitch(target.Width, depth) ||
        static_cast<ULONGLONG>(target.Pitch) * target.Lines > kBandBufferBytes)
        return nullptr;
    DescribeSource(control, depth, target.Width, target.Lines, target.Pitch);
    return untouched ? bits : processor.bufferB;
}

// Tells the processor which lines carry data, so it can skip the white ones.
bool ClassifyLines(BandProcessor &processor, const BYTE *image) {
    IP_CONTROL &control = processor.ipControl;
    if (processor.bandContent == 0) {
        control.ContentKind = IP_CONTENT_EMPTY;
        control.LineExtents = nullptr;
        return true;
    }
    if (!EnsureLineExtents(processor, control.SourceLines))
        return false;
    const WORD bytesPerPixel = control.SourceBitsPerPixel / 8;
    for (DWORD line = 0; line < control.SourceLines; ++line) {
        WORD start = 0;
        LONG length = processor.IESearchDataBits(image + size_t{line} * control.SourcePitch,
                                                 control.SourceWidth, bytesPerPixel, &start);
        processor.lineExtents[size_t{2} * line] = length ? start : 0;
        processor.lineExtents[size_t{2} * line + 1] = length ? start + length : 0;
    }
    control.ContentKind = processor.bandContent & 4   ? IP_CONTENT_COLOUR
                          : processor.bandContent & 2 ? IP_CONTENT_GREY
                                                      : IP_CONTENT_BLACK_WHITE;
    control.LineExtents = processor.lineExtents;
    return true;
}

// Bytes of one plane of the sheet as the printer takes it.
DWORD PlaneBytes(const IP_PARAMS &params) {
    return static_cast<DWORD>(std::max<SHORT>(params.PlaneWidth, 0)) *
           static_cast<DWORD>(std::max<SHORT>(params.PlaneLines, 0));
}

const BYTE *SheetPlane(const BandProcessor &processor, DWORD plane) {
    return processor.sheetPlanes + size_t{plane} * PlaneBytes(processor.ipParams);
}

// From the sheet's second band on, its bands are placed into the sheet's own planes.
bool UseSheetPlanes(BandProcessor &processor) {
    if (processor.sheetPlanesInUse)
        return true;
    const DWORD planeBytes = PlaneBytes(processor.ipParams);
    if (!processor.sheetPlanes)
        processor.sheetPlanes =
            static_cast<BYTE *>(GlobalAllocLocked(size_t{kPlaneCount} * IP_PLANE_REGION_BYTES));
    if (!processor.sheetPlanes || planeBytes > IP_PLANE_REGION_BYTES)
        return false;
    std::memset(processor.sheetPlanes, 0xFF, size_t{kPlaneCount} * planeBytes);
    processor.sheetPlanesInUse = 1;
    return true;
}

// Copies the planes the processor made of a band of `lines` image lines into the sheet's planes
// at line `offset`; lines beyond the plane are cut, as the processor cuts a single band.
void PlaceBand(BandProcessor &processor, LONG offset, LONG lines) {
    const IP_PARAMS &params = processor.ipParams;
    const LONG planeLines = std::max<SHORT>(params.PlaneLines, 0);
    const size_t width = static_cast<size_t>(std::max<SHORT>(params.PlaneWidth, 0));
    const LONG placed = std::clamp<LONG>(std::min(lines, planeLines - offset), 0, planeLines);
    if (placed == 0)
        return;
    for (DWORD plane = 0; plane < kPlaneCount; ++plane)
        std::memcpy(
            const_cast<BYTE *>(SheetPlane(processor, plane)) + size_t(offset) * width,
            processor.bufferA + size_t{plane} * IP_PLANE_REGION_BYTES + IP_PLANE_HEADER_BYTES,
            size_t(placed) * width);
}

// Keeps the separated band for its sheet.
bool KeepBand(BandProcessor &processor, LONG offset, LONG lines) {
    if (offset == 0 && !processor.sheetPlanesInUse) {
        processor.planesPending = 1;
        return true;
    }
    if (!UseSheetPlanes(processor))
        return false;
    PlaceBand(processor, offset, lines);
    return true;
}

// Before the processor overwrites bufferA with a further band, the first band's planes move to
// the sheet's planes.
bool MovePendingPlanes(BandProcessor &processor, LONG firstLines) {
    if (!processor.planesPending)
        return true;
    processor.planesPending = 0;
    if (!UseSheetPlanes(processor))
        return false;
    PlaceBand(processor, 0, firstLines);
    return true;
}

// The sheet's planes: every plane of every sub-image with its header, then the plane's lines;
// every sub-image sends the same plane data, only its place on the sheet differs. Then the one
// sheet end of the sheet.
bool EmitSheet(BackEnd &backEnd) {
    BandProcessor &processor = backEnd.processor;
    IP_PARAMS &params = processor.ipParams;
    const SubImagePlaces places = SubImagesFor(processor.settings);
    const DWORD planeBytes = PlaneBytes(params);
    const bool havePlanes = processor.planesPending || processor.sheetPlanesInUse;
    for (DWORD plane = 0; havePlanes && plane < kPlaneCount; ++plane) {
        for (int image = 0; image < places.count; ++image) {
            params.PlaneNumber = static_cast<SHORT>(plane + 1);
            params.PlaneX = places.x[image];
            params.PlaneY = places.y[image];
            LONG headerLength = ControlAndEmit(backEnd, IP_REQUEST_PLANE_HEADER);
            if (headerLength < 0 ||
                static_cast<DWORD>(headerLength) + planeBytes > IP_PLANE_REGION_BYTES)
                return false;
            const BYTE *data =
                processor.sheetPlanesInUse
                    ? SheetPlane(processor, plane)
                    : processor.bufferA + size_t{plane} * IP_PLANE_REGION_BYTES + headerLength;
            if (Emit(backEnd.sink, data, planeBytes) != static_cast<LONG>(planeBytes))
                return false;
        }
    }
    processor.planesPending = processor.sheetPlanesInUse = 0;
    processor.sheetOpen = 0;
    return ControlAndEmit(backEnd, IP_REQUEST_END_SHEET) >= 0;
}

// The modules and every buffer of the processing half; the sink stays for the replay.
void ReleaseProcessing(BandProcessor &processor) {
    ReleaseProcessor(processor);
    ReleaseEditor(processor);
    FreeBlock(processor.bufferA);
    FreeBlock(processor.bufferB);
    FreeBlock(processor.lineExtents);
    FreeBlock(processor.sheetPlanes);
    processor.sheetPlanes = nullptr;
    processor.lineExtentsLines = 0;
}

}  // namespace

bool InitialiseProcessor(BackEnd &backEnd) {
    BandProcessor &processor = backEnd.processor;
    processor.sheetColour = 1;
    processor.bufferA = static_cast<BYTE *>(GlobalAllocLocked(kBandBufferBytes));
    processor.bufferB = static_cast<BYTE *>(GlobalAllocLocked(kBandBufferBytes));
    return processor.bufferA && processor.bufferB;
}

bool SetText(BackEnd &backEnd, const SET_TEXT_RECORD &record) {
    BandProcessor &processor = backEnd.processor;
    constexpr size_t kRoom = std::extent_v<decltype(SET_TEXT_RECORD::text)>;
    size_t length = platform::WideLength(record.text, kRoom);
    if (length == kRoom)
        return false;  // not terminated inside its room
    WCHAR *path = record.kind == TEXT_PROCESSOR_PATH ? processor.processorPath
                  : record.kind == TEXT_EDITOR_PATH  ? processor.editorPath
                                                     : nullptr;
    if (path) {
        // A cut path would name another file: a path that does not fit is refused.
        path[0] = 0;
        if (length >= MAX_PATH)
            return false;
        std::copy_n(record.text, length + 1, path);
        return true;
    }
    if (record.kind == TEXT_DOCUMENT_NAME)
        ConvertDocumentName(record.text, length, processor.ipParams.DocumentName);
    return true;
}

void SetSettings(BackEnd &backEnd, const DRIVER_DEVMODE &settings) {
    backEnd.processor.settings = settings;
}

void SetPrintableSize(BackEnd &backEnd, LONG width, LONG height) {
    backEnd.processor.printableW = static_cast<DWORD>(width);
    backEnd.processor.printableH = static_cast<DWORD>(height);
}

bool PageFormat(BackEnd &backEnd, const PAGE_FORMAT_RECORD &record) {
    BandProcessor &processor = backEnd.processor;
    if ((record.depth != 8 && record.depth != 24) ||
        (record.bandDirection != BAND_ROWS && record.bandDirection != BAND_COLUMNS))
        return false;
    processor.flip = record.flip;
    processor.depth = record.depth;
    processor.rotate180 = record.rotate180;
    processor.bandDirection = record.bandDirection;
    if (processor.IEInitialize && processor.editorWork) {
        EDITOR_CONTEXT source = {};
        source.Mode = 2;
        source.Reserved = 1;
        source.BitsPerPixel = record.depth;
        source.MirrorX = record.flip;
        source.MirrorY = record.rotate180;
        processor.IEInitialize(&source, processor.editorWork);
    }
    return true;
}

bool BandGeometry(BackEnd &backEnd, const BAND_GEOMETRY_RECORD &record) {
    BandProcessor &processor = backEnd.processor;
    processor.bandX = record.bandX;
    processor.bandY = record.bandY;
    processor.bandWidth = record.bandWidth;
    processor.bandLines = record.bandLines;
    processor.bandIndex = record.bandIndex;
    processor.pageWidth = record.pageWidth;
    processor.pageHeight = record.pageHeight;
    processor.bandContent = record.bandContent;
    processor.cropC1 = record.cropC1;
    processor.cropC2 = record.cropC2;
    // A page that shares its sheet is centred in its place when the sheet is composed; the
    // crops that widen a page to the width of the sheet do not apply to it.
    if (SeveralPagesPerSheet(processor) && !processor.composing)
        processor.cropC1 = processor.cropC2 = 0;
    // A rows walk sends no line below the page.
    if (!IsColumnsWalk(processor) &&
        static_cast<LONGLONG>(processor.bandY) + processor.bandLines > processor.pageHeight)
        processor.bandLines = static_cast<LONG>(
            std::max<LONGLONG>(0, static_cast<LONGLONG>(processor.pageHeight) - processor.bandY));
    return BandFitsBuffers(processor);
}

bool StartPage(BackEnd &backEnd, const START_PAGE_RECORD &record) {
    BandProcessor &processor = backEnd.processor;
    if (!ModulesBound(processor) || !BandFitsBuffers(processor))
        return false;
    processor.settings.dm.dmColor = static_cast<SHORT>(record.colourMode);
    std::copy_n(record.pageSize, 2, processor.pageSize);
    std::copy_n(record.docExtent, 2, processor.docExtent);
    std::copy_n(record.outPrintable, 2, processor.outPrintable);
    std::copy_n(record.outPaper, 2, processor.outPaper);
    std::copy_n(record.docRect, 4, processor.docRect);
    if (SeveralPagesPerSheet(processor) && !processor.composing) {
        if (!CreatePageBitmap(backEnd, static_cast<SHORT>(record.colourMode)))
            return false;
        processor.pagesBegun += 1;
        return true;
    }
    FillParams(processor, static_cast<SHORT>(record.colourMode));
    IP_CONTROL &control = processor.ipControl;
    ImageSize source = {processor.bandWidth, processor.bandLines};
    if (!processor.composing)
        source = EditedSize(processor);
    DescribeSource(control, processor.depth, source.width, source.lines,
                   ((processor.depth / 8) * source.width + 3) & ~3ull);
    if (!EnsureLineExtents(processor, control.SourceLines))
        return false;
    control.OutPaperWidth = processor.outPaper[0];
    control.OutPaperHeight = processor.outPaper[1];
    control.OutPrintableWidth = processor.outPrintable[0];
    control.OutPrintableHeight = processor.outPrintable[1];
    control.DocLeft = processor.docRect[0];
    control.DocTop = processor.docRect[1];
    // The sheet size that the sheet set-up reads from the start of the output buffer.
    WORD sheetSize[2] = {static_cast<WORD>(processor.outPrintable[0]),
                         static_cast<WORD>(processor.outPrintable[1])};
    if (!processor.composing)
        for (int axis = 0; axis < 2; ++axis)
            sheetSize[axis] =
                static_cast<WORD>(std::min(processor.pageSize[axis], processor.outPrintable[axis]));
    std::memcpy(processor.bufferA, sheetSize, sizeof sheetSize);
    processor.planesPending = processor.sheetPlanesInUse = 0;
    processor.sheetLines = 0;
    if (!SelectSection(backEnd.sink, SECTION_PAGE_HEADER) ||
        ControlAndEmit(backEnd, IP_REQUEST_START_SHEET) < 0)
        return false;
    processor.sheetOpen = 1;
    if (!SelectSection(backEnd.sink, SECTION_PAGE_BODY))
        return false;
    processor.pagesBegun += 1;
    return true;
}

bool ProcessBand(BackEnd &backEnd, const BYTE *bits, DWORD length) {
    BandProcessor &processor = backEnd.processor;
    if (!ModulesBound(processor) || !BandFitsBuffers(processor))
        return false;
    // The pixels are read as the page's colour mode says; a band of another depth is refused
    // rather than read past its end.
    if ((processor.settings.dm.dmColor == 2 ? 24 : 8) != processor.depth)
        return false;
    if (LinePitch(processor.bandWidth, processor.depth) * processor.bandLines > length)
        return false;
    const bool sharedSheet = SeveralPagesPerSheet(processor);
    // The band bitmap is the drawing side's, handed over for this band: the watermark is drawn
    // into it like the application's own drawing. A composed sheet has had its own already.
    if (!processor.composing && WatermarkOnPage(processor) &&
        DrawWatermark(processor, const_cast<BYTE *>(bits)))
        processor.bandContent |= WatermarkClass(processor);
    const BYTE *image = PrepareImage(processor, bits);
    if (!image)
        return false;
    if (sharedSheet && !processor.composing) {
        BITMAP_DESC descriptor = {};
        descriptor.Width = processor.ipControl.SourceWidth;
        descriptor.Lines = processor.ipControl.SourceLines;
        descriptor.Pitch = processor.ipControl.SourcePitch;
        descriptor.Attribute = 1;
        descriptor.BitsPerPixel = static_cast<SHORT>(processor.depth);
        descriptor.TotalBytes = descriptor.Pitch * descriptor.Lines;
        descriptor.SegmentLines = 0x7FFF;
        return WritePageBand(backEnd, image, descriptor);
    }
    if (!ClassifyLines(processor, image))
        return false;
    const LONG offset = processor.sheetLines;
    const LONG lines = processor.ipControl.SourceLines;
    processor.sheetLines += lines;
    if (!MovePendingPlanes(processor, offset))
        return false;
    DWORD planeLength = 0;
    bool separated = processor.IPProc(&processor.ipControl, image, processor.bufferA, &planeLength,
                                      &processor.ipParams);
    bool kept = !separated || KeepBand(processor, offset, lines);
    processor.bandContent = 0;
    // A band the processor could not separate is dropped; the page goes on.
    return kept;
}

bool EndPage(BackEnd &backEnd) {
    BandProcessor &processor = backEnd.processor;
    FreeBlock(processor.lineExtents);
    processor.lineExtentsLines = 0;
    const bool sharedSheet = SeveralPagesPerSheet(processor);
    if (!processor.composing) {
        processor.pagesEnded += 1;
        processor.nupCount += 1;
        if (sharedSheet)
            return processor.nupCount % PagesPerSheet(processor) != 0 || ComposeSheet(backEnd);
    }
    if (processor.sheetOpen && !EmitSheet(backEnd))
        return false;
    return SelectSection(backEnd.sink, SECTION_PAGE_TRAILER) &&
           ControlAndEmit(backEnd, IP_REQUEST_END_PAGE) >= 0 && NewPage(backEnd.sink);
}

bool CloseJob(BackEnd &backEnd) {
    // The spool file and the page list outlive the close until the stream is released: a second
    // close would send the job's trailer and the spooled job once more.
    if (backEnd.jobClosed)
        return false;
    backEnd.jobClosed = 1;
    BandProcessor &processor = backEnd.processor;
    bool closed = EndOfJob(backEnd);
    closed = SelectSection(backEnd.sink, SECTION_JOB_TRAILER) && closed;
    // Without a processor (the binding failed) the job has no trailer to send.
    if (processor.hProcessor)
        closed = ControlAndEmit(backEnd, IP_REQUEST_END_JOB) >= 0 &&
                 ControlAndEmit(backEnd, IP_REQUEST_UNLOAD) >= 0 && closed;
    ReleaseProcessing(processor);
    return Replay(backEnd.sink) && closed;
}

void ReleaseBackEnd(BackEnd &backEnd) {
    ReleaseProcessing(backEnd.processor);
    ReleaseSink(backEnd.sink);
}

}  // namespace output
