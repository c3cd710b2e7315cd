// DIB sections: the pixels of a device-independent bitmap with the DDI surface and palette
// that show them to a driver without a copy.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gdi/objects.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// No bitmap of ours is larger; the limit keeps every size computation in range.
constexpr size_t kLargestDib = 0x40000000;

// Pairs a DIB's bits per pixel with the surface format the engine calls take. The table is also
// the list of depths MakeBitmap accepts.
struct FormatRow {
    WORD bitCount;
    ULONG format;
};
constexpr FormatRow kFormats[] = {
    {1, BMF_1BPP}, {4, BMF_4BPP}, {8, BMF_8BPP}, {16, BMF_16BPP}, {24, BMF_24BPP}, {32, BMF_32BPP},
};

// Gives 0 for a depth that is not in the table. No BMF_ depth constant is 0, so MakeBitmap can use
// it as its mark for an unsupported bitmap.
ULONG FormatOf(WORD bitCount) {
    for (const FormatRow &row : kFormats)
        if (row.bitCount == bitCount)
            return row.format;
    return 0;
}

// The palette a driver reads the pixels with: the colour table for indexed bitmaps, bit fields
// for 16- and 32-bit ones, blue-green-red bytes for 24 bits.
HPALETTE MakePalette(const Bitmap &bitmap) {
    // An RGBQUAD stores blue first, while RGB() puts red in the lowest byte, so each entry is
    // rebuilt rather than copied: pure red becomes 0x0000FF.
    if (bitmap.bitCount <= 8) {
        std::vector<ULONG> entries;
        for (const RGBQUAD &quad : bitmap.colours)
            entries.push_back(RGB(quad.rgbRed, quad.rgbGreen, quad.rgbBlue));
        return EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(entries.size()), entries.data(), 0,
                                0, 0);
    }
    if (bitmap.bitCount == 24)
        return EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    // The masks must be set by now, so MakeBitmap calls this only after it has read or defaulted
    // them.
    return EngCreatePalette(PAL_BITFIELDS, 0, nullptr, bitmap.masks[0], bitmap.masks[1],
                            bitmap.masks[2]);
}

}  // namespace

