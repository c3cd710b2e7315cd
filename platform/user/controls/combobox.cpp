// The combo box in its three kinds: the drop-down list (CBS_DROPDOWNLIST: a selection field
// with its button), the drop-down combo (CBS_DROPDOWN: an edit field with the button) and the
// simple combo (CBS_SIMPLE: an edit field above a list that is always shown). A drop-down list
// appears below the field as a topmost pop-up (a list box of the "ComboLBox" class) when the
// field or its button is clicked or F4 or Alt+Down is pressed. The template's height is the
// height of the field with its dropped list; the window of a drop-down kind is only as high as
// the field, a simple one keeps its height for its list.
//
// A choice the user makes sends CBN_SELCHANGE, CBN_SELENDOK and CBN_CLOSEUP; arrows on a closed
// field change the selection at once, as on Windows. In the edit field of the editable kinds the
// user's typing sends CBN_EDITUPDATE and CBN_EDITCHANGE and selects the item it matches: while a
// list is shown (always, in a simple combo) the first item that begins with the typed text is
// selected, as the list follows the typing; with the list closed only an item whose whole text
// was typed, so CB_GETCURSEL never names an item that the field does not show.
#include <algorithm>

#include "user/controls/control.h"
#include "user/controls/items.h"

namespace platform::user {
namespace {

// The control ids Windows gives a combo box's edit field and its list.
constexpr INT kEditId = 1001;
constexpr INT kListId = 1000;

enum class ComboKind { Simple, DropDown, DropDownList };

ComboKind KindOf(DWORD style) {
    switch (style & CBS_DROPDOWNLIST) {
        case CBS_DROPDOWNLIST:
            return ComboKind::DropDownList;
        case CBS_DROPDOWN:
            return ComboKind::DropDown;
        default:
            return ComboKind::Simple;
    }
}

struct ComboState : ControlBase {
    ItemStore store;
    LONG droppedHeight = 0;
    LONG itemHeight = 0;
    HWND dropped = nullptr;  // the dropped list of a drop-down kind
    HWND shown = nullptr;    // the list of a simple combo, always shown
    HWND edit = nullptr;     // the edit field of the editable kinds
    bool focused = false;
    // The combo box puts text into its own edit field: not the user's typing, so no CBN_EDIT*.
    int quiet = 0;
};

LONG FieldHeight(ComboState &state) {
    LONG ascent, height;
    FontAscentAndHeight(state.font, ascent, height);
    if (state.itemHeight <= 0)
        state.itemHeight = height;
    return state.itemHeight + 8;
}

bool HasStrings(DWORD style) {
    return !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
}

LONG ButtonWidth() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

// Places the edit field inside the field's sunken edge (left of the button of a drop-down) and
// the list of a simple combo below the field.
void Layout(const WindowRef &window, ComboState &state) {
    RECT client;
    GetClientRect(window->handle, &client);
    const LONG field = FieldHeight(state);
    const bool simple = KindOf(StyleOf(window)) == ComboKind::Simple;
    if (state.edit) {
        const LONG right = client.right - 3 - (simple ? 0 : ButtonWidth());
        MoveWindow(state.edit, 3, 3, std::max<LONG>(right - 3, 1), std::max<LONG>(field - 6, 1),
                   TRUE);
    }
    if (state.shown)
        MoveWindow(state.shown, 0, field, client.right, std::max<LONG>(client.bottom - field, 0),
                   TRUE);
}

void FitField(const WindowRef &window, ComboState &state) {
    if (KindOf(StyleOf(window)) != ComboKind::Simple) {
        RECT frame;
        GetWindowRect(window->handle, &frame);
        if (frame.bottom - frame.top != FieldHeight(state))
            SetWindowPos(window->handle, nullptr, 0, 0, frame.right - frame.left,
                         FieldHeight(state), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Layout(window, state);
}

std::u16string EditText(const ComboState &state) {
    const INT length = GetWindowTextLengthW(state.edit);
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(state.edit, text.data(), length + 1)));
    return text;
}

// Puts a text into the edit field, all of it selected, without telling it as typing.
void PutEditText(ComboState &state, const std::u16string &text) {
    if (!state.edit)
        return;
    ++state.quiet;
    SetWindowTextW(state.edit, text.c_str());
    SendMessageW(state.edit, EM_SETSEL, 0, -1);
    --state.quiet;
}

// Shows the selection in every list that is up.
void ShowSelectionInLists(ComboState &state) {
    for (HWND list : {state.dropped, state.shown})
        if (list)
            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(state.store.selection), 0);
}

// The selection changes; the edit field shows the item's text (nothing for none).
void Select(const WindowRef &window, ComboState &state, INT index) {
    state.store.selection = state.store.items.Valid(index) ? index : -1;
    PutEditText(state, state.store.items.Valid(index) ? state.store.items[index].text : u"");
    ShowSelectionInLists(state);
    Redraw(window->handle);
}

// Selects as the user does: CBN_SELCHANGE when the selection changed.
void UserSelect(const WindowRef &window, ComboState &state, INT index) {
    if (!state.store.items.Valid(index))
        return;
    const bool changed = index != state.store.selection;
    Select(window, state, index);
    if (changed)
        Notify(window->handle, CBN_SELCHANGE);
}

// Copies the items into a list of this combo box.
void FillList(const WindowRef &window, ComboState &state, HWND list) {
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    SendMessageW(list, LB_SETITEMHEIGHT, 0, state.itemHeight);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (INT i = 0; i < state.store.items.Count(); ++i)
        SendMessageW(list, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(state.store.items[i].text.c_str()));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(state.store.selection), 0);
    SendMessageW(list, kComboListOwner, reinterpret_cast<WPARAM>(window->handle), 0);
}

