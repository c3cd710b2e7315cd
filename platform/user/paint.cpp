// Painting: every window paints its client area into a bitmap of its own (a 32-bit DIB section
// behind a memory device context), and a picture of a window is its frame, its bitmap and its
// children's pictures over it. Invalid areas collect as one rectangle per window; GetMessageW
// hands out WM_PAINT for them once nothing else is waiting.
#include <algorithm>

#include "user/colours.h"
#include "user/window.h"

namespace platform::user {
namespace {

// Tracks what each window has to repaint and gives out the device context to do it with.
// InvalidateRect grows a window's update rectangle, NextWindowToPaint finds a window that has one,
// and BeginPaint takes the rectangle, clears it and clips drawing to it until EndPaint. UpdateTree
// sends WM_PAINT directly instead. The invalid, erase and update fields of Window are the shared
// state, guarded by TreeLock, which these functions release before they send a message. A
// successful BeginPaint or GetDC saves the device context's state, so it must be paired with
// EndPaint or ReleaseDC.
RECT ClientArea(const Window &window) {
    const RECT client = ClientRectInWindow(window);
    return RECT{0, 0, client.right - client.left, client.bottom - client.top};
}

// Windows of a thread in paint order: parents before children, top-level windows in z-order.
HWND FindPaint(const std::vector<HWND> &list, DWORD thread, HWND filter) {
    for (HWND handle : list) {
        Window *window = Peek(handle);
        // A hidden or dying window takes its whole subtree out of the search. A window that merely
        // belongs to another thread does not: its children are still searched below.
        if (!window || window->destroying || !(window->style & WS_VISIBLE))
            continue;
        // The filter matches that one window only, not its descendants.
        if (window->thread == thread && window->invalid && (!filter || filter == handle))
            return handle;
        if (HWND child = FindPaint(window->children, thread, filter))
            return child;
    }
    return nullptr;
}

}  // namespace

// Makes the bitmap match the client size, creating the device context on first use. BeginPaint and
// GetDC call it with TreeLock held. If creating the new bitmap fails, the old one and its recorded
// size stay, so the next call tries again.
void EnsureBitmap(Window &window) {
    const RECT client = ClientArea(window);
    const LONG width = client.right, height = client.bottom;
    if (!window.dc) {
        window.dc = CreateCompatibleDC(nullptr);
        if (!window.dc)
            return;
    }
    if (width == window.bitmapWidth && height == window.bitmapHeight)
        return;
    HBITMAP bitmap = nullptr;
    if (width > 0 && height > 0) {
        BITMAPINFO info{};
        // The negative height makes the rows run top-down.
        info.bmiHeader = BITMAPINFOHEADER{
            sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void *bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap)
            return;
    }
    // The new bitmap is selected before the old one is deleted, because a bitmap still selected
    // into a device context cannot be deleted. The first selection yields the context's own
    // default bitmap, which is kept to be put back later and is never deleted here.
    HBITMAP previous = static_cast<HBITMAP>(
        SelectObject(window.dc, bitmap ? static_cast<HGDIOBJ>(bitmap) : window.originalBitmap));
    if (!window.originalBitmap)
        window.originalBitmap = previous;
    else if (previous && previous != window.originalBitmap)
        DeleteObject(previous);
    window.bitmap = bitmap;
    window.bitmapWidth = width;
    window.bitmapHeight = height;
    // Nothing is copied from the old bitmap, so the whole client area must be erased and painted
    // again. An empty client area has nothing to paint and is not marked.
    window.invalid = width > 0 && height > 0;
    window.erase = true;
    window.update = client;
}

void ReleaseBitmap(Window &window) {
    if (window.dc) {
        // Selecting the original bitmap frees the window's bitmap for the DeleteObject below.
        if (window.originalBitmap)
            SelectObject(window.dc, window.originalBitmap);
        DeleteDC(window.dc);
        window.dc = nullptr;
    }
    if (window.bitmap)
        DeleteObject(window.bitmap);
    window.bitmap = nullptr;
}

// Only finds the window. It stays invalid, and is found again, until BeginPaint or ValidateRect
// clears it.
HWND NextWindowToPaint(DWORD thread, HWND filter) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    return FindPaint(TopLevelWindows(), thread, filter);
}

void UpdateTree(HWND handle, bool callingThreadOnly) {
    std::vector<HWND> children;
    bool paint = false;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        Window *window = Peek(handle);
        if (!window || !IsVisibleChain(*window))
            return;
        paint = window->invalid && (!callingThreadOnly || window->thread == GetCurrentThreadId());
        // The children are copied because the paint handler runs without the lock and may change
        // the tree. A child destroyed meanwhile is dropped by the Peek in its own call.
        children = window->children;
    }
    if (paint)
        SendMessageW(handle, WM_PAINT, 0, 0);
    for (HWND child : children)
        UpdateTree(child, callingThreadOnly);
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API BOOL InvalidateRect(HWND handle, const RECT *rect, BOOL erase) {
    if (!handle) {
        for (HWND top : TopLevelWindows())
            InvalidateRect(top, nullptr, erase);
        return TRUE;
    }
    WindowRef window = Find(handle);
    if (!window)
        return FALSE;
    DWORD thread;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        const RECT client = ClientArea(*window);
        RECT area = client;
        // A rectangle wholly outside the client area marks nothing and still counts as success.
        if (rect && !IntersectRect(&area, rect, &client))
            return TRUE;
        if (IsRectEmpty(&area))
            return TRUE;
        // The union is a bounding box: {0,0,10,10} and {20,20,30,30} become {0,0,30,30}, including
        // the area between them.
        if (window->invalid)
            UnionRect(&window->update, &window->update, &area);
        else
            window->update = area;
        window->invalid = true;
        // An earlier request to erase survives a later call that does not ask for it.
        window->erase = window->erase || erase;
        thread = window->thread;
    }
    Signal(thread);
    return TRUE;
}

