// The font service: face lookup through fontconfig with the Windows face-name table, FreeType
// faces at a size and angle with their metrics, and the cache of rendered 1-bit glyphs.
#include "font/font_service.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <tuple>
#include <vector>

#include "platform/text.h"

namespace platform::font {
namespace {

// The families that stand in for the Windows faces documents name most, best first. Where none
// is installed, DejaVu (always installed here) takes their place.
struct FaceAlias {
    const char16_t *windowsName;
    const char *families[4];
};
constexpr FaceAlias kFaceAliases[] = {
    {u"Arial", {"Liberation Sans", "Arimo", "DejaVu Sans", nullptr}},
    {u"Helvetica", {"Liberation Sans", "Arimo", "DejaVu Sans", nullptr}},
    {u"Times New Roman", {"Liberation Serif", "Tinos", "DejaVu Serif", nullptr}},
    {u"Courier New", {"Liberation Mono", "Cousine", "DejaVu Sans Mono", nullptr}},
    {u"MS Gothic", {"IPAGothic", "Noto Sans CJK JP", "VL Gothic", "DejaVu Sans"}},
    {u"MS PGothic", {"IPAPGothic", "Noto Sans CJK JP", "VL PGothic", "DejaVu Sans"}},
    {u"MS UI Gothic", {"IPAPGothic", "Noto Sans CJK JP", "VL PGothic", "DejaVu Sans"}},
    {u"MS Mincho", {"IPAMincho", "Noto Serif CJK JP", "DejaVu Serif", nullptr}},
    {u"MS PMincho", {"IPAPMincho", "Noto Serif CJK JP", "DejaVu Serif", nullptr}},
    {u"MS Shell Dlg", {"Liberation Sans", "DejaVu Sans", nullptr, nullptr}},
    {u"MS Shell Dlg 2", {"Liberation Sans", "DejaVu Sans", nullptr, nullptr}},
    {u"MS Sans Serif", {"Liberation Sans", "DejaVu Sans", nullptr, nullptr}},
    {u"Tahoma", {"DejaVu Sans", nullptr, nullptr, nullptr}},
    {u"System", {"DejaVu Sans", nullptr, nullptr, nullptr}},
};
// Resolve appends this to every candidate list, and asks for it once more without requiring the
// family when nothing matched.
constexpr const char *kDefaultFamily = "DejaVu Sans";

// Fonts of sizes used recently stay open; a page of text uses a handful.
constexpr size_t kOpenFontsKept = 64;

// State shared by every font request. Destroying a font can take the face's lock and then
// `libraryLock`, and this happens with `lock` held when the recent list drops its last owner, so
// neither destructor may take `lock`.
struct Service {
    std::mutex lock;  // fontconfig and the caches are used by one thread at a time
    // Faces are made and released by one thread at a time; taken after `lock` where both are.
    std::mutex libraryLock;
    // Created by the first OpenFont that gets past the recent list; stays null after a failure, so
    // the next call tries again.
    FT_Library library = nullptr;
    bool fontconfigReady = false;
    using FaceKey = std::tuple<std::u16string, bool, bool>;
    // A failed lookup is kept too, with `found` false, so the same name is not searched again.
    struct ResolvedFace {
        bool found;
        std::string file;
        int index;
        std::u16string family;
    };
    // Keyed by lower-case name, bold and italic. Entries are not erased, and map nodes do not
    // move, so the references Resolve returns survive later insertions.
    std::map<FaceKey, ResolvedFace> faces;
    using SizeKey = std::tuple<std::string, int, LONG, LONG, LONG, bool, bool>;
    // Most recently used first. Dropping an entry gives up only the list's share; a caller still
    // holding the font keeps it alive.
    std::list<std::pair<SizeKey, std::shared_ptr<SizedFont>>> recent;
    // The faces open for the fonts alive, by file and index.
    std::map<std::pair<std::string, int>, std::weak_ptr<SharedFace>> openFaces;
};

Service &TheService() {
    // Never destroyed, so a font released late in process exit can still lock `libraryLock` in
    // ~SharedFace.
    static auto *service = new Service;  // lives until the process ends
    return *service;
}

}  // namespace

// One FreeType face used by every SizedFont of the same file and index. A face has a single active
// size, transform and glyph slot, so a font must hold `lock` while it sets them and until it has
// finished with the slot.
struct SharedFace {
    FT_Face face = nullptr;
    std::mutex lock;
    // Runs when the last owner lets go. It locks `libraryLock` itself, so no shared face may be
    // released by a thread that already holds that mutex.
    ~SharedFace() {
        std::lock_guard<std::mutex> guard(TheService().libraryLock);
        FT_Done_Face(face);
    }
};

namespace {

// The open face of a font file, opened when no font alive uses it; null when FreeType cannot
// open it as a scalable face. Called with the service's lock held.
std::shared_ptr<SharedFace> OpenFace(Service &service, const std::string &file, int index) {
    // Creates an empty slot on first use. An expired one locks to null just like an empty one and
    // is overwritten below.
    std::weak_ptr<SharedFace> &slot = service.openFaces[{file, index}];
    if (std::shared_ptr<SharedFace> open = slot.lock())
        return open;
    auto shared = std::make_shared<SharedFace>();
    {
        // The guard ends with this block because the rejection below destroys `shared`, whose
        // destructor takes the same mutex again.
        std::lock_guard<std::mutex> libraryGuard(service.libraryLock);
        if (FT_New_Face(service.library, file.c_str(), index, &shared->face) != 0)
            shared->face = nullptr;
    }
    // Besides bitmap-only faces this turns away an em of 0 units, which the size calculations in
    // OpenFont could not scale by.
    if (!shared->face || !FT_IS_SCALABLE(shared->face) || shared->face->units_per_EM == 0)
        return nullptr;
    FT_Select_Charmap(shared->face, FT_ENCODING_UNICODE);
    // Only a weak reference is stored, so the table does not keep the file open once the last font
    // using it is gone.
    slot = shared;
    return shared;
}

// Folds only A to Z, which is enough for the cache key; other letters stay distinct by case.
std::u16string Lower(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t &c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return lower;
}

// Converts a Windows weight to fontconfig's own scale, where 400 becomes 80 and 700 becomes 200.
// Zero or less counts as normal, and values above 1000 are cut to 1000.
int FontconfigWeight(LONG weight) {
    if (weight <= 0)
        weight = FW_NORMAL;
    return FcWeightFromOpenType(std::min<LONG>(weight, 1000));
}

// The installed font fontconfig gives for a family, when that family is really installed.
bool MatchFamily(const char *family, LONG weight, bool italic, bool requireFamily,
                 Service::ResolvedFace &out) {
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FontconfigWeight(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to come before FcFontMatch: the first applies the configured rules,
    // the second fills in the properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    // FcFontMatch returns the nearest font even when the family is absent, so a result counts only
    // if one of its names equals the request, unless the caller accepts any font.
    bool accepted = !requireFamily;
    FcChar8 *name = nullptr;
    FcChar8 *firstName = nullptr;
    // A font may carry several family names, for instance in different languages. The one that
    // equals the request is reported; otherwise the first is.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (i == 0)
            firstName = name;
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8 *>(family)) == 0) {
            accepted = true;
            firstName = name;
        }
    }
    // The strings read here belong to `match`, so they are copied into `out` before it is
    // destroyed. `out` is left untouched when there is no match or no file.
    FcChar8 *file = nullptr;
    int index = 0;
    if (accepted && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out.found = true;
        out.file = reinterpret_cast<const char *>(file);
        out.index = index;
        out.family =
            firstName ? Utf8ToWide(reinterpret_cast<const char *>(firstName)) : std::u16string();
    } else {
        accepted = false;
    }
    FcPatternDestroy(match);
    return accepted;
}

