// The driver's exported entry points: the module entry, the enable handshake and the 22 DDI
// functions of the table GDI receives, with C linkage and the names GDI knows them by.
#pragma once

#include "platform/ddi_driver.h"
#include "platform/kernel.h"

// Declares what GDI calls, from module load to drawing. DrvEnableDriver hands over the function
// table, DrvEnablePDEV builds the device record, and DrvEnableSurface gives that record an engine
// and a one-band surface. Drawing calls get back to the record through their target surface, and
// teardown runs in reverse.
DRIVER_EXPORT BOOL DllInitialize(HINSTANCE hModule, DWORD reason, LPVOID reserved);
// The needed size is stored before the buffer is checked, so a null buffer yields FALSE and a size
// of 4.
DRIVER_EXPORT BOOL DrvQueryDriverInfo(DWORD mode, PVOID buffer, DWORD bufferBytes,
                                      PDWORD bytesNeeded);
DRIVER_EXPORT BOOL DrvEnableDriver(ULONG engineVersion, ULONG bytes, DRVENABLEDATA *data);
DRIVER_EXPORT void DrvDisableDriver(void);

// Each output block is cut to the caller's byte count. On failure the error code is saved before
// cleanup and set again after it.
DRIVER_EXPORT DHPDEV DrvEnablePDEV(DEVMODEW *devmode, LPWSTR logicalAddress, ULONG patternCount,
                                   HSURF *patterns, ULONG capsBytes, ULONG *devcaps,
                                   ULONG devInfoBytes, DEVINFO *devInfo, HDEV hdev,
                                   LPWSTR deviceName, HANDLE driver);
DRIVER_EXPORT void DrvCompletePDEV(DHPDEV pdev, HDEV hdev);
// Also unwinds a half-built record when DrvEnablePDEV fails. The block list goes last because the
// record itself lives in it.
DRIVER_EXPORT void DrvDisablePDEV(DHPDEV pdev);
DRIVER_EXPORT BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev);
DRIVER_EXPORT HSURF DrvEnableSurface(DHPDEV pdev);
DRIVER_EXPORT void DrvDisableSurface(DHPDEV pdev);

DRIVER_EXPORT BOOL DrvStartDoc(SURFOBJ *surface, LPWSTR documentName, DWORD jobId);
DRIVER_EXPORT BOOL DrvEndDoc(SURFOBJ *surface, FLONG flags);
DRIVER_EXPORT BOOL DrvStartPage(SURFOBJ *surface);
DRIVER_EXPORT BOOL DrvSendPage(SURFOBJ *surface);
DRIVER_EXPORT BOOL DrvStartBanding(SURFOBJ *surface, POINTL *bandOrigin);
DRIVER_EXPORT BOOL DrvNextBand(SURFOBJ *surface, POINTL *bandOrigin);
DRIVER_EXPORT ULONG DrvEscape(SURFOBJ *surface, ULONG escape, ULONG inBytes, PVOID in,
                              ULONG outBytes, PVOID out);

DRIVER_EXPORT BOOL DrvCopyBits(SURFOBJ *target, SURFOBJ *source, CLIPOBJ *clip, XLATEOBJ *xlate,
                               RECTL *targetRect, POINTL *sourcePoint);
// Rop 0xAAAA returns TRUE undrawn. Only 0xCCCC can spare the covered area from whitening; other
// rops have the whole waiting band whitened first.
DRIVER_EXPORT BOOL DrvBitBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip,
                             XLATEOBJ *xlate, RECTL *targetRect, POINTL *sourcePoint,
                             POINTL *maskPoint, BRUSHOBJ *brush, POINTL *brushOrigin, ROP4 rop4);
DRIVER_EXPORT BOOL DrvStretchBlt(SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask, CLIPOBJ *clip,
                                 XLATEOBJ *xlate, COLORADJUSTMENT *colourAdjustment,
                                 POINTL *halftoneOrigin, RECTL *targetRect, RECTL *sourceRect,
                                 POINTL *maskPoint, ULONG mode);
DRIVER_EXPORT BOOL DrvStrokePath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *transform,
                                 BRUSHOBJ *brush, POINTL *brushOrigin, LINEATTRS *lineAttributes,
                                 MIX mix);
// With no page open, the fill starts one inside the gateway's draw step, after the usual
// whitening, so the new band is whitened there.
DRIVER_EXPORT BOOL DrvFillPath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, BRUSHOBJ *brush,
                               POINTL *brushOrigin, MIX mix, FLONG options);
DRIVER_EXPORT BOOL DrvStrokeAndFillPath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                                        XFORMOBJ *transform, BRUSHOBJ *strokeBrush,
                                        LINEATTRS *lineAttributes, BRUSHOBJ *fillBrush,
                                        POINTL *brushOrigin, MIX mixFill, FLONG options);
DRIVER_EXPORT BOOL DrvPaint(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin,
                            MIX mix);
// Both brushes count towards the band's colour classes: black text (1) on grey 0x808080 (2) adds
// 3.
DRIVER_EXPORT BOOL DrvTextOut(SURFOBJ *target, STROBJ *string, FONTOBJ *font, CLIPOBJ *clip,
                              RECTL *extraRects, RECTL *opaqueRect, BRUSHOBJ *foreBrush,
                              BRUSHOBJ *opaqueBrush, POINTL *brushOrigin, MIX mix);
// Bypasses the gateway, so nothing is whitened or classified; without a device record the engine
// argument is null.
DRIVER_EXPORT BOOL DrvRealizeBrush(BRUSHOBJ *brush, SURFOBJ *target, SURFOBJ *pattern,
                                   SURFOBJ *mask, XLATEOBJ *xlate, ULONG hatch);
