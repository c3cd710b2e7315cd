// Whole jobs through the GDI host on the installed R-42: CreateDCW with a settings record,
// pages drawn with GDI calls, EndDoc; checked on the sheets that reach the printer's port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/host.h"
#include "platform/spool.h"
#include "print_fixture.h"

namespace {

using printtest::PlaneMean;

constexpr char16_t kPrinter[] = u"KESTRON R-42";

class PrintJobTest : public printtest::InstalledPrinter {
  protected:
    void SetUp() override {
        InstalledPrinter::SetUp();
        LoadDefaults(table_, settings_);
    }
    void TearDown() override { FreeOptionTable(&table_); }

    void Set(const char *option, LONG value) {
        ASSERT_TRUE(StoreOptionSetting(table_, &settings_, option, value)) << option;
    }
    HDC Open() { return CreateDCW(u"WINSPOOL", kPrinter, nullptr, &settings_.dm); }

    OPTION_TABLE *table_ = nullptr;
    DRIVER_DEVMODE settings_{};
};

DOCINFOW Document() {
    return DOCINFOW{sizeof(DOCINFOW), u"job", nullptr, nullptr, 0};
}

// A two-pixel photo, red on the left and blue on the right, stretched over the whole page.
bool DrawRedBluePhoto(HDC dc) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const BYTE bits[8] = {0, 0, 255, 255, 0, 0, 0, 0};  // blue, green, red per pixel
    return StretchDIBits(dc, 0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), 0, 0, 2,
                         1, bits, &info, DIB_RGB_COLORS, SRCCOPY) > 0;
}

// A black box whose width tells the page apart, on a white page.
bool DrawMark(HDC dc, int page) {
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    return PatBlt(dc, 10, 10, 40 * page, 40, PATCOPY);
}

// Prints pages drawn by `draw(dc, page)`; each page must print.
template <class Draw>
void PrintPages(HDC dc, int pages, Draw draw) {
    DOCINFOW document = Document();
    ASSERT_GT(StartDocW(dc, &document), 0);
    for (int page = 1; page <= pages; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_TRUE(draw(dc, page));
        ASSERT_GT(EndPage(dc), 0) << "page " << page;
    }
    ASSERT_GT(EndDoc(dc), 0);
}

int PlaneImages(const outputtest::SheetOut &sheet) {
    int count = 0;
    for (const auto &band : sheet.bands)
        count += static_cast<int>(band.size());
    return count;
}

// The sheet set-up announces the images each sheet carries (byte 10).
int AnnouncedImages(const outputtest::SheetOut &sheet) {
    return static_cast<unsigned char>(sheet.setup[10]);
}