// Called with the service's lock held.
const Service::ResolvedFace &Resolve(Service &service, std::u16string_view face, LONG weight,
                                     bool italic) {
    // OpenFont uses the same threshold to decide on simulated bold; the two must agree. Weights
    // 400 and 500 share one cache entry, 600 and 700 another.
    bool bold = weight >= 600;
    Service::FaceKey key{Lower(face), bold, italic};
    auto found = service.faces.find(key);
    if (found != service.faces.end())
        return found->second;
    Service::ResolvedFace resolved{false, {}, 0, {}};
    if (!service.fontconfigReady)
        service.fontconfigReady = FcInit() == FcTrue;
    if (service.fontconfigReady) {
        std::vector<std::string> candidates;
        for (const FaceAlias &alias : kFaceAliases)
            if (EqualNoCase(alias.windowsName, face))
                for (const char *family : alias.families)
                    if (family)
                        candidates.emplace_back(family);
        // A name outside the alias table is tried as it stands; an empty one goes straight to the
        // default family.
        if (candidates.empty() && !face.empty())
            candidates.push_back(WideToUtf8(face));
        candidates.emplace_back(kDefaultFamily);
        for (const std::string &candidate : candidates)
            if (MatchFamily(candidate.c_str(), weight, italic, true, resolved))
                break;
        // No DejaVu either: whatever fontconfig has rather than no text.
        if (!resolved.found)
            MatchFamily(kDefaultFamily, weight, italic, false, resolved);
    }
    return service.faces.emplace(key, resolved).first->second;
}

