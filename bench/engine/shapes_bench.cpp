// Paths and wide lines on a page band, through the route the driver takes (the engine's entry
// points, GDI's fall-backs scan-converting, the hooked paint back to the engine), against the
// peer a user would pick: cairo's non-antialiased fill and stroke of the same shapes on an image
// surface (the text page is in text_bench.cpp).
//
// Targets on one core: 1000 random polygons filled and 1000 wide lines stroked each at most
// 1.0 x cairo. Each run times
// ours and the peer alternately on the same input and reports the ratio of the best times
// (x_peer_min) and of the medians (x_peer_median); the result is checked against the peer's.
// Fills and lines are measured warm (the band and cairo's surface in the caches from the run
// before, which flatters both: a page band is written once) and cold (the caches flushed by
// writing a buffer larger than the last-level cache before each timed run, ours and cairo's
// alike). cairo's image surface draws on the calling thread; pixman starts no threads, so the
// peer runs on one core as we do.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/gdi.h"

namespace {

constexpr LONG kWidth = 1280, kHeight = 1848;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The band as the driver core leaves it, with its device registered the way the GDI host does,
// so fills of paths come back to the engine.
QVContext *bandContext = nullptr;
BOOL DriverPaint(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *origin, MIX mix) {
    return QVDrvPaint(bandContext, target, clip, brush, origin, mix);
}

struct Band {
    Band(ULONG kind, LONG width, LONG height) {
        context = QVInitializeContext(nullptr, 16);
        QVCreateSuface(context, 1, kind == QV_SURFACE_RGB24 ? 24 : 8, kind, QV_COLOUR_RED_LOW,
                       width, height);
        device = EngCreateDeviceSurface(nullptr, {width, height}, BMF_24BPP);
        HDEV hdev = reinterpret_cast<HDEV>(0x40);
        PlatformRegisterDevice(hdev, nullptr, DriverPaint);
        QVAssociateSurface(context, hdev, device, 0, 0);
        surface = EngLockSurface(device);
        bandContext = context;
    }
    ~Band() {
        EngUnlockSurface(surface);
        EngDeleteSurface(device);
        QVAssociateSurface(context, nullptr, nullptr, 0, 0);
        QVCloseContext(context);
        PlatformUnregisterDevice(reinterpret_cast<HDEV>(0x40));
    }
    void Clear() { QVSetBandOffset(context, 0, 0); }
    const BYTE *Pixel(LONG x, LONG y) const {
        return static_cast<BYTE *>(context->lockedBand->pvScan0) + y * context->lockedBand->lDelta +
               x * 3;
    }
    QVContext *context;
    HSURF device;
    SURFOBJ *surface;
};

struct Cairo {
    Cairo() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~Cairo() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void Clear() {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    ULONG Pixel(LONG x, LONG y) const {
        const BYTE *row =
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const uint32_t *>(row)[x] & 0xFFFFFF;
    }
    cairo_surface_t *surface;
    cairo_t *cr;
};

struct Shape {
    std::vector<POINTFIX> points;
    ULONG colour;  // red in bits 0-7
    ULONG width, cap;
};

std::vector<Shape> RandomPolygons(std::mt19937 &random) {
    std::vector<Shape> shapes(1000);
    std::uniform_int_distribution<LONG> x(0, kWidth), y(0, kHeight), size(20, 400), count(3, 10);
    for (Shape &s : shapes) {
        LONG cx = x(random), cy = y(random), extent = size(random);
        std::uniform_int_distribution<LONG> offset(-extent * 8, extent * 8);
        s.points.resize(static_cast<size_t>(count(random)));
        for (POINTFIX &p : s.points)
            p = {cx * 16 + offset(random), cy * 16 + offset(random)};
        s.colour = random() & 0xFFFFFF;
    }
    return shapes;
}

std::vector<Shape> RandomLines(std::mt19937 &random) {
    std::vector<Shape> shapes(1000);
    std::uniform_int_distribution<LONG> x(0, kWidth * 16), y(0, kHeight * 16), length(-3200, 3200),
        width(2, 20);
    const ULONG caps[3] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
    for (size_t i = 0; i < shapes.size(); ++i) {
        Shape &s = shapes[i];
        POINTFIX a{x(random), y(random)};
        s.points = {a, {a.x + length(random), a.y + length(random)}};
        s.colour = random() & 0xFFFFFF;
        s.width = static_cast<ULONG>(width(random));
        s.cap = caps[i % 3];
    }
    return shapes;
}

void SetColour(cairo_t *cr, ULONG colour) {
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         ((colour >> 16) & 0xFF) / 255.0);
}

void FillOurs(Band &band, const std::vector<Shape> &shapes) {
    for (const Shape &s : shapes) {
        PATHOBJ *path = PlatformCreatePath();
        PlatformPathMoveTo(path, s.points[0]);
        PlatformPathLineTo(path, s.points.data() + 1, static_cast<ULONG>(s.points.size() - 1));
        PlatformPathCloseFigure(path);
        BRUSHOBJ brush{s.colour, nullptr, 0};
        QVDrvFillPath(band.context, band.surface, path, nullptr, &brush, nullptr, 0x0D0D,
                      FP_ALTERNATEMODE);
        PlatformDeletePath(path);
    }
}

void FillCairo(Cairo &cairo, const std::vector<Shape> &shapes) {
    cairo_set_fill_rule(cairo.cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const Shape &s : shapes) {
        cairo_move_to(cairo.cr, s.points[0].x / 16.0, s.points[0].y / 16.0);
        for (size_t i = 1; i < s.points.size(); ++i)
            cairo_line_to(cairo.cr, s.points[i].x / 16.0, s.points[i].y / 16.0);
        cairo_close_path(cairo.cr);
        SetColour(cairo.cr, s.colour);
        cairo_fill(cairo.cr);
    }
}

void StrokeOurs(Band &band, const std::vector<Shape> &shapes) {
    for (const Shape &s : shapes) {
        PATHOBJ *path = PlatformCreatePath();
        PlatformPathMoveTo(path, s.points[0]);
        PlatformPathLineTo(path, s.points.data() + 1, 1);
        PLATFORM_PEN pen{PS_GEOMETRIC | s.cap, s.width, 0, 0, nullptr};
        LINEATTRS *line = PlatformCreateLineAttributes(&pen);
        BRUSHOBJ brush{s.colour, nullptr, 0};
        QVDrvStrokePath(band.context, band.surface, path, nullptr, nullptr, &brush, nullptr, line,
                        0x0D0D);
        PlatformDeleteLineAttributes(line);
        PlatformDeletePath(path);
    }
}

void StrokeCairo(Cairo &cairo, const std::vector<Shape> &shapes) {
    for (const Shape &s : shapes) {
        cairo_set_line_width(cairo.cr, s.width);
        cairo_set_line_cap(cairo.cr, s.cap == PS_ENDCAP_ROUND    ? CAIRO_LINE_CAP_ROUND
                                     : s.cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                                 : CAIRO_LINE_CAP_BUTT);
        cairo_move_to(cairo.cr, s.points[0].x / 16.0, s.points[0].y / 16.0);
        cairo_line_to(cairo.cr, s.points[1].x / 16.0, s.points[1].y / 16.0);
        SetColour(cairo.cr, s.colour);
        cairo_stroke(cairo.cr);
    }
}

// The share of pixels where our page and cairo's agree; edges sampled differently may differ.
double Agreement(Band &band, Cairo &cairo) {
    cairo_surface_flush(cairo.surface);
    size_t same = 0;
    for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x) {
            const BYTE *p = band.Pixel(x, y);
            ULONG ours = p[0] << 16 | p[1] << 8 | p[2];
            same += ours == cairo.Pixel(x, y);
        }
    return static_cast<double>(same) / (static_cast<double>(kWidth) * kHeight);
}

