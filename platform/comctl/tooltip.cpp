// Tooltips (tooltips_class32): a pop-up that holds a list of tools (rectangles of windows, or
// whole windows) and shows a tool's text when the mouse rests on it.
//
// The owner relays its mouse messages (TTM_RELAYEVENT), or a tool with TTF_SUBCLASS has the tip
// watch its window's mouse messages itself. Resting on a tool for the initial delay
// shows the tip: the owner hears TTN_SHOW first (and may place the tip itself by answering
// non-zero), then the tip appears below the cursor; it goes again after the automatic-pop delay,
// when the mouse leaves the tool or a button is pressed (TTN_POP). Moving straight to another
// tool while a tip shows takes only the reshow delay. Delays follow the documented defaults: a
// 500 ms base, initial = base, automatic pop = 10 x base, reshow = base / 5.
#include <algorithm>
#include <vector>

#include "comctl/controls.h"

namespace platform::comctl {
namespace {

constexpr UINT kBaseDelay = 500;
// Both timers run on the tip's own window; WM_TIMER tells them apart by these ids.
constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;

// A tool is known by window and id together. With TTF_IDISHWND the id is itself a window handle
// and that whole window is the tool; otherwise rect applies, in client coordinates of window.
struct Tool {
    UINT flags = 0;
    HWND window = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE instance = nullptr;
    bool callback = false;  // LPSTR_TEXTCALLBACKW: the text is asked for each time
    std::u16string text;
    LPARAM lParam = 0;
};

// A tip's life runs through Relay, which finds the tool under the mouse and starts the show timer,
// Show, which fetches the text and starts the pop timer, and Hide, which stops both. hot is an
// index into tools, so deleting a tool has to adjust it. It outlives showing: after a timed pop it
// still names the tool, so further moves there do not bring the tip back.
struct Tooltip {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::vector<Tool> tools;
    bool active = true, showing = false;
    int hot = -1;  // the tool under the mouse, or -1
    UINT initial = kBaseDelay, autoPop = 10 * kBaseDelay, reshow = kBaseDelay / 5;
    COLORREF background = CLR_DEFAULT, foreground = CLR_DEFAULT;
    // Above 0 it caps the width and turns on word wrapping; otherwise the text is a single line.
    INT maxWidth = -1;
    HFONT font = nullptr;
    // In screen coordinates, as Show places the window with it.
    POINT lastCursor{};
    // Paint draws this copy, so a repaint does not ask a callback tool for its text again.
    std::u16string shownText;
};

bool SameTool(const Tool &tool, HWND window, UINT_PTR id) {
    return tool.window == window && tool.id == id;
}

// An index of 0 or more also proves that info is not null, which the callers rely on. If two tools
// share window and id, the first one added is found.
int FindTool(const Tooltip &tip, const TOOLINFOW *info) {
    if (!info)
        return -1;
    for (size_t i = 0; i < tip.tools.size(); ++i)
        if (SameTool(tip.tools[i], info->hwnd, info->uId))
            return int(i);
    return -1;
}

// The tool's text from the caller's record: a string (copied), a string resource, or a
// callback.
void TakeText(Tool &tool, const TOOLINFOW &info) {
    // The callback marker has to be recognised before the text is read, as it is not the address
    // of a string. A null pointer leaves the text empty, and Show then puts up no tip.
    tool.callback = info.lpszText == LPSTR_TEXTCALLBACKW;
    tool.text.clear();
    if (tool.callback || !info.lpszText)
        return;
    if (IS_INTRESOURCE(info.lpszText)) {
        // Given a buffer length of 0, LoadStringW stores the address of the resource string itself
        // and returns its length. That string need not end in a zero, so it is copied by length.
        LPCWSTR resource = nullptr;
        const INT length = LoadStringW(info.hinst, UINT(reinterpret_cast<UINT_PTR>(info.lpszText)),
                                       reinterpret_cast<LPWSTR>(&resource), 0);
        if (length > 0 && resource)
            tool.text.assign(resource, size_t(length));
        return;
    }
    tool.text = info.lpszText;
}

Tool ToolFrom(const TOOLINFOW &info) {
    Tool tool;
    tool.flags = info.uFlags;
    tool.window = info.hwnd;
    tool.id = info.uId;
    tool.rect = info.rect;
    tool.instance = info.hinst;
    tool.lParam = info.lParam;
    TakeText(tool, info);
    return tool;
}

// Copies a tool into the caller's record; the text only where the caller gave room for it.
void FillInfo(const Tool &tool, TOOLINFOW &info) {
    info.uFlags = tool.flags;
    info.hwnd = tool.window;
    info.uId = tool.id;
    info.rect = tool.rect;
    info.hinst = tool.instance;
    info.lParam = tool.lParam;
    // For other tools lpszText stays as the caller set it; TTM_GETTEXTW copies the text.
    if (tool.callback)
        info.lpszText = LPSTR_TEXTCALLBACKW;
}

// Copies a tool's text into a caller's buffer, which by the documented rule holds 80 units.
void CopyText(const std::u16string &text, LPWSTR buffer, size_t room) {
    // The callback marker and resource ids are not buffers and must not be written through.
    if (!buffer || buffer == LPSTR_TEXTCALLBACKW || IS_INTRESOURCE(buffer) || room == 0)
        return;
    // One unit is kept for the terminator, so a room of 80 takes 79 units of text.
    const size_t count = std::min(text.size(), room - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = 0;
}

// The tool under a point of a window's client area, or -1.
int HitTest(const Tooltip &tip, HWND window, POINT point) {
    // Where tools overlap, the one added first wins.
    for (size_t i = 0; i < tip.tools.size(); ++i) {
        const Tool &tool = tip.tools[i];
        // Such a tool is matched by its id alone; its window field names the window that is asked
        // for callback text, not the area.
        if (tool.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(tool.id) == window)
                return int(i);
            continue;
        }
        if (tool.window == window && PtInRect(&tool.rect, point))
            return int(i);
    }
    return -1;
}

// Callback text is asked of the tool's window, not the tip's owner. SendMessageW waits for the
// answer, which is then read from info as a resource id, a string pointer or szText, in that
// order.
std::u16string TextOf(Tooltip &tip, const Tool &tool) {
    if (!tool.callback)
        return tool.text;
    // Zeroed, so a window that ignores the request leaves lpszText null and szText empty, which
    // gives an empty text.
    NMTTDISPINFOW info{};
    info.lParam = tool.lParam;
    info.uFlags = tool.flags;
    info.hdr.hwndFrom = tip.window;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(tool.window, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    // The test for null is needed because IS_INTRESOURCE is true for null as well.
    if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
        WCHAR buffer[256];
        const INT length =
            LoadStringW(info.hinst, UINT(reinterpret_cast<UINT_PTR>(info.lpszText)), buffer, 256);
        return std::u16string(buffer, size_t(std::max(length, 0)));
    }
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW)
        return info.lpszText;
    return info.szText;
}

// Tools send their notifications to the tooltip's owner, the window the tools belong to when
// there is none.
LRESULT NotifyOwner(Tooltip &tip, const Tool &tool, UINT code) {
    NMHDR header{};
    header.hwndFrom = tip.window;
    header.idFrom = tool.id;
    header.code = code;
    HWND target = tip.owner ? tip.owner : tool.window;
    return SendMessageW(target, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&header));
}