TEST_F(PrintJobTest, APhotoPageReachesThePortAsOneSheetInEachPrintAreaAndSeparation) {
    struct Case {
        LONG range, separate;
    } cases[] = {{2, 1}, {1, 1}, {1, 2}, {1, 3}, {2, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE("Range " + std::to_string(c.range) + " Separate " +
                     std::to_string(c.separate));
        Set("Range", c.range);
        Set("Separate", c.separate);
        HDC dc = Open();
        ASSERT_NE(dc, nullptr);
        PrintPages(dc, 1, [](HDC d, int) { return DrawRedBluePhoto(d); });
        DeleteDC(dc);
        const outputtest::PrinterStream port = Port();
        EXPECT_EQ(port.jobStarts, 1);
        ASSERT_EQ(port.sheets.size(), 1u);
        const outputtest::SheetOut &sheet = port.sheets[0];
        // What the sheet set-up announces is what the sheet carries: three planes an image.
        EXPECT_EQ(PlaneImages(sheet), 3 * AnnouncedImages(sheet));
        ASSERT_FALSE(sheet.bands.empty());
        ASSERT_GE(sheet.bands[0].size(), 3u);
        if (c.separate != 1)
            continue;  // several smaller images a sheet
        const auto &red = sheet.bands[0][0], &blue = sheet.bands[0][2];
        EXPECT_GT(PlaneMean(red, 0.05, 0.1, 0.3, 0.9), PlaneMean(red, 0.7, 0.1, 0.95, 0.9) + 100);
        EXPECT_GT(PlaneMean(blue, 0.7, 0.1, 0.95, 0.9), PlaneMean(blue, 0.05, 0.1, 0.3, 0.9) + 100);
    }
}

// A page's band is whitened only where the page does not paint over it, so a page drawn after
// a black one prints the bytes it prints as a job's only page, and white where it draws nothing:
// a photo fitted, mirrored, clipped to a box (what it covers shrinks) and to an ellipse (it
// covers no rectangle), a copy read partly beyond its bitmap (only the part within is drawn),
// and text, which covers nothing.
TEST_F(PrintJobTest, ABandIsWhiteWhereItsPageDrawsNothingWhateverThePageBeforeLeftInIt) {
    using Draw = bool (*)(HDC);
    static BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    static const BYTE bits[16] = {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0};
    // The middle half of the page, mirrored when `mirror` is set.
    static auto photo = [](HDC dc, bool mirror) {
        const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        SetStretchBltMode(dc, COLORONCOLOR);
        return StretchDIBits(dc, mirror ? 3 * w / 4 : w / 4, h / 4, mirror ? -w / 2 : w / 2, h / 2,
                             0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY) > 0;
    };
    const struct Case {
        const char *name;
        Draw draw;
    } cases[] = {
        {"fitted", [](HDC dc) { return photo(dc, false); }},
        {"mirrored", [](HDC dc) { return photo(dc, true); }},
        {"clipped to a box",
         [](HDC dc) {
             const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
             return IntersectClipRect(dc, w / 3, h / 3, w, h) != ERROR && photo(dc, false);
         }},
        {"clipped to an ellipse",
         [](HDC dc) {
             const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
             HRGN ellipse = CreateEllipticRgn(w / 4, h / 4, 3 * w / 4, 3 * h / 4);
             const bool clipped = SelectClipRgn(dc, ellipse) != ERROR;
             DeleteObject(ellipse);
             return clipped && photo(dc, false);
         }},
        {"read beyond its bitmap",
         [](HDC dc) {
             const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
             return SetDIBitsToDevice(dc, w / 4, h / 4, 400, 400, 0, 0, 0, 2, bits, &info,
                                      DIB_RGB_COLORS) > 0 &&
                    photo(dc, false);
         }},
        {"text", [](HDC dc) { return TextOutW(dc, 100, 100, u"Kestron", 7) != FALSE; }},
    };
    auto blackPage = [](HDC dc) {
        return PatBlt(dc, 0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES),
                      BLACKNESS) != FALSE;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HDC dc = Open();
        ASSERT_NE(dc, nullptr);
        PrintPages(dc, 1, [&](HDC d, int) { return c.draw(d); });
        DeleteDC(dc);
        const outputtest::PrinterStream alone = Port();
        dc = Open();
        ASSERT_NE(dc, nullptr);
        PrintPages(dc, 2, [&](HDC d, int page) { return page == 1 ? blackPage(d) : c.draw(d); });
        DeleteDC(dc);
        const outputtest::PrinterStream afterBlack = Port();
        ASSERT_EQ(alone.sheets.size(), 1u);
        ASSERT_EQ(afterBlack.sheets.size(), 2u);
        const auto &planes = afterBlack.sheets[1].bands.at(0),
                   &reference = alone.sheets[0].bands.at(0);
        ASSERT_EQ(planes.size(), 3u);
        ASSERT_EQ(reference.size(), 3u);
        for (size_t plane = 0; plane < 3; ++plane) {
            EXPECT_TRUE(planes[plane].data == reference[plane].data) << "plane " << plane;
            // The page's bottom-right corner is never drawn on.
            EXPECT_EQ(PlaneMean(planes[plane], 0.8, 0.8, 1.0, 1.0), 255.0) << "plane " << plane;
        }
    }
}

