// The edit control: its text with a selection and a caret, a length limit, the modified flag,
// typing and deleting by keyboard, read-only, numbers-only, upper- and lower-case and password
// styles, and the EN_UPDATE/EN_CHANGE pair after each change the user or EM_REPLACESEL makes.
//
// A multi-line edit (ES_MULTILINE) keeps its line breaks as "\r\n" in its text, as Windows
// does, and lays the text out in lines: at each break, and, without ES_AUTOHSCROLL, wherever a
// word no longer fits the width (a word wider than the line is cut where it stops fitting). The
// line messages and the caret keys work on those lines. Enter breaks the line when the edit
// wants it: with ES_WANTRETURN, outside a dialog, or in a dialog without a default button
// (otherwise Enter is the dialog's, as pressing its default button).
//
// Undo keeps one step, as the Windows edit control does: the last change, where a run of
// typing counts as one change; undoing twice brings the change back.
#include <algorithm>
#include <optional>
#include <vector>

#include "user/controls/control.h"

namespace platform::user {
namespace {

constexpr size_t kDefaultLimit = 0x7FFFFFFE;
constexpr WCHAR kUndoCharacter = 0x1A;  // Ctrl+Z

struct Snapshot {
    std::u16string text;
    size_t start = 0, end = 0;
};

struct EditState : ControlBase {
    size_t start = 0, end = 0;  // the selection; `end` is where the caret is
    size_t anchor = 0;
    size_t limit = kDefaultLimit;
    bool modified = false, focused = false;
    WCHAR passwordCharacter = u'*';
    LONG scroll = 0;     // pixels of the caret's line scrolled out at the left
    size_t topLine = 0;  // the first line shown by a multi-line edit
    std::optional<Snapshot> undo;
    // A run of typing ends where the last typed character went; one more there extends it.
    bool typing = false;
    size_t typedUpTo = 0;
};

// What changed the text, for undo: typing extends a run, a program's change may forbid undo.
enum class Change { Typing, Deleting, Undoable, NotUndoable };

size_t Low(const EditState &s) {
    return std::min(s.start, s.end);
}
size_t High(const EditState &s) {
    return std::max(s.start, s.end);
}

bool Multiline(DWORD style) {
    return style & ES_MULTILINE;
}

std::u16string Shown(const std::u16string &text, DWORD style, WCHAR password) {
    return (style & ES_PASSWORD) ? std::u16string(text.size(), password) : text;
}

void Changed(HWND handle) {
    Notify(handle, EN_UPDATE);
    Notify(handle, EN_CHANGE);
}

RECT TextArea(HWND handle) {
    RECT area;
    GetClientRect(handle, &area);
    InflateRect(&area, -2, -1);
    return area;
}

LONG LineHeight(const EditState &state) {
    LONG ascent, height;
    FontAscentAndHeight(state.font, ascent, height);
    return std::max<LONG>(height, 1);
}

// ---- Lines ----------------------------------------------------------------------------------
// A line of the layout: where it starts in the text and how many characters it shows (without
// the break that ends it).
struct Line {
    size_t start = 0, length = 0;
    size_t end() const { return start + length; }
};

LONG WidthOf(const EditState &state, std::u16string_view text) {
    return MeasureText(state.font, text).cx;
}

// Breaks one line of text between breaks to fit `width`, at blanks where it can.
void WrapLine(const EditState &state, std::u16string_view shown, size_t from, size_t to, LONG width,
              std::vector<Line> &lines) {
    size_t position = from;
    do {
        if (WidthOf(state, shown.substr(position, to - position)) <= width) {
            lines.push_back(Line{position, to - position});
            return;
        }
        // The most characters that fit (at least one), found by halving: widths only grow.
        size_t fits = 1, tooMany = to - position;
        while (tooMany - fits > 1) {
            const size_t middle = (fits + tooMany) / 2;
            (WidthOf(state, shown.substr(position, middle)) <= width ? fits : tooMany) = middle;
        }
        size_t cut = position + fits;
        for (size_t blank = cut; blank > position; --blank)
            if (shown[blank - 1] == u' ' || (blank < to && shown[blank] == u' ')) {
                cut = blank;
                break;
            }
        while (cut < to && shown[cut] == u' ')
            ++cut;  // blanks at a break stay on the line they end
        lines.push_back(Line{position, cut - position});
        position = cut;
    } while (position < to);
}

std::vector<Line> Layout(const WindowRef &window, const EditState &state) {
    const DWORD style = StyleOf(window);
    const std::u16string shown = Shown(TextOf(window), style, state.passwordCharacter);
    std::vector<Line> lines;
    if (!Multiline(style)) {
        lines.push_back(Line{0, shown.size()});
        return lines;
    }
    const RECT area = TextArea(window->handle);
    const bool wrap = !(style & ES_AUTOHSCROLL) && area.right > area.left;
    size_t from = 0;
    for (;;) {
        const size_t breakAt = shown.find(u'\n', from);
        const size_t stop = breakAt == std::u16string::npos ? shown.size() : breakAt;
        const size_t to = stop > from && shown[stop - 1] == u'\r' ? stop - 1 : stop;
        if (wrap && to > from)
            WrapLine(state, shown, from, to, area.right - area.left, lines);
        else
            lines.push_back(Line{from, to - from});
        if (breakAt == std::u16string::npos)
            return lines;
        from = breakAt + 1;
    }
}

size_t LineOf(const std::vector<Line> &lines, size_t position) {
    size_t line = 0;
    while (line + 1 < lines.size() && lines[line + 1].start <= position)
        ++line;
    return line;
}

// The position on a line nearest to x pixels from its start.
size_t PositionInLine(const WindowRef &window, const EditState &state, const Line &line, LONG x) {
    const std::u16string shown = Shown(TextOf(window), StyleOf(window), state.passwordCharacter)
                                     .substr(line.start, line.length);
    for (size_t i = 0; i < shown.size(); ++i) {
        const LONG left = WidthOf(state, std::u16string_view(shown).substr(0, i));
        const LONG right = WidthOf(state, std::u16string_view(shown).substr(0, i + 1));
        if (x < (left + right) / 2)
            return line.start + i;
    }
    return line.end();
}

LONG XInLine(const WindowRef &window, const EditState &state, const Line &line, size_t position) {
    const std::u16string shown = Shown(TextOf(window), StyleOf(window), state.passwordCharacter);
    return WidthOf(state, std::u16string_view(shown).substr(
                              line.start, std::min(position, line.end()) - line.start));
}

size_t VisibleLines(const WindowRef &window, const EditState &state) {
    const RECT area = TextArea(window->handle);
    return static_cast<size_t>(std::max<LONG>(1, (area.bottom - area.top) / LineHeight(state)));
}

// Keeps the caret's line among the lines shown and its position inside the width.
void ScrollToCaret(const WindowRef &window, EditState &state) {
    const std::vector<Line> lines = Layout(window, state);
    const size_t line = LineOf(lines, state.end);
    const size_t visible = VisibleLines(window, state);
    if (line < state.topLine)
        state.topLine = line;
    else if (line >= state.topLine + visible)
        state.topLine = line - visible + 1;
    state.topLine = std::min(state.topLine, lines.size() - 1);
    const RECT area = TextArea(window->handle);
    const LONG caret = XInLine(window, state, lines[line], state.end);
    const LONG width = area.right - area.left;
    if (caret - state.scroll > width - 1)
        state.scroll = caret - width + 1;
    if (caret < state.scroll)
        state.scroll = caret;
}

// ---- Changes --------------------------------------------------------------------------------
void Remember(EditState &state, const std::u16string &text) {
    state.undo = Snapshot{text, state.start, state.end};
}

// Replaces the selection with `insert` within the limit; false when nothing could go in.
bool ReplaceSelection(const WindowRef &window, std::u16string insert, Change change) {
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
    const bool byUser = change == Change::Typing || change == Change::Deleting;
    if (truncated && byUser)
        Notify(window->handle, EN_MAXTEXT);
    if (insert.empty() && low == high)
        return false;
    const bool extendsRun =
        change == Change::Typing && state.typing && low == high && low == state.typedUpTo;
    if (change == Change::NotUndoable)
        state.undo.reset();
    else if (!extendsRun)
        Remember(state, text);
    text.replace(low, high - low, insert);
    SetTextOf(window, std::move(text));
    state.start = state.end = state.anchor = low + insert.size();
    state.typing = change == Change::Typing;
    state.typedUpTo = state.end;
    state.modified = true;
    ScrollToCaret(window, state);
    Redraw(window->handle);
    Changed(window->handle);
    return true;
}

// Undo and redo are one: the text before the last change and the text now change places.
bool Undo(const WindowRef &window) {
    EditState &state = StateOf<EditState>(window);
    if (!state.undo)
        return false;
    Snapshot before = std::move(*state.undo);
    Remember(state, TextOf(window));
    SetTextOf(window, std::move(before.text));
    const size_t length = TextOf(window).size();
    state.start = state.anchor = std::min(before.start, length);
    state.end = std::min(before.end, length);
    state.typing = false;
    state.modified = true;
    ScrollToCaret(window, state);
    Redraw(window->handle);
    Changed(window->handle);
    return true;
}

void MoveCaret(const WindowRef &window, size_t to, bool extend) {
    EditState &state = StateOf<EditState>(window);
    state.end = to;
    if (!extend)
        state.start = state.anchor = to;
    else
        state.start = state.anchor;
    state.typing = false;
    ScrollToCaret(window, state);
    Redraw(window->handle);
}

// ---- Painting -------------------------------------------------------------------------------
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
    const RECT area = TextArea(window->handle);
    ScrollToCaret(window, state);
    const std::vector<Line> lines = Layout(window, state);
    const LONG height = LineHeight(state);
    const UINT align = (style & ES_RIGHT)    ? kTextRight
                       : (style & ES_CENTER) ? kTextCentre
                                             : kTextLeft;
    const size_t caretLine = LineOf(lines, state.end);
    SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    for (size_t index = state.topLine; index < lines.size(); ++index) {
        const Line &line = lines[index];
        // A single line sits in the middle of its field; the lines of a multi-line edit from
        // the top down.
        const LONG top = Multiline(style)
                             ? area.top + static_cast<LONG>(index - state.topLine) * height
                             : area.top + (area.bottom - area.top - height) / 2;
        if (top >= area.bottom)
            break;
        const LONG scroll = index == caretLine ? state.scroll : 0;
        const RECT row{area.left - scroll, top, area.right, top + height};
        const std::u16string_view text = std::u16string_view(shown).substr(line.start, line.length);
        DrawControlText(dc, state.font, text, row, kTextVerticalCentre | align, ink);
        const size_t low = std::max(Low(state), line.start),
                     high = std::min(High(state), line.end());
        if (state.focused && low < high) {
            RECT selection{row.left + XInLine(window, state, line, low), top,
                           row.left + XInLine(window, state, line, high), top + height};
            FillSolid(dc, selection, SystemColour(kHighlight));
            DrawControlText(dc, state.font, std::u16string_view(shown).substr(low, high - low),
                            RECT{selection.left, top, area.right, top + height},
                            kTextVerticalCentre, SystemColour(kHighlightText));
        }
        if (state.focused && index == caretLine) {
            const LONG x = row.left + XInLine(window, state, line, state.end);
            FillSolid(dc, RECT{x, top, x + 1, top + height}, SystemColour(kWindowText));
        }
    }
    RestoreDC(dc, -1);
}

// ---- Messages -------------------------------------------------------------------------------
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
    state.typing = false;
    ScrollToCaret(window, state);
    Redraw(window->handle);
}