// Scales design units to whole pixels, given the em in 26.6. With an em of 2048 units at 16 pixels
// (1024), 1854 gives 14.48, so 14, and -217 gives -1.7, so -2. Halves round away from zero.
LONG RoundScaled(LONG design, LONG em26, LONG unitsPerEm) {
    if (unitsPerEm <= 0)
        return 0;
    return static_cast<LONG>(
        std::lround(static_cast<double>(design) * em26 / 64.0 / static_cast<double>(unitsPerEm)));
}

// The design metrics of a face: the OS/2 table where the face has one, else its header.
void ReadDesignMetrics(FT_Face face, FontMetrics &m) {
    // The header value is unsigned and the field signed, so a large em is cut to 32767 instead of
    // turning negative.
    m.unitsPerEm = static_cast<SHORT>(std::min<FT_UShort>(face->units_per_EM, 0x7FFF));
    // FreeType returns null for a table the face lacks, and the tables stay the face's property.
    auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto *header = static_cast<TT_HoriHeader *>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    m.macAscent = face->ascender;
    // FreeType gives the descender as negative below the baseline; the metric is a positive depth.
    m.macDescent = static_cast<SHORT>(-face->descender);
    // The line height is ascent plus depth plus gap, so the gap is what remains: 2355 - 1854 +
    // (-434) = 67.
    m.macLineGap = static_cast<SHORT>(face->height - face->ascender + face->descender);
    // FreeType marks a missing OS/2 table with version 0xFFFF, so a non-null pointer alone is not
    // enough.
    if (os2 && os2->version != 0xFFFF) {
        m.winAscent = static_cast<SHORT>(os2->usWinAscent);
        m.winDescent = static_cast<SHORT>(os2->usWinDescent);
        m.designAverageWidth = os2->xAvgCharWidth;
        m.designStrikeoutPosition = os2->yStrikeoutPosition;
        m.designStrikeoutSize = os2->yStrikeoutSize;
        m.weight = os2->usWeightClass;
        m.firstChar = os2->usFirstCharIndex;
        m.lastChar = os2->usLastCharIndex;
    } else {
        m.winAscent = m.macAscent;
        m.winDescent = m.macDescent;
        m.designAverageWidth = static_cast<SHORT>(m.unitsPerEm / 2);
        m.designStrikeoutPosition = static_cast<SHORT>(m.unitsPerEm / 4);
        m.designStrikeoutSize = static_cast<SHORT>(m.unitsPerEm / 20);
    }
    // OpenFont divides by this sum when a cell height is requested, so it must be positive. The
    // substitute splits the em 4 to 1: 2048 units give 1638 and 409.
    if (m.winAscent + m.winDescent <= 0) {
        m.winAscent = static_cast<SHORT>(m.unitsPerEm * 4 / 5);
        m.winDescent = static_cast<SHORT>(m.unitsPerEm / 5);
    }
    // Also a divisor in OpenFont, for a requested width, hence at least 1.
    if (m.designAverageWidth <= 0)
        m.designAverageWidth = static_cast<SHORT>(std::max(1, m.unitsPerEm / 2));
    m.designMaxAdvance = static_cast<SHORT>(
        header ? header->advance_Width_Max : std::min<FT_Short>(face->max_advance_width, 0x7FFF));
    m.designUnderlinePosition = face->underline_position;
    m.designUnderlineSize = face->underline_thickness;
    // Design coordinates run upwards, so the box's top is the larger value and its bottom the
    // smaller.
    m.designBox = {static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
                   static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
    m.fixedPitch = FT_IS_FIXED_WIDTH(face);
}

}  // namespace

