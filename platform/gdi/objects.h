// The private side of GDI objects and device contexts: what a handle stands for, the state a
// device context carries, and the drawing commands its calls turn into.
//
// Objects are held by counted references. A handle names its object until DeleteObject; a
// device context that selects it, a brush made from a bitmap, and a page recording that draws
// from a bitmap each hold a reference of their own, so the object lives as long as any of them
// needs it and no caller has to copy pixels to keep them.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "gdi/region.h"
#include "platform/ddi.h"
#include "platform/gdi.h"

namespace platform::gdi {

// ---- Bitmaps ----
// A DIB section: its pixels, colour table, and the DDI surface and palette that describe them
// to a driver (made once, when the bitmap is created).
struct Bitmap {
    LONG width = 0, height = 0;  // height > 0 always; topDown tells the row order
    bool topDown = false;
    WORD bitCount = 0;
    DWORD compression = BI_RGB;
    DWORD masks[3] = {};
    std::vector<RGBQUAD> colours;
    LONG stride = 0;  // bytes from one row to the next in memory
    BYTE *bits = nullptr;
    size_t byteCount = 0;
    HSURF surface = nullptr;
    HPALETTE palette = nullptr;
    // A DIB section's pixels belong to the application; a device-dependent bitmap
    // (CreateDIBitmap, CreateCompatibleBitmap, CreateBitmap) keeps them to itself.
    bool section = true;
    LONG xPelsPerMeter = 0, yPelsPerMeter = 0;  // as the creator described the bitmap

    Bitmap() = default;
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;
    ~Bitmap();
};

// Builds a bitmap of the layout `info` describes, with its pixels copied from `pixels` when
// given (rows `startRow` .. `startRow + rows` of the source), or zero-filled. Null when the
// description is not one GDI accepts.
std::shared_ptr<Bitmap> MakeBitmap(const BITMAPINFO *info, const void *pixels);

// A DIB description with room for any colour table or masks.
struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
    const BITMAPINFO *Info() const { return reinterpret_cast<const BITMAPINFO *>(this); }
};
// The layout of `info` with `rows` rows (in its row order) and its colour table or masks.
bool DescribeDib(const BITMAPINFO *info, LONG rows, DibInfo &out);

// The DIB an application passes, copied: `rows` rows of the layout of `info`. Null when the
// layout is not one GDI accepts.
std::shared_ptr<Bitmap> CopyDib(const BITMAPINFO *info, const void *bits, LONG rows);

// Copies `rows` picture rows (top first) of `width` pixels between bitmaps, translating their
// colours as a block transfer does.
bool CopyPixels(const Bitmap &from, LONG fromTop, Bitmap &to, LONG toTop, LONG rows, LONG width);

// Bytes of a row of a DIB, padded to 4.
size_t DibStride(LONG width, WORD bitCount);

// ---- Pens, brushes, fonts ----
struct PenSpec {
    UINT style = PS_SOLID;  // PS_STYLE_MASK part
    bool geometric = false;
    LONG width = 0;
    COLORREF colour = 0;
    DWORD endCap = PS_ENDCAP_ROUND;
    DWORD join = PS_JOIN_ROUND;
    bool dcColour = false;         // the stock DC_PEN: the colour is the device context's
    std::vector<ULONG> userStyle;  // PS_USERSTYLE: dash, gap, dash ... (pixels or logical)
};

struct BrushSpec {
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    ULONG hatch = 0;
    std::shared_ptr<const Bitmap> pattern;
    bool dcColour = false;  // the stock DC_BRUSH: the colour is the device context's
};

struct RegionSpec {
    RegionRects rects;
};

// The stock default palette: only its size is known (the 20 static colours).
struct PaletteSpec {
    WORD entries = 20;
};

// ---- The handle table ----
struct DeviceContext;

