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

// Shapes where a scan converter's shortcuts go wrong: edges through pixel centres, horizontal
// edges, slivers between centres, many edges entering and leaving on the same rows, figures
// crossing themselves, and coordinates near the ends of 28.4 fixed point.
struct ShapeCase {
    const char *name;
    std::vector<POINTFIX> polygon;
};

std::vector<ShapeCase> TrickyShapes() {
    constexpr FIX kFar = 0x7FFFFF00;
    std::vector<POINTFIX> comb;  // teeth one row apart: edges enter and leave on every row
    for (LONG i = 0; i < 12; ++i) {
        comb.push_back({(2 + 2 * i) * 16 + 8, 2 * 16 + 8});
        comb.push_back({(3 + 2 * i) * 16, (20 - (i % 3)) * 16 + 8});
    }
    comb.push_back({27 * 16, 22 * 16});
    comb.push_back({2 * 16, 22 * 16});
    return {
        {"square on pixel centres", {{40, 40}, {200, 40}, {200, 200}, {40, 200}}},
        {"horizontal edges and a collinear point",
         {{16, 16}, {160, 16}, {320, 16}, {320, 96}, {160, 96}, {160, 256}, {16, 256}}},
        {"sliver between centres", {{100, 8 + 1}, {400, 8 + 1}, {400, 8 + 15}, {100, 8 + 15}}},
        {"sliver through centres", {{100, 8}, {400, 8}, {400, 9}, {100, 9}}},
        {"needle over many rows", {{5 * 16, 0}, {5 * 16 + 3, 0}, {25 * 16, 25 * 16 + 5}}},
        {"pentagram", {{240, 16}, {368, 400}, {48, 160}, {432, 160}, {112, 400}}},
        {"figure eight", {{32, 32}, {400, 352}, {400, 32}, {32, 352}}},
        {"triangle from far outside", {{-kFar, -kFar}, {kFar, 200}, {100, kFar}}},
        {"edge from far above to far below", {{-kFar, -kFar}, {kFar, kFar}, {-kFar, kFar}}},
        {"comb", comb},
    };
}

TEST(EngFillPath, TrickyShapesAgreeWithPointInPolygonUnderBothRules) {
    SolidBrush black(0x00);
    for (const ShapeCase &shape : TrickyShapes())
        for (bool winding : {false, true}) {
            Canvas canvas(30, 27);
            Path path;
            path.Polygon(shape.polygon);
            ASSERT_TRUE(EngFillPath(canvas.surface, path.path, nullptr, black.brush, nullptr,
                                    kCopyPen, winding ? FP_WINDINGMODE : FP_ALTERNATEMODE));
            for (LONG y = 0; y < 27; ++y)
                for (LONG x = 0; x < 30; ++x)
                    ASSERT_EQ(canvas.At(x, y) == 0, Inside(shape.polygon, x, y, winding))
                        << shape.name << (winding ? " winding" : " alternate") << " pixel " << x
                        << "," << y;
        }
}

// What a driver's DrvPaint is handed: the region's rectangles as the clip enumerates them.
std::vector<RECTL> handedRectangles;
BOOL RecordingPaint(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *origin, MIX mix) {
    CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
    struct {
        ULONG count;
        RECTL rectangles[8];
    } batch;
    BOOL more = TRUE;
    while (more) {
        more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG *>(&batch));
        handedRectangles.insert(handedRectangles.end(), batch.rectangles,
                                batch.rectangles + batch.count);
    }
    return EngPaint(target, clip, brush, origin, mix);
}

// A bitmap whose device hooks HOOK_PAINT with the recording paint.
struct HookedCanvas : Canvas {
    HookedCanvas(LONG width, LONG height) : Canvas(width, height) {
        PlatformRegisterDevice(kDevice, nullptr, RecordingPaint);
        EngAssociateSurface(handle, kDevice, HOOK_PAINT);
        handedRectangles.clear();
    }
    ~HookedCanvas() { PlatformUnregisterDevice(kDevice); }
    static inline const HDEV kDevice = reinterpret_cast<HDEV>(0x5A);
};

// Band order: rows of rectangles from the top, each row left to right, rows sharing their top
// and bottom; no pixel in two rectangles; no two rectangles of a row touching.
void ExpectBanded(const std::vector<RECTL> &region, const char *name) {
    for (size_t i = 1; i < region.size(); ++i) {
        const RECTL &a = region[i - 1], &b = region[i];
        bool sameRow = a.top == b.top;
        if (sameRow) {
            EXPECT_EQ(a.bottom, b.bottom) << name << " rectangle " << i;
            EXPECT_LT(a.right, b.left) << name << " rectangle " << i;
        } else {
            EXPECT_LE(a.bottom, b.top) << name << " rectangle " << i;
        }
    }
}

TEST(EngFillPath, ReachesAHookedPaintAsBandedRectanglesWithEqualRowsJoined) {
    SolidBrush black(0x00);
    // A rectangle is one rectangle, however many rows it covers.
    {
        HookedCanvas canvas(30, 27);
        Path path;
        path.Polygon({{40, 40}, {200, 40}, {200, 200}, {40, 200}});
        ASSERT_TRUE(EngFillPath(canvas.surface, path.path, nullptr, black.brush, nullptr, kCopyPen,
                                FP_ALTERNATEMODE));
        ASSERT_EQ(handedRectangles.size(), 1u);
        EXPECT_EQ(handedRectangles[0].left, 2);
        EXPECT_EQ(handedRectangles[0].top, 2);
        EXPECT_EQ(handedRectangles[0].right, 12);
        EXPECT_EQ(handedRectangles[0].bottom, 12);
    }
    // Figures touching and overlapping under the winding rule: one span where they meet, every
    // pixel once, so an XOR brush inverts each inside pixel exactly once.
    for (const ShapeCase &shape : TrickyShapes()) {
        HookedCanvas canvas(30, 27);
        Path path;
        std::vector<POINTFIX> leftHalf = {{0, 0}, {16 * 15, 0}, {16 * 15, 16 * 27}, {0, 16 * 27}};
        path.Polygon(shape.polygon);
        path.Polygon(leftHalf);
        SolidBrush white(0xFF);
        ASSERT_TRUE(EngFillPath(canvas.surface, path.path, nullptr, white.brush, nullptr,
                                R2_XORPEN | R2_XORPEN << 8, FP_WINDINGMODE));
        ExpectBanded(handedRectangles, shape.name);
        for (LONG y = 0; y < 27; ++y)
            for (LONG x = 0; x < 30; ++x) {
                int w1, c1, w2, c2;
                Around(shape.polygon, 16LL * x + 8, 16LL * y + 8, w1, c1);
                Around(leftHalf, 16LL * x + 8, 16LL * y + 8, w2, c2);
                bool inside = w1 + w2 != 0;
                ASSERT_EQ(canvas.At(x, y) == 0, inside) << shape.name << " pixel " << x << "," << y;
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
