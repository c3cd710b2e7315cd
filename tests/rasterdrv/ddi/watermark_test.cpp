// The watermark through the driver as GDI drives it, checked on the sheets' planes at the
// printer's port: FreeType's text at its place behind the page's content, its grey on a grey
// page, and which pages and sheets carry it with one, two and four pages per sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver_host.h"
#include "freetype_text.h"
#include "pageart/watermark_text.h"
#include "pdev.h"
#include "printer_fixture.h"
#include "printer_stream.h"

namespace {

using dditest::BandCall;
using dditest::DeviceContext;
using outputtest::PrinterStream;

constexpr int kSheetWidth = 1280, kSheetHeight = 1848;
constexpr char16_t kText[] = u"DRAFT";

const outputtest::PlaneImage &Plane(const outputtest::SheetOut &sheet, int plane) {
    return sheet.bands.at(0).at(plane);
}
BYTE ValueAt(const outputtest::SheetOut &sheet, int plane, int x, int y) {
    const outputtest::PlaneImage &image = Plane(sheet, plane);
    return static_cast<BYTE>(image.data.at(static_cast<size_t>(y) * image.width + x));
}
// Red (255, 0, 0) at the port: the first plane white, the other two full.
bool RedAt(const outputtest::SheetOut &sheet, int x, int y) {
    return ValueAt(sheet, 0, x, y) == 0xFF && ValueAt(sheet, 1, x, y) == 0 &&
           ValueAt(sheet, 2, x, y) == 0;
}

// The box of the red pixels of a sheet: left, top, right, bottom (right and bottom past them).
std::array<int, 4> RedBox(const outputtest::SheetOut &sheet) {
    int left = kSheetWidth, top = kSheetHeight, right = 0, bottom = 0;
    for (int y = 0; y < kSheetHeight; ++y)
        for (int x = 0; x < kSheetWidth; ++x)
            if (RedAt(sheet, x, y)) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
            }
    return {left, top, right, bottom};
}

