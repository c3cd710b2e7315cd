// Photo decoding into the DIB section, checked pixel by pixel on lossless BMP files whose every
// pixel differs: upright and turned, rows stored top-down and bottom-up, heights that are no
// multiple of the rows the decoder gathers before placing them.
#include "photo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include <string>
#include <vector>

#include "jpeg_encoder.h"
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

// Sizes a BMP header may claim that no photo has, refused from the header alone, before any
// memory is taken for the pixels.
TEST(PhotoTest, RefusesBmpSizesBeyondItsLimits) {
    testsupport::PlatformRoot root;
    const struct {
        LONG width, height;
    } cases[] = {{40, std::numeric_limits<LONG>::min()}, {0, 5}, {-3, 5}, {10001, 10000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::string file = Bmp(1, 1, true);
        std::memcpy(&file[18], &c.width, sizeof c.width);
        std::memcpy(&file[22], &c.height, sizeof c.height);
        r42print::Photo photo;
        std::string error;
        EXPECT_FALSE(photo.Open(root.WriteFile("photo.bmp", file), error));
        EXPECT_NE(error.find("has a picture size this program does not print"), std::string::npos)
            << error;
    }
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

// A JPEG whose left half is red and right half blue.
std::string RedBlueJpeg(int width, int height) {
    std::vector<BYTE> rgb(size_t(width) * height * 3, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb[(size_t(y) * width + x) * 3 + (x < width / 2 ? 0 : 2)] = 255;
    // 75 is libjpeg's own default quality.
    const std::vector<BYTE> jpeg = testsupport::EncodeJpeg(rgb.data(), width, height, 75);
    return std::string(jpeg.begin(), jpeg.end());
}

TEST(PhotoTest, DecodesAJpegNoLargerThanItIsDrawn) {
    testsupport::PlatformRoot root;
    const std::string jpeg = root.WriteFile("photo.jpg", RedBlueJpeg(64, 48));
    const std::string bmp = root.WriteFile("photo.bmp", Bmp(64, 48, true));
    struct Case {
        const std::string *path;
        double scale;
        bool turn;
        LONG width, height;  // of the decoded bitmap
    } const cases[] = {
        {&jpeg, 1.0, false, 64, 48}, {&jpeg, 2.5, false, 64, 48},
        {&jpeg, 0.6, false, 64, 48}, {&jpeg, 0.5, false, 32, 24},
        {&jpeg, 0.3, false, 32, 24}, {&jpeg, 0.2, false, 16, 12},
        {&jpeg, 0.01, false, 8, 6},  {&jpeg, 0.5, true, 24, 32},
        {&bmp, 0.25, false, 64, 48},  // only JPEG decoders scale
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << *c.path << " at " << c.scale << (c.turn ? " turned" : ""));
        r42print::Photo photo;
        std::string error;
        ASSERT_TRUE(photo.Open(*c.path, error)) << error;
        ASSERT_TRUE(photo.Decode(c.turn, error, c.scale)) << error;
        EXPECT_EQ(photo.width(), c.width);
        EXPECT_EQ(photo.height(), c.height);
        if (c.path != &jpeg)
            continue;
        // Red stays left (on top when turned clockwise), blue right (at the bottom).
        DIBSECTION section{};
        ASSERT_EQ(GetObjectW(photo.bitmap(), sizeof section, &section), int(sizeof section));
        const auto *bits = static_cast<const BYTE *>(section.dsBm.bmBits);
        const LONG stride = section.dsBm.bmWidthBytes;
        const BYTE *first = bits, *last = bits + size_t(c.height - 1) * stride + (c.width - 1) * 3;
        EXPECT_GT(first[2], 200);  // red, in blue-green-red order
        EXPECT_LT(first[0], 60);
        EXPECT_GT(last[0], 200);  // blue
        EXPECT_LT(last[2], 60);
    }
}

}  // namespace
