// r42emu: plays the R-42 printer and the port component in front of it. Reads a printer byte
// stream from a file or its standard input (so "PIPE:r42emu --png DIR" can be a printer's port),
// checks it command by command, shows the sheets it would print as PNG pictures and, as the port
// component, keeps the status monitor's status block.
//
// Exit status: 0 a valid stream, 1 a malformed one, 2 when the input cannot be read (or the
// request cannot be carried out), 3 when the job was stopped by the monitor or a printer error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "port_monitor.h"
#include "sheet_printer.h"
#include "stream_checker.h"

namespace {

constexpr int kValid = 0, kMalformed = 1, kUnreadable = 2, kStopped = 3;
// A block ends wherever the read ends, so a command of the stream can be split between two calls
// of the checker's Feed.
constexpr size_t kReadBytes = 0x10000;

void Usage() {
    std::fprintf(
        stderr,
        "usage: r42emu [--root DIR] [--png DIR] [--quiet] [--monitor MAPPING [--speed LINES]\n"
        "              [--error NAME@sheet=N,pass=P]... [--start-monitor [--monitor-program P]]\n"
        "              [--document NAME] [--job-id N]] [FILE|-]\n"
        "  FILE       the printer's byte stream: a host path, a Windows path in the platform\n"
        "             root (C:\\OUTPUT\\R42.PRN), or - (the default) for standard input\n"
        "  --root     host folder of the platform root (default: R42_PLATFORM_ROOT or "
        "~/.r42/root)\n"
        "  --png      folder to write each printed sheet into as sheet-001.png, ...\n"
        "  --quiet    no summary; violations are still reported\n"
        "  --monitor  be the port component: create the status block MAPPING and its mutex\n"
        "  --speed    plane lines printed per second (default: as fast as they arrive)\n"
        "  --error    raise a printer error when that pass of that sheet begins; names: %s\n"
        "  --start-monitor    start the status monitor (jobmonitor beside r42emu) for the job\n"
        "  --monitor-program  the status monitor program to start instead\n"
        "  --document the document name the monitor shows\n"
        "  --job-id   the job id of the first job in the block (default 1)\n"
        "exit status: 0 valid, 1 malformed, 2 unreadable, 3 stopped by the monitor or an error\n",
        emulator::InjectedErrorNames().c_str());
}

// The folder of this program, where the status monitor is installed beside it.
std::string ProgramFolder() {
    char path[4096];
    // readlink adds no terminating zero, hence the byte held back from the size given to it and
    // the zero stored at the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = 0;
    std::string folder = path;
    // "/opt/r42/r42emu" gives "/opt/r42". A program directly in "/" gives an empty string, which
    // still works because the caller appends "/jobmonitor".
    return folder.substr(0, folder.rfind('/'));
}

// A stream source: standard input, a host file, or a file of the platform root reached only
// through the platform's own file functions.
class Input {
  public:
    // A successful Open sets either descriptor_ or file_, never both; Read and the destructor tell
    // the kinds of source apart by which one was set.
    bool Open(const std::string &name) {
        name_ = name;
        if (name == "-") {
            descriptor_ = STDIN_FILENO;
            return true;
        }
        // A colon as second character or two leading backslashes select the platform's file
        // functions. A host file named "a:b" is therefore taken for a Windows path too; "./a:b"
        // reaches it as a host file.
        const bool windowsPath = (name.size() > 1 && name[1] == ':') || name.rfind("\\\\", 0) == 0;
        if (windowsPath) {
            file_ = CreateFileW(platform::Utf8ToWide(name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
            if (file_ == INVALID_HANDLE_VALUE)
                error_ = "error " + std::to_string(GetLastError());
            return file_ != INVALID_HANDLE_VALUE;
        }
        // O_CLOEXEC keeps the stream's descriptor out of the status monitor process, which is
        // spawned while the input is still open.
        descriptor_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0)
            error_ = std::strerror(errno);
        return descriptor_ >= 0;
    }
    ~Input() {
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
        // Standard input is not this object's to close, and -1 means no descriptor was opened;
        // both fail this test.
        if (descriptor_ > STDIN_FILENO)
            close(descriptor_);
    }
    // Bytes read, 0 at the end, -1 on a failure (with `Error`).
    long Read(BYTE *buffer, size_t size) {
        if (file_ != INVALID_HANDLE_VALUE) {
            DWORD read = 0;
            // At the end of the file ReadFile succeeds with a count of 0, which becomes the 0 that
            // ends the caller's loop.
            if (!ReadFile(file_, buffer, static_cast<DWORD>(size), &read, nullptr)) {
                error_ = "error " + std::to_string(GetLastError());
                return -1;
            }
            return static_cast<long>(read);
        }
        // A read interrupted by a signal before any data arrived is simply repeated; other errors
        // end the loop with -1.
        for (;;) {
            const ssize_t read = ::read(descriptor_, buffer, size);
            if (read >= 0)
                return static_cast<long>(read);
            if (errno != EINTR) {
                error_ = std::strerror(errno);
                return -1;
            }
        }
    }
    const std::string &Name() const { return name_; }
    const std::string &Error() const { return error_; }

  private:
    std::string name_;
    std::string error_;
    int descriptor_ = -1;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

struct Options {
    std::string root, pictures, input = "-";
    bool quiet = false, startMonitor = false;
    // Kept as UTF-8 while the options are read. Empty means that r42emu does not act as the port
    // component, so main opens no status block.
    std::string monitorMapping;
    emulator::MonitorOptions monitor;
};

// Fills options from the command line. On false the caller prints the usage text, so a message
// written here appears above it.
bool ReadOptions(int argc, char **argv, Options &options) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool inputGiven = false;
    for (size_t index = 0; index < args.size(); ++index) {
        const std::string &arg = args[index];
        // An option that lacks its value matches none of the branches that test this, and ends in
        // the last one as a usage error.
        const bool hasValue = index + 1 < args.size();
        // Each call steps index forward, so a branch must call it exactly once and only after
        // testing hasValue. The next argument is taken whatever it looks like: "--png --quiet"
        // names a folder "--quiet".
        auto value = [&]() -> const std::string & { return args[++index]; };
        std::string problem;
        if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--start-monitor") {
            options.startMonitor = true;
        } else if (arg == "--root" && hasValue) {
            options.root = value();
        } else if (arg == "--png" && hasValue) {
            options.pictures = value();
        } else if (arg == "--monitor" && hasValue) {
            options.monitorMapping = value();
        } else if (arg == "--monitor-program" && hasValue) {
            options.monitor.monitorProgram = value();
            options.startMonitor = true;
        } else if (arg == "--document" && hasValue) {
            options.monitor.document = value();
        } else if (arg == "--job-id" && hasValue) {
            char *end = nullptr;
            const unsigned long long jobId = std::strtoull(value().c_str(), &end, 10);
            // "12x" fails because parsing stops at the x, and an empty value fails as 0. "-1"
            // wraps to the largest 64-bit number and fails the upper bound, which keeps the id
            // within a DWORD.
            if (*end != 0 || jobId == 0 || jobId > 0xFFFFFFFFull) {
                std::fprintf(stderr, "r42emu: --job-id takes a number from 1\n");
                return false;
            }
            options.monitor.jobId = static_cast<DWORD>(jobId);
        } else if (arg == "--speed" && hasValue) {
            char *end = nullptr;
            // 0 is accepted and means no pacing, the same as leaving the option out.
            options.monitor.linesPerSecond = std::strtod(value().c_str(), &end);
            if (*end != 0 || options.monitor.linesPerSecond < 0) {
                std::fprintf(stderr, "r42emu: --speed takes plane lines per second\n");
                return false;
            }
        } else if (arg == "--error" && hasValue) {
            emulator::InjectedError error;
            if (!emulator::ParseInjectedError(value(), error, problem)) {
                std::fprintf(stderr, "r42emu: %s\n", problem.c_str());
                return false;
            }
            // The option may be repeated; every error is kept and compared with each pass as it
            // begins.
            options.monitor.errors.push_back(error);
        } else if ((arg == "-" || arg[0] != '-') && !inputGiven) {
            // Only one input is accepted; a second name falls through to the usage error.
            options.input = arg;
            inputGiven = true;
        } else {
            return false;
        }
    }
    // What belongs to the port component needs its status block.
    if (options.monitorMapping.empty() &&
        (options.startMonitor || !options.monitor.errors.empty() ||
         options.monitor.linesPerSecond > 0)) {
        // --document and --job-id are not part of this check: without --monitor they are accepted
        // and have no effect.
        std::fprintf(stderr, "r42emu: --speed, --error and --start-monitor need --monitor\n");
        return false;
    }
    options.monitor.mapping = platform::Utf8ToWide(options.monitorMapping);
    return true;
}

}  // namespace