// Copies the result out while the lock is held; on failure the three outputs keep their old
// values.
bool ResolveFace(std::u16string_view face, LONG weight, bool italic, std::string &file, int &index,
                 std::u16string &family) {
    Service &service = TheService();
    std::lock_guard<std::mutex> guard(service.lock);
    const Service::ResolvedFace &resolved = Resolve(service, face, weight, italic);
    if (!resolved.found)
        return false;
    file = resolved.file;
    index = resolved.index;
    family = resolved.family;
    return true;
}

// Resolves the name, looks for the same font in the recent list, and otherwise opens the face,
// gives it a size of its own and works out the metrics. Returns null when any of these steps
// fails. The service's lock is held throughout, so two threads asking for the same font do not
// build it twice.
std::shared_ptr<SizedFont> OpenFont(const FontRequest &request) {
    Service &service = TheService();
    std::lock_guard<std::mutex> guard(service.lock);
    const Service::ResolvedFace &resolved =
        Resolve(service, request.face, request.weight, request.italic);
    if (!resolved.found)
        return nullptr;
    bool bold = request.weight >= 600;
    // Reduces the angle, in tenths of a degree, to less than one turn. The sign is kept, so -900
    // and 2700 draw alike but are cached as different fonts.
    LONG escapement = request.escapement % 3600;
    Service::SizeKey key{resolved.file, resolved.index, request.height, request.width,
                         escapement,    bold,           request.italic};
    for (auto it = service.recent.begin(); it != service.recent.end(); ++it)
        if (it->first == key) {
            // Moves the node to the front without copying it; `it` stays valid and is read on the
            // next line.
            service.recent.splice(service.recent.begin(), service.recent, it);
            return it->second;
        }
    if (!service.library && FT_Init_FreeType(&service.library) != 0) {
        service.library = nullptr;
        return nullptr;
    }
    std::shared_ptr<SharedFace> shared = OpenFace(service, resolved.file, resolved.index);
    if (!shared)
        return nullptr;
    std::shared_ptr<SizedFont> font(new SizedFont);
    font->face_ = shared;
    // Released before a font of the list is, which may share the face.
    std::unique_lock<std::mutex> faceGuard(shared->lock);
    FT_Face face = shared->face;
    FT_Size size = nullptr;
    // On failure `size_` is still null, and the destructor then has nothing to release.
    if (FT_New_Size(face, &size) != 0)
        return nullptr;
    // On a later early return the face guard, declared after `font`, unlocks first, so ~SizedFont
    // can take the same mutex to release the size.
    font->size_ = size;  // released by the font from here on
    // A new size is not active by itself. Without this call FT_Set_Char_Size below would resize
    // whichever font used the face last.
    FT_Activate_Size(size);
    FontMetrics &m = font->metrics_;
    ReadDesignMetrics(face, m);
    // The em in 26.6 pixels: a cell height is ascent plus descent of the Windows metrics.
    double emY = request.height < 0   ? -static_cast<double>(request.height) * 64
                 : request.height > 0 ? static_cast<double>(request.height) * 64 * m.unitsPerEm /
                                            (m.winAscent + m.winDescent)
                                      : 12.0 * std::max<LONG>(request.dpiY, 1) / 72 * 64;
    // A requested width is the average character width: 10 pixels with an average of 1024 in a
    // 2048-unit em makes an em of 20 pixels, 1280 in 26.6. Without a width the em is square.
    double emX = request.width > 0
                     ? static_cast<double>(request.width) * 64 * m.unitsPerEm / m.designAverageWidth
                     : emY;
    // Checked while still floating point, so an enormous request is refused before the conversion
    // to LONG could overflow.
    if (emY > kLargestPixelSize * 64.0 || emX > kLargestPixelSize * 64.0)
        return nullptr;
    // With ascent 1854, descent 434 and an em of 2048, a cell height of 20 gives 1145.7, so 1146,
    // while a height of -16 is the em itself and gives 1024. The minimum of 1 matters because
    // FreeType reads a zero dimension as "same as the other one".
    LONG em26Y = std::max<LONG>(1, static_cast<LONG>(std::lround(emY)));
    LONG em26X = std::max<LONG>(1, static_cast<LONG>(std::lround(emX)));
    // At 72 dpi a point is one pixel, so the pixel sizes pass through unscaled.
    if (FT_Set_Char_Size(face, em26X, em26Y, 72, 72) != 0)
        return nullptr;
    m.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    m.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    // Styles are simulated only when the matched face lacks them, so a real bold face is not
    // thickened again.
    m.simulatedBold = bold && !m.bold;
    m.simulatedItalic = request.italic && !m.italic;
    if (m.simulatedBold)
        m.weight = FW_BOLD;
    // The baseline turns by the escapement; a slanted copy stands in for a missing italic.
    double angle = escapement / 10.0 * M_PI / 180.0;
    double shear = m.simulatedItalic ? 0.2 : 0.0;
    // The matrix is the slant followed by the turn, in 16.16 with y upwards. An upright simulated
    // italic gets 13107 as its second entry, which is 0.2; a quarter turn of 900 gives 0, -65536,
    // 65536, 0. With neither, `transform_` keeps its initial value.
    if (angle != 0 || shear != 0) {
        double c = std::cos(angle), s = std::sin(angle);
        font->transform_[0] = std::lround(c * 65536);
        font->transform_[1] = std::lround((c * shear - s) * 65536);
        font->transform_[2] = std::lround(s * 65536);
        font->transform_[3] = std::lround((s * shear + c) * 65536);
    }
    m.emHeight = static_cast<LONG>(std::lround(emY / 64));
    // The vertical metrics describe the unturned font. For the cell height of 20 above they come
    // to 16 and 4, which add up to the request again, and the em of 18 leaves an internal leading
    // of 2.
    m.ascent = RoundScaled(m.winAscent, em26Y, m.unitsPerEm);
    m.descent = RoundScaled(m.winDescent, em26Y, m.unitsPerEm);
    m.internalLeading = std::max<LONG>(0, m.ascent + m.descent - m.emHeight);
    m.averageWidth = std::max<LONG>(1, RoundScaled(m.designAverageWidth, em26X, m.unitsPerEm));
    m.maxAdvance = std::max(m.averageWidth, RoundScaled(m.designMaxAdvance, em26X, m.unitsPerEm));
    m.underlinePosition = RoundScaled(m.designUnderlinePosition, em26Y, m.unitsPerEm);
    // A thin line would round to 0 at small sizes and vanish: 100 units of 2048 at 8 pixels is
    // 0.39. The strike-out has the same minimum.
    m.underlineSize = std::max<LONG>(1, RoundScaled(m.designUnderlineSize, em26Y, m.unitsPerEm));
    m.strikeoutPosition = RoundScaled(m.designStrikeoutPosition, em26Y, m.unitsPerEm);
    m.strikeoutSize = std::max<LONG>(1, RoundScaled(m.designStrikeoutSize, em26Y, m.unitsPerEm));
    // Glyph index 0 means the face has no glyph for the space; the first character then serves as
    // default.
    m.defaultChar = FT_Get_Char_Index(face, 0x20) ? 0x20 : m.firstChar;
    font->family_ = resolved.family;
    font->escapement_ = escapement;
    faceGuard.unlock();
    // Reached only after every step that can fail, so the list holds complete fonts only.
    service.recent.emplace_front(key, font);
    if (service.recent.size() > kOpenFontsKept)
        service.recent.pop_back();
    return font;
}

