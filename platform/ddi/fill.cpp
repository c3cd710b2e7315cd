// Path fills: EngFillPath and EngStrokeAndFillPath. A path is flattened into polygons and
// scan-converted with GDI's sample rule, a pixel inside when its centre is, under the alternate
// or the winding rule; the inside pixels become a clip region that the brush paints.
//
// Crossings are worked out exactly in integers: an edge's crossing of a row's sample line is a
// quotient and remainder stepped from row to row, so no pixel depends on rounding, however far
// the coordinates reach within 28.4 fixed point.
#include <algorithm>
#include <cstdint>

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

// The rows whose sample line (the pixel centres, 16 y + 8) lies in top <= line < bottom.
LONGLONG FirstRow(FIX top) {
    return CeilDivide(static_cast<LONGLONG>(top) - 8, 16);
}

// An edge while the rows cross it: its crossing is xq + xr / dy, stepped by 16 dx / dy a row.
struct Stepper {
    LONGLONG xq, xr, dy, stepQ, stepR;
    LONGLONG lastRow;  // exclusive
    int direction;
};

// The first pixel column whose centre lies at or right of the crossing: a centre 16 c + 8 at
// or right of xq + xr / dy is right of it, so c = ceil((xq + (xr > 0) - 8) / 16), a floor by
// shifting.
LONGLONG ColumnOf(const Stepper &s) {
    return (s.xq + (s.xr > 0 ? 1 : 0) + 7) >> 4;
}

// An active edge in the row's order: its first column right of the crossing, its direction,
// and which stepper moves it on. Small, so the order is kept by moving these, not the steppers.
struct Crossing {
    LONGLONG column;
    uint32_t edge;
    int direction;
};

// From row to row the crossings keep nearly their order, so an insertion sort costs little;
// when edges cross each other a lot, a full sort takes over.
void SortByColumn(std::vector<Crossing> &active) {
    size_t moves = 0, budget = 8 * active.size() + 64;
    for (size_t i = 1; i < active.size(); ++i) {
        Crossing c = active[i];
        size_t j = i;
        for (; j > 0 && active[j - 1].column > c.column; --j) {
            active[j] = active[j - 1];
            if (++moves > budget) {
                active[j - 1] = c;  // the list is whole again before the full sort
                std::sort(active.begin(), active.end(),
                          [](const Crossing &a, const Crossing &b) { return a.column < b.column; });
                return;
            }
        }
        active[j] = c;
    }
}

// Moves an edge's crossing on to the next row's sample line. The carry is taken without a
// branch: which rows carry follows the slope and would defeat prediction.
inline void Step(Stepper &s) {
    s.xr += s.stepR;
    LONGLONG carry = s.xr >= s.dy ? 1 : 0;
    s.xq += s.stepQ + carry;
    s.xr -= s.dy & -carry;
}

// Pixels from <= x < to of row y, within the bounds.
inline void EmitSpan(LONGLONG from, LONGLONG to, LONG y, const RECTL &bounds,
                     RegionBuilder &region) {
    LONGLONG x0 = std::max<LONGLONG>(from, bounds.left);
    LONGLONG x1 = std::min<LONGLONG>(to, bounds.right);
    if (x0 < x1)
        region.Add(y, static_cast<LONG>(x0), static_cast<LONG>(x1));
}

