// The drawing calls of a device context: each becomes one or a few drawing commands in page
// coordinates, which the device context's backend records (printer) or draws (memory).
//
// Bits an application passes as plain memory (StretchDIBits, SetDIBitsToDevice) are copied
// once, since the caller may free them right after the call; bitmaps that are GDI objects are
// taken by a counted reference.
#include <algorithm>
#include <cstring>

#include "gdi/execute.h"
#include "gdi/objects.h"
#include "gdi/text_layout.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// Path coordinates are 28.4 fixed point; GDI coordinates are whole pixels.
POINTFIX Fix(LONG x, LONG y) {
    return {x * 16, y * 16};
}

RECTL Rect(LONG left, LONG top, LONG right, LONG bottom) {
    return {left, top, right, bottom};
}

DrawCommand Begin(const DeviceContext &dc, CommandKind kind) {
    DrawCommand command;
    command.kind = kind;
    command.clipped = dc.state.clipped;
    command.clip = dc.state.clip;
    command.clipRegion = dc.state.clipRegion;
    command.transparent = dc.state.backgroundMode == TRANSPARENT;
    command.mix = dc.state.mix;
    command.fillMode = dc.state.fillMode;
    command.stretchMode = dc.state.stretchMode;
    command.backgroundColour = dc.state.backgroundColour;
    return command;
}

// The brush and pen selected into a device context; the stock DC_BRUSH and DC_PEN take the
// device context's colours, in a copy made in `scratch`.
const BrushSpec *BrushOf(const DcState &state, BrushSpec &scratch) {
    auto *brush = state.brush ? std::get_if<BrushSpec>(&state.brush->payload) : nullptr;
    if (!brush || !brush->dcColour)
        return brush;
    scratch = *brush;
    scratch.colour = state.dcBrushColour;
    return &scratch;
}

const PenSpec *PenOf(const DcState &state, PenSpec &scratch) {
    auto *pen = state.pen ? std::get_if<PenSpec>(&state.pen->payload) : nullptr;
    if (!pen || !pen->dcColour)
        return pen;
    scratch = *pen;
    scratch.colour = state.dcPenColour;
    return &scratch;
}

// A call that paints a rectangle with a brush it is handed: both must be there.
template <class Paint>
INT PaintWithBrush(HDC dc, const RECT *rect, HBRUSH brush, Paint paint) {
    ObjectRef object = Find(brush);
    const BrushSpec *spec = object ? std::get_if<BrushSpec>(&object->payload) : nullptr;
    if (!rect || !spec)
        return 0;
    return WithDc(
        dc, [&](DeviceContext &c) -> INT { return paint(c, *rect, spec); }, 0);
}

// A logical rectangle in device coordinates, its corners in the order they came (a stretch
// mirrors where the device extents turn over).
RECTL DeviceCorners(const DcState &state, LONG left, LONG top, LONG right, LONG bottom) {
    const POINTL a = ToDevice(state.mapping, left, top);
    const POINTL b = ToDevice(state.mapping, right, bottom);
    return {a.x, a.y, b.x, b.y};
}

bool Submit(DeviceContext &dc, DrawCommand &&command) {
    return dc.backend->Submit(std::move(command));
}

// A fill of a rectangle with a brush and a ROP3; a null brush draws nothing.
bool SubmitPatternBlit(DeviceContext &dc, const RECTL &rect, const BrushSpec *brush, DWORD rop3) {
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return true;
    DrawCommand command = Begin(dc, CommandKind::Blit);
    command.target = rect;
    command.rop3 = rop3;
    if (RopUsesPattern(rop3)) {
        if (!brush || brush->style == BS_NULL)
            return true;
        command.hasBrush = true;
        command.brush = *brush;
    }
    return Submit(dc, std::move(command));
}