TEST_F(PrintJobTest, ABlankPageIsDroppedWhenBlankPagesAreSkipped) {
    Set("SkipBlankPage", 1);
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    PrintPages(dc, 3, [](HDC d, int page) { return page == 2 ? true : DrawMark(d, page); });
    DeleteDC(dc);
    EXPECT_EQ(Port().sheets.size(), 2u);
}

TEST_F(PrintJobTest, AutomaticColourPrintsABlackAndWhitePageInGreyAndTheNextInColour) {
    Set("Color", 256);
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    PrintPages(dc, 2,
               [](HDC d, int page) { return page == 1 ? DrawMark(d, 1) : DrawRedBluePhoto(d); });
    DeleteDC(dc);
    const outputtest::PrinterStream port = Port();
    ASSERT_EQ(port.sheets.size(), 2u);
    const auto &grey = port.sheets[0].bands.at(0), &colour = port.sheets[1].bands.at(0);
    ASSERT_GE(grey.size(), 3u);
    ASSERT_GE(colour.size(), 3u);
    // A page rendered at 8 bits separates into three equal planes; a colour page does not.
    EXPECT_TRUE(grey[0].data == grey[1].data && grey[1].data == grey[2].data);
    EXPECT_FALSE(colour[0].data == colour[2].data);
}

TEST_F(PrintJobTest, OddEvenAndReversePageOrders) {
    auto print = [&](LONG order) {
        Set("PageOrder", order);
        HDC dc = Open();
        EXPECT_NE(dc, nullptr);
        if (dc) {
            PrintPages(dc, 3, DrawMark);
            DeleteDC(dc);
        }
        std::vector<std::string> sheets;
        for (const outputtest::SheetOut &sheet : Port().sheets)
            sheets.push_back(sheet.bands.empty() ? "" : sheet.bands[0][0].data);
        return sheets;
    };
    const std::vector<std::string> inOrder = print(1);
    ASSERT_EQ(inOrder.size(), 3u);
    EXPECT_NE(inOrder[0], inOrder[1]);
    EXPECT_EQ(print(2), (std::vector<std::string>{inOrder[2], inOrder[1], inOrder[0]}));
    EXPECT_EQ(print(3), (std::vector<std::string>{inOrder[0], inOrder[2]}));
    EXPECT_EQ(print(4), (std::vector<std::string>{inOrder[1]}));
}

TEST_F(PrintJobTest, ATwoByTwoPosterGivesFourSheetsAndASecondPageNoMore) {
    Set("PageLayout", 6);
    Set("PosterLayout", 1);
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    PrintPages(dc, 2, [](HDC d, int) { return DrawRedBluePhoto(d); });
    DeleteDC(dc);
    EXPECT_EQ(Port().sheets.size(), 4u);
}

TEST_F(PrintJobTest, ResetDcInsideADocumentKeepsOneJob) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW document = Document();
    ASSERT_GT(StartDocW(dc, &document), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_TRUE(DrawMark(dc, 1));
    ASSERT_GT(EndPage(dc), 0);
    Set("Orientation", 2);
    ASSERT_EQ(ResetDCW(dc, &settings_.dm), dc);
    EXPECT_GT(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)) << "now landscape";
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_TRUE(DrawMark(dc, 2));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const outputtest::PrinterStream port = Port();
    EXPECT_EQ(port.jobStarts, 1);
    EXPECT_EQ(port.sheets.size(), 2u);
}

