// Mapping modes: points through the window and viewport against hand-computed values, the
// adjustments of the isotropic and fixed modes, and every kind of drawing call landing where the
// mapping puts it on a memory device context.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "canvas.h"
#include "platform/gdi.h"

namespace {

POINT Device(HDC dc, LONG x, LONG y) {
    POINT p{x, y};
    LPtoDP(dc, &p, 1);
    return p;
}

TEST(GdiMapping, PointsGoThroughTheWindowAndTheViewport) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    // MM_TEXT: origins only; extents are ignored.
    POINT previous{};
    EXPECT_TRUE(SetWindowOrgEx(dc, 10, 20, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_TRUE(SetViewportOrgEx(dc, 100, 50, nullptr));
    EXPECT_TRUE(SetWindowExtEx(dc, 7, 9, nullptr));
    SIZE extent{};
    EXPECT_TRUE(GetWindowExtEx(dc, &extent));
    EXPECT_EQ(extent.cx, 1);
    EXPECT_EQ(extent.cy, 1);
    POINT p = Device(dc, 15, 25);
    EXPECT_EQ(p.x, 105);
    EXPECT_EQ(p.y, 55);
    EXPECT_TRUE(OffsetWindowOrgEx(dc, 5, 5, nullptr));
    p = Device(dc, 15, 25);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);

    // MM_ANISOTROPIC: device = (logical - window origin) * viewport / window extent + origin.
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 50, 400, nullptr);
    EXPECT_TRUE(SetWindowExtEx(dc, 1000, 1000, nullptr));
    EXPECT_TRUE(SetViewportExtEx(dc, 200, -100, nullptr));
    struct Case {
        LONG lx, ly, dx, dy;
    } cases[] = {
        {500, 250, 150, 375}, {0, 0, 50, 400}, {-250, 4000, 0, 0}, {1000, -1000, 250, 500}};
    for (const Case &c : cases) {
        p = Device(dc, c.lx, c.ly);
        EXPECT_EQ(p.x, c.dx) << c.lx;
        EXPECT_EQ(p.y, c.dy) << c.ly;
        POINT back{c.dx, c.dy};
        ASSERT_TRUE(DPtoLP(dc, &back, 1));
        EXPECT_EQ(back.x, c.lx);
        EXPECT_EQ(back.y, c.ly);
    }
    // Several points at once.
    POINT many[2] = {{500, 250}, {0, 0}};
    ASSERT_TRUE(LPtoDP(dc, many, 2));
    EXPECT_EQ(many[1].y, 400);

    // MM_ISOTROPIC: the larger of the two scales gives way to the smaller, keeping its sign.
    EXPECT_EQ(SetMapMode(dc, MM_ISOTROPIC), MM_ANISOTROPIC);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 100, 100, nullptr);
    SetViewportExtEx(dc, 400, -200, nullptr);
    EXPECT_TRUE(GetViewportExtEx(dc, &extent));
    EXPECT_EQ(extent.cx, 200);
    EXPECT_EQ(extent.cy, -200);

    // MM_LOMETRIC at the 96 dots per inch of a screen: 254 units are an inch, y goes up.
    EXPECT_EQ(SetMapMode(dc, MM_LOMETRIC), MM_ISOTROPIC);
    p = Device(dc, 254, -254);
    EXPECT_EQ(p.x, 96);
    EXPECT_EQ(p.y, 96);
    EXPECT_TRUE(SetViewportExtEx(dc, 1, 1, nullptr));  // ignored in a fixed mode
    p = Device(dc, 254, -254);
    EXPECT_EQ(p.x, 96);
    // A saved state keeps its mapping.
    const INT saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    ASSERT_TRUE(RestoreDC(dc, saved));
    EXPECT_EQ(GetMapMode(dc), MM_LOMETRIC);
    p = Device(dc, 254, -254);
    EXPECT_EQ(p.x, 96);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    p = Device(dc, 3, 4);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    DeleteDC(dc);
}

TEST(GdiMapping, BadCallsAreRefused) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SetMapMode(dc, 0), 0);
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC + 1), 0);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(SetMapMode(nullptr, MM_TEXT), 0);
    EXPECT_EQ(GetMapMode(nullptr), 0);
    SetMapMode(dc, MM_ANISOTROPIC);
    EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr));
    EXPECT_FALSE(SetViewportExtEx(dc, 5, 0, nullptr));
    POINT p{1, 1};
    EXPECT_FALSE(LPtoDP(dc, &p, -1));
    EXPECT_FALSE(DPtoLP(dc, nullptr, 2));
    EXPECT_FALSE(LPtoDP(nullptr, &p, 1));
    EXPECT_FALSE(GetWindowOrgEx(dc, nullptr));
    EXPECT_FALSE(SetWindowOrgEx(reinterpret_cast<HDC>(0x4444), 0, 0, nullptr));
    // Extents that would overflow a coordinate stay in range.
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 0x7FFFFFFF, 0x7FFFFFFF, nullptr);
    p = {0x7FFFFFFF, -0x7FFFFFFF};
    EXPECT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_GT(p.x, 0);
    EXPECT_LT(p.y, 0);
    // Isotropic scales far apart leave an extent that still maps points back.
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 0x7FFFFFFF, 1, nullptr);
    SetViewportExtEx(dc, 1, 0x7FFFFFFF, nullptr);
    SIZE extent{};
    GetViewportExtEx(dc, &extent);
    EXPECT_NE(extent.cx, 0);
    EXPECT_NE(extent.cy, 0);
    p = {0, 0};
    EXPECT_TRUE(DPtoLP(dc, &p, 1));
    DeleteDC(dc);
}

