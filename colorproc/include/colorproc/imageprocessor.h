// The records and entry points through which the graphics driver drives the image processor.
//
// Both modules are built separately and meet only through these declarations, so the records are
// packed in the order and widths the printer driver has always used, and their sizes and key
// offsets are checked here at compile time. IP_CONTROL holds pointers and so takes the machine's
// pointer width; IP_PARAMS is pointer-free and has the same 430 bytes everywhere.
#pragma once

#include "platform/types.h"

#pragma pack(push, 1)

// The control record: owned by the graphics driver, zero-filled when the modules are bound and
// passed as the first argument of both exports. The image processor reads the six source fields
// and JobContext.
typedef struct _IP_CONTROL {
    WORD SourceMode;          // IP_SOURCE_SEGMENTED or IP_SOURCE_PLAIN
    WORD SourceFactor;        // multiplier of SourcePitch
    WORD SourceBitsPerPixel;  // 24 or 8
    WORD SourceWidth;         // pixels per source line
    WORD SourceLines;         // lines in the band
    WORD SourcePitch;         // bytes from one source line to the next (padded to 4)
    LONG OutPaperWidth;
    LONG OutPaperHeight;
    LONG OutPrintableWidth;
    LONG OutPrintableHeight;
    LONG DocLeft;
    LONG DocTop;
    DWORD ContentKind;  // IP_CONTENT_*
    LONG *LineExtents;  // per band line: start and end of its non-white data, or null
    PVOID JobContext;   // created by request IP_REQUEST_START_JOB, null otherwise
} IP_CONTROL, *PIP_CONTROL;

// The parameter block: owned and filled by the graphics driver from the print settings.
typedef struct _IP_PARAMS {
    SHORT PaperId;
    SHORT PaperHeight;  // 0.1 mm
    SHORT PaperWidth;   // 0.1 mm
    SHORT Resolution;
    SHORT YResolution;
    DWORD IcmMethod;
    DWORD IcmIntent;
    DWORD MediaType;
    DWORD PrintModeFlag;
    DWORD DitherClass;
    DWORD ColourPage;
    DWORD PaperClass;
    DWORD PrintableWidth;
    DWORD PrintableHeight;
    DWORD Duplex;
    DWORD CopyCount;
    DWORD Landscape;
    DWORD SourceFour;
    BYTE Text[256];
    DWORD Reserved;
    SHORT Brightness;  // -5 .. 5
    SHORT Contrast;    // -5 .. 5
    SHORT Saturate;    // 0 .. 10
    SHORT Gamma;
    SHORT Sharpness;  // -5 .. 5
    SHORT Copies;
    SHORT Range;
    SHORT Separate;
    SHORT Overcoat;
    SHORT PlaneNumber;  // 1, 2, 3; the low byte goes to the printer
    SHORT PlaneX;
    SHORT PlaneY;
    SHORT PlaneWidth;  // pixels per plane line, also the plane's line pitch
    SHORT PlaneLines;
    SHORT Color_R;  // -5 .. 5
    SHORT Color_G;  // -5 .. 5
    SHORT Color_B;  // -5 .. 5
    LONG Invert;
    SHORT Mirror;
    SHORT MicroWeave;
    SHORT Bidirectional;
    CHAR DocumentName[64];  // ANSI, zero-terminated
} IP_PARAMS, *PIP_PARAMS;

#pragma pack(pop)

static_assert(sizeof(IP_CONTROL) == 40 + 2 * sizeof(void *));
static_assert(offsetof(IP_CONTROL, OutPaperWidth) == 12 && offsetof(IP_CONTROL, ContentKind) == 36);
static_assert(offsetof(IP_CONTROL, LineExtents) == 40);
static_assert(offsetof(IP_CONTROL, JobContext) == 40 + sizeof(void *));

static_assert(sizeof(IP_PARAMS) == 430);
static_assert(offsetof(IP_PARAMS, IcmMethod) == 10 && offsetof(IP_PARAMS, Text) == 62);
static_assert(offsetof(IP_PARAMS, Brightness) == 322 && offsetof(IP_PARAMS, Sharpness) == 330);
static_assert(offsetof(IP_PARAMS, Copies) == 332 && offsetof(IP_PARAMS, Separate) == 336);
static_assert(offsetof(IP_PARAMS, PlaneNumber) == 340 && offsetof(IP_PARAMS, PlaneX) == 342);
static_assert(offsetof(IP_PARAMS, PlaneY) == 344 && offsetof(IP_PARAMS, PlaneLines) == 348);
static_assert(offsetof(IP_PARAMS, Color_R) == 350 && offsetof(IP_PARAMS, Invert) == 356);
static_assert(offsetof(IP_PARAMS, DocumentName) == 366);

// Source layouts (IP_CONTROL.SourceMode).
#define IP_SOURCE_SEGMENTED 1  // no source line crosses a 64 KiB boundary
#define IP_SOURCE_PLAIN 2

// Content kinds (IP_CONTROL.ContentKind).
#define IP_CONTENT_COLOUR 0
#define IP_CONTENT_GREY 1
#define IP_CONTENT_BLACK_WHITE 2
#define IP_CONTENT_EMPTY 3

// IPControl requests, in the order the graphics driver issues them over a job.
#define IP_REQUEST_LOAD 1          // clears JobContext
#define IP_REQUEST_START_JOB 2     // creates the job context, writes the job-start command
#define IP_REQUEST_START_SHEET 3   // writes the sheet set-up commands
#define IP_REQUEST_END_PAGE 4      // nothing to write
#define IP_REQUEST_END_JOB 5       // frees the job context
#define IP_REQUEST_UNLOAD 6        // clears JobContext
#define IP_REQUEST_RESERVED 7      // never issued; accepted and does nothing
#define IP_REQUEST_PLANE_HEADER 8  // writes the header of one plane of one image
#define IP_REQUEST_END_SHEET 9     // writes the sheet-end command

// Bytes each request writes.
#define IP_JOB_START_BYTES 2
#define IP_SHEET_SETUP_BYTES 17
#define IP_PLANE_HEADER_BYTES 11
#define IP_SHEET_END_BYTES 2

// The plane buffer that IPProc fills: three regions, red, green and blue, each beginning with
// room for its plane header, then the plane's lines of PlaneWidth bytes without gaps. The
// graphics driver and the module always use regions of 3 MiB; a fuzzing build of the processor
// names smaller ones, so that the same rules run on a buffer its bands can fill and a run
// whitens kilobytes instead of 9 MiB.
#ifndef IP_PLANE_REGION_BYTES
#define IP_PLANE_REGION_BYTES 0x300000
#endif
#define IP_PLANE_COUNT 3
#define IP_PLANE_BUFFER_BYTES (IP_PLANE_COUNT * IP_PLANE_REGION_BYTES)

// The paper whose sheet set-up selects the printer's second sheet format.
#define IP_PAPER_SECOND_FORMAT 258

// The two exports, as the graphics driver binds them by name ("IPControl", "IPProc"). Both return
// TRUE on success and FALSE on failure.
typedef BOOL (*IP_CONTROL_FUNCTION)(IP_CONTROL *control, DWORD request, BYTE *output,
                                    DWORD *byteCount, const IP_PARAMS *params);
typedef BOOL (*IP_PROC_FUNCTION)(IP_CONTROL *control, const BYTE *source, BYTE *planes,
                                 DWORD *byteCount, const IP_PARAMS *params);
