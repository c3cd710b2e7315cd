// The emulator's pictures: a job of the output side (through the test sheet program) comes out
// of r42emu as PNG sheets whose pixels are the planes that were sent, also when r42emu is the
// printer's port; separated sheets place each image where its header says; and the program's
// exit status tells valid, malformed and unreadable input apart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "job_stream.h"
#include "platform_root.h"
#include "sheet_printer.h"
#include "stream_checker.h"

namespace emutest {
namespace {

using ::testing::HasSubstr;
using testsupport::PlatformRoot;

// Runs the built programs through the shell and judges them by exit status, printed text and the
// PNG sheets they leave below the test's root. RunProgram gathers a run's results, ReadPicture
// decodes a sheet, and ExpectSheetShowsPlanes holds its pixels against the raw bytes sent to the
// port. The last test needs no program: it feeds a stream from BuildJob to the checker and sheet
// printer directly and computes the expected pixels with PlaneValue.
struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, without a failure of its own.
std::string ReadHostFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs a program of the build with its arguments (already quoted for the shell).
ProgramRun RunProgram(const PlatformRoot &root, const std::string &program,
                      const std::string &arguments) {
    // Both files are overwritten by the next run in the same root, so their text is copied into
    // the result and runs have to follow one another.
    const std::string outFile = root.Host("run.out"), errFile = root.Host("run.err");
    std::string command = "'";
    command += testsupport::OutputDir() + "/" + program + "' " + arguments + " >'" + outFile +
               "' 2>'" + errFile + "'";
    ProgramRun run;
    // std::system returns a wait status, not an exit code. If the shell did not exit normally the
    // result is -1, which matches none of the statuses the tests expect.
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadHostFile(outFile);
    run.err = ReadHostFile(errFile);
    return run;
}

std::string Quoted(const std::string &text) {
    return "'" + text + "'";
}

struct Picture {
    int width = 0, height = 0;
    std::vector<BYTE> pixels;
    // Pixels lie row by row without padding, three bytes each in the order red, green, blue. In a
    // picture 1280 wide, At(40, 40, 1) reads byte (40 * 1280 + 40) * 3 + 1 = 153721. The
    // coordinates must lie inside the picture.
    BYTE At(int x, int y, int channel) const {
        return pixels[(static_cast<size_t>(y) * width + x) * 3 + channel];
    }
};

Picture ReadPicture(const std::string &path) {
    Picture picture;
    // An EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(ReadPng(path, picture.width, picture.height, picture.pixels)) << path;
    return picture;
}

// Low byte first: 00 05 gives 5 << 8 = 1280. The casts to BYTE keep bytes from 80 up from turning
// negative where char is signed.
int Word(const std::string &bytes, size_t at) {
    return static_cast<BYTE>(bytes[at]) | static_cast<BYTE>(bytes[at + 1]) << 8;
}

// Every pixel of the picture of the first sheet against the three planes of the port's bytes,
// read at the places the printer's language gives them: after the job start and the sheet
// set-up, each plane header followed by its lines.
void ExpectSheetShowsPlanes(const std::string &port, const Picture &picture) {
    // The first plane header starts at byte 19, with its plane number at 21, four words from 22
    // and its lines from 30. A plane of 1280 by 1848 would put the next header at 30 + 2365440.
    size_t header = 2 + 17;
    for (int plane = 1; plane <= 3; ++plane) {
        // A wrong plane number means the offset has gone astray, so the check stops before sizes
        // are read from the wrong bytes.
        ASSERT_EQ(port[header + 2], plane);
        const int x0 = Word(port, header + 3), y0 = Word(port, header + 5);
        const int width = Word(port, header + 7), lines = Word(port, header + 9);
        ASSERT_LE(x0 + width, picture.width);
        ASSERT_LE(y0 + lines, picture.height);
        const size_t data = header + 11;
        // Counting gives one message per plane instead of one for each wrong pixel. Plane 1 is
        // compared with channel 0, red.
        size_t differing = 0;
        for (int y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x)
                differing += picture.At(x0 + x, y0 + y, plane - 1) !=
                             static_cast<BYTE>(port[data + static_cast<size_t>(y) * width + x]);
        EXPECT_EQ(differing, 0u) << "pixels of plane " << plane << " that differ";
        header = data + static_cast<size_t>(width) * lines;
    }
}

using Emulator = testsupport::PlatformTest;

TEST_F(Emulator, OutputSideJobRoundTripsToPicturesOfItsPlanes) {
    const ProgramRun print = RunProgram(
        root, "r42testpage", "--root " + Quoted(root.hostPath()) + " --pages 2 --mode reverse");
    ASSERT_EQ(print.exitCode, 0) << print.err;
    const std::string sheets = root.Host("sheets");
    const ProgramRun run = RunProgram(root, "r42emu",
                                      "--root " + Quoted(root.hostPath()) + " --png " +
                                          Quoted(sheets) + " 'C:\\OUTPUT\\R42.PRN'");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, HasSubstr("a valid R-42 printer stream"));
    EXPECT_THAT(run.out, HasSubstr("2 sheets, 2 copies printed"));
    const std::string port = root.ReadFile("OUTPUT/R42.PRN");
    EXPECT_THAT(run.out, HasSubstr(std::to_string(port.size()) + " bytes, 1 job"));
    const Picture first = ReadPicture(sheets + "/sheet-001.png");
    EXPECT_EQ(first.width, 1280);
    EXPECT_EQ(first.height, 1848);
    ExpectSheetShowsPlanes(port, first);
    EXPECT_TRUE(std::filesystem::exists(sheets + "/sheet-002.png"));
    // The absent third file shows that no sheet was written beyond the two pages asked for.
    EXPECT_FALSE(std::filesystem::exists(sheets + "/sheet-003.png"));
}

TEST_F(Emulator, ThePrintersPortCanBeTheEmulator) {
    // Three programs build on one another in the same root: the installation, the printer added
    // under the name Emulated, and the print to that name.
    ASSERT_EQ(RunProgram(root, "r42install", "--root " + Quoted(root.hostPath())).exitCode, 0);
    const std::string sheets = root.Host("piped");
    // The port holds a whole command line. Quoted wraps it once for the shell, so the paths inside
    // carry no quotes of their own.
    const std::string port = "PIPE:" + testsupport::OutputDir() + "/r42emu --quiet --png " + sheets;
    const ProgramRun added = RunProgram(
        root, "r42printer",
        "--root " + Quoted(root.hostPath()) + " add Emulated 'KESTRON R-42' " + Quoted(port));
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const ProgramRun print = RunProgram(
        root, "r42testpage", "--root " + Quoted(root.hostPath()) + " --printer Emulated");
    // The spooler ends the job only when the port's program took the whole stream as valid;
    // the program then cannot read a port that is no file back, which it says apart.
    EXPECT_THAT(print.out, HasSubstr("Printed 1 test sheet")) << print.err;
    const Picture picture = ReadPicture(sheets + "/sheet-001.png");
    EXPECT_EQ(picture.width, 1280);
    // The test sheet's first colour bar is pure red.
    EXPECT_EQ(picture.At(40, 40, 0), 255);
    EXPECT_EQ(picture.At(40, 40, 1), 0);
    EXPECT_EQ(picture.At(40, 40, 2), 0);
}

TEST_F(Emulator, ExitStatusTellsValidMalformedAndUnreadableApart) {
    // The two escapes are a job start, and the g ends the second because it is no hex digit. The
    // error is therefore at offset 2, where 67 61 72 62 spells "garb".
    const std::string junk = root.WriteFile("junk.bin", "\x1B\x52garbage");
    ProgramRun run = RunProgram(root, "r42emu", Quoted(junk));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, HasSubstr("offset 2: expected sheet set-up (1B 4D), job start (1B 52) "
                                   "or the end of the stream, found 67 61 72 62, which is no "
                                   "command\n"));
    run = RunProgram(root, "r42emu", "< " + Quoted(junk));
    EXPECT_EQ(run.exitCode, 1) << "standard input is read the same way";
    run = RunProgram(root, "r42emu", Quoted(root.Host("missing.prn")));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr("cannot open"));
    run = RunProgram(root, "r42emu", "--root " + Quoted(root.hostPath()) + " 'C:\\MISSING.PRN'");
    EXPECT_EQ(run.exitCode, 2);
    // Reading this file gives status 1, as shown above, so a 2 here comes from the refused option
    // and not from the file's content.
    run = RunProgram(root, "r42emu", "--speed 10 " + Quoted(junk));
    EXPECT_EQ(run.exitCode, 2) << "--speed belongs to the port component";
    run = RunProgram(root, "r42emu", "--monitor Job --error ink-gone " + Quoted(junk));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr("\"ink-gone\" is no printer error"));
}

