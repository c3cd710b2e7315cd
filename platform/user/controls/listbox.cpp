// The list box: items with texts and data, one or many selected, sorted or in the order
// added; owner-drawn items of a fixed height (measured once with WM_MEASUREITEM) or each of its
// own height (LBS_OWNERDRAWVARIABLE: measured as it is added), drawn with WM_DRAWITEM; several
// columns, and LBN_SELCHANGE for the selections a user makes. The list of
// a drop-down combo box is a list box too: a choice there goes back to its combo box.
#include <algorithm>

#include "user/controls/control.h"
#include "user/controls/items.h"

namespace platform::user {
namespace {

// Runs a list box window from a message procedure and a per-window state. ListBoxProc gives shared
// messages to HandleCommon, item messages to the store by way of HandleItemMessage, and answers
// the rest itself. Clicks, keys and typed letters meet in Choose, which updates the selection,
// scrolls the item into view and redraws; the caller then decides whether the parent hears of it.
// Painting, hit testing and scrolling all measure from `top`, the first item shown, so any change
// to items or heights has to keep `top` in range and refresh the scroll bar.
struct ListState : ControlBase {
    ItemStore store;  // the selection is that of a single-selection list
    INT top = 0;
    // The item chosen last. With several selections it stands in for `store.selection`: keys start
    // from it and LB_GETCURSEL returns it.
    INT caret = 0;
    // Zero or less means not known yet: ItemHeight then fills it in from the font. Lists with
    // items of their own heights use it only for an index that has no item.
    LONG itemHeight = 0;
    // Zero or less means the default, which ColumnWidth works out from the font on first use.
    LONG columnWidth = 0;
    bool focused = false;
    HWND combo = nullptr;  // the combo box this list drops down for
};

bool OwnerDrawn(DWORD style) {
    return style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
}
// An owner-drawn list without LBS_HASSTRINGS stores the lParam of an add as data, so searching,
// sorting and typed letters have no text to work on there.
bool HasStrings(DWORD style) {
    return !OwnerDrawn(style) || (style & LBS_HASSTRINGS);
}
// Decides where the selection lives: in each item's `selected` flag when true, in
// `store.selection` when false. Both styles are handled alike.
bool Multiple(DWORD style) {
    return style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
}

LONG FontHeight(HFONT font) {
    LONG ascent, height;
    FontAscentAndHeight(font, ascent, height);
    return height;
}

// Looks up the font once and keeps the answer. The result is at least 1 because callers divide by
// it.
LONG ItemHeight(ListState &state) {
    if (state.itemHeight <= 0)
        state.itemHeight = FontHeight(state.font);
    return std::max<LONG>(state.itemHeight, 1);
}

// Items of their own heights: a single column of them (a multi-column list keeps one height).
bool Variable(DWORD style) {
    // With both styles set, items are still measured as they are added, but layout uses the one
    // common height.
    return (style & LBS_OWNERDRAWVARIABLE) && !(style & LBS_MULTICOLUMN);
}

// An index without an item gets the common height, which lets ItemFromPoint look one past the last
// item. A stored height of 0, as in an item not measured yet, counts as 1.
LONG HeightOf(ListState &state, INT index, DWORD style) {
    if (Variable(style) && state.store.items.Valid(index))
        return std::max<LONG>(state.store.items[index].height, 1);
    return ItemHeight(state);
}

LONG ClientHeight(const WindowRef &window) {
    RECT client;
    GetClientRect(window->handle, &client);
    return client.bottom;
}

// How many items fit, whole, from `top` down (at least one): a page of the list.
INT RowsFrom(const WindowRef &window, ListState &state, INT top) {
    const DWORD style = StyleOf(window);
    const LONG room = ClientHeight(window);
    // A partly visible last row isn't counted: 100 pixels of room and a height of 16 give 6 rows.
    // The minimum of 1 lets callers divide by the result even when the window has no height.
    if (!Variable(style))
        return std::max<INT>(1, room / ItemHeight(state));
    INT rows = 0;
    // Adds up heights until one no longer fits: with 60 pixels of room and heights of 20, 30 and
    // 40, the sum reaches 50 and then 90, so the answer is 2. The loop also ends at the last item,
    // so near the end of the list the page is shorter.
    for (LONG used = 0; top + rows < state.store.items.Count(); ++rows) {
        used += HeightOf(state, top + rows, style);
        if (used > room)
            break;
    }
    // A first item taller than the whole window leaves 0 here, yet it still counts as a page of
    // one.
    return std::max<INT>(1, rows);
}

// For items of their own heights the answer depends on `top`, so it has to be asked again after
// scrolling.
INT RowsPerColumn(const WindowRef &window, ListState &state) {
    return RowsFrom(window, state, state.top);
}

// The top of an item relative to the top item, in a list of items of their own heights.
LONG VariableTop(ListState &state, INT index, DWORD style) {
    // At most one of the two loops runs. With heights 10, 20, 30 and `top` at 1, item 2 lies at
    // 20, item 1 at 0 and item 0 at -10.
    LONG y = 0;
    for (INT i = state.top; i < index; ++i)
        y += HeightOf(state, i, style);
    for (INT i = index; i < state.top; ++i)
        y -= HeightOf(state, i, style);
    return y;
}

// Asks the parent for the height of one item and stores it. The font's height is filled in
// beforehand, so a parent that leaves the field alone gets a row of text. `data` is the lParam of
// the message that added the item.
void MeasureItem(const WindowRef &window, ListState &state, INT index, LPARAM data) {
    RECT client;
    GetClientRect(window->handle, &client);
    MEASUREITEMSTRUCT measure{ODT_LISTBOX,
                              static_cast<UINT>(GetDlgCtrlID(window->handle)),
                              static_cast<UINT>(index),
                              static_cast<UINT>(client.right),
                              static_cast<UINT>(FontHeight(state.font)),
                              static_cast<ULONG_PTR>(data)};
    SendMessageW(GetParent(window->handle), WM_MEASUREITEM, measure.CtlID,
                 reinterpret_cast<LPARAM>(&measure));
    // The parent's handler has run by now and may have changed the list, so the index is checked
    // again. The height is held to 1 to 255, the same range LB_SETITEMHEIGHT accepts.
    if (state.store.items.Valid(index))
        state.store.items[index].height =
            static_cast<LONG>(std::clamp<UINT>(measure.itemHeight, 1, 255));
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
        // Rounds down for items before `top` too, so they fall in columns to the left with a row
        // that isn't negative. With 5 rows, offset 7 is column 1, row 2; offset -1 is column -1,
        // row 4; offset -6 is column -2, row 4.
        const INT column = offset >= 0 ? offset / rows : -1 - (-offset - 1) / rows;
        const INT row = offset - column * rows;
        const LONG left = column * ColumnWidth(state);
        return RECT{left, row * height, left + ColumnWidth(state), (row + 1) * height};
    }
    if (Variable(StyleOf(window))) {
        const LONG top = VariableTop(state, index, StyleOf(window));
        return RECT{0, top, client.right, top + HeightOf(state, index, StyleOf(window))};
    }
    return RECT{0, offset * height, client.right, (offset + 1) * height};
}

// Finds the item under a point and sets `outside` when the point is off the client area or past
// the last item. The index returned then is only the nearest guess, and 0 for an empty list, so
// callers check `outside` before they act on it.
INT ItemFromPoint(const WindowRef &window, ListState &state, POINT point, bool &outside) {
    RECT client;
    GetClientRect(window->handle, &client);
    outside = !PtInRect(&client, point);
    const LONG height = ItemHeight(state);
    INT index;
    if (StyleOf(window) & LBS_MULTICOLUMN) {
        const INT rows = RowsPerColumn(window, state);
        // The strip below the last whole row belongs to that row: with 5 rows of height 16, y = 85
        // gives 5 and is cut to 4. Without the limit the point would land in the next column.
        index = state.top +
                static_cast<INT>(std::max<LONG>(point.x, 0) / ColumnWidth(state)) * rows +
                std::min<INT>(rows - 1, static_cast<INT>(std::max<LONG>(point.y, 0) / height));
    } else if (Variable(StyleOf(window))) {
        index = state.top;
        // `bottom` is the lower edge of item `index`. With `top` at 0 and heights 20 and 30, y =
        // 25 passes the first edge at 20, moves to item 1 with its edge at 50, and stops there.
        for (LONG bottom = HeightOf(state, index, StyleOf(window));
             point.y >= bottom && index < state.store.items.Count(); ++index)
            bottom += HeightOf(state, index + 1, StyleOf(window));
    } else {
        index = state.top + static_cast<INT>(std::max<LONG>(point.y, 0) / height);
    }
    if (index >= state.store.items.Count()) {
        outside = true;
        index = std::max(0, state.store.items.Count() - 1);
    }
    return index;
}

void UpdateScrollBar(const WindowRef &window, ListState &state) {
    if (!(StyleOf(window) & WS_VSCROLL))
        return;
    // The range runs to the last index and the page is the number of whole rows: 20 items with 6
    // rows give a range of 0 to 19 and a page of 6, so the furthest thumb position is 14.
    const INT rows = RowsPerColumn(window, state);
    // The bar's values are replaced under the tree lock; the row count is worked out before it is
    // taken.
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    window->frameBars[SB_VERT] = SCROLLINFO{
        sizeof(SCROLLINFO),      SIF_ALL,   0,        std::max(0, state.store.items.Count() - 1),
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
        // Only whole columns count, so an item in a column cut off at the right edge is scrolled
        // further in.
        visible *= std::max<INT>(1, client.right / ColumnWidth(state));
    }
    // An item above the view becomes the top one. Below it, a list of equal heights makes it the
    // last visible item: index 12 with 5 visible gives a top of 8. Items of their own heights have
    // no fixed page, so `top` moves down one at a time until the item's bottom edge fits, or until
    // the item itself is at the top if it is taller than the window.
    if (index < state.top)
        state.top = index;
    else if (Variable(StyleOf(window)))
        while (state.top < index && ItemRect(window, state, index).bottom > ClientHeight(window))
            ++state.top;
    else if (index >= state.top + visible)
        state.top = index - visible + 1;
    UpdateScrollBar(window, state);
}

// The item the keys and letters start from. It is -1 in a single-selection list with nothing
// selected, which Key and Find both allow for.
INT Current(const WindowRef &window, const ListState &state) {
    return Multiple(StyleOf(window)) ? state.caret : state.store.selection;
}

void PaintItem(const WindowRef &window, ListState &state, HDC dc, INT index, const RECT &rect,
               COLORREF ink) {
    const DWORD style = StyleOf(window);
    const Item &item = state.store.items[index];
    const bool selected = Multiple(style) ? item.selected : index == state.store.selection;
    const bool focus = state.focused && index == Current(window, state);
    if (OwnerDrawn(style)) {
        UINT itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0);
        if (!IsWindowEnabled(window->handle))
            itemState |= ODS_DISABLED;
        // The parent is asked to draw the entire item each time; a change of selection or focus
        // reaches it through `itemState` alone.
        DRAWITEMSTRUCT draw{ODT_LISTBOX,
                            static_cast<UINT>(GetDlgCtrlID(window->handle)),
                            static_cast<UINT>(index),
                            ODA_DRAWENTIRE,
                            itemState,
                            window->handle,
                            dc,
                            rect,
                            item.data};
        // The parent draws into the list's own dc. The clip keeps it inside the item's rectangle,
        // and the saved state undoes the clip and whatever else it changed before the next item is
        // painted.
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
    // Drawn last so that the highlight and the text don't cover it.
    if (focus)
        DrawFocusRect(dc, &rect);
}

void PaintList(const WindowRef &window, HDC dc, const RECT &client) {
    ListState &state = StateOf<ListState>(window);
    // The brush is fetched before the ink is read, since a parent that answers WM_CTLCOLORLISTBOX
    // may set the dc's text colour while doing so.
    HBRUSH background = ParentBrush(window->handle, dc, WM_CTLCOLORLISTBOX);
    const COLORREF ink =
        IsWindowEnabled(window->handle) ? CurrentTextColour(dc) : SystemColour(kGrayText);
    FillRect(dc, &client, background);
    for (INT index = std::max(0, state.top); index < state.store.items.Count(); ++index) {
        const RECT rect = ItemRect(window, state, index);
        // Items come in order, so the first one past the edge ends the pass. In several columns an
        // item below the bottom edge doesn't end it, because the next column starts at the top
        // again.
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
    // Keeps a bad index from touching the items. Nothing is sent to the parent from here: user
    // input follows up with SelectionChangedByUser, while LB_SETCURSEL and LB_SELECTSTRING stay
    // silent.
    if (!state.store.items.Valid(index))
        return false;
    const DWORD style = StyleOf(window);
    bool changed;
    if (Multiple(style)) {
        Item &item = state.store.items[index];
        // Flipping the flag is a change each time; setting it is one only if it was clear.
        changed = toggle || !item.selected;
        item.selected = toggle ? !item.selected : true;
        state.caret = index;
    } else {
        changed = state.store.selection != index;
        state.store.selection = index;
        state.caret = index;
    }
    // Scrolls first so the repaint uses the new `top`. Both happen even when the selection stays
    // the same, which brings a selected item back into view.
    Reveal(window, state, index);
    Redraw(window->handle);
    return changed;
}

void SelectionChangedByUser(const WindowRef &window) {
    if (StyleOf(window) & LBS_NOTIFY)
        Notify(window->handle, LBN_SELCHANGE);
}

void Key(const WindowRef &window, ListState &state, WPARAM key) {
    const INT count = state.store.items.Count();
    // The clamp at the end needs a last index of at least 0, which an empty list doesn't have.
    if (count == 0)
        return;
    const INT rows = RowsPerColumn(window, state);
    const bool columns = StyleOf(window) & LBS_MULTICOLUMN;
    // With nothing selected yet, the first arrow selects the first item.
    const bool none = Current(window, state) < 0;
    INT current = std::max(0, Current(window, state));
    // The cases move `current` without regard to the ends of the list; the clamp below puts it
    // back. In a list of 10 items with 4 rows, Page Down from item 8 gives 12 and ends on item 9.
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
        // Only a dropped list reacts: it hands its current index to the combo box, -1 if nothing
        // is selected. The selection itself doesn't change.
        case VK_RETURN:
            if (state.combo)
                SendMessageW(state.combo, kComboChoose, static_cast<WPARAM>(Current(window, state)),
                             0);
            return;
        default:
            return;
    }
    // A key that leads to the item already selected, such as Up on the first one, sends no
    // notification.
    if (Choose(window, state, std::clamp(current, 0, count - 1), false))
        SelectionChangedByUser(window);
}

// The item messages: the store answers, the list keeps its view of the items in step.
LRESULT HandleItemMessage(const WindowRef &window, ListState &state, ItemRequest request,
                          WPARAM wParam, LPARAM lParam) {
    const DWORD style = StyleOf(window);
    const bool multiple = Multiple(style);
    // The store shifts its selection when items are added or deleted. That is right for a single
    // selection, so the old value is kept aside only to be put back for a list with several.
    const INT selection = state.store.selection;
    bool changed = false;
    // Sorting is asked for only when there are texts to compare; LBS_SORT has no effect on items
    // that hold only data.
    const LRESULT result = state.store.Handle(
        request, wParam, lParam,
        ItemRules{HasStrings(style), (style & LBS_SORT) && HasStrings(style)}, changed);
    if (multiple)
        state.store.selection = selection;  // kept in the items themselves
    if (result >= 0 && request == ItemRequest::FindToSelect)
        Choose(window, state, static_cast<INT>(result), false);
    // Has to come before the scroll bar update below, since the page size depends on the new
    // item's height.
    if (result >= 0 && (request == ItemRequest::Add || request == ItemRequest::Insert) &&
        (style & LBS_OWNERDRAWVARIABLE))
        MeasureItem(window, state, static_cast<INT>(result), lParam);
    if (request == ItemRequest::Reset)
        state.top = state.caret = 0;
    if (changed) {
        // Deleting items can leave `top` past the end: with 5 items and `top` at 4, deleting one
        // brings it to 3. An empty list gives 0.
        state.top = std::clamp(state.top, 0, std::max(0, state.store.items.Count() - 1));
        UpdateScrollBar(window, state);
        Redraw(window->handle);
    }
    return result;
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    LRESULT result = 0;
    // WM_SETFONT bypasses the common handling so that its case below can renew the item height
    // along with the font.
    if (message != WM_SETFONT &&
        HandleCommon<ListState>(window, message, wParam, lParam, result,
                                [&](HDC dc, const RECT &client) { PaintList(window, dc, client); }))
        return result;
    ListState &state = StateOf<ListState>(window);
    const DWORD style = StyleOf(window);
    // Item messages are recognised from the table shared with the combo box, so the switch below
    // needs only those particular to a list box and the window messages.
    if (std::optional<ItemRequest> request = ItemRequestOf(message, ItemControl::List))
        return HandleItemMessage(window, state, *request, wParam, lParam);
    switch (message) {
        case WM_CREATE:
            if (style & LBS_OWNERDRAWFIXED) {
                // The height of every item comes from the parent, asked once.
                RECT client;
                GetClientRect(handle, &client);
                // The suggested height is that of the default font. If the parent sets it to 0,
                // ItemHeight treats it as unknown and uses the list's font instead.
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
            // Owner-drawn lists keep the height their parent gave. For the others a new font
            // replaces the height, including one set with LB_SETITEMHEIGHT.
            if (!OwnerDrawn(style))
                state.itemHeight = FontHeight(state.font);
            if (LOWORD(lParam))
                Redraw(handle);
            return 0;
        case WM_GETDLGCODE:
            // Tells a dialog to leave the arrow keys and characters to the list instead of using
            // them to move between controls.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_MOUSEACTIVATE:
            // A dropped combo list takes clicks without taking the activation (and with it the
            // focus) from the dialog.
            return state.combo ? MA_NOACTIVATE : MA_ACTIVATE;
        case WM_SIZE:
            // The page size follows the client height.
            UpdateScrollBar(window, state);
            return 0;
        case WM_LBUTTONDBLCLK:
            // The second press selects as the first did, then the double-click is told.
            ListBoxProc(handle, WM_LBUTTONDOWN, wParam, lParam);
            // The selection notice sent by the press may have led the parent to destroy the list,
            // so the handle is tested before it is used again.
            if ((style & LBS_NOTIFY) && IsWindow(handle))
                Notify(handle, LBN_DBLCLK);
            return 0;
        case WM_LBUTTONDOWN: {
            // A dropped list leaves the focus where it is; the rest of the press is handled as in
            // any list.
            if (!state.combo)
                SetFocus(handle);
            bool outside = false;
            const INT index = ItemFromPoint(
                window, state, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
            // A click on the empty area below the last item selects nothing. With several
            // selections a click flips the item, otherwise it selects it.
            if (!outside && Choose(window, state, index, Multiple(style)))
                SelectionChangedByUser(window);
            return 0;
        }
        case WM_LBUTTONUP:
            // The press made the selection; the release passes it to the combo box, even if it is
            // the item that was selected before.
            if (state.combo)
                SendMessageW(state.combo, kComboChoose, static_cast<WPARAM>(state.store.selection),
                             0);
            return 0;
        case WM_KEYDOWN:
            Key(window, state, wParam);
            return 0;
        case WM_CHAR: {
            // A letter jumps to the next item that begins with it.
            const char16_t letter[2] = {static_cast<char16_t>(wParam), 0};
            // The search starts after the current item and wraps, so typing a letter again walks
            // through its matches: with Ann, Bob, Amy and Ann current, "a" goes to Amy and then
            // back to Ann. If the current item is the only match, it is found again and no change
            // is reported.
            const INT found = HasStrings(style)
                                  ? state.store.items.Find(Current(window, state), letter, false)
                                  : -1;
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
        case LB_SETCURSEL: {
            if (Multiple(style))
                return LB_ERR;
            const INT index = static_cast<INT>(wParam);
            // Clears the selection but leaves `top` and the caret as they are.
            if (index == -1) {
                state.store.selection = -1;
                Redraw(handle);
                return LB_ERR;  // as documented, even though nothing failed
            }
            if (!state.store.items.Valid(index))
                return LB_ERR;
            Choose(window, state, index, false);
            return index;
        }
        case LB_GETCURSEL:
            return Multiple(style) ? state.caret : state.store.selection;
        case LB_SETSEL: {
            if (!Multiple(style))
                return LB_ERR;
            // Here the index is in lParam and wParam says whether to select or clear; an index of
            // -1 means every item.
            const INT index = static_cast<INT>(lParam);
            for (INT i = 0; i < state.store.items.Count(); ++i)
                if (index == -1 || i == index)
                    state.store.items[i].selected = wParam != 0;
            Redraw(handle);
            return index == -1 || state.store.items.Valid(index) ? 0 : LB_ERR;
        }
        case LB_GETSEL: {
            const INT index = static_cast<INT>(wParam);
            if (!state.store.items.Valid(index))
                return LB_ERR;
            return Multiple(style) ? state.store.items[index].selected
                                   : index == state.store.selection;
        }
        case LB_GETSELCOUNT: {
            if (!Multiple(style))
                return LB_ERR;
            INT count = 0;
            for (INT i = 0; i < state.store.items.Count(); ++i)
                count += state.store.items[i].selected;
            return count;
        }
        case LB_GETTOPINDEX:
            return state.top;
        case LB_SETTOPINDEX: {
            const INT index = static_cast<INT>(wParam);
            // Index 0 is accepted even in an empty list, where it is the value `top` already has.
            if (index != 0 && !state.store.items.Valid(index))
                return LB_ERR;
            state.top = index;
            UpdateScrollBar(window, state);
            Redraw(handle);
            return 0;
        }
        case LB_GETITEMRECT: {
            const INT index = static_cast<INT>(wParam);
            // Index 0 of an empty list is answered too, with the rectangle a first item would take
            // up.
            if ((index != 0 && !state.store.items.Valid(index)) || !lParam)
                return LB_ERR;
            *reinterpret_cast<RECT *>(lParam) = ItemRect(window, state, index);
            return 1;
        }
        case LB_SETITEMHEIGHT:
            // A list of items of their own heights sets the height of the item wParam names.
            if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255 ||
                (Variable(style) && !state.store.items.Valid(static_cast<INT>(wParam))))
                return LB_ERR;
            if (Variable(style))
                state.store.items[static_cast<INT>(wParam)].height = LOWORD(lParam);
            else
                state.itemHeight = LOWORD(lParam);
            // A new height changes how many rows fit, and with it the page of the scroll bar.
            UpdateScrollBar(window, state);
            Redraw(handle);
            return 0;
        case LB_GETITEMHEIGHT:
            if (!Variable(style))
                return ItemHeight(state);
            return state.store.items.Valid(static_cast<INT>(wParam))
                       ? HeightOf(state, static_cast<INT>(wParam), style)
                       : LB_ERR;
        case LB_SETCOLUMNWIDTH:
            // A width of 0 or less brings back the default from the font. The rows in a column
            // don't depend on the width, so the scroll bar stays as it is.
            state.columnWidth = static_cast<LONG>(wParam);
            Redraw(handle);
            return 0;
        case LB_ITEMFROMPOINT: {
            bool outside = false;
            const INT index = ItemFromPoint(
                window, state, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
            // The low word holds the index, the high word 1 when the point is on no item.
            return MAKELONG(index, outside ? 1 : 0);
        }
        case kComboListOwner:
            // From here on the list acts as a dropped one: clicks take neither focus nor
            // activation, and Enter or a button release reports the choice to this window.
            state.combo = reinterpret_cast<HWND>(wParam);
            return 0;
        default:
            return DefWindowProcW(handle, message, wParam, lParam);
    }
}

}  // namespace platform::user
