// The progress bar (msctls_progress32): a range, a position and a step, drawn as the classic
// row of blocks in the highlight colour inside a sunken frame (a solid bar with PBS_SMOOTH).
#include <algorithm>

#include "comctl/controls.h"

namespace platform::comctl {
namespace {

// Turns progress bar messages into changes of one Progress record per control and draws the bar
// from it. Handle receives the messages and writes the record, partly through MoveTo and SetRange,
// then invalidates the window so that Paint shows the new state later. Each write to the position
// goes through Clamp, and Paint relies on that to keep the filled part between zero and the bar's
// length. RegisterProgress ties the record, Handle and Paint to the window class.
struct Progress {
    HWND window = nullptr;
    INT low = 0, high = 100, position = 0, step = 10;
    COLORREF bar = CLR_DEFAULT, background = CLR_DEFAULT;
    HFONT font = nullptr;
};

// Orders the two ends first, because std::clamp requires low <= high and a caller may set a
// reversed range.
INT Clamp(const Progress &bar, INT value) {
    return std::clamp(value, std::min(bar.low, bar.high), std::max(bar.low, bar.high));
}

// Sets the position and repaints; the result is the previous position.
LRESULT MoveTo(Progress &bar, INT position) {
    INT previous = bar.position;
    bar.position = Clamp(bar, position);
    // Compared after clamping, so pushing a full bar further does not repaint it.
    if (bar.position != previous)
        InvalidateRect(bar.window, nullptr, FALSE);
    return previous;
}

LRESULT SetRange(Progress &bar, INT low, INT high) {
    // The old range is packed as two 16-bit halves, so wider limits come back truncated;
    // PBM_GETRANGE with a PBRANGE gives them whole.
    LRESULT previous = MAKELONG(bar.low, bar.high);
    bar.low = low;
    bar.high = high;
    bar.position = Clamp(bar, bar.position);
    InvalidateRect(bar.window, nullptr, TRUE);
    return previous;
}

void Paint(Progress &bar, HDC dc) {
    const DWORD style = DWORD(GetWindowLongPtrW(bar.window, GWL_STYLE));
    RECT client;
    GetClientRect(bar.window, &client);
    RECT inside = client;
    SunkenEdge(dc, inside);
    FillSolid(
        dc, inside,
        bar.background == CLR_DEFAULT ? user::SystemColour(user::kButtonFace) : bar.background);
    InflateRect(&inside, -1, -1);
    // CLR_DEFAULT is resolved at each paint, so the bar follows the current system colour.
    const COLORREF colour = bar.bar == CLR_DEFAULT ? user::SystemColour(user::kHighlight) : bar.bar;
    const bool vertical = style & PBS_VERTICAL;
    const LONG length = vertical ? inside.bottom - inside.top : inside.right - inside.left;
    const LONG span = bar.high - bar.low;
    // An empty range would divide by zero below; only the frame and background are drawn then.
    if (length <= 0 || span == 0)
        return;
    // The product is 64-bit because a wide range times the length can exceed 32 bits. With a
    // reversed range both differences are negative and the quotient stays positive: low 100, high
    // 0, position 75 fills a quarter.
    const LONG filled = LONG(int64_t(bar.position - bar.low) * length / span);
    if (style & PBS_SMOOTH) {
        RECT done = inside;
        if (vertical)
            done.top = done.bottom - filled;
        else
            done.right = done.left + filled;
        FillSolid(dc, done, colour);
        return;
    }
    // Blocks two thirds as wide as the bar is thick, with a gap of two pixels.
    const LONG thickness = vertical ? inside.right - inside.left : inside.bottom - inside.top;
    const LONG block = std::max<LONG>(2, thickness * 2 / 3), gap = 2;
    for (LONG start = 0; start < filled; start += block + gap) {
        // A block that starts inside the filled part is drawn whole, cut only at the bar's end.
        // With thickness 15, blocks are 10 wide and start at 0, 12 and 24, so filled 30 paints up
        // to 34.
        const LONG end = std::min(start + block, length);
        RECT piece = inside;
        if (vertical) {
            piece.bottom = inside.bottom - start;
            piece.top = inside.bottom - end;
        } else {
            piece.left = inside.left + start;
            piece.right = inside.left + end;
        }
        FillSolid(dc, piece, colour);
    }
}

LRESULT Handle(HWND window, Progress &bar, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PBM_SETRANGE:
            return SetRange(bar, LOWORD(lParam), HIWORD(lParam));
        case PBM_SETRANGE32:
            return SetRange(bar, INT(wParam), INT(lParam));
        case PBM_GETRANGE: {
            if (auto *range = reinterpret_cast<PBRANGE *>(lParam)) {
                range->iLow = bar.low;
                range->iHigh = bar.high;
            }
            return wParam ? bar.low : bar.high;
        }
        case PBM_SETPOS:
            return MoveTo(bar, INT(wParam));
        case PBM_DELTAPOS:
            return MoveTo(bar, bar.position + INT(wParam));
        case PBM_GETPOS:
            return bar.position;
        case PBM_SETSTEP: {
            INT previous = bar.step;
            bar.step = INT(wParam);
            return previous;
        }
        case PBM_STEPIT: {
            // Past the end the bar starts again from the beginning, as the documented control does.
            INT previous = bar.position;
            INT next = bar.position + bar.step;
            if (next > std::max(bar.low, bar.high) || next < std::min(bar.low, bar.high))
                next = bar.low + (next - std::max(bar.low, bar.high));
            bar.position = Clamp(bar, next);
            InvalidateRect(window, nullptr, FALSE);
            return previous;
        }
        case PBM_SETBARCOLOR: {
            COLORREF previous = bar.bar;
            bar.bar = COLORREF(lParam);
            InvalidateRect(window, nullptr, FALSE);
            return previous;
        }
        case PBM_SETBKCOLOR: {
            COLORREF previous = bar.background;
            bar.background = COLORREF(lParam);
            InvalidateRect(window, nullptr, TRUE);
            return previous;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool RegisterProgress() {
    // The redraw styles repaint the whole bar on resizing, since the filled length scales with the
    // window.
    return RegisterControlClass(PROGRESS_CLASSW, ControlProcedure<Progress, Handle, Paint>,
                                CS_HREDRAW | CS_VREDRAW, nullptr);
}

}  // namespace platform::comctl
