// The combo box as a drop-down list: a selection field with its button, and a list that drops
// down below it as a topmost pop-up (a list box of the "ComboLBox" class) when the field is
// clicked or F4 or Alt+Down is pressed. The template's height is the height of the field with
// its dropped list; the window itself is only as high as the field. A choice the user makes
// sends CBN_SELCHANGE, CBN_SELENDOK and CBN_CLOSEUP; arrows on the closed field change the
// selection at once, as on Windows.
#include <algorithm>

#include "user/controls/control.h"
#include "user/controls/items.h"

namespace platform::user {
namespace {

constexpr UINT kComboChoose = 0x0166;  // from the dropped list: wParam is the chosen index
constexpr UINT kListOwner = kComboChoose + 1;

struct ComboState : ControlBase {
    ItemList items;
    INT selection = -1;
    LONG droppedHeight = 0;
    LONG itemHeight = 0;
    HWND list = nullptr;
    bool focused = false;
};

LONG FieldHeight(ComboState &state) {
    LONG ascent, height;
    FontAscentAndHeight(state.font, ascent, height);
    if (state.itemHeight <= 0)
        state.itemHeight = height;
    return state.itemHeight + 8;
}

void FitField(const WindowRef &window, ComboState &state) {
    RECT frame;
    GetWindowRect(window->handle, &frame);
    if (frame.bottom - frame.top != FieldHeight(state))
        SetWindowPos(window->handle, nullptr, 0, 0, frame.right - frame.left, FieldHeight(state),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool HasStrings(DWORD style) {
    return !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
}

void Close(const WindowRef &window, ComboState &state, bool chosen) {
    if (!state.list)
        return;
    HWND list = state.list;
    state.list = nullptr;
    DestroyWindow(list);
    Redraw(window->handle);
    Notify(window->handle, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    Notify(window->handle, CBN_CLOSEUP);
}

RECT DroppedRect(const WindowRef &window, ComboState &state) {
    RECT frame;
    GetWindowRect(window->handle, &frame);
    const LONG wanted = std::max<LONG>(state.droppedHeight - FieldHeight(state), 0);
    const LONG content = std::max<LONG>(1, state.items.Count()) * state.itemHeight + 2;
    return RECT{frame.left, frame.bottom, frame.right,
                frame.bottom + std::max<LONG>(std::min(wanted, content), state.itemHeight + 2)};
}

void Drop(const WindowRef &window, ComboState &state) {
    if (state.list)
        return;
    Notify(window->handle, CBN_DROPDOWN);
    const RECT at = DroppedRect(window, state);
    HWND top = GetParent(window->handle);
    while (top && (GetWindowLongPtrW(top, GWL_STYLE) & WS_CHILD))
        top = GetParent(top);
    const bool scrolls = state.items.Count() * state.itemHeight + 2 > at.bottom - at.top;
    HWND list =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, u"ComboLBox", u"",
                        WS_POPUP | WS_BORDER | (scrolls ? WS_VSCROLL : 0), at.left, at.top,
                        at.right - at.left, at.bottom - at.top, top, nullptr, nullptr, nullptr);
    if (!list)
        return;
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    SendMessageW(list, LB_SETITEMHEIGHT, 0, state.itemHeight);
    for (INT i = 0; i < state.items.Count(); ++i)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(state.items[i].text.c_str()));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(state.selection), 0);
    SendMessageW(list, kListOwner, reinterpret_cast<WPARAM>(window->handle), 0);
    state.list = list;
    ShowWindow(list, SW_SHOWNA);
    Redraw(window->handle);
}

// Selects as the user does: CBN_SELCHANGE when the selection changed.
void UserSelect(const WindowRef &window, ComboState &state, INT index) {
    if (!state.items.Valid(index) || index == state.selection)
        return;
    state.selection = index;
    Redraw(window->handle);
    Notify(window->handle, CBN_SELCHANGE);
}

void PaintCombo(const WindowRef &window, HDC dc, const RECT &client) {
    ComboState &state = StateOf<ComboState>(window);
    const bool enabled = IsWindowEnabled(window->handle);
    HBRUSH background = ParentBrush(window->handle, dc, WM_CTLCOLORLISTBOX);
    const COLORREF ink = enabled ? CurrentTextColour(dc) : SystemColour(kGrayText);
    RECT inside = client;
    DrawEdge(dc, &inside, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (enabled)
        FillRect(dc, &inside, background);
    else
        FillSolid(dc, inside, SystemColour(kButtonFace));
    const LONG buttonWidth = GetSystemMetrics(SM_CXVSCROLL);
    RECT button{inside.right - buttonWidth, inside.top, inside.right, inside.bottom};
    DrawScrollBar(dc, RECT{button.left, button.top - buttonWidth * 2, button.right, button.bottom},
                  true, SCROLLINFO{}, enabled);
    // The lower arrow of a scroll bar drawn that way is the drop button; the rest is cut off.
    FillSolid(dc, RECT{button.left, inside.top, button.right, button.bottom - buttonWidth},
              SystemColour(kButtonFace));
    RECT field{inside.left + 1, inside.top + 1, button.left - 1, inside.bottom - 1};
    const bool highlight = state.focused && !state.list;
    if (highlight)
        FillSolid(dc, field, SystemColour(kHighlight));
    if (state.items.Valid(state.selection)) {
        RECT text = field;
        text.left += 2;
        DrawControlText(dc, state.font, state.items[state.selection].text, text,
                        kTextVerticalCentre, highlight ? SystemColour(kHighlightText) : ink);
    }
    if (highlight)
        DrawFocusRect(dc, &field);
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    LRESULT result = 0;
    if (message != WM_SETFONT && HandleCommon<ComboState>(window, message, wParam, lParam, result,
                                                          [&](HDC dc, const RECT &client) {
                                                              PaintCombo(window, dc, client);
                                                          }))
        return result;
    ComboState &state = StateOf<ComboState>(window);
    const DWORD style = StyleOf(window);
    switch (message) {
        case WM_CREATE: {
            RECT frame;
            GetWindowRect(handle, &frame);
            state.droppedHeight = frame.bottom - frame.top;
            FitField(window, state);
            return 0;
        }
        case WM_SETFONT:
            state.font = reinterpret_cast<HFONT>(wParam);
            state.itemHeight = 0;
            FitField(window, state);
            if (LOWORD(lParam))
                Redraw(handle);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (state.list ? DLGC_WANTMESSAGE : 0);
        case WM_LBUTTONDOWN:
            SetFocus(handle);
            if (state.list)
                Close(window, state, false);
            else
                Drop(window, state);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_F4) {
                state.list ? Close(window, state, false) : Drop(window, state);
            } else if (state.list) {
                if (wParam == VK_ESCAPE)
                    Close(window, state, false);
                else
                    SendMessageW(state.list, WM_KEYDOWN, wParam, lParam);
            } else if (wParam == VK_DOWN || wParam == VK_RIGHT) {
                UserSelect(window, state, state.selection + 1);
            } else if (wParam == VK_UP || wParam == VK_LEFT) {
                UserSelect(window, state, std::max(0, state.selection - 1));
            } else if (wParam == VK_HOME) {
                UserSelect(window, state, 0);
            } else if (wParam == VK_END) {
                UserSelect(window, state, state.items.Count() - 1);
            }
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_DOWN || wParam == VK_UP) {
                state.list ? Close(window, state, false) : Drop(window, state);
                return 0;
            }
            return DefWindowProcW(handle, message, wParam, lParam);
        case WM_CHAR: {
            const char16_t letter[2] = {static_cast<char16_t>(wParam), 0};
            if (HasStrings(style))
                UserSelect(window, state, state.items.Find(state.selection, letter, false));
            return 0;
        }
        case kComboChoose: {
            const INT chosen = static_cast<INT>(wParam);
            Close(window, state, state.items.Valid(chosen));
            UserSelect(window, state, chosen);
            return 0;
        }
        case WM_SETFOCUS:
            state.focused = true;
            Redraw(handle);
            Notify(handle, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            state.focused = false;
            Close(window, state, false);
            Redraw(handle);
            Notify(handle, CBN_KILLFOCUS);
            return 0;
        case WM_DESTROY:
            if (state.list) {
                DestroyWindow(state.list);
                state.list = nullptr;
            }
            return 0;
        case WM_GETTEXT:
            if (!wParam || !lParam)
                return 0;
            if (!state.items.Valid(state.selection)) {
                reinterpret_cast<WCHAR *>(lParam)[0] = 0;
                return 0;
            } else {
                const std::u16string &text = state.items[state.selection].text;
                const size_t count = std::min<size_t>(text.size(), wParam - 1);
                std::copy_n(text.data(), count, reinterpret_cast<WCHAR *>(lParam));
                reinterpret_cast<WCHAR *>(lParam)[count] = 0;
                return static_cast<LRESULT>(count);
            }
        case WM_GETTEXTLENGTH:
            return state.items.Valid(state.selection)
                       ? static_cast<LRESULT>(state.items[state.selection].text.size())
                       : 0;
        case CB_ADDSTRING:
        case CB_INSERTSTRING: {
            std::u16string text;
            ULONG_PTR data = 0;
            if (HasStrings(style))
                text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
            else
                data = static_cast<ULONG_PTR>(lParam);
            const INT index =
                message == CB_ADDSTRING
                    ? state.items.Add(std::move(text), data,
                                      (style & CBS_SORT) && HasStrings(style))
                    : state.items.Insert(static_cast<INT>(wParam), std::move(text), data);
            if (index < 0)
                return message == CB_ADDSTRING ? CB_ERRSPACE : CB_ERR;
            if (state.selection >= index)
                ++state.selection;
            return index;
        }
        case CB_DELETESTRING: {
            const INT index = static_cast<INT>(wParam);
            if (!state.items.Remove(index))
                return CB_ERR;
            if (state.selection == index)
                state.selection = -1;
            else if (state.selection > index)
                --state.selection;
            Redraw(handle);
            return state.items.Count();
        }
        case CB_RESETCONTENT:
            state.items.Clear();
            state.selection = -1;
            Redraw(handle);
            return CB_OKAY;
        case CB_GETCOUNT:
            return state.items.Count();
        case CB_SETCURSEL: {
            const INT index = static_cast<INT>(wParam);
            if (!state.items.Valid(index)) {
                state.selection = -1;  // -1, or an index out of range, clears the field
                Redraw(handle);
                return CB_ERR;
            }
            state.selection = index;
            Redraw(handle);
            return index;
        }
        case CB_GETCURSEL:
            return state.selection;
        case CB_GETLBTEXT:
        case CB_GETLBTEXTLEN: {
            const INT index = static_cast<INT>(wParam);
            if (!state.items.Valid(index))
                return CB_ERR;
            return message == CB_GETLBTEXT ? CopyItemText(state.items[index], lParam)
                                           : static_cast<LRESULT>(state.items[index].text.size());
        }
        case CB_GETITEMDATA: {
            const INT index = static_cast<INT>(wParam);
            return state.items.Valid(index) ? static_cast<LRESULT>(state.items[index].data)
                                            : CB_ERR;
        }
        case CB_SETITEMDATA: {
            const INT index = static_cast<INT>(wParam);
            if (!state.items.Valid(index))
                return CB_ERR;
            state.items[index].data = static_cast<ULONG_PTR>(lParam);
            return CB_OKAY;
        }
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
        case CB_SELECTSTRING: {
            if (!lParam)
                return CB_ERR;
            const INT found =
                state.items.Find(static_cast<INT>(wParam), reinterpret_cast<LPCWSTR>(lParam),
                                 message == CB_FINDSTRINGEXACT);
            if (found < 0)
                return CB_ERR;
            if (message == CB_SELECTSTRING) {
                state.selection = found;
                Redraw(handle);
            }
            return found;
        }
        case CB_SHOWDROPDOWN:
            wParam ? Drop(window, state) : Close(window, state, false);
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return state.list != nullptr;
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
            return 0;
        case CB_GETITEMHEIGHT:
            FieldHeight(state);
            return state.itemHeight;
        default:
            return DefWindowProcW(handle, message, wParam, lParam);
    }
}

}  // namespace platform::user