struct GdiObject {
    DWORD type = 0;  // OBJ_PEN, OBJ_EXTPEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_REGION, OBJ_DC ...
    bool stock = false;
    HGDIOBJ handle = nullptr;        // while the handle names it
    std::atomic<int> selections{0};  // device-context states holding it
    std::variant<std::monostate, PenSpec, BrushSpec, LOGFONTW, std::shared_ptr<Bitmap>, RegionSpec,
                 std::shared_ptr<DeviceContext>, PaletteSpec>
        payload;
};

using ObjectRef = std::shared_ptr<GdiObject>;

// Enters an object and returns its new handle.
HGDIOBJ Enter(ObjectRef object);
// The object of a handle, or null (with ERROR_INVALID_HANDLE).
ObjectRef Find(HGDIOBJ handle);
// Removes the handle; the object lives on in whatever still holds it.
bool Forget(HGDIOBJ handle);
// The stock object of that number, made on first use.
ObjectRef Stock(INT index);
// The 1 x 1 monochrome bitmap of new memory device contexts (a stock object).
HGDIOBJ DefaultBitmapHandle();
// Enters an object that belongs to the system: DeleteObject leaves it alone.
ObjectRef EnterStock(ObjectRef object);

// A reference that counts as a selection while it lives, so DeleteObject can refuse an object
// a device context still uses.
class Selected {
  public:
    Selected() = default;
    explicit Selected(ObjectRef object) : object_(std::move(object)) { Hold(); }
    Selected(const Selected &other) : object_(other.object_) { Hold(); }
    Selected &operator=(const Selected &other) {
        Selected copy(other);
        std::swap(object_, copy.object_);
        return *this;
    }
    ~Selected() {
        if (object_)
            --object_->selections;
    }
    const ObjectRef &get() const { return object_; }
    GdiObject *operator->() const { return object_.get(); }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    void Hold() {
        if (object_)
            ++object_->selections;
    }
    ObjectRef object_;
};

// ---- Device contexts ----
// Logical to device coordinates: device = (logical - window origin) * viewport extent /
// window extent + viewport origin, per axis.
struct Mapping {
    INT mode = MM_TEXT;
    POINTL windowOrigin{0, 0}, viewportOrigin{0, 0};
    SIZEL windowExtent{1, 1}, viewportExtent{1, 1};
};

POINTL ToDevice(const Mapping &mapping, LONG x, LONG y);
POINTL ToLogical(const Mapping &mapping, LONG x, LONG y);
// A rectangle's corners in device coordinates, reordered so that left <= right, top <= bottom.
RECTL ToDevice(const Mapping &mapping, const RECTL &rect);
// Lengths along x and y (signs kept; a flipped axis does not flip a length).
LONG LengthToDeviceX(const Mapping &mapping, LONG length);
LONG LengthToDeviceY(const Mapping &mapping, LONG length);
LONG LengthToLogicalX(const Mapping &mapping, LONG length);
LONG LengthToLogicalY(const Mapping &mapping, LONG length);

struct DcState {
    Selected pen, brush, font, bitmap;
    INT mix = R2_COPYPEN;
    INT stretchMode = BLACKONWHITE;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF backgroundColour = RGB(255, 255, 255);
    INT backgroundMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    INT fillMode = ALTERNATE;
    POINTL position{};
    // The clip in device coordinates: its bounds, and the region when it is more than them.
    bool clipped = false;
    RECTL clip{};
    std::shared_ptr<const RegionRects> clipRegion;
    Mapping mapping;
    COLORREF dcBrushColour = RGB(255, 255, 255), dcPenColour = RGB(0, 0, 0);
};

// The drawing commands a device context's calls become. A printer device context records them
// for the page; a memory device context draws them on its bitmap at once.
enum class CommandKind { Blit, Stretch, Path, Text };

struct PathFigure {
    std::vector<POINTFIX> points;
    std::vector<BYTE> beziers;  // per point after the first: 1 when it belongs to a curve
    bool closed = false;
};

