// Two and four pages per sheet, printed through the driver as GDI drives it and checked on the
// sheets' planes at the printer's port: which page lands in which half or quarter, turned or not,
// centred in its place, at the sheet's depth, and sheets finished early by a reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver_host.h"
#include "pdev.h"
#include "printer_fixture.h"
#include "printer_stream.h"

namespace {

using dditest::BandCall;
using dditest::DeviceContext;
using outputtest::PrinterStream;

constexpr ULONG kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0;
// The standard sheet: its printable area in pixels, and its halves and quarters.
constexpr int kSheetWidth = 1280, kSheetHeight = 1848;
constexpr int kHalfHeight = kSheetHeight / 2, kQuarterWidth = kSheetWidth / 2;

// What a sheet shows at a pixel: one bit per plane that carries ink there. A red page inks the
// second and third planes (mask 6), green the first and third (5), blue the first two (3), black
// all three (7); white none.
int InkAt(const outputtest::SheetOut &sheet, int x, int y) {
    int mask = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const outputtest::PlaneImage &image = sheet.bands.at(0).at(plane);
        if (image.data.at(static_cast<size_t>(y) * image.width + x) != '\xFF')
            mask |= 1 << plane;
    }
    return mask;
}
constexpr int kRedInk = 6, kGreenInk = 5, kBlueInk = 3, kBlackInk = 7, kWhite = 0;

class PagesPerSheetTest : public outputtest::PrinterTest {
  protected:
    void SetUp() override {
        Install(u"C:\\OUTPUT\\R42.PRN");
        ASSERT_TRUE(driver.Load());
        settings = dditest::DefaultSettings();
        settings.extra.ColorAuto = 0;
        settings.extra.SkipBlankPage = 0;
        settings.dm.dmColor = DMCOLOR_COLOR;
    }

    void PerSheet(SHORT layout, SHORT order = 1) {
        settings.extra.PageLayout = ddi::kLayoutPagesPerSheet;
        settings.extra.Nup_Layout = layout;
        settings.extra.Nup_Order = order;
    }

    // The whole page in one colour.
    dditest::PageDrawing Fill(ULONG colour) {
        return [this, colour](const BandCall &band) {
            EXPECT_TRUE(dditest::FillRect(driver, band, {0, 0, 30000, 30000}, colour));
        };
    }

    PrinterStream Print(const std::vector<dditest::PageDrawing> &pages) {
        DeviceContext dc(driver, printer);
        EXPECT_TRUE(dc.Enable(&settings));
        EXPECT_TRUE(dc.StartDoc());
        for (const auto &page : pages)
            EXPECT_TRUE(dc.Page(page));
        EXPECT_TRUE(dc.EndDoc());
        return Parsed();
    }

    PrinterStream Parsed() {
        PrinterStream stream = outputtest::Parse(PortBytes());
        EXPECT_EQ(stream.error, "");
        for (const auto &sheet : stream.sheets) {
            EXPECT_EQ(sheet.bands.size(), 1u) << "a sheet is sent whole";
            if (!sheet.bands.empty()) {
                EXPECT_EQ(sheet.bands[0].size(), 3u);
                for (const auto &image : sheet.bands[0])
                    EXPECT_EQ(image.width * 10000 + image.lines,
                              kSheetWidth * 10000 + kSheetHeight);
            }
        }
        return stream;
    }

    dditest::DriverModule driver;
    DRIVER_DEVMODE settings = {};
};