// The guard is a local and ends with this body, before the member `face_` gives up its share. The
// mutex is therefore unlocked by the time the face that contains it may be destroyed.
SizedFont::~SizedFont() {
    if (!size_)
        return;
    std::lock_guard<std::mutex> guard(face_->lock);
    FT_Done_Size(static_cast<FT_Size>(size_));
}

// Low characters are answered from an atomic table without locking. It stores the index plus 1, so
// 0 means "not looked up yet" and a missing character, index 0, is remembered as 1.
ULONG SizedFont::GlyphIndex(char32_t character) {
    if (character < kDirectCharacters)
        if (ULONG known = directIndices_[character].load(std::memory_order_relaxed))
            return known - 1;
    ULONG index;
    {
        std::lock_guard<std::mutex> guard(face_->lock);
        index = FT_Get_Char_Index(face_->face, character);
    }
    // Relaxed order is enough because the number is the whole message; two threads racing here
    // store the same value.
    if (character < kDirectCharacters)
        directIndices_[character].store(index + 1, std::memory_order_relaxed);
    return index;
}

// Counts the images made so far; glyphs that could not be rendered are not in the map.
size_t SizedFont::RenderedGlyphs() {
    std::lock_guard<std::mutex> guard(lock_);
    return glyphs_.size();
}

