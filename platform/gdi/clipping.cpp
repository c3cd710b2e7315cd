// Region objects and the clip region of a device context.
#include <algorithm>

#include "gdi/objects.h"
#include "gdi/region.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// Regions scan-converted from outlines stay within what a page can use, and their corners
// within the 28.4 fixed point the scan conversion works in.
constexpr LONG kLargestRegionCoordinate = (1 << 27) - 1;
// Bounds the height of polygon and ellipse regions, in rows; plain rectangles are not held to it.
constexpr LONG kTallestOutlineRegion = 65536;
constexpr INT kMostPolygonPoints = 1 << 20;

// The limit leaves room for four fraction bits: (2^27 - 1) * 16 is 2^31 - 16, which still fits a
// signed 32-bit number.
bool WithinReach(LONG value) {
    return value >= -kLargestRegionCoordinate && value <= kLargestRegionCoordinate;
}

// Accepts corners in either order, so (10, 20, 0, 5) becomes (0, 5, 10, 20).
RECTL Ordered(LONG left, LONG top, LONG right, LONG bottom) {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right),
            std::max(top, bottom)};
}

// Takes over the rectangles and fills in the type and payload before Enter makes the object
// reachable through a handle.
HRGN EnterRegion(RegionRects &&rects) {
    ObjectRef object = std::make_shared<GdiObject>();
    object->type = OBJ_REGION;
    object->payload = RegionSpec{std::move(rects)};
    return static_cast<HRGN>(Enter(std::move(object)));
}

// Null for an unknown handle or an object of another kind. Otherwise the pointer is to the stored
// region itself, which is how CombineRgn changes its target in place.
RegionSpec *FindRegion(HRGN handle) {
    ObjectRef object = Find(handle);
    return object ? std::get_if<RegionSpec>(&object->payload) : nullptr;
}

HRGN Refuse() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// What the device context draws on: its bitmap, or the printer's printable area.
RECTL Surface(DeviceContext &dc) {
    // Negative capabilities count as zero, so the rectangle is never reversed.
    return {0, 0, std::max(0, dc.backend->DeviceCaps(HORZRES)),
            std::max(0, dc.backend->DeviceCaps(VERTRES))};
}

// The clip of a device context as a region: without one, its whole surface.
RegionRects ClipOf(DeviceContext &dc) {
    // The clip has three forms: none, a list of rectangles in clipRegion, or the single rectangle
    // in `clip`. The order of the tests matters, as `clip` holds only the bounds when clipRegion
    // is set and may be stale when `clipped` is false.
    if (!dc.state.clipped)
        return RectRegion(Surface(dc));
    if (dc.state.clipRegion)
        return *dc.state.clipRegion;
    return RectRegion(dc.state.clip);
}

// Replaces the clip. An empty region still sets `clipped`, so it hides everything instead of
// counting as no clip.
INT SetClip(DeviceContext &dc, RegionRects &&region) {
    DcState &state = dc.state;
    state.clipped = true;
    state.clip = RegionBounds(region);
    // The bounds and the kind must be read before the region is moved from. The list is kept only
    // for a complex region; for the others the bounds say it all.
    const INT kind = RegionKind(region);
    state.clipRegion =
        kind == COMPLEXREGION ? std::make_shared<const RegionRects>(std::move(region)) : nullptr;
    return kind;
}

// Combines the clip with a region as ExtSelectClipRgn's modes do.
INT CombineClip(HDC dc, const RegionRects *region, INT mode) {
    std::shared_ptr<DeviceContext> context = FindDc(dc);
    // The range test relies on the RGN_ modes being consecutive, from RGN_AND at 1 to RGN_COPY at
    // 5. A missing region has a meaning only for RGN_COPY, where it removes the clip.
    if (!context || mode < RGN_AND || mode > RGN_COPY || (!region && mode != RGN_COPY))
        return ERROR;
    if (!region) {
        context->state.clipped = false;
        context->state.clipRegion.reset();
        return SIMPLEREGION;
    }
    if (mode == RGN_COPY)
        return SetClip(*context, RegionRects(*region));
    // With no clip set, the combination starts from the whole surface. Excluding (0, 0, 10, 10)
    // from an unclipped 100 by 100 surface leaves an L shape, stored as a complex region with
    // bounds (0, 0, 100, 100).
    return SetClip(*context, CombineRegions(ClipOf(*context), *region, mode));
}

