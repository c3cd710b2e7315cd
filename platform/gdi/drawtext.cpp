// DrawTextW: text laid out in a rectangle the way dialogs and controls show it: lines split at
// line ends and (DT_WORDBREAK) between words, aligned left, centred or right, a single line
// centred or put at the bottom, cut with an ellipsis where it does not fit, with '&' marking
// the mnemonic character underlined. Everything is measured and drawn through the device
// context's own text calls, in logical units.
#include <algorithm>
#include <string>
#include <vector>

#include "gdi/objects.h"
#include "platform/kernel.h"

namespace {

constexpr size_t kNoMnemonic = static_cast<size_t>(-1);

struct Line {
    std::u16string text;
    size_t mnemonic = kNoMnemonic;  // the index of the underlined character
    LONG width = 0;
};

LONG ExtentOf(HDC dc, const char16_t *text, size_t count) {
    SIZE size{0, 0};
    if (count)
        GetTextExtentPoint32W(dc, text, static_cast<INT>(count), &size);
    return size.cx;
}

// A run of a line between tabs, and where it starts.
struct Segment {
    size_t start, length;
    LONG x;
};

// How a line is measured: in the device context's font, with tabs expanded to stops every
// `tabWidth` units (0: a tab is a character like any other).
struct Measure {
    HDC dc;
    LONG tabWidth;

    std::vector<Segment> Layout(const std::u16string &text, LONG &width) const {
        std::vector<Segment> segments;
        LONG x = 0;
        size_t start = 0;
        while (true) {
            const size_t tab = tabWidth ? text.find(u'\t', start) : std::u16string::npos;
            const size_t end = tab == std::u16string::npos ? text.size() : tab;
            segments.push_back({start, end - start, x});
            x += ExtentOf(dc, text.data() + start, end - start);
            if (tab == std::u16string::npos)
                break;
            x = (x / tabWidth + 1) * tabWidth;
            start = tab + 1;
        }
        width = x;
        return segments;
    }
    LONG Width(const std::u16string &text) const {
        LONG width = 0;
        Layout(text, width);
        return width;
    }
    // Where the character at `index` starts.
    LONG OffsetOf(const std::u16string &text, size_t index) const {
        LONG width = 0;
        for (const Segment &segment : Layout(text, width))
            if (index >= segment.start && index <= segment.start + segment.length)
                return segment.x + ExtentOf(dc, text.data() + segment.start, index - segment.start);
        return width;
    }
};

// The text with its prefixes taken out: "&&" shows one '&', "&x" underlines x. Gives the index
// of the underlined character in the result (the last one marked), or kNoMnemonic.
std::u16string TakePrefixes(const std::u16string &text, size_t &mnemonic) {
    std::u16string shown;
    mnemonic = kNoMnemonic;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            shown.push_back(text[i]);
            continue;
        }
        if (i + 1 >= text.size())
            break;  // a lone '&' at the end shows nothing
        ++i;
        if (text[i] != u'&')
            mnemonic = shown.size();
        shown.push_back(text[i]);
    }
    return shown;
}

bool IsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// Splits a paragraph at spaces so that each line fits `width` where it can; a word wider than
// the width alone is broken after its last character that fits (one at the least). Spaces
// where a line breaks are dropped.
void BreakWords(const Measure &measure, const std::u16string &paragraph, size_t mnemonic,
                LONG width, std::vector<Line> &lines) {
    size_t start = 0;
    while (true) {
        size_t end = paragraph.size();
        if (measure.Width(paragraph.substr(start)) > width) {
            // The longest run of whole words from `start` that fits.
            size_t fit = std::u16string::npos;
            for (size_t space = paragraph.find(u' ', start + 1); space != std::u16string::npos;
                 space = paragraph.find(u' ', space + 1)) {
                if (measure.Width(paragraph.substr(start, space - start)) > width)
                    break;
                fit = space;
            }
            if (fit != std::u16string::npos) {
                end = fit;
            } else {
                end = start + 1;
                while (end < paragraph.size() && paragraph[end] != u' ' &&
                       measure.Width(paragraph.substr(start, end + 1 - start)) <= width)
                    ++end;
            }
        }
        Line line;
        line.text = paragraph.substr(start, end - start);
        if (mnemonic != kNoMnemonic && mnemonic >= start && mnemonic < end)
            line.mnemonic = mnemonic - start;
        lines.push_back(std::move(line));
        start = end;
        while (start < paragraph.size() && paragraph[start] == u' ')
            ++start;
        if (start >= paragraph.size())
            return;
    }
}

// Cuts a line that is wider than `width` and ends it with "...", keeping as much as fits.
void EndWithEllipsis(const Measure &measure, Line &line, LONG width) {
    if (line.width <= width)
        return;
    std::u16string text = line.text;
    while (!text.empty() && measure.Width(text + u"...") > width)
        text.pop_back();
    line.text = text + u"...";
    if (line.mnemonic != kNoMnemonic && line.mnemonic >= text.size())
        line.mnemonic = kNoMnemonic;
    line.width = measure.Width(line.text);
}

