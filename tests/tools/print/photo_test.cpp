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
#include "page_content.h"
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

// A JPEG whose left half is red and right half blue, with an EXIF orientation when one is given.
std::string RedBlueJpeg(int width, int height, int orientation = 0) {
    std::vector<BYTE> rgb(size_t(width) * height * 3, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb[(size_t(y) * width + x) * 3 + (x < width / 2 ? 0 : 2)] = 255;
    std::vector<BYTE> exif;
    if (orientation)
        exif = testsupport::ExifOrientation(orientation);
    // 75 is libjpeg's own default quality.
    const std::vector<BYTE> jpeg = testsupport::EncodeJpeg(rgb.data(), width, height, 75, exif);
    return std::string(jpeg.begin(), jpeg.end());
}

// Whether the part of a decoded photo that the page shows has a pixel for every page pixel it
// covers, on both axes.
bool CoversThePage(const r42print::Photo &photo, LONG pageWidth, LONG pageHeight,
                   r42print::Placement placement) {
    const r42print::PlacedPicture placed =
        r42print::PlacePhoto(photo, pageWidth, pageHeight, placement);
    const RECT &d = placed.destination, &s = placed.source;
    return s.right - s.left >= d.right - d.left && s.bottom - s.top >= d.bottom - d.top;
}

TEST(PhotoTest, DecodesAJpegAtTheSmallestScaleThatStillCoversThePage) {
    testsupport::PlatformRoot root;
    constexpr LONG kPageWidth = 128, kPageHeight = 184;
    using r42print::Placement;
    struct Case {
        const char *name;
        std::string bytes;
        Placement placement;
        LONG width, height;  // of the decoded bitmap
    } const cases[] = {
        // Turned to the page, then halved: 185 x 250 still covers 128 x 172; a quarter would not.
        {"landscape.jpg", RedBlueJpeg(500, 370), Placement::Fit, 185, 250},
        // Shown upright by its EXIF orientation (a clockwise quarter turn): the same picture.
        {"exif6.jpg", RedBlueJpeg(500, 370, 6), Placement::Fit, 185, 250},
        {"exif8.jpg", RedBlueJpeg(500, 370, 8), Placement::Fit, 185, 250},
        // Drawn larger than it is: never decoded smaller.
        {"small.jpg", RedBlueJpeg(30, 20), Placement::Fit, 20, 30},
        // Odd sizes round up as libjpeg does: half of 255 x 367 is the page exactly; half of
        // 253 x 365 is a pixel short of it, so that photo is decoded at five eighths.
        {"exact.jpg", RedBlueJpeg(255, 367), Placement::Fit, 128, 184},
        {"short.jpg", RedBlueJpeg(253, 365), Placement::Fit, 159, 229},
        // Five eighths of 200 x 290 is a pixel short of the page's height: decoded whole.
        {"whole.jpg", RedBlueJpeg(200, 290), Placement::Fit, 200, 290},
        // An eighth is enough for a photo nine times the page.
        {"large.jpg", RedBlueJpeg(1100, 1500), Placement::Fit, 138, 188},
        // A narrow photo fitted is drawn narrow; filled, its middle covers the whole page.
        {"narrow.jpg", RedBlueJpeg(400, 1200), Placement::Fit, 100, 300},
        {"narrow.jpg", RedBlueJpeg(400, 1200), Placement::Fill, 200, 600},
        // Only JPEG decoders scale.
        {"narrow.bmp", Bmp(400, 1200, true), Placement::Fit, 400, 1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.name << (c.placement == Placement::Fill ? " filled" : " fitted"));
        const std::string path = root.WriteFile(c.name, c.bytes);
        r42print::Photo photo;
        std::string error;
        ASSERT_TRUE(photo.Open(path, error)) << error;
        ASSERT_TRUE(r42print::DecodeForPage(photo, kPageWidth, kPageHeight, c.placement, error))
            << error;
        EXPECT_EQ(photo.width(), c.width);
        EXPECT_EQ(photo.height(), c.height);
        // Smaller than whole only where the page still gets a pixel of the photo for each of its
        // own.
        const r42print::PhotoSize whole = photo.wholeSize();
        EXPECT_TRUE(CoversThePage(photo, kPageWidth, kPageHeight, c.placement) ||
                    (photo.width() == whole.width && photo.height() == whole.height));
        if (c.name[std::string(c.name).size() - 1] != 'g')
            continue;
        // Red stays on top (the left turned clockwise onto the portrait page), blue below; EXIF
        // 8 turns the other way, and upright photos keep red left.
        DIBSECTION section{};
        ASSERT_EQ(GetObjectW(photo.bitmap(), sizeof section, &section), int(sizeof section));
        const auto *bits = static_cast<const BYTE *>(section.dsBm.bmBits);
        const LONG stride = section.dsBm.bmWidthBytes;
        const BYTE *first = bits, *last = bits + size_t(c.height - 1) * stride + (c.width - 1) * 3;
        const bool redFirst = std::string(c.name) != "exif8.jpg";
        EXPECT_GT((redFirst ? first : last)[2], 200);  // red, in blue-green-red order
        EXPECT_LT((redFirst ? first : last)[0], 60);
        EXPECT_GT((redFirst ? last : first)[0], 200);  // blue
        EXPECT_LT((redFirst ? last : first)[2], 60);
    }
}

}  // namespace
