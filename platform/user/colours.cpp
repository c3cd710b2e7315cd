// The classic desktop's colour scheme (the "Windows Standard" one), and its brushes.
#include "user/colours.h"

#include <array>
#include <mutex>

namespace platform::user {
namespace {

constexpr std::array<COLORREF, kSystemColourCount> kScheme = {
    RGB(212, 208, 200),  // scroll bar
    RGB(58, 110, 165),   // desktop
    RGB(10, 36, 106),    // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(212, 208, 200),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(212, 208, 200),  // active border
    RGB(212, 208, 200),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(10, 36, 106),    // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(212, 208, 200),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(212, 208, 200),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(64, 64, 64),     // 3D dark shadow
    RGB(212, 208, 200),  // 3D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
    RGB(181, 181, 181),  // (unused)
    RGB(0, 0, 128),      // hot tracking
    RGB(166, 202, 240),  // active caption gradient
    RGB(192, 192, 192),  // inactive caption gradient
    RGB(49, 106, 197),   // menu highlight
    RGB(236, 233, 216),  // menu bar
};

}  // namespace

COLORREF SystemColour(INT index) {
    return index >= 0 && index < kSystemColourCount ? kScheme[index] : 0;
}

HBRUSH SystemBrush(INT index) {
    static std::once_flag made;
    static std::array<HBRUSH, kSystemColourCount> brushes{};
    std::call_once(made, [] {
        for (INT i = 0; i < kSystemColourCount; ++i)
            brushes[i] = CreateSolidBrush(kScheme[i]);
    });
    return index >= 0 && index < kSystemColourCount ? brushes[index] : nullptr;
}

HBRUSH ResolveBrush(HBRUSH brush) {
    const UINT_PTR value = reinterpret_cast<UINT_PTR>(brush);
    if (value != 0 && value <= kSystemColourCount)
        return SystemBrush(static_cast<INT>(value - 1));
    return brush;
}

}  // namespace platform::user
