// DRIVER_DEVMODE: the one settings record of the driver, the public DEVMODEW followed by the
// driver's private DRIVER_EXTRA. The spooler stores it (per-user defaults, per-job copies in
// spool files) and passes it between processes, so every byte offset here is a stored format.
#pragma once

#include <bit>
#include <cstddef>

#include "platform/devmode.h"
#include "platform/gdi.h"
#include "platform/types.h"

static_assert(std::endian::native == std::endian::little,
              "the settings record and the option table are stored little-endian");

// The identity of this record format, stamped by InitDevmodeHeader.
#define DRIVER_DEVMODE_SPEC_VERSION 0x0401
#define DRIVER_DEVMODE_DRIVER_VERSION 0x0304
#define DRIVER_DEVMODE_PUBLIC_SIZE 220
#define DRIVER_DEVMODE_EXTRA_SIZE 572
#define DRIVER_DEVMODE_FIELDS                                                              \
    (DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_COLOR | DM_DUPLEX | \
     DM_ICMMETHOD | DM_ICMINTENT)
static_assert(DRIVER_DEVMODE_FIELDS == 0x01801B03);

// Paper identifiers of the printer: 256 is a size given by width and length, 257 and 258 are
// the printer's own two sheet formats.
#define PAPER_USER_DEFINED DMPAPER_USER
#define PAPER_PRINTER_FIRST 257
#define PAPER_PRINTER_SECOND 258

// Both records are laid out without any padding by the natural alignment of their fields
// (every 32-bit field falls on a multiple of 4), so they need no packing and their fields can
// be addressed directly; the checks below hold the offsets to the stored format.

// The private part. Offsets count from its own start; from the record's start add 220.
typedef struct _DRIVER_EXTRA {
    LONG ModelId;           // model number from the configuration file
    BYTE Reserved[4];       // carried unchanged
    SHORT PrintMode;        // option "PrintMode"
    SHORT Dither;           // option "Dither"
    SHORT ColorCtrl;        // option "COLORCTRL": 2 = colour matching by the system
    SHORT IcmIntent;        // intent chosen in the property sheets (1 to 3)
    SHORT Brightness;       // option "Brightness"
    SHORT Contrast;         // option "Contrast"
    SHORT Saturate;         // option "Saturate"
    BYTE Reserved22[2];     // zero
    DWORD ColorAuto;        // 1: the driver decides colour or monochrome per page
    DWORD SkipBlankPage;    // 1: blank pages are not printed
    DWORD AutoFeed;         // the sheets' option "AutoFeed"
    DWORD Planer;           // the sheets' option "Planer"
    DWORD Invert;           // option "Invert"
    DWORD MirrorDefault;    // default of option "Mirror"; 0 once the sheets write back
    DWORD Mirror;           // option "Mirror"
    DWORD Rotated;          // option "Rotated"
    SHORT Copies;           // copy count as last written by the sheets
    BYTE Reserved58[2];     // zero
    DWORD MicroWeave;       // option "MicroWeave"
    DWORD BidirectionHead;  // option "BidirectionHead"
    DWORD WtmFlag;          // 1: print the watermark
    SHORT WtmTextIndex;     // option "WtnText": index of the chosen watermark text
    WCHAR WtmText[32];      // watermark text, NUL-terminated
    SHORT WtmSize;          // option "WtmSize": text height in points
    SHORT WtmColor;         // option "WtmColor": index among the entries of "WtmColorRGB"
    SHORT WtmOrient;        // option "WtmOrient": 2 = turned by a further 270 degrees
    SHORT WtmPosition;      // option "WtmPosition"
    SHORT WtmLeft;          // option "WtmLeft": per mille of the page
    SHORT WtmUpper;         // option "WtmUpper": per mille of the page
    BYTE Reserved150[2];    // zero
    LOGFONTW WtmFont;       // lfEscapement in whole degrees ("WtmAngle"), face ("WtmDefFont")
    COLORREF WtmColorRGB;   // 0x00BBGGRR of the watermark text
    SHORT PaperSize;        // paper identifier, kept equal to dmPaperSize
    SHORT MediaWidth;       // paper width in mm (dmPaperWidth / 10)
    SHORT MediaHeight;      // paper height in mm (dmPaperLength / 10)
    SHORT PaperKind;        // option "PaperKind"
    SHORT Nup_Layout;       // pages per sheet: 1 one, 2 two, 3 four
    SHORT Nup_Order;        // page order on the sheet in force
    SHORT Nup_OrderA;       // two pages per sheet, landscape page (and the fallback)
    SHORT Nup_OrderB;       // two pages per sheet, portrait page
    SHORT Nup_OrderC;       // four pages per sheet
    SHORT ScaleType;        // 1 = 100 percent
    SHORT ScaleValue;       // scale in percent
    SHORT DuplexMode;       // binding edge choice
    SHORT Collate;          // collate copies
    SHORT PageLayout;       // 7 forces one page per sheet, no scaling and simplex
    SHORT PosterLayout;     // poster layout
    SHORT PosterPosition;   // poster part position
    SHORT PosterScale;      // poster scale
    SHORT PosterOverlap;    // poster overlap
    SHORT BookConst;        // booklet construction
    SHORT PageOrder;        // page order of the document
    CHAR MailAddress[256];  // ANSI, NUL-terminated
    LONG ErrorBirth;        // option "ErrorBirth"
    LONG PrintEnd;          // option "PrintEnd"
    SHORT PosOffsetX;       // horizontal print position offset
    SHORT PosOffsetY;       // vertical print position offset
    SHORT Range;            // print area: 1 edged (separations allowed), 2 not edged
    SHORT Separate;         // separation choice 1 to 5
    SHORT Overcoat;         // overcoat layer on
    SHORT Sharpness;        // sharpness choice
    SHORT Gamma;            // gamma choice
    SHORT Color_R;          // red balance
    SHORT Color_G;          // green balance
    SHORT Color_B;          // blue balance
} DRIVER_EXTRA, *PDRIVER_EXTRA;

