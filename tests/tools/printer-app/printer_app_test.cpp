// The R-42 as an IPP Everywhere printer: what a client learns of it, and the bytes the printer
// receives when a phone-style client (ipptool, or IPP requests of our own) prints photos, PWG
// raster pages and PDF files; cancelling, the printer's status, restarts and shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "app_server.h"
#include "colorproc/printer_commands.h"
#include "documents.h"
#include "jobmonitor/status_block.h"
#include "platform/gdi.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/spool.h"
#include "print_options.h"
#include "printed_sheets.h"

namespace apptest {
namespace {

using testing::HasSubstr;

constexpr char kStandardPaper[] = "om_standard_83.4x120.4mm";
// 83.4 mm / 25.4 * 390 is 1280.6 and 120.4 mm gives 1848.7; both are cut down to whole pixels.
constexpr int kSheetWidth = 1280, kSheetLines = 1848;  // the standard sheet at 390 dpi

// Cells of colour that compress well in every format and show any shift or turn.
void Cells(int x, int y, BYTE rgb[3]) {
    // On the standard sheet a cell of 160 x 231 pixels gives 8 columns and 8 rows. Red climbs by
    // 40 a column up to 240, and the eighth column's 280 wraps to 24 in a BYTE; green climbs by 30
    // a row to 210, and blue alternates like a chessboard.
    rgb[0] = BYTE(40 * (x / 160));
    rgb[1] = BYTE(30 * (y / 231));
    rgb[2] = BYTE((x / 160 + y / 231) % 2 ? 220 : 60);
}

std::vector<std::string> Strings(ipp_attribute_t *attribute) {
    std::vector<std::string> values;
    // A null attribute counts as having no values, so an attribute absent from the response yields
    // an empty list and the caller's comparison fails.
    for (int i = 0; i < ippGetCount(attribute); ++i)
        values.push_back(ippGetString(attribute, i, nullptr));
    return values;
}

// The keyword goes into the job group of the request, so it applies to that job and leaves the
// printer's defaults as they are.
void AddKeyword(ipp_t *request, const char *name, const char *value) {
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, name, nullptr, value);
}

// The caller gives the full attribute name, with its "-default" ending. An ASSERT that fails here
// leaves only this function; the calling test carries on.
void SetPrinterDefault(const char *name, const char *value) {
    ipp_t *response = Server().Send(IPP_OP_SET_PRINTER_ATTRIBUTES, [&](ipp_t *request) {
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, name, nullptr, value);
    });
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(ippGetStatusCode(response), IPP_STATUS_OK) << cupsLastErrorString();
    ippDelete(response);
}

std::string PrinterDefault(const char *name) {
    ipp_t *response = Server().PrinterAttributes({name});
    const char *value = ippGetString(ippFindAttribute(response, name, IPP_TAG_KEYWORD), 0, nullptr);
    // The value points into the response, so it is copied before the response is deleted. A
    // missing attribute reads as an empty string.
    std::string text = value ? value : "";
    ippDelete(response);
    return text;
}

