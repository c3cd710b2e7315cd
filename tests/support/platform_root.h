// Test support: every test runs in a fresh platform root of its own, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/types.h"

namespace testsupport {

// A temporary platform root: drive C: of the platform for the life of the object.
class PlatformRoot {
  public:
    PlatformRoot();
    ~PlatformRoot();
    PlatformRoot(const PlatformRoot &) = delete;
    PlatformRoot &operator=(const PlatformRoot &) = delete;

    const std::string &hostPath() const { return root_; }
    // The host path of a path below the root, given with slashes ("WINDOWS/system32").
    std::string Host(const std::string &relative) const { return root_ + "/" + relative; }
    // Writes a host file below the root (directories created); returns its host path.
    std::string WriteFile(const std::string &relative, const std::string &bytes) const;
    std::string ReadFile(const std::string &relative) const;

  private:
    std::string root_;
};

// A gtest fixture that gives each test its own root.
class PlatformTest : public ::testing::Test {
  protected:
    PlatformRoot root;
};

// Host directory where the build puts modules and programs (R42_OUTPUT_DIR, else the build's).
std::string OutputDir();
// The source tree, for shipped data such as install/.
std::string SourceDir();

// The printer driver directory of a platform root, where installed modules are loaded from.
inline constexpr char kDriverDirectory[] = "WINDOWS/system32/spool/drivers/w32x86/3";

// Copies the built module `fileName` into the driver directory of `root`, as the installer
// does, and returns the Windows path to load it by; empty (with a test failure) when it cannot.
std::u16string CopyModuleIntoRoot(const PlatformRoot &root, const std::string &fileName);

// Copies the built module into the driver directory of `root` and loads it by its Windows path,
// as the graphics driver loads its modules; NULL (with a test failure) when either fails.
HMODULE LoadModuleFromRoot(const PlatformRoot &root, const std::string &fileName);

// An export of a loaded module with its real type. GetProcAddress returns a generic function
// pointer; the cast goes through the untyped form.
template <typename Function>
Function BindExport(HMODULE module, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A version-3 driver of the default environment, as a test registers it with the spooler; file
// names without a folder are taken from the driver directory.
struct DriverRegistration {
    std::u16string name;
    std::u16string driverPath = u"rasterdrv.so";
    std::u16string dataFile = u"R42.DDF";
    std::u16string configFile = u"propdrv.so";
    std::vector<std::u16string> dependentFiles;
};

// Registers the driver (AddPrinterDriverW); false, with a test failure, when it is refused.
bool RegisterDriver(const DriverRegistration &driver);
// Adds a printer of a registered driver (AddPrinterW) and returns its open handle; NULL, with a
// test failure, when it is refused.
HANDLE AddTestPrinter(const std::u16string &name, const std::u16string &driver,
                      const std::u16string &port);

// std::u16string from a UTF-8 literal, for readable Windows paths in tests.
std::u16string W(const std::string &utf8);
std::string Narrow(const std::u16string &wide);

}  // namespace testsupport
