// Path objects: figures of lines and Bezier curves in 28.4 fixed point, built by the GDI host and
// handed out run by run (PATHOBJ_bEnum) to whoever draws them; and the flattening of a path into
// polygons that the fills and strokes of this platform scan-convert.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ddi/geometry.h"
#include "platform/kernel.h"

namespace platform::ddi {
namespace {

// One run of a figure: lines or Beziers. The first run of a figure starts with the figure's
// start point; every later run continues from the last point of the run before it.
struct PathRun {
    FLONG flags;
    ULONG first;
    ULONG count;
};

struct PathObject {
    PATHOBJ path{};  // first member: the PATHOBJ pointer handed out is this object's address
    std::vector<POINTFIX> points;
    std::vector<PathRun> runs;
    bool figureOpen = false;  // a figure has started and is not closed
    bool haveClosedStart = false;
    POINTFIX closedStart{0, 0};  // where drawing on after a closed figure starts
    size_t nextRun = 0;
};

ObjectRegistry<PATHOBJ> &Registry() {
    static auto *registry = new ObjectRegistry<PATHOBJ>;  // lives until the process ends
    return *registry;
}

PathObject *FindPath(const PATHOBJ *path) {
    return Registry().Find<PathObject>(path);
}

bool IsInteger(POINTFIX p) {
    return (p.x & 15) == 0 && (p.y & 15) == 0;
}

void UpdateFlags(PathObject &object) {
    PATHOBJ &path = object.path;
    path.fl = PO_ALL_INTEGERS;
    path.cCurves = 0;
    for (const PathRun &run : object.runs) {
        bool beziers = (run.flags & PD_BEZIERS) != 0;
        ULONG continuing = (run.flags & PD_BEGINSUBPATH) ? run.count - 1 : run.count;
        path.cCurves += beziers ? continuing / 3 : continuing;
        if (beziers)
            path.fl |= PO_BEZIERS;
    }
    for (POINTFIX p : object.points)
        if (!IsInteger(p)) {
            path.fl &= ~PO_ALL_INTEGERS;
            break;
        }
}

// Starts a figure again after a closed one, as drawing on after CloseFigure does.
bool EnsureFigure(PathObject &object) {
    if (object.figureOpen)
        return true;
    if (!object.haveClosedStart)
        return false;
    object.runs.push_back({PD_BEGINSUBPATH | PD_RESETSTYLE | PD_ENDSUBPATH,
                           static_cast<ULONG>(object.points.size()), 1});
    object.points.push_back(object.closedStart);
    object.figureOpen = true;
    return true;
}

bool Append(PATHOBJ *path, const POINTFIX *points, ULONG count, bool beziers) {
    PathObject *object = FindPath(path);
    if (!object || !points || (beziers && count % 3 != 0))
        return false;
    if (count == 0)
        return true;
    if (count > PLATFORM_PATH_MAX_POINTS - object->points.size() || !EnsureFigure(*object))
        return false;
    PathRun &last = object->runs.back();
    last.flags &= ~PD_ENDSUBPATH;
    bool startOnly = (last.flags & PD_BEGINSUBPATH) && last.count == 1;
    bool sameKind = ((last.flags & PD_BEZIERS) != 0) == beziers;
    if (startOnly && beziers)
        last.flags |= PD_BEZIERS;  // the start point becomes the first point of the curves
    else if (!sameKind)
        object->runs.push_back({beziers ? static_cast<FLONG>(PD_BEZIERS) : 0,
                                static_cast<ULONG>(object->points.size()), 0});
    object->points.insert(object->points.end(), points, points + count);
    object->runs.back().count += count;
    object->runs.back().flags |= PD_ENDSUBPATH;
    UpdateFlags(*object);
    return true;
}

}  // namespace

// ---- Flattening
// Curves become lines no further than this from the true curve: a quarter pixel, so that what
// a fill or stroke draws differs from the exact curve by less than half a pixel.
constexpr double kFlatness = 4.0;
// Deeper subdivision than this gives no visible gain: 2^16 lines per curve.
constexpr int kDeepestSubdivision = 16;

namespace {

struct PointD {
    double x, y;
};

double DistanceFromChord(PointD p, PointD a, PointD b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double length = std::hypot(dx, dy);
    if (length == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

POINTFIX Round(PointD p) {
    return {static_cast<FIX>(std::lround(p.x)), static_cast<FIX>(std::lround(p.y))};
}

void FlattenBezier(PointD p0, PointD p1, PointD p2, PointD p3, int depth,
                   std::vector<POINTFIX> &out) {
    bool flat = std::max(DistanceFromChord(p1, p0, p3), DistanceFromChord(p2, p0, p3)) <= kFlatness;
    if (flat || depth >= kDeepestSubdivision) {
        out.push_back(Round(p3));
        return;
    }
    // De Casteljau at t = 1/2.
    PointD a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, b{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2},
        c{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
    PointD d{(a.x + b.x) / 2, (a.y + b.y) / 2}, e{(b.x + c.x) / 2, (b.y + c.y) / 2};
    PointD m{(d.x + e.x) / 2, (d.y + e.y) / 2};
    FlattenBezier(p0, a, d, m, depth + 1, out);
    FlattenBezier(m, e, c, p3, depth + 1, out);
}

PointD ToDouble(POINTFIX p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

}  // namespace

void FlattenBezierInto(POINTFIX p0, POINTFIX p1, POINTFIX p2, POINTFIX p3,
                       std::vector<POINTFIX> &out) {
    FlattenBezier(ToDouble(p0), ToDouble(p1), ToDouble(p2), ToDouble(p3), 0, out);
}

bool FlattenPath(PATHOBJ *path, FlatPath &flat) {
    flat = FlatPath{};
    if (!path)
        return false;
    PATHOBJ_vEnumStart(path);
    PATHDATA data{};
    BOOL more = TRUE;
    FlatFigure *figure = nullptr;
    while (more) {
        data = PATHDATA{};
        more = PATHOBJ_bEnum(path, &data);
        if (data.count == 0 || !data.pptfx)
            continue;
        ULONG i = 0;
        if ((data.flags & PD_BEGINSUBPATH) || !figure) {
            flat.figures.push_back(
                {flat.points.size(), 0, false, (data.flags & PD_RESETSTYLE) != 0 || !figure});
            figure = &flat.figures.back();
            flat.points.push_back(data.pptfx[0]);
            i = 1;
        }
        if (data.flags & PD_BEZIERS) {
            for (; i + 2 < data.count; i += 3)
                FlattenBezierInto(flat.points.back(), data.pptfx[i], data.pptfx[i + 1],
                                  data.pptfx[i + 2], flat.points);
        } else {
            flat.points.insert(flat.points.end(), data.pptfx + i, data.pptfx + data.count);
        }
        figure->count = flat.points.size() - figure->first;
        if (data.flags & PD_CLOSEFIGURE)
            figure->closed = true;
    }
    return true;
}

}  // namespace platform::ddi

extern "C" {

PLATFORM_API PATHOBJ *PlatformCreatePath(void) {
    using namespace platform::ddi;
    PathObject *object = new PathObject;
    object->path.fl = PO_ALL_INTEGERS;
    Registry().Insert(&object->path);
    return &object->path;
}

PLATFORM_API void PlatformDeletePath(PATHOBJ *path) {
    using namespace platform::ddi;
    if (!Registry().Erase(path))
        return;
    delete reinterpret_cast<PathObject *>(path);
}

PLATFORM_API BOOL PlatformPathMoveTo(PATHOBJ *path, POINTFIX point) {
    using namespace platform::ddi;
    PathObject *object = FindPath(path);
    if (!object || object->points.size() >= PLATFORM_PATH_MAX_POINTS)
        return FALSE;
    // A figure that is only a start point draws nothing; a second move replaces it.
    if (object->figureOpen && object->runs.back().count == 1 &&
        (object->runs.back().flags & PD_BEGINSUBPATH)) {
        object->points.back() = point;
    } else {
        object->runs.push_back({PD_BEGINSUBPATH | PD_RESETSTYLE | PD_ENDSUBPATH,
                                static_cast<ULONG>(object->points.size()), 1});
        object->points.push_back(point);
    }
    object->figureOpen = true;
    UpdateFlags(*object);
    return TRUE;
}

PLATFORM_API BOOL PlatformPathLineTo(PATHOBJ *path, const POINTFIX *points, ULONG count) {
    return platform::ddi::Append(path, points, count, false) ? TRUE : FALSE;
}

PLATFORM_API BOOL PlatformPathBezierTo(PATHOBJ *path, const POINTFIX *points, ULONG count) {
    return platform::ddi::Append(path, points, count, true) ? TRUE : FALSE;
}

PLATFORM_API BOOL PlatformPathCloseFigure(PATHOBJ *path) {
    using namespace platform::ddi;
    PathObject *object = FindPath(path);
    if (!object || !object->figureOpen)
        return FALSE;
    // The figure's start is the first point of its first run.
    size_t start = object->runs.size();
    while (start > 0 && !(object->runs[start - 1].flags & PD_BEGINSUBPATH))
        --start;
    object->closedStart = object->points[object->runs[start - 1].first];
    object->haveClosedStart = true;
    object->runs.back().flags |= PD_CLOSEFIGURE | PD_ENDSUBPATH;
    object->figureOpen = false;
    return TRUE;
}

PLATFORM_API void PATHOBJ_vEnumStart(PATHOBJ *path) {
    using namespace platform::ddi;
    if (PathObject *object = FindPath(path))
        object->nextRun = 0;
}

PLATFORM_API BOOL PATHOBJ_bEnum(PATHOBJ *path, PATHDATA *data) {
    using namespace platform::ddi;
    PathObject *object = FindPath(path);
    if (!data)
        return FALSE;
    *data = PATHDATA{};
    if (!object || object->nextRun >= object->runs.size())
        return FALSE;
    const PathRun &run = object->runs[object->nextRun++];
    data->flags = run.flags;
    data->count = run.count;
    data->pptfx = object->points.data() + run.first;
    return object->nextRun < object->runs.size() ? TRUE : FALSE;
}

PLATFORM_API void PATHOBJ_vGetBounds(PATHOBJ *path, RECTFX *bounds) {
    using namespace platform::ddi;
    if (!bounds)
        return;
    *bounds = RECTFX{0, 0, 0, 0};
    PathObject *object = FindPath(path);
    if (!object || object->points.empty())
        return;
    RECTFX b{object->points[0].x, object->points[0].y, object->points[0].x, object->points[0].y};
    for (POINTFIX p : object->points) {
        b.xLeft = std::min(b.xLeft, p.x);
        b.yTop = std::min(b.yTop, p.y);
        b.xRight = std::max(b.xRight, p.x);
        b.yBottom = std::max(b.yBottom, p.y);
    }
    *bounds = b;
}

}  // extern "C"