// A transfer from a bitmap: same size as a block transfer, any other as a stretch. A stretch
// with another raster operation than a copy is stretched once here and then transferred.
bool SubmitBitmapTransfer(DeviceContext &dc, RECTL destination, RECTL source,
                          std::shared_ptr<const Bitmap> bitmap, DWORD rop3) {
    // A mirrored source becomes a mirrored destination; the source stays well ordered.
    if (source.left > source.right) {
        std::swap(source.left, source.right);
        std::swap(destination.left, destination.right);
    }
    if (source.top > source.bottom) {
        std::swap(source.top, source.bottom);
        std::swap(destination.top, destination.bottom);
    }
    const LONG width = destination.right - destination.left;
    const LONG height = destination.bottom - destination.top;
    if (width == 0 || height == 0 || source.left == source.right || source.top == source.bottom)
        return true;
    const bool sameSize =
        width == source.right - source.left && height == source.bottom - source.top;
    DrawCommand command = Begin(dc, CommandKind::Blit);
    command.rop3 = rop3;
    if (RopUsesPattern(rop3)) {
        BrushSpec scratch;
        const BrushSpec *brush = BrushOf(dc.state, scratch);
        if (brush && brush->style != BS_NULL) {
            command.hasBrush = true;
            command.brush = *brush;
        }
    }
    if (!RopUsesSource(rop3)) {
        command.target = {std::min(destination.left, destination.right),
                          std::min(destination.top, destination.bottom),
                          std::max(destination.left, destination.right),
                          std::max(destination.top, destination.bottom)};
        return RopUsesPattern(rop3) && !command.hasBrush ? true : Submit(dc, std::move(command));
    }
    if (sameSize) {
        command.target = destination;
        command.source = source;
        command.sourceBitmap = std::move(bitmap);
        return Submit(dc, std::move(command));
    }
    if (rop3 == 0xCC) {
        command.kind = CommandKind::Stretch;
        command.target = destination;
        command.source = source;
        command.sourceBitmap = std::move(bitmap);
        return Submit(dc, std::move(command));
    }
    // Stretch once into a bitmap of the destination's size, then transfer that with the ROP.
    BITMAPINFO info{};
    info.bmiHeader = {
        sizeof(BITMAPINFOHEADER), std::abs(width), -std::abs(height), 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::shared_ptr<Bitmap> stretched = MakeBitmap(&info, nullptr);
    if (!stretched)
        return false;
    SURFOBJ *to = EngLockSurface(stretched->surface);
    SURFOBJ *from = EngLockSurface(bitmap->surface);
    XLATEOBJ *xlate = PlatformCreateXlate(bitmap->palette, stretched->palette);
    RECTL whole = {width < 0 ? -width : 0, height < 0 ? -height : 0, width < 0 ? 0 : width,
                   height < 0 ? 0 : height};
    const BOOL done = to && from && xlate &&
                      EngStretchBlt(to, from, nullptr, nullptr, xlate, nullptr, nullptr, &whole,
                                    &source, nullptr, static_cast<ULONG>(dc.state.stretchMode));
    PlatformDeleteXlate(xlate);
    if (from)
        EngUnlockSurface(from);
    if (to)
        EngUnlockSurface(to);
    if (!done)
        return false;
    command.target = {std::min(destination.left, destination.right),
                      std::min(destination.top, destination.bottom),
                      std::max(destination.left, destination.right),
                      std::max(destination.top, destination.bottom)};
    command.source = {0, 0, 0, 0};
    command.sourceBitmap = std::move(stretched);
    return Submit(dc, std::move(command));
}

// The rectangle a figure of points covers, for pens and fills drawn as block transfers.
bool SolidPen(const PenSpec *pen) {
    return pen && pen->style != PS_NULL && (pen->style == PS_SOLID || pen->style == PS_INSIDEFRAME);
}

// Logical points as a figure in device coordinates.
PathFigure Figure(const Mapping &mapping, const POINT *points, size_t count, bool closed) {
    PathFigure figure;
    figure.closed = closed;
    for (size_t i = 0; i < count; ++i) {
        const POINTL device = ToDevice(mapping, points[i].x, points[i].y);
        figure.points.push_back(Fix(device.x, device.y));
    }
    figure.beziers.assign(count ? count - 1 : 0, 0);
    return figure;
}

bool SubmitPath(DeviceContext &dc, std::vector<PathFigure> figures, bool fill, bool stroke) {
    PenSpec penScratch;
    BrushSpec brushScratch;
    const PenSpec *pen = PenOf(dc.state, penScratch);
    const BrushSpec *brush = BrushOf(dc.state, brushScratch);
    stroke = stroke && pen && pen->style != PS_NULL;
    fill = fill && brush && brush->style != BS_NULL;
    if (!stroke && !fill)
        return true;
    DrawCommand command = Begin(dc, CommandKind::Path);
    command.figures = std::move(figures);
    command.stroke = stroke;
    if (stroke) {
        command.pen = *pen;
        // A geometric pen's width and the lengths of its user style are logical lengths.
        if (pen->geometric) {
            command.pen.width = std::max<LONG>(1, LengthToDeviceX(dc.state.mapping, pen->width));
            for (ULONG &length : command.pen.userStyle)
                length = static_cast<ULONG>(
                    std::abs(LengthToDeviceX(dc.state.mapping, static_cast<LONG>(length))));
        }
    }
    command.hasBrush = fill;
    if (fill)
        command.brush = *brush;
    return Submit(dc, std::move(command));
}

// The quarter-ellipse arcs of a box as four Bézier curves (the usual 0.5523 control factor).
PathFigure EllipseFigure(LONG left, LONG top, LONG right, LONG bottom) {
    const LONG cx = (left + right) * 8, cy = (top + bottom) * 8;  // centre in 28.4
    const LONG rx = (right - left) * 8, ry = (bottom - top) * 8;
    // In 64 bits: a box a few tens of thousands of dots wide (a page-wide ellipse at a
    // printer's resolution) overflows 32 in the product.
    const LONG kx = static_cast<LONG>(int64_t{rx} * 5523 / 10000),
               ky = static_cast<LONG>(int64_t{ry} * 5523 / 10000);
    PathFigure figure;
    figure.closed = true;
    figure.points = {
        {cx + rx, cy},      {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry},
        {cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy},      {cx - rx, cy - ky},
        {cx - kx, cy - ry}, {cx, cy - ry},      {cx + kx, cy - ry}, {cx + rx, cy - ky},
        {cx + rx, cy},
    };
    figure.beziers.assign(12, 1);
    return figure;
}

}  // namespace

