// The watermark on single bands, as the back end draws it through a printer device context of
// the installed printer: the text's size and place held against FreeType's own rendering, the
// merge into white pixels only, bands the text does not reach, and the turn onto a sheet.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "back_end.h"
#include "freetype_text.h"
#include "installer.h"
#include "pageart/watermark_text.h"
#include "printer_fixture.h"
#include "settings/settings.h"

namespace {

using output::BandProcessor;

constexpr char16_t kText[] = u"DRAFT";
constexpr char kFace[] = "DejaVu Sans";
constexpr COLORREF kRed = 0x0000FF;
constexpr int kWidth = 1200, kHeight = 1400;

// A page of kWidth x kHeight pixels at 310 dpi, cut into bands of the whole width.
class WatermarkBandTest : public outputtest::PrinterTest {
  protected:
    void SetUp() override {
        Install(u"C:\\OUTPUT\\R42.PRN");
        DRIVER_DEVMODE &settings = processor.settings;
        InitDevmodeHeader(&settings, installer::kPrinterName);
        settings.dm.dmPrintQuality = settings.dm.dmYResolution = 310;
        settings.dm.dmOrientation = DMORIENT_PORTRAIT;
        settings.dm.dmColor = 2;
        settings.extra.Nup_Layout = 1;
        DRIVER_EXTRA &extra = settings.extra;
        extra.WtmFlag = 1;
        std::memcpy(extra.WtmText, kText, sizeof kText);
        extra.WtmSize = 72;
        extra.WtmPosition = 1;
        extra.WtmLeft = 500;
        extra.WtmUpper = 500;
        extra.WtmColorRGB = kRed;
        extra.WtmFont.lfWeight = 400;
        std::memcpy(extra.WtmFont.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
        processor.outPrintable[0] = processor.pageWidth = kWidth;
        processor.outPrintable[1] = processor.pageHeight = kHeight;
        processor.depth = 24;
    }

    // A band of the page from `top`, `lines` high, white; drawn with the watermark.
    std::vector<BYTE> Band(LONG top, LONG lines, bool colour = true) {
        processor.settings.dm.dmColor = colour ? 2 : 1;
        processor.bandX = 0;
        processor.bandY = top;
        processor.bandWidth = kWidth;
        processor.bandLines = lines;
        return std::vector<BYTE>(Pitch(colour) * lines, 0xFF);
    }
    static size_t Pitch(bool colour) { return (kWidth * (colour ? 3 : 1) + 3) & ~size_t{3}; }

    // FreeType's text with the bottom centre of its cell at the anchor the user's point gives:
    // the point moved by half the cell height along the text's bottom.
    testsupport::TextImage Reference(int degrees) {
        const testsupport::TextImage sized =
            testsupport::RenderWithFreeType(kFace, 310, 0, kText, 0, 0);
        const watermark::Offset offset = watermark::TowardsTheBottom(degrees, sized.cellHeight);
        return testsupport::RenderWithFreeType(kFace, 310, degrees, kText, kWidth / 2 + offset.dx,
                                               kHeight / 2 + offset.dy);
    }

    // Where a colour band carries the red watermark, in page lines from `top`.
    static auto RedAt(const std::vector<BYTE> &band, LONG top) {
        return [&band, top](int x, int y) {
            const int line = y - top;
            if (line < 0 || size_t(line) * Pitch(true) >= band.size())
                return false;
            const BYTE *pixel = band.data() + size_t(line) * Pitch(true) + 3 * size_t(x);
            return pixel[0] == 0xFF && pixel[1] == 0 && pixel[2] == 0;
        };
    }

    BandProcessor processor = {};
};

// 72 points at 310 dpi make a cell of 310 pixels; the text is centred on its point: at angle 0
// its cell reaches half a height below the point, at 90 degrees half a height to the right.
TEST_F(WatermarkBandTest, TheTextIsFreeTypesOwnAtItsSizeCentredOnItsPointAtEachAngle) {
    for (int degrees : {0, 90, 30}) {
        SCOPED_TRACE(degrees);
        processor.settings.extra.WtmFont.lfEscapement = degrees;
        std::vector<BYTE> band = Band(0, kHeight);
        ASSERT_TRUE(output::DrawWatermark(processor, band.data()));
        const testsupport::TextImage reference = Reference(degrees);
        ASSERT_FALSE(reference.Empty());
        EXPECT_EQ(reference.cellHeight, 310);
        const testsupport::TextMatch match =
            testsupport::MatchText(reference, kWidth, kHeight, RedAt(band, 0));
        EXPECT_GT(match.Agreement(), 0.97)
            << match.both << " " << match.onlyDrawn << " " << match.onlyReference;
        EXPECT_NEAR(match.left, reference.left, 2);
        EXPECT_NEAR(match.top, reference.top, 2);
        EXPECT_NEAR(match.right, reference.left + reference.width, 2);
        EXPECT_NEAR(match.bottom, reference.top + reference.height, 2);
    }
    // The point itself: at angle 0 the cell's bottom lies half a cell below it, at 90 degrees
    // the cell's bottom edge lies half a cell to its right.
    EXPECT_EQ(watermark::TowardsTheBottom(0, 310).dx, 0);
    EXPECT_EQ(watermark::TowardsTheBottom(0, 310).dy, 155);
    EXPECT_EQ(watermark::TowardsTheBottom(90, 310).dx, 155);
    EXPECT_EQ(watermark::TowardsTheBottom(90, 310).dy, 0);
}

// Bands are drawn one by one: a band through the text carries exactly its part of the text, a
// band the text does not reach is left as it was.
TEST_F(WatermarkBandTest, EachBandCarriesItsPartOfTheTextAndNoMore) {
    const testsupport::TextImage reference = Reference(0);
    ASSERT_FALSE(reference.Empty());
    const LONG cut = reference.top + reference.height / 2;
    std::vector<BYTE> upper = Band(cut - 300, 300);
    ASSERT_TRUE(output::DrawWatermark(processor, upper.data()));
    std::vector<BYTE> lower = Band(cut, 300);
    ASSERT_TRUE(output::DrawWatermark(processor, lower.data()));
    const testsupport::TextMatch both = testsupport::MatchText(
        reference, kWidth, kHeight,
        [&](int x, int y) { return RedAt(upper, cut - 300)(x, y) || RedAt(lower, cut)(x, y); });
    EXPECT_GT(both.Agreement(), 0.97);
    EXPECT_LT(both.top, cut);
    EXPECT_GT(both.bottom, cut);

    std::vector<BYTE> away = Band(0, 400);
    const std::vector<BYTE> white = away;
    EXPECT_TRUE(output::DrawWatermark(processor, away.data()));
    EXPECT_EQ(away, white) << "the text does not reach the page's top";
}

// The watermark lies behind the page: only white pixels take its colour. On a grey band the
// colour becomes its grey, red (255, 0, 0) grey 76.
TEST_F(WatermarkBandTest, OnlyWhitePixelsTakeTheColourAndAGreyBandItsGrey) {
    const testsupport::TextImage reference = Reference(0);
    // A photograph over the left half of the text's lines: a ramp of colours, none white.
    std::vector<BYTE> band = Band(0, kHeight);
    for (int y = reference.top; y < reference.top + reference.height; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            BYTE *pixel = band.data() + size_t(y) * Pitch(true) + 3 * size_t(x);
            pixel[0] = static_cast<BYTE>(x), pixel[1] = static_cast<BYTE>(y), pixel[2] = 40;
        }
    const std::vector<BYTE> photo = band;
    ASSERT_TRUE(output::DrawWatermark(processor, band.data()));
    long covered = 0, shown = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = size_t(y) * Pitch(true) + 3 * size_t(x);
            const bool white = photo[at] == 0xFF && photo[at + 1] == 0xFF && photo[at + 2] == 0xFF;
            if (!white) {
                covered += reference.At(x, y);
                ASSERT_EQ(std::memcmp(&band[at], &photo[at], 3), 0) << x << "," << y;
            } else if (RedAt(band, 0)(x, y)) {
                ++shown;
            }
        }
    EXPECT_GT(covered, 1000) << "the photograph lies under part of the text";
    EXPECT_GT(shown, 1000) << "the text shows on the white half";