// Also cancels a tip that is still waiting: the timers stop in either case, but TTN_POP goes out
// only if the tip was up. Call this before changing hot or erasing the tool, since the
// notification takes its tool from hot.
void Hide(Tooltip &tip) {
    KillTimer(tip.window, kShowTimer);
    KillTimer(tip.window, kPopTimer);
    if (!tip.showing)
        return;
    // Cleared before TTN_POP is sent, so an owner that answers with TTM_POP finds nothing left to
    // hide.
    tip.showing = false;
    ShowWindow(tip.window, SW_HIDE);
    if (tip.hot >= 0 && size_t(tip.hot) < tip.tools.size())
        NotifyOwner(tip, tip.tools[size_t(tip.hot)], TTN_POP);
}

SIZE TipSize(Tooltip &tip, const std::u16string &text) {
    HDC dc = GetDC(tip.window);
    SIZE size = TextSize(dc, text, ControlFont(tip.font));
    ReleaseDC(tip.window, dc);
    if (tip.maxWidth > 0)
        size.cx = std::min<LONG>(size.cx, tip.maxWidth);
    // The margins match Paint, which insets the text by 4 at the sides and 2 above and below: text
    // of 100 by 13 needs a window of 108 by 17.
    return {size.cx + 8, size.cy + 4};
}