// Whether Enter breaks the line here (see the top of the file).
bool WantsReturn(const WindowRef &window) {
    const DWORD style = StyleOf(window);
    if (!Multiline(style))
        return false;
    if (style & ES_WANTRETURN)
        return true;
    HWND parent = GetParent(window->handle);
    bool inDialog;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        Window *record = Peek(parent);
        inDialog = record && record->dialog;
    }
    return !inDialog || HIWORD(SendMessageW(parent, DM_GETDEFID, 0, 0)) != DC_HASDEFID;
}

// The text before and after a position of the caret is one "\r\n" to step over or delete.
bool BreakBefore(const std::u16string &text, size_t at) {
    return at >= 2 && text[at - 1] == u'\n' && text[at - 2] == u'\r';
}
bool BreakAfter(const std::u16string &text, size_t at) {
    return at + 1 < text.size() && text[at] == u'\r' && text[at + 1] == u'\n';
}

bool Typed(const WindowRef &window, WCHAR character) {
    const DWORD style = StyleOf(window);
    EditState &state = StateOf<EditState>(window);
    if (character == kUndoCharacter)
        return !(style & ES_READONLY) && Undo(window);
    if (style & ES_READONLY)
        return false;
    if (character == 0x08) {
        const std::u16string text = TextOf(window);
        if (Low(state) == High(state) && Low(state) > 0)
            state.start = Low(state) - (BreakBefore(text, Low(state)) ? 2 : 1),
            state.end = High(state);
        return ReplaceSelection(window, u"", Change::Deleting);
    }
    if (character == u'\r' || character == u'\n')
        return WantsReturn(window) && ReplaceSelection(window, u"\r\n", Change::Typing);
    if (character < 0x20)
        return false;
    if ((style & ES_NUMBER) && (character < u'0' || character > u'9')) {
        MessageBeep(0);
        return false;
    }
    return ReplaceSelection(window, std::u16string(1, character), Change::Typing);
}

