// GDI objects and device contexts: the handle table, pens, brushes, fonts, regions, stock
// objects, memory device contexts and the state every device context carries.
#include "gdi/objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// Handle values are multiples of 4 and never reused, so a stale handle fails cleanly.
struct HandleTable {
    // Guards the map, the counter and the stock slots, not the contents of the objects. It is a
    // plain std::mutex, so code that already holds it must call EnterLocked and never Enter, Find,
    // Forget or Stock, which lock it again.
    std::mutex lock;
    // Each entry holds one shared reference. Erasing an entry ends the handle, but the object
    // itself lives on while a device context or a running call still refers to it.
    std::unordered_map<UINT_PTR, ObjectRef> objects;
    // Only ever grows: the first object gets 0x50000, the next 0x50004. A null handle therefore
    // never matches an entry.
    UINT_PTR nextValue = 0x50000;
    // Indexed by the stock object number and filled on first request by Stock(). The extra slot
    // makes DC_PEN, the highest index, valid.
    ObjectRef stock[DC_PEN + 1];
};

// The initialisation of a local static runs once even when threads race for it. Because the table
// is never destroyed, code that still runs during process exit can go on looking up handles.
HandleTable &Table() {
    static HandleTable *table = new HandleTable;  // lives until the process ends
    return *table;
}

// The object has no handle yet and cannot be found by one until Enter or EnterLocked puts it into
// the table.
ObjectRef MakeObject(DWORD type) {
    auto object = std::make_shared<GdiObject>();
    object->type = type;
    return object;
}

ObjectRef SolidBrush(COLORREF colour) {
    ObjectRef object = MakeObject(OBJ_BRUSH);
    object->payload = BrushSpec{BS_SOLID, colour, 0, nullptr};
    return object;
}

ObjectRef NullBrush() {
    ObjectRef object = MakeObject(OBJ_BRUSH);
    object->payload = BrushSpec{BS_NULL, 0, 0, nullptr};
    return object;
}

ObjectRef Pen(UINT style, COLORREF colour) {
    ObjectRef object = MakeObject(OBJ_PEN);
    PenSpec pen;
    pen.style = style;
    pen.colour = colour;
    object->payload = pen;
    return object;
}

ObjectRef Font(const char16_t *face, LONG height, LONG weight = FW_NORMAL) {
    ObjectRef object = MakeObject(OBJ_FONT);
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    // Copies at most LF_FACESIZE - 1 characters. The record was zeroed above, so the name stays
    // terminated even when it is cut.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        font.lfFaceName[i] = face[i];
    object->payload = font;
    return object;
}

// Builds a fresh object on each call and leaves caching, the stock flag and the handle to Stock().
// Index 9, which Windows leaves undefined, falls to the default case and gives null.
ObjectRef MakeStock(INT index) {
    switch (index) {
        case WHITE_BRUSH:
            return SolidBrush(RGB(255, 255, 255));
        case LTGRAY_BRUSH:
            return SolidBrush(RGB(192, 192, 192));
        case GRAY_BRUSH:
            return SolidBrush(RGB(128, 128, 128));
        case DKGRAY_BRUSH:
            return SolidBrush(RGB(64, 64, 64));
        case BLACK_BRUSH:
            return SolidBrush(RGB(0, 0, 0));
        case NULL_BRUSH:
            return NullBrush();
        case WHITE_PEN:
            return Pen(PS_SOLID, RGB(255, 255, 255));
        case BLACK_PEN:
            return Pen(PS_SOLID, RGB(0, 0, 0));
        case NULL_PEN:
            return Pen(PS_NULL, 0);
        // The fonts of the stock objects, as Windows describes them (sizes at 96 dots per
        // inch); their faces come from the font service's table of Windows names.
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            return Font(u"Courier New", 12);
        case ANSI_VAR_FONT:
            return Font(u"MS Sans Serif", 12);
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
            return Font(u"System", 16, FW_BOLD);
        case DEFAULT_GUI_FONT:
            // A negative height asks for the character height, a positive one for the cell height.
            // 11 pixels at 96 dots per inch are 11 * 72 / 96 = 8.25, so about 8 points.
            return Font(u"MS Shell Dlg", -11);
        case DEFAULT_PALETTE: {
            ObjectRef object = MakeObject(OBJ_PAL);
            object->payload = PaletteSpec{};
            return object;
        }
        // White is only the starting value of the object; dcColour is what tells it apart from
        // WHITE_BRUSH. The colour chosen per device context is kept in that context's state by
        // SetDCBrushColor, since this one object is shared by all of them.
        case DC_BRUSH: {
            ObjectRef object = SolidBrush(RGB(255, 255, 255));
            std::get<BrushSpec>(object->payload).dcColour = true;
            return object;
        }
        case DC_PEN: {
            ObjectRef object = Pen(PS_SOLID, RGB(0, 0, 0));
            std::get<PenSpec>(object->payload).dcColour = true;
            return object;
        }
        default:
            return nullptr;
    }
}

