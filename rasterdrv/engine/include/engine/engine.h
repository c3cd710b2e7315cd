// The rendering engine's interface to the driver core: the engine context that owns the band
// bitmap, and the entry points that prepare it and draw into it.
//
// Every entry point takes the context first; a null context makes each return 0 (or do
// nothing). Drawing entry points return the DDI meaning: TRUE drawn or handled, FALSE failed.
#pragma once

#include "platform/ddi.h"

// Band bitmap kinds (QVContext::surfaceKind).
#define QV_SURFACE_RGB24 8
#define QV_SURFACE_GREY8 128

// QVContext::colourFlags.
#define QV_COLOUR_INDEXED 0x01   // an 8-bit band holds palette indices, not grey
#define QV_COLOUR_RED_LOW 0x04   // colour values carry red in bits 0-7 (PAL_RGB)
#define QV_COLOUR_BLUE_LOW 0x08  // colour values carry blue in bits 0-7

// lastError values.
#define QV_ERROR_STRETCH_SETUP 0x40000
#define QV_ERROR_PAINT_BOUNDS 0x40008

// The texts that identify the engine; the version is "1.00.05".
struct QVIdentification {
    const char *version;
    const char *productName;
    const char *moduleName;
    const char *maker;
    const char *makerContact;
    const char *description;
};

struct QVContext {
    const QVIdentification *identification;
    USHORT interfaceVersion;  // 0x0100
    BYTE contextKind;         // 1, 2, 16, 17, 32 or 33; stored only
    ULONG lastError;
    void *owner;            // the caller's device record; kept, not interpreted
    HSURF deviceSurface;    // the driver's banding surface; recorded only
    HDEV hdev;              // used for every EngAssociateSurface
    POINTL bandOrigin;      // page position of the band's top-left pixel
    LONG stretchBrushRate;  // percent by which 8 x 8 brush patterns are scaled
    ULONG surfaceKind;      // QV_SURFACE_RGB24 or QV_SURFACE_GREY8
    ULONG planes;
    ULONG bitsPerPixel;  // recorded only; the format follows surfaceKind
    ULONG colourFlags;
    LONG width, height;
    HSURF bandBitmap;
    SURFOBJ *lockedBand;     // the band while associated, else null
    XLATEOBJ identityXlate;  // rebuilt by each drawing call
    BYTE greyTables[3][256];
    // Working rows of the drawing calls, kept between calls so a call does not allocate.
    BYTE *scratch;
    SIZE_T scratchBytes;
    // Set by a caller that whitens the band itself, where its drawing does not cover it:
    // association and band moves then leave the band's bytes as they are.
    BOOL callerWhitensBand;
};

extern "C" {

[[nodiscard]] QVContext *QVInitializeContext(void *owner, BYTE contextKind);
ULONG QVCreateSuface(QVContext *context, ULONG planes, ULONG bitsPerPixel, ULONG surfaceKind,
                     ULONG colourFlags, LONG width, LONG height);
ULONG QVAssociateSurface(QVContext *context, HDEV hdev, HSURF deviceSurface, LONG bandX,
                         LONG bandY);
ULONG QVSetBandOffset(QVContext *context, LONG bandX, LONG bandY);
void QVSetStretchBrushRate(QVContext *context, ULONG rate);
// Copies the band bitmap's locked SURFOBJ, a whole SURFOBJ (sizeof(SURFOBJ) bytes), into
// `surface`; 0 when it is null or the band is not associated.
ULONG QVQueryPhysicalSurface(QVContext *context, SURFOBJ *surface);
void QVCloseContext(QVContext *context);

BOOL QVDrvRealizeBrush(QVContext *context, BRUSHOBJ *brush, SURFOBJ *target, SURFOBJ *pattern,
                       SURFOBJ *mask, XLATEOBJ *xlate, ULONG hatch);
BOOL QVDrvCopyBits(QVContext *context, SURFOBJ *target, SURFOBJ *source, CLIPOBJ *clip,
                   XLATEOBJ *xlate, RECTL *prclDest, POINTL *pptlSrc);
BOOL QVDrvBitBlt(QVContext *context, SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip,
                 XLATEOBJ *xlate, RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask,
                 BRUSHOBJ *brush, POINTL *pptlBrush, ROP4 rop4);
// Draws enlargements by repetition and reductions by dropping (COLORONCOLOR) or by running
// average (HALFTONE, and BLACKONWHITE and WHITEONBLACK as HALFTONE). A clip or band that begins
// inside the target shows exactly the pixels of the unclipped stretch. pca and pptlHTOrg are not
// used when the engine draws. Handed to EngStretchBlt unchanged but for the resolved surfaces:
// every stretch with a mask (GDI reads the mask in source coordinates under the same runs),
// compressed pictures, mirrored or degenerate rectangles, a source beginning off its surface,
// a rectangle ending before the surface begins, and a stretch within one bitmap whose rectangles
// overlap. An unusable set-up (a target or source format without a converter, a reduction in an
// unknown mode) fails with lastError QV_ERROR_STRETCH_SETUP.
BOOL QVDrvStretchBlt(QVContext *context, SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask,
                     CLIPOBJ *clip, XLATEOBJ *xlate, COLORADJUSTMENT *pca, POINTL *pptlHTOrg,
                     RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode);
BOOL QVDrvPaint(QVContext *context, SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush,
                POINTL *pptlBrushOrg, MIX mix);
BOOL QVDrvFillPath(QVContext *context, SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                   BRUSHOBJ *brush, POINTL *pptlBrushOrg, MIX mix, FLONG flOptions);
BOOL QVDrvStrokePath(QVContext *context, SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                     XFORMOBJ *transform, BRUSHOBJ *brush, POINTL *pptlBrushOrg,
                     LINEATTRS *lineAttributes, MIX mix);
BOOL QVDrvStrokeAndFillPath(QVContext *context, SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                            XFORMOBJ *transform, BRUSHOBJ *strokeBrush, LINEATTRS *lineAttributes,
                            BRUSHOBJ *fillBrush, POINTL *pptlBrushOrg, MIX mixFill,
                            FLONG flOptions);
BOOL QVDrvTextOut(QVContext *context, SURFOBJ *target, STROBJ *string, FONTOBJ *font, CLIPOBJ *clip,
                  RECTL *prclExtra, RECTL *prclOpaque, BRUSHOBJ *foreBrush, BRUSHOBJ *opaqueBrush,
                  POINTL *pptlOrg, MIX mix);

}  // extern "C"