PLATFORM_API BOOL ValidateRect(HWND handle, const RECT *rect) {
    WindowRef window = Find(handle);
    if (!window)
        return FALSE;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    // One rectangle stands for the update region: it is valid once a validated rectangle
    // covers it.
    RECT covered;
    // With an update of {10,10,20,20}, validating {0,0,50,50} clears it, since the union equals
    // the given rectangle. Validating {0,0,15,50} gives the union {0,0,20,50}, so the whole update
    // stays invalid.
    if (!rect || (UnionRect(&covered, rect, &window->update) && EqualRect(&covered, rect))) {
        window->invalid = false;
        window->erase = false;
        window->update = RECT{0, 0, 0, 0};
    }
    return TRUE;
}

PLATFORM_API BOOL GetUpdateRect(HWND handle, LPRECT rect, BOOL erase) {
    WindowRef window = Find(handle);
    if (!window)
        return FALSE;
    bool invalid;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        invalid = window->invalid;
        if (rect)
            *rect = invalid ? window->update : RECT{0, 0, 0, 0};
    }
    if (invalid && erase) {
        HDC dc = GetDC(handle);
        SendMessageW(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ReleaseDC(handle, dc);
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        // Cleared only after GetDC, which can set the flag again when it replaces the bitmap.
        // BeginPaint then does not send a second erase message.
        window->erase = false;
    }
    return invalid;
}

PLATFORM_API BOOL UpdateWindow(HWND handle) {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    UpdateTree(handle);
    return TRUE;
}

PLATFORM_API BOOL RedrawWindow(HWND handle, const RECT *rect, HRGN, UINT flags) {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (flags & RDW_INVALIDATE) {
        InvalidateRect(handle, rect, (flags & RDW_ERASE) != 0);
        if (flags & RDW_ALLCHILDREN) {
            std::vector<HWND> children;
            {
                std::lock_guard<std::recursive_mutex> hold(TreeLock());
                children = Peek(handle)->children;
            }
            // RDW_UPDATENOW is withheld from the children so that the whole subtree is marked
            // first and painted once, by the outermost call.
            for (HWND child : children)
                RedrawWindow(child, nullptr, nullptr, flags & ~RDW_UPDATENOW);
        }
    }
    if (flags & RDW_UPDATENOW)
        UpdateTree(handle);
    return TRUE;
}

PLATFORM_API HDC BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
    WindowRef window = Find(handle);
    if (!window || !paint)
        return nullptr;
    HDC dc;
    RECT update;
    bool erase;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        // Must come before the update is read, since a new bitmap resets it to the whole client
        // area.
        EnsureBitmap(*window);
        dc = window->dc;
        if (!dc)
            return nullptr;
        update = window->invalid ? window->update : RECT{0, 0, 0, 0};
        erase = window->invalid && window->erase;
        // Cleared before the erase message goes out, so an invalidation made by its handler is
        // kept for a later WM_PAINT.
        window->invalid = false;
        window->erase = false;
        window->update = RECT{0, 0, 0, 0};
    }
    SaveDC(dc);
    // A window that was not invalid gets an empty clip here, so its drawing has no effect.
    IntersectClipRect(dc, update.left, update.top, update.right, update.bottom);
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = update;
    // fErase is TRUE only if erasing was due and the handler returned zero, which leaves the
    // background to the painter.
    paint->fErase =
        erase ? !SendMessageW(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) : FALSE;
    return dc;
}

PLATFORM_API BOOL EndPaint(HWND handle, const PAINTSTRUCT *paint) {
    if (!paint || !paint->hdc)
        return FALSE;
    RestoreDC(paint->hdc, -1);
    PresentChange(handle);
    return TRUE;
}

PLATFORM_API HDC GetDC(HWND handle) {
    WindowRef window = Find(handle);
    if (!window)
        return nullptr;
    HDC dc;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        EnsureBitmap(*window);
        dc = window->dc;
    }
    // This is the same context BeginPaint returns, so inside a paint its clipping still applies.
    // Saves nest, and releases must come in reverse order.
    if (dc)
        SaveDC(dc);
    return dc;
}

PLATFORM_API INT ReleaseDC(HWND handle, HDC dc) {
    WindowRef window = Find(handle);
    if (!window || !dc || window->dc != dc)
        return 0;
    RestoreDC(dc, -1);
    PresentChange(handle);
    return 1;
}

}  // extern "C"
