// Jobs at a printer's port: the bytes that reach a file or a program, and a port that fails.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "platform_root.h"

namespace {

using testsupport::W;

class PortTest : public testsupport::PlatformTest {
  protected:
    // A printer of its own driver whose port is `port`; returns an open handle.
    HANDLE PrinterAt(const std::u16string &port) {
        testsupport::RegisterDriver({u"Port Test Driver"});
        std::u16string name =
            u"Port Test " + std::u16string(1, static_cast<char16_t>(u'A' + count++));
        return testsupport::AddTestPrinter(name, u"Port Test Driver", port);
    }

    static DWORD Start(HANDLE printer, const char16_t *outputFile = nullptr) {
        std::u16string document = u"Holiday photo", output = outputFile ? outputFile : u"";
        DOC_INFO_1W info{document.data(), outputFile ? output.data() : nullptr, nullptr};
        return StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    }

    static std::string HostBytes(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    int count = 0;
};

const std::string kJob =
    std::string("\x1b\x40job start\0\x01\x02", 14) + std::string(70000, '\xA5') + "end";

void Send(HANDLE printer, const std::string &bytes) {
    // In pieces no larger than the driver's output buffer, as the driver sends them.
    for (size_t at = 0; at < bytes.size(); at += 0x7FFF) {
        DWORD piece = static_cast<DWORD>(std::min<size_t>(0x7FFF, bytes.size() - at)), written = 0;
        ASSERT_TRUE(WritePrinter(printer, const_cast<char *>(bytes.data() + at), piece, &written));
        ASSERT_EQ(written, piece);
    }
}

TEST_F(PortTest, AFilePortReceivesTheJobsBytes) {
    for (const char16_t *port : {u"C:\\OUTPUT\\R42.PRN", u"FILE:C:\\OUTPUT\\R42.PRN"}) {
        SCOPED_TRACE(testsupport::Narrow(port));
        root.WriteFile("OUTPUT/R42.PRN", "an older job that must be replaced");
        HANDLE printer = PrinterAt(port);
        ASSERT_NE(Start(printer), 0u);
        EXPECT_TRUE(StartPagePrinter(printer));
        Send(printer, kJob);
        EXPECT_TRUE(EndPagePrinter(printer));
        EXPECT_TRUE(EndDocPrinter(printer));
        EXPECT_TRUE(root.ReadFile("OUTPUT/R42.PRN") == kJob)
            << "the port file differs from the job";
        ClosePrinter(printer);
    }
}

// A file port gathers small pieces into large writes: pieces of every size, one far larger
// than the gathering, and more bytes than it holds at once arrive whole and in order, and the
// job's byte count follows what was handed over.
TEST_F(PortTest, AFilePortGathersPiecesOfEverySizeIntoTheSameBytes) {
    std::string job;
    std::vector<size_t> pieces = {1, 0x7FFF, 17, 3 << 20, 0x7FFF, 0x7FFF, 5};
    for (int filler = 0; filler < 40; ++filler)
        pieces.push_back(0x7FFF - filler);
    for (size_t piece : pieces)
        for (size_t at = 0; at < piece; ++at)
            job.push_back(static_cast<char>((job.size() * 131 + piece) % 251));
    root.WriteFile("OUTPUT/R42.PRN", "");
    HANDLE printer = PrinterAt(u"C:\\OUTPUT\\R42.PRN");
    ASSERT_NE(Start(printer), 0u);
    size_t at = 0;
    for (size_t piece : pieces) {
        DWORD written = 0;
        ASSERT_TRUE(WritePrinter(printer, job.data() + at, static_cast<DWORD>(piece), &written));
        ASSERT_EQ(written, piece);
        at += piece;
    }
    ULONGLONG counted = 0;
    EXPECT_TRUE(PlatformGetJobBytes(printer, &counted));
    EXPECT_EQ(counted, job.size());
    EXPECT_TRUE(EndDocPrinter(printer));
    EXPECT_TRUE(root.ReadFile("OUTPUT/R42.PRN") == job) << "the port file differs from the job";
    ClosePrinter(printer);
}

TEST_F(PortTest, AnOutputFileTakesTheJobInsteadOfThePort) {
    root.WriteFile("TEMP/.keep", "");
    HANDLE printer = PrinterAt(u"C:\\OUTPUT\\R42.PRN");
    ASSERT_NE(Start(printer, u"C:\\TEMP\\copy.prn"), 0u);
    Send(printer, "ABC");
    EXPECT_TRUE(EndDocPrinter(printer));
    EXPECT_EQ(root.ReadFile("TEMP/copy.prn"), "ABC");
    EXPECT_EQ(root.ReadFile("OUTPUT/R42.PRN"), "");
    ClosePrinter(printer);
}

TEST_F(PortTest, AProgramPortReadsTheJobOnItsInput) {
    const std::string received = root.Host("received.prn");
    HANDLE printer = PrinterAt(W("PIPE:/bin/dd of=" + received + " status=none"));
    ASSERT_NE(Start(printer), 0u);
    Send(printer, kJob);
    EXPECT_TRUE(EndDocPrinter(printer)) << "the program ended well";
    EXPECT_TRUE(HostBytes(received) == kJob) << "the program received other bytes than the job's";
    ClosePrinter(printer);
}

// The program's own writer at an "APP:" port: each thread's jobs reach the writer that thread
// set, a writer that refuses fails the job, and a thread without one starts no job.
TEST_F(PortTest, AnApplicationPortHandsTheBytesToTheThreadsWriter) {
    struct Sink {
        std::string bytes;
        bool refuse = false;
        static BOOL Write(void *context, const void *bytes, DWORD count) {
            Sink &sink = *static_cast<Sink *>(context);
            if (sink.refuse)
                return FALSE;
            sink.bytes.append(static_cast<const char *>(bytes), count);
            return TRUE;
        }
    };
    HANDLE printer = PrinterAt(u"APP:");
    EXPECT_EQ(Start(printer), 0u) << "no writer on this thread";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));

