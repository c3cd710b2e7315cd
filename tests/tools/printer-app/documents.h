// Documents a phone or laptop sends: JPEG and PNG photos, PWG raster pages and PDF files, made
// by the test with known contents.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace apptest {

// The colour of pixel (x, y) of a w x h picture.
using Painter = std::function<void(int x, int y, BYTE rgb[3])>;

struct Picture {
    int width = 0, height = 0;
    std::vector<BYTE> rgb;  // top-down, 3 bytes a pixel
    Picture(int w, int h, const Painter &paint);
};

std::string Jpeg(const Picture &picture);
std::string Png(const Picture &picture);
// A PWG raster document of `pages` copies of the picture as 8-bit sRGB pages of the named
// PWG media at `dpi`; the picture must have the page's size in pixels.
std::string PwgRaster(const Picture &picture, const char *media, int dpi, int pages);
// A PDF of pages of `width` x `height` points, each filled by its drawing operators
// ("1 0 0 rg 0 0 100 100 re f").
std::string Pdf(double width, double height, const std::vector<std::string> &pages);

}  // namespace apptest
