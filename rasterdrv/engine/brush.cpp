// Brush realisation: pattern brushes turned into ready planes for both band kinds and a mask,
// small 8 x 8 patterns first enlarged by the context's stretch brush rate; and the patterns
// drawing calls take from brushes.
#include "brush.h"

#include <cstring>

#include "convert.h"

namespace engine {
namespace {

// Every part header sits right behind the previous plane, so plane sizes are rounded to what a
// BrushPart needs to be addressed in place.
constexpr SIZE_T kPartAlignment = alignof(BrushPart);

// Rounds up to the next multiple: with an alignment of 8, 36 bytes become 40 and 40 stay 40.
SIZE_T Aligned(SIZE_T bytes) {
    return (bytes + kPartAlignment - 1) / kPartAlignment * kPartAlignment;
}

struct PlaneGeometry {
    SIZE_T colourStride, greyStride, maskStride;
};

// Strides are whole bytes per row padded to four. A width of 10 needs 30, 10 and 2 bytes, which
// gives strides of 32, 12 and 4. Allocation, layout and the walk in BrushMask all rely on these
// same figures.
PlaneGeometry Geometry(LONG width) {
    SIZE_T w = static_cast<SIZE_T>(width);
    return {(w * 3 + 3) / 4 * 4, (w + 3) / 4 * 4, ((w + 7) / 8 + 3) / 4 * 4};
}

// The parts of a realised brush block, in order.
struct BrushLayout {
    // These point into the brush's block and own nothing.
    BrushPart *colour, *grey, *mask;
};

// Computes addresses only and reads nothing from the block, so it also works on memory that has
// just been allocated. Each part is a header followed by its padded plane; the order and sizes
// must agree with RealizedBrushBytes and BrushMask.
BrushLayout Layout(BYTE *block, LONG width, LONG height) {
    PlaneGeometry g = Geometry(width);
    SIZE_T h = static_cast<SIZE_T>(height);
    BrushLayout layout;
    layout.colour = reinterpret_cast<BrushPart *>(block);
    BYTE *next = block + sizeof(BrushPart) + Aligned(g.colourStride * h);
    layout.grey = reinterpret_cast<BrushPart *>(next);
    next += sizeof(BrushPart) + Aligned(g.greyStride * h);
    layout.mask = reinterpret_cast<BrushPart *>(next);
    return layout;
}

// The part is tied to its own address: the view points at the part's own format, and scan0 at the
// byte just after the header. A plain copy would still point at the original, so a header is set
// up where it will live.
void SetUpPart(BrushPart &part, LONG width, LONG height, SIZE_T stride, BYTE bits, BYTE channels,
               BYTE colourMode) {
    part = BrushPart{};
    part.format = {1, bits, channels, static_cast<BYTE>(bits == 1 ? 0 : 1), colourMode, nullptr};
    part.view.surfaceType = kSurfaceBrushPlane;
    part.view.pixelClass = kPixelDirect;
    part.view.layout = BMF_TOPDOWN;
    part.view.format = &part.format;
    part.view.scan0 = reinterpret_cast<BYTE *>(&part + 1);
    part.view.width = width;
    part.view.height = height;
    part.view.stride = static_cast<LONG>(stride);
}

// A bitmap the realisation makes for itself, released on every way out.
struct TemporaryBitmap {
    HSURF handle = nullptr;
    SURFOBJ *surface = nullptr;
    // The surface is unlocked before it is deleted. Either member may still be null when an early
    // return ends the scaling halfway.
    ~TemporaryBitmap() {
        if (surface)
            EngUnlockSurface(surface);
        if (handle)
            EngDeleteSurface(handle);
    }
};

// Enlarges an 8 x 8 pattern by the stretch brush rate into `scaled`; false when it cannot.
bool ScalePattern(const QVContext &context, SURFOBJ &pattern, XLATEOBJ &xlate,
                  TemporaryBitmap &scaled) {
    // The rate is a percentage: 150 gives a side of 12, while 10 gives 0 and is raised to 1. The
    // product is formed in 64 bits so that a large rate cannot wrap before the limit is tested.
    ULONGLONG side = 8ull * static_cast<ULONG>(context.stretchBrushRate) / 100;
    if (side == 0)
        side = 1;
    if (side > kLargestBrushSide)
        return false;
    LONG size = static_cast<LONG>(side);
    scaled.handle = EngCreateBitmap({size, size}, 0, pattern.iBitmapFormat, BMF_TOPDOWN, nullptr);
    // No hooks are requested, so GDI draws on this bitmap itself instead of calling back into the
    // driver.
    if (!scaled.handle || !EngAssociateSurface(scaled.handle, context.hdev, 0))
        return false;
    scaled.surface = EngLockSurface(scaled.handle);
    if (!scaled.surface)
        return false;
    CLIPOBJ *clip = EngCreateClip();
    if (!clip)
        return false;
    clip->rclBounds = {0, 0, size, size};
    clip->iDComplexity = DC_TRIVIAL;
    // Pixel values pass through unchanged: the scaled pattern keeps the pattern's own colours,
    // and the realisation translates it afterwards.
    ULONG blackAndWhite[2] = {0x000000, 0xFFFFFF};
    // The flags and table are changed on a copy, because the caller still needs the real
    // translation to convert the scaled pixels.
    XLATEOBJ passThrough = xlate;
    passThrough.flXlate |= XO_TRIVIAL;
    passThrough.pulXlate = blackAndWhite;
    RECTL from{0, 0, 8, 8}, to{0, 0, size, size};
    BOOL stretched = EngStretchBlt(scaled.surface, &pattern, nullptr, clip, &passThrough, nullptr,
                                   nullptr, &to, &from, nullptr, COLORONCOLOR);
    EngDeleteClip(clip);
    return stretched != FALSE;
}

// The mask plane: the mask's bits, or a 1-bit pattern's own bits. A colour pattern without a
// mask has nothing transparent, so its mask plane is all foreground.
void FillMaskPlane(const SurfaceView &plane, const ViewStorage *mask, const ViewStorage &pattern) {
    // A mask that is not 1-bit supplies no bits, and its presence also rules out the pattern's
    // own, so the plane then stays all ones.
    const SurfaceView *bits = mask && mask->format.bitsPerPixel == 1      ? &mask->view
                              : pattern.format.bitsPerPixel == 1 && !mask ? &pattern.view
                                                                          : nullptr;
    SIZE_T rowBytes = static_cast<SIZE_T>((plane.width + 7) / 8);
    for (LONG y = 0; y < plane.height; ++y) {
        BYTE *row = ViewRow(plane, y);
        // Setting the whole row first covers whatever the bits do not reach: rows below a shorter
        // mask, bytes to the right of a narrower one and the stride padding. With a plane 16 wide
        // and a mask 8 wide, the first byte is copied and the second stays 0xFF.
        std::memset(row, 0xFF, static_cast<SIZE_T>(plane.stride));
        if (bits && y < bits->height) {
            SIZE_T available = static_cast<SIZE_T>((bits->width + 7) / 8);
            // The smaller of the two row sizes is copied, so neither the source row nor the plane
            // row is overrun.
            std::memcpy(row, ViewRow(*bits, y), rowBytes < available ? rowBytes : available);
        }
    }
}

}  // namespace

// Zero means the size is refused. An 8 x 8 pattern takes 192, 64 and 32 bytes of planes, before
// any alignment padding, plus three headers.
SIZE_T RealizedBrushBytes(LONG width, LONG height) {
    if (width <= 0 || height <= 0 || width > kLargestBrushSide || height > kLargestBrushSide)
        return 0;
    PlaneGeometry g = Geometry(width);
    SIZE_T h = static_cast<SIZE_T>(height);
    return 3 * sizeof(BrushPart) + Aligned(g.colourStride * h) + Aligned(g.greyStride * h) +
           Aligned(g.maskStride * h);
}

// A null `pixels` selects the realised planes; otherwise the solid colour is written there as a
// single pixel, which needs four bytes. The result points into `storage`, and its pixels stay in
// the brush's block or in `pixels`, so these must outlive its use.
const SurfaceView *BrushPattern(const QVContext &context, const BRUSHOBJ &brushObject,
                                const SurfaceView &target, ViewStorage &storage, BYTE *pixels) {
    bool threeChannel = target.format->channels == 3;
    if (!pixels) {
        if (!brushObject.pvRbrush)
            return nullptr;
        // The colour part opens the block, so its header can be read before the layout is known
        // and supplies the size from which the other parts are found.
        const BrushPart *colour = static_cast<const BrushPart *>(brushObject.pvRbrush);
        BrushLayout layout = Layout(static_cast<BYTE *>(brushObject.pvRbrush), colour->view.width,
                                    colour->view.height);
        const BrushPart &part = threeChannel ? *layout.colour : *layout.grey;
        storage.view = part.view;
        storage.format = part.format;
        // The copied view still points at the format inside the block, so it is redirected to the
        // copy. Its scan0 is left alone, and BrushMask depends on that.
        storage.view.format = &storage.format;
        return &storage.view;
    }
    ULONG c = brushObject.iSolidColor;
    storage.view = SurfaceView{};
    storage.view.pixelClass = kPixelSolid;
    storage.view.width = storage.view.height = 1;
    storage.view.stride = 4;
    storage.view.scan0 = pixels;
    storage.view.format = &storage.format;
    std::memset(pixels, 0, 4);
    if (threeChannel) {
        storage.format = {
            1,
            24,
            3,
            1,
            static_cast<BYTE>(context.colourFlags & QV_COLOUR_RED_LOW ? kColourRgb : kColourBgr),
            nullptr};
        // Bytes go out lowest first, so 0x112233 is stored as 33, 22, 11; the colour mode chosen
        // above tells readers which end is red.
        for (int k = 0; k < 3; ++k)
            pixels[k] = static_cast<BYTE>(c >> (8 * k));
    } else {
        storage.format = {
            1,
            8,
            1,
            1,
            static_cast<BYTE>(context.colourFlags & QV_COLOUR_INDEXED ? kColourIndex : kColourGrey),
            nullptr};
        BYTE low = static_cast<BYTE>(c), middle = static_cast<BYTE>(c >> 8),
             high = static_cast<BYTE>(c >> 16);
        // GreyOf receives the red byte first in both orders, so 0x0000FF with red low becomes
        // GreyOf(255, 0, 0). With neither order flag set, the low byte is taken as it stands.
        if (context.colourFlags & QV_COLOUR_RED_LOW)
            pixels[0] = GreyOf(low, middle, high);
        else if (context.colourFlags & QV_COLOUR_BLUE_LOW)
            pixels[0] = GreyOf(high, middle, low);
        else
            pixels[0] = low;
    }
    return &storage.view;
}

// Finds the mask by walking on from the pattern's pixels, so the view must keep the scan0, width
// and height that BrushPattern gave it. The returned view lies in the brush's block, not in the
// caller's storage.
const SurfaceView *BrushMask(const SurfaceView &pattern) {
    if (pattern.pixelClass == kPixelSolid || pattern.surfaceType != kSurfaceBrushPlane)
        return nullptr;
    PlaneGeometry g = Geometry(pattern.width);
    SIZE_T h = static_cast<SIZE_T>(pattern.height);
    BYTE *next = pattern.scan0;
    // From the colour pixels, the colour plane and the grey header are skipped to reach the grey
    // pixels; a grey pattern starts there already. The mask header follows the grey plane in both
    // cases.
    if (pattern.format->channels == 3)
        next += Aligned(g.colourStride * h) + sizeof(BrushPart);
    next += Aligned(g.greyStride * h);
    return &reinterpret_cast<BrushPart *>(next)->view;
}

const SurfaceView *PatternForCall(QVContext &context, BRUSHOBJ *brushObject,
                                  const SurfaceView &target, const POINTL *brushOrigin,
                                  ViewStorage &storage, BYTE *pixels) {
    // A solid colour of 0xFFFFFFFF marks a brush that has a pattern. Solid brushes need no origin,
    // since their single pixel looks the same at any offset.
    if (brushObject->iSolidColor != 0xFFFFFFFF)
        return BrushPattern(context, *brushObject, target, storage, pixels);
    // Asking GDI for the realisation makes it call the driver's realise function, which fills in
    // pvRbrush; an existing realisation is reused.
    if (!brushObject->pvRbrush && !BRUSHOBJ_pvGetRbrush(brushObject))
        return nullptr;
    const SurfaceView *pattern = BrushPattern(context, *brushObject, target, storage, nullptr);
    if (!pattern)
        return nullptr;
    POINTL origin = brushOrigin ? *brushOrigin : POINTL{0, 0};
    // The pattern keeps its place on the page from band to band.
    storage.view.rect = {WrapSum(origin.x, context.bandOrigin.x, pattern->width),
                         WrapSum(origin.y, context.bandOrigin.y, pattern->height), 0, 0};
    return pattern;
}

}  // namespace engine

