// The DDI engine objects and services that GDI hands a printer graphics driver: surfaces,
// palettes, colour translation, clip regions, brushes and the drawing fall-backs (Eng*).
//
// The records keep the documented field order and take the natural pointer width, so SURFOBJ is
// 80 bytes and XLATEOBJ 24 bytes on a 64-bit build. The functions follow the documented
// results: nonzero (TRUE or a pointer) for success, FALSE or NULL for failure.
//
// A few functions are not part of the Windows interface (prefix "Platform"): they let the GDI
// host and the tests create what GDI creates internally (translation objects between palettes,
// complex clip regions, brushes with the driver's realisation function) and read back what a
// driver recorded (the hooks of an associated surface).
#pragma once

#include "platform/gdi.h"
#include "platform/types.h"

extern "C" {

typedef ULONG FLONG;
typedef ULONG ROP4;
typedef ULONG MIX;
typedef ULONG IDENT;

DECLARE_HANDLE(HSURF);
DECLARE_HANDLE(DHSURF);
DECLARE_HANDLE(DHPDEV);
DECLARE_HANDLE(HDEV);
#ifndef R42_DECLARED_HPALETTE
#define R42_DECLARED_HPALETTE
DECLARE_HANDLE(HPALETTE);
#endif

// ---- Surfaces
// ------------------------------------------------------------------------------------
#define STYPE_BITMAP 0
#define STYPE_DEVICE 1
#define STYPE_DEVBITMAP 3

// iBitmapFormat. JPEG and PNG surfaces hold a compressed image: pvBits points at its bytes and
// cjBits is their count; sizlBitmap is the picture's size.
#define BMF_1BPP 1
#define BMF_4BPP 2
#define BMF_8BPP 3
#define BMF_16BPP 4
#define BMF_24BPP 5
#define BMF_32BPP 6
#define BMF_JPEG 7
#define BMF_PNG 8

// fjBitmap and the flags of EngCreateBitmap.
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008

typedef struct _SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;
    PVOID pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
} SURFOBJ;

// Drawing calls a driver hooks with EngAssociateSurface.
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400

// ---- Palettes and colour translation -----------------------------------------------------------
// PAL_RGB colour values carry red in bits 0-7 and blue in bits 16-23; PAL_BGR the reverse.
// Indexed palette entries are PAL_RGB values.
#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008

#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2

typedef struct _XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;
    ULONG *pulXlate;
} XLATEOBJ;

// ---- Clip regions
// --------------------------------------------------------------------------------
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3
#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3
#define TC_RECTANGLES 4
#define OC_BANK_CLIP 1

#define CT_RECTANGLES 0
#define CD_RIGHTDOWN 0
#define CD_LEFTDOWN 1
#define CD_RIGHTUP 2
#define CD_LEFTUP 3
#define CD_ANY 4

typedef struct _CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
} CLIPOBJ;

typedef struct _ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
} ENUMRECTS;

// ---- Brushes
// -------------------------------------------------------------------------------------
#define BR_DEVICE_ICM 0x01
#define BR_HOST_ICM 0x02

typedef struct _BRUSHOBJ {
    ULONG iSolidColor;  // 0xFFFFFFFF for a pattern brush, else a colour of the target's palette
    PVOID pvRbrush;
    FLONG flColorType;
} BRUSHOBJ;

// The driver's brush realisation, as its DrvRealizeBrush entry point.
typedef BOOL (*PFN_DrvRealizeBrush)(BRUSHOBJ *brush, SURFOBJ *target, SURFOBJ *pattern,
                                    SURFOBJ *mask, XLATEOBJ *xlate, ULONG hatch);

// ---- Paths and line attributes -----------------------------------------------------------------
// Coordinates of paths and glyph outlines are 28.4 fixed point: 16 units a pixel.
typedef LONG FIX;
typedef struct _POINTFIX {
    FIX x;
    FIX y;
} POINTFIX, *PPOINTFIX;
typedef struct _RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
} RECTFX, *PRECTFX;

typedef FLOAT FLOATL;
typedef union _FLOAT_LONG {
    FLOATL e;
    LONG l;
} FLOAT_LONG;

