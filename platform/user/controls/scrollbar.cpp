// The scroll bar control and the scroll bars of a window's frame: range, position and page
// (SetScrollRange, SetScrollPos, SetScrollInfo and the SBM_ messages), and clicks on the arrows
// and the track, which the parent hears as WM_HSCROLL or WM_VSCROLL with the SB_ codes and a
// closing SB_ENDSCROLL. Dragging the thumb captures the mouse; the parent hears SB_THUMBTRACK
// with each new position while it moves and SB_THUMBPOSITION where it is let go. The position
// itself is the parent's to set, as on Windows; the thumb is drawn where it is dragged.
#include <algorithm>

#include "user/controls/control.h"

namespace platform::user {
namespace {

struct ScrollState : ControlBase {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
    bool dragging = false;
    LONG grab = 0;  // where on the thumb it was taken, from its start
};

INT MaxPosition(const SCROLLINFO &info) {
    return std::max(info.nMin, info.nMax - std::max<INT>(static_cast<INT>(info.nPage) - 1, 0));
}

// Applies the fields `in` names and keeps the position inside the range; returns the position.
INT Apply(SCROLLINFO &info, const SCROLLINFO &in) {
    if (in.fMask & SIF_RANGE) {
        info.nMin = in.nMin;
        info.nMax = std::max(in.nMin, in.nMax);
    }
    if (in.fMask & SIF_PAGE)
        info.nPage = std::min<UINT>(in.nPage, static_cast<UINT>(info.nMax - info.nMin + 1));
    if (in.fMask & SIF_POS)
        info.nPos = in.nPos;
    info.nPos = std::clamp(info.nPos, info.nMin, MaxPosition(info));
    info.nTrackPos = info.nPos;
    return info.nPos;
}

void Copy(const SCROLLINFO &from, SCROLLINFO &to) {
    if (to.fMask & SIF_RANGE)
        to.nMin = from.nMin, to.nMax = from.nMax;
    if (to.fMask & SIF_PAGE)
        to.nPage = from.nPage;
    if (to.fMask & SIF_POS)
        to.nPos = from.nPos;
    if (to.fMask & SIF_TRACKPOS)
        to.nTrackPos = from.nTrackPos;
}

// What is shown: while the thumb is dragged, it stands at the tracked position.
SCROLLINFO ShownInfo(const ScrollState &state) {
    SCROLLINFO shown = state.info;
    if (state.dragging)
        shown.nPos = shown.nTrackPos;
    return shown;
}

ScrollBarParts PartsOf(const WindowRef &window, const ScrollState &state) {
    RECT client;
    GetClientRect(window->handle, &client);
    const bool vertical = StyleOf(window) & SBS_VERT;
    return ScrollBarPartsOf(vertical ? client.bottom : client.right,
                            vertical ? client.right : client.bottom, ShownInfo(state),
                            IsWindowEnabled(window->handle));
}

// The distance of a point along the bar.
LONG Along(const WindowRef &window, LPARAM point) {
    return (StyleOf(window) & SBS_VERT) ? GET_Y_LPARAM(point) : GET_X_LPARAM(point);
}

void PaintScrollBar(const WindowRef &window, HDC dc, const RECT &client) {
    ScrollState &state = StateOf<ScrollState>(window);
    DrawScrollBar(dc, client, StyleOf(window) & SBS_VERT, ShownInfo(state),
                  IsWindowEnabled(window->handle));
}

void Tell(const WindowRef &window, WORD code, INT position = 0) {
    const UINT message = (StyleOf(window) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    SendMessageW(GetParent(window->handle), message, MAKEWPARAM(code, static_cast<WORD>(position)),
                 reinterpret_cast<LPARAM>(window->handle));
}

// A press: on the thumb it starts a drag; the arrows scroll a line, the track a page, towards
// the press.
void Pressed(const WindowRef &window, LPARAM point) {
    ScrollState &state = StateOf<ScrollState>(window);
    const ScrollBarParts parts = PartsOf(window, state);
    RECT client;
    GetClientRect(window->handle, &client);
    const LONG along = Along(window, point);
    const LONG length = (StyleOf(window) & SBS_VERT) ? client.bottom : client.right;
    const LONG thumbAt = parts.arrow + parts.offset;
    if (parts.thumb && along >= thumbAt && along < thumbAt + parts.thumb) {
        state.dragging = true;
        state.grab = along - thumbAt;
        state.info.nTrackPos = state.info.nPos;
        if (GetCapture() != window->handle)
            SetCapture(window->handle);
        return;
    }
    WORD code;
    if (along < parts.arrow)
        code = SB_LINEUP;
    else if (along >= length - parts.arrow)
        code = SB_LINEDOWN;
    else
        code = along < thumbAt ? SB_PAGEUP : SB_PAGEDOWN;
    Tell(window, code);
    Tell(window, SB_ENDSCROLL);
}

// The thumb follows the mouse; each new position is told as SB_THUMBTRACK.
void Dragged(const WindowRef &window, LPARAM point) {
    ScrollState &state = StateOf<ScrollState>(window);
    const ScrollBarParts parts = PartsOf(window, state);
    const INT position =
        ScrollPositionAt(parts, state.info, Along(window, point) - state.grab - parts.arrow);
    if (position == state.info.nTrackPos)
        return;
    state.info.nTrackPos = position;
    Redraw(window->handle);
    Tell(window, SB_THUMBTRACK, position);
}

void Released(const WindowRef &window) {
    ScrollState &state = StateOf<ScrollState>(window);
    if (!state.dragging)
        return;
    state.dragging = false;
    Redraw(window->handle);
    Tell(window, SB_THUMBPOSITION, state.info.nTrackPos);
    Tell(window, SB_ENDSCROLL);
    if (GetCapture() == window->handle)
        ReleaseCapture();
}

// The SCROLLINFO of a bar of a window: the control's own, or one of its frame's.
SCROLLINFO *BarOf(HWND handle, INT bar, WindowRef &window) {
    window = Find(handle);
    if (!window)
        return nullptr;
    if (bar == SB_CTL) {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        if (window->windowClass->procedure != ScrollBarProc) {
            SetLastError(ERROR_NO_SCROLLBARS);
            return nullptr;
        }
        return &StateOf<ScrollState>(window).info;
    }
    if (bar != SB_HORZ && bar != SB_VERT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    SCROLLINFO &info = window->frameBars[bar];
    if (info.cbSize == 0)
        info = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
    return &info;
}

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    LRESULT result = 0;
    if (HandleCommon<ScrollState>(
            window, message, wParam, lParam, result,
            [&](HDC dc, const RECT &client) { PaintScrollBar(window, dc, client); }))
        return result;
    ScrollState &state = StateOf<ScrollState>(window);
    switch (message) {
        case WM_LBUTTONDBLCLK:  // a quick second press is a press
        case WM_LBUTTONDOWN:
            if (StyleOf(window) & WS_TABSTOP)
                SetFocus(handle);
            Pressed(window, lParam);
            return 0;
        case WM_MOUSEMOVE:
            if (state.dragging)
                Dragged(window, lParam);
            return 0;
        case WM_LBUTTONUP:
            if (state.dragging) {
                Dragged(window, lParam);
                Released(window);
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the drag ends where the thumb was.
            if (state.dragging && reinterpret_cast<HWND>(lParam) != handle)
                Released(window);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case SBM_SETPOS:
        case SBM_GETPOS:
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW:
        case SBM_GETRANGE:
        case SBM_SETSCROLLINFO:
        case SBM_GETSCROLLINFO:
            break;
        default:
            return DefWindowProcW(handle, message, wParam, lParam);
    }
    SCROLLINFO &info = state.info;
    switch (message) {
        case SBM_SETPOS: {
            const INT previous = info.nPos;
            Apply(info,
                  SCROLLINFO{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<INT>(wParam), 0});
            if (lParam)
                Redraw(handle);
            return previous;
        }
        case SBM_GETPOS:
            return info.nPos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW: {
            const INT previous = info.nPos;
            Apply(info, SCROLLINFO{sizeof(SCROLLINFO), SIF_RANGE, static_cast<INT>(wParam),
                                   static_cast<INT>(lParam), 0, 0, 0});
            if (message == SBM_SETRANGEREDRAW)
                Redraw(handle);
            return previous;
        }
        case SBM_GETRANGE:
            if (wParam)
                *reinterpret_cast<INT *>(wParam) = info.nMin;
            if (lParam)
                *reinterpret_cast<INT *>(lParam) = info.nMax;
            return 0;
        case SBM_SETSCROLLINFO: {
            auto *in = reinterpret_cast<const SCROLLINFO *>(lParam);
            if (!in)
                return info.nPos;
            const INT position = Apply(info, *in);
            if (wParam)
                Redraw(handle);
            return position;
        }
        default: {  // SBM_GETSCROLLINFO
            auto *out = reinterpret_cast<SCROLLINFO *>(lParam);
            if (!out)
                return FALSE;
            Copy(info, *out);
            return TRUE;
        }
    }
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API INT SetScrollInfo(HWND handle, INT bar, LPCSCROLLINFO in, BOOL redraw) {
    if (!in)
        return 0;
    if (bar == SB_CTL)
        return static_cast<INT>(
            SendMessageW(handle, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(in)));
    WindowRef window;
    SCROLLINFO *info = BarOf(handle, bar, window);
    if (!info)
        return 0;
    INT position;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        position = Apply(*info, *in);
    }
    if (redraw)
        PresentChange(handle);
    return position;
}

PLATFORM_API BOOL GetScrollInfo(HWND handle, INT bar, LPSCROLLINFO out) {
    if (!out)
        return FALSE;
    WindowRef window;
    SCROLLINFO *info = BarOf(handle, bar, window);
    if (!info)
        return FALSE;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Copy(*info, *out);
    return TRUE;
}

PLATFORM_API INT SetScrollPos(HWND handle, INT bar, INT position, BOOL redraw) {
    WindowRef window;
    SCROLLINFO *info = BarOf(handle, bar, window);
    if (!info)
        return 0;
    INT previous;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        previous = info->nPos;
    }
    SCROLLINFO change{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(handle, bar, &change, redraw);
    return previous;
}

PLATFORM_API INT GetScrollPos(HWND handle, INT bar) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS};
    return GetScrollInfo(handle, bar, &info) ? info.nPos : 0;
}

PLATFORM_API BOOL SetScrollRange(HWND handle, INT bar, INT minimum, INT maximum, BOOL redraw) {
    SCROLLINFO change{sizeof(SCROLLINFO), SIF_RANGE, minimum, maximum, 0, 0, 0};
    WindowRef window;
    if (!BarOf(handle, bar, window))
        return FALSE;
    SetScrollInfo(handle, bar, &change, redraw);
    return TRUE;
}

PLATFORM_API BOOL GetScrollRange(HWND handle, INT bar, LPINT minimum, LPINT maximum) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE};
    if (!GetScrollInfo(handle, bar, &info))
        return FALSE;
    if (minimum)
        *minimum = info.nMin;
    if (maximum)
        *maximum = info.nMax;
    return TRUE;
}

}  // extern "C"