// ---- The memory device context: commands drawn at once on its bitmap -------------------------
namespace {

class MemoryBackend : public DcBackend {
  public:
    MemoryBackend(DeviceContext &dc, LONG dpiX, LONG dpiY)
        : dc_(dc), dpiX_(dpiX), dpiY_(dpiY), resolved_(true) {}
    MemoryBackend(DeviceContext &dc, std::weak_ptr<DeviceContext> reference)
        : dc_(dc), reference_(std::move(reference)) {}

    bool Submit(DrawCommand &&command) override {
        std::shared_ptr<Bitmap> bitmap = SelectedBitmap(dc_);
        if (!bitmap)
            return false;
        DrawTarget target;
        target.surface = EngLockSurface(bitmap->surface);
        target.palette = bitmap->palette;
        target.calls = DrawCalls::Fallbacks();
        // Only a font of the default height needs the resolution; others are sized in pixels.
        if (command.kind == CommandKind::Text && command.font.lfHeight == 0)
            Resolve();
        target.dpiX = dpiX_;
        target.dpiY = dpiY_;
        if (!target.surface)
            return false;
        std::vector<DrawCommand> commands;
        commands.push_back(std::move(command));
        bool drawn;
        {
            PreparedPage page;
            drawn = page.Prepare(commands, target) &&
                    page.Execute(RECTL{0, 0, bitmap->width, bitmap->height});
        }
        EngUnlockSurface(target.surface);
        return drawn;
    }

    INT DeviceCaps(INT index) override {
        std::shared_ptr<Bitmap> bitmap = SelectedBitmap(dc_);
        switch (index) {
            case TECHNOLOGY:
                return 1;  // DT_RASDISPLAY
            case HORZRES:
                return bitmap ? bitmap->width : 0;
            case VERTRES:
                return bitmap ? bitmap->height : 0;
            case BITSPIXEL:
                Resolve();
                return depth_;
            case PLANES:
                return 1;
            case LOGPIXELSX:
                Resolve();
                return dpiX_;
            case LOGPIXELSY:
                Resolve();
                return dpiY_;
            default:
                return 0;
        }
    }

  private:
    // The resolution and colour depth of the device this context is compatible with, asked of
    // it the first time they matter, so that a context made for a printer enables no driver
    // until then.
    void Resolve() {
        if (resolved_)
            return;
        resolved_ = true;
        std::shared_ptr<DeviceContext> reference = reference_.lock();
        reference_.reset();
        if (!reference || !reference->backend)
            return;
        const INT x = reference->backend->DeviceCaps(LOGPIXELSX),
                  y = reference->backend->DeviceCaps(LOGPIXELSY),
                  depth = reference->backend->DeviceCaps(BITSPIXEL);
        if (x > 0 && y > 0)
            dpiX_ = x, dpiY_ = y;
        if (depth > 0)
            depth_ = depth;
    }

