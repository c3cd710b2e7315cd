// The output sink at a real printer port: the page orders of the spooled modes, copies, section
// accounting, the spool file's life, and ports and spool files that fail in the middle of a job.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "output_sink.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "printer_fixture.h"

namespace {

// The bytes that went through one kind of call, and how many each call moved.
struct Pieces {
    std::vector<DWORD> sizes;
    std::string bytes;

    void Add(const void *piece, DWORD count) {
        sizes.push_back(count);
        bytes.append(static_cast<const char *>(piece), count);
    }
};

// The spool file's own calls, seen on their way from the sink into the platform. The test program
// defines the three file functions below, so the sink linked into it calls these; each passes the
// call on to the platform library's own function unchanged.
struct SpoolFileCalls {
    HANDLE file = nullptr;  // the spool file whose calls are recorded; none records nothing
    Pieces writes, reads;
} spoolFileCalls;

template <typename Function>
Function *PlatformFunction(Function *, const char *name) {
    return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                          LPOVERLAPPED overlapped) {
    static auto *platformWriteFile = PlatformFunction(&WriteFile, "WriteFile");
    BOOL result = platformWriteFile(file, buffer, bytesToWrite, bytesWritten, overlapped);
    if (file && file == spoolFileCalls.file)
        spoolFileCalls.writes.Add(buffer, bytesToWrite);
    return result;
}

extern "C" BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                         LPOVERLAPPED overlapped) {
    static auto *platformReadFile = PlatformFunction(&ReadFile, "ReadFile");
    BOOL result = platformReadFile(file, buffer, bytesToRead, bytesRead, overlapped);
    if (file && file == spoolFileCalls.file)
        spoolFileCalls.reads.Add(buffer, result && bytesRead ? *bytesRead : 0);
    return result;
}

namespace {

using output::OutputSink;

// A job whose every section is recognisable at the port. The page bodies are larger than the
// sink's buffer, so they cross several writes; each page trailer arrives in two parts, the
// second after NewPage, and must still follow its own page.
std::string JobHeader() {
    return "<job>";
}
std::string JobTrailer() {
    return "</job>";
}
std::string PageHeader(int page) {
    return "<page " + std::to_string(page) + ">";
}
std::string PageBody(int page) {
    return std::string(70000 + page, static_cast<char>('a' + page));
}
std::string TrailerBeforeNewPage(int page) {
    return "</page " + std::to_string(page);
}
std::string TrailerAfterNewPage() {
    return ">";
}
std::string Page(int page) {
    return PageHeader(page) + PageBody(page) + TrailerBeforeNewPage(page) + TrailerAfterNewPage();
}

// "H", "T" and page digits, e.g. "H321T", spelled out as the bytes the port must receive.
std::string Expected(const std::string &order) {
    std::string bytes;
    for (char token : order)
        bytes += token == 'H' ? JobHeader() : token == 'T' ? JobTrailer() : Page(token - '0');
    return bytes;
}

bool EmitText(OutputSink &sink, const std::string &text) {
    return output::Emit(sink, reinterpret_cast<const BYTE *>(text.data()),
                        static_cast<DWORD>(text.size())) == static_cast<LONG>(text.size());
}

// Produces the job's sections in the order the band back end does.
bool ProduceJob(OutputSink &sink, int pages) {
    bool produced = output::SelectSection(sink, SECTION_JOB_HEADER) && EmitText(sink, JobHeader());
    for (int page = 1; page <= pages; ++page)
        produced =
            produced && output::SelectSection(sink, SECTION_PAGE_HEADER) &&
            EmitText(sink, PageHeader(page)) && output::SelectSection(sink, SECTION_PAGE_BODY) &&
            EmitText(sink, PageBody(page)) && output::SelectSection(sink, SECTION_PAGE_TRAILER) &&
            EmitText(sink, TrailerBeforeNewPage(page)) && output::NewPage(sink) &&
            EmitText(sink, TrailerAfterNewPage());
    return produced && output::SelectSection(sink, SECTION_JOB_TRAILER) &&
           EmitText(sink, JobTrailer());
}

class OutputSinkTest : public outputtest::PrinterTest {
  protected:
    ~OutputSinkTest() override { output::ReleaseSink(sink); }

