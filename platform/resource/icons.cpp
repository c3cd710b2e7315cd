// Icons from resources and .ico files: LoadIconW and LoadImageW for icons.
//
// An icon comes as a directory of images of several sizes and colour depths: in a module, a
// group icon resource whose 14-byte entries name RT_ICON resources by number; in an .ico file,
// a directory of 16-byte entries giving each image's place in the file. Each image is a
// BITMAPINFOHEADER of twice the icon's height, its colour table, the colour picture and then
// the one-bit AND mask, rows bottom-up. The directory chooses the image; the image's own header
// then has to describe exactly the bytes that are there before any pixel is read, since a file
// may come from anywhere. An image kept as PNG (a format Windows 2000 and XP do not read) is
// refused with ERROR_NOT_SUPPORTED.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/errors.h"
#include "platform/resource.h"
#include "resource/images.h"
#include "resource/lookup.h"
#include "user/icons.h"

namespace platform {
namespace {

constexpr size_t kDirectoryHeader = 6, kGroupEntry = 14, kFileEntry = 16;
constexpr LONG kLargestIcon = 256;

// One image of an icon's directory, as the directory describes it.
struct Choice {
    LONG width = 0, height = 0;
    WORD bits = 0;
    size_t index = 0;  // the entry's place in the directory
};

WORD ReadWord(const BYTE *at) {
    return WORD(at[0] | at[1] << 8);
}

DWORD ReadDword(const BYTE *at) {
    return DWORD(at[0]) | DWORD(at[1]) << 8 | DWORD(at[2]) << 16 | DWORD(at[3]) << 24;
}

// The reserved word, the type (1 icon) and the count of a directory whose entries of
// `entrySize` bytes all lie within `size`.
bool ReadDirectory(const BYTE *data, size_t size, size_t entrySize, std::vector<Choice> &choices) {
    if (size < kDirectoryHeader || ReadWord(data) != 0 || ReadWord(data + 2) != 1) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    const size_t count = ReadWord(data + 4);
    if (count == 0 || (size - kDirectoryHeader) / entrySize < count) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    for (size_t index = 0; index < count; ++index) {
        const BYTE *entry = data + kDirectoryHeader + index * entrySize;
        Choice choice;
        choice.width = entry[0] ? entry[0] : kLargestIcon;  // 0 stands for 256
        choice.height = entry[1] ? entry[1] : kLargestIcon;
        choice.bits = ReadWord(entry + 6);
        if (choice.bits == 0)  // old files give only the number of colours
            choice.bits = entry[2] == 2 ? 1 : entry[2] == 16 ? 4 : 8;
        choice.index = index;
        choices.push_back(choice);
    }
    return true;
}

// The image nearest the asked size (a larger one wins a tie, shrinking looks better than
// growing), then of those the deepest within `depth`, else the shallowest.
size_t Choose(const std::vector<Choice> &choices, LONG width, LONG height, WORD depth) {
    auto distance = [&](const Choice &c) {
        return std::abs(c.width - width) + std::abs(c.height - height);
    };
    auto better = [&](const Choice &a, const Choice &b) {
        if (distance(a) != distance(b))
            return distance(a) < distance(b);
        if (a.width * a.height != b.width * b.height)
            return a.width * a.height > b.width * b.height;
        const bool aFits = a.bits <= depth, bFits = b.bits <= depth;
        if (aFits != bFits)
            return aFits;
        return aFits ? a.bits > b.bits : a.bits < b.bits;
    };
    return std::min_element(choices.begin(), choices.end(), better)->index;
}

// A decoded image: 0xAARRGGBB pixels top-down, and where the mask lets the ground show.
struct IconPicture {
    LONG width = 0, height = 0;
    bool alpha = false;
    std::vector<DWORD> pixels;
    std::vector<bool> clear;
};

// Checks the image's header against its bytes, then reads its pixels and mask.
bool DecodeImage(const BYTE *data, size_t size, IconPicture &picture) {
    static const BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, 8) == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    BITMAPINFOHEADER header;
    if (size < sizeof header) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    std::memcpy(&header, data, sizeof header);
    const WORD bits = header.biBitCount;
    const LONG width = header.biWidth, height = header.biHeight / 2;
    const bool knownDepth =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (header.biSize < sizeof header || header.biSize > size || !knownDepth ||
        header.biPlanes != 1 || header.biCompression != BI_RGB || width <= 0 ||
        width > kLargestIcon || header.biHeight % 2 != 0 || height <= 0 || height > kLargestIcon) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    size_t colours = 0;
    if (bits <= 8)
        colours =
            header.biClrUsed && header.biClrUsed < (1u << bits) ? header.biClrUsed : (1u << bits);
    const size_t colourStride = (size_t(width) * bits + 31) / 32 * 4;
    const size_t maskStride = (size_t(width) + 31) / 32 * 4;
    const size_t tableAt = header.biSize, pixelsAt = tableAt + colours * 4;
    const size_t maskAt = pixelsAt + colourStride * size_t(height);
    if (maskAt + maskStride * size_t(height) > size) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    auto tableColour = [&](size_t index) -> DWORD {
        return index < colours ? ReadDword(data + tableAt + index * 4) & 0x00FFFFFF : 0;
    };
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t(width) * size_t(height));
    picture.clear.resize(picture.pixels.size());
    for (LONG y = 0; y < height; ++y) {
        const BYTE *row = data + pixelsAt + colourStride * size_t(height - 1 - y);
        const BYTE *maskRow = data + maskAt + maskStride * size_t(height - 1 - y);
        for (LONG x = 0; x < width; ++x) {
            DWORD pixel;
            switch (bits) {
                case 1:
                    pixel = tableColour((row[x / 8] >> (7 - x % 8)) & 1);
                    break;
                case 4:
                    pixel = tableColour((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
                    break;
                case 8:
                    pixel = tableColour(row[x]);
                    break;
                case 16: {  // 5-5-5, each part widened to eight bits
                    const WORD value = ReadWord(row + 2 * x);
                    auto widen = [&](int shift) {
                        const DWORD part = (value >> shift) & 31;
                        return (part << 3) | (part >> 2);
                    };
                    pixel = widen(10) << 16 | widen(5) << 8 | widen(0);
                    break;
                }
                case 24:
                    pixel = DWORD(row[3 * x]) | DWORD(row[3 * x + 1]) << 8 |
                            DWORD(row[3 * x + 2]) << 16;
                    break;
                default:
                    pixel = ReadDword(row + 4 * x);
                    break;
            }
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            picture.pixels[at] = pixel;
            picture.clear[at] = (maskRow[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    // A 32-bit image whose alpha bytes are all zero is an icon of the older kind: its mask
    // alone says what shows.
    picture.alpha = bits == 32 && std::any_of(picture.pixels.begin(), picture.pixels.end(),
                                              [](DWORD pixel) { return (pixel >> 24) != 0; });
    if (!picture.alpha)
        for (DWORD &pixel : picture.pixels)
            pixel &= 0x00FFFFFF;
    return true;
}

// The icon of a decoded image at width x height (scaled by nearest pixel).
HICON MakeIcon(const IconPicture &picture, LONG width, LONG height) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *colourBits = nullptr, *maskBits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &colourBits, nullptr, 0);
    HBITMAP mask = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &maskBits, nullptr, 0);
    HICON icon = nullptr;
    if (colour && mask) {
        auto *colourOut = static_cast<DWORD *>(colourBits);
        auto *maskOut = static_cast<DWORD *>(maskBits);
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x) {
                const size_t from = size_t(y * picture.height / height) * size_t(picture.width) +
                                    size_t(x * picture.width / width);
                const size_t to = size_t(y) * size_t(width) + size_t(x);
                colourOut[to] = picture.pixels[from];
                maskOut[to] = picture.clear[from] ? 0x00FFFFFF : 0;
            }
        ICONINFO parts{TRUE, 0, 0, mask, colour};
        icon = CreateIconIndirect(&parts);
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (colour)
        DeleteObject(colour);
    if (mask)
        DeleteObject(mask);
    return icon;
}

// The size the caller asks for: its own, the system's with LR_DEFAULTSIZE, else the first
// image's.
void TargetSize(const std::vector<Choice> &choices, INT &width, INT &height, UINT flags) {
    if (width == 0)
        width = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : choices.front().width;
    if (height == 0)
        height = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : choices.front().height;
}

WORD WantedDepth(UINT flags) {
    return (flags & LR_MONOCHROME) ? 1 : 32;  // the display shows 32 bits per pixel
}

HICON IconFromImage(const BYTE *data, size_t size, INT width, INT height) {
    IconPicture picture;
    return DecodeImage(data, size, picture) ? MakeIcon(picture, width, height) : nullptr;
}

HICON IconFromFile(LPCWSTR path, INT width, INT height, UINT flags) {
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, bytes))
        return nullptr;
    std::vector<Choice> choices;
    if (!ReadDirectory(bytes.data(), bytes.size(), kFileEntry, choices))
        return nullptr;
    TargetSize(choices, width, height, flags);
    const BYTE *entry = bytes.data() + kDirectoryHeader +
                        Choose(choices, width, height, WantedDepth(flags)) * kFileEntry;
    const DWORD size = ReadDword(entry + 8), offset = ReadDword(entry + 12);
    if (offset > bytes.size() || size > bytes.size() - offset) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return IconFromImage(bytes.data() + offset, size, width, height);
}

HICON IconFromResource(HINSTANCE instance, LPCWSTR name, INT width, INT height, UINT flags) {
    const BYTE *group = nullptr;
    DWORD groupSize = 0;
    std::vector<Choice> choices;
    if (!FindResourceData(instance, RT_GROUP_ICON, name, group, groupSize) ||
        !ReadDirectory(group, groupSize, kGroupEntry, choices))
        return nullptr;
    TargetSize(choices, width, height, flags);
    const size_t chosen = Choose(choices, width, height, WantedDepth(flags));
    const WORD imageId = ReadWord(group + kDirectoryHeader + chosen * kGroupEntry + 12);
    const BYTE *image = nullptr;
    DWORD imageSize = 0;
    if (!FindResourceData(instance, RT_ICON, MAKEINTRESOURCEW(imageId), image, imageSize))
        return nullptr;
    return IconFromImage(image, imageSize, width, height);
}

// Shared icons, one per group icon resource and asked size. A resource is known by its module
// and the address of its bytes, so a module loaded again where another one was never finds the
// icons of the one before.
struct SharedKey {
    HINSTANCE module;
    const BYTE *group;
    INT width, height;
    bool operator<(const SharedKey &other) const {
        return std::tie(module, group, width, height) <
               std::tie(other.module, other.group, other.width, other.height);
    }
};

struct SharedIcons {
    std::mutex lock;
    std::map<SharedKey, HICON> icons;
};

SharedIcons &TheSharedIcons() {
    static auto *icons = new SharedIcons;  // lives until the process ends, as its icons do
    return *icons;
}

// The size a shared icon is asked at: 0 for the first image's, -1 for the system's.
INT AskedSize(INT size, UINT flags) {
    return size ? size : (flags & LR_DEFAULTSIZE) ? -1 : 0;
}

}  // namespace

