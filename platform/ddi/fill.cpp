// Path fills: EngFillPath and EngStrokeAndFillPath. A path is flattened into polygons and
// scan-converted with GDI's sample rule, a pixel inside when its centre is, under the alternate
// or the winding rule; the inside pixels become a clip region that the brush paints.
//
// Crossings are worked out exactly in integers: an edge's crossing of a row's sample line is a
// quotient and remainder stepped from row to row, so no pixel depends on rounding, however far
// the coordinates reach within 28.4 fixed point.
#include <algorithm>

#include "ddi/geometry.h"

namespace platform::ddi {
namespace {

LONGLONG FloorDivide(LONGLONG a, LONGLONG b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
LONGLONG CeilDivide(LONGLONG a, LONGLONG b) {  // b > 0
    return -FloorDivide(-a, b);
}
__int128 FloorDivideWide(__int128 a, __int128 b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The first pixel column whose centre lies at or right of a crossing threshold (28.4).
LONGLONG FirstColumnFrom(LONGLONG threshold) {
    return CeilDivide(threshold - 8, 16);
}

// The rows whose sample line (the pixel centres, 16 y + 8) lies in top <= line < bottom.
LONGLONG FirstRow(FIX top) {
    return CeilDivide(static_cast<LONGLONG>(top) - 8, 16);
}

// An edge while the rows cross it: its crossing is xq + xr / dy, stepped by 16 dx / dy a row;
// a pixel centre at or right of `threshold` is right of the crossing.
struct ActiveEdge {
    LONGLONG xq, xr, dy, stepQ, stepR;
    LONGLONG lastRow;  // exclusive
    LONGLONG threshold;
    int direction;
};

// The active edges by crossing. From row to row they keep nearly their order, so an insertion
// sort costs little; when edges cross each other a lot, a full sort takes over.
void SortByCrossing(std::vector<ActiveEdge> &active) {
    size_t moves = 0, budget = 8 * active.size() + 64;
    for (size_t i = 1; i < active.size(); ++i)
        for (size_t j = i; j > 0 && active[j - 1].threshold > active[j].threshold; --j) {
            std::swap(active[j - 1], active[j]);
            if (++moves > budget) {
                std::sort(active.begin(), active.end(),
                          [](const ActiveEdge &a, const ActiveEdge &b) {
                              return a.threshold < b.threshold;
                          });
                return;
            }
        }
}

}  // namespace

void EdgeList::AddEdge(POINTFIX from, POINTFIX to) {
    if (from.y == to.y)
        return;  // a horizontal edge crosses no sample line
    if (from.y < to.y)
        edges_.push_back({from.y, to.y, from.x, to.x, 1});
    else
        edges_.push_back({to.y, from.y, to.x, from.x, -1});
}

void EdgeList::AddPolygon(const POINTFIX *points, size_t count) {
    if (count < 2)
        return;
    for (size_t i = 0; i + 1 < count; ++i)
        AddEdge(points[i], points[i + 1]);
    AddEdge(points[count - 1], points[0]);
}

void EdgeList::Fill(FillRule rule, const RECTL &bounds, RegionBuilder &region) const {
    struct Pending {
        LONGLONG firstRow, lastRow;
        const Edge *edge;
    };
    std::vector<Pending> pending;
    pending.reserve(edges_.size());
    for (const Edge &edge : edges_) {
        LONGLONG first = std::max<LONGLONG>(FirstRow(edge.top), bounds.top);
        LONGLONG last = std::min<LONGLONG>(FirstRow(edge.bottom), bounds.bottom);
        if (first < last)
            pending.push_back({first, last, &edge});
    }
    if (pending.empty())
        return;
    std::sort(pending.begin(), pending.end(),
              [](const Pending &a, const Pending &b) { return a.firstRow < b.firstRow; });
    LONGLONG lastRow = 0;
    for (const Pending &p : pending)
        lastRow = std::max(lastRow, p.lastRow);
    std::vector<ActiveEdge> active;
    size_t nextPending = 0;
    for (LONGLONG y = pending[0].firstRow; y < lastRow; ++y) {
        for (; nextPending < pending.size() && pending[nextPending].firstRow == y; ++nextPending) {
            const Edge &e = *pending[nextPending].edge;
            LONGLONG dy = static_cast<LONGLONG>(e.bottom) - e.top;
            LONGLONG dx = static_cast<LONGLONG>(e.xBottom) - e.xTop;
            __int128 numerator = static_cast<__int128>(16 * y + 8 - e.top) * dx;
            __int128 q = FloorDivideWide(numerator, dy);
            ActiveEdge a;
            a.xq = e.xTop + static_cast<LONGLONG>(q);
            a.xr = static_cast<LONGLONG>(numerator - q * dy);
            a.dy = dy;
            a.stepQ = FloorDivide(16 * dx, dy);
            a.stepR = 16 * dx - a.stepQ * dy;
            a.lastRow = pending[nextPending].lastRow;
            a.direction = e.direction;
            active.push_back(a);
        }
        if (active.empty()) {
            if (nextPending == pending.size())
                break;
            y = pending[nextPending].firstRow - 1;  // skip rows no edge crosses
            continue;
        }
        for (ActiveEdge &a : active)
            a.threshold = a.xq + (a.xr > 0 ? 1 : 0);
        SortByCrossing(active);
        int winding = 0;
        for (size_t i = 0; i + 1 < active.size(); ++i) {
            winding += rule == FillRule::kWinding ? active[i].direction : 1;
            bool inside = rule == FillRule::kWinding ? winding != 0 : (winding & 1) != 0;
            if (!inside)
                continue;
            LONGLONG x0 = std::max<LONGLONG>(FirstColumnFrom(active[i].threshold), bounds.left);
            LONGLONG x1 =
                std::min<LONGLONG>(FirstColumnFrom(active[i + 1].threshold), bounds.right);
            if (x0 < x1)
                region.Add(static_cast<LONG>(y), static_cast<LONG>(x0), static_cast<LONG>(x1));
        }
        // Step to the next row; edges that end here leave, the others keep their order.
        size_t kept = 0;
        for (ActiveEdge &a : active) {
            if (y + 1 >= a.lastRow)
                continue;
            a.xq += a.stepQ;
            a.xr += a.stepR;
            if (a.xr >= a.dy) {
                a.xq += 1;
                a.xr -= a.dy;
            }
            active[kept++] = a;
        }
        active.resize(kept);
    }
}

namespace {

// The inside pixels of a path's figures, each figure closed, within the drawable bounds.
std::vector<RECTL> FillRegion(PATHOBJ *path, FillRule rule, const RECTL &bounds) {
    FlatPath flat;
    FlattenPath(path, flat);
    EdgeList edges;
    for (const FlatFigure &figure : flat.figures)
        edges.AddPolygon(flat.points.data() + figure.first, figure.count);
    RegionBuilder region;
    edges.Fill(rule, bounds, region);
    return region.Finish();
}

}  // namespace
}  // namespace platform::ddi

extern "C" {

PLATFORM_API BOOL EngFillPath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, BRUSHOBJ *brush,
                              POINTL *brushOrigin, MIX mix, FLONG options) {
    using namespace platform::ddi;
    if (!target || !path || !brush)
        return FALSE;
    RECTL bounds;
    if (!DrawableBounds(*target, clip, bounds))
        return TRUE;
    FillRule rule = (options & FP_WINDINGMODE) ? FillRule::kWinding : FillRule::kAlternate;
    return PaintRegion(target, FillRegion(path, rule, bounds), clip, brush, brushOrigin, mix);
}

// The fill first, then the outline over it, as GDI draws a filled and stroked figure.
PLATFORM_API BOOL EngStrokeAndFillPath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip,
                                       XFORMOBJ *transform, BRUSHOBJ *strokeBrush,
                                       LINEATTRS *lineAttributes, BRUSHOBJ *fillBrush,
                                       POINTL *brushOrigin, MIX mixFill, FLONG options) {
    if (!target || !path || !strokeBrush || !fillBrush || !lineAttributes)
        return FALSE;
    BOOL filled = EngFillPath(target, path, clip, fillBrush, brushOrigin, mixFill, options);
    BOOL stroked = EngStrokePath(target, path, clip, transform, strokeBrush, brushOrigin,
                                 lineAttributes, mixFill);
    return filled && stroked ? TRUE : FALSE;
}

}  // extern "C"
