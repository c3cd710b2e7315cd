// The status block written as a printer's port component writes it. Progress counts the plane
// lines of the current pass over all images of the sheet; the pass is the plane number (1 red,
// 2 green, 3 blue); the page is the sheet being printed. Every change is made under the block's
// mutex, as the monitor reads it under the same mutex.
#include "port_monitor.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"

extern char **environ;

namespace emulator {

namespace {

struct ErrorRow {
    const char *name;
    const char *meaning;
    BYTE codeHighByte;
    DWORD statusKind;
};

// The printer errors of the monitor's table, by the names the command line gives them.
constexpr ErrorRow kErrors[] = {
    {"status-failed", "the status acquisition attempt failed", 0, STATUS_KIND_READ_FAILED},
    {"ribbon-missing", "the ink ribbon cartridge is not set in place", STATUS_ERROR_RIBBON_MISSING,
     0},
    {"ribbon-out", "the ink ribbon has run out", STATUS_ERROR_RIBBON_OUT, 0},
    {"tray-missing", "the paper feed tray is not set in place", STATUS_ERROR_TRAY_MISSING, 0},
    {"paper-out", "there is no paper of the specified type in the tray", STATUS_ERROR_PAPER_OUT, 0},
    {"paper-mismatch", "the paper and the ink ribbon cartridge do not correspond",
     STATUS_ERROR_PAPER_RIBBON_MISMATCH, 0},
    {"printer-20", "printer error 20h", 0x20, 0},
    {"printer-21", "printer error 21h", 0x21, 0},
    {"printer-22", "printer error 22h", 0x22, 0},
    {"printer-23", "printer error 23h", 0x23, 0},
    {"printer-24", "printer error 24h", 0x24, 0},
    {"printer-25", "printer error 25h", STATUS_ERROR_PRINTER_LAST, 0},
};
static_assert(STATUS_ERROR_PRINTER_LAST - STATUS_ERROR_PRINTER_FIRST == 5);

// The field of the command line that the monitor keeps without using it: who started it.
constexpr char kCommandLineField[] = "r42emu";

// How often the end of a job looks whether the monitor has reported a pending error.
constexpr auto kAcknowledgePoll = std::chrono::milliseconds(100);

bool ReadNumber(const std::string &text, int &value) {
    char *end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || number < 1 || number > 0xFFFF)
        return false;
    value = static_cast<int>(number);
    return true;
}

// The document name as the block holds it: ANSI, cut to the block's field without splitting a
// double-byte character, room left for the terminating zero.
std::string AnsiDocumentName(const std::string &utf8) {
    const std::u16string wide = platform::Utf8ToWide(utf8);
    std::string ansi(wide.size() * 2 + 1, '\0');
    const INT length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<INT>(wide.size()), ansi.data(),
                            static_cast<INT>(ansi.size()), nullptr, nullptr);
    ansi.resize(static_cast<size_t>(std::max<INT>(length, 0)));
    size_t kept = 0;
    while (kept < ansi.size()) {
        const size_t character = IsDBCSLeadByte(static_cast<BYTE>(ansi[kept])) ? 2 : 1;
        if (kept + character > sizeof(STATUS_BLOCK::DocumentName) - 1)
            break;
        kept += character;
    }
    ansi.resize(std::min(kept, ansi.size()));
    return ansi;
}

}  // namespace