class WatermarkTest : public outputtest::PrinterTest {
  protected:
    void SetUp() override {
        Install(u"C:\\OUTPUT\\R42.PRN");
        ASSERT_TRUE(driver.Load());
        settings = dditest::DefaultSettings();
        settings.extra.Sharpness = 0;
        DRIVER_EXTRA &extra = settings.extra;
        extra.WtmFlag = 1;
        std::memcpy(extra.WtmText, kText, sizeof kText);
        extra.WtmSize = 24;
        extra.WtmOrient = 1;
        extra.WtmPosition = 1;
        extra.WtmLeft = extra.WtmUpper = 500;
        extra.WtmColorRGB = 0x0000FF;
        extra.WtmFont.lfEscapement = 0;
        std::memcpy(extra.WtmFont.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
    }

    PrinterStream Print(
        int pages, const dditest::PageDrawing &draw = [](const BandCall &) {}) {
        std::remove(root.Host("OUTPUT/R42.PRN").c_str());
        DeviceContext dc(driver, printer);
        EXPECT_TRUE(dc.Enable(&settings));
        EXPECT_TRUE(dc.StartDoc());
        for (int page = 0; page < pages; ++page)
            EXPECT_TRUE(dc.Page(draw));
        EXPECT_TRUE(dc.EndDoc());
        PrinterStream stream = outputtest::Parse(PortBytes());
        EXPECT_EQ(stream.error, "");
        for (const auto &sheet : stream.sheets)
            EXPECT_EQ(Plane(sheet, 0).width * 10000 + Plane(sheet, 0).lines,
                      kSheetWidth * 10000 + kSheetHeight);
        return stream;
    }

    dditest::DriverModule driver;
    DRIVER_DEVMODE settings = {};
};

// The text at 36 points and 45 degrees, centred on the sheet at 390 dpi, is FreeType's own
// rendering; the page's black box lies in front of it, and outside the text's box the sheet is
// the sheet printed without a watermark.
TEST_F(WatermarkTest, TheTextIsFreeTypesOwnAtItsPlaceBehindThePage) {
    settings.extra.WtmSize = 36;
    settings.extra.WtmFont.lfEscapement = 45;
    auto box = [this](const BandCall &band) {
        EXPECT_TRUE(dditest::FillRect(driver, band, {500, 700, 640, 1300}, 0));
    };
    const PrinterStream marked = Print(1, box);
    settings.extra.WtmFlag = 0;
    const PrinterStream plain = Print(1, box);
    ASSERT_EQ(marked.sheets.size(), 1u);
    ASSERT_EQ(plain.sheets.size(), 1u);

    const int cell = 36 * 390 / 72;
    const watermark::Offset offset = watermark::TowardsTheBottom(45, cell);
    const testsupport::TextImage reference = testsupport::RenderWithFreeType(
        "DejaVu Sans", cell, 45, kText, 640 + offset.dx, 924 + offset.dy);
    ASSERT_FALSE(reference.Empty());
    ASSERT_EQ(reference.cellHeight, cell);
    const auto &sheet = marked.sheets[0], &without = plain.sheets[0];
    auto behindTheBox = [](int x, int y) { return x >= 500 && x < 640 && y >= 700 && y < 1300; };
    const testsupport::TextMatch match =
        testsupport::MatchText(reference, kSheetWidth, kSheetHeight, [&](int x, int y) {
            return RedAt(sheet, x, y) || (behindTheBox(x, y) && reference.At(x, y));
        });
    EXPECT_GT(match.Agreement(), 0.97);
    EXPECT_NEAR(match.left, reference.left, 2);
    EXPECT_NEAR(match.top, reference.top, 2);
    long hidden = 0, changedOutside = 0;
    for (int y = 0; y < kSheetHeight; ++y)
        for (int x = 0; x < kSheetWidth; ++x) {
            const bool inBox = x >= reference.left - 2 &&
                               x < reference.left + reference.width + 2 && y >= reference.top - 2 &&
                               y < reference.top + reference.height + 2;
            bool same = true;
            for (int plane = 0; plane < 3; ++plane)
                same = same && ValueAt(sheet, plane, x, y) == ValueAt(without, plane, x, y);
            changedOutside += !inBox && !same;
            hidden += behindTheBox(x, y) && reference.At(x, y) && same;
        }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(hidden, 500) << "the box covers part of the text";
}

// On a grey page red becomes grey 76, the same in all three planes.
TEST_F(WatermarkTest, RedOnAGreyPageIsGrey76) {
    settings.extra.ColorAuto = 0;
    settings.dm.dmColor = DMCOLOR_MONOCHROME;
    const PrinterStream stream = Print(1);
    ASSERT_EQ(stream.sheets.size(), 1u);
    long text = 0;
    for (int plane = 0; plane < 3; ++plane)
        for (char value : Plane(stream.sheets[0], plane).data) {
            ASSERT_TRUE(value == '\xFF' || value == 76) << int(BYTE(value));
            text += value == 76;
        }
    EXPECT_GT(text, 3000);
}

// Which pages and sheets carry the watermark: every sheet, every page of a shared sheet (each
// its own, scaled with the page), the first sheet only, the first page of each sheet only.
// Probed as red pixels about the middle of the sheet, of its halves and of its quarters.
TEST_F(WatermarkTest, EachPositionMarksItsPagesAndSheets) {
    struct Probe {
        int left, top, right, bottom;
    };
    const Probe middle = {440, 824, 840, 1024}, upper = {440, 362, 840, 562},
                lower = {440, 1286, 840, 1486}, firstQuarter = {120, 362, 520, 562},
                lastQuarter = {760, 1286, 1160, 1486};
    struct Look {
        Probe probe;
        std::vector<bool> marked;  // sheet by sheet
    };
    struct Case {
        const char *what;
        SHORT layout, position;
        int pages;
        std::vector<Look> looks;
    };
    for (const Case &c : {
             Case{"one per sheet, every sheet", 1, 1, 2, {{middle, {true, true}}}},
             Case{"one per sheet, first sheet", 1, 3, 2, {{middle, {true, false}}}},
             Case{"one per sheet, first page", 1, 4, 2, {{middle, {true, false}}}},
             Case{"two per sheet, every sheet", 2, 1, 2, {{middle, {true}}, {upper, {false}}}},
             Case{"two per sheet, first sheet", 2, 3, 4, {{middle, {true, false}}}},
             Case{"two per sheet, every page", 2, 2, 2, {{upper, {true}}, {lower, {true}}}},
             Case{"two per sheet, first page of each sheet",
                  2,
                  4,
                  4,
                  {{upper, {true, true}}, {lower, {false, false}}}},
             Case{"four per sheet, every sheet",
                  3,
                  1,
                  2,
                  {{middle, {true}}, {firstQuarter, {false}}}},
             Case{"four per sheet, every page",
                  3,
                  2,
                  4,
                  {{firstQuarter, {true}}, {lastQuarter, {true}}, {middle, {false}}}},
             Case{"four per sheet, first page",
                  3,
                  4,
                  4,
                  {{firstQuarter, {true}}, {lastQuarter, {false}}}},
         }) {
        SCOPED_TRACE(c.what);
        settings.extra.PageLayout = c.layout == 1 ? 1 : ddi::kLayoutPagesPerSheet;
        settings.extra.Nup_Layout = c.layout;
        settings.extra.WtmPosition = c.position;
        const PrinterStream stream = Print(c.pages);
        for (const Look &look : c.looks) {
            ASSERT_EQ(stream.sheets.size(), look.marked.size());
            for (size_t sheet = 0; sheet < look.marked.size(); ++sheet) {
                long red = 0;
                for (int y = look.probe.top; y < look.probe.bottom; ++y)
                    for (int x = look.probe.left; x < look.probe.right; ++x)
                        red += RedAt(stream.sheets[sheet], x, y);
                EXPECT_EQ(red > 200, look.marked[sheet]) << "sheet " << sheet + 1 << ": " << red;
            }
        }
    }
}

// A sheet is composed in colour only when one of its pages is: the sheet's own red watermark
// shows red on the colour sheet and grey 76 on the grey one that follows a reset to grey.
TEST_F(WatermarkTest, TheSheetsWatermarkTakesTheSheetsColourMode) {
    settings.extra.PageLayout = ddi::kLayoutPagesPerSheet;
    settings.extra.Nup_Layout = 3;
    DeviceContext colour(driver, printer);
    ASSERT_TRUE(colour.Enable(&settings));
    ASSERT_TRUE(colour.StartDoc(u"Reset"));
    ASSERT_TRUE(colour.Page([](const BandCall &) {}));
    DRIVER_DEVMODE grey = settings;
    grey.dm.dmColor = DMCOLOR_MONOCHROME;
    DeviceContext next(driver, printer);
    ASSERT_TRUE(next.Enable(&grey));
    ASSERT_TRUE(driver.Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(colour.pdev(), next.pdev()));
    colour.HandDocumentTo(next);
    colour.Disable();
    ASSERT_TRUE(next.Page([](const BandCall &) {}));
    ASSERT_TRUE(next.Page([](const BandCall &) {}));
    ASSERT_TRUE(next.EndDoc());
    const PrinterStream stream = outputtest::Parse(PortBytes());
    ASSERT_EQ(stream.sheets.size(), 2u);
    long red = 0, grey76 = 0, redOnGrey = 0;
    for (int y = 824; y < 1024; ++y)
        for (int x = 440; x < 840; ++x) {
            red += RedAt(stream.sheets[0], x, y);
            grey76 += ValueAt(stream.sheets[1], 0, x, y) == 76 &&
                      ValueAt(stream.sheets[1], 1, x, y) == 76;
            redOnGrey += RedAt(stream.sheets[1], x, y);
        }
    EXPECT_GT(red, 200);
    EXPECT_GT(grey76, 200);
    EXPECT_EQ(redOnGrey, 0);
}

// Pages of two per sheet lie turned in their halves, and the watermark with them: a page's own
// (position 2) in its half, smaller by the page's scale; the sheet's (position 1) across the
// middle at its full size. Either text runs down the sheet.
TEST_F(WatermarkTest, TheWatermarkTurnsWithThePagesOfTwoPerSheet) {
    // 24 points at 390 dpi, and at the page's scale (the sheet's width into the half's height).
    const int fullCell = 24 * 390 / 72;
    const int scale =
        std::min(kSheetHeight / 2 * 10000 / kSheetWidth, kSheetWidth * 10000 / kSheetHeight);
    const int pageCell = 24 * scale / 10000 * 390 / 72;
    struct Case {
        SHORT position;
        int cell, middleTop, middleBottom;  // the lines its middle lies between
    };
    for (const Case &c : {Case{2, pageCell, 0, kSheetHeight / 2},
                          Case{1, fullCell, kSheetHeight / 2 - 10, kSheetHeight / 2 + 10}}) {
        SCOPED_TRACE(c.position);
        settings.extra.PageLayout = ddi::kLayoutPagesPerSheet;
        settings.extra.Nup_Layout = 2;
        settings.extra.WtmPosition = c.position;
        const PrinterStream stream = Print(1);
        ASSERT_EQ(stream.sheets.size(), 1u);
        const auto [left, top, right, bottom] = RedBox(stream.sheets[0]);
        ASSERT_LT(left, right);
        EXPECT_GT((top + bottom) / 2, c.middleTop);
        EXPECT_LT((top + bottom) / 2, c.middleBottom);
        EXPECT_GT(bottom - top, 2 * (right - left)) << "the text runs down the sheet";
        EXPECT_LE(right - left, c.cell);
        EXPECT_GT(right - left, c.cell / 2);
    }
}

// A landscape page lies turned on the sheet, its watermark placed on the page as the application
// sees it: centred on the page, the text along its width, so down the sheet.
TEST_F(WatermarkTest, ALandscapePagesWatermarkIsPlacedOnThePageAsItLies) {
    settings.dm.dmOrientation = DMORIENT_LANDSCAPE;
    settings.extra.WtmLeft = 250;
    const PrinterStream stream = Print(1);
    ASSERT_EQ(stream.sheets.size(), 1u);
    const auto [left, top, right, bottom] = RedBox(stream.sheets[0]);
    ASSERT_LT(left, right);
    EXPECT_GT(bottom - top, 2 * (right - left)) << "the text runs down the sheet";
    // A quarter of the page's width from its left edge, which the turn brings to the sheet's top.
    EXPECT_NEAR((top + bottom) / 2, kSheetHeight / 4, 10);
    EXPECT_NEAR((left + right) / 2, kSheetWidth / 2, 10);
}

}  // namespace
