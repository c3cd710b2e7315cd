// Image lists: pictures of one size kept side by side, each with an optional mask that makes
// parts of it transparent when drawn. Pictures come from bitmap strips or from icons.
//
// Every picture is kept as 32-bit pixels whatever it came from, with its mask as one flag per
// pixel. Drawing builds the two bitmaps of the classic masked transfer (the mask, white where
// the background shows, then the picture, black there) and puts them on the target with AND
// and OR, so it works on any device context the platform draws on.
#include <algorithm>
#include <memory>
#include <vector>

#include "comctl/controls.h"

struct _IMAGELIST {
    INT width = 0, height = 0;
    UINT flags = 0;
    COLORREF background = CLR_NONE;
    struct Image {
        std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top-down
        std::vector<bool> transparent;
    };
    std::vector<Image> images;
};

namespace platform::comctl {
namespace {

// Lives until the process ends, as the lists may.
LiveHandles<HIMAGELIST> &TheLists() {
    static auto *lists = new LiveHandles<HIMAGELIST>;
    return *lists;
}

bool IsLive(HIMAGELIST list) {
    return TheLists().Contains(list);
}

// A top-down 32-bit DIB section; its pixels in `bits`.
HBITMAP MakeBitmap(INT width, INT height, uint32_t *&bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    bits = static_cast<uint32_t *>(pixels);
    return bitmap;
}

// The pixels of any bitmap as 32-bit top-down rows, through a block transfer into one of ours.
bool ReadPixels(HBITMAP source, INT &width, INT &height, std::vector<uint32_t> &pixels) {
    BITMAP info{};
    if (!source || GetObjectW(source, sizeof info, &info) < INT(sizeof info) || info.bmWidth <= 0 ||
        info.bmHeight == 0)
        return false;
    width = info.bmWidth;
    height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    uint32_t *bits = nullptr;
    HBITMAP copy = MakeBitmap(width, height, bits);
    HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
    bool ok = copy && from && to;
    if (ok) {
        HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, copy);
        ok = BitBlt(to, 0, 0, width, height, from, 0, 0, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    if (ok)
        pixels.assign(bits, bits + size_t(width) * size_t(height));
    if (from)
        DeleteDC(from);
    if (to)
        DeleteDC(to);
    if (copy)
        DeleteObject(copy);
    return ok;
}

// Cuts a strip of pictures into images of the list's size, with the mask of each pixel given
// by `transparentAt`.
template <typename IsTransparent>
INT AddStrip(HIMAGELIST list, const std::vector<uint32_t> &pixels, INT width, INT height,
             IsTransparent transparentAt) {
    if (height < list->height || width < list->width) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const INT first = INT(list->images.size());
    for (INT left = 0; left + list->width <= width; left += list->width) {
        _IMAGELIST::Image image;
        image.pixels.resize(size_t(list->width) * size_t(list->height));
        image.transparent.resize(image.pixels.size());
        for (INT y = 0; y < list->height; ++y)
            for (INT x = 0; x < list->width; ++x) {
                const size_t from = size_t(y) * size_t(width) + size_t(left + x);
                const size_t to = size_t(y) * size_t(list->width) + size_t(x);
                const bool clear = (list->flags & ILC_MASK) && transparentAt(from);
                image.transparent[to] = clear;
                image.pixels[to] = clear ? 0 : pixels[from] & 0xFFFFFF;
            }
        list->images.push_back(std::move(image));
    }
    return first;
}

uint32_t ToPixel(COLORREF colour) {
    return uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
}

// An icon drawn at the list's size: its mask (DI_MASK) says what is transparent, its picture
// drawn alone on black (DI_IMAGE, blended by alpha for icons that have it) gives the colours.
// A list without masks keeps the icon as it looks over the list's background colour.
bool ImageFromIcon(HIMAGELIST list, HICON icon, _IMAGELIST::Image &image) {
    const INT width = list->width, height = list->height;
    uint32_t *maskBits = nullptr, *pictureBits = nullptr;
    HBITMAP mask = MakeBitmap(width, height, maskBits);
    HBITMAP picture = MakeBitmap(width, height, pictureBits);
    HDC dc = CreateCompatibleDC(nullptr);
    bool ok = mask && picture && dc;
    const bool masked = list->flags & ILC_MASK;
    if (ok) {
        const uint32_t ground = list->background == CLR_NONE ? 0 : ToPixel(list->background);
        std::fill_n(pictureBits, size_t(width) * size_t(height), masked ? 0 : ground);
        HGDIOBJ old = SelectObject(dc, mask);
        ok = DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_MASK);
        SelectObject(dc, picture);
        ok = ok &&
             DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, masked ? DI_IMAGE : DI_NORMAL);
        SelectObject(dc, old);
    }
    if (ok) {
        image.pixels.resize(size_t(width) * size_t(height));
        image.transparent.resize(image.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            const bool clear = masked && (maskBits[i] & 0xFFFFFF) == 0xFFFFFF;
            image.transparent[i] = clear;
            image.pixels[i] = clear ? 0 : pictureBits[i] & 0xFFFFFF;
        }
    }
    if (dc)
        DeleteDC(dc);
    if (mask)
        DeleteObject(mask);
    if (picture)
        DeleteObject(picture);
    return ok;
}

bool Blit(HDC target, INT x, INT y, INT width, INT height, HBITMAP source, DWORD rop) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return false;
    HGDIOBJ old = SelectObject(dc, source);
    const bool ok = BitBlt(target, x, y, width, height, dc, 0, 0, rop);
    SelectObject(dc, old);
    DeleteDC(dc);
    return ok;
}

}  // namespace
}  // namespace platform::comctl

