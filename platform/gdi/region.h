// Regions as GDI keeps them: disjoint rectangles in bands. The rectangles of a band share their
// top and bottom and run left to right without touching; bands run top to bottom, and two
// bands that meet with the same spans are one. So every region has one form, two regions are
// equal when their rectangles are, and a clip object takes the rectangles as they are.
#pragma once

#include <vector>

#include "platform/gdi.h"

namespace platform::gdi {

using RegionRects = std::vector<RECTL>;

// One rectangle as a region (nothing for an empty one).
RegionRects RectRegion(const RECTL &rect);
// The pixels of a polygon, whose vertices lie on pixel corners, by the fill mode's rule (the
// pixels whose centres are inside).
RegionRects PolygonRegion(const POINT *points, size_t count, INT fillMode);
// The pixels whose centres lie inside the ellipse the box bounds.
RegionRects EllipseRegion(const RECTL &box);
// RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF of two regions.
RegionRects CombineRegions(const RegionRects &a, const RegionRects &b, INT mode);
// The part of a region inside a rectangle.
RegionRects RegionWithin(const RegionRects &region, const RECTL &rect);

RECTL RegionBounds(const RegionRects &region);
// NULLREGION, SIMPLEREGION or COMPLEXREGION.
INT RegionKind(const RegionRects &region);
bool RegionHolds(const RegionRects &region, LONG x, LONG y);

}  // namespace platform::gdi