typedef struct _DRIVER_DEVMODE {
    DEVMODEW dm;
    DRIVER_EXTRA extra;
} DRIVER_DEVMODE, *PDRIVER_DEVMODE;

static_assert(sizeof(DRIVER_EXTRA) == DRIVER_DEVMODE_EXTRA_SIZE);
static_assert(sizeof(DRIVER_DEVMODE) == 792 && offsetof(DRIVER_DEVMODE, extra) == 220);
static_assert(offsetof(DRIVER_EXTRA, ModelId) == 0 && offsetof(DRIVER_EXTRA, Reserved) == 4);
static_assert(offsetof(DRIVER_EXTRA, PrintMode) == 8 && offsetof(DRIVER_EXTRA, Dither) == 10);
static_assert(offsetof(DRIVER_EXTRA, ColorCtrl) == 12 && offsetof(DRIVER_EXTRA, IcmIntent) == 14);
static_assert(offsetof(DRIVER_EXTRA, Brightness) == 16 && offsetof(DRIVER_EXTRA, Contrast) == 18);
static_assert(offsetof(DRIVER_EXTRA, Saturate) == 20 && offsetof(DRIVER_EXTRA, ColorAuto) == 24);
static_assert(offsetof(DRIVER_EXTRA, SkipBlankPage) == 28 &&
              offsetof(DRIVER_EXTRA, AutoFeed) == 32);
static_assert(offsetof(DRIVER_EXTRA, Planer) == 36 && offsetof(DRIVER_EXTRA, Invert) == 40);
static_assert(offsetof(DRIVER_EXTRA, MirrorDefault) == 44 && offsetof(DRIVER_EXTRA, Mirror) == 48);
static_assert(offsetof(DRIVER_EXTRA, Rotated) == 52 && offsetof(DRIVER_EXTRA, Copies) == 56);
static_assert(offsetof(DRIVER_EXTRA, MicroWeave) == 60 &&
              offsetof(DRIVER_EXTRA, BidirectionHead) == 64);
static_assert(offsetof(DRIVER_EXTRA, WtmFlag) == 68 && offsetof(DRIVER_EXTRA, WtmTextIndex) == 72);
static_assert(offsetof(DRIVER_EXTRA, WtmText) == 74 && offsetof(DRIVER_EXTRA, WtmSize) == 138);
static_assert(offsetof(DRIVER_EXTRA, WtmColor) == 140 && offsetof(DRIVER_EXTRA, WtmOrient) == 142);
static_assert(offsetof(DRIVER_EXTRA, WtmPosition) == 144 && offsetof(DRIVER_EXTRA, WtmLeft) == 146);
static_assert(offsetof(DRIVER_EXTRA, WtmUpper) == 148 && offsetof(DRIVER_EXTRA, WtmFont) == 152);
static_assert(offsetof(DRIVER_EXTRA, WtmColorRGB) == 244 &&
              offsetof(DRIVER_EXTRA, PaperSize) == 248);
static_assert(offsetof(DRIVER_EXTRA, MediaWidth) == 250 &&
              offsetof(DRIVER_EXTRA, MediaHeight) == 252);
static_assert(offsetof(DRIVER_EXTRA, PaperKind) == 254 &&
              offsetof(DRIVER_EXTRA, Nup_Layout) == 256);
static_assert(offsetof(DRIVER_EXTRA, Nup_Order) == 258 &&
              offsetof(DRIVER_EXTRA, Nup_OrderA) == 260);
static_assert(offsetof(DRIVER_EXTRA, Nup_OrderB) == 262 &&
              offsetof(DRIVER_EXTRA, Nup_OrderC) == 264);
static_assert(offsetof(DRIVER_EXTRA, ScaleType) == 266 &&
              offsetof(DRIVER_EXTRA, ScaleValue) == 268);
static_assert(offsetof(DRIVER_EXTRA, DuplexMode) == 270 && offsetof(DRIVER_EXTRA, Collate) == 272);
static_assert(offsetof(DRIVER_EXTRA, PageLayout) == 274 &&
              offsetof(DRIVER_EXTRA, PosterLayout) == 276);
static_assert(offsetof(DRIVER_EXTRA, PosterPosition) == 278 &&
              offsetof(DRIVER_EXTRA, PosterScale) == 280);
static_assert(offsetof(DRIVER_EXTRA, PosterOverlap) == 282 &&
              offsetof(DRIVER_EXTRA, BookConst) == 284);
static_assert(offsetof(DRIVER_EXTRA, PageOrder) == 286 &&
              offsetof(DRIVER_EXTRA, MailAddress) == 288);
static_assert(offsetof(DRIVER_EXTRA, ErrorBirth) == 544 && offsetof(DRIVER_EXTRA, PrintEnd) == 548);
static_assert(offsetof(DRIVER_EXTRA, PosOffsetX) == 552 &&
              offsetof(DRIVER_EXTRA, PosOffsetY) == 554);
static_assert(offsetof(DRIVER_EXTRA, Range) == 556 && offsetof(DRIVER_EXTRA, Separate) == 558);
static_assert(offsetof(DRIVER_EXTRA, Overcoat) == 560 && offsetof(DRIVER_EXTRA, Sharpness) == 562);
static_assert(offsetof(DRIVER_EXTRA, Gamma) == 564 && offsetof(DRIVER_EXTRA, Color_R) == 566);
static_assert(offsetof(DRIVER_EXTRA, Color_G) == 568 && offsetof(DRIVER_EXTRA, Color_B) == 570);
