// The static control: text (left, centred, right; wrapped unless told otherwise), icons,
// bitmaps, filled and framed rectangles, etched lines, and owner drawing. Without SS_NOTIFY it
// lets the mouse through to what lies beneath (HTTRANSPARENT), as labels do.
#include "platform/resource.h"
#include "user/controls/control.h"
#include "user/icons.h"

namespace platform::user {
namespace {

struct StaticState : ControlBase {
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP ownedBitmap = nullptr;  // loaded from the module's resources, deleted with the control
    WORD resourceId = 0;            // an icon or bitmap named by ordinal in the template
    bool releaseEndsDoubleClick = false;
};

COLORREF KindColour(DWORD type) {
    switch (type) {
        case SS_BLACKRECT:
        case SS_BLACKFRAME:
            return SystemColour(kDarkShadow);
        case SS_GRAYRECT:
        case SS_GRAYFRAME:
            return SystemColour(kButtonShadow);
        default:
            return SystemColour(kButtonHighlight);
    }
}

void DrawBitmapAt(HDC dc, HBITMAP bitmap, const RECT &client, bool centre) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info))
        return;
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    LONG x = 0, y = 0;
    if (centre) {
        x = (client.right - info.bmWidth) / 2;
        y = (client.bottom - info.bmHeight) / 2;
    }
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

