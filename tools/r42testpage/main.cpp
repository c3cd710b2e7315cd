// r42testpage: prints a generated photo test sheet into an installed R-42 through the driver's
// output side and tells, command by command, what reached the printer's port.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "installer.h"
#include "output/record_stream.h"
#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "print_job.h"
#include "printer_stream.h"

namespace {

constexpr int kMaximumPages = 99;

struct Options {
    std::u16string printerName = installer::kPrinterName;
    int pages = 1;
    WORD mode = OUTPUT_DIRECT;
    std::string modeName = "direct";
    std::string planesDirectory;  // host folder for the first sheet's planes, or none
};

int Usage() {
    std::fprintf(stderr,
                 "usage: r42testpage [--root DIR] [--printer NAME] [--pages N] "
                 "[--mode direct|spooled|reverse] [--planes DIR]\n"
                 "  --root     host folder of the platform root (default: R42_PLATFORM_ROOT or "
                 "~/.r42/root)\n"
                 "  --printer  printer to print on (default: KESTRON R-42, installed from this "
                 "program's folder when missing)\n"
                 "  --pages    test sheets to print, 1 to %d (default: 1)\n"
                 "  --mode     direct to the port, spooled in order, or spooled and replayed "
                 "last page first (default: direct)\n"
                 "  --planes   folder to write the three planes of the first sheet into, as "
                 "PGM pictures\n",
                 kMaximumPages);
    return 2;
}

int Fail(const std::string &message) {
    std::fprintf(stderr, "r42testpage: %s\n", message.c_str());
    return 1;
}

// Reads the options; false when they are not understood (the caller prints the usage).
bool ParseOptions(int argc, char **argv, Options &options, std::string &error) {
    for (int i = 1; i < argc; i += 2) {
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return false;
        if (!std::strcmp(argv[i], "--root")) {
            if (!PlatformSetRoot(value)) {
                error = std::string("cannot use ") + value + " as the platform root";
                return true;
            }
        } else if (!std::strcmp(argv[i], "--printer")) {
            options.printerName = platform::Utf8ToWide(value);
        } else if (!std::strcmp(argv[i], "--pages")) {
            char *end = nullptr;
            const long pages = std::strtol(value, &end, 10);
            if (*value == '\0' || *end != '\0' || pages < 1 || pages > kMaximumPages)
                return false;
            options.pages = static_cast<int>(pages);
        } else if (!std::strcmp(argv[i], "--mode")) {
            options.modeName = value;
            if (options.modeName == "direct")
                options.mode = OUTPUT_DIRECT;
            else if (options.modeName == "spooled")
                options.mode = OUTPUT_SPOOLED;
            else if (options.modeName == "reverse")
                options.mode = OUTPUT_REVERSE;
            else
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
    std::u16string name = options.printerName;
    HANDLE printer = nullptr;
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

// The host file a file port writes to; empty for a program port or a path outside the root.
std::string PortFile(const std::u16string &port) {
    if (port.rfind(u"PIPE:", 0) == 0)
        return std::string();
    const std::u16string path = port.rfind(u"FILE:", 0) == 0 ? port.substr(5) : port;
    std::string host;
    return platform::MapPath(path.c_str(), host) ? host : std::string();
}

bool ReadWholeFile(const std::string &path, std::vector<BYTE> &bytes) {
    std::error_code failure;
    const auto size = std::filesystem::file_size(path, failure);
    std::ifstream in(path, std::ios::binary);
    if (failure || !in)
        return false;
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return in.gcount() == static_cast<std::streamsize>(bytes.size());
}

// Each plane of the first sheet (its first image) as an 8-bit PGM picture.
bool WritePlanes(const testpage::PrinterStreamSummary &summary, const std::vector<BYTE> &bytes,
                 const std::string &directory, std::string &error) {
    if (summary.sheets.empty()) {
        error = "no sheet reached the port, so there are no planes to write";
        return false;
    }
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    bool written[4] = {};
    for (const testpage::PlaneRecord &plane : summary.sheets.front().planes) {
        if (plane.plane < 1 || plane.plane > 3 || written[plane.plane])
            continue;
        const std::string path = directory + "/plane" + std::to_string(plane.plane) + ".pgm";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "P5\n" << plane.width << ' ' << plane.lines << "\n255\n";
        out.write(reinterpret_cast<const char *>(bytes.data() + plane.dataOffset),
                  static_cast<std::streamsize>(plane.width) * plane.lines);
        out.close();
        if (!out) {
            error = "cannot write " + path;
            return false;
        }
        written[plane.plane] = true;
        std::printf("Wrote %s (%d x %d)\n", path.c_str(), plane.width, plane.lines);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error))
        return Usage();
    if (!error.empty())
        return Fail(error);
    if (!EnsurePrinter(options, error))
        return Fail(error);

    testpage::JobRequest request{options.printerName, options.pages, options.mode};
    testpage::JobResult result;
    if (!testpage::PrintTestSheets(request, result))
        return Fail(result.error);
    const std::string port = platform::WideToUtf8(result.portName);
    std::printf(
        "Printed %d test sheet%s \"R-42 test sheet\" on \"%s\" (%s): page %d x %d pixels "
        "at %d dpi, %d band%s per page of up to %d lines\n",
        options.pages, options.pages == 1 ? "" : "s",
        platform::WideToUtf8(options.printerName).c_str(), options.modeName.c_str(),
        result.pageWidth, result.pageHeight, result.resolution, result.bandsPerPage,
        result.bandsPerPage == 1 ? "" : "s", result.bandLines);

    const std::string portFile = PortFile(result.portName);
    if (portFile.empty())
        return Fail("the port " + port + " is no file inside the platform root to read back");
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(portFile, bytes))
        return Fail("cannot read the port file " + portFile);
    const testpage::PrinterStreamSummary summary = testpage::ParsePrinterStream(bytes);
    std::fputs(testpage::DescribePrinterStream(summary, port).c_str(), stdout);
    if (!summary.error.empty())
        return Fail("the printer would refuse the stream: " + summary.error);
    if (!options.planesDirectory.empty() &&
        !WritePlanes(summary, bytes, options.planesDirectory, error))
        return Fail(error);
    return 0;
}