    DeviceContext &dc_;
    LONG dpiX_ = 96, dpiY_ = 96;  // what fonts are realised at, and lengths an application measures
    INT depth_ = 32;              // the colour depth of the device: the screen's without one
    bool resolved_ = false;
    std::weak_ptr<DeviceContext> reference_;
};

}  // namespace

std::unique_ptr<DcBackend> MakeMemoryBackend(DeviceContext &dc, LONG dpiX, LONG dpiY) {
    return std::make_unique<MemoryBackend>(dc, dpiX, dpiY);
}

std::unique_ptr<DcBackend> MakeCompatibleBackend(DeviceContext &dc,
                                                 std::weak_ptr<DeviceContext> reference) {
    return std::make_unique<MemoryBackend>(dc, std::move(reference));
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PLATFORM_API BOOL PatBlt(HDC dc, INT x, INT y, INT width, INT height, DWORD rop) {
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            const RECTL rect = ToDevice(c.state.mapping, RECTL{x, y, x + width, y + height});
            BrushSpec scratch;
            return SubmitPatternBlit(c, rect, BrushOf(c.state, scratch), (rop >> 16) & 0xFF);
        },
        FALSE);
}

PLATFORM_API INT FillRect(HDC dc, const RECT *rect, HBRUSH brush) {
    return PaintWithBrush(dc, rect, brush,
                          [](DeviceContext &c, const RECT &r, const BrushSpec *spec) -> INT {
                              return SubmitPatternBlit(c, ToDevice(c.state.mapping, r), spec, 0xF0);
                          });
}

PLATFORM_API INT FrameRect(HDC dc, const RECT *rect, HBRUSH brush) {
    return PaintWithBrush(
        dc, rect, brush, [](DeviceContext &c, const RECT &r, const BrushSpec *spec) -> INT {
            // Nothing for an empty rectangle; the border is one logical unit on each side.
            if (r.right <= r.left || r.bottom <= r.top)
                return TRUE;
            const RECTL box = ToDevice(c.state.mapping, r);
            const LONG w = std::max<LONG>(1, LengthToDeviceX(c.state.mapping, 1));
            const LONG h = std::max<LONG>(1, LengthToDeviceY(c.state.mapping, 1));
            const RECTL edges[4] = {
                {box.left, box.top, box.right, std::min(box.top + h, box.bottom)},
                {box.left, std::max(box.bottom - h, box.top + h), box.right, box.bottom},
                {box.left, box.top + h, std::min(box.left + w, box.right), box.bottom - h},
                {std::max(box.right - w, box.left + w), box.top + h, box.right, box.bottom - h},
            };
            for (const RECTL &edge : edges)
                if (!SubmitPatternBlit(c, edge, spec, 0xF0))
                    return FALSE;
            return TRUE;
        });
}

PLATFORM_API BOOL StretchBlt(HDC dc, INT x, INT y, INT width, INT height, HDC source, INT sourceX,
                             INT sourceY, INT sourceWidth, INT sourceHeight, DWORD rop) {
    std::shared_ptr<DeviceContext> target = FindDc(dc);
    if (!target)
        return FALSE;
    const DWORD rop3 = (rop >> 16) & 0xFF;
    std::shared_ptr<Bitmap> bitmap;
    if (RopUsesSource(rop3)) {
        std::shared_ptr<DeviceContext> from = FindDc(source);
        bitmap = from && from->type == OBJ_MEMDC ? SelectedBitmap(*from) : nullptr;
        if (!bitmap || from == target) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        bitmap = ForTarget(std::move(bitmap), *from, *target);
        if (!bitmap)
            return FALSE;
    }
    // The source rectangle is in the source's logical coordinates.
    RECTL sourceRect = Rect(sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight);
    if (bitmap)
        sourceRect = DeviceCorners(FindDc(source)->state, sourceX, sourceY, sourceX + sourceWidth,
                                   sourceY + sourceHeight);
    return SubmitBitmapTransfer(*target, DeviceCorners(target->state, x, y, x + width, y + height),
                                sourceRect, std::move(bitmap), rop3);
}