    Sink sink, other;
    PlatformSetThreadPort(Sink::Write, &sink);
    std::thread([&] {
        PlatformSetThreadPort(Sink::Write, &other);
        HANDLE second = PrinterAt(u"APP:");
        ASSERT_NE(Start(second), 0u);
        Send(second, "other thread");
        EXPECT_TRUE(EndDocPrinter(second));
        ClosePrinter(second);
    }).join();
    ASSERT_NE(Start(printer), 0u);
    Send(printer, kJob);
    EXPECT_TRUE(EndDocPrinter(printer));
    EXPECT_TRUE(sink.bytes == kJob) << "the writer received other bytes than the job's";
    EXPECT_EQ(other.bytes, "other thread");

    sink.refuse = true;
    ASSERT_NE(Start(printer), 0u);
    char byte = 1;
    DWORD written = 9;
    EXPECT_FALSE(WritePrinter(printer, &byte, 1, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(EndDocPrinter(printer)) << "a job the writer refused did not print";
    PlatformSetThreadPort(nullptr, nullptr);
    ClosePrinter(printer);
}

TEST_F(PortTest, APortThatFailsIsReported) {
    HANDLE noJob = PrinterAt(u"C:\\OUTPUT\\R42.PRN");
    DWORD written = 7;
    char byte = 0;
    EXPECT_FALSE(WritePrinter(noJob, &byte, 1, &written));
    EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(EndDocPrinter(noJob));
    ClosePrinter(noJob);

    // A program that stops reading: the write fails and counts what went out; the application
    // goes on (no broken-pipe signal ends it).
    HANDLE quits = PrinterAt(u"PIPE:/bin/true");
    ASSERT_NE(Start(quits), 0u);
    std::vector<char> page(1 << 20, 'x');
    bool failed = false;
    for (int attempt = 0; attempt < 64 && !failed; ++attempt)
        failed = !WritePrinter(quits, page.data(), static_cast<DWORD>(page.size()), &written);
    EXPECT_TRUE(failed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE)) << "the port program ended";
    EXPECT_LT(written, page.size());
    EXPECT_FALSE(WritePrinter(quits, page.data(), 1, &written)) << "the job stays failed";
    EXPECT_FALSE(EndDocPrinter(quits));
    ClosePrinter(quits);

    HANDLE refuses = PrinterAt(u"PIPE:/bin/false");
    ASSERT_NE(Start(refuses), 0u);
    EXPECT_FALSE(EndDocPrinter(refuses)) << "a program's failure is the job's failure";
    ClosePrinter(refuses);

    HANDLE missing = PrinterAt(u"PIPE:/no/such/program");
    EXPECT_EQ(Start(missing), 0u);
    ClosePrinter(missing);

    HANDLE outside = PrinterAt(u"C:\\..\\..\\etc\\r42.prn");
    EXPECT_EQ(Start(outside), 0u) << "a port never leaves the platform root";
    ClosePrinter(outside);
}

// A program that never reads, and one that never ends: after the port timeout without progress
// the write fails, or the end of the job gives up, with ERROR_TIMEOUT, and the program is ended.
TEST_F(PortTest, AProgramThatTakesNothingFailsTheJobAfterThePortTimeout) {
    PlatformSetPortTimeout(200);
    std::vector<char> page(1 << 20, 'x');
    HANDLE stalls = PrinterAt(u"PIPE:/bin/sleep 100");
    ASSERT_NE(Start(stalls), 0u);
    DWORD written = 0;
    bool failed = false;
    for (int attempt = 0; attempt < 64 && !failed; ++attempt)
        failed = !WritePrinter(stalls, page.data(), static_cast<DWORD>(page.size()), &written);
    EXPECT_TRUE(failed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_TRUE(AbortPrinter(stalls)) << "an abandoned job does not wait for its program";
    ClosePrinter(stalls);

    HANDLE lingers = PrinterAt(u"PIPE:/bin/sleep 100");
    ASSERT_NE(Start(lingers), 0u);
    Send(lingers, "a few bytes, held in the port's buffer");
    EXPECT_FALSE(EndDocPrinter(lingers));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    ClosePrinter(lingers);
    PlatformSetPortTimeout(0);
    EXPECT_EQ(PlatformPortTimeout(), 600u * 1000) << "ten minutes unless configured";
}

// Past the file-size limit a port file's write fails like one to a full disk, with its own
// reason; the program is not ended by the host's signal. A file port gathers the driver's small
// pieces, so their failure is reported when the job ends; a piece as large as the port's
// gathering is written at once and fails at once, with the bytes that did fit.
TEST_F(PortTest, APortFilePastTheFileSizeLimitFailsTheWrite) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    root.WriteFile("OUTPUT/R42.PRN", "");
    HANDLE printer = PrinterAt(u"C:\\OUTPUT\\R42.PRN");
    auto limitedJob = [printer](size_t pieceBytes) {
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<char> piece(pieceBytes, 'x');
        DWORD written = 0;
        bool started = Start(printer) != 0;
        bool failed =
            !WritePrinter(printer, piece.data(), static_cast<DWORD>(piece.size()), &written) ||
            !EndDocPrinter(printer);
        DWORD error = GetLastError();
        AbortPrinter(printer);
        std::fprintf(stderr, "started %d failed %d error %u written %u\n", started, failed, error,
                     written);
        std::exit(started && failed && error == ERROR_FILE_TOO_LARGE ? 0 : 1);
    };
    EXPECT_EXIT(limitedJob(8192), testing::ExitedWithCode(0),
                "started 1 failed 1 error 223 written 8192");
    EXPECT_EXIT(limitedJob(1 << 20), testing::ExitedWithCode(0),
                "started 1 failed 1 error 223 written 4096");
    ClosePrinter(printer);
}

TEST_F(PortTest, APortFileHeldWithoutSharingIsNotCut) {
    const std::string before = "an earlier job that is still being read";
    root.WriteFile("OUTPUT/R42.PRN", before);
    HANDLE held =
        CreateFileW(u"C:\\OUTPUT\\R42.PRN", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    HANDLE printer = PrinterAt(u"C:\\OUTPUT\\R42.PRN");
    SetLastError(0);
    DWORD job = Start(printer);
    DWORD error = GetLastError();
    EXPECT_EQ(job, 0u) << "the job started on a file held without sharing";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION))
        << "expected " << ERROR_SHARING_VIOLATION << ", got " << error;
    std::string now = root.ReadFile("OUTPUT/R42.PRN");
    EXPECT_EQ(now, before) << "expected the file's bytes unchanged, got \"" << now << "\"";
    if (job)
        EndDocPrinter(printer);
    CloseHandle(held);

