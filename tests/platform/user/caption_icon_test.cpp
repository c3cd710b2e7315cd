// The small icon of a caption: a window with a system menu shows its WM_SETICON icon or its
// class's at the caption's left, a dialog frame or a window without a system menu shows none,
// and WM_SETICON and WM_GETICON keep and answer the window's own icons.
#include <gtest/gtest.h>

#include <vector>

#include "platform/user.h"

namespace {

// A solid icon of `colour` (0x00RRGGBB) with an opaque mask.
HICON SolidIcon(uint32_t colour) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *colourBits = nullptr, *maskBits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &colourBits, nullptr, 0);
    HBITMAP mask = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &maskBits, nullptr, 0);
    std::fill_n(static_cast<uint32_t *>(colourBits), 32 * 32, colour);
    std::fill_n(static_cast<uint32_t *>(maskBits), 32 * 32, 0u);
    ICONINFO parts{TRUE, 0, 0, mask, picture};
    HICON icon = CreateIconIndirect(&parts);
    DeleteObject(picture);
    DeleteObject(mask);
    return icon;
}

// Pixels of `colour` in the caption bar of a window's picture.
int CaptionPixels(HWND window, uint32_t colour) {
    HBITMAP picture = PlatformWindowPicture(window);
    DIBSECTION section{};
    GetObjectW(picture, sizeof section, &section);
    const auto *bits = static_cast<const uint32_t *>(section.dsBm.bmBits);
    int count = 0;
    const LONG captionBottom = GetSystemMetrics(SM_CYCAPTION) + 4;
    for (LONG y = 0; y < captionBottom; ++y)
        for (LONG x = 0; x < section.dsBm.bmWidth; ++x)
            count +=
                (bits[size_t(y) * size_t(section.dsBm.bmWidth) + size_t(x)] & 0xFFFFFF) == colour;
    DeleteObject(picture);
    return count;
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;

TEST(CaptionIcon, TheClassOrWindowIconShowsWhereTheClassicLookHasOne) {
    HICON red = SolidIcon(kRed), green = SolidIcon(kGreen);
    ASSERT_TRUE(red && green);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hIcon = red;
    windowClass.lpszClassName = u"CaptionIconTest";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    auto make = [](DWORD style, DWORD exStyle) {
        return CreateWindowExW(exStyle, u"CaptionIconTest", u"Icons", style | WS_VISIBLE, 10, 10,
                               200, 80, nullptr, nullptr, nullptr, nullptr);
    };
    HWND window = make(WS_OVERLAPPEDWINDOW, 0);
    ASSERT_NE(window, nullptr);
    const int iconArea = GetSystemMetrics(SM_CXSMICON) * GetSystemMetrics(SM_CYSMICON);
    EXPECT_EQ(CaptionPixels(window, kRed), iconArea) << "the class icon, made small";

    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(green)), 0);
    EXPECT_EQ(CaptionPixels(window, kRed), 0);
    EXPECT_EQ(CaptionPixels(window, kGreen), iconArea) << "the window's own small icon";
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(green));
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(green));
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(green));
    EXPECT_EQ(CaptionPixels(window, kRed), iconArea) << "back to the class's";
    DestroyWindow(window);

    // No icon without a system menu, in a dialog frame or a tool window's caption.
    for (const auto &[style, exStyle] : {std::pair<DWORD, DWORD>{WS_CAPTION, 0},
                                         {WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME},
                                         {WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW}}) {
        window = make(WS_POPUP | style, exStyle);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(CaptionPixels(window, kRed), 0) << std::hex << style << " " << exStyle;
        DestroyWindow(window);
    }
    UnregisterClassW(u"CaptionIconTest", nullptr);
    DestroyIcon(red);
    DestroyIcon(green);
}

}  // namespace
