// The driver package's installation: which file plays which part, copying, registering.
#include "installer.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"

namespace installer {
namespace {

enum class Role { GraphicsDriver, PrinterInterface, DeviceDescription, Dependent };

struct PackageModule {
    const char *fileName;
    Role role;
};

// The modules of the package. The device description and every other data file come from the
// staged data folder.
constexpr PackageModule kModules[] = {
    {"rasterdrv.so", Role::GraphicsDriver}, {"propdrv.so", Role::PrinterInterface},
    {"colorproc.so", Role::Dependent},      {"pageart.so", Role::Dependent},
    {"sheetmgr.so", Role::Dependent},
};
constexpr char kDeviceDescription[] = "R42.DDF";

// The package's module and data folders relative to an installed program's folder; the build
// writes them in from its install layout.
constexpr char kInstalledModules[] = R42_INSTALLED_MODULES;
constexpr char kInstalledData[] = R42_INSTALLED_DATA;

std::u16string Wide(const std::string &text) {
    return platform::Utf8ToWide(text);
}

bool Copy(const std::filesystem::path &from, const std::u16string &toWindowsPath,
          std::string &error) {
    std::string target;
    if (!platform::MapPath(toWindowsPath.c_str(), target)) {
        error = "cannot map " + platform::WideToUtf8(toWindowsPath) + " into the platform root";
        return false;
    }
    // Written beside the target and renamed over it, so a module that a running program has
    // loaded keeps its old file intact instead of changing under it.
    const std::string temporary = target + ".new";
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), failure);
    std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing,
                               failure);
    if (!failure)
        std::filesystem::rename(temporary, target, failure);
    if (failure) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        error = "cannot copy " + from.string() + ": " + failure.message();
        return false;
    }
    return true;
}

std::u16string VersionDirectory(std::string &error) {
    WCHAR directory[MAX_PATH];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory),
                                    sizeof directory, &needed)) {
        error = "the spooler names no driver directory";
        return std::u16string();
    }
    return std::u16string(directory) + u"\\3";
}

}  // namespace

std::string ProgramDirectory() {
    std::error_code failure;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
    return failure ? std::string(".") : self.parent_path().string();
}

Options ProgramPackage() {
    Options options;
    const std::filesystem::path program = ProgramDirectory();
    std::error_code failure;
    if (std::filesystem::is_directory(program / "driver-data", failure)) {
        options.packageDirectory = program.string();
    } else {
        options.packageDirectory = (program / kInstalledModules).lexically_normal().string();
        options.dataDirectory = (program / kInstalledData).lexically_normal().string();
    }
    return options;
}

bool InstallPrinter(const Options &options, Report &report) {
    report = Report();
    const std::filesystem::path package(options.packageDirectory);
    const std::filesystem::path data = options.dataDirectory.empty()
                                           ? package / "driver-data"
                                           : std::filesystem::path(options.dataDirectory);
    report.driverDirectory = VersionDirectory(report.error);
    if (report.driverDirectory.empty())
        return false;
    if (!std::filesystem::exists(data / kDeviceDescription)) {
        report.error =
            "no device description " + (data / kDeviceDescription).string() + " to install";
        return false;
    }

    DRIVER_INFO_3W driver{};
    std::u16string driverPath, configPath, dataPath, dependents;
    auto installed = [&](const std::string &name) {
        return report.driverDirectory + u"\\" + Wide(name);
    };

    for (const PackageModule &module : kModules) {
        std::filesystem::path source = package / module.fileName;
        if (!std::filesystem::exists(source)) {
            report.notBuilt.push_back(module.fileName);
        } else {
            if (!Copy(source, installed(module.fileName), report.error))
                return false;
            report.copied.push_back(module.fileName);
        }
        // The spooler records the package's files whether or not a module is built yet; a
        // component that is missing fails when it is loaded.
        switch (module.role) {
            case Role::GraphicsDriver:
                driverPath = installed(module.fileName);
                break;
            case Role::PrinterInterface:
                configPath = installed(module.fileName);
                break;
            default:
                dependents += installed(module.fileName) + u'\0';
                break;
        }
    }
    std::error_code failure;
    for (const auto &entry : std::filesystem::directory_iterator(data, failure)) {
        if (!entry.is_regular_file())
            continue;
        std::string name = entry.path().filename().string();
        if (!Copy(entry.path(), installed(name), report.error))
            return false;
        report.copied.push_back(name);
        if (name == kDeviceDescription)
            dataPath = installed(name);
        else
            dependents += installed(name) + u'\0';
    }
    if (failure) {
        report.error = "cannot list " + data.string() + ": " + failure.message();
        return false;
    }
    dependents += u'\0';

    std::u16string driverName = kDriverName, environment = PRINTER_ENV_DEFAULT, datatype = u"RAW";
    driver.cVersion = 3;
    driver.pName = driverName.data();
    driver.pEnvironment = environment.data();
    driver.pDriverPath = driverPath.data();
    driver.pDataFile = dataPath.data();
    driver.pConfigFile = configPath.data();
    driver.pDependentFiles = dependents.data();
    driver.pDefaultDataType = datatype.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) {
        report.error =
            "the spooler refused the driver (error " + std::to_string(GetLastError()) + ")";
        return false;
    }

    std::u16string printerName = options.printerName, portName = options.portName,
                   processor = u"winprint";
    std::u16string comment = u"KESTRON R-42 dye-sublimation photo printer";
    PRINTER_INFO_2W printer{};
    printer.pPrinterName = printerName.data();
    printer.pDriverName = driverName.data();
    printer.pPortName = portName.data();
    printer.pComment = comment.data();
    printer.pPrintProcessor = processor.data();
    printer.pDatatype = datatype.data();
    // A file port's folder is made now, so the first job has somewhere to go.
    std::u16string portFile = portName.rfind(u"FILE:", 0) == 0 ? portName.substr(5) : portName;
    if (portName.rfind(u"PIPE:", 0) != 0 && portFile.find(u'\\') != std::u16string::npos) {
        std::string host;
        std::error_code ignored;
        if (platform::MapPath(portFile.substr(0, portFile.rfind(u'\\')).c_str(), host))
            std::filesystem::create_directories(host, ignored);
    }
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
    if (handle) {
        report.printerAdded = true;
        ClosePrinter(handle);
    } else if (GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) {
        report.error =
            "the spooler refused the printer (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

}  // namespace installer
