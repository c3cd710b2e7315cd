// The classic look's drawing: 3D edges, focus rectangles, scroll bars and the text of
// controls (alignment, word wrap, the underlined mnemonic of "&", etched grey when disabled).
#include "user/drawing.h"

#include <algorithm>

#include "user/colours.h"
#include "user/window.h"

namespace platform::user {
namespace {

// The right and bottom coordinates are exclusive, so a line is a filled rectangle one pixel thick.
// The colour is a system colour index, looked up on each call.
void Line(HDC dc, LONG left, LONG top, LONG right, LONG bottom, INT colour) {
    FillSolid(dc, RECT{left, top, right, bottom}, SystemColour(colour));
}

// One ring of an edge: top and left in one colour, bottom and right in another.
void Ring(HDC dc, const RECT &r, INT topLeft, INT bottomRight, UINT sides) {
    if (sides & BF_TOP)
        Line(dc, r.left, r.top, r.right, r.top + 1, topLeft);
    if (sides & BF_LEFT)
        Line(dc, r.left, r.top, r.left + 1, r.bottom, topLeft);
    // Bottom and right are drawn after top and left, so the top right and bottom left corner
    // pixels, which both pairs cover, end up in the bottomRight colour.
    if (sides & BF_BOTTOM)
        Line(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    if (sides & BF_RIGHT)
        Line(dc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
}

// Moves in by one pixel only on the sides that were drawn, so the next ring or the middle fill
// lies directly against the previous ring and still reaches the border where a side was left out.
void Shrink(RECT &r, UINT sides) {
    if (sides & BF_LEFT)
        ++r.left;
    if (sides & BF_TOP)
        ++r.top;
    if (sides & BF_RIGHT)
        --r.right;
    if (sides & BF_BOTTOM)
        --r.bottom;
}

struct TextLine {
    std::u16string text;
    // Counted after the "&" signs are taken out; npos when the line has no mnemonic.
    size_t underline = std::u16string::npos;  // index of the mnemonic letter in `text`
};

// Splits a control's text into lines: at line breaks, and with wrapping where a word would
// pass the width. "&" marks the mnemonic, "&&" is a plain ampersand.
std::vector<TextLine> LayOut(HFONT font, std::u16string_view text, LONG width, UINT flags) {
    // There is one line from the start, so lines.back() is valid throughout and an empty text
    // still measures one line high.
    std::vector<TextLine> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Dropping the carriage return makes "\r\n" a single break; a "\r" on its own breaks
        // nothing.
        if (c == u'\r')
            continue;
        if (c == u'\n') {
            lines.emplace_back();
            continue;
        }
        if (c == u'&' && (flags & kTextPrefix)) {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                lines.back().text += u'&';
                ++i;
            } else if (lines.back().underline == std::u16string::npos) {
                // The letter is not appended yet, so the current length is its index: for "E&xit"
                // the line holds "E" and the index is 1, the "x". A later single "&" on a line
                // that already has a mark is dropped without moving it.
                lines.back().underline = lines.back().text.size();
            }
            continue;
        }
        lines.back().text += c;
        // A blank does not trigger a break, so trailing blanks may hang past the width. Requiring
        // more than one character leaves at least one on a line, however narrow the width is.
        if ((flags & kTextWrap) && c != u' ' && lines.back().text.size() > 1 &&
            MeasureText(font, lines.back().text).cx > width) {
            // Break after the last blank, or inside the word when it alone is too long.
            TextLine &line = lines.back();
            const size_t blank = line.text.rfind(u' ');
            // If "one tw" is too wide, the blank is at 3 and the cut at 4, giving "one" and "tw".
            // Without a blank, "abcd" is cut at 3, giving "abc" and "d".
            const size_t cut = blank == std::u16string::npos ? line.text.size() - 1 : blank + 1;
            TextLine next;
            next.text = line.text.substr(cut);
            // A mnemonic behind the cut moves along with its letter: index 4 with a cut at 4
            // becomes index 0 of the new line.
            if (line.underline != std::u16string::npos && line.underline >= cut) {
                next.underline = line.underline - cut;
                line.underline = std::u16string::npos;
            }
            // Erasing from the blank keeps it off both lines. The tail must have been copied by
            // now, and the push comes last because it may reallocate the vector and leave `line`
            // dangling.
            line.text.erase(blank == std::u16string::npos ? cut : blank);
            lines.push_back(std::move(next));
        }
    }
    return lines;
}

void DrawLines(HDC dc, HFONT font, const std::vector<TextLine> &lines, const RECT &rect, UINT flags,
               COLORREF colour, LONG dx) {
    LONG ascent = 0, height = 0;
    FontAscentAndHeight(font, ascent, height);
    const LONG block = height * static_cast<LONG>(lines.size());
    LONG y = rect.top;
    // A block taller than the rectangle gives a negative share: 20 pixels of room for 30 of text
    // starts 5 above the top, and the clip cuts off both ends evenly.
    if (flags & kTextVerticalCentre)
        y = rect.top + (rect.bottom - rect.top - block) / 2;
    else if (flags & kTextBottom)
        y = rect.bottom - block;
    // The old state is put back at the end, as the DC is the caller's. Transparent mode also
    // matters for etched text, where an opaque second pass would paint over the white copy. The
    // alignment is fixed because x and y are computed as the top left corner of the text.
    HGDIOBJ oldFont = SelectObject(dc, font);
    const INT oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, colour);
    const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    RECT clip = rect;
    // The clip moves with the text, so the shifted copy is cut at the same place in its letters as
    // the unshifted one.
    OffsetRect(&clip, dx, dx);
    for (const TextLine &line : lines) {
        const LONG width = MeasureText(font, line.text).cx;
        LONG x = rect.left;
        if (flags & kTextCentre)
            x = rect.left + (rect.right - rect.left - width) / 2;
        else if (flags & kTextRight)
            x = rect.right - width;
        x += dx;
        ExtTextOutW(dc, x, y + dx, ETO_CLIPPED, &clip, line.text.c_str(),
                    static_cast<UINT>(line.text.size()), nullptr);
        // A "&" at the very end of a line leaves an index equal to the length, with no letter to
        // underline.
        if (line.underline != std::u16string::npos && line.underline < line.text.size() &&
            !(flags & kTextHidePrefix)) {
            // Both ends are measured as widths of the text up to and including the letter, so the
            // underline sits where the letter is drawn within the whole line.
            const LONG from =
                MeasureText(font, std::u16string_view(line.text).substr(0, line.underline)).cx;
            const LONG to =
                MeasureText(font, std::u16string_view(line.text).substr(0, line.underline + 1)).cx;
            RECT under{x + from, y + dx + ascent + 1, x + to, y + dx + ascent + 2};
            // The clip passed to ExtTextOutW does not apply to FillSolid, so the underline is cut
            // by hand; if nothing remains, FillSolid skips the empty rectangle.
            IntersectRect(&under, &under, &clip);
            FillSolid(dc, under, colour);
        }
        y += height;
    }
    SetTextAlign(dc, oldAlign);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

}  // namespace

HBITMAP MakeCanvasBitmap(LONG width, LONG height, DWORD **bits) {
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down, and 32 bits per pixel need no row
    // padding, so pixel (x, y) is bits[y * width + x]. The caller owns the bitmap, and the pixels
    // live only as long as it does.
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bits)
        *bits = static_cast<DWORD *>(pixels);
    return bitmap;
}

