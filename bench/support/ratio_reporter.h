// Benchmark support: the console table as usual, then each repetition's time kept by its
// benchmark name so that the ratios against the peers of the same run can be printed after it,
// as the ratio of the fastest repetitions and of the median ones.
//
// The machine is shared and its load changes from second to second, so every benchmark runs
// several times with the repetitions of all benchmarks shuffled together (InitializeInterleaved):
// ours and the peer then see the same load, and the minimum shows what the code can do while the
// median shows what it usually does.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

constexpr int kRepetitions = 5;

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                seconds[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
                cpuSeconds[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            }
    }
    // Every repetition's time per iteration, by benchmark name.
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, std::vector<double>> cpuSeconds;  // the same runs' CPU times
};

struct MinimumAndMedian {
    double minimum, median;
};

inline MinimumAndMedian Summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    const double median =
        times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    return {times.front(), median};
}

// benchmark::Initialize with kRepetitions interleaved repetitions unless the command line
// chooses its own.
inline void InitializeInterleaved(int *argc, char **argv) {
    static std::vector<char *> arguments;
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static_assert(kRepetitions == 5, "the option text above names the count");
    bool chosen = false;
    for (int i = 0; i < *argc; ++i) {
        arguments.push_back(argv[i]);
        chosen = chosen || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    }
    if (!chosen) {
        arguments.push_back(repetitions);
        arguments.push_back(interleaving);
    }
    *argc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(argc, arguments.data());
}

// Which of a run's times a ratio compares: the time on the clock, or the processor time of the
// benchmarks that measure it (for benchmarks that measure the whole process's processor time,
// that of every thread, such as a peer's worker threads).
enum class Clock { Wall, Processor };

// Prints ours / theirs for the fastest and the median repetitions; with a target above 0, also
// whether the median ratio meets it. Nothing is printed when either benchmark did not run (a
// filter left it out, or it failed).
inline void PrintRatio(const RatioReporter &reporter, const std::string &what,
                       const std::string &ours, const std::string &theirs, double target,
                       Clock clock = Clock::Wall) {
    const auto &times = clock == Clock::Wall ? reporter.seconds : reporter.cpuSeconds;
    const auto mine = times.find(ours), peer = times.find(theirs);
    if (mine == times.end() || peer == times.end())
        return;
    const MinimumAndMedian a = Summarise(mine->second), b = Summarise(peer->second);
    const double fastest = a.minimum / b.minimum, median = a.median / b.median;
    if (target > 0)
        std::printf("%-62s min %7.3f  median %7.3f  (target <= %.2f: %s)\n", what.c_str(), fastest,
                    median, target, median <= target ? "met" : "missed");
    else
        std::printf("%-62s min %7.3f  median %7.3f\n", what.c_str(), fastest, median);
}

}  // namespace benchsupport
