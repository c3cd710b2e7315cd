// What the common controls share: class registration, notifications to the parent, and the
// classic look drawn with the system colours of the window system.
#include "comctl/controls.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "user/colours.h"
#include "user/window.h"

namespace platform::comctl {

// The class is global and reserves `kStateBytes` of extra window bytes, which is where
// `ControlProcedure` stores its state pointer (offset 0). A control class registered without that
// room would have nowhere to keep its state.
bool RegisterControlClass(LPCWSTR name, WNDPROC procedure, UINT classStyle, HBRUSH background) {
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.style = classStyle | CS_GLOBALCLASS;
    description.lpfnWndProc = procedure;
    description.cbWndExtra = kStateBytes;
    description.hbrBackground = background;
    description.lpszClassName = name;
    if (RegisterClassExW(&description))
        return true;
    // A name that is already registered counts as success; any other failure gives false.
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// `call_once` makes repeated or simultaneous calls run the list once, and a second caller waits
// until the first has finished. The results of the single registrations are not passed on.
void RegisterAllClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterTrackbar();
        RegisterUpDown();
        RegisterProgress();
        RegisterTooltips();
        RegisterTabControl();
    });
}

// Fills the header in place and hands the parent its address, so a control with more to report
// puts the NMHDR first in a larger structure. Returns the parent's answer, or 0 without a parent.
LRESULT Notify(HWND control, NMHDR &header, UINT code) {
    header.hwndFrom = control;
    header.idFrom = UINT_PTR(GetDlgCtrlID(control));
    header.code = code;
    HWND parent = GetParent(control);
    if (!parent)
        return 0;
    return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// The code travels in the low word and the position in the high word, so code 5 at position 300
// arrives as 0x012C0005. The control's handle in lParam tells the parent which control scrolled.
void SendScroll(HWND control, bool vertical, WORD code, WORD position) {
    if (HWND parent = GetParent(control))
        SendMessageW(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position),
                     reinterpret_cast<LPARAM>(control));
}

// ---- Watching another window's messages
// The watched window's procedure is replaced by WatchProcedure, which shows each message to
// the watchers before the window's own procedure has it. The record goes, and the window's
// own procedure comes back, when the last watcher stops (unless someone has since put another
// procedure over ours, which then still calls ours) or when the window is destroyed.
namespace {

struct Watcher {
    HWND control;
    WatchHook hook;
};

struct Watched {
    WNDPROC original = nullptr;
    std::vector<Watcher> watchers;
};

// `lock` guards the map and the records in it. It is not recursive, so no hook or window procedure
// may be called while it is held.
struct WatchTable {
    std::mutex lock;
    std::unordered_map<HWND, Watched> windows;
};

WatchTable &Watches() {
    static auto *table = new WatchTable;  // lives until the process ends
    return *table;
}

// Works on a copy of the record, taken under the lock, and calls the hooks after releasing it, so
// a hook may itself call `Watch` or `StopWatching`. Such a change takes effect from the next
// message on, as this one still goes through the copied list.
LRESULT CALLBACK WatchProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Watched watched;
    {
        WatchTable &table = Watches();
        std::lock_guard<std::mutex> hold(table.lock);
        auto found = table.windows.find(window);
        // Without a record the original procedure is unknown, so the message gets default
        // handling.
        if (found == table.windows.end())
            return DefWindowProcW(window, message, wParam, lParam);
        watched = found->second;
        // The record goes with the window's last message, or a later window given the same handle
        // value would find it. The copy still serves the hooks and the original procedure below.
        if (message == WM_NCDESTROY)
            table.windows.erase(found);
    }
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watched.original));
    // Watchers are asked in the order they were added. The first to return true ends the round:
    // later watchers and the window's own procedure do not see the message.
    for (const Watcher &watcher : watched.watchers) {
        LRESULT result = 0;
        if (IsWindow(watcher.control) &&
            watcher.hook(watcher.control, window, message, wParam, lParam, result))
            return result;
    }
    return CallWindowProcW(watched.original, window, message, wParam, lParam);
}

}  // namespace

