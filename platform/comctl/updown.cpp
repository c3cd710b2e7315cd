// The up-down control (msctls_updown32): two arrow buttons that step a position through a
// range, usually beside a buddy edit box that shows the number.
//
// A click asks the parent first (UDN_DELTAPOS, which may refuse the step), then moves, writes
// the buddy's text (UDS_SETBUDDYINT) and reports WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with
// SB_THUMBPOSITION; releasing the button reports SB_ENDSCROLL. The range may run either way:
// the up arrow always moves toward the range's upper end. UDM_GETPOS reads the buddy's text
// back, so a number typed into the buddy counts. With UDS_ARROWKEYS the up and down keys in the
// buddy step it too.
#include <algorithm>
#include <vector>

#include "comctl/controls.h"

namespace platform::comctl {
namespace {

// The timer that repeats the step while an arrow is held with the mouse. Keys held down repeat
// through their own WM_KEYDOWN messages instead.
constexpr UINT_PTR kRepeatTimer = 1;
// WM_LBUTTONDOWN starts with the delay, and each tick sets the timer again with the rate, so one
// click gives one step unless the button is held for half a second.
constexpr UINT kRepeatDelay = 500, kRepeatRate = 100;  // ms

// None means that no button is held with the mouse. It also tells the timer, release and capture
// handlers that there is nothing left to do.
enum class Arrow { None, Up, Down };

// The state of one control. The position here and the number in the buddy can differ while the
// user types; ReadBuddy brings the typed one in before the position is used for a step, a set or a
// get.
struct UpDown {
    HWND window = nullptr;
    HWND buddy = nullptr;
    INT lower = 100, upper = 0, position = 0;  // the documented default range: 100 down to 0
    UINT base = 10;
    // Holds at least one row, since UDM_SETACCEL refuses an empty table. This first one means a
    // step of 1 from the start.
    std::vector<UDACCEL> accelerations{{0, 1}};
    Arrow pressed = Arrow::None;
    // A GetTickCount value from the moment an arrow or key went down; StepSize measures the
    // holding time from it.
    DWORD pressedSince = 0;
    HFONT font = nullptr;
};

DWORD StyleOf(const UpDown &control) {
    return DWORD(GetWindowLongPtrW(control.window, GWL_STYLE));
}

// The ends are sorted first because lower may be the larger number, as it is in the default range.
bool InRange(const UpDown &control, INT value) {
    return value >= std::min(control.lower, control.upper) &&
           value <= std::max(control.lower, control.upper);
}

// Sorting the ends is required here, as std::clamp is undefined when its low bound is above the
// high one.
INT Clamp(const UpDown &control, INT value) {
    return std::clamp(value, std::min(control.lower, control.upper),
                      std::max(control.lower, control.upper));
}

// The number as the buddy shows it: decimal with thousands separators (unless UDS_NOTHOUSANDS),
// or hexadecimal with base 16.
std::u16string Format(const UpDown &control, INT value) {
    std::u16string text;
    if (control.base == 16) {
        static const char16_t kDigits[] = u"0123456789ABCDEF";
        // Hexadecimal shows the 32 bits as unsigned, so -1 becomes 0xFFFFFFFF. Parse turns that
        // text back into -1 through its final cast.
        UINT rest = UINT(value);
        do {
            text.insert(text.begin(), kDigits[rest % 16]);
            rest /= 16;
        } while (rest);
        return u"0x" + text;
    }
    const bool negative = value < 0;
    // Widened before the sign is changed, because the smallest INT has no positive counterpart in
    // 32 bits.
    ULONGLONG rest = negative ? ULONGLONG(-(LONGLONG)value) : ULONGLONG(value);
    int digits = 0;
    // Digits are put in front from the lowest up, and the loop runs once even for 0, which gives
    // "0". The count leaves out separators: for 1234567 a comma goes in before the fourth and
    // seventh digit from the right, giving 1,234,567.
    do {
        if (digits > 0 && digits % 3 == 0 && !(StyleOf(control) & UDS_NOTHOUSANDS))
            text.insert(text.begin(), u',');
        text.insert(text.begin(), char16_t(u'0' + rest % 10));
        rest /= 10;
        ++digits;
    } while (rest);
    return negative ? u"-" + text : text;
}

// The buddy's number; false when its text is no number in the control's base.
bool Parse(const UpDown &control, const std::u16string &text, INT &value) {
    size_t position = 0;
    while (position < text.size() && text[position] == u' ')
        ++position;
    bool negative = false;
    if (control.base == 10 && position < text.size() && text[position] == u'-') {
        negative = true;
        ++position;
    }
    // The prefix is optional. "0x" with nothing after it still fails, because no digit has been
    // seen by the end.
    if (control.base == 16 && text.size() >= position + 2 && text[position] == u'0' &&
        (text[position + 1] | 0x20) == u'x')
        position += 2;
    LONGLONG number = 0;
    bool any = false;
    for (; position < text.size(); ++position) {
        const char16_t c = text[position];
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (control.base == 16 && (c | 0x20) >= u'a' && (c | 0x20) <= u'f')
            digit = (c | 0x20) - u'a' + 10;
        else if (c == u',' && control.base == 10)
            continue;  // the thousands separators it wrote itself
        else if (c == u' ')
            break;
        if (digit < 0)
            return false;
        number = number * control.base + digit;
        // Checked after each digit, so the number cannot outgrow the LONGLONG however long the
        // text is. Hexadecimal needs the full 32 bits to read back negative values.
        if (number > 0xFFFFFFFFll)
            return false;
        any = true;
    }
    // After the first space only further spaces may follow: "12 " is a number, "12 3" is not.
    for (; position < text.size(); ++position)
        if (text[position] != u' ')
            return false;
    if (!any)
        return false;
    value = INT(negative ? -number : number);
    return true;
}

// Does nothing without a buddy or without UDS_SETBUDDYINT, so callers need no check of their own.
void ShowInBuddy(const UpDown &control) {
    if (control.buddy && (StyleOf(control) & UDS_SETBUDDYINT))
        SetWindowTextW(control.buddy, Format(control, control.position).c_str());
}

// The position as the user sees it: the buddy's number when it holds one in range.
bool ReadBuddy(UpDown &control) {
    if (!control.buddy || !(StyleOf(control) & UDS_SETBUDDYINT))
        return true;
    INT value;
    if (!Parse(control, WindowText(control.buddy), value) || !InRange(control, value))
        return false;
    control.position = value;
    return true;
}

// Reads the buddy first so that the returned previous value is what the user saw: with 42 typed
// over a 5, setting 10 returns 42. The parent gets no scroll message from this.
INT SetPosition(UpDown &control, INT position) {
    ReadBuddy(control);
    const INT previous = control.position;
    control.position = Clamp(control, position);
    ShowInBuddy(control);
    return previous;
}

// Sits beside the buddy and takes its height; the buddy gives up the room.
void AttachToBuddy(UpDown &control) {
    const DWORD style = StyleOf(control);
    if (!control.buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)))
        return;
    HWND parent = GetParent(control.window);
    RECT buddy, own;
    GetWindowRect(control.buddy, &buddy);
    GetWindowRect(control.window, &own);
    // GetWindowRect gives screen coordinates, while SetWindowPos places a child in its parent's
    // client coordinates. The RECT is converted as its two corner points.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&buddy), 2);
    const LONG width = own.right - own.left;
    const LONG height = buddy.bottom - buddy.top;
    LONG left;
    if (style & UDS_ALIGNRIGHT) {
        left = buddy.right - width;
        // The buddy's left edge stays where it is on this side, so only its size changes; on the
        // other side it must move right as well.
        SetWindowPos(control.buddy, nullptr, 0, 0, buddy.right - buddy.left - width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        left = buddy.left;
        SetWindowPos(control.buddy, nullptr, buddy.left + width, buddy.top,
                     buddy.right - buddy.left - width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetWindowPos(control.window, nullptr, left, buddy.top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Declared early because BuddyKeys steps the control, while Step is defined further down.
void Step(UpDown &control, Arrow arrow);

// UDS_ARROWKEYS: the up and down keys pressed in the buddy step the control as its arrows do;
// letting go ends the scroll as releasing an arrow does.
bool BuddyKeys(HWND window, HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result) {
    UpDown *control = StateOf<UpDown>(window);
    if (!control || (message != WM_KEYDOWN && message != WM_KEYUP) ||
        (wParam != VK_UP && wParam != VK_DOWN))
        return false;
    if (message == WM_KEYDOWN) {
        // Bit 30 of a key message says the key was already down. The holding time starts at the
        // first press only, so the automatic repeats of a held key climb through the acceleration
        // rows.
        const bool repeated = lParam & (1 << 30);
        if (!repeated)
            control->pressedSince = GetTickCount();
        Step(*control, wParam == VK_UP ? Arrow::Up : Arrow::Down);
    } else {
        SendScroll(window, !(StyleOf(*control) & UDS_HORZ), SB_ENDSCROLL, WORD(control->position));
    }
    result = 0;
    return true;
}

HWND SetBuddy(UpDown &control, HWND buddy) {
    HWND previous = control.buddy;
    // The old buddy is released before the new one is stored; otherwise its arrow keys would go on
    // stepping this control.
    if (previous)
        StopWatching(previous, control.window);
    control.buddy = buddy;
    // The style is looked at when the buddy is set, so UDS_ARROWKEYS added later takes effect with
    // the next UDM_SETBUDDY.
    if (buddy && (StyleOf(control) & UDS_ARROWKEYS))
        Watch(buddy, control.window, BuddyKeys);
    AttachToBuddy(control);
    if (buddy) {
        INT value;
        if (StyleOf(control) & UDS_SETBUDDYINT) {
            // A number already in the buddy wins over the control's position if it is in range.
            // Then the text is written anew: "7" is taken over as 7, while "abc" is replaced by
            // the current position.
            if (Parse(control, WindowText(buddy), value) && InRange(control, value))
                control.position = value;
            ShowInBuddy(control);
        }
    }
    return previous;
}

// The step of the held arrow: the acceleration row for how long it has been held.
INT StepSize(const UpDown &control) {
    // The unsigned subtraction stays right when the tick count wraps around to 0 during the hold.
    const DWORD heldSeconds = (GetTickCount() - control.pressedSince) / 1000;
    INT step = 1;
    // The last row whose time has been reached wins, so the rows must be in ascending order of
    // nSec. With rows of 0 s: 1, 2 s: 5 and 5 s: 20, an arrow held for 3 seconds steps by 5.
    for (const UDACCEL &row : control.accelerations)
        if (heldSeconds >= row.nSec)
            step = INT(row.nInc);
    return step;
}

// One step of an arrow; the parent may refuse it.
void Step(UpDown &control, Arrow arrow) {
    // A number typed since the last step is the starting point for this one.
    ReadBuddy(control);
    INT delta = StepSize(control);
    if (arrow == Arrow::Down)
        delta = -delta;
    // In a range that runs downward the signs swap. With the default 100 to 0, the up arrow starts
    // with +1 and gets -1, which moves toward the upper end 0.
    if (control.upper < control.lower)
        delta = -delta;
    NMUPDOWN notification{};
    notification.iPos = control.position;
    notification.iDelta = delta;
    // The parent is asked before the limits are applied, so it hears of an attempt at the end of
    // the range too. A nonzero answer cancels the step.
    if (Notify(control.window, notification.hdr, UDN_DELTAPOS))
        return;
    // The parent may have put another step into the notification. The range and position are read
    // after the call as well, so changes it made to them count.
    delta = notification.iDelta;
    const INT low = std::min(control.lower, control.upper),
              high = std::max(control.lower, control.upper);
    // Added in 64 bits, since a position near the INT limits plus a large step would overflow.
    LONGLONG next = LONGLONG(control.position) + delta;
    if (next > high)
        next = (StyleOf(control) & UDS_WRAP) ? low : high;
    else if (next < low)
        next = (StyleOf(control) & UDS_WRAP) ? high : low;
    // At an end without UDS_WRAP the step changes nothing, and the parent gets no scroll message
    // for it.
    if (INT(next) == control.position)
        return;
    control.position = INT(next);
    ShowInBuddy(control);
    SendScroll(control.window, !(StyleOf(control) & UDS_HORZ), SB_THUMBPOSITION,
               WORD(control.position));
}

// The two halves of the control: the up arrow on top (on the right when horizontal).
RECT HalfRect(const UpDown &control, Arrow arrow) {
    RECT client;
    GetClientRect(control.window, &client);
    RECT half = client;
    if (StyleOf(control) & UDS_HORZ) {
        const LONG middle = client.right / 2;
        if (arrow == Arrow::Up)
            half.left = middle;
        else
            half.right = middle;
    } else {
        const LONG middle = client.bottom / 2;
        if (arrow == Arrow::Up)
            half.bottom = middle;
        else
            half.top = middle;
    }
    return half;
}

void PaintArrow(const UpDown &control, HDC dc, Arrow arrow) {
    RECT button = HalfRect(control, arrow);
    const bool pressed = control.pressed == arrow;
    if (pressed)
        SunkenEdge(dc, button);
    else
        RaisedEdge(dc, button);
    FillSolid(dc, button, user::SystemColour(user::kButtonFace));
    // A small solid triangle in the middle, one pixel lower and righter while pressed.
    const COLORREF colour =
        user::SystemColour(IsWindowEnabled(control.window) ? user::kButtonText : user::kGrayText);
    const bool horizontal = StyleOf(control) & UDS_HORZ;
    const LONG width = button.right - button.left, height = button.bottom - button.top;
    // A third of the button's shorter side, but at least one pixel so that a tiny button still
    // shows a mark.
    const LONG size =
        std::max<LONG>(1, std::min(horizontal ? height : width, horizontal ? width : height) / 3);
    const LONG centreX = button.left + width / 2 + (pressed ? 1 : 0);
    const LONG centreY = button.top + height / 2 + (pressed ? 1 : 0);
    for (LONG row = 0; row < size; ++row) {
        const bool pointsAway = arrow == Arrow::Up;
        if (horizontal) {
            // Drawn in columns from the base to the tip: the reach shrinks by one pixel each way
            // per column. The up arrow points right and the down arrow left.
            const LONG x = pointsAway ? centreX - size / 2 + row : centreX + size / 2 - row;
            const LONG reach = size - 1 - row;
            FillSolid(dc, {x, centreY - reach, x + 1, centreY + reach + 1}, colour);
        } else {
            // Drawn in lines from the tip to the base. With size 3 they are 1, 3 and 5 pixels
            // wide, going down from the top for the up arrow and up from the bottom for the down
            // arrow.
            const LONG y = pointsAway ? centreY - size / 2 + row : centreY + size / 2 - row;
            FillSolid(dc, {centreX - row, y, centreX + row + 1, y + 1}, colour);
        }
    }
}

void PaintArrows(UpDown &control, HDC dc) {
    PaintArrow(control, dc, Arrow::Up);
    PaintArrow(control, dc, Arrow::Down);
}

LRESULT Handle(HWND window, UpDown &control, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            // An automatic buddy is the window just before this one in the dialog's order.
            if (StyleOf(control) & UDS_AUTOBUDDY)
                SetBuddy(control, GetWindow(window, GW_HWNDPREV));
            return 0;
        }
        case UDM_SETRANGE:
            // The low word holds the upper end and the high word the lower one, both as signed
            // 16-bit numbers. UDM_SETRANGE32 has them the other way round, the lower end in
            // wParam.
            control.upper = SHORT(LOWORD(lParam));
            control.lower = SHORT(HIWORD(lParam));
            control.position = Clamp(control, control.position);
            return 0;
        case UDM_GETRANGE:
            return MAKELONG(control.upper, control.lower);
        case UDM_SETRANGE32:
            control.lower = INT(wParam);
            control.upper = INT(lParam);
            control.position = Clamp(control, control.position);
            return 0;
        case UDM_GETRANGE32:
            if (auto *lower = reinterpret_cast<INT *>(wParam))
                *lower = control.lower;
            if (auto *upper = reinterpret_cast<INT *>(lParam))
                *upper = control.upper;
            return 0;
        case UDM_SETPOS:
            return WORD(SetPosition(control, SHORT(LOWORD(lParam))));
        case UDM_SETPOS32:
            return SetPosition(control, INT(lParam));
        case UDM_GETPOS: {
            const bool ok = ReadBuddy(control);
            // The low word is the position cut to 16 bits, and the high word is 1 when the buddy
            // held no usable number. UDM_GETPOS32 gives the full value and a separate flag.
            return MAKELONG(control.position, ok ? 0 : 1);
        }
        case UDM_GETPOS32: {
            const bool ok = ReadBuddy(control);
            if (auto *error = reinterpret_cast<BOOL *>(lParam))
                *error = ok ? FALSE : TRUE;
            return control.position;
        }
        case UDM_SETBUDDY:
            return reinterpret_cast<LRESULT>(SetBuddy(control, reinterpret_cast<HWND>(wParam)));
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(control.buddy);
        case UDM_SETACCEL: {
            const auto *rows = reinterpret_cast<const UDACCEL *>(lParam);
            if (!rows || wParam == 0)
                return FALSE;
            // The rows are copied, so the caller's array may go away after the call.
            control.accelerations.assign(rows, rows + wParam);
            return TRUE;
        }
        case UDM_GETACCEL: {
            auto *rows = reinterpret_cast<UDACCEL *>(lParam);
            const size_t wanted = wParam;
            if (rows)
                std::copy_n(control.accelerations.begin(),
                            std::min(wanted, control.accelerations.size()), rows);
            // Returns the number of rows held and not the number copied. A caller can pass a null
            // pointer first to learn how large its array must be.
            return LRESULT(control.accelerations.size());
        }
        case UDM_SETBASE: {
            if (wParam != 10 && wParam != 16)
                return 0;
            const UINT previous = control.base;
            control.base = UINT(wParam);
            // The text must be rewritten with the new base, because ReadBuddy parses it in that
            // base from now on.
            ShowInBuddy(control);
            return previous;
        }
        case UDM_GETBASE:
            return control.base;

        case WM_LBUTTONDOWN: {
            const POINT point{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
            const RECT up = HalfRect(control, Arrow::Up);
            control.pressed = PtInRect(&up, point) ? Arrow::Up : Arrow::Down;
            // Set before the first Step, which reads the holding time through StepSize.
            control.pressedSince = GetTickCount();
            SetCapture(window);
            InvalidateRect(window, nullptr, FALSE);
            // The keyboard goes to the buddy, so the user can type there right after a click.
            if (control.buddy)
                SetFocus(control.buddy);
            Step(control, control.pressed);
            SetTimer(window, kRepeatTimer, kRepeatDelay, nullptr);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kRepeatTimer && control.pressed != Arrow::None) {
                SetTimer(window, kRepeatTimer, kRepeatRate, nullptr);
                Step(control, control.pressed);
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (control.pressed != Arrow::None) {
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED from inside the
                // call. That nested message finds None and does nothing, so the release is handled
                // once.
                control.pressed = Arrow::None;
                KillTimer(window, kRepeatTimer);
                InvalidateRect(window, nullptr, FALSE);
                // SB_ENDSCROLL goes out for a real release; when another window takes the capture,
                // the repeat just stops.
                if (message == WM_LBUTTONUP) {
                    ReleaseCapture();
                    SendScroll(window, !(StyleOf(control) & UDS_HORZ), SB_ENDSCROLL,
                               WORD(control.position));
                }
            }
            return 0;
        case WM_DESTROY:
            if (control.buddy)
                StopWatching(control.buddy, window);
            break;
        case WM_KEYDOWN:
            if (wParam == VK_UP || wParam == VK_DOWN) {
                control.pressedSince = GetTickCount();
                Step(control, wParam == VK_UP ? Arrow::Up : Arrow::Down);
                return 0;
            }
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Must run before an up-down window is created. A resize repaints the whole control, since both
// halves and the size of the triangles depend on its dimensions.
bool RegisterUpDown() {
    return RegisterControlClass(UPDOWN_CLASSW, ControlProcedure<UpDown, Handle, PaintArrows>,
                                CS_HREDRAW | CS_VREDRAW, nullptr);
}

}  // namespace platform::comctl
