// Stretched bit-block transfers into the band bitmap. Not drawn by the engine yet: every call
// fails, so the caller sees that nothing reached the band.
#include "engine/engine.h"

extern "C" BOOL QVDrvStretchBlt(QVContext *, SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *,
                                COLORADJUSTMENT *, POINTL *, RECTL *, RECTL *, POINTL *, ULONG) {
    return FALSE;
}