// Takes logical coordinates and maps them with the context's current mapping; the clip itself is
// kept in device pixels, so later mapping changes do not move it.
INT CombineClipWithRect(HDC dc, INT left, INT top, INT right, INT bottom, INT mode) {
    std::shared_ptr<DeviceContext> context = FindDc(dc);
    if (!context)
        return ERROR;
    const RegionRects rect =
        RectRegion(ToDevice(context->state.mapping, RECTL{left, top, right, bottom}));
    return CombineClip(dc, &rect, mode);
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PLATFORM_API HRGN CreateRectRgn(INT left, INT top, INT right, INT bottom) {
    return EnterRegion(RectRegion(Ordered(left, top, right, bottom)));
}

PLATFORM_API HRGN CreateRectRgnIndirect(const RECT *rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : Refuse();
}

PLATFORM_API HRGN CreatePolygonRgn(const POINT *points, INT count, INT fillMode) {
    if (!points || count < 0 || count > kMostPolygonPoints ||
        (fillMode != ALTERNATE && fillMode != WINDING))
        return Refuse();
    LONG top = 0, bottom = 0;
    for (INT i = 0; i < count; ++i) {
        const POINT &p = points[i];
        if (!WithinReach(p.x) || !WithinReach(p.y))
            return Refuse();
        // The first point sets both extremes; starting from zero would stretch a polygon spanning
        // y 100 to 200 up to y 0.
        top = i ? std::min(top, p.y) : p.y;
        bottom = i ? std::max(bottom, p.y) : p.y;
    }
    // Every y has passed WithinReach, so the difference is at most 2^28 - 2 and cannot overflow.
    if (bottom - top > kTallestOutlineRegion)
        return Refuse();
    // Fewer than three points enclose nothing: an empty region, as GDI gives.
    return EnterRegion(count < 3 ? RegionRects{}
                                 : PolygonRegion(points, static_cast<size_t>(count), fillMode));
}

PLATFORM_API HRGN CreateEllipticRgn(INT left, INT top, INT right, INT bottom) {
    const RECTL box = Ordered(left, top, right, bottom);
    // The reach tests come first and stop the evaluation, so the height is subtracted only for
    // coordinates where it cannot overflow.
    if (!WithinReach(box.left) || !WithinReach(box.top) || !WithinReach(box.right) ||
        !WithinReach(box.bottom) || box.bottom - box.top > kTallestOutlineRegion)
        return Refuse();
    return EnterRegion(EllipseRegion(box));
}

PLATFORM_API INT CombineRgn(HRGN target, HRGN first, HRGN second, INT mode) {
    RegionSpec *to = FindRegion(target), *a = FindRegion(first);
    // RGN_COPY ignores the second handle; standing in the first for it lets the null test below
    // serve every mode.
    RegionSpec *b = mode == RGN_COPY ? a : FindRegion(second);
    if (!to || !a || !b || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    // The combined list is complete before it is assigned, so the target may also be one of the
    // sources.
    to->rects = mode == RGN_COPY ? a->rects : CombineRegions(a->rects, b->rects, mode);
    return RegionKind(to->rects);
}

PLATFORM_API INT GetRgnBox(HRGN region, LPRECT box) {
    RegionSpec *spec = FindRegion(region);
    if (!spec || !box)
        return ERROR;
    *box = RegionBounds(spec->rects);
    return RegionKind(spec->rects);
}

// A handle that is not a region gives FALSE, the same answer as a point outside.
PLATFORM_API BOOL PtInRegion(HRGN region, INT x, INT y) {
    RegionSpec *spec = FindRegion(region);
    return spec && RegionHolds(spec->rects, x, y) ? TRUE : FALSE;
}

PLATFORM_API BOOL RectInRegion(HRGN region, const RECT *rect) {
    RegionSpec *spec = FindRegion(region);
    if (!spec || !rect)
        return FALSE;
    const RECTL box = Ordered(rect->left, rect->top, rect->right, rect->bottom);
    // True when any part of the rectangle overlaps the region; it need not lie wholly inside.
    return RegionWithin(spec->rects, box).empty() ? FALSE : TRUE;
}

PLATFORM_API BOOL EqualRgn(HRGN first, HRGN second) {
    RegionSpec *a = FindRegion(first), *b = FindRegion(second);
    if (!a || !b)
        return FALSE;
    // Compares the lists rectangle by rectangle, in order, so it depends on equal areas being
    // divided the same way. Lists of different lengths are unequal, and two empty regions are
    // equal.
    return std::equal(a->rects.begin(), a->rects.end(), b->rects.begin(), b->rects.end(),
                      [](const RECTL &x, const RECTL &y) {
                          return x.left == y.left && x.top == y.top && x.right == y.right &&
                                 x.bottom == y.bottom;
                      })
               ? TRUE
               : FALSE;
}

PLATFORM_API INT SelectClipRgn(HDC dc, HRGN region) {
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

// The region's coordinates are used as device pixels, without the mapping that the rectangle calls
// below apply. A null handle removes the clip under RGN_COPY and is an error in other modes, while
// an unknown handle leaves the clip as it was.
PLATFORM_API INT ExtSelectClipRgn(HDC dc, HRGN region, INT mode) {
    if (!region)
        return CombineClip(dc, nullptr, mode);
    RegionSpec *spec = FindRegion(region);
    return spec ? CombineClip(dc, &spec->rects, mode) : ERROR;
}

PLATFORM_API INT IntersectClipRect(HDC dc, INT left, INT top, INT right, INT bottom) {
    return CombineClipWithRect(dc, left, top, right, bottom, RGN_AND);
}

// RGN_DIFF keeps the current clip minus the rectangle, which can leave a complex clip even where
// there was none before.
PLATFORM_API INT ExcludeClipRect(HDC dc, INT left, INT top, INT right, INT bottom) {
    return CombineClipWithRect(dc, left, top, right, bottom, RGN_DIFF);
}

PLATFORM_API INT GetClipBox(HDC dc, LPRECT box) {
    std::shared_ptr<DeviceContext> context = FindDc(dc);
    if (!context || !box)
        return ERROR;
    // A clip may reach beyond the surface, so it is cut to it first. The returned kind describes
    // this visible part: a complex clip with just one rectangle on the surface reports
    // SIMPLEREGION.
    const RegionRects visible = RegionWithin(ClipOf(*context), Surface(*context));
    const RECTL bounds = RegionBounds(visible);
    const POINTL a = ToLogical(context->state.mapping, bounds.left, bounds.top);
    // Opposite corners are converted separately and then put in order, since a mapping with y
    // upwards swaps top and bottom: device rows 0 to 200 may come back as 0 and -200.
    const POINTL b = ToLogical(context->state.mapping, bounds.right, bounds.bottom);
    *box = Ordered(a.x, a.y, b.x, b.y);
    return RegionKind(visible);
}

}  // extern "C"
