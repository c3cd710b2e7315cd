// GDI objects and memory device contexts: DIB sections and what GetObjectW tells of them,
// selection rules, stock objects, saved states, and drawing on a DIB section through the
// engine's fall-backs (fills, hatches, clip rectangles, block transfers and stretches).
#include <gtest/gtest.h>

#include <cstring>

#include "canvas.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

namespace {

// Takes one bitmap through its whole life: made, described in the long and the short record,
// deleted, and then asked about again through its stale handle.
TEST(GdiObjects, DibSectionsDescribeThemselves) {
    BITMAPINFO info{};
    // The header is filled by position: width 7, height 3, one plane, 24 bits. A positive height
    // means the rows are stored bottom-up, and an uncompressed bitmap may leave its image size at
    // 0.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 7, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
    DIBSECTION section{};
    // The size passed in chooses the answer: room for a DIBSECTION brings the header as well, room
    // for a BITMAP only the first part. The result is the number of bytes written.
    ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), static_cast<INT>(sizeof section));
    EXPECT_EQ(section.dsBm.bmWidth, 7);
    EXPECT_EQ(section.dsBm.bmHeight, 3);
    EXPECT_EQ(section.dsBm.bmWidthBytes, 24);  // 21 bytes padded to 4
    EXPECT_EQ(section.dsBm.bmBits, bits);
    EXPECT_EQ(section.dsBmih.biHeight, 3);
    BITMAP plain{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof plain, &plain), static_cast<INT>(sizeof plain));
    EXPECT_TRUE(DeleteObject(bitmap));
    // The first deletion ended the handle, so a second one must fail and the type query below must
    // give 0 instead of OBJ_BITMAP.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectType(bitmap), 0u);
}