// Two pages per sheet with three pages: the third goes alone onto a last sheet, in the upper
// half. Each page is turned into its half: the 886 x 1279 portrait page lies there as 1279 x 886,
// centred (19 white lines above and below), its top-left corner at the half's top right.
TEST_F(PagesPerSheetTest, TwoPerSheetTurnsEachPageIntoItsHalf) {
    PerSheet(2);
    auto marked = [this](ULONG colour) {
        return [this, colour](const BandCall &band) {
            EXPECT_TRUE(dditest::FillRect(driver, band, {0, 0, 30000, 30000}, colour));
            EXPECT_TRUE(dditest::FillRect(driver, band, {0, 0, 100, 50}, kBlack));
        };
    };
    PrinterStream stream = Print({marked(kRed), marked(kGreen), marked(kBlue)});
    ASSERT_EQ(stream.sheets.size(), 2u);
    const auto &first = stream.sheets[0], &last = stream.sheets[1];
    constexpr int kTop = (kHalfHeight - 886) / 2;
    static_assert(kTop == 19);
    struct Probe {
        const char *what;
        int x, y, sheet1, sheet2;
    };
    for (const Probe &p : {
             Probe{"above the upper page", 640, kTop - 1, kWhite, kWhite},
             Probe{"upper page, first line", 640, kTop, kRedInk, kBlueInk},
             Probe{"upper page, last line", 640, kTop + 885, kRedInk, kBlueInk},
             Probe{"below the upper page", 640, kTop + 886, kWhite, kWhite},
             Probe{"upper page, far left", 0, 400, kRedInk, kBlueInk},
             Probe{"upper page's corner mark, turned", 1240, kTop + 80, kBlackInk, kBlackInk},
             Probe{"not at the left", 40, kTop + 80, kRedInk, kBlueInk},
             Probe{"lower page", 640, kHalfHeight + kTop, kGreenInk, kWhite},
             Probe{"lower page, last line", 640, kHalfHeight + kTop + 885, kGreenInk, kWhite},
             Probe{"below the lower page", 640, kHalfHeight + kTop + 886, kWhite, kWhite},
         }) {
        EXPECT_EQ(InkAt(first, p.x, p.y), p.sheet1) << p.what;
        EXPECT_EQ(InkAt(last, p.x, p.y), p.sheet2) << p.what;
    }
}

// Four pages per sheet: a sheet with one colour page among grey ones is composed in colour (in
// grey its red page would print grey); the next sheet, with none, prints grey. (Whether that
// sheet was composed at 8 or 24 bits, the printer receives the same bytes.)
TEST_F(PagesPerSheetTest, ASheetIsComposedInColourOnlyWhenOneOfItsPagesIs) {
    PerSheet(3);
    settings.extra.ColorAuto = 1;
    PrinterStream stream =
        Print({Fill(kRed), Fill(kBlack), Fill(kBlack), Fill(kBlack), Fill(kBlack), Fill(kBlack)});
    ASSERT_EQ(stream.sheets.size(), 2u);
    const int x0 = kQuarterWidth / 2, x1 = kQuarterWidth + x0;
    const int y0 = kHalfHeight / 2, y1 = kHalfHeight + y0;
    EXPECT_EQ(InkAt(stream.sheets[0], x0, y0), kRedInk) << "the colour page keeps its colour";
    for (auto [x, y] : {std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}})
        EXPECT_EQ(InkAt(stream.sheets[0], x, y), kBlackInk);
    EXPECT_EQ(InkAt(stream.sheets[1], x0, y0), kBlackInk);
    EXPECT_EQ(InkAt(stream.sheets[1], x1, y0), kBlackInk);
    EXPECT_EQ(InkAt(stream.sheets[1], x0, y1), kWhite) << "a place without a page stays white";
    // The grey sheet's planes carry the same image; the colour sheet's differ where red is.
    const auto &grey = stream.sheets[1].bands[0];
    EXPECT_EQ(grey[0].data, grey[1].data);
    EXPECT_EQ(grey[1].data, grey[2].data);
}