void Show(Tooltip &tip) {
    // Window timers repeat until they are killed, so this makes it fire once even when no tip
    // comes up.
    KillTimer(tip.window, kShowTimer);
    if (tip.hot < 0 || size_t(tip.hot) >= tip.tools.size() || !tip.active)
        return;
    // A copy, because the messages sent below run other windows' code, which may add or delete
    // tools and so move the vector's storage.
    const Tool tool = tip.tools[size_t(tip.hot)];
    tip.shownText = TextOf(tip, tool);
    if (tip.shownText.empty())
        return;
    const SIZE size = TipSize(tip, tip.shownText);
    // The size is set before TTN_SHOW so that an owner placing the tip itself can measure it. The
    // window becomes visible only after the answer, already in its place. SWP_NOACTIVATE leaves
    // the active window as it is.
    SetWindowPos(tip.window, HWND_TOPMOST, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOACTIVATE);
    if (!NotifyOwner(tip, tool, TTN_SHOW)) {
        // Below the cursor, clear of its arrow.
        SetWindowPos(tip.window, HWND_TOPMOST, tip.lastCursor.x, tip.lastCursor.y + 20, 0, 0,
                     SWP_NOSIZE | SWP_NOACTIVATE);
    }
    SetWindowPos(tip.window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    tip.showing = true;
    InvalidateRect(tip.window, nullptr, TRUE);
    SetTimer(tip.window, kPopTimer, tip.autoPop, nullptr);
}

void Relay(Tooltip &tip, const MSG &message) {
    switch (message.message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            // Hide needs the old hot for TTN_POP. Clearing it afterwards lets the next move, even
            // over the same tool, start the initial delay again.
            Hide(tip);
            tip.hot = -1;
            return;
        case WM_MOUSEMOVE:
            break;
        default:
            return;
    }
    const POINT point{SHORT(LOWORD(message.lParam)), SHORT(HIWORD(message.lParam))};
    POINT screen = point;
    ClientToScreen(message.hwnd, &screen);
    // Stored before the early return below, so the tip appears where the mouse is when the timer
    // runs out, not where it entered the tool.
    tip.lastCursor = screen;
    const int hit = HitTest(tip, message.hwnd, point);
    // Moves within one tool do not restart the timer: the delay counts from entering it.
    if (hit == tip.hot)
        return;
    // Read before Hide clears it. By default the next tool then waits 100 ms instead of 500.
    // Crossing a gap between tools hides the tip first, so the tool after it waits the full 500.
    const bool wasShowing = tip.showing;
    Hide(tip);
    tip.hot = hit;
    if (hit < 0 || !tip.active)
        return;
    SetTimer(tip.window, kShowTimer, wasShowing ? tip.reshow : tip.initial, nullptr);
}

// TTF_SUBCLASS: the tip watches the mouse over the tool's window itself, so the owner need not
// relay it. The window whose messages tell where the mouse is: the tool window itself for
// TTF_IDISHWND, else the window holding the tool's rectangle.
HWND MouseWindow(const Tool &tool) {
    return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.window;
}

// window is the tip, whose state is looked up, and watched is the window the mouse message was
// meant for. Packing it as a MSG sends watched windows and TTM_RELAYEVENT through the same Relay.
bool ToolMouse(HWND window, HWND watched, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &) {
    const bool mouse = message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN ||
                       message == WM_LBUTTONUP || message == WM_RBUTTONDOWN ||
                       message == WM_RBUTTONUP;
    if (Tooltip *tip = StateOf<Tooltip>(window); tip && mouse) {
        MSG relayed{};
        relayed.hwnd = watched;
        relayed.message = message;
        relayed.wParam = wParam;
        relayed.lParam = lParam;
        Relay(*tip, relayed);
    }
    return false;  // the window still has its message
}

// Watches a window while one of its tools asks for it.
void UpdateWatch(Tooltip &tip, HWND window) {
    if (!window)
        return;
    // Several tools can share a window, so the whole list decides; removing one must not end a
    // watch that another needs. Call this after the list has changed.
    const bool wanted = std::any_of(tip.tools.begin(), tip.tools.end(), [&](const Tool &tool) {
        return (tool.flags & TTF_SUBCLASS) && MouseWindow(tool) == window;
    });
    if (wanted)
        Watch(window, tip.window, ToolMouse);
    else
        StopWatching(window, tip.window);
}

void SetDelay(Tooltip &tip, WPARAM which, LPARAM value) {
    // Only the low word counts, as a signed number; a negative one restores the default.
    const INT delay = SHORT(LOWORD(value));
    switch (which) {
        case TTDT_AUTOMATIC: {
            // A base of 200 gives 200, 2000 and 40 ms.
            const UINT base = delay < 0 ? kBaseDelay : UINT(delay);
            tip.initial = base;
            tip.autoPop = 10 * base;
            tip.reshow = base / 5;
            break;
        }
        case TTDT_INITIAL:
            tip.initial = delay < 0 ? kBaseDelay : UINT(delay);
            break;
        case TTDT_AUTOPOP:
            tip.autoPop = delay < 0 ? 10 * kBaseDelay : UINT(delay);
            break;
        case TTDT_RESHOW:
            tip.reshow = delay < 0 ? kBaseDelay / 5 : UINT(delay);
            break;
    }
}

void Paint(Tooltip &tip, HDC dc) {
    RECT client;
    GetClientRect(tip.window, &client);
    // CLR_DEFAULT is resolved at each paint, so a changed system colour shows at the next one.
    FillSolid(
        dc, client,
        tip.background == CLR_DEFAULT ? user::SystemColour(user::kInfoBackground) : tip.background);
    Frame(dc, client, user::SystemColour(user::kWindowFrame));
    RECT inside = client;
    InflateRect(&inside, -4, -2);
    const DWORD style = DWORD(GetWindowLongPtrW(tip.window, GWL_STYLE));
    // With TTS_NOPREFIX an ampersand is drawn as it stands instead of underlining the next letter.
    Text(dc, tip.shownText, inside,
         kAlignLeft | kAlignTop | ((style & TTS_NOPREFIX) ? UINT(kNoPrefix) : 0u) |
             (tip.maxWidth > 0 ? UINT(kWordBreak) : UINT(kSingleLine)),
         tip.foreground == CLR_DEFAULT ? user::SystemColour(user::kInfoText) : tip.foreground,
         ControlFont(tip.font));
}

LRESULT Handle(HWND window, Tooltip &tip, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
            tip.owner = create ? create->hwndParent : nullptr;
            return 0;
        }
        case TTM_ADDTOOLW: {
            const auto *info = reinterpret_cast<const TOOLINFOW *>(lParam);
            if (!info)
                return FALSE;
            tip.tools.push_back(ToolFrom(*info));
            // The tool has to be in the list first, as UpdateWatch judges by the list.
            UpdateWatch(tip, MouseWindow(tip.tools.back()));
            return TRUE;
        }
        case TTM_DELTOOLW: {
            const int index = FindTool(tip, reinterpret_cast<const TOOLINFOW *>(lParam));
            if (index < 0)
                return 0;
            // Hide runs while the tool is still in the list, so TTN_POP can name it. Deleting an
            // earlier tool shifts the index: with hot at 3, deleting 1 makes it 2.
            if (index == tip.hot) {
                Hide(tip);
                tip.hot = -1;
            } else if (index < tip.hot) {
                --tip.hot;
            }
            // Read before the erase; the watch is updated after it, when the scan no longer counts
            // this tool.
            const HWND watched = MouseWindow(tip.tools[size_t(index)]);
            tip.tools.erase(tip.tools.begin() + index);
            UpdateWatch(tip, watched);
            return 0;
        }
        case TTM_GETTOOLCOUNT:
            return LRESULT(tip.tools.size());
        case TTM_ENUMTOOLSW: {
            auto *info = reinterpret_cast<TOOLINFOW *>(lParam);
            if (!info || wParam >= tip.tools.size())
                return FALSE;
            FillInfo(tip.tools[wParam], *info);
            return TRUE;
        }
        case TTM_GETTOOLINFOW: {
            auto *info = reinterpret_cast<TOOLINFOW *>(lParam);
            const int index = FindTool(tip, info);
            if (index < 0)
                return FALSE;
            FillInfo(tip.tools[size_t(index)], *info);
            return TRUE;
        }
        case TTM_GETCURRENTTOOLW: {
            if (!tip.showing || tip.hot < 0)
                return FALSE;
            // With a null record the answer just tells whether a tip is showing.
            if (auto *info = reinterpret_cast<TOOLINFOW *>(lParam))
                FillInfo(tip.tools[size_t(tip.hot)], *info);
            return TRUE;
        }
        case TTM_SETTOOLINFOW: {
            const auto *info = reinterpret_cast<const TOOLINFOW *>(lParam);
            const int index = FindTool(tip, info);
            if (index >= 0) {
                // The tool was found by window and id, so those stay the same, but TTF_IDISHWND
                // may change and with it the window to watch. Hence both the old and the new one
                // are updated.
                const HWND watched = MouseWindow(tip.tools[size_t(index)]);
                tip.tools[size_t(index)] = ToolFrom(*info);
                UpdateWatch(tip, watched);
                UpdateWatch(tip, MouseWindow(tip.tools[size_t(index)]));
            }
            return 0;
        }
        case TTM_NEWTOOLRECTW: {
            const auto *info = reinterpret_cast<const TOOLINFOW *>(lParam);
            const int index = FindTool(tip, info);
            // The new rectangle counts from the next mouse move; a tip already showing stays until
            // then.
            if (index >= 0)
                tip.tools[size_t(index)].rect = info->rect;
            return 0;
        }
        case TTM_UPDATETIPTEXTW: {
            const auto *info = reinterpret_cast<const TOOLINFOW *>(lParam);
            const int index = FindTool(tip, info);
            if (index >= 0) {
                tip.tools[size_t(index)].instance = info->hinst;
                TakeText(tip.tools[size_t(index)], *info);
                // shownText is a copy, so a tip on the screen needs it fetched again; a hidden one
                // gets it in Show.
                if (index == tip.hot && tip.showing) {
                    tip.shownText = TextOf(tip, tip.tools[size_t(index)]);
                    InvalidateRect(window, nullptr, TRUE);
                }
            }
            return 0;
        }
        case TTM_GETTEXTW: {
            auto *info = reinterpret_cast<TOOLINFOW *>(lParam);
            const int index = FindTool(tip, info);
            // wParam is the buffer's size in units, with 0 standing for 80. A callback tool is
            // asked for its text anew.
            if (index >= 0)
                CopyText(TextOf(tip, tip.tools[size_t(index)]), info->lpszText,
                         wParam ? wParam : 80);
            return 0;
        }
        case TTM_HITTESTW: {
            auto *test = reinterpret_cast<TTHITTESTINFOW *>(lParam);
            if (!test)
                return FALSE;
            const int index = HitTest(tip, test->hwnd, test->pt);
            if (index < 0)
                return FALSE;
            FillInfo(tip.tools[size_t(index)], test->ti);
            return TRUE;
        }
        case TTM_RELAYEVENT:
            if (const auto *relayed = reinterpret_cast<const MSG *>(lParam))
                Relay(tip, *relayed);
            return 0;
        case TTM_ACTIVATE:
            // Turning the tip off also cancels one that is waiting. Relay goes on tracking hot
            // meanwhile but starts no timer.
            tip.active = wParam != 0;
            if (!tip.active)
                Hide(tip);
            return 0;
        case TTM_POP:
            // hot is kept, so the tip stays away until the mouse leaves the tool or a button
            // message arrives.
            Hide(tip);
            return 0;
        case TTM_SETDELAYTIME:
            SetDelay(tip, wParam, lParam);
            return 0;
        case TTM_GETDELAYTIME:
            switch (wParam) {
                case TTDT_INITIAL:
                    return tip.initial;
                case TTDT_AUTOPOP:
                    return tip.autoPop;
                case TTDT_RESHOW:
                    return tip.reshow;
            }
            // TTDT_AUTOMATIC ends up here; the initial delay equals the base last set through it.
            return tip.initial;
        case TTM_SETTIPBKCOLOR:
            tip.background = COLORREF(wParam);
            return 0;
        case TTM_GETTIPBKCOLOR:
            // Answers the colour in use, not the CLR_DEFAULT marker.
            return tip.background == CLR_DEFAULT ? user::SystemColour(user::kInfoBackground)
                                                 : tip.background;
        case TTM_SETTIPTEXTCOLOR:
            tip.foreground = COLORREF(wParam);
            return 0;
        case TTM_GETTIPTEXTCOLOR:
            return tip.foreground == CLR_DEFAULT ? user::SystemColour(user::kInfoText)
                                                 : tip.foreground;
        case TTM_SETMAXTIPWIDTH: {
            const INT previous = tip.maxWidth;
            tip.maxWidth = INT(lParam);
            return previous;
        }
        case TTM_GETMAXTIPWIDTH:
            return tip.maxWidth;
        case WM_DESTROY:
            // The watches name this window as their watcher, so they end before it is gone.
            for (const Tool &tool : tip.tools)
                if (tool.flags & TTF_SUBCLASS)
                    StopWatching(MouseWindow(tool), window);
            break;
        case WM_TIMER:
            if (wParam == kShowTimer)
                Show(tip);
            else if (wParam == kPopTimer)
                Hide(tip);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool RegisterTooltips() {
    // CS_SAVEBITS lets the system keep the screen under the tip and put it back afterwards, which
    // spares the windows below a repaint.
    return RegisterControlClass(TOOLTIPS_CLASSW, ControlProcedure<Tooltip, Handle, Paint>,
                                CS_SAVEBITS, nullptr);
}

}  // namespace platform::comctl
