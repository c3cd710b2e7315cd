// Font objects: a logical font realised at a device resolution through the font service, its
// metrics record (FONTOBJ_pifi) and its glyph images (FONTOBJ_cGetGlyphs).
#include <algorithm>
#include <atomic>

#include "ddi/fonts.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace platform::ddi {
namespace {

// Heap object made by PlatformCreateFont and freed by PlatformDeleteFont. The shared pointer keeps
// the sized font alive at least as long as the FONTOBJ, and the metrics are stored inline, so a
// pointer to them dies with the object.
struct FontObject {
    FONTOBJ font{};  // first member: the FONTOBJ pointer handed out is this object's address
    std::shared_ptr<font::SizedFont> sized;
    IFIMETRICS metrics{};
};

// Being a heap object that is never deleted, the registry has no destructor run at exit, so a font
// call made during static destruction still finds it usable.
ObjectRegistry<FONTOBJ> &Registry() {
    static auto *registry = new ObjectRegistry<FONTOBJ>;  // lives until the process ends
    return *registry;
}

FontObject *FindFont(const FONTOBJ *font) {
    return Registry().Find<FontObject>(font);
}

// fsSelection bits.
constexpr FSHORT kSelectionItalic = 0x0001, kSelectionBold = 0x0020, kSelectionRegular = 0x0040;

// Fills the record in two scales: the fwd fields take the font's design units, which go with
// fwdUnitsPerEm, and the lDevice fields take the values for the realised size.
void FillMetrics(const font::SizedFont &sized, const LOGFONTW &logfont, IFIMETRICS &ifi) {
    const font::FontMetrics &m = sized.Metrics();
    ifi.cjThis = sizeof(IFIMETRICS);
    ifi.jWinCharSet = logfont.lfCharSet;
    // The low bits are the Windows pitch codes, 1 for fixed and 2 for variable; the family bits
    // stay 0.
    ifi.jWinPitchAndFamily = static_cast<BYTE>(m.fixedPitch ? 1 : 2);
    ifi.usWinWeight = m.weight;
    // A simulated style counts like a real one. Simulated bold with real italic gives 0x0021;
    // regular, 0x0040, is set only when neither style applies.
    bool italic = m.italic || m.simulatedItalic, bold = m.bold || m.simulatedBold;
    ifi.fsSelection =
        static_cast<FSHORT>((italic ? kSelectionItalic : 0) | (bold ? kSelectionBold : 0) |
                            (!italic && !bold ? kSelectionRegular : 0));
    ifi.fwdUnitsPerEm = m.unitsPerEm;
    ifi.fwdWinAscender = m.winAscent;
    ifi.fwdWinDescender = m.winDescent;
    ifi.fwdMacAscender = m.macAscent;
    // The sign is turned here, unlike the Windows descent above: a service value of 400 is stored
    // as -400.
    ifi.fwdMacDescender = static_cast<FWORD>(-m.macDescent);
    ifi.fwdMacLineGap = m.macLineGap;
    ifi.fwdAveCharWidth = m.designAverageWidth;
    ifi.fwdMaxCharInc = m.designMaxAdvance;
    ifi.fwdUnderscoreSize = m.designUnderlineSize;
    ifi.fwdUnderscorePosition = m.designUnderlinePosition;
    ifi.fwdStrikeoutSize = m.designStrikeoutSize;
    ifi.fwdStrikeoutPosition = m.designStrikeoutPosition;
    ifi.wcFirstChar = m.firstChar;
    ifi.wcLastChar = m.lastChar;
    ifi.wcDefaultChar = m.defaultChar;
    ifi.wcBreakChar = m.breakChar;
    ifi.rclFontBox = m.designBox;
    ifi.lDeviceAscent = m.ascent;
    ifi.lDeviceDescent = m.descent;
    ifi.lDeviceInternalLeading = m.internalLeading;
    ifi.lDeviceAveCharWidth = m.averageWidth;
    ifi.lDeviceMaxCharInc = m.maxAdvance;
    ifi.lDeviceUnderlinePosition = m.underlinePosition;
    ifi.lDeviceUnderlineSize = m.underlineSize;
    ifi.lDeviceStrikeoutPosition = m.strikeoutPosition;
    ifi.lDeviceStrikeoutSize = m.strikeoutSize;
    ifi.lEscapement = sized.Escapement();
    // A longer family name is cut to leave room for the terminator: with LF_FACESIZE at 32, a name
    // of 40 characters keeps its first 31 and the zero goes to index 31.
    size_t n = std::min<size_t>(sized.Family().size(), LF_FACESIZE - 1);
    std::copy_n(sized.Family().begin(), n, ifi.wszFamilyName);
    ifi.wszFamilyName[n] = 0;
}

// The atomic post-increment gives concurrent callers different values, starting at 1; a number
// repeats only after the ULONG wraps.
ULONG NextUniqueness() {
    static std::atomic<ULONG> next{1};
    return next++;
}

}  // namespace