HICON LoadIconImage(HINSTANCE instance, LPCWSTR name, INT width, INT height, UINT flags) {
    if (!name || width < 0 || height < 0 || width > kLargestIcon || height > kLargestIcon ||
        ((flags & LR_LOADFROMFILE) && IS_INTRESOURCE(name))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & LR_LOADFROMFILE)
        return IconFromFile(name, width, height, flags);
    if (!(flags & LR_SHARED))
        return IconFromResource(instance, name, width, height, flags);
    // The same request gives the same icon; the lock is held while the first one is made, so
    // two threads asking at once still share one.
    const BYTE *group = nullptr;
    DWORD groupSize = 0;
    if (!FindResourceData(instance, RT_GROUP_ICON, name, group, groupSize))
        return nullptr;
    SharedIcons &shared = TheSharedIcons();
    const SharedKey key{instance ? instance : GetModuleHandleW(nullptr), group,
                        AskedSize(width, flags), AskedSize(height, flags)};
    std::lock_guard<std::mutex> hold(shared.lock);
    auto found = shared.icons.find(key);
    if (found != shared.icons.end())
        return found->second;
    HICON icon = IconFromResource(instance, name, width, height, flags);
    if (icon) {
        user::MarkIconShared(icon);
        shared.icons.emplace(key, icon);
    }
    return icon;
}

}  // namespace platform

extern "C" {

PLATFORM_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    return platform::LoadIconImage(instance, name, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
}

}  // extern "C"