// The caller must hold table.lock. The handle is written back into the object so that HandleOf can
// name it later; Forget clears it again.
HGDIOBJ EnterLocked(HandleTable &table, const ObjectRef &object) {
    const UINT_PTR value = table.nextValue;
    table.nextValue += 4;
    table.objects.emplace(value, object);
    object->handle = reinterpret_cast<HGDIOBJ>(value);
    return object->handle;
}

// The 1 x 1 monochrome bitmap every memory device context starts with: one stock object
// shared by all of them, as the handle SelectObject gives back for it.
ObjectRef MakeDefaultBitmap() {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    // BITMAPINFO declares room for a single colour, but one bit per pixel needs two. This local
    // struct puts black and white directly behind the header, and the cast below reads it as a
    // BITMAPINFO.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } mono = {info.bmiHeader, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    ObjectRef object = MakeObject(OBJ_BITMAP);
    object->payload = MakeBitmap(reinterpret_cast<const BITMAPINFO *>(&mono), nullptr);
    // With this flag DeleteObject leaves the bitmap alone, and SelectObject lets several memory
    // device contexts hold it at once, which it refuses for other bitmaps.
    object->stock = true;
    return object;
}

// Made on first use and entered into the table once, so each later call gives the same object and
// handle. The first call takes the table lock through Enter and so must not run with that lock
// held.
ObjectRef DefaultBitmap() {
    static auto *bitmap = new ObjectRef([] {  // lives until the process ends
        ObjectRef object = MakeDefaultBitmap();
        Enter(object);
        return object;
    }());
    return *bitmap;
}

// The handle of an object (for SelectObject's result); null once it was deleted.
HGDIOBJ HandleOf(const ObjectRef &object) {
    return object ? object->handle : nullptr;
}

// Points into the given state, so the result is valid only as long as that state. Both pen kinds
// share one slot: selecting an extended pen replaces an ordinary one. Kinds without a slot, such
// as palettes, give null, which SelectObject turns into an error.
Selected *SlotFor(DcState &state, DWORD type) {
    switch (type) {
        case OBJ_PEN:
        case OBJ_EXTPEN:
            return &state.pen;
        case OBJ_BRUSH:
            return &state.brush;
        case OBJ_FONT:
            return &state.font;
        case OBJ_BITMAP:
            return &state.bitmap;
        default:
            return nullptr;
    }
}

// Sets a colour of the device context's state; the previous one, or CLR_INVALID.
COLORREF SetColour(HDC dc, COLORREF DcState::*field, COLORREF colour) {
    // Only the low 24 bits are kept, so 0x02FF0000 is stored as 0x00FF0000. A colour stored here
    // can therefore never be mistaken for CLR_INVALID, which has all 32 bits set, when a later
    // call returns it as the previous one.
    return WithDc(
        dc, [&](DeviceContext &c) { return std::exchange(c.state.*field, colour & 0xFFFFFF); },
        static_cast<COLORREF>(CLR_INVALID));
}

}  // namespace

