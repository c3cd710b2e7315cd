// r42print as a person runs it on a fresh root: photos of each format, their EXIF orientation,
// fit and fill, options by keyword and alias, settings records, the option listing, and the
// refusals of input it cannot print, which start no job at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "jpeg_encoder.h"
#include "png_encoder.h"
#include "print_fixture.h"

namespace {

using printtest::PlaneMean;
using testing::HasSubstr;

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// A picture of w x h pixels: the left half `left`, the right half `right` (red, green, blue).
struct Picture {
    int width, height;
    std::vector<BYTE> rgb;
    Picture(int w, int h, const BYTE left[3], const BYTE right[3]) : width(w), height(h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb.push_back(x < w / 2 ? left[c] : right[c]);
    }
};

constexpr BYTE kRed[3] = {255, 0, 0}, kBlue[3] = {0, 0, 255};

// A JPEG of the picture, with an EXIF orientation when one is given.
std::string Jpeg(const Picture &picture, int orientation = 0) {
    std::vector<BYTE> exif;
    if (orientation)
        exif = testsupport::ExifOrientation(orientation);
    const std::vector<BYTE> jpeg =
        testsupport::EncodeJpeg(picture.rgb.data(), picture.width, picture.height, 95, exif);
    return std::string(jpeg.begin(), jpeg.end());
}

std::string Png(const Picture &picture) {
    return testsupport::EncodePng(picture.rgb.data(), picture.width, picture.height);
}

// A bottom-up 24-bit BMP file.
std::string Bmp(const Picture &picture) {
    const int stride = (picture.width * 3 + 3) / 4 * 4;
    std::string pixels;
    for (int y = picture.height - 1; y >= 0; --y) {
        std::string row(stride, '\0');
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = char(picture.rgb[(y * picture.width + x) * 3 + 2 - c]);
        pixels += row;
    }
    BITMAPFILEHEADER file{0x4D42, DWORD(54 + pixels.size()), 0, 0, 54};
    BITMAPINFOHEADER info{40, picture.width, picture.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    return std::string(reinterpret_cast<char *>(&file), sizeof file) +
           std::string(reinterpret_cast<char *>(&info), sizeof info) + pixels;
}

class R42PrintTest : public printtest::InstalledPrinter {
  protected:
    ProgramRun Print(const std::string &arguments) {
        const std::string out = root.Host("run.out"), err = root.Host("run.err");
        const std::string command = "'" + testsupport::OutputDir() + "/r42print' --root '" +
                                    root.hostPath() + "' " + arguments + " >'" + out + "' 2>'" +
                                    err + "'";
        const int status = std::system(command.c_str());
        ProgramRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = Read(out);
        run.err = Read(err);
        return run;
    }
    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A host file outside the root's drive folders, as a person's photo is.
    std::string File(const std::string &name, const std::string &bytes) {
        return "'" + root.WriteFile("photos/" + name, bytes) + "'";
    }
    // The first plane of the only sheet; fails the test when the port holds anything else.
    outputtest::PlaneImage FirstPlane(int plane = 0) {
        const outputtest::PrinterStream port = Port();
        EXPECT_EQ(port.sheets.size(), 1u);
        if (port.sheets.empty() || port.sheets[0].bands.empty() ||
            port.sheets[0].bands[0].size() < 3)
            return {};
        return port.sheets[0].bands[0][plane];
    }
    bool PortExists() const { return std::ifstream(root.Host("OUTPUT/R42.PRN")).good(); }
};

TEST_F(R42PrintTest, PrintsPhotosOfEachFormatAsOneSheet) {
    const Picture picture(40, 60, kRed, kBlue);  // portrait: no turn on the portrait paper
    for (const auto &[name, bytes] :
         {std::pair{"a.png", Png(picture)}, std::pair{"a.jpg", Jpeg(picture)},
          std::pair{"a.bmp", Bmp(picture)}}) {
        SCOPED_TRACE(name);
        const ProgramRun run = Print(File(name, bytes));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.err, HasSubstr("page 1/1: rendering band 1/"));
        EXPECT_THAT(run.err,
                    HasSubstr("page 1/1: sent " + std::to_string(PortBytes().size()) + " bytes"));
        const outputtest::PlaneImage red = FirstPlane(0);
        // Red on the left, blue on the right, as the photo shows them.
        EXPECT_GT(PlaneMean(red, 0.1, 0.3, 0.4, 0.7), PlaneMean(red, 0.6, 0.3, 0.9, 0.7) + 100);
    }
}

TEST_F(R42PrintTest, HonoursExifOrientationAndTurnsPhotosToThePaper) {
    // A landscape photo, red left: turned clockwise onto the portrait paper, red is on top.
    const Picture landscape(60, 40, kRed, kBlue);
    ASSERT_EQ(Print(File("plain.jpg", Jpeg(landscape))).exitCode, 0);
    outputtest::PlaneImage red = FirstPlane(0);
    EXPECT_GT(PlaneMean(red, 0.2, 0.1, 0.8, 0.4), PlaneMean(red, 0.2, 0.6, 0.8, 0.9) + 100);
    // EXIF 8 shows it turned counter-clockwise, a portrait with the red half at the bottom,
    // which fits the paper as it is.
    ASSERT_EQ(Print(File("turned.jpg", Jpeg(landscape, 8))).exitCode, 0);
    red = FirstPlane(0);
    EXPECT_GT(PlaneMean(red, 0.2, 0.6, 0.8, 0.9), PlaneMean(red, 0.2, 0.1, 0.8, 0.4) + 100);
}

TEST_F(R42PrintTest, FitLeavesPaperAroundASquarePhotoAndFillCoversIt) {
    const Picture square(50, 50, kBlue, kBlue);
    ASSERT_EQ(Print(File("square.png", Png(square))).exitCode, 0);
    const double fittedTop = PlaneMean(FirstPlane(0), 0.3, 0.0, 0.7, 0.05);
    ASSERT_EQ(Print("-o fill " + File("square.png", Png(square))).exitCode, 0);
    const double filledTop = PlaneMean(FirstPlane(0), 0.3, 0.0, 0.7, 0.05);
    EXPECT_GT(fittedTop, filledTop + 100) << "white paper above a fitted photo, blue when filled";
}

TEST_F(R42PrintTest, TextPagesClipToRegionsAndHatchOverATransparentBackground) {
    // The whole printable area black but for a hole, then but for what lies outside an ellipse.
    const std::string black = "R42PAGE 1\nbrush black\n";
    ASSERT_EQ(Print(File("hole.r42", black + "exclude 25 40 80 115\nfill 0 0 300 300\n" +
                                         "pen 0.5 red\ndashes 2 1 0.5 1\nline 0 5 100 5\n"))
                  .exitCode,
              0);
    const outputtest::PlaneImage hole = FirstPlane(0);
    EXPECT_GT(PlaneMean(hole, 0.4, 0.4, 0.6, 0.6), PlaneMean(hole, 0.0, 0.1, 0.15, 0.2) + 150);
    ASSERT_EQ(
        Print(File("oval.r42", black + "clipellipse 10 10 90 130\nfill 0 0 300 300\n")).exitCode,
        0);
    const outputtest::PlaneImage oval = FirstPlane(0);
    // Inside the ellipse's box near its corner (14 to 18 mm at 300 dots per inch) is outside it.
    const double x0 = 14 * 300 / 25.4 / oval.width, x1 = 18 * 300 / 25.4 / oval.width;
    const double y0 = 14 * 300 / 25.4 / oval.lines, y1 = 18 * 300 / 25.4 / oval.lines;
    EXPECT_GT(PlaneMean(oval, x0, y0, x1, y1), PlaneMean(oval, 0.4, 0.4, 0.6, 0.6) + 150);
    // White horizontal hatch lines on black: the background between them stays black unless
    // the page asks for an opaque one.
    double mean[2];
    for (int opaque = 0; opaque < 2; ++opaque) {
        const std::string page = black + "fill 0 0 300 300\n" +
                                 (opaque ? "background white\n" : "") +
                                 "brush hatch horizontal white\nfill 0 0 300 300\n";
        ASSERT_EQ(Print(File("hatch.r42", page)).exitCode, 0);
        mean[opaque] = PlaneMean(FirstPlane(0), 0.2, 0.2, 0.8, 0.8);
    }
    EXPECT_GT(mean[1], mean[0] + 150) << "transparent " << mean[0] << ", opaque " << mean[1];
}

TEST_F(R42PrintTest, OptionsByKeywordAliasAndSettingsRecord) {
    // Odd pages of three test sheets: two sheets.
    ASSERT_EQ(Print("-o page-set=odd --test-page --test-page --test-page").exitCode, 0);
    EXPECT_EQ(Port().sheets.size(), 2u);
    // The same by the description's keyword and label, spelt loosely.
    ASSERT_EQ(Print("-o page_order=even_pages_only --test-page --test-page --test-page").exitCode,
              0);
    EXPECT_EQ(Port().sheets.size(), 1u);
    // A settings record another program wrote, with odd pages in it.
    OPTION_TABLE *table = nullptr;
    DRIVER_DEVMODE record{};
    LoadDefaults(table, record);
    FreeOptionTable(&table);
    record.extra.PageOrder = 3;
    const std::string path =
        File("settings.bin", std::string(reinterpret_cast<char *>(&record), sizeof record));
    const ProgramRun run = Print("--settings " + path + " --test-page --test-page --test-page");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Port().sheets.size(), 2u);
}