    bool Open(DWORD mode, WORD jobCopies = 1, WORD pageCopies = 1) {
        return output::OpenSink(sink, printer, mode, jobCopies, pageCopies, OUTPUT_BUFFER_BYTES,
                                WritePrinter, 0);
    }

    // In the child process of a death test: 0 when the spool file's failed write abandoned the
    // job as it should.
    int SpoolOntoAFullDisk() {
        rlimit limit = {1 << 20, 1 << 20};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        if (!Open(OUTPUT_SPOOLED))
            return 1;
        const std::string band(0x7FFF, 'b');
        LONG result = 0;
        for (int piece = 0; piece < 64 && result >= 0; ++piece)
            result = output::Emit(sink, reinterpret_cast<const BYTE *>(band.data()),
                                  static_cast<DWORD>(band.size()));
        bool abandoned = result == output::kEmitWriteFailed && SpoolFiles().empty() &&
                         !output::NewPage(sink) && !output::Replay(sink);
        output::ReleaseSink(sink);
        return abandoned ? 0 : 2;
    }

    OutputSink sink = {};
};

struct OrderCase {
    DWORD mode;
    int pages;
    WORD jobCopies;
    WORD pageCopies;
    const char *order;
};

class PageOrderTest : public OutputSinkTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PageOrderTest, ThePortReceivesThePagesInTheModesOrder) {
    const OrderCase &c = GetParam();
    StartPrinterJob();
    ASSERT_TRUE(Open(c.mode, c.jobCopies, c.pageCopies));
    ASSERT_TRUE(ProduceJob(sink, c.pages));
    EXPECT_EQ(SpoolFiles().size(), c.mode == OUTPUT_DIRECT ? 0u : 1u)
        << "a spooled job keeps exactly one spool file; a direct job none";
    for (const std::string &name : SpoolFiles()) {
        std::u16string path = u"C:\\TEMP\\" + testsupport::W(name);
        HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "the spool file is not shared";
        EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
    }
    EXPECT_TRUE(output::Replay(sink));
    output::ReleaseSink(sink);
    EXPECT_TRUE(SpoolFiles().empty()) << "the spool file is deleted with the sink";
    ASSERT_TRUE(EndPrinterJob());
    EXPECT_TRUE(PortBytes() == Expected(c.order)) << "expected the order " << c.order;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PageOrderTest,
    ::testing::Values(
        OrderCase{OUTPUT_DIRECT, 3, 1, 1, "H123T"}, OrderCase{OUTPUT_SPOOLED, 3, 1, 1, "H123T"},
        OrderCase{OUTPUT_REVERSE, 3, 1, 1, "H321T"}, OrderCase{OUTPUT_ODD_PAGES, 5, 1, 1, "H135T"},
        OrderCase{OUTPUT_EVEN_PAGES, 5, 1, 1, "H24T"}, OrderCase{OUTPUT_ODD_PAGES, 1, 1, 1, "H1T"},
        // A document without an even page sends its job header only.
        OrderCase{OUTPUT_EVEN_PAGES, 1, 1, 1, "H"},
        OrderCase{OUTPUT_SPOOLED, 2, 2, 2, "H1122TH1122T"},
        OrderCase{OUTPUT_REVERSE, 2, 1, 3, "H222111T"},
        // Odd and even pages are sent once each, whatever the page copies.
        OrderCase{OUTPUT_EVEN_PAGES, 4, 2, 3, "H24TH24T"},
        OrderCase{OUTPUT_SPOOLED, 0, 1, 1, "HT"}),
    [](const auto &info) {
        const OrderCase &c = info.param;
        return "Mode" + std::to_string(c.mode) + "Pages" + std::to_string(c.pages) + "Copies" +
               std::to_string(c.jobCopies) + "x" + std::to_string(c.pageCopies);
    });

