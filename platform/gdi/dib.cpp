// Device-dependent bitmaps and the exchange of their pixels with device-independent ones:
// CreateDIBitmap, CreateCompatibleBitmap, CreateBitmap, GetDIBits and SetDIBits.
//
// A device-dependent bitmap is kept like a DIB section (top-down rows padded to 4 bytes) in
// the format of the device it was made for; only what GetObjectW tells of it differs. Pixels
// change format through the engine's own bit copy and colour translation, as block transfers
// do, so a colour reads back the same whichever call wrote it.
#include <algorithm>
#include <cstring>

#include "gdi/objects.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

constexpr RGBQUAD kBlack{0, 0, 0, 0}, kWhite{255, 255, 255, 0};

// The 16 colours of the standard VGA palette, in their usual order (RGBQUAD is blue first).
constexpr RGBQUAD kSixteenColours[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0},
};

// The colour table of an indexed format when the bitmap has none of its own to give: black
// and white; the 16 VGA colours; for 8 bits the 6 x 6 x 6 colour cube and a ramp of 40 greys.
void StandardColours(WORD bitCount, RGBQUAD *table) {
    if (bitCount == 1) {
        table[0] = kBlack, table[1] = kWhite;
    } else if (bitCount == 4) {
        std::copy(std::begin(kSixteenColours), std::end(kSixteenColours), table);
    } else if (bitCount == 8) {
        for (int i = 0; i < 216; ++i)
            table[i] = {BYTE(i % 6 * 51), BYTE(i / 6 % 6 * 51), BYTE(i / 36 * 51), 0};
        for (int i = 0; i < 40; ++i) {
            const BYTE grey = static_cast<BYTE>((i + 1) * 255 / 41);
            table[216 + i] = {grey, grey, grey, 0};
        }
    }
}

// The colours GetDIBits gives an indexed format: the bitmap's own table when the format is
// the bitmap's, the standard table otherwise.
void ColoursFor(const Bitmap &bitmap, WORD bitCount, RGBQUAD *table) {
    std::fill(table, table + (1u << bitCount), kBlack);
    if (bitmap.bitCount == bitCount && !bitmap.colours.empty())
        std::copy(bitmap.colours.begin(), bitmap.colours.end(), table);
    else
        StandardColours(bitCount, table);
}

