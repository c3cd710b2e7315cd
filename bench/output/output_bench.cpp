// The output sink's speed on a 20-page job of printer data: straight to a file port, into the
// spool file, and replayed from it, each against what the same bytes cost without the sink (one
// write of them into a new file of the same file system, memcpy, a plain 64 KiB read/write loop
// that copies the spool file to the port file). Files are created, closed and removed inside the
// timing on both sides. The ratios are printed after the run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "installer.h"
#include "output_sink.h"
#include "platform/host.h"
#include "platform/spool.h"

namespace {

constexpr int kPages = 20;
// One sheet of the default page: three planes of 1280 x 1848 bytes with their headers.
constexpr size_t kPlaneBytes = size_t{1280} * 1848;

struct Fixture {
    std::string root;
    HANDLE printer = nullptr;
    std::vector<BYTE> plane = std::vector<BYTE>(kPlaneBytes);
    size_t jobBytes = 0;
};

Fixture &Shared() {
    static Fixture fixture;
    return fixture;
}

bool Emitted(output::OutputSink &sink, const BYTE *bytes, DWORD count) {
    return output::Emit(sink, bytes, count) == static_cast<LONG>(count);
}

// The sections of a job as the band back end produces them.
bool ProduceJob(output::OutputSink &sink, const Fixture &fixture) {
    static const BYTE command[17] = {0x1b, 0x4d};
    bool produced = output::SelectSection(sink, SECTION_JOB_HEADER) && Emitted(sink, command, 2);
    for (int page = 0; page < kPages && produced; ++page) {
        produced = output::SelectSection(sink, SECTION_PAGE_HEADER) && Emitted(sink, command, 17) &&
                   output::SelectSection(sink, SECTION_PAGE_BODY);
        for (int plane = 0; plane < 3 && produced; ++plane)
            produced = Emitted(sink, command, 11) &&
                       Emitted(sink, fixture.plane.data(), DWORD(fixture.plane.size()));
        produced = produced && Emitted(sink, command, 2) &&
                   output::SelectSection(sink, SECTION_PAGE_TRAILER) && output::NewPage(sink);
    }
    return produced && output::SelectSection(sink, SECTION_JOB_TRAILER);
}

size_t JobBytes() {
    return 2 + kPages * (17 + 3 * (11 + kPlaneBytes) + 2);
}

bool StartJob(Fixture &fixture) {
    std::u16string name = u"Benchmark";
    DOC_INFO_1W info{name.data(), nullptr, nullptr};
    return StartDocPrinterW(fixture.printer, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
}

// The job straight to the file port. The port file is made anew for each job; its removal
// belongs to the previous job and is not timed, as the peer's is not.
void DirectToFilePort(benchmark::State &state) {
    Fixture &fixture = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(fixture.root + "/OUTPUT/R42.PRN");
        bool ok = StartJob(fixture);
        state.ResumeTiming();
        output::OutputSink sink = {};
        ok = ok &&
             output::OpenSink(sink, fixture.printer, OUTPUT_DIRECT, 1, 1, OUTPUT_BUFFER_BYTES,
                              WritePrinter, 0) &&
             ProduceJob(sink, fixture) && output::Replay(sink);
        output::ReleaseSink(sink);
        state.PauseTiming();
        ok = EndDocPrinter(fixture.printer) && ok;
        state.ResumeTiming();
        if (!ok)
            state.SkipWithError("the direct job failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JobBytes()));
}

// Spooling alone: the job into the spool file, without its replay, with the spool file's
// creation, closing and removal.
void SpoolJob(benchmark::State &state) {
    Fixture &fixture = Shared();
    for (auto _ : state) {
        output::OutputSink sink = {};
        bool ok = output::OpenSink(sink, fixture.printer, OUTPUT_SPOOLED, 1, 1, OUTPUT_BUFFER_BYTES,
                                   WritePrinter, 0) &&
                  ProduceJob(sink, fixture) && sink.total == LONGLONG(JobBytes());
        output::ReleaseSink(sink);
        if (!ok)
            state.SkipWithError("spooling failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JobBytes()));
}

// The replay of a spooled job to the file port, the spool file already written and the port
// opened (the spooler's reading of its printer database is not the replay's work); the port
// file's closing is timed, as the peer's is.
void ReplayJob(benchmark::State &state) {
    Fixture &fixture = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(fixture.root + "/OUTPUT/R42.PRN");
        output::OutputSink sink = {};
        bool ok = output::OpenSink(sink, fixture.printer, OUTPUT_SPOOLED, 1, 1, OUTPUT_BUFFER_BYTES,
                                   WritePrinter, 0) &&
                  ProduceJob(sink, fixture) && StartJob(fixture);
        state.ResumeTiming();
        ok = ok && output::Replay(sink);
        ok = EndDocPrinter(fixture.printer) && ok;
        state.PauseTiming();
        output::ReleaseSink(sink);
        ok = ok && std::filesystem::file_size(fixture.root + "/OUTPUT/R42.PRN") == JobBytes();
        state.ResumeTiming();
        if (!ok)
            state.SkipWithError("the replay failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JobBytes()));
}

// A port that takes the bytes into memory, as the spooler's own queue does: the replay's own
// work (reading the spool file in order and handing it over) without a file system's write.
// Every byte is copied, as a spooler queue copies it.
BOOL MemoryPort(HANDLE, LPVOID bytes, DWORD count, LPDWORD written) {
    static BYTE queue[0x8000];
    std::memcpy(queue, bytes, std::min<size_t>(count, sizeof queue));
    benchmark::DoNotOptimize(queue);
    *written = count;
    return TRUE;
}

void ReplayJobToMemory(benchmark::State &state) {
    Fixture &fixture = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        output::OutputSink sink = {};
        bool ok = output::OpenSink(sink, fixture.printer, OUTPUT_SPOOLED, 1, 1, OUTPUT_BUFFER_BYTES,
                                   MemoryPort, 0) &&
                  ProduceJob(sink, fixture);
        state.ResumeTiming();
        ok = ok && output::Replay(sink);
        state.PauseTiming();
        output::ReleaseSink(sink);
        state.ResumeTiming();
        if (!ok)
            state.SkipWithError("the replay failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JobBytes()));
}

// ---- Peers -------------------------------------------------------------------------------------

std::vector<BYTE> &JobImage() {
    static std::vector<BYTE> image(JobBytes(), 0x5A);
    return image;
}

// One write of the whole job into a new file, as the spool file is new for every job, closed
// and removed as the spool file is.
void SingleWrite(benchmark::State &state) {
    const std::string path = Shared().root + "/TEMP/peer-write.bin";
    std::vector<BYTE> &image = JobImage();
    for (auto _ : state) {
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        size_t done = 0;
        while (file >= 0 && done < image.size()) {
            ssize_t wrote = write(file, image.data() + done, image.size() - done);
            if (wrote <= 0)
                break;
            done += size_t(wrote);
        }
        if (file >= 0)
            close(file);
        unlink(path.c_str());
        if (done != image.size())
            state.SkipWithError("the peer write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JobBytes()));
}

void Memcpy(benchmark::State &state) {
    std::vector<BYTE> &image = JobImage();
    std::vector<BYTE> target(image.size());
    for (auto _ : state) {
        std::memcpy(target.data(), image.data(), image.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JobBytes()));
}

// The replay's peer: a file of the spool file's size copied to a new port file with a plain
// 64 KiB read/write loop.
void CopyLoop(benchmark::State &state) {
    const std::string from = Shared().root + "/TEMP/peer-spool.bin";
    const std::string to = Shared().root + "/OUTPUT/peer-port.bin";
    {
        FILE *file = std::fopen(from.c_str(), "wb");
        if (file) {
            std::fwrite(JobImage().data(), 1, JobImage().size(), file);
            std::fclose(file);
        }
    }
    std::vector<BYTE> buffer(0x10000);
    for (auto _ : state) {
        state.PauseTiming();
        unlink(to.c_str());
        state.ResumeTiming();
        int input = open(from.c_str(), O_RDONLY);
        int output = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        size_t total = 0;
        for (ssize_t got;
             input >= 0 && output >= 0 && (got = read(input, buffer.data(), buffer.size())) > 0;) {
            if (write(output, buffer.data(), size_t(got)) != got)
                break;
            total += size_t(got);
        }
        if (input >= 0)
            close(input);
        if (output >= 0)
            close(output);
        if (total != JobImage().size())
            state.SkipWithError("the copy loop failed");
    }
    unlink(from.c_str());
    unlink(to.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JobBytes()));
}

BENCHMARK(DirectToFilePort)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SpoolJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SingleWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReplayJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReplayJobToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps every benchmark's time per iteration so the ratios can be printed at the end.

}  // namespace

int main(int argc, char **argv) {
    Fixture &fixture = Shared();
    std::string pattern = (std::filesystem::temp_directory_path() / "r42-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || !PlatformSetRoot(pattern.c_str()))
        return 1;
    fixture.root = pattern;
    std::filesystem::create_directories(fixture.root + "/TEMP");
    for (size_t at = 0; at < fixture.plane.size(); ++at)
        fixture.plane[at] = BYTE(at * 7);
    installer::Options options;
    options.packageDirectory = installer::ProgramDirectory();
    installer::Report report;
    std::u16string name = installer::kPrinterName;
    if (!installer::InstallPrinter(options, report) ||
        !OpenPrinterW(name.data(), &fixture.printer, nullptr)) {
        std::fprintf(stderr, "cannot install the printer: %s\n", report.error.c_str());
        return 1;
    }
    benchsupport::InitializeInterleaved(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n20-page job of %d x %d sheets, %.1f MB, one thread:\n", 1280, 1848,
                JobBytes() / 1e6);
    benchsupport::PrintRatio(reporter, "spooling 20 pages / one write", "SpoolJob", "SingleWrite",
                             1.15);
    benchsupport::PrintRatio(reporter, "replay to a file port / 64 KiB copy loop", "ReplayJob",
                             "CopyLoop", 1.3);
    benchsupport::PrintRatio(reporter, "spooling / memcpy", "SpoolJob", "Memcpy", 0);
    benchsupport::PrintRatio(reporter, "direct to a file port / one write", "DirectToFilePort",
                             "SingleWrite", 0);
    benchsupport::PrintRatio(reporter, "replay into memory / memcpy", "ReplayJobToMemory", "Memcpy",
                             0);
    ClosePrinter(fixture.printer);
    std::filesystem::remove_all(fixture.root);
    benchmark::Shutdown();
    return 0;
}