// A page smaller than its quarter (a square or a narrow paper, scaled to fit) is centred in it.
TEST_F(PagesPerSheetTest, APageSmallerThanItsQuarterIsCentredInIt) {
    struct Case {
        const char *what;
        SHORT widthMm, heightMm;
        int left, top, right, bottom;  // the page's box in the first quarter
    };
    for (const Case &c : {Case{"square", 834, 834, 0, 142, 640, 782},
                          Case{"narrow", 400, 1204, 166, 0, 473, 924}}) {
        SCOPED_TRACE(c.what);
        std::remove(root.Host("OUTPUT/R42.PRN").c_str());
        PerSheet(3);
        settings.dm.dmPaperSize = PAPER_USER_DEFINED;
        settings.dm.dmPaperWidth = c.widthMm;
        settings.dm.dmPaperLength = c.heightMm;
        PrinterStream stream = Print({Fill(kRed)});
        ASSERT_EQ(stream.sheets.size(), 1u);
        const auto &sheet = stream.sheets[0];
        const int midX = (c.left + c.right) / 2, midY = (c.top + c.bottom) / 2;
        EXPECT_EQ(InkAt(sheet, midX, c.top), kRedInk);
        EXPECT_EQ(InkAt(sheet, midX, c.bottom - 1), kRedInk);
        EXPECT_EQ(InkAt(sheet, c.left, midY), kRedInk);
        EXPECT_EQ(InkAt(sheet, c.right - 1, midY), kRedInk);
        if (c.top > 0) {
            EXPECT_EQ(InkAt(sheet, midX, c.top - 1), kWhite);
        }
        if (c.bottom < kHalfHeight) {
            EXPECT_EQ(InkAt(sheet, midX, c.bottom), kWhite);
        }
        if (c.left > 0) {
            EXPECT_EQ(InkAt(sheet, c.left - 1, midY), kWhite);
        }
        if (c.right < kQuarterWidth) {
            EXPECT_EQ(InkAt(sheet, c.right, midY), kWhite);
        }
        EXPECT_EQ(InkAt(sheet, kQuarterWidth + midX, midY), kWhite) << "the next quarter";
    }
}

// The places of the pages on the sheet for each page order, as a reader sees the sheet.
TEST_F(PagesPerSheetTest, EachOrderPutsThePagesInItsPlaces) {
    const ULONG colours[] = {kRed, kGreen, kBlue, kBlack};
    const int inks[] = {kRedInk, kGreenInk, kBlueInk, kBlackInk};
    struct Case {
        const char *what;
        SHORT layout, order, orientation;
        std::vector<int> places;  // page by page: half (0 upper) or quarter (0 upper left, ...)
    };
    for (const Case &c : {
             Case{"two, in order", 2, 1, DMORIENT_PORTRAIT, {0, 1}},
             Case{"two, reversed", 2, 2, DMORIENT_PORTRAIT, {1, 0}},
             Case{"two, an order of four is taken as the first", 2, 3, DMORIENT_PORTRAIT, {0, 1}},
             Case{"two, landscape", 2, 1, DMORIENT_LANDSCAPE, {0, 1}},
             Case{"four, order 1", 3, 1, DMORIENT_PORTRAIT, {0, 1, 2, 3}},
             Case{"four, order 2", 3, 2, DMORIENT_PORTRAIT, {1, 0, 3, 2}},
             Case{"four, order 3", 3, 3, DMORIENT_PORTRAIT, {0, 2, 1, 3}},
             Case{"four, order 4", 3, 4, DMORIENT_PORTRAIT, {1, 3, 0, 2}},
             Case{"four, landscape, order 1", 3, 1, DMORIENT_LANDSCAPE, {1, 3, 0, 2}},
         }) {
        SCOPED_TRACE(c.what);
        std::remove(root.Host("OUTPUT/R42.PRN").c_str());
        settings = dditest::DefaultSettings();
        settings.extra.ColorAuto = 0;
        settings.extra.SkipBlankPage = 0;
        settings.dm.dmColor = DMCOLOR_COLOR;
        settings.dm.dmOrientation = c.orientation;
        PerSheet(c.layout, c.order);
        std::vector<dditest::PageDrawing> pages;
        for (size_t page = 0; page < c.places.size(); ++page)
            pages.push_back(Fill(colours[page]));
        PrinterStream stream = Print(pages);
        ASSERT_EQ(stream.sheets.size(), 1u);
        for (size_t page = 0; page < c.places.size(); ++page) {
            const int place = c.places[page];
            const int x =
                c.layout == 2 ? kSheetWidth / 2 : kQuarterWidth / 2 + (place % 2) * kQuarterWidth;
            const int y = kHalfHeight / 2 + (c.layout == 2 ? place : place / 2) * kHalfHeight;
            EXPECT_EQ(InkAt(stream.sheets[0], x, y), inks[page]) << "page " << page + 1;
        }
    }
}

