// Peak memory of whole print jobs: r42testpage runs as a child process in a fresh platform root
// for one sheet and for twenty, in each output mode, and the child's peak resident size (from
// wait4) is printed beside the target that a job's memory must not grow with its sheets.
// A measurement, run by hand like the other benchmarks; nothing here is timed.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr double kAllowedGrowthMiB = 8;

// The child's peak resident size in KiB, or -1 when it could not run or failed.
long PeakKibOfJob(const std::string &program, int pages, const char *mode) {
    std::string root = (std::filesystem::temp_directory_path() / "r42-memory-XXXXXX").string();
    if (!mkdtemp(root.data()))
        return -1;
    const std::string pageCount = std::to_string(pages);
    std::vector<std::string> words = {program,   "--root", root, "--pages",
                                      pageCount, "--mode", mode};
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    long peak = -1;
    int status = 0;
    rusage usage{};
    if (spawned == 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0)
        peak = usage.ru_maxrss;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return peak;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string program =
        argc > 1 ? argv[1]
                 : (std::filesystem::path(argv[0]).parent_path() / "r42testpage").string();
    std::printf("Peak resident size of a job (r42testpage in a fresh platform root):\n");
    bool met = true;
    for (const char *mode : {"direct", "reverse"}) {
        const long one = PeakKibOfJob(program, 1, mode), twenty = PeakKibOfJob(program, 20, mode);
        if (one < 0 || twenty < 0) {
            std::printf("%-8s the job failed\n", mode);
            met = false;
            continue;
        }
        const double growthMiB = (twenty - one) / 1024.0;
        std::printf(
            "%-8s 1 page %7.1f MiB, 20 pages %7.1f MiB: growth %5.1f MiB  (target <= %.0f "
            "MiB: %s)\n",
            mode, one / 1024.0, twenty / 1024.0, growthMiB, kAllowedGrowthMiB,
            growthMiB <= kAllowedGrowthMiB ? "met" : "missed");
        met = met && growthMiB <= kAllowedGrowthMiB;
    }
    return met ? 0 : 1;
}