// PATHOBJ::fl
#define PO_BEZIERS 0x0001
#define PO_ELLIPSE 0x0002
#define PO_ALL_INTEGERS 0x0004
#define PO_ENUM_AS_INTEGERS 0x0008

typedef struct _PATHOBJ {
    FLONG fl;
    ULONG cCurves;
} PATHOBJ;

// PATHDATA::flags
#define PD_BEGINSUBPATH 0x0001
#define PD_ENDSUBPATH 0x0002
#define PD_RESETSTYLE 0x0004
#define PD_CLOSEFIGURE 0x0008
#define PD_BEZIERS 0x0010

typedef struct _PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX *pptfx;
} PATHDATA, *PPATHDATA;

// Fill modes of EngFillPath (flOptions).
#define FP_ALTERNATEMODE 1
#define FP_WINDINGMODE 2

// LINEATTRS::fl
#define LA_GEOMETRIC 0x0001
#define LA_ALTERNATE 0x0002
#define LA_STARTGAP 0x0004
#define LA_STYLED 0x0008

#define JOIN_ROUND 0
#define JOIN_BEVEL 1
#define JOIN_MITER 2

#define ENDCAP_ROUND 0
#define ENDCAP_SQUARE 1
#define ENDCAP_BUTT 2

typedef struct _LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;  // l for cosmetic lines (pixels), e for geometric lines (device units)
    FLOATL eMiterLimit;
    ULONG cstyle;
    FLOAT_LONG *pstyle;
    FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

// The world-to-device transform of a geometric line; opaque to the driver, read with
// XFORMOBJ_iGetXform. A device point is (x eM11 + y eM21 + eDx, x eM12 + y eM22 + eDy).
typedef struct _XFORMOBJ {
    ULONG ulReserved;
} XFORMOBJ;
typedef struct _XFORML {
    FLOATL eM11, eM12, eM21, eM22, eDx, eDy;
} XFORML, *PXFORML;
// What a transform does, as XFORMOBJ_iGetXform reports it.
#define GX_IDENTITY 0
#define GX_OFFSET 1
#define GX_SCALE 2
#define GX_GENERAL 3
#define DDI_ERROR 0xFFFFFFFF

// ---- Strings and fonts --------------------------------------------------------------------------
typedef ULONG HGLYPH;
#define HGLYPH_INVALID ((HGLYPH)-1)

// A glyph's 1-bit image: rows of ((cx + 7) / 8) bytes, most significant bit leftmost; ptlOrigin
// is the offset of the image's top-left pixel from the glyph's position.
typedef struct _GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    BYTE aj[1];
} GLYPHBITS;

typedef union _GLYPHDEF {
    GLYPHBITS *pgb;
    PATHOBJ *ppo;
} GLYPHDEF;

typedef struct _GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF *pgdf;
    POINTL ptl;  // the glyph's position on the device (its origin on the baseline)
} GLYPHPOS, *PGLYPHPOS;

// STROBJ::flAccel
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040

typedef struct _STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    GLYPHPOS *pgp;  // NULL: the positions are enumerated with STROBJ_bEnum
    LPWSTR pwszOrg;
} STROBJ;

// FONTOBJ::flFontType
#define FO_TYPE_RASTER 0x0001
#define FO_TYPE_DEVICE 0x0002
#define FO_TYPE_TRUETYPE 0x0004
#define FO_TYPE_OPENTYPE 0x0008
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_GRAY16 0x00010000
#define FO_NOGRAY16 0x00020000

typedef struct _FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZE sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
} FONTOBJ;