// Settings changed inside a job through a reset. Settings the sheet cannot share finish it: its
// pages go out on it and the next page opens a new sheet; a new layout counts its places anew.
TEST_F(PagesPerSheetTest, AResetFinishesThePartlyFilledSheet) {
    auto reset = driver.Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    struct Case {
        const char *what;
        SHORT layout;
        SHORT nextLayout;
        SHORT nextColour;
        int sheets;
        // Ink at the middle of the upper half or quarter 0 and of the lower one (sheet by sheet).
        std::vector<std::pair<int, int>> inks;
    };
    for (const Case &c : {
             Case{"four, then one per sheet",
                  3,
                  1,
                  DMCOLOR_COLOR,
                  2,
                  {{kRedInk, kWhite}, {kGreenInk, kGreenInk}}},
             Case{"two, then in grey",
                  2,
                  2,
                  DMCOLOR_MONOCHROME,
                  2,
                  {{kRedInk, kWhite}, {kBlackInk, kBlackInk}}},
             Case{"two, then four per sheet",
                  2,
                  3,
                  DMCOLOR_COLOR,
                  2,
                  {{kRedInk, kWhite}, {kGreenInk, kGreenInk}}},
         }) {
        SCOPED_TRACE(c.what);
        std::remove(root.Host("OUTPUT/R42.PRN").c_str());
        settings = dditest::DefaultSettings();
        settings.extra.ColorAuto = 0;
        settings.extra.SkipBlankPage = 0;
        settings.dm.dmColor = DMCOLOR_COLOR;
        PerSheet(c.layout);
        DeviceContext first(driver, printer);
        ASSERT_TRUE(first.Enable(&settings));
        ASSERT_TRUE(first.StartDoc(u"Reset"));
        ASSERT_TRUE(first.Page(Fill(kRed)));
        DRIVER_DEVMODE changed = settings;
        changed.extra.Nup_Layout = c.nextLayout;
        changed.dm.dmColor = c.nextColour;
        DeviceContext second(driver, printer);
        ASSERT_TRUE(second.Enable(&changed));
        ASSERT_TRUE(reset(first.pdev(), second.pdev()));
        first.HandDocumentTo(second);
        first.Disable();
        const ULONG next = c.nextColour == DMCOLOR_MONOCHROME ? kBlack : kGreen;
        // Two pages: a full sheet of two, or the first two places of four (upper left and
        // right), or two sheets of one; the upper and lower halves are probed on the left.
        ASSERT_TRUE(second.Page(Fill(next)));
        if (c.nextLayout != 1) {
            ASSERT_TRUE(second.Page(Fill(next)));
        }
        ASSERT_TRUE(second.EndDoc());
        PrinterStream stream = Parsed();
        EXPECT_EQ(stream.jobStarts, 1);
        ASSERT_EQ(stream.sheets.size(), static_cast<size_t>(c.sheets));
        for (int sheet = 0; sheet < c.sheets; ++sheet) {
            const SHORT layout = sheet == 0 ? c.layout : c.nextLayout;
            const int x = layout == 3 ? kQuarterWidth / 2 : kSheetWidth / 2;
            const int y = kHalfHeight / 2;
            const int secondX = layout == 3 ? kQuarterWidth + x : x;
            const int secondY = layout == 3 ? y : kHalfHeight + y;
            EXPECT_EQ(InkAt(stream.sheets[sheet], x, y), c.inks[sheet].first) << sheet;
            EXPECT_EQ(InkAt(stream.sheets[sheet], secondX, secondY), c.inks[sheet].second) << sheet;
        }
    }
}

}  // namespace
