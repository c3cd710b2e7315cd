// r42testpage: prints test sheets into an installed R-42 with r42print (so the driver alone
// decides the page) and tells, command by command, what reached the printer's port.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "installer.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "printer_stream.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that r42print runs
// with the same environment.
extern char **environ;

namespace {

// Shared by the usage text and the check in ParseOptions, so both state the same limit.
constexpr int kMaximumPages = 99;

// The defaults describe a run without arguments. After ParseOptions succeeds, pages is between 1
// and kMaximumPages and modeName is either "direct" or "reverse".
struct Options {
    std::u16string printerName = installer::kPrinterName;
    int pages = 1;
    std::string modeName = "direct";
    std::string planesDirectory;  // host folder for the first sheet's planes, or none
    bool showPortOnly = false;    // print nothing, read the port as the last job left it
};

// Returns the exit status for a misused command line, 2, so that main can return the call
// directly; Fail does the same with 1 for a run that went wrong.
int Usage() {
    std::fprintf(stderr,
                 "usage: r42testpage [--root DIR] [--printer NAME] [--pages N] "
                 "[--mode direct|reverse] [--planes DIR] [--show-port]\n"
                 "  --root     host folder of the platform root (default: R42_PLATFORM_ROOT or "
                 "~/.r42/root)\n"
                 "  --printer  printer to print on (default: KESTRON R-42, installed from this "
                 "program's folder when missing)\n"
                 "  --pages    test sheets to print, 1 to %d (default: 1)\n"
                 "  --mode     pages in order, or last page first (default: direct)\n"
                 "  --planes   folder to write the three planes of the first sheet into, as "
                 "PGM pictures, and a colour picture of every sheet (sheetN.ppm)\n"
                 "  --show-port  print nothing: read what the printer's last job left at its "
                 "port\n",
                 kMaximumPages);
    return 2;
}

int Fail(const std::string &message) {
    std::fprintf(stderr, "r42testpage: %s\n", message.c_str());
    return 1;
}

// Reads the options; false when they are not understood (the caller prints the usage).
bool ParseOptions(int argc, char **argv, Options &options, std::string &error) {
    // Steps over an option and its value together.
    for (int i = 1; i < argc; i += 2) {
        if (!std::strcmp(argv[i], "--show-port")) {
            options.showPortOnly = true;
            // This option has no value, so one step is taken back: found at index 1, i drops to 0
            // and the loop's += 2 goes on at index 2.
            --i;
            continue;
        }
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return false;
        if (!std::strcmp(argv[i], "--root")) {
            // The root takes effect at once, before main first opens a printer. A failure returns
            // true with error set, because the command line itself was understood; main then
            // prints the error instead of the usage.
            if (!PlatformSetRoot(value)) {
                error = std::string("cannot use ") + value + " as the platform root";
                return true;
            }
        } else if (!std::strcmp(argv[i], "--printer")) {
            options.printerName = platform::Utf8ToWide(value);
        } else if (!std::strcmp(argv[i], "--pages")) {
            char *end = nullptr;
            const long pages = std::strtol(value, &end, 10);
            // The whole value has to be a number: "" and "12x" are refused, as are 0 and 100. A
            // number too large for long comes back from strtol as the largest long, so the range
            // check refuses it too.
            if (*value == '\0' || *end != '\0' || pages < 1 || pages > kMaximumPages)
                return false;
            options.pages = static_cast<int>(pages);
        } else if (!std::strcmp(argv[i], "--mode")) {
            options.modeName = value;
            if (options.modeName != "direct" && options.modeName != "reverse")
                return false;
        } else if (!std::strcmp(argv[i], "--planes")) {
            options.planesDirectory = value;
        } else {
            return false;
        }
    }
    return true;
}

// The package's own printer is installed when it is missing; any other name must exist.
bool EnsurePrinter(const Options &options, std::string &error) {
    // OpenPrinterW takes a pointer to writable characters, so it gets a copy rather than the const
    // option.
    std::u16string name = options.printerName;
    HANDLE printer = nullptr;
    // Opening serves as the test for existence; the handle has no further use and is closed at
    // once.
    if (OpenPrinterW(name.data(), &printer, nullptr)) {
        ClosePrinter(printer);
        return true;
    }
    if (options.printerName != installer::kPrinterName) {
        error = "no printer named \"" + platform::WideToUtf8(name) + "\" in " + PlatformRoot();
        return false;
    }
    installer::Options install = installer::ProgramPackage();
    installer::Report report;
    if (!installer::InstallPrinter(install, report)) {
        error = "the printer is not installed and installing it failed: " + report.error;
        return false;
    }
    std::printf("Installed \"%s\" from %s\n", platform::WideToUtf8(name).c_str(),
                install.packageDirectory.c_str());
    return true;
}

// rfind with position 0 can match only at the start, so this is a prefix test that does not search
// the rest of the name.
bool IsProgramPort(const std::u16string &port) {
    return port.rfind(u"PIPE:", 0) == 0;
}

// The file a file port writes to, as the platform names it; empty for a program port.
std::u16string PortFile(const std::u16string &port) {
    if (port.rfind(u"PIPE:", 0) == 0)
        return std::u16string();
    // Drops the five characters of the prefix, so "FILE:out.prn" gives "out.prn". A name without
    // the prefix is returned whole, and an empty port name stays empty, which main reports as no
    // file.
    return port.rfind(u"FILE:", 0) == 0 ? port.substr(5) : port;
}

// The port file opened through the platform, read piece by piece where the parser asks: a job of
// many sheets is checked without holding its bytes in memory.
class PortFileReader {
  public:
    // The size is taken once, here. If the file opens but its size cannot be read, Opened() stays
    // false, and the destructor still closes the handle.
    explicit PortFileReader(const std::u16string &path)
        : file_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
        LARGE_INTEGER size{};
        if (file_ != INVALID_HANDLE_VALUE && GetFileSizeEx(file_, &size) && size.QuadPart >= 0)
            size_ = static_cast<size_t>(size.QuadPart), opened_ = true;
    }
    ~PortFileReader() {
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
    }
    // The object owns its handle; a copy would close the same handle a second time.
    PortFileReader(const PortFileReader &) = delete;
    PortFileReader &operator=(const PortFileReader &) = delete;

