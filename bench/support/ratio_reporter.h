// Benchmark support: the console table as usual, then each measured time kept by its benchmark
// name so that the ratios against the peers of the same run can be printed after it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpuSeconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
    }
    std::map<std::string, double> seconds;
    std::map<std::string, double> cpuSeconds;  // the same runs' CPU times
};

// Prints ours / theirs; with a target above 0, also whether the ratio meets it. Nothing is
// printed when either benchmark did not run (a filter left it out, or it failed).
inline void PrintRatio(const RatioReporter &reporter, const std::string &what,
                       const std::string &ours, const std::string &theirs, double target) {
    const auto mine = reporter.seconds.find(ours), peer = reporter.seconds.find(theirs);
    if (mine == reporter.seconds.end() || peer == reporter.seconds.end())
        return;
    const double ratio = mine->second / peer->second;
    if (target > 0)
        std::printf("%-58s %7.3f  (target <= %.2f: %s)\n", what.c_str(), ratio, target,
                    ratio <= target ? "met" : "missed");
    else
        std::printf("%-58s %7.3f\n", what.c_str(), ratio);
}

}  // namespace benchsupport