namespace {

// 26.6 outline coordinates, y upwards, to 28.4 device coordinates, y downwards.
POINTFIX ToFix(const FT_Vector &v) {
    // Dividing by 4 drops two fraction bits, rounded to nearest with halves away from zero: 5
    // becomes 1, 6 becomes 2 and -6 becomes -2. Treating both signs alike keeps mirrored shapes
    // symmetric.
    auto fix = [](FT_Pos p) { return static_cast<FIX>(p >= 0 ? (p + 2) / 4 : -((-p + 2) / 4)); };
    return {fix(v.x), fix(-v.y)};
}

// FreeType's contours as a path: each contour a closed figure, quadratic arcs raised to cubic.
struct OutlineToPath {
    // The callbacks return 0 to go on; any other value ends FT_Outline_Decompose with an error,
    // and OutlineOf then discards the path.
    PATHOBJ *path;
    // The current point in FreeType's coordinates, unrounded, because ConicTo needs it as the
    // start of its curve.
    FT_Vector at{0, 0};
    bool open = false;

    static int MoveTo(const FT_Vector *to, void *user) {
        auto &self = *static_cast<OutlineToPath *>(user);
        // FreeType does not report the end of a contour, so the start of the next one closes it.
        // The last is left to OutlineOf.
        if (self.open)
            PlatformPathCloseFigure(self.path);
        self.open = true;
        self.at = *to;
        return PlatformPathMoveTo(self.path, ToFix(*to)) ? 0 : 1;
    }
    static int LineTo(const FT_Vector *to, void *user) {
        auto &self = *static_cast<OutlineToPath *>(user);
        self.at = *to;
        POINTFIX point = ToFix(*to);
        return PlatformPathLineTo(self.path, &point, 1) ? 0 : 1;
    }
    static int ConicTo(const FT_Vector *control, const FT_Vector *to, void *user) {
        auto &self = *static_cast<OutlineToPath *>(user);
        const FT_Vector &from = self.at;
        // Each cubic control point lies two thirds of the way from an end point to the quadratic
        // one: from 0 through 30 to 60 gives 20 and 40. Both are computed before CubicTo changes
        // `at`, which `from` refers to.
        FT_Vector first{from.x + 2 * (control->x - from.x) / 3,
                        from.y + 2 * (control->y - from.y) / 3};
        FT_Vector second{to->x + 2 * (control->x - to->x) / 3,
                         to->y + 2 * (control->y - to->y) / 3};
        return CubicTo(&first, &second, to, user);
    }
    static int CubicTo(const FT_Vector *first, const FT_Vector *second, const FT_Vector *to,
                       void *user) {
        auto &self = *static_cast<OutlineToPath *>(user);
        self.at = *to;
        POINTFIX points[3] = {ToFix(*first), ToFix(*second), ToFix(*to)};
        return PlatformPathBezierTo(self.path, points, 3) ? 0 : 1;
    }
};

// The entry of `cache` for `index`, made by `make` on first use; null when it cannot be made.
template <class Entry, class Make>
const Entry *Cached(std::unordered_map<ULONG, std::unique_ptr<Entry>> &cache, ULONG index,
                    Make &&make) {
    // The caller holds the lock that guards `cache`. Entries sit behind unique_ptr, so a returned
    // pointer stays valid when the map grows. A failure is not stored, and the next request tries
    // again.
    auto found = cache.find(index);
    if (found != cache.end())
        return found->second.get();
    std::unique_ptr<Entry> made = make();
    return made ? cache.emplace(index, std::move(made)).first->second.get() : nullptr;
}

}  // namespace