TEST_F(OutputSinkTest, APageThatNeverEndedIsNotReplayedInPlaceOfTheFirst) {
    StartPrinterJob();
    ASSERT_TRUE(Open(OUTPUT_REVERSE));
    ASSERT_TRUE(output::SelectSection(sink, SECTION_JOB_HEADER) && EmitText(sink, JobHeader()));
    for (int page = 1; page <= 2; ++page)
        ASSERT_TRUE(
            output::SelectSection(sink, SECTION_PAGE_HEADER) && EmitText(sink, PageHeader(page)) &&
            output::SelectSection(sink, SECTION_PAGE_BODY) && EmitText(sink, PageBody(page)) &&
            output::SelectSection(sink, SECTION_PAGE_TRAILER) &&
            EmitText(sink, TrailerBeforeNewPage(page)) && output::NewPage(sink) &&
            EmitText(sink, TrailerAfterNewPage()));
    // A third page whose band failed: begun, never ended.
    ASSERT_TRUE(output::SelectSection(sink, SECTION_PAGE_HEADER) && EmitText(sink, PageHeader(3)));
    ASSERT_TRUE(output::SelectSection(sink, SECTION_JOB_TRAILER) && EmitText(sink, JobTrailer()));
    EXPECT_TRUE(output::Replay(sink));
    output::ReleaseSink(sink);
    ASSERT_TRUE(EndPrinterJob());
    EXPECT_TRUE(PortBytes() == Expected("H21T"));
}

TEST_F(OutputSinkTest, RefusesModesCopiesAndBufferSizesOutOfRange) {
    StartPrinterJob();
    struct Refusal {
        DWORD mode;
        WORD jobCopies, pageCopies;
        DWORD bufferSize;
    };
    for (Refusal r : {Refusal{0, 1, 1, OUTPUT_BUFFER_BYTES}, Refusal{4, 1, 1, OUTPUT_BUFFER_BYTES},
                      Refusal{7, 1, 1, OUTPUT_BUFFER_BYTES}, Refusal{OUTPUT_SPOOLED, 1, 1, 0},
                      // Larger than the largest piece the spooler is given at once.
                      Refusal{OUTPUT_DIRECT, 1, 1, OUTPUT_BUFFER_BYTES + 1},
                      Refusal{OUTPUT_SPOOLED, 0, 1, OUTPUT_BUFFER_BYTES},
                      Refusal{OUTPUT_REVERSE, 1, 0, OUTPUT_BUFFER_BYTES}}) {
        OutputSink refused = {};
        EXPECT_FALSE(output::OpenSink(refused, printer, r.mode, r.jobCopies, r.pageCopies,
                                      r.bufferSize, WritePrinter, 0))
            << "mode " << r.mode << ", buffer " << r.bufferSize;
        EXPECT_EQ(refused.buffer, nullptr);
    }
    EXPECT_TRUE(SpoolFiles().empty());
}

// A program at the port that takes 100 bytes and stops reading: the job is abandoned at the
// first short write, nothing more is sent, and the printer got exactly the first 100 bytes.
class FailingPortTest : public OutputSinkTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(FailingPortTest, APortThatStopsReadingAbandonsTheJob) {
    const DWORD mode = GetParam();
    const std::string received = root.Host("received.prn");
    StartPrinterJob(testsupport::W("PIPE:/bin/dd bs=1 count=100 status=none of=" + received));
    ASSERT_TRUE(Open(mode));
    const std::string page(1 << 20, 'p');
    bool failed = !EmitText(sink, JobHeader());
    for (int band = 0; band < 16 && !failed; ++band)
        failed = !EmitText(sink, page);
    failed = failed || !output::NewPage(sink);
    if (mode == OUTPUT_DIRECT) {
        EXPECT_TRUE(failed) << "a direct job sees the port fail while it is produced";
        EXPECT_EQ(output::Emit(sink, reinterpret_cast<const BYTE *>("x"), 1),
                  output::kEmitWriteFailed)
            << "nothing is sent after the gap";
    } else {
        EXPECT_FALSE(failed) << "a spooled job only meets the port at the replay";
    }
    EXPECT_FALSE(output::Replay(sink));
    output::ReleaseSink(sink);
    EXPECT_TRUE(SpoolFiles().empty());
    EXPECT_FALSE(EndPrinterJob());
    EXPECT_EQ(outputtest::ReadHostFile(received), (JobHeader() + page).substr(0, 100));
}