// The user changed the edit field's text: the item it matches becomes the selection.
void EditTyped(ComboState &state) {
    const std::u16string text = EditText(state);
    const bool listUp = state.dropped || state.shown;
    state.store.selection = text.empty() ? -1 : state.store.items.Find(-1, text, !listUp);
    ShowSelectionInLists(state);
}

void Close(const WindowRef &window, ComboState &state, bool chosen) {
    if (!state.dropped)
        return;
    HWND list = state.dropped;
    state.dropped = nullptr;
    DestroyWindow(list);
    if (state.edit && !chosen)
        EditTyped(state);  // back to the item the text names whole, if any
    Redraw(window->handle);
    Notify(window->handle, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    Notify(window->handle, CBN_CLOSEUP);
}

RECT DroppedRect(const WindowRef &window, ComboState &state) {
    RECT frame;
    GetWindowRect(window->handle, &frame);
    const LONG wanted = std::max<LONG>(state.droppedHeight - FieldHeight(state), 0);
    const LONG content = std::max<LONG>(1, state.store.items.Count()) * state.itemHeight + 2;
    return RECT{frame.left, frame.bottom, frame.right,
                frame.bottom + std::max<LONG>(std::min(wanted, content), state.itemHeight + 2)};
}

void Drop(const WindowRef &window, ComboState &state) {
    if (state.dropped || KindOf(StyleOf(window)) == ComboKind::Simple)
        return;
    Notify(window->handle, CBN_DROPDOWN);
    const RECT at = DroppedRect(window, state);
    HWND top = GetParent(window->handle);
    while (top && (GetWindowLongPtrW(top, GWL_STYLE) & WS_CHILD))
        top = GetParent(top);
    const bool scrolls = state.store.items.Count() * state.itemHeight + 2 > at.bottom - at.top;
    HWND list =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, u"ComboLBox", u"",
                        WS_POPUP | WS_BORDER | (scrolls ? WS_VSCROLL : 0), at.left, at.top,
                        at.right - at.left, at.bottom - at.top, top, nullptr, nullptr, nullptr);
    if (!list)
        return;
    state.dropped = list;
    if (state.edit)
        EditTyped(state);  // the list opens at the item the typed text begins
    FillList(window, state, list);
    ShowWindow(list, SW_SHOWNA);
    Redraw(window->handle);
}