// A glyph's outline as its image is rendered from: hinted for 1-bit images at this font's size,
// turned by its transform, emboldened when bold is simulated. Null when the face cannot give it.
void *SizedFont::LoadOutline(ULONG index) {
    // The caller must hold the face's lock and keep it while using the result: the slot belongs to
    // the face, and the next load by any font sharing it overwrites it.
    FT_Face face = face_->face;
    if (index >= static_cast<ULONG>(face->num_glyphs))
        return nullptr;
    // Another font may have used the shared face since, so its size and transform are set anew for
    // each load.
    FT_Activate_Size(static_cast<FT_Size>(size_));
    FT_Matrix matrix{transform_[0], transform_[1], transform_[2], transform_[3]};
    const bool turned = matrix.xx != 0x10000 || matrix.xy || matrix.yx || matrix.yy != 0x10000;
    // The null matrix matters too: it clears the transform a turned font may have left on the
    // face. 0x10000 is 1 in 16.16.
    FT_Set_Transform(face, turned ? &matrix : nullptr, nullptr);
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // The strength is 1/24 of the em but at least one pixel (64): an em of 48 pixels gives 128,
    // two pixels.
    if (metrics_.simulatedBold && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(64, metrics_.emHeight * 64 / 24));
    return slot;
}

GlyphOutline::~GlyphOutline() {
    PlatformDeletePath(definition.ppo);
}

