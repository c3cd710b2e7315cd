// A page of 12-point text (about 3000 glyphs) through the route the driver takes: each line a
// string object laid out in a realised font, drawn by the engine's QVDrvTextOut on a page band,
// against FreeType alone. Target on one core: at most 2 x the time FreeType takes to render the
// page's distinct glyphs once (x_render_only). Beside it:
// - x_peer: FreeType drawing the page, the distinct glyphs rendered once and written into an
//   equal band at our positions (the page from both is checked to agree pixel for pixel);
// - x_floor: a plain loop that only writes the band bytes under every glyph row (a memset of
//   each row of each glyph's box, reading no glyph bits): what a plain loop pays to touch the
//   band lines every drawing of the page must write; floor_x_render_only is that floor against
//   the render alone, the part of the target that band memory takes before any glyph is drawn.
// Warm: the glyphs rendered for an earlier page, as for every page of a document after the
// first; FreeType still renders its glyphs, since a program of its own would keep them no longer
// than a page. The bands (8.7 MB each) stay in the last-level cache between pages as far as it
// holds them, and FreeType's code and glyphs in the caches, which flatters every side. Cold: a size
// not seen before, so our page renders every glyph too, and a buffer larger than the last-level
// cache written before each timed run, ours and the peers' alike. The runs of each iteration are
// timed by this thread's processor time (on a shared machine the wall clock also counts the time
// other programs take the core away), in an order that turns each iteration so that none always
// follows another; the ratios are of the best times (_min) and of the medians (_median). FreeType
// runs on the calling thread.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/gdi.h"

namespace {

// The band as the driver core leaves it. Text on it never leaves the engine, so no device
// needs to be registered for GDI's fall-backs.
struct Band {
    Band(ULONG kind, LONG width, LONG height) {
        context = QVInitializeContext(nullptr, 16);
        QVCreateSuface(context, 1, kind == QV_SURFACE_RGB24 ? 24 : 8, kind, QV_COLOUR_RED_LOW,
                       width, height);
        device = EngCreateDeviceSurface(nullptr, {width, height}, BMF_24BPP);
        QVAssociateSurface(context, reinterpret_cast<HDEV>(0x40), device, 0, 0);
        surface = EngLockSurface(device);
    }
    ~Band() {
        EngUnlockSurface(surface);
        EngDeleteSurface(device);
        QVAssociateSurface(context, nullptr, nullptr, 0, 0);
        QVCloseContext(context);
    }
    void Clear() { QVSetBandOffset(context, 0, 0); }
    QVContext *context;
    HSURF device;
    SURFOBJ *surface;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Writing a buffer larger than the last-level cache leaves none of the band in it.
void FlushCaches() {
    const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
    static std::vector<BYTE> buffer(4 * (reported > 0 ? static_cast<size_t>(reported) : 64 << 20));
    static BYTE value = 0;
    std::memset(buffer.data(), ++value, buffer.size());
    benchmark::DoNotOptimize(buffer.data());
}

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
        floor.assign(band.size(), 0xFF);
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
    // The floor: the band bytes under every row of every glyph's box written by memset, the
    // glyph bits not read. Every drawing of the page writes into these band lines.
    void TouchPage(const std::vector<std::u16string> &lines) {
        const LONG width = stride / pixelBytes;
        LONG y = 100;
        for (const std::u16string &line : lines) {
            double pen = 100;
            for (char16_t c : line) {
                const StoredGlyph &g = store[c];
                const LONG x = static_cast<LONG>(std::lround(pen)) + g.left;
                const LONG x0 = std::max<LONG>(x, 0), x1 = std::min(x + g.rowBytes * 8, width);
                for (LONG row = 0; x0 < x1 && row < g.rows; ++row) {
                    const LONG py = y + g.top + row;
                    if (py >= 0 && py < rows)
                        std::memset(floor.data() + static_cast<size_t>(py) * stride +
                                        static_cast<size_t>(x0) * pixelBytes,
                                    0, static_cast<size_t>(x1 - x0) * pixelBytes);
                }
                pen += g.advance / 64.0;
            }
            y += 60;
        }
    }
    LONG pixelBytes, stride, rows;
    std::vector<BYTE> band;
    std::vector<BYTE> floor;  // the floor's own band, of the same size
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

// The grey band holds the whole page (8.7 MB); the colour band (24 bits, so a band of the
// page's first 1200 lines, within the 9 MiB a band may take) gets the lines of text that fit it.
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
    std::vector<double> mine, theirs, renderOnly, floorTimes;
    const std::function<void()> runs[] = {
        [&] {
            if (cold) {
                forgetColdSize();
                FlushCaches();
            }
            double start = ThreadSeconds();
            if (cold) {
                FONTOBJ *font = TwelvePoint(coldEm);
                DrawPage(band, font, lines);
                PlatformDeleteFont(font);
            } else {
                DrawPage(band, warm, lines);
            }
            mine.push_back(ThreadSeconds() - start);
        },
        [&] {
            if (cold)
                FlushCaches();
            double start = ThreadSeconds();
            freetype.DrawPage(distinct, cold ? coldEm : em, lines);
            theirs.push_back(ThreadSeconds() - start);
        },
        [&] {
            if (cold)
                FlushCaches();
            double start = ThreadSeconds();
            freetype.RenderOnce(distinct, cold ? coldEm : em);
            renderOnly.push_back(ThreadSeconds() - start);
        },
        [&] {
            if (cold)
                FlushCaches();
            double start = ThreadSeconds();
            freetype.TouchPage(lines);
            floorTimes.push_back(ThreadSeconds() - start);
        },
    };
    constexpr size_t kRuns = sizeof runs / sizeof *runs;
    size_t turn = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < kRuns; ++k)
            runs[(turn + k) % kRuns]();
        ++turn;
        state.SetIterationTime(mine.back());
    }
    auto ratio = [&](const char *name, const std::vector<double> &peer) {
        state.counters[std::string(name) + "_min"] = *std::min_element(mine.begin(), mine.end()) /
                                                     *std::min_element(peer.begin(), peer.end());
        state.counters[std::string(name) + "_median"] = Median(mine) / Median(peer);
    };
    ratio("x_peer", theirs);
    ratio("x_render_only", renderOnly);
    ratio("x_floor", floorTimes);
    state.counters["floor_x_render_only_min"] =
        *std::min_element(floorTimes.begin(), floorTimes.end()) /
        *std::min_element(renderOnly.begin(), renderOnly.end());
    state.counters["floor_x_render_only_median"] = Median(floorTimes) / Median(renderOnly);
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
                                "TextPage x_render_only (FreeType rendering the page's distinct "
                                "glyphs once) <= 2.0");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