// A port write function that keeps every piece it is given; its printer handle is the Pieces.
BOOL RecordingWrite(HANDLE printer, LPVOID bytes, DWORD count, LPDWORD written) {
    static_cast<Pieces *>(printer)->Add(bytes, count);
    *written = count;
    return TRUE;
}

// The first offset at which two byte streams differ, or npos when they are equal.
size_t FirstDifference(const std::string &a, const std::string &b) {
    auto [inA, inB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return inA == a.end() && inB == b.end() ? std::string::npos : size_t(inA - a.begin());
}

// Every piece of at most 0x7FFF bytes, and the pieces together exactly the expected bytes.
void ExpectPieces(const Pieces &pieces, const std::string &expected, const char *what) {
    SCOPED_TRACE(what);
    auto tooLarge = [](DWORD size) { return size > 0x7FFF; };
    auto first = std::find_if(pieces.sizes.begin(), pieces.sizes.end(), tooLarge);
    EXPECT_EQ(std::count_if(pieces.sizes.begin(), pieces.sizes.end(), tooLarge), 0)
        << "pieces above 0x7FFF bytes; the first is piece " << first - pieces.sizes.begin()
        << " of " << (first == pieces.sizes.end() ? 0 : *first) << " bytes";
    EXPECT_EQ(std::count(pieces.sizes.begin(), pieces.sizes.end(), 0), 0) << "empty pieces";
    EXPECT_EQ(pieces.bytes.size(), expected.size());
    EXPECT_EQ(FirstDifference(pieces.bytes, expected), std::string::npos)
        << "first differing offset";
}

struct PieceCase {
    DWORD mode;
    const char *order;
};

void PrintTo(const PieceCase &c, std::ostream *out) {
    *out << "mode " << c.mode << ", order " << c.order;
}

class PieceSizeTest : public OutputSinkTest, public ::testing::WithParamInterface<PieceCase> {
  protected:
    ~PieceSizeTest() override { spoolFileCalls = {}; }
};

// The port takes at most 0x7FFF bytes per write, also for page bodies and emits many times that
// long, and loses or reorders no byte. The spool file is written and read back in large blocks
// with the same bytes: small emits gathered into one write, a large one written as it is.
TEST_P(PieceSizeTest, PortWritesMoveAtMost0x7FFFBytesAndTheSpoolFileLargeBlocks) {
    const PieceCase &c = GetParam();
    Pieces port;
    ASSERT_TRUE(
        output::OpenSink(sink, &port, c.mode, 1, 1, OUTPUT_BUFFER_BYTES, RecordingWrite, 0));
    spoolFileCalls.file = sink.spoolFile;
    ASSERT_TRUE(ProduceJob(sink, 3));
    // One emit far larger than a piece and than a spool block, straight into the job trailer.
    const std::string large(40 * 0x7FFF + 5, 'L');
    ASSERT_TRUE(EmitText(sink, large));
    const DWORD block = sink.spoolBufferSize;
    EXPECT_TRUE(output::Replay(sink));
    spoolFileCalls.file = nullptr;
    output::ReleaseSink(sink);

    const std::string expected = Expected(c.order) + large;
    ExpectPieces(port, expected, "writes to the port");
    EXPECT_EQ(*std::max_element(port.sizes.begin(), port.sizes.end()), DWORD{0x7FFF})
        << "the largest pieces are whole";
    if (c.mode == OUTPUT_DIRECT) {
        EXPECT_TRUE(spoolFileCalls.writes.sizes.empty()) << "a direct job has no spool file";
        return;
    }
    EXPECT_GE(block, DWORD{16 * 0x7FFF}) << "the spool block is many pieces long";
    EXPECT_EQ(spoolFileCalls.writes.bytes, Expected("H123T") + large);
    // The job up to its trailer gathered into one write, the large emit written as it came.
    EXPECT_EQ(spoolFileCalls.writes.sizes,
              (std::vector<DWORD>{DWORD(Expected("H123T").size()), DWORD(large.size())}));
    EXPECT_EQ(spoolFileCalls.reads.bytes, expected);
    for (DWORD size : spoolFileCalls.reads.sizes)
        EXPECT_LE(size, block) << "a read of the spool file is larger than its block";
}

INSTANTIATE_TEST_SUITE_P(DirectAndSpooled, PieceSizeTest,
                         ::testing::Values(PieceCase{OUTPUT_DIRECT, "H123T"},
                                           PieceCase{OUTPUT_SPOOLED, "H123T"},
                                           PieceCase{OUTPUT_REVERSE, "H321T"}),
                         [](const auto &info) { return "Mode" + std::to_string(info.param.mode); });

INSTANTIATE_TEST_SUITE_P(DirectAndSpooled, FailingPortTest,
                         ::testing::Values(DWORD{OUTPUT_DIRECT}, DWORD{OUTPUT_SPOOLED}),
                         [](const auto &info) { return "Mode" + std::to_string(info.param); });

// The spool file's disk fills up: Emit reports the failed spool write, the job is abandoned and
// its spool file deleted, and nothing at all reaches the port. Run in a child process whose file
// size limit stands for the full disk.
TEST_F(OutputSinkTest, AFailedSpoolWriteAbandonsTheJobAndDeletesTheSpoolFile) {
    StartPrinterJob();
    EXPECT_EXIT(std::exit(SpoolOntoAFullDisk()), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(SpoolFiles().empty());
    ASSERT_TRUE(EndPrinterJob());
    EXPECT_EQ(PortBytes(), "");
}

// The spool file's k-th write fails half done on a full disk, for every k until a job needs
// fewer writes: each job is either delivered whole or abandoned with nothing sent, and no spool
// file is left behind either way. The job is long enough to take several writes.
TEST_F(OutputSinkTest, EveryFailedSpoolWriteLeavesTheWholeJobOrNoneAndNoSpoolFile) {
    constexpr int kPages = 64;
    for (const DWORD mode : {DWORD{OUTPUT_SPOOLED}, DWORD{OUTPUT_REVERSE}}) {
        std::string whole = JobHeader();
        for (int page = 1; page <= kPages; ++page)
            whole += Page(mode == OUTPUT_REVERSE ? kPages + 1 - page : page);
        whole += JobTrailer();
        DWORD k = 1;
        for (;; ++k) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", write " << k);
            StartPrinterJob();
            ASSERT_TRUE(Open(mode));
            PlatformFailNthWrite(k);
            const bool delivered = ProduceJob(sink, kPages) && output::Replay(sink);
            const bool failureCame = PlatformFailNthWrite(0) == 0;
            output::ReleaseSink(sink);
            sink = {};
            EXPECT_TRUE(SpoolFiles().empty());
            ASSERT_TRUE(EndPrinterJob());
            EXPECT_NE(delivered, failureCame) << "a job with a failed write is never delivered";
            EXPECT_TRUE(PortBytes() == (delivered ? whole : std::string()));
            if (!failureCame)
                break;  // the job needed fewer than k writes
            ASSERT_LT(k, 1000u) << "the job should need far fewer writes";
        }
        EXPECT_GT(k, 3u) << "a job of 64 pages takes several writes of its spool file";
    }
}

}  // namespace
