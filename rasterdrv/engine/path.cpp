// Path fills and strokes: handed to GDI's fall-backs on the resolved surface. GDI scan-converts
// them and, since the band hooks HOOK_PAINT, gives the fills of paths and wide lines back to
// QVDrvPaint. Cosmetic lines GDI writes itself with the brush colour as the pixel value, so on
// the grey band a solid colour is turned into its grey first.
#include "brush.h"

extern "C" {

BOOL QVDrvFillPath(QVContext *context, SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                   BRUSHOBJ *brush, POINTL *pptlBrushOrg, MIX mix, FLONG flOptions) {
    if (!context)
        return FALSE;
    return EngFillPath(engine::ResolveSurface(*context, target), path, clip, brush, pptlBrushOrg,
                       mix, flOptions);
}

BOOL QVDrvStrokePath(QVContext *context, SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                     XFORMOBJ *transform, BRUSHOBJ *brush, POINTL *pptlBrushOrg,
                     LINEATTRS *lineAttributes, MIX mix) {
    using namespace engine;
    if (!context)
        return FALSE;
    if ((mix & 0xFFFF) == 0x0B0B)
        return TRUE;
    SURFOBJ *t = ResolveSurface(*context, target);
    if (!t || !brush)
        return TRUE;
    BRUSHOBJ grey{};
    BRUSHOBJ *stroking = brush;
    bool cosmetic = lineAttributes && !(lineAttributes->fl & LA_GEOMETRIC);
    if (!IsPicture(t) && cosmetic && brush->iSolidColor != 0xFFFFFFFF &&
        context->surfaceKind == QV_SURFACE_GREY8) {
        ViewStorage targetView, patternView;
        BYTE pixels[4] = {0, 0, 0, 0};
        if (BuildSurfaceView(*context, *t, nullptr, clip, nullptr, targetView) &&
            targetView.format.channels == 1 &&
            BrushPattern(*context, *brush, targetView.view, patternView, pixels)) {
            grey.iSolidColor = pixels[0] * 0x010101u;
            grey.pvRbrush = nullptr;
            grey.flColorType = brush->flColorType;
            stroking = &grey;
        }
    }
    return EngStrokePath(t, path, clip, transform, stroking, pptlBrushOrg, lineAttributes, mix);
}

BOOL QVDrvStrokeAndFillPath(QVContext *context, SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                            XFORMOBJ *transform, BRUSHOBJ *strokeBrush, LINEATTRS *lineAttributes,
                            BRUSHOBJ *fillBrush, POINTL *pptlBrushOrg, MIX mixFill,
                            FLONG flOptions) {
    if (!context)
        return FALSE;
    return EngStrokeAndFillPath(engine::ResolveSurface(*context, target), path, clip, transform,
                                strokeBrush, lineAttributes, fillBrush, pptlBrushOrg, mixFill,
                                flOptions);
}

}  // extern "C"
