// User-mode text: fonts from ANSI descriptions, measures of strings and fonts in a device
// context's selected font, ANSI text output, and DrawTextW's formatting of text in a
// rectangle. Fonts are realised through the DDI font objects, so measuring and drawing take
// the very same faces, sizes and advances.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ddi/fonts.h"
#include "gdi/objects.h"
#include "gdi/text_layout.h"
#include "platform/kernel.h"

namespace platform::gdi {

namespace {

// Calls `step(units, advance)` for each character of the string (one UTF-16 unit, or two for
// a surrogate pair) with its advance along the baseline in device pixels.
template <class Step>
void WalkAdvances(font::SizedFont &font, const char16_t *text, size_t count, Step step) {
    // Escapement counts tenths of a degree, counterclockwise. Device y grows downwards, so the
    // sine is negated: at 900 the baseline runs along (0, -1), straight up the page.
    const double angle = font.Escapement() / 10.0 * M_PI / 180.0;
    const double alongX = std::cos(angle), alongY = -std::sin(angle);
    for (size_t i = 0; i < count; ++i) {
        char32_t character = text[i];
        size_t units = 1;
        // Only a high surrogate directly followed by a low one makes a pair. A lone surrogate, or
        // a high one at the very end of the string, goes on as a character of one unit.
        if (character >= 0xD800 && character < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            character = 0x10000 + ((character - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        // A character without a glyph keeps the advance 0, but `step` still runs for it, so
        // callers that count units stay in line with the text.
        double advance = 0;
        // The advances of a turned font are turned; their length along the baseline is the same.
        if (const font::Glyph *glyph = font.GlyphOf(font.GlyphIndex(character)))
            advance = glyph->advanceX / 64.0 * alongX + glyph->advanceY / 64.0 * alongY;
        step(units, advance);
        // The loop's own increment passes one unit; this passes the second unit of a pair.
        i += units - 1;
    }
}

}  // namespace

// Given advances are summed as they are, one per UTF-16 unit and without looking at surrogate
// pairs. Otherwise the font's advances add up unrounded, so that the caller rounds the total once
// and no error builds up from character to character.
double BaselineLength(font::SizedFont &font, const char16_t *text, size_t count,
                      const INT *advances) {
    double length = 0;
    if (advances) {
        for (size_t i = 0; i < count; ++i)
            length += advances[i];
        return length;
    }
    WalkAdvances(font, text, count, [&](size_t, double advance) { length += advance; });
    return length;
}

// Works back from the reference point: first across the baseline by the vertical alignment, then
// along it by the horizontal one. For unturned text with an ascent of 20, a length of 100 and
// TA_TOP with TA_RIGHT, the reference (300, 50) gives the start (200, 70).
POINTL BaselineStart(const font::SizedFont &font, POINTL reference, UINT align, double length) {
    const font::FontMetrics &m = font.Metrics();
    const double angle = font.Escapement() / 10.0 * M_PI / 180.0;
    // Along the baseline and upwards from it, in device coordinates (y downwards).
    const double alongX = std::cos(angle), alongY = -std::sin(angle);
    const double upX = -std::sin(angle), upY = -std::cos(angle);
    double x = reference.x, y = reference.y;
    // TA_BASELINE contains the bit of TA_BOTTOM, so it serves as the mask for the whole vertical
    // choice, and the masked value must be compared as a whole. For TA_BOTTOM the distance is
    // negative: the baseline lies above the reference.
    const UINT vertical = align & TA_BASELINE;
    const double down = vertical == TA_TOP ? m.ascent : vertical == TA_BOTTOM ? -m.descent : 0;
    x -= upX * down;
    y -= upY * down;
    // TA_CENTER includes the bit of TA_RIGHT, so the full TA_CENTER pattern has to be tested
    // first, or centred text would be taken for right-aligned text.
    const double back = (align & TA_CENTER) == TA_CENTER ? length / 2
                        : (align & TA_RIGHT)             ? length
                                                         : 0;
    x -= alongX * back;
    y -= alongY * back;
    return {static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
}

}  // namespace platform::gdi

namespace platform::gdi {

LOGFONTW DeviceFont(const DcState &state) {
    LOGFONTW font{};
    // With no font selected, or a payload of another kind, the description stays all zeros apart
    // from the scaling below.
    if (auto *selected = state.font ? std::get_if<LOGFONTW>(&state.font->payload) : nullptr)
        font = *selected;
    font.lfHeight = LengthToDeviceY(state.mapping, font.lfHeight);
    font.lfWidth = LengthToDeviceX(state.mapping, font.lfWidth);
    return font;
}

namespace {

// The selected font of a device context as its device realises it.
class RealisedFont {
  public:
    // Realises the font anew for each object. When that fails, `sized_` stays null, and users must
    // check get() before they use it.
    explicit RealisedFont(DeviceContext &dc) {
        const LOGFONTW font = DeviceFont(dc.state);
        // Only a font of the default height depends on the resolution.
        LONG dpiX = 96, dpiY = 96;
        // Asking a printer for its resolution enables its driver, so this happens only when
        // needed. A device that cannot answer reports 0, which is raised to 1.
        if (font.lfHeight == 0) {
            dpiX = std::max(1, dc.backend->DeviceCaps(LOGPIXELSX));
            dpiY = std::max(1, dc.backend->DeviceCaps(LOGPIXELSY));
        }
        object_ = PlatformCreateFont(&font, dpiX, dpiY);
        sized_ = object_ ? ddi::SizedFontOf(object_) : nullptr;
    }
    ~RealisedFont() { PlatformDeleteFont(object_); }
    // A copy would delete the same font object a second time.
    RealisedFont(const RealisedFont &) = delete;
    RealisedFont &operator=(const RealisedFont &) = delete;

    // The pointer is good only while this object lives.
    font::SizedFont *get() const { return sized_.get(); }

  private:
    FONTOBJ *object_ = nullptr;
    std::shared_ptr<font::SizedFont> sized_;
};

// ANSI text as UTF-16, with the number of bytes behind each unit (two for a double-byte
// character of code page 932).
struct WideText {
    std::u16string text;
    // Runs parallel to `text`, and its entries add up to the number of ANSI bytes read.
    std::vector<UINT> bytes;
};

// Converts one character per call, because a single call for the whole string would not tell which
// bytes made which unit. On failure `out` may hold the part converted so far.
bool FromAnsi(LPCSTR text, UINT count, WideText &out) {
    out = WideText{};
    for (UINT at = 0; at < count;) {
        // A lead byte that ends the text has no partner and is converted as a single byte, so the
        // read never passes `count`.
        const UINT length = at + 1 < count && IsDBCSLeadByte(static_cast<BYTE>(text[at])) ? 2u : 1u;
        WCHAR wide[2] = {};
        const INT made =
            MultiByteToWideChar(CP_ACP, 0, text + at, static_cast<INT>(length), wide, 2);
        if (made <= 0)
            return false;
        for (INT k = 0; k < made; ++k) {
            out.text.push_back(wide[k]);
            // When one character makes two units, the first takes all its bytes and the second
            // takes none, which keeps the sum right.
            out.bytes.push_back(k == 0 ? length : 0);
        }
        at += length;
    }
    return true;
}

// The cell height and external leading of a font, in device pixels.
LONG ExternalLeading(const font::FontMetrics &m) {
    // Guards the division below.
    if (m.unitsPerEm <= 0)
        return 0;
    // The leading is what the mac line spacing has beyond the win cell, in design units. With 1900
    // + 400 + 150 against 1900 + 450 the surplus is 100; at 1000 units per em and an em height of
    // 50 that is 5 pixels. A negative surplus counts as none.
    const LONG design = m.macAscent + m.macDescent + m.macLineGap - (m.winAscent + m.winDescent);
    return design > 0 ? static_cast<LONG>(
                            std::lround(static_cast<double>(design) * m.emHeight / m.unitsPerEm))
                      : 0;
}

// Runs `call` with a device context and its selected font as realised; FALSE when either is
// not to be had.
template <class Call>
BOOL WithRealisedFont(HDC dc, Call call) {
    return WithDc(
        dc,
        [&](DeviceContext &c) -> BOOL {
            // The realised font is gone when `call` returns, so `call` must not keep the reference
            // it is given.
            RealisedFont realised(c);
            return realised.get() ? call(c, *realised.get()) : FALSE;
        },
        FALSE);
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PLATFORM_API HFONT CreateFontIndirectA(const LOGFONTA *font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW wide{};
    // The ANSI and wide structures are laid out alike up to the face name, so one copy takes all
    // the fields before it.
    std::memcpy(&wide, font, offsetof(LOGFONTA, lfFaceName));
    size_t length = 0;
    // The name may fill its array without a terminator, so the count stops at LF_FACESIZE - 1.
    while (length < LF_FACESIZE - 1 && font->lfFaceName[length])
        ++length;
    const INT made =
        length ? MultiByteToWideChar(CP_ACP, 0, font->lfFaceName, static_cast<INT>(length),
                                     wide.lfFaceName, LF_FACESIZE - 1)
               : 0;
    // An empty name or a failed conversion leaves an empty face name.
    wide.lfFaceName[made > 0 ? made : 0] = 0;
    return CreateFontIndirectW(&wide);
}

PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, INT count, LPSIZE size) {
    // Null text is accepted only with a count of zero.
    if (!size || count < 0 || (count && !text) || count > 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithRealisedFont(dc, [&](DeviceContext &c, platform::font::SizedFont &font) -> BOOL {
        const platform::font::FontMetrics &m = font.Metrics();
        // The length is rounded to whole device pixels before it is mapped to logical units. The
        // height comes from the font alone, so an empty string has width 0 and full height.
        const double length = BaselineLength(font, text, static_cast<size_t>(count), nullptr);
        *size = {LengthToLogicalX(c.state.mapping, static_cast<LONG>(std::lround(length))),
                 LengthToLogicalY(c.state.mapping, m.ascent + m.descent)};
        return TRUE;
    });
}

// `fit` and `partial` may be null; `partial` needs room for `count` entries. The size covers the
// whole string, whatever `maxExtent` is.
PLATFORM_API BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, INT count, INT maxExtent, LPINT fit,
                                        LPINT partial, LPSIZE size) {
    if (!size || count < 0 || (count && !text) || count > 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithRealisedFont(dc, [&](DeviceContext &c, platform::font::SizedFont &font) -> BOOL {
        const Mapping &map = c.state.mapping;
        double length = 0;
        INT done = 0, fitting = 0;
        WalkAdvances(font, text, static_cast<size_t>(count), [&](size_t units, double advance) {
            length += advance;
            // Each extent is rounded from the running total, not from single advances, so the last
            // entry of `partial` equals the width returned.
            const LONG extent = LengthToLogicalX(map, static_cast<LONG>(std::lround(length)));
            // Both units of a surrogate pair end at the character's end.
            for (size_t k = 0; k < units; ++k, ++done)
                if (partial)
                    partial[done] = extent;
            // The count grows only while everything before this character fitted, so a later
            // extent that shrinks again cannot reopen it. Extents of 10, 20 and 30 against a limit
            // of 25 give 2. A surrogate pair fits whole or not at all.
            if (extent <= maxExtent && fitting == done - static_cast<INT>(units))
                fitting = done;
        });
        if (fit)
            *fit = fitting;
        *size = {LengthToLogicalX(map, static_cast<LONG>(std::lround(length))),
                 LengthToLogicalY(map, font.Metrics().ascent + font.Metrics().descent)};
        return TRUE;
    });
}

PLATFORM_API BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, INT count, LPSIZE size) {
    WideText wide;
    // `count` is in bytes here. The wide call checks `size` and applies the length limit to the
    // converted units.
    if (count < 0 || (count && !text) || !FromAnsi(text, static_cast<UINT>(count), wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return GetTextExtentPoint32W(dc, wide.text.c_str(), static_cast<INT>(wide.text.size()), size);
}

PLATFORM_API BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
    if (!metrics) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithRealisedFont(dc, [&](DeviceContext &c, platform::font::SizedFont &font) -> BOOL {
        const platform::font::FontMetrics &m = font.Metrics();
        // Underline, strikeout, family and character set are taken from the description; the sizes
        // come from the realised font.
        const LOGFONTW logical = DeviceFont(c.state);
        const Mapping &map = c.state.mapping;
        auto y = [&](LONG v) { return LengthToLogicalY(map, v); };
        auto x = [&](LONG v) { return LengthToLogicalX(map, v); };
        TEXTMETRICW t{};
        t.tmHeight = y(m.ascent + m.descent);
        t.tmAscent = y(m.ascent);
        t.tmDescent = y(m.descent);
        t.tmInternalLeading = y(m.internalLeading);
        t.tmExternalLeading = y(ExternalLeading(m));
        t.tmAveCharWidth = x(m.averageWidth);
        t.tmMaxCharWidth = x(m.maxAdvance);
        t.tmWeight = m.weight;
        // The aspect values are device resolutions and are not mapped to logical units.
        t.tmDigitizedAspectX = c.backend->DeviceCaps(LOGPIXELSX);
        t.tmDigitizedAspectY = c.backend->DeviceCaps(LOGPIXELSY);
        t.tmFirstChar = m.firstChar;
        t.tmLastChar = m.lastChar;
        t.tmDefaultChar = m.defaultChar;
        t.tmBreakChar = m.breakChar;
        t.tmItalic = (m.italic || m.simulatedItalic) ? 1 : 0;
        t.tmUnderlined = logical.lfUnderline ? 1 : 0;
        t.tmStruckOut = logical.lfStrikeOut ? 1 : 0;
        // TMPF_FIXED_PITCH means the opposite of its name: it is set for fonts of variable pitch.
        t.tmPitchAndFamily = static_cast<BYTE>((logical.lfPitchAndFamily & 0xF0) | TMPF_TRUETYPE |
                                               TMPF_VECTOR | (m.fixedPitch ? 0 : TMPF_FIXED_PITCH));
        // DEFAULT_CHARSET is a request rather than a character set, so it is reported as
        // ANSI_CHARSET.
        t.tmCharSet = logical.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : logical.lfCharSet;
        *metrics = t;
        return TRUE;
    });
}

PLATFORM_API BOOL ExtTextOutA(HDC dc, INT x, INT y, UINT options, const RECT *rect, LPCSTR text,
                              UINT count, const INT *advances) {
    WideText wide;
    if ((count && !text) || count > 0x10000 || !FromAnsi(text, count, wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // One advance per byte: a character takes those of all its bytes.
    std::vector<INT> unitAdvances;
    if (advances) {
        UINT at = 0;
        // For a double-byte character followed by a single-byte one, `bytes` is {2, 1}, and
        // advances of {8, 8, 6} become {16, 6}. A unit with no bytes of its own gets 0.
        for (UINT bytes : wide.bytes) {
            INT advance = 0;
            for (UINT k = 0; k < bytes; ++k)
                advance += advances[at + k];
            at += bytes;
            unitAdvances.push_back(advance);
        }
    }
    return ExtTextOutW(dc, x, y, options, rect, wide.text.c_str(),
                       static_cast<UINT>(wide.text.size()),
                       advances ? unitAdvances.data() : nullptr);
}

PLATFORM_API BOOL TextOutA(HDC dc, INT x, INT y, LPCSTR text, INT count) {
    // Checked before the cast, which would turn a negative count into a huge one.
    if (count < 0)
        return FALSE;
    return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

}  // extern "C"
