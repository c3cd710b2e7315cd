// Area fills of a clip region with a brush under a mix: QVDrvPaint with its four loops (solid
// fast fill, solid per pixel, pattern, pattern with mask), the pattern kernels of two operands.
//
// Fills that GDI derives from paths and wide lines come back here as clip regions, since the
// band hooks HOOK_PAINT; so the loops are chosen once per call and the solid fill, the common
// case, writes ready rows.
#include <algorithm>
#include <cstring>

#include "brush.h"
#include "rop.h"

namespace engine {
namespace {

// The pattern kernels' codes whose result does not depend on the destination: black, the
// brush's inverse, the brush, white.
bool IgnoresDestination(BYTE code) {
    return code == 0x00 || code == 0x0F || code == 0xF0 || code == 0xFF;
}

struct PaintJob {
    USHORT rop4;
    bool oneByte;
    const SurfaceView *target;
    LONG targetChannelStep;
    LONG pixelBytes;
    const SurfaceView *pattern;
    LONG patternWidth, patternHeight;
    LONG phaseColumn, phaseRow;  // pattern column and row at the current rectangle's top-left
    const SurfaceView *mask;
    PatternKernelFunction foreground, background;
    // The fast fill's computed pixel repeated: 48 bytes are whole pixels of both band depths (1
    // and 3 bytes) and three 16-byte stores, so every row starts the pattern at its byte 0.
    BYTE solidPattern[48];
    void (*loop)(const PaintJob &, const RECTL &);
};

BYTE *PixelAt(const PaintJob &job, LONG x, LONG y) {
    return ViewRow(*job.target, y) + static_cast<SIZE_T>(x) * job.pixelBytes;
}

const BYTE *PatternPixel(const PaintJob &job, LONG column, LONG row) {
    return ViewRow(*job.pattern, row) + static_cast<SIZE_T>(column) * job.pixelBytes;
}

// Writes `bytes` bytes of the solid pattern at `d` with wide stores. The fills of paths and
// wide lines are mostly rows of a few dozen bytes, where a call to memcpy per row costs more
// than the row: the tail is two overlapping stores of the widest size that fits.
inline void FillSolidRow(BYTE *d, const BYTE (&pattern)[48], SIZE_T bytes) {
    for (; bytes >= 48; d += 48, bytes -= 48)
        std::memcpy(d, pattern, 48);
    if (bytes >= 16) {
        std::memcpy(d, pattern, 16);
        if (bytes > 32)
            std::memcpy(d + 16, pattern + 16, 16);
        std::memcpy(d + bytes - 16, pattern + bytes - 16, 16);
    } else if (bytes >= 8) {
        std::memcpy(d, pattern, 8);
        std::memcpy(d + bytes - 8, pattern + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(d, pattern, 4);
        std::memcpy(d + bytes - 4, pattern + bytes - 4, 4);
    } else if (bytes > 0) {
        d[0] = pattern[0];
        d[bytes - 1] = pattern[bytes - 1];
        d[bytes / 2] = pattern[bytes / 2];
    }
}

// Solid fast fill: the result ignores the destination, so the pixel the kernel gives is every
// pixel of every rectangle.
void SolidFastFill(const PaintJob &job, const RECTL &r) {
    SIZE_T bytes = static_cast<SIZE_T>(r.right - r.left) * job.pixelBytes;
    // A copy of its own, so the compiler keeps the pattern in registers across the stores.
    BYTE pattern[48];
    std::memcpy(pattern, job.solidPattern, sizeof pattern);
    const LONG stride = job.target->stride;
    BYTE *row = PixelAt(job, r.left, r.top);  // the rectangle has a row at least
    for (LONG y = r.top;;) {
        // The next row lies a band row away, beyond what the processor fetches ahead by itself;
        // below a rectangle's last row it is mostly the next rectangle's first. (An address is
        // only asked for: past the band it is never read.)
        __builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<UINT_PTR>(row) + stride),
                           1);
        FillSolidRow(row, pattern, bytes);
        if (++y == r.bottom)
            break;
        row += stride;
    }
}

void SolidPerPixel(const PaintJob &job, const RECTL &r) {
    const BYTE *pattern = job.pattern->scan0;
    for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE *d = PixelAt(job, r.left, y);
        for (LONG x = r.left; x < r.right; ++x, d += job.pixelBytes)
            job.foreground(d, job.targetChannelStep, pattern, 1);
    }
}

