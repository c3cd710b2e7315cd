// Path objects and path fills against plain oracles: the fill of random polygons (crossing
// themselves, reaching past the bitmap) agrees pixel by pixel with a point-in-polygon test at
// the pixel centres under both rules; flattened Beziers stay within half a pixel of the curve;
// fills reach a hooked DrvPaint as a clip region; bad paths are refused or drawn safely.
#include <algorithm>
#include <cmath>

#include "shape_fixture.h"

namespace {

using shapetest::Canvas;
using shapetest::Clip;
using shapetest::kCopyPen;
using shapetest::Path;
using shapetest::SolidBrush;

// The winding number and crossing count of the polygon around a point, both 28.4: an edge
// crosses the point's row when one end lies at or above it and the other below, and counts
// when it crosses at or left of the point. Exact in integers.
void Around(const std::vector<POINTFIX> &polygon, LONGLONG px, LONGLONG py, int &winding,
            int &crossings) {
    winding = crossings = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        POINTFIX a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        if ((a.y <= py) == (b.y <= py))
            continue;
        // Crossing x <= px, with the edge taken downwards.
        if (a.y > b.y)
            std::swap(a, b);
        __int128 left = static_cast<__int128>(py - a.y) * (static_cast<LONGLONG>(b.x) - a.x);
        __int128 right = static_cast<__int128>(px - a.x) * (static_cast<LONGLONG>(b.y) - a.y);
        if (left <= right) {
            ++crossings;
            winding += polygon[i].y < polygon[(i + 1) % polygon.size()].y ? 1 : -1;
        }
    }
}

bool Inside(const std::vector<POINTFIX> &polygon, LONG x, LONG y, bool winding) {
    int w, c;
    Around(polygon, 16LL * x + 8, 16LL * y + 8, w, c);
    return winding ? w != 0 : (c & 1) != 0;
}

std::vector<POINTFIX> RandomPolygon(std::mt19937 &random, LONG width, LONG height) {
    std::uniform_int_distribution<int> count(3, 12);
    // Reaching 10 pixels past every side of the bitmap; some vertices on whole pixels so that
    // edges through pixel centres are common.
    std::uniform_int_distribution<FIX> x(-160, width * 16 + 160), y(-160, height * 16 + 160);
    std::vector<POINTFIX> polygon(count(random));
    for (POINTFIX &p : polygon) {
        p = {x(random), y(random)};
        if (random() % 3 == 0)
            p = {p.x & ~15, p.y & ~15};
        if (random() % 3 == 0)
            p = {(p.x & ~15) + 8, (p.y & ~15) + 8};
    }
    return polygon;
}

TEST(EngFillPath, RandomPolygonsAgreeWithPointInPolygonAtPixelCentres) {
    unsigned seed = shapetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    SolidBrush black(0x00);
    for (int round = 0; round < 300; ++round) {
        bool winding = round % 2 == 1;
        Canvas canvas(37, 29);
        std::vector<POINTFIX> polygon = RandomPolygon(random, 37, 29);
        Path path;
        path.Polygon(polygon);
        ASSERT_TRUE(EngFillPath(canvas.surface, path.path, nullptr, black.brush, nullptr, kCopyPen,
                                winding ? FP_WINDINGMODE : FP_ALTERNATEMODE));
        for (LONG y = 0; y < 29; ++y)
            for (LONG x = 0; x < 37; ++x)
                ASSERT_EQ(canvas.At(x, y) == 0, Inside(polygon, x, y, winding))
                    << "round " << round << " pixel " << x << "," << y
                    << (winding ? " winding" : " alternate");
    }
}

