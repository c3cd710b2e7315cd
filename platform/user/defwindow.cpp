// What a window does with the messages its procedure passes on: keeps its text, erases with
// its class brush, paints nothing, closes by being destroyed, tells its size after it moved,
// hands help and context-menu requests up to its parent, and gives controls their colours.
#include <algorithm>

#include "platform/text.h"
#include "user/colours.h"
#include "user/drawing.h"
#include "user/window.h"

using namespace platform::user;

namespace {

LRESULT GetText(const WindowRef &window, WPARAM capacity, LPWSTR buffer) {
    if (!buffer || capacity == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    const size_t count = std::min<size_t>(window->text.size(), capacity - 1);
    std::copy_n(window->text.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<LRESULT>(count);
}

void SetText(const WindowRef &window, LPCWSTR text) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    window->text = text ? std::u16string(text) : std::u16string();
}

// The WM_CTLCOLOR answer: text on the colour of the control's kind.
LRESULT ControlColours(UINT message, HDC dc) {
    const bool white = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, SystemColour(white ? kWindowText : kButtonText));
    SetBkColor(dc, SystemColour(white ? kWindow : kButtonFace));
    return reinterpret_cast<LRESULT>(SystemBrush(white ? kWindow : kButtonFace));
}

// Which part of the window a screen point is on: the client area, the caption's close box, the
// caption, or the border.
LRESULT HitTest(const WindowRef &window, POINT point) {
    RECT area;
    GetWindowRect(window->handle, &area);
    if (!PtInRect(&area, point))
        return HTNOWHERE;
    POINT client = point;
    ScreenToClient(window->handle, &client);
    RECT inside;
    GetClientRect(window->handle, &inside);
    if (PtInRect(&inside, client))
        return HTCLIENT;
    DWORD style, exStyle;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        style = window->style;
        exStyle = window->exStyle;
    }
    if ((style & WS_CAPTION) != WS_CAPTION)
        return HTBORDER;
    const POINT at{point.x - area.left, point.y - area.top};  // window coordinates
    const RECT bar =
        CaptionBar(InsideBorder(area.right - area.left, area.bottom - area.top, style, exStyle));
    const RECT box = CloseBox(bar);
    if ((style & WS_SYSMENU) && PtInRect(&box, at))
        return HTCLOSE;
    return PtInRect(&bar, at) ? HTCAPTION : HTBORDER;
}

// WM_SETICON keeps the window's own big or small icon and answers the one it replaces;
// WM_GETICON answers what was set, ICON_SMALL2 the small icon or else the big one (which the
// caption shows made small).
LRESULT WindowIcon(const WindowRef &window, UINT message, WPARAM which, HICON icon) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    if (message == WM_GETICON) {
        const HICON small = window->smallIcon ? window->smallIcon : window->bigIcon;
        return reinterpret_cast<LRESULT>(which == ICON_SMALL2 ? small
                                         : which == ICON_BIG  ? window->bigIcon
                                                              : window->smallIcon);
    }
    if (which != ICON_SMALL && which != ICON_BIG)
        return 0;
    HICON &slot = which == ICON_BIG ? window->bigIcon : window->smallIcon;
    const HICON previous = slot;
    slot = icon;
    return reinterpret_cast<LRESULT>(previous);
}

}  // namespace

extern "C" {

PLATFORM_API LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    switch (message) {
        case WM_NCCREATE: {
            auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
            if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName))
                SetText(window, create->lpszName);
            return TRUE;
        }
        case WM_SETTEXT:
            SetText(window, reinterpret_cast<LPCWSTR>(lParam));
            PresentChange(handle);
            return TRUE;
        case WM_GETTEXT:
            return GetText(window, wParam, reinterpret_cast<LPWSTR>(lParam));
        case WM_GETTEXTLENGTH: {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            return static_cast<LRESULT>(window->text.size());
        }
        case WM_CLOSE:
            DestroyWindow(handle);
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE)
                SendMessageW(handle, WM_CLOSE, 0, 0);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            if (BeginPaint(handle, &paint))
                EndPaint(handle, &paint);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush;
            {
                std::lock_guard<std::recursive_mutex> hold(TreeLock());
                brush = ResolveBrush(window->windowClass->background);
            }
            if (!brush)
                return 0;
            RECT client;
            GetClientRect(handle, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            return 1;
        }
        case WM_WINDOWPOSCHANGED: {
            auto *position = reinterpret_cast<const WINDOWPOS *>(lParam);
            if (!position)
                return 0;
            RECT client;
            GetClientRect(handle, &client);
            if (!(position->flags & SWP_NOSIZE))
                SendMessageW(handle, WM_SIZE, SIZE_RESTORED,
                             MAKELPARAM(client.right, client.bottom));
            if (!(position->flags & SWP_NOMOVE))
                SendMessageW(handle, WM_MOVE, 0, MAKELPARAM(position->x, position->y));
            return 0;
        }
        case WM_NCHITTEST:
            return HitTest(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP: {
            // The close box closes on release over it, as a button does, after a press on it.
            bool close;
            {
                std::lock_guard<std::recursive_mutex> hold(TreeLock());
                close = message == WM_NCLBUTTONUP && wParam == HTCLOSE && window->closeBoxPressed;
                window->closeBoxPressed = message == WM_NCLBUTTONDOWN && wParam == HTCLOSE;
            }
            if (close && !(GetClassLongPtrW(handle, GCL_STYLE) & CS_NOCLOSE))
                SendMessageW(handle, WM_SYSCOMMAND, SC_CLOSE, lParam);
            return 0;
        }
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !IsChild(handle, GetFocus()))
                SetFocus(handle);
            return 0;
        case WM_HELP:
        case WM_CONTEXTMENU:
        case WM_MOUSEWHEEL: {
            // A child passes these up until a window takes them.
            HWND parent = (window->style & WS_CHILD) ? GetParent(handle) : nullptr;
            return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_F1) {
                HELPINFO help{
                    sizeof(HELPINFO), HELPINFO_WINDOW, GetDlgCtrlID(handle), handle, 0, {}};
                GetCursorPos(&help.MousePos);
                SendMessageW(handle, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
            }
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return ControlColours(message, reinterpret_cast<HDC>(wParam));
        case WM_GETICON:
        case WM_SETICON: {
            const LRESULT result =
                WindowIcon(window, message, wParam, reinterpret_cast<HICON>(lParam));
            if (message == WM_SETICON)
                PresentChange(handle);
            return result;
        }
        case WM_GETFONT:
        case WM_SETFONT:
        case WM_GETDLGCODE:
            return 0;
        default:
            return 0;
    }
}

}  // extern "C"
