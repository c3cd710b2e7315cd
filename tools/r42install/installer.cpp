// The driver package's installation: which file plays which part, copying, registering.
#include "installer.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/kernel.h"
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
// Data files that programs of the package look for in the system folder as well: the status
// monitor's reference picture.
constexpr const char *kSystemFolderFiles[] = {"RED.BMP"};

// The package's module and data folders relative to an installed program's folder; the build
// writes them in from its install layout.
constexpr char kInstalledModules[] = R42_INSTALLED_MODULES;
constexpr char kInstalledData[] = R42_INSTALLED_DATA;

std::u16string Wide(const std::string &text) {
    return platform::Utf8ToWide(text);
}

// Makes every folder of a Windows path below its drive (folders that exist already are fine).
bool CreateFolders(const std::u16string &folder) {
    for (size_t slash = folder.find(u'\\', 3);; slash = folder.find(u'\\', slash + 1)) {
        const std::u16string part = folder.substr(0, slash);
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (slash == std::u16string::npos)
            return true;
    }
}

std::u16string SystemFolder() {
    WCHAR folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return std::u16string(folder, length < MAX_PATH ? length : 0);
}

bool WriteAll(HANDLE file, const char *bytes, size_t size) {
    DWORD written = 0;
    return WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

// Copies a file of the package (a host file) into the platform root. The target is reached only
// through the platform's own file functions, so a link swapped into the root at any moment
// cannot lead the copy outside it; it is written beside the target and renamed over it, so a
// module that a running program has loaded keeps its old file intact instead of changing under
// it.
bool Copy(const std::filesystem::path &from, const std::u16string &toWindowsPath,
          std::string &error) {
    const std::string target = platform::WideToUtf8(toWindowsPath);
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        error = "cannot read " + from.string();
        return false;
    }
    const std::u16string temporary = toWindowsPath + u".new";
    HANDLE out = CreateFolders(toWindowsPath.substr(0, toWindowsPath.rfind(u'\\')))
                     ? CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr)
                     : INVALID_HANDLE_VALUE;
    if (out == INVALID_HANDLE_VALUE) {
        error = "cannot create " + target + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    while (ok && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        ok = WriteAll(out, buffer.data(), static_cast<size_t>(in.gcount()));
    }
    ok = ok && in.eof();
    const DWORD writeError = GetLastError();
    CloseHandle(out);
    if (ok && MoveFileExW(temporary.c_str(), toWindowsPath.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    error = "cannot copy " + from.string() + " to " + target + " (error " +
            std::to_string(ok ? GetLastError() : writeError) + ")";
    DeleteFileW(temporary.c_str());
    return false;
}

// The port a printer of the database has; empty when it cannot be read.
std::u16string PortOf(const std::u16string &printerName) {
    std::u16string name = printerName;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return std::u16string();
    DWORD needed = 0;
    std::u16string port;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (needed && GetPrinterW(printer, 2, info.data(), needed, &needed)) {
        const auto *record = reinterpret_cast<const PRINTER_INFO_2W *>(info.data());
        if (record->pPortName)
            port = record->pPortName;
    }
    ClosePrinter(printer);
    return port;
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
    return ProgramPackage(kInstalledModules, kInstalledData);
}

Options ProgramPackage(const char *modulesFromProgram, const char *dataFromProgram) {
    Options options;
    const std::filesystem::path program = ProgramDirectory();
    std::error_code failure;
    if (std::filesystem::is_directory(program / "driver-data", failure)) {
        options.packageDirectory = program.string();
    } else {
        options.packageDirectory = (program / modulesFromProgram).lexically_normal().string();
        options.dataDirectory = (program / dataFromProgram).lexically_normal().string();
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
        if (std::find(std::begin(kSystemFolderFiles), std::end(kSystemFolderFiles), name) !=
                std::end(kSystemFolderFiles) &&
            !Copy(entry.path(), SystemFolder() + u"\\" + Wide(name), report.error))
            return false;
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
    if (portName.rfind(u"PIPE:", 0) != 0 && portFile.find(u'\\') != std::u16string::npos)
        (void)CreateFolders(portFile.substr(0, portFile.rfind(u'\\')));
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
    if (handle) {
        report.printerAdded = true;
        report.portName = portName;
        ClosePrinter(handle);
    } else if (GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) {
        report.error =
            "the spooler refused the printer (error " + std::to_string(GetLastError()) + ")";
        return false;
    } else {
        report.portName = PortOf(printerName);  // an existing printer keeps its own port
    }
    return true;
}

}  // namespace installer
