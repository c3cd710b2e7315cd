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

}  // extern "C"
