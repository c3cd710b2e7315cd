// r42install: installs the KESTRON R-42 driver package into a platform root and registers the
// printer "KESTRON R-42".
#include <cstdio>
#include <cstring>
#include <string>

#include "installer.h"
#include "platform/host.h"
#include "platform/text.h"

namespace {

// Reads the command line in pairs, fills an installer::Options, lets InstallPrinter do the work
// and prints what its Report says. The options start as the package this program belongs to, and
// each argument replaces one part of them. The root is the exception: --root switches the platform
// at once, so it is in force before InstallPrinter runs. The exit code is 0 on success, 1 on a
// failure and 2 for a command line that is not understood.
int Usage() {
    std::fprintf(
        stderr,
        "usage: r42install [--root DIR] [--package DIR] [--printer NAME] [--port PORT]\n"
        "  --root     host folder of the platform root (default: R42_PLATFORM_ROOT or "
        "~/.r42/root)\n"
        "  --package  folder with the built modules and driver-data/ (default: the package\n"
        "             this program belongs to, built or installed)\n"
        "  --printer  printer name (default: KESTRON R-42)\n"
        "  --port     port the printer writes to (default: C:\\OUTPUT\\R42.PRN)\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    installer::Options options = installer::ProgramPackage();
    // Every option takes a value: the arguments come in pairs.
    for (int i = 1; i < argc; i += 2) {
        // Null for a last option without its value; every branch below also tests the value, so
        // the loop ends in the usage text.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!std::strcmp(argv[i], "--root") && value) {
            if (!PlatformSetRoot(value)) {
                std::fprintf(stderr, "r42install: cannot use %s as the platform root\n", value);
                return 1;
            }
        } else if (!std::strcmp(argv[i], "--package") && value) {
            options.packageDirectory = value;
            // With no data folder the installer takes driver-data inside the new package; the old
            // folder would pair these modules with another package's data.
            options.dataDirectory.clear();
        } else if (!std::strcmp(argv[i], "--printer") && value) {
            options.printerName = platform::Utf8ToWide(value);
        } else if (!std::strcmp(argv[i], "--port") && value) {
            options.portName = platform::Utf8ToWide(value);
        } else {
            return Usage();
        }
    }

    installer::Report report;
    if (!installer::InstallPrinter(options, report)) {
        std::fprintf(stderr, "r42install: %s\n", report.error.c_str());
        return 1;
    }
    std::printf("Platform root: %s\n", PlatformRoot());
    std::printf("Package: %s\n", options.packageDirectory.c_str());
    std::printf("Driver directory: %s\n", platform::WideToUtf8(report.driverDirectory).c_str());
    for (const std::string &name : report.copied)
        std::printf("  copied %s\n", name.c_str());
    for (const std::string &name : report.notBuilt)
        std::printf("  registered %s, which is not built yet\n", name.c_str());
    std::printf("%s \"%s\" on port %s\n",
                report.printerAdded ? "Added printer" : "Kept the existing printer",
                platform::WideToUtf8(options.printerName).c_str(),
                platform::WideToUtf8(report.portName).c_str());
    // An existing printer keeps its port, so a different requested port was not applied and the
    // user is told.
    if (!report.printerAdded && report.portName != options.portName)
        std::printf("  its port stays as it was, not %s\n",
                    platform::WideToUtf8(options.portName).c_str());
    return 0;
}