void Pattern(const PaintJob &job, const RECTL &r) {
    for (LONG y = 0; y < r.bottom - r.top; ++y) {
        LONG row = (job.phaseRow + y) % job.patternHeight;
        LONG column = job.phaseColumn;
        BYTE *d = PixelAt(job, r.left, r.top + y);
        for (LONG x = r.left; x < r.right; ++x, d += job.pixelBytes) {
            job.foreground(d, job.targetChannelStep, PatternPixel(job, column, row), 1);
            if (++column == job.patternWidth)
                column = 0;
        }
    }
}

void PatternWithMask(const PaintJob &job, const RECTL &r) {
    for (LONG y = 0; y < r.bottom - r.top; ++y) {
        LONG row = (job.phaseRow + y) % job.patternHeight;
        const BYTE *maskRow = ViewRow(*job.mask, row);
        LONG column = job.phaseColumn;
        BYTE *d = PixelAt(job, r.left, r.top + y);
        for (LONG x = r.left; x < r.right; ++x, d += job.pixelBytes) {
            bool set = (maskRow[column >> 3] & (0x80 >> (column & 7))) != 0;
            (set ? job.foreground : job.background)(d, job.targetChannelStep,
                                                    PatternPixel(job, column, row), 1);
            if (++column == job.patternWidth)
                column = 0;
        }
    }
}

bool Overlaps(const RECTL &r, const SurfaceView &target) {
    return r.left < target.width && r.right > 0 && r.top < target.height && r.bottom > 0 &&
           r.left < r.right && r.top < r.bottom;
}

void PaintClipRectangle(void *state, const RECTL &clipRectangle) {
    PaintJob &job = *static_cast<PaintJob *>(state);
    const SurfaceView &t = *job.target;
    // Any rectangle with pixels in the target is drawn, cut to it; one that has none is skipped.
    if (!Overlaps(clipRectangle, t))
        return;
    RECTL r{std::max(clipRectangle.left, t.rect.left), std::max(clipRectangle.top, t.rect.top),
            std::min(clipRectangle.right, t.rect.right),
            std::min(clipRectangle.bottom, t.rect.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    if (job.patternWidth > 1 || job.patternHeight > 1) {
        job.phaseColumn = WrapSum(job.pattern->rect.left, r.left, job.patternWidth);
        job.phaseRow = WrapSum(job.pattern->rect.top, r.top, job.patternHeight);
    }
    job.loop(job, r);
}

// Asks for the band lines a rectangle's first row touches, without waiting for them.
void FetchAhead(const PaintJob &job, const RECTL &clipRectangle) {
    const RECTL &t = job.target->rect;
    LONG left = std::max(clipRectangle.left, t.left),
         right = std::min(clipRectangle.right, t.right);
    LONG top = std::max(clipRectangle.top, t.top);
    if (left >= right || top >= std::min(clipRectangle.bottom, t.bottom))
        return;
    const BYTE *first = PixelAt(job, left, top);
    __builtin_prefetch(first, 1);
    __builtin_prefetch(first + static_cast<SIZE_T>(right - left) * job.pixelBytes - 1, 1);
}

// A complex region, its rectangles taken in batches. The fills of paths and wide lines give
// many small rectangles, mostly a row each, on band lines the caches no longer hold; a store
// that misses holds back the stores behind it, so the lines of the rectangle a few places on
// are asked for while this one is painted.
void PaintComplexRegion(PaintJob &job) {
    constexpr ULONG kBatch = 64, kAhead = 4;
    struct {
        ULONG count;
        RECTL rectangles[kBatch];
    } batch;
    CLIPOBJ_cEnumStart(job.target->clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, kBatch);
    BOOL more = TRUE;
    while (more) {
        batch.count = 0;
        more = CLIPOBJ_bEnum(job.target->clip, sizeof batch, reinterpret_cast<ULONG *>(&batch));
        const ULONG count = std::min(batch.count, kBatch);
        for (ULONG i = 0; i < count; ++i) {
            if (i + kAhead < count)
                FetchAhead(job, batch.rectangles[i + kAhead]);
            PaintClipRectangle(&job, batch.rectangles[i]);
        }
    }
}

}  // namespace
}  // namespace engine