// The font's metrics record as the platform fills it: the documented members it carries, in
// their documented order, in font design units (FWORD), followed by the platform's own members
// in device pixels of the realised font (what the GDI host needs for text metrics and
// alignment). cjThis is sizeof(IFIMETRICS).
typedef SHORT FWORD;
typedef USHORT FSHORT;
typedef struct _IFIMETRICS {
    ULONG cjThis;
    BYTE jWinCharSet;
    BYTE jWinPitchAndFamily;
    USHORT usWinWeight;
    FSHORT fsSelection;  // bit 0 italic, bit 5 bold, bit 6 regular
    FWORD fwdUnitsPerEm;
    FWORD fwdWinAscender;
    FWORD fwdWinDescender;
    FWORD fwdMacAscender;
    FWORD fwdMacDescender;
    FWORD fwdMacLineGap;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    FWORD fwdUnderscoreSize;
    FWORD fwdUnderscorePosition;
    FWORD fwdStrikeoutSize;
    FWORD fwdStrikeoutPosition;
    WCHAR wcFirstChar;
    WCHAR wcLastChar;
    WCHAR wcDefaultChar;
    WCHAR wcBreakChar;
    RECTL rclFontBox;
    // Device pixels of this font at its size. Ascent and descent are the cell above and below
    // the baseline (their sum is the cell height); internal leading is the cell height less the
    // em height; underline and strike-out positions are distances above the baseline (negative:
    // below).
    LONG lDeviceAscent;
    LONG lDeviceDescent;
    LONG lDeviceInternalLeading;
    LONG lDeviceAveCharWidth;
    LONG lDeviceMaxCharInc;
    LONG lDeviceUnderlinePosition;
    LONG lDeviceUnderlineSize;
    LONG lDeviceStrikeoutPosition;
    LONG lDeviceStrikeoutSize;
    LONG lEscapement;                  // tenths of a degree, counter-clockwise, of the baseline
    WCHAR wszFamilyName[LF_FACESIZE];  // the installed family drawn for the requested face
} IFIMETRICS;
// A glyph set: the characters a font covers, as runs of consecutive Unicode values, each with the
// glyph handles of its characters. EngComputeGlyphSet makes it in one fixed global block (header,
// runs, then every run's handles), which its holder releases with GlobalFree.
typedef struct _WCRUN {
    WCHAR wcLow;     // the run's first character
    USHORT cGlyphs;  // characters wcLow, wcLow + 1, ...
    HGLYPH *phg;     // their glyph handles
} WCRUN;

#define GS_UNICODE_HANDLES 0x00000001
#define GS_8BIT_HANDLES 0x00000002
#define GS_16BIT_HANDLES 0x00000004

typedef struct _FD_GLYPHSET {
    ULONG cjThis;  // bytes of the whole block
    FLONG flAccel;
    ULONG cGlyphsSupported;
    ULONG cRuns;
    WCRUN awcrun[1];
} FD_GLYPHSET;

static_assert(offsetof(FD_GLYPHSET, awcrun) == 16 && sizeof(WCRUN) == 2 * sizeof(void *));

// FONTOBJ_cGetGlyphs modes.
#define FO_GLYPHBITS 1
#define FO_PATHOBJ 2

// ---- Mixes and stretching modes -----------------------------------------------------------------
#ifndef R2_BLACK
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
#endif

#ifndef BLACKONWHITE
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#endif

#ifndef R42_DECLARED_COLORADJUSTMENT
#define R42_DECLARED_COLORADJUSTMENT
typedef struct tagCOLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT;
#endif

static_assert(sizeof(XLATEOBJ) == 16 + sizeof(void *));
static_assert(sizeof(CLIPOBJ) == 24 && sizeof(ENUMRECTS) == 20);
static_assert(sizeof(COLORADJUSTMENT) == 24);
static_assert(offsetof(SURFOBJ, sizlBitmap) == 4 * sizeof(void *));

// ---- Surface services
// ---------------------------------------------------------------------------- lWidth is the row
// stride in bytes (0: rows rounded up to 4 bytes). Without pvBits the engine allocates zero-filled
// pixels (BMF_NOZEROINIT skips the filling). For BMF_JPEG and BMF_PNG, pvBits is required and
// lWidth is the byte count of the compressed image.
PLATFORM_API HSURF EngCreateBitmap(SIZEL size, LONG lWidth, ULONG format, FLONG flags, PVOID bits);
PLATFORM_API HSURF EngCreateDeviceSurface(DHSURF deviceSurface, SIZEL size, ULONG formatCompat);
PLATFORM_API BOOL EngMarkBandingSurface(HSURF surface);
PLATFORM_API BOOL EngAssociateSurface(HSURF surface, HDEV hdev, FLONG hooks);
// Each lock must be matched by EngUnlockSurface. A surface deleted while locked keeps its pixels
// until the last lock is released.
PLATFORM_API SURFOBJ *EngLockSurface(HSURF surface);
PLATFORM_API void EngUnlockSurface(SURFOBJ *surface);
PLATFORM_API BOOL EngDeleteSurface(HSURF surface);