class SeparatedSheet : public colorproctest::ColorprocTest {};

TEST_F(SeparatedSheet, EachImageIsPrintedAtItsPlaceOnWhitePaper) {
    JobPlan plan;
    plan.separate = 3;
    // The places lie further apart than the 40 by 30 images: the first ends before x = 184 and the
    // next starts at 664, so white paper remains between them.
    plan.places = {{144, 235}, {664, 235}, {144, 961}, {664, 961}};
    plan.width = 40;
    plan.lines = 30;
    plan.sheets = 2;
    plan.copies = 3;
    const JobStream stream = BuildJob(processor, plan);
    const std::string folder = processor.root.Host("sheets");
    emulator::SheetPrinter printer(folder);
    emulator::StreamChecker checker(printer);
    ASSERT_TRUE(checker.Feed(stream.bytes.data(), stream.bytes.size()));
    ASSERT_TRUE(checker.Finish());
    EXPECT_EQ(printer.Error(), "");
    EXPECT_THAT(
        printer.Summary(stream.bytes.size(), 1),
        HasSubstr("3 copies, 4 images per sheet, overcoat on: " + folder + "/sheet-002.png"));
    // Two sheets of three copies each make the six.
    EXPECT_THAT(printer.Summary(stream.bytes.size(), 1), HasSubstr("2 sheets, 6 copies printed"));

    const Picture picture = ReadPicture(folder + "/sheet-002.png");
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 1848);
    // The second sheet is checked, so PlaneValue gets sheet 2; pixels left over from the first
    // would be off by 31.
    for (size_t image = 0; image < plan.places.size(); ++image) {
        const auto [x0, y0] = plan.places[image];
        for (int y = 0; y < plan.lines; ++y)
            for (int x = 0; x < plan.width; ++x)
                for (int plane = 1; plane <= 3; ++plane)
                    ASSERT_EQ(picture.At(x0 + x, y0 + y, plane - 1),
                              PlaneValue(2, plane, static_cast<int>(image) + 1, x, y))
                        << "image " << image + 1 << " plane " << plane << " at " << x << "," << y;
    }
    // Besides two corners of the paper, these points touch the first image just outside its edges:
    // 143 is left of it, 184 = 144 + 40 right of it, and 265 = 235 + 30 below it.
    for (const auto &[x, y] : {std::pair{0, 0}, {143, 235}, {184, 235}, {144, 265}, {1279, 1847}})
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(picture.At(x, y, channel), 255) << "paper at " << x << "," << y;
}

}  // namespace
}  // namespace emutest