TEST(GdiObjects, BadDescriptionsAreRefused) {
    // Each row spoils one aspect of an otherwise usable description, such as a zero width, two
    // planes or 7 bits per pixel, so a failure points at the check concerned. In the last row a
    // single line of pixels would take 0x7FFFFFFF * 4 = 8,589,934,588 bytes, which no longer fits
    // in 32 bits.
    struct Case {
        LONG width, height;
        WORD planes, bits;
        DWORD compression;
    } cases[] = {
        {0, 4, 1, 24, BI_RGB},
        {4, 0, 1, 24, BI_RGB},
        {4, 4, 2, 24, BI_RGB},
        {4, 4, 1, 7, BI_RGB},
        {4, 4, 1, 24, 1},
        {4, 4, 1, 24, BI_BITFIELDS},
        {0x7FFFFFFF, 0x7FFFFFFF, 1, 32, BI_RGB},
    };
    for (const Case &c : cases) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER),
                          c.width,
                          c.height,
                          c.planes,
                          c.bits,
                          c.compression,
                          0,
                          0,
                          0,
                          0,
                          0};
        // No pointer for the bits is passed, so the returned handle alone tells whether the
        // description was refused.
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr)
            << c.width << "x" << c.height << " planes " << c.planes << " bits " << c.bits;
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(GdiObjects, PensBrushesAndFontsTellWhatTheyWereMadeOf) {
    HPEN pen = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
    LOGPEN logPen{};
    ASSERT_EQ(GetObjectW(pen, sizeof logPen, &logPen), static_cast<INT>(sizeof logPen));
    EXPECT_EQ(logPen.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(logPen.lopnColor, RGB(1, 2, 3));
    // An extended pen takes its colour and style from a brush record, not from a colour argument.
    LOGBRUSH solid{BS_SOLID, RGB(9, 8, 7), 0};
    HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 5, &solid, 0, nullptr);
    EXTLOGPEN extPen{};
    // The record of an extended pen ends in a style array of varying length, so the test asks only
    // for a positive size, not an exact one.
    ASSERT_GT(GetObjectW(wide, sizeof extPen, &extPen), 0);
    EXPECT_EQ(extPen.elpWidth, 5u);
    // PS_SOLID is 0, so the expected style can leave it out and still equal the one the pen was
    // made with.
    EXPECT_EQ(extPen.elpPenStyle, static_cast<DWORD>(PS_GEOMETRIC | PS_ENDCAP_FLAT));
    EXPECT_EQ(GetObjectType(wide), static_cast<DWORD>(OBJ_EXTPEN));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
    LOGBRUSH logBrush{};
    ASSERT_GT(GetObjectW(hatch, sizeof logBrush, &logBrush), 0);
    EXPECT_EQ(logBrush.lbStyle, static_cast<UINT>(BS_HATCHED));
    EXPECT_EQ(logBrush.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
    // HS_DIAGCROSS is the highest hatch index, so one more is the nearest value that has to be
    // refused.
    EXPECT_EQ(CreateHatchBrush(HS_DIAGCROSS + 1, 0), nullptr);
    LOGFONTW font{};
    font.lfHeight = -40;
    // The size of the literal includes its terminating zero, so the copied face name is ended even
    // without the zeroed record.
    std::memcpy(font.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
    HFONT hfont = CreateFontIndirectW(&font);
    LOGFONTW back{};
    ASSERT_EQ(GetObjectW(hfont, sizeof back, &back), static_cast<INT>(sizeof back));
    EXPECT_EQ(back.lfHeight, -40);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"DejaVu Sans");
    // None of the four was selected into a device context, so nothing holds them and each deletion
    // must succeed.
    for (HGDIOBJ object : {HGDIOBJ(pen), HGDIOBJ(wide), HGDIOBJ(hatch), HGDIOBJ(hfont)})
        EXPECT_TRUE(DeleteObject(object));
}

TEST(GdiObjects, StockObjectsAreSharedAndNeverDeleted) {
    HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), black);
    // Deleting a stock object reports success but leaves it in place; the record read through the
    // same handle afterwards proves that it is still there.
    EXPECT_TRUE(DeleteObject(black));
    LOGBRUSH brush{};
    ASSERT_GT(GetObjectW(black, sizeof brush, &brush), 0);
    EXPECT_EQ(brush.lbColor, RGB(0, 0, 0));
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_PEN)), static_cast<DWORD>(OBJ_PEN));
    EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST(GdiObjects, SelectionRulesOfMemoryDeviceContexts) {
    Canvas first(4, 4), second(4, 4);
    // A bitmap is in one device context at a time, and cannot be deleted while it is.
    EXPECT_EQ(SelectObject(second.dc, first.bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(first.bitmap));
    HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
    // Selecting returns the object that was there before, here the white brush a new device
    // context starts with. It is kept because selecting it again is what releases the new brush.
    HGDIOBJ previous = SelectObject(first.dc, brush);
    EXPECT_EQ(previous, GetStockObject(WHITE_BRUSH));
    // The deletion is refused while the brush is selected. The same call succeeds two steps later,
    // once the old brush is back.
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(SelectObject(first.dc, previous), brush);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(SelectObject(first.dc, reinterpret_cast<HGDIOBJ>(0x12345)), nullptr);
}

TEST(GdiObjects, SaveAndRestoreTheState) {
    Canvas canvas(2, 2);
    // SaveDC returns the level it saved. Level 1 holds R2_COPYPEN and the white brush, level 2
    // holds R2_XORPEN and the black one, so each restore below can be recognised by its raster
    // operation.
    ASSERT_EQ(SaveDC(canvas.dc), 1);
    SetROP2(canvas.dc, R2_XORPEN);
    SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
    ASSERT_EQ(SaveDC(canvas.dc), 2);
    SetROP2(canvas.dc, R2_NOT);
    // A negative number counts back from the newest state, so -1 restores level 2 and brings back
    // R2_XORPEN.
    EXPECT_TRUE(RestoreDC(canvas.dc, -1));
    EXPECT_EQ(GetROP2(canvas.dc), R2_XORPEN);
    EXPECT_TRUE(RestoreDC(canvas.dc, 1));
    EXPECT_EQ(GetROP2(canvas.dc), R2_COPYPEN);
    // Restoring a level also takes it off the stack, so level 1 cannot be restored twice.
    EXPECT_FALSE(RestoreDC(canvas.dc, 1));
    // The restored state selects the white brush again.
    PatBlt(canvas.dc, 0, 0, 2, 2, PATCOPY);
    EXPECT_EQ(canvas.At(1, 1), RGB(255, 255, 255));
}

TEST(GdiMemoryDc, FillsHonourTheClipAndTheRasterOperation) {
    Canvas canvas(10, 10);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(canvas.dc, red);
    // The right and bottom edges are exclusive: the clip lets through pixels 2 to 5 on each axis,
    // which is why (5, 5) turns red and (6, 6) stays white.
    EXPECT_EQ(IntersectClipRect(canvas.dc, 2, 2, 6, 6), SIMPLEREGION);
    ASSERT_TRUE(PatBlt(canvas.dc, 0, 0, 10, 10, PATCOPY));
    EXPECT_EQ(canvas.At(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(6, 6), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(1, 2), RGB(255, 255, 255));
    // Without removing the clip, the inversion below would be cut away, since it touches only
    // pixels 8 and 9 on each axis.
    SelectClipRgn(canvas.dc, nullptr);
    // DSTINVERT needs no brush; a negative extent is the same rectangle from the other side.
    ASSERT_TRUE(PatBlt(canvas.dc, 10, 10, -2, -2, DSTINVERT));
    EXPECT_EQ(canvas.At(9, 9), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(8, 8), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(7, 7), RGB(255, 255, 255));
    // The red brush has to leave the device context first, because a selected brush cannot be
    // deleted.
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST(GdiMemoryDc, RectanglesFrameWithThePenAndFillWithTheBrush) {
    Canvas canvas(8, 8);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(canvas.dc, blue);
    SelectObject(canvas.dc, green);
    // The rectangle covers pixels 1 to 5 on each axis. The pen takes the outermost ring and the
    // brush the 3 x 3 pixels from 2 to 4.
    ASSERT_TRUE(Rectangle(canvas.dc, 1, 1, 6, 6));
    EXPECT_EQ(canvas.At(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(5, 5), RGB(0, 0, 255));  // the frame ends at right - 1, bottom - 1
    EXPECT_EQ(canvas.At(6, 6), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(3, 3), RGB(0, 255, 0));
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(blue);
    DeleteObject(green);
}

// An ellipse 300,000 units wide and 200 high, seen a quarter of its width right of its centre:
// its edge there lies 13.4 units below its top. Its curves' control points once overflowed 32
// bits and bent the edge down to 29.
TEST(GdiMemoryDc, AnEllipseFarWiderThanThePageKeepsItsCurve) {
    Canvas canvas(4, 40);
    // With no outline, the first black pixel in a column is the edge of the fill itself.
    SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
    // The centre lies at -75000, so column 0 is half a radius to its right. The edge there is at
    // 100 - 100 * sqrt(1 - 0.5 * 0.5) = 13.4, which leaves row 12 white and row 15 black.
    constexpr LONG kRadius = 150000, kCentre = -kRadius / 2;
    ASSERT_TRUE(Ellipse(canvas.dc, kCentre - kRadius, 0, kCentre + kRadius, 200));
    EXPECT_EQ(canvas.At(0, 12), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(0, 15), RGB(0, 0, 0));
    // Row 25 lies between the true edge and a wrongly bent one at 29, so it is black only if the
    // curve is right.
    EXPECT_EQ(canvas.At(0, 25), RGB(0, 0, 0));
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
}

TEST(GdiMemoryDc, BlockTransfersBetweenBitmapsOfBothRowOrders) {
    Canvas from(4, 4, false), to(8, 8);
    // The bottom-up source: its top picture row is black, the rest white.
    std::memset(from.bits + 3 * from.Stride(), 0, 12);
    // In a bottom-up bitmap the last row in memory is the top of the picture, so the 12 bytes
    // cleared at row 3, four pixels of three bytes, must read back as row 0.
    ASSERT_EQ(from.At(0, 0, false), RGB(0, 0, 0));
    ASSERT_TRUE(BitBlt(to.dc, 1, 1, 4, 4, from.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(to.At(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(to.At(4, 1), RGB(0, 0, 0));
    EXPECT_EQ(to.At(1, 2), RGB(255, 255, 255));
    // Doubled and mirrored top to bottom: the black row lands at the bottom.
    ASSERT_TRUE(StretchBlt(to.dc, 0, 8, 8, -8, from.dc, 0, 0, 4, 4, SRCCOPY));
    // Each source row becomes two rows, counted upwards from the bottom: black row 0 fills rows 7
    // and 6, and white row 1 begins at row 5.
    EXPECT_EQ(to.At(0, 7), RGB(0, 0, 0));
    EXPECT_EQ(to.At(7, 6), RGB(0, 0, 0));
    EXPECT_EQ(to.At(0, 5), RGB(255, 255, 255));
    // A stretch with another operation than a copy: inverted source, doubled.
    ASSERT_TRUE(StretchBlt(to.dc, 0, 0, 8, 8, from.dc, 0, 0, 4, 4, NOTSRCCOPY));
    // Inverted and upright, the black source row turns rows 0 and 1 white, and the white rows
    // below it turn the rest black from row 2 on.
    EXPECT_EQ(to.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(to.At(0, 2), RGB(0, 0, 0));
    // A device context is no source for itself here.
    EXPECT_FALSE(BitBlt(to.dc, 0, 0, 1, 1, to.dc, 0, 0, SRCCOPY));
}

TEST(GdiMemoryDc, FrameRectPaintsAOneUnitBorderInsideTheRectangle) {
    Canvas canvas(10, 8);
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    const RECT box{2, 1, 8, 6};
    ASSERT_TRUE(FrameRect(canvas.dc, &box, green));
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 10; ++x) {
            // The box spans columns 2 to 7 and rows 1 to 5, its right and bottom edges being
            // exclusive. The border is therefore at columns 2 and 7 and rows 1 and 5.
            const bool inBox = x >= 2 && x < 8 && y >= 1 && y < 6;
            const bool border = inBox && (x == 2 || x == 7 || y == 1 || y == 5);
            EXPECT_EQ(canvas.At(x, y), border ? RGB(0, 128, 0) : RGB(255, 255, 255))
                << x << "," << y;
        }
    // An empty rectangle draws nothing; a bad brush or rectangle is refused.
    const RECT empty{5, 5, 5, 9};
    // The frame drawn above left (5, 5) green, so the canvas is made white again; otherwise the
    // check on the empty rectangle would see the old border.
    std::memset(canvas.bits, 0xFF, canvas.Stride() * 8);
    EXPECT_TRUE(FrameRect(canvas.dc, &empty, green));
    EXPECT_EQ(canvas.At(5, 5), RGB(255, 255, 255));
    EXPECT_FALSE(FrameRect(canvas.dc, &box, nullptr));
    EXPECT_FALSE(FrameRect(canvas.dc, nullptr, green));
    EXPECT_FALSE(FrameRect(nullptr, &box, green));
    DeleteObject(green);
}

TEST(GdiObjects, SystemColoursAreTheClassicSchemeWithBrushesOfTheirOwn) {
    struct Case {
        INT index;
        COLORREF colour;
    } cases[] = {
        {COLOR_BTNFACE, RGB(212, 208, 200)},
        {COLOR_BTNSHADOW, RGB(128, 128, 128)},
        {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},
        {COLOR_3DDKSHADOW, RGB(64, 64, 64)},
        {COLOR_WINDOW, RGB(255, 255, 255)},
        {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
        {COLOR_HIGHLIGHT, RGB(10, 36, 106)},
        {COLOR_GRAYTEXT, RGB(128, 128, 128)},
        {COLOR_INFOBK, RGB(255, 255, 225)},
        {COLOR_ACTIVECAPTION, RGB(10, 36, 106)},
        {COLOR_GRADIENTACTIVECAPTION, RGB(166, 202, 240)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
        HBRUSH brush = GetSysColorBrush(c.index);
        ASSERT_NE(brush, nullptr);
        // Asking twice must give the same handle: the brush is shared, not made anew for each
        // call.
        EXPECT_EQ(GetSysColorBrush(c.index), brush);
        LOGBRUSH record{};
        ASSERT_EQ(GetObjectW(brush, sizeof record, &record), static_cast<INT>(sizeof record));
        EXPECT_EQ(record.lbStyle, static_cast<UINT>(BS_SOLID));
        EXPECT_EQ(record.lbColor, c.colour);
        // The system's brushes outlive an application that deletes them.
        EXPECT_TRUE(DeleteObject(brush));
        EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    }
    for (INT unknown : {-1, COLOR_MENUBAR + 1, 1000}) {
        // The colour 0 is also a valid answer, as COLOR_WINDOWTEXT shows, so it is the null brush
        // that marks an index as unknown.
        EXPECT_EQ(GetSysColor(unknown), 0u) << unknown;
        EXPECT_EQ(GetSysColorBrush(unknown), nullptr) << unknown;
    }
    // A system brush paints like any other.
    Canvas canvas(4, 4);
    const RECT all{0, 0, 4, 4};
    FillRect(canvas.dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(canvas.At(3, 3), RGB(212, 208, 200));
    // The device context's own brush and pen colours.
    SelectObject(canvas.dc, GetStockObject(DC_BRUSH));
    // The setter returns the colour it replaces, white at the start. The brush was selected before
    // the change, so the fill that follows also shows that the new colour is looked up at drawing
    // time.
    EXPECT_EQ(SetDCBrushColor(canvas.dc, RGB(1, 2, 3)), RGB(255, 255, 255));
    PatBlt(canvas.dc, 0, 0, 2, 2, PATCOPY);
    EXPECT_EQ(canvas.At(1, 1), RGB(1, 2, 3));
    EXPECT_EQ(SetDCPenColor(nullptr, 0), static_cast<COLORREF>(CLR_INVALID));
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
}

}  // namespace