PLATFORM_API BOOL BitBlt(HDC dc, INT x, INT y, INT width, INT height, HDC source, INT sourceX,
                         INT sourceY, DWORD rop) {
    return StretchBlt(dc, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

PLATFORM_API INT StretchDIBits(HDC dc, INT x, INT y, INT width, INT height, INT sourceX,
                               INT sourceY, INT sourceWidth, INT sourceHeight, const void *bits,
                               const BITMAPINFO *info, UINT usage, DWORD rop) {
    std::shared_ptr<DeviceContext> target = FindDc(dc);
    if (!target)
        return 0;
    if (!info || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<INT>(GDI_ERROR);
    }
    const LONG dibHeight = std::abs(info->bmiHeader.biHeight);
    std::shared_ptr<Bitmap> bitmap = CopyDib(info, bits, dibHeight);
    if (!bitmap)
        return 0;
    // A bottom-up DIB counts its source rows from the bottom.
    LONG top = sourceY;
    if (!bitmap->topDown)
        top = dibHeight - sourceY - sourceHeight;
    const BOOL drawn =
        SubmitBitmapTransfer(*target, DeviceCorners(target->state, x, y, x + width, y + height),
                             Rect(sourceX, top, sourceX + sourceWidth, top + sourceHeight),
                             std::move(bitmap), (rop >> 16) & 0xFF);
    return drawn ? static_cast<INT>(dibHeight) : 0;
}

PLATFORM_API INT SetDIBitsToDevice(HDC dc, INT x, INT y, DWORD width, DWORD height, INT sourceX,
                                   INT sourceY, UINT startScan, UINT scanLines, const void *bits,
                                   const BITMAPINFO *info, UINT usage) {
    std::shared_ptr<DeviceContext> target = FindDc(dc);
    if (!target)
        return 0;
    if (!info || usage != DIB_RGB_COLORS || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        scanLines > 0x7FFFFFFF || startScan > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LONG rows = static_cast<LONG>(scanLines);
    std::shared_ptr<Bitmap> bitmap = CopyDib(info, bits, rows);
    if (!bitmap)
        return 0;
    // The rows passed are a part of the whole DIB: bottom-up DIBs count them from the bottom.
    const LONG h = static_cast<LONG>(height), w = static_cast<LONG>(width);
    LONG top = bitmap->topDown ? sourceY - static_cast<LONG>(startScan)
                               : rows + static_cast<LONG>(startScan) - sourceY - h;
    // The destination's corner is a logical point; the size is the DIB's, in pixels.
    const POINTL corner = ToDevice(target->state.mapping, x, y);
    RECTL destination = Rect(corner.x, corner.y, corner.x + w, corner.y + h);
    if (top < 0) {
        destination.top -= top;
        top = 0;
    }
    if (top + (destination.bottom - destination.top) > rows)
        destination.bottom = destination.top + rows - top;
    if (destination.bottom <= destination.top)
        return 0;
    const BOOL drawn = SubmitBitmapTransfer(
        *target, destination,
        Rect(sourceX, top, sourceX + w, top + destination.bottom - destination.top),
        std::move(bitmap), 0xCC);
    return drawn ? rows : 0;
}

PLATFORM_API BOOL Rectangle(HDC dc, INT left, INT top, INT right, INT bottom) {
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            const RECTL box = ToDevice(c.state.mapping, RECTL{left, top, right, bottom});
            PenSpec penScratch;
            BrushSpec brushScratch;
            const PenSpec *pen = PenOf(c.state, penScratch);
            const DWORD rop3 = RopOfMix(c.state.mix);
            // A solid pen's frame and the inside are block fills; other pens trace a path.
            if (pen && pen->style != PS_NULL && !SolidPen(pen)) {
                POINT corners[4] = {{box.left, box.top},
                                    {box.right - 1, box.top},
                                    {box.right - 1, box.bottom - 1},
                                    {box.left, box.bottom - 1}};
                std::vector<PathFigure> figures{Figure(Mapping{}, corners, 4, true)};
                return SubmitPath(c, std::move(figures), true, true);
            }
            const LONG w =
                SolidPen(pen)
                    ? std::max<LONG>(
                          pen->geometric ? LengthToDeviceX(c.state.mapping, pen->width) : 1, 1)
                    : 0;
            // The frame lies inside the box, as an inside frame does and as a one-pixel pen.
            const RECTL inside{box.left + w, box.top + w, box.right - w, box.bottom - w};
            if (!SubmitPatternBlit(c, inside, BrushOf(c.state, brushScratch), rop3))
                return FALSE;
            if (!w)
                return TRUE;
            const BrushSpec penBrush{BS_SOLID, pen->colour, 0, nullptr};
            const RECTL edges[4] = {
                {box.left, box.top, box.right, box.top + w},
                {box.left, box.bottom - w, box.right, box.bottom},
                {box.left, box.top + w, box.left + w, box.bottom - w},
                {box.right - w, box.top + w, box.right, box.bottom - w},
            };
            for (const RECTL &edge : edges)
                if (!SubmitPatternBlit(c, edge, &penBrush, rop3))
                    return FALSE;
            return TRUE;
        },
        FALSE);
}

PLATFORM_API BOOL Ellipse(HDC dc, INT left, INT top, INT right, INT bottom) {
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            const RECTL box = ToDevice(c.state.mapping, RECTL{left, top, right, bottom});
            std::vector<PathFigure> figures{
                EllipseFigure(box.left, box.top, box.right - 1, box.bottom - 1)};
            return SubmitPath(c, std::move(figures), true, true);
        },
        FALSE);
}