using namespace platform::comctl;

extern "C" {

PLATFORM_API HIMAGELIST ImageList_Create(INT width, INT height, UINT flags, INT initial, INT) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || initial < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto *list = new _IMAGELIST;
    list->width = width;
    list->height = height;
    list->flags = flags;
    list->images.reserve(size_t(std::min(initial, 256)));
    TheLists().Add(list);
    return list;
}

PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST list) {
    if (!TheLists().Remove(list)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete list;
    return TRUE;
}

PLATFORM_API INT ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    if (!IsLive(list)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    INT width = 0, height = 0, maskWidth = 0, maskHeight = 0;
    std::vector<uint32_t> pixels, maskPixels;
    if (!ReadPixels(image, width, height, pixels) ||
        (mask && !ReadPixels(mask, maskWidth, maskHeight, maskPixels))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // A mask is white where the background shows through.
    const bool masked = mask && maskWidth >= width && maskHeight >= height;
    return AddStrip(list, pixels, width, height, [&](size_t at) {
        if (!masked)
            return false;
        const size_t y = at / size_t(width), x = at % size_t(width);
        return (maskPixels[y * size_t(maskWidth) + x] & 0xFFFFFF) == 0xFFFFFF;
    });
}

PLATFORM_API INT ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour) {
    if (!IsLive(list)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    INT width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!ReadPixels(image, width, height, pixels)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const uint32_t key = ToPixel(maskColour);
    return AddStrip(list, pixels, width, height,
                    [&](size_t at) { return (pixels[at] & 0xFFFFFF) == key; });
}

// Index -1 adds the icon at the end; another index replaces that image.
PLATFORM_API INT ImageList_ReplaceIcon(HIMAGELIST list, INT index, HICON icon) {
    if (!IsLive(list)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (index < -1 || index >= INT(list->images.size())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    _IMAGELIST::Image image;
    if (!ImageFromIcon(list, icon, image))
        return -1;
    if (index == -1) {
        list->images.push_back(std::move(image));
        return INT(list->images.size()) - 1;
    }
    list->images[size_t(index)] = std::move(image);
    return index;
}

PLATFORM_API BOOL ImageList_Remove(HIMAGELIST list, INT index) {
    if (!IsLive(list) || index < -1 || index >= INT(list->images.size())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (index == -1)
        list->images.clear();
    else
        list->images.erase(list->images.begin() + index);
    return TRUE;
}

PLATFORM_API INT ImageList_GetImageCount(HIMAGELIST list) {
    return IsLive(list) ? INT(list->images.size()) : 0;
}

PLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST list, INT *width, INT *height) {
    if (!IsLive(list) || !width || !height)
        return FALSE;
    *width = list->width;
    *height = list->height;
    return TRUE;
}

PLATFORM_API COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
    if (!IsLive(list))
        return CLR_NONE;
    const COLORREF previous = list->background;
    list->background = colour;
    return previous;
}

PLATFORM_API COLORREF ImageList_GetBkColor(HIMAGELIST list) {
    return IsLive(list) ? list->background : CLR_NONE;
}

// ILD_NORMAL draws over the list's background colour (transparent while it is CLR_NONE);
// ILD_TRANSPARENT always lets the target show through; ILD_MASK draws the mask alone.
PLATFORM_API BOOL ImageList_Draw(HIMAGELIST list, INT index, HDC dc, INT x, INT y, UINT style) {
    if (!IsLive(list) || index < 0 || index >= INT(list->images.size()) || !dc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const _IMAGELIST::Image &image = list->images[size_t(index)];
    const INT width = list->width, height = list->height;
    uint32_t *maskBits = nullptr, *pictureBits = nullptr;
    HBITMAP mask = MakeBitmap(width, height, maskBits);
    HBITMAP picture = MakeBitmap(width, height, pictureBits);
    if (!mask || !picture) {
        if (mask)
            DeleteObject(mask);
        if (picture)
            DeleteObject(picture);
        return FALSE;
    }
    const bool fillBackground = !(style & ILD_TRANSPARENT) && list->background != CLR_NONE;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const bool clear = image.transparent[i] && !fillBackground;
        maskBits[i] = clear ? 0xFFFFFF : 0;
        pictureBits[i] = image.transparent[i] ? (fillBackground ? ToPixel(list->background) : 0)
                                              : image.pixels[i];
    }
    BOOL ok;
    if (style & ILD_MASK) {
        for (size_t i = 0; i < image.pixels.size(); ++i)
            maskBits[i] = image.transparent[i] ? 0xFFFFFF : 0;
        ok = Blit(dc, x, y, width, height, mask, SRCCOPY);
    } else {
        ok = Blit(dc, x, y, width, height, mask, SRCAND) &&
             Blit(dc, x, y, width, height, picture, SRCPAINT);
    }
    DeleteObject(mask);
    DeleteObject(picture);
    return ok;
}

}  // extern "C"