// The stream the driver makes of the picture drawn straight through a printer device context
// of the application's platform printer, with the description's defaults and `copies`.
std::string DriverStream(const Picture &picture, int copies) {
    // A static initialiser runs once, so later calls reuse the result and do not set the root
    // again.
    static const bool rooted = PlatformSetRoot(Server().PlatformRootFolder().c_str());
    EXPECT_TRUE(rooted);
    std::u16string name = u"KESTRON R-42";
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    r42print::JobSettings settings;
    std::string error;
    EXPECT_TRUE(settings.Load(printer, name, error)) << error;
    ClosePrinter(printer);
    // Copies are set after Load, which would otherwise replace them with the defaults.
    EXPECT_TRUE(settings.SetCopies(std::to_string(copies), error)) << error;
    std::string bytes;
    // The callback appends what the driver writes to the string behind the pointer. It is
    // installed before the device context exists, so the stream is caught from its first byte.
    PlatformSetThreadPort(
        [](void *into, const void *data, DWORD count) {
            static_cast<std::string *>(into)->append(static_cast<const char *>(data), count);
            return TRUE;
        },
        &bytes);
    HDC dc = CreateDCW(u"WINSPOOL", name.c_str(), nullptr, &settings.record().dm);
    EXPECT_NE(dc, nullptr);
    DOCINFOW document{sizeof(DOCINFOW), u"reference", nullptr, nullptr, 0};
    // A 24-bit DIB stores blue first, so red and blue change places. DIB rows must also fill a
    // multiple of 4 bytes, and none are padded here: the width has to be a multiple of 4, as 1280
    // is (3840 bytes a row).
    std::vector<BYTE> bgr(picture.rgb.size());
    for (size_t i = 0; i < bgr.size(); i += 3) {
        bgr[i] = picture.rgb[i + 2];
        bgr[i + 1] = picture.rgb[i + 1];
        bgr[i + 2] = picture.rgb[i];
    }
    BITMAPINFO info{};
    // The negative height marks the rows as top-down, as Picture keeps them; a positive one would
    // turn the image upside down.
    info.bmiHeader = {
        sizeof(BITMAPINFOHEADER), picture.width, -picture.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_GT(StartDocW(dc, &document), 0);
    EXPECT_GT(StartPage(dc), 0);
    // Source and target have the same size, so the picture is drawn pixel for pixel from the
    // sheet's top left corner.
    EXPECT_GT(StretchDIBits(dc, 0, 0, picture.width, picture.height, 0, 0, picture.width,
                            picture.height, bgr.data(), &info, DIB_RGB_COLORS, SRCCOPY),
              0);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // The port holds a pointer to a local string, so it is taken away before the function returns.
    PlatformSetThreadPort(nullptr, nullptr);
    return bytes;
}

int JobState(int job) {
    ipp_t *response = Server().Send(IPP_OP_GET_JOB_ATTRIBUTES, [&](ipp_t *request) {
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    });
    // A response without a job-state gives 0, which is below the IPP job states, so a caller that
    // waits for a state simply goes on polling.
    const int state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
    ippDelete(response);
    return state;
}

// Pages of a PDF, each a different colour.
std::vector<std::string> ManyPages(int count) {
    // Red flips between 0 and 1 from page to page, so neighbours differ, while green is 0 on pages
    // 0, 3, 6 and 0.5 on the others; the colours repeat after six pages. The rectangle of 236.4 x
    // 341.3 points is 83.4 x 120.4 mm, the whole standard paper.
    std::vector<std::string> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(std::to_string(i % 2) + " " + std::to_string(i % 3 ? 0.5 : 0) +
                        " 1 rg 0 0 236.4 341.3 re f");
    return pages;
}

// Waits until the job is being printed.
void AwaitProcessing(int job) {
    // States from processing upwards end the wait, so a job that has already finished does not
    // hold the test up. After 30 seconds the function returns without reporting a failure, and the
    // caller's own checks have to show it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (JobState(job) < IPP_JSTATE_PROCESSING && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// ---- What a client learns ----------------------------------------------------------------

TEST(PrinterAttributes, PapersResolutionsAndKindsComeFromTheDescription) {
    // The test file installed with CUPS checks the response by its own rules, and ipptool exits
    // with 0 only when they hold; the checks after it look at this printer's values.
    const ProgramRun run = Server().RunIpptool(
        {"-t", Server().PrinterUri(), "/usr/share/cups/ipptool/get-printer-attributes.test"});
    EXPECT_EQ(run.exitCode, 0) << run.out;

    ipp_t *response = Server().PrinterAttributes(
        {"media-supported", "media-col-database", "printer-resolution-supported",
         "media-type-supported", "printer-kind", "print-color-mode-supported",
         "print-quality-supported", "orientation-requested-default", "copies-supported"});
    ASSERT_NE(response, nullptr);
    // ElementsAre compares the order too, so a change in the order of the papers fails here,
    // whereas the colour modes below may come in any order.
    EXPECT_THAT(
        Strings(ippFindAttribute(response, "media-supported", IPP_TAG_ZERO)),
        testing::ElementsAre(kStandardPaper, "om_small_75.5x105mm", "om_photo-l_89x127mm",
                             "oe_photo_3.5x5in", "custom_min_50x70mm", "custom_max_89x127mm"));
    EXPECT_THAT(Strings(ippFindAttribute(response, "media-type-supported", IPP_TAG_ZERO)),
                testing::ElementsAre("glossy-photo-paper", "satin-photo-paper", "matte-photo-paper",
                                     "sticker-paper", "postcard-paper", "thin-card",
                                     "card-stock-cassette-only"));
    EXPECT_THAT(Strings(ippFindAttribute(response, "printer-kind", IPP_TAG_ZERO)),
                testing::Contains("photo"));
    EXPECT_THAT(Strings(ippFindAttribute(response, "print-color-mode-supported", IPP_TAG_ZERO)),
                testing::UnorderedElementsAre("auto", "color", "monochrome"));
    EXPECT_EQ(
        ippGetInteger(ippFindAttribute(response, "orientation-requested-default", IPP_TAG_ENUM), 0),
        IPP_ORIENT_PORTRAIT);
    // ippGetRange returns the lower bound and writes the upper one through the pointer. Only the
    // lower bound, 1, is checked.
    int upper = 0;
    EXPECT_EQ(ippGetRange(ippFindAttribute(response, "copies-supported", IPP_TAG_ZERO), 0, &upper),
              1);

    ipp_attribute_t *resolutions =
        ippFindAttribute(response, "printer-resolution-supported", IPP_TAG_RESOLUTION);
    std::vector<int> dpi;
    for (int i = 0; i < ippGetCount(resolutions); ++i) {
        int y = 0;
        ipp_res_t units;
        // The call returns the horizontal resolution; the vertical one and the units are fetched
        // because the call wants somewhere to put them, and are not compared.
        dpi.push_back(ippGetResolution(resolutions, i, &y, &units));
    }
    EXPECT_THAT(dpi, testing::ElementsAre(390, 385, 310, 203));

    // The papers printed edge to edge have borderless entries; every paper has one with the
    // widest margins of the papers that are not.
    std::set<std::string> borderless, bordered;
    ipp_attribute_t *database =
        ippFindAttribute(response, "media-col-database", IPP_TAG_BEGIN_COLLECTION);
    ASSERT_NE(database, nullptr);
    for (int i = 0; i < ippGetCount(database); ++i) {
        // The collection belongs to the response and is freed with it, so it must be neither
        // deleted here nor used after the ippDelete below.
        ipp_t *media = ippGetCollection(database, i);
        // IPP gives margins in hundredths of a millimetre. A margin that an entry lacks reads as 0
        // and so counts towards borderless.
        const auto margin = [&](const char *name) {
            return ippGetInteger(ippFindAttribute(media, name, IPP_TAG_INTEGER), 0);
        };
        const char *size =
            ippGetString(ippFindAttribute(media, "media-size-name", IPP_TAG_ZERO), 0, nullptr);
        // Entries without a size name, such as a range of custom sizes, are gathered under one
        // label.
        const std::string label = size ? size : "custom";
        // Borderless needs all four margins to be 0. Otherwise an entry counts as bordered only
        // with a left margin of 2.25 mm and a top one of 2.51 mm; entries with other margins go
        // into neither set. A paper may appear in both, and repeated entries collapse in the sets.
        if (!margin("media-left-margin") && !margin("media-right-margin") &&
            !margin("media-top-margin") && !margin("media-bottom-margin"))
            borderless.insert(label);
        else if (margin("media-left-margin") == 225 && margin("media-top-margin") == 251)
            bordered.insert(label);
    }
    // These checks ask only that the named papers are present; further papers in either set do not
    // fail the test.
    EXPECT_TRUE(borderless.count(kStandardPaper) && borderless.count("om_small_75.5x105mm") &&
                borderless.count("custom"));
    EXPECT_TRUE(bordered.count("om_photo-l_89x127mm") && bordered.count("oe_photo_3.5x5in"));
    ippDelete(response);
}

TEST(PrinterAttributes, TheR42sOwnOptionsAreVendorAttributesByName) {
    struct Expected {
        const char *name;
        std::vector<std::string> keywords;  // empty: an integer range
        int minimum, maximum;
        std::string byDefault;
    };
    const Expected cases[] = {
        {"overcoat", {"off", "on"}, 0, 0, "on"},
        {"sharpness", {}, -5, 5, "0"},
        {"brightness", {}, -5, 5, "0"},
        {"saturation", {}, 0, 10, "0"},
        {"color-balance-red", {}, -5, 5, "0"},
        {"page-order",
         {"front-to-back", "back-to-front", "odd-pages-only", "even-pages-only"},
         0,
         0,
         "front-to-back"},
        {"print-area", {"not-edged", "edged"}, 0, 0, "not-edged"},
        {"images-per-sheet",
         {"1-image-per-sheet", "2-images-per-sheet", "4-images-per-sheet", "9-images-per-sheet",
          "16-images-per-sheet"},
         0,
         0,
         "1-image-per-sheet"},
    };
    for (const Expected &expected : cases) {
        SCOPED_TRACE(expected.name);
        const std::string supported = std::string(expected.name) + "-supported";
        const std::string byDefault = std::string(expected.name) + "-default";
        // Both attributes are asked for in one request, so the supported values and the default
        // come from the same response. The two strings must stay alive during the call, since only
        // their character pointers are passed.
        ipp_t *response = Server().PrinterAttributes({supported.c_str(), byDefault.c_str()});
        ipp_attribute_t *values = ippFindAttribute(response, supported.c_str(), IPP_TAG_ZERO);
        ipp_attribute_t *preset = ippFindAttribute(response, byDefault.c_str(), IPP_TAG_ZERO);
        ASSERT_NE(values, nullptr);
        ASSERT_NE(preset, nullptr);
        // An option without keywords is a number: its supported attribute is a range and its
        // default an integer, turned into text to compare with the table. Sharpness, for example,
        // must give -5, 5 and "0". Keyword lists are compared in order.
        if (expected.keywords.empty()) {
            int upper = 0;
            EXPECT_EQ(ippGetRange(values, 0, &upper), expected.minimum);
            EXPECT_EQ(upper, expected.maximum);
            EXPECT_EQ(std::to_string(ippGetInteger(preset, 0)), expected.byDefault);
        } else {
            EXPECT_EQ(Strings(values), expected.keywords);
            EXPECT_EQ(ippGetString(preset, 0, nullptr), expected.byDefault);
        }
        ippDelete(response);
    }
}

// ---- Printing ------------------------------------------------------------------------------

TEST(Printing, APhoneStyleClientPrintsAJpegAndAPngWithIpptool) {
    const Picture photo(600, 900, Cells);
    const std::string jpeg = WriteTestFile("photo.jpg", Jpeg(photo));
    const std::string png = WriteTestFile("photo.png", Png(photo));
    // The port's output accumulates over the jobs, so its size before and after a job marks that
    // job's part of it.
    const size_t before = Server().PortBytes().size();
    // This ipptool test waits for the job to end, so the size read after it is the end of the
    // JPEG's bytes. The PNG's test below does not wait, which is why WaitUntilIdle comes before
    // the port is read again.
    ProgramRun run = Server().RunIpptool({"-t", "-f", jpeg, Server().PrinterUri(),
                                          "/usr/share/cups/ipptool/print-job-and-wait.test"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const size_t afterJpeg = Server().PortBytes().size();
    run = Server().RunIpptool(
        {"-t", "-f", png, Server().PrinterUri(), "/usr/share/cups/ipptool/print-job.test"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    Server().WaitUntilIdle();
    const std::string port = Server().PortBytes();
    ASSERT_GT(afterJpeg, before);
    for (const std::string &job :
         {port.substr(before, afterJpeg - before), port.substr(afterJpeg)}) {
        // Cutting the output at the recorded sizes gives each job as a stream of its own, which
        // the checker must find whole by itself.
        const PrintedSheets printed = ReadSheets(job);
        EXPECT_TRUE(printed.complete) << testing::PrintToString(printed.violations);
        ASSERT_EQ(printed.sheets.size(), 1u);
        // The photo is 600 x 900 pixels, yet the sheet has the paper's full size: the set-up
        // follows the paper, not the picture.
        EXPECT_EQ(printed.sheets[0].width, kSheetWidth);
        EXPECT_EQ(printed.sheets[0].lines, kSheetLines);
        EXPECT_EQ(printed.sheets[0].copies, 1);
        EXPECT_EQ(printed.sheets[0].overcoat, printercommands::kOvercoatOn)
            << "the description's default";
    }
}

TEST(Printing, VendorOptionsAndCopiesOfAPhotoReachTheSheets) {
    const std::string png = WriteTestFile("copies.png", Png(Picture(300, 450, Cells)));
    const std::string bytes = Server().PrintAndCollect(png, "image/png", [](ipp_t *request) {
        ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", 2);
        AddKeyword(request, "overcoat", "off");
    });
    const PrintedSheets printed = ReadSheets(bytes);
    EXPECT_TRUE(printed.complete) << testing::PrintToString(printed.violations);
    // PAPPL repeats an image for its copies; the printer must not copy each again.
    int photos = 0;
    // Summing the copies accepts two sheets of one copy or one sheet of two. If the photo were
    // repeated and each repeat also copied, the sum would be 4.
    for (const emulator::SheetSetup &sheet : printed.sheets) {
        photos += sheet.copies;
        EXPECT_EQ(sheet.overcoat, printercommands::kOvercoatOff);
    }
    EXPECT_EQ(photos, 2);

    ipp_t *refused = Server().Send(
        IPP_OP_PRINT_JOB, [](ipp_t *request) { AddKeyword(request, "overcoat", "sometimes"); },
        png);
    // Both outcomes of the bad keyword are accepted. Without a job the id reads as 0 and nothing
    // is left to wait for; with one, the job must end as aborted.
    const int job = ippGetInteger(ippFindAttribute(refused, "job-id", IPP_TAG_INTEGER), 0);
    ippDelete(refused);
    if (job) {  // PAPPL may take the job; the driver then refuses to print it
        EXPECT_EQ(Server().WaitForJob(job), IPP_JSTATE_ABORTED);
    }
}

// Red and blue would leave very different amounts on the three planes if they were printed in
// colour, so equal planes show that the conversion to grey took place.
TEST(Printing, AMonochromeJobOfAColourPhotoPrintsInGrey) {
    const std::string png =
        WriteTestFile("grey.png", Png(Picture(300, 450, [](int x, int, BYTE rgb[3]) {
                          rgb[0] = x < 150 ? 230 : 20;  // red, then blue
                          rgb[1] = 30;
                          rgb[2] = x < 150 ? 20 : 230;
                      })));
    const PrintedSheets printed =
        ReadSheets(Server().PrintAndCollect(png, "image/png", [](ipp_t *request) {
            AddKeyword(request, "print-color-mode", "monochrome");
        }));
    EXPECT_TRUE(printed.complete) << testing::PrintToString(printed.violations);
    ASSERT_EQ(printed.planes.sheets.size(), 1u);
    const outputtest::SheetOut &sheet = printed.planes.sheets[0];
    // The boxes 0.1 to 0.4 and 0.6 to 0.9 each lie inside one colour, clear of the edge at 0.5 and
    // of the sheet's borders.
    for (double left : {0.1, 0.6}) {
        SCOPED_TRACE(left);
        const double first = PlaneMean(sheet, 1, left, left + 0.3);
        // A tolerance of 2 in 255 leaves room for small differences between the planes. Unprinted
        // paper reads as 255, so the limit of 250 below rules out a sheet that agrees only because
        // it is blank.
        EXPECT_NEAR(PlaneMean(sheet, 2, left, left + 0.3), first, 2) << "the three passes agree";
        EXPECT_NEAR(PlaneMean(sheet, 3, left, left + 0.3), first, 2);
        EXPECT_LT(first, 250) << "the photo is there";
    }
}

TEST(Printing, APwgRasterPageIsExactlyTheStreamTheDriverMakes) {
    // The page has exactly the sheet's size in pixels, so nothing needs scaling and the two
    // streams can be compared byte for byte.
    const Picture page(kSheetWidth, kSheetLines, Cells);
    const std::string pwg = WriteTestFile("page.pwg", PwgRaster(page, kStandardPaper, 390, 1));
    const std::string bytes = Server().PrintAndCollect(pwg, "image/pwg-raster", [](ipp_t *request) {
        ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", 3);
    });
    const PrintedSheets printed = ReadSheets(bytes);
    EXPECT_TRUE(printed.complete) << testing::PrintToString(printed.violations);
    ASSERT_EQ(printed.sheets.size(), 1u) << "a raster page is not repeated for its copies";
    EXPECT_EQ(printed.sheets[0].copies, 3) << "the printer makes the copies";
    // The reference is drawn with the same 3 copies, since the count is part of the stream.
    // Comparing inside EXPECT_TRUE keeps a failure from printing both binary streams.
    EXPECT_TRUE(bytes == DriverStream(page, 3))
        << "the application's stream differs from the driver's";
}

// 118.2 points is half of 236.4, so the edge of the blue falls in the middle of the sheet. The
// boxes 0.05 to 0.45 and 0.55 to 0.95 keep clear of it and of the sheet's sides.
TEST(Printing, EachPageOfAPdfIsASheet) {
    // A red page, then a page blue on its left half only, both the size of the standard paper.
    const std::string pdf = WriteTestFile(
        "two.pdf",
        Pdf(236.4, 341.3, {"1 0 0 rg 0 0 236.4 341.3 re f", "0 0 1 rg 0 0 118.2 341.3 re f"}));
    const std::string bytes = Server().PrintAndCollect(pdf, "application/pdf");
    const PrintedSheets printed = ReadSheets(bytes);
    EXPECT_TRUE(printed.complete) << testing::PrintToString(printed.violations);
    ASSERT_EQ(printed.planes.sheets.size(), 2u);
    const outputtest::SheetOut &red = printed.planes.sheets[0], &half = printed.planes.sheets[1];
    // A plane left unprinted reads as 255, so the white half must be near 255 on the three planes
    // alike, while the red page need only match itself from left to right.
    for (int plane = 1; plane <= 3; ++plane) {
        SCOPED_TRACE(plane);
        EXPECT_NEAR(PlaneMean(red, plane, 0.05, 0.45), PlaneMean(red, plane, 0.55, 0.95), 2)
            << "the first page is one colour";
        EXPECT_NEAR(PlaneMean(half, plane, 0.55, 0.95), 255, 3)
            << "the second page's right half is white";
    }
    // Low values mean more printing: blue needs much of plane 1, and red must put clearly
    // different amounts on planes 1 and 3. These two checks would catch a page that came out grey
    // or empty.
    EXPECT_LT(PlaneMean(half, 1, 0.05, 0.45), 128) << "its left half is blue";
    EXPECT_GT(std::abs(PlaneMean(red, 1, 0.05, 0.45) - PlaneMean(red, 3, 0.05, 0.45)), 100)
        << "the first page is not grey";
}

TEST(Printing, ACancelledJobLeavesNoPartialSheet) {
    // A PDF job is printed after it is received (PAPPL prints raster as it streams in).
    const std::string pdf = WriteTestFile("many.pdf", Pdf(236.4, 341.3, ManyPages(20)));
    // Output of earlier tests is already on the port, so only the bytes after this mark belong to
    // the job.
    const size_t before = Server().PortBytes().size();
    const int job = Server().Print(pdf, "application/pdf");
    ASSERT_NE(job, 0);
    // Cancel once the first sheet has reached the printer.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Growth of the port's output shows that printing has begun. Cancelling earlier could end the
    // job before it sent anything, and the test would then prove nothing about sheets already
    // begun. The 30 second limit keeps a job that prints nothing from hanging the loop.
    while (Server().PortBytes().size() == before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ipp_t *response = Server().Send(IPP_OP_CANCEL_JOB, [&](ipp_t *request) {
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    });
    EXPECT_EQ(ippGetStatusCode(response), IPP_STATUS_OK) << cupsLastErrorString();
    ippDelete(response);
    EXPECT_EQ(Server().WaitForJob(job), IPP_JSTATE_CANCELED);
    // The port is read only after the job is cancelled and the printer idle, so the bytes being
    // checked are no longer growing.
    Server().WaitUntilIdle();
    const PrintedSheets printed = ReadSheets(Server().PortBytes().substr(before));
    // Twenty pages leave time for the cancel to arrive. A full count of 20 would mean the job had
    // run to its end and the cancel was never put to the test.
    EXPECT_LT(printed.sheets.size(), 20u) << "the job was cancelled while it printed";
    EXPECT_EQ(printed.sheetsEnded, static_cast<int>(printed.sheets.size()))
        << "every sheet begun was sent whole";
    EXPECT_TRUE(printed.complete) << "the job ends after its last whole sheet: "
                                  << testing::PrintToString(printed.violations);
}

// ---- Status, restart and shutdown ------------------------------------------------------------

TEST(PrinterStatus, ARibbonErrorOfThePortComponentIsAPrinterStateReason) {
    // This process takes the application's platform root before it creates the named mapping and
    // mutex, through which the application is to see the block.
    static const bool rooted = PlatformSetRoot(Server().PlatformRootFolder().c_str());
    ASSERT_TRUE(rooted);
    // The port component's status block, as r42emu --monitor keeps it.
    const std::u16string name = u"R42TestStatus", mutexName = STATUS_MUTEX_PREFIX + name;
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(STATUS_BLOCK), name.c_str());
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    ASSERT_NE(mapping, nullptr);
    ASSERT_NE(mutex, nullptr);
    // A length of 0 maps the block to its end.
    auto *block = static_cast<STATUS_BLOCK *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(block, nullptr);
    // Writing under the mutex keeps a reader that takes it too from seeing a half-made change. The
    // loop polls up to 40 times, 100 ms apart, about 4 seconds and so several of the application's
    // reads. The expected reason only ends the wait early; the last list read is returned whatever
    // it holds, and the caller's matcher decides.
    const auto reasonsAfter = [&](WORD error, const char *expected) {
        WaitForSingleObject(mutex, 1000);
        block->ErrorCode = error;
        ReleaseMutex(mutex);
        // The application reads the block once a second.
        std::vector<std::string> reasons;
        for (int tries = 0; tries < 40; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ipp_t *response = Server().PrinterAttributes({"printer-state-reasons"});
            reasons = Strings(ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD));
            ippDelete(response);
            if (std::find(reasons.begin(), reasons.end(), expected) != reasons.end())
                break;
        }
        return reasons;
    };
    // The error code belongs in the high byte of the word, hence the shift by 8.
    EXPECT_THAT(reasonsAfter(STATUS_ERROR_RIBBON_OUT << 8, "marker-supply-empty"),
                testing::Contains("marker-supply-empty"));
    EXPECT_THAT(reasonsAfter(STATUS_ERROR_PAPER_OUT << 8, "media-empty"),
                testing::Contains("media-empty"));
    // ElementsAre demands "none" alone, so this also shows that the earlier reasons went away once
    // the error was cleared.
    EXPECT_THAT(reasonsAfter(0, "none"), testing::ElementsAre("none"));
    ipp_t *response = Server().PrinterAttributes({"printer-supply-description"});
    EXPECT_THAT(Strings(ippFindAttribute(response, "printer-supply-description", IPP_TAG_ZERO)),
                testing::ElementsAre("Ink Ribbon"));
    ippDelete(response);
    UnmapViewOfFile(block);
    CloseHandle(mutex);
    CloseHandle(mapping);
}

TEST(Lifecycle, ThePrinterAndItsDefaultsSurviveARestart) {
    // The description's default is "on", so reading "off" after the restart can only come from the
    // stored setting.
    SetPrinterDefault("overcoat-default", "off");
    Server().Restart();
    EXPECT_EQ(PrinterDefault("overcoat-default"), "off");
    const std::string png = WriteTestFile("restart.png", Png(Picture(300, 450, Cells)));
    const PrintedSheets printed = ReadSheets(Server().PrintAndCollect(png, "image/png"));
    ASSERT_EQ(printed.sheets.size(), 1u) << "the printer is back";
    EXPECT_EQ(printed.sheets[0].overcoat, printercommands::kOvercoatOff)
        << "the stored default applies to a job";
    // The other tests in this program expect the description's default, so it is put back.
    SetPrinterDefault("overcoat-default", "on");
}

TEST(Lifecycle, AShutdownWithAJobInProgressEndsCleanly) {
    const std::string pdf = WriteTestFile("shutdown.pdf", Pdf(236.4, 341.3, ManyPages(4)));
    const size_t before = Server().PortBytes().size();
    const int job = Server().Print(pdf, "application/pdf");
    ASSERT_NE(job, 0);
    // Stopping before the job is being processed would test only a waiting job, so the test lets
    // it start first.
    AwaitProcessing(job);
    // Stop returns the program's exit status, where 0 means that it ended normally.
    EXPECT_EQ(Server().Stop(), 0) << "the program ended by itself, with success";
    // Read after the program has ended, so no more bytes can follow. The sheets begun and ended
    // must match in number, however many of the four pages were printed.
    const PrintedSheets printed = ReadSheets(Server().PortBytes().substr(before));
    EXPECT_EQ(printed.sheetsEnded, static_cast<int>(printed.sheets.size()));
    EXPECT_EQ(printed.planes.error, "");
    // Tests that run after this one need a running server again.
    Server().Launch();
}

TEST(IppEverywhere, OnlyTheKnownFailuresRemain) {
    const std::string photo = WriteTestFile("everywhere.jpg", Jpeg(Picture(600, 900, Cells)));
    // printer-up-time must be above 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The exit code is not checked, because the known failures make ipptool report failure; the
    // lines it prints are examined instead.
    const ProgramRun run = Server().RunIpptool(
        {"-t", "-f", photo, Server().PrinterUri(), "/usr/share/cups/ipptool/ipp-everywhere.test"});
    std::vector<std::string> failed;
    std::istringstream lines(run.out);
    // Keeps the lines marked as failed, without their indentation, so that a mismatch prints a
    // readable list.
    for (std::string line; std::getline(lines, line);)
        if (line.find("[FAIL]") != std::string::npos)
            failed.push_back(line.substr(line.find_first_not_of(' ')));
    // What PAPPL 1.3.1 answers itself: while its TLS certificate is being made it lists one
    // printer-uri-supported against two uri-security-supported values (two tests, depending on
    // timing); identify-actions (the R-42 cannot make itself known) and overrides-supported
    // (PAPPL takes no page overrides) always fail, and the suite stops there.
    const auto known = testing::AnyOf(HasSubstr("4.2.5: Get-Printer-Attributes Operation"),
                                      HasSubstr("5100.12 section 6.2 - Required Printer"),
                                      HasSubstr("5100.14 section 5.1/5.2"));
    // Each also holds for an empty list, so the next check insists that the failure which is known
    // to occur is there. Together they notice both a new failure and an output without the
    // expected one, as when the suite stops early.
    EXPECT_THAT(failed, testing::Each(known)) << run.out;
    EXPECT_THAT(failed, testing::Contains(HasSubstr("5100.14 section 5.1/5.2"))) << run.out;
    EXPECT_THAT(run.out, HasSubstr("EXPECTED: identify-actions-supported"));
    EXPECT_THAT(run.out, HasSubstr("EXPECTED: overrides-supported"));
}

}  // namespace
}  // namespace apptest
