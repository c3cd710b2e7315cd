// The desktop's colours for the window system's drawing, by the names the frames and controls
// use, taken from GDI's system colour table (GetSysColor). Class backgrounds given as
// (HBRUSH)(COLOR_x + 1) resolve here.
#pragma once

#include "platform/gdi.h"

namespace platform::user {

enum SystemColourIndex : INT {
    kScrollBar = COLOR_SCROLLBAR,
    kActiveCaption = COLOR_ACTIVECAPTION,
    kInactiveCaption = COLOR_INACTIVECAPTION,
    kWindow = COLOR_WINDOW,
    kWindowFrame = COLOR_WINDOWFRAME,
    kWindowText = COLOR_WINDOWTEXT,
    kCaptionText = COLOR_CAPTIONTEXT,
    kHighlight = COLOR_HIGHLIGHT,
    kHighlightText = COLOR_HIGHLIGHTTEXT,
    kButtonFace = COLOR_BTNFACE,
    kButtonShadow = COLOR_BTNSHADOW,
    kGrayText = COLOR_GRAYTEXT,
    kButtonText = COLOR_BTNTEXT,
    kInactiveCaptionText = COLOR_INACTIVECAPTIONTEXT,
    kButtonHighlight = COLOR_BTNHIGHLIGHT,
    kDarkShadow = COLOR_3DDKSHADOW,
    kLight = COLOR_3DLIGHT,
    kInfoText = COLOR_INFOTEXT,
    kInfoBackground = COLOR_INFOBK,
    kGradientActiveCaption = COLOR_GRADIENTACTIVECAPTION,
    kGradientInactiveCaption = COLOR_GRADIENTINACTIVECAPTION,
};

inline COLORREF SystemColour(INT index) {
    return GetSysColor(index);
}
inline HBRUSH SystemBrush(INT index) {
    return GetSysColorBrush(index);
}
// A class or WM_CTLCOLOR brush: a value up to COLOR_MENUBAR + 1 stands for that colour + 1.
inline HBRUSH ResolveBrush(HBRUSH brush) {
    const UINT_PTR value = reinterpret_cast<UINT_PTR>(brush);
    if (value != 0 && value <= COLOR_MENUBAR + 1)
        return SystemBrush(static_cast<INT>(value - 1));
    return brush;
}

}  // namespace platform::user
