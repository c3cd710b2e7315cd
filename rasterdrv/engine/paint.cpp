// Area fills of a clip region with a brush. Not drawn by the engine yet: every call fails, so the
// caller sees that nothing reached the band.
#include "engine/engine.h"

extern "C" BOOL QVDrvPaint(QVContext *, SURFOBJ *, CLIPOBJ *, BRUSHOBJ *, POINTL *, MIX) {
    return FALSE;
}