// Sets up the source and the listeners, feeds the stream through the checker block by block,
// closes the status block and only then reports. The order of the final tests decides which exit
// status wins when several apply.
int main(int argc, char **argv) {
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        Usage();
        return kUnreadable;
    }
    // Must come before the input and the status block are opened, since a Windows path is looked
    // up in this root and a started monitor is handed it through its environment.
    if (!options.root.empty() && !PlatformSetRoot(options.root.c_str())) {
        std::fprintf(stderr, "r42emu: cannot use %s as the platform root\n", options.root.c_str());
        return kUnreadable;
    }

    Input input;
    // Opened ahead of the monitor, so an input that cannot be opened leaves no status block and no
    // monitor process behind.
    if (!input.Open(options.input)) {
        std::fprintf(stderr, "r42emu: cannot open %s: %s\n", options.input.c_str(),
                     input.Error().c_str());
        return kUnreadable;
    }

    emulator::SheetPrinter printer(options.pictures);
    emulator::PortMonitor monitor;
    emulator::ListenerChain listeners;
    listeners.Add(printer);
    if (!options.monitorMapping.empty()) {
        if (options.startMonitor && options.monitor.monitorProgram.empty()) {
            const std::string program = ProgramFolder() + "/jobmonitor";
            // A missing jobmonitor is not fatal: monitorProgram stays empty, and Open then creates
            // the block without starting a process. A program named with --monitor-program skips
            // this search.
            if (access(program.c_str(), X_OK) == 0)
                options.monitor.monitorProgram = program;
            else
                std::fprintf(stderr,
                             "r42emu: no status monitor at %s; the block is kept "
                             "without one\n",
                             program.c_str());
        }
        std::string problem;
        if (!monitor.Open(options.monitor, problem)) {
            std::fprintf(stderr, "r42emu: %s\n", problem.c_str());
            return kUnreadable;
        }
        // Added only after Open succeeded, because the monitor's callbacks write through the
        // mapped block without checking that it exists.
        listeners.Add(monitor);
    }

    emulator::StreamChecker checker(listeners);
    std::vector<BYTE> buffer(kReadBytes);
    uint64_t bytesRead = 0;
    for (;;) {
        const long read = input.Read(buffer.data(), buffer.size());
        if (read < 0) {
            std::fprintf(stderr, "r42emu: cannot read %s at offset %llu: %s\n",
                         input.Name().c_str(), static_cast<unsigned long long>(checker.Offset()),
                         input.Error().c_str());
            // Leaves without Finish, violations or summary; the destructor of monitor still clears
            // the block and ends a started monitor.
            return kUnreadable;
        }
        // Counts whole blocks as read, including bytes behind the point where the checker stopped.
        bytesRead += static_cast<uint64_t>(read);
        if (read == 0 || !checker.Feed(buffer.data(), static_cast<size_t>(read)))
            break;
    }
    // Finish is asked only when the checker ran to the end of the input; a stopped checker already
    // means the stream is not valid.
    const bool valid = checker.Stopped() ? false : checker.Finish();
    // With a started monitor and an error pending, this waits until the monitor has cleared the
    // flag or exited, so the report below can come much later than the last byte. The stop reason
    // survives the call and is read further down.
    monitor.Close();

    for (const emulator::Violation &violation : checker.Violations())
        std::fprintf(stderr, "%s\n", violation.Text().c_str());
    if (!options.quiet) {
        const char *name = options.input == "-" ? "standard input" : options.input.c_str();
        // The listener stop is tested first because valid cannot tell a job cut short from a
        // malformed stream.
        std::printf("%s: %s\n", name,
                    checker.ListenerStopped() ? "the job was stopped before its end"
                    : valid                   ? "a valid R-42 printer stream"
                                              : "not a valid R-42 printer stream");
        std::fputs(printer.Summary(bytesRead, checker.Jobs()).c_str(), stdout);
    }
    // An error of the sheet printer outranks the other results: even a valid stream then exits
    // with 2.
    if (!printer.Error().empty()) {
        std::fprintf(stderr, "r42emu: %s\n", printer.Error().c_str());
        return kUnreadable;
    }
    // With --error paper-out@sheet=2,pass=1 the monitor records its reason when that pass begins,
    // refuses the next plane line, and the run ends here with 3.
    if (checker.ListenerStopped()) {
        std::fprintf(stderr, "r42emu: %s\n", monitor.StopReason().c_str());
        return kStopped;
    }
    return valid ? kValid : kMalformed;
}