// The caret's target for a key, or nothing for keys that do not move it.
std::optional<size_t> CaretTarget(const WindowRef &window, EditState &state, WPARAM key,
                                  bool control) {
    const std::u16string text = TextOf(window);
    const std::vector<Line> lines = Layout(window, state);
    const size_t line = LineOf(lines, state.end);
    // Up and down keep the caret's distance from the left as near as the other line allows.
    const auto onLine = [&](size_t other) {
        return PositionInLine(window, state, lines[other],
                              XInLine(window, state, lines[line], state.end));
    };
    const size_t page = VisibleLines(window, state);
    switch (key) {
        case VK_LEFT:
            return state.end - std::min(state.end, BreakBefore(text, state.end) ? size_t{2} : 1);
        case VK_RIGHT:
            return std::min(state.end + (BreakAfter(text, state.end) ? 2 : 1), text.size());
        case VK_HOME:
            return control ? 0 : lines[line].start;
        case VK_END:
            return control ? text.size() : lines[line].end();
        case VK_UP:
            return line > 0 ? onLine(line - 1) : state.end;
        case VK_DOWN:
            return line + 1 < lines.size() ? onLine(line + 1) : state.end;
        case VK_PRIOR:
            state.topLine -= std::min(state.topLine, page);
            return onLine(line - std::min(line, page));
        case VK_NEXT:
            state.topLine = std::min(state.topLine + page, lines.size() - 1);
            return onLine(std::min(line + page, lines.size() - 1));
        default:
            return std::nullopt;
    }
}

