// The test sheet program run for real against fresh platform roots: the bytes at the printer's
// port are read back and checked on their own, against the plane geometry that the shipped
// device description gives through the settings library.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "installer.h"
#include "platform_root.h"
#include "settings/settings.h"

namespace {

using testsupport::PlatformRoot;

std::string ReadHostFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// ---- What the shipped description says the printer gets -------------------------------------

// Plane size of the printer's image area by print area row (0 not edged, 1 to 5 edged with that
// separation): bytes per line and lines, for the small sheet (258) and for every other paper.
struct PlaneSize {
    int width, lines;
};
constexpr PlaneSize kPlaneOther[6] = {{1280, 1848}, {1104, 1468}, {840, 628},
                                      {472, 628},   {312, 416},   {232, 306}};
constexpr PlaneSize kPlaneSmall[6] = {{1144, 1591}, {960, 1280}, {840, 629},
                                      {476, 631},   {308, 412},  {232, 304}};

struct ExpectedSheet {
    int width = 0, lines = 0;                     // of every plane
    std::string setup;                            // the 17 bytes of the sheet set-up
    LONG printableWidth = 0, printableLines = 0;  // the default paper's area in pixels
};

// The defaults of install/R42.DDF, normalised as the driver renders from them.
ExpectedSheet ExpectedFromShippedDescription() {
    ExpectedSheet expected;
    const std::string text = ReadHostFile(testsupport::SourceDir() + "/install/R42.DDF");
    DESCRIPTION_LOAD_FAULT fault = LOAD_OK;
    OPTION_TABLE *table =
        CompileOptionText(text.data(), DWORD(text.size()), nullptr, nullptr, &fault);
    if (!table) {
        ADD_FAILURE() << "the shipped description does not compile (fault " << fault << ")";
        return expected;
    }
    DRIVER_DEVMODE settings = {};
    EXPECT_TRUE(BuildDefaultSettings(table, &settings, u"KESTRON R-42", nullptr));
    EXPECT_TRUE(NormalizeSettings(table, &settings));
    const DRIVER_EXTRA &extra = settings.extra;
    const int row =
        extra.Range != 1 ? 0 : (extra.Separate >= 1 && extra.Separate <= 5 ? extra.Separate : 1);
    const bool small = extra.PaperSize == PAPER_PRINTER_SECOND;
    const PlaneSize plane = small ? kPlaneSmall[row] : kPlaneOther[row];
    expected.width = plane.width;
    expected.lines = plane.lines;

    // The default paper's printable area at the rendering resolution: the page the driver draws.
    LONG values[65] = {};
    const DWORD papers = QueryOption(table, "Paper Size", OQ_VALUES, values, sizeof values, 0, 4);
    WORD entry = 0;
    while (entry < papers && WORD(values[entry]) != WORD(extra.PaperSize))
        ++entry;
    LONG size[2] = {}, area[4] = {};
    (void)QueryOption(table, "Paper Size", OQ_SIZE, size, sizeof size, entry, 0);
    (void)QueryOption(table, "Paper Size", OQ_AREA, area, sizeof area, entry, 0);
    // Whole lengths round down, margins round up.
    const LONG dpi = settings.dm.dmPrintQuality;
    auto pixels = [dpi](LONG length, LONG leading, LONG trailing) {
        return dpi * length / 2540 - (dpi * leading + 2539) / 2540 - (dpi * trailing + 2539) / 2540;
    };
    expected.printableWidth = pixels(size[0], area[0], size[0] - area[2]);
    expected.printableLines = pixels(size[1], area[1], size[1] - area[3]);

    const int imagesBySeparate[6] = {1, 1, 2, 4, 9, 16};
    const int images =
        extra.Separate >= 0 && extra.Separate <= 5 ? imagesBySeparate[extra.Separate] : 1;
    const char setup[] = {0x1b,
                          0x4d,
                          0x1b,
                          0x53,
                          char(small ? 1 : 2),
                          0x1b,
                          0x4e,
                          char(settings.dm.dmCopies),
                          0x1b,
                          0x44,
                          char(images),
                          0x1b,
                          0x59,
                          char(extra.Overcoat ? 0 : 2),
                          0x1b,
                          0x5a,
                          0x00};
    expected.setup.assign(setup, sizeof setup);
    FreeOptionTable(&table);
    return expected;
}

// ---- The bytes at the port, read command by command -------------------------------------------

struct Plane {
    int number, x, y, width, lines;
    std::string data;
};

struct Sheet {
    std::string setup;
    std::vector<Plane> planes;
    bool ended = false;
    std::string bytes;  // the whole sheet, set-up to sheet end
};

struct PortStream {
    int jobStarts = 0;
    std::vector<Sheet> sheets;
    bool endsAfterSheetEnd = false;  // the job's end: nothing follows the last sheet end
    std::string error;
};

int Word(const std::string &bytes, size_t at) {
    return BYTE(bytes[at]) | BYTE(bytes[at + 1]) << 8;
}

PortStream ParsePort(const std::string &bytes) {
    PortStream stream;
    size_t sheetStart = 0;
    for (size_t at = 0; at < bytes.size() && stream.error.empty();) {
        const std::string command = bytes.substr(at, 2);
        Sheet *open =
            !stream.sheets.empty() && !stream.sheets.back().ended ? &stream.sheets.back() : nullptr;
        if (command == "\x1b\x52") {
            stream.jobStarts += 1;
            at += 2;
        } else if (command == "\x1b\x4d" && !open && at + 17 <= bytes.size()) {
            stream.sheets.push_back({bytes.substr(at, 17), {}, false, {}});
            sheetStart = at;
            at += 17;
        } else if (command == "\x1b\x54" && open && at + 11 <= bytes.size()) {
            Plane plane{BYTE(bytes[at + 2]), Word(bytes, at + 3), Word(bytes, at + 5),
                        Word(bytes, at + 7), Word(bytes, at + 9), {}};
            const size_t size = size_t(plane.width) * plane.lines;
            if (at + 11 + size > bytes.size()) {
                stream.error = "plane data cut short at offset " + std::to_string(at);
                break;
            }
            plane.data = bytes.substr(at + 11, size);
            open->planes.push_back(std::move(plane));
            at += 11 + size;
        } else if (command == "\x1b\x50" && open) {
            open->ended = true;
            at += 2;
            open->bytes = bytes.substr(sheetStart, at - sheetStart);
        } else {
            stream.error = "no command at offset " + std::to_string(at);
        }
    }
    stream.endsAfterSheetEnd =
        stream.error.empty() && !stream.sheets.empty() && stream.sheets.back().ended;
    return stream;
}

// ---- Running the program ----------------------------------------------------------------------

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// `shellPrefix` runs before the program in its shell, e.g. to set a limit.
ProgramRun RunTestPage(const PlatformRoot &root, const std::string &arguments,
                       const std::string &shellPrefix = "") {
    const std::string outFile = root.Host("run.out"), errFile = root.Host("run.err");
    const std::string command = shellPrefix + "'" + testsupport::OutputDir() +
                                "/r42testpage' --root '" + root.hostPath() + "' " + arguments +
                                " >'" + outFile + "' 2>'" + errFile + "'";
    ProgramRun run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadHostFile(outFile);
    run.err = ReadHostFile(errFile);
    return run;
}

class TestPageTest : public testsupport::PlatformTest {
  protected:
    // Runs the program successfully and parses what reached the port.
    PortStream Print(const std::string &arguments) {
        const ProgramRun run = RunTestPage(root, arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Standard error carries r42print's progress lines, and nothing else.
        EXPECT_EQ(run.err.find("r42"), std::string::npos) << run.err;
        PortStream stream = ParsePort(root.ReadFile("OUTPUT/R42.PRN"));
        EXPECT_EQ(stream.error, "");
        return stream;
    }
};

// The default job on a root where the printer is not installed yet: the program installs it
// from its own folder and the printer gets one job of one sheet whose three planes have the
// printer's plane geometry and carry the colour bars as three different separations.
TEST_F(TestPageTest, DefaultJobReachesThePortAsOneSheetOfThreePlanes) {
    const ExpectedSheet expected = ExpectedFromShippedDescription();
    ASSERT_GT(expected.width, 0);
    EXPECT_EQ(expected.printableWidth, expected.width)
        << "the default paper's printable area fills the plane exactly";
    EXPECT_EQ(expected.printableLines, expected.lines);

    const std::string planes = root.Host("planes");
    const ProgramRun run = RunTestPage(root, "--planes '" + planes + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string port = root.ReadFile("OUTPUT/R42.PRN");
    const PortStream stream = ParsePort(port);
    ASSERT_EQ(stream.error, "");
    EXPECT_EQ(stream.jobStarts, 1);
    EXPECT_TRUE(stream.endsAfterSheetEnd) << "the job ends cleanly after its only sheet";
    ASSERT_EQ(stream.sheets.size(), 1u);
    const Sheet &sheet = stream.sheets[0];
    EXPECT_TRUE(sheet.setup == expected.setup) << "the sheet set-up carries the defaults";
    ASSERT_EQ(sheet.planes.size(), 3u);
    for (int index = 0; index < 3; ++index) {
        const Plane &plane = sheet.planes[index];
        EXPECT_EQ(plane.number, index + 1);
        EXPECT_EQ(plane.x, 0);
        EXPECT_EQ(plane.y, 0);
        EXPECT_EQ(plane.width, expected.width);
        EXPECT_EQ(plane.lines, expected.lines);
    }

    // A line through the colour bars: each plane varies along it, and no two planes agree.
    const size_t line = size_t(expected.lines) * 15 / 100, width = size_t(expected.width);
    std::string bars[3];
    for (int index = 0; index < 3; ++index) {
        bars[index] = sheet.planes[index].data.substr(line * width, width);
        EXPECT_NE(bars[index].find_first_not_of(bars[index][width / 2]), std::string::npos)
            << "plane " << index + 1 << " shows the bars";
    }
    EXPECT_FALSE(bars[0] == bars[1]);
    EXPECT_FALSE(bars[0] == bars[2]);
    EXPECT_FALSE(bars[1] == bars[2]);

    // The pictures hold exactly the planes that reached the port.
    for (int index = 0; index < 3; ++index) {
        const std::string picture =
            ReadHostFile(planes + "/plane" + std::to_string(index + 1) + ".pgm");
        const std::string header = "P5\n" + std::to_string(expected.width) + " " +
                                   std::to_string(expected.lines) + "\n255\n";
        EXPECT_TRUE(picture == header + sheet.planes[index].data)
            << "plane " << index + 1 << " picture";
    }
    EXPECT_NE(run.out.find("Total: " + std::to_string(port.size()) + " bytes"), std::string::npos)
        << "the summary counts the bytes the port has";
}

// Three pages in order and in reverse: one sheet per page each time, the pages
// distinguishable, and the reversed job delivers the very same sheets last first.
TEST_F(TestPageTest, SpooledJobsDeliverTheDirectSheetsInTheirPageOrder) {
    const PortStream direct = Print("--pages 3 --mode direct");
    ASSERT_EQ(direct.sheets.size(), 3u);
    EXPECT_EQ(direct.jobStarts, 1);
    EXPECT_TRUE(direct.endsAfterSheetEnd);
    for (const Sheet &sheet : direct.sheets)
        EXPECT_EQ(sheet.planes.size(), 3u);
    EXPECT_FALSE(direct.sheets[0].bytes == direct.sheets[1].bytes) << "each page is its own";
    EXPECT_FALSE(direct.sheets[1].bytes == direct.sheets[2].bytes);

    struct Case {
        const char *mode;
        int sourceSheet[3];  // the direct sheet that each sheet of this mode must equal
    };
    for (const Case &mode : {Case{"reverse", {2, 1, 0}}}) {
        SCOPED_TRACE(mode.mode);
        const PortStream spooled = Print(std::string("--pages 3 --mode ") + mode.mode);
        EXPECT_EQ(spooled.jobStarts, 1);
        EXPECT_TRUE(spooled.endsAfterSheetEnd);
        ASSERT_EQ(spooled.sheets.size(), 3u);
        for (int index = 0; index < 3; ++index)
            EXPECT_TRUE(spooled.sheets[index].bytes == direct.sheets[mode.sourceSheet[index]].bytes)
                << "sheet " << index + 1;
    }
}

// A program port takes the job's bytes itself: the job succeeds without a file to read back.
TEST_F(TestPageTest, JobToAProgramPortSucceeds) {
    installer::Options options;
    options.packageDirectory = testsupport::OutputDir();
    const std::string piped = root.Host("piped.prn");
    options.portName = testsupport::W("PIPE:/bin/dd of=" + piped + " status=none");
    installer::Report report;
    ASSERT_TRUE(installer::InstallPrinter(options, report)) << report.error;
    const ProgramRun run = RunTestPage(root, "");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const PortStream stream = ParsePort(ReadHostFile(piped));
    EXPECT_EQ(stream.error, "");
    EXPECT_EQ(stream.sheets.size(), 1u);
}

// Under a file-size limit the spool file or the port file cannot grow: the job fails, the
// programs are not killed by the host's signal, and no spool or temporary file is left behind.
TEST_F(TestPageTest, AFileSizeLimitFailsTheJobCleanlyAndSaysWhy) {
    installer::Options options;
    options.packageDirectory = testsupport::OutputDir();
    installer::Report report;
    ASSERT_TRUE(installer::InstallPrinter(options, report)) << report.error;
    // The limit is met at the port of a direct job, while a reverse job spools its pages, and
    // when a reverse job that spooled whole is replayed to the port at its end.
    struct Case {
        const char *arguments;
        const char *limitKiB;
    };
    const Case cases[] = {
        {"--mode direct", "64"},
        {"--mode reverse --pages 2", "500"},
        {"--mode reverse --pages 2", "8000"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.arguments) + " under ulimit -f " + test.limitKiB);
        const ProgramRun run =
            RunTestPage(root, test.arguments, std::string("ulimit -f ") + test.limitKiB + " && ");
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("file too large"), std::string::npos) << run.err;
        std::error_code ignored;
        EXPECT_TRUE(std::filesystem::is_empty(root.Host("TEMP"), ignored) ||
                    !std::filesystem::exists(root.Host("TEMP")))
            << "no spool or temporary file is left";
    }
}

// Requests the program cannot carry out are refused with one clear line and no crash.
TEST_F(TestPageTest, RefusesWhatItCannotPrint) {
    installer::Options options;
    options.packageDirectory = testsupport::OutputDir();
    installer::Report report;
    ASSERT_TRUE(installer::InstallPrinter(options, report)) << report.error;
    // The port's folder becomes a plain file, so no job can be written there.
    std::filesystem::remove_all(root.Host("OUTPUT"));
    root.WriteFile("OUTPUT", "not a folder");

    struct Case {
        const char *arguments;
        int exitCode;
        const char *message;  // part of the one line on standard error
    };
    const Case cases[] = {
        {"--printer 'NO SUCH PRINTER'", 1, "no printer named \"NO SUCH PRINTER\""},
        {"", 1, "C:\\OUTPUT\\R42.PRN"},
        {"--pages 0", 2, "usage"},
        {"--mode sideways", 2, "usage"},
        {"--pages", 2, "usage"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.arguments);
        const ProgramRun run = RunTestPage(root, test.arguments);
        EXPECT_EQ(run.exitCode, test.exitCode) << run.err;
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        if (test.exitCode == 1) {
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        }
    }
}

}  // namespace
