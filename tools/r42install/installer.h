// Installing the driver package into a platform root: the built modules and the shipped data
// are copied into the printer driver directory and the driver and its printer are registered
// with the spooler, as a printer installation program does.
#pragma once

#include <string>
#include <vector>

namespace installer {

inline constexpr char16_t kPrinterName[] = u"KESTRON R-42";
inline constexpr char16_t kDriverName[] = u"KESTRON R-42";
inline constexpr char16_t kDefaultPort[] = u"C:\\OUTPUT\\R42.PRN";

struct Options {
    // Host folder with the built modules.
    std::string packageDirectory;
    // Host folder with the shipped data files; empty: packageDirectory's subfolder "driver-data",
    // as a build's output has it.
    std::string dataDirectory;
    std::u16string printerName = kPrinterName;
    std::u16string portName = kDefaultPort;
};

struct Report {
    std::u16string driverDirectory;     // Windows path the files were copied to
    std::vector<std::string> copied;    // file names
    std::vector<std::string> notBuilt;  // modules of the package not present yet
    bool printerAdded = false;          // false: a printer of that name already existed
    std::u16string portName;            // the port the printer has in the database
    std::string error;                  // why the installation failed
};

// Installs into the current platform root. False with report.error set on failure.
[[nodiscard]] bool InstallPrinter(const Options &options, Report &report);

// The host folder of the running program (where the build puts the modules too).
std::string ProgramDirectory();

// Options naming the package the running program belongs to: the build output it lies in (the
// modules beside it, the data in driver-data/), or else the installed tree around its bin/
// folder (the package's folders under lib/ and share/), found relative to the program so that a
// staged or relocated installation works as well.
Options ProgramPackage();
// The same for a program installed elsewhere than bin/ (a CUPS filter): the package's module
// and data folders relative to the program's own folder.
Options ProgramPackage(const char *modulesFromProgram, const char *dataFromProgram);

}  // namespace installer