void FillSolid(HDC dc, const RECT &rect, COLORREF colour) {
    // This also covers inverted rectangles, so callers may pass one that has been shrunk or
    // clipped to nothing.
    if (IsRectEmpty(&rect))
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void DrawControlText(HDC dc, HFONT font, std::u16string_view text, const RECT &rect, UINT flags,
                     COLORREF colour) {
    if (!font)
        font = DefaultGuiFont();
    const std::vector<TextLine> lines = LayOut(font, text, rect.right - rect.left, flags);
    // `colour` is ignored for disabled text. The white copy has to come first, so that the grey
    // text covers it where they overlap.
    if (flags & kTextDisabled) {
        // Etched: a white copy one pixel down and right under the grey text.
        DrawLines(dc, font, lines, rect, flags, SystemColour(kButtonHighlight), 1);
        DrawLines(dc, font, lines, rect, flags, SystemColour(kGrayText), 0);
        return;
    }
    DrawLines(dc, font, lines, rect, flags, colour, 0);
}

// Uses the same line splitting as DrawControlText, so equal font, width and flags give equal
// breaks. The returned width is that of the widest line, not the width offered.
SIZE MeasureControlText(HFONT font, std::u16string_view text, LONG width, UINT flags) {
    if (!font)
        font = DefaultGuiFont();
    const std::vector<TextLine> lines = LayOut(font, text, width, flags);
    LONG ascent = 0, height = 0;
    FontAscentAndHeight(font, ascent, height);
    SIZE size{0, height * static_cast<LONG>(lines.size())};
    for (const TextLine &line : lines)
        size.cx = std::max(size.cx, MeasureText(font, line.text).cx);
    return size;
}

// Arrows, track and thumb of a scroll bar in `rect`.
RECT InsideBorder(LONG width, LONG height, DWORD style, DWORD exStyle) {
    RECT inside{0, 0, width, height};
    LONG border = 0;
    // The sizing frame wins over the dialog frame, and both over the plain border. WS_CAPTION
    // contains the WS_DLGFRAME bit, so a captioned window without a sizing frame gets 3.
    if ((style & (WS_THICKFRAME | WS_DLGFRAME)) || (exStyle & WS_EX_DLGMODALFRAME))
        border = (style & WS_THICKFRAME) ? 4 : 3;  // the raised edge and the face inside it
    else if (style & WS_BORDER)
        border = 1;
    InflateRect(&inside, -border, -border);
    return inside;
}

RECT CaptionBar(const RECT &inside) {
    return RECT{inside.left, inside.top, inside.right,
                inside.top + GetSystemMetrics(SM_CYCAPTION) - 1};
}

// A box 16 pixels wide, two pixels in from the bar's top, right and bottom: a bar ending at 100
// has it from 82 to 98.
RECT CloseBox(const RECT &bar) {
    return RECT{bar.right - 18, bar.top + 2, bar.right - 2, bar.bottom - 2};
}

ScrollBarParts ScrollBarPartsOf(LONG length, LONG thickness, const SCROLLINFO &info, bool enabled) {
    ScrollBarParts parts;
    // On a short bar the arrows share the length: 20 long and 16 thick gives two arrows of 10 and
    // no track.
    parts.arrow = std::min(thickness, length / 2);
    parts.track = length - 2 * parts.arrow;
    const LONG range = info.nMax - info.nMin + 1;
    // The range counts both ends, so 0 to 99 is 100. The early return leaves the thumb unset,
    // which DrawScrollBar reads as zero and draws none.
    if (!enabled || parts.track < 8 || range <= 0)
        return parts;
    const LONG page = info.nPage ? static_cast<LONG>(info.nPage) : 0;
    LONG thumb = page ? std::max<LONG>(
                            8, static_cast<LONG>(static_cast<LONGLONG>(parts.track) * page / range))
                      : std::min<LONG>(thickness, parts.track);
    parts.thumb = std::min(thumb, parts.track);
    // The number of steps the position can take, at least 1 as it is a divisor below. With a track
    // of 100, a range of 0 to 99 and a page of 20, the thumb is 20 and the travel 80, so position
    // 40 gives offset 40.
    parts.travel = std::max<LONG>(1, range - std::max<LONG>(page, 1));
    parts.offset =
        static_cast<LONG>(static_cast<LONGLONG>(parts.track - parts.thumb) *
                          std::clamp<LONG>(info.nPos - info.nMin, 0, parts.travel) / parts.travel);
    return parts;
}

// The reverse of the offset calculation, with `offset` in pixels from the start of the track. With
// 80 pixels of room and a travel of 30, position 10 is drawn at 26; back again, (780 + 40) / 80
// gives 10, where plain truncation would give 9.
INT ScrollPositionAt(const ScrollBarParts &parts, const SCROLLINFO &info, LONG offset) {
    const LONG room = parts.track - parts.thumb;
    if (room <= 0)
        return info.nMin;
    const LONGLONG along = std::clamp<LONG>(offset, 0, room);
    // To the nearest position, so a thumb dropped where it was drawn keeps its position.
    return info.nMin + static_cast<INT>((along * parts.travel + room / 2) / room);
}

void DrawScrollBar(HDC dc, const RECT &rect, bool vertical, const SCROLLINFO &info, bool enabled) {
    FillSolid(dc, rect, SystemColour(kScrollBar));
    const LONG length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    const LONG thickness = vertical ? rect.right - rect.left : rect.bottom - rect.top;
    const ScrollBarParts parts = ScrollBarPartsOf(length, thickness, info, enabled);
    const LONG arrow = parts.arrow;
    RECT first = vertical ? RECT{rect.left, rect.top, rect.right, rect.top + arrow}
                          : RECT{rect.left, rect.top, rect.left + arrow, rect.bottom};
    RECT last = vertical ? RECT{rect.left, rect.bottom - arrow, rect.right, rect.bottom}
                         : RECT{rect.right - arrow, rect.top, rect.right, rect.bottom};
    for (int which = 0; which < 2; ++which) {
        RECT button = which ? last : first;
        DrawEdge(dc, &button, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        // A small solid triangle pointing away from the track.
        const LONG cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
        const COLORREF ink = SystemColour(enabled ? kButtonText : kGrayText);
        for (LONG step = 0; step < 4; ++step) {
            // The steps are 1, 3, 5 and 7 pixels wide. For the first arrow they run from -2 to 1
            // around the centre; for the last the sign flips, so its tip is at +2.
            const LONG along = (which ? -1 : 1) * (step - 2);  // the tip outwards
            RECT bar = vertical ? RECT{cx - step, cy + along, cx + step + 1, cy + along + 1}
                                : RECT{cx + along, cy - step, cx + along + 1, cy + step + 1};
            FillSolid(dc, bar, ink);
        }
    }
    if (!parts.thumb)
        return;
    const LONG offset = parts.offset, thumb = parts.thumb;
    RECT box = vertical ? RECT{rect.left, rect.top + arrow + offset, rect.right,
                               rect.top + arrow + offset + thumb}
                        : RECT{rect.left + arrow + offset, rect.top,
                               rect.left + arrow + offset + thumb, rect.bottom};
    DrawEdge(dc, &box, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
    if (!dc || !rect)
        return FALSE;
    // The rings shrink a copy; the caller's rectangle changes only with BF_ADJUST, and then
    // becomes the area inside the edge. With both rings on all sides, 20 by 20 leaves 16 by 16.
    RECT r = *rect;
    // The outer ring, then the inner one, each lit from the top left.
    const UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
    const UINT inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
    if (outer) {
        if (outer & BDR_RAISEDOUTER)
            Ring(dc, r, kLight, kDarkShadow, flags);
        else
            Ring(dc, r, kButtonShadow, kButtonHighlight, flags);
        Shrink(r, flags);
    }
    if (inner) {
        if (inner & BDR_RAISEDINNER)
            Ring(dc, r, kButtonHighlight, kButtonShadow, flags);
        else
            Ring(dc, r, kDarkShadow, kLight, flags);
        Shrink(r, flags);
    }
    if (flags & BF_MIDDLE)
        FillSolid(dc, r, SystemColour(kButtonFace));
    if (flags & BF_ADJUST)
        *rect = r;
    return TRUE;
}

// A dotted rectangle drawn by inverting every other pixel of its outline, so drawing it twice
// takes it away again.
PLATFORM_API BOOL DrawFocusRect(HDC dc, const RECT *rect) {
    if (!dc || !rect || IsRectEmpty(rect))
        return FALSE;
    // Built on first use and kept for later calls. PATINVERT XORs the pattern in, so its white
    // pixels invert the target and its black ones leave it alone.
    static HBRUSH dots = [] {
        DWORD *bits = nullptr;
        HBITMAP pattern = MakeCanvasBitmap(8, 8, &bits);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                bits[y * 8 + x] = ((x + y) & 1) ? 0 : 0x00FFFFFF;
        HBRUSH brush = CreatePatternBrush(pattern);
        DeleteObject(pattern);
        return brush;
    }();
    HGDIOBJ old = SelectObject(dc, dots);
    const LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
    PatBlt(dc, rect->left, rect->top, w, 1, PATINVERT);
    if (h > 1)
        PatBlt(dc, rect->left, rect->bottom - 1, w, 1, PATINVERT);
    // The vertical sides leave out the corner rows, and the size checks skip a side that would
    // coincide with another. A pixel inverted twice in one call would vanish from the outline.
    if (h > 2) {
        PatBlt(dc, rect->left, rect->top + 1, 1, h - 2, PATINVERT);
        if (w > 1)
            PatBlt(dc, rect->right - 1, rect->top + 1, 1, h - 2, PATINVERT);
    }
    SelectObject(dc, old);
    return TRUE;
}

}  // extern "C"
