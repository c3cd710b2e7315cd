// Jobs at the printer's port: a file in the platform root, or a program that reads the bytes on
// its standard input (the printer emulator sits there).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kernel/fileobject.h"
#include "kernel/handles.h"
#include "kernel/hosterror.h"
#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "spool/printer_object.h"
#include "spool/printerdb.h"

extern char **environ;

namespace platform::spool {
namespace {

std::atomic<DWORD> nextJobId{1};

constexpr DWORD kDefaultPortTimeout = 600 * 1000;
constexpr DWORD kAbandonedProgramWait = 5 * 1000;
std::atomic<DWORD> portTimeoutSetting{0};  // 0: the configured one
// A file port writes in pieces of this size or more: as large as a plain copy loop's, so the
// port costs what copying the bytes costs.
constexpr size_t kFileGatherBytes = 512 * 1024;

DWORD ConfiguredPortTimeout() {
    static const DWORD configured = [] {
        const char *text = std::getenv("R42_PORT_TIMEOUT");
        char *end = nullptr;
        unsigned long seconds = text ? std::strtoul(text, &end, 10) : 0;
        bool valid = text && *text && *end == 0 && seconds > 0 && seconds <= 0xFFFFFFFFul / 1000;
        return valid ? static_cast<DWORD>(seconds * 1000) : kDefaultPortTimeout;
    }();
    return configured;
}

// A write past the file-size limit must fail like one to a full disk, so the job's clean-up
// runs; the host would otherwise end the whole program with SIGXFSZ. Set once as the platform
// is loaded, for every program on it, unless the program chose another handling already.
[[maybe_unused]] const bool kFileSizeSignalIgnored = [] {
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        signal(SIGXFSZ, SIG_IGN);
    return true;
}();

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool StartsWithNoCase(const std::u16string &text, std::u16string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualNoCase(std::u16string_view(text).substr(0, prefix.size()), prefix);
}

// A file port is opened as CreateFileW opens a file, so the platform root, links and the share
// modes of other openings apply to it as to every file.
bool OpenFilePort(const std::u16string &windowsPath, PortJob &job) {
    bool existed = false;
    std::shared_ptr<FileObject> file = OpenFileObject(windowsPath.c_str(), GENERIC_WRITE,
                                                      FILE_SHARE_READ, CREATE_ALWAYS, 0, existed);
    if (!file)
        return false;
    job.output = fcntl(file->descriptor, F_DUPFD_CLOEXEC, 0);
    if (job.output < 0)
        return Fail(ERROR_TOO_MANY_OPEN_FILES);
    job.file = std::move(file);
    job.gathered.reserve(kFileGatherBytes);
    return true;
}

// The program's words, split at blanks; no shell ever sees the port text.
std::vector<std::string> SplitWords(const std::string &command) {
    std::vector<std::string> words;
    size_t start = command.find_first_not_of(" \t");
    while (start != std::string::npos) {
        size_t end = command.find_first_of(" \t", start);
        words.push_back(
            command.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : command.find_first_not_of(" \t", end);
    }
    return words;
}

bool OpenProgramPort(const std::string &command, PortJob &job) {
    std::vector<std::string> words = SplitWords(command);
    if (words.empty())
        return Fail(ERROR_INVALID_NAME);
    int pipeEnds[2];  // [0] becomes the program's standard input
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    shutdown(pipeEnds[0], SHUT_WR);
    shutdown(pipeEnds[1], SHUT_RD);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[0]);
    if (spawned != 0) {
        close(pipeEnds[1]);
        return Fail(ERROR_FILE_NOT_FOUND);
    }
    // A send that moves nothing for the port timeout returns EAGAIN: the program takes nothing.
    const DWORD timeout = PlatformPortTimeout();
    struct timeval wait = {static_cast<time_t>(timeout / 1000),
                           static_cast<suseconds_t>(timeout % 1000 * 1000)};
    setsockopt(pipeEnds[1], SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    job.output = pipeEnds[1];
    job.program = child;
    job.timeout = timeout;
    return true;
}

// The writer each thread chose for the "APP:" port.
thread_local PLATFORM_PORT_WRITER threadWriter = nullptr;
thread_local void *threadWriterContext = nullptr;

bool OpenApplicationPort(PortJob &job) {
    if (!threadWriter)
        return Fail(ERROR_NOT_READY);
    job.writer = threadWriter;
    job.writerContext = threadWriterContext;
    return true;
}

// Why a write to the port failed, as the last error a caller can name: a full disk, the file-
// size limit, a program that ended, or one that took nothing for the port timeout.
DWORD PortWriteError(int hostError) {
    if (hostError == EAGAIN || hostError == EWOULDBLOCK)
        return ERROR_TIMEOUT;
    if (hostError == EIO)
        return ERROR_WRITE_FAULT;
    return ErrorFromErrno(hostError);
}

// Waits for the program of a job that has all its bytes; one that is still running after the
// port timeout is ended. False when it had to be ended or did not exit with 0.
bool AwaitProgram(pid_t program, DWORD timeout) {
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(program, &status, WNOHANG);
        if (done == program)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long waited =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= timeout) {
            kill(program, SIGKILL);
            while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
            }
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        struct timespec pause = {0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// A program's input is one end of a socket pair rather than a pipe, so that a program that
// quits early fails the write (MSG_NOSIGNAL) instead of ending the application with SIGPIPE.
ssize_t WritePort(const PortJob &job, const void *bytes, size_t count) {
    if (job.writer) {
        if (job.writer(job.writerContext, bytes, static_cast<DWORD>(count)))
            return static_cast<ssize_t>(count);
        errno = EIO;
        return -1;
    }
    return job.program > 0 ? send(job.output, bytes, count, MSG_NOSIGNAL)
                           : write(job.output, bytes, count);
}

// Writes every byte or fails the job; returns the bytes written, and when they are fewer than
// `count`, `error` says why.
size_t WriteAll(PortJob &job, const BYTE *bytes, size_t count, DWORD &error) {
    size_t done = 0;
    while (done < count) {
        const ssize_t wrote = WritePort(job, bytes + done, count - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            job.failed = true;  // the port is gone: the rest of the job cannot arrive either
            error = wrote < 0 ? PortWriteError(errno) : ERROR_DISK_FULL;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    return done;
}

bool WriteGathered(PortJob &job, DWORD &error) {
    const size_t count = job.gathered.size();
    const bool written = WriteAll(job, job.gathered.data(), count, error) == count;
    job.gathered.clear();
    return written;
}

// A file port keeps what it is given until it has a large piece; a larger write goes straight
// to the file once what came before it is written. Returns the bytes of this call taken: all,
// or fewer when the file takes no more (`error` says why).
size_t GatherForFile(PortJob &job, const BYTE *bytes, size_t count, DWORD &error) {
    if (job.gathered.size() + count > kFileGatherBytes && !WriteGathered(job, error))
        return 0;
    if (count >= kFileGatherBytes)
        return WriteAll(job, bytes, count, error);
    job.gathered.insert(job.gathered.end(), bytes, bytes + count);
    return count;
}

std::shared_ptr<PrinterObject> Printer(HANDLE handle) {
    return LookupHandleAs<PrinterObject>(handle, ObjectKind::Printer);
}

}  // namespace

bool FinishJob(PortJob &job, DWORD *error) {
    bool ok = !job.failed;
    DWORD why = ERROR_WRITE_FAULT;
    if (ok && !job.gathered.empty() && !WriteGathered(job, why)) {
        platform::NoteWriteFailure(why);
        ok = false;
    }
    if (job.output >= 0)
        ok = close(job.output) == 0 && ok;
    if (job.program > 0) {
        // An abandoned job's program is asked to end and given a moment: it may never end on
        // its own, as it may never read.
        if (job.failed)
            kill(job.program, SIGTERM);
        const bool ended =
            AwaitProgram(job.program, job.failed ? kAbandonedProgramWait : job.timeout);
        if (!ended && !job.failed && GetLastError() == ERROR_TIMEOUT)
            why = ERROR_TIMEOUT;
        ok = ended && ok;
    }
    job = PortJob();
    if (error)
        *error = ok ? ERROR_SUCCESS : why;
    return ok;
}

PrinterObject::~PrinterObject() {
    if (job.id)
        FinishJob(job);
}

}  // namespace platform::spool

using namespace platform::spool;

extern "C" {

PLATFORM_API DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo) {
    std::shared_ptr<PrinterObject> object = Printer(printer);
    if (!object)
        return 0;
    if (level != 1)
        return Fail(ERROR_INVALID_LEVEL);
    if (object->job.id)
        return Fail(ERROR_INVALID_PARAMETER);  // one job at a time per handle
    const DOC_INFO_1W *info = reinterpret_cast<const DOC_INFO_1W *>(docInfo);

    PrinterDatabase database;
    if (!LoadDatabase(database))
        return 0;
    const PrinterRecord *record = database.FindPrinter(object->name);
    if (!record)
        return Fail(ERROR_INVALID_PRINTER_NAME);

    PortJob job;
    bool opened;
    const std::u16string &port = record->portName;
    if (info && info->pOutputFile && *info->pOutputFile)
        opened = OpenFilePort(info->pOutputFile, job);
    else if (StartsWithNoCase(port, u"PIPE:"))
        opened = OpenProgramPort(platform::WideToUtf8(port.substr(5)), job);
    else if (platform::EqualNoCase(port, u"APP:"))
        opened = OpenApplicationPort(job);
    else if (StartsWithNoCase(port, u"FILE:"))
        opened = OpenFilePort(port.substr(5), job);
    else
        opened = OpenFilePort(port, job);
    if (!opened)
        return 0;
    job.id = nextJobId++;
    object->job = job;
    return job.id;
}

PLATFORM_API BOOL StartPagePrinter(HANDLE printer) {
    std::shared_ptr<PrinterObject> object = Printer(printer);
    if (!object)
        return FALSE;
    return object->job.id ? TRUE : Fail(ERROR_SPL_NO_STARTDOC);
}

PLATFORM_API BOOL EndPagePrinter(HANDLE printer) {
    return StartPagePrinter(printer);
}

PLATFORM_API BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD bytes, LPDWORD written) {
    if (written)
        *written = 0;
    std::shared_ptr<PrinterObject> object = Printer(printer);
    if (!object)
        return FALSE;
    PortJob &job = object->job;
    if (!job.id)
        return Fail(ERROR_SPL_NO_STARTDOC);
    if (!buffer && bytes)
        return Fail(ERROR_INVALID_PARAMETER);
    if (job.failed)
        return Fail(ERROR_PRINT_CANCELLED);
    const BYTE *bytesIn = static_cast<const BYTE *>(buffer);
    DWORD error = ERROR_SUCCESS;
    DWORD done = 0;
    // A program, and an application's own port, take the bytes as the driver sends them.
    if (job.program > 0 || job.writer)
        done = static_cast<DWORD>(WriteAll(job, bytesIn, bytes, error));
    else
        done = static_cast<DWORD>(GatherForFile(job, bytesIn, bytes, error));
    job.bytesSent += done;
    if (written)
        *written = done;
    if (done == bytes)
        return TRUE;
    platform::NoteWriteFailure(error);
    return Fail(error);
}

PLATFORM_API BOOL EndDocPrinter(HANDLE printer) {
    std::shared_ptr<PrinterObject> object = Printer(printer);
    if (!object)
        return FALSE;
    if (!object->job.id)
        return Fail(ERROR_SPL_NO_STARTDOC);
    DWORD error = ERROR_SUCCESS;
    return FinishJob(object->job, &error) ? TRUE : Fail(error);
}

PLATFORM_API BOOL PlatformGetJobBytes(HANDLE printer, ULONGLONG *bytes) {
    std::shared_ptr<PrinterObject> object = Printer(printer);
    if (!object || !bytes)
        return FALSE;
    if (!object->job.id)
        return Fail(ERROR_SPL_NO_STARTDOC);
    *bytes = object->job.bytesSent;
    return TRUE;
}

PLATFORM_API BOOL AbortPrinter(HANDLE printer) {
    std::shared_ptr<PrinterObject> object = Printer(printer);
    if (!object)
        return FALSE;
    if (!object->job.id)
        return Fail(ERROR_SPL_NO_STARTDOC);
    // A file port keeps nothing of a cancelled job: half a job is no printable file. A program
    // port's program is ended by FinishJob.
    object->job.gathered.clear();
    if (object->job.program <= 0 && object->job.output >= 0)
        (void)ftruncate(object->job.output, 0);
    object->job.failed = true;
    FinishJob(object->job);
    return TRUE;
}

PLATFORM_API void PlatformSetThreadPort(PLATFORM_PORT_WRITER writer, void *context) {
    threadWriter = writer;
    threadWriterContext = context;
}

PLATFORM_API DWORD PlatformPortTimeout(void) {
    DWORD set = portTimeoutSetting.load();
    return set ? set : ConfiguredPortTimeout();
}

PLATFORM_API void PlatformSetPortTimeout(DWORD milliseconds) {
    portTimeoutSetting = milliseconds;
}

}  // extern "C"