// Rows are rounded up to whole 32-bit words. Ten pixels of 24 bits are 240 bits: (240 + 31) / 32 =
// 8 words, so 32 bytes. The width is widened first so that the product is not computed in 32-bit
// LONG where size_t is larger.
size_t DibStride(LONG width, WORD bitCount) {
    return (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
}

// The surface points into `bits`, so it goes before the memory does. Each member may still be
// null, because MakeBitmap drops a half-built bitmap and leaves the cleanup to this destructor.
Bitmap::~Bitmap() {
    if (surface)
        EngDeleteSurface(surface);
    if (palette)
        EngDeletePalette(palette);
    std::free(bits);
}

std::shared_ptr<Bitmap> MakeBitmap(const BITMAPINFO *info, const void *pixels) {
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
        return nullptr;
    const BITMAPINFOHEADER &header = info->bmiHeader;
    const ULONG format = FormatOf(header.biBitCount);
    const bool bitFields = header.biCompression == BI_BITFIELDS;
    // A negative height means rows run from the top down. The most negative LONG is refused
    // because it has no positive counterpart for the negation below. Bit fields are accepted for
    // 16 and 32 bits only.
    if (format == 0 || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biHeight == static_cast<LONG>(0x80000000) || header.biPlanes != 1 ||
        (header.biCompression != BI_RGB && !bitFields) ||
        (bitFields && header.biBitCount != 16 && header.biBitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = header.biWidth;
    bitmap->topDown = header.biHeight < 0;
    bitmap->height = bitmap->topDown ? -header.biHeight : header.biHeight;
    bitmap->bitCount = header.biBitCount;
    bitmap->compression = header.biCompression;
    bitmap->xPelsPerMeter = header.biXPelsPerMeter;
    bitmap->yPelsPerMeter = header.biYPelsPerMeter;
    const size_t stride = DibStride(bitmap->width, bitmap->bitCount);
    // Dividing the limit by the height avoids a product that could overflow. For 1024 rows the
    // stride may be at most 0x40000000 / 1024 = 1048576 bytes. Passing this also means that the
    // stride fits a LONG.
    if (stride == 0 || stride > kLargestDib / static_cast<size_t>(bitmap->height)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bitmap->stride = static_cast<LONG>(stride);
    bitmap->byteCount = stride * static_cast<size_t>(bitmap->height);

    // The colour table is found through the header's own biSize, not the size of the structure, so
    // a longer header is stepped over.
    const BYTE *table = reinterpret_cast<const BYTE *>(info) + header.biSize;
    if (bitmap->bitCount <= 8) {
        const DWORD largest = 1u << bitmap->bitCount;
        // A count of zero or one above the depth's maximum means a full table. At 8 bits,
        // biClrUsed of 16 gives 16 entries, while 0 or 300 gives 256.
        const DWORD used =
            header.biClrUsed && header.biClrUsed < largest ? header.biClrUsed : largest;
        bitmap->colours.resize(used);
        std::memcpy(bitmap->colours.data(), table, used * sizeof(RGBQUAD));
    } else if (bitFields) {
        std::memcpy(bitmap->masks, table, sizeof bitmap->masks);
    } else if (bitmap->bitCount == 16) {
        // Without bit fields a 16-bit pixel is five bits each of red, green and blue, with the top
        // bit unused.
        const DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
        std::memcpy(bitmap->masks, masks, sizeof masks);
    } else if (bitmap->bitCount == 32) {
        const DWORD masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        std::memcpy(bitmap->masks, masks, sizeof masks);
    }

    // A new bitmap is black. Large ones come zeroed from the system, so they are not filled
    // here a second time (a photo's bitmap is tens of megabytes).
    bitmap->bits = static_cast<BYTE *>(pixels ? std::malloc(bitmap->byteCount)
                                              : std::calloc(bitmap->byteCount, 1));
    if (!bitmap->bits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The caller's pixels must hold byteCount bytes, laid out with the same stride and row order
    // as the header describes.
    if (pixels)
        std::memcpy(bitmap->bits, pixels, bitmap->byteCount);
    // The height is passed as a positive number and the row order as a flag. The surface draws
    // straight into `bits`, which therefore must stay where they are for as long as it lives.
    bitmap->surface = EngCreateBitmap(SIZEL{bitmap->width, bitmap->height}, bitmap->stride, format,
                                      bitmap->topDown ? BMF_TOPDOWN : 0, bitmap->bits);
    bitmap->palette = MakePalette(*bitmap);
    if (!bitmap->surface || !bitmap->palette)
        return nullptr;
    return bitmap;
}

// Copies the header and its table into `out` for a block of `rows` rows, keeping the sign of the
// height: biHeight -600 with 50 rows becomes -50. Depth and compression are not checked here;
// MakeBitmap does that in CopyDib.
bool DescribeDib(const BITMAPINFO *info, LONG rows, DibInfo &out) {
    if (!info || rows <= 0 || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
        return false;
    out = DibInfo{};
    out.header = info->bmiHeader;
    out.header.biHeight = info->bmiHeader.biHeight < 0 ? -rows : rows;
    const WORD bitCount = out.header.biBitCount;
    // Stays 0 for bitmaps with neither a colour table nor masks, and the copy below then moves
    // nothing.
    size_t tableEntries = 0;
    if (bitCount <= 8 && bitCount > 0)
        tableEntries = out.header.biClrUsed && out.header.biClrUsed < (1u << bitCount)
                           ? out.header.biClrUsed
                           : (1u << bitCount);
    else if (out.header.biCompression == BI_BITFIELDS)
        tableEntries = 3;
    // One copy serves both kinds of table, since a mask is a DWORD and so as large as an RGBQUAD:
    // three masks are 12 bytes.
    std::memcpy(out.colours, reinterpret_cast<const BYTE *>(info) + info->bmiHeader.biSize,
                tableEntries * sizeof(RGBQUAD));
    // The copy holds only the plain header, so a longer original size must not remain: MakeBitmap
    // looks for the table biSize bytes from the start.
    out.header.biSize = sizeof(BITMAPINFOHEADER);
    return true;
}

// `bits` must hold `rows` full rows at the DIB stride. The result owns its own copy of them, so
// the caller's memory is not needed afterwards.
std::shared_ptr<Bitmap> CopyDib(const BITMAPINFO *info, const void *bits, LONG rows) {
    DibInfo copy;
    if (!bits || !DescribeDib(info, rows, copy))
        return nullptr;
    return MakeBitmap(copy.Info(), bits);
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PLATFORM_API HBITMAP CreateDIBSection(HDC, const BITMAPINFO *info, UINT usage, void **bits,
                                      HANDLE section, DWORD offset) {
    // Only colour tables of RGB values and memory allocated here are supported; palette indices
    // and file mappings are refused.
    if (usage != DIB_RGB_COLORS || section || offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Bitmap> bitmap = MakeBitmap(info, nullptr);
    if (!bitmap)
        return nullptr;
    // The caller gets the very memory the surface draws on. It belongs to the bitmap and ends with
    // it. The pointer is read before the bitmap is moved into the object below, and is left
    // untouched on failure.
    if (bits)
        *bits = bitmap->bits;
    auto object = std::make_shared<GdiObject>();
    object->type = OBJ_BITMAP;
    object->payload = std::move(bitmap);
    return static_cast<HBITMAP>(Enter(std::move(object)));
}

}  // extern "C"
