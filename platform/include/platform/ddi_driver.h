// What a graphics driver and GDI exchange when GDI loads the driver: the enable handshake with
// its function table, the device's capabilities (GDIINFO, DEVINFO) and the signatures of the
// driver's entry points. The GDI host fills these in on its side; the driver on its own.
//
// The records keep the documented field order and the natural pointer width.
#pragma once

#include <cstddef>

#include "platform/ddi.h"
#include "platform/devmode.h"
#include "platform/gdi.h"

extern "C" {

// ---- The enable handshake -----------------------------------------------------------------------
#define DRVQUERY_USERMODE 1

// Index of each entry point in DRVENABLEDATA::pdrvfn (the documented numbering).
#define INDEX_DrvEnablePDEV 0
#define INDEX_DrvCompletePDEV 1
#define INDEX_DrvDisablePDEV 2
#define INDEX_DrvEnableSurface 3
#define INDEX_DrvDisableSurface 4
// The numbering has gaps (4 to 7, 7 to 12, 35 to 57), so a table entry is identified by its iFunc
// value and not by its position in the table.
#define INDEX_DrvResetPDEV 7
#define INDEX_DrvRealizeBrush 12
#define INDEX_DrvStrokePath 14
#define INDEX_DrvFillPath 15
#define INDEX_DrvStrokeAndFillPath 16
#define INDEX_DrvPaint 17
#define INDEX_DrvBitBlt 18
#define INDEX_DrvCopyBits 19
#define INDEX_DrvStretchBlt 20
#define INDEX_DrvTextOut 23
#define INDEX_DrvEscape 24
#define INDEX_DrvSendPage 32
#define INDEX_DrvStartPage 33
#define INDEX_DrvEndDoc 34
#define INDEX_DrvStartDoc 35
#define INDEX_DrvStartBanding 57
#define INDEX_DrvNextBand 58
// The highest index defined above is 58, so an array of INDEX_LAST slots indexed by iFunc has room
// for each of them.
#define INDEX_LAST 89

// A placeholder type that lets entry points of different signatures share one table. A pointer
// must be cast back to the matching PFN_Drv* type before it is called, since calling through the
// wrong signature is undefined.
typedef LONG_PTR (*PFN)();

typedef struct _DRVFN {
    ULONG iFunc;
    PFN pfn;
} DRVFN, *PDRVFN;

// c counts the records at pdrvfn; it is not the largest index. A table with only
// INDEX_DrvEnablePDEV and INDEX_DrvTextOut has c = 2, although the second iFunc is 23.
typedef struct _DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN *pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

// Two 4-byte ULONGs precede the pointer, so the offset is 8 with 4-byte and with 8-byte pointers
// alike.
static_assert(offsetof(DRVENABLEDATA, pdrvfn) == 8);

// ---- Device capabilities ------------------------------------------------------------------------
typedef LONG LDECI4;  // a fixed-point number with four decimal places (10000 = 1.0)

// Each member is scaled by 10000, so 0.64 is stored as 6400. The members y and Y differ only in
// case.
typedef struct _CIECHROMA {
    LDECI4 x;
    LDECI4 y;
    LDECI4 Y;
} CIECHROMA;

typedef struct _COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LDECI4 RedGamma;
    LDECI4 GreenGamma;
    LDECI4 BlueGamma;
    LDECI4 MagentaInCyanDye;
    LDECI4 YellowInCyanDye;
    LDECI4 CyanInMagentaDye;
    LDECI4 YellowInMagentaDye;
    LDECI4 CyanInYellowDye;
    LDECI4 MagentaInYellowDye;
} COLORINFO;

// Seven CIECHROMA records of 12 bytes (84) and nine LDECI4 values of 4 bytes (36) make 120.
static_assert(sizeof(COLORINFO) == 120);

#define DT_RASPRINTER 2
#define HT_PATSIZE_8x8_M 7
// Belongs in ulHTOutputFormat, which has its own numbering: BMF_24BPP is 5, not 6.
#define HT_FORMAT_24BPP 6
#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001

typedef struct _GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;  // millimetres
    ULONG ulVertSize;
    // Size, resolution and pixel count have to agree: 210 mm at 600 dots per inch is 210 / 25.4 *
    // 600, about 4961 pixels.
    ULONG ulHorzRes;  // pixels
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    // The length of the diagonal over ulAspectX and ulAspectY: for 600 and 600 it is about 849.
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    LPBYTE pHTPatA;
    LPBYTE pHTPatB;
    LPBYTE pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;

// 22 four-byte members come before ptlPhysOffset (88 bytes); the two 8-byte records and
// ulNumPalReg then bring ciDevice to 108.
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88 && offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, pHTPatA) == 280);

// DEVINFO::flGraphicsCaps
#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
// The fill capabilities are separate bits from the fill modes passed in options: FP_ALTERNATEMODE
// is 1 and FP_WINDINGMODE is 2, so the two sets can't be compared directly.
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_HORIZSTRIKE 0x00000040
#define GCAPS_VERTSTRIKE 0x00000080
#define GCAPS_OPAQUERECT 0x00000100

typedef struct _DEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
    FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;

// flGraphicsCaps and three 92-byte LOGFONTW records put cFonts at 280. The dither members end at
// 292, and an 8-byte handle needs 4 bytes of padding to start at 296.
static_assert(offsetof(DEVINFO, cFonts) == 280 && offsetof(DEVINFO, hpalDefault) == 296);