    std::vector<BYTE> grey = Band(0, kHeight, false);
    ASSERT_TRUE(output::DrawWatermark(processor, grey.data()));
    long text = 0;
    for (size_t at = 0; at < grey.size(); ++at) {
        ASSERT_TRUE(grey[at] == 0xFF || grey[at] == 76) << int(grey[at]);
        text += grey[at] == 76;
    }
    EXPECT_GT(text, 1000);
}

TEST_F(WatermarkBandTest, NothingIsDrawnWithoutTheWatermarkOrAPrinter) {
    std::vector<BYTE> band = Band(0, kHeight);
    const std::vector<BYTE> white = band;
    processor.settings.extra.WtmFlag = 0;
    EXPECT_FALSE(output::DrawWatermark(processor, band.data()));
    processor.settings.extra.WtmFlag = 1;
    std::memcpy(processor.settings.dm.dmDeviceName, u"No such printer", sizeof u"No such printer");
    EXPECT_FALSE(output::DrawWatermark(processor, band.data()));
    EXPECT_EQ(band, white);
}

// On a composed sheet the watermark turns with the pages: pages turned a quarter clockwise into
// their places (two portrait pages, four landscape ones) turn it by 270 degrees, the back of a
// two-sided sheet by half a turn more, and its point moves with the page.
TEST_F(WatermarkBandTest, ASheetTurnsTheWatermarkAsItsPagesLie) {
    struct Case {
        SHORT layout, orientation;
        DWORD backSide;
        LONG angle;
        SHORT left, upper;
    };
    DRIVER_EXTRA &extra = processor.settings.extra;
    for (const Case &c : {
             Case{3, DMORIENT_PORTRAIT, 0, 30, 200, 100},
             Case{3, DMORIENT_PORTRAIT, 1, 210, 800, 900},
             Case{2, DMORIENT_PORTRAIT, 0, 300, 900, 200},
             Case{2, DMORIENT_PORTRAIT, 1, 120, 100, 800},
             Case{2, DMORIENT_LANDSCAPE, 0, 30, 200, 100},
             Case{3, DMORIENT_LANDSCAPE, 0, 300, 900, 200},
         }) {
        SCOPED_TRACE(testing::Message() << c.layout << " " << c.orientation << " " << c.backSide);
        extra.Nup_Layout = c.layout;
        processor.settings.dm.dmOrientation = c.orientation;
        processor.rotate180 = c.backSide;
        extra.WtmFont.lfEscapement = 30;
        extra.WtmLeft = 200;
        extra.WtmUpper = 100;
        const output::WatermarkPlace page = output::SheetWatermark(processor);
        EXPECT_EQ(extra.WtmFont.lfEscapement, c.angle);
        EXPECT_EQ(extra.WtmLeft, c.left);
        EXPECT_EQ(extra.WtmUpper, c.upper);
        output::RestoreWatermark(processor, page);
        EXPECT_EQ(extra.WtmFont.lfEscapement, 30);
        EXPECT_EQ(extra.WtmLeft, 200);
        EXPECT_EQ(extra.WtmUpper, 100);
    }
}

}  // namespace
