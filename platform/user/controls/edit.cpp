// The edit control: its text with a selection and a caret, a length limit, the modified flag,
// typing and deleting by keyboard, read-only, numbers-only, upper- and lower-case and password
// styles, and the EN_UPDATE/EN_CHANGE pair after each change the user or EM_REPLACESEL makes.
#include <algorithm>

#include "user/controls/control.h"

namespace platform::user {
namespace {

constexpr size_t kDefaultLimit = 0x7FFFFFFE;

struct EditState : ControlBase {
    size_t start = 0, end = 0;  // the selection; `end` is where the caret is
    size_t anchor = 0;
    size_t limit = kDefaultLimit;
    bool modified = false, focused = false;
    WCHAR passwordCharacter = u'*';
    LONG scroll = 0;  // pixels of the line scrolled out at the left
};

size_t Low(const EditState &s) {
    return std::min(s.start, s.end);
}
size_t High(const EditState &s) {
    return std::max(s.start, s.end);
}

std::u16string Shown(const std::u16string &text, DWORD style, WCHAR password) {
    return (style & ES_PASSWORD) ? std::u16string(text.size(), password) : text;
}

void Changed(HWND handle) {
    Notify(handle, EN_UPDATE);
    Notify(handle, EN_CHANGE);
}

// Replaces the selection with `insert` within the limit; false when nothing could go in.
bool ReplaceSelection(const WindowRef &window, std::u16string insert, bool byUser) {
    EditState &state = StateOf<EditState>(window);
    const DWORD style = StyleOf(window);
    std::u16string text = TextOf(window);
    const size_t low = std::min(Low(state), text.size()), high = std::min(High(state), text.size());
    if (style & ES_UPPERCASE)
        for (auto &c : insert)
            c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (style & ES_LOWERCASE)
        for (auto &c : insert)
            c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    const size_t room = state.limit - std::min(state.limit, text.size() - (high - low));
    bool truncated = false;
    if (insert.size() > room) {
        insert.resize(room);
        truncated = true;
    }
    if (truncated && byUser)
        Notify(window->handle, EN_MAXTEXT);
    if (insert.empty() && low == high)
        return false;
    text.replace(low, high - low, insert);
    SetTextOf(window, std::move(text));
    state.start = state.end = state.anchor = low + insert.size();
    state.modified = true;
    Redraw(window->handle);
    Changed(window->handle);
    return true;
}

// The caret position nearest to x (client pixels) on the single line.
size_t PositionAt(const WindowRef &window, LONG x) {
    EditState &state = StateOf<EditState>(window);
    const std::u16string shown = Shown(TextOf(window), StyleOf(window), state.passwordCharacter);
    x += state.scroll - 2;
    for (size_t i = 0; i < shown.size(); ++i) {
        const LONG left = MeasureText(state.font, std::u16string_view(shown).substr(0, i)).cx;
        const LONG right = MeasureText(state.font, std::u16string_view(shown).substr(0, i + 1)).cx;
        if (x < (left + right) / 2)
            return i;
    }
    return shown.size();
}

void MoveCaret(const WindowRef &window, size_t to, bool extend) {
    EditState &state = StateOf<EditState>(window);
    state.end = to;
    if (!extend)
        state.start = state.anchor = to;
    else
        state.start = state.anchor;
    Redraw(window->handle);
}

void PaintEdit(const WindowRef &window, HDC dc, const RECT &client) {
    EditState &state = StateOf<EditState>(window);
    const DWORD style = StyleOf(window);
    const bool enabled = IsWindowEnabled(window->handle);
    const bool readOnly = style & ES_READONLY;
    HBRUSH background =
        ParentBrush(window->handle, dc, enabled && !readOnly ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    const COLORREF ink = enabled ? CurrentTextColour(dc) : SystemColour(kGrayText);
    FillRect(dc, &client, background);
    const std::u16string shown = Shown(TextOf(window), style, state.passwordCharacter);
    RECT area = client;
    InflateRect(&area, -2, -1);
    if (style & ES_MULTILINE) {
        DrawControlText(dc, state.font, shown, area, kTextWrap, ink);
        return;
    }
    const auto widthTo = [&](size_t n) {
        return MeasureText(state.font,
                           std::u16string_view(shown).substr(0, std::min(n, shown.size())))
            .cx;
    };
    // Keeps the caret inside the visible part of the line.
    const LONG caret = widthTo(state.end);
    const LONG visible = area.right - area.left;
    if (caret - state.scroll > visible - 1)
        state.scroll = caret - visible + 1;
    if (caret < state.scroll)
        state.scroll = caret;
    RECT line = area;
    line.left -= state.scroll;
    UINT align = (style & ES_RIGHT) ? kTextRight : (style & ES_CENTER) ? kTextCentre : kTextLeft;
    DrawControlText(dc, state.font, shown, line, kTextVerticalCentre | align, ink);
    if (state.focused && Low(state) != High(state)) {
        LONG ascent, height;
        FontAscentAndHeight(state.font, ascent, height);
        const LONG top = area.top + (area.bottom - area.top - height) / 2;
        RECT selection{line.left + widthTo(Low(state)), top, line.left + widthTo(High(state)),
                       top + height};
        IntersectRect(&selection, &selection, &area);
        FillSolid(dc, selection, SystemColour(kHighlight));
        DrawControlText(dc, state.font,
                        std::u16string_view(shown).substr(Low(state), High(state) - Low(state)),
                        RECT{selection.left, area.top, area.right, area.bottom},
                        kTextVerticalCentre, SystemColour(kHighlightText));
    }
    if (state.focused) {
        LONG ascent, height;
        FontAscentAndHeight(state.font, ascent, height);
        const LONG top = area.top + (area.bottom - area.top - height) / 2;
        const LONG x = line.left + caret;
        FillSolid(dc, RECT{x, top, x + 1, top + height}, SystemColour(kWindowText));
    }
}

LRESULT GetSelection(const EditState &state, WPARAM wParam, LPARAM lParam) {
    if (wParam)
        *reinterpret_cast<DWORD *>(wParam) = static_cast<DWORD>(Low(state));
    if (lParam)
        *reinterpret_cast<DWORD *>(lParam) = static_cast<DWORD>(High(state));
    return MAKELONG(std::min<size_t>(Low(state), 0xFFFF), std::min<size_t>(High(state), 0xFFFF));
}

void SetSelection(const WindowRef &window, WPARAM wParam, LPARAM lParam) {
    EditState &state = StateOf<EditState>(window);
    const size_t length = TextOf(window).size();
    const INT from = static_cast<INT>(wParam), to = static_cast<INT>(lParam);
    if (from == -1) {  // no selection, the caret stays
        state.start = state.anchor = state.end;
    } else {
        state.start = state.anchor = std::min<size_t>(from < 0 ? length : from, length);
        state.end = std::min<size_t>(to < 0 ? length : to, length);
    }
    Redraw(window->handle);
}

bool Typed(const WindowRef &window, WCHAR character) {
    const DWORD style = StyleOf(window);
    EditState &state = StateOf<EditState>(window);
    if (style & ES_READONLY)
        return false;
    if (character == 0x08) {
        if (Low(state) == High(state) && Low(state) > 0)
            state.start = Low(state) - 1, state.end = High(state);
        return ReplaceSelection(window, u"", true);
    }
    if (character == u'\r' || character == u'\n') {
        if (!(style & ES_MULTILINE))
            return false;
        return ReplaceSelection(window, u"\r\n", true);
    }
    if (character < 0x20)
        return false;
    if ((style & ES_NUMBER) && (character < u'0' || character > u'9')) {
        MessageBeep(0);
        return false;
    }
    return ReplaceSelection(window, std::u16string(1, character), true);
}

void Key(const WindowRef &window, WPARAM key) {
    EditState &state = StateOf<EditState>(window);
    const size_t length = TextOf(window).size();
    const bool extend = GetKeyState(VK_SHIFT) < 0;
    switch (key) {
        case VK_LEFT:
            MoveCaret(window, state.end > 0 ? state.end - 1 : 0, extend);
            break;
        case VK_RIGHT:
            MoveCaret(window, std::min(state.end + 1, length), extend);
            break;
        case VK_HOME:
            MoveCaret(window, 0, extend);
            break;
        case VK_END:
            MoveCaret(window, length, extend);
            break;
        case VK_DELETE:
            if (StyleOf(window) & ES_READONLY)
                break;
            if (Low(state) == High(state) && High(state) < length)
                state.start = Low(state), state.end = High(state) + 1;
            ReplaceSelection(window, u"", true);
            break;
        default:
            break;
    }
}

}  // namespace

LRESULT CALLBACK EditProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    LRESULT result = 0;
    if (HandleCommon<EditState>(window, message, wParam, lParam, result,
                                [&](HDC dc, const RECT &client) { PaintEdit(window, dc, client); }))
        return result;
    EditState &state = StateOf<EditState>(window);
    switch (message) {
        case WM_SETTEXT: {
            auto *text = reinterpret_cast<LPCWSTR>(lParam);
            SetTextOf(window, text ? std::u16string(text) : std::u16string());
            state.start = state.end = state.anchor = 0;
            state.scroll = 0;
            state.modified = false;
            Redraw(handle);
            // A multi-line edit tells no change for WM_SETTEXT, a single-line one does.
            if (!(StyleOf(window) & ES_MULTILINE))
                Changed(handle);
            return TRUE;
        }
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            const DWORD style = StyleOf(window);
            auto *queued = reinterpret_cast<const MSG *>(lParam);
            if ((style & ES_MULTILINE) && (style & ES_WANTRETURN) && queued &&
                queued->message == WM_KEYDOWN && queued->wParam == VK_RETURN)
                code |= DLGC_WANTMESSAGE;
            return code;
        }
        case WM_CHAR:
            Typed(window, static_cast<WCHAR>(wParam));
            return 0;
        case WM_KEYDOWN:
            Key(window, wParam);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(handle);
            MoveCaret(window, PositionAt(window, GET_X_LPARAM(lParam)), GetKeyState(VK_SHIFT) < 0);
            return 0;
        case WM_SETFOCUS:
            state.focused = true;
            Redraw(handle);
            Notify(handle, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            state.focused = false;
            Redraw(handle);
            Notify(handle, EN_KILLFOCUS);
            return 0;
        case EM_GETSEL:
            return GetSelection(state, wParam, lParam);
        case EM_SETSEL:
            SetSelection(window, wParam, lParam);
            return 0;
        case EM_REPLACESEL: {
            auto *text = reinterpret_cast<LPCWSTR>(lParam);
            ReplaceSelection(window, text ? std::u16string(text) : std::u16string(), false);
            return 0;
        }
        case EM_LIMITTEXT:
            state.limit = wParam ? static_cast<size_t>(wParam) : kDefaultLimit;
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(state.limit);
        case EM_GETMODIFY:
            return state.modified;
        case EM_SETMODIFY:
            state.modified = wParam != 0;
            return 0;
        case EM_SETREADONLY: {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            window->style = wParam ? (window->style | ES_READONLY) : (window->style & ~ES_READONLY);
            Redraw(handle);
            return TRUE;
        }
        case EM_SETPASSWORDCHAR:
            state.passwordCharacter = static_cast<WCHAR>(wParam);
            {
                std::lock_guard<std::recursive_mutex> hold(TreeLock());
                window->style =
                    wParam ? (window->style | ES_PASSWORD) : (window->style & ~ES_PASSWORD);
            }
            Redraw(handle);
            return 0;
        case EM_GETLINECOUNT: {
            const std::u16string text = TextOf(window);
            return 1 + std::count(text.begin(), text.end(), u'\n');
        }
        case EM_LINELENGTH:
            return static_cast<LRESULT>(TextOf(window).size());
        case EM_CANUNDO:
            return FALSE;
        case EM_EMPTYUNDOBUFFER:
        case EM_SCROLLCARET:
            return 0;
        default:
            return DefWindowProcW(handle, message, wParam, lParam);
    }
}

}  // namespace platform::user
