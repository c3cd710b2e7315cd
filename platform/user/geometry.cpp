// Where windows are and what they show: frames and client areas, coordinates, moving and
// sizing, z-order (topmost first), visibility, enabling, activation and focus, hit testing, and
// the metrics of the classic desktop the windows are laid out on.
#include <algorithm>
#include <atomic>

#include "user/input.h"
#include "user/window.h"

namespace platform::user {
namespace {

// The screen rectangle, the work area, the cursor limits and several system metrics all derive
// from these, so a change here moves them together. The work area, for instance, is 768 - 30 = 738
// pixels high.
constexpr LONG kScreenWidth = 1024, kScreenHeight = 768, kTaskBarHeight = 30;
constexpr LONG kCaptionHeight = 19;  // the caption and the line under it
constexpr LONG kScrollBarWidth = 16;

// Shared by all threads of the process, unlike the active and focus windows, which belong to a
// thread's queue. It is atomic because it is read and written without a lock.
std::atomic<HWND> foreground{nullptr};

// Null counts as the desktop, so the coordinate functions built on this read a null window as
// screen coordinates.
bool IsDesktop(HWND handle) {
    return handle == nullptr || handle == GetDesktopWindow();
}

}  // namespace

// Gives the thickness of the non-client area on each side, not a rectangle with a position. The
// three border styles exclude one another, thickest first, while the edge styles add to whichever
// was chosen. WS_THICKFRAME with WS_CAPTION and WS_EX_CLIENTEDGE gives 4 + 2 = 6 on the sides and
// 6 + 19 = 25 at the top.
RECT FrameInsets(DWORD style, DWORD exStyle) {
    LONG frame = 0;
    if (style & WS_THICKFRAME)
        frame = 4;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = 3;
    else if (style & WS_BORDER)
        frame = 1;
    if (exStyle & WS_EX_CLIENTEDGE)
        frame += 2;
    if (exStyle & WS_EX_STATICEDGE)
        frame += 1;
    RECT insets{frame, frame, frame, frame};
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so testing for a nonzero result
    // would give a caption to a window that merely has a border.
    if ((style & WS_CAPTION) == WS_CAPTION)
        insets.top += kCaptionHeight;
    if (style & WS_VSCROLL)
        insets.right += kScrollBarWidth;
    if (style & WS_HSCROLL)
        insets.bottom += kScrollBarWidth;
    return insets;
}

// The result is relative to the window's own top left corner, not to the screen or the parent. A
// 100 x 100 window with a thick frame and a caption gets {4, 23, 96, 96}.
RECT ClientRectInWindow(const Window &window) {
    const RECT insets = FrameInsets(window.style, window.exStyle);
    const LONG width = window.rect.right - window.rect.left;
    const LONG height = window.rect.bottom - window.rect.top;
    // A window smaller than its frame gets an empty client area instead of one whose right or
    // bottom lies before its left or top.
    RECT client{insets.left, insets.top, std::max(insets.left, width - insets.right),
                std::max(insets.top, height - insets.bottom)};
    return client;
}

// A child's rect is relative to its parent's client area, so this and ClientOrigin call each other
// up the parent chain until a window without WS_CHILD, whose rect is already in screen
// coordinates. A child at (10, 10) in a captioned, thick-framed window at (100, 100) starts at
// (100 + 4 + 10, 100 + 23 + 10) = (114, 133). The callers here hold the tree lock during the walk.
POINT WindowOrigin(const Window &window) {
    POINT origin{window.rect.left, window.rect.top};
    if (Window *parent = (window.style & WS_CHILD) ? Peek(window.parent) : nullptr) {
        const POINT client = ClientOrigin(*parent);
        origin.x += client.x;
        origin.y += client.y;
    }
    return origin;
}

POINT ClientOrigin(const Window &window) {
    POINT origin = WindowOrigin(window);
    const RECT client = ClientRectInWindow(window);
    return POINT{origin.x + client.left, origin.y + client.top};
}

// One hidden ancestor hides everything below it. The walk succeeds only on reaching a visible
// window without WS_CHILD, so a child whose parent can no longer be found counts as hidden.
bool IsVisibleChain(const Window &window) {
    const Window *at = &window;
    while (at) {
        if (!(at->style & WS_VISIBLE) || at->destroyed)
            return false;
        if (!(at->style & WS_CHILD))
            return true;
        at = Peek(at->parent);
    }
    return false;
}

}  // namespace platform::user

