// The trackbar (msctls_trackbar32): a thumb on a channel between a minimum and a maximum, moved
// by keys, by clicks on the channel (a page at a time) and by dragging. Every move is reported
// to the parent as WM_HSCROLL (WM_VSCROLL when vertical) with the TB_* code, the drag with the
// thumb's position, and each gesture ends with TB_ENDTRACK. TBM_SETPOS moves it silently.
#include <algorithm>
#include <vector>

#include "comctl/controls.h"

namespace platform::comctl {
namespace {

// Identifies the timer that repeats page steps while the button is held on the channel; the
// WM_TIMER handler compares wParam with it.
constexpr UINT_PTR kRepeatTimer = 1;
// SetTimer with an id already in use replaces that timer's period. The press starts it at 400 ms,
// and each tick sets it to 100 ms, so a short click makes one step and a held one repeats.
constexpr UINT kRepeatDelay = 400, kRepeatRate = 100;  // ms

// The state of one control. No pixels of the thumb are kept here: LayOut, PixelOf and ThumbRect
// work them out again from the position, the range and the client size, so a resize or a new range
// leaves nothing stale.
struct Trackbar {
    HWND window = nullptr;
    // The position stays inside the range because each place that changes it goes through Clamp:
    // SetPosition for moves, and the TBM_SETRANGE messages when the ends shift under it.
    LONG minimum = 0, maximum = 100, position = 0;
    LONG lineSize = 1, pageSize = 20, ticFrequency = 1;
    LONG selectionStart = 0, selectionEnd = 0;
    // Holds neither the two end tics nor the automatic ones; PaintTics and TBM_GETNUMTICS add
    // those from the range and ticFrequency.
    std::vector<LONG> tics;  // the tics set one by one, in order
    UINT thumbLength = 0;    // 0: from the control's size
    HWND tooltips = nullptr, buddy = nullptr;
    HFONT font = nullptr;
    // A press sets either dragging or paging, and this choice decides what WM_MOUSEMOVE, WM_TIMER
    // and WM_LBUTTONUP do until the gesture ends.
    bool dragging = false, paging = false, focused = false;
    LONG dragOffset = 0;  // from the thumb's start to where it was taken
    WORD pageCode = 0;    // TB_PAGEUP or TB_PAGEDOWN while a click on the channel repeats
    // In client coordinates, as pressed. PageStep turns it into a position again on each repeat,
    // so the target follows a range or size that changes meanwhile.
    POINT pagePoint{};
};

// Read from the window on each call and not cached, so a style changed after creation counts from
// the next message or paint.
DWORD StyleOf(const Trackbar &bar) {
    return DWORD(GetWindowLongPtrW(bar.window, GWL_STYLE));
}

bool Vertical(const Trackbar &bar) {
    return StyleOf(bar) & TBS_VERT;
}

// std::clamp is undefined when its low bound exceeds its high one. The ends can be set one at a
// time, so the range may be reversed for a moment: with minimum 200 and maximum 100 the upper
// bound becomes 200, and every value clamps to 200.
LONG Clamp(const Trackbar &bar, LONG value) {
    return std::clamp(value, bar.minimum, std::max(bar.minimum, bar.maximum));
}

// ---- Geometry: the channel runs along the control with room for half a thumb at each end; the
// thumb is a third as wide as it is long.
struct Layout {
    RECT channel;
    LONG thumbLength, thumbWidth;
    // A position at the minimum lies at start, one at the maximum at start + length. PixelOf and
    // PositionAt are the two directions of this mapping and must change together.
    LONG start, length;  // where positions lie along the channel, in pixels
};

// Painting, hit testing and the TBM_GET*RECT messages share this one calculation, so what is drawn
// and what can be clicked agree. "across" is the short way over the control and "along" the
// direction of travel.
Layout LayOut(const Trackbar &bar) {
    RECT client;
    GetClientRect(bar.window, &client);
    const bool vertical = Vertical(bar);
    const LONG across = vertical ? client.right : client.bottom;
    const LONG along = vertical ? client.bottom : client.right;
    Layout layout;
    // A length set by TBM_SETTHUMBLENGTH wins; otherwise it follows the control's size within 8 to
    // 21 pixels. A horizontal bar 30 high gives 30 - 8 = 22, limited to 21, and then a thumb width
    // of 21 / 2 + 1 = 11.
    layout.thumbLength =
        bar.thumbLength ? LONG(bar.thumbLength) : std::clamp<LONG>(across - 8, 8, 21);
    layout.thumbWidth = std::max<LONG>(5, layout.thumbLength / 2 + 1);
    // Half the thumb plus 4 pixels, so the thumb stays inside the client area at both ends. A
    // width of 11 gives 9; in a bar 200 pixels long the positions then cover 200 - 18 = 182
    // pixels.
    const LONG margin = layout.thumbWidth / 2 + 4;
    layout.start = margin;
    // At least 1, because PositionAt divides by it and a very small control would otherwise give
    // zero or a negative length.
    layout.length = std::max<LONG>(1, along - 2 * margin);
    const LONG channelAcross = 4;
    // With tics on both sides the channel sits in the middle; otherwise it lies 8 pixels from the
    // top or left edge. The channel is drawn 2 pixels past the first and last position.
    const LONG offset = (StyleOf(bar) & TBS_BOTH) ? (across - channelAcross) / 2 : 8;
    RECT channel;
    if (vertical)
        channel = {offset, layout.start - 2, offset + channelAcross,
                   layout.start + layout.length + 2};
    else
        channel = {layout.start - 2, offset, layout.start + layout.length + 2,
                   offset + channelAcross};
    layout.channel = channel;
    return layout;
}

// Maps a position to the pixel of the thumb's centre. With range 0 to 100, start 9 and length 182,
// position 50 gives 9 + 50 * 182 / 100 = 100. The product is taken in 64 bits because a wide range
// times the length can exceed a LONG.
LONG PixelOf(const Trackbar &bar, const Layout &layout, LONG position) {
    const LONG span = bar.maximum - bar.minimum;
    // An empty or reversed range has no span to divide by, so every position falls on the start.
    if (span <= 0)
        return layout.start;
    return layout.start + LONG(int64_t(position - bar.minimum) * layout.length / span);
}

// The inverse of PixelOf, for any pixel: one beyond the channel's ends clamps to the nearest end,
// which lets a drag continue outside the control.
LONG PositionAt(const Trackbar &bar, const Layout &layout, LONG pixel) {
    const LONG span = bar.maximum - bar.minimum;
    if (span <= 0)
        return bar.minimum;
    // Rounded to the nearest position, so a drag lands where the thumb is seen.
    const int64_t offset = int64_t(pixel - layout.start) * span;
    // Half the length is added with the sign of the offset, since integer division drops the
    // fraction toward zero. With start 9, length 182 and range 0 to 100, pixel 101 gives (9200 +
    // 91) / 182 = 51, where plain division would give 50.
    return Clamp(bar, bar.minimum + LONG((offset + (offset >= 0 ? 1 : -1) * layout.length / 2) /
                                         layout.length));
}

// The thumb is centred on its pixel along the channel and on the channel's middle across it. A
// thumb 11 wide at pixel 100 covers 95 up to, but not including, 106. It is used for painting, for
// the hit test and for placing the tics.
RECT ThumbRect(const Trackbar &bar, const Layout &layout) {
    const LONG centre = PixelOf(bar, layout, bar.position);
    const LONG half = layout.thumbWidth / 2;
    const bool both = StyleOf(bar) & TBS_BOTH;
    if (Vertical(bar)) {
        const LONG left =
            both ? (layout.channel.left + layout.channel.right - layout.thumbLength) / 2
                 : layout.channel.left - layout.thumbLength / 2 + 2;
        return {left, centre - half, left + layout.thumbLength, centre - half + layout.thumbWidth};
    }
    // For a channel at 8 to 12 and a thumb 21 long, the one-sided case gives 8 - 10 + 2 = 0, so
    // the thumb reaches from 0 to 21.
    const LONG top = both ? (layout.channel.top + layout.channel.bottom - layout.thumbLength) / 2
                          : layout.channel.top - layout.thumbLength / 2 + 2;
    return {centre - half, top, centre - half + layout.thumbWidth, top + layout.thumbLength};
}

// ---- Moves

void Redraw(Trackbar &bar) {
    InvalidateRect(bar.window, nullptr, TRUE);
}

// Clamps first and compares afterwards, so a request beyond the end counts as no change once the
// thumb is there. It sends nothing to the parent; that is UserMove's part.
void SetPosition(Trackbar &bar, LONG position, bool redraw) {
    position = Clamp(bar, position);
    if (position == bar.position)
        return;
    bar.position = position;
    if (redraw)
        Redraw(bar);
}

// A move the user made: the new position, then the report to the parent.
void UserMove(Trackbar &bar, WORD code, LONG position) {
    // The position is set before the report, so a parent that asks TBM_GETPOS while handling the
    // message gets the new value. The report goes out even when nothing moved, as for an arrow key
    // pressed at the end of the range.
    SetPosition(bar, position, true);
    const bool withPosition = code == TB_THUMBPOSITION || code == TB_THUMBTRACK;
    // The message has room for 16 bits of position; in a wider range the parent gets the full
    // value from TBM_GETPOS.
    SendScroll(bar.window, Vertical(bar), code, withPosition ? WORD(bar.position) : 0);
}

// One step of a held click, called for the press itself and for each timer tick. The button stays
// captured and the timer keeps running after the target is reached; further ticks just return
// here.
void PageStep(Trackbar &bar) {
    const Layout layout = LayOut(bar);
    const LONG target = PositionAt(bar, layout, Vertical(bar) ? bar.pagePoint.y : bar.pagePoint.x);
    // Paging stops once the thumb has reached the point that was clicked.
    if ((bar.pageCode == TB_PAGEUP && bar.position <= target) ||
        (bar.pageCode == TB_PAGEDOWN && bar.position >= target))
        return;
    const LONG step = bar.pageCode == TB_PAGEUP ? -bar.pageSize : bar.pageSize;
    LONG next = bar.position + step;
    // The last step is shortened to land on the target. From 0 with a page of 20 and a click at
    // 50, the steps go to 20, 40 and 50, and the next tick does nothing.
    next = bar.pageCode == TB_PAGEUP ? std::max(next, target) : std::min(next, target);
    UserMove(bar, bar.pageCode, next);
}

// Looks the key up and makes the move its code stands for. The result may lie outside the range,
// since SetPosition clamps it. False means the key is not one of these, and Handle passes it on to
// DefWindowProcW.
bool KeyMove(Trackbar &bar, WPARAM key) {
    struct KeyRow {
        WPARAM key;
        WORD code;
    };
    static const KeyRow kKeys[] = {{VK_LEFT, TB_LINEUP},    {VK_UP, TB_LINEUP},
                                   {VK_RIGHT, TB_LINEDOWN}, {VK_DOWN, TB_LINEDOWN},
                                   {VK_PRIOR, TB_PAGEUP},   {VK_NEXT, TB_PAGEDOWN},
                                   {VK_HOME, TB_TOP},       {VK_END, TB_BOTTOM}};
    for (const KeyRow &row : kKeys) {
        if (row.key != key)
            continue;
        LONG next = bar.position;
        switch (row.code) {
            case TB_LINEUP:
                next -= bar.lineSize;
                break;
            case TB_LINEDOWN:
                next += bar.lineSize;
                break;
            case TB_PAGEUP:
                next -= bar.pageSize;
                break;
            case TB_PAGEDOWN:
                next += bar.pageSize;
                break;
            case TB_TOP:
                next = bar.minimum;
                break;
            case TB_BOTTOM:
                next = bar.maximum;
                break;
        }
        UserMove(bar, row.code, next);
        return true;
    }
    return false;
}

// ---- Painting

void PaintTics(const Trackbar &bar, HDC dc, const Layout &layout) {
    const DWORD style = StyleOf(bar);
    if (style & TBS_NOTICKS)
        return;
    // The two ends come first and are drawn even without TBS_AUTOTICKS. A position listed twice is
    // harmless here, as both marks fall on the same pixels.
    std::vector<LONG> positions{bar.minimum, bar.maximum};
    // A frequency of zero would keep this loop from ending, so automatic tics need a positive one.
    if ((style & TBS_AUTOTICKS) && bar.ticFrequency > 0)
        for (LONG at = bar.minimum + bar.ticFrequency; at < bar.maximum; at += bar.ticFrequency)
            positions.push_back(at);
    positions.insert(positions.end(), bar.tics.begin(), bar.tics.end());
    const COLORREF colour = user::SystemColour(user::kWindowText);
    const bool vertical = Vertical(bar);
    // Only the thumb's edges across the channel matter for the tics; these do not depend on the
    // position, so the marks stay put while the thumb moves.
    const RECT thumb = ThumbRect(bar, layout);
    // "before" is the top or left side. TBS_TOP alone gives marks there, TBS_BOTH gives both
    // sides, and neither style gives the bottom or right side.
    const bool before = style & (TBS_TOP | TBS_BOTH),
               after = !(style & TBS_TOP) || (style & TBS_BOTH);
    for (LONG position : positions) {
        const LONG pixel = PixelOf(bar, layout, position);
        // The marks at the two ends are one pixel longer than those between them.
        const LONG length = position == bar.minimum || position == bar.maximum ? 4 : 3;
        if (vertical) {
            if (after)
                FillSolid(dc, {thumb.right + 2, pixel, thumb.right + 2 + length, pixel + 1},
                          colour);
            if (before)
                FillSolid(dc, {thumb.left - 2 - length, pixel, thumb.left - 2, pixel + 1}, colour);
        } else {
            if (after)
                FillSolid(dc, {pixel, thumb.bottom + 2, pixel + 1, thumb.bottom + 2 + length},
                          colour);
            if (before)
                FillSolid(dc, {pixel, thumb.top - 2 - length, pixel + 1, thumb.top - 2}, colour);
        }
    }
}

// Draws from back to front: background, channel, selection, tics, then thumb and focus frame. The
// thumb must come after the selection, or the highlight would cover it.
void Paint(Trackbar &bar, HDC dc) {
    RECT client;
    GetClientRect(bar.window, &client);
    FillSolid(dc, client, user::SystemColour(user::kButtonFace));
    const Layout layout = LayOut(bar);
    RECT channel = layout.channel;
    SunkenEdge(dc, channel);
    FillSolid(dc, channel, user::SystemColour(user::kWindow));
    const DWORD style = StyleOf(bar);
    // An empty or reversed selection draws nothing; TBM_CLEARSEL relies on this by setting both
    // ends to 0.
    if ((style & TBS_ENABLESELRANGE) && bar.selectionEnd > bar.selectionStart) {
        RECT selection = channel;
        if (Vertical(bar)) {
            selection.top = PixelOf(bar, layout, bar.selectionStart);
            selection.bottom = PixelOf(bar, layout, bar.selectionEnd);
        } else {
            selection.left = PixelOf(bar, layout, bar.selectionStart);
            selection.right = PixelOf(bar, layout, bar.selectionEnd);
        }
        FillSolid(dc, selection, user::SystemColour(user::kHighlight));
    }
    PaintTics(bar, dc, layout);
    if (!(style & TBS_NOTHUMB)) {
        RECT thumb = ThumbRect(bar, layout);
        RaisedEdge(dc, thumb);
        FillSolid(dc, thumb, user::SystemColour(bar.dragging ? user::kLight : user::kButtonFace));
    }
    if (bar.focused)
        FocusFrame(dc, client);
}

// ---- Messages

LRESULT Handle(HWND window, Trackbar &bar, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case TBM_GETPOS:
            return bar.position;
        case TBM_GETRANGEMIN:
            return bar.minimum;
        case TBM_GETRANGEMAX:
            return bar.maximum;
        case TBM_SETPOS:
            SetPosition(bar, LONG(lParam), wParam != 0);
            return 0;
        case TBM_SETRANGE:
            // Both ends travel in one LPARAM as signed 16-bit words, and the cast through SHORT
            // keeps a negative minimum negative. TBM_SETRANGEMIN and TBM_SETRANGEMAX carry a full
            // LONG each.
            bar.minimum = SHORT(LOWORD(lParam));
            bar.maximum = SHORT(HIWORD(lParam));
            bar.position = Clamp(bar, bar.position);
            if (wParam)
                Redraw(bar);
            return 0;
        case TBM_SETRANGEMIN:
        case TBM_SETRANGEMAX:
            (message == TBM_SETRANGEMIN ? bar.minimum : bar.maximum) = LONG(lParam);
            bar.position = Clamp(bar, bar.position);
            if (wParam)
                Redraw(bar);
            return 0;
        case TBM_SETTICFREQ:
            bar.ticFrequency = LONG(wParam);
            Redraw(bar);
            return 0;
        case TBM_SETTIC: {
            const LONG at = LONG(lParam);
            if (at <= bar.minimum || at >= bar.maximum)
                return FALSE;  // the ends always have their tics
            // upper_bound keeps the list ascending and puts an equal value after those already
            // there.
            bar.tics.insert(std::upper_bound(bar.tics.begin(), bar.tics.end(), at), at);
            Redraw(bar);
            return TRUE;
        }
        case TBM_GETTIC:
            return wParam < bar.tics.size() ? bar.tics[wParam] : -1;
        case TBM_GETPTICS:
            // The array still belongs to the control. The pointer holds until the list next
            // changes, because an insertion may move the vector's storage.
            return bar.tics.empty() ? 0 : reinterpret_cast<LRESULT>(bar.tics.data());
        case TBM_GETTICPOS:
            return wParam < bar.tics.size() ? PixelOf(bar, LayOut(bar), bar.tics[wParam]) : -1;
        case TBM_GETNUMTICS: {
            if (StyleOf(bar) & TBS_NOTICKS)
                return 0;
            // The two ends, the tics set by hand, and the automatic ones strictly between the
            // ends. For 0 to 100 with frequency 20 the last part is 99 / 20 = 4, for 20, 40, 60
            // and 80, which matches the loop in PaintTics.
            LRESULT count = 2 + LRESULT(bar.tics.size());
            if ((StyleOf(bar) & TBS_AUTOTICKS) && bar.ticFrequency > 0 && bar.maximum > bar.minimum)
                count += (bar.maximum - bar.minimum - 1) / bar.ticFrequency;
            return count;
        }
        case TBM_CLEARTICS:
            bar.tics.clear();
            if (wParam)
                Redraw(bar);
            return 0;
        case TBM_SETSEL:
            bar.selectionStart = SHORT(LOWORD(lParam));
            bar.selectionEnd = SHORT(HIWORD(lParam));
            if (wParam)
                Redraw(bar);
            return 0;
        case TBM_SETSELSTART:
        case TBM_SETSELEND:
            (message == TBM_SETSELSTART ? bar.selectionStart : bar.selectionEnd) = LONG(lParam);
            if (wParam)
                Redraw(bar);
            return 0;
        case TBM_GETSELSTART:
            return bar.selectionStart;
        case TBM_GETSELEND:
            return bar.selectionEnd;
        case TBM_CLEARSEL:
            bar.selectionStart = bar.selectionEnd = 0;
            if (wParam)
                Redraw(bar);
            return 0;
        case TBM_SETPAGESIZE: {
            LONG previous = bar.pageSize;
            bar.pageSize = LONG(lParam);
            return previous;
        }
        case TBM_GETPAGESIZE:
            return bar.pageSize;
        case TBM_SETLINESIZE: {
            LONG previous = bar.lineSize;
            bar.lineSize = LONG(lParam);
            return previous;
        }
        case TBM_GETLINESIZE:
            return bar.lineSize;
        case TBM_GETTHUMBRECT:
            if (auto *rect = reinterpret_cast<RECT *>(lParam))
                *rect = ThumbRect(bar, LayOut(bar));
            return 0;
        case TBM_GETCHANNELRECT:
            if (auto *rect = reinterpret_cast<RECT *>(lParam))
                *rect = LayOut(bar).channel;
            return 0;
        case TBM_SETTHUMBLENGTH:
            bar.thumbLength = UINT(wParam);
            Redraw(bar);
            return 0;
        case TBM_GETTHUMBLENGTH:
            return LayOut(bar).thumbLength;
        case TBM_SETTOOLTIPS:
            bar.tooltips = reinterpret_cast<HWND>(wParam);
            return 0;
        case TBM_GETTOOLTIPS:
            return reinterpret_cast<LRESULT>(bar.tooltips);
        case TBM_SETBUDDY: {
            HWND previous = bar.buddy;
            bar.buddy = reinterpret_cast<HWND>(lParam);
            return reinterpret_cast<LRESULT>(previous);
        }
        case TBM_GETBUDDY:
            return reinterpret_cast<LRESULT>(bar.buddy);

        case WM_GETDLGCODE:
            // Without this a dialog would use the arrow keys to move the focus, and KeyMove would
            // not see them.
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            bar.focused = message == WM_SETFOCUS;
            Redraw(bar);
            return 0;
        case WM_KEYDOWN:
            if (!KeyMove(bar, wParam))
                break;
            return 0;
        case WM_KEYUP:
            // The same keys as in KeyMove's table; a key added there needs adding here too, or its
            // gesture would lack TB_ENDTRACK.
            if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN ||
                wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END)
                SendScroll(window, Vertical(bar), TB_ENDTRACK, 0);
            return 0;
        case WM_LBUTTONDOWN: {
            SetFocus(window);
            // The coordinates are signed: with more than one monitor, or while captured, a point
            // can be left of or above the client area.
            const POINT point{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
            const Layout layout = LayOut(bar);
            const RECT thumb = ThumbRect(bar, layout);
            const LONG along = Vertical(bar) ? point.y : point.x;
            // The capture brings the later moves and the button's release here even when the
            // pointer has left the control.
            SetCapture(window);
            // With TBS_NOTHUMB there is nothing to take hold of, so a press at that place counts
            // as one on the channel.
            if (PtInRect(&thumb, point) && !(StyleOf(bar) & TBS_NOTHUMB)) {
                bar.dragging = true;
                // Keeps the thumb from jumping to the pointer. Taken at 103 with its centre at
                // 100, the offset is 3; a pointer at 121 then puts the centre at 118.
                bar.dragOffset = along - PixelOf(bar, layout, bar.position);
                Redraw(bar);
                return 0;
            }
            bar.paging = true;
            bar.pagePoint = point;
            // The direction is fixed at the press and kept for the whole click, so repeats cannot
            // turn back and forth around the target.
            bar.pageCode =
                along < (Vertical(bar) ? thumb.top : thumb.left) ? TB_PAGEUP : TB_PAGEDOWN;
            PageStep(bar);
            SetTimer(window, kRepeatTimer, kRepeatDelay, nullptr);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (bar.dragging) {
                const LONG along = Vertical(bar) ? SHORT(HIWORD(lParam)) : SHORT(LOWORD(lParam));
                const LONG next = PositionAt(bar, LayOut(bar), along - bar.dragOffset);
                // Many pointer moves map to the same position; the parent hears of a drag only
                // when the position changes.
                if (next != bar.position)
                    UserMove(bar, TB_THUMBTRACK, next);
            }
            return 0;
        case WM_TIMER:
            if (wParam == kRepeatTimer && bar.paging) {
                SetTimer(window, kRepeatTimer, kRepeatRate, nullptr);
                PageStep(bar);
            }
            return 0;
        case WM_LBUTTONUP:
            if (bar.dragging) {
                // The flags are cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at
                // once. The parent gets TB_THUMBPOSITION with the final position first and
                // TB_ENDTRACK after it.
                bar.dragging = false;
                UserMove(bar, TB_THUMBPOSITION, bar.position);
                SendScroll(window, Vertical(bar), TB_ENDTRACK, 0);
            } else if (bar.paging) {
                bar.paging = false;
                KillTimer(window, kRepeatTimer);
                SendScroll(window, Vertical(bar), TB_ENDTRACK, 0);
            }
            ReleaseCapture();
            return 0;
        case WM_CAPTURECHANGED:
            // Reached when another window takes the capture, too. No button release may follow
            // then, so the gesture must stop here or later moves and ticks would still act on it.
            bar.dragging = bar.paging = false;
            KillTimer(window, kRepeatTimer);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Must run before a trackbar window is created. The two redraw styles repaint the whole control on
// a resize, which is needed because the layout depends on both dimensions.
bool RegisterTrackbar() {
    return RegisterControlClass(TRACKBAR_CLASSW, ControlProcedure<Trackbar, Handle, Paint>,
                                CS_HREDRAW | CS_VREDRAW, nullptr);
}

}  // namespace platform::comctl
