// Strokes against plain rules: cosmetic lines set exactly the pixels of the integer line rule
// (nearest pixel centre per column or row, ties to the smaller coordinate, last pixel left out)
// on random end points; styles; wide lines cover the pixels whose centres lie within half the
// width of the line, with their caps and joins; bad paths are refused or drawn safely.
#include <cmath>
#include <cstring>

#include "shape_fixture.h"

namespace {

using shapetest::Canvas;
using shapetest::kCopyPen;
using shapetest::Path;
using shapetest::SolidBrush;

LONGLONG PixelOf(FIX v) {
    return static_cast<LONGLONG>(std::floor((static_cast<double>(v) + 8) / 16));
}

// The pixels of the integer line rule between two pixels, the last one left out.
std::vector<std::pair<LONGLONG, LONGLONG>> RulePixels(LONGLONG x0, LONGLONG y0, LONGLONG x1,
                                                      LONGLONG y1) {
    std::vector<std::pair<LONGLONG, LONGLONG>> pixels;
    LONGLONG dx = x1 - x0, dy = y1 - y0;
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    LONGLONG major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    LONGLONG n = std::llabs(major);
    for (LONGLONG k = 0; k < n; ++k) {
        // The exact minor offset is k * minor / n; the nearest integer c, ties to the smaller.
        LONGLONG best = 0;
        bool found = false;
        for (LONGLONG c = (k * minor) / n - 2; c <= (k * minor) / n + 2; ++c) {
            LONGLONG distance = std::llabs(k * minor - c * n);
            LONGLONG bestDistance = std::llabs(k * minor - best * n);
            if (!found || distance < bestDistance) {
                best = c;
                found = true;
            }
        }
        LONGLONG m = (major < 0 ? -k : k);
        pixels.push_back(xMajor ? std::make_pair(x0 + m, y0 + best)
                                : std::make_pair(x0 + best, y0 + m));
    }
    return pixels;
}

LINEATTRS Cosmetic() {
    LINEATTRS line{};
    line.elWidth.l = 1;
    return line;
}

TEST(EngStrokePath, CosmeticLinesSetExactlyThePixelsOfTheIntegerLineRule) {
    unsigned seed = shapetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<FIX> coordinate(-20 * 16, 60 * 16);
    SolidBrush black(0x00);
    LINEATTRS line = Cosmetic();
    for (int round = 0; round < 400; ++round) {
        POINTFIX from{coordinate(random), coordinate(random)},
            to{coordinate(random), coordinate(random)};
        if (round % 4 == 0)  // diagonal and axis lines, where ties are everywhere
            to = {from.x + 16 * (static_cast<LONG>(random() % 21) - 10),
                  from.y + 16 * (static_cast<LONG>(random() % 3) - 1)};
        Canvas canvas(41, 37);
        Path path;
        PlatformPathMoveTo(path.path, from);
        PlatformPathLineTo(path.path, &to, 1);
        ASSERT_TRUE(EngStrokePath(canvas.surface, path.path, nullptr, nullptr, black.brush, nullptr,
                                  &line, kCopyPen));
        std::vector<BYTE> expected(41 * 37, 0xFF);
        for (auto [x, y] :
             RulePixels(PixelOf(from.x), PixelOf(from.y), PixelOf(to.x), PixelOf(to.y)))
            if (x >= 0 && y >= 0 && x < 41 && y < 37)
                expected[y * 41 + x] = 0;
        for (LONG y = 0; y < 37; ++y)
            for (LONG x = 0; x < 41; ++x)
                ASSERT_EQ(canvas.At(x, y), expected[y * 41 + x])
                    << "round " << round << " pixel " << x << "," << y << " line " << from.x << ","
                    << from.y << " -> " << to.x << "," << to.y;
    }
}

TEST(EngStrokePath, FiguresSetEachPixelOnceAndStylesCountPixels) {
    SolidBrush black(0x00);
    LINEATTRS line = Cosmetic();
    // A closed triangle stroked with an XOR pen: corners are not inverted twice.
    SolidBrush white(0xFF);
    Canvas canvas(20, 20);
    Path triangle;
    triangle.Polygon({{2 * 16, 2 * 16}, {15 * 16, 2 * 16}, {2 * 16, 15 * 16}});
    ASSERT_TRUE(EngStrokePath(canvas.surface, triangle.path, nullptr, nullptr, white.brush, nullptr,
                              &line, R2_XORPEN | R2_XORPEN << 8));
    EXPECT_EQ(canvas.At(2, 2), 0x00);
    EXPECT_EQ(canvas.At(15, 2), 0x00);
    EXPECT_EQ(canvas.At(2, 15), 0x00);
    EXPECT_EQ(canvas.At(8, 2), 0x00);
    EXPECT_EQ(canvas.At(5, 5), 0xFF);

    // Dots: three pixels on, three off, from the line's start.
    PLATFORM_PEN dotted{PS_DOT, 0, 0, 0, nullptr};
    LINEATTRS *dots = PlatformCreateLineAttributes(&dotted);
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(dots->fl & (LA_STYLED | LA_GEOMETRIC), ULONG(LA_STYLED));
    Canvas styled(30, 3);
    Path row;
    PlatformPathMoveTo(row.path, {0, 16});
    POINTFIX end{30 * 16, 16};
    PlatformPathLineTo(row.path, &end, 1);
    ASSERT_TRUE(EngStrokePath(styled.surface, row.path, nullptr, nullptr, black.brush, nullptr,
                              dots, kCopyPen));
    for (LONG x = 0; x < 30; ++x)
        EXPECT_EQ(styled.At(x, 1), (x / 3) % 2 == 0 ? 0x00 : 0xFF) << x;
    PlatformDeleteLineAttributes(dots);
    PLATFORM_PEN none{PS_NULL, 0, 0, 0, nullptr};
    EXPECT_EQ(PlatformCreateLineAttributes(&none), nullptr);
    PLATFORM_PEN emptyUser{PS_USERSTYLE, 0, 0, 0, nullptr};
    EXPECT_EQ(PlatformCreateLineAttributes(&emptyUser), nullptr);
}

// The distance of a point from the segment, and where along it the point falls (0 to 1).
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by,
                       double &along) {
    double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    along = ((px - ax) * dx + (py - ay) * dy) / length2;
    double t = std::clamp(along, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

struct CapCase {
    ULONG style;
    const char *name;
};
const CapCase kCaps[] = {
    {PS_ENDCAP_ROUND, "round"}, {PS_ENDCAP_SQUARE, "square"}, {PS_ENDCAP_FLAT, "flat"}};

// How far a point lies outside the stroke of the segment a-b with its caps, in the segment's
// units: negative inside.
double OutsideOfStroke(ULONG cap, double px, double py, double ax, double ay, double bx, double by,
                       double half) {
    double along;
    double distance = SegmentDistance(px, py, ax, ay, bx, by, along);
    double length = std::hypot(bx - ax, by - ay);
    // Signed distances, negative inside: beyond the nearer end (along the line) and away from
    // the middle (across it).
    double beyond = along < 0.5 ? -along * length : (along - 1) * length;
    double across = std::fabs((px - ax) * (by - ay) - (py - ay) * (bx - ax)) / length;
    if (cap == PS_ENDCAP_ROUND)
        return distance - half;
    if (cap == PS_ENDCAP_SQUARE)
        return std::max(across - half, beyond - half);
    return std::max(across - half, beyond);
}

TEST(EngStrokePath, WideLinesCoverThePixelsWithinHalfTheirWidthWithTheirCaps) {
    unsigned seed = shapetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-5, 45), width(1.5, 14);
    SolidBrush black(0x00);
    for (CapCase cap : kCaps) {
        for (int round = 0; round < 60; ++round) {
            double ax = coordinate(random), ay = coordinate(random);
            double bx = coordinate(random), by = coordinate(random);
            ULONG w = static_cast<ULONG>(width(random));
            PLATFORM_PEN pen{PS_GEOMETRIC | PS_SOLID | cap.style, w, 0, 0, nullptr};
            LINEATTRS *line = PlatformCreateLineAttributes(&pen);
            ASSERT_NE(line, nullptr);
            Canvas canvas(40, 40);
            Path path;
            PlatformPathMoveTo(path.path, {static_cast<FIX>(ax * 16), static_cast<FIX>(ay * 16)});
            POINTFIX to{static_cast<FIX>(bx * 16), static_cast<FIX>(by * 16)};
            PlatformPathLineTo(path.path, &to, 1);
            ax = std::trunc(ax * 16) / 16, ay = std::trunc(ay * 16) / 16;
            bx = to.x / 16.0, by = to.y / 16.0;
            ASSERT_TRUE(EngStrokePath(canvas.surface, path.path, nullptr, nullptr, black.brush,
                                      nullptr, line, kCopyPen));
            for (LONG y = 0; y < 40; ++y)
                for (LONG x = 0; x < 40; ++x) {
                    double outside =
                        OutsideOfStroke(cap.style, x + 0.5, y + 0.5, ax, ay, bx, by, w / 2.0);
                    if (std::fabs(outside) < 0.3)
                        continue;  // at the outline: circles are polygons, either is right
                    ASSERT_EQ(canvas.At(x, y) == 0, outside < 0)
                        << cap.name << " round " << round << " pixel " << x << "," << y;
                }
            PlatformDeleteLineAttributes(line);
        }
    }
}

// A 2 x 2 matrix applied to points, as the transform's linear part.
struct Matrix {
    double m11, m12, m21, m22;
    void Apply(double x, double y, double &ox, double &oy) const {
        ox = x * m11 + y * m21;
        oy = x * m12 + y * m22;
    }
    Matrix Inverse() const {
        double d = m11 * m22 - m12 * m21;
        return {m22 / d, -m12 / d, -m21 / d, m11 / d};
    }
    double LargestScale() const {
        double s = m11 * m11 + m12 * m12 + m21 * m21 + m22 * m22, d = m11 * m22 - m12 * m21;
        return std::sqrt((s + std::sqrt(std::max(0.0, s * s - 4 * d * d))) / 2);
    }
};

struct Transform {
    explicit Transform(const XFORML &m) : transform(PlatformCreateTransform(&m)) {}
    ~Transform() { PlatformDeleteTransform(transform); }
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;
    XFORMOBJ *transform;
};

struct TransformCase {
    const char *name;
    XFORML matrix;
};
const TransformCase kTransforms[] = {
    {"stretched three times across", {3, 0, 0, 1, 5, -7}},
    {"turned 30 degrees and doubled", {1.7320508f, 1, -1, 1.7320508f, 0, 0}},
    {"mirrored and sheared", {1.5f, 0, 0.5f, -2, 0, 0}},
    {"halved", {0.5f, 0, 0, 0.5f, 3, 3}},
};

// The pen is a world shape: a device pixel is inside when its centre, taken back into the
// world, lies within half the world width of the world line, caps included.
TEST(EngStrokePath, GeometricLinesDrawThePenThroughTheTransform) {
    unsigned seed = shapetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<FIX> coordinate(4 * 16, 44 * 16);
    std::uniform_int_distribution<ULONG> width(2, 8);
    SolidBrush black(0x00);
    for (const TransformCase &t : kTransforms) {
        Transform transform(t.matrix);
        ASSERT_NE(transform.transform, nullptr) << t.name;
        Matrix toWorld =
            Matrix{t.matrix.eM11, t.matrix.eM12, t.matrix.eM21, t.matrix.eM22}.Inverse();
        // Near the outline either answer is right: circles are polygons, corners are rounded
        // to 28.4, both measured on the device.
        double tolerance = 0.3 * toWorld.LargestScale();
        for (CapCase cap : kCaps)
            for (int round = 0; round < 12; ++round) {
                ULONG w = width(random);
                PLATFORM_PEN pen{PS_GEOMETRIC | PS_SOLID | cap.style, w, 0, 0, nullptr};
                LINEATTRS *line = PlatformCreateLineAttributes(&pen);
                POINTFIX from{coordinate(random), coordinate(random)},
                    to{coordinate(random), coordinate(random)};
                Canvas canvas(48, 48);
                Path path;
                PlatformPathMoveTo(path.path, from);
                PlatformPathLineTo(path.path, &to, 1);
                ASSERT_TRUE(EngStrokePath(canvas.surface, path.path, nullptr, transform.transform,
                                          black.brush, nullptr, line, kCopyPen));
                double ax, ay, bx, by;
                toWorld.Apply(from.x / 16.0, from.y / 16.0, ax, ay);
                toWorld.Apply(to.x / 16.0, to.y / 16.0, bx, by);
                for (LONG y = 0; y < 48; ++y)
                    for (LONG x = 0; x < 48; ++x) {
                        double px, py;
                        toWorld.Apply(x + 0.5, y + 0.5, px, py);
                        double outside =
                            OutsideOfStroke(cap.style, px, py, ax, ay, bx, by, w / 2.0);
                        if (std::fabs(outside) < tolerance)
                            continue;
                        ASSERT_EQ(canvas.At(x, y) == 0, outside < 0)
                            << t.name << " " << cap.name << " width " << w << " round " << round
                            << " pixel " << x << "," << y;
                    }
                PlatformDeleteLineAttributes(line);
            }
    }
}

TEST(EngStrokePath, StyleLengthsAreWorldLengthsAndCosmeticLinesIgnoreTheTransform) {
    SolidBrush black(0x00);
    Transform stretched(XFORML{2, 0, 0, 1, 0, 0});
    Path path;
    PlatformPathMoveTo(path.path, {0, 10 * 16 + 8});
    POINTFIX end{48 * 16, 10 * 16 + 8};
    PlatformPathLineTo(path.path, &end, 1);
    // PS_DASH is 18 on and 6 off in the world: 36 and 12 pixels on a device twice as wide.
    PLATFORM_PEN dashed{PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 3, 0, 0, nullptr};
    LINEATTRS *dashes = PlatformCreateLineAttributes(&dashed);
    Canvas canvas(48, 20);
    ASSERT_TRUE(EngStrokePath(canvas.surface, path.path, nullptr, stretched.transform, black.brush,
                              nullptr, dashes, kCopyPen));
    for (LONG x = 0; x < 48; ++x)
        EXPECT_EQ(canvas.At(x, 10), x < 36 ? 0x00 : 0xFF) << x;
    PlatformDeleteLineAttributes(dashes);

    // A cosmetic line is one pixel wide on the device, transform or not.
    Canvas plain(48, 20), transformed(48, 20);
    LINEATTRS cosmetic = Cosmetic();
    ASSERT_TRUE(EngStrokePath(plain.surface, path.path, nullptr, nullptr, black.brush, nullptr,
                              &cosmetic, kCopyPen));
    ASSERT_TRUE(EngStrokePath(transformed.surface, path.path, nullptr, stretched.transform,
                              black.brush, nullptr, &cosmetic, kCopyPen));
    EXPECT_EQ(
        std::memcmp(plain.surface->pvBits, transformed.surface->pvBits, plain.surface->cjBits), 0);
    EXPECT_EQ(plain.At(20, 11), 0x00);  // y 10.5 is in pixel 11, halves going down
}

TEST(XformObject, ReportsItsKindAndRefusesMatricesWithoutAnInverse) {
    struct KindCase {
        XFORML matrix;
        ULONG kind;
    } kinds[] = {{{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
                 {{1, 0, 0, 1, 4, 0}, GX_OFFSET},
                 {{2, 0, 0, 3, 4, 0}, GX_SCALE},
                 {{0, 1, -1, 0, 0, 0}, GX_GENERAL}};
    for (const KindCase &k : kinds) {
        Transform transform(k.matrix);
        XFORML read{};
        EXPECT_EQ(XFORMOBJ_iGetXform(transform.transform, &read), k.kind);
        EXPECT_EQ(std::memcmp(&read, &k.matrix, sizeof read), 0) << k.kind;
    }
    // A transform GDI did not make here is the identity; a null one is an error.
    XFORMOBJ foreign{};
    XFORML read{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(XFORMOBJ_iGetXform(&foreign, &read), ULONG(GX_IDENTITY));
    EXPECT_EQ(read.eM11, 1.0f);
    EXPECT_EQ(read.eM12, 0.0f);
    EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, &read), ULONG(DDI_ERROR));
    const XFORML refused[] = {
        {1, 2, 2, 4, 0, 0}, {0, 0, 0, 0, 0, 0}, {NAN, 0, 0, 1, 0, 0}, {1, 0, 0, 1, INFINITY, 0}};
    for (const XFORML &m : refused)
        EXPECT_EQ(PlatformCreateTransform(&m), nullptr) << m.eM11 << " " << m.eM12;
    EXPECT_EQ(PlatformCreateTransform(nullptr), nullptr);
}

TEST(EngStrokePath, JoinsFillTheOutsideCornerAsTheirKindSays) {
    SolidBrush black(0x00);
    // Whether the mitre's tip pixel is covered; every join covers the bevel's triangle.
    struct JoinCase {
        ULONG join;
        bool tip;
    } cases[] = {{PS_JOIN_MITER, true}, {PS_JOIN_BEVEL, false}, {PS_JOIN_ROUND, false}};
    for (const JoinCase &c : cases) {
        PLATFORM_PEN pen{PS_GEOMETRIC | PS_ENDCAP_FLAT | c.join, 10, 0, 0, nullptr};
        LINEATTRS *line = PlatformCreateLineAttributes(&pen);
        Canvas canvas(40, 40);
        Path path;
        // Right along y = 20 to x = 20, then down: the outside corner is up and right.
        PlatformPathMoveTo(path.path, {2 * 16, 20 * 16});
        POINTFIX points[2] = {{20 * 16, 20 * 16}, {20 * 16, 38 * 16}};
        PlatformPathLineTo(path.path, points, 2);
        ASSERT_TRUE(EngStrokePath(canvas.surface, path.path, nullptr, nullptr, black.brush, nullptr,
                                  line, kCopyPen));
        // The corner square's far pixel (24, 15): inside a mitre only.
        EXPECT_EQ(canvas.At(24, 15) == 0, c.tip) << c.join;
        // Inside the bevel triangle (20, 15), (25, 20), (20, 20).
        EXPECT_EQ(canvas.At(20, 16), 0) << c.join;
        // The inside of the turn is covered by the lines themselves.
        EXPECT_EQ(canvas.At(16, 24), 0) << c.join;
        PlatformDeleteLineAttributes(line);
    }
}

// A page is drawn in bands, each band a clip: the stroker leaves out the pieces that reach no
// pixel of the clip, so a wide curve with round joins and caps, clipped to rectangles that its
// pieces pass on every side, must show inside each exactly the pixels of the unclipped stroke.
TEST(EngStrokePath, AClippedWideCurveShowsThePixelsOfTheWholeStrokeInsideTheClip) {
    unsigned seed = shapetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<FIX> coordinate(-10 * 16, 70 * 16);
    SolidBrush black(0x00);
    const RECTL clips[] = {{20, 20, 40, 40}, {0, 25, 60, 31}, {33, 0, 36, 60}, {58, 58, 60, 60}};
    for (ULONG join : {PS_JOIN_ROUND, PS_JOIN_MITER}) {
        for (int round = 0; round < 12; ++round) {
            PLATFORM_PEN pen{PS_GEOMETRIC | PS_ENDCAP_ROUND | join, 3 + 2 * ULONG(round % 4), 0, 0,
                             nullptr};
            LINEATTRS *line = PlatformCreateLineAttributes(&pen);
            Path path;
            PlatformPathMoveTo(path.path, {coordinate(random), coordinate(random)});
            POINTFIX curve[6];
            for (POINTFIX &p : curve)
                p = {coordinate(random), coordinate(random)};
            PlatformPathBezierTo(path.path, curve, 6);
            Canvas whole(60, 60);
            ASSERT_TRUE(EngStrokePath(whole.surface, path.path, nullptr, nullptr, black.brush,
                                      nullptr, line, kCopyPen));
            for (const RECTL &r : clips) {
                Canvas clipped(60, 60);
                shapetest::Clip clip({r});
                ASSERT_TRUE(EngStrokePath(clipped.surface, path.path, clip.clip, nullptr,
                                          black.brush, nullptr, line, kCopyPen));
                for (LONG y = 0; y < 60; ++y)
                    for (LONG x = 0; x < 60; ++x) {
                        bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                        ASSERT_EQ(clipped.At(x, y), inside ? whole.At(x, y) : 0xFF)
                            << "round " << round << " clip " << r.left << "," << r.top << " pixel "
                            << x << "," << y;
                    }
            }
            PlatformDeleteLineAttributes(line);
        }
    }
}

TEST(PathObject, BadPathsAreRefusedOrDrawnWithinTheBitmap) {
    SolidBrush black(0x00);
    LINEATTRS cosmetic = Cosmetic();
    PLATFORM_PEN widePen{PS_GEOMETRIC, 9, 0, 0, nullptr};
    LINEATTRS *wide = PlatformCreateLineAttributes(&widePen);
    Canvas canvas(33, 21);
    auto drawAll = [&](PATHOBJ *path) {
        EXPECT_TRUE(EngFillPath(canvas.surface, path, nullptr, black.brush, nullptr, kCopyPen,
                                FP_WINDINGMODE));
        EXPECT_TRUE(EngStrokePath(canvas.surface, path, nullptr, nullptr, black.brush, nullptr,
                                  &cosmetic, kCopyPen));
        EXPECT_TRUE(EngStrokePath(canvas.surface, path, nullptr, nullptr, black.brush, nullptr,
                                  wide, kCopyPen));
    };
    // No points, or a start point only: nothing to draw, and nothing drawn.
    Path empty;
    drawAll(empty.path);
    PlatformPathMoveTo(empty.path, {5 * 16, 5 * 16});
    EXPECT_TRUE(EngFillPath(canvas.surface, empty.path, nullptr, black.brush, nullptr, kCopyPen,
                            FP_ALTERNATEMODE));
    EXPECT_EQ(canvas.At(5, 5), 0xFF);
    RECTFX bounds;
    PATHOBJ_vGetBounds(empty.path, &bounds);
    EXPECT_EQ(bounds.xLeft, 5 * 16);

    // Refusals leave the path as it was.
    Path refused;
    POINTFIX p[3] = {{0, 0}, {16, 16}, {32, 0}};
    EXPECT_FALSE(PlatformPathLineTo(refused.path, p, 1));  // no figure yet
    EXPECT_TRUE(PlatformPathMoveTo(refused.path, p[0]));
    EXPECT_FALSE(PlatformPathBezierTo(refused.path, p, 2));  // not whole curves
    EXPECT_FALSE(PlatformPathLineTo(nullptr, p, 1));
    EXPECT_EQ(refused.path->cCurves, 0u);

    // Coordinates at the edges of 28.4 fixed point.
    Path extreme;
    extreme.Polygon({{-0x7FFFFFFF, -0x7FFFFFFF},
                     {0x7FFFFFFF, -0x7FFFFFF0},
                     {0x7FFFFFFF, 0x7FFFFFFF},
                     {40, 0x7FFFFFFF},
                     {-0x7FFFFFFF, 200}});
    drawAll(extreme.path);

    // Huge paths: a circle of two million points, filled and stroked with both pens, and a
    // zig-zag of ten thousand lines that all cross every row and each other.
    auto huge = [&](size_t count, bool zigzag) {
        Path many;
        std::vector<POINTFIX> points(count);
        for (size_t i = 0; i < count; ++i) {
            double angle = 2 * M_PI * static_cast<double>(i) / static_cast<double>(count);
            points[i] = zigzag ? POINTFIX{static_cast<FIX>((i * 37) % (33 * 16)),
                                          static_cast<FIX>((i % 2) * 20 * 16)}
                               : POINTFIX{static_cast<FIX>(16 * (16 + 9 * std::cos(angle))),
                                          static_cast<FIX>(16 * (10 + 9 * std::sin(angle)))};
        }
        PlatformPathMoveTo(many.path, points[0]);
        ASSERT_TRUE(
            PlatformPathLineTo(many.path, points.data() + 1, static_cast<ULONG>(count - 1)));
        EXPECT_EQ(many.path->cCurves, count - 1);
        PlatformPathCloseFigure(many.path);
        drawAll(many.path);
    };
    huge(2000000, false);
    EXPECT_EQ(canvas.At(16, 10), 0x00);
    huge(10000, true);
    PlatformDeleteLineAttributes(wide);
}

}  // namespace
