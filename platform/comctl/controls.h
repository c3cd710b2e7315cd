// What the common controls share: their state behind the window, their notifications to the
// parent, and the classic look (button face, 3D edges, focus rectangle, dialog text).
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/comctl.h"
#include "user/colours.h"

namespace platform::comctl {

// Each control keeps its state record in the first pointer of its window's extra bytes, made
// at WM_NCCREATE and deleted at WM_NCDESTROY.
inline constexpr int kStateBytes = sizeof(void *);

template <typename State>
State *StateOf(HWND window) {
    return reinterpret_cast<State *>(GetWindowLongPtrW(window, 0));
}

// The usual procedure frame: the state appears at WM_NCCREATE and goes at WM_NCDESTROY (any
// message before or after is the default procedure's); painting is all in `Paint`, on a
// background it draws itself; the font of WM_SETFONT is kept in the state's `font`.
template <typename State, LRESULT (*Handle)(HWND, State &, UINT, WPARAM, LPARAM),
          void (*Paint)(State &, HDC)>
LRESULT CALLBACK ControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State *state = StateOf<State>(window);
    if (message == WM_NCCREATE && !state) {
        state = new State;
        state->window = window;
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(state));
    }
    if (!state)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_NCDESTROY: {
            SetWindowLongPtrW(window, 0, 0);
            LRESULT result = Handle(window, *state, message, wParam, lParam);
            delete state;
            return result;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            Paint(*state, dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SETFONT:
            state->font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam))
                InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(state->font);
    }
    return Handle(window, *state, message, wParam, lParam);
}

// The handles of one kind that exist (image lists, property pages, sheet hosts), so a stale or
// made-up handle is refused rather than followed.
template <typename Handle>
class LiveHandles {
  public:
    void Add(Handle handle) {
        std::lock_guard<std::mutex> hold(lock_);
        live_.insert(handle);
    }
    bool Remove(Handle handle) {
        std::lock_guard<std::mutex> hold(lock_);
        return handle && live_.erase(handle) != 0;
    }
    bool Contains(Handle handle) {
        std::lock_guard<std::mutex> hold(lock_);
        return handle && live_.count(handle) != 0;
    }

  private:
    std::mutex lock_;
    std::unordered_set<Handle> live_;
};

// Registers a control's class once per process (a global class, as the common controls are).
bool RegisterControlClass(LPCWSTR name, WNDPROC procedure, UINT classStyle, HBRUSH background);
// Every class of the common controls; called by InitCommonControlsEx and the property sheets.
void RegisterAllClasses();
bool RegisterTrackbar();
bool RegisterUpDown();
bool RegisterProgress();
bool RegisterTooltips();
bool RegisterTabControl();

// WM_NOTIFY to the parent with the control's identifier.
LRESULT Notify(HWND control, NMHDR &header, UINT code);
// WM_HSCROLL or WM_VSCROLL to the parent, as the scrolling controls report.
void SendScroll(HWND control, bool vertical, WORD code, WORD position);

// A control that watches the messages of another window (an up-down its buddy's arrow keys, a
// tooltip the mouse over its tools): `hook` sees each of the window's messages before the
// window's own procedure and answers true, with `result`, when it took the message. Watching
// ends with StopWatching or the window's destruction. Both on the window's own thread.
using WatchHook = bool (*)(HWND control, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT &result);
bool Watch(HWND window, HWND control, WatchHook hook);
void StopWatching(HWND window, HWND control);

// ---- The classic look
void FillSolid(HDC dc, const RECT &rect, COLORREF colour);
// A 3D edge: raised (light top-left, dark bottom-right) or sunken, two pixels wide; the rect
// shrinks by the edge.
void RaisedEdge(HDC dc, RECT &rect);
void SunkenEdge(HDC dc, RECT &rect);
// A one-pixel frame.
void Frame(HDC dc, const RECT &rect, COLORREF colour);
// The dotted focus rectangle.
void FocusFrame(HDC dc, const RECT &rect);
// The control's font (WM_SETFONT), else the dialog font.
HFONT ControlFont(HFONT font);
// How Text places its text in the rectangle.
enum TextFormat : UINT {
    kAlignLeft = 0x00,
    kAlignTop = 0x00,
    kAlignCenter = 0x01,
    kAlignRight = 0x02,
    kAlignMiddle = 0x04,
    kAlignBottom = 0x08,
    kWordBreak = 0x10,
    kSingleLine = 0x20,
    kNoPrefix = 0x800,  // "&" is shown as it is, not as the mnemonic mark
};
// Text in the rectangle, in the given colour on a transparent ground.
void Text(HDC dc, const std::u16string &text, RECT rect, UINT format, COLORREF colour, HFONT font);
SIZE TextSize(HDC dc, const std::u16string &text, HFONT font);

// The window's text.
std::u16string WindowText(HWND window);

}  // namespace platform::comctl