    // Once it is closed the port takes the job, and holds the file while the job runs: others
    // may read it but not write it.
    ASSERT_NE(Start(printer), 0u);
    Send(printer, "ABC");
    HANDLE reader =
        CreateFileW(u"C:\\OUTPUT\\R42.PRN", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "reading the job while it is written is fine";
    CloseHandle(reader);
    HANDLE writer =
        CreateFileW(u"C:\\OUTPUT\\R42.PRN", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "the port does not share writing";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(EndDocPrinter(printer));
    EXPECT_EQ(root.ReadFile("OUTPUT/R42.PRN"), "ABC");
    writer =
        CreateFileW(u"C:\\OUTPUT\\R42.PRN", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "the job's end gives the file back";
    CloseHandle(writer);
    ClosePrinter(printer);
}

TEST_F(PortTest, APortFileThroughALinkOutOfTheRootIsRefused) {
    const std::string outside = root.hostPath() + "-outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(root.Host("OUTPUT"));
    std::filesystem::create_symlink(outside + "/R42.PRN", root.Host("OUTPUT/R42.PRN"));
    HANDLE printer = PrinterAt(u"C:\\OUTPUT\\R42.PRN");
    EXPECT_EQ(Start(printer), 0u) << "a job was started through a link out of the root";
    EXPECT_FALSE(std::filesystem::exists(outside + "/R42.PRN")) << "a file was made outside";
    ClosePrinter(printer);
    std::filesystem::remove_all(outside);
}

}  // namespace
