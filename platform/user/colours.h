// The classic desktop's colours, by the COLOR_ indices of the system colour table, and one
// solid brush of each made once. Class backgrounds given as (HBRUSH)(index + 1) resolve here.
#pragma once

#include "platform/gdi.h"

namespace platform::user {

enum SystemColourIndex : INT {
    kScrollBar = 0,
    kDesktop = 1,
    kActiveCaption = 2,
    kInactiveCaption = 3,
    kWindow = 5,
    kWindowFrame = 6,
    kWindowText = 8,
    kCaptionText = 9,
    kHighlight = 13,
    kHighlightText = 14,
    kButtonFace = 15,
    kButtonShadow = 16,
    kGrayText = 17,
    kButtonText = 18,
    kInactiveCaptionText = 19,
    kButtonHighlight = 20,
    kDarkShadow = 21,
    kLight = 22,
    kInfoText = 23,
    kInfoBackground = 24,
    kGradientActiveCaption = 27,
    kGradientInactiveCaption = 28,
    kSystemColourCount = 31,
};

COLORREF SystemColour(INT index);
HBRUSH SystemBrush(INT index);
// A class or WM_CTLCOLOR brush: a small value stands for system colour value - 1.
HBRUSH ResolveBrush(HBRUSH brush);

}  // namespace platform::user
