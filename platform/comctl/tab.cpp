// The tab control (SysTabControl32): a row of tabs above a framed display area, as property
// sheets use it. A click on another tab asks the parent first (TCN_SELCHANGING, which may refuse
// by answering non-zero), then selects it and reports TCN_SELCHANGE; the click gives the control
// the focus unless TCS_FOCUSNEVER. TCM_SETCURSEL selects silently. The selected tab stands two
// pixels proud and opens into the display area.
#include <algorithm>
#include <vector>

#include "comctl/controls.h"
#include "user/window.h"

namespace platform::comctl {
namespace {

constexpr LONG kTabPadding = 6;  // on each side of a tab's text
constexpr LONG kProud = 2;       // how far the selected tab stands out

// The defaults here are what a newly inserted tab keeps for fields its caller's mask leaves out.
struct TabItem {
    std::u16string text;
    INT image = -1;
    LPARAM lParam = 0;
};

// The state that Handle changes and Paint draws. No tab position is stored: TabRects works the
// rectangles out anew for painting, clicks and TCM_GETITEMRECT, so the three agree. selected is an
// index into items and is -1 only when there are no tabs, so inserting and deleting have to adjust
// it.
struct TabControl {
    HWND window = nullptr;
    std::vector<TabItem> items;
    INT selected = -1;
    HFONT font = nullptr;
    bool focused = false;
};

// Measuring a fixed sample makes the height depend on the font alone, not on what the tabs say.
// Text 13 high gives tabs 20 high.
LONG TabHeight(const TabControl &tabs) {
    return user::MeasureText(ControlFont(tabs.font), u"Ag").cy + 7;
}

// The tabs' rectangles in a row from the left, below the selected tab's extra height.
std::vector<RECT> TabRects(const TabControl &tabs) {
    std::vector<RECT> rects;
    // This margin leaves the first tab room to grow left to 0 when it is selected.
    LONG x = kProud;
    const LONG height = TabHeight(tabs);
    for (const TabItem &item : tabs.items) {
        // A text 30 wide gives a tab of 30 + 2 * 6 = 42, so the first runs from 2 to 44 and the
        // next starts at 44.
        const LONG width = TextSize(nullptr, item.text, tabs.font).cx + 2 * kTabPadding;
        rects.push_back({x, kProud, x + width, kProud + height});
        x += width;
    }
    return rects;
}

// The display area inside the window, or the window that holds a display area (larger).
void AdjustRect(const TabControl &tabs, bool larger, RECT &rect) {
    // The two branches move each side by the same amount in opposite directions, so one undoes the
    // other. With tabs 20 high, top is 22: a window of (0, 0, 200, 100) gives the display area (2,
    // 24, 198, 98).
    const LONG top = kProud + TabHeight(tabs);
    if (larger) {
        rect.left -= 2;
        rect.right += 2;
        rect.bottom += 2;
        rect.top -= top + 2;
    } else {
        rect.left += 2;
        rect.right -= 2;
        rect.bottom -= 2;
        rect.top += top + 2;
    }
}

bool Select(TabControl &tabs, INT index, bool notify) {
    // The arrow keys can ask for an index just outside the row, which is refused here. So is the
    // tab already selected, so clicking it sends no notification.
    if (index < 0 || size_t(index) >= tabs.items.size() || index == tabs.selected)
        return false;
    NMHDR header{};
    if (notify && Notify(tabs.window, header, TCN_SELCHANGING))
        return false;
    // The index changes between the two notifications: TCM_GETCURSEL answers the old tab during
    // TCN_SELCHANGING and the new one during TCN_SELCHANGE.
    tabs.selected = index;
    InvalidateRect(tabs.window, nullptr, TRUE);
    if (notify)
        Notify(tabs.window, header, TCN_SELCHANGE);
    return true;
}

void PaintTab(const TabControl &tabs, HDC dc, RECT rect, const TabItem &item, bool selected) {
    // A tab's ordinary bottom equals the display area's top, so the one extra row at the bottom
    // covers the frame's first line and joins the two. (2, 2, 44, 22) becomes (0, 0, 46, 23).
    if (selected)
        rect = {rect.left - kProud, rect.top - kProud, rect.right + kProud, rect.bottom + 1};
    const COLORREF light = user::SystemColour(user::kButtonHighlight),
                   shadow = user::SystemColour(user::kButtonShadow),
                   dark = user::SystemColour(user::kDarkShadow);
    FillSolid(dc, rect, user::SystemColour(user::kButtonFace));
    // Left and top in the light colour with a cut corner, right in shadow and dark.
    FillSolid(dc, {rect.left, rect.top + 2, rect.left + 1, rect.bottom}, light);
    FillSolid(dc, {rect.left + 1, rect.top + 1, rect.left + 2, rect.top + 2}, light);
    FillSolid(dc, {rect.left + 2, rect.top, rect.right - 2, rect.top + 1}, light);
    FillSolid(dc, {rect.right - 2, rect.top + 1, rect.right - 1, rect.top + 2}, dark);
    FillSolid(dc, {rect.right - 1, rect.top + 2, rect.right, rect.bottom}, dark);
    FillSolid(dc, {rect.right - 2, rect.top + 2, rect.right - 1, rect.bottom}, shadow);
    RECT textRect = rect;
    textRect.top += selected ? 1 : 2;
    Text(dc, item.text, textRect, kAlignCenter | kAlignMiddle | kSingleLine,
         user::SystemColour(user::kButtonText), tabs.font);
    if (selected && tabs.focused) {
        RECT focus = rect;
        InflateRect(&focus, -3, -3);
        FocusFrame(dc, focus);
    }
}

// The drawing order matters: the selected tab comes last because its grown rectangle overlaps its
// neighbours by two pixels and the frame by one row, and they would otherwise paint over it.
void Paint(TabControl &tabs, HDC dc) {
    RECT client;
    GetClientRect(tabs.window, &client);
    FillSolid(dc, client, user::SystemColour(user::kButtonFace));
    // The display area's raised frame.
    RECT display = client;
    // AdjustRect starts from the same height, so the two must change together or pages would no
    // longer fit the frame.
    display.top = kProud + TabHeight(tabs);
    RECT edge = display;
    RaisedEdge(dc, edge);
    const std::vector<RECT> rects = TabRects(tabs);
    for (size_t i = 0; i < tabs.items.size(); ++i)
        if (INT(i) != tabs.selected)
            PaintTab(tabs, dc, rects[i], tabs.items[i], false);
    if (tabs.selected >= 0 && size_t(tabs.selected) < rects.size())
        PaintTab(tabs, dc, rects[size_t(tabs.selected)], tabs.items[size_t(tabs.selected)], true);
}

// Takes over just the fields named in the mask, so TCM_SETITEMW can change one and leave the rest
// as stored. TCIF_TEXT with a null pszText keeps the old text.
bool ReadItem(const TCITEMW *item, TabItem &into) {
    if (!item)
        return false;
    if ((item->mask & TCIF_TEXT) && item->pszText)
        into.text = item->pszText;
    if (item->mask & TCIF_IMAGE)
        into.image = item->iImage;
    if (item->mask & TCIF_PARAM)
        into.lParam = item->lParam;
    return true;
}

LRESULT Handle(HWND window, TabControl &tabs, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case TCM_INSERTITEMW: {
            TabItem item;
            if (!ReadItem(reinterpret_cast<const TCITEMW *>(lParam), item))
                return -1;
            // An index past the end appends: with three tabs, 10 becomes 3.
            const size_t at = std::min(size_t(wParam), tabs.items.size());
            tabs.items.insert(tabs.items.begin() + at, item);
            // The first tab is selected at once, without a notification. Later, a tab inserted at
            // or before the selected one pushes it right and the index follows: with 1 selected,
            // inserting at 1 makes it 2.
            if (tabs.selected < 0)
                tabs.selected = 0;
            else if (INT(at) <= tabs.selected && tabs.items.size() > 1)
                ++tabs.selected;
            InvalidateRect(window, nullptr, TRUE);
            return LRESULT(at);
        }
        case TCM_SETITEMW:
            // The index has to be tested first, since the call to ReadItem already refers to
            // items[wParam].
            if (wParam >= tabs.items.size() ||
                !ReadItem(reinterpret_cast<const TCITEMW *>(lParam), tabs.items[wParam]))
                return FALSE;
            InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMW: {
            auto *item = reinterpret_cast<TCITEMW *>(lParam);
            if (!item || wParam >= tabs.items.size())
                return FALSE;
            const TabItem &stored = tabs.items[wParam];
            // cchTextMax counts the terminator: with 5, "General" comes back as "Gene".
            if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
                const size_t count = std::min(stored.text.size(), size_t(item->cchTextMax - 1));
                std::copy_n(stored.text.begin(), count, item->pszText);
                item->pszText[count] = 0;
            }
            if (item->mask & TCIF_IMAGE)
                item->iImage = stored.image;
            if (item->mask & TCIF_PARAM)
                item->lParam = stored.lParam;
            return TRUE;
        }
        case TCM_DELETEITEM:
            if (wParam >= tabs.items.size())
                return FALSE;
            tabs.items.erase(tabs.items.begin() + LONG_PTR(wParam));
            // Steps back at most once. With three tabs and 2 selected, deleting tab 0 or tab 2
            // gives 1. Deleting a selected tab in the middle keeps the index, so the next tab
            // takes over; deleting the only tab gives -1.
            if (tabs.selected >= INT(tabs.items.size()) || INT(wParam) < tabs.selected)
                --tabs.selected;
            InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        case TCM_DELETEALLITEMS:
            tabs.items.clear();
            tabs.selected = -1;
            InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMCOUNT:
            return LRESULT(tabs.items.size());
        case TCM_GETCURSEL:
            return tabs.selected;
        case TCM_SETCURSEL: {
            // Kept for the answer, since Select overwrites it.
            const INT previous = tabs.selected;
            if (INT(wParam) < 0 || wParam >= tabs.items.size())
                return -1;
            Select(tabs, INT(wParam), false);
            return previous;
        }
        case TCM_GETITEMRECT: {
            // The selected tab is reported without the growth that PaintTab adds.
            const std::vector<RECT> rects = TabRects(tabs);
            auto *rect = reinterpret_cast<RECT *>(lParam);
            if (!rect || wParam >= rects.size())
                return FALSE;
            *rect = rects[wParam];
            return TRUE;
        }
        case TCM_ADJUSTRECT:
            if (auto *rect = reinterpret_cast<RECT *>(lParam))
                AdjustRect(tabs, wParam != 0, *rect);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!(GetWindowLongPtrW(window, GWL_STYLE) & TCS_FOCUSNEVER))
                SetFocus(window);
            // The casts to SHORT keep negative coordinates negative; as plain words they would
            // turn into large positive ones.
            const POINT point{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
            const std::vector<RECT> rects = TabRects(tabs);
            // PtInRect leaves out the right and bottom edges, so a click at x 44 between tabs
            // 2..44 and 44..86 belongs to the second alone.
            for (size_t i = 0; i < rects.size(); ++i)
                if (PtInRect(&rects[i], point)) {
                    Select(tabs, INT(i), true);
                    break;
                }
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_LEFT || wParam == VK_RIGHT) {
                // Select refuses -1 and the tab count, so the keys stop at the ends instead of
                // wrapping round.
                Select(tabs, tabs.selected + (wParam == VK_LEFT ? -1 : 1), true);
                return 0;
            }
            break;
        case WM_GETDLGCODE:
            // Without this answer a dialog would use the arrow keys to move between its controls.
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            tabs.focused = message == WM_SETFOCUS;
            // No erase is needed, as Paint fills the whole client area itself.
            InvalidateRect(window, nullptr, FALSE);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool RegisterTabControl() {
    // The redraw styles repaint the whole window on a change of size, because the frame follows
    // the right and bottom edges.
    return RegisterControlClass(WC_TABCONTROLW, ControlProcedure<TabControl, Handle, Paint>,
                                CS_HREDRAW | CS_VREDRAW, nullptr);
}

}  // namespace platform::comctl
