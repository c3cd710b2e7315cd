// The real status monitor as a second process against a status block that the test writes
// (and, at the end, that the emulator writes as the printer's port component): the texts it
// shows, its error message boxes, the abort protocol, one instance per root, and closing. What
// the monitor shows is read from its record (R42_MONITOR_TRACE): the texts of its controls after
// every display update, the PNG pictures of its dialog, and every message box.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "jobmonitor/status_block.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "platform_root.h"

namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

constexpr char16_t kMapping[] = u"R42Job";
constexpr char kRibbonOut[] =
    "KESTRON R-42 Error Message\nThe ink ribbon has run out.\nPrinting will be aborted.\nPress "
    "the OK button.\r\n";

std::string ReadHostFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits (up to ten seconds) until `done` holds.
bool WaitFor(const std::function<bool()> &done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<BYTE> rgb;
    int Count(BYTE r, BYTE g, BYTE b) const {
        int count = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            count += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
        return count;
    }
};

Pixels ReadPng(const std::string &path) {
    Pixels pixels;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "no picture " << path;
        return pixels;
    }
    image.format = PNG_FORMAT_RGB;
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    pixels.rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr)) << path;
    return pixels;
}

// The writer's side of the status block, as a port component holds it.
class MonitorTest : public testsupport::PlatformTest {
  protected:
    void SetUp() override {
        // The reference picture of the drawn size, as the installation puts it.
        const std::string red =
            ReadHostFile(testsupport::SourceDir() + "/jobmonitor/artwork/RED.BMP");
        ASSERT_FALSE(red.empty());
        root.WriteFile("WINDOWS/system32/RED.BMP", red);
        mutex_ =
            CreateMutexW(nullptr, FALSE, (STATUS_MUTEX_PREFIX + std::u16string(kMapping)).c_str());
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(STATUS_BLOCK), kMapping);
        ASSERT_TRUE(mutex_ && mapping_);
        block_ = static_cast<STATUS_BLOCK *>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_NE(block_, nullptr);
    }
    void TearDown() override {
        for (pid_t pid : started_)
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        UnmapViewOfFile(block_);
        CloseHandle(mapping_);
        CloseHandle(mutex_);
    }

    void Write(const std::function<void(STATUS_BLOCK &)> &change) {
        ASSERT_EQ(WaitForSingleObject(mutex_, INFINITE), WAIT_OBJECT_0);
        change(*block_);
        ReleaseMutex(mutex_);
    }
    STATUS_BLOCK Read() {
        STATUS_BLOCK copy;
        EXPECT_EQ(WaitForSingleObject(mutex_, INFINITE), WAIT_OBJECT_0);
        std::memcpy(&copy, block_, sizeof copy);
        ReleaseMutex(mutex_);
        return copy;
    }

    // Starts the monitor with its one argument, polling every 20 ms, recording into C:\trace.
    pid_t Start(const std::string &argument) {
        const std::string program = testsupport::OutputDir() + "/jobmonitor";
        std::vector<std::string> environment = {"R42_PLATFORM_ROOT=" + root.hostPath(),
                                                "R42_MONITOR_TRACE=C:\\trace",
                                                "R42_MONITOR_POLL_MS=20", "PATH=/usr/bin:/bin"};
        for (const char *keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *value = std::getenv(keep))
                environment.push_back(std::string(keep) + "=" + value);
        std::vector<char *> envp;
        for (std::string &each : environment)
            envp.push_back(each.data());
        envp.push_back(nullptr);
        std::string argument0 = program, argument1 = argument;
        char *argv[] = {argument0.data(), argument1.data(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        started_.push_back(pid);
        return pid;
    }
    // Waits for the program's end; its exit status, or -1 when it did not end in time.
    int Finish(pid_t pid) {
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended)
            return -1;
        std::erase(started_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Close(pid_t pid) {
        kill(pid, SIGTERM);
        return Finish(pid);
    }

    std::vector<std::string> Log() { return Lines(root.ReadFile("trace/monitor.log")); }
    bool LogHas(const std::string &text) {
        for (const std::string &line : Log())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The last display line after the one that holds all of `texts`.
    bool WaitForDisplay(const std::vector<std::string> &texts) {
        return WaitFor([&] {
            for (const std::string &line : Log()) {
                bool all = line.rfind("display ", 0) == 0;
                for (const std::string &text : texts)
                    all = all && line.find(text) != std::string::npos;
                if (all)
                    return true;
            }
            return false;
        });
    }
    std::string MessageBoxFile(int number) {
        return root.ReadFile("trace/messagebox-" + std::to_string(number) + ".txt");
    }
    bool Exists(const std::string &relative) {
        return std::filesystem::exists(root.Host(relative));
    }

    HANDLE mutex_ = nullptr, mapping_ = nullptr;
    STATUS_BLOCK *block_ = nullptr;
    std::vector<pid_t> started_;
};

TEST_F(MonitorTest, ShowsPassPageAndDocumentAsTheBlockGivesThem) {
    const pid_t monitor = Start("R42Job!test/Default Name");
    // The picture has the reference picture's size; the dialog sits topmost in the bottom
    // right corner of the work area.
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ASSERT_TRUE(WaitFor([&] {
        return LogHas("opened picture=150x100 right=" + std::to_string(work.right) +
                      " bottom=" + std::to_string(work.bottom) + " topmost=1");
    })) << (Log().empty() ? "" : Log().front());
    struct Case {
        DWORD pass, page;
        std::string document;  // written with its terminator unless it fills the field
        const char *progressText, *pageText, *shownDocument;
        int bar;
    } cases[] = {
        // The page and pass shown at the start: the name stays the command line's until they
        // change.
        {1, 1, "Not yet", "R data being output...", "1 Page", "Default Name", 30},
        {1, 2, "1234567890123456789012", "R data being output...", "2 Page",
         "1234567890123456789012", 30},
        {2, 3, "12345678901234567890123", "G data being output...", "3 Page",
         "1234567890123456789012...", 30},
        {3, 3, "Holiday", "B data being output...", "3 Page", "Holiday", 30},
        {255, 3, "Holiday", "R data being output...", "3 Page", "Holiday", -1},
        {1, 0, "Holiday", "R data being output...", "-", "Holiday", 30},
        {7, 2, std::string(261, 'x'), "-", "2 Page", "xxxxxxxxxxxxxxxxxxxxxx...", -1},
        {0xFFFFFFFFu, 4, "Holiday", "-", "4 Page", "Holiday", -1},
    };
    DWORD progress = 0;
    for (const Case &each : cases) {
        progress += 3;
        Write([&](STATUS_BLOCK &block) {
            block.JobId = 1;
            block.Pass = each.pass;
            block.Page = each.page;
            block.Progress = progress;
            block.ProgressTotal = progress * 10 / 3;
            std::memset(block.DocumentName, 0, sizeof block.DocumentName);
            std::memcpy(block.DocumentName, each.document.data(),
                        std::min(each.document.size(), sizeof block.DocumentName));
        });
        EXPECT_TRUE(WaitForDisplay({"pass=" + std::to_string(each.pass) + " ",
                                    "bar=" + std::to_string(each.bar) + " ",
                                    "| pages=" + std::string(each.pageText) + " |",
                                    "| progress=" + std::string(each.progressText),
                                    "| document=" + std::string(each.shownDocument) + " |"}))
            << "pass " << each.pass << " page " << each.page;
    }
    // Progress past its total draws no bar; progress at its total draws a full one.
    Write([](STATUS_BLOCK &block) {
        block.Pass = 2;
        block.Progress = 50;
        block.ProgressTotal = 40;
    });
    EXPECT_TRUE(WaitForDisplay({"pass=2 ", "bar=-1 ", "progress=G data"}));
    Write([](STATUS_BLOCK &block) { block.Progress = block.ProgressTotal = 40; });
    EXPECT_TRUE(WaitForDisplay({"pass=2 ", "bar=100 "}));
    EXPECT_EQ(Close(monitor), 0);
    EXPECT_EQ(Log().back(), "closed worker=joined");
}

TEST_F(MonitorTest, ReportsEachJobsErrorOnceAndAcknowledgesEveryError) {
    const pid_t monitor = Start("R42Job!test/Doc");
    ASSERT_TRUE(WaitFor([&] { return LogHas("opened"); }));
    struct Raise {
        DWORD job;
        WORD code;
        DWORD statusKind;
    } raised[] = {
        {1, 0x1103, 0},                                    // ribbon out: a box
        {1, 0x1000, 0},                                    // a second error of the same job: none
        {2, 0x1400, 0},   {3, 0x1600, 0}, {4, 0x1F00, 0},  // no message of their own
        {4, 0x1100, 0},                                    // job 4 counts as reported already
        {5, 0x1400, 101},                                  // the status read failed: a box
        {6, 0x2500, 0},                                    // a printer error with its code
    };
    for (const Raise &each : raised) {
        Write([&](STATUS_BLOCK &block) {
            block.JobId = each.job;
            block.ErrorCode = each.code;
            block.StatusKind = each.statusKind;
            block.Flags |= STATUS_FLAG_ERROR_PENDING;
        });
        EXPECT_TRUE(WaitFor([&] { return !(Read().Flags & STATUS_FLAG_ERROR_PENDING); }))
            << "error " << std::hex << each.code << " of job " << each.job << " not acknowledged";
    }
    EXPECT_EQ(MessageBoxFile(1), kRibbonOut);
    EXPECT_EQ(MessageBoxFile(2),
              "KESTRON R-42 Error Message\nThe status acquisition attempt "
              "failed.\nPrinting will be aborted.\nPress the OK button.\r\n");
    EXPECT_EQ(MessageBoxFile(3),
              "KESTRON R-42 Error Message\nA printer error occurred\n(error "
              "code : 25h).\nThe printing is aborted. \nPress the OK "
              "button.\r\n");
    EXPECT_FALSE(Exists("trace/messagebox-4.txt"));
    EXPECT_EQ(Close(monitor), 0);
}

TEST_F(MonitorTest, AbortIsWrittenOnlyWhenTheBlockAllowsIt) {
    const pid_t monitor = Start("R42Job!test/Doc");
    ASSERT_TRUE(WaitFor([&] { return LogHas("opened"); }));
    DWORD progress = 1;
    auto step = [&](DWORD job, BYTE control) {
        Write([&](STATUS_BLOCK &block) {
            block.JobId = job;
            block.Pass = 2;
            block.Page = 1;
            block.Progress = ++progress;
            block.ProgressTotal = 1000;
            block.Control = control;
        });
    };
    step(1, 0);
    ASSERT_TRUE(WaitForDisplay({"progress=G data being output..."}));
    kill(monitor, SIGUSR1);  // the user presses "Abort Printing"
    ASSERT_TRUE(WaitForDisplay({"progress=Printing being aborted..."}));
    // While the block does not allow it the request waits: many polls pass without it.
    for (int i = 0; i < 10; ++i) {
        step(1, 0);
        std::this_thread::sleep_for(25ms);
        EXPECT_FALSE(Read().Flags & STATUS_FLAG_ABORT_REQUESTED);
    }
    step(1, STATUS_CONTROL_MAY_ABORT);
    EXPECT_TRUE(WaitFor([&] { return (Read().Flags & STATUS_FLAG_ABORT_REQUESTED) != 0; }));
    // The same job keeps the abort text; a new one brings the pass text back.
    const size_t seen = Log().size();
    step(1, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().size() > seen; }));
    EXPECT_THAT(Log().back(), HasSubstr("progress=Printing being aborted..."));
    step(2, 0);
    EXPECT_TRUE(WaitForDisplay({"job=2 ", "progress=G data being output..."}));
    EXPECT_EQ(Close(monitor), 0);
}

TEST_F(MonitorTest, ASecondMonitorBringsTheFirstToTheFrontAndEnds) {
    const pid_t first = Start("R42Job!test/Doc");
    ASSERT_TRUE(WaitFor([&] { return LogHas("opened"); }));
    const pid_t second = Start("R42Job!test/Other");
    EXPECT_EQ(Finish(second), 0);
    EXPECT_TRUE(WaitFor([&] { return LogHas("front"); }));
    EXPECT_EQ(Close(first), 0);
    // Once the first has gone, a new one runs again.
    const pid_t third = Start("R42Job!test/Doc");
    EXPECT_TRUE(WaitFor([&] { return Log().back() != "closed worker=joined"; }));
    EXPECT_THAT(Log().back(), HasSubstr("opened"));
    EXPECT_EQ(Close(third), 0);
}

TEST_F(MonitorTest, BadCommandLinesEndOrLeaveTheMonitorWithoutADialog) {
    // No "!", or the program's own path: nothing is created and the program ends at once.
    for (const char *line : {"R42Job-test-Doc", "C:\\R42\\JOBMONITOR.EXE R42Job!x/y"}) {
        EXPECT_EQ(Finish(Start(line)), 0) << line;
        EXPECT_FALSE(Exists("trace/monitor.log")) << line;
    }
    // A block that does not exist: the dialog closes, the hidden window stays until closed.
    const pid_t monitor = Start("Missing!test/Doc");
    EXPECT_TRUE(WaitFor([&] { return LogHas("failed mapping"); }));
    std::this_thread::sleep_for(50ms);
    int status = 0;
    EXPECT_EQ(waitpid(monitor, &status, WNOHANG), 0) << "the monitor ended by itself";
    EXPECT_EQ(Close(monitor), 0);
}

TEST_F(MonitorTest, ClosingNeverWaitsForAWriterThatKeepsTheMutex) {
    const pid_t monitor = Start("R42Job!test/Doc");
    ASSERT_TRUE(WaitFor([&] { return LogHas("opened"); }));
    ASSERT_EQ(WaitForSingleObject(mutex_, INFINITE), WAIT_OBJECT_0);
    std::this_thread::sleep_for(60ms);  // the worker now waits for the mutex
    const int exitCode = Close(monitor);
    ReleaseMutex(mutex_);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Log().back(), "closed worker=joined");
}

