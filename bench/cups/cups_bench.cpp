// A photo printed through CUPS against r42print of the same photo. The CUPS path is cupsfilter
// with the real chain: cups-filters' imagetoraster turns the JPEG into CUPS raster at the PPD's
// resolution, then rastertor42 draws it through the driver. r42print decodes the JPEG itself
// and draws it through the same driver. Both are whole programs, timed from start to exit, and
// each run's printer stream is checked (one sheet, parsed without fault).
//
// Where caches flatter: the files (programs, modules, the photo) stay in the page cache in
// every run. "Warm" runs find the filter's platform root already set up, as every job but a
// printer's first does; "cold" runs remove it first, so the filter installs the driver into a
// fresh root as on a printer's first job. The raster conversion alone (cupsfilter to CUPS
// raster) is timed too: the CUPS path should add at most that to r42print's time.
//
// The driver's image processor splits a band across threads in both paths alike; every other
// step runs on one thread in both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "cups_fixture.h"
#include "installer.h"
#include "platform/host.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

struct Bench {
    testsupport::PlatformRoot scratch;  // also r42print's platform root
    cupstest::CupsFolders cups;
    std::string photo, error;
    bool ready = false;
    Bench() {
        if (!cups.Make(scratch.hostPath(), error))
            return;
        photo = cups.Folder("photo.jpg");
        // A camera's photo: 4000 x 3000, a quarter turn from the paper's shape.
        cupstest::WriteFile(photo, cupstest::PhotoJpeg(4000, 3000));
        PlatformSetRoot(scratch.hostPath().c_str());
        installer::Options options;
        options.packageDirectory = testsupport::OutputDir();
        installer::Report report;
        if (!installer::InstallPrinter(options, report)) {
            error = report.error;
            return;
        }
        ready = true;
    }
};

Bench &Setup() {
    static Bench bench;
    return bench;
}

bool OneSheet(const std::string &path) {
    const outputtest::PrinterStream stream = outputtest::Parse(cupstest::ReadFile(path));
    return stream.error.empty() && stream.sheets.size() == 1;
}

void Cupsfilter(benchmark::State &state, bool cold) {
    Bench &bench = Setup();
    if (!bench.ready)
        return state.SkipWithError(bench.error.c_str());
    const std::string out = bench.cups.Folder("cups.prn");
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            std::error_code ignored;
            fs::remove_all(bench.cups.Folder("printer-root"), ignored);
            fs::remove(bench.cups.Folder("printer-root.installed"), ignored);
            state.ResumeTiming();
        }
        const cupstest::ProgramRun run = bench.cups.CupsFilter(bench.photo, "-o fit-to-page", out);
        state.PauseTiming();
        if (run.exitCode != 0 || !OneSheet(out))
            return state.SkipWithError(("cupsfilter failed: " + run.err).c_str());
        state.ResumeTiming();
    }
}

void BM_CupsfilterWarm(benchmark::State &state) {
    Cupsfilter(state, false);
}
void BM_CupsfilterCold(benchmark::State &state) {
    Cupsfilter(state, true);
}

// cups-filters' conversion of the photo to CUPS raster alone.
void BM_RasterConversion(benchmark::State &state) {
    Bench &bench = Setup();
    if (!bench.ready)
        return state.SkipWithError(bench.error.c_str());
    const std::string out = bench.cups.Folder("photo.ras");
    for (auto _ : state) {
        const cupstest::ProgramRun run = bench.cups.CupsFilter(bench.photo, "-o fit-to-page", out,
                                                               "application/vnd.cups-raster");
        state.PauseTiming();
        // A raster stream begins with its sync word, in either byte order.
        const std::string sync = cupstest::ReadFile(out).substr(0, 3);
        if (run.exitCode != 0 || (sync != "RaS" && sync != "SaR" && sync != "3Sa"))
            return state.SkipWithError(("raster conversion failed: " + run.err).c_str());
        state.ResumeTiming();
    }
}

void BM_R42print(benchmark::State &state) {
    Bench &bench = Setup();
    if (!bench.ready)
        return state.SkipWithError(bench.error.c_str());
    const std::string command = cupstest::Quoted(testsupport::OutputDir() + "/r42print") +
                                " --root " + cupstest::Quoted(bench.scratch.hostPath()) + " " +
                                cupstest::Quoted(bench.photo);
    for (auto _ : state) {
        const cupstest::ProgramRun run = cupstest::RunCommand(bench.scratch.hostPath(), command);
        state.PauseTiming();
        if (run.exitCode != 0 || !OneSheet(bench.scratch.Host("OUTPUT/R42.PRN")))
            return state.SkipWithError(("r42print failed: " + run.err).c_str());
        state.ResumeTiming();
    }
}

BENCHMARK(BM_CupsfilterWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_CupsfilterCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_RasterConversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_R42print)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

int main(int argc, char **argv) {
    benchsupport::InitializeInterleaved(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto lowest = [&](const char *name) {
        const auto found = reporter.seconds.find(name);
        return found == reporter.seconds.end() ? -1.0
                                               : benchsupport::Summarise(found->second).median;
    };
    std::printf("\nRatios (ours / peer), median of the repetitions:\n");
    benchsupport::PrintRatio(reporter, "cupsfilter (warm root) / r42print", "BM_CupsfilterWarm",
                             "BM_R42print", 0);
    benchsupport::PrintRatio(reporter, "cupsfilter (cold root) / r42print", "BM_CupsfilterCold",
                             "BM_R42print", 0);
    const double cups = lowest("BM_CupsfilterWarm"), own = lowest("BM_R42print"),
                 raster = lowest("BM_RasterConversion");
    if (cups > 0 && own > 0 && raster > 0)
        std::printf("%-62s %7.3f  (target <= 1.00: %s)\n",
                    "(cupsfilter - r42print) / raster conversion, medians", (cups - own) / raster,
                    cups - own <= raster ? "met" : "missed");
    return 0;
}