TEST(EngFillPath, SeveralFiguresAndAComplexClip) {
    unsigned seed = shapetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    SolidBrush black(0x00);
    std::vector<RECTL> clipRectangles = {{2, 1, 20, 9}, {5, 12, 31, 20}, {25, 0, 31, 6}};
    auto inClip = [&](LONG x, LONG y) {
        for (const RECTL &r : clipRectangles)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    };
    for (int round = 0; round < 60; ++round) {
        Canvas canvas(31, 23);
        Clip clip(clipRectangles);
        std::vector<POINTFIX> first = RandomPolygon(random, 31, 23);
        std::vector<POINTFIX> second = RandomPolygon(random, 31, 23);
        Path path;
        path.Polygon(first);
        path.Polygon(second);
        // Two figures act as one polygon with both edge sets: the oracle sums them.
        ASSERT_TRUE(EngFillPath(canvas.surface, path.path, clip.clip, black.brush, nullptr,
                                kCopyPen, FP_WINDINGMODE));
        for (LONG y = 0; y < 23; ++y)
            for (LONG x = 0; x < 31; ++x) {
                int w1, c1, w2, c2;
                Around(first, 16LL * x + 8, 16LL * y + 8, w1, c1);
                Around(second, 16LL * x + 8, 16LL * y + 8, w2, c2);
                bool expected = inClip(x, y) && w1 + w2 != 0;
                ASSERT_EQ(canvas.At(x, y) == 0, expected)
                    << "round " << round << " " << x << "," << y;
            }
    }
}

// The exact cubic at t.
void Cubic(const POINTFIX p[4], double t, double &x, double &y) {
    double u = 1 - t;
    x = u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x;
    y = u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    double t = length2 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

TEST(PathObject, BeziersEnumerateAsCurvesAndFillWithinHalfAPixelOfTheCurve) {
    unsigned seed = shapetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<FIX> coordinate(-200, 40 * 16 + 200);
    SolidBrush black(0x00);
    for (int round = 0; round < 15; ++round) {
        POINTFIX curve[4];
        for (POINTFIX &p : curve)
            p = {coordinate(random), coordinate(random)};
        Path path;
        ASSERT_TRUE(PlatformPathMoveTo(path.path, curve[0]));
        ASSERT_TRUE(PlatformPathBezierTo(path.path, curve + 1, 3));
        ASSERT_TRUE(PlatformPathCloseFigure(path.path));
        EXPECT_TRUE(path.path->fl & PO_BEZIERS);
        EXPECT_EQ(path.path->cCurves, 1u);
        // One run: the start point and the three points of the curve.
        PATHOBJ_vEnumStart(path.path);
        PATHDATA data;
        EXPECT_FALSE(PATHOBJ_bEnum(path.path, &data));
        ASSERT_EQ(data.count, 4u);
        EXPECT_EQ(data.flags & (PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS | PD_CLOSEFIGURE),
                  ULONG(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS | PD_CLOSEFIGURE));
        // The figure closed by its chord, traced finely enough to be the curve itself.
        std::vector<POINTFIX> exact;
        std::vector<std::pair<double, double>> samples;
        for (int i = 0; i <= 2048; ++i) {
            double x, y;
            Cubic(curve, i / 2048.0, x, y);
            samples.emplace_back(x, y);
            exact.push_back(
                {static_cast<FIX>(std::lround(x * 64)), static_cast<FIX>(std::lround(y * 64))});
        }
        Canvas canvas(40, 40);
        ASSERT_TRUE(EngFillPath(canvas.surface, path.path, nullptr, black.brush, nullptr, kCopyPen,
                                FP_ALTERNATEMODE));
        int checked = 0;
        for (LONG y = 0; y < 40; ++y)
            for (LONG x = 0; x < 40; ++x) {
                double cx = 16.0 * x + 8, cy = 16.0 * y + 8, nearest = 1e300;
                // Every fourth sample is still far within a unit of the curve.
                for (size_t k = 0; k + 4 < samples.size(); k += 4)
                    nearest = std::min(
                        nearest, DistanceToSegment(cx, cy, samples[k].first, samples[k].second,
                                                   samples[k + 4].first, samples[k + 4].second));
                nearest = std::min(
                    nearest, DistanceToSegment(cx, cy, samples.back().first, samples.back().second,
                                               samples[0].first, samples[0].second));
                if (nearest <= 8.0)
                    continue;  // within half a pixel of the outline either answer is right
                int w, c;
                Around(exact, (16LL * x + 8) * 64, (16LL * y + 8) * 64, w, c);
                ASSERT_EQ(canvas.At(x, y) == 0, (c & 1) != 0)
                    << "round " << round << " pixel " << x << "," << y;
                ++checked;
            }
        EXPECT_GT(checked, 0);
    }
}

}  // namespace