// ---- Palette and translation services -----------------------------------------------------------
PLATFORM_API HPALETTE EngCreatePalette(ULONG mode, ULONG colourCount, ULONG *colours, FLONG red,
                                       FLONG green, FLONG blue);
PLATFORM_API BOOL EngDeletePalette(HPALETTE palette);
PLATFORM_API ULONG XLATEOBJ_iXlate(XLATEOBJ *xlate, ULONG colour);
PLATFORM_API ULONG XLATEOBJ_cGetPalette(XLATEOBJ *xlate, ULONG which, ULONG count, ULONG *colours);

// ---- Clip services
// -------------------------------------------------------------------------------
PLATFORM_API CLIPOBJ *EngCreateClip(void);
PLATFORM_API void EngDeleteClip(CLIPOBJ *clip);
// Returns the number of rectangles when it is known, else 0xFFFFFFFF.
PLATFORM_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ *clip, BOOL all, ULONG type, ULONG direction,
                                      ULONG limit);
// Fills the buffer with the next batch; TRUE while more rectangles follow this batch.
PLATFORM_API BOOL CLIPOBJ_bEnum(CLIPOBJ *clip, ULONG bufferBytes, ULONG *buffer);

// ---- Brush services
// ------------------------------------------------------------------------------
PLATFORM_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *brush, ULONG bytes);
PLATFORM_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ *brush);

// ---- Drawing fall-backs
// --------------------------------------------------------------------------
PLATFORM_API BOOL EngBitBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip,
                            XLATEOBJ *xlate, RECTL *targetRect, POINTL *sourcePoint,
                            POINTL *maskPoint, BRUSHOBJ *brush, POINTL *brushOrigin, ROP4 rop4);
PLATFORM_API BOOL EngCopyBits(SURFOBJ *target, SURFOBJ *source, CLIPOBJ *clip, XLATEOBJ *xlate,
                              RECTL *targetRect, POINTL *sourcePoint);
PLATFORM_API BOOL EngStretchBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip,
                                XLATEOBJ *xlate, COLORADJUSTMENT *colourAdjustment,
                                POINTL *halftoneOrigin, RECTL *targetRect, RECTL *sourceRect,
                                POINTL *maskPoint, ULONG mode);

PLATFORM_API BOOL EngPaint(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin,
                           MIX mix);
PLATFORM_API BOOL EngFillPath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, BRUSHOBJ *brush,
                              POINTL *brushOrigin, MIX mix, FLONG options);
PLATFORM_API BOOL EngStrokePath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *transform,
                                BRUSHOBJ *brush, POINTL *brushOrigin, LINEATTRS *lineAttributes,
                                MIX mix);
PLATFORM_API BOOL EngStrokeAndFillPath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                                       XFORMOBJ *transform, BRUSHOBJ *strokeBrush,
                                       LINEATTRS *lineAttributes, BRUSHOBJ *fillBrush,
                                       POINTL *brushOrigin, MIX mixFill, FLONG options);
PLATFORM_API BOOL EngTextOut(SURFOBJ *target, STROBJ *string, FONTOBJ *font, CLIPOBJ *clip,
                             RECTL *extraRects, RECTL *opaqueRect, BRUSHOBJ *foreBrush,
                             BRUSHOBJ *opaqueBrush, POINTL *brushOrigin, MIX mix);