std::string InjectedErrorNames() {
    std::string names;
    for (const ErrorRow &row : kErrors)
        names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

bool ParseInjectedError(const std::string &text, InjectedError &error, std::string &problem) {
    const std::string name = text.substr(0, text.find('@'));
    const ErrorRow *row = nullptr;
    for (const ErrorRow &each : kErrors)
        if (name == each.name)
            row = &each;
    if (!row) {
        problem = "\"" + name + "\" is no printer error; known are " + InjectedErrorNames();
        return false;
    }
    error = InjectedError();
    error.name = row->name;
    error.meaning = row->meaning;
    error.errorCode = static_cast<WORD>(row->codeHighByte << 8);
    error.statusKind = row->statusKind;
    // The place: "sheet=N" and "pass=P", separated by commas, each optional.
    std::string place = text.size() > name.size() ? text.substr(name.size() + 1) : "";
    while (!place.empty()) {
        const std::string part = place.substr(0, place.find(','));
        place = part.size() < place.size() ? place.substr(part.size() + 1) : "";
        int value = 0;
        const bool sheet = part.rfind("sheet=", 0) == 0, pass = part.rfind("pass=", 0) == 0;
        if ((!sheet && !pass) || !ReadNumber(part.substr(part.find('=') + 1), value) ||
            (pass && value > 3)) {
            problem = "\"" + part + "\" is no place of a printer error (sheet=N,pass=1..3)";
            return false;
        }
        (sheet ? error.sheet : error.pass) = value;
    }
    return true;
}

template <typename Change>
void PortMonitor::Update(Change change) {
    // An owner that died left the block as it was; the change goes on from there, and the
    // port component's next job start writes every field of the job again.
    const DWORD waited = WaitForSingleObject(mutex_, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        return;
    change(*block_);
    ReleaseMutex(mutex_);
}

bool PortMonitor::Open(const MonitorOptions &options, std::string &problem) {
    options_ = options;
    if (options.mapping.empty() || options.mapping.find(u'!') != std::u16string::npos ||
        options.mapping.find(u'/') != std::u16string::npos) {
        problem = "a status block's mapping name must be given and hold neither \"!\" nor \"/\"";
        return false;
    }
    const std::u16string mutexName = STATUS_MUTEX_PREFIX + options.mapping;
    mutex_ = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  sizeof(STATUS_BLOCK), options.mapping.c_str());
    if (mapping_)
        block_ = static_cast<STATUS_BLOCK *>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0));
    if (!mutex_ || !block_) {
        problem = "cannot create the status block " + platform::WideToUtf8(options.mapping) +
                  " and its mutex (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const std::string document = AnsiDocumentName(options.document);
    Update([&](STATUS_BLOCK &block) {
        std::memset(&block, 0, sizeof block);
        std::memcpy(block.DocumentName, document.data(), document.size());
    });
    if (options.monitorProgram.empty())
        return true;
    // The monitor finds the block in the same platform root.
    setenv("R42_PLATFORM_ROOT", PlatformRoot(), 1);
    std::string program = options.monitorProgram, commandLine = CommandLine();
    char *argv[] = {program.data(), commandLine.data(), nullptr};
    if (posix_spawn(&monitor_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        monitor_ = 0;
        problem = "cannot start the status monitor " + program;
        return false;
    }
    return true;
}

std::string PortMonitor::CommandLine() const {
    return platform::WideToUtf8(options_.mapping) + STATUS_COMMAND_MAPPING_END + kCommandLineField +
           STATUS_COMMAND_FIELD_END + options_.document;
}

void PortMonitor::JobStart(uint64_t) {
    ++jobs_;
    started_ = std::chrono::steady_clock::now();
    linesPrinted_ = 0;
    Update([&](STATUS_BLOCK &block) {
        block.JobId = options_.jobId + static_cast<DWORD>(jobs_ - 1);
        block.Progress = block.ProgressTotal = block.Pass = block.Page = 0;
        block.Control = STATUS_CONTROL_MAY_ABORT;
    });
}

void PortMonitor::SheetStart(const SheetSetup &setup) {
    ++sheet_;
    images_ = setup.images;
    Update([&](STATUS_BLOCK &block) { block.Page = static_cast<DWORD>(sheet_); });
}

void PortMonitor::PlaneStart(const PlaneHeader &header) {
    if (header.image == 1)
        Update([&](STATUS_BLOCK &block) {
            block.Pass = static_cast<DWORD>(header.plane);
            block.Progress = 0;
            block.ProgressTotal = static_cast<DWORD>(images_ * header.lines);
        });
    for (const InjectedError &error : options_.errors) {
        if (error.sheet != sheet_ || error.pass != header.plane || header.image != 1)
            continue;
        Update([&](STATUS_BLOCK &block) {
            block.ErrorCode = error.errorCode;
            block.StatusKind = error.statusKind;
            block.Flags |= STATUS_FLAG_ERROR_PENDING;
            block.Control &= static_cast<BYTE>(~STATUS_CONTROL_MAY_ABORT);
        });
        if (stopReason_.empty())
            stopReason_ = "printer error " + error.name + " (" + error.meaning + ") at sheet " +
                          std::to_string(sheet_) + ", pass " + std::to_string(header.plane) +
                          ": printing is aborted";
    }
}

bool PortMonitor::PlaneLine(const PlaneHeader &header, int line, const BYTE *) {
    if (!stopReason_.empty())
        return false;
    Pace();
    bool abort = false;
    Update([&](STATUS_BLOCK &block) {
        block.Pass = static_cast<DWORD>(header.plane);
        // The images of a sheet are of one size, so the pass is known whole from its first one.
        block.ProgressTotal = static_cast<DWORD>(images_ * header.lines);
        block.Progress = static_cast<DWORD>((header.image - 1) * header.lines + line + 1);
        // The monitor asks only while the control bit allows it; the request is honoured then.
        abort = (block.Flags & STATUS_FLAG_ABORT_REQUESTED) != 0;
        if (abort)
            block.Control &= static_cast<BYTE>(~STATUS_CONTROL_MAY_ABORT);
    });
    if (abort)
        stopReason_ = "the status monitor aborted the job at sheet " + std::to_string(sheet_) +
                      ", pass " + std::to_string(header.plane);
    return !abort;
}

// A printer takes its time: lines are let through no faster than the configured speed.
void PortMonitor::Pace() {
    ++linesPrinted_;
    if (options_.linesPerSecond <= 0)
        return;
    const auto due =
        started_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(static_cast<double>(linesPrinted_) /
                                                     options_.linesPerSecond));
    std::this_thread::sleep_until(due);
}

void PortMonitor::Close() {
    if (!block_)
        return;
    // A started monitor reports a pending error before it goes: the user reads the message.
    while (monitor_ > 0) {
        bool pending = false;
        Update(
            [&](STATUS_BLOCK &block) { pending = (block.Flags & STATUS_FLAG_ERROR_PENDING) != 0; });
        if (!pending)
            break;
        if (waitpid(monitor_, nullptr, WNOHANG) == monitor_) {
            monitor_ = 0;
            break;
        }
        std::this_thread::sleep_for(kAcknowledgePoll);
    }
    Update([](STATUS_BLOCK &block) {
        block.JobId = 0;
        block.Control = 0;
    });
    if (monitor_ > 0) {
        kill(monitor_, SIGTERM);
        waitpid(monitor_, nullptr, 0);
        monitor_ = 0;
    }
    UnmapViewOfFile(block_);
    block_ = nullptr;
}

PortMonitor::~PortMonitor() {
    Close();
    if (mapping_)
        CloseHandle(mapping_);
    if (mutex_)
        CloseHandle(mutex_);
}

}  // namespace emulator