// Edges sampled differently differ in a few pixels; more than that is a wrong page, and a fast
// wrong page is no result.
void ReportAgreement(benchmark::State &state, double agreement) {
    state.counters["agreement"] = agreement;
    if (agreement < 0.99)
        state.SkipWithError("the page differs from cairo's beyond its edges");
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Writes and reads a buffer well beyond the last-level cache, so what runs next starts cold.
void FlushCaches() {
    static std::vector<BYTE> buffer(128u << 20);
    static BYTE value = 0;
    std::memset(buffer.data(), ++value, buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
}

// Times ours and the peer alternately; the benchmark's time is ours. Cold runs flush the
// caches before each of the two.
template <class Ours, class Peer>
void Alternate(benchmark::State &state, Ours &&ours, Peer &&peer, bool cold = false) {
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        if (cold)
            FlushCaches();
        Clock::time_point start = Clock::now();
        ours();
        double a = Seconds(Clock::now() - start);
        if (cold)
            FlushCaches();
        start = Clock::now();
        peer();
        double b = Seconds(Clock::now() - start);
        mine.push_back(a);
        theirs.push_back(b);
        state.SetIterationTime(a);
    }
    state.counters["x_peer_min"] = *std::min_element(mine.begin(), mine.end()) /
                                   *std::min_element(theirs.begin(), theirs.end());
    state.counters["x_peer_median"] = Median(mine) / Median(theirs);
}

void PolygonFill(benchmark::State &state) {
    std::mt19937 random(42);
    std::vector<Shape> shapes = RandomPolygons(random);
    Band band(QV_SURFACE_RGB24, kWidth, kHeight);
    Cairo cairo;
    Alternate(
        state, [&] { FillOurs(band, shapes); }, [&] { FillCairo(cairo, shapes); },
        state.range(0) != 0);
    band.Clear();
    cairo.Clear();
    FillOurs(band, shapes);
    FillCairo(cairo, shapes);
    ReportAgreement(state, Agreement(band, cairo));
}

void WideLines(benchmark::State &state) {
    std::mt19937 random(43);
    std::vector<Shape> shapes = RandomLines(random);
    Band band(QV_SURFACE_RGB24, kWidth, kHeight);
    Cairo cairo;
    Alternate(
        state, [&] { StrokeOurs(band, shapes); }, [&] { StrokeCairo(cairo, shapes); },
        state.range(0) != 0);
    band.Clear();
    cairo.Clear();
    StrokeOurs(band, shapes);
    StrokeCairo(cairo, shapes);
    ReportAgreement(state, Agreement(band, cairo));
}

}  // namespace

// Fills and lines warm and cold, in milliseconds of our own time.
void WarmAndCold(benchmark::internal::Benchmark *run) {
    run->ArgName("cold")
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
}
BENCHMARK(PolygonFill)->Apply(WarmAndCold);
BENCHMARK(WideLines)->Apply(WarmAndCold);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("targets", "PolygonFill and WideLines x_peer (cairo) <= 1.0");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
