// r42-printer-app: the KESTRON R-42 as a driverless IPP Everywhere printer. PAPPL's main loop
// gives the sub-commands (server, add, submit, status, options, ...); the system it runs is
// ours: its listeners, its state file, the PDF filter, and a platform root of its own with the
// R-42's driver installed, which renders every job.
//
//   r42-printer-app server [-o server-port=8000] [-o listen-hostname=HOST]
//                          [-o state-directory=DIR] [-o log-file=FILE] [-o log-level=LEVEL]
//   r42-printer-app add -d NAME -m kestron_r42 -v r42:///OUTPUT/R42.PRN
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app.h"
#include "description.h"
#include "installer.h"
#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"

namespace {

constexpr char kProgram[] = "r42-printer-app";
constexpr char kVersion[] = "1.0";
// PAPPL 1.3.1's web pages need a footer; without one every page fails.
constexpr char kFooter[] = "KESTRON R-42 Printer Application";

pappl_pr_driver_t kDrivers[] = {
    {printerapp::kDriverName, "KESTRON R-42", "MFG:KESTRON;MDL:R-42;CMD:R42;", nullptr},
};

// Where the application keeps its state, spool and platform root: the "state-directory"
// option, else $SNAP_COMMON, else ~/.local/state/r42-printer-app, else a folder of $TMPDIR.
std::string StateDirectory(int optionCount, cups_option_t *options) {
    if (const char *given = cupsGetOption("state-directory", optionCount, options))
        return given;
    if (const char *snap = std::getenv("SNAP_COMMON"); snap && *snap)
        return std::string(snap) + "/" + kProgram;
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/state/" + kProgram;
    const char *temporary = std::getenv("TMPDIR");
    return std::string(temporary && *temporary ? temporary : "/tmp") + "/" + kProgram;
}

bool MakeDirectories(const std::string &path) {
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    return true;
}

pappl_loglevel_t LogLevel(const char *name) {
    struct Level {
        const char *name;
        pappl_loglevel_t level;
    };
    static constexpr Level kLevels[] = {{"debug", PAPPL_LOGLEVEL_DEBUG},
                                        {"info", PAPPL_LOGLEVEL_INFO},
                                        {"warn", PAPPL_LOGLEVEL_WARN},
                                        {"error", PAPPL_LOGLEVEL_ERROR},
                                        {"fatal", PAPPL_LOGLEVEL_FATAL}};
    for (const Level &level : kLevels)
        if (name && !std::strcmp(name, level.name))
            return level.level;
    return PAPPL_LOGLEVEL_WARN;
}

// The platform root of the application, with the R-42 installed on the port that hands the
// driver's bytes back to the application.
bool PreparePlatformRoot(const std::string &root, std::string &error) {
    if (!PlatformSetRoot(root.c_str())) {
        error = "cannot use " + root + " as the platform root";
        return false;
    }
    // Installed once: the modules of a root in use stay as they are.
    std::u16string name = printerapp::kPlatformPrinter;
    HANDLE installed = nullptr;
    if (OpenPrinterW(name.data(), &installed, nullptr)) {
        ClosePrinter(installed);
        return true;
    }
    installer::Options options = installer::ProgramPackage();
    options.printerName = printerapp::kPlatformPrinter;
    options.portName = u"APP:";
    installer::Report report;
    if (!installer::InstallPrinter(options, report)) {
        error = report.error;
        return false;
    }
    return true;
}

// The printers' status follows the port component's status block once a second.
bool RefreshStatus(pappl_system_t *system, void *) {
    papplSystemIteratePrinters(
        system, [](pappl_printer_t *printer, void *) { printerapp::UpdatePrinterStatus(printer); },
        nullptr);
    return true;
}

// The web pages' names of the R-42's own options, in the words of the description.
void AddOptionNames(pappl_system_t *system) {
    std::string error;
    const printerapp::Description *description = printerapp::AppDescription(error);
    if (!description)
        return;
    static std::string strings;
    strings.clear();
    for (const printerapp::VendorOption &option : description->vendor)
        strings += "\"" + option.attribute + "\" = \"" + option.label + "\";\n";
    papplSystemAddStringsData(system, "/en.strings", "en", strings.c_str());
}

bool SaveState(pappl_system_t *system, void *stateFile) {
    return papplSystemSaveState(system, static_cast<const char *>(stateFile));
}

pappl_system_t *CreateSystem(int optionCount, cups_option_t *options, void *) {
    const std::string directory = StateDirectory(optionCount, options);
    static std::string stateFile, spool, logFile;
    stateFile = directory + "/" + kProgram + ".state";
    spool = directory + "/spool";
    std::string error;
    if (!MakeDirectories(spool) || !PreparePlatformRoot(directory + "/root", error)) {
        std::fprintf(stderr, "%s: cannot prepare %s: %s\n", kProgram, directory.c_str(),
                     error.empty() ? std::strerror(errno) : error.c_str());
        return nullptr;
    }
    const char *port = cupsGetOption("server-port", optionCount, options);
    const char *log = cupsGetOption("log-file", optionCount, options);
    logFile = log ? log : "-";
    pappl_system_t *system = papplSystemCreate(
        static_cast<pappl_soptions_t>(PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE |
                                      PAPPL_SOPTIONS_WEB_LOG),
        "KESTRON R-42 Printer Application", port ? std::atoi(port) : 8000, "_print,_universal",
        spool.c_str(), logFile.c_str(), LogLevel(cupsGetOption("log-level", optionCount, options)),
        nullptr, false);
    if (!system)
        return nullptr;
    if (!papplSystemAddListeners(system, cupsGetOption("listen-hostname", optionCount, options))) {
        papplSystemDelete(system);
        return nullptr;
    }
    papplSystemSetPrinterDrivers(system, 1, kDrivers, nullptr, nullptr, printerapp::DriverCallback,
                                 nullptr);
    AddOptionNames(system);
    papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", printerapp::PrintPdf,
                             nullptr);
    pappl_version_t version{};
    std::strncpy(version.name, "KESTRON R-42 Printer Application", sizeof version.name - 1);
    std::strncpy(version.sversion, kVersion, sizeof version.sversion - 1);
    version.version[0] = 1;
    papplSystemSetVersions(system, 1, &version);
    papplSystemSetFooterHTML(system, kFooter);
    papplSystemLoadState(system, stateFile.c_str());
    papplSystemSetSaveCallback(system, SaveState, stateFile.data());
    papplSystemAddTimerCallback(system, 0, 1, RefreshStatus, nullptr);
    return system;
}

}  // namespace

int main(int argc, char **argv) {
    printerapp::AddPlatformDeviceScheme();
    return papplMainloop(argc, argv, kVersion, kFooter, 1, kDrivers, nullptr,
                         printerapp::DriverCallback, nullptr, nullptr, CreateSystem, nullptr,
                         nullptr);
}