// Adding the same control twice for one window keeps the first hook and still returns true.
bool Watch(HWND window, HWND control, WatchHook hook) {
    if (!IsWindow(window))
        return false;
    WatchTable &table = Watches();
    // Held across both the procedure swap and the insertion, so `WatchProcedure` cannot look for
    // the record between the two.
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.windows.find(window);
    // A record that `StopWatching` left behind without watchers is reused here. Swapping again
    // would store a procedure that leads back to `WatchProcedure` as the original, and messages
    // would go round in a circle.
    if (found == table.windows.end()) {
        const LONG_PTR original =
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchProcedure));
        if (!original)
            return false;
        found =
            table.windows.emplace(window, Watched{reinterpret_cast<WNDPROC>(original), {}}).first;
    }
    std::vector<Watcher> &watchers = found->second.watchers;
    if (std::none_of(watchers.begin(), watchers.end(),
                     [&](const Watcher &w) { return w.control == control; }))
        watchers.push_back({control, hook});
    return true;
}

void StopWatching(HWND window, HWND control) {
    WatchTable &table = Watches();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.windows.find(window);
    if (found == table.windows.end())
        return;
    std::vector<Watcher> &watchers = found->second.watchers;
    watchers.erase(std::remove_if(watchers.begin(), watchers.end(),
                                  [&](const Watcher &w) { return w.control == control; }),
                   watchers.end());
    // With another procedure on top, putting the original back would cut that one out of the
    // chain. The record then stays, because `WatchProcedure` still needs `original` to pass
    // messages on.
    if (!watchers.empty() ||
        GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&WatchProcedure))
        return;
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.original));
    table.windows.erase(found);
}

