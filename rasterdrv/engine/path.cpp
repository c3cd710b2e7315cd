// Path fills and strokes: handed to GDI's fall-backs on the resolved surface. GDI scan-converts
// them and, since the band hooks HOOK_PAINT, gives the fills of paths and wide lines back to
// QVDrvPaint. Cosmetic lines GDI writes itself with the brush colour as the pixel value, so on
// the grey band a solid colour is turned into its grey first, the outline of a stroked and
// filled path too.
#include "brush.h"

namespace engine {
namespace {

// The brush GDI strokes with. GDI writes a cosmetic line's pixels itself, with the brush colour
// as the pixel value, so on the grey band a solid colour becomes its grey first (in `grey`);
// wide lines come back through the hooked paint with the caller's brush.
BRUSHOBJ *StrokingBrush(QVContext &context, SURFOBJ &target, CLIPOBJ *clip, BRUSHOBJ *brush,
                        LINEATTRS *lineAttributes, BRUSHOBJ &grey) {
    bool cosmetic = lineAttributes && !(lineAttributes->fl & LA_GEOMETRIC);
    if (IsPicture(&target) || !cosmetic || brush->iSolidColor == 0xFFFFFFFF ||
        context.surfaceKind != QV_SURFACE_GREY8)
        return brush;
    ViewStorage targetView, patternView;
    BYTE pixels[4] = {0, 0, 0, 0};
    if (!BuildSurfaceView(context, target, nullptr, clip, nullptr, targetView) ||
        targetView.format.channels != 1 ||
        !BrushPattern(context, *brush, targetView.view, patternView, pixels))
        return brush;
    grey.iSolidColor = pixels[0] * 0x010101u;
    grey.pvRbrush = nullptr;
    grey.flColorType = brush->flColorType;
    return &grey;
}

}  // namespace
}  // namespace engine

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
    return EngStrokePath(t, path, clip, transform,
                         StrokingBrush(*context, *t, clip, brush, lineAttributes, grey),
                         pptlBrushOrg, lineAttributes, mix);
}

BOOL QVDrvStrokeAndFillPath(QVContext *context, SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                            XFORMOBJ *transform, BRUSHOBJ *strokeBrush, LINEATTRS *lineAttributes,
                            BRUSHOBJ *fillBrush, POINTL *pptlBrushOrg, MIX mixFill,
                            FLONG flOptions) {
    using namespace engine;
    if (!context)
        return FALSE;
    SURFOBJ *t = ResolveSurface(*context, target);
    BRUSHOBJ grey{};
    if (t && strokeBrush)
        strokeBrush = StrokingBrush(*context, *t, clip, strokeBrush, lineAttributes, grey);
    return EngStrokeAndFillPath(t, path, clip, transform, strokeBrush, lineAttributes, fillBrush,
                                pptlBrushOrg, mixFill, flOptions);
}

}  // extern "C"
