// Icons: CreateIconIndirect, GetIconInfo, DestroyIcon, DrawIconEx and DrawIcon.
//
// An icon keeps 32-bit copies of its colour and mask bitmaps under a handle of its own. A
// colour bitmap that is a 32-bit DIB section is copied with its alpha bytes; when any of them
// is set the icon is drawn the way Windows XP draws such icons, each pixel blended over what
// lies beneath by its alpha, and the mask is used only where DI_MASK is drawn alone. Every
// other icon is drawn the classic way: the mask clears where the icon is opaque (AND), the
// colour is then put in (XOR), which also inverts where the mask is set and the colour is not
// black.
#include "user/icons.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "user/drawing.h"

namespace platform::user {
namespace {

struct Icon {
    HBITMAP colour = nullptr, mask = nullptr;
    DWORD *colourBits = nullptr;
    LONG width = 0, height = 0;
    DWORD hotspotX = 0, hotspotY = 0;
    BOOL isIcon = TRUE;
    bool alpha = false;   // the colour's alpha bytes say how each pixel covers the ground
    bool shared = false;  // handed out by LoadIconW: DestroyIcon keeps it
};

struct IconTable {
    std::mutex lock;
    std::unordered_map<UINT_PTR, Icon> icons;
    UINT_PTR next = 0x30000;
};

IconTable &Icons() {
    static IconTable *table = new IconTable;  // lives until the process ends
    return *table;
}

// A copy of the icon's record (the bitmaps stay the icon's); false for no icon.
bool Lookup(HICON handle, Icon &icon) {
    IconTable &table = Icons();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.icons.find(reinterpret_cast<UINT_PTR>(handle));
    if (found == table.icons.end()) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return false;
    }
    icon = found->second;
    return true;
}

bool SizeOf(HBITMAP bitmap, LONG &width, LONG &height) {
    BITMAP record{};
    if (!bitmap || GetObjectW(bitmap, sizeof record, &record) < static_cast<INT>(sizeof record))
        return false;
    width = record.bmWidth;
    height = record.bmHeight < 0 ? -record.bmHeight : record.bmHeight;
    return width > 0 && height > 0;
}

// Rows top..top+height of a bitmap as a top-down 32-bit canvas. A 32-bit DIB section gives its
// pixels as they are, alpha bytes included (`alpha` tells whether any is set); any other bitmap
// is drawn into the canvas and carries no alpha.
HBITMAP CopyRows(HBITMAP source, LONG top, LONG width, LONG height, DWORD **bitsOut,
                 bool *alpha = nullptr) {
    DWORD *bits = nullptr;
    HBITMAP copy = MakeCanvasBitmap(width, height, &bits);
    if (!copy)
        return nullptr;
    if (alpha)
        *alpha = false;
    DIBSECTION section{};
    if (GetObjectW(source, sizeof section, &section) == sizeof section &&
        section.dsBm.bmBitsPixel == 32 && section.dsBmih.biCompression == BI_RGB &&
        section.dsBm.bmBits && section.dsBm.bmWidth >= width &&
        std::abs(section.dsBmih.biHeight) >= top + height) {
        const LONG rows = std::abs(section.dsBmih.biHeight);
        const bool bottomUp = section.dsBmih.biHeight > 0;
        const BYTE *from = static_cast<const BYTE *>(section.dsBm.bmBits);
        for (LONG y = 0; y < height; ++y) {
            const LONG row = bottomUp ? rows - 1 - (top + y) : top + y;
            std::memcpy(bits + static_cast<size_t>(y) * width,
                        from + static_cast<size_t>(row) * section.dsBm.bmWidthBytes,
                        static_cast<size_t>(width) * 4);
        }
        if (alpha)
            *alpha = std::any_of(bits, bits + static_cast<size_t>(width) * height,
                                 [](DWORD pixel) { return (pixel >> 24) != 0; });
    } else {
        HDC fromDc = CreateCompatibleDC(nullptr), toDc = CreateCompatibleDC(nullptr);
        HGDIOBJ oldFrom = SelectObject(fromDc, source), oldTo = SelectObject(toDc, copy);
        BitBlt(toDc, 0, 0, width, height, fromDc, 0, top, SRCCOPY);
        SelectObject(fromDc, oldFrom);
        SelectObject(toDc, oldTo);
        DeleteDC(fromDc);
        DeleteDC(toDc);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
            bits[i] &= 0x00FFFFFF;
    }
    if (bitsOut)
        *bitsOut = bits;
    return copy;
}

// The icon's colour blended over the target's pixels, scaled to width x height by nearest
// pixel: the target is read into a canvas, mixed there and put back.
BOOL BlendOnto(HDC dc, INT x, INT y, INT width, INT height, const Icon &icon) {
    DWORD *ground = nullptr;
    HBITMAP canvas = MakeCanvasBitmap(width, height, &ground);
    HDC work = canvas ? CreateCompatibleDC(nullptr) : nullptr;
    if (!work) {
        if (canvas)
            DeleteObject(canvas);
        return FALSE;
    }
    HGDIOBJ old = SelectObject(work, canvas);
    BitBlt(work, 0, 0, width, height, dc, x, y, SRCCOPY);
    for (INT row = 0; row < height; ++row) {
        const DWORD *source =
            icon.colourBits + static_cast<size_t>(row) * icon.height / height * icon.width;
        DWORD *target = ground + static_cast<size_t>(row) * width;
        for (INT column = 0; column < width; ++column) {
            const DWORD pixel = source[static_cast<size_t>(column) * icon.width / width];
            const DWORD cover = pixel >> 24, under = target[column];
            DWORD mixed = under & 0xFF000000;
            for (int shift = 0; shift < 24; shift += 8) {
                const DWORD a = (pixel >> shift) & 0xFF, b = (under >> shift) & 0xFF;
                mixed |= ((a * cover + b * (255 - cover) + 127) / 255) << shift;
            }
            target[column] = mixed;
        }
    }
    const BOOL ok = BitBlt(dc, x, y, width, height, work, 0, 0, SRCCOPY);
    SelectObject(work, old);
    DeleteDC(work);
    DeleteObject(canvas);
    return ok;
}

}  // namespace