// An icon at the top left, centred with SS_CENTERIMAGE, or filling the control with
// SS_REALSIZECONTROL.
void DrawIconIn(HDC dc, HICON icon, const RECT &client, DWORD style) {
    SIZE size{};
    if (!icon || !IconSize(icon, size))
        return;
    if (style & SS_REALSIZECONTROL) {
        DrawIconEx(dc, 0, 0, icon, client.right, client.bottom, 0, nullptr, DI_NORMAL);
        return;
    }
    const bool centre = style & SS_CENTERIMAGE;
    DrawIconEx(dc, centre ? (client.right - size.cx) / 2 : 0,
               centre ? (client.bottom - size.cy) / 2 : 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

// An icon static takes its icon's size, unless it centres or stretches the icon in its own.
void FitToIcon(const WindowRef &window, HICON icon) {
    SIZE size{};
    if (icon && !(StyleOf(window) & (SS_CENTERIMAGE | SS_REALSIZECONTROL)) && IconSize(icon, size))
        SetWindowPos(window->handle, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The icon a template names (by number, or by its name as the control's text): the shared icon
// of the module, at the system's icon size or with SS_REALSIZEIMAGE at its own.
HICON TemplateIcon(const WindowRef &window, const StaticState &state) {
    std::u16string name;
    LPCWSTR resource = MAKEINTRESOURCEW(state.resourceId);
    if (!state.resourceId) {
        name = TextOf(window);
        if (name.empty())
            return nullptr;
        resource = reinterpret_cast<LPCWSTR>(name.c_str());
    }
    if (StyleOf(window) & SS_REALSIZEIMAGE)
        return static_cast<HICON>(
            LoadImageW(window->instance, resource, IMAGE_ICON, 0, 0, LR_SHARED));
    return LoadIconW(window->instance, resource);
}

void PaintStatic(const WindowRef &window, HDC dc, const RECT &client) {
    StaticState &state = StateOf<StaticState>(window);
    const DWORD style = StyleOf(window);
    const DWORD type = style & SS_TYPEMASK;
    HBRUSH background = ParentBrush(window->handle, dc, WM_CTLCOLORSTATIC);
    switch (type) {
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT:
            FillSolid(dc, client, KindColour(type));
            return;
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME: {
            FillRect(dc, &client, background);
            const COLORREF colour = KindColour(type);
            FillSolid(dc, RECT{0, 0, client.right, 1}, colour);
            FillSolid(dc, RECT{0, client.bottom - 1, client.right, client.bottom}, colour);
            FillSolid(dc, RECT{0, 0, 1, client.bottom}, colour);
            FillSolid(dc, RECT{client.right - 1, 0, client.right, client.bottom}, colour);
            return;
        }
        case SS_ETCHEDHORZ:
        case SS_ETCHEDVERT:
        case SS_ETCHEDFRAME: {
            FillRect(dc, &client, background);
            RECT edge = client;
            const UINT sides = type == SS_ETCHEDHORZ   ? BF_TOP
                               : type == SS_ETCHEDVERT ? BF_LEFT
                                                       : BF_RECT;
            DrawEdge(dc, &edge, EDGE_ETCHED, sides);
            return;
        }
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT item{ODT_STATIC,
                                static_cast<UINT>(GetDlgCtrlID(window->handle)),
                                0,
                                ODA_DRAWENTIRE,
                                IsWindowEnabled(window->handle) ? 0u : ODS_DISABLED,
                                window->handle,
                                dc,
                                client,
                                0};
            SendMessageW(GetParent(window->handle), WM_DRAWITEM, item.CtlID,
                         reinterpret_cast<LPARAM>(&item));
            return;
        }
        case SS_ICON:
            FillRect(dc, &client, background);
            DrawIconIn(dc, state.icon, client, style);
            return;
        case SS_BITMAP:
            FillRect(dc, &client, background);
            DrawBitmapAt(dc, state.bitmap, client, style & SS_CENTERIMAGE);
            return;
        default:
            break;
    }
    FillRect(dc, &client, background);
    UINT flags = (style & SS_NOPREFIX) ? 0 : kTextPrefix;
    if (type == SS_CENTER)
        flags |= kTextCentre | kTextWrap;
    else if (type == SS_RIGHT)
        flags |= kTextRight | kTextWrap;
    else if (type == SS_LEFT)
        flags |= kTextWrap;
    if (style & SS_CENTERIMAGE)
        flags |= kTextVerticalCentre;
    if (!IsWindowEnabled(window->handle))
        flags |= kTextDisabled;
    DrawControlText(dc, state.font, TextOf(window), client, flags, CurrentTextColour(dc));
}

// Sets the image of an icon or bitmap static; returns the one it replaces.
LRESULT SetImage(const WindowRef &window, UINT kind, HANDLE image) {
    StaticState &state = StateOf<StaticState>(window);
    LRESULT previous = 0;
    if (kind == IMAGE_ICON || kind == IMAGE_CURSOR) {
        previous = reinterpret_cast<LRESULT>(state.icon);
        state.icon = static_cast<HICON>(image);
        FitToIcon(window, state.icon);
    } else if (kind == IMAGE_BITMAP) {
        previous = reinterpret_cast<LRESULT>(state.bitmap);
        state.bitmap = static_cast<HBITMAP>(image);
    }
    Redraw(window->handle);
    return previous;
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    LRESULT result = 0;
    if (HandleCommon<StaticState>(
            window, message, wParam, lParam, result,
            [&](HDC dc, const RECT &client) { PaintStatic(window, dc, client); }))
        return result;
    switch (message) {
        case WM_NCCREATE: {
            // A title of 0xFFFF and an id names the icon or bitmap resource to show.
            auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
            if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName) &&
                create->lpszName[0] == 0xFFFF) {
                StateOf<StaticState>(window).resourceId = create->lpszName[1];
                return TRUE;
            }
            return DefWindowProcW(handle, message, wParam, lParam);
        }
        case WM_CREATE: {
            // A bitmap or icon static named by its resource shows that picture of the module;
            // an icon stays the module's (shared), a bitmap goes with the control.
            StaticState &state = StateOf<StaticState>(window);
            const DWORD type = StyleOf(window) & SS_TYPEMASK;
            if (type == SS_BITMAP && state.resourceId)
                state.bitmap = state.ownedBitmap =
                    LoadBitmapW(window->instance, MAKEINTRESOURCEW(state.resourceId));
            if (type == SS_ICON) {
                state.icon = TemplateIcon(window, state);
                FitToIcon(window, state.icon);
            }
            return 0;
        }
        case WM_NCDESTROY: {
            StaticState &state = StateOf<StaticState>(window);
            if (state.ownedBitmap)
                DeleteObject(state.ownedBitmap);
            state.ownedBitmap = nullptr;
            return 0;
        }
        case WM_SETTEXT:
            DefWindowProcW(handle, message, wParam, lParam);
            Redraw(handle);
            return TRUE;
        case WM_NCHITTEST:
            if (!(StyleOf(window) & SS_NOTIFY))
                return HTTRANSPARENT;
            return DefWindowProcW(handle, message, wParam, lParam);
        case WM_LBUTTONDBLCLK:
            // The second press of a double-click: the parent hears STN_DBLCLK for it, and its
            // release is not another click.
            if (StyleOf(window) & SS_NOTIFY) {
                StateOf<StaticState>(window).releaseEndsDoubleClick = true;
                Notify(handle, STN_DBLCLK);
            }
            return 0;
        case WM_LBUTTONUP: {
            bool &endsDoubleClick = StateOf<StaticState>(window).releaseEndsDoubleClick;
            if ((StyleOf(window) & SS_NOTIFY) && !endsDoubleClick)
                Notify(handle, STN_CLICKED);
            endsDoubleClick = false;
            return 0;
        }
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case STM_SETICON:
            return SetImage(window, IMAGE_ICON, reinterpret_cast<HANDLE>(wParam));
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(StateOf<StaticState>(window).icon);
        case STM_SETIMAGE:
            return SetImage(window, static_cast<UINT>(wParam), reinterpret_cast<HANDLE>(lParam));
        case STM_GETIMAGE:
            return wParam == IMAGE_BITMAP
                       ? reinterpret_cast<LRESULT>(StateOf<StaticState>(window).bitmap)
                       : reinterpret_cast<LRESULT>(StateOf<StaticState>(window).icon);
        default:
            return DefWindowProcW(handle, message, wParam, lParam);
    }
}

}  // namespace platform::user
