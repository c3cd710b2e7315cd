// Bit-block transfers into the band: QVDrvBitBlt and QVDrvCopyBits, with the overlap walk, the
// mapping of clip rectangles, the 18 loops and the fast fill.
//
// Every choice (loop, kernels, converter) is made once per call. The loops work a row at a
// time: the source row is converted into the band's format, the pattern row is taken from rows
// expanded once per rectangle, and the code's whole-row kernel combines them with the target.
#include <algorithm>
#include <array>
#include <cstring>

#include "brush.h"
#include "convert.h"
#include "rop.h"

namespace engine {
namespace {

enum SourceKind { kNoSource = 0, kWholeByteSource = 1, kSubByteSource = 2 };
enum PatternKind { kNoPattern = 0, kSolidPattern = 1, kPatternRows = 2 };

constexpr BYTE kNothingToDraw = 255;

// One operand of a call, from its view.
struct BlitOperand {
    const SurfaceView *view = nullptr;
    bool subByte = false;
    LONG surfaceWidth = 0, surfaceHeight = 0;
    BYTE *base = nullptr;
    RECTL requested{};
    LONG yStep = 1;  // -1: rows are walked bottom to top

    void From(const SurfaceView *source, BYTE overlap) {
        view = source;
        if (!source)
            return;
        const PixelFormat &format = *source->format;
        subByte = format.bitsPerPixel == 1 || format.bitsPerPixel == 4;
        surfaceWidth = source->width;
        surfaceHeight = source->height;
        base = source->scan0;
        requested = source->rect;
        yStep = (overlap & 1) ? -1 : 1;
    }
};

// Everything the loops need, fixed before the first rectangle.
struct BlitRun {
    BlitOperand target, source, pattern, mask;
    bool maskFromBrush = false;
    bool sameBitmap = false;
    LONG bytesPerPixel = 0;
    SpanKernel foreground = nullptr, background = nullptr;
    const PixelConverter *converter = nullptr;
    ConverterState converterState;
    // Working rows, each as long as the target's widest row.
    BYTE *sourceRow = nullptr, *maskRow = nullptr, *holdRow = nullptr, *solidRow = nullptr;
    // Expanded pattern rows for the current rectangle: one per pattern row, or one reused.
    BYTE *patternRows = nullptr;
    bool cachePatternRows = false;  // every pattern row expanded once per rectangle
    bool patternRowsCached = false;
    LONG expandedRow = -1;
    void (*loop)(BlitRun &, const RECTL &, POINTL) = nullptr;
};

// Fills `bytes` bytes with a pattern row starting at a column, repeating it by doubling.
void ExpandPatternRow(BYTE *out, const BYTE *patternRow, LONG patternBytes, LONG startByte,
                      SIZE_T bytes) {
    SIZE_T first = static_cast<SIZE_T>(patternBytes - startByte);
    std::memcpy(out, patternRow + startByte, std::min(first, bytes));
    if (first < bytes)
        std::memcpy(out + first, patternRow,
                    std::min(static_cast<SIZE_T>(startByte), bytes - first));
    SIZE_T filled = std::min(static_cast<SIZE_T>(patternBytes), bytes);
    while (filled < bytes) {
        SIZE_T n = std::min(filled, bytes - filled);
        std::memcpy(out + filled, out, n);
        filled += n;
    }
}

// The pattern bytes for target row y of a rectangle starting at column `left`.
const BYTE *PatternRow(BlitRun &run, LONG y, LONG left, SIZE_T bytes) {
    const SurfaceView &p = *run.pattern.view;
    LONG row = Wrap(y + p.rect.top, p.height);
    if (run.patternRowsCached)
        return run.patternRows + static_cast<SIZE_T>(row) * bytes;
    if (row != run.expandedRow) {
        LONG column = Wrap(left + p.rect.left, p.width);
        ExpandPatternRow(run.patternRows, ViewRow(p, row), p.width * run.bytesPerPixel,
                         column * run.bytesPerPixel, bytes);
        run.expandedRow = row;
    }
    return run.patternRows;
}

// Expands every pattern row once for a rectangle when they fit the working memory.
void PreparePatternRows(BlitRun &run, LONG left, SIZE_T bytes, bool cache) {
    run.expandedRow = -1;
    run.patternRowsCached = cache;
    if (!cache)
        return;
    const SurfaceView &p = *run.pattern.view;
    LONG column = Wrap(left + p.rect.left, p.width);
    for (LONG row = 0; row < p.height; ++row)
        ExpandPatternRow(run.patternRows + static_cast<SIZE_T>(row) * bytes, ViewRow(p, row),
                         p.width * run.bytesPerPixel, column * run.bytesPerPixel, bytes);
}

// The mask row for target row y as bytes: 0xFF where the foreground applies.
void ExpandMaskRow(BlitRun &run, LONG y, LONG left, LONG count) {
    const SurfaceView &m = *run.mask.view;
    LONG originX = run.maskFromBrush ? m.rect.left : m.rect.left - run.target.requested.left;
    LONG originY = run.maskFromBrush ? m.rect.top : m.rect.top - run.target.requested.top;
    const BYTE *bits = ViewRow(m, Wrap(y + originY, m.height));
    LONG column = Wrap(left + originX, m.width);
    BYTE *out = run.maskRow;
    for (LONG i = 0; i < count; ++i) {
        BYTE value = (bits[column >> 3] & (0x80 >> (column & 7))) ? 0xFF : 0x00;
        for (LONG k = 0; k < run.bytesPerPixel; ++k)
            *out++ = value;
        if (++column == m.width)
            column = 0;
    }
}

// One of the 18 loops: whether a mask chooses between the halves, what kind of source and of
// pattern the operation reads.
template <bool Mask, int Source, int Pattern>
void Loop(BlitRun &run, const RECTL &rect, POINTL sourceStart) {
    LONG count = rect.right - rect.left;
    SIZE_T bytes = static_cast<SIZE_T>(count) * run.bytesPerPixel;
    LONG rows = rect.bottom - rect.top;
    bool upwards = run.target.yStep < 0;
    for (LONG i = 0; i < rows; ++i) {
        LONG y = upwards ? rect.bottom - 1 - i : rect.top + i;
        BYTE *d = ViewRow(*run.target.view, y) + static_cast<SIZE_T>(rect.left) * run.bytesPerPixel;
        const BYTE *s = nullptr;
        if constexpr (Source != kNoSource) {
            const BYTE *row = ViewRow(*run.source.view, sourceStart.y + (y - rect.top));
            if (Source == kWholeByteSource && run.converter->sourceAsIs && !run.sameBitmap) {
                s = row + static_cast<SIZE_T>(sourceStart.x) * run.bytesPerPixel;
            } else {
                run.converter->row(run.sourceRow, row, sourceStart.x, count, run.converterState);
                s = run.sourceRow;
            }
        }
        const BYTE *p = nullptr;
        if constexpr (Pattern == kSolidPattern)
            p = run.solidRow;
        else if constexpr (Pattern == kPatternRows)
            p = PatternRow(run, y, rect.left, bytes);
        if constexpr (!Mask) {
            run.foreground(d, s, p, bytes);
        } else {
            ExpandMaskRow(run, y, rect.left, count);
            std::memcpy(run.holdRow, d, bytes);
            run.foreground(run.holdRow, s, p, bytes);
            run.background(d, s, p, bytes);
            for (SIZE_T k = 0; k < bytes; ++k)
                d[k] =
                    static_cast<BYTE>((run.holdRow[k] & run.maskRow[k]) | (d[k] & ~run.maskRow[k]));
        }
    }
}

// The solid fill: the first row computed, then copied to every other row.
void FastFill(BlitRun &run, const RECTL &rect, POINTL) {
    SIZE_T bytes = static_cast<SIZE_T>(rect.right - rect.left) * run.bytesPerPixel;
    SIZE_T offset = static_cast<SIZE_T>(rect.left) * run.bytesPerPixel;
    BYTE *first = ViewRow(*run.target.view, rect.top) + offset;
    run.foreground(first, nullptr, run.solidRow, bytes);
    for (LONG y = rect.top + 1; y < rect.bottom; ++y)
        std::memcpy(ViewRow(*run.target.view, y) + offset, first, bytes);
}

using LoopFunction = void (*)(BlitRun &, const RECTL &, POINTL);
#define LOOPS_FOR(mask, source)                                            \
    {                                                                      \
        Loop<mask, source, kNoPattern>, Loop<mask, source, kSolidPattern>, \
            Loop<mask, source, kPatternRows>                               \
    }
// [mask needed][source kind][pattern kind]
constexpr LoopFunction kLoops[2][3][3] = {
    {LOOPS_FOR(false, kNoSource), LOOPS_FOR(false, kWholeByteSource),
     LOOPS_FOR(false, kSubByteSource)},
    {LOOPS_FOR(true, kNoSource), LOOPS_FOR(true, kWholeByteSource),
     LOOPS_FOR(true, kSubByteSource)},
};
#undef LOOPS_FOR
static_assert(sizeof kLoops / sizeof(LoopFunction) == 18);

RECTL Intersect(const RECTL &a, const RECTL &b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}
bool IsEmpty(const RECTL &r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Cuts the clip rectangle to the target and the source, keeping their pixel correspondence,
// and runs the loop on what is left.
void DrawClipRectangle(void *state, const RECTL &clipRectangle) {
    BlitRun &run = *static_cast<BlitRun *>(state);
    const BlitOperand &t = run.target;
    RECTL working = Intersect(Intersect(t.requested, clipRectangle),
                              RECTL{0, 0, t.surfaceWidth, t.surfaceHeight});
    if (IsEmpty(working))
        return;
    POINTL sourceStart{0, 0};
    if (run.source.view) {
        const BlitOperand &s = run.source;
        LONG sourceLeft = s.requested.left + (working.left - t.requested.left);
        LONG sourceTop = s.requested.top + (working.top - t.requested.top);
        LONG sourceRight = sourceLeft + (working.right - working.left);
        LONG sourceBottom = sourceTop + (working.bottom - working.top);
        if (sourceLeft < 0)
            working.left -= sourceLeft, sourceLeft = 0;
        if (sourceTop < 0)
            working.top -= sourceTop, sourceTop = 0;
        if (sourceRight > s.surfaceWidth)
            working.right -= sourceRight - s.surfaceWidth;
        if (sourceBottom > s.surfaceHeight)
            working.bottom -= sourceBottom - s.surfaceHeight;
        if (IsEmpty(working))
            return;
        sourceStart = {sourceLeft, sourceTop};
    }
    SIZE_T bytes = static_cast<SIZE_T>(working.right - working.left) * run.bytesPerPixel;
    if (run.pattern.view && run.pattern.view->pixelClass != kPixelSolid)
        PreparePatternRows(run, working.left, bytes, run.cachePatternRows);
    run.loop(run, working, sourceStart);
}

// The walk for a target T and source S: bit 0 walks the rows bottom to top, bit 1 walks right to
// left (the order of the clip rectangles too). Within one bitmap the target must be written
// away from the source, so the walk follows the offset between the two rectangles as the caller
// gave them: a target below the source starts at the bottom, one right of it at the right. Cut
// rectangles would lose that offset.
BYTE OverlapCode(const SurfaceView &t, const SurfaceView &s) {
    if (t.rect.right < 0 || t.rect.bottom < 0 || s.rect.right < 0 || s.rect.bottom < 0)
        return kNothingToDraw;
    if (t.scan0 != s.scan0)
        return 0;
    bool bottomUp = t.rect.top > s.rect.top;
    bool rightToLeft = t.rect.left > s.rect.left;
    return static_cast<BYTE>((bottomUp ? 1 : 0) | (rightToLeft ? 2 : 0));
}

// A call's rectangles once cut to the surfaces: the target rectangle on the target surface and
// the source and mask pixels that go with its top-left. Empty (all zero) when nothing is left.
struct CallRectangles {
    RECTL target;
    POINTL source;
    POINTL mask;
};

// One axis of the cut, in 64 bits: the target span [low, high) and the source and mask
// coordinates of `low`, moved together so the pixels keep their correspondence.
struct Span {
    LONGLONG low, high, source, mask;
    void MoveLow(LONGLONG by) { low += by, source += by, mask += by; }
    void Cut(LONGLONG targetExtent, bool withSource, LONGLONG sourceExtent) {
        if (low < 0)
            MoveLow(-low);
        high = std::min(high, targetExtent);
        if (withSource) {
            if (source < 0)
                MoveLow(-source);
            high = std::min(high, low + (sourceExtent - source));
        }
    }
};

// Cuts the caller's target rectangle (null: the whole target) to the target surface and, when
// the call reads a source, to the part whose source pixels lie on the source. Any coordinates
// are accepted: they are worked out in 64 bits, and what is left lies on the surfaces, so every
// coordinate the drawing works with afterwards fits 32 bits. The mask point is wrapped to the
// mask, whose pixels repeat.
CallRectangles CutToSurfaces(const RECTL *requested, const SURFOBJ &target, const SURFOBJ *source,
                             const POINTL *sourcePoint, const SURFOBJ *mask,
                             const POINTL *maskPoint) {
    RECTL whole{0, 0, target.sizlBitmap.cx, target.sizlBitmap.cy};
    const RECTL &r = requested ? *requested : whole;
    POINTL from = sourcePoint ? *sourcePoint : POINTL{0, 0};
    POINTL maskFrom = maskPoint ? *maskPoint : POINTL{0, 0};
    Span x{r.left, r.right, from.x, maskFrom.x}, y{r.top, r.bottom, from.y, maskFrom.y};
    x.Cut(target.sizlBitmap.cx, source != nullptr, source ? source->sizlBitmap.cx : 0);
    y.Cut(target.sizlBitmap.cy, source != nullptr, source ? source->sizlBitmap.cy : 0);
    if (x.low >= x.high || y.low >= y.high)
        return CallRectangles{};
    CallRectangles cut;
    cut.target = {static_cast<LONG>(x.low), static_cast<LONG>(y.low), static_cast<LONG>(x.high),
                  static_cast<LONG>(y.high)};
    cut.source =
        source ? POINTL{static_cast<LONG>(x.source), static_cast<LONG>(y.source)} : POINTL{0, 0};
    cut.mask =
        mask ? POINTL{WrapWide(x.mask, mask->sizlBitmap.cx), WrapWide(y.mask, mask->sizlBitmap.cy)}
             : POINTL{0, 0};
    return cut;
}

// The width x height rectangle at `from`, its far edges held within 32 bits.
RECTL RectangleAt(POINTL from, LONG width, LONG height) {
    auto end = [](LONG start, LONG extent) {
        return static_cast<LONG>(
            std::min<LONGLONG>(static_cast<LONGLONG>(start) + extent, 0x7FFFFFFF));
    };
    return {from.x, from.y, end(from.x, width), end(from.y, height)};
}

}  // namespace

// T: target, S: source, P: pattern, M: mask, each null when the call has none.
BOOL BlitCore(QVContext &context, const SurfaceView &t, const SurfaceView *s, const SurfaceView *p,
              const SurfaceView *m, ROP4 rop4, BYTE overlap) {
    rop4 &= 0xFFFF;
    if (rop4 == 0xAAAA)
        return TRUE;
    BYTE needs = RopNeeds(rop4);
    bool maskFromBrush = false;
    ViewStorage brushMask;
    if (!m && p && (rop4 & 0xFF) != (rop4 >> 8)) {
        // The brush's own mask, in step with its pattern.
        if (const SurfaceView *plane = BrushMask(*p)) {
            brushMask.view = *plane;
            brushMask.format = *plane->format;
            brushMask.view.format = &brushMask.format;
            brushMask.view.rect = p->rect;
            m = &brushMask.view;
        }
        maskFromBrush = true;
    }
    BlitRun run;
    run.target.From(&t, overlap);
    run.source.From((needs & kRopSource) ? s : nullptr, overlap);
    run.pattern.From((needs & kRopPattern) ? p : nullptr, overlap);
    run.mask.From((needs & kRopMask) ? m : nullptr, overlap);
    run.maskFromBrush = maskFromBrush;
    // An operand the operation needs but that has no pixels: nothing to draw.
    if (!run.target.base || ((needs & kRopSource) && !run.source.base) ||
        ((needs & kRopPattern) && !run.pattern.base) || ((needs & kRopMask) && !run.mask.base))
        return TRUE;
    // The kernels write band pixels only; a target of another kind, or a source that has no
    // converter to the target, is not drawn at all and the call fails.
    run.bytesPerPixel = TargetBytesPerPixel(*t.format);
    if (run.bytesPerPixel == 0)
        return FALSE;
    if (run.source.view) {
        run.converter = ChooseConverter(t, *run.source.view);
        if (!run.converter || run.converter->outBytes != run.bytesPerPixel)
            return FALSE;
        run.converter->prepare(run.converterState, run.source.view->format->xlate);
        run.sameBitmap = run.source.base == run.target.base;
    }
    if (run.pattern.view && run.pattern.view->format->bitsPerPixel / 8 != run.bytesPerPixel)
        return FALSE;
    run.foreground = RopSpanKernel(static_cast<BYTE>(rop4 & 0xFF));
    run.background = RopSpanKernel(static_cast<BYTE>(rop4 >> 8));

    // Working memory: source, mask and hold rows as long as the target's widest row, the solid
    // row, and the expanded pattern rows (all of them when they fit, else one).
    constexpr SIZE_T kPatternCache = 1 << 20;
    SIZE_T rowBytes = static_cast<SIZE_T>(t.width) * run.bytesPerPixel + 16;
    bool solid = run.pattern.view && run.pattern.view->pixelClass == kPixelSolid;
    bool rows = run.pattern.view && !solid;
    SIZE_T patternBytes = 0;
    bool cache = false;
    if (rows) {
        SIZE_T all = rowBytes * static_cast<SIZE_T>(run.pattern.view->height);
        cache = all <= kPatternCache;
        patternBytes = cache ? all : rowBytes;
    }
    BYTE *memory = Scratch(context, 4 * rowBytes + patternBytes);
    if (!memory)
        return FALSE;
    run.sourceRow = memory;
    run.maskRow = memory + rowBytes;
    run.holdRow = memory + 2 * rowBytes;
    run.solidRow = memory + 3 * rowBytes;
    run.patternRows = memory + 4 * rowBytes;
    if (solid)
        ExpandPatternRow(run.solidRow, run.pattern.view->scan0, run.bytesPerPixel, 0,
                         rowBytes - 16);
    run.cachePatternRows = cache;

    int sourceKind = !run.source.view     ? kNoSource
                     : run.source.subByte ? kSubByteSource
                                          : kWholeByteSource;
    int patternKind = !run.pattern.view ? kNoPattern : solid ? kSolidPattern : kPatternRows;
    bool maskNeeded = (needs & kRopMask) != 0;
    BYTE foregroundCode = static_cast<BYTE>(rop4 & 0xFF);
    if (patternKind == kSolidPattern && !maskNeeded &&
        (foregroundCode == 0x0F || foregroundCode == 0xF0))
        run.loop = FastFill;
    else
        run.loop = kLoops[maskNeeded][sourceKind][patternKind];

    ForEachClipRectangle(t, overlap, DrawClipRectangle, &run);
    context.lastError = 0;
    return TRUE;
}

}  // namespace engine

using namespace engine;

extern "C" BOOL QVDrvCopyBits(QVContext *context, SURFOBJ *target, SURFOBJ *source, CLIPOBJ *clip,
                              XLATEOBJ *xlate, RECTL *prclDest, POINTL *pptlSrc) {
    if (!context)
        return FALSE;
    SURFOBJ *t = ResolveSurface(*context, target), *s = ResolveSurface(*context, source);
    if (!t || !s)
        return TRUE;
    if (IsPicture(t) || IsPicture(s))
        return DrawThroughGdi(*context, t, prclDest, clip, s, xlate,
                              [&](SURFOBJ *target, SURFOBJ *from, XLATEOBJ *translation) {
                                  return EngCopyBits(target, from, clip, translation, prclDest,
                                                     pptlSrc);
                              });
    XLATEOBJ *chosen = ChooseTranslation(context->identityXlate, s, xlate);
    if (!chosen)
        return FALSE;
    CallRectangles cut = CutToSurfaces(prclDest, *t, s, pptlSrc, nullptr, nullptr);
    ViewStorage targetView, sourceView;
    if (!BuildSurfaceView(*context, *t, nullptr, clip, &cut.target, targetView))
        return FALSE;
    RECTL sourceRect = RectangleAt(cut.source, cut.target.right - cut.target.left,
                                   cut.target.bottom - cut.target.top);
    if (!BuildSurfaceView(*context, *s, chosen, nullptr, &sourceRect, sourceView))
        return FALSE;
    BYTE overlap = OverlapCode(targetView.view, sourceView.view);
    if (overlap == kNothingToDraw)
        return TRUE;
    return BlitCore(*context, targetView.view, &sourceView.view, nullptr, nullptr, 0xCCCC, overlap);
}

namespace {

// A block transfer that combines a compressed picture with a pattern brush. GDI places and
// scales brush patterns by its own rule, which knows neither the band's place on the page nor
// the stretch brush rate, so the same pattern would land differently with and without a picture
// source. Instead GDI only decodes the part of the picture the call reads, into a bitmap of its
// own pixels (the caller's translation still applies to them), and the engine draws that as any
// other source.
BOOL BlitFromPicture(QVContext &context, SURFOBJ *t, SURFOBJ *picture, SURFOBJ *m, CLIPOBJ *clip,
                     XLATEOBJ *xlate, RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask,
                     BRUSHOBJ *brush, POINTL *pptlBrush, ROP4 rop4) {
    CallRectangles cut = CutToSurfaces(prclTrg, *t, picture, pptlSrc, m, pptlMask);
    LONG width = cut.target.right - cut.target.left, height = cut.target.bottom - cut.target.top;
    if (width <= 0 || height <= 0)
        return TRUE;
    HSURF handle = EngCreateBitmap({width, height}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ *decoded = handle ? EngLockSurface(handle) : nullptr;
    RECTL whole{0, 0, width, height};
    BOOL result = decoded && EngCopyBits(decoded, picture, nullptr, nullptr, &whole, &cut.source);
    if (result) {
        POINTL origin{0, 0};
        result = QVDrvBitBlt(&context, t, decoded, m, clip, xlate, &cut.target, &origin,
                             m ? &cut.mask : pptlMask, brush, pptlBrush, rop4);
    }
    if (decoded)
        EngUnlockSurface(decoded);
    if (handle)
        EngDeleteSurface(handle);
    return result;
}

}  // namespace

extern "C" BOOL QVDrvBitBlt(QVContext *context, SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask,
                            CLIPOBJ *clip, XLATEOBJ *xlate, RECTL *prclTrg, POINTL *pptlSrc,
                            POINTL *pptlMask, BRUSHOBJ *brush, POINTL *pptlBrush, ROP4 rop4) {
    if (!context)
        return FALSE;
    if ((rop4 & 0xFFFF) == 0xAAAA)
        return TRUE;
    SURFOBJ *t = ResolveSurface(*context, target), *s = ResolveSurface(*context, source),
            *m = ResolveSurface(*context, mask);
    // With a pattern the engine draws itself, so the pattern lands as it lands without a picture;
    // a picture source it does not read is no reason to hand the call on.
    if (t && IsPicture(s) && !IsPicture(t) && !IsPicture(m) && brush &&
        (RopNeeds(rop4) & kRopPattern)) {
        if (RopNeeds(rop4) & kRopSource)
            return BlitFromPicture(*context, t, s, m, clip, xlate, prclTrg, pptlSrc, pptlMask,
                                   brush, pptlBrush, rop4);
        s = nullptr;
    }
    if (IsPicture(t) || IsPicture(s) || IsPicture(m))
        return DrawThroughGdi(*context, t, prclTrg, clip, s, xlate,
                              [&](SURFOBJ *target, SURFOBJ *from, XLATEOBJ *translation) {
                                  return EngBitBlt(target, from, m, clip, translation, prclTrg,
                                                   pptlSrc, pptlMask, brush, pptlBrush, rop4);
                              });
    XLATEOBJ *chosen = ChooseTranslation(context->identityXlate, s, xlate);
    if (!chosen)
        return FALSE;
    BYTE needs = RopNeeds(rop4);
    if (!t)
        return TRUE;
    // Only a source the operation reads limits what is drawn. Any brush origin is fine: its
    // phase is taken modulo the pattern size in 64 bits.
    SURFOBJ *readSource = (needs & kRopSource) ? s : nullptr;
    SURFOBJ *readMask = (needs & kRopMask) ? m : nullptr;
    CallRectangles cut = CutToSurfaces(prclTrg, *t, readSource, pptlSrc, readMask, pptlMask);
    ViewStorage targetView, sourceView, patternView, maskView;
    if (!BuildSurfaceView(*context, *t, nullptr, clip, &cut.target, targetView))
        return FALSE;
    LONG width = cut.target.right - cut.target.left;
    LONG height = cut.target.bottom - cut.target.top;
    const SurfaceView *sourceOperand = nullptr, *patternOperand = nullptr, *maskOperand = nullptr;
    if (readSource) {
        RECTL rect = RectangleAt(cut.source, width, height);
        if (!BuildSurfaceView(*context, *s, chosen, nullptr, &rect, sourceView))
            return FALSE;
        sourceOperand = &sourceView.view;
    }
    BYTE solidPixels[4];
    if (brush && (needs & kRopPattern)) {
        patternOperand =
            PatternForCall(*context, brush, targetView.view, pptlBrush, patternView, solidPixels);
        if (!patternOperand)
            return FALSE;
    }
    if (readMask) {
        RECTL rect = RectangleAt(cut.mask, width, height);
        if (!BuildSurfaceView(*context, *m, nullptr, nullptr, &rect, maskView))
            return FALSE;
        maskOperand = &maskView.view;
    }
    BYTE overlap = 0;
    if (sourceOperand) {
        overlap = OverlapCode(targetView.view, *sourceOperand);
        if (overlap == kNothingToDraw)
            return TRUE;
    }
    return BlitCore(*context, targetView.view, sourceOperand, patternOperand, maskOperand, rop4,
                    overlap);
}