TEST(GdiMapping, EveryDrawingCallLandsWhereTheMappingPutsIt) {
    // Each call draws at logical (2, 3)-(6, 5) with window origin (-10, -20) and a scale of 3
    // along x and 2 along y: device (36, 46)-(48, 50).
    Canvas canvas(80, 80);
    SetMapMode(canvas.dc, MM_ANISOTROPIC);
    SetWindowOrgEx(canvas.dc, -10, -20, nullptr);
    SetWindowExtEx(canvas.dc, 1, 1, nullptr);
    SetViewportExtEx(canvas.dc, 3, 2, nullptr);
    const RECT expected{36, 46, 48, 50};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    SelectObject(canvas.dc, black);
    SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    const RECT logical{2, 3, 6, 5};
    Canvas source(4, 2);
    std::memset(source.bits, 0, source.Stride() * 2);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const BYTE pixel[4] = {0, 0, 0, 0};
    const POINT corners[4] = {{2, 3}, {6, 3}, {6, 5}, {2, 5}};
    struct Call {
        const char *name;
        std::function<void()> draw;
    } calls[] = {
        {"PatBlt", [&] { PatBlt(canvas.dc, 2, 3, 4, 2, PATCOPY); }},
        {"FillRect", [&] { FillRect(canvas.dc, &logical, black); }},
        {"Rectangle", [&] { Rectangle(canvas.dc, 2, 3, 6, 5); }},
        {"Polygon", [&] { Polygon(canvas.dc, corners, 4); }},
        {"StretchBlt", [&] { StretchBlt(canvas.dc, 2, 3, 4, 2, source.dc, 0, 0, 4, 2, SRCCOPY); }},
        {"BitBlt", [&] { BitBlt(canvas.dc, 2, 3, 4, 2, source.dc, 0, 0, SRCCOPY); }},
        {"StretchDIBits",
         [&] {
             StretchDIBits(canvas.dc, 2, 3, 4, 2, 0, 0, 1, 1, pixel, &info, DIB_RGB_COLORS,
                           SRCCOPY);
         }},
        {"ExtTextOutW opaque box",
         [&] {
             SetBkColor(canvas.dc, RGB(0, 0, 0));
             ExtTextOutW(canvas.dc, 0, 0, ETO_OPAQUE, &logical, nullptr, 0, nullptr);
         }},
        {"clip",
         [&] {
             SaveDC(canvas.dc);
             IntersectClipRect(canvas.dc, 2, 3, 6, 5);
             PatBlt(canvas.dc, -10, -20, 100, 100, PATCOPY);
             RestoreDC(canvas.dc, -1);
         }},
    };
    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        canvas.Clear();
        call.draw();
        const RECT ink = canvas.Ink();
        EXPECT_EQ(ink.left, expected.left);
        EXPECT_EQ(ink.top, expected.top);
        EXPECT_EQ(ink.right, expected.right);
        EXPECT_EQ(ink.bottom, expected.bottom);
    }
    // A line's ends are mapped the same way.
    canvas.Clear();
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    MoveToEx(canvas.dc, 2, 3, nullptr);
    LineTo(canvas.dc, 6, 3);
    const RECT line = canvas.Ink();
    EXPECT_EQ(line.left, 36);
    EXPECT_EQ(line.top, 46);
    EXPECT_EQ(line.bottom, 47);
    EXPECT_GE(line.right, 47);
}

TEST(GdiMapping, TextIsSizedAndPlacedInLogicalUnits) {
    // Twice the scale on both axes: a 20-unit font at (10, 10) is a 40-pixel one at (20, 20).
    Canvas scaled(300, 120), plain(300, 120);
    LOGFONTW font{};
    font.lfHeight = -20;
    std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    HFONT small = CreateFontIndirectW(&font);
    font.lfHeight = -40;
    HFONT large = CreateFontIndirectW(&font);
    SelectObject(scaled.dc, small);
    SelectObject(plain.dc, large);
    SetMapMode(scaled.dc, MM_ANISOTROPIC);
    SetViewportExtEx(scaled.dc, 2, 2, nullptr);
    ExtTextOutW(scaled.dc, 10, 10, 0, nullptr, u"Scaled", 6, nullptr);
    ExtTextOutW(plain.dc, 20, 20, 0, nullptr, u"Scaled", 6, nullptr);
    EXPECT_EQ(std::memcmp(scaled.bits, plain.bits, plain.Stride() * 120), 0);
    EXPECT_LT(scaled.Ink().left, scaled.Ink().right);
    // Measures come back in logical units.
    SIZE logical{}, device{};
    GetTextExtentPoint32W(scaled.dc, u"Scaled", 6, &logical);
    GetTextExtentPoint32W(plain.dc, u"Scaled", 6, &device);
    EXPECT_NEAR(logical.cx * 2, device.cx, 1);
    EXPECT_NEAR(logical.cy * 2, device.cy, 1);
    SelectObject(scaled.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(plain.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(small);
    DeleteObject(large);
}

}  // namespace
