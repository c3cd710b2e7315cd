// The list box: items with texts and data, one or many selected, sorted or in the order
// added; owner-drawn items of a fixed height (measured once with WM_MEASUREITEM, drawn with
// WM_DRAWITEM), several columns, and LBN_SELCHANGE for the selections a user makes. The list of
// a drop-down combo box is a list box too: a choice there goes back to its combo box.
#include <algorithm>

#include "user/controls/control.h"
#include "user/controls/items.h"

namespace platform::user {
namespace {

struct ListState : ControlBase {
    ItemList items;
    INT selection = -1;  // single-selection lists
    INT top = 0;
    INT caret = 0;
    LONG itemHeight = 0;
    LONG columnWidth = 0;
    bool focused = false;
    HWND combo = nullptr;  // the combo box this list drops down for
};

bool OwnerDrawn(DWORD style) {
    return style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
}
bool HasStrings(DWORD style) {
    return !OwnerDrawn(style) || (style & LBS_HASSTRINGS);
}
bool Multiple(DWORD style) {
    return style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
}

LONG FontHeight(HFONT font) {
    LONG ascent, height;
    FontAscentAndHeight(font, ascent, height);
    return height;
}

LONG ItemHeight(ListState &state) {
    if (state.itemHeight <= 0)
        state.itemHeight = FontHeight(state.font);
    return std::max<LONG>(state.itemHeight, 1);
}

INT RowsPerColumn(const WindowRef &window, ListState &state) {
    RECT client;
    GetClientRect(window->handle, &client);
    return std::max<INT>(1, client.bottom / ItemHeight(state));
}

LONG ColumnWidth(ListState &state) {
    if (state.columnWidth <= 0) {
        LONG width, height;
        FontBaseUnits(state.font, width, height);
        state.columnWidth = width * 16;
    }
    return state.columnWidth;
}

// The rectangle of an item in client coordinates (whether visible or not).
RECT ItemRect(const WindowRef &window, ListState &state, INT index) {
    RECT client;
    GetClientRect(window->handle, &client);
    const LONG height = ItemHeight(state);
    const INT offset = index - state.top;
    if (StyleOf(window) & LBS_MULTICOLUMN) {
        const INT rows = RowsPerColumn(window, state);
        const INT column = offset >= 0 ? offset / rows : -1 - (-offset - 1) / rows;
        const INT row = offset - column * rows;
        const LONG left = column * ColumnWidth(state);
        return RECT{left, row * height, left + ColumnWidth(state), (row + 1) * height};
    }
    return RECT{0, offset * height, client.right, (offset + 1) * height};
}

INT ItemFromPoint(const WindowRef &window, ListState &state, POINT point, bool &outside) {
    RECT client;
    GetClientRect(window->handle, &client);
    outside = !PtInRect(&client, point);
    const LONG height = ItemHeight(state);
    INT index;
    if (StyleOf(window) & LBS_MULTICOLUMN) {
        const INT rows = RowsPerColumn(window, state);
        index = state.top +
                static_cast<INT>(std::max<LONG>(point.x, 0) / ColumnWidth(state)) * rows +
                std::min<INT>(rows - 1, static_cast<INT>(std::max<LONG>(point.y, 0) / height));
    } else {
        index = state.top + static_cast<INT>(std::max<LONG>(point.y, 0) / height);
    }
    if (index >= state.items.Count()) {
        outside = true;
        index = std::max(0, state.items.Count() - 1);
    }
    return index;
}

void UpdateScrollBar(const WindowRef &window, ListState &state) {
    if (!(StyleOf(window) & WS_VSCROLL))
        return;
    const INT rows = RowsPerColumn(window, state);
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    window->frameBars[SB_VERT] = SCROLLINFO{
        sizeof(SCROLLINFO),      SIF_ALL,   0,        std::max(0, state.items.Count() - 1),
        static_cast<UINT>(rows), state.top, state.top};
}

// Scrolls so the item is visible.
void Reveal(const WindowRef &window, ListState &state, INT index) {
    if (index < 0)
        return;
    INT visible = RowsPerColumn(window, state);
    if (StyleOf(window) & LBS_MULTICOLUMN) {
        RECT client;
        GetClientRect(window->handle, &client);
        visible *= std::max<INT>(1, client.right / ColumnWidth(state));
    }
    if (index < state.top)
        state.top = index;
    else if (index >= state.top + visible)
        state.top = index - visible + 1;
    UpdateScrollBar(window, state);
}

INT Current(const WindowRef &window, const ListState &state) {
    return Multiple(StyleOf(window)) ? state.caret : state.selection;
}

void PaintItem(const WindowRef &window, ListState &state, HDC dc, INT index, const RECT &rect,
               COLORREF ink) {
    const DWORD style = StyleOf(window);
    const Item &item = state.items[index];
    const bool selected = Multiple(style) ? item.selected : index == state.selection;
    const bool focus = state.focused && index == Current(window, state);
    if (OwnerDrawn(style)) {
        UINT itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0);
        if (!IsWindowEnabled(window->handle))
            itemState |= ODS_DISABLED;
        DRAWITEMSTRUCT draw{ODT_LISTBOX,
                            static_cast<UINT>(GetDlgCtrlID(window->handle)),
                            static_cast<UINT>(index),
                            ODA_DRAWENTIRE,
                            itemState,
                            window->handle,
                            dc,
                            rect,
                            item.data};
        SaveDC(dc);
        IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
        SendMessageW(GetParent(window->handle), WM_DRAWITEM, draw.CtlID,
                     reinterpret_cast<LPARAM>(&draw));
        RestoreDC(dc, -1);
        return;
    }
    if (selected)
        FillSolid(dc, rect, SystemColour(kHighlight));
    RECT text = rect;
    text.left += 2;
    DrawControlText(dc, state.font, item.text, text, kTextVerticalCentre,
                    selected ? SystemColour(kHighlightText) : ink);
    if (focus)
        DrawFocusRect(dc, &rect);
}

void PaintList(const WindowRef &window, HDC dc, const RECT &client) {
    ListState &state = StateOf<ListState>(window);
    HBRUSH background = ParentBrush(window->handle, dc, WM_CTLCOLORLISTBOX);
    const COLORREF ink =
        IsWindowEnabled(window->handle) ? CurrentTextColour(dc) : SystemColour(kGrayText);
    FillRect(dc, &client, background);
    for (INT index = std::max(0, state.top); index < state.items.Count(); ++index) {
        const RECT rect = ItemRect(window, state, index);
        if (rect.left >= client.right ||
            (rect.top >= client.bottom && !(StyleOf(window) & LBS_MULTICOLUMN)))
            break;
        RECT visible;
        if (IntersectRect(&visible, &rect, &client))
            PaintItem(window, state, dc, index, rect, ink);
    }
}

// Selects an item as the user does; true when the selection changed.
bool Choose(const WindowRef &window, ListState &state, INT index, bool toggle) {
    if (!state.items.Valid(index))
        return false;
    const DWORD style = StyleOf(window);
    bool changed;
    if (Multiple(style)) {
        Item &item = state.items[index];
        changed = toggle || !item.selected;
        item.selected = toggle ? !item.selected : true;
        state.caret = index;
    } else {
        changed = state.selection != index;
        state.selection = index;
        state.caret = index;
    }
    Reveal(window, state, index);
    Redraw(window->handle);
    return changed;
}

void SelectionChangedByUser(const WindowRef &window) {
    if (StyleOf(window) & LBS_NOTIFY)
        Notify(window->handle, LBN_SELCHANGE);
}

// A choice in the list of a combo box: the combo box takes it and closes the list.
constexpr UINT kComboChoose = 0x0166;

void Key(const WindowRef &window, ListState &state, WPARAM key) {
    const INT count = state.items.Count();
    if (count == 0)
        return;
    const INT rows = RowsPerColumn(window, state);
    const bool columns = StyleOf(window) & LBS_MULTICOLUMN;
    // With nothing selected yet, the first arrow selects the first item.
    const bool none = Current(window, state) < 0;
    INT current = std::max(0, Current(window, state));
    switch (key) {
        case VK_UP:
            current -= none ? 0 : 1;
            break;
        case VK_DOWN:
            current += none ? 0 : 1;
            break;
        case VK_LEFT:
            current -= columns ? rows : 1;
            break;
        case VK_RIGHT:
            current += columns ? rows : 1;
            break;
        case VK_PRIOR:
            current -= rows;
            break;
        case VK_NEXT:
            current += rows;
            break;
        case VK_HOME:
            current = 0;
            break;
        case VK_END:
            current = count - 1;
            break;
        case VK_RETURN:
            if (state.combo)
                SendMessageW(state.combo, kComboChoose, static_cast<WPARAM>(Current(window, state)),
                             0);
            return;
        default:
            return;
    }
    if (Choose(window, state, std::clamp(current, 0, count - 1), false))
        SelectionChangedByUser(window);
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    LRESULT result = 0;
    if (message != WM_SETFONT &&
        HandleCommon<ListState>(window, message, wParam, lParam, result,
                                [&](HDC dc, const RECT &client) { PaintList(window, dc, client); }))
        return result;
    ListState &state = StateOf<ListState>(window);
    const DWORD style = StyleOf(window);
    switch (message) {
        case WM_CREATE:
            if (style & LBS_OWNERDRAWFIXED) {
                // The height of every item comes from the parent, asked once.
                RECT client;
                GetClientRect(handle, &client);
                MEASUREITEMSTRUCT measure{ODT_LISTBOX,
                                          static_cast<UINT>(GetDlgCtrlID(handle)),
                                          0,
                                          static_cast<UINT>(client.right),
                                          static_cast<UINT>(FontHeight(nullptr)),
                                          0};
                SendMessageW(GetParent(handle), WM_MEASUREITEM, measure.CtlID,
                             reinterpret_cast<LPARAM>(&measure));
                state.itemHeight = static_cast<LONG>(measure.itemHeight);
            }
            return 0;
        case WM_SETFONT:
            state.font = reinterpret_cast<HFONT>(wParam);
            if (!OwnerDrawn(style))
                state.itemHeight = FontHeight(state.font);
            if (LOWORD(lParam))
                Redraw(handle);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_MOUSEACTIVATE:
            // A dropped combo list takes clicks without taking the activation (and with it the
            // focus) from the dialog.
            return state.combo ? MA_NOACTIVATE : MA_ACTIVATE;
        case WM_SIZE:
            UpdateScrollBar(window, state);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!state.combo)
                SetFocus(handle);
            bool outside = false;
            const INT index = ItemFromPoint(
                window, state, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
            if (!outside && Choose(window, state, index, Multiple(style)))
                SelectionChangedByUser(window);
            return 0;
        }
        case WM_LBUTTONUP:
            if (state.combo)
                SendMessageW(state.combo, kComboChoose, static_cast<WPARAM>(state.selection), 0);
            return 0;
        case WM_KEYDOWN:
            Key(window, state, wParam);
            return 0;
        case WM_CHAR: {
            // A letter jumps to the next item that begins with it.
            const char16_t letter[2] = {static_cast<char16_t>(wParam), 0};
            const INT found =
                HasStrings(style) ? state.items.Find(Current(window, state), letter, false) : -1;
            if (found >= 0 && Choose(window, state, found, false))
                SelectionChangedByUser(window);
            return 0;
        }
        case WM_SETFOCUS:
            state.focused = true;
            Redraw(handle);
            Notify(handle, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            state.focused = false;
            Redraw(handle);
            Notify(handle, LBN_KILLFOCUS);
            return 0;
        case LB_ADDSTRING:
        case LB_INSERTSTRING: {
            std::u16string text;
            ULONG_PTR data = 0;
            if (HasStrings(style))
                text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
            else
                data = static_cast<ULONG_PTR>(lParam);
            const INT index =
                message == LB_ADDSTRING
                    ? state.items.Add(std::move(text), data,
                                      (style & LBS_SORT) && HasStrings(style))
                    : state.items.Insert(static_cast<INT>(wParam), std::move(text), data);
            if (index < 0)
                return message == LB_ADDSTRING ? LB_ERRSPACE : LB_ERR;
            if (!Multiple(style) && state.selection >= index)
                ++state.selection;
            UpdateScrollBar(window, state);
            Redraw(handle);
            return index;
        }
        case LB_DELETESTRING: {
            const INT index = static_cast<INT>(wParam);
            if (!state.items.Remove(index))
                return LB_ERR;
            if (state.selection == index)
                state.selection = -1;
            else if (state.selection > index)
                --state.selection;
            UpdateScrollBar(window, state);
            Redraw(handle);
            return state.items.Count();
        }
        case LB_RESETCONTENT:
            state.items.Clear();
            state.selection = -1;
            state.top = state.caret = 0;
            UpdateScrollBar(window, state);
            Redraw(handle);
            return 0;
        case LB_GETCOUNT:
            return state.items.Count();
        case LB_SETCURSEL: {
            if (Multiple(style))
                return LB_ERR;
            const INT index = static_cast<INT>(wParam);
            if (index == -1) {
                state.selection = -1;
                Redraw(handle);
                return LB_ERR;  // as documented, even though nothing failed
            }
            if (!state.items.Valid(index))
                return LB_ERR;
            Choose(window, state, index, false);
            return index;
        }
        case LB_GETCURSEL:
            return Multiple(style) ? state.caret : state.selection;
        case LB_SETSEL: {
            if (!Multiple(style))
                return LB_ERR;
            const INT index = static_cast<INT>(lParam);
            for (INT i = 0; i < state.items.Count(); ++i)
                if (index == -1 || i == index)
                    state.items[i].selected = wParam != 0;
            Redraw(handle);
            return index == -1 || state.items.Valid(index) ? 0 : LB_ERR;
        }
        case LB_GETSEL: {
            const INT index = static_cast<INT>(wParam);
            if (!state.items.Valid(index))
                return LB_ERR;
            return Multiple(style) ? state.items[index].selected : index == state.selection;
        }
        case LB_GETSELCOUNT: {
            if (!Multiple(style))
                return LB_ERR;
            INT count = 0;
            for (INT i = 0; i < state.items.Count(); ++i)
                count += state.items[i].selected;
            return count;
        }
        case LB_GETTEXT:
        case LB_GETTEXTLEN: {
            const INT index = static_cast<INT>(wParam);
            if (!state.items.Valid(index))
                return LB_ERR;
            if (!HasStrings(style)) {
                // Lists without strings hand out the item data as their text.
                if (message == LB_GETTEXT && lParam)
                    *reinterpret_cast<ULONG_PTR *>(lParam) = state.items[index].data;
                return sizeof(ULONG_PTR);
            }
            return message == LB_GETTEXT ? CopyItemText(state.items[index], lParam)
                                         : static_cast<LRESULT>(state.items[index].text.size());
        }
        case LB_GETITEMDATA: {
            const INT index = static_cast<INT>(wParam);
            return state.items.Valid(index) ? static_cast<LRESULT>(state.items[index].data)
                                            : LB_ERR;
        }
        case LB_SETITEMDATA: {
            const INT index = static_cast<INT>(wParam);
            if (!state.items.Valid(index))
                return LB_ERR;
            state.items[index].data = static_cast<ULONG_PTR>(lParam);
            return 0;
        }
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
        case LB_SELECTSTRING: {
            if (!lParam)
                return LB_ERR;
            const INT found =
                state.items.Find(static_cast<INT>(wParam), reinterpret_cast<LPCWSTR>(lParam),
                                 message == LB_FINDSTRINGEXACT);
            if (found < 0)
                return LB_ERR;
            if (message == LB_SELECTSTRING)
                Choose(window, state, found, false);
            return found;
        }
        case LB_GETTOPINDEX:
            return state.top;
        case LB_SETTOPINDEX: {
            const INT index = static_cast<INT>(wParam);
            if (index != 0 && !state.items.Valid(index))
                return LB_ERR;
            state.top = index;
            UpdateScrollBar(window, state);
            Redraw(handle);
            return 0;
        }
        case LB_GETITEMRECT: {
            const INT index = static_cast<INT>(wParam);
            if ((index != 0 && !state.items.Valid(index)) || !lParam)
                return LB_ERR;
            *reinterpret_cast<RECT *>(lParam) = ItemRect(window, state, index);
            return 1;
        }
        case LB_SETITEMHEIGHT:
            if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
                return LB_ERR;
            state.itemHeight = LOWORD(lParam);
            UpdateScrollBar(window, state);
            Redraw(handle);
            return 0;
        case LB_GETITEMHEIGHT:
            return ItemHeight(state);
        case LB_SETCOLUMNWIDTH:
            state.columnWidth = static_cast<LONG>(wParam);
            Redraw(handle);
            return 0;
        case LB_ITEMFROMPOINT: {
            bool outside = false;
            const INT index = ItemFromPoint(
                window, state, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
            return MAKELONG(index, outside ? 1 : 0);
        }
        case kComboChoose + 1:  // the combo box this list drops down for
            state.combo = reinterpret_cast<HWND>(wParam);
            return 0;
        default:
            return DefWindowProcW(handle, message, wParam, lParam);
    }
}

}  // namespace platform::user
