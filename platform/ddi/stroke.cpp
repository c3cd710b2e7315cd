// Line attributes of pens, and EngStrokePath: cosmetic lines (one pixel, solid or styled, the
// last pixel of each line left out) and geometric wide lines with their end caps and joins,
// turned into pixel regions and painted like fills.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "ddi/geometry.h"
#include "platform/kernel.h"

namespace platform::ddi {
namespace {

// A line attributes record with its own style array, released as one.
struct LineObject {
    LINEATTRS attributes{};  // first member: the pointer handed out is this object's address
    FLOAT_LONG style[16]{};
};

ObjectRegistry<LINEATTRS> &LineRegistry() {
    static auto *registry = new ObjectRegistry<LINEATTRS>;  // lives until the process ends
    return *registry;
}

// The dashes and gaps of the predefined styles, in pixels, dash first.
struct PenStyle {
    ULONG style;
    ULONG count;
    ULONG lengths[6];
};
constexpr PenStyle kPenStyles[] = {
    {PS_DASH, 2, {18, 6}},
    {PS_DOT, 2, {3, 3}},
    {PS_DASHDOT, 4, {9, 6, 3, 6}},
    {PS_DASHDOTDOT, 6, {9, 3, 3, 3, 3, 3}},
};

constexpr FLOATL kDefaultMiterLimit = 10.0f;

LONGLONG FloorDivide(LONGLONG a, LONGLONG b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The pixel of a 28.4 coordinate: the one whose cell holds it, halves going up.
LONGLONG PixelOf(FIX value) {
    return FloorDivide(static_cast<LONGLONG>(value) + 8, 16);
}

// ---- Styles
// Where a styled line draws: dashes and gaps alternate through the style array, the first entry
// a dash unless LA_STARTGAP says it is a gap. An odd count is run twice, so the entries swap
// roles on the second pass as GDI's do.
class LineStyle {
  public:
    bool Set(const LINEATTRS &line) {
        lengths_.clear();
        startGap_ = (line.fl & LA_STARTGAP) != 0;
        bool geometric = (line.fl & LA_GEOMETRIC) != 0;
        if (line.fl & LA_ALTERNATE) {
            lengths_ = {1, 1};
        } else if ((line.fl & LA_STYLED) && line.pstyle && line.cstyle) {
            for (ULONG i = 0; i < line.cstyle && i < 64; ++i) {
                double length = geometric ? line.pstyle[i].e : line.pstyle[i].l;
                lengths_.push_back(std::isfinite(length) && length > 0 ? length : 0);
            }
            if (lengths_.size() % 2)
                lengths_.insert(lengths_.end(), lengths_.begin(), lengths_.end());
        }
        total_ = 0;
        for (double length : lengths_)
            total_ += length;
        if (!(total_ > 0))
            lengths_.clear();
        return !lengths_.empty();
    }
    // Whether the position (pixels along the line from the style's start) lies in a dash.
    bool InDash(double position) const {
        bool dash = false;
        (void)RunLeft(position, dash);
        return dash;
    }
    // The length left in the dash or gap at a position, and whether it is a dash.
    double RunLeft(double position, bool &dash) const {
        double p = std::fmod(position, total_);
        if (p < 0)
            p += total_;
        size_t i = 0;
        while (i + 1 < lengths_.size() && p >= lengths_[i]) {
            p -= lengths_[i];
            ++i;
        }
        dash = ((i % 2) == 0) != startGap_;
        return lengths_[i] - p;
    }

  private:
    std::vector<double> lengths_;
    double total_ = 0;
    bool startGap_ = false;
};

// ---- Cosmetic lines
// The pixels cosmetic lines set, as one bit each over the drawable bounds: a stroke of many
// lines crossing the same pixels costs a bit per pixel, not a span. Bounds too large for that
// (beyond 64 MiB of bits) gather spans instead.
class PixelSet {
  public:
    explicit PixelSet(const RECTL &bounds) : bounds_(bounds) {
        ULONGLONG width = static_cast<ULONGLONG>(bounds.right - bounds.left);
        ULONGLONG height = static_cast<ULONGLONG>(bounds.bottom - bounds.top);
        words_ = (width + 63) / 64;
        if (words_ * height <= (64ull << 20) / 8)
            bits_.assign(words_ * height, 0);
    }
    void Set(LONG x, LONG y) {
        if (bits_.empty()) {
            spans_.Add(y, x, x + 1);
            return;
        }
        ULONGLONG column = static_cast<ULONGLONG>(x - bounds_.left);
        bits_[static_cast<ULONGLONG>(y - bounds_.top) * words_ + column / 64] |= 1ull
                                                                                 << (column % 64);
    }
    std::vector<RECTL> Finish() {
        if (bits_.empty())
            return spans_.Finish();
        for (LONG y = bounds_.top; y < bounds_.bottom; ++y) {
            const ULONGLONG *row = bits_.data() + static_cast<ULONGLONG>(y - bounds_.top) * words_;
            LONG runStart = -1;
            for (ULONGLONG w = 0; w < words_; ++w) {
                ULONGLONG word = row[w];
                if ((word == 0 && runStart < 0) || (word == ~0ull && runStart >= 0))
                    continue;
                for (int bit = 0; bit < 64; ++bit) {
                    LONG x = bounds_.left + static_cast<LONG>(w * 64 + bit);
                    bool set = (word >> bit) & 1;
                    if (set && runStart < 0)
                        runStart = x;
                    else if (!set && runStart >= 0) {
                        spans_.Add(y, runStart, x);
                        runStart = -1;
                    }
                }
            }
            if (runStart >= 0)
                spans_.Add(y, runStart, bounds_.right);
        }
        return spans_.Finish();
    }

  private:
    RECTL bounds_;
    ULONGLONG words_ = 0;
    std::vector<ULONGLONG> bits_;
    RegionBuilder spans_;
};

// A cosmetic line runs between the pixels of its end points. Along its major axis (x when the
// line is at least as wide as it is tall) it sets one pixel per column or row: the one whose
// centre is nearest the exact line, a tie going to the smaller coordinate. The last pixel is
// left out, so the lines of a figure meet without setting a pixel twice.
struct CosmeticLine {
    LONGLONG major0, minor0;  // start pixel along the major and minor axes
    LONGLONG length;          // pixels along the major axis (the last one left out)
    LONGLONG minorDelta;      // signed
    int majorStep;
    bool xMajor;

    // The minor offset at step k: ceil((2 k minorDelta - length) / (2 length)).
    LONGLONG MinorAt(LONGLONG k) const {
        LONGLONG numerator = 2 * k * minorDelta - length;
        return -FloorDivide(-numerator, 2 * length);
    }
};

// The steps k of [first, last) whose pixel lies in [low, high) along the minor axis: the minor
// coordinate moves one way only, so they are one interval.
void LimitByMinor(const CosmeticLine &line, LONGLONG low, LONGLONG high, LONGLONG &first,
                  LONGLONG &last) {
    auto search = [&](auto outside) {  // the first k in [first, last) where outside(k) is false
        LONGLONG lo = first, hi = last;
        while (lo < hi) {
            LONGLONG mid = lo + (hi - lo) / 2;
            if (outside(line.minor0 + line.MinorAt(mid)))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    if (line.minorDelta >= 0) {
        LONGLONG begin = search([&](LONGLONG m) { return m < low; });
        LONGLONG end = search([&](LONGLONG m) { return m < high; });
        first = begin;
        last = end;
    } else {
        LONGLONG begin = search([&](LONGLONG m) { return m >= high; });
        LONGLONG end = search([&](LONGLONG m) { return m >= low; });
        first = begin;
        last = end;
    }
}

void DrawCosmeticLine(POINTFIX from, POINTFIX to, const LineStyle *style, double &stylePosition,
                      const RECTL &bounds, PixelSet &pixels) {
    LONGLONG x0 = PixelOf(from.x), y0 = PixelOf(from.y);
    LONGLONG dx = PixelOf(to.x) - x0, dy = PixelOf(to.y) - y0;
    CosmeticLine line;
    line.xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    LONGLONG majorDelta = line.xMajor ? dx : dy;
    line.minorDelta = line.xMajor ? dy : dx;
    line.major0 = line.xMajor ? x0 : y0;
    line.minor0 = line.xMajor ? y0 : x0;
    line.majorStep = majorDelta < 0 ? -1 : 1;
    line.length = majorDelta < 0 ? -majorDelta : majorDelta;
    if (line.length == 0)
        return;
    LONGLONG majorLow = line.xMajor ? bounds.left : bounds.top;
    LONGLONG majorHigh = line.xMajor ? bounds.right : bounds.bottom;
    LONGLONG minorLow = line.xMajor ? bounds.top : bounds.left;
    LONGLONG minorHigh = line.xMajor ? bounds.bottom : bounds.right;
    // Steps whose major coordinate lies in the bounds.
    LONGLONG first = line.majorStep > 0 ? majorLow - line.major0 : line.major0 - majorHigh + 1;
    LONGLONG last = line.majorStep > 0 ? majorHigh - line.major0 : line.major0 - majorLow + 1;
    first = std::max<LONGLONG>(first, 0);
    last = std::min(last, line.length);
    if (first < last)
        LimitByMinor(line, minorLow, minorHigh, first, last);
    // The minor coordinate stepped exactly: q = ceil(N / D) with remainder e = q D - N.
    LONGLONG denominator = 2 * line.length;
    LONGLONG numerator = 2 * first * line.minorDelta - line.length;
    LONGLONG q = line.MinorAt(first);
    LONGLONG e = q * denominator - numerator;
    for (LONGLONG k = first; k < last; ++k) {
        if (!style || style->InDash(stylePosition + static_cast<double>(k))) {
            LONGLONG major = line.major0 + k * line.majorStep, minor = line.minor0 + q;
            LONG x = static_cast<LONG>(line.xMajor ? major : minor);
            LONG y = static_cast<LONG>(line.xMajor ? minor : major);
            pixels.Set(x, y);
        }
        e -= 2 * line.minorDelta;
        if (e < 0) {
            ++q;
            e += denominator;
        } else if (e >= denominator) {
            --q;
            e -= denominator;
        }
    }
    stylePosition += static_cast<double>(line.length);
}

void StrokeCosmetic(const FlatPath &flat, const LINEATTRS &line, const RECTL &bounds,
                    PixelSet &pixels) {
    LineStyle style;
    bool styled = style.Set(line);
    double position = 0;
    for (const FlatFigure &figure : flat.figures) {
        if (figure.resetStyle || &figure == &flat.figures.front())
            position = styled ? static_cast<double>(line.elStyleState.l) : 0;
        const POINTFIX *p = flat.points.data() + figure.first;
        for (size_t i = 0; i + 1 < figure.count; ++i)
            DrawCosmeticLine(p[i], p[i + 1], styled ? &style : nullptr, position, bounds, pixels);
        if (figure.closed && figure.count > 1)
            DrawCosmeticLine(p[figure.count - 1], p[0], styled ? &style : nullptr, position, bounds,
                             pixels);
    }
}

// ---- Geometric lines
// A wide line is the union of convex pieces: a rectangle per line, a disc, triangle or mitre
// quadrilateral per join, a disc or square per end cap. Every piece is turned the same way
// round, so filling them all with the winding rule gives their union.
struct Vector {
    double x, y;
};
Vector operator+(Vector a, Vector b) {
    return {a.x + b.x, a.y + b.y};
}
Vector operator-(Vector a, Vector b) {
    return {a.x - b.x, a.y - b.y};
}
Vector operator*(Vector a, double k) {
    return {a.x * k, a.y * k};
}
double Length(Vector v) {
    return std::hypot(v.x, v.y);
}
double Cross(Vector a, Vector b) {
    return a.x * b.y - a.y * b.x;
}
double Dot(Vector a, Vector b) {
    return a.x * b.x + a.y * b.y;
}

// The linear part of a geometric line's world-to-device transform. Its offset plays no part:
// the path comes in device coordinates, is taken back into the world, stroked there with the
// pen and brought forward again, so the offsets cancel.
struct Linear {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1;

    static Linear Of(const XFORML &m) { return {m.eM11, m.eM12, m.eM21, m.eM22}; }
    bool Identity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1; }
    Vector Apply(Vector v) const { return {v.x * m11 + v.y * m21, v.x * m12 + v.y * m22}; }
    Linear Inverse() const {
        double d = m11 * m22 - m12 * m21;
        return {m22 / d, -m12 / d, -m21 / d, m11 / d};
    }
    // The most a length grows through the transform: its largest singular value.
    double LargestScale() const {
        double squares = m11 * m11 + m12 * m12 + m21 * m21 + m22 * m22;
        double d = m11 * m22 - m12 * m21;
        return std::sqrt((squares + std::sqrt(std::max(0.0, squares * squares - 4 * d * d))) / 2);
    }
};

// Circles are drawn as polygons no further than a quarter pixel (4 units) inside the circle.
constexpr double kRoundTolerance = 4.0;
constexpr int kMostCircleVertices = 512;

// The cosines and sines of a circle's corners. The strokes of a page use a few pen widths
// again and again, each with its own count of corners, so every thread keeps the circles it
// has made, one per count.
const std::vector<Vector> &UnitCircle(int vertices) {
    static thread_local std::vector<std::vector<Vector>> circles(kMostCircleVertices + 1);
    std::vector<Vector> &circle = circles[static_cast<size_t>(vertices)];
    if (circle.empty()) {
        circle.resize(static_cast<size_t>(vertices));
        for (int i = 0; i < vertices; ++i) {
            double angle = 2 * M_PI * i / vertices;
            circle[static_cast<size_t>(i)] = {std::cos(angle), std::sin(angle)};
        }
    }
    return circle;
}

class WideStroker {
  public:
    // The points given to Stroke are world points; the pieces are drawn through `toDevice`.
    // Pieces wholly outside `bounds` (device pixels) are left out.
    WideStroker(const LINEATTRS &line, const Linear &toDevice, const RECTL &bounds, EdgeList &edges)
        : edges_(edges), toDevice_(toDevice), transformed_(!toDevice.Identity()) {
        // A pixel centre lies 8 units inside its pixel; a unit more keeps rounding out of it.
        reach_ = {16 * static_cast<LONGLONG>(bounds.left) - 16,
                  16 * static_cast<LONGLONG>(bounds.top) - 16,
                  16 * static_cast<LONGLONG>(bounds.right) + 16,
                  16 * static_cast<LONGLONG>(bounds.bottom) + 16};
        double width = line.elWidth.e;
        if (!std::isfinite(width) || width < 1)
            width = 1;
        halfWidth_ = std::min(width, 1e7) * 16 / 2;  // 28.4 units
        join_ = line.iJoin;
        cap_ = line.iEndCap;
        miterLimit_ = std::isfinite(line.eMiterLimit) && line.eMiterLimit >= 1 ? line.eMiterLimit
                                                                               : kDefaultMiterLimit;
        // The tolerance holds on the device, where a disc is as wide as the pen's widest
        // direction through the transform.
        double deviceRadius = transformed_ ? halfWidth_ * toDevice.LargestScale() : halfWidth_;
        int vertices = kMostCircleVertices;
        if (deviceRadius > kRoundTolerance)
            vertices =
                static_cast<int>(std::ceil(M_PI / std::acos(1 - kRoundTolerance / deviceRadius)));
        circleVertices_ = std::clamp(vertices, 8, kMostCircleVertices);
        // Every disc of the stroke has the same corners about its centre.
        const std::vector<Vector> &unit = UnitCircle(circleVertices_);
        circle_.resize(unit.size());
        for (size_t i = 0; i < unit.size(); ++i)
            circle_[i] = {halfWidth_ * unit[i].x, halfWidth_ * unit[i].y};
    }

    // A polyline, without repeated points, open or closed.
    void Stroke(const std::vector<Vector> &points, bool closed) {
        size_t n = points.size();
        if (n == 0)
            return;
        if (n == 1) {
            Cap(points[0], {1, 0}, true);
            Cap(points[0], {1, 0}, false);
            return;
        }
        if (n == 2 && !closed && cap_ == ENDCAP_SQUARE) {
            SquareCappedLine(points[0], points[1]);
            return;
        }
        if (n == 2 && !closed && cap_ == ENDCAP_ROUND) {
            RoundCappedLine(points[0], points[1]);
            return;
        }
        size_t segments = closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i)
            Segment(points[i], points[(i + 1) % n]);
        for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
            Vector before = points[(i + n - 1) % n], at = points[i], after = points[(i + 1) % n];
            Join(at, at - before, after - at);
        }
        if (!closed) {
            Cap(points[0], points[1] - points[0], true);
            Cap(points[n - 1], points[n - 1] - points[n - 2], false);
        }
    }

  private:
    Vector Normal(Vector d) const {
        double length = Length(d);
        return {-d.y / length * halfWidth_, d.x / length * halfWidth_};
    }

    void Piece(std::initializer_list<Vector> corners) {
        polygon_.assign(corners);
        AddPiece();
    }

    // The polygon in `polygon_` on the device, turned anticlockwise.
    void AddPiece() {
        if (transformed_)
            for (Vector &v : polygon_)
                v = toDevice_.Apply(v);
        double area = 0;
        for (size_t i = 0; i < polygon_.size(); ++i)
            area += Cross(polygon_[i], polygon_[(i + 1) % polygon_.size()]);
        if (area < 0)
            std::reverse(polygon_.begin(), polygon_.end());
        points_.clear();
        constexpr double kLimit = 2147483000.0;
        LONGLONG left = LLONG_MAX, top = LLONG_MAX, right = LLONG_MIN, bottom = LLONG_MIN;
        for (Vector v : polygon_) {
            POINTFIX p{static_cast<FIX>(std::lround(std::clamp(v.x, -kLimit, kLimit))),
                       static_cast<FIX>(std::lround(std::clamp(v.y, -kLimit, kLimit)))};
            left = std::min<LONGLONG>(left, p.x);
            right = std::max<LONGLONG>(right, p.x);
            top = std::min<LONGLONG>(top, p.y);
            bottom = std::max<LONGLONG>(bottom, p.y);
            points_.push_back(p);
        }
        // A closed outline winds 0 times around every point outside its bounding box, so a
        // piece that reaches no pixel centre of the bounds changes no pixel: a page drawn in
        // bands scan-converts only the pieces of each band.
        if (right < reach_.left || left > reach_.right || bottom < reach_.top ||
            top > reach_.bottom)
            return;
        edges_.AddPolygon(points_.data(), points_.size());
    }

    void Disc(Vector centre) {
        polygon_.clear();
        for (Vector corner : circle_)
            polygon_.push_back(centre + corner);
        AddPiece();
    }

    void Segment(Vector from, Vector to) {
        Vector n = Normal(to - from);
        Piece({from + n, to + n, to - n, from - n});
    }

    // A line with square caps as one outline: the line's rectangle and its two caps share the
    // rectangle's ends edge for edge, in opposite directions, so leaving those edges out
    // changes no winding number and no pixel, and spares the scan two edges a row.
    void SquareCappedLine(Vector from, Vector to) {
        Vector n = Normal(to - from);
        Vector along{n.y, -n.x};  // half a width onwards from `to`
        Piece({from + n - along, from + n, to + n, to + n + along, to - n + along, to - n, from - n,
               from - n - along});
    }

    // A line with round caps as one convex outline: the line's sides and, at each end, the
    // half of a circle's polygon turned to the line, whose first and last corners are the
    // sides' ends. It is the pen's shape swept along the line, as the line's rectangle with a
    // disc at each end gives it, within the same tolerance; one outline crosses each row
    // twice, where three pieces crossed the rows at the caps four or six times.
    void RoundCappedLine(Vector from, Vector to) {
        Vector n = Normal(to - from);
        Vector along{n.y, -n.x};  // half a width onwards from `to`
        // Half of a circle with an even count of corners, at least as many as a disc has.
        const int half = (circleVertices_ + 1) / 2;
        const std::vector<Vector> &unit = UnitCircle(2 * half);
        polygon_.clear();
        for (int k = 0; k <= half; ++k) {  // from the side through `n` round to the other
            Vector u = unit[static_cast<size_t>(k)];
            polygon_.push_back(to + n * u.x + along * u.y);
        }
        for (int k = 0; k <= half; ++k) {
            Vector u = unit[static_cast<size_t>(k)];
            polygon_.push_back(from - n * u.x - along * u.y);
        }
        AddPiece();
    }

    void Join(Vector at, Vector in, Vector out) {
        double cross = Cross(in, out);
        Vector n1 = Normal(in), n2 = Normal(out);
        if (join_ == JOIN_ROUND) {
            Disc(at);
            return;
        }
        if (cross == 0 && Dot(in, out) > 0)
            return;                        // straight on: the lines' rectangles meet exactly
        double side = cross > 0 ? -1 : 1;  // the outside of the turn
        Vector a = at + n1 * side, b = at + n2 * side;
        if (join_ == JOIN_MITER && cross != 0) {
            Vector u1 = n1 * (1 / halfWidth_), u2 = n2 * (1 / halfWidth_);
            double cosHalf = std::sqrt(std::max(0.0, (1 + Dot(u1, u2)) / 2));
            if (cosHalf > 0 && 1 / cosHalf <= miterLimit_) {
                Vector bisector = (u1 + u2) * (1 / Length(u1 + u2));
                Vector tip = at + bisector * (side * halfWidth_ / cosHalf);
                Piece({at, a, tip, b});
                return;
            }
        }
        Piece({at, a, b});
    }

    void Cap(Vector at, Vector direction, bool start) {
        if (cap_ == ENDCAP_ROUND) {
            Disc(at);
            return;
        }
        if (cap_ != ENDCAP_SQUARE)
            return;
        Vector n = Normal(direction);
        Vector along = Vector{n.y, -n.x} * (start ? -1 : 1);  // half a width outwards
        Piece({at + n, at + n + along, at - n + along, at - n});
    }

    EdgeList &edges_;
    struct {
        LONGLONG left, top, right, bottom;
    } reach_;  // 28.4 units: the bounds and a pixel around them
    Linear toDevice_;
    bool transformed_;
    double halfWidth_;
    ULONG join_, cap_;
    double miterLimit_;
    int circleVertices_;
    std::vector<Vector> circle_;   // a disc's corners about its centre
    std::vector<Vector> polygon_;  // the piece being added
    std::vector<POINTFIX> points_;
};

// The figure's points as vectors, repeated points dropped.
std::vector<Vector> FigurePoints(const FlatPath &flat, const FlatFigure &figure, bool &closed) {
    std::vector<Vector> points;
    for (size_t i = 0; i < figure.count; ++i) {
        POINTFIX p = flat.points[figure.first + i];
        Vector v{static_cast<double>(p.x), static_cast<double>(p.y)};
        if (points.empty() || v.x != points.back().x || v.y != points.back().y)
            points.push_back(v);
    }
    closed = figure.closed;
    if (closed && points.size() > 1 && points.front().x == points.back().x &&
        points.front().y == points.back().y)
        points.pop_back();
    if (points.size() < 2)
        closed = false;
    return points;
}

// A styled wide line: each dash an open line with the pen's end caps.
void StrokeDashes(WideStroker &stroker, const std::vector<Vector> &points, bool closed,
                  const LineStyle &style, double &position) {
    size_t n = points.size();
    size_t segments = closed ? n : n - 1;
    std::vector<Vector> dash;
    for (size_t i = 0; i < segments; ++i) {
        Vector from = points[i], to = points[(i + 1) % n];
        double length = Length(to - from) / 16;  // pixels
        double done = 0;
        while (done < length) {
            bool inDash = false;
            double step = std::min(style.RunLeft(position, inDash), length - done);
            step = std::max(step, 1e-6);
            Vector a = from + (to - from) * (done / length);
            Vector b = from + (to - from) * (std::min(done + step, length) / length);
            if (inDash) {
                if (dash.empty())
                    dash.push_back(a);
                dash.push_back(b);
            } else if (!dash.empty()) {
                stroker.Stroke(dash, false);
                dash.clear();
            }
            done += step;
            position += step;
        }
    }
    if (!dash.empty())
        stroker.Stroke(dash, false);
}

void StrokeGeometric(const FlatPath &flat, const LINEATTRS &line, const Linear &toDevice,
                     const RECTL &bounds, EdgeList &edges) {
    WideStroker stroker(line, toDevice, bounds, edges);
    bool transformed = !toDevice.Identity();
    Linear toWorld = toDevice.Inverse();
    LineStyle style;
    bool styled = style.Set(line);
    double position = 0;
    for (const FlatFigure &figure : flat.figures) {
        if (figure.resetStyle || &figure == &flat.figures.front())
            position = styled && std::isfinite(line.elStyleState.e) ? line.elStyleState.e : 0;
        bool closed = false;
        std::vector<Vector> points = FigurePoints(flat, figure, closed);
        if (transformed)
            for (Vector &v : points)
                v = toWorld.Apply(v);
        if (styled && points.size() > 1)
            StrokeDashes(stroker, points, closed, style, position);
        else
            stroker.Stroke(points, closed);
    }
}

}  // namespace

std::vector<RECTL> StrokeRegion(PATHOBJ *path, const LINEATTRS &line, const XFORML &toDevice,
                                const RECTL &bounds) {
    FlatPath flat;
    FlattenPath(path, flat);
    if (line.fl & LA_GEOMETRIC) {
        EdgeList edges;
        StrokeGeometric(flat, line, Linear::Of(toDevice), bounds, edges);
        RegionBuilder region;
        edges.Fill(FillRule::kWinding, bounds, region);
        return region.Finish();
    }
    PixelSet pixels(bounds);
    StrokeCosmetic(flat, line, bounds, pixels);
    return pixels.Finish();
}

}  // namespace platform::ddi

