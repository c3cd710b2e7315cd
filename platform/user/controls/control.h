// What the standard controls share: their state beside the window record, the font they draw
// with, notifications to the parent, the colours the parent chooses (WM_CTLCOLOR*), and a
// paint frame that hands a control its device context and client rectangle.
#pragma once

#include <string>

#include "user/colours.h"
#include "user/drawing.h"
#include "user/window.h"

namespace platform::user {

struct ControlBase : ControlState {
    HFONT font = nullptr;
};

// The state of a control of type State, made at its first message. The record lives as long
// as the window record, so a control destroyed inside its own message still reads valid state.
template <class State>
State &StateOf(const WindowRef &window) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    if (!window->control)
        window->control = std::make_unique<State>();
    return static_cast<State &>(*window->control);
}

inline DWORD StyleOf(const WindowRef &window) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    return window->style;
}

inline std::u16string TextOf(const WindowRef &window) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    return window->text;
}

inline void SetTextOf(const WindowRef &window, std::u16string text) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    window->text = std::move(text);
}

// WM_COMMAND to the parent with the control's id and a notification code.
inline void Notify(HWND control, UINT code) {
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
}

// The brush the parent paints the control's background with, its text and background colours
// set on the device context.
inline HBRUSH ParentBrush(HWND control, HDC dc, UINT message) {
    HWND parent = GetParent(control);
    LRESULT brush = parent ? SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                          reinterpret_cast<LPARAM>(control))
                           : 0;
    if (!brush)
        brush = DefWindowProcW(control, message, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(control));
    return ResolveBrush(reinterpret_cast<HBRUSH>(brush));
}

// The text colour the parent chose in its WM_CTLCOLOR answer.
inline COLORREF CurrentTextColour(HDC dc) {
    const COLORREF colour = SetTextColor(dc, 0);
    SetTextColor(dc, colour);
    return colour;
}

// Common messages of every control: its font, and painting through `paint(dc, client)`.
template <class State, class Paint>
bool HandleCommon(const WindowRef &window, UINT message, WPARAM wParam, LPARAM lParam,
                  LRESULT &result, Paint paint) {
    switch (message) {
        case WM_SETFONT:
            StateOf<State>(window).font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam))
                InvalidateRect(window->handle, nullptr, TRUE);
            result = 0;
            return true;
        case WM_GETFONT:
            result = reinterpret_cast<LRESULT>(StateOf<State>(window).font);
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window->handle, &ps);
            if (dc) {
                RECT client;
                GetClientRect(window->handle, &client);
                paint(dc, client);
                EndPaint(window->handle, &ps);
            }
            result = 0;
            return true;
        }
        case WM_ERASEBKGND:
            // Controls paint their whole face in WM_PAINT.
            result = 1;
            return true;
        case WM_ENABLE:
            InvalidateRect(window->handle, nullptr, TRUE);
            result = 0;
            return true;
        default:
            return false;
    }
}

inline void Redraw(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
}

// Between a combo box and its list (a "ComboLBox" list box): the list tells the combo box the
// item chosen (wParam; -1 for none), and the combo box tells the list whose list it is.
inline constexpr UINT kComboChoose = 0x0166;
inline constexpr UINT kComboListOwner = kComboChoose + 1;

// Window procedures of the standard classes.
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace platform::user