std::shared_ptr<Bitmap> BitmapOf(HGDIOBJ handle) {
    ObjectRef object = Find(handle);
    auto *bitmap = object ? std::get_if<std::shared_ptr<Bitmap>>(&object->payload) : nullptr;
    if (!bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return *bitmap;
}

bool SupportedFormat(const BITMAPINFOHEADER &header) {
    const WORD b = header.biBitCount;
    const bool known = b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
    return known && header.biSize >= sizeof(BITMAPINFOHEADER) &&
           (header.biCompression == BI_RGB ||
            (header.biCompression == BI_BITFIELDS && (b == 16 || b == 32)));
}

// The format of the bitmaps made for a device context: a memory device context's selected
// bitmap, a printer's colour depth (8 bits are grey), the screen's 32 bits for none.
bool CompatibleFormat(HDC dc, DibInfo &format) {
    format = DibInfo{};
    BITMAPINFOHEADER &h = format.header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    h.biBitCount = 32;
    if (!dc)
        return true;
    std::shared_ptr<DeviceContext> context = FindDc(dc);
    if (!context || !context->backend)
        return false;
    if (context->type == OBJ_MEMDC) {
        std::shared_ptr<Bitmap> selected = SelectedBitmap(*context);
        if (!selected)
            return false;
        h.biBitCount = selected->bitCount;
        h.biCompression = selected->compression;
        h.biClrUsed = static_cast<DWORD>(selected->colours.size());
        std::copy(selected->colours.begin(), selected->colours.end(), format.colours);
        if (selected->compression == BI_BITFIELDS)
            std::memcpy(format.colours, selected->masks, sizeof selected->masks);
        return true;
    }
    const INT depth = context->backend->DeviceCaps(BITSPIXEL);
    h.biBitCount =
        static_cast<WORD>(depth == 1 || depth == 8 || depth == 16 || depth == 32 ? depth : 24);
    if (h.biBitCount == 1)
        StandardColours(1, format.colours);
    for (int i = 0; h.biBitCount == 8 && i < 256; ++i)
        format.colours[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    return true;
}

// A device-dependent bitmap of that format and size, entered as a GDI object.
HBITMAP EnterBitmap(DibInfo &format, LONG width, LONG height, LONG xPels = 0, LONG yPels = 0) {
    format.header.biWidth = width;
    format.header.biHeight = -height;
    format.header.biXPelsPerMeter = xPels;
    format.header.biYPelsPerMeter = yPels;
    std::shared_ptr<Bitmap> bitmap = MakeBitmap(format.Info(), nullptr);
    if (!bitmap)
        return nullptr;
    bitmap->section = false;
    auto object = std::make_shared<GdiObject>();
    object->type = OBJ_BITMAP;
    object->payload = std::move(bitmap);
    return static_cast<HBITMAP>(Enter(std::move(object)));
}

// The picture row (top first) of a bitmap that scan `scan` of a DIB of `rows` scans starting at
// `startScan` begins at: top-down DIBs count scans from the top, bottom-up ones from the bottom.
LONG FirstPictureRow(const Bitmap &bitmap, bool topDown, LONG startScan, LONG rows) {
    return topDown ? startScan : bitmap.height - startScan - rows;
}

// The checks GetDIBits and SetDIBits share: a device context, a bitmap, a DIB format we take.
std::shared_ptr<Bitmap> DibCallBitmap(HDC dc, HBITMAP handle, const BITMAPINFO *info, UINT usage) {
    if (!FindDc(dc))
        return nullptr;
    std::shared_ptr<Bitmap> bitmap = BitmapOf(handle);
    if (!bitmap)
        return nullptr;
    if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return bitmap;
}

}  // namespace

namespace {

bool SameFormat(const Bitmap &a, const Bitmap &b) {
    if (a.bitCount != b.bitCount || a.compression != b.compression ||
        std::memcmp(a.masks, b.masks, sizeof a.masks) != 0 || a.colours.size() != b.colours.size())
        return false;
    for (size_t i = 0; i < a.colours.size(); ++i)
        if (std::memcmp(&a.colours[i], &b.colours[i], 3) != 0)
            return false;
    return true;
}

BYTE *RowOf(const Bitmap &bitmap, LONG pictureRow) {
    const LONG row = bitmap.topDown ? pictureRow : bitmap.height - 1 - pictureRow;
    return bitmap.bits + static_cast<size_t>(row) * bitmap.stride;
}

// Rows of bitmaps of one format are copied as they are: whole bytes, and the bits of a last
// partial byte merged into the target's.
void CopySameFormat(const Bitmap &from, LONG fromTop, Bitmap &to, LONG toTop, LONG rows,
                    LONG width) {
    const size_t bits = static_cast<size_t>(width) * from.bitCount;
    const size_t whole = bits / 8;
    const BYTE partial = static_cast<BYTE>(0xFF00 >> (bits % 8));
    for (LONG r = 0; r < rows; ++r) {
        const BYTE *source = RowOf(from, fromTop + r);
        BYTE *target = RowOf(to, toTop + r);
        std::memcpy(target, source, whole);
        if (bits % 8)
            target[whole] =
                static_cast<BYTE>((source[whole] & partial) | (target[whole] & ~partial));
    }
}

}  // namespace

bool CopyPixels(const Bitmap &from, LONG fromTop, Bitmap &to, LONG toTop, LONG rows, LONG width) {
    if (rows <= 0 || width <= 0 || fromTop < 0 || toTop < 0 || fromTop + rows > from.height ||
        toTop + rows > to.height || width > from.width || width > to.width)
        return false;
    if (SameFormat(from, to)) {
        CopySameFormat(from, fromTop, to, toTop, rows, width);
        return true;
    }
    SURFOBJ *target = EngLockSurface(to.surface);
    SURFOBJ *source = EngLockSurface(from.surface);
    XLATEOBJ *xlate = PlatformCreateXlate(from.palette, to.palette);
    RECTL rect{0, toTop, width, toTop + rows};
    POINTL point{0, fromTop};
    const bool copied =
        target && source && xlate && EngCopyBits(target, source, nullptr, xlate, &rect, &point);
    PlatformDeleteXlate(xlate);
    if (source)
        EngUnlockSurface(source);
    if (target)
        EngUnlockSurface(target);
    return copied;
}

std::shared_ptr<Bitmap> ForTarget(std::shared_ptr<Bitmap> source, const DeviceContext &from,
                                  const DeviceContext &to) {
    std::shared_ptr<Bitmap> target = to.type == OBJ_MEMDC ? SelectedBitmap(to) : nullptr;
    const bool monoSource = source->bitCount == 1 && !source->section;
    const bool monoTarget = target && target->bitCount == 1 && !target->section;
    if (monoSource == monoTarget)
        return source;
    DibInfo format{};
    format.header = {
        sizeof(BITMAPINFOHEADER), source->width, -source->height, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    if (monoSource) {
        // Black bits take the destination's text colour, white ones its background colour.
        const COLORREF text = to.state.textColour, back = to.state.backgroundColour;
        format.colours[0] = {GetBValue(text), GetGValue(text), GetRValue(text), 0};
        format.colours[1] = {GetBValue(back), GetGValue(back), GetRValue(back), 0};
        // Device-dependent bitmaps are kept top-down, in the layout of `format`.
        return MakeBitmap(format.Info(), source->bits);
    }
    // Pixels of the source's background colour become white, all others black.
    format.colours[1] = {255, 255, 255, 0};
    DibInfo colour{};
    colour.header = {
        sizeof(BITMAPINFOHEADER), source->width, -source->height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::shared_ptr<Bitmap> rgb = MakeBitmap(colour.Info(), nullptr);
    std::shared_ptr<Bitmap> mono = MakeBitmap(format.Info(), nullptr);
    if (!rgb || !mono || !CopyPixels(*source, 0, *rgb, 0, source->height, source->width))
        return nullptr;
    const COLORREF back = from.state.backgroundColour;
    for (LONG y = 0; y < source->height; ++y) {
        const BYTE *in = rgb->bits + static_cast<size_t>(y) * rgb->stride;
        BYTE *out = mono->bits + static_cast<size_t>(y) * mono->stride;
        for (LONG x = 0; x < source->width; ++x, in += 3)
            if (RGB(in[2], in[1], in[0]) == back)
                out[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
    return mono;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, INT width, INT height) {
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return static_cast<HBITMAP>(DefaultBitmapHandle());
    DibInfo format;
    if (!CompatibleFormat(dc, format))
        return nullptr;
    return EnterBitmap(format, width, height);
}

PLATFORM_API HBITMAP CreateBitmap(INT width, INT height, UINT planes, UINT bitCount,
                                  const void *bits) {
    DibInfo format{};
    format.header = {sizeof(BITMAPINFOHEADER),
                     width,
                     height,
                     1,
                     static_cast<WORD>(bitCount),
                     BI_RGB,
                     0,
                     0,
                     0,
                     0,
                     0};
    if (width < 0 || height < 0 || planes != 1 || bitCount > 32 ||
        !SupportedFormat(format.header)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return static_cast<HBITMAP>(DefaultBitmapHandle());
    if (bitCount <= 8)
        StandardColours(static_cast<WORD>(bitCount), format.colours);
    HBITMAP handle = EnterBitmap(format, width, height);
    std::shared_ptr<Bitmap> bitmap = handle ? BitmapOf(handle) : nullptr;
    if (bitmap && bits) {
        // The caller's rows are padded to 2 bytes, ours to 4.
        const size_t rowBytes = (static_cast<size_t>(width) * bitCount + 15) / 16 * 2;
        for (LONG y = 0; y < height; ++y)
            std::memcpy(bitmap->bits + static_cast<size_t>(y) * bitmap->stride,
                        static_cast<const BYTE *>(bits) + y * rowBytes, rowBytes);
    }
    return handle;
}

PLATFORM_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init,
                                    const void *bits, const BITMAPINFO *info, UINT usage) {
    if (!header || header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 ||
        header->biHeight == 0 || header->biHeight == static_cast<LONG>(0x80000000) ||
        ((init & CBM_INIT) && (!bits || !info || usage != DIB_RGB_COLORS))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DibInfo format;
    if (!CompatibleFormat(dc, format))
        return nullptr;
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    HBITMAP handle = EnterBitmap(format, header->biWidth, height, header->biXPelsPerMeter,
                                 header->biYPelsPerMeter);
    if (!handle || !(init & CBM_INIT))
        return handle;
    // The DIB's picture lands on the bitmap's, top on top, in the bitmap's format.
    std::shared_ptr<Bitmap> bitmap = BitmapOf(handle);
    const LONG dibRows = std::abs(info->bmiHeader.biHeight);
    std::shared_ptr<Bitmap> dib = CopyDib(info, bits, dibRows);
    if (!dib || !CopyPixels(*dib, 0, *bitmap, 0, std::min(dibRows, bitmap->height),
                            std::min(dib->width, bitmap->width))) {
        DeleteObject(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return handle;
}

PLATFORM_API INT GetDIBits(HDC dc, HBITMAP handle, UINT startScan, UINT scanLines, LPVOID bits,
                           LPBITMAPINFO info, UINT usage) {
    std::shared_ptr<Bitmap> bitmap = DibCallBitmap(dc, handle, info, usage);
    if (!bitmap)
        return 0;
    BITMAPINFOHEADER &header = info->bmiHeader;
    if (!bits && header.biBitCount == 0) {
        // The bitmap's own description, without a colour table.
        header = {sizeof(BITMAPINFOHEADER),
                  bitmap->width,
                  bitmap->height,
                  1,
                  bitmap->bitCount,
                  bitmap->compression,
                  static_cast<DWORD>(bitmap->byteCount),
                  bitmap->xPelsPerMeter,
                  bitmap->yPelsPerMeter,
                  0,
                  0};
        return bitmap->height;
    }
    if (!SupportedFormat(header) || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biHeight == static_cast<LONG>(0x80000000)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    RGBQUAD *table = reinterpret_cast<RGBQUAD *>(reinterpret_cast<BYTE *>(info) + header.biSize);
    if (!bits) {
        // The colour table and size of the format asked for.
        if (header.biBitCount <= 8)
            ColoursFor(*bitmap, header.biBitCount, table);
        header.biSizeImage =
            static_cast<DWORD>(std::min<size_t>(DibStride(header.biWidth, header.biBitCount) *
                                                    static_cast<size_t>(std::abs(header.biHeight)),
                                                0xFFFFFFFF));
        return bitmap->height;
    }
    if (startScan >= static_cast<UINT>(bitmap->height) || scanLines == 0)
        return 0;
    const LONG rows =
        static_cast<LONG>(std::min<UINT>(scanLines, static_cast<UINT>(bitmap->height) - startScan));
    // The rows are made in a DIB of the caller's layout, then handed over whole.
    DibInfo layout;
    if (!DescribeDib(info, rows, layout))
        return 0;
    layout.header.biClrUsed = 0;
    if (header.biBitCount <= 8)
        ColoursFor(*bitmap, header.biBitCount, layout.colours);
    std::shared_ptr<Bitmap> dib = MakeBitmap(layout.Info(), nullptr);
    const bool topDown = header.biHeight < 0;
    if (!dib || !CopyPixels(*bitmap, FirstPictureRow(*bitmap, topDown, startScan, rows), *dib, 0,
                            rows, std::min(bitmap->width, dib->width)))
        return 0;
    std::memcpy(bits, dib->bits, dib->byteCount);
    if (header.biBitCount <= 8)
        std::copy(layout.colours, layout.colours + (1u << header.biBitCount), table);
    return rows;
}

PLATFORM_API INT SetDIBits(HDC dc, HBITMAP handle, UINT startScan, UINT scanLines, const void *bits,
                           const BITMAPINFO *info, UINT usage) {
    std::shared_ptr<Bitmap> bitmap = DibCallBitmap(dc, handle, info, usage);
    if (!bitmap)
        return 0;
    if (!bits || !SupportedFormat(info->bmiHeader) || info->bmiHeader.biWidth <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (startScan >= static_cast<UINT>(bitmap->height) || scanLines == 0)
        return 0;
    const LONG rows =
        static_cast<LONG>(std::min<UINT>(scanLines, static_cast<UINT>(bitmap->height) - startScan));
    std::shared_ptr<Bitmap> dib = CopyDib(info, bits, rows);
    const bool topDown = info->bmiHeader.biHeight < 0;
    if (!dib || !CopyPixels(*dib, 0, *bitmap, FirstPictureRow(*bitmap, topDown, startScan, rows),
                            rows, std::min(bitmap->width, dib->width)))
        return 0;
    return rows;
}

}  // extern "C"
