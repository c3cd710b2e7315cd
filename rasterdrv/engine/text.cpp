// Text output of laid-out glyphs. Not drawn yet: every call fails, so the caller sees that
// nothing reached the band.
#include "engine/engine.h"

extern "C" BOOL QVDrvTextOut(QVContext *, SURFOBJ *, STROBJ *, FONTOBJ *, CLIPOBJ *, RECTL *,
                             RECTL *, BRUSHOBJ *, BRUSHOBJ *, POINTL *, MIX) {
    return FALSE;
}