PLATFORM_API BOOL Polyline(HDC dc, const POINT *points, INT count) {
    if (!points || count < 2)
        return FALSE;
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            std::vector<PathFigure> figures{
                Figure(c.state.mapping, points, static_cast<size_t>(count), false)};
            return SubmitPath(c, std::move(figures), false, true);
        },
        FALSE);
}

PLATFORM_API BOOL Polygon(HDC dc, const POINT *points, INT count) {
    if (!points || count < 2)
        return FALSE;
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            std::vector<PathFigure> figures{
                Figure(c.state.mapping, points, static_cast<size_t>(count), true)};
            return SubmitPath(c, std::move(figures), true, true);
        },
        FALSE);
}

PLATFORM_API BOOL PolyBezier(HDC dc, const POINT *points, DWORD count) {
    // A start point and three points for each curve.
    if (!points || count < 4 || (count - 1) % 3 != 0 || count > 0x100000)
        return FALSE;
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            PathFigure figure = Figure(c.state.mapping, points, count, false);
            std::fill(figure.beziers.begin(), figure.beziers.end(), 1);
            std::vector<PathFigure> figures{std::move(figure)};
            return SubmitPath(c, std::move(figures), false, true);
        },
        FALSE);
}

PLATFORM_API BOOL LineTo(HDC dc, INT x, INT y) {
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            const POINT line[2] = {c.state.position, {x, y}};
            c.state.position = {x, y};
            std::vector<PathFigure> figures{Figure(c.state.mapping, line, 2, false)};
            return SubmitPath(c, std::move(figures), false, true);
        },
        FALSE);
}

PLATFORM_API BOOL ExtTextOutW(HDC dc, INT x, INT y, UINT options, const RECT *rect, LPCWSTR text,
                              UINT count, const INT *advances) {
    if ((count && !text) || count > 0x10000)
        return FALSE;
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            DrawCommand command = Begin(c, CommandKind::Text);
            const Mapping &mapping = c.state.mapping;
            command.text.assign(text ? text : u"", count);
            if (advances)
                for (UINT i = 0; i < count; ++i)
                    command.advances.push_back(LengthToDeviceX(mapping, advances[i]));
            command.font = DeviceFont(c.state);
            command.origin = ToDevice(mapping, x, y);
            command.textAlign = c.state.textAlign;
            command.textColour = c.state.textColour;
            command.opaque = (options & ETO_OPAQUE) && rect;
            if (rect) {
                const RECTL box = ToDevice(mapping, *rect);
                command.opaqueRect = box;
                if (options & ETO_CLIPPED) {
                    RECTL &clip = command.clip;
                    clip = command.clipped
                               ? RECTL{std::max(clip.left, box.left), std::max(clip.top, box.top),
                                       std::min(clip.right, box.right),
                                       std::min(clip.bottom, box.bottom)}
                               : box;
                    command.clipped = true;
                }
            }
            // Without an opaque rectangle, an opaque background mode fills behind the glyphs.
            command.backgroundColour = c.state.backgroundColour;
            if (c.state.backgroundMode == OPAQUE && !command.opaque)
                command.opaque = true, command.opaqueRect = {0, 0, 0, 0};
            return Submit(c, std::move(command));
        },
        FALSE);
}

PLATFORM_API BOOL TextOutW(HDC dc, INT x, INT y, LPCWSTR text, INT count) {
    if (count < 0)
        return FALSE;
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

}  // extern "C"
