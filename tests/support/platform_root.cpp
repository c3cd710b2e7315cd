#include "platform_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"

namespace testsupport {

PlatformRoot::PlatformRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "r42-test-XXXXXX").string();
    char *made = mkdtemp(pattern.data());
    if (made == nullptr) {
        ADD_FAILURE() << "cannot create a temporary platform root";
        return;
    }
    root_ = made;
    EXPECT_TRUE(PlatformSetRoot(root_.c_str()));
}

PlatformRoot::~PlatformRoot() {
    std::error_code ignored;
    if (!root_.empty())
        std::filesystem::remove_all(root_, ignored);
}

std::string PlatformRoot::WriteFile(const std::string &relative, const std::string &bytes) const {
    std::filesystem::path path = Host(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

std::string PlatformRoot::ReadFile(const std::string &relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string OutputDir() {
    const char *dir = std::getenv("R42_OUTPUT_DIR");
    return dir && *dir ? dir : R42_OUTPUT_DIR_DEFAULT;
}

std::string SourceDir() {
    return R42_SOURCE_DIR;
}

std::u16string CopyModuleIntoRoot(const PlatformRoot &root, const std::string &fileName) {
    std::error_code error;
    std::filesystem::create_directories(root.Host(kDriverDirectory), error);
    std::filesystem::copy_file(OutputDir() + "/" + fileName,
                               root.Host(std::string(kDriverDirectory) + "/" + fileName),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        ADD_FAILURE() << "cannot copy " << fileName << " from " << OutputDir() << ": "
                      << error.message();
        return std::u16string();
    }
    std::u16string path = u"C:\\" + W(kDriverDirectory) + u"\\" + W(fileName);
    for (char16_t &c : path)
        if (c == u'/')
            c = u'\\';
    return path;
}

HMODULE LoadModuleFromRoot(const PlatformRoot &root, const std::string &fileName) {
    std::u16string path = CopyModuleIntoRoot(root, fileName);
    if (path.empty())
        return nullptr;
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        ADD_FAILURE() << "LoadLibraryW of " << fileName << " failed with error " << GetLastError();
    return module;
}

bool RegisterDriver(const DriverRegistration &registration) {
    DriverRegistration copy = registration;
    std::u16string dependents;
    for (const std::u16string &file : copy.dependentFiles)
        dependents += file + u'\0';
    dependents += u'\0';
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = copy.name.data();
    driver.pDriverPath = copy.driverPath.data();
    driver.pDataFile = copy.dataFile.data();
    driver.pConfigFile = copy.configFile.data();
    driver.pDependentFiles = dependents.data();
    if (AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)))
        return true;
    ADD_FAILURE() << "the spooler refused the driver " << Narrow(copy.name) << " (error "
                  << GetLastError() << ")";
    return false;
}

HANDLE AddTestPrinter(const std::u16string &name, const std::u16string &driver,
                      const std::u16string &port) {
    std::u16string printerName = name, driverName = driver, portName = port;
    PRINTER_INFO_2W info{};
    info.pPrinterName = printerName.data();
    info.pDriverName = driverName.data();
    info.pPortName = portName.data();
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!printer)
        ADD_FAILURE() << "the spooler refused the printer " << Narrow(name) << " (error "
                      << GetLastError() << ")";
    return printer;
}

std::u16string W(const std::string &utf8) {
    return platform::Utf8ToWide(utf8);
}
std::string Narrow(const std::u16string &wide) {
    return platform::WideToUtf8(wide);
}

}  // namespace testsupport
