// String objects: a string laid out in a realised font (glyph handles, glyph images and device
// positions along the escapement, the background rectangle), and their enumeration in batches.
#include <algorithm>
#include <cmath>

#include "ddi/fonts.h"
#include "platform/kernel.h"

namespace platform::ddi {
namespace {

// Strings longer than this are refused: no line of a page holds them, and the layout's memory
// stays bounded.
constexpr ULONG kLongestString = 0x10000;
// Glyph positions STROBJ_bEnum hands out at a time when the string has no ready array.
constexpr ULONG kEnumerationBatch = 16;

struct StringObject {
    STROBJ string{};  // first member: the STROBJ pointer handed out is this object's address
    std::vector<GLYPHPOS> positions;
    std::u16string text;
    std::shared_ptr<font::SizedFont> font;  // the glyph images stay while the string does
    bool enumerated = false;
    size_t next = 0;
};

ObjectRegistry<STROBJ> &Registry() {
    static auto *registry = new ObjectRegistry<STROBJ>;  // lives until the process ends
    return *registry;
}

StringObject *FindString(const STROBJ *string) {
    return Registry().Find<StringObject>(string);
}

// Coordinates of positions are kept where a LONG holds them.
LONG ToDevice(double value) {
    constexpr double kLimit = 0x3FFFFFFF;
    return static_cast<LONG>(std::lround(std::clamp(value, -kLimit, kLimit)));
}

}  // namespace
}  // namespace platform::ddi

extern "C" {

PLATFORM_API STROBJ *PlatformCreateString(FONTOBJ *font, LPCWSTR text, ULONG count, POINTL origin,
                                          const LONG *advances, FLONG flags) {
    using namespace platform::ddi;
    std::shared_ptr<platform::font::SizedFont> sized = SizedFontOf(font);
    if (!sized || (!text && count) || count > kLongestString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    StringObject *object = new StringObject;
    object->font = sized;
    object->text.assign(text ? text : u"", count);
    object->enumerated = (flags & PLATFORM_STRING_ENUMERATE) != 0;
    object->positions.reserve(count);
    const platform::font::FontMetrics &m = sized->Metrics();
    double angle = sized->Escapement() / 10.0 * M_PI / 180.0;
    // Along the baseline and upwards, in device coordinates (y downwards).
    double alongX = std::cos(angle), alongY = -std::sin(angle);
    double upX = -std::sin(angle), upY = -std::cos(angle);
    double penX = origin.x, penY = origin.y;
    for (ULONG i = 0; i < count;) {
        char32_t character = text[i];
        ULONG units = 1;
        if (character >= 0xD800 && character < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            character = 0x10000 + ((character - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        ULONG index = sized->GlyphIndex(character);
        const platform::font::Glyph *glyph = sized->GlyphOf(index);
        GLYPHPOS position{};
        position.hg = index;
        position.pgdf = glyph ? const_cast<GLYPHDEF *>(&glyph->definition) : nullptr;
        position.ptl = {ToDevice(penX), ToDevice(penY)};
        object->positions.push_back(position);
        if (advances) {
            double advance = 0;
            for (ULONG k = 0; k < units; ++k)
                advance += advances[i + k];
            penX += alongX * advance;
            penY += alongY * advance;
        } else if (glyph) {
            penX += glyph->advanceX / 64.0;
            penY += glyph->advanceY / 64.0;
        }
        i += units;
    }
    // The cells of the characters: from the start to the end of the baseline, ascent above it
    // and descent below.
    double xs[4] = {origin.x + upX * m.ascent, origin.x - upX * m.descent, penX + upX * m.ascent,
                    penX - upX * m.descent};
    double ys[4] = {origin.y + upY * m.ascent, origin.y - upY * m.descent, penY + upY * m.ascent,
                    penY - upY * m.descent};
    STROBJ &string = object->string;
    string.cGlyphs = static_cast<ULONG>(object->positions.size());
    string.flAccel =
        (advances ? 0 : SO_FLAG_DEFAULT_PLACEMENT) | (sized->Escapement() == 0 ? SO_HORIZONTAL : 0);
    string.ulCharInc = 0;
    string.rclBkGround = {ToDevice(std::floor(*std::min_element(xs, xs + 4))),
                          ToDevice(std::floor(*std::min_element(ys, ys + 4))),
                          ToDevice(std::ceil(*std::max_element(xs, xs + 4))),
                          ToDevice(std::ceil(*std::max_element(ys, ys + 4)))};
    string.pgp =
        object->enumerated || object->positions.empty() ? nullptr : object->positions.data();
    string.pwszOrg = object->text.data();
    Registry().Insert(&object->string);
    return &object->string;
}

PLATFORM_API void PlatformDeleteString(STROBJ *string) {
    using namespace platform::ddi;
    if (!Registry().Erase(string))
        return;
    delete reinterpret_cast<StringObject *>(string);
}

PLATFORM_API void STROBJ_vEnumStart(STROBJ *string) {
    using namespace platform::ddi;
    if (StringObject *object = FindString(string))
        object->next = 0;
}

PLATFORM_API BOOL STROBJ_bEnum(STROBJ *string, ULONG *count, GLYPHPOS **positions) {
    using namespace platform::ddi;
    if (count)
        *count = 0;
    if (positions)
        *positions = nullptr;
    StringObject *object = FindString(string);
    if (!object || !count || !positions)
        return FALSE;
    size_t total = object->positions.size();
    size_t batch = object->enumerated ? kEnumerationBatch : total;
    size_t taken = std::min(batch, total - std::min(object->next, total));
    *count = static_cast<ULONG>(taken);
    *positions = taken ? object->positions.data() + object->next : nullptr;
    object->next += taken;
    return object->next < total ? TRUE : FALSE;
}

}  // extern "C"
