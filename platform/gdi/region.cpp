// Region arithmetic on banded rectangles: each operation sweeps both regions band by band, joins
// the spans of a band by the operation's truth table, and joins a band to the one above when
// they meet with the same spans.
#include "gdi/region.h"

#include <algorithm>
#include <cmath>

#include "ddi/geometry.h"

namespace platform::gdi {
namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;

bool Empty(const RECTL &r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Whether a pixel inside `a` (first) and/or `b` (second) is in the result, per operation.
bool Keeps(INT mode, bool inA, bool inB) {
    switch (mode) {
        case RGN_AND:
            return inA && inB;
        case RGN_OR:
            return inA || inB;
        case RGN_XOR:
            return inA != inB;
        default:  // RGN_DIFF
            return inA && !inB;
    }
}

// The spans of the band of `region` that covers row `y`, with `at` the first rectangle whose
// band does not end above y (it only moves down).
void SpansAt(const RegionRects &region, size_t &at, LONG y, Spans &spans) {
    spans.clear();
    while (at < region.size() && region[at].bottom <= y)
        ++at;
    if (at == region.size() || region[at].top > y)
        return;
    for (size_t k = at; k < region.size() && region[k].top == region[at].top; ++k)
        spans.emplace_back(region[k].left, region[k].right);
}

void CombineSpans(const Spans &a, const Spans &b, INT mode, std::vector<LONG> &edges, Spans &out) {
    out.clear();
    edges.clear();
    for (const Spans *side : {&a, &b})
        for (const auto &span : *side)
            edges.push_back(span.first), edges.push_back(span.second);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const LONG x0 = edges[i], x1 = edges[i + 1];
        while (ia < a.size() && a[ia].second <= x0)
            ++ia;
        while (ib < b.size() && b[ib].second <= x0)
            ++ib;
        const bool inA = ia < a.size() && a[ia].first <= x0;
        const bool inB = ib < b.size() && b[ib].first <= x0;
        if (!Keeps(mode, inA, inB))
            continue;
        if (!out.empty() && out.back().second == x0)
            out.back().second = x1;
        else
            out.emplace_back(x0, x1);
    }
}

}  // namespace

RegionRects RectRegion(const RECTL &rect) {
    if (Empty(rect))
        return {};
    return {rect};
}

RegionRects CombineRegions(const RegionRects &a, const RegionRects &b, INT mode) {
    std::vector<LONG> rows;
    for (const RegionRects *side : {&a, &b})
        for (const RECTL &r : *side)
            rows.push_back(r.top), rows.push_back(r.bottom);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    RegionRects result;
    size_t ia = 0, ib = 0, bandStart = 0;
    Spans spansA, spansB, spans;
    std::vector<LONG> edges;
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        const LONG top = rows[i], bottom = rows[i + 1];
        SpansAt(a, ia, top, spansA);
        SpansAt(b, ib, top, spansB);
        CombineSpans(spansA, spansB, mode, edges, spans);
        if (spans.empty())
            continue;
        // The band above, when it ends here with the same spans, grows down instead.
        bool same = bandStart < result.size() && result.back().bottom == top &&
                    result.size() - bandStart == spans.size();
        for (size_t k = 0; same && k < spans.size(); ++k)
            same = result[bandStart + k].left == spans[k].first &&
                   result[bandStart + k].right == spans[k].second;
        if (same) {
            for (size_t k = bandStart; k < result.size(); ++k)
                result[k].bottom = bottom;
            continue;
        }
        bandStart = result.size();
        for (const auto &span : spans)
            result.push_back({span.first, top, span.second, bottom});
    }
    return result;
}

RegionRects RegionWithin(const RegionRects &region, const RECTL &rect) {
    return CombineRegions(region, RectRegion(rect), RGN_AND);
}

RegionRects PolygonRegion(const POINT *points, size_t count, INT fillMode) {
    std::vector<POINTFIX> fixed;
    RECTL box{0, 0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        fixed.push_back({points[i].x * 16, points[i].y * 16});
        box = i == 0 ? RECTL{points[i].x, points[i].y, points[i].x, points[i].y}
                     : RECTL{std::min(box.left, points[i].x), std::min(box.top, points[i].y),
                             std::max(box.right, points[i].x), std::max(box.bottom, points[i].y)};
    }
    ddi::EdgeList edges;
    edges.AddPolygon(fixed.data(), fixed.size());
    ddi::RegionBuilder rows;
    edges.Fill(fillMode == WINDING ? ddi::FillRule::kWinding : ddi::FillRule::kAlternate, box,
               rows);
    // The rows come joined but with spans that may touch: once more through the sweep.
    return CombineRegions(rows.Finish(), {}, RGN_OR);
}

RegionRects EllipseRegion(const RECTL &box) {
    RegionRects rows;
    if (Empty(box))
        return rows;
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
    for (LONG y = box.top; y < box.bottom; ++y) {
        const double dy = (y + 0.5 - cy) / ry;
        if (dy * dy >= 1)
            continue;
        const double half = rx * std::sqrt(1 - dy * dy);
        // Pixels whose centres x + 0.5 lie within [cx - half, cx + half].
        const LONG left = static_cast<LONG>(std::ceil(cx - half - 0.5));
        const LONG right = static_cast<LONG>(std::floor(cx + half - 0.5)) + 1;
        if (left < right)
            rows.push_back({left, y, right, y + 1});
    }
    return CombineRegions(rows, {}, RGN_OR);
}

RECTL RegionBounds(const RegionRects &region) {
    if (region.empty())
        return {0, 0, 0, 0};
    RECTL bounds = region.front();
    for (const RECTL &r : region)
        bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                  std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
    return bounds;
}

INT RegionKind(const RegionRects &region) {
    return region.empty() ? NULLREGION : region.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool RegionHolds(const RegionRects &region, LONG x, LONG y) {
    return std::any_of(region.begin(), region.end(), [&](const RECTL &r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
}

}  // namespace platform::gdi