// Takes the font's lock first and the face's inside it, the same order as GlyphOf; reversing it in
// one of them could deadlock.
const GlyphOutline *SizedFont::OutlineOf(ULONG index) {
    std::lock_guard<std::mutex> guard(lock_);
    return Cached(outlines_, index, [&]() -> std::unique_ptr<GlyphOutline> {
        std::lock_guard<std::mutex> faceGuard(face_->lock);
        auto *slot = static_cast<FT_GlyphSlot>(LoadOutline(index));
        if (!slot || slot->format != FT_GLYPH_FORMAT_OUTLINE)
            return nullptr;
        auto outline = std::make_unique<GlyphOutline>();
        OutlineToPath walk{PlatformCreatePath()};
        // Handed over before the outline is walked, so that a failure below deletes the path
        // through ~GlyphOutline.
        outline->definition.ppo = walk.path;
        // The two zeros are FreeType's shift and delta, so coordinates arrive unscaled in 26.6.
        static const FT_Outline_Funcs kCalls = {OutlineToPath::MoveTo,
                                                OutlineToPath::LineTo,
                                                OutlineToPath::ConicTo,
                                                OutlineToPath::CubicTo,
                                                0,
                                                0};
        if (!walk.path || FT_Outline_Decompose(&slot->outline, &kCalls, &walk) != 0)
            return nullptr;
        // A glyph without contours, such as a space, triggers no callback and yields an empty
        // path, not a failure.
        if (walk.open)
            PlatformPathCloseFigure(walk.path);
        return outline;
    });
}

// Low indices already rendered are returned without a lock. The acquire load pairs with the
// release store below, so a thread that sees the pointer also sees the finished image.
const Glyph *SizedFont::GlyphOf(ULONG index) {
    if (index < kDirectGlyphs)
        if (const Glyph *known = directGlyphs_[index].load(std::memory_order_acquire))
            return known;
    std::lock_guard<std::mutex> guard(lock_);
    const Glyph *made = Cached(glyphs_, index, [&]() -> std::unique_ptr<Glyph> {
        std::lock_guard<std::mutex> faceGuard(face_->lock);
        auto *slot = static_cast<FT_GlyphSlot>(LoadOutline(index));
        // Turns the outline in the slot into a 1-bit bitmap in the same slot, so the image is
        // copied out before the face's lock is released.
        if (!slot || FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
            return nullptr;
        const FT_Bitmap &bitmap = slot->bitmap;
        LONG width = static_cast<LONG>(bitmap.width), height = static_cast<LONG>(bitmap.rows);
        // A glyph image beyond the size of any font we open is a broken face, not a glyph.
        if (width > 4 * kLargestPixelSize || height > 4 * kLargestPixelSize)
            return nullptr;
        // Rows are packed to whole bytes, so a width of 9 takes 2. EngTextOut computes the same
        // row size when it reads the image.
        size_t rowBytes = static_cast<size_t>(width + 7) / 8;
        size_t header = offsetof(GLYPHBITS, aj);
        // Never less than the declared array, so an empty glyph still gets a complete GLYPHBITS.
        size_t bytes = header + std::max<size_t>(rowBytes * height, sizeof(GLYPHBITS::aj));
        auto glyph = std::make_unique<Glyph>();
        glyph->block.reset(new BYTE[bytes]());
        GLYPHBITS *bits = glyph->Bits();
        // FreeType measures the top upwards from the baseline and GDI downwards: a top of 12
        // becomes -12.
        bits->ptlOrigin = {slot->bitmap_left, -slot->bitmap_top};
        bits->sizlBitmap = {width, height};
        for (LONG y = 0; y < height; ++y) {
            // FreeType's rows are `pitch` bytes apart and may be padded, so they are copied one by
            // one instead of as a block.
            const BYTE *row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            std::memcpy(bits->aj + y * rowBytes, row, rowBytes);
        }
        glyph->definition.pgb = bits;
        // The advance stays in 26.6 and already includes the font's turn; y changes sign to point
        // downwards.
        glyph->advanceX = static_cast<LONG>(slot->advance.x);
        glyph->advanceY = static_cast<LONG>(-slot->advance.y);
        return glyph;
    });
    // The map keeps owning the glyph; the table holds a plain pointer, so an entry must not be
    // removed from `glyphs_` while the font lives.
    if (made && index < kDirectGlyphs)
        directGlyphs_[index].store(made, std::memory_order_release);
    return made;
}

}  // namespace platform::font