extern "C" BOOL QVDrvPaint(QVContext *context, SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush,
                           POINTL *pptlBrushOrg, MIX mix) {
    using namespace engine;
    if (!context)
        return FALSE;
    if ((mix & 0xFFFF) == 0x0B0B)
        return TRUE;
    SURFOBJ *t = ResolveSurface(*context, target);
    if (!t || !brush || !clip || IsPicture(t)) {
        // Without a clip GDI paints the whole surface; on the grey band it paints greys.
        const RECTL whole{0, 0, t ? t->sizlBitmap.cx : 0, t ? t->sizlBitmap.cy : 0};
        return DrawThroughGdi(*context, t, t && brush ? &whole : nullptr, clip, nullptr, nullptr,
                              [&](SURFOBJ *onto, SURFOBJ *, XLATEOBJ *) {
                                  return EngPaint(onto, clip, brush, pptlBrushOrg, mix);
                              });
    }
    ChooseTranslation(context->identityXlate, nullptr, nullptr);
    ViewStorage targetView;
    if (!BuildSurfaceView(*context, *t, nullptr, clip, nullptr, targetView))
        return FALSE;
    LONG pixelBytes = TargetBytesPerPixel(targetView.format);
    // A bitmap of another depth is not a band: GDI draws it.
    if (pixelBytes == 0)
        return EngPaint(t, clip, brush, pptlBrushOrg, mix);
    ViewStorage patternView;
    BYTE solidPixels[4];
    const SurfaceView *pattern =
        PatternForCall(*context, brush, targetView.view, pptlBrushOrg, patternView, solidPixels);
    if (!pattern)
        return FALSE;
    USHORT rop4 = MixToRop4(mix);
    if (rop4 == 0xAAAA)
        return TRUE;
    bool solid = pattern->pixelClass == kPixelSolid;
    if (!solid && pattern->format->bitsPerPixel / 8 != pixelBytes)
        return FALSE;

    PaintJob job{};
    job.rop4 = rop4;
    job.oneByte = pixelBytes == 1;
    job.target = &targetView.view;
    job.targetChannelStep = targetView.format.bytePerChannel ? targetView.format.bytePerChannel : 1;
    job.pixelBytes = pixelBytes;
    job.pattern = pattern;
    job.patternWidth = solid ? 1 : pattern->width;
    job.patternHeight = solid ? 1 : pattern->height;
    BYTE foregroundCode = static_cast<BYTE>(rop4 & 0xFF), backgroundCode = rop4 >> 8;
    job.foreground = PatternKernel(foregroundCode, !job.oneByte);
    job.background = PatternKernel(backgroundCode, !job.oneByte);
    if (!job.foreground || !job.background)
        return FALSE;
    if (solid && IgnoresDestination(foregroundCode)) {
        job.foreground(job.solidPattern, 1, pattern->scan0, 1);
        for (LONG filled = pixelBytes; filled < 48; filled += pixelBytes)
            std::memcpy(job.solidPattern + filled, job.solidPattern, pixelBytes);
        job.loop = SolidFastFill;
    } else if (solid) {
        job.loop = SolidPerPixel;
    } else if (foregroundCode == backgroundCode) {
        job.loop = Pattern;
    } else {
        job.mask = BrushMask(*pattern);
        job.loop = job.mask ? PatternWithMask : Pattern;
    }

    if (targetView.view.clipComplexity == DC_TRIVIAL) {
        // A trivial clip stands for the whole call: its bounds must lie within the target.
        const RECTL &b = clip->rclBounds;
        const RECTL &whole = targetView.view.rect;
        if (b.left < whole.left || b.top < whole.top || b.right > whole.right ||
            b.bottom > whole.bottom) {
            context->lastError = QV_ERROR_PAINT_BOUNDS;
            return FALSE;
        }
        PaintClipRectangle(&job, b);
    } else if (targetView.view.clipComplexity == DC_COMPLEX) {
        PaintComplexRegion(job);
    } else {
        ForEachClipRectangle(targetView.view, 0, PaintClipRectangle, &job);
    }
    context->lastError = 0;
    return TRUE;
}