struct DrawCommand {
    CommandKind kind = CommandKind::Blit;
    RECTL target{};  // Blit and Stretch: the destination (inverted edges mirror a stretch)
    RECTL source{};  // Stretch: the source rectangle; Blit: its left and top
    DWORD rop3 = 0xCC;
    INT stretchMode = BLACKONWHITE;
    std::shared_ptr<const Bitmap> sourceBitmap;
    bool hasBrush = false;
    BrushSpec brush;
    COLORREF backgroundColour = RGB(255, 255, 255);
    // A hatched brush leaves its background alone (SetBkMode TRANSPARENT).
    bool transparent = false;
    // Path: its figures, the fill (hasBrush) and the outline.
    std::vector<PathFigure> figures;
    bool stroke = false;
    PenSpec pen;
    INT mix = R2_COPYPEN;
    INT fillMode = ALTERNATE;
    // Text.
    std::u16string text;
    std::vector<INT> advances;
    LOGFONTW font{};
    POINTL origin{};
    UINT textAlign = 0;
    COLORREF textColour = 0;
    bool opaque = false;
    RECTL opaqueRect{};
    // Clip of the device context when the call was made: the rectangle, and within it the
    // region when the clip is not one rectangle (shared with the device context, never changed).
    bool clipped = false;
    RECTL clip{};
    std::shared_ptr<const RegionRects> clipRegion;
};

}  // namespace platform::gdi

namespace platform::gdihost {
class PrinterDevice;
}

namespace platform::gdi {

// What a device context does with its commands and what it tells GetDeviceCaps.
class DcBackend {
  public:
    virtual ~DcBackend() = default;
    virtual bool Submit(DrawCommand &&command) = 0;
    virtual INT DeviceCaps(INT index) = 0;
    // The printer behind a printer device context; null for a memory device context.
    virtual gdihost::PrinterDevice *Printer() { return nullptr; }
};

struct DeviceContext {
    DWORD type = OBJ_MEMDC;
    HDC handle = nullptr;
    DcState state;
    std::vector<DcState> saved;
    std::unique_ptr<DcBackend> backend;
};

// The device context of a handle, or null (with ERROR_INVALID_HANDLE).
std::shared_ptr<DeviceContext> FindDc(HDC dc);
// Runs `call` on the device context of a handle; `failure` for a handle that names none.
template <class Call>
auto WithDc(HDC dc, Call call, decltype(call(std::declval<DeviceContext &>())) failure) {
    std::shared_ptr<DeviceContext> context = FindDc(dc);
    return context ? call(*context) : failure;
}

// Enters a device context with the default objects selected.
HDC EnterDc(std::shared_ptr<DeviceContext> dc);

// The source of a block transfer between device contexts as the monochrome rules have it: a
// monochrome device-dependent bitmap drawn in colour shows its 0 bits in the destination's
// text colour and its 1 bits in its background colour; a colour source drawn into a
// monochrome one gives 1 where it has the source's background colour, 0 elsewhere. Other
// sources come back as they are; null when memory runs out.
std::shared_ptr<Bitmap> ForTarget(std::shared_ptr<Bitmap> source, const DeviceContext &from,
                                  const DeviceContext &to);

// The bitmap selected into a memory device context, or null.
std::shared_ptr<Bitmap> SelectedBitmap(const DeviceContext &dc);

// Draws a command on a memory device context's bitmap through the engine's fall-backs.
// A memory device context's drawing, at the resolution of the device it is compatible with
// (the screen's 96 dots per inch without one).
std::unique_ptr<DcBackend> MakeMemoryBackend(DeviceContext &dc, LONG dpiX = 96, LONG dpiY = 96);
// The same for a context compatible with another device: its resolution is asked of that
// device when first needed (a font of the default height, GetDeviceCaps), not before.
std::unique_ptr<DcBackend> MakeCompatibleBackend(DeviceContext &dc,
                                                 std::weak_ptr<DeviceContext> reference);

}  // namespace platform::gdi
