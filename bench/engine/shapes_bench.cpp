// Paths, wide lines and text on a page band, through the route the driver takes (the engine's
// entry points, GDI's fall-backs scan-converting, the hooked paint back to the engine), against
// the peers a user would pick: cairo's non-antialiased fill and stroke of the same shapes on an
// image surface, and FreeType alone drawing the text page: the page's distinct glyphs rendered
// once and written into an equal band at the same positions.
//
// Targets on one core: 1000 random polygons filled and 1000 wide lines stroked each at most
// 1.0 x cairo; a page of 12-point text (about 3000 glyphs) at most 2 x FreeType. Each run times
// ours and the peer alternately on the same input and reports the ratio of the best times
// (x_peer_min) and of the medians (x_peer_median); the result is checked against the peer's.
// Fills and lines are measured warm (the band and cairo's surface in the caches from the run
// before, which flatters both: a page band is written once) and cold (the caches flushed by
// writing a buffer larger than the last-level cache before each timed run, ours and cairo's
// alike). cairo's image surface draws on the calling thread; pixman starts no threads, so the
// peer runs on one core as we do.
// The text page is measured warm (glyphs cached from an earlier page, as every page after the
// first of a document) and cold (a font size not seen before, so every glyph is rendered); its
// x_render_only ratios set it against FreeType rendering the distinct glyphs and drawing
// nothing, the yardstick used before the peer drew its page.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/gdi.h"