TEST_F(MonitorTest, PicturesOfEachPassShowThePassColourInTheBar) {
    const pid_t monitor = Start("R42Job!test/Doc");
    ASSERT_TRUE(WaitFor([&] { return LogHas("opened"); }));
    const struct {
        DWORD pass;
        BYTE r, g, b;
    } passes[] = {{1, 255, 0, 0}, {2, 0, 255, 0}, {3, 0, 0, 255}};
    for (const auto &each : passes) {
        Write([&](STATUS_BLOCK &block) {
            block.JobId = 1;
            block.Pass = each.pass;
            block.Page = 1;
            block.Progress = 60 + each.pass;
            block.ProgressTotal = 120;
        });
        ASSERT_TRUE(WaitForDisplay({"pass=" + std::to_string(each.pass) + " ", "bar=5"}));
        std::string picture;
        for (const std::string &line : Log())
            if (line.find("pass=" + std::to_string(each.pass) + " ") != std::string::npos &&
                line.find("picture=display-") != std::string::npos)
                picture = line.substr(line.find("picture=") + 8, 15);
        ASSERT_FALSE(picture.empty());
        const Pixels pixels = ReadPng(root.Host("trace/" + picture));
        // Half the bar in the pass's colour (the picture's artwork holds no such pixel) ...
        EXPECT_GT(pixels.Count(each.r, each.g, each.b), 1000) << picture;
        // The icon control shows icon 1000 of the program, which it loads from its template, at
        // the icon's size: every pixel of the icon's body colour, which nothing else has.
        EXPECT_EQ(pixels.Count(70, 80, 110), 286) << picture;
        // ... and none of the other passes' colours.
        for (const auto &other : passes) {
            if (other.pass != each.pass) {
                EXPECT_EQ(pixels.Count(other.r, other.g, other.b), 0) << picture;
            }
        }
    }
    EXPECT_EQ(Close(monitor), 0);
}