bool IconSize(HICON handle, SIZE &size) {
    Icon icon;
    if (!Lookup(handle, icon))
        return false;
    size = SIZE{icon.width, icon.height};
    return true;
}

void MarkIconShared(HICON handle) {
    IconTable &table = Icons();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.icons.find(reinterpret_cast<UINT_PTR>(handle));
    if (found != table.icons.end())
        found->second.shared = true;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

// Without a colour bitmap the icon is monochrome: the upper half of the mask is its AND mask,
// the lower half its XOR picture.
PLATFORM_API HICON CreateIconIndirect(PICONINFO info) {
    // A mask smaller than the picture would leave part of the icon undefined.
    LONG width = 0, height = 0, maskWidth = 0, maskHeight = 0;
    if (!info || !SizeOf(info->hbmColor ? info->hbmColor : info->hbmMask, width, height) ||
        (!info->hbmColor && height < 2) ||
        (info->hbmColor && info->hbmMask &&
         (!SizeOf(info->hbmMask, maskWidth, maskHeight) || maskWidth < width ||
          maskHeight < height))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!info->hbmColor)
        height /= 2;
    Icon icon;
    icon.width = width;
    icon.height = height;
    icon.isIcon = info->fIcon;
    icon.hotspotX = info->fIcon ? static_cast<DWORD>(width / 2) : info->xHotspot;
    icon.hotspotY = info->fIcon ? static_cast<DWORD>(height / 2) : info->yHotspot;
    if (info->hbmColor)
        icon.colour = CopyRows(info->hbmColor, 0, width, height, &icon.colourBits, &icon.alpha);
    else
        icon.colour = CopyRows(info->hbmMask, height, width, height, &icon.colourBits);
    if (info->hbmMask)
        icon.mask = CopyRows(info->hbmMask, 0, width, height, nullptr);
    if (!icon.colour) {
        if (icon.mask)
            DeleteObject(icon.mask);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    IconTable &table = Icons();
    std::lock_guard<std::mutex> hold(table.lock);
    const UINT_PTR value = table.next;
    table.next += 4;
    table.icons.emplace(value, icon);
    return reinterpret_cast<HICON>(value);
}

// The caller owns the bitmaps it receives, as on Windows: copies, the colour with its alpha.
PLATFORM_API BOOL GetIconInfo(HICON handle, PICONINFO info) {
    Icon icon;
    if (!Lookup(handle, icon) || !info) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return FALSE;
    }
    *info = ICONINFO{icon.isIcon, icon.hotspotX, icon.hotspotY,
                     icon.mask ? CopyRows(icon.mask, 0, icon.width, icon.height, nullptr) : nullptr,
                     CopyRows(icon.colour, 0, icon.width, icon.height, nullptr)};
    return TRUE;
}

PLATFORM_API BOOL DestroyIcon(HICON handle) {
    Icon icon;
    {
        IconTable &table = Icons();
        std::lock_guard<std::mutex> hold(table.lock);
        auto found = table.icons.find(reinterpret_cast<UINT_PTR>(handle));
        if (found == table.icons.end()) {
            SetLastError(ERROR_INVALID_ICON_HANDLE);
            return FALSE;
        }
        if (found->second.shared)
            return TRUE;
        icon = found->second;
        table.icons.erase(found);
    }
    DeleteObject(icon.colour);
    if (icon.mask)
        DeleteObject(icon.mask);
    return TRUE;
}

// A width or height of 0 is the icon's own, or with DI_DEFAULTSIZE the system's icon size; a
// brush fills the icon's rectangle first.
PLATFORM_API BOOL DrawIconEx(HDC dc, INT x, INT y, HICON handle, INT width, INT height, UINT,
                             HBRUSH background, UINT flags) {
    Icon icon;
    if (!Lookup(handle, icon))
        return FALSE;
    if (!dc || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (width == 0)
        width = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon.width;
    if (height == 0)
        height = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon.height;
    if (!(flags & DI_NORMAL))
        flags |= DI_NORMAL;
    if (background) {
        const RECT area{x, y, x + width, y + height};
        FillRect(dc, &area, background);
    }
    if (icon.alpha && (flags & DI_IMAGE))
        return BlendOnto(dc, x, y, width, height, icon);
    HDC source = CreateCompatibleDC(nullptr);
    auto put = [&](HBITMAP bitmap, DWORD rop) {
        HGDIOBJ old = SelectObject(source, bitmap);
        StretchBlt(dc, x, y, width, height, source, 0, 0, icon.width, icon.height, rop);
        SelectObject(source, old);
    };
    if (icon.mask && (flags & DI_MASK))
        put(icon.mask, (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
    if (flags & DI_IMAGE)
        put(icon.colour, icon.mask && (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
    DeleteDC(source);
    return TRUE;
}

PLATFORM_API BOOL DrawIcon(HDC dc, INT x, INT y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

}  // extern "C"