// The spans of one row from its crossings in column order. Each run of inside intervals between
// outside ones is one span: overlapping figures, such as a wide line's pieces, give the region
// one span where they meet. Only the pixels between the columns depend on the order, so
// crossings in the same column may come in any order.
void EmitRow(FillRule rule, const std::vector<Crossing> &active, LONG y, const RECTL &bounds,
             RegionBuilder &region) {
    auto emit = [&](LONGLONG from, LONGLONG to) { EmitSpan(from, to, y, bounds, region); };
    size_t count = active.size();
    if (rule == FillRule::kAlternate) {
        for (size_t i = 0; i + 1 < count; i += 2)
            emit(active[i].column, active[i + 1].column);
        return;
    }
    int winding = 0;
    for (size_t i = 0; i + 1 < count;) {
        winding += active[i].direction;
        if (winding == 0) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        for (; end + 1 < count && winding + active[end].direction != 0; ++end)
            winding += active[end].direction;
        emit(active[i].column, active[end].column);
        i = end;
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
    if (edges_.capacity() < edges_.size() + count)  // growing as push_back does, not exactly
        edges_.reserve(std::max(edges_.size() + count, 2 * edges_.capacity()));
    for (size_t i = 0; i + 1 < count; ++i)
        AddEdge(points[i], points[i + 1]);
    AddEdge(points[count - 1], points[0]);
}

// The most edges whose working lists a thread keeps between fills.
constexpr size_t kKeptEdges = 1 << 16;

void EdgeList::Fill(FillRule rule, const RECTL &bounds, RegionBuilder &region) const {
    // The edges that cross rows within the bounds, by their first such row. An edge's stepper
    // is made when it enters and its slot reused when it leaves, so a path of millions of short
    // edges needs steppers only for the edges of one row at a time.
    struct Pending {
        LONGLONG firstRow, lastRow;
        const Edge *edge;
    };
    // The working lists are the thread's own, kept from fill to fill: a page's strokes and
    // fills are many small paths, each of which would otherwise allocate them anew.
    struct Lists {
        std::vector<Pending> pending;
        std::vector<Stepper> steppers;
        std::vector<uint32_t> freeSlots;
        std::vector<Crossing> active;
    };
    static thread_local Lists lists;
    struct Release {  // empties the lists, and gives back what an outsized path took
        Lists &l;
        ~Release() {
            if (l.pending.capacity() > kKeptEdges)
                l = Lists{};
            l.pending.clear();
            l.steppers.clear();
            l.freeSlots.clear();
            l.active.clear();
        }
    } release{lists};
    std::vector<Pending> &pending = lists.pending;
    pending.reserve(edges_.size());
    LONGLONG lastRow = 0;
    for (const Edge &e : edges_) {
        LONGLONG first = std::max<LONGLONG>(FirstRow(e.top), bounds.top);
        LONGLONG last = std::min<LONGLONG>(FirstRow(e.bottom), bounds.bottom);
        if (first >= last)
            continue;
        pending.push_back({first, last, &e});
        lastRow = std::max(lastRow, last);
    }
    if (pending.empty())
        return;
    std::sort(pending.begin(), pending.end(),
              [](const Pending &a, const Pending &b) { return a.firstRow < b.firstRow; });
    std::vector<Stepper> &steppers = lists.steppers;
    std::vector<uint32_t> &freeSlots = lists.freeSlots;
    std::vector<Crossing> &active = lists.active;
    region.Reserve(static_cast<size_t>(lastRow - pending[0].firstRow));  // a span a row, at least
    size_t next = 0;
    for (LONGLONG y = pending[0].firstRow; y < lastRow;) {
        for (; next < pending.size() && pending[next].firstRow == y; ++next) {
            // Set up exactly at the row it enters.
            const Edge &e = *pending[next].edge;
            LONGLONG dy = static_cast<LONGLONG>(e.bottom) - e.top;
            LONGLONG dx = static_cast<LONGLONG>(e.xBottom) - e.xTop;
            __int128 numerator = static_cast<__int128>(16 * y + 8 - e.top) * dx;
            __int128 q = FloorDivideWide(numerator, dy);
            Stepper s;
            s.xq = e.xTop + static_cast<LONGLONG>(q);
            s.xr = static_cast<LONGLONG>(numerator - q * dy);
            s.dy = dy;
            s.stepQ = FloorDivide(16 * dx, dy);
            s.stepR = 16 * dx - s.stepQ * dy;
            s.lastRow = pending[next].lastRow;
            s.direction = e.direction;
            uint32_t slot;
            if (freeSlots.empty()) {
                slot = static_cast<uint32_t>(steppers.size());
                steppers.push_back(s);
            } else {
                slot = freeSlots.back();
                freeSlots.pop_back();
                steppers[slot] = s;
            }
            active.push_back({ColumnOf(s), slot, s.direction});
        }
        if (active.empty()) {
            if (next == pending.size())
                break;
            y = pending[next].firstRow;  // skip rows no edge crosses
            continue;
        }
        // Until an edge enters or leaves, the same edges cross every row: only their order
        // can change.
        LONGLONG until = next < pending.size() ? pending[next].firstRow : lastRow;
        for (const Crossing &c : active)
            until = std::min(until, steppers[c.edge].lastRow);
        if (active.size() == 2) {
            // Two edges, the common case of simple figures: the span between them under
            // either rule.
            Stepper &a = steppers[active[0].edge];
            Stepper &b = steppers[active[1].edge];
            for (; y < until; ++y) {
                LONGLONG ca = ColumnOf(a), cb = ColumnOf(b);
                EmitSpan(std::min(ca, cb), std::max(ca, cb), static_cast<LONG>(y), bounds, region);
                Step(a);
                Step(b);
            }
            active[0].column = ColumnOf(a);
            active[1].column = ColumnOf(b);
        } else {
            for (; y < until; ++y) {
                SortByColumn(active);
                EmitRow(rule, active, static_cast<LONG>(y), bounds, region);
                for (Crossing &c : active) {
                    Stepper &s = steppers[c.edge];
                    Step(s);
                    c.column = ColumnOf(s);
                }
            }
        }
        // Edges that end here leave; the others keep their order.
        size_t kept = 0;
        for (const Crossing &c : active) {
            if (steppers[c.edge].lastRow > y)
                active[kept++] = c;
            else
                freeSlots.push_back(c.edge);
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
