// FreeType's own rendering of a line of text, the oracle that text drawn through GDI is held
// against: the same face (as fontconfig finds it), a cell height as GDI takes a positive
// LOGFONT height, turned counter-clockwise by a whole number of degrees, and placed with the
// bottom centre of its cell at a point, as TA_BOTTOM | TA_CENTER aligns it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

struct TextImage {
    int left = 0, top = 0, width = 0, height = 0;  // the box of the set pixels, device pixels
    std::vector<bool> pixels;                      // width x height, row by row
    int cellHeight = 0;                            // ascent + descent of the sized face
    bool At(int x, int y) const {
        return x >= left && y >= top && x < left + width && y < top + height &&
               pixels[static_cast<size_t>(y - top) * width + (x - left)];
    }
    bool Empty() const { return width == 0; }
};

// Empty when the face cannot be found or rendered.
TextImage RenderWithFreeType(const std::string &family, int cellHeight, int degrees,
                             const std::u16string &text, int anchorX, int anchorY);

// How a drawn text meets the oracle: pixels set in both, in either alone, and the drawn
// pixels' own box.
struct TextMatch {
    long both = 0, onlyDrawn = 0, onlyReference = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // box of the drawn pixels (right, bottom past)
    double Agreement() const {
        const long any = both + onlyDrawn + onlyReference;
        return any ? static_cast<double>(both) / any : 0;
    }
};

// `drawn(x, y)` tells whether the picture carries text at a pixel of a width x height picture.
template <class Drawn>
TextMatch MatchText(const TextImage &reference, int width, int height, Drawn drawn) {
    TextMatch match;
    match.left = width, match.top = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool isDrawn = drawn(x, y), isReference = reference.At(x, y);
            if (isDrawn) {
                match.left = std::min(match.left, x), match.top = std::min(match.top, y);
                match.right = std::max(match.right, x + 1);
                match.bottom = std::max(match.bottom, y + 1);
            }
            match.both += isDrawn && isReference;
            match.onlyDrawn += isDrawn && !isReference;
            match.onlyReference += !isDrawn && isReference;
        }
    return match;
}

}  // namespace testsupport