// Underlines one character of a line drawn with its cell's top-left at (x, y).
void Underline(const Measure &measure, const Line &line, LONG x, LONG y, const TEXTMETRICW &metrics,
               const RECT *clip) {
    HDC dc = measure.dc;
    const LONG left = x + measure.OffsetOf(line.text, line.mnemonic);
    const LONG right = left + ExtentOf(dc, line.text.data() + line.mnemonic, 1);
    // Just under the baseline, one pixel thick or the font's underline weight.
    const LONG thickness = std::max<LONG>(1, metrics.tmAscent / 12);
    RECT bar{left, y + metrics.tmAscent + 1, right, y + metrics.tmAscent + 1 + thickness};
    if (clip) {
        bar = {std::max(bar.left, clip->left), std::max(bar.top, clip->top),
               std::min(bar.right, clip->right), std::min(bar.bottom, clip->bottom)};
        if (bar.left >= bar.right || bar.top >= bar.bottom)
            return;
    }
    HBRUSH brush = CreateSolidBrush(GetTextColor(dc));
    FillRect(dc, &bar, brush);
    DeleteObject(brush);
}

}  // namespace

extern "C" {

PLATFORM_API INT DrawTextW(HDC dc, LPCWSTR text, INT count, LPRECT rect, UINT format) {
    if (!rect || (!text && count != 0) || count < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(dc, &metrics))
        return 0;
    const std::u16string all =
        count == -1 ? std::u16string(text) : std::u16string(text ? text : u"", count);
    const LONG lineHeight =
        metrics.tmHeight + ((format & DT_EXTERNALLEADING) ? metrics.tmExternalLeading : 0);
    const LONG width = rect->right - rect->left;
    // Tab stops every 8 average characters, or as many as DT_TABSTOP gives in bits 8 to 15.
    const LONG tabCharacters = (format & DT_TABSTOP) ? static_cast<LONG>((format >> 8) & 0xFF) : 8;
    const Measure measure{dc, (format & DT_EXPANDTABS)
                                  ? std::max<LONG>(1, tabCharacters) * metrics.tmAveCharWidth
                                  : 0};
    // DT_TABSTOP's count takes the bits of other formats.
    if (format & DT_TABSTOP)
        format &= ~0xFF00u;

    // Paragraphs at line ends (a single line has none), each broken into lines.
    std::vector<Line> lines;
    const bool prefixes = !(format & DT_NOPREFIX);
    size_t start = 0;
    while (true) {
        size_t end = all.size();
        if (!(format & DT_SINGLELINE))
            for (size_t i = start; i < all.size(); ++i)
                if (IsLineEnd(all[i])) {
                    end = i;
                    break;
                }
        size_t mnemonic = kNoMnemonic;
        std::u16string paragraph = all.substr(start, end - start);
        if (prefixes)
            paragraph = TakePrefixes(paragraph, mnemonic);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            BreakWords(measure, paragraph, mnemonic, width, lines);
        } else {
            lines.push_back(Line{paragraph, mnemonic, 0});
        }
        if (end >= all.size())
            break;
        // "\r\n" ends one line, as does a lone '\r' or '\n'.
        start = end + (all[end] == u'\r' && end + 1 < all.size() && all[end + 1] == u'\n' ? 2 : 1);
        if (start >= all.size())
            break;
    }

    LONG widest = 0;
    for (Line &line : lines) {
        line.width = measure.Width(line.text);
        if (format & DT_END_ELLIPSIS)
            EndWithEllipsis(measure, line, width);
        widest = std::max(widest, line.width);
    }
    const LONG height = lineHeight * static_cast<LONG>(lines.size());
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    // A single line may sit in the middle or at the bottom of the rectangle.
    LONG top = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect->top + (rect->bottom - rect->top - height) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - height;
    }
    const RECT *clip = (format & DT_NOCLIP) ? nullptr : rect;
    const UINT align = SetTextAlign(dc, TA_LEFT | TA_TOP);
    LONG y = top;
    for (const Line &line : lines) {
        LONG x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - line.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - line.width;
        LONG lineWidth = 0;
        for (const Segment &segment : measure.Layout(line.text, lineWidth))
            if (!(format & DT_PREFIXONLY) && segment.length)
                ExtTextOutW(dc, x + segment.x, y, clip ? ETO_CLIPPED : 0, clip,
                            line.text.data() + segment.start, static_cast<UINT>(segment.length),
                            nullptr);
        if (line.mnemonic != kNoMnemonic && !(format & DT_HIDEPREFIX))
            Underline(measure, line, x, y, metrics, clip);
        y += lineHeight;
    }
    SetTextAlign(dc, align);
    const bool placed = (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM));
    return placed ? top + height - rect->top : height;
}

}  // extern "C"