using namespace platform::user;

namespace {

// A rectangle of a window (the screen's for the desktop), computed under the tree lock.
template <class Compute>
BOOL AnswerRect(HWND handle, LPRECT rect, Compute compute) {
    if (!rect)
        return FALSE;
    // The desktop is answered from the constants, before any lookup, so null works here too.
    if (IsDesktop(handle)) {
        *rect = RECT{0, 0, kScreenWidth, kScreenHeight};
        return TRUE;
    }
    WindowRef window = Find(handle);
    if (!window)
        return FALSE;
    // Held while the rectangle is computed, because that can walk up through the parents, and none
    // of them may move or vanish midway.
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    *rect = compute(*window);
    return TRUE;
}

// An unknown window yields (0, 0), the same answer as the desktop, so callers must check the
// handle first if they need to tell the two apart.
POINT ClientOriginOf(HWND handle) {
    if (IsDesktop(handle))
        return POINT{0, 0};
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *window = Peek(handle);
    return window ? ClientOrigin(*window) : POINT{0, 0};
}

// The frame hears of the change before the window procedure gets WM_ACTIVATE. A null window is
// skipped, which lets Activate pass "no previous window" without a test.
void SendActivate(HWND window, WPARAM state, HWND other) {
    if (!window)
        return;
    SendMessageW(window, WM_NCACTIVATE, state != WA_INACTIVE, 0);
    SendMessageW(window, WM_ACTIVATE, state, reinterpret_cast<LPARAM>(other));
}

// Activates a top-level window of the calling thread.
HWND Activate(HWND handle) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    HWND previous;
    {
        // The queue lock covers only the exchange. The messages below run window procedures that
        // may call GetFocus or SetActiveWindow, which take this same non-recursive mutex.
        std::lock_guard<std::mutex> hold(queue->lock);
        previous = queue->active;
        // Activating the window that is already active sends nothing, which also ends the
        // recursion when a WM_ACTIVATE handler activates its own window again.
        if (previous == handle)
            return previous;
        // Stored before the messages go out, so that a handler asking GetActiveWindow already sees
        // the new window.
        queue->active = handle;
    }
    if (previous && IsWindow(previous))
        SendActivate(previous, WA_INACTIVE, handle);
    SendActivate(handle, WA_ACTIVE, previous);
    return previous;
}

// Climbs while the window is a child with a parent that can be found. If the parent is gone, the
// last window reached is returned; an unknown handle gives null.
HWND TopLevelOf(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *window = Peek(handle);
    while (window && (window->style & WS_CHILD) && Peek(window->parent))
        window = Peek(window->parent);
    return window ? window->handle : nullptr;
}

// The deepest visible, enabled window under a screen point among `candidates` (z-order, top
// first); a window that answers WM_NCHITTEST with HTTRANSPARENT (a group box) lets the point
// through to the windows beneath it.
HWND HitTest(const std::vector<HWND> &candidates, POINT point) {
    for (HWND handle : candidates) {
        std::vector<HWND> children;
        {
            // The lock is held only to read the geometry and copy the list of children. It is
            // released before WM_NCHITTEST is sent, since the receiving procedure may belong to
            // another thread that needs the tree itself.
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            Window *window = Peek(handle);
            if (!window || !(window->style & WS_VISIBLE) || window->destroying)
                continue;
            const POINT origin = WindowOrigin(*window);
            RECT area{origin.x, origin.y, origin.x + window->rect.right - window->rect.left,
                      origin.y + window->rect.bottom - window->rect.top};
            if (!PtInRect(&area, point))
                continue;
            // A disabled child ends the search among its siblings with null, so the caller's level
            // goes on to ask the parent, which receives the point instead. A disabled top-level
            // window is returned itself and shields the windows beneath it.
            if (window->style & WS_DISABLED)
                return (window->style & WS_CHILD) ? nullptr : handle;
            children = window->children;
            const POINT client = ClientOrigin(*window);
            const RECT inner = ClientRectInWindow(*window);
            RECT clientArea{client.x, client.y, client.x + inner.right - inner.left,
                            client.y + inner.bottom - inner.top};
            // Children are clipped to the client area: a point on the caption or border belongs to
            // this window, even where a child's rectangle extends under it.
            if (!PtInRect(&clientArea, point))
                children.clear();
        }
        // Children lie above their parent, so they are tried first, and the parent is asked only
        // when none of them takes the point.
        if (HWND child = HitTest(children, point))
            return child;
        const LRESULT hit = SendMessageW(handle, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
        // Moves on to the next candidate in z-order. For a child, that means the siblings beneath
        // it and, after them, the parent.
        if (hit == HTTRANSPARENT)
            continue;
        return handle;
    }
    return nullptr;
}

}  // namespace

