// Photo decoding into the DIB section, checked pixel by pixel on lossless BMP files whose every
// pixel differs: upright and turned, rows stored top-down and bottom-up, heights that are no
// multiple of the rows the decoder gathers before placing them.
#include "photo.h"

#include <gtest/gtest.h>

#include <string>

#include "platform_root.h"

namespace {

// The colour of file pixel (x, y), blue, green, red: unique within the photos used here.
void PixelAt(int x, int y, BYTE bgr[3]) {
    bgr[0] = BYTE(x);
    bgr[1] = BYTE(y);
    bgr[2] = BYTE(x * 7 + y * 13);
}

std::string Bmp(int width, int height, bool bottomUp) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string pixels(size_t(stride) * height, '\0');
    for (int y = 0; y < height; ++y) {
        const int stored = bottomUp ? height - 1 - y : y;
        for (int x = 0; x < width; ++x)
            PixelAt(x, y, reinterpret_cast<BYTE *>(&pixels[size_t(stored) * stride + x * 3]));
    }
    BITMAPFILEHEADER file{0x4D42, DWORD(54 + pixels.size()), 0, 0, 54};
    BITMAPINFOHEADER info{40, width, bottomUp ? height : -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    return std::string(reinterpret_cast<char *>(&file), sizeof file) +
           std::string(reinterpret_cast<char *>(&info), sizeof info) + pixels;
}

TEST(PhotoTest, PlacesEveryPixelUprightAndTurned) {
    testsupport::PlatformRoot root;
    struct Case {
        int width, height;
        bool bottomUp, turn;
    };
    const Case cases[] = {
        {37, 70, true, false},  {37, 70, true, true}, {37, 70, false, true},
        {70, 31, false, false}, {70, 33, true, true}, {5, 1, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " x " << c.height << (c.bottomUp ? " bottom-up" : " top-down")
                     << (c.turn ? ", turned" : ""));
        const std::string path = root.WriteFile("photo.bmp", Bmp(c.width, c.height, c.bottomUp));
        r42print::Photo photo;
        std::string error;
        ASSERT_TRUE(photo.Open(path, error)) << error;
        ASSERT_TRUE(photo.Decode(c.turn, error)) << error;
        ASSERT_EQ(photo.width(), c.turn ? c.height : c.width);
        ASSERT_EQ(photo.height(), c.turn ? c.width : c.height);
        DIBSECTION section{};
        ASSERT_EQ(GetObjectW(photo.bitmap(), sizeof section, &section), int(sizeof section));
        const auto *bits = static_cast<const BYTE *>(section.dsBm.bmBits);
        const LONG stride = section.dsBm.bmWidthBytes;
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // A clockwise quarter turn takes file pixel (x, y) to (height - 1 - y, x).
                const int bx = c.turn ? c.height - 1 - y : x, by = c.turn ? x : y;
                BYTE expected[3];
                PixelAt(x, y, expected);
                const BYTE *got = bits + size_t(by) * stride + size_t(bx) * 3;
                wrong += got[0] != expected[0] || got[1] != expected[1] || got[2] != expected[2];
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