// Right and bottom are exclusive, so {0, 0, 1, 1} is one pixel. An empty or inverted rectangle
// draws nothing.
void FillSolid(HDC dc, const RECT &rect, COLORREF colour) {
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

namespace {

// Two one-pixel frames: the outer pair of colours, then the inner pair.
void TwoLines(HDC dc, RECT &rect, COLORREF outerTopLeft, COLORREF outerBottomRight,
              COLORREF innerTopLeft, COLORREF innerBottomRight) {
    const COLORREF pairs[2][2] = {{outerTopLeft, outerBottomRight},
                                  {innerTopLeft, innerBottomRight}};
    for (const auto &pair : pairs) {
        // Opposite sides need two pixels. A 3 by 3 rectangle gets the outer frame, shrinks to 1 by
        // 1 and stops here.
        if (rect.right - rect.left < 2 || rect.bottom - rect.top < 2)
            return;
        // The top and left lines stop one pixel short, leaving the top-right and bottom-left
        // corners to the second colour.
        FillSolid(dc, {rect.left, rect.top, rect.right - 1, rect.top + 1}, pair[0]);
        FillSolid(dc, {rect.left, rect.top, rect.left + 1, rect.bottom - 1}, pair[0]);
        FillSolid(dc, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, pair[1]);
        FillSolid(dc, {rect.right - 1, rect.top, rect.right, rect.bottom}, pair[1]);
        InflateRect(&rect, -1, -1);
    }
}

}  // namespace

void RaisedEdge(HDC dc, RECT &rect) {
    TwoLines(dc, rect, user::SystemColour(user::kLight), user::SystemColour(user::kDarkShadow),
             user::SystemColour(user::kButtonHighlight), user::SystemColour(user::kButtonShadow));
}

// Uses the two colour pairs of `RaisedEdge` in exchanged order, each with its light and dark sides
// swapped. A 10 by 10 rectangle at the origin comes back as {2, 2, 8, 8}.
void SunkenEdge(HDC dc, RECT &rect) {
    TwoLines(dc, rect, user::SystemColour(user::kButtonShadow),
             user::SystemColour(user::kButtonHighlight), user::SystemColour(user::kDarkShadow),
             user::SystemColour(user::kLight));
}

void Frame(HDC dc, const RECT &rect, COLORREF colour) {
    FillSolid(dc, {rect.left, rect.top, rect.right, rect.top + 1}, colour);
    FillSolid(dc, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    FillSolid(dc, {rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    FillSolid(dc, {rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

// The dots are painted plainly, not inverted, so drawing the frame a second time does not remove
// it.
void FocusFrame(HDC dc, const RECT &rect) {
    // Every other pixel in the text colour, as the classic dotted frame.
    const COLORREF colour = user::SystemColour(user::kWindowText);
    for (LONG x = rect.left; x < rect.right; x += 2) {
        FillSolid(dc, {x, rect.top, x + 1, rect.top + 1}, colour);
        FillSolid(dc, {x, rect.bottom - 1, x + 1, rect.bottom}, colour);
    }
    for (LONG y = rect.top; y < rect.bottom; y += 2) {
        FillSolid(dc, {rect.left, y, rect.left + 1, y + 1}, colour);
        FillSolid(dc, {rect.right - 1, y, rect.right, y + 1}, colour);
    }
}

HFONT ControlFont(HFONT font) {
    return font ? font : user::DefaultGuiFont();
}

namespace {

// The text as shown: "&&" is one ampersand, a single "&" marks the mnemonic and is not shown.
std::u16string Shown(const std::u16string &text, bool prefixes) {
    if (!prefixes)
        return text;
    std::u16string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        // Steps over the mark and lets the next character through, even another ampersand: "A &&
        // &B" becomes "A & B". A mark at the very end is dropped.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        shown += text[i];
    }
    return shown;
}

}  // namespace

// Measures the text as `Text` draws it without `kNoPrefix`; the device context is not used.
SIZE TextSize(HDC, const std::u16string &text, HFONT font) {
    return user::MeasureText(ControlFont(font), Shown(text, true));
}

void Text(HDC dc, const std::u16string &text, RECT rect, UINT format, COLORREF colour, HFONT font) {
    const std::u16string shown = Shown(text, !(format & kNoPrefix));
    if (shown.empty())
        return;
    const SIZE size = user::MeasureText(ControlFont(font), shown);
    LONG x = rect.left, y = rect.top;
    // Centring wins if both flags are set. Text wider than the rectangle gives a negative
    // difference: at left 10, width 20 and text width 30, x is 5, and both ends are clipped.
    if (format & kAlignCenter)
        x = rect.left + (rect.right - rect.left - size.cx) / 2;
    else if (format & kAlignRight)
        x = rect.right - size.cx;
    if (format & kAlignMiddle)
        y = rect.top + (rect.bottom - rect.top - size.cy) / 2;
    else if (format & kAlignBottom)
        y = rect.bottom - size.cy;
    // Font, colour and background mode are put back afterwards, so the caller's device context
    // keeps its settings.
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(font));
    const COLORREF oldColour = SetTextColor(dc, colour);
    const INT oldMode = SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &rect, shown.c_str(), UINT(shown.size()), nullptr);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
    SelectObject(dc, oldFont);
}

std::u16string WindowText(HWND window) {
    const INT length = GetWindowTextLengthW(window);
    if (length <= 0)
        return std::u16string();
    // The extra element takes the terminator that `GetWindowTextW` writes. The string is then cut
    // to the count really copied, which may be less than the length reported.
    std::u16string text(size_t(length) + 1, u'\0');
    const INT copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(size_t(copied > 0 ? copied : 0));
    return text;
}

}  // namespace platform::comctl

extern "C" {

// Only the structure size is checked. The requested class set is not consulted: every class is
// registered.
PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *init) {
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::comctl::RegisterAllClasses();
    return TRUE;
}

PLATFORM_API void InitCommonControls(void) {
    platform::comctl::RegisterAllClasses();
}

}  // extern "C"