// ---- Path, string and font services -------------------------------------------------------------
PLATFORM_API void PATHOBJ_vEnumStart(PATHOBJ *path);
// Fills `data` with the next run of points; TRUE while more runs follow.
PLATFORM_API BOOL PATHOBJ_bEnum(PATHOBJ *path, PATHDATA *data);
PLATFORM_API void PATHOBJ_vGetBounds(PATHOBJ *path, RECTFX *bounds);
PLATFORM_API void STROBJ_vEnumStart(STROBJ *string);
// Hands out the next batch of glyph positions; TRUE while more batches follow.
PLATFORM_API BOOL STROBJ_bEnum(STROBJ *string, ULONG *count, GLYPHPOS **positions);
// Returns the number of glyphs described (1 on success, 0 on failure) and points *glyphData at
// the glyph's GLYPHDEF.
PLATFORM_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ *font, ULONG mode, ULONG count, HGLYPH *glyphs,
                                      PVOID *glyphData);
PLATFORM_API IFIMETRICS *FONTOBJ_pifi(FONTOBJ *font);
PLATFORM_API FD_GLYPHSET *EngComputeGlyphSet(INT codePage, INT first, INT count);

// ---- Job services -------------------------------------------------------------------------------
// TRUE when the application asked for the job to stop (its abort procedure said so).
PLATFORM_API BOOL EngCheckAbort(SURFOBJ *surface);

// ---- Platform extensions for the GDI host and the tests -----------------------------------------
// The translation from one palette to another, as GDI builds it for a drawing call: trivial for
// equal palettes, a table for an indexed source. NULL when a palette is unknown.
PLATFORM_API XLATEOBJ *PlatformCreateXlate(HPALETTE source, HPALETTE destination);
PLATFORM_API void PlatformDeleteXlate(XLATEOBJ *xlate);

// Makes the clip region the union of the rectangles (overlaps are counted once); sets rclBounds
// and the complexity (DC_RECT for one rectangle, DC_COMPLEX otherwise). Only for clips made by
// EngCreateClip.
PLATFORM_API BOOL PlatformSetClipRegion(CLIPOBJ *clip, const RECTL *rectangles, ULONG count);

// A brush as GDI creates it for a drawing call. Pattern brushes keep their pattern, mask and
// translation so that BRUSHOBJ_pvGetRbrush can ask the driver to realise them and the
// fall-backs can draw them.
typedef struct _PLATFORM_BRUSH {
    ULONG solidColour;  // 0xFFFFFFFF for a pattern brush
    SURFOBJ *pattern;
    SURFOBJ *mask;
    SURFOBJ *target;
    XLATEOBJ *xlate;  // pattern to target
    ULONG hatch;
    PFN_DrvRealizeBrush realize;
} PLATFORM_BRUSH;
PLATFORM_API BRUSHOBJ *PlatformCreateBrush(const PLATFORM_BRUSH *description);
// Releases the brush and its realisation.
PLATFORM_API void PlatformDeleteBrush(BRUSHOBJ *brush);

// What EngAssociateSurface recorded for a surface. FALSE for an unknown surface.
PLATFORM_API BOOL PlatformGetSurfaceHooks(HSURF surface, HDEV *hdev, FLONG *hooks, BOOL *banding);

// The driver of a device, as the GDI host knows it after DrvEnablePDEV: surfaces associated with
// the device get its PDEV as dhpdev, and fills that GDI's fall-backs derive from paths and lines
// on a surface that hooks HOOK_PAINT go to the driver's DrvPaint as complex clip regions, as they
// would on Windows. A null paint function (or no registration) makes them use EngPaint. A second
// call replaces the first; PlatformUnregisterDevice forgets the device.
typedef BOOL (*PFN_PlatformDrvPaint)(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush,
                                     POINTL *brushOrigin, MIX mix);
PLATFORM_API BOOL PlatformRegisterDevice(HDEV hdev, DHPDEV pdev, PFN_PlatformDrvPaint paint);
PLATFORM_API void PlatformUnregisterDevice(HDEV hdev);