namespace {

constexpr LONG kWidth = 1280, kHeight = 1848;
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

// The processor time of this thread: on a shared machine the wall clock also counts the time
// other programs take the core away, which falls on ours and the peer's runs at random.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times ours and the peer alternately, each by the thread's processor time; the benchmark's
// time is ours. Cold runs flush the caches before each of the two.
template <class Ours, class Peer>
void Alternate(benchmark::State &state, Ours &&ours, Peer &&peer, bool cold = false) {
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        if (cold)
            FlushCaches();
        double start = ThreadSeconds();
        ours();
        double a = ThreadSeconds() - start;
        if (cold)
            FlushCaches();
        start = ThreadSeconds();
        peer();
        double b = ThreadSeconds() - start;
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

// ---- Text
constexpr LONG kPageWidth = 2480, kPageHeight = 3508;  // A4 at 300 dots per inch
const char *const kWords[] = {"dye",     "sublimation", "printer", "ribbon",  "cyan",  "magenta",
                              "yellow",  "overcoat",    "sheet",   "photo",   "band",  "plane",
                              "Kestron", "R-42",        "colour",  "paper",   "glyph", "driver",
                              "page",    "Quality,",    "4x6",     "borders", "GDI.",  "pass"};

std::vector<std::u16string> TextLines(size_t glyphs) {
    std::mt19937 random(44);
    std::vector<std::u16string> lines;
    std::u16string line;
    size_t total = 0;
    while (total < glyphs) {
        const char *word = kWords[random() % (sizeof kWords / sizeof *kWords)];
        if (line.size() + std::strlen(word) + 1 > 88) {
            lines.push_back(line);
            line.clear();
        }
        for (const char *c = word; *c; ++c, ++total)
            line.push_back(static_cast<char16_t>(*c));
        line.push_back(u' ');
        ++total;
    }
    lines.push_back(line);
    return lines;
}

void DrawPage(Band &band, FONTOBJ *font, const std::vector<std::u16string> &lines) {
    BRUSHOBJ black{0, nullptr, 0}, white{0xFFFFFF, nullptr, 0};
    LONG y = 100;
    for (const std::u16string &line : lines) {
        STROBJ *string = PlatformCreateString(font, line.data(), static_cast<ULONG>(line.size()),
                                              {100, y}, nullptr, 0);
        QVDrvTextOut(band.context, band.surface, string, font, nullptr, nullptr, nullptr, &black,
                     &white, nullptr, 0x0D0D);
        PlatformDeleteString(string);
        y += 60;
    }
}

// FreeType alone drawing the same page into an equal band: each distinct character rendered
// once at the page's size into a glyph store of its own, then every glyph of every line written
// at the position our string objects give it (the pen advancing by FreeType's hinted advances),
// eight pixels of a glyph byte at a time. Both sides thus render the same glyphs and write the
// same pixels of the same band format.
struct FreeTypePage {
    struct StoredGlyph {
        std::vector<BYTE> bits;
        LONG rowBytes = 0, width = 0, rows = 0, left = 0, top = 0;
        FT_Pos advance = 0;  // 26.6 pixels
    };
    FreeTypePage(LONG pixelBytes, LONG stride, LONG rows)
        : pixelBytes(pixelBytes), stride(stride), rows(rows) {
        FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("DejaVu Sans"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        FcChar8 *file = nullptr;
        FcPatternGetString(match, FC_FILE, 0, &file);
        FT_Init_FreeType(&library);
        FT_New_Face(library, reinterpret_cast<const char *>(file), 0, &face);
        FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        band.assign(static_cast<size_t>(stride) * static_cast<size_t>(rows), 0xFF);
        for (unsigned value = 0; value < 256; ++value)
            for (int bit = 0; bit < 8; ++bit)
                if (value & (0x80u >> bit))
                    for (LONG k = 0; k < pixelBytes; ++k) {
                        const LONG at = bit * pixelBytes + k;
                        byteMasks[value][at / 8] |= uint64_t{0xFF} << (8 * (at % 8));
                    }
    }
    ~FreeTypePage() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // Each distinct character rendered once, as the old peer alone did.
    void RenderOnce(const std::set<char16_t> &characters, LONG em) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
        for (char16_t c : characters) {
            FT_Load_Char(face, c, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
            StoredGlyph &g = store[c];
            const FT_Bitmap &b = face->glyph->bitmap;
            g.width = static_cast<LONG>(b.width);
            g.rows = static_cast<LONG>(b.rows);
            g.rowBytes = (g.width + 7) / 8;
            g.left = face->glyph->bitmap_left;
            g.top = -face->glyph->bitmap_top;
            g.advance = face->glyph->advance.x;
            g.bits.resize(static_cast<size_t>(g.rowBytes) * static_cast<size_t>(g.rows));
            for (LONG y = 0; y < g.rows; ++y)
                std::memcpy(g.bits.data() + y * g.rowBytes, b.buffer + y * b.pitch,
                            static_cast<size_t>(g.rowBytes));
        }
    }
    // Black ink: the eight pixels of a glyph byte cleared at once through the byte's mask (one
    // word for grey pixels, three for colour), the pixels of a byte that reaches past the band's
    // row one by one.
    template <LONG PixelBytes>
    void Blend(const StoredGlyph &g, LONG x, LONG y) {
        const LONG width = stride / PixelBytes;
        for (LONG row = 0; row < g.rows; ++row) {
            LONG py = y + g.top + row;
            if (py < 0 || py >= rows)
                continue;
            BYTE *line = band.data() + static_cast<size_t>(py) * static_cast<size_t>(stride);
            const BYTE *bits = g.bits.data() + row * g.rowBytes;
            for (LONG byte = 0; byte < g.rowBytes; ++byte) {
                unsigned value = bits[byte];
                if (!value)
                    continue;
                LONG px = x + g.left + byte * 8;
                if (px >= 0 && px + 8 <= width) {
                    BYTE *at = line + px * PixelBytes;
                    for (LONG w = 0; w < PixelBytes; ++w) {
                        uint64_t pixels;
                        std::memcpy(&pixels, at + 8 * w, 8);
                        pixels &= ~byteMasks[value][w];
                        std::memcpy(at + 8 * w, &pixels, 8);
                    }
                    continue;
                }
                for (int bit = 0; bit < 8; ++bit)
                    if ((value & (0x80u >> bit)) && px + bit >= 0 && px + bit < width)
                        std::memset(line + (px + bit) * PixelBytes, 0, PixelBytes);
            }
        }
    }
    void DrawPage(const std::set<char16_t> &characters, LONG em,
                  const std::vector<std::u16string> &lines) {
        RenderOnce(characters, em);
        LONG y = 100;
        for (const std::u16string &line : lines) {
            double pen = 100;
            for (char16_t c : line) {
                const StoredGlyph &g = store[c];
                if (pixelBytes == 1)
                    Blend<1>(g, static_cast<LONG>(std::lround(pen)), y);
                else
                    Blend<3>(g, static_cast<LONG>(std::lround(pen)), y);
                pen += g.advance / 64.0;
            }
            y += 60;
        }
    }
    LONG pixelBytes, stride, rows;
    std::vector<BYTE> band;
    StoredGlyph store[128];
    uint64_t byteMasks[256][3] = {};  // 0xFF for each byte of a set bit's pixel, little-endian
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

FONTOBJ *TwelvePoint(LONG em) {
    LOGFONTW logfont{};
    logfont.lfHeight = -em;
    std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), logfont.lfFaceName);
    return PlatformCreateFont(&logfont, 300, 300);
}

// Warm: the glyphs were rendered for an earlier page, as for every page of a document after
// the first; FreeType's page still renders its glyphs, since a program of its own would keep
// them no longer than a page. Cold: a size no longer open, so our page renders every glyph
// too. Both bands stay in the processor's caches between pages (8.7 MB or 8.9 MB each), which
// flatters both sides alike. The grey band holds the whole page; the colour band (24 bits, so
// a band of the page's first 1200 lines, within the 9 MiB a band may take) gets the lines of
// text that fit it.
void TextPage(benchmark::State &state) {
    bool cold = state.range(0) != 0;
    bool colour = state.range(1) != 0;
    const LONG bandLines = colour ? 1200 : kPageHeight;
    std::vector<std::u16string> lines = TextLines(3000);
    if (colour)
        lines.resize(static_cast<size_t>((bandLines - 100) / 60));
    std::set<char16_t> distinct;
    size_t glyphs = 0;
    for (const std::u16string &line : lines) {
        distinct.insert(line.begin(), line.end());
        glyphs += line.size();
    }
    Band band(colour ? QV_SURFACE_RGB24 : QV_SURFACE_GREY8, kPageWidth, bandLines);
    const SURFOBJ &bits = *band.context->lockedBand;
    const LONG pixelBytes = colour ? 3 : 1;
    FreeTypePage freetype(pixelBytes, bits.lDelta, bandLines);
    LONG em = 50;  // 12 points at 300 dots per inch
    FONTOBJ *warm = TwelvePoint(em);
    DrawPage(band, warm, lines);  // fills the glyph cache
    // A cold page is drawn at 51 pixels after as many other sizes of another face were opened
    // (untimed) as push it out of the font service's list of open sizes, so its glyphs are
    // rendered anew every time.
    const LONG coldEm = 51;
    auto forgetColdSize = [] {
        for (LONG em = 20; em < 120; ++em) {
            LOGFONTW other{};
            other.lfHeight = -em;
            std::u16string face = u"DejaVu Serif";
            std::copy(face.begin(), face.end(), other.lfFaceName);
            PlatformDeleteFont(PlatformCreateFont(&other, 300, 300));
        }
    };
    // Ours, FreeType's page and FreeType's rendering alone, alternately, each timed by the
    // processor time of this thread: on a shared machine the wall clock also counts the time
    // other programs take the core away.
    auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    std::vector<double> mine, theirs, renderOnly;
    for (auto _ : state) {
        if (cold)
            forgetColdSize();
        double start = threadSeconds();
        if (cold) {
            FONTOBJ *font = TwelvePoint(coldEm);
            DrawPage(band, font, lines);
            PlatformDeleteFont(font);
        } else {
            DrawPage(band, warm, lines);
        }
        mine.push_back(threadSeconds() - start);
        start = threadSeconds();
        freetype.DrawPage(distinct, cold ? coldEm : em, lines);
        theirs.push_back(threadSeconds() - start);
        start = threadSeconds();
        freetype.RenderOnce(distinct, cold ? coldEm : em);
        renderOnly.push_back(threadSeconds() - start);
        state.SetIterationTime(mine.back());
    }
    auto ratio = [&](const char *name, const std::vector<double> &peer) {
        state.counters[std::string(name) + "_min"] = *std::min_element(mine.begin(), mine.end()) /
                                                     *std::min_element(peer.begin(), peer.end());
        state.counters[std::string(name) + "_median"] = Median(mine) / Median(peer);
    };
    ratio("x_peer", theirs);
    ratio("x_render_only", renderOnly);
    // The same page from both: every pixel of the two bands agrees.
    band.Clear();
    DrawPage(band, warm, lines);
    std::fill(freetype.band.begin(), freetype.band.end(), 0xFF);
    freetype.DrawPage(distinct, em, lines);
    const BYTE *ours = static_cast<const BYTE *>(bits.pvBits);
    size_t ink = std::count(ours, ours + bits.cjBits, 0) / pixelBytes, differing = 0;
    for (size_t i = 0; i < freetype.band.size(); ++i)
        differing += ours[i] != freetype.band[i];
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.counters["distinct"] = static_cast<double>(distinct.size());
    state.counters["ink_pixels"] = static_cast<double>(ink);
    state.counters["differing_pixels"] = static_cast<double>(differing);
    if (ink == 0)
        state.SkipWithError("no text reached the band");
    else if (differing != 0)
        state.SkipWithError("the page differs from FreeType's");
    PlatformDeleteFont(warm);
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
BENCHMARK(TextPage)
    ->ArgNames({"cold", "colour"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("targets",
                                "PolygonFill and WideLines x_peer (cairo) <= 1.0; "
                                "TextPage x_peer (FreeType drawing the page) <= 2.0");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
