// Device-dependent bitmaps and DIB exchange: CreateDIBitmap in the format of the device
// context, with and without initial bits, in both row orders; GetDIBits and SetDIBits round
// trips and header queries; what GetObjectW tells of every kind of object; refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "canvas.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

namespace {

// A row of four pixels: black, green, green, white.
void SetPixelsForMask(Canvas &canvas) {
    const COLORREF colours[4] = {RGB(0, 0, 0), RGB(0, 255, 0), RGB(0, 255, 0), RGB(255, 255, 255)};
    for (int x = 0; x < 4; ++x) {
        BYTE *p = canvas.bits + x * 3;
        p[0] = GetBValue(colours[x]), p[1] = GetGValue(colours[x]), p[2] = GetRValue(colours[x]);
    }
}

// A BITMAPINFO with room for a full colour table.
struct Info {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
    Info(LONG width, LONG height, WORD bits) : header{}, colours{} {
        header = {sizeof(BITMAPINFOHEADER), width, height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
        if (bits == 1)
            colours[0] = {0, 0, 0, 0}, colours[1] = {255, 255, 255, 0};
        for (int i = 0; bits == 8 && i < 256; ++i)
            colours[i] = {BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};  // distinct colours
    }
    BITMAPINFO *get() { return reinterpret_cast<BITMAPINFO *>(this); }
};

size_t Stride(LONG width, WORD bits) {
    return (static_cast<size_t>(width) * bits + 31) / 32 * 4;
}

// Pixels that differ from row to row and column to column, whatever the depth.
std::vector<BYTE> Picture(LONG width, LONG height, WORD bits) {
    std::vector<BYTE> pixels(Stride(width, bits) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<BYTE>(i * 37 + i / 7);
    if (bits == 32)  // the fourth byte of a pixel is unused
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 0;
    // Row padding carries no pixels.
    const size_t used = (static_cast<size_t>(width) * bits + 7) / 8, stride = Stride(width, bits);
    for (LONG y = 0; y < height; ++y)
        for (size_t x = used; x < stride; ++x)
            pixels[y * stride + x] = 0;
    if (bits == 1 && width % 8)
        for (LONG y = 0; y < height; ++y)
            pixels[y * stride + used - 1] &= static_cast<BYTE>(0xFF << (8 - width % 8));
    return pixels;
}

// A memory device context holding a DIB section of a depth, so bitmaps made for it share it.
struct DibDc {
    HDC dc;
    HBITMAP section;
    HGDIOBJ original;
    DibDc(WORD bits) {
        dc = CreateCompatibleDC(nullptr);
        Info info(4, 4, bits);
        void *pixels = nullptr;
        section = CreateDIBSection(dc, info.get(), DIB_RGB_COLORS, &pixels, nullptr, 0);
        original = SelectObject(dc, section);
    }
    ~DibDc() {
        SelectObject(dc, original);
        DeleteObject(section);
        DeleteDC(dc);
    }
};

TEST(GdiDib, CreateDibitmapKeepsThePictureInEitherRowOrderAtEveryDepth) {
    for (WORD bits : {1, 8, 24, 32})
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, top-down " << topDown);
            DibDc device(bits);
            const LONG width = 13, height = 5;
            Info info(width, topDown ? -height : height, bits);
            info.header.biXPelsPerMeter = 310;
            info.header.biYPelsPerMeter = 620;
            const std::vector<BYTE> picture = Picture(width, height, bits);
            HBITMAP bitmap = CreateDIBitmap(device.dc, &info.header, CBM_INIT, picture.data(),
                                            info.get(), DIB_RGB_COLORS);
            ASSERT_NE(bitmap, nullptr);
            // A device-dependent bitmap of the device's format; no pixel address.
            BITMAP record{};
            ASSERT_EQ(GetObjectW(bitmap, sizeof(DIBSECTION), &record),
                      static_cast<INT>(sizeof(BITMAP)));
            EXPECT_EQ(record.bmWidth, width);
            EXPECT_EQ(record.bmHeight, height);
            EXPECT_EQ(record.bmBitsPixel, bits);
            EXPECT_EQ(record.bmWidthBytes, static_cast<LONG>((width * bits + 15) / 16 * 2));
            EXPECT_EQ(record.bmBits, nullptr);
            // The header query tells the format and the resolution the bitmap was made with.
            Info query(0, 0, 0);
            ASSERT_NE(GetDIBits(device.dc, bitmap, 0, 0, nullptr, query.get(), DIB_RGB_COLORS), 0);
            EXPECT_EQ(query.header.biWidth, width);
            EXPECT_EQ(query.header.biHeight, height);
            EXPECT_EQ(query.header.biBitCount, bits);
            EXPECT_EQ(query.header.biXPelsPerMeter, 310);
            EXPECT_EQ(query.header.biYPelsPerMeter, 620);
            EXPECT_EQ(query.header.biSizeImage, Stride(width, bits) * height);
            // Reading it back in the same layout gives the same bytes.
            std::vector<BYTE> back(picture.size(), 0xEE);
            Info read(width, topDown ? -height : height, bits);
            EXPECT_EQ(
                GetDIBits(device.dc, bitmap, 0, height, back.data(), read.get(), DIB_RGB_COLORS),
                height);
            EXPECT_EQ(back, picture);
            if (bits <= 8) {
                EXPECT_EQ(std::memcmp(read.colours, info.colours, sizeof(RGBQUAD) << bits), 0);
            }
            // The other row order gives the rows the other way round.
            std::vector<BYTE> flipped(picture.size());
            Info other(width, topDown ? height : -height, bits);
            ASSERT_EQ(GetDIBits(device.dc, bitmap, 0, height, flipped.data(), other.get(),
                                DIB_RGB_COLORS),
                      height);
            const size_t stride = Stride(width, bits);
            for (LONG y = 0; y < height; ++y)
                EXPECT_EQ(
                    std::memcmp(&flipped[y * stride], &picture[(height - 1 - y) * stride], stride),
                    0);
            EXPECT_TRUE(DeleteObject(bitmap));
        }
}

TEST(GdiDib, WithoutInitialBitsABitmapIsBlackInTheDevicesFormat) {
    // A new memory device context holds the 1 x 1 monochrome bitmap: bitmaps made for it are
    // monochrome, as the watermark's mask is.
    HDC memory = CreateCompatibleDC(nullptr);
    Info mask(64, -20, 1);
    HBITMAP bitmap = CreateDIBitmap(memory, &mask.header, 0, nullptr, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    BITMAP record{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof record, &record), static_cast<INT>(sizeof record));
    EXPECT_EQ(record.bmBitsPixel, 1);
    std::vector<BYTE> bits(8 * 20, 0x55);
    EXPECT_EQ(GetDIBits(memory, bitmap, 0, 20, bits.data(), mask.get(), DIB_RGB_COLORS), 20);
    EXPECT_EQ(bits, std::vector<BYTE>(8 * 20, 0));
    DeleteObject(bitmap);
    // Without a device context: the screen's 32 bits.
    HBITMAP screen = CreateCompatibleBitmap(nullptr, 3, 2);
    ASSERT_EQ(GetObjectW(screen, sizeof record, &record), static_cast<INT>(sizeof record));
    EXPECT_EQ(record.bmBitsPixel, 32);
    DeleteObject(screen);
    // An empty size gives the stock monochrome bitmap, which is never deleted.
    HBITMAP empty = CreateCompatibleBitmap(memory, 0, 5);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(GetObjectW(empty, sizeof record, &record), static_cast<INT>(sizeof record));
    EXPECT_EQ(record.bmWidth, 1);
    EXPECT_EQ(record.bmBitsPixel, 1);
    EXPECT_TRUE(DeleteObject(empty));
    EXPECT_EQ(GetObjectType(empty), static_cast<DWORD>(OBJ_BITMAP));
    DeleteDC(memory);
}

TEST(GdiDib, ColoursConvertBetweenFormatsAndSetDibitsWritesScans) {
    DibDc colour(24);
    HBITMAP bitmap = CreateCompatibleBitmap(colour.dc, 4, 3);
    ASSERT_NE(bitmap, nullptr);
    // Bottom-up scans 1 and 2 (the middle and top rows) from a 32-bit DIB.
    Info source(4, 3, 32);
    DWORD rows[2][4] = {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
                        {0x102030, 0x000000, 0x808080, 0xFEDCBA}};
    EXPECT_EQ(SetDIBits(colour.dc, bitmap, 1, 2, rows, source.get(), DIB_RGB_COLORS), 2);
    // Read as a top-down 24-bit DIB: row 0 is scan 2, row 1 scan 1, row 2 untouched (black).
    Info read(4, -3, 24);
    BYTE pixels[3][12] = {};
    ASSERT_EQ(GetDIBits(colour.dc, bitmap, 0, 3, pixels, read.get(), DIB_RGB_COLORS), 3);
    EXPECT_EQ(pixels[0][0], 0x30);  // blue byte first
    EXPECT_EQ(pixels[0][1], 0x20);
    EXPECT_EQ(pixels[0][2], 0x10);
    EXPECT_EQ(pixels[1][2], 0xFF);  // red
    EXPECT_EQ(pixels[1][4], 0xFF);  // green
    EXPECT_EQ(pixels[1][6], 0xFF);  // blue
    EXPECT_EQ(std::vector<BYTE>(pixels[2], pixels[2] + 12), std::vector<BYTE>(12, 0));
    // A 1-bit read of colours: white-ish to 1, dark to 0, with the black-and-white table.
    Info mono(4, -3, 1);
    BYTE bits[3][4] = {};
    ASSERT_EQ(GetDIBits(colour.dc, bitmap, 0, 2, bits, mono.get(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(mono.colours[1].rgbRed, 255);
    EXPECT_EQ(bits[0][0] >> 4, 0b0011);  // 102030 dark, 000000, 808080 nearer white, FEDCBA
    EXPECT_EQ(bits[1][0] >> 4, 0b0001);  // the primaries are nearer black
    // Scans beyond the bitmap are not there to read or write.
    EXPECT_EQ(GetDIBits(colour.dc, bitmap, 3, 1, pixels, read.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBits(colour.dc, bitmap, 2, 5, rows, source.get(), DIB_RGB_COLORS), 1);
    // The colour-table query for an 8-bit read of a 24-bit bitmap: a standard table.
    Info table(4, 3, 8);
    std::memset(table.colours, 0xAB, sizeof table.colours);
    ASSERT_NE(GetDIBits(colour.dc, bitmap, 0, 3, nullptr, table.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(table.header.biSizeImage, 12u);
    EXPECT_EQ(table.colours[0].rgbRed, 0);
    EXPECT_EQ(table.colours[215].rgbRed, 255);
    EXPECT_EQ(table.colours[215].rgbBlue, 255);
    DeleteObject(bitmap);
}

TEST(GdiDib, BadCallsAreRefusedWithTheDocumentedResults) {
    DibDc device(24);
    HBITMAP bitmap = CreateCompatibleBitmap(device.dc, 8, 8);
    Info info(8, 8, 24);
    std::vector<BYTE> bits(Stride(8, 24) * 8);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HDC stale = CreateCompatibleDC(nullptr);
    DeleteDC(stale);
    // Foreign and null handles.
    EXPECT_EQ(GetDIBits(device.dc, nullptr, 0, 8, bits.data(), info.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(device.dc, reinterpret_cast<HBITMAP>(pen), 0, 8, bits.data(), info.get(),
                        DIB_RGB_COLORS),
              0);
    EXPECT_EQ(GetDIBits(stale, bitmap, 0, 8, bits.data(), info.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBits(nullptr, bitmap, 0, 8, bits.data(), info.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(device.dc, bitmap, 0, 8, bits.data(), nullptr, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(device.dc, bitmap, 0, 8, bits.data(), info.get(), DIB_PAL_COLORS), 0);
    EXPECT_EQ(SetDIBits(device.dc, bitmap, 0, 8, nullptr, info.get(), DIB_RGB_COLORS), 0);
    // Formats GDI does not have, and absurd sizes.
    Info odd(8, 8, 7);
    EXPECT_EQ(GetDIBits(device.dc, bitmap, 0, 8, bits.data(), odd.get(), DIB_RGB_COLORS), 0);
    Info wide(0x7FFFFFFF, 8, 32);
    EXPECT_EQ(GetDIBits(device.dc, bitmap, 0, 8, bits.data(), wide.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(CreateDIBitmap(device.dc, &wide.header, 0, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(device.dc, 0x7FFFFFFF, 0x7FFFFFFF), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(device.dc, -4, 4), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(stale, 4, 4), nullptr);
    EXPECT_EQ(CreateDIBitmap(device.dc, nullptr, 0, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(
        CreateDIBitmap(device.dc, &info.header, CBM_INIT, nullptr, info.get(), DIB_RGB_COLORS),
        nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 3, nullptr), nullptr);
    // Huge line counts read only what there is.
    EXPECT_EQ(GetDIBits(device.dc, bitmap, 0, 0xFFFFFFFF, bits.data(), info.get(), DIB_RGB_COLORS),
              8);
    EXPECT_EQ(GetDIBits(device.dc, bitmap, 0xFFFFFFF0, 4, bits.data(), info.get(), DIB_RGB_COLORS),
              0);
    DeleteObject(pen);
    DeleteObject(bitmap);
}

TEST(GdiDib, CreateBitmapTakesRowsPaddedToTwoBytes) {
    const BYTE rows[2][2] = {{0xF0, 0x00}, {0x0F, 0x00}};  // 4 pixels a row, padded to 2 bytes
    HBITMAP bitmap = CreateBitmap(4, 2, 1, 1, rows);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    Info info(4, -2, 1);
    BYTE back[2][4] = {};
    ASSERT_EQ(GetDIBits(dc, bitmap, 0, 2, back, info.get(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(back[0][0], 0xF0);
    EXPECT_EQ(back[1][0], 0x00);  // four pixels only: the low nibble is padding
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(GdiDib, GetObjectAnswersForEveryKindOfObject) {
    HPEN pen = CreatePen(PS_DASH, 3, RGB(1, 2, 3));
    LOGPEN logPen{};
    EXPECT_EQ(GetObjectW(pen, sizeof logPen, &logPen), static_cast<INT>(sizeof logPen));
    EXPECT_EQ(logPen.lopnColor, RGB(1, 2, 3));
    HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
    LOGBRUSH logBrush{};
    EXPECT_EQ(GetObjectW(brush, sizeof logBrush, &logBrush), static_cast<INT>(sizeof logBrush));
    EXPECT_EQ(logBrush.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
    LOGFONTW logFont{};
    EXPECT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof logFont, &logFont),
              static_cast<INT>(sizeof logFont));
    EXPECT_EQ(std::u16string(logFont.lfFaceName), u"MS Shell Dlg");
    EXPECT_EQ(logFont.lfHeight, -11);
    EXPECT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof logFont, &logFont),
              static_cast<INT>(sizeof logFont));
    EXPECT_EQ(logFont.lfWeight, FW_BOLD);
    WORD entries = 0;
    EXPECT_EQ(GetObjectW(GetStockObject(DEFAULT_PALETTE), sizeof entries, &entries), 2);
    EXPECT_EQ(entries, 20);
    EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_PALETTE)), static_cast<DWORD>(OBJ_PAL));
    // Sizes without a buffer; too small a buffer for a bitmap; objects without a record.
    EXPECT_EQ(GetObjectW(pen, 0, nullptr), static_cast<INT>(sizeof(LOGPEN)));
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 2, 2);
    BITMAP small{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof small - 1, &small), 0);
    HRGN region = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(GetObjectW(region, sizeof small, &small), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetObjectW(dc, sizeof small, &small), 0);
    EXPECT_EQ(GetObjectW(nullptr, sizeof small, &small), 0);
    EXPECT_EQ(GetObjectW(pen, -1, &logPen), 0);
    // Every stock number has its object but 9, which Windows leaves unused.
    for (INT index = WHITE_BRUSH; index <= DC_PEN; ++index)
        EXPECT_EQ(GetStockObject(index) == nullptr, index == 9) << index;
    EXPECT_EQ(GetStockObject(DC_PEN + 1), nullptr);
    DeleteDC(dc);
    DeleteObject(region);
    DeleteObject(bitmap);
    DeleteObject(brush);
    DeleteObject(pen);
}

TEST(GdiDib, MonochromeBitmapsFollowTheTextAndBackgroundColours) {
    // 0 bits of a monochrome bitmap show in the destination's text colour, 1 bits in its
    // background colour.
    const BYTE rows[1][2] = {{0xA0, 0x00}};  // 1 0 1 0
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, rows);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ monoOriginal = SelectObject(monoDc, mono);
    Canvas colour(4, 1);
    SetTextColor(colour.dc, RGB(200, 0, 0));
    SetBkColor(colour.dc, RGB(0, 0, 200));
    ASSERT_TRUE(BitBlt(colour.dc, 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY));
    EXPECT_EQ(colour.At(0, 0), RGB(0, 0, 200));
    EXPECT_EQ(colour.At(1, 0), RGB(200, 0, 0));
    EXPECT_EQ(colour.At(2, 0), RGB(0, 0, 200));
    EXPECT_EQ(colour.At(3, 0), RGB(200, 0, 0));
    // A colour source gives white where it has its own background colour: a mask.
    colour.Clear();
    SetPixelsForMask(colour);
    SetBkColor(colour.dc, RGB(0, 255, 0));
    HBITMAP mask = CreateCompatibleBitmap(monoDc, 4, 1);
    HDC maskDc = CreateCompatibleDC(nullptr);
    HGDIOBJ maskOriginal = SelectObject(maskDc, mask);
    ASSERT_TRUE(BitBlt(maskDc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY));
    Info read(4, 1, 1);
    BYTE bits[4] = {};
    ASSERT_EQ(GetDIBits(maskDc, mask, 0, 1, bits, read.get(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(bits[0] >> 4, 0b0110);
    // A monochrome DIB section keeps its own colours.
    Info sectionInfo(4, 1, 1);
    sectionInfo.colours[0] = {0, 255, 255, 0};  // yellow
    void *pixels = nullptr;
    HBITMAP section =
        CreateDIBSection(nullptr, sectionInfo.get(), DIB_RGB_COLORS, &pixels, nullptr, 0);
    SelectObject(monoDc, section);
    BitBlt(colour.dc, 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY);
    EXPECT_EQ(colour.At(0, 0), RGB(255, 255, 0));
    SelectObject(monoDc, monoOriginal);
    SelectObject(maskDc, maskOriginal);
    DeleteObject(section);
    DeleteObject(mono);
    DeleteObject(mask);
    DeleteDC(monoDc);
    DeleteDC(maskDc);
}

}  // namespace