extern "C" {

PLATFORM_API LINEATTRS *PlatformCreateLineAttributes(const PLATFORM_PEN *pen) {
    using namespace platform::ddi;
    if (!pen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ULONG style = pen->style & PS_STYLE_MASK;
    bool geometric = (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC || pen->width > 1;
    if (style == PS_NULL || style > PS_ALTERNATE ||
        (style == PS_USERSTYLE &&
         (!pen->userStyle || pen->styleCount == 0 || pen->styleCount > 16))) {
        SetLastError(style == PS_NULL ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LineObject *object = new LineObject;
    LINEATTRS &line = object->attributes;
    static constexpr ULONG kJoins[3] = {JOIN_ROUND, JOIN_BEVEL, JOIN_MITER};
    static constexpr ULONG kCaps[3] = {ENDCAP_ROUND, ENDCAP_SQUARE, ENDCAP_BUTT};
    line.iJoin = kJoins[std::min<ULONG>((pen->style & PS_JOIN_MASK) >> 12, 2)];
    line.iEndCap = kCaps[std::min<ULONG>((pen->style & PS_ENDCAP_MASK) >> 8, 2)];
    line.eMiterLimit = pen->miterLimit > 0 ? pen->miterLimit : kDefaultMiterLimit;
    if (geometric) {
        line.fl = LA_GEOMETRIC;
        line.elWidth.e = static_cast<FLOATL>(std::max<ULONG>(pen->width, 1));
    } else {
        line.elWidth.l = 1;
    }
    const ULONG *lengths = nullptr;
    ULONG count = 0;
    for (const PenStyle &row : kPenStyles)
        if (row.style == style) {
            lengths = row.lengths;
            count = row.count;
        }
    if (style == PS_USERSTYLE) {
        lengths = pen->userStyle;
        count = pen->styleCount;
    }
    if (style == PS_ALTERNATE && !geometric)
        line.fl |= LA_ALTERNATE;
    if (lengths) {
        line.fl |= LA_STYLED;
        line.cstyle = count;
        line.pstyle = object->style;
        for (ULONG i = 0; i < count; ++i) {
            if (geometric)
                object->style[i].e = static_cast<FLOATL>(lengths[i]);
            else
                object->style[i].l = static_cast<LONG>(std::min<ULONG>(lengths[i], 0x7FFFFFFF));
        }
    }
    LineRegistry().Insert(&object->attributes);
    return &object->attributes;
}

// Each pixel of a stroke is painted once, so an XOR pen does not cancel itself where a figure
// crosses itself; gaps of styled lines are left as they are. Wide lines are area fills and go to
// a hooked DrvPaint like other fills; cosmetic lines are written here with the brush's colour as
// the pixel value, as GDI writes them. The path is in device coordinates; a geometric line's
// width, end caps, joins and style lengths are in world units, so its pen is drawn through the
// transform (a pen widened one way draws ellipses for round caps); a cosmetic line is one pixel
// whatever the transform.
PLATFORM_API BOOL EngStrokePath(SURFOBJ *target, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *transform,
                                BRUSHOBJ *brush, POINTL *brushOrigin, LINEATTRS *lineAttributes,
                                MIX mix) {
    using namespace platform::ddi;
    if (!target || !path || !brush || !lineAttributes)
        return FALSE;
    XFORML toDevice = TransformMatrix(transform);
    RECTL bounds;
    if (!DrawableBounds(*target, clip, bounds))
        return TRUE;
    Painter painter =
        (lineAttributes->fl & LA_GEOMETRIC) ? Painter::kHookedDriver : Painter::kEngine;
    return PaintRegion(target, StrokeRegion(path, *lineAttributes, toDevice, bounds), clip, brush,
                       brushOrigin, mix, painter);
}

PLATFORM_API void PlatformDeleteLineAttributes(LINEATTRS *lineAttributes) {
    using namespace platform::ddi;
    if (!LineRegistry().Erase(lineAttributes))
        return;
    delete reinterpret_cast<LineObject *>(lineAttributes);
}

}  // extern "C"
