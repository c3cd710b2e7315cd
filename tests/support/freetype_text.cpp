// The text oracle: fontconfig finds the face (FontFile), FreeType sizes it by the cell height, lays
// the glyphs out along the turned baseline from 26.6 pen positions and renders them 1-bit.
#include "freetype_text.h"

#include "font_file.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

#include "font_file.h"

namespace testsupport {
namespace {

struct Pixel {
    int x, y;
};

}  // namespace

TextImage RenderWithFreeType(const std::string &family, int cellHeight, int degrees,
                             const std::u16string &text, int anchorX, int anchorY) {
    TextImage image;
    const std::string file = FontFile(family.c_str());
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (file.empty() || FT_Init_FreeType(&library) != 0)
        return image;
    const auto *os2 = FT_New_Face(library, file.c_str(), 0, &face) == 0
                          ? static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))
                          : nullptr;
    if (os2) {
        // A positive LOGFONT height is the cell: the Windows ascent and descent together.
        const double design = os2->usWinAscent + os2->usWinDescent;
        const double em26 = cellHeight * 64.0 * face->units_per_EM / design;
        const long em = std::lround(em26);
        FT_Set_Char_Size(face, em, em, 72, 72);
        auto scaled = [&](double units) {
            return std::lround(units * em / 64.0 / face->units_per_EM);
        };
        const long descent = scaled(os2->usWinDescent);
        image.cellHeight = static_cast<int>(scaled(os2->usWinAscent) + descent);
        // The advances along the baseline, unturned.
        long width26 = 0;
        for (char16_t c : text)
            if (FT_Load_Char(face, c, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) == 0)
                width26 += face->glyph->advance.x;
        const double angle = degrees * M_PI / 180, cs = std::cos(angle), sn = std::sin(angle);
        FT_Matrix turn = {std::lround(cs * 65536), std::lround(-sn * 65536),
                          std::lround(sn * 65536), std::lround(cs * 65536)};
        // Text space, y up, origin at the cell's bottom centre: the baseline lies a descent up.
        double penX = -width26 / 2.0, penY = descent * 64.0;
        std::vector<Pixel> set;
        for (char16_t c : text) {
            FT_Vector delta = {std::lround(penX * cs - penY * sn),
                               std::lround(penX * sn + penY * cs)};
            FT_Set_Transform(face, &turn, &delta);
            if (FT_Load_Char(face, c, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0 ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
                continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap &bitmap = slot->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row)
                for (unsigned column = 0; column < bitmap.width; ++column)
                    if (bitmap.buffer[row * bitmap.pitch + column / 8] & (0x80 >> (column % 8)))
                        set.push_back({anchorX + slot->bitmap_left + int(column),
                                       anchorY - slot->bitmap_top + int(row)});
            FT_Set_Transform(face, nullptr, nullptr);
            FT_Load_Char(face, c, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
            penX += face->glyph->advance.x;
        }
        if (!set.empty()) {
            int left = set[0].x, top = set[0].y, right = left, bottom = top;
            for (const Pixel &p : set) {
                left = std::min(left, p.x), top = std::min(top, p.y);
                right = std::max(right, p.x), bottom = std::max(bottom, p.y);
            }
            image.left = left, image.top = top;
            image.width = right - left + 1, image.height = bottom - top + 1;
            image.pixels.assign(static_cast<size_t>(image.width) * image.height, false);
            for (const Pixel &p : set)
                image.pixels[static_cast<size_t>(p.y - top) * image.width + (p.x - left)] = true;
        }
    }
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return image;
}

}  // namespace testsupport
