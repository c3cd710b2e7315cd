// The platform's font service: faces found through fontconfig (the usual Windows face names
// mapped to installed families), FreeType faces at a size and angle, their metrics, and 1-bit
// glyph images rendered once and kept. The DDI font and string objects and user-mode GDI text
// both draw through it, so a page measures and draws text the same way everywhere.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/ddi.h"

namespace platform::font {

// What a caller asks for: LOGFONTW's members, sizes in device pixels.
struct FontRequest {
    std::u16string face;
    LONG height = 0;      // < 0 em height, > 0 cell height, 0 the default
    LONG width = 0;       // average character width, 0 for the face's own
    LONG escapement = 0;  // tenths of a degree, counter-clockwise
    LONG weight = 0;      // 0 normal, 1-1000
    bool italic = false;
    LONG dpiY = 300;  // for the default height: 12 points
};

// The sizes of a face at one size, in device pixels, and its design metrics.
struct FontMetrics {
    LONG ascent = 0, descent = 0, internalLeading = 0;
    LONG averageWidth = 0, maxAdvance = 0;
    LONG underlinePosition = 0, underlineSize = 0;
    LONG strikeoutPosition = 0, strikeoutSize = 0;
    LONG emHeight = 0;
    // Design units, from the face's tables.
    SHORT unitsPerEm = 0, winAscent = 0, winDescent = 0, macAscent = 0, macDescent = 0,
          macLineGap = 0, designAverageWidth = 0, designMaxAdvance = 0;
    SHORT designUnderlinePosition = 0, designUnderlineSize = 0, designStrikeoutPosition = 0,
          designStrikeoutSize = 0;
    RECTL designBox{0, 0, 0, 0};
    USHORT weight = 400;
    bool italic = false;
    bool bold = false;
    bool simulatedBold = false, simulatedItalic = false;
    bool fixedPitch = false;
    WCHAR firstChar = 0x20, lastChar = 0xFFFF, defaultChar = 0x20, breakChar = 0x20;
};

// One glyph as GDI hands it to drivers. `block` holds a GLYPHBITS record (origin, size, rows of
// (cx + 7) / 8 bytes); `definition` points at it. Images never move once made.
struct Glyph {
    GLYPHDEF definition{};
    std::unique_ptr<BYTE[]> block;
    LONG advanceX = 0, advanceY = 0;  // 26.6 device pixels, y downwards
    GLYPHBITS *Bits() const { return reinterpret_cast<GLYPHBITS *>(block.get()); }
};

// One glyph's outline as GDI hands it to drivers that ask for paths: `definition` points at a
// path of lines and Bezier curves in 28.4 device coordinates from the glyph's origin, y
// downwards, the same hinted, turned and emboldened shape the glyph's image is rendered from.
struct GlyphOutline {
    GLYPHDEF definition{};
    ~GlyphOutline();
};

// An open font file, shared by the fonts of every size and angle made from it: opening a face
// reads its tables, which a new size does not need again. Its lock guards the face and its sizes.
struct SharedFace;

// A face at one size and angle. Glyphs are rendered once, on first use.
class SizedFont {
  public:
    ~SizedFont();
    SizedFont(const SizedFont &) = delete;
    SizedFont &operator=(const SizedFont &) = delete;

    const FontMetrics &Metrics() const { return metrics_; }
    const std::u16string &Family() const { return family_; }
    LONG Escapement() const { return escapement_; }
    // The glyph index of a character; 0 (the face's missing-glyph image) when it has none.
    ULONG GlyphIndex(char32_t character);
    // Null when the glyph index is not in the face or cannot be rendered.
    const Glyph *GlyphOf(ULONG index);
    // The glyph's outline, made once on first use; null as for GlyphOf.
    const GlyphOutline *OutlineOf(ULONG index);
    // How many distinct glyphs have been rendered (the cache at work).
    size_t RenderedGlyphs();

  private:
    friend std::shared_ptr<SizedFont> OpenFont(const FontRequest &request);
    SizedFont() = default;

    // Loads the glyph's outline into the face's slot at this font's size and angle; the face's
    // lock is held.
    void *LoadOutline(ULONG index);

    // Glyph indices and rendered glyphs the common characters need, found without the lock once
    // known: a line of text asks for each of its glyphs, and every image stays where it is.
    static constexpr ULONG kDirectCharacters = 0x100, kDirectGlyphs = 0x400;

    std::mutex lock_;  // the caches; taken before the face's lock where both are
    std::shared_ptr<SharedFace> face_;
    void *size_ = nullptr;                          // FT_Size of face_
    long transform_[4] = {0x10000, 0, 0, 0x10000};  // FT_Matrix of the angle and slant
    FontMetrics metrics_;
    std::atomic<ULONG> directIndices_[kDirectCharacters] = {};  // index + 1, 0 not yet asked
    std::atomic<const Glyph *> directGlyphs_[kDirectGlyphs] = {};
    std::u16string family_;
    LONG escapement_ = 0;
    std::unordered_map<ULONG, std::unique_ptr<Glyph>> glyphs_;
    std::unordered_map<ULONG, std::unique_ptr<GlyphOutline>> outlines_;
};

// The font for a request: from the cache of recently used sizes when it is there. A face that
// is not installed becomes the family its Windows name maps to, else DejaVu Sans. Null only when
// no font can be opened at all or the size is beyond kLargestPixelSize.
std::shared_ptr<SizedFont> OpenFont(const FontRequest &request);

// Fonts larger than this (pixels of em or cell) are refused: their glyph images would not fit
// any band, and their memory would be absurd.
constexpr LONG kLargestPixelSize = 0x4000;

// The installed font file the service uses for a face name, weight and slant, and the family it
// belongs to. False when fontconfig finds nothing at all.
bool ResolveFace(std::u16string_view face, LONG weight, bool italic, std::string &file, int &index,
                 std::u16string &family);

}  // namespace platform::font