// Takes the table lock itself. The table's reference alone is enough to keep the object alive, so
// callers may move theirs in.
HGDIOBJ Enter(ObjectRef object) {
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return EnterLocked(table, object);
}

// Returns a reference of its own, so the object stays valid for the caller even if another thread
// forgets the handle right after the lock is released. An unknown or null handle sets
// ERROR_INVALID_HANDLE.
ObjectRef Find(HGDIOBJ handle) {
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
    if (found == table.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second;
}

bool Forget(HGDIOBJ handle) {
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
    if (found == table.objects.end())
        return false;
    // Cleared before the entry goes, because others may still hold the object. HandleOf then
    // reports null for it instead of a handle that finds nothing.
    found->second->handle = nullptr;
    table.objects.erase(found);
    return true;
}

HGDIOBJ DefaultBitmapHandle() {
    return DefaultBitmap()->handle;
}

ObjectRef EnterStock(ObjectRef object) {
    // Set before the object gets a handle, so nobody can find it by handle and delete it as an
    // ordinary object.
    object->stock = true;
    Enter(object);
    return object;
}

// Returns null for an index out of range or without an object. The lock is held from the test of
// the slot until the object is stored and entered, so two threads asking for the same index get
// the same object.
ObjectRef Stock(INT index) {
    if (index < 0 || index > DC_PEN)
        return nullptr;
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (!table.stock[index]) {
        ObjectRef object = MakeStock(index);
        if (!object)
            return nullptr;
        object->stock = true;
        table.stock[index] = object;
        // Enter would lock the mutex a second time here and hang, hence the variant for callers
        // that hold it.
        EnterLocked(table, object);
    }
    return table.stock[index];
}

// A live handle of another kind, such as a pen, passes Find but has no device context as its
// payload, so the same error is set for it here. The shared pointer returned keeps the context
// usable while DeleteDC runs elsewhere.
std::shared_ptr<DeviceContext> FindDc(HDC dc) {
    ObjectRef object = Find(dc);
    auto *context =
        object ? std::get_if<std::shared_ptr<DeviceContext>>(&object->payload) : nullptr;
    if (!context) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return *context;
}

// The caller must have set the type, which becomes the type of the handle's object. Pen, brush and
// font are overwritten with the stock defaults; the bitmap slot is left as it is, so
// CreateCompatibleDC fills it beforehand.
HDC EnterDc(std::shared_ptr<DeviceContext> dc) {
    dc->state.pen = Selected(Stock(BLACK_PEN));
    dc->state.brush = Selected(Stock(WHITE_BRUSH));
    dc->state.font = Selected(Stock(SYSTEM_FONT));
    ObjectRef object = MakeObject(dc->type);
    // The shared pointer is moved into the payload on the next line, so the context is reached
    // through this raw pointer afterwards. The table's object keeps it alive.
    DeviceContext *context = dc.get();
    object->payload = std::move(dc);
    context->handle = static_cast<HDC>(Enter(std::move(object)));
    return context->handle;
}

// Gives null when the device context has no bitmap selected. Otherwise the caller shares ownership
// of the pixels and keeps them even if another bitmap is selected meanwhile.
std::shared_ptr<Bitmap> SelectedBitmap(const DeviceContext &dc) {
    if (!dc.state.bitmap)
        return nullptr;
    auto *bitmap = std::get_if<std::shared_ptr<Bitmap>>(&dc.state.bitmap->payload);
    return bitmap ? *bitmap : nullptr;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PLATFORM_API HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount,
                               const DWORD *styles) {
    const DWORD kind = style & PS_STYLE_MASK;
    // A user style has 1 to 16 entries, not all of them 0 (a style of no length draws
    // nothing anywhere); other styles have none.
    const bool user = kind == PS_USERSTYLE;
    // For a user style the null test comes before any_of reads the array. For the other styles
    // only the count matters: it must be 0, and the pointer is ignored.
    const bool stylesFit = user ? styles && styleCount >= 1 && styleCount <= 16 &&
                                      std::any_of(styles, styles + styleCount,
                                                  [](DWORD length) { return length != 0; })
                                : styleCount == 0;
    // PS_USERSTYLE lies above PS_INSIDEFRAME and needs its own exception in the range test.
    // PS_ALTERNATE, the next value up, is refused.
    if (!brush || !stylesFit || (kind > PS_INSIDEFRAME && !user) ||
        (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_HATCHED && brush->lbStyle != BS_NULL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PenSpec pen;
    if (user)
        for (DWORD i = 0; i < styleCount; ++i)
            pen.userStyle.push_back(std::min<DWORD>(styles[i], 0x7FFFFFFF));
    // A null brush makes the whole pen a null pen, whatever line style was asked for.
    pen.style = brush->lbStyle == BS_NULL ? PS_NULL : kind;
    pen.geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // The limit is applied while the width is still unsigned, so 0xFFFFFFFF becomes 32767 and not
    // -1. Cosmetic pens ignore the width passed in and are one pixel wide.
    pen.width = pen.geometric ? static_cast<LONG>(std::min<DWORD>(width, 0x7FFF)) : 1;
    pen.colour = brush->lbColor;
    // Cap and join are kept as the masked style bits, not shifted down, so that GetObjectW can
    // simply combine them again.
    pen.endCap = style & PS_ENDCAP_MASK;
    pen.join = style & PS_JOIN_MASK;
    ObjectRef object = std::make_shared<GdiObject>();
    // This type, not the payload, separates the two pen kinds: both carry a PenSpec, and
    // GetObjectW answers with an EXTLOGPEN only for this one.
    object->type = OBJ_EXTPEN;
    object->payload = pen;
    return static_cast<HPEN>(Enter(std::move(object)));
}

PLATFORM_API HPEN CreatePen(INT style, INT width, COLORREF colour) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PenSpec pen;
    pen.style = static_cast<UINT>(style);
    // Wide pens and inside frames are geometric; a width of 0 is a one-pixel cosmetic line.
    pen.width = width > 1 ? std::min(width, 0x7FFF) : 1;
    pen.geometric = width > 1;
    pen.colour = colour;
    ObjectRef object = std::make_shared<GdiObject>();
    object->type = OBJ_PEN;
    object->payload = pen;
    return static_cast<HPEN>(Enter(std::move(object)));
}

PLATFORM_API HPEN CreatePenIndirect(const LOGPEN *pen) {
    if (!pen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the x part of the width counts. A style too large for an INT turns negative in the cast
    // and fails the range test in CreatePen.
    return CreatePen(static_cast<INT>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

// The other brush creators in this file come through here. The meaning of lbHatch depends on the
// style: ignored for solid and null brushes, a hatch number for hatched ones, a bitmap handle for
// patterns.
PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH *brush) {
    if (!brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BrushSpec spec;
    spec.style = brush->lbStyle;
    spec.colour = brush->lbColor;
    switch (brush->lbStyle) {
        case BS_SOLID:
        case BS_NULL:
            break;
        case BS_HATCHED:
            // lbHatch is unsigned, so one comparison covers the whole range.
            if (brush->lbHatch > HS_DIAGCROSS) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            spec.hatch = static_cast<ULONG>(brush->lbHatch);
            break;
        case BS_PATTERN: {
            ObjectRef bitmap = Find(reinterpret_cast<HGDIOBJ>(brush->lbHatch));
            auto *pixels =
                bitmap ? std::get_if<std::shared_ptr<Bitmap>>(&bitmap->payload) : nullptr;
            if (!pixels) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            // The brush takes a share in the bitmap's pixels, not its handle. The application may
            // delete the bitmap afterwards and the brush keeps its pattern.
            spec.pattern = *pixels;
            break;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
    ObjectRef object = std::make_shared<GdiObject>();
    object->type = OBJ_BRUSH;
    object->payload = std::move(spec);
    return static_cast<HBRUSH>(Enter(std::move(object)));
}

PLATFORM_API HBRUSH CreateSolidBrush(COLORREF colour) {
    LOGBRUSH brush{BS_SOLID, colour, 0};
    return CreateBrushIndirect(&brush);
}

PLATFORM_API HBRUSH CreateHatchBrush(INT hatch, COLORREF colour) {
    // Only the lower bound is tested here; CreateBrushIndirect tests the upper one.
    if (hatch < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGBRUSH brush{BS_HATCHED, colour, static_cast<ULONG_PTR>(hatch)};
    return CreateBrushIndirect(&brush);
}

PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    // The handle travels in lbHatch. A null handle or one that is no bitmap fails with
    // ERROR_INVALID_HANDLE in CreateBrushIndirect.
    LOGBRUSH brush{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap)};
    return CreateBrushIndirect(&brush);
}

PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW *font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW copy = *font;
    // The caller's face name may fill the whole array without a terminator. Forcing one costs at
    // most the last character and lets later readers treat the name as a string.
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    ObjectRef object = std::make_shared<GdiObject>();
    object->type = OBJ_FONT;
    object->payload = copy;
    return static_cast<HFONT>(Enter(std::move(object)));
}

PLATFORM_API HGDIOBJ GetStockObject(INT index) {
    ObjectRef object = Stock(index);
    return object ? HandleOf(object) : nullptr;
}

PLATFORM_API BOOL DeleteObject(HGDIOBJ handle) {
    ObjectRef object = Find(handle);
    // Device contexts are refused here because DeleteDC must also release their backend and
    // selections.
    if (!object || object->type == OBJ_DC || object->type == OBJ_MEMDC)
        return FALSE;
    // Deleting a stock object succeeds without effect, and this is tested before the selection
    // count: a stock pen in use still gives TRUE.
    if (object->stock)
        return TRUE;
    // An object that is still selected must first be replaced in its device context by selecting
    // another.
    if (object->selections > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Find and Forget lock separately, so another thread can delete the object in between. Forget
    // then finds nothing and this call reports FALSE.
    return Forget(handle) ? TRUE : FALSE;
}

PLATFORM_API DWORD GetObjectType(HGDIOBJ handle) {
    ObjectRef object = Find(handle);
    return object ? object->type : 0;
}

PLATFORM_API INT GetObjectW(HGDIOBJ handle, INT bytes, LPVOID buffer) {
    ObjectRef object = Find(handle);
    if (!object || bytes < 0)
        return 0;
    // Each kind answers with its record; without a buffer, with the record's size.
    auto answer = [&](const void *record, size_t size) -> INT {
        // A size query ignores the byte count. With a buffer the record is cut to the bytes given,
        // and the number actually copied is returned.
        if (!buffer)
            return static_cast<INT>(size);
        const size_t copied = std::min(size, static_cast<size_t>(bytes));
        std::memcpy(buffer, record, copied);
        return static_cast<INT>(copied);
    };
    if (auto *pen = std::get_if<PenSpec>(&object->payload)) {
        if (object->type == OBJ_EXTPEN) {
            EXTLOGPEN record{};
            // Puts the style back together from the parts ExtCreatePen split it into. The masks do
            // not overlap, so combining them loses nothing.
            record.elpPenStyle = pen->style | pen->endCap | pen->join |
                                 (pen->geometric ? PS_GEOMETRIC : PS_COSMETIC);
            record.elpWidth = static_cast<DWORD>(pen->width);
            record.elpBrushStyle = pen->style == PS_NULL ? BS_NULL : BS_SOLID;
            record.elpColor = pen->colour;
            record.elpNumEntries = static_cast<DWORD>(pen->userStyle.size());
            // The record ends with its style entries.
            DWORD entries[offsetof(EXTLOGPEN, elpStyleEntry) / sizeof(DWORD) + 16] = {};
            // EXTLOGPEN declares one style entry, while a pen may have 16, the most ExtCreatePen
            // accepts. The fixed part is copied up to the entries, and the entries follow in the
            // larger array.
            std::memcpy(entries, &record, offsetof(EXTLOGPEN, elpStyleEntry));
            std::copy(pen->userStyle.begin(), pen->userStyle.end(),
                      entries + offsetof(EXTLOGPEN, elpStyleEntry) / sizeof(DWORD));
            // The size varies with the pen: the fixed part plus 4 bytes per entry, so three
            // entries add 12 bytes and a solid pen adds none.
            return answer(entries, offsetof(EXTLOGPEN, elpStyleEntry) +
                                       pen->userStyle.size() * sizeof(DWORD));
        }
        LOGPEN record{pen->style, {pen->geometric ? pen->width : 0, 0}, pen->colour};
        return answer(&record, sizeof record);
    }
    if (auto *brush = std::get_if<BrushSpec>(&object->payload)) {
        LOGBRUSH record{brush->style, brush->colour, brush->hatch};
        return answer(&record, sizeof record);
    }
    if (auto *font = std::get_if<LOGFONTW>(&object->payload))
        return answer(font, sizeof *font);
    if (auto *bitmap = std::get_if<std::shared_ptr<Bitmap>>(&object->payload)) {
        const Bitmap &b = **bitmap;
        // A device-dependent bitmap tells only its BITMAP, rows counted in 2-byte units and no
        // pixel address; a DIB section its pixels and, when there is room, its DIBSECTION.
        if (!b.section) {
            // The row length is rounded up to whole 16-bit units: 10 pixels of 1 bit give (10 +
            // 15) / 16 * 2 = 2 bytes, 3 pixels of 24 bits give (72 + 15) / 16 * 2 = 10 bytes.
            BITMAP record{
                0,
                b.width,
                b.height,
                static_cast<LONG>((static_cast<size_t>(b.width) * b.bitCount + 15) / 16 * 2),
                1,
                b.bitCount,
                nullptr};
            // Bitmaps are not cut like the other records: a buffer too small for a whole BITMAP
            // gets nothing.
            if (buffer && static_cast<size_t>(bytes) < sizeof record)
                return 0;
            return answer(&record, sizeof record);
        }
        DIBSECTION record{};
        record.dsBm = {0, b.width, b.height, b.stride, 1, b.bitCount, b.bits};
        // A negative height marks rows stored from the top down, as in any DIB header. The BITMAP
        // part above keeps the plain height.
        record.dsBmih = {sizeof(BITMAPINFOHEADER),
                         b.width,
                         b.topDown ? -b.height : b.height,
                         1,
                         b.bitCount,
                         b.compression,
                         static_cast<DWORD>(b.byteCount),
                         b.xPelsPerMeter,
                         b.yPelsPerMeter,
                         static_cast<DWORD>(b.colours.size()),
                         0};
        std::memcpy(record.dsBitfields, b.masks, sizeof b.masks);
        if (buffer && static_cast<size_t>(bytes) < sizeof(BITMAP))
            return 0;
        // BITMAP is the first member of DIBSECTION, so one record serves both answers. A buffer
        // between the two sizes gets only the BITMAP, and so does a size query, which reports
        // sizeof(BITMAP).
        return answer(&record, buffer && static_cast<size_t>(bytes) >= sizeof(DIBSECTION)
                                   ? sizeof(DIBSECTION)
                                   : sizeof(BITMAP));
    }
    if (auto *palette = std::get_if<PaletteSpec>(&object->payload))
        return answer(&palette->entries, sizeof palette->entries);
    // A device context, for one, ends up here: its handle is live, but it has no record to give.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

PLATFORM_API HDC CreateCompatibleDC(HDC dc) {
    std::shared_ptr<DeviceContext> reference = dc ? FindDc(dc) : nullptr;
    // A bad handle fails here, with the error set by FindDc. Only an explicit null asks for a
    // plain memory device context.
    if (dc && !reference)
        return nullptr;
    // Drawing prepared in memory for a printer is measured and lettered at the printer's
    // resolution.
    auto context = std::make_shared<DeviceContext>();
    context->type = OBJ_MEMDC;
    // Selected here because EnterDc does not fill the bitmap slot.
    context->state.bitmap = Selected(DefaultBitmap());
    context->backend =
        reference ? MakeCompatibleBackend(*context, reference) : MakeMemoryBackend(*context);
    return EnterDc(std::move(context));
}

PLATFORM_API BOOL DeleteDC(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindDc(dc);
    if (!context)
        return FALSE;
    // The handle goes first, so new calls no longer find the device context, while the local
    // shared pointer keeps it alive for the steps below.
    Forget(dc);
    // A printer device context ends its document and disables its driver with its backend.
    context->backend.reset();
    // Another holder may keep the context object itself alive for longer. Emptying the saved
    // states and the current one lets go of the selected objects now and not when that holder is
    // done.
    context->saved.clear();
    context->state = DcState();
    return TRUE;
}

PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    std::shared_ptr<DeviceContext> context = FindDc(dc);
    ObjectRef object = context ? Find(handle) : nullptr;
    if (!object)
        return nullptr;
    // Regions have no slot. They become the clip region, and the result is the region code of
    // SelectClipRgn cast to a handle, not a previous object.
    if (object->type == OBJ_REGION) {
        return reinterpret_cast<HGDIOBJ>(
            static_cast<INT_PTR>(SelectClipRgn(dc, static_cast<HRGN>(handle))));
    }
    // The test below lets the default bitmap sit in many contexts and lets a bitmap be selected
    // again where it already is. Any other bitmap with a selection is refused, as is a bitmap for
    // a context that is not a memory one.
    Selected *slot = SlotFor(context->state, object->type);
    // Bitmaps go only into memory device contexts, and one bitmap into one of them at a time.
    if (!slot || (object->type == OBJ_BITMAP &&
                  (context->type != OBJ_MEMDC ||
                   (object->selections > 0 && !object->stock && slot->get() != object)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Taken before the slot is overwritten, because the assignment drops the slot's own hold on
    // the old object.
    ObjectRef previous = slot->get();
    *slot = Selected(object);
    return HandleOf(previous);
}

PLATFORM_API INT GetDeviceCaps(HDC dc, INT index) {
    return WithDc(
        dc, [&](DeviceContext &c) { return c.backend->DeviceCaps(index); }, 0);
}

PLATFORM_API INT SaveDC(HDC dc) {
    return WithDc(
        dc,
        [](DeviceContext &c) {
            // The whole state is copied, selected objects included, so they stay held while the
            // copy is on the stack. The result is the new depth, starting at 1, and serves as the
            // level for RestoreDC.
            c.saved.push_back(c.state);
            return static_cast<INT>(c.saved.size());
        },
        0);
}

PLATFORM_API BOOL RestoreDC(HDC dc, INT saved) {
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            const INT depth = static_cast<INT>(c.saved.size());
            // Negative values count back from the newest: with three saved states, -1 gives 3 + 1
            // - 1 = level 3 and -3 gives level 1. Both 0 and -4 come out as level 0 and are
            // refused.
            const INT level = saved < 0 ? depth + 1 + saved : saved;
            if (level < 1 || level > depth)
                return FALSE;
            // The state must be copied before the stack shrinks, since its entry is dropped as
            // well. Restoring level 2 of 3 removes levels 2 and 3 and leaves one.
            c.state = c.saved[level - 1];
            c.saved.resize(level - 1);
            return TRUE;
        },
        FALSE);
}

// Makes one exported setter that returns the previous value. The check is an expression over the
// parameter, which must be called value. A refused value leaves the state unchanged and gives 0,
// as a bad device context does; no accepted setting below is 0, so the result is unambiguous.
#define R42_DC_SETTER(type, name, field, check)                   \
    PLATFORM_API type name(HDC dc, type value) {                  \
        return WithDc(                                            \
            dc,                                                   \
            [&](DeviceContext &c) -> type {                       \
                if (!(check))                                     \
                    return 0;                                     \
                type previous = static_cast<type>(c.state.field); \
                c.state.field = value;                            \
                return previous;                                  \
            },                                                    \
            static_cast<type>(0));                                \
    }

R42_DC_SETTER(INT, SetROP2, mix, value >= R2_BLACK && value <= R2_WHITE)
R42_DC_SETTER(INT, SetStretchBltMode, stretchMode, value >= BLACKONWHITE && value <= HALFTONE)
R42_DC_SETTER(INT, SetBkMode, backgroundMode, value == TRANSPARENT || value == OPAQUE)
R42_DC_SETTER(INT, SetPolyFillMode, fillMode, value == ALTERNATE || value == WINDING)
#undef R42_DC_SETTER

PLATFORM_API UINT SetTextAlign(HDC dc, UINT align) {
    // The flags are stored unchecked. Failure is GDI_ERROR because 0 is a valid alignment: left,
    // top, without updating the position.
    return WithDc(
        dc, [&](DeviceContext &c) { return std::exchange(c.state.textAlign, align); },
        static_cast<UINT>(GDI_ERROR));
}

PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF colour) {
    return SetColour(dc, &DcState::textColour, colour);
}

PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF colour) {
    return SetColour(dc, &DcState::backgroundColour, colour);
}

PLATFORM_API COLORREF SetDCBrushColor(HDC dc, COLORREF colour) {
    // Stored whether or not DC_BRUSH is selected at the moment; the shared stock brush itself is
    // not changed.
    return SetColour(dc, &DcState::dcBrushColour, colour);
}

PLATFORM_API COLORREF SetDCPenColor(HDC dc, COLORREF colour) {
    return SetColour(dc, &DcState::dcPenColour, colour);
}

PLATFORM_API COLORREF GetTextColor(HDC dc) {
    // Failure cannot be 0 here, since that is black.
    return WithDc(
        dc, [](DeviceContext &c) { return c.state.textColour; },
        static_cast<COLORREF>(CLR_INVALID));
}

PLATFORM_API COLORREF GetBkColor(HDC dc) {
    return WithDc(
        dc, [](DeviceContext &c) { return c.state.backgroundColour; },
        static_cast<COLORREF>(CLR_INVALID));
}

PLATFORM_API INT GetBkMode(HDC dc) {
    return WithDc(
        dc, [](DeviceContext &c) { return c.state.backgroundMode; }, 0);
}

PLATFORM_API UINT GetTextAlign(HDC dc) {
    return WithDc(
        dc, [](DeviceContext &c) { return c.state.textAlign; }, static_cast<UINT>(GDI_ERROR));
}

PLATFORM_API INT GetROP2(HDC dc) {
    return WithDc(
        dc, [](DeviceContext &c) { return c.state.mix; }, 0);
}

PLATFORM_API INT GetStretchBltMode(HDC dc) {
    return WithDc(
        dc, [](DeviceContext &c) { return c.state.stretchMode; }, 0);
}

PLATFORM_API BOOL MoveToEx(HDC dc, INT x, INT y, LPPOINT previous) {
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            if (previous)
                *previous = c.state.position;
            // The position is stored as given, without going through the mapping, so a later
            // change of mapping mode or origin leaves these numbers alone.
            c.state.position = {x, y};
            return TRUE;
        },
        FALSE);
}

}  // extern "C"
