// Path fills and strokes. Not drawn yet: every call fails, so the caller sees that nothing
// reached the band.
#include "engine/engine.h"

extern "C" {

BOOL QVDrvFillPath(QVContext *, SURFOBJ *, PATHOBJ *, CLIPOBJ *, BRUSHOBJ *, POINTL *, MIX, FLONG) {
    return FALSE;
}

BOOL QVDrvStrokePath(QVContext *, SURFOBJ *, PATHOBJ *, CLIPOBJ *, XFORMOBJ *, BRUSHOBJ *, POINTL *,
                     LINEATTRS *, MIX) {
    return FALSE;
}

BOOL QVDrvStrokeAndFillPath(QVContext *, SURFOBJ *, PATHOBJ *, CLIPOBJ *, XFORMOBJ *, BRUSHOBJ *,
                            LINEATTRS *, BRUSHOBJ *, POINTL *, MIX, FLONG) {
    return FALSE;
}

}  // extern "C"
