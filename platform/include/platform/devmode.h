// DEVMODEW: the public settings record of a printer, as the spooler stores it and applications
// pass it. 220 bytes in its current version; older records (188 bytes and less) end earlier.
#pragma once

#include <cstddef>

#include "platform/types.h"

// Counted in WCHARs, not bytes: the 32 units of dmDeviceName take 64 bytes, which puts
// dmSpecVersion at offset 64.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

#define DM_SPECVERSION 0x0401

// dmFields
#define DM_ORIENTATION 0x00000001
// Each DM_ bit set in dmFields marks the matching member as filled in; a member whose bit is clear
// is not to be relied on.
#define DM_PAPERSIZE 0x00000002
#define DM_PAPERLENGTH 0x00000004
#define DM_PAPERWIDTH 0x00000008
#define DM_SCALE 0x00000010
#define DM_POSITION 0x00000020
#define DM_NUP 0x00000040
#define DM_COPIES 0x00000100
#define DM_DEFAULTSOURCE 0x00000200
#define DM_PRINTQUALITY 0x00000400
#define DM_COLOR 0x00000800
#define DM_DUPLEX 0x00001000
#define DM_YRESOLUTION 0x00002000
#define DM_TTOPTION 0x00004000
#define DM_COLLATE 0x00008000
#define DM_FORMNAME 0x00010000
#define DM_LOGPIXELS 0x00020000
#define DM_BITSPERPEL 0x00040000
#define DM_PELSWIDTH 0x00080000
#define DM_PELSHEIGHT 0x00100000
#define DM_DISPLAYFLAGS 0x00200000
#define DM_DISPLAYFREQUENCY 0x00400000
#define DM_ICMMETHOD 0x00800000
#define DM_ICMINTENT 0x01000000
#define DM_MEDIATYPE 0x02000000
#define DM_DITHERTYPE 0x04000000

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMICMMETHOD_NONE 1
#define DMICMMETHOD_SYSTEM 2
#define DMPAPER_LETTER 1
#define DMPAPER_A4 9
#define DMPAPER_USER 256

typedef struct _devicemodeW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // Bytes of the public part alone, so the driver's private data begins dmSize bytes into the
    // record, not at sizeof(DEVMODEW), and the whole record takes dmSize + dmDriverExtra.
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    // Both views take 16 bytes (eight SHORTs, or a POINTL and two DWORDs), so dmColor falls at 76
    // + 16 = 92 either way; writing one view overwrites the other.
    union {
        struct {
            SHORT dmOrientation;
            SHORT dmPaperSize;
            // In tenths of a millimetre: 2970 is the length of A4, and a SHORT ends at 32767,
            // about 3.27 m.
            SHORT dmPaperLength;
            SHORT dmPaperWidth;
            SHORT dmScale;
            SHORT dmCopies;
            SHORT dmDefaultSource;
            SHORT dmPrintQuality;
        } printer;
        struct {
            POINTL dmPosition;
            DWORD dmDisplayOrientation;
            DWORD dmDisplayFixedOutput;
        } display;
    } u1;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    // One DWORD with two meanings; DM_DISPLAYFLAGS or DM_NUP in dmFields tells which one applies.
    union {
        DWORD dmDisplayFlags;
        DWORD dmNup;
    } u2;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

// The printer fields under their usual names.
#define dmOrientation u1.printer.dmOrientation
// These macros have to come after the struct, or they would rewrite its own member declarations.
// They ignore scope, so an unrelated variable called dmCopies in an including file is rewritten
// too.
#define dmPaperSize u1.printer.dmPaperSize
#define dmPaperLength u1.printer.dmPaperLength
#define dmPaperWidth u1.printer.dmPaperWidth
#define dmScale u1.printer.dmScale
#define dmCopies u1.printer.dmCopies
#define dmDefaultSource u1.printer.dmDefaultSource
#define dmPrintQuality u1.printer.dmPrintQuality
#define dmPosition u1.display.dmPosition
#define dmDisplayFlags u2.dmDisplayFlags
#define dmNup u2.dmNup

static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64 && offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70 && offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, u1) == 76 && offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96 && offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102 && offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168 && offsetof(DEVMODEW, u2) == 180);
// A 188-byte record ends right after dmDisplayFrequency (184 + 4), so dmICMMethod and what follows
// may be read only when dmSize reaches past them.
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184 &&
              offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196 && offsetof(DEVMODEW, dmPanningHeight) == 216);