// The emulator as the printer's port: it owns the block, starts the monitor and closes it.
TEST_F(MonitorTest, ThePortComponentsJobShowsEveryPassAndTheRibbonError) {
    const std::string rootArgument = " --root '" + root.hostPath() + "'";
    const std::string out = testsupport::OutputDir();
    ASSERT_EQ(
        std::system(("'" + out + "/r42testpage'" + rootArgument + " --pages 3 >/dev/null").c_str()),
        0);
    // A printer's pace of about a third of a second per pass gives the monitor's polls time to
    // picture every pass, also under the sanitizers.
    const std::string command =
        "R42_MONITOR_TRACE='C:\\trace' R42_MONITOR_POLL_MS=20 '" + out + "/r42emu'" + rootArgument +
        " --quiet --monitor PortJob --start-monitor --speed 5000 --document Holiday"
        " --error ribbon-out@sheet=3,pass=3 'C:\\OUTPUT\\R42.PRN' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 3);  // stopped by the error
    EXPECT_EQ(MessageBoxFile(1), kRibbonOut);
    EXPECT_FALSE(Exists("trace/messagebox-2.txt"));
    for (const char *pass : {"R data", "G data", "B data"}) {
        bool pictured = false;
        for (const std::string &line : Log())
            pictured = pictured || (line.find(pass) != std::string::npos &&
                                    line.find("picture=display-") != std::string::npos &&
                                    line.find("document=Holiday") != std::string::npos);
        EXPECT_TRUE(pictured) << pass;
    }
    EXPECT_EQ(Log().back(), "closed worker=joined");
}

}  // namespace