// The caller gets its own reference, so the sized font outlives a PlatformDeleteFont made while it
// is still in use.
std::shared_ptr<font::SizedFont> SizedFontOf(const FONTOBJ *font) {
    FontObject *object = FindFont(font);
    return object ? object->sized : nullptr;
}

}  // namespace platform::ddi

extern "C" {

PLATFORM_API FONTOBJ *PlatformCreateFont(const LOGFONTW *logfont, LONG dpiX, LONG dpiY) {
    using namespace platform::ddi;
    if (!logfont || dpiX <= 0 || dpiY <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    platform::font::FontRequest request;
    size_t length = 0;
    // The length test comes first because a face name may fill the whole array without a
    // terminator.
    while (length < LF_FACESIZE && logfont->lfFaceName[length])
        ++length;
    request.face.assign(logfont->lfFaceName, length);
    // A negative size counts as its magnitude; the most negative one has none, and is as
    // absurd as any size beyond the service's largest.
    constexpr LONG kMostNegative = static_cast<LONG>(0x80000000);
    if (logfont->lfHeight == kMostNegative || logfont->lfWidth == kMostNegative) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    request.height = logfont->lfHeight;
    // The width loses its sign, so -12 becomes 12, while the height above keeps its own.
    request.width = logfont->lfWidth < 0 ? -logfont->lfWidth : logfont->lfWidth;
    request.escapement = logfont->lfEscapement;
    request.weight = logfont->lfWeight;
    request.italic = logfont->lfItalic != 0;
    request.dpiY = dpiY;
    std::shared_ptr<platform::font::SizedFont> sized = platform::font::OpenFont(request);
    if (!sized) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    FontObject *object = new FontObject;
    object->sized = sized;
    FillMetrics(*sized, *logfont, object->metrics);
    FONTOBJ &font = object->font;
    font.iUniq = NextUniqueness();
    font.iFace = 1;
    font.cxMax = static_cast<ULONG>(sized->Metrics().maxAdvance);
    font.flFontType = FO_TYPE_TRUETYPE | (sized->Metrics().simulatedBold ? FO_SIM_BOLD : 0) |
                      (sized->Metrics().simulatedItalic ? FO_SIM_ITALIC : 0);
    // The sized font's address serves as the identifier; it stays unique while this object holds
    // its reference. Fonts sharing one sized font would share it too, though their iUniq values
    // differ.
    font.iTTUniq = reinterpret_cast<ULONG_PTR>(sized.get());
    font.iFile = reinterpret_cast<ULONG_PTR>(sized.get());
    font.sizLogResPpi = {dpiX, dpiY};
    font.ulStyleSize = 0;
    // Registered last, once every field is filled, so a lookup cannot meet a half-made font.
    Registry().Insert(&object->font);
    return &object->font;
}

PLATFORM_API void PlatformDeleteFont(FONTOBJ *font) {
    using namespace platform::ddi;
    // Erasing comes before freeing, so lookups stop finding the font first, and a pointer the
    // registry does not hold is never deleted.
    if (!Registry().Erase(font))
        return;
    delete reinterpret_cast<FontObject *>(font);
}

// Glyph images (FO_GLYPHBITS) or outlines as paths (FO_PATHOBJ). One glyph is described per
// call, as drivers ask; the description lives as long as the font.
PLATFORM_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ *font, ULONG mode, ULONG count, HGLYPH *glyphs,
                                      PVOID *glyphData) {
    using namespace platform::ddi;
    // Cleared before the checks, so each return of 0 leaves the caller a null pointer.
    if (glyphData)
        *glyphData = nullptr;
    FontObject *object = FindFont(font);
    if (!object || (mode != FO_GLYPHBITS && mode != FO_PATHOBJ) || count == 0 || !glyphs ||
        !glyphData || glyphs[0] == HGLYPH_INVALID)
        return 0;
    const GLYPHDEF *definition = nullptr;
    if (mode == FO_GLYPHBITS) {
        const platform::font::Glyph *glyph = object->sized->GlyphOf(glyphs[0]);
        definition = glyph ? &glyph->definition : nullptr;
    } else {
        const platform::font::GlyphOutline *outline = object->sized->OutlineOf(glyphs[0]);
        definition = outline ? &outline->definition : nullptr;
    }
    if (!definition)
        return 0;
    *glyphData = const_cast<GLYPHDEF *>(definition);
    // Only glyphs[0] is looked at: a count of 5 still yields one description and a result of 1.
    return 1;
}

PLATFORM_API IFIMETRICS *FONTOBJ_pifi(FONTOBJ *font) {
    using namespace platform::ddi;
    FontObject *object = FindFont(font);
    // The record belongs to the font object: callers must not free it or use it after
    // PlatformDeleteFont.
    return object ? &object->metrics : nullptr;
}

}  // extern "C"