TEST_F(R42PrintTest, ListsOptionsLikeLpoptions) {
    const ProgramRun run = Print("--list-options -o landscape");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Orientation/Orientation: Portrait *Landscape\n"));
    EXPECT_THAT(run.out, HasSubstr("Paper_Size/Paper Size: *Standard_83_x_120_mm"));
    EXPECT_THAT(run.out, HasSubstr("Copies/Copies: *1 (1 to 50)\n"));
    EXPECT_FALSE(PortExists()) << "listing prints nothing";
}

// The watermark by the description's keywords and by the names of the record's own fields: a
// text of the description's list switches it on, its colour list gives the colour, and any
// text, colour and face can be given too.
TEST_F(R42PrintTest, SetsTheWatermarkByKeywordAndByItsOwnNames) {
    ProgramRun run = Print("--list-options -o WtnText=proof -o WtmColor=Red -o WtmPosition=2");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("WtnText/WtnText: CONFIDENTIAL DRAFT SAMPLE *PROOF COPY\n"));
    EXPECT_THAT(run.out, HasSubstr("watermark/Watermark Text: *PROOF ("));
    EXPECT_THAT(run.out, HasSubstr("watermark-color/Watermark Colour: *255,0,0 ("));
    EXPECT_THAT(run.out, HasSubstr("WtmPosition/WtmPosition: On_Every_Sheet *On_Every_Page"));
    run = Print(
        "--list-options -o watermark=Épreuve -o watermark-color=0,128,255 "
        "-o 'watermark-font=DejaVu Serif'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("watermark/Watermark Text: *Épreuve ("));
    EXPECT_THAT(run.out, HasSubstr("watermark-color/Watermark Colour: *0,128,255 ("));
    EXPECT_THAT(run.out, HasSubstr("watermark-font/Watermark Font: *DejaVu Serif ("));
    run = Print("--list-options -o WtnText=DRAFT -o watermark=");
    EXPECT_THAT(run.out, HasSubstr("watermark/Watermark Text: *(none) ("));
    for (const char *refused :
         {"-o watermark-color=256,0,0", "-o watermark-color=red",
          "-o watermark=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "-o watermark-font="}) {
        run = Print(std::string("--list-options ") + refused);
        EXPECT_NE(run.exitCode, 0) << refused;
        EXPECT_THAT(run.err, HasSubstr("watermark")) << refused;
    }
}

// Four white pages on one sheet, each with its own red watermark.
TEST_F(R42PrintTest, PrintsAWatermarkOnEachPageOfAFourUpSheet) {
    const BYTE white[3] = {255, 255, 255};
    const std::string page = File("white.png", Png(Picture(40, 60, white, white)));
    const ProgramRun run = Print(
        "-o number-up=4 -o watermark=DRAFT -o WtmColor=Red "
        "-o WtmPosition=2 -o WtmAngle=0 " +
        page + " " + page + " " + page + " " + page);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const outputtest::PlaneImage red = FirstPlane(0), green = FirstPlane(1);
    for (auto [left, top] : {std::pair{0.0, 0.0}, {0.5, 0.0}, {0.0, 0.5}, {0.5, 0.5}}) {
        // The text about the middle of each quarter: red leaves the first plane white and
        // inks the second.
        EXPECT_GT(PlaneMean(red, left + 0.15, top + 0.2, left + 0.35, top + 0.3), 250);
        EXPECT_LT(PlaneMean(green, left + 0.15, top + 0.2, left + 0.35, top + 0.3), 230)
            << left << " " << top;
        EXPECT_GT(PlaneMean(green, left + 0.02, top + 0.02, left + 0.1, top + 0.1), 254)
            << "white about the quarter's corner";
    }
}

TEST_F(R42PrintTest, RefusesWhatItCannotPrintAndStartsNoJob) {
    const Picture picture(40, 60, kRed, kBlue);
    const std::string jpeg = Jpeg(picture), png = Png(picture);
    root.WriteFile("photos/folder/x", "");
    struct Case {
        std::string arguments, message;
    } cases[] = {
        {File("cut.jpg", jpeg.substr(0, jpeg.size() / 2)), "JPEG file"},
        {File("cut.png", png.substr(0, png.size() - 20)), "PNG file"},
        {File("bad.png", png.substr(0, 33) + std::string(40, 'x')), "PNG"},
        {File("bad.jpg", jpeg.substr(0, 2) + std::string(100, '\x55')), "JPEG"},
        {File("notes.txt", "hello\n"), "no PNG, JPEG or BMP picture"},
        {File("page.r42", "R42PAGE 1\nrect 1 2 3\n"), "page.r42:2: rect has 3 arguments"},
        {File("odd.r42", "R42PAGE 1\ndashes 1 2 3\n"), "odd.r42:2: dashes takes at least 1"},
        {File("none.r42", "R42PAGE 1\ndashes 0 0\n"), "none.r42:2: dashes of no length"},
        {File("many.r42",
              "R42PAGE 1\ndashes" + std::string(9, ' ') + "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"),
         "many.r42:2: dashes takes at most 8 pairs"},
        {"'" + root.Host("photos/folder") + "'", "is a directory"},
        {"'" + root.Host("photos/none.jpg") + "'", "No such file"},
        {"-o Flavour=Mint --test-page", "unknown option \"Flavour\"; the valid ones: \"Copies\""},
        {"-o Copies=99 --test-page", "the valid ones: 1 to 50"},
        {"-o media=A4 --test-page", "\"Standard 83 x 120 mm\" (257)"},
        {"-d 'No Such Printer' --test-page", "no printer named"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        // A good page first: a job that fails later must not leave it half sent.
        std::remove(root.Host("OUTPUT/R42.PRN").c_str());
        const ProgramRun run = Print("--test-page " + c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_THAT(run.err, HasSubstr("r42print: "));
        EXPECT_TRUE(!PortExists() || Port().sheets.empty()) << "a sheet reached the port";
    }
    EXPECT_EQ(Print("").exitCode, 2) << "nothing to print is a usage error";
}

}  // namespace
