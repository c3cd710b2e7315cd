// What the path fills, strokes and text of the DDI fall-backs share: paths flattened into
// polygons, polygons scan-converted into pixel spans, spans gathered into a clip region, and that
// region painted with a brush through the surface's hooked DrvPaint or EngPaint.
#pragma once

#include <algorithm>
#include <vector>

#include "ddi/objects.h"

namespace platform::ddi {

// ---- Flattened paths
// A figure of a flattened path: `count` points from `first`, lines between them.
struct FlatFigure {
    size_t first;
    size_t count;
    bool closed;
    bool resetStyle;  // a styled line starts its style again here
};
struct FlatPath {
    std::vector<POINTFIX> points;
    std::vector<FlatFigure> figures;
};

// Appends the lines of a Bezier curve after p0 (p0 itself is not appended): within a quarter
// pixel of the curve.
void FlattenBezierInto(POINTFIX p0, POINTFIX p1, POINTFIX p2, POINTFIX p3,
                       std::vector<POINTFIX> &out);
// Any PATHOBJ, read through its enumeration. False for a null path.
bool FlattenPath(PATHOBJ *path, FlatPath &flat);

// ---- Pixel spans and regions
// Pixels x0 <= x < x1 of row y.
struct Span {
    LONG y, x0, x1;
};

// Gathers spans and turns them into the disjoint rectangles of a clip region, in bands from
// the top, rows with the same spans joined. Spans may overlap and come in any order; each pixel
// ends up in the region once. Spans that come row by row, left to right (as a scan converter
// gives them), go straight into the rectangles; the first one out of that order sends all of
// them through a sort instead.
class RegionBuilder {
  public:
    void Add(LONG y, LONG x0, LONG x1) {
        if (x0 >= x1)
            return;
        if (inOrder_) {
            if (!rectangles_.empty() && y == rowY_) {
                RECTL &last = rectangles_.back();
                if (x0 > last.right) {
                    rectangles_.push_back({x0, y, x1, y + 1});
                    return;
                }
                if (x0 >= last.left) {  // overlapping or touching: one span
                    last.right = std::max(last.right, x1);
                    return;
                }
            } else if (rectangles_.empty() || y > rowY_) {
                StartRow(y);
                rectangles_.push_back({x0, y, x1, y + 1});
                return;
            }
            LeaveOrder();
        }
        spans_.push_back({y, x0, x1});
    }
    void Reserve(size_t rectangles) { rectangles_.reserve(rectangles); }
    bool Empty() const { return rectangles_.empty() && spans_.empty(); }
    // The region as rectangles; the builder is empty afterwards.
    std::vector<RECTL> Finish();

  private:
    // Ends the current row: joined to the band above when it has the same spans right below it.
    void EndRow() {
        if (rowStart_ != bandStart_ && !rectangles_.empty())
            JoinRow();
    }
    void JoinRow();
    void StartRow(LONG y) {
        EndRow();
        rowY_ = y;
        rowStart_ = rectangles_.size();
    }
    // Turns the rectangles made so far back into spans, for the sort.
    void LeaveOrder();

    std::vector<RECTL> rectangles_;
    size_t bandStart_ = 0, rowStart_ = 0;  // the last band's and the current row's rectangles
    LONG rowY_ = 0;
    bool inOrder_ = true;
    std::vector<Span> spans_;  // spans that came out of order
};

// ---- Scan conversion
enum class FillRule { kAlternate, kWinding };

// Polygon edges in 28.4 fixed point. A pixel is inside when its centre is: for the alternate
// rule when an odd number of edges cross the row to the left of the centre (an edge through the
// centre counts as left of it; an edge touching the row's sample line only at its lower end
// does not cross it), for the winding rule when the crossings' directions do not sum to 0.
class EdgeList {
  public:
    // Adds the closed polygon through the points (the last point joins the first).
    void AddPolygon(const POINTFIX *points, size_t count);
    void AddEdge(POINTFIX from, POINTFIX to);
    bool Empty() const { return edges_.empty(); }
    // The inside pixels within `bounds`, row by row.
    void Fill(FillRule rule, const RECTL &bounds, RegionBuilder &region) const;

  private:
    struct Edge {
        FIX top, bottom;  // sample lines top <= y < bottom
        FIX xTop, xBottom;
        int direction;  // +1 downwards, -1 upwards
    };
    std::vector<Edge> edges_;
};

// The pixels a stroke with these line attributes sets within `bounds`; a geometric line's pen
// drawn through the world-to-device matrix.
std::vector<RECTL> StrokeRegion(PATHOBJ *path, const LINEATTRS &line, const XFORML &toDevice,
                                const RECTL &bounds);

// The matrix of a transform made by PlatformCreateTransform; the identity for any other.
XFORML TransformMatrix(XFORMOBJ *transform);

// ---- Painting a region
// The surface's bounds cut to the caller's clip bounds: the only pixels a fall-back may touch.
// False when nothing is left.
bool DrawableBounds(const SURFOBJ &target, CLIPOBJ *clip, RECTL &bounds);

// Who paints a region: the DrvPaint of the surface's device when the surface hooks HOOK_PAINT
// (fills of areas, as GDI hands them to a driver), or always EngPaint (the pixels GDI writes
// itself, such as cosmetic lines, whose brush colour is the pixel value).
enum class Painter { kHookedDriver, kEngine };

// Paints the region (already within DrawableBounds) cut to the caller's clip with the brush.
// TRUE for an empty region; otherwise the painter's result.
BOOL PaintRegion(SURFOBJ *target, std::vector<RECTL> &&region, CLIPOBJ *clip, BRUSHOBJ *brush,
                 POINTL *brushOrigin, MIX mix, Painter painter = Painter::kHookedDriver);

// Makes a clip made by EngCreateClip the given disjoint rectangles (in any order) without
// normalising them again.
bool SetClipRectangles(CLIPOBJ *clip, std::vector<RECTL> &&rectangles);

// What PlatformRegisterDevice recorded for a device; false for an unknown one.
bool FindDevice(HDEV hdev, DHPDEV *pdev, PFN_PlatformDrvPaint *paint);

}  // namespace platform::ddi