void Key(const WindowRef &window, WPARAM key) {
    EditState &state = StateOf<EditState>(window);
    if (std::optional<size_t> to = CaretTarget(window, state, key, GetKeyState(VK_CONTROL) < 0)) {
        MoveCaret(window, *to, GetKeyState(VK_SHIFT) < 0);
        return;
    }
    if (key != VK_DELETE || (StyleOf(window) & ES_READONLY))
        return;
    const std::u16string text = TextOf(window);
    if (Low(state) == High(state) && High(state) < text.size())
        state.start = Low(state), state.end = High(state) + (BreakAfter(text, High(state)) ? 2 : 1);
    ReplaceSelection(window, u"", Change::Deleting);
}

// EM_LINELENGTH of -1 in a multi-line edit: the characters left unselected on the lines the
// selection touches.
LRESULT UnselectedOnSelectedLines(const EditState &state, const std::vector<Line> &lines) {
    const Line &first = lines[LineOf(lines, Low(state))];
    const Line &last = lines[LineOf(lines, High(state))];
    return static_cast<LRESULT>((Low(state) - first.start) +
                                (last.end() - std::min(High(state), last.end())));
}

LRESULT LineMessage(const WindowRef &window, EditState &state, UINT message, WPARAM wParam,
                    LPARAM lParam) {
    const std::vector<Line> lines = Layout(window, state);
    const bool multiline = Multiline(StyleOf(window));
    const INT asked = static_cast<INT>(wParam);
    switch (message) {
        case EM_GETLINECOUNT:
            return static_cast<LRESULT>(lines.size());
        case EM_LINEINDEX: {
            const size_t line = asked == -1 ? LineOf(lines, state.end) : static_cast<size_t>(asked);
            return asked < -1 || line >= lines.size() ? -1
                                                      : static_cast<LRESULT>(lines[line].start);
        }
        case EM_LINEFROMCHAR: {
            const size_t at = asked == -1 ? Low(state) : static_cast<size_t>(std::max(asked, 0));
            return static_cast<LRESULT>(LineOf(lines, at));
        }
        case EM_LINELENGTH:
            if (!multiline)
                return static_cast<LRESULT>(lines[0].length);
            if (asked == -1)
                return UnselectedOnSelectedLines(state, lines);
            return static_cast<LRESULT>(
                lines[LineOf(lines, static_cast<size_t>(std::max(asked, 0)))].length);
        default: {  // EM_GETLINE: the first WORD of the buffer says how many characters fit
            auto *buffer = reinterpret_cast<WCHAR *>(lParam);
            const size_t line = multiline ? static_cast<size_t>(asked) : 0;
            if (!buffer || line >= lines.size())
                return 0;
            const size_t count = std::min<size_t>(lines[line].length, buffer[0]);
            const std::u16string text = TextOf(window);
            std::copy_n(text.data() + lines[line].start, count, buffer);
            return static_cast<LRESULT>(count);
        }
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
            state.topLine = 0;
            state.modified = false;
            state.undo.reset();
            state.typing = false;
            Redraw(handle);
            // A multi-line edit tells no change for WM_SETTEXT, a single-line one does.
            if (!Multiline(StyleOf(window)))
                Changed(handle);
            return TRUE;
        }
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            auto *queued = reinterpret_cast<const MSG *>(lParam);
            if (queued && queued->message == WM_KEYDOWN && queued->wParam == VK_RETURN &&
                WantsReturn(window))
                code |= DLGC_WANTMESSAGE;
            return code;
        }
        case WM_SIZE:
            ScrollToCaret(window, state);
            return 0;
        case WM_CHAR:
            Typed(window, static_cast<WCHAR>(wParam));
            return 0;
        case WM_KEYDOWN:
            Key(window, wParam);
            return 0;
        case WM_LBUTTONDBLCLK:  // a quick second press is a press
        case WM_LBUTTONDOWN: {
            SetFocus(handle);
            const std::vector<Line> lines = Layout(window, state);
            const RECT area = TextArea(handle);
            const LONG y = GET_Y_LPARAM(lParam) - area.top;
            const size_t line =
                Multiline(StyleOf(window))
                    ? std::min(lines.size() - 1,
                               state.topLine +
                                   static_cast<size_t>(std::max<LONG>(y, 0) / LineHeight(state)))
                    : 0;
            const LONG scroll = line == LineOf(lines, state.end) ? state.scroll : 0;
            MoveCaret(window,
                      PositionInLine(window, state, lines[line],
                                     GET_X_LPARAM(lParam) - area.left + scroll),
                      GetKeyState(VK_SHIFT) < 0);
            return 0;
        }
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
            ReplaceSelection(window, text ? std::u16string(text) : std::u16string(),
                             wParam ? Change::Undoable : Change::NotUndoable);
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
        case EM_GETLINECOUNT:
        case EM_LINEINDEX:
        case EM_LINEFROMCHAR:
        case EM_LINELENGTH:
        case EM_GETLINE:
            return LineMessage(window, state, message, wParam, lParam);
        case EM_CANUNDO:
            return state.undo.has_value();
        case EM_UNDO: {
            // A single-line edit answers TRUE whether or not there was anything to undo.
            const bool undone = Undo(window);
            return Multiline(StyleOf(window)) ? undone : TRUE;
        }
        case EM_EMPTYUNDOBUFFER:
            state.undo.reset();
            state.typing = false;
            return 0;
        case EM_SCROLLCARET:
            ScrollToCaret(window, state);
            Redraw(handle);
            return TRUE;
        default:
            return DefWindowProcW(handle, message, wParam, lParam);
    }
}

}  // namespace platform::user
