// rastertor42 behind the real CUPS filter chain (cupsfilter with cups-filters' image and PDF
// converters) and on raster files of its own, as CUPS runs it: the bytes it writes are checked
// by the printer emulator and against what r42print sends for the same photo and settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "colorproc/printer_commands.h"
#include "cups_fixture.h"
#include "printer_stream.h"

namespace {

using cupstest::ProgramRun;
using testing::HasSubstr;

// The photo fills the standard paper exactly (1280 x 1848 dots at 390 dpi), so CUPS's fitting
// and r42print's agree on where it goes.
constexpr int kPhotoWidth = 1280, kPhotoHeight = 1848;

class FilterTest : public cupstest::CupsTest {
  protected:
    std::string Photo() {
        const std::string path = Folder("photo.jpg");
        cupstest::WriteFile(path, cupstest::PhotoJpeg(kPhotoWidth, kPhotoHeight));
        return path;
    }
    outputtest::PrinterStream Stream(const std::string &path) {
        return outputtest::Parse(cupstest::ReadFile(path));
    }
};

TEST_F(FilterTest, AJpegThroughCupsReachesThePrinterAsR42PrintSendsIt) {
    const std::string photo = Photo();
    const ProgramRun cups = CupsFilter(photo, "-o fit-to-page", Folder("cups.prn"));
    ASSERT_EQ(cups.exitCode, 0) << cups.err;
    EXPECT_THAT(cups.err, HasSubstr("PAGE: 1 1"));
    const ProgramRun checked = cupstest::Emulate(root.hostPath(), Folder("cups.prn"));
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("1 sheet"));

    // The same photo through r42print: both decode the JPEG with libjpeg at its own size
    // (measured: no byte differs).
    cupstest::ExpectSameSheets(Stream(Folder("cups.prn")), R42Print(root.hostPath(), photo, ""),
                               1.0);
}

