// The watermark painter through pageart.so, held against FreeType's own rendering of the same
// text, and the sine table both watermarks turn their text's offset by.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "freetype_text.h"
#include "pageart/watermark_text.h"
#include "pageart_module.h"

namespace pageartest {
namespace {

// Every entry is sin(k°) x 10000 truncated. Computed in long double, the exact values (0.5 at
// 30 degrees, 1 at 90) come out a hair below, so what lies within 1e-9 of an integer is it.
TEST(SineTable, HoldsTheTruncatedSineOfEachDegree) {
    for (int k = 0; k <= 90; ++k) {
        const long double exact =
            std::sin(k * 3.14159265358979323846264338327950288L / 180) * 10000;
        EXPECT_EQ(watermark::kSine[k], static_cast<long>(std::floor(exact + 1e-9L))) << k;
    }
    struct Case {
        LONG angle, sine, cosine;
    };
    for (const Case &c :
         {Case{0, 0, 10000}, Case{30, 5000, 8660}, Case{90, 10000, 0}, Case{150, 5000, -8660},
          Case{180, 0, -10000}, Case{200, -3420, -9396}, Case{270, -10000, 0},
          Case{359, -174, 9998}, Case{360, 0, 10000}, Case{-90, -10000, 0}, Case{450, 10000, 0}}) {
        EXPECT_EQ(watermark::Sine(c.angle), c.sine) << c.angle;
        EXPECT_EQ(watermark::Cosine(c.angle), c.cosine) << c.angle;
    }
    for (LONG angle = 0; angle < 360; ++angle)
        EXPECT_NEAR(watermark::Sine(angle), 10000 * std::sin(angle * M_PI / 180), 1.0) << angle;
}

constexpr char kText[] = "SAMPLE";

class WatermarkPainterTest : public PageartTest {
  protected:
    void SetUp() override {
        PageartTest::SetUp();
        draw =
            testsupport::BindExport<IE_DRAW_WATERMARKS_FUNCTION>(editor.module, "IEDrawWatermarks");
        ASSERT_NE(draw, nullptr);
        record.On = 1;
        record.Size = 36;
        record.Resolution = 300;
        record.Color[0] = 255;
        std::strcpy(record.FaceName, "DejaVu Sans");
        record.PosX = record.PosY = 500;
        std::strcpy(record.Text, kText);
        record.TextLength = sizeof kText - 1;
        record.Weight = 400;
    }

    // FreeType's text centred on the page's point, in band pixels.
    testsupport::TextImage Reference(int bandX, int bandY) const {
        const int cell = record.Size * record.Resolution / 72;
        const watermark::Offset offset = watermark::TowardsTheBottom(record.Angle, cell);
        return testsupport::RenderWithFreeType(record.FaceName, cell, record.Angle, u"SAMPLE",
                                               kPageWidth / 2 + offset.dx - bandX,
                                               kPageHeight / 2 + offset.dy - bandY);
    }

    static constexpr int kPageWidth = 800, kPageHeight = 600;
    // Columns of the band that carry a black area, under part of the text at every angle.
    static constexpr int kBlack = 450;
    IE_DRAW_WATERMARKS_FUNCTION draw = nullptr;
    WATERMARK_DESC record = {};
    std::vector<BYTE> scratch = std::vector<BYTE>(watermark::MaskPitch(kPageWidth) * kPageHeight);
};

// The text at 36 points and 300 dpi, at angles 0 and 90, in a whole-page band and in a band of
// the page's lower part; a black area of the band keeps its black.
TEST_F(WatermarkPainterTest, PaintsFreeTypesTextCentredOnItsPointIntoWhiteOnly) {
    struct Case {
        SHORT angle;
        int bandY, lines;
    };
    for (const Case &c : {Case{0, 0, kPageHeight}, Case{90, 0, kPageHeight}, Case{0, 300, 300},
                          Case{45, 250, 350}}) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.bandY);
        record.Angle = c.angle;
        Bitmap band(kPageWidth, c.lines, 24);
        for (int line = 0; line < c.lines; ++line)
            std::memset(band.Line(line), 0, 3 * kBlack);  // black over the first columns
        ASSERT_TRUE(draw(&band.desc, band.bits.data(), kPageWidth, kPageHeight, 0, c.bandY, &record,
                         scratch.data()));
        EXPECT_TRUE(band.GuardIntact());
        const testsupport::TextImage reference = Reference(0, c.bandY);
        ASSERT_FALSE(reference.Empty());
        long black = 0, covered = 0;
        const testsupport::TextMatch match =
            testsupport::MatchText(reference, kPageWidth, c.lines, [&](int x, int y) {
                const BYTE *pixel = band.Line(y) + 3 * x;
                if (x < kBlack) {
                    black += pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
                    covered += reference.At(x, y);
                    return reference.At(x, y);  // behind the black: as if drawn
                }
                return pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 0;
            });
        EXPECT_EQ(black, long{kBlack} * c.lines) << "the black area stays black";
        EXPECT_GT(covered, 0);
        EXPECT_GT(match.Agreement(), 0.97);
        // The reference's box within the band.
        int right = 0, bottom = 0;
        for (int y = 0; y < c.lines; ++y)
            for (int x = 0; x < kPageWidth; ++x)
                if (reference.At(x, y))
                    right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
        EXPECT_NEAR(match.right, right, 2);
        EXPECT_NEAR(match.bottom, bottom, 2);
    }
}

TEST_F(WatermarkPainterTest, AGreyBandTakesTheColoursGrey) {
    record.GreyMode = 1;
    Bitmap band(kPageWidth, kPageHeight, 8);
    ASSERT_TRUE(
        draw(&band.desc, band.bits.data(), kPageWidth, kPageHeight, 0, 0, &record, scratch.data()));
    long text = 0;
    for (int line = 0; line < kPageHeight; ++line)
        for (int x = 0; x < kPageWidth; ++x) {
            ASSERT_TRUE(band.Line(line)[x] == 255 || band.Line(line)[x] == 76);
            text += band.Line(line)[x] == 76;
        }
    EXPECT_GT(text, 1000);
}

TEST_F(WatermarkPainterTest, DrawsNothingWhenOffOrGivenTooLittle) {
    Bitmap band(kPageWidth, kPageHeight, 24);
    const std::vector<BYTE> white = band.bits;
    WATERMARK_DESC off = record;
    off.On = 0;
    EXPECT_FALSE(
        draw(&band.desc, band.bits.data(), kPageWidth, kPageHeight, 0, 0, &off, scratch.data()));
    EXPECT_FALSE(
        draw(&band.desc, band.bits.data(), kPageWidth, kPageHeight, 0, 0, &record, nullptr));
    Bitmap narrow = band;
    narrow.desc.Pitch = 3 * kPageWidth - 1;  // lines shorter than their pixels
    EXPECT_FALSE(draw(&narrow.desc, narrow.bits.data(), kPageWidth, kPageHeight, 0, 0, &record,
                      scratch.data()));
    EXPECT_EQ(band.bits, white);
}

}  // namespace
}  // namespace pageartest
