// Measuring the text of controls and dialogs through the platform's font service, so a
// dialog's units and a control's layout come from the same glyphs that GDI draws.
#include <cmath>

#include "font/font_service.h"
#include "user/drawing.h"
#include "user/window.h"

namespace platform::user {
namespace {

constexpr LONG kScreenDpi = 96;

std::shared_ptr<font::SizedFont> OpenOf(HFONT handle) {
    LOGFONTW logical{};
    if (!handle || GetObjectW(handle, sizeof logical, &logical) != sizeof logical)
        GetObjectW(DefaultGuiFont(), sizeof logical, &logical);
    font::FontRequest request;
    request.face = logical.lfFaceName;
    request.height = logical.lfHeight;
    request.width = logical.lfWidth;
    request.weight = logical.lfWeight;
    request.italic = logical.lfItalic != 0;
    request.dpiY = kScreenDpi;
    return font::OpenFont(request);
}

}  // namespace

HFONT DefaultGuiFont() {
    // "MS Shell Dlg" at 8 points, the face dialogs and controls use by default.
    static HFONT font = [] {
        LOGFONTW logical{};
        logical.lfHeight = -11;
        logical.lfWeight = FW_NORMAL;
        const char16_t face[] = u"MS Shell Dlg";
        std::copy(std::begin(face), std::end(face), logical.lfFaceName);
        return CreateFontIndirectW(&logical);
    }();
    return font;
}

SIZE MeasureText(HFONT handle, std::u16string_view text) {
    std::shared_ptr<font::SizedFont> sized = OpenOf(handle);
    if (!sized)
        return SIZE{0, 0};
    const font::FontMetrics &metrics = sized->Metrics();
    LONG advance = 0;  // 26.6
    for (char16_t unit : text)
        if (const font::Glyph *glyph = sized->GlyphOf(sized->GlyphIndex(unit)))
            advance += glyph->advanceX;
    return SIZE{(advance + 32) >> 6, metrics.ascent + metrics.descent};
}

void FontAscentAndHeight(HFONT handle, LONG &ascent, LONG &height) {
    std::shared_ptr<font::SizedFont> sized = OpenOf(handle);
    ascent = sized ? sized->Metrics().ascent : 0;
    height = sized ? sized->Metrics().ascent + sized->Metrics().descent : 0;
}

void FontBaseUnits(HFONT handle, LONG &width, LONG &height) {
    // Windows takes the average width of the 52 letters, rounded, and the font's cell height.
    static const std::u16string_view kLetters =
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const SIZE letters = MeasureText(handle, kLetters);
    width = (letters.cx / 26 + 1) / 2;
    height = letters.cy;
}

}  // namespace platform::user