TEST_F(FilterTest, ATwoPagePdfThroughCupsGivesTwoSheets) {
    const std::string pdf = Folder("two.pdf");
    cupstest::WriteFile(pdf, cupstest::ColourPdf(2, 236.41, 341.29));
    const ProgramRun run = CupsFilter(pdf, "", Folder("pdf.prn"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProgramRun checked = cupstest::Emulate(root.hostPath(), Folder("pdf.prn"));
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    const outputtest::PrinterStream stream = Stream(Folder("pdf.prn"));
    ASSERT_EQ(stream.error, "");
    ASSERT_EQ(stream.sheets.size(), 2u);
    // Red and blue pages: the two sheets' planes are not alike.
    ASSERT_FALSE(stream.sheets[0].bands.empty());
    ASSERT_FALSE(stream.sheets[1].bands.empty());
    EXPECT_NE(stream.sheets[0].bands[0][0].data, stream.sheets[1].bands[0][0].data);
}

// Options given to CUPS reach the driver: the sheet set-up says what they ask for.
TEST_F(FilterTest, OptionsGivenToCupsChangeThePrintersBytes) {
    const std::string photo = Photo();
    const ProgramRun plain = CupsFilter(photo, "-o fit-to-page", Folder("plain.prn"));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const outputtest::PrinterStream byDefault = Stream(Folder("plain.prn"));
    ASSERT_EQ(byDefault.sheets.size(), 1u);
    const int on = printercommands::kOvercoatOn, off = printercommands::kOvercoatOff;
    EXPECT_EQ(byDefault.sheets[0].setup, outputtest::SheetSetup(2, 1, 1, on));

    struct Case {
        const char *options;
        std::string setup;  // the sheet set-up they give
        bool samePlanes;    // the planes are those of the default settings
    } cases[] = {
        {"-o Overcoat=0", outputtest::SheetSetup(2, 1, 1, off), true},
        {"-o overcoat=Off", outputtest::SheetSetup(2, 1, 1, off), true},
        {"-o Overcoat=False", outputtest::SheetSetup(2, 1, 1, off), true},
        {"-n 3", outputtest::SheetSetup(2, 3, 1, on), true},
        {"-o Sharpness=3", outputtest::SheetSetup(2, 1, 1, on), false},
        {"-o Brightness=4", outputtest::SheetSetup(2, 1, 1, on), false},
        {"-o Range=1 -o Separate=3", outputtest::SheetSetup(2, 1, 4, on), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const ProgramRun run =
            CupsFilter(photo, std::string("-o fit-to-page ") + c.options, Folder("option.prn"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const outputtest::PrinterStream stream = Stream(Folder("option.prn"));
        ASSERT_EQ(stream.error, "");
        ASSERT_EQ(stream.sheets.size(), 1u);
        EXPECT_EQ(stream.sheets[0].setup, c.setup);
        ASSERT_FALSE(stream.sheets[0].bands.empty());
        EXPECT_EQ(stream.sheets[0].bands[0][0].data == byDefault.sheets[0].bands[0][0].data,
                  c.samePlanes);
    }
}

// What is not a printable job ends with ERROR:, a failure status and no bytes at all.
TEST_F(FilterTest, BadInputEndsWithAnErrorAndNoBytes) {
    const std::string good = cupstest::RasterStream({cupstest::RasterPage{}});
    cupstest::RasterPage wide;
    wide.width = 100000;
    wide.linesWritten = 2;
    cupstest::RasterPage tall;
    tall.height = 4000000;
    tall.linesWritten = 2;
    cupstest::RasterPage a4;
    a4.pageWidth = 595;
    a4.pageHeight = 842;
    a4.width = 3223;
    a4.height = 4561;
    a4.sizeName = "A4";
    cupstest::RasterPage deep;
    deep.bitsPerPixel = 48;
    deep.linesWritten = 2;
    struct Case {
        const char *name;
        std::string raster;
        const char *options;
        const char *message;
    } cases[] = {
        {"cut in its page", good.substr(0, good.size() / 2), "", "ends after"},
        {"no page", "", "", "no raster page"},
        {"absurd width", cupstest::RasterStream({wide}), "", "do not fit"},
        {"absurd height", cupstest::RasterStream({tall}), "", "do not fit"},
        {"a paper the printer lacks", cupstest::RasterStream({a4}), "", "no paper of the printer"},
        {"16 bits a colour", cupstest::RasterStream({deep}), "", "8-bit"},
        {"unknown value", good, "Sharpness=9", "the valid ones"},
        {"value beyond its range", good, "Brightness=6", "-5 to 5"},
        {"too many copies", good, "", "1 to 50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raster = Folder("bad.ras");
        cupstest::WriteFile(raster, c.raster);
        const ProgramRun run = Filter(raster, c.options, Folder("bad.prn"),
                                      std::string(c.name) == "too many copies" ? "51" : "1");
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_THAT(run.err, HasSubstr("ERROR: "));
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_EQ(cupstest::ReadFile(Folder("bad.prn")), "");
    }
}

// A job whose second page is cut: whatever leaves the filter is whole sheets of the job the
// first page alone makes (the driver spools a job, so here nothing at all), never a part.
TEST_F(FilterTest, AJobCutInItsSecondPageLeavesNoPartOfASheet) {
    const std::string one = cupstest::RasterStream({cupstest::RasterPage{}});
    const std::string two =
        cupstest::RasterStream({cupstest::RasterPage{}, cupstest::RasterPage{}});
    cupstest::WriteFile(Folder("one.ras"), one);
    ASSERT_EQ(Filter(Folder("one.ras"), "", Folder("one.prn")).exitCode, 0);
    cupstest::WriteFile(Folder("cut.ras"),
                        two.substr(0, one.size() + (two.size() - one.size()) / 2));
    const ProgramRun cut = Filter(Folder("cut.ras"), "", Folder("cut.prn"));
    EXPECT_EQ(cut.exitCode, 1) << cut.err;
    EXPECT_THAT(cut.err, HasSubstr("ERROR: page 2"));
    const std::string whole = cupstest::ReadFile(Folder("one.prn"));
    const std::string sent = cupstest::ReadFile(Folder("cut.prn"));
    const outputtest::PrinterStream stream = outputtest::Parse(sent);
    EXPECT_EQ(stream.error, "");
    EXPECT_LE(stream.sheets.size(), 1u);
    EXPECT_EQ(whole.substr(0, sent.size()), sent);
}

// Pages drawn strip by strip: a raster at twice the driver's resolution gives the sheet the
// raster at its resolution gives, with no seam between the strips.
TEST_F(FilterTest, LargeRastersAreDrawnInStripsWithoutSeams) {
    cupstest::RasterPage fine;
    fine.dpi = 780;
    fine.width = 2560;
    fine.height = 3696;
    cupstest::WriteFile(Folder("coarse.ras"), cupstest::RasterStream({cupstest::RasterPage{}}));
    cupstest::WriteFile(Folder("fine.ras"), cupstest::RasterStream({fine}));
    ASSERT_EQ(Filter(Folder("coarse.ras"), "", Folder("coarse.prn")).exitCode, 0);
    const ProgramRun run = Filter(Folder("fine.ras"), "", Folder("fine.prn"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const outputtest::PrinterStream coarse = Stream(Folder("coarse.prn"));
    const outputtest::PrinterStream fineStream = Stream(Folder("fine.prn"));
    ASSERT_EQ(coarse.sheets.size(), 1u);
    ASSERT_EQ(fineStream.sheets.size(), 1u);
    const outputtest::PlaneImage &a = coarse.sheets[0].bands[0][0];
    const outputtest::PlaneImage &b = fineStream.sheets[0].bands[0][0];
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.lines, b.lines);
    // Line by line: only the line where the two halves meet may differ.
    for (int line = 0; line < a.lines; ++line) {
        if (std::abs(line - a.lines / 2) <= 2)
            continue;
        const std::string rowA = a.data.substr(size_t(line) * a.width, a.width);
        const std::string rowB = b.data.substr(size_t(line) * b.width, b.width);
        int worst = 0;
        for (int x = 0; x < a.width; ++x)
            worst = std::max(worst, std::abs(int(static_cast<unsigned char>(rowA[x])) -
                                             int(static_cast<unsigned char>(rowB[x]))));
        ASSERT_LE(worst, 8) << "line " << line;
    }
}

// A size of the user's own within the description's ranges prints as the user-defined paper.
TEST_F(FilterTest, ACustomPageSizePrintsOnTheUserDefinedPaper) {
    cupstest::RasterPage custom;
    custom.pageWidth = 170;  // 60 x 90 mm
    custom.pageHeight = 255;
    custom.width = 921;
    custom.height = 1381;
    custom.sizeName = "Custom.170x255";
    cupstest::WriteFile(Folder("custom.ras"), cupstest::RasterStream({custom}));
    const ProgramRun run = Filter(Folder("custom.ras"), "", Folder("custom.prn"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProgramRun checked = cupstest::Emulate(root.hostPath(), Folder("custom.prn"));
    EXPECT_EQ(checked.exitCode, 0) << checked.out;
    const outputtest::PrinterStream stream = Stream(Folder("custom.prn"));
    ASSERT_EQ(stream.sheets.size(), 1u);
    // 60 mm at 385 dpi is 909 dots: the page covers that much of the plane's width.
    const outputtest::PlaneImage &plane = stream.sheets[0].bands[0][0];
    const unsigned char *line = reinterpret_cast<const unsigned char *>(plane.data.data()) +
                                size_t(plane.lines / 4) * plane.width;
    const int white = line[plane.width - 1];  // beyond the paper
    int inked = 0;
    for (int x = 0; x < plane.width; ++x)
        inked += std::abs(line[x] - white) > 30;
    EXPECT_NEAR(inked, 909, 3);
}

// SIGTERM (a cancelled job) ends the job after the page being drawn: the printer receives a
// complete job of the sheets done, never half of one.
TEST_F(FilterTest, SigtermEndsTheJobCleanlyAtASheetBoundary) {
    const std::string one = cupstest::RasterStream({cupstest::RasterPage{}});
    const std::string two =
        cupstest::RasterStream({cupstest::RasterPage{}, cupstest::RasterPage{}});
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string out = Folder("cancel.prn"), err = Folder("cancel.err");
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], 0);
        close(input[1]);
        setenv("PPD", ppd.c_str(), 1);
        setenv("CUPS_CACHEDIR", Folder("cache").c_str(), 1);
        setenv("PRINTER", "R-42", 1);
        freopen(out.c_str(), "w", stdout);
        freopen(err.c_str(), "w", stderr);
        const std::string program = testsupport::OutputDir() + "/rastertor42";
        execl(program.c_str(), program.c_str(), "8", "person", "title", "1", "", nullptr);
        _exit(127);
    }
    close(input[0]);
    // The first page, then wait until it is sent.
    ASSERT_EQ(write(input[1], one.data(), one.size()), ssize_t(one.size()));
    for (int tries = 0; tries < 600 && cupstest::ReadFile(err).find("PAGE: 1") == std::string::npos;
         ++tries)
        usleep(50 * 1000);
    ASSERT_THAT(cupstest::ReadFile(err), HasSubstr("PAGE: 1"));
    kill(child, SIGTERM);
    // The rest of the job still arrives; the filter takes none of it.
    signal(SIGPIPE, SIG_IGN);
    (void)!write(input[1], two.data() + one.size(), two.size() - one.size());
    close(input[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cupstest::ReadFile(err);
    EXPECT_THAT(cupstest::ReadFile(err), HasSubstr("cancelled"));
    const ProgramRun checked = cupstest::Emulate(root.hostPath(), out);
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("1 sheet,"));
}

// The printer's folder under the cache folder must be a folder of the filter's user, not a link
// that leads elsewhere: the filter installs nothing through one.
TEST_F(FilterTest, APrinterFolderThatIsALinkIsRefused) {
    std::filesystem::create_directories(Folder("cache/kestron-r42"));
    std::filesystem::create_directories(Folder("elsewhere"));
    std::filesystem::create_directory_symlink(Folder("elsewhere"),
                                              Folder("cache/kestron-r42/R-42"));
    cupstest::WriteFile(Folder("page.ras"), cupstest::RasterStream({cupstest::RasterPage{}}));
    const ProgramRun run = Filter(Folder("page.ras"), "", Folder("page.prn"));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr("is not a folder of this user's own"));
    EXPECT_TRUE(std::filesystem::is_empty(Folder("elsewhere")));
    EXPECT_EQ(cupstest::ReadFile(Folder("page.prn")), "");
}

}  // namespace
