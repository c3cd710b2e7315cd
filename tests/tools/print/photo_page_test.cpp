// Photo pages as r42print prints them, checked on the planes at the port: a JPEG decoded smaller
// for the page it covers prints what decoding it whole prints, within what libjpeg's scaled
// transforms change; where it is decoded whole, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "jpeg_encoder.h"
#include "page_content.h"
#include "photo.h"
#include "print_fixture.h"

namespace {

constexpr char16_t kPrinter[] = u"KESTRON R-42";

// A smooth photo, as sky and skin are: gradients across and down, the third channel along the
// diagonal. Upright it is `width` x `height`; with EXIF orientation 6 it is stored turned.
std::string GradientJpeg(int width, int height, int orientation) {
    const bool stored = orientation == 6;  // stored a quarter turn counter-clockwise
    const int w = stored ? height : width, h = stored ? width : height;
    std::vector<BYTE> rgb(size_t(w) * h * 3);
    for (int sy = 0; sy < h; ++sy)
        for (int sx = 0; sx < w; ++sx) {
            // The upright pixel that stored pixel (sx, sy) shows.
            const int x = stored ? h - 1 - sy : sx, y = stored ? sx : sy;
            BYTE *p = &rgb[(size_t(sy) * w + sx) * 3];
            p[0] = BYTE(x * 255 / width);
            p[1] = BYTE(y * 255 / height);
            p[2] = BYTE((x + y) * 255 / (width + height));
        }
    std::vector<BYTE> exif;
    if (orientation)
        exif = testsupport::ExifOrientation(orientation);
    const std::vector<BYTE> jpeg = testsupport::EncodeJpeg(rgb.data(), w, h, 90, exif);
    return std::string(jpeg.begin(), jpeg.end());
}

class PhotoPageTest : public printtest::InstalledPrinter {
  protected:
    // The planes of the one sheet a page drawn by `draw` gives.
    template <class Draw>
    std::vector<outputtest::PlaneImage> PrintedPlanes(Draw draw) {
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        if (!dc)
            return {};
        DOCINFOW document{sizeof(DOCINFOW), u"photo", nullptr, nullptr, 0};
        const bool printed = StartDocW(dc, &document) > 0 && StartPage(dc) > 0 && draw(dc) &&
                             EndPage(dc) > 0 && EndDoc(dc) > 0;
        DeleteDC(dc);
        EXPECT_TRUE(printed);
        const outputtest::PrinterStream port = Port();
        if (port.sheets.size() != 1 || port.sheets[0].bands.size() != 1) {
            ADD_FAILURE() << "expected one sheet of one band";
            return {};
        }
        return port.sheets[0].bands[0];
    }
};

// Draws the photo decoded whole, placed and stretched as a photo page places and stretches it.
bool DrawDecodedWhole(HDC dc, const std::string &path) {
    r42print::Photo photo;
    std::string error;
    if (!photo.Open(path, error))
        return false;
    const LONG pageWidth = GetDeviceCaps(dc, HORZRES), pageHeight = GetDeviceCaps(dc, VERTRES);
    const r42print::PhotoSize shown = photo.size();
    if (!photo.Decode(r42print::TurnFitsBetter(shown.width, shown.height, pageWidth, pageHeight),
                      error, 8))
        return false;
    const r42print::PlacedPicture placed = r42print::PlacePicture(
        photo.width(), photo.height(), pageWidth, pageHeight, r42print::Placement::Fit);
    const RECT &d = placed.destination, &s = placed.source;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, photo.bitmap());
    SetStretchBltMode(dc, d.right - d.left < s.right - s.left ? HALFTONE : COLORONCOLOR);
    const bool drawn = StretchBlt(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, memory,
                                  s.left, s.top, s.right - s.left, s.bottom - s.top, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    return drawn;
}

TEST_F(PhotoPageTest, AScaledDecodingPrintsTheWholeDecodingsPlanesWithinTheScaledTransforms) {
    struct Case {
        const char *name;
        int width, height, orientation;  // as the photo is shown
        unsigned eighths;                // the size r42print decodes it at for the page
    } const cases[] = {
        // Halved for the 1280 x 1848 page, upright and stored turned with EXIF 6.
        {"portrait.jpg", 2600, 3700, 0, 4},
        {"exif6.jpg", 2600, 3700, 6, 4},
        // A half would be narrower than the page: five eighths.
        {"five-eighths.jpg", 2200, 3100, 0, 5},
        // Drawn larger than it is: decoded whole, the same bytes.
        {"small.jpg", 1000, 1400, 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            root.WriteFile(c.name, GradientJpeg(c.width, c.height, c.orientation));
        r42print::Pages pages;
        std::string error;
        ASSERT_TRUE(r42print::OpenPageFile(path, r42print::Placement::Fit, pages, error)) << error;
        ASSERT_EQ(pages.size(), 1u);
        const std::vector<outputtest::PlaneImage> scaled = PrintedPlanes([&](HDC dc) {
            r42print::Photo photo;
            // The size the page decodes at, told apart from the size of the whole.
            EXPECT_TRUE(photo.Open(path, error) &&
                        r42print::DecodeForPage(photo, GetDeviceCaps(dc, HORZRES),
                                                GetDeviceCaps(dc, VERTRES),
                                                r42print::Placement::Fit, error));
            EXPECT_EQ(photo.width(), photo.DecodedSize(false, c.eighths).width);
            return pages[0]->Draw(dc, error);
        });
        const std::vector<outputtest::PlaneImage> whole =
            PrintedPlanes([&](HDC dc) { return DrawDecodedWhole(dc, path); });
        ASSERT_EQ(scaled.size(), 3u);
        ASSERT_EQ(whole.size(), 3u);
        for (int plane = 0; plane < 3; ++plane) {
            SCOPED_TRACE(testing::Message() << "plane " << plane);
            const outputtest::PlaneImage &a = scaled[plane], &b = whole[plane];
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.lines, b.lines);
            ASSERT_EQ(a.data.size(), b.data.size());
            if (c.eighths == 8) {
                EXPECT_TRUE(a.data == b.data);
                continue;
            }
            long long sum = 0;
            int largest = 0;
            for (size_t i = 0; i < a.data.size(); ++i) {
                const int difference = std::abs(int(BYTE(a.data[i])) - int(BYTE(b.data[i])));
                sum += difference;
                largest = std::max(largest, difference);
            }
            const double mean = double(sum) / double(a.data.size());
            // libjpeg's scaled transforms reduce the photo by their own filter, the stretch
            // by its running average; on a smooth photo the two differ by a tenth of a level on
            // average and by 4 at most.
            EXPECT_LT(mean, 0.5) << "largest difference " << largest;
            EXPECT_LE(largest, 6) << "mean difference " << mean;
        }
    }
}

}  // namespace