    bool Opened() const { return opened_; }
    size_t Size() const { return size_; }
    // Reads exactly count bytes from an absolute offset or fails. Each call seeks first, so calls
    // may come in any order and none depends on where the last one stopped.
    bool Read(size_t offset, BYTE *into, size_t count) const {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN))
            return false;
        for (size_t done = 0; done < count;) {
            // ReadFile counts in 32 bits, so long reads go in pieces of at most 1 MiB: 2,500,000
            // bytes are read as 1,048,576 twice and then 402,848.
            const DWORD piece = static_cast<DWORD>(std::min<size_t>(count - done, 1 << 20));
            DWORD read = 0;
            // At the end of the file ReadFile succeeds with fewer bytes than asked, so the count
            // is compared as well.
            if (!ReadFile(file_, into + done, piece, &read, nullptr) || read != piece)
                return false;
            done += piece;
        }
        return true;
    }

  private:
    HANDLE file_;
    size_t size_ = 0;
    bool opened_ = false;
};

// Each plane of the first sheet (its first image) as an 8-bit PGM picture.
bool WritePlanes(const testpage::PrinterStreamSummary &summary, const PortFileReader &port,
                 const std::string &directory, std::string &error) {
    if (summary.sheets.empty()) {
        error = "no sheet reached the port, so there are no planes to write";
        return false;
    }
    std::error_code failure;
    // An existing folder is no error. The result is not tested here: if the folder cannot be made,
    // opening the first picture in it fails and that path is reported.
    std::filesystem::create_directories(directory, failure);
    // Indexed by plane number, 1 to 3; slot 0 stays unused.
    bool written[4] = {};
    for (const testpage::PlaneRecord &plane : summary.sheets.front().planes) {
        // The range test comes first because it keeps the index into written within bounds. A
        // second image of the same plane is passed over, so the first one stays in the file.
        if (plane.plane < 1 || plane.plane > 3 || written[plane.plane])
            continue;
        const std::string path = directory + "/plane" + std::to_string(plane.plane) + ".pgm";
        // One byte per dot with no padding between lines. The width is widened before multiplying,
        // so the product is not computed in int.
        std::vector<BYTE> lines(static_cast<size_t>(plane.width) * plane.lines);
        if (!port.Read(plane.dataOffset, lines.data(), lines.size())) {
            error = "cannot read plane " + std::to_string(plane.plane) + " back from the port";
            return false;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "P5\n" << plane.width << ' ' << plane.lines << "\n255\n";
        out.write(reinterpret_cast<const char *>(lines.data()),
                  static_cast<std::streamsize>(lines.size()));
        // Closing flushes what is still buffered, so a full disk shows up in the test that follows
        // rather than going unnoticed in the destructor.
        out.close();
        if (!out) {
            error = "cannot write " + path;
            return false;
        }
        written[plane.plane] = true;
        std::printf("Wrote %s (%d x %d)\n", path.c_str(), plane.width, plane.lines);
    }
    // Each sheet as the printer would print it: the three planes are red, green and blue.
    for (size_t sheet = 0; sheet < summary.sheets.size(); ++sheet) {
        // Points at the first image of each plane inside summary, which outlives these pointers.
        const testpage::PlaneRecord *planes[4] = {};
        for (const testpage::PlaneRecord &plane : summary.sheets[sheet].planes)
            if (plane.plane >= 1 && plane.plane <= 3 && !planes[plane.plane])
                planes[plane.plane] = &plane;
        // A sheet that lacks a plane, or whose planes differ in size, gets no picture but does not
        // fail the run. File numbers still follow the sheets: if sheet 2 is skipped, sheet1.ppm
        // and sheet3.ppm are written.
        if (!planes[1] || !planes[2] || !planes[3] || planes[2]->width != planes[1]->width ||
            planes[3]->width != planes[1]->width || planes[2]->lines != planes[1]->lines ||
            planes[3]->lines != planes[1]->lines)
            continue;
        const std::string path = directory + "/sheet" + std::to_string(sheet + 1) + ".ppm";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "P6\n" << planes[1]->width << ' ' << planes[1]->lines << "\n255\n";
        // One line of each plane at a time, so a large sheet is never held whole.
        const size_t width = static_cast<size_t>(planes[1]->width);
        // Holds the same line of all three planes, one after the other, while rgb holds it dot by
        // dot. With a width of 4 the planes start at 0, 4 and 8, so dot 1 gathers bytes 1, 5 and 9
        // into rgb 3, 4 and 5.
        std::vector<BYTE> line(width * 3);
        std::vector<char> rgb(width * 3);
        // Stops early once the stream has failed; the test after close then reports it.
        for (int y = 0; y < planes[1]->lines && out; ++y) {
            for (int c = 0; c < 3; ++c)
                if (!port.Read(planes[c + 1]->dataOffset + y * width, line.data() + c * width,
                               width)) {
                    error = "cannot read sheet " + std::to_string(sheet + 1) + " back from the port";
                    return false;
                }
            for (size_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[x * 3 + c] = static_cast<char>(line[c * width + x]);
            out.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
        }
        out.close();
        if (!out) {
            error = "cannot write " + path;
            return false;
        }
        std::printf("Wrote %s, a picture of sheet %zu\n", path.c_str(), sheet + 1);
    }
    return true;
}

// Runs r42print from this program's folder on the test sheets; its exit status.
int PrintTestSheets(const Options &options) {
    // Each word reaches r42print as one argument without a shell in between, so a printer name
    // with spaces needs no quoting.
    std::vector<std::string> words = {installer::ProgramDirectory() + "/r42print", "--root",
                                      PlatformRoot(), "-d",
                                      platform::WideToUtf8(options.printerName)};
    if (options.modeName == "reverse")
        words.insert(words.end(), {"-o", "outputorder=reverse"});
    // The option is repeated once per sheet: three pages add "--test-page" three times.
    for (int page = 0; page < options.pages; ++page)
        words.push_back("--test-page");
    // These pointers lead into the strings in words, so words must not change from here until the
    // child has been started. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // Reports failure through its return value rather than errno. It takes the path as given and
    // does not search PATH.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait before the child ends; only then is it repeated.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and gives -1, the same as one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The printer's port, as the spooler names it.
std::u16string PortName(const std::u16string &printerName) {
    // port stays empty when the printer cannot be opened or has no port name; main then finds no
    // file to read.
    std::u16string name = printerName, port;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return port;
    // The first call has no buffer and serves to learn the size needed; the second fills a buffer
    // of that size.
    DWORD needed = 0;
    (void)GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    if (needed && GetPrinterW(printer, 2, info.data(), needed, &needed)) {
        const auto *printerInfo = reinterpret_cast<const PRINTER_INFO_2W *>(info.data());
        // The name lies in the info buffer, so it is copied into port before that buffer is freed.
        if (printerInfo->pPortName)
            port = printerInfo->pPortName;
    }
    ClosePrinter(printer);
    return port;
}

}  // namespace

// Exits with 0 on success, 1 through Fail, 2 for a misused command line, or r42print's own status
// when that is not zero. The port is read after PrintTestSheets has waited for r42print to finish.
int main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error))
        return Usage();
    // ParseOptions also returns true when the platform root was refused, so error has to be looked
    // at separately.
    if (!error.empty())
        return Fail(error);
    if (!EnsurePrinter(options, error))
        return Fail(error);

    // With --show-port nothing is started and 0 stands for success, so the run goes straight on to
    // the port.
    const int printed = options.showPortOnly ? 0 : PrintTestSheets(options);
    if (printed < 0)
        return Fail("cannot run r42print from " + installer::ProgramDirectory());
    if (printed != 0)
        return printed;  // r42print said why
    const std::u16string portName = PortName(options.printerName);
    const std::string port = platform::WideToUtf8(portName);
    if (!options.showPortOnly)
        std::printf("Printed %d test sheet%s on \"%s\" (%s)\n", options.pages,
                    options.pages == 1 ? "" : "s",
                    platform::WideToUtf8(options.printerName).c_str(), options.modeName.c_str());

    // A program took the job's bytes itself; it has told whether it took them.
    if (IsProgramPort(portName)) {
        std::printf("The port program %s took the job\n", port.c_str());
        if (!options.planesDirectory.empty())
            return Fail("the port program took the job's bytes, so there are no planes to write");
        return 0;
    }
    const std::u16string portFile = PortFile(portName);
    if (portFile.empty())
        return Fail("the port " + port + " is no file inside the platform root to read back");
    const PortFileReader reader(portFile);
    if (!reader.Opened())
        return Fail("cannot read the port file " + platform::WideToUtf8(portFile));
    // The parser gets the size and a callback instead of the bytes, and fetches pieces through the
    // reader. The summary holds offsets into the file, so WritePlanes needs the same reader still
    // open.
    const testpage::PrinterStreamSummary summary = testpage::ParsePrinterStream(
        reader.Size(),
        [&](size_t offset, BYTE *into, size_t count) { return reader.Read(offset, into, count); });
    // The description is printed before the error is tested, so a refused stream is still
    // described.
    std::fputs(testpage::DescribePrinterStream(summary, port).c_str(), stdout);
    if (!summary.error.empty())
        return Fail("the printer would refuse the stream: " + summary.error);
    // Reached only when the stream parsed without an error, so pictures are never written from a
    // refused one.
    if (!options.planesDirectory.empty() &&
        !WritePlanes(summary, reader, options.planesDirectory, error))
        return Fail(error);
    return 0;
}
