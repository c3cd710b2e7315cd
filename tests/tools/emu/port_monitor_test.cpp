// The emulator as the port component: the status block follows the job under its named mutex
// with the flag bits the status monitor reads, printer errors and the monitor's abort stop the
// job, a writer killed while holding the mutex leaves the block usable, and the monitor is
// started with its command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "job_stream.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "port_monitor.h"
#include "stream_checker.h"

namespace emutest {
namespace {

using ::testing::HasSubstr;

// The monitor's side of the block: its mutex and a view, opened by the mapping name.
struct MonitorSide {
    // Opens only what already exists, so the port must be open first; otherwise the handles and
    // the view stay null. The mutex has the prefix before the mapping name because Windows keeps
    // mutexes and file mappings in one name space, where two objects cannot share a name.
    explicit MonitorSide(const char16_t *mapping) {
        mutex =
            OpenMutexW(SYNCHRONIZE, FALSE, (STATUS_MUTEX_PREFIX + std::u16string(mapping)).c_str());
        handle = OpenFileMappingW(FILE_MAP_WRITE, FALSE, mapping);
        if (handle)
            block = static_cast<STATUS_BLOCK *>(MapViewOfFile(handle, FILE_MAP_WRITE, 0, 0, 0));
    }
    // Unmaps the view before closing the handle of its mapping, and skips whatever failed to open.
    ~MonitorSide() {
        if (block)
            UnmapViewOfFile(block);
        for (HANDLE each : {handle, mutex})
            if (each)
                CloseHandle(each);
    }
    // A copy of the block taken under its mutex.
    STATUS_BLOCK Snapshot() {
        STATUS_BLOCK copy{};
        // The wait is bounded, so a port that kept the mutex fails the check instead of hanging
        // the test. An abandoned mutex fails it too, since WAIT_ABANDONED is not WAIT_OBJECT_0: a
        // test that kills the owner has to take and release the mutex itself before its first
        // snapshot.
        EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
        copy = *block;
        ReleaseMutex(mutex);
        return copy;
    }
    HANDLE mutex = nullptr, handle = nullptr;
    STATUS_BLOCK *block = nullptr;
};

// Gives the tests the loaded image processor, the options of a port and a plan whose plane offsets
// they can work out. Each test uses a mapping name of its own, so no block is shared between them.
class PortComponent : public colorproctest::ColorprocTest {
  protected:
    emulator::MonitorOptions Options(const char16_t *mapping) {
        emulator::MonitorOptions options;
        options.mapping = mapping;
        options.document = "Holiday photos";
        options.jobId = 41;
        return options;
    }
    // Two images in each of three planes on two sheets give twelve plane headers. Counting from 1,
    // a header's index is 6 * (sheet - 1) + 2 * (plane - 1) + (image - 1), so index 2 is sheet 1,
    // plane 2, image 1, and index 10 is sheet 2, plane 3, image 1.
    JobPlan TwoImages() {
        JobPlan plan;
        plan.separate = 2;
        plan.places = {{0, 0}, {300, 0}};
        plan.sheets = 2;
        return plan;
    }
};

TEST_F(PortComponent, BlockFollowsTheJobUnderItsMutex) {
    emulator::PortMonitor port;
    std::string problem;
    ASSERT_TRUE(port.Open(Options(u"JobBlock"), problem)) << problem;
    MonitorSide monitor(u"JobBlock");
    ASSERT_NE(monitor.block, nullptr);
    // Between Open and the job start the block already names the document, while the job id 0 says
    // that nothing is printing.
    STATUS_BLOCK idle = monitor.Snapshot();
    EXPECT_EQ(idle.JobId, 0u);
    EXPECT_STREQ(idle.DocumentName, "Holiday photos");

    const JobStream stream = BuildJob(processor, TwoImages());
    // The checker passes what it reads on to the port as its listener, so the block moves on
    // exactly as far as the bytes fed so far.
    emulator::StreamChecker checker(port);
    // Up to the first line of the second image of plane 1 on sheet 1.
    const size_t firstLine = stream.planeHeaders[1] + 11 + 16;
    ASSERT_TRUE(checker.Feed(stream.bytes.data(), firstLine));
    STATUS_BLOCK block = monitor.Snapshot();
    EXPECT_EQ(block.JobId, 41u);
    EXPECT_EQ(block.Page, 1u);
    EXPECT_EQ(block.Pass, static_cast<DWORD>(STATUS_PASS_RED));
    EXPECT_EQ(block.Progress, 9u) << "8 lines of the first image and one of the second";
    EXPECT_EQ(block.ProgressTotal, 16u) << "the lines of both images of the pass";
    EXPECT_EQ(block.Control & STATUS_CONTROL_MAY_ABORT, STATUS_CONTROL_MAY_ABORT);
    EXPECT_EQ(block.Flags, 0);

    // While the monitor holds the mutex the writer waits: no update happens beside it.
    ASSERT_EQ(WaitForSingleObject(monitor.mutex, 0), WAIT_OBJECT_0);
    // Atomic because the writer thread sets it while this thread reads it. The feeding needs a
    // thread of its own: a Win32 mutex lets its owner wait on it again, so a feed from this thread
    // would pass straight through.
    std::atomic<bool> fed{false};
    std::thread writer([&] {
        // Feeds the last seven lines of the second image, then the header of plane 2 and its first
        // line. The progress therefore goes up to 16 and starts again at 1 for the new pass.
        checker.Feed(stream.bytes.data() + firstLine, stream.planeHeaders[2] + 11 + 16 - firstLine);
        fed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fed) << "the writer updated the block without its mutex";
    // Read directly through the view, as this thread holds the mutex at this point.
    EXPECT_EQ(monitor.block->Progress, 9u);
    // Has to come before the join: the writer is waiting for this mutex and could not end
    // otherwise.
    ReleaseMutex(monitor.mutex);
    writer.join();
    block = monitor.Snapshot();
    EXPECT_EQ(block.Pass, static_cast<DWORD>(STATUS_PASS_GREEN));
    EXPECT_EQ(block.Progress, 1u);

    const size_t rest = stream.bytes.size() - (stream.planeHeaders[2] + 11 + 16);
    ASSERT_TRUE(checker.Feed(stream.bytes.data() + stream.planeHeaders[2] + 11 + 16, rest));
    EXPECT_TRUE(checker.Finish());
    block = monitor.Snapshot();
    EXPECT_EQ(block.Page, 2u);
    EXPECT_EQ(block.Pass, static_cast<DWORD>(STATUS_PASS_BLUE));
    EXPECT_EQ(block.Progress, block.ProgressTotal);
    port.Close();
    // The monitor's own mapping handle and view keep the block readable after the port has closed
    // its side.
    block = monitor.Snapshot();
    EXPECT_EQ(block.JobId, 0u) << "no job once the stream has ended";
    EXPECT_EQ(block.Control, 0);
}

TEST_F(PortComponent, DocumentNameReachesTheBlockInTheAnsiCodePage) {
    const std::pair<std::string, std::string> cases[] = {
        {"Caf\xC3\xA9 menu", "Caf\xE9 menu"},            // UTF-8 in, Windows-1252 in the block
        {std::string(300, 'a'), std::string(260, 'a')},  // cut, with room for the zero
    };
    for (const auto &[given, held] : cases) {
        emulator::MonitorOptions options = Options(u"NameBlock");
        options.document = given;
        emulator::PortMonitor port;
        std::string problem;
        ASSERT_TRUE(port.Open(options, problem)) << problem;
        MonitorSide monitor(u"NameBlock");
        // The string constructor stops at the first zero, so the second case also shows that a
        // zero follows the 260th character.
        EXPECT_EQ(std::string(monitor.Snapshot().DocumentName), held);
    }
}

TEST_F(PortComponent, PrinterErrorIsRaisedAtItsPassAndStopsTheJob) {
    struct Case {
        const char *spec;
        WORD code;
        DWORD kind;
    };
    // The second spec gives pass before sheet, showing that the order of the conditions does not
    // matter. The number in printer-23 is read as hexadecimal and becomes the high byte of the
    // code, 0x2300, whereas a failed status read has code 0 and is told apart by its kind.
    for (const Case &each : {Case{"ribbon-out@sheet=2,pass=3", 0x1100, 0},
                             Case{"status-failed@pass=3,sheet=2", 0, STATUS_KIND_READ_FAILED},
                             Case{"printer-23@sheet=2,pass=3", 0x2300, 0}}) {
        emulator::MonitorOptions options = Options(u"ErrorBlock");
        emulator::InjectedError error;
        std::string problem;
        ASSERT_TRUE(emulator::ParseInjectedError(each.spec, error, problem)) << problem;
        options.errors.push_back(error);
        emulator::PortMonitor port;
        ASSERT_TRUE(port.Open(options, problem)) << problem;
        MonitorSide monitor(u"ErrorBlock");
        const JobStream stream = BuildJob(processor, TwoImages());
        emulator::StreamChecker checker(port);
        // The whole stream is offered at once; the false result comes from the port stopping the
        // checker, not from damage in the stream.
        EXPECT_FALSE(checker.Feed(stream.bytes.data(), stream.bytes.size()));
        EXPECT_TRUE(checker.ListenerStopped());
        EXPECT_THAT(port.StopReason(), HasSubstr("at sheet 2, pass 3: printing is aborted"));
        const STATUS_BLOCK block = monitor.Snapshot();
        // Nothing plays the monitor here, so the pending flag is still set when the test looks.
        EXPECT_EQ(block.Flags & STATUS_FLAG_ERROR_PENDING, STATUS_FLAG_ERROR_PENDING) << each.spec;
        EXPECT_EQ(block.ErrorCode, each.code) << each.spec;
        EXPECT_EQ(block.StatusKind, each.kind) << each.spec;
        EXPECT_EQ(block.Page, 2u);
        EXPECT_EQ(block.Control & STATUS_CONTROL_MAY_ABORT, 0) << "nothing left to abort";
        // Header 10 opens plane 3 of sheet 2. The checker stands right behind its 11 bytes, so the
        // error came with the start of the pass, before its first line.
        EXPECT_EQ(checker.Offset(), stream.planeHeaders[10] + 11) << "no line of that pass printed";
    }
    emulator::InjectedError error;
    std::string problem;
    // The refused specs are a name that is not known, a pass beyond the third, a sheet 0 although
    // sheets count from 1, and a condition on something other than sheet or pass.
    for (const char *bad : {"ribbon", "ribbon-out@pass=4", "paper-out@sheet=0", "paper-out@page=2"})
        EXPECT_FALSE(emulator::ParseInjectedError(bad, error, problem)) << bad;
}

TEST_F(PortComponent, AbortRequestOfTheMonitorStopsTheJob) {
    emulator::PortMonitor port;
    std::string problem;
    ASSERT_TRUE(port.Open(Options(u"AbortBlock"), problem)) << problem;
    MonitorSide monitor(u"AbortBlock");
    const JobStream stream = BuildJob(processor, TwoImages());
    emulator::StreamChecker checker(port);
    // Behind the header of plane 2: the second pass has begun but none of its lines has been fed,
    // so the abort has to be noticed within that pass.
    const size_t secondPass = stream.planeHeaders[2] + 11;
    ASSERT_TRUE(checker.Feed(stream.bytes.data(), secondPass));
    ASSERT_EQ(WaitForSingleObject(monitor.mutex, 1000), WAIT_OBJECT_0);
    ASSERT_TRUE(monitor.block->Control & STATUS_CONTROL_MAY_ABORT);
    // Sets the bit with an OR under the mutex, so the other flags in the byte keep their values.
    monitor.block->Flags |= STATUS_FLAG_ABORT_REQUESTED;
    ReleaseMutex(monitor.mutex);
    EXPECT_FALSE(checker.Feed(stream.bytes.data() + secondPass, stream.bytes.size() - secondPass));
    EXPECT_TRUE(checker.ListenerStopped());
    EXPECT_EQ(port.StopReason(), "the status monitor aborted the job at sheet 1, pass 2");
    EXPECT_EQ(monitor.Snapshot().Control & STATUS_CONTROL_MAY_ABORT, 0);
}

TEST_F(PortComponent, WriterKilledHoldingTheMutexLeavesTheBlockUsable) {
    // The pipe tells the parent when the child holds the mutex; without it the kill could come too
    // early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        emulator::PortMonitor port;
        std::string problem;
        emulator::MonitorOptions options = Options(u"KilledBlock");
        if (port.Open(options, problem)) {
            // Called directly, without a stream, so that the block carries job id 41 when the
            // child dies.
            port.JobStart(0);
            HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, u"R42MutexObjKilledBlock");
            if (WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0)
                (void)!write(ready[1], "x", 1);
        }
        pause();  // killed in the middle of an update
        // Leaves without running the exit handlers and buffers the child inherited from the test
        // program.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // Opened before the kill, so that the mutex and the block still have a holder when the child's
    // handles are gone.
    MonitorSide monitor(u"KilledBlock");
    ASSERT_NE(monitor.block, nullptr);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    // WAIT_ABANDONED still hands over the ownership, so this thread must release the mutex. That
    // also ends the abandoned state, and later waits return WAIT_OBJECT_0 again.
    ASSERT_EQ(WaitForSingleObject(monitor.mutex, 5000), WAIT_ABANDONED);
    EXPECT_EQ(monitor.block->JobId, 41u) << "the block is still there to read";
    // Leaves a request of the dead job behind, for the next JobStart to clear.
    monitor.block->Flags = STATUS_FLAG_ABORT_REQUESTED;
    ASSERT_TRUE(ReleaseMutex(monitor.mutex));

    // A port component started again for the same block takes it over and writes it whole.
    emulator::PortMonitor again;
    std::string problem;
    ASSERT_TRUE(again.Open(Options(u"KilledBlock"), problem)) << problem;
    again.JobStart(0);
    const STATUS_BLOCK block = monitor.Snapshot();
    EXPECT_EQ(block.JobId, 41u);
    EXPECT_EQ(block.Flags, 0) << "the old job's request does not carry over";
    close(ready[0]);
    close(ready[1]);
}

// Runs the emulator as a process of its own, with the monitor double as the program it starts, and
// judges both by the exit code and the files they write.
class StartedMonitor : public testsupport::PlatformTest {
  protected:
    // Puts the arguments into the shell command unquoted, so a caller can pass several options and
    // has to quote its own values. The exit code is -1 when the shell did not end normally.
    std::string RunEmulator(const std::string &arguments, const std::string &port, int &exitCode,
                            bool abort = false) {
        const std::string record = root.Host("monitor.txt");
        const std::string command = std::string(abort ? "R42_MONITOR_DOUBLE_ABORT=1 " : "") +
                                    "R42_MONITOR_DOUBLE_RECORD='" + record + "' '" +
                                    testsupport::OutputDir() + "/r42emu' --root '" +
                                    root.hostPath() + "' --quiet --monitor-program '" +
                                    testsupport::OutputDir() + "/emu_monitor_double' " + arguments +
                                    " '" + port + "' 2>'" + root.Host("err.txt") + "'";
        const int status = std::system(command.c_str());
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The double flushes its record before it releases the mutex, so an error the emulator has
        // seen acknowledged is already in the file.
        std::ifstream in(record);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Port() {
        colorproctest::ColorprocModule processor;
        JobPlan plan;
        plan.sheets = 2;
        const JobStream stream = BuildJob(processor, plan);
        // Set after the processor has been loaded, so that the rest of the test works in this
        // fixture's root.
        EXPECT_TRUE(PlatformSetRoot(root.hostPath().c_str()));
        return root.WriteFile("job.prn", std::string(stream.bytes.begin(), stream.bytes.end()));
    }
};

TEST_F(StartedMonitor, MonitorGetsItsCommandLineAndReportsTheError) {
    const std::string port = Port();
    int exitCode = -1;
    const std::string record = RunEmulator(
        "--monitor PrintJob7 --document 'Summer/2026' --error ribbon-out@sheet=2,pass=3", port,
        exitCode);
    EXPECT_EQ(exitCode, 3);
    // The mapping name ends at the exclamation mark, and the slash inside the document name is
    // passed on as it is.
    EXPECT_THAT(record, HasSubstr("command PrintJob7!r42emu/Summer/2026\n"));
    EXPECT_THAT(record, HasSubstr("error 1100 kind 0 page 2 pass 3\n"))
        << "the emulator waited until the monitor acknowledged the error";
    std::ifstream err(root.Host("err.txt"));
    std::ostringstream text;
    text << err.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("printer error ribbon-out"));
}

TEST_F(StartedMonitor, MonitorsAbortEndsAPacedJob) {
    const std::string port = Port();
    int exitCode = -1;
    // 48 lines at 100 lines a second: the monitor polls long before the job could end.
    const std::string record = RunEmulator("--monitor PacedJob --speed 100", port, exitCode, true);
    EXPECT_EQ(exitCode, 3);
    // The first sheet has 24 lines, about 240 ms at this speed, and the double looks every 10 ms
    // once there is progress, so its request falls on page 1.
    EXPECT_THAT(record, HasSubstr("abort requested at page 1"));
}

}  // namespace
}  // namespace emutest