void ToggleDrop(const WindowRef &window, ComboState &state) {
    state.dropped ? Close(window, state, false) : Drop(window, state);
}

// The arrows, Page keys, F4 and Enter/Escape as a combo box takes them, from its field or from
// its edit field; false for keys it leaves to the field.
bool ComboKey(const WindowRef &window, ComboState &state, WPARAM key, LPARAM flags) {
    if (key == VK_F4) {
        ToggleDrop(window, state);
        return true;
    }
    if (state.dropped) {
        if (key == VK_ESCAPE)
            Close(window, state, false);
        else if (key == VK_RETURN || key == VK_UP || key == VK_DOWN || key == VK_PRIOR ||
                 key == VK_NEXT)
            SendMessageW(state.dropped, WM_KEYDOWN, key, flags);
        else
            return false;
        return true;
    }
    const INT count = state.store.items.Count();
    const INT current = state.store.selection;
    switch (key) {
        case VK_DOWN:
            UserSelect(window, state, current + 1);
            return true;
        case VK_UP:
            UserSelect(window, state, std::max(0, current - 1));
            return true;
        case VK_NEXT:
            UserSelect(window, state, std::min(count - 1, std::max(current, 0) + 8));
            return true;
        case VK_PRIOR:
            UserSelect(window, state, std::max(0, current - 8));
            return true;
        default:
            return false;
    }
}

// The edit field of an editable combo box: an edit control whose arrows, F4 and Alt+arrows
// work the combo box, and whose focus is the combo box's focus.
LRESULT CALLBACK ComboEditProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND combo = GetParent(handle);
    WindowRef comboWindow = Find(combo);
    if (!comboWindow)
        return EditProc(handle, message, wParam, lParam);
    ComboState &state = StateOf<ComboState>(comboWindow);
    switch (message) {
        case WM_KEYDOWN:
            if (ComboKey(comboWindow, state, wParam, lParam))
                return 0;
            break;
        case WM_SYSKEYDOWN:
            if (wParam == VK_DOWN || wParam == VK_UP) {
                ToggleDrop(comboWindow, state);
                return 0;
            }
            break;
        case WM_GETDLGCODE:
            // While the list is down, Enter and Escape choose or close it, not the dialog.
            return EditProc(handle, message, wParam, lParam) |
                   (state.dropped ? DLGC_WANTMESSAGE : 0);
        case WM_SETFOCUS: {
            const LRESULT result = EditProc(handle, message, wParam, lParam);
            SendMessageW(handle, EM_SETSEL, 0, -1);
            if (!state.focused) {
                state.focused = true;
                Notify(combo, CBN_SETFOCUS);
            }
            return result;
        }
        case WM_KILLFOCUS: {
            const LRESULT result = EditProc(handle, message, wParam, lParam);
            HWND next = reinterpret_cast<HWND>(wParam);
            if (next != combo && state.focused) {
                state.focused = false;
                Close(comboWindow, state, false);
                Notify(combo, CBN_KILLFOCUS);
            }
            return result;
        }
        default:
            break;
    }
    return EditProc(handle, message, wParam, lParam);
}

void MakeChildren(const WindowRef &window, ComboState &state) {
    const DWORD style = StyleOf(window);
    const ComboKind kind = KindOf(style);
    if (kind != ComboKind::DropDownList) {
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (style & CBS_UPPERCASE)
            editStyle |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE)
            editStyle |= ES_LOWERCASE;
        state.edit = CreateWindowExW(0, u"Edit", u"", editStyle, 0, 0, 1, 1, window->handle,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                                     nullptr, nullptr);
        SetWindowLongPtrW(state.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc));
    }
    if (kind == ComboKind::Simple) {
        state.shown = CreateWindowExW(
            0, u"ComboLBox", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 0, 0, 1, 1,
            window->handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), nullptr,
            nullptr);
        FillList(window, state, state.shown);
    }
}