extern "C" {

// The top left corner is (0, 0) by definition, so right and bottom are the client width and
// height.
PLATFORM_API BOOL GetClientRect(HWND handle, LPRECT rect) {
    return AnswerRect(handle, rect, [](const Window &window) {
        const RECT client = ClientRectInWindow(window);
        return RECT{0, 0, client.right - client.left, client.bottom - client.top};
    });
}

PLATFORM_API BOOL GetWindowRect(HWND handle, LPRECT rect) {
    return AnswerRect(handle, rect, [](const Window &window) {
        const POINT origin = WindowOrigin(window);
        return RECT{origin.x, origin.y, origin.x + window.rect.right - window.rect.left,
                    origin.y + window.rect.bottom - window.rect.top};
    });
}

PLATFORM_API INT MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    if ((!IsDesktop(from) && !IsWindow(from)) || (!IsDesktop(to) && !IsWindow(to))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Both origins are in screen coordinates, so their difference converts directly from one
    // client area to the other. From a client origin of (104, 123) to the desktop, each point
    // moves by (104, 123).
    const POINT a = ClientOriginOf(from), b = ClientOriginOf(to);
    const LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The returned offset can rightly be 0, so clearing the last error is what lets a caller tell
    // that from the failure above.
    SetLastError(ERROR_SUCCESS);
    // The horizontal offset is in the low word and the vertical one in the high word, each cut to
    // 16 bits. An offset of -5 is stored as 0xFFFB and has to be read back as a signed word.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

PLATFORM_API BOOL ScreenToClient(HWND window, LPPOINT point) {
    if (!point || !IsWindow(window))
        return FALSE;
    const POINT origin = ClientOriginOf(window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

PLATFORM_API BOOL ClientToScreen(HWND window, LPPOINT point) {
    if (!point || !IsWindow(window))
        return FALSE;
    const POINT origin = ClientOriginOf(window);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

// The reverse of ClientRectInWindow, relying on the same FrameInsets. A client area {0, 0, 200,
// 100} with WS_CAPTION grows by 3 at the sides and bottom and by 22 at the top, to {-3, -22, 203,
// 103}.
PLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle) {
    if (!rect)
        return FALSE;
    const RECT insets = FrameInsets(style, exStyle);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

PLATFORM_API BOOL MoveWindow(HWND window, INT x, INT y, INT width, INT height, BOOL repaint) {
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Messages are sent with no lock held, and the tree lock is taken again for each stretch that
// touches the window. The old rectangle is kept from the first stretch to decide later whether the
// size changed.
PLATFORM_API BOOL SetWindowPos(HWND handle, HWND insertAfter, INT x, INT y, INT width, INT height,
                               UINT flags) {
    WindowRef window = Find(handle);
    if (!window)
        return FALSE;
    WINDOWPOS position{handle, insertAfter, x, y, width, height, flags};
    RECT old;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        old = window->rect;
        // Values the caller asked to ignore are replaced by the current ones, so that the message
        // handlers see the real position and size and the rectangle can be stored without further
        // tests.
        if (flags & SWP_NOMOVE)
            position.x = old.left, position.y = old.top;
        if (flags & SWP_NOSIZE)
            position.cx = old.right - old.left, position.cy = old.bottom - old.top;
    }
    position.cx = std::max(position.cx, 0);
    position.cy = std::max(position.cy, 0);
    // The handler gets a pointer to `position` and may alter the coordinates and size; the altered
    // values are the ones stored below.
    SendMessageW(handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
    // The handler may have destroyed the window.
    if (!IsWindow(handle))
        return FALSE;
    bool resized;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        window->rect =
            RECT{position.x, position.y, position.x + position.cx, position.y + position.cy};
        resized = position.cx != old.right - old.left || position.cy != old.bottom - old.top;
        if (!(flags & SWP_NOZORDER)) {
            if (insertAfter == HWND_TOPMOST)
                window->exStyle |= WS_EX_TOPMOST;
            else if (insertAfter == HWND_NOTOPMOST)
                window->exStyle &= ~WS_EX_TOPMOST;
            if (insertAfter == HWND_BOTTOM) {
                // Last among its siblings.
                Window *parent = Peek(window->parent);
                if (parent) {
                    auto &list = parent->children;
                    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
                    list.push_back(handle);
                } else {
                    MoveToTop(*window);
                }
            } else if (Window *after = insertAfter != HWND_TOPMOST &&
                                               insertAfter != HWND_NOTOPMOST &&
                                               insertAfter != HWND_TOP
                                           ? Peek(insertAfter)
                                           : nullptr) {
                Window *parent = Peek(window->parent);
                auto *list = parent ? &parent->children : nullptr;
                // Order only has meaning among siblings, so a window with a different parent is no
                // reference point and leaves the list as it is.
                if (list && after->parent == window->parent) {
                    // The window is taken out before the reference is looked up, because erasing
                    // shifts the elements and would invalidate the iterator. With children A, B,
                    // C, placing A after C gives B, C, A.
                    list->erase(std::remove(list->begin(), list->end(), handle), list->end());
                    auto at = std::find(list->begin(), list->end(), after->handle);
                    list->insert(at == list->end() ? at : at + 1, handle);
                }
            } else {
                // HWND_TOP, HWND_TOPMOST, HWND_NOTOPMOST and a handle that cannot be found all end
                // here.
                MoveToTop(*window);
            }
        }
    }
    // Done before the window is shown or invalidated below, both of which can lead to painting at
    // the new size.
    if (resized) {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        EnsureBitmap(*window);
    }
    // Showing comes after the new rectangle is stored, so the window appears in its final place.
    // SW_SHOWNA keeps ShowWindow from activating it.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(handle, SW_HIDE);
    SendMessageW(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
    if (resized && !(flags & SWP_NOREDRAW))
        InvalidateRect(handle, nullptr, TRUE);
    PresentMove(handle);
    return TRUE;
}

// The zero coordinates and sizes are ignored because of the two flags; only the z-order changes.
PLATFORM_API BOOL BringWindowToTop(HWND handle) {
    return SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before, not whether the call succeeded. This concerns the
// window's own WS_VISIBLE bit, so a child of a hidden parent can count as visible here and not in
// IsWindowVisible.
PLATFORM_API BOOL ShowWindow(HWND handle, INT command) {
    WindowRef window = Find(handle);
    if (!window)
        return FALSE;
    const bool show = command != SW_HIDE;
    bool wasVisible, child;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        wasVisible = window->style & WS_VISIBLE;
        child = window->style & WS_CHILD;
    }
    if (show != wasVisible) {
        // Sent before the style changes, so the handler still finds the window in its old state.
        // It may also destroy the window, hence the check that follows.
        SendMessageW(handle, WM_SHOWWINDOW, show, 0);
        if (!IsWindow(handle))
            return wasVisible;
        {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            if (show)
                window->style |= WS_VISIBLE;
            else
                window->style &= ~WS_VISIBLE;
        }
        if (show) {
            InvalidateRect(handle, nullptr, TRUE);
            // What was hidden under it kept no picture of its own children's state: they
            // paint as the window comes up.
            RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            PresentAppear(handle);
        } else {
            PresentDisappear(handle);
            std::shared_ptr<ThreadQueue> queue = CurrentQueue();
            HWND focus;
            {
                // The focus is copied out and the lock released, since SetFocus below takes the
                // same mutex.
                std::lock_guard<std::mutex> hold(queue->lock);
                focus = queue->focus;
            }
            // A hidden window must not keep receiving keys. Focus on it or on a descendant goes to
            // the parent when a child is hidden, and to nothing when a top-level window is.
            if (focus && (focus == handle || IsChild(handle, focus)))
                SetFocus(child ? GetParent(handle) : nullptr);
        }
    }
    // This lies outside the visibility change, so showing a window that is already visible still
    // activates it.
    const bool activates = show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                           command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
    if (!child && activates) {
        // Looked up again because the messages above may have destroyed the window. The thread
        // must match because Activate changes the calling thread's queue.
        WindowRef ref = Find(handle);
        if (ref && ref->thread == GetCurrentThreadId())
            Activate(handle);
    }
    return wasVisible;
}

PLATFORM_API BOOL IsWindowVisible(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *window = Peek(handle);
    return window && IsVisibleChain(*window);
}

// Returns whether the window was disabled before, so 0 can mean either "it was enabled" or "no
// such window".
PLATFORM_API BOOL EnableWindow(HWND handle, BOOL enable) {
    WindowRef window = Find(handle);
    if (!window)
        return FALSE;
    bool wasDisabled;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        wasDisabled = window->style & WS_DISABLED;
        if (enable)
            window->style &= ~WS_DISABLED;
        else
            window->style |= WS_DISABLED;
    }
    // Nothing to do when the state already matches. Negating `enable` turns any nonzero value into
    // false, so 2 works as well as TRUE.
    if (wasDisabled == !enable)
        return wasDisabled;
    // A disabled window gives up the focus. GetFocus reads the calling thread's queue, so this
    // applies to a window focused on this thread.
    if (!enable && GetFocus() == handle)
        SetFocus(nullptr);
    SendMessageW(handle, WM_ENABLE, enable, 0);
    InvalidateRect(handle, nullptr, TRUE);
    return wasDisabled;
}

PLATFORM_API BOOL IsWindowEnabled(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *window = Peek(handle);
    return window && !(window->style & WS_DISABLED);
}

// Runs in a fixed order: activate the top-level window, store the new focus, tell the loser, then
// tell the winner. Returns the previous focus window, or null if there was none or the call
// failed.
PLATFORM_API HWND SetFocus(HWND handle) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    if (handle) {
        WindowRef window = Find(handle);
        if (!window)
            return nullptr;
        // Focus is kept per thread, so a window of another thread cannot be stored in this queue.
        if (window->thread != queue->thread) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        const HWND top = TopLevelOf(handle);
        HWND active;
        {
            std::lock_guard<std::mutex> hold(queue->lock);
            active = queue->active;
        }
        // Activation comes before the previous focus is read, because its messages may themselves
        // move the focus.
        if (top != active)
            Activate(top);
    }
    HWND previous;
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        previous = queue->focus;
        // Reached also when a handler run by the activation has already focused this window; no
        // second pair of messages is sent.
        if (previous == handle)
            return previous;
        queue->focus = handle;
    }
    if (previous && IsWindow(previous))
        SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
    if (handle && IsWindow(handle)) {
        // The WM_KILLFOCUS handler may have moved the focus elsewhere. WM_SETFOCUS would then tell
        // this window it has a focus that another one holds.
        bool stillOurs;
        {
            std::lock_guard<std::mutex> hold(queue->lock);
            stillOurs = queue->focus == handle;
        }
        if (stillOurs)
            SendMessageW(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

PLATFORM_API HWND GetFocus(void) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> hold(queue->lock);
    return queue->focus;
}

// A child handle activates the top-level window it sits in. Returns the window that was active
// before.
PLATFORM_API HWND SetActiveWindow(HWND handle) {
    if (handle && !IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return Activate(TopLevelOf(handle));
}

PLATFORM_API HWND GetActiveWindow(void) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> hold(queue->lock);
    return queue->active;
}

PLATFORM_API BOOL SetForegroundWindow(HWND handle) {
    WindowRef window = Find(handle);
    if (!window)
        return FALSE;
    const HWND top = TopLevelOf(handle);
    if (WindowRef topWindow = Find(top))
        MoveToTop(*topWindow);
    foreground = top;
    // Activate works on the caller's own queue, so it is called directly only for a window of this
    // thread.
    if (window->thread == GetCurrentThreadId())
        Activate(top);
    else
        // The owning thread activates it when it next takes messages.
        PostMessageW(top, WM_NULL, 0, 0);
    PresentMove(top);
    return TRUE;
}

PLATFORM_API HWND GetForegroundWindow(void) {
    // Read once, so that the handle checked is the one returned even if another thread changes it
    // in between. A window destroyed since it was stored yields null.
    HWND window = foreground;
    return IsWindow(window) ? window : nullptr;
}

// A null handle clears the capture without a message from here; ReleaseCapture sends it in that
// case. This way the loser hears once, whichever way it lost the mouse.
PLATFORM_API HWND SetCapture(HWND handle) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    HWND previous;
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        previous = queue->capture;
        queue->capture = handle;
    }
    // The window losing the mouse hears who took it.
    if (handle && previous && previous != handle && IsWindow(previous))
        SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
    return previous;
}

PLATFORM_API BOOL ReleaseCapture(void) {
    HWND previous = SetCapture(nullptr);
    if (previous && IsWindow(previous))
        SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

PLATFORM_API HWND GetCapture(void) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> hold(queue->lock);
    return queue->capture;
}

// The point is in screen coordinates, and the window procedures have a say through WM_NCHITTEST,
// unlike in ChildWindowFromPoint.
PLATFORM_API HWND WindowFromPoint(POINT point) {
    return HitTest(TopLevelWindows(), point);
}

PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT point) {
    // `point` is in the parent's client coordinates; hidden and disabled children count.
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *window = Peek(parent);
    if (!window)
        return nullptr;
    const RECT client = ClientRectInWindow(*window);
    RECT area{0, 0, client.right - client.left, client.bottom - client.top};
    if (!PtInRect(&area, point))
        return nullptr;
    // Only direct children are tried, topmost first. Their rectangles are already in the parent's
    // client coordinates, so the point is compared without conversion.
    for (HWND handle : window->children)
        if (Window *child = Peek(handle); child && PtInRect(&child->rect, point))
            return handle;
    return parent;
}

PLATFORM_API BOOL SystemParametersInfoW(UINT action, UINT, PVOID pvParam, UINT) {
    if (action == SPI_GETWORKAREA && pvParam) {
        *static_cast<RECT *>(pvParam) = RECT{0, 0, kScreenWidth, kScreenHeight - kTaskBarHeight};
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// An index missing from the table gives 0. The border, frame and edge widths repeat the numbers in
// FrameInsets and must change with them. SM_CYFULLSCREEN is 768 - 30 - 19 = 719, the client height
// of a maximised window.
PLATFORM_API INT GetSystemMetrics(INT index) {
    struct Metric {
        INT index, value;
    };
    // The classic desktop at 96 dots per inch.
    static constexpr Metric kMetrics[] = {
        {SM_CXSCREEN, kScreenWidth},
        {SM_CYSCREEN, kScreenHeight},
        {SM_CXVSCROLL, kScrollBarWidth},
        {SM_CYHSCROLL, kScrollBarWidth},
        {SM_CYCAPTION, kCaptionHeight},
        {SM_CXBORDER, 1},
        {SM_CYBORDER, 1},
        {SM_CXDLGFRAME, 3},
        {SM_CYDLGFRAME, 3},
        {SM_CYVTHUMB, kScrollBarWidth},
        {SM_CXHTHUMB, kScrollBarWidth},
        {SM_CXICON, 32},
        {SM_CYICON, 32},
        {SM_CXCURSOR, 32},
        {SM_CYCURSOR, 32},
        {SM_CYMENU, 19},
        {SM_CXFULLSCREEN, kScreenWidth},
        {SM_CYFULLSCREEN, kScreenHeight - kTaskBarHeight - kCaptionHeight},
        {SM_CXFRAME, 4},
        {SM_CYFRAME, 4},
        {SM_CXDOUBLECLK, 4},
        {SM_CYDOUBLECLK, 4},
        {SM_CMOUSEBUTTONS, 3},
        {SM_CXEDGE, 2},
        {SM_CYEDGE, 2},
        {SM_CXSMICON, 16},
        {SM_CYSMICON, 16},
    };
    for (const Metric &metric : kMetrics)
        if (metric.index == index)
            return metric.value;
    return 0;
}

PLATFORM_API BOOL GetCursorPos(LPPOINT point) {
    if (!point)
        return FALSE;
    *point = CursorPosition();
    return TRUE;
}

// The last pixel is one less than the size, so (2000, -5) becomes (1023, 0).
PLATFORM_API BOOL SetCursorPos(INT x, INT y) {
    SetCursorPosition(
        POINT{std::clamp<LONG>(x, 0, kScreenWidth - 1), std::clamp<LONG>(y, 0, kScreenHeight - 1)});
    return TRUE;
}

// ---- Rectangles ----
PLATFORM_API BOOL SetRect(LPRECT rect, INT left, INT top, INT right, INT bottom) {
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

PLATFORM_API BOOL SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

PLATFORM_API BOOL CopyRect(LPRECT destination, const RECT *source) {
    if (!destination || !source)
        return FALSE;
    *destination = *source;
    return TRUE;
}

// Negative amounts shrink the rectangle and can turn it inside out: {10, 10, 20, 20} by -6 gives
// {16, 16, 14, 14}, which IsRectEmpty reports as empty.
PLATFORM_API BOOL InflateRect(LPRECT rect, INT dx, INT dy) {
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->top -= dy;
    rect->right += dx;
    rect->bottom += dy;
    return TRUE;
}

PLATFORM_API BOOL OffsetRect(LPRECT rect, INT dx, INT dy) {
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->top += dy;
    rect->right += dx;
    rect->bottom += dy;
    return TRUE;
}

// Null and inside-out rectangles count as empty, as does one with no width or no height.
PLATFORM_API BOOL IsRectEmpty(const RECT *rect) {
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

PLATFORM_API BOOL IntersectRect(LPRECT destination, const RECT *first, const RECT *second) {
    if (!destination || !first || !second)
        return FALSE;
    // Built in a local, so the destination may be one of the two sources. Rectangles that only
    // touch do not intersect: {0, 0, 10, 10} and {10, 0, 20, 10} give a width of 0, and the
    // destination is zeroed.
    RECT result{std::max(first->left, second->left), std::max(first->top, second->top),
                std::min(first->right, second->right), std::min(first->bottom, second->bottom)};
    if (IsRectEmpty(&result)) {
        *destination = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *destination = result;
    return TRUE;
}

// An empty rectangle adds nothing, wherever it lies; otherwise {50, 50, 50, 50} would stretch the
// union out to that point. Returns FALSE when both are empty.
PLATFORM_API BOOL UnionRect(LPRECT destination, const RECT *first, const RECT *second) {
    if (!destination || !first || !second)
        return FALSE;
    if (IsRectEmpty(first)) {
        *destination = IsRectEmpty(second) ? RECT{0, 0, 0, 0} : *second;
    } else if (IsRectEmpty(second)) {
        *destination = *first;
    } else {
        *destination =
            RECT{std::min(first->left, second->left), std::min(first->top, second->top),
                 std::max(first->right, second->right), std::max(first->bottom, second->bottom)};
    }
    return !IsRectEmpty(destination);
}

// Compares coordinates, not areas, so two empty rectangles at different places are unequal. A null
// on either side gives FALSE.
PLATFORM_API BOOL EqualRect(const RECT *first, const RECT *second) {
    return first && second && first->left == second->left && first->top == second->top &&
           first->right == second->right && first->bottom == second->bottom;
}

// The right and bottom edges are outside, so a point on the line between two adjoining rectangles
// belongs to just one of them, and an empty rectangle contains no point.
PLATFORM_API BOOL PtInRect(const RECT *rect, POINT point) {
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
           point.y < rect->bottom;
}

}  // extern "C"