// Pages per sheet changed by ResetDCW inside a document: the four-up sheet holding one page is
// finished as it is, and the two-up pages that follow start a sheet of their own in its first
// place.
TEST_F(PrintJobTest, ResetDcToAnotherPagesPerSheetFinishesTheSheetAndStartsAnew) {
    Set("Color", 2);
    Set("Nup_Layout", 3);
    Set("PageLayout", 4);
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    auto fill = [](HDC d, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        HGDIOBJ previous = SelectObject(d, brush);
        const bool drawn =
            PatBlt(d, 0, 0, GetDeviceCaps(d, HORZRES), GetDeviceCaps(d, VERTRES), PATCOPY);
        SelectObject(d, previous);
        DeleteObject(brush);
        return drawn;
    };
    DOCINFOW document = Document();
    ASSERT_GT(StartDocW(dc, &document), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_TRUE(fill(dc, 0x0000FF));
    ASSERT_GT(EndPage(dc), 0);
    Set("Nup_Layout", 2);
    ASSERT_EQ(ResetDCW(dc, &settings_.dm), dc);
    for (COLORREF colour : {COLORREF{0x00FF00}, COLORREF{0xFF0000}}) {
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_TRUE(fill(dc, colour));
        ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const outputtest::PrinterStream port = Port();
    EXPECT_EQ(port.jobStarts, 1);
    ASSERT_EQ(port.sheets.size(), 2u);
    // The planes print cyan, magenta and yellow: red leaves the first plane white and inks the
    // other two, green the first and third, blue the first two.
    auto inked = [](const outputtest::SheetOut &sheet, double left, double top, double right,
                    double bottom) {
        std::string planes;
        for (const auto &plane : sheet.bands.at(0))
            planes += PlaneMean(plane, left, top, right, bottom) < 128 ? 'x' : '.';
        return planes;
    };
    const auto &fourUp = port.sheets[0], &twoUp = port.sheets[1];
    EXPECT_EQ(inked(fourUp, 0.1, 0.1, 0.4, 0.4), ".xx") << "the red page in the first quarter";
    EXPECT_EQ(inked(fourUp, 0.6, 0.1, 0.9, 0.4), "...") << "no page in the second";
    EXPECT_EQ(inked(fourUp, 0.1, 0.6, 0.9, 0.9), "...") << "nor in the lower half";
    EXPECT_EQ(inked(twoUp, 0.1, 0.1, 0.9, 0.4), "x.x") << "the green page in the upper half";
    EXPECT_EQ(inked(twoUp, 0.1, 0.6, 0.9, 0.9), "xx.") << "the blue page in the lower half";
}

TEST_F(PrintJobTest, CopyCountEscapesAreLimited) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    struct Case {
        SHORT asked;
        DWORD stored;
    } cases[] = {{0, 1}, {1500, 999}, {7, 7}};
    for (const Case &c : cases) {
        DWORD stored = 0;
        EXPECT_EQ(ExtEscape(dc, SETCOPYCOUNT, sizeof c.asked, reinterpret_cast<LPCSTR>(&c.asked),
                            sizeof stored, reinterpret_cast<LPSTR>(&stored)),
                  1);
        EXPECT_EQ(stored, c.stored) << c.asked;
    }
    const SHORT escape = SETCOPYCOUNT;
    EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), 0,
                        nullptr),
              999);
    DeleteDC(dc);
}

BOOL StopNow(HDC, INT) {
    return FALSE;
}

TEST_F(PrintJobTest, ACancelledSpooledJobLeavesNoSpoolFileAndSendsNothing) {
    Set("PageOrder", 2);  // spooled, to be sent last page first at the end
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW document = Document();
    ASSERT_GT(StartDocW(dc, &document), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_TRUE(DrawMark(dc, 1));
    ASSERT_GT(EndPage(dc), 0);
    SetAbortProc(dc, StopNow);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_TRUE(DrawMark(dc, 2));
    EXPECT_EQ(EndPage(dc), SP_APPABORT);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DeleteDC(dc);
    EXPECT_TRUE(Port().sheets.empty());
    WCHAR temp[260] = {};
    ASSERT_GT(GetTempPathW(260, temp), 0u);
    std::string host;
    ASSERT_TRUE(platform::MapPath(temp, host));
    for (const auto &entry : std::filesystem::directory_iterator(host))
        EXPECT_EQ(entry.path().filename().string().rfind("spl", 0), std::string::npos)
            << entry.path();
}

}  // namespace