// Paths as GDI builds them from an application's drawing, in device coordinates of 28.4 fixed
// point. A figure starts with PlatformPathMoveTo; line and Bezier points continue it (Beziers
// take three points each: two control points and the end point); closing a figure adds the
// closing line, and drawing on after it starts a new figure at the closed figure's start.
// The functions return FALSE, leaving the path as it was, for a null path or points, a Bezier
// count that is not a multiple of 3, points without a figure (no move-to yet), or a path that
// would exceed PLATFORM_PATH_MAX_POINTS.
#define PLATFORM_PATH_MAX_POINTS 0x1000000
PLATFORM_API PATHOBJ *PlatformCreatePath(void);
PLATFORM_API void PlatformDeletePath(PATHOBJ *path);
PLATFORM_API BOOL PlatformPathMoveTo(PATHOBJ *path, POINTFIX point);
PLATFORM_API BOOL PlatformPathLineTo(PATHOBJ *path, const POINTFIX *points, ULONG count);
PLATFORM_API BOOL PlatformPathBezierTo(PATHOBJ *path, const POINTFIX *points, ULONG count);
PLATFORM_API BOOL PlatformPathCloseFigure(PATHOBJ *path);

// Pens, as CreatePen and ExtCreatePen describe them, turned into the line attributes of a
// stroke. Cosmetic pens (PS_COSMETIC, width 0 or 1) give one-pixel lines whose styles are
// counted in pixels; geometric pens (PS_GEOMETRIC, or any width above 1) give lines `width`
// pixels wide with the pen's end cap and join, styles counted in pixels of length.
#ifndef PS_SOLID
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000
#endif

typedef struct _PLATFORM_PEN {
    ULONG style;        // PS_* style, end cap, join and type, as ExtCreatePen takes them
    ULONG width;        // pixels
    FLOATL miterLimit;  // 0: the usual 10
    ULONG styleCount;   // PS_USERSTYLE: entries of userStyle (dash, gap, dash ...), at most 16
    const ULONG *userStyle;
} PLATFORM_PEN;
// NULL for PS_NULL (nothing is stroked), an unknown style or a user style without entries.
PLATFORM_API LINEATTRS *PlatformCreateLineAttributes(const PLATFORM_PEN *pen);
PLATFORM_API void PlatformDeleteLineAttributes(LINEATTRS *lineAttributes);

// The world-to-device transform GDI hands to EngStrokePath with a geometric line: the pen's
// width, shape and style lengths are in world units and drawn through it; the path itself is
// already in device coordinates. NULL for a null or non-finite matrix or one without an
// inverse (which no world transform can be). A transform not made here counts as the identity.
PLATFORM_API XFORMOBJ *PlatformCreateTransform(const XFORML *transform);
PLATFORM_API void PlatformDeleteTransform(XFORMOBJ *transform);
// The transform's matrix and its kind (GX_*), or DDI_ERROR for a null one.
PLATFORM_API ULONG XFORMOBJ_iGetXform(XFORMOBJ *transform, XFORML *matrix);

// A realised font: the logical font at a device resolution (dots per inch). lfHeight and lfWidth
// are device pixels (MM_TEXT): a negative height is the em height, a positive one the cell
// height, 0 a 12-point em; a width of 0 keeps the face's proportions. lfEscapement (tenths of a
// degree, counter-clockwise) turns the baseline and the glyphs. A face that is not installed is
// replaced by the installed family the usual Windows names map to, else by DejaVu Sans, so a
// page never fails for want of a font. NULL only for a null LOGFONTW, a resolution of 0 or less,
// a size beyond 0x4000 pixels, or when no font at all can be opened.
PLATFORM_API FONTOBJ *PlatformCreateFont(const LOGFONTW *logfont, LONG dpiX, LONG dpiY);
PLATFORM_API void PlatformDeleteFont(FONTOBJ *font);

// A string laid out in a font: glyph handles and device positions (on the baseline, from
// `origin` along the escapement), each advance from the font, or from `advances` (device pixels,
// one per character) when given; rclBkGround is the bounds of the characters' cells. The glyph
// positions are a ready array (pgp), or, with PLATFORM_STRING_ENUMERATE, handed out in batches
// by STROBJ_bEnum (pgp NULL). NULL for a null font or text, or more than 0x10000 characters.
// The string refers to the font, which must outlive it.
#define PLATFORM_STRING_ENUMERATE 0x0001
PLATFORM_API STROBJ *PlatformCreateString(FONTOBJ *font, LPCWSTR text, ULONG count, POINTL origin,
                                          const LONG *advances, FLONG flags);
PLATFORM_API void PlatformDeleteString(STROBJ *string);

}  // extern "C"