// Turns a pattern into a block holding colour, grey and mask planes, so that one realisation
// serves both kinds of band. Every check that can fail comes before the allocation, so a failed
// call leaves no half-filled block on the brush.
extern "C" BOOL QVDrvRealizeBrush(QVContext *context, BRUSHOBJ *brush, SURFOBJ *target,
                                  SURFOBJ *pattern, SURFOBJ *mask, XLATEOBJ *xlate, ULONG hatch) {
    using namespace engine;
    (void)hatch;
    if (!context || !brush)
        return FALSE;
    SURFOBJ *resolvedTarget = ResolveSurface(*context, target);
    if (!resolvedTarget || !pattern || IsPicture(resolvedTarget) || IsPicture(pattern) ||
        IsPicture(mask))
        return FALSE;
    // GDI realises a brush when a drawing call first asks for it, after that call has chosen
    // its source translation in the context; the pattern's own translation lives here.
    XLATEOBJ patternIdentity;
    XLATEOBJ *chosen = ChooseTranslation(patternIdentity, pattern, xlate);
    if (!chosen)
        return FALSE;
    // The caller's pattern and mask are checked before anything reads them, the scaling too.
    ViewStorage patternView, maskView;
    if (!BuildSurfaceView(*context, *pattern, chosen, nullptr, nullptr, patternView) ||
        (mask && !BuildSurfaceView(*context, *mask, nullptr, nullptr, nullptr, maskView)))
        return FALSE;
    // Declared outside the scaling branch because patternView may describe its pixels, which must
    // stay locked until the last row has been converted.
    TemporaryBitmap scaled;
    bool scalable = pattern->sizlBitmap.cx == 8 && pattern->sizlBitmap.cy == 8 &&
                    (pattern->iBitmapFormat == BMF_1BPP || pattern->iBitmapFormat == BMF_24BPP);
    if (context->stretchBrushRate != 100 && scalable) {
        if (!ScalePattern(*context, *pattern, *chosen, scaled) ||
            !BuildSurfaceView(*context, *scaled.surface, chosen, nullptr, nullptr, patternView))
            return FALSE;
        mask = nullptr;  // the mask plane now comes from the scaled pattern
    }
    LONG width = patternView.view.width, height = patternView.view.height;
    SIZE_T bytes = RealizedBrushBytes(width, height);
    // The allocation call takes a 32-bit size, so a larger total would be cut short.
    if (bytes == 0 || bytes > 0xFFFFFFFF || !patternView.view.scan0)
        return FALSE;

    // These two local headers serve only to choose converters before anything is allocated; no
    // pixels lie behind them, so their scan0 must not be used.
    BrushPart colourPart, greyPart;
    PlaneGeometry g = Geometry(width);
    SetUpPart(colourPart, width, height, g.colourStride, 24, 3,
              context->colourFlags == QV_COLOUR_RED_LOW ? kColourRgb : kColourBgr);
    SetUpPart(greyPart, width, height, g.greyStride, 8, 1,
              context->colourFlags == QV_COLOUR_INDEXED ? kColourIndex : kColourGrey);
    const PixelConverter *toColour = ChooseConverter(colourPart.view, patternView.view);
    const PixelConverter *toGrey = ChooseConverter(greyPart.view, patternView.view);
    if (!toColour || !toGrey)
        return FALSE;

    // The block belongs to GDI, which frees it along with the brush.
    BYTE *block = static_cast<BYTE *>(BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(bytes)));
    if (!block)
        return FALSE;
    brush->pvRbrush = block;
    BrushLayout layout = Layout(block, width, height);
    SetUpPart(*layout.colour, width, height, g.colourStride, 24, 3, colourPart.format.colourMode);
    SetUpPart(*layout.grey, width, height, g.greyStride, 8, 1, greyPart.format.colourMode);
    SetUpPart(*layout.mask, width, height, g.maskStride, 1, 0, kColourMask);

    // Each converter keeps its own state, because both work through the same source row in turn.
    ConverterState colourState, greyState;
    toColour->prepare(colourState, chosen);
    toGrey->prepare(greyState, chosen);
    for (LONG y = 0; y < height; ++y) {
        const BYTE *row = ViewRow(patternView.view, y);
        toColour->row(ViewRow(layout.colour->view, y), row, 0, width, colourState);
        toGrey->row(ViewRow(layout.grey->view, y), row, 0, width, greyState);
    }
    FillMaskPlane(layout.mask->view, mask ? &maskView : nullptr, patternView);
    return TRUE;
}
