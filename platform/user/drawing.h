// Drawing shared by the frames of windows and by the controls: the classic look in one place.
#pragma once

#include <string_view>

#include "platform/user.h"

namespace platform::user {

// How DrawControlText places a text in its rectangle.
inline constexpr UINT kTextLeft = 0;
inline constexpr UINT kTextCentre = 0x01;
inline constexpr UINT kTextRight = 0x02;
inline constexpr UINT kTextVerticalCentre = 0x04;
inline constexpr UINT kTextBottom = 0x08;
inline constexpr UINT kTextWrap = 0x10;        // break lines at blanks to fit the width
inline constexpr UINT kTextPrefix = 0x20;      // "&x" underlines x, "&&" is an ampersand
inline constexpr UINT kTextHidePrefix = 0x40;  // ... without drawing the underline
inline constexpr UINT kTextDisabled = 0x80;    // etched grey

// A top-down 32-bit DIB section; `bits` receives its pixels when given.
HBITMAP MakeCanvasBitmap(LONG width, LONG height, DWORD **bits);
void FillSolid(HDC dc, const RECT &rect, COLORREF colour);
void DrawControlText(HDC dc, HFONT font, std::u16string_view text, const RECT &rect, UINT flags,
                     COLORREF colour);
// The size the text takes when laid out as DrawControlText would in `width`.
SIZE MeasureControlText(HFONT font, std::u16string_view text, LONG width, UINT flags);
// The parts of a scroll bar along its length: the two arrow buttons, the track between them
// and the thumb on it (none when the bar is disabled or too short), sized by the page.
struct ScrollBarParts {
    LONG arrow = 0;   // the length of each arrow button
    LONG track = 0;   // the length between them
    LONG thumb = 0;   // the thumb's length; 0 without a thumb
    LONG offset = 0;  // where the thumb starts on the track
    LONG travel = 1;  // the positions the thumb moves through, less one
};
ScrollBarParts ScrollBarPartsOf(LONG length, LONG thickness, const SCROLLINFO &info, bool enabled);
// The position a thumb starting `offset` pixels into the track stands for.
INT ScrollPositionAt(const ScrollBarParts &parts, const SCROLLINFO &info, LONG offset);
void DrawScrollBar(HDC dc, const RECT &rect, bool vertical, const SCROLLINFO &info, bool enabled);
// A window's frame in window coordinates: the inside of its border (where a caption starts),
// its caption bar (with WS_CAPTION) and the close box on the caption (with WS_SYSMENU).
RECT InsideBorder(LONG width, LONG height, DWORD style, DWORD exStyle);
RECT CaptionBar(const RECT &insideBorder);
RECT CloseBox(const RECT &captionBar);
// The ascent and cell height of a font (the default GUI font for null).
void FontAscentAndHeight(HFONT font, LONG &ascent, LONG &height);

}  // namespace platform::user
