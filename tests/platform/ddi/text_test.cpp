// Fonts, strings and EngTextOut against FreeType itself: glyph images are FreeType's own 1-bit
// renderings of the face fontconfig finds, strings advance by FreeType's advances, and the text
// drawn is exactly the union of those images at those positions. Face names that are not
// installed fall back to an installed face; absurd requests are refused.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>

#include "platform/text.h"
#include "shape_fixture.h"

namespace {

using shapetest::Canvas;
using shapetest::SolidBrush;

// A negative height asks for an em of that many pixels, so -40 is a 40-pixel em. Escapement is in
// tenths of a degree, and orientation is kept equal to it so that the glyphs turn with the
// baseline. The face name is copied without a length check or a terminator: it must be shorter
// than lfFaceName, whose zeroed remainder ends it.
LOGFONTW Logical(std::u16string face, LONG height, LONG escapement = 0, LONG weight = FW_NORMAL) {
    LOGFONTW logfont{};
    logfont.lfHeight = height;
    logfont.lfEscapement = logfont.lfOrientation = escapement;
    logfont.lfWeight = weight;
    std::copy(face.begin(), face.end(), logfont.lfFaceName);
    return logfont;
}

// Owns one font object for the length of a scope. Copying is deleted because two owners would
// delete the same font twice. The pointer is null when the request was refused, so tests check it
// before relying on it.
struct Font {
    explicit Font(const LOGFONTW &logfont) : font(PlatformCreateFont(&logfont, 300, 300)) {}
    ~Font() { PlatformDeleteFont(font); }
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;
    std::u16string Family() const { return FONTOBJ_pifi(font)->wszFamilyName; }
    FONTOBJ *font;
};

// FreeType on the file fontconfig names for a family, set up as a Windows em height.
struct Reference {
    // Follows fontconfig's usual sequence: parse the name, apply the configured substitutions and
    // the defaults, then match. The file name belongs to the matched pattern, so that pattern is
    // destroyed only after FreeType has opened the face. Results are not checked here; a failed
    // match would show up as failures in the tests that use it.
    Reference(const char *family, LONG emPixels) {
        FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(family));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        FcChar8 *file = nullptr;
        FcPatternGetString(match, FC_FILE, 0, &file);
        FT_Init_FreeType(&library);
        FT_New_Face(library, reinterpret_cast<const char *>(file), 0, &face);
        // A width of 0 means the same as the height, which gives a square em of emPixels.
        FT_Set_Pixel_Sizes(face, 0, emPixels);
        FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    // The face goes first, because closing the library also discards the faces still open in it.
    ~Reference() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // Renders a character; the bitmap stays in the face's slot until the next call.
    FT_GlyphSlot Render(char32_t c) {
        // The load target picks hinting meant for 1-bit output, which must agree with the mono
        // render that follows. Bitmaps embedded in the font are skipped so that the image comes
        // from the outline.
        FT_Load_Char(face, c, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
        return face->glyph;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Pixels are packed with the leftmost in the highest bit. For x = 10 this reads byte 1 and shifts
// it right by 5. The caller must keep x within the row.
bool BitOf(const BYTE *row, LONG x) {
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

TEST(FontObject, GlyphImagesAreFreeTypesOwnAndAreRenderedOnce) {
    Font font(Logical(u"DejaVu Sans", -40));
    ASSERT_NE(font.font, nullptr);
    EXPECT_EQ(font.Family(), u"DejaVu Sans");
    Reference reference("DejaVu Sans", 40);
    std::u16string text = u"Ag%j\u00e9W";
    STROBJ *string = PlatformCreateString(font.font, text.data(), static_cast<ULONG>(text.size()),
                                          {100, 200}, nullptr, 0);
    ASSERT_NE(string, nullptr);
    ASSERT_EQ(string->cGlyphs, text.size());
    // The pen keeps its fraction from glyph to glyph and is rounded only for each position.
    // Rounding every advance instead would let the error build up along the string.
    double pen = 100;
    for (ULONG i = 0; i < string->cGlyphs; ++i) {
        FT_GlyphSlot slot = reference.Render(text[i]);
        GLYPHPOS &position = string->pgp[i];
        EXPECT_EQ(position.ptl.x, std::lround(pen)) << i;
        EXPECT_EQ(position.ptl.y, 200);
        // FreeType gives advances in 64ths of a pixel, so 1600 is 25 pixels.
        pen += slot->advance.x / 64.0;
        PVOID data = nullptr;
        ASSERT_EQ(FONTOBJ_cGetGlyphs(font.font, FO_GLYPHBITS, 1, &position.hg, &data), 1u);
        const GLYPHBITS *bits = static_cast<GLYPHDEF *>(data)->pgb;
        // The string's glyph positions must point at the very definition the font hands out, not
        // at an equal copy.
        EXPECT_EQ(static_cast<GLYPHDEF *>(data), position.pgdf);
        ASSERT_EQ(bits->sizlBitmap.cx, static_cast<LONG>(slot->bitmap.width)) << i;
        ASSERT_EQ(bits->sizlBitmap.cy, static_cast<LONG>(slot->bitmap.rows)) << i;
        EXPECT_EQ(bits->ptlOrigin.x, slot->bitmap_left);
        // FreeType measures bitmap_top upwards from the baseline, while device y grows downwards,
        // so the sign flips: a top of 29 becomes an origin of -29.
        EXPECT_EQ(bits->ptlOrigin.y, -slot->bitmap_top);
        // Rows in aj are packed to whole bytes, so 9 pixels take 2. FreeType's rows are stepped by
        // its own pitch, which may be wider; the two strides must not be mixed.
        LONG rowBytes = (bits->sizlBitmap.cx + 7) / 8;
        for (LONG y = 0; y < bits->sizlBitmap.cy; ++y)
            for (LONG x = 0; x < bits->sizlBitmap.cx; ++x)
                ASSERT_EQ(BitOf(bits->aj + y * rowBytes, x),
                          BitOf(slot->bitmap.buffer + y * slot->bitmap.pitch, x))
                    << "glyph " << i << " pixel " << x << "," << y;
        // Asked again, and through another font object of the same size: the same image.
        PVOID again = nullptr;
        FONTOBJ_cGetGlyphs(font.font, FO_GLYPHBITS, 1, &position.hg, &again);
        EXPECT_EQ(again, data);
    }
    // A second font object made from an equal request. Comparing pointers rather than pixels
    // proves that the rendered image is shared between the two, and that a glyph handle from one
    // is good in the other.
    Font twin(Logical(u"DejaVu Sans", -40));
    PVOID shared = nullptr;
    FONTOBJ_cGetGlyphs(twin.font, FO_GLYPHBITS, 1, &string->pgp[0].hg, &shared);
    PVOID first = nullptr;
    FONTOBJ_cGetGlyphs(font.font, FO_GLYPHBITS, 1, &string->pgp[0].hg, &first);
    EXPECT_EQ(shared, first);
    // The cells: ascent above the baseline, descent below, from the start to the end pen.
    const IFIMETRICS *metrics = FONTOBJ_pifi(font.font);
    EXPECT_EQ(metrics->cjThis, sizeof(IFIMETRICS));
    EXPECT_EQ(string->rclBkGround.left, 100);
    EXPECT_EQ(string->rclBkGround.top, 200 - metrics->lDeviceAscent);
    EXPECT_EQ(string->rclBkGround.bottom, 200 + metrics->lDeviceDescent);
    // The right edge may be rounded differently from the fractional pen, so a pixel of difference
    // is allowed.
    EXPECT_NEAR(string->rclBkGround.right, pen, 1.0);
    EXPECT_GT(metrics->lDeviceAscent + metrics->lDeviceDescent, 40);
    PlatformDeleteString(string);
}

// Whether a glyph image is FreeType's rendering in the slot, bit for bit.
::testing::AssertionResult SameImage(const GLYPHBITS &bits, FT_GlyphSlot slot) {
    // Size comes before pixels: with equal dimensions, the loops below stay inside both bitmaps.
    if (bits.sizlBitmap.cx != static_cast<LONG>(slot->bitmap.width) ||
        bits.sizlBitmap.cy != static_cast<LONG>(slot->bitmap.rows) ||
        bits.ptlOrigin.x != slot->bitmap_left || bits.ptlOrigin.y != -slot->bitmap_top)
        return ::testing::AssertionFailure() << "size or origin differs";
    const LONG rowBytes = (bits.sizlBitmap.cx + 7) / 8;
    for (LONG y = 0; y < bits.sizlBitmap.cy; ++y)
        for (LONG x = 0; x < bits.sizlBitmap.cx; ++x)
            if (BitOf(bits.aj + y * rowBytes, x) !=
                BitOf(slot->bitmap.buffer + y * slot->bitmap.pitch, x))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// Fonts of one face at other sizes and angles share the open face; each glyph is still rendered
// at its own font's size and angle, whichever font rendered last.
TEST(FontObject, FontsOfOneFaceKeepTheirOwnSizeAndAngle) {
    Font large(Logical(u"DejaVu Sans", -40)), small(Logical(u"DejaVu Sans", -23)),
        turned(Logical(u"DejaVu Sans", -40, 900));
    ASSERT_TRUE(large.font && small.font && turned.font);
    Reference largeReference("DejaVu Sans", 40), smallReference("DejaVu Sans", 23),
        turnedReference("DejaVu Sans", 40);
    // The entries are 16.16 fixed point in the order xx, xy, yx, yy, so x becomes -y and y becomes
    // x. FreeType's y points up, so (1, 0) goes to (0, 1), the same quarter turn as an escapement
    // of 900. The transform stays set on the face and applies to each later load.
    FT_Matrix quarter{0, -0x10000, 0x10000, 0};  // counter-clockwise
    FT_Set_Transform(turnedReference.face, &quarter, nullptr);
    for (char16_t c : std::u16string(u"Ag%W")) {
        struct Case {
            FONTOBJ *font;
            // Held by reference because a copied Reference would close the same face and library
            // twice.
            Reference &reference;
        } cases[] = {{turned.font, turnedReference},
                     {small.font, smallReference},
                     {large.font, largeReference}};
        // Each step changes the size or the angle from the one before, including the wrap from
        // large back to turned for the next character. A size or transform left over from the
        // previous font would therefore give a wrong image.
        for (Case &one : cases) {
            // A one-character string serves to turn the character into the glyph handle that this
            // font uses.
            STROBJ *string = PlatformCreateString(one.font, &c, 1, {0, 0}, nullptr, 0);
            ASSERT_NE(string, nullptr);
            PVOID data = nullptr;
            ASSERT_EQ(FONTOBJ_cGetGlyphs(one.font, FO_GLYPHBITS, 1, &string->pgp[0].hg, &data), 1u);
            EXPECT_TRUE(SameImage(*static_cast<GLYPHDEF *>(data)->pgb, one.reference.Render(c)))
                << static_cast<char>(c) << " at " << FONTOBJ_pifi(one.font)->lDeviceAscent;
            PlatformDeleteString(string);
        }
    }
}

// A glyph's outline as a path (FO_PATHOBJ), moved to `origin` (whole pixels) and filled with
// the winding rule, covers the pixels of the glyph's own image there, but for pixels whose
// centres lie on the edge, where FreeType's rule and the fill's may part.
TEST(FontObject, GlyphOutlinesAsPathsFillTheGlyphImages) {
    Font font(Logical(u"DejaVu Sans", -40));
    ASSERT_NE(font.font, nullptr);
    std::u16string text = u"AgO@%";
    STROBJ *string = PlatformCreateString(font.font, text.data(), static_cast<ULONG>(text.size()),
                                          {0, 0}, nullptr, 0);
    ASSERT_NE(string, nullptr);
    const POINTL origin{20, 50};
    bool curves = false;
    for (ULONG i = 0; i < string->cGlyphs; ++i) {
        SCOPED_TRACE(i);
        HGLYPH glyph = string->pgp[i].hg;
        PVOID data = nullptr, image = nullptr;
        // Both forms of the same glyph are requested and both results are used further down, so
        // asking for the image must not invalidate the path.
        ASSERT_EQ(FONTOBJ_cGetGlyphs(font.font, FO_PATHOBJ, 1, &glyph, &data), 1u);
        ASSERT_EQ(FONTOBJ_cGetGlyphs(font.font, FO_GLYPHBITS, 1, &glyph, &image), 1u);
        PVOID again = nullptr;
        FONTOBJ_cGetGlyphs(font.font, FO_PATHOBJ, 1, &glyph, &again);
        EXPECT_EQ(again, data) << "made once";
        // The outline, moved to the origin.
        shapetest::Path moved;
        PATHOBJ *outline = static_cast<GLYPHDEF *>(data)->ppo;
        PATHOBJ_vEnumStart(outline);
        PATHDATA run{};
        BOOL more = TRUE;
        // PATHOBJ_bEnum returns false along with the last run, not after it, so the run is handled
        // before the result is tested.
        while (more) {
            more = PATHOBJ_bEnum(outline, &run);
            // The points are copied before they are moved, since the run points into the font's
            // own outline and shifting it in place would spoil it for the next request.
            std::vector<POINTFIX> points(run.pptfx, run.pptfx + run.count);
            // Path coordinates have 4 fraction bits, 16 units to the pixel, so the origin (20, 50)
            // adds 320 and 800.
            for (POINTFIX &point : points)
                point.x += origin.x * 16, point.y += origin.y * 16;
            const POINTFIX *next = points.data();
            ULONG left = run.count;
            // The first point of a run that opens a subpath is its starting point and not part of
            // a segment. A run that carries on a subpath has no such point, and all its points go
            // to the segments.
            if ((run.flags & PD_BEGINSUBPATH) && left > 0) {
                PlatformPathMoveTo(moved.path, *next++);
                --left;
            }
            // Each Bezier segment takes three points, so an opening run of 7 is one start and two
            // curves. This is why the start has to be taken off the count first.
            if (run.flags & PD_BEZIERS) {
                curves = true;
                PlatformPathBezierTo(moved.path, next, left);
            } else if (left > 0) {
                PlatformPathLineTo(moved.path, next, left);
            }
            if (run.flags & PD_CLOSEFIGURE)
                PlatformPathCloseFigure(moved.path);
        }
        shapetest::Canvas canvas(100, 100);
        shapetest::SolidBrush black(0);
        ASSERT_TRUE(EngFillPath(canvas.surface, moved.path, nullptr, black.brush, nullptr,
                                shapetest::kCopyPen, FP_WINDINGMODE));
        const GLYPHBITS *bits = static_cast<GLYPHDEF *>(image)->pgb;
        // Maps a canvas pixel back into the glyph image by undoing the origin and the image's own
        // offset. Pixels outside the image count as blank, and the bounds tests come first so that
        // BitOf does not read beyond the rows.
        auto inked = [&](LONG x, LONG y) {
            LONG gx = x - origin.x - bits->ptlOrigin.x, gy = y - origin.y - bits->ptlOrigin.y;
            return gx >= 0 && gy >= 0 && gx < bits->sizlBitmap.cx && gy < bits->sizlBitmap.cy &&
                   BitOf(bits->aj + gy * ((bits->sizlBitmap.cx + 7) / 8), gx);
        };
        // A pixel where the two differ lies on the image's edge: a neighbour of the other kind.
        auto onEdge = [&](LONG x, LONG y) {
            // Looks at the 3 by 3 block around the pixel. The centre is compared with itself,
            // which cannot count as a difference.
            for (LONG dy = -1; dy <= 1; ++dy)
                for (LONG dx = -1; dx <= 1; ++dx)
                    if (inked(x + dx, y + dy) != inked(x, y))
                        return true;
            return false;
        };
        int ink = 0, differing = 0;
        for (LONG y = 1; y < 99; ++y)
            for (LONG x = 1; x < 99; ++x) {
                ink += inked(x, y);
                // The brush paints 0, so a canvas pixel of 0 is filled. The two agree when both
                // are inked or both are blank.
                if (inked(x, y) == (canvas.At(x, y) == 0))
                    continue;
                ++differing;
                EXPECT_TRUE(onEdge(x, y)) << x << "," << y;
            }
        // Without a minimum of ink, a blank glyph with a blank fill would pass unnoticed.
        EXPECT_GT(ink, 100);
        // At most a tenth of the inked pixels may differ, in whole numbers: 300 inked pixels allow
        // 30.
        EXPECT_LE(differing * 100, ink * 10) << differing << " of " << ink << " pixels differ";
    }
    EXPECT_TRUE(curves) << "round glyphs are drawn with curves";
    PlatformDeleteString(string);
}

TEST(EngTextOut, DrawsExactlyTheGlyphImagesAtTheirPositionsWithinTheClip) {
    Font font(Logical(u"DejaVu Serif", -24));
    std::u16string text = u"Kestron R-42";
    // One advance for each of the 12 characters. Starting at -6, the first glyph begins left of
    // the canvas and the last at -6 + 158 = 152, beyond its width of 150, so both side edges are
    // tested.
    LONG advances[12] = {20, 15, 15, 15, 15, 15, 15, 8, 16, 10, 14, 14};
    SolidBrush black(0x00);
    // Null leaves the spacing to the font; the array must replace it exactly.
    for (const LONG *given : std::vector<const LONG *>{nullptr, advances}) {
        STROBJ *string = PlatformCreateString(font.font, text.data(),
                                              static_cast<ULONG>(text.size()), {-6, 20}, given, 0);
        ASSERT_NE(string, nullptr);
        Canvas canvas(150, 26);
        // Two rectangles of different heights with a gap from x = 70 to 80, so that the clip
        // cannot be reduced to its bounding box.
        shapetest::Clip clip({{0, 0, 70, 26}, {80, 5, 150, 14}});
        // The list has no count; an empty rectangle ends it. The first one is a line one pixel
        // high in row 23.
        RECTL underline[2] = {{0, 23, 150, 24}, {0, 0, 0, 0}};
        ASSERT_TRUE(EngTextOut(canvas.surface, string, font.font, clip.clip, underline, nullptr,
                               black.brush, nullptr, nullptr, shapetest::kCopyPen));
        // Collects the union of glyphs and underline within the canvas. The clip is left out here
        // and applied when the pixels are compared.
        std::vector<bool> expected(150 * 26, false);
        LONG pen = -6;
        for (ULONG i = 0; i < string->cGlyphs; ++i) {
            const GLYPHPOS &p = string->pgp[i];
            if (given) {
                EXPECT_EQ(p.ptl.x, pen);
                pen += given[i];
            }
            const GLYPHBITS *b = p.pgdf->pgb;
            for (LONG y = 0; y < b->sizlBitmap.cy; ++y)
                for (LONG x = 0; x < b->sizlBitmap.cx; ++x) {
                    // A pixel's place is the glyph's position plus the image's offset plus its
                    // place in the image. The sum may be negative or past the canvas, hence the
                    // test before indexing.
                    LONG px = p.ptl.x + b->ptlOrigin.x + x, py = p.ptl.y + b->ptlOrigin.y + y;
                    if (px >= 0 && py >= 0 && px < 150 && py < 26 &&
                        BitOf(b->aj + y * ((b->sizlBitmap.cx + 7) / 8), x))
                        expected[py * 150 + px] = true;
                }
        }
        for (LONG x = 0; x < 150; ++x)
            expected[23 * 150 + x] = true;
        int set = 0;
        for (LONG y = 0; y < 26; ++y)
            for (LONG x = 0; x < 150; ++x) {
                bool inClip = x < 70 || (x >= 80 && y >= 5 && y < 14);
                set += canvas.At(x, y) == 0;
                ASSERT_EQ(canvas.At(x, y) == 0, expected[y * 150 + x] && inClip) << x << "," << y;
            }
        // The underline can give at most 70 pixels inside the clip, so passing 150 takes more than
        // 80 from the glyphs themselves.
        EXPECT_GT(set, 150);
        PlatformDeleteString(string);
    }
}

// A surface that hooks painting gets the text's regions through its device's DrvPaint; this
// device paints them with EngPaint, GDI's own pixel-by-pixel route, and counts the calls.
int regionPaints = 0;
// Stands in for a device's paint function. The counter lets the test prove that this route was
// really taken, since both routes should leave the same pixels.
BOOL PaintRegionWithEngine(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *origin,
                           MIX mix) {
    ++regionPaints;
    return EngPaint(target, clip, brush, origin, mix);
}

// Hand-made glyph images of any size, so glyph bytes meet every bit offset of the target.
struct GlyphImages {
    // Each image sits in its own heap block, so its address holds while the vectors grow. The
    // definitions themselves do move, which is why String links them late.
    std::vector<std::unique_ptr<BYTE[]>> blocks;
    std::vector<GLYPHDEF> definitions;
    std::vector<GLYPHPOS> positions;
    // Adds one image with random pixels, placed so that its last row lies just above the baseline
    // at position.y. Its left edge is shifted by -3 to 3 pixels from position.x.
    void Add(std::mt19937 &random, LONG width, LONG height, POINTL position) {
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        // GLYPHBITS ends in a variable array, so the block is the header up to aj plus the rows. A
        // glyph 9 wide and 4 high needs 8 bytes of rows. The parentheses zero the block.
        blocks.emplace_back(new BYTE[offsetof(GLYPHBITS, aj) + rowBytes * height + 1]());
        auto *bits = reinterpret_cast<GLYPHBITS *>(blocks.back().get());
        bits->ptlOrigin = {static_cast<LONG>(random() % 7) - 3, -height};
        bits->sizlBitmap = {width, height};
        for (size_t i = 0; i < rowBytes * height; ++i)
            bits->aj[i] = static_cast<BYTE>(random());  // bits past cx too: they must not show
        GLYPHPOS glyph{};
        glyph.ptl = position;
        positions.push_back(glyph);
        definitions.push_back({});
        definitions.back().pgb = bits;
    }
    STROBJ String() {
        // Linking waits until all images are added, because growing the definitions vector would
        // leave earlier pointers dangling. The returned string points into this object, which must
        // outlive it and take no further Add while it is in use.
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i].pgdf = &definitions[i];
        STROBJ string{};
        string.cGlyphs = static_cast<ULONG>(positions.size());
        string.pgp = positions.data();
        return string;
    }
};

// Text on a bitmap GDI draws itself is written glyph byte by glyph byte where the mix ignores
// the pixel beneath; the same text on a surface whose device paints regions must come out the
// same, byte for byte: every format, the mixes that ignore the target and XOR (which changes a
// pixel two glyphs share once), no clip, a rectangle and a complex clip, glyphs over every edge
// of the bitmap and of the clip, an opaque rectangle and extra rectangles.
TEST(EngTextOut, DirectGlyphsMatchTheRegionRouteOnEveryFormat) {
    // The seed goes into the failure trace so that a failing random case can be run again.
    unsigned seed = shapetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    HDEV hdev = reinterpret_cast<HDEV>(0x7E57);
    ASSERT_TRUE(PlatformRegisterDevice(hdev, nullptr, PaintRegionWithEngine));
    // Neither side is a round number: at 1 bit per pixel, 61 pixels fill 7 bytes and 5 bits, so
    // the last byte of a row is only partly picture.
    constexpr LONG kWidth = 61, kHeight = 23;
    const std::vector<RECTL> complexClip = {{0, 0, 13, 9}, {19, 3, 45, 17}, {5, 17, 61, 23}};
    shapetest::Clip rectangleClip({{3, 2, 50, 20}}), complex(complexClip);
    int rounds = 0, drawn = 0;
    for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP})
        for (MIX mix : {R2_COPYPEN, R2_NOTCOPYPEN, R2_BLACK, R2_WHITE, R2_XORPEN})
            for (CLIPOBJ *clip :
                 {static_cast<CLIPOBJ *>(nullptr), rectangleClip.clip, complex.clip})
                for (int round = 0; round < 6; ++round) {
                    SCOPED_TRACE("format " + std::to_string(format) + " mix " +
                                 std::to_string(mix) + " round " + std::to_string(round));
                    Canvas direct(kWidth, kHeight, format), painted(kWidth, kHeight, format);
                    BYTE *bits = static_cast<BYTE *>(direct.surface->pvBits);
                    // Random starting bits, row padding included, reveal a write outside the text
                    // that a plain background could hide.
                    for (ULONG i = 0; i < direct.surface->cjBits; ++i)
                        bits[i] = static_cast<BYTE>(random());
                    // Both canvases have the same size and format, so their bits have the same
                    // length and start out identical.
                    std::memcpy(painted.surface->pvBits, bits, direct.surface->cjBits);
                    const std::vector<BYTE> before(bits, bits + direct.surface->cjBits);
                    // Only this canvas is hooked. The other keeps no device, which is the one
                    // difference between the two drawings.
                    ASSERT_TRUE(EngAssociateSurface(painted.handle, hdev, HOOK_PAINT));
                    GlyphImages glyphs;
                    // Ten glyphs of 1 to 30 by 1 to 14 pixels start at x from -20 to 70 with
                    // baselines from 0 to 38, so they overlap each other and cross the edges of
                    // the 61 by 23 bitmap.
                    for (int i = 0; i < 10; ++i)
                        glyphs.Add(random, 1 + static_cast<LONG>(random() % 30),
                                   1 + static_cast<LONG>(random() % 14),
                                   {static_cast<LONG>(random() % (kWidth + 30)) - 20,
                                    static_cast<LONG>(random() % (kHeight + 16))});
                    STROBJ string = glyphs.String();
                    SolidBrush ink(static_cast<ULONG>(random())),
                        background(static_cast<ULONG>(random()));
                    // The corner falls between (-5, -2) and (14, 5), and the size can come out as
                    // 0 in either direction, so empty opaque rectangles occur too.
                    RECTL opaque{static_cast<LONG>(random() % 20) - 5,
                                 static_cast<LONG>(random() % 8) - 2, 0, 0};
                    opaque.right = opaque.left + static_cast<LONG>(random() % 50);
                    opaque.bottom = opaque.top + static_cast<LONG>(random() % 20);
                    // The first two rectangles cross the bitmap's edges and each other, at x 7 to
                    // 8 and y 20 to 21. With XOR, those shared pixels must be flipped once, not
                    // twice. The empty rectangle ends the list.
                    RECTL extra[3] = {{-4, 20, 70, 22}, {7, 1, 9, 30}, {0, 0, 0, 0}};
                    RECTL *opaqueRect = round % 2 ? &opaque : nullptr;
                    // A mix holds the foreground operation in its low byte and the background one
                    // in the next. R2_COPYPEN, 13, becomes 0x0D0D, so text and opaque rectangle
                    // are drawn with the same operation.
                    const MIX both = mix | mix << 8;
                    // Cleared for each round, so that the count below speaks for this call alone.
                    regionPaints = 0;
                    // No font object is passed: the string already carries a definition for each
                    // glyph.
                    ASSERT_TRUE(EngTextOut(painted.surface, &string, nullptr, clip, extra,
                                           opaqueRect, ink.brush, background.brush, nullptr, both));
                    EXPECT_GT(regionPaints, 0) << "a hooked surface paints through its device";
                    ASSERT_TRUE(EngTextOut(direct.surface, &string, nullptr, clip, extra,
                                           opaqueRect, ink.brush, background.brush, nullptr, both));
                    ASSERT_EQ(0, std::memcmp(direct.surface->pvBits, painted.surface->pvBits,
                                             direct.surface->cjBits));
                    ++rounds;
                    // Counts rounds where the bitmap changed. Some may rightly leave it alone, for
                    // instance when the clip hides everything.
                    drawn += std::memcmp(before.data(), bits, before.size()) != 0;
                }
    // The six formats, five mixes, three clips and six rounds make 540 cases, of which more than
    // 486 must have drawn something. Otherwise two untouched bitmaps could pass as a match.
    EXPECT_GT(drawn * 10, rounds * 9) << "text changed the bitmap in " << drawn << " of " << rounds;
    PlatformUnregisterDevice(hdev);
}

TEST(FontObject, FacesThatAreNotInstalledFallBackAndAbsurdRequestsAreRefused) {
    // Windows names map to installed families; unknown names to DejaVu Sans.
    struct FaceCase {
        std::u16string face;
        std::vector<std::u16string> acceptable;
    } cases[] = {
        {u"Arial", {u"Liberation Sans", u"Arimo", u"DejaVu Sans"}},
        {u"times new roman", {u"Liberation Serif", u"Tinos", u"DejaVu Serif"}},
        {u"Courier New", {u"Liberation Mono", u"Cousine", u"DejaVu Sans Mono"}},
        {u"MS Gothic", {u"IPAGothic", u"Noto Sans CJK JP", u"VL Gothic", u"DejaVu Sans"}},
        {u"MS Mincho", {u"IPAMincho", u"Noto Serif CJK JP", u"DejaVu Serif"}},
        {u"MS Shell Dlg", {u"Liberation Sans", u"DejaVu Sans"}},
        {u"No Such Face At All", {u"DejaVu Sans"}},
        {u"", {u"DejaVu Sans"}},
    };
    for (const FaceCase &c : cases) {
        Font font(Logical(c.face, -30));
        ASSERT_NE(font.font, nullptr);
        std::u16string family = font.Family();
        // Which substitute appears depends on the fonts installed on the machine, so any family in
        // the list will do.
        EXPECT_NE(std::find(c.acceptable.begin(), c.acceptable.end(), family), c.acceptable.end())
            << platform::WideToUtf8(c.face) << " became " << platform::WideToUtf8(family);
    }
    // Bold where the family has it; a slanted copy where it has no italic.
    Font bold(Logical(u"DejaVu Sans", -30, 0, FW_BOLD));
    // Bit 0x20 of fsSelection marks a bold face.
    EXPECT_EQ(FONTOBJ_pifi(bold.font)->fsSelection & 0x20, 0x20);
    LOGFONTW absurd = Logical(u"DejaVu Sans", -100000);
    EXPECT_EQ(PlatformCreateFont(&absurd, 300, 300), nullptr);
    // The most negative LONG has no positive counterpart, so taking its absolute value would
    // overflow. It must be refused before that.
    absurd.lfHeight = static_cast<LONG>(0x80000000);
    EXPECT_EQ(PlatformCreateFont(&absurd, 300, 300), nullptr);
    LOGFONTW fine = Logical(u"DejaVu Sans", 0);  // 12 points at 300 dots per inch: a 50-pixel em
    // With a vertical resolution of 0, a height in points cannot be turned into pixels.
    EXPECT_EQ(PlatformCreateFont(&fine, 300, 0), nullptr);
    Font twelvePoint(fine);
    // Internal leading is the part of the cell that exceeds the em, so ascent plus descent minus
    // leading gives the em back: 12 * 300 / 72 = 50.
    EXPECT_EQ(FONTOBJ_pifi(twelvePoint.font)->lDeviceAscent +
                  FONTOBJ_pifi(twelvePoint.font)->lDeviceDescent -
                  FONTOBJ_pifi(twelvePoint.font)->lDeviceInternalLeading,
              50);
    // Glyph handles the face does not have, and requests that describe nothing.
    HGLYPH missing[2] = {HGLYPH_INVALID, 0x7FFFFFF0};
    // Starts as a non-null value so that the null seen afterwards shows the call cleared it.
    PVOID data = &data;
    EXPECT_EQ(FONTOBJ_cGetGlyphs(twelvePoint.font, FO_GLYPHBITS, 1, &missing[0], &data), 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(FONTOBJ_cGetGlyphs(twelvePoint.font, FO_GLYPHBITS, 1, &missing[1], &data), 0u);
    EXPECT_EQ(FONTOBJ_cGetGlyphs(twelvePoint.font, FO_PATHOBJ, 1, &missing[1], &data), 0u);
    EXPECT_EQ(FONTOBJ_cGetGlyphs(twelvePoint.font, 7, 1, &missing[1], &data), 0u);
    EXPECT_EQ(FONTOBJ_pifi(nullptr), nullptr);
    // One character more than 65536. The buffer really is that long, so the refusal can come only
    // from the count.
    std::u16string text(0x10001, u'a');
    EXPECT_EQ(PlatformCreateString(twelvePoint.font, text.data(), 0x10001, {0, 0}, nullptr, 0),
              nullptr);
    EXPECT_EQ(PlatformCreateString(nullptr, text.data(), 1, {0, 0}, nullptr, 0), nullptr);
    // A string of no characters is valid, unlike one without a font. Its enumeration ends at once
    // and overwrites the count of 5 with 0.
    STROBJ *empty = PlatformCreateString(twelvePoint.font, text.data(), 0, {0, 0}, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    ULONG count = 5;
    GLYPHPOS *positions = nullptr;
    EXPECT_FALSE(STROBJ_bEnum(empty, &count, &positions));
    EXPECT_EQ(count, 0u);
    PlatformDeleteString(empty);
}

TEST(StringObject, EscapementTurnsTheBaselineAndEnumerationHandsOutEveryGlyph) {
    Font upwards(Logical(u"DejaVu Sans", -30, 900));
    std::u16string text = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // With this flag the glyph array is not exposed and pgp stays null, so the glyphs have to be
    // fetched in batches through STROBJ_bEnum.
    STROBJ *string =
        PlatformCreateString(upwards.font, text.data(), static_cast<ULONG>(text.size()), {50, 1000},
                             nullptr, PLATFORM_STRING_ENUMERATE);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->pgp, nullptr);
    std::vector<GLYPHPOS> all;
    STROBJ_vEnumStart(string);
    BOOL more = TRUE;
    while (more) {
        ULONG count = 0;
        GLYPHPOS *batch = nullptr;
        // False means that no glyphs follow this batch, which can itself hold some. It is
        // therefore appended before the loop tests the result.
        more = STROBJ_bEnum(string, &count, &batch);
        all.insert(all.end(), batch, batch + count);
    }
    ASSERT_EQ(all.size(), text.size());
    for (size_t i = 1; i < all.size(); ++i) {
        // The baseline is vertical, so x stays at the starting 50 but for rounding.
        EXPECT_NEAR(all[i].ptl.x, 50, 1);
        EXPECT_LT(all[i].ptl.y, all[i - 1].ptl.y);  // a quarter turn: the text runs up the page
    }
    // The background reaches above the last glyph's starting point, because that glyph's advance
    // also runs upwards. Its bottom is the string's start at y = 1000.
    EXPECT_LT(string->rclBkGround.top, all.back().ptl.y);
    EXPECT_EQ(string->rclBkGround.bottom, 1000);
    PlatformDeleteString(string);
}

}  // namespace