// DrvEndDoc flags.
#define ED_ABORTDOC 0x00000001

// ---- The driver's entry points, as GDI calls them -----------------------------------------------
typedef BOOL (*PFN_DrvEnableDriver)(ULONG engineVersion, ULONG bytes, DRVENABLEDATA *data);
typedef void (*PFN_DrvDisableDriver)(void);
typedef BOOL (*PFN_DrvQueryDriverInfo)(DWORD mode, PVOID buffer, DWORD bufferBytes,
                                       PDWORD bytesNeeded);
// devcaps is declared as ULONG words but receives a GDIINFO. capsBytes and devInfoBytes are the
// sizes of the two buffers, and the driver must not write past them. The returned DHPDEV
// identifies the device in the later calls that take a pdev; NULL means failure.
typedef DHPDEV (*PFN_DrvEnablePDEV)(DEVMODEW *devmode, LPWSTR logicalAddress, ULONG patternCount,
                                    HSURF *patterns, ULONG capsBytes, ULONG *devcaps,
                                    ULONG devInfoBytes, DEVINFO *devInfo, HDEV hdev,
                                    LPWSTR deviceName, HANDLE driver);
// Gives the driver the HDEV that belongs to its PDEV, the handle EngAssociateSurface asks for.
typedef void (*PFN_DrvCompletePDEV)(DHPDEV pdev, HDEV hdev);
typedef void (*PFN_DrvDisablePDEV)(DHPDEV pdev);
typedef BOOL (*PFN_DrvResetPDEV)(DHPDEV oldPdev, DHPDEV newPdev);
typedef HSURF (*PFN_DrvEnableSurface)(DHPDEV pdev);
// Takes the PDEV and not the surface, so the driver has to remember the HSURF it returned from
// DrvEnableSurface in order to delete it here.
typedef void (*PFN_DrvDisableSurface)(DHPDEV pdev);
typedef BOOL (*PFN_DrvStartDoc)(SURFOBJ *surface, LPWSTR documentName, DWORD jobId);
// ED_ABORTDOC in flags tells a cancelled job from one that ended normally.
typedef BOOL (*PFN_DrvEndDoc)(SURFOBJ *surface, FLONG flags);
typedef BOOL (*PFN_DrvStartPage)(SURFOBJ *surface);
typedef BOOL (*PFN_DrvSendPage)(SURFOBJ *surface);
typedef BOOL (*PFN_DrvStartBanding)(SURFOBJ *surface, POINTL *bandOrigin);
// The driver writes the next band's origin to bandOrigin, and sets both coordinates to -1 when no
// band is left.
typedef BOOL (*PFN_DrvNextBand)(SURFOBJ *surface, POINTL *bandOrigin);
typedef ULONG (*PFN_DrvEscape)(SURFOBJ *surface, ULONG escape, ULONG inBytes, PVOID in,
                               ULONG outBytes, PVOID out);
// Same parameters as EngCopyBits, so a driver can hand a call it doesn't treat itself to the
// fall-back unchanged. The other drawing entry points below pair with their Eng* functions in the
// same way.
typedef BOOL (*PFN_DrvCopyBits)(SURFOBJ *target, SURFOBJ *source, CLIPOBJ *clip, XLATEOBJ *xlate,
                                RECTL *targetRect, POINTL *sourcePoint);
typedef BOOL (*PFN_DrvBitBlt)(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip,
                              XLATEOBJ *xlate, RECTL *targetRect, POINTL *sourcePoint,
                              POINTL *maskPoint, BRUSHOBJ *brush, POINTL *brushOrigin, ROP4 rop4);
typedef BOOL (*PFN_DrvStretchBlt)(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip,
                                  XLATEOBJ *xlate, COLORADJUSTMENT *colourAdjustment,
                                  POINTL *halftoneOrigin, RECTL *targetRect, RECTL *sourceRect,
                                  POINTL *maskPoint, ULONG mode);
// LA_GEOMETRIC in lineAttributes->fl decides which member of elWidth is valid: e when it is set, l
// when it is clear.
typedef BOOL (*PFN_DrvStrokePath)(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                                  XFORMOBJ *transform, BRUSHOBJ *brush, POINTL *brushOrigin,
                                  LINEATTRS *lineAttributes, MIX mix);
typedef BOOL (*PFN_DrvFillPath)(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, BRUSHOBJ *brush,
                                POINTL *brushOrigin, MIX mix, FLONG options);
typedef BOOL (*PFN_DrvStrokeAndFillPath)(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                                         XFORMOBJ *transform, BRUSHOBJ *strokeBrush,
                                         LINEATTRS *lineAttributes, BRUSHOBJ *fillBrush,
                                         POINTL *brushOrigin, MIX mixFill, FLONG options);
// Has the same signature as PFN_PlatformDrvPaint, so the pointer found under INDEX_DrvPaint can be
// given to PlatformRegisterDevice; the two types must change together.
typedef BOOL (*PFN_DrvPaint)(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin,
                             MIX mix);
typedef BOOL (*PFN_DrvTextOut)(SURFOBJ *target, STROBJ *string, FONTOBJ *font, CLIPOBJ *clip,
                               RECTL *extraRects, RECTL *opaqueRect, BRUSHOBJ *foreBrush,
                               BRUSHOBJ *opaqueBrush, POINTL *brushOrigin, MIX mix);

}  // extern "C"