void PaintCombo(const WindowRef &window, HDC dc, const RECT &client) {
    ComboState &state = StateOf<ComboState>(window);
    const bool enabled = IsWindowEnabled(window->handle);
    const ComboKind kind = KindOf(StyleOf(window));
    HBRUSH background = ParentBrush(window->handle, dc, WM_CTLCOLORLISTBOX);
    const COLORREF ink = enabled ? CurrentTextColour(dc) : SystemColour(kGrayText);
    RECT inside = client;
    if (kind == ComboKind::Simple)
        inside.bottom = std::min(inside.bottom, FieldHeight(state));
    DrawEdge(dc, &inside, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (enabled)
        FillRect(dc, &inside, background);
    else
        FillSolid(dc, inside, SystemColour(kButtonFace));
    if (kind == ComboKind::Simple)
        return;
    const LONG buttonWidth = ButtonWidth();
    RECT button{inside.right - buttonWidth, inside.top, inside.right, inside.bottom};
    DrawScrollBar(dc, RECT{button.left, button.top - buttonWidth * 2, button.right, button.bottom},
                  true, SCROLLINFO{}, enabled);
    // The lower arrow of a scroll bar drawn that way is the drop button; the rest is cut off.
    FillSolid(dc, RECT{button.left, inside.top, button.right, button.bottom - buttonWidth},
              SystemColour(kButtonFace));
    if (kind == ComboKind::DropDown)
        return;  // the edit field shows the text
    RECT field{inside.left + 1, inside.top + 1, button.left - 1, inside.bottom - 1};
    const bool highlight = state.focused && !state.dropped;
    if (highlight)
        FillSolid(dc, field, SystemColour(kHighlight));
    if (state.store.items.Valid(state.store.selection)) {
        RECT text = field;
        text.left += 2;
        DrawControlText(dc, state.font, state.store.items[state.store.selection].text, text,
                        kTextVerticalCentre, highlight ? SystemColour(kHighlightText) : ink);
    }
    if (highlight)
        DrawFocusRect(dc, &field);
}

// The item messages: the store answers; lists that are up and the edit field follow it.
LRESULT HandleItemMessage(const WindowRef &window, ComboState &state, ItemRequest request,
                          WPARAM wParam, LPARAM lParam) {
    const DWORD style = StyleOf(window);
    bool changed = false;
    const LRESULT result = state.store.Handle(
        request, wParam, lParam,
        ItemRules{HasStrings(style), (style & CBS_SORT) && HasStrings(style)}, changed);
    if (request == ItemRequest::FindToSelect && result >= 0)
        Select(window, state, static_cast<INT>(result));
    if (request == ItemRequest::Reset)
        PutEditText(state, u"");
    if (changed) {
        for (HWND list : {state.dropped, state.shown})
            if (list)
                FillList(window, state, list);
        Redraw(window->handle);
    }
    return result;
}

// The edit messages of a combo box go to its edit field; a drop-down list has none.
LRESULT EditMessage(ComboState &state, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!state.edit)
        return CB_ERR;
    switch (message) {
        case CB_LIMITTEXT:
            SendMessageW(state.edit, EM_LIMITTEXT, wParam, 0);
            return TRUE;
        case CB_GETEDITSEL:
            return SendMessageW(state.edit, EM_GETSEL, wParam, lParam);
        default:  // CB_SETEDITSEL: the start in the low word, the end in the high; -1 as Windows
            SendMessageW(state.edit, EM_SETSEL,
                         static_cast<WPARAM>(static_cast<INT>(static_cast<SHORT>(LOWORD(lParam)))),
                         static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lParam))));
            return TRUE;
    }
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    LRESULT result = 0;
    if (message != WM_SETFONT && message != WM_ENABLE &&
        HandleCommon<ComboState>(
            window, message, wParam, lParam, result,
            [&](HDC dc, const RECT &client) { PaintCombo(window, dc, client); }))
        return result;
    ComboState &state = StateOf<ComboState>(window);
    const DWORD style = StyleOf(window);
    if (std::optional<ItemRequest> request = ItemRequestOf(message, ItemControl::Combo))
        return HandleItemMessage(window, state, *request, wParam, lParam);
    switch (message) {
        case WM_CREATE: {
            RECT frame;
            GetWindowRect(handle, &frame);
            state.droppedHeight = frame.bottom - frame.top;
            MakeChildren(window, state);
            FitField(window, state);
            return 0;
        }
        case WM_SETFONT:
            state.font = reinterpret_cast<HFONT>(wParam);
            state.itemHeight = 0;
            for (HWND child : {state.edit, state.shown})
                if (child)
                    SendMessageW(child, WM_SETFONT, wParam, lParam);
            FitField(window, state);
            if (state.shown)
                SendMessageW(state.shown, LB_SETITEMHEIGHT, 0, state.itemHeight);
            if (LOWORD(lParam))
                Redraw(handle);
            return 0;
        case WM_SIZE:
            Layout(window, state);
            return 0;
        case WM_ENABLE:
            for (HWND child : {state.edit, state.shown})
                if (child)
                    EnableWindow(child, static_cast<BOOL>(wParam));
            Redraw(handle);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (state.dropped ? DLGC_WANTMESSAGE : 0);
        case WM_LBUTTONDBLCLK:  // a quick second press is a press
        case WM_LBUTTONDOWN: {
            SetFocus(handle);
            RECT client;
            GetClientRect(handle, &client);
            // An editable drop-down drops from its button; the field is its edit's own.
            const bool onButton = GET_X_LPARAM(lParam) >= client.right - 2 - ButtonWidth();
            if (KindOf(style) == ComboKind::DropDownList || onButton)
                ToggleDrop(window, state);
            return 0;
        }
        case WM_KEYDOWN:
            if (!ComboKey(window, state, wParam, lParam)) {
                if (wParam == VK_HOME)
                    UserSelect(window, state, 0);
                else if (wParam == VK_END)
                    UserSelect(window, state, state.store.items.Count() - 1);
                else if (wParam == VK_RIGHT)
                    UserSelect(window, state, state.store.selection + 1);
                else if (wParam == VK_LEFT)
                    UserSelect(window, state, std::max(0, state.store.selection - 1));
            }
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_DOWN || wParam == VK_UP) {
                ToggleDrop(window, state);
                return 0;
            }
            return DefWindowProcW(handle, message, wParam, lParam);
        case WM_CHAR: {
            // A drop-down list jumps to the next item that begins with the letter typed.
            const char16_t letter[2] = {static_cast<char16_t>(wParam), 0};
            if (HasStrings(style))
                UserSelect(window, state,
                           state.store.items.Find(state.store.selection, letter, false));
            return 0;
        }
        case WM_COMMAND:
            // The edit field tells its changes; the combo box tells them as CBN_EDIT*.
            if (reinterpret_cast<HWND>(lParam) == state.edit && state.edit && !state.quiet) {
                if (HIWORD(wParam) == EN_UPDATE) {
                    Notify(handle, CBN_EDITUPDATE);
                } else if (HIWORD(wParam) == EN_CHANGE) {
                    EditTyped(state);
                    Notify(handle, CBN_EDITCHANGE);
                }
            }
            return 0;
        case kComboChoose: {
            const INT chosen = static_cast<INT>(wParam);
            Close(window, state, state.store.items.Valid(chosen));
            if (state.store.items.Valid(chosen)) {
                const bool changed = chosen != state.store.selection;
                Select(window, state, chosen);
                if (changed)
                    Notify(handle, CBN_SELCHANGE);
            }
            return 0;
        }
        case WM_SETFOCUS:
            if (state.edit) {
                SetFocus(state.edit);  // the edit field tells CBN_SETFOCUS
                return 0;
            }
            state.focused = true;
            Redraw(handle);
            Notify(handle, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (state.edit)
                return 0;  // the focus went to the edit field, or the edit field tells it
            state.focused = false;
            Close(window, state, false);
            Redraw(handle);
            Notify(handle, CBN_KILLFOCUS);
            return 0;
        case WM_DESTROY:
            if (state.dropped) {
                DestroyWindow(state.dropped);
                state.dropped = nullptr;
            }
            return 0;
        case WM_SETTEXT: {
            // The item whose whole text it is becomes the selection; a drop-down list refuses a
            // text that is none of its items.
            auto *text = reinterpret_cast<LPCWSTR>(lParam);
            const INT found = text && *text ? state.store.items.Find(-1, text, true) : -1;
            if (!state.edit) {
                if (found < 0)
                    return CB_ERR;
                Select(window, state, found);
                return TRUE;
            }
            ++state.quiet;
            SetWindowTextW(state.edit, text);
            --state.quiet;
            state.store.selection = found;
            ShowSelectionInLists(state);
            return TRUE;
        }
        case WM_GETTEXT:
            if (state.edit)
                return SendMessageW(state.edit, WM_GETTEXT, wParam, lParam);
            if (!wParam || !lParam)
                return 0;
            if (!state.store.items.Valid(state.store.selection)) {
                reinterpret_cast<WCHAR *>(lParam)[0] = 0;
                return 0;
            } else {
                const std::u16string &text = state.store.items[state.store.selection].text;
                const size_t count = std::min<size_t>(text.size(), wParam - 1);
                std::copy_n(text.data(), count, reinterpret_cast<WCHAR *>(lParam));
                reinterpret_cast<WCHAR *>(lParam)[count] = 0;
                return static_cast<LRESULT>(count);
            }
        case WM_GETTEXTLENGTH:
            if (state.edit)
                return SendMessageW(state.edit, WM_GETTEXTLENGTH, 0, 0);
            return state.store.items.Valid(state.store.selection)
                       ? static_cast<LRESULT>(state.store.items[state.store.selection].text.size())
                       : 0;
        case CB_LIMITTEXT:
        case CB_GETEDITSEL:
        case CB_SETEDITSEL:
            return EditMessage(state, message, wParam, lParam);
        case CB_SETCURSEL: {
            // -1, or an index out of range, clears the field.
            const INT index = static_cast<INT>(wParam);
            Select(window, state, index);
            return state.store.items.Valid(index) ? index : CB_ERR;
        }
        case CB_GETCURSEL:
            return state.store.selection;
        case CB_SHOWDROPDOWN:
            wParam ? Drop(window, state) : Close(window, state, false);
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return state.dropped != nullptr;
        case CB_GETDROPPEDCONTROLRECT:
            if (lParam) {
                RECT frame;
                GetWindowRect(handle, &frame);
                frame.bottom = frame.top + state.droppedHeight;
                *reinterpret_cast<RECT *>(lParam) = frame;
            }
            return TRUE;
        case CB_SETITEMHEIGHT:
            if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
                return CB_ERR;
            state.itemHeight = LOWORD(lParam);
            FitField(window, state);
            if (state.shown)
                SendMessageW(state.shown, LB_SETITEMHEIGHT, 0, state.itemHeight);
            return 0;
        case CB_GETITEMHEIGHT:
            FieldHeight(state);
            return state.itemHeight;
        default:
            return DefWindowProcW(handle, message, wParam, lParam);
    }
}

}  // namespace platform::user
