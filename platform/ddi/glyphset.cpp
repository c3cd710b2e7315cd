// EngComputeGlyphSet: the glyph set of a single-byte range of a code page, as a font driver or
// a printer driver with device fonts hands it to GDI. Each byte that the code page maps to a
// character becomes a glyph whose handle is the byte; the characters are grouped into runs of
// consecutive Unicode values. The whole set is one fixed global block, released with GlobalFree.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/ddi.h"
#include "platform/kernel.h"

namespace {

struct Glyph {
    WCHAR character;
    HGLYPH handle;
};

constexpr int kByteValues = 256;

}  // namespace

PLATFORM_API FD_GLYPHSET *EngComputeGlyphSet(INT codePage, INT first, INT count) {
    if (first < 0 || count <= 0 || count > kByteValues - first) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const UINT page = codePage == 0 ? CP_ACP : static_cast<UINT>(codePage);
    Glyph glyphs[kByteValues];
    int glyphCount = 0;
    for (int code = first; code < first + count; ++code) {
        const CHAR byte = static_cast<CHAR>(code);
        // A lead byte alone is no character of a double-byte code page.
        if (IsDBCSLeadByteEx(page, static_cast<BYTE>(code)))
            continue;
        WCHAR character = 0;
        if (MultiByteToWideChar(page, 0, &byte, 1, &character, 1) == 1)
            glyphs[glyphCount++] = {character, static_cast<HGLYPH>(code)};
    }
    // Runs need the characters in order; two bytes that map to one character keep the first.
    std::stable_sort(glyphs, glyphs + glyphCount,
                     [](const Glyph &a, const Glyph &b) { return a.character < b.character; });
    glyphCount = static_cast<int>(
        std::unique(glyphs, glyphs + glyphCount,
                    [](const Glyph &a, const Glyph &b) { return a.character == b.character; }) -
        glyphs);
    ULONG runs = 0;
    for (int index = 0; index < glyphCount; ++index)
        if (index == 0 || glyphs[index].character != glyphs[index - 1].character + 1)
            runs += 1;

    const size_t header = offsetof(FD_GLYPHSET, awcrun) + sizeof(WCRUN) * std::max<ULONG>(runs, 1);
    const size_t bytes = header + sizeof(HGLYPH) * glyphCount;
    auto *set = static_cast<FD_GLYPHSET *>(GlobalAlloc(GPTR, bytes));
    if (!set)
        return nullptr;
    set->cjThis = static_cast<ULONG>(bytes);
    set->flAccel = GS_8BIT_HANDLES;
    set->cGlyphsSupported = static_cast<ULONG>(glyphCount);
    set->cRuns = runs;
    HGLYPH *handles = reinterpret_cast<HGLYPH *>(reinterpret_cast<BYTE *>(set) + header);
    WCRUN *run = nullptr;
    for (int index = 0; index < glyphCount; ++index) {
        if (!run || glyphs[index].character != run->wcLow + run->cGlyphs) {
            run = run ? run + 1 : set->awcrun;
            run->wcLow = glyphs[index].character;
            run->cGlyphs = 0;
            run->phg = handles + index;
        }
        run->cGlyphs += 1;
        handles[index] = glyphs[index].handle;
    }
    return set;
}
