// The button control: push and default push buttons, check boxes (two and three states,
// automatic or not), radio buttons (an automatic one clears the others of its group), group
// boxes, and owner-drawn buttons. A click is a press and a release inside the button, by mouse
// or by the space bar; BM_CLICK does the same from code.
#include "user/controls/control.h"

namespace platform::user {
namespace {

// Keeps a button's state and turns window messages into changes of it, repaints and notifications
// to the parent. ButtonProc lets HandleCommon take a message first, with PaintButton as the
// painter, and then handles what is left in its switch. Mouse and space bar set pushed through
// SetPushed, and a completed press goes to Click, which changes the check with BM_SETCHECK before
// it sends BN_CLICKED. The button type is not stored here but read from the window style each
// time, because BM_SETSTYLE can change it.
struct ButtonState : ControlBase {
    // BM_SETCHECK keeps this within 0 to 2 (unchecked, checked, indeterminate); Click's
    // three-state cycle and BM_GETSTATE's bit mixing rely on that range.
    UINT check = BST_UNCHECKED;
    // tracking marks a mouse press that awaits its release. It is separate from pushed, which the
    // space bar and BM_SETSTATE also set.
    bool pushed = false, focused = false, tracking = false;
    // The handle is stored but not destroyed here; BM_SETIMAGE hands the previous one back to its
    // caller.
    HANDLE image = nullptr;
};

enum class Kind { Push, Check, Radio, Group, OwnerDraw };

struct KindRow {
    DWORD type;
    Kind kind;
    LRESULT dialogCode;
};

// Each button type: what it is and what it tells the dialog manager.
constexpr KindRow kKinds[] = {
    {BS_PUSHBUTTON, Kind::Push, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
    {BS_DEFPUSHBUTTON, Kind::Push, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
    {BS_CHECKBOX, Kind::Check, DLGC_BUTTON},
    {BS_AUTOCHECKBOX, Kind::Check, DLGC_BUTTON},
    {BS_RADIOBUTTON, Kind::Radio, DLGC_BUTTON | DLGC_RADIOBUTTON},
    {BS_3STATE, Kind::Check, DLGC_BUTTON},
    {BS_AUTO3STATE, Kind::Check, DLGC_BUTTON},
    {BS_GROUPBOX, Kind::Group, DLGC_STATIC},
    {BS_USERBUTTON, Kind::Push, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
    {BS_AUTORADIOBUTTON, Kind::Radio, DLGC_BUTTON | DLGC_RADIOBUTTON},
    {BS_PUSHBOX, Kind::Push, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
    {BS_OWNERDRAW, Kind::OwnerDraw, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
};

// The type is used directly as an index, so the rows of kKinds must stay in the numeric order of
// the BS_ values: BS_AUTORADIOBUTTON is 9 and must be the tenth row. The mask lets through 0 to
// 15, and 12 to 15, which have no row, count as plain push buttons.
const KindRow &RowOf(DWORD style) {
    const DWORD type = style & BS_TYPEMASK;
    return type < std::size(kKinds) ? kKinds[type] : kKinds[0];
}

// The radio button's kRows table has one row for each pixel of this height, and its dot is placed
// by fixed offsets, so they must change together with this size.
constexpr LONG kBoxSize = 13;

UINT TextFlags(DWORD style, bool enabled, UINT horizontalDefault) {
    UINT flags = kTextPrefix | kTextVerticalCentre;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves both as the mask and as a case.
    // With neither bit set the caller's default applies: centred for push buttons, left for check
    // boxes and radio buttons.
    switch (style & BS_CENTER) {
        case BS_LEFT:
            break;
        case BS_RIGHT:
            flags |= kTextRight;
            break;
        case BS_CENTER:
            flags |= kTextCentre;
            break;
        default:
            flags |= horizontalDefault;
    }
    if (style & BS_MULTILINE)
        flags |= kTextWrap;
    if (!enabled)
        flags |= kTextDisabled;
    return flags;
}

void PaintPush(HDC dc, RECT client, const ButtonState &state, DWORD style,
               const std::u16string &text, bool enabled) {
    const bool isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    FillSolid(dc, client, SystemColour(kButtonFace));
    if (isDefault || state.pushed) {
        // The default button's heavy black frame.
        FillSolid(dc, RECT{0, 0, client.right, 1}, SystemColour(kWindowFrame));
        FillSolid(dc, RECT{0, client.bottom - 1, client.right, client.bottom},
                  SystemColour(kWindowFrame));
        FillSolid(dc, RECT{0, 0, 1, client.bottom}, SystemColour(kWindowFrame));
        FillSolid(dc, RECT{client.right - 1, 0, client.right, client.bottom},
                  SystemColour(kWindowFrame));
        // client is a copy, so shrinking it here moves the face, label, icon and focus rectangle
        // inside the black frame without affecting the caller.
        InflateRect(&client, -1, -1);
    }
    RECT face = client;
    // A pressed face gets a flat one-pixel shadow outline in place of the raised edge.
    if (state.pushed) {
        FillSolid(dc, RECT{face.left, face.top, face.right, face.top + 1},
                  SystemColour(kButtonShadow));
        FillSolid(dc, RECT{face.left, face.top, face.left + 1, face.bottom},
                  SystemColour(kButtonShadow));
        FillSolid(dc, RECT{face.left, face.bottom - 1, face.right, face.bottom},
                  SystemColour(kButtonShadow));
        FillSolid(dc, RECT{face.right - 1, face.top, face.right, face.bottom},
                  SystemColour(kButtonShadow));
    } else {
        DrawEdge(dc, &face, EDGE_RAISED, BF_RECT);
    }
    RECT label = client;
    InflateRect(&label, -3, -3);
    // The label moves one pixel right and down while pressed, so that it seems to sink with the
    // face.
    if (state.pushed)
        OffsetRect(&label, 1, 1);
    // An icon is drawn if BS_ICON is set and an image was given; otherwise the text is. The
    // position assumes 32 by 32 pixels: in a 100 by 40 area it starts at 34, 4.
    if (HICON icon = (style & BS_ICON) ? static_cast<HICON>(state.image) : nullptr)
        DrawIconEx(dc, (client.left + client.right - 32) / 2, (client.top + client.bottom - 32) / 2,
                   icon, 0, 0, 0, nullptr, DI_NORMAL);
    else
        DrawControlText(dc, state.font, text, label, TextFlags(style, enabled, kTextCentre),
                        SystemColour(kButtonText));
    // DrawFocusRect inverts pixels, so a second call would erase the rectangle; it has to come
    // once, after the face and label are finished.
    if (state.focused) {
        RECT focus = client;
        InflateRect(&focus, -4, -4);
        DrawFocusRect(dc, &focus);
    }
}

void PaintCheck(HDC dc, const RECT &client, const ButtonState &state, DWORD style,
                const std::u16string &text, bool enabled, bool radio, HBRUSH background) {
    FillRect(dc, &client, background);
    const bool leftText = style & BS_LEFTTEXT;
    LONG ascent, height;
    FontAscentAndHeight(state.font, ascent, height);
    // Centres the box vertically: in a client area 21 high, top is 4 and the box covers rows 4 to
    // 16.
    const LONG top = (client.bottom - kBoxSize) / 2;
    RECT box = leftText ? RECT{client.right - kBoxSize, top, client.right, top + kBoxSize}
                        : RECT{0, top, kBoxSize, top + kBoxSize};
    // While pressed or disabled the well takes the button face colour, which is the visible
    // feedback for a press before the check changes.
    const COLORREF inside = SystemColour(enabled && !state.pushed ? kWindow : kButtonFace);
    const COLORREF ink = SystemColour(enabled ? kWindowText : kGrayText);
    if (radio) {
        // A round well: the dark arc above, the light one below, the dot when checked.
        static constexpr int kRows[kBoxSize][2] = {{4, 8},  {2, 10}, {1, 11}, {1, 11}, {0, 12},
                                                   {0, 12}, {0, 12}, {0, 12}, {0, 12}, {1, 11},
                                                   {1, 11}, {2, 10}, {4, 8}};
        // Each row holds its first and last pixel, both included, hence the + 1 on the right edge:
        // row 0 is 4 to 8, five pixels. The rim colour fills the row first, then the inside covers
        // all but its two end pixels; the first and last rows stay solid rim.
        for (LONG y = 0; y < kBoxSize; ++y) {
            const LONG from = kRows[y][0], to = kRows[y][1];
            const COLORREF rim = SystemColour(y < kBoxSize / 2 ? kButtonShadow : kButtonHighlight);
            FillSolid(dc, RECT{box.left + from, box.top + y, box.left + to + 1, box.top + y + 1},
                      rim);
            if (y > 0 && y < kBoxSize - 1)
                FillSolid(dc,
                          RECT{box.left + from + 1, box.top + y, box.left + to, box.top + y + 1},
                          inside);
        }
        if (state.check == BST_CHECKED)
            FillSolid(dc, RECT{box.left + 4, box.top + 4, box.left + 9, box.top + 9}, ink);
    } else {
        RECT well = box;
        // BF_ADJUST shrinks well to the area inside the two-pixel edge, so the 13-pixel box leaves
        // 9 by 9 for the fill and the mark.
        DrawEdge(dc, &well, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        FillSolid(dc, well, state.check == BST_INDETERMINATE ? SystemColour(kLight) : inside);
        if (state.check != BST_UNCHECKED) {
            // The check mark: a short stroke down and a long one up, three pixels thick.
            const COLORREF mark =
                state.check == BST_INDETERMINATE ? SystemColour(kButtonShadow) : ink;
            // For i from 0 to 6 the strokes start 3, 4, 5, 6, 5, 4 and 3 pixels below the well's
            // top. The lowest covers rows 6 to 8, the last row of the 9-pixel well.
            for (LONG i = 0; i < 7; ++i) {
                const LONG x = well.left + 1 + i;
                const LONG y = i < 3 ? well.top + 3 + i : well.top + 7 - (i - 2);
                FillSolid(dc, RECT{x, y, x + 1, y + 3}, mark);
            }
        }
    }
    RECT label = leftText ? RECT{0, 0, client.right - kBoxSize - 4, client.bottom}
                          : RECT{kBoxSize + 4, 0, client.right, client.bottom};
    DrawControlText(dc, state.font, text, label, TextFlags(style, enabled, kTextLeft),
                    SystemColour(kButtonText));
    if (state.focused) {
        SIZE size = MeasureControlText(state.font, text, label.right - label.left, kTextPrefix);
        RECT focus{label.left - 1, (client.bottom - size.cy) / 2 - 1, label.left + size.cx + 2,
                   (client.bottom + size.cy) / 2 + 1};
        // The rectangle is one pixel larger than the text, so with BS_LEFTTEXT its left edge would
        // be -1; the intersection keeps it inside the client area.
        IntersectRect(&focus, &focus, &client);
        DrawFocusRect(dc, &focus);
    }
}

void PaintGroup(HDC dc, const RECT &client, const ButtonState &state, const std::u16string &text,
                bool enabled, HBRUSH background) {
    FillRect(dc, &client, background);
    LONG ascent, height;
    FontAscentAndHeight(state.font, ascent, height);
    // The frame starts at half the font height so that its top line runs through the middle of the
    // caption: a font 13 high puts it at 6.
    RECT frame{0, height / 2, client.right, client.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (text.empty())
        return;
    const SIZE size = MeasureControlText(state.font, text, client.right, kTextPrefix);
    // The strip filled here erases the frame line behind the caption, so it must come after
    // DrawEdge. Text 40 wide gives a strip from 8 to 52 with the text from 10 to 50, two pixels
    // free on either side. The limit keeps a long caption off the right edge.
    RECT label{8, 0, std::min<LONG>(client.right - 2, 8 + size.cx + 4), height};
    FillRect(dc, &label, background);
    label.left += 2;
    DrawControlText(dc, state.font, text, label, kTextPrefix | (enabled ? 0 : kTextDisabled),
                    SystemColour(kButtonText));
}

void PaintOwnerDrawn(const WindowRef &window, HDC dc, const RECT &client,
                     const ButtonState &state) {
    UINT itemState = 0;
    if (state.pushed)
        itemState |= ODS_SELECTED;
    if (state.focused)
        itemState |= ODS_FOCUS;
    if (!IsWindowEnabled(window->handle))
        itemState |= ODS_DISABLED;
    DRAWITEMSTRUCT item{ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(window->handle)),
                        0,          ODA_DRAWENTIRE,
                        itemState,  window->handle,
                        dc,         client,
                        0};
    // SendMessageW returns after the parent has drawn, so item may live on the stack. The control
    // draws nothing itself for this kind.
    SendMessageW(GetParent(window->handle), WM_DRAWITEM, item.CtlID,
                 reinterpret_cast<LPARAM>(&item));
}

void PaintButton(const WindowRef &window, HDC dc, const RECT &client) {
    ButtonState &state = StateOf<ButtonState>(window);
    const DWORD style = StyleOf(window);
    const std::u16string text = TextOf(window);
    const bool enabled = IsWindowEnabled(window->handle);
    const Kind kind = RowOf(style).kind;
    if (kind == Kind::OwnerDraw) {
        PaintOwnerDrawn(window, dc, client, state);
        return;
    }
    if (kind == Kind::Push || (style & BS_PUSHLIKE)) {
        // Asks with the push button's message but drops the returned brush, since PaintPush fills
        // the whole face itself.
        ParentBrush(window->handle, dc, WM_CTLCOLORBTN);
        // A checked BS_PUSHLIKE button looks pressed although pushed is false. The change is made
        // in a copy, because setting it in the real state would make BM_GETSTATE report a press
        // and let a space release click.
        ButtonState shown = state;
        shown.pushed = state.pushed || (kind != Kind::Push && state.check == BST_CHECKED);
        PaintPush(dc, client, shown, style, text, enabled);
        return;
    }
    HBRUSH background = ParentBrush(window->handle, dc, WM_CTLCOLORSTATIC);
    if (kind == Kind::Group)
        PaintGroup(dc, client, state, text, enabled, background);
    else
        PaintCheck(dc, client, state, style, text, enabled, kind == Kind::Radio, background);
}

// The other automatic radio buttons of the group lose their check.
void UncheckGroup(HWND button) {
    HWND dialog = GetParent(button);
    // GetNextDlgGroupItem wraps round at the end of the group, so the walk ends when it comes back
    // to the starting button, or at once if there is no other item.
    for (HWND other = GetNextDlgGroupItem(dialog, button, FALSE); other && other != button;
         other = GetNextDlgGroupItem(dialog, other, FALSE)) {
        if ((GetWindowLongPtrW(other, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void Click(const WindowRef &window) {
    // The check changes before BN_CLICKED is sent, so a parent that asks BM_GETCHECK in its
    // handler gets the new value. The types that are not automatic match no branch and keep their
    // check for the parent to set. The three-state type cycles 0, 1, 2, 0.
    ButtonState &state = StateOf<ButtonState>(window);
    const DWORD type = StyleOf(window) & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX)
        SendMessageW(window->handle, BM_SETCHECK,
                     state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    else if (type == BS_AUTO3STATE)
        SendMessageW(window->handle, BM_SETCHECK, (state.check + 1) % 3, 0);
    else if (type == BS_AUTORADIOBUTTON) {
        SendMessageW(window->handle, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroup(window->handle);
    }
    Notify(window->handle, BN_CLICKED);
}

void SetPushed(const WindowRef &window, bool pushed) {
    ButtonState &state = StateOf<ButtonState>(window);
    // An unchanged state causes no repaint, which also makes the repeated WM_KEYDOWN of a held
    // space bar harmless.
    if (state.pushed == pushed)
        return;
    state.pushed = pushed;
    Redraw(window->handle);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    LRESULT result = 0;
    if (HandleCommon<ButtonState>(
            window, message, wParam, lParam, result,
            [&](HDC dc, const RECT &client) { PaintButton(window, dc, client); }))
        return result;
    ButtonState &state = StateOf<ButtonState>(window);
    const Kind kind = RowOf(StyleOf(window)).kind;
    {
        // Refreshed for the messages that get this far, because BM_SETSTYLE can turn a button into
        // a group box or back. The write is made under TreeLock, as the style change below is.
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        window->beneathSiblings = kind == Kind::Group;
    }
    switch (message) {
        case WM_SETTEXT:
            DefWindowProcW(handle, message, wParam, lParam);
            Redraw(handle);
            return TRUE;
        case WM_GETDLGCODE:
            return RowOf(StyleOf(window)).dialogCode;
        case WM_NCHITTEST:
            // HTTRANSPARENT passes the mouse on to the windows beneath, so a group box does not
            // take clicks meant for the controls it surrounds.
            if (kind == Kind::Group)
                return HTTRANSPARENT;
            return DefWindowProcW(handle, message, wParam, lParam);
        case WM_LBUTTONDBLCLK: {
            // A second press as quick as a double-click presses the button again; buttons of
            // the kinds that tell it (and any with BS_NOTIFY) say BN_DOUBLECLICKED as well.
            const DWORD type = StyleOf(window) & BS_TYPEMASK;
            if (kind != Kind::Group && (type == BS_RADIOBUTTON || type == BS_USERBUTTON ||
                                        type == BS_OWNERDRAW || (StyleOf(window) & BS_NOTIFY)))
                Notify(handle, BN_DOUBLECLICKED);
            // Goes through the normal press so that tracking is set again; otherwise the release
            // that follows would be ignored and the second click lost.
            return ButtonProc(handle, WM_LBUTTONDOWN, wParam, lParam);
        }
        case WM_LBUTTONDOWN:
            if (kind == Kind::Group)
                return 0;
            SetFocus(handle);
            // With the capture held, a release outside the button still arrives here, and the
            // press can be ended without a click.
            SetCapture(handle);
            state.tracking = true;
            SetPushed(window, true);
            return 0;
        case WM_LBUTTONUP: {
            if (!state.tracking)
                return 0;
            state.tracking = false;
            ReleaseCapture();
            RECT client;
            GetClientRect(handle, &client);
            // The coordinates are signed, since captured releases can lie left of or above the
            // button; PtInRect leaves out the right and bottom edges.
            const bool inside =
                PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // pushed is cleared before Click, so the parent's BN_CLICKED handler finds the button
            // already up.
            SetPushed(window, false);
            if (inside)
                Click(window);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && kind != Kind::Group)
                SetPushed(window, true);
            return 0;
        case WM_KEYUP:
            // Requires a press still in force: if the focus left while the space bar was down,
            // WM_KILLFOCUS has cleared pushed and the release does not click.
            if (wParam == VK_SPACE && state.pushed) {
                SetPushed(window, false);
                Click(window);
            }
            return 0;
        case WM_SETFOCUS:
            state.focused = true;
            Redraw(handle);
            if (StyleOf(window) & BS_NOTIFY)
                Notify(handle, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            state.focused = false;
            if (state.pushed)
                SetPushed(window, false);
            Redraw(handle);
            if (StyleOf(window) & BS_NOTIFY)
                Notify(handle, BN_KILLFOCUS);
            return 0;
        case BM_GETCHECK:
            return (kind == Kind::Check || kind == Kind::Radio) ? state.check : BST_UNCHECKED;
        case BM_SETCHECK: {
            if (kind != Kind::Check && kind != Kind::Radio)
                return 0;
            const DWORD type = StyleOf(window) & BS_TYPEMASK;
            UINT check = static_cast<UINT>(wParam);
            // The order of the two checks matters little, but they treat values differently: 2 on
            // a two-state type becomes checked, while anything above 2 becomes unchecked.
            if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
                check = BST_CHECKED;
            if (check > BST_INDETERMINATE)
                check = BST_UNCHECKED;
            if (state.check != check) {
                state.check = check;
                Redraw(handle);
            }
            return 0;
        }
        case BM_GETSTATE:
            // The check fills the two low bits, and BST_PUSHED (4) and BST_FOCUS (8) lie above
            // them: checked with the focus gives 9.
            return state.check | (state.pushed ? BST_PUSHED : 0) | (state.focused ? BST_FOCUS : 0);
        case BM_SETSTATE:
            SetPushed(window, wParam != 0);
            return 0;
        case BM_SETSTYLE: {
            const DWORD style = StyleOf(window);
            {
                std::lock_guard<std::recursive_mutex> hold(TreeLock());
                // Just the low 16 bits, where the BS_ flags live, are replaced; the WS_ flags
                // above them, such as WS_CHILD and WS_VISIBLE, survive. 0x50010003 with a wParam
                // of 9 becomes 0x50010009.
                window->style = (style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
            }
            if (LOWORD(lParam))
                Redraw(handle);
            return 0;
        }
        case BM_CLICK:
            if (kind == Kind::Group || !IsWindowEnabled(handle))
                return 0;
            // Both messages carry the point 0, 0, which counts as inside unless the client area is
            // empty. As they are sent, not posted, BN_CLICKED has gone out before BM_CLICK
            // returns, and the button takes the focus as it would from a real press.
            SendMessageW(handle, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessageW(handle, WM_LBUTTONUP, 0, 0);
            return 0;
        case BM_SETIMAGE: {
            HANDLE previous = state.image;
            state.image = reinterpret_cast<HANDLE>(lParam);
            Redraw(handle);
            return reinterpret_cast<LRESULT>(previous);
        }
        case BM_GETIMAGE:
            return reinterpret_cast<LRESULT>(state.image);
        default:
            return DefWindowProcW(handle, message, wParam, lParam);
    }
}

}  // namespace platform::user
