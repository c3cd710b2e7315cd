// The output-side state of one job: the band processor that drives the image editor and the
// image processor, and the output sink the printer data leaves through. OpenJob's record creates
// both in one zero-filled block; ReleaseStream's record releases it.
#pragma once

#include "colorproc/imageprocessor.h"
#include "output/record_stream.h"
#include "output_sink.h"
#include "pageart/imageeditor.h"

namespace output {

// Band bitmaps and processing buffers never exceed this size.
inline constexpr DWORD kBandBufferBytes = 0x900000;
// Places on a sheet of several pages.
inline constexpr int kSheetPlaces = 4;

struct BandProcessor {
    DRIVER_DEVMODE settings;  // dmColor carries the colour mode of the current page
    LONG bandX, bandY, bandWidth, bandLines, bandIndex, pageWidth, pageHeight;
    LONG pageSize[2], docExtent[2], outPrintable[2], outPaper[2];
    LONG docRect[4];
    SHORT pagesEnded, nupCount, pagesBegun;
    HMODULE hProcessor;
    IP_CONTROL ipControl;
    IP_PARAMS ipParams;
    DWORD printableW, printableH;  // 0.1 mm
    IP_CONTROL_FUNCTION IPControl;
    IP_PROC_FUNCTION IPProc;
    HMODULE hEditor;
    IE_INITIALIZE_FUNCTION IEInitialize;
    IE_EDIT_BITMAP_BITS_FUNCTION IEEditBitmapBits;
    IE_EDIT_BITMAP_BITS_FUNCTION IEEditBitmapBitsL;
    IE_GET_TEMP_FILE_NAME_FUNCTION IEGetTempFileName;
    IE_CREATE_BITMAP_FILE_FUNCTION IECreateBitmapFile;
    IE_DELETE_BITMAP_FILE_FUNCTION IEDeleteBitmapFile;
    IE_WRITE_BITMAP_FILE_FUNCTION IEWriteBitmapFile;
    IE_READ_BITMAP_FILE_FUNCTION IEReadBitmapFile;
    IE_SEARCH_DATA_BITS_FUNCTION IESearchDataBits;
    IE_READ_BITMAP_FILE_HEADER_FUNCTION IEReadBitmapFileHeader;
    EDITOR_CONTEXT *editorWork;
    BYTE *bufferA;  // the processor's output: three planes at 0, 0x300000 and 0x600000
    BYTE *bufferB;  // edited or composed band images
    WORD depth;     // bits per pixel of the band bitmaps: 24 or 8
    WCHAR processorPath[MAX_PATH];
    WCHAR editorPath[MAX_PATH];
    CHAR tempName[kSheetPlaces][MAX_PATH];
    HANDLE tempFile[kSheetPlaces];
    LONG fileInfo;
    DWORD flip, rotate180, bandDirection;
    DWORD composing;
    SHORT sheetsComposed, sheetColour;
    WORD bandContent;  // content classes of the current band: 1 black, 2 grey, 4 colour
    LONG cropC1, cropC2;
    LONG *lineExtents;       // per line of the band: start and end of its non-white data
    DWORD lineExtentsLines;  // lines lineExtents has room for
    // The sheet being filled. A sheet is sent whole at its page end: set-up, each plane once,
    // sheet end. The planes of its only band so far wait in bufferA; once a second band comes,
    // the bands are placed one below the other into sheetPlanes (three planes end to end).
    DWORD sheetOpen;      // the set-up was sent and the sheet end is due
    DWORD planesPending;  // bufferA holds the planes of the sheet's first band
    DWORD sheetPlanesInUse;
    LONG sheetLines;  // image lines of the sheet's bands so far
    BYTE *sheetPlanes;
};

struct BackEnd {
    OutputSink sink;
    BandProcessor processor;
    DWORD jobClosed;  // CloseJob ran: the job has had its trailer and its replay
};

// ---- Operations run by the records (each false when the record is refused or fails) ----------
[[nodiscard]] bool InitialiseProcessor(BackEnd &backEnd);
[[nodiscard]] bool SetText(BackEnd &backEnd, const SET_TEXT_RECORD &record);
void SetSettings(BackEnd &backEnd, const DRIVER_DEVMODE &settings);
void SetPrintableSize(BackEnd &backEnd, LONG width, LONG height);
[[nodiscard]] bool LoadModules(BackEnd &backEnd);
[[nodiscard]] bool PageFormat(BackEnd &backEnd, const PAGE_FORMAT_RECORD &record);
[[nodiscard]] bool StartPage(BackEnd &backEnd, const START_PAGE_RECORD &record);
[[nodiscard]] bool BandGeometry(BackEnd &backEnd, const BAND_GEOMETRY_RECORD &record);
[[nodiscard]] bool ProcessBand(BackEnd &backEnd, const BYTE *bits, DWORD length);
[[nodiscard]] bool EndPage(BackEnd &backEnd);
// Once per job; a second CloseJob fails and sends nothing.
[[nodiscard]] bool CloseJob(BackEnd &backEnd);
// Releases the modules, buffers and the sink (the spool file is deleted). Safe to repeat.
void ReleaseBackEnd(BackEnd &backEnd);

// ---- Module binding (module_binding.cpp) ------------------------------------------------------
void ReleaseProcessor(BandProcessor &processor);
void ReleaseEditor(BandProcessor &processor);
// Emits the output of the processor's last call; false when it could not all go out.
[[nodiscard]] bool EmitProcessorOutput(BackEnd &backEnd, DWORD length);
// One IPControl request with the fields it expects cleared, its output emitted: the bytes emitted,
// or -1. A failing request releases the processor; without a processor the answer is -1.
[[nodiscard]] LONG ControlAndEmit(BackEnd &backEnd, DWORD request);
// Fills the parameter block from the settings, with the page's colour mode.
void FillParams(BandProcessor &processor, SHORT colourMode);

// ---- Pages per sheet (pages_per_sheet.cpp) ----------------------------------------------------
bool SeveralPagesPerSheet(const BandProcessor &processor);
[[nodiscard]] bool CreatePageBitmap(BackEnd &backEnd, SHORT colourMode);
[[nodiscard]] bool WritePageBand(BackEnd &backEnd, const BYTE *image,
                                 const BITMAP_DESC &descriptor);
// Composes the sheet of the pages stored so far and sends it as a page of its own.
[[nodiscard]] bool ComposeSheet(BackEnd &backEnd);
// 2 or 4: the pages a sheet of several pages holds.
int PagesPerSheet(const BandProcessor &processor);
[[nodiscard]] bool FinishSheet(BackEnd &backEnd);
[[nodiscard]] bool LayoutChanged(BackEnd &backEnd);
[[nodiscard]] bool EndOfJob(BackEnd &backEnd);

// ---- Watermark (watermark.cpp) ----------------------------------------------------------------
// Merges the watermark into the band image; true when it drew.
[[nodiscard]] bool DrawWatermark(BandProcessor &processor, BYTE *bits);
// Where the watermark is drawn. With one page per sheet, into every band of the page. With
// several, positions 2 and 4 belong to the pages: each page gets its own, scaled with it, in its
// bands before it is stored, and it lies on the sheet as the page does; the other positions
// belong to the sheet and are drawn once onto the composed sheet.
bool WatermarkOnPage(const BandProcessor &processor);
bool WatermarkOnSheet(const BandProcessor &processor);
// The content class of the watermark colour.
WORD WatermarkClass(const BandProcessor &processor);
// The watermark's angle (degrees) and point (per mille) as the user placed it on a page.
struct WatermarkPlace {
    LONG angle;
    SHORT left, upper;
};
// Turns the watermark as the pages lie on the sheet about to be composed; returns the page's.
WatermarkPlace SheetWatermark(BandProcessor &processor);
void RestoreWatermark(BandProcessor &processor, const WatermarkPlace &page);

// ---- Document name (document_name.cpp) --------------------------------------------------------
// The name as the processor shows it: ANSI, at most 63 bytes, cut with "..." when longer.
void ConvertDocumentName(const WCHAR *name, size_t length, CHAR (&documentName)[64]);

}  // namespace output
