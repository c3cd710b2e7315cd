// Installing the package into a fresh platform root, checked through the spooler's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "installer.h"
#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "platform_root.h"

namespace {

// Turns a Windows path into the host's path under the current platform root; a path that cannot be
// mapped fails the check with its name.
std::string HostFile(LPCWSTR windowsPath) {
    std::string host;
    EXPECT_TRUE(platform::MapPath(windowsPath, host)) << platform::WideToUtf8(windowsPath);
    return host;
}

// Reads in binary, so contents compare byte for byte. A file that cannot be opened gives an empty
// string, which differs from a shipped file with contents.
std::string Bytes(const std::string &hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class InstallTest : public testsupport::PlatformTest {
  protected:
    // Installs from the build's output folder with the default name and port. A failure is
    // recorded with the installer's own message, and the report is returned either way.
    installer::Report Install() {
        installer::Options options;
        options.packageDirectory = testsupport::OutputDir();
        installer::Report report;
        EXPECT_TRUE(installer::InstallPrinter(options, report)) << report.error;
        return report;
    }
};

TEST_F(InstallTest, AnInstalledPrinterGivesItsDriverFilesBack) {
    installer::Report report = Install();
    EXPECT_TRUE(report.printerAdded);

    // A copy, because OpenPrinterW takes a pointer to characters that are not const.
    std::u16string name = installer::kPrinterName;
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    DWORD needed = 0;
    // The usual two calls of the spooler: the first has no buffer, so it fails but sets the needed
    // size, and the second fills a buffer of that size.
    EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed));
    ClosePrinter(printer);
    // The strings of the structure lie in the same buffer, so the buffer must outlive each use of
    // the driver entry; the printer handle is no longer needed.
    const auto &driver = *reinterpret_cast<const DRIVER_INFO_3W *>(buffer.data());

    const std::u16string directory = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";
    EXPECT_EQ(std::u16string(driver.pDriverPath), directory + u"rasterdrv.so");
    EXPECT_EQ(std::u16string(driver.pConfigFile), directory + u"propdrv.so");
    EXPECT_EQ(std::u16string(driver.pDataFile), directory + u"R42.DDF");

    // The data files are the shipped ones, byte for byte; the configuration file lies beside the
    // graphics driver under its name.
    const std::string shipped = testsupport::SourceDir() + "/install/";
    EXPECT_EQ(Bytes(HostFile(driver.pDataFile)), Bytes(shipped + "R42.DDF"));
    EXPECT_EQ(Bytes(HostFile((directory + u"rasterdrv.INI").c_str())),
              Bytes(shipped + "rasterdrv.INI"));
    // The status monitor finds its reference picture in the system folder.
    EXPECT_EQ(Bytes(HostFile(u"C:\\WINDOWS\\system32\\RED.BMP")),
              Bytes(testsupport::SourceDir() + "/jobmonitor/artwork/RED.BMP"));

    // Every module the build has made is installed, and every dependent file named exists.
    for (const std::string &module : report.copied)
        EXPECT_TRUE(
            std::filesystem::exists(HostFile((directory + platform::Utf8ToWide(module)).c_str())))
            << module;
    bool configurationListed = false;
    // The list is a run of zero-terminated names closed by an empty one, so each step goes over a
    // name and its zero.
    for (LPCWSTR file = driver.pDependentFiles; *file; file += platform::WideLength(file) + 1) {
        std::u16string path = file;
        configurationListed |= path == directory + u"rasterdrv.INI";
        bool built = true;
        // A module the report gives as not built may be named in the list without a file, so its
        // existence is not checked.
        for (const std::string &missing : report.notBuilt)
            built &= path != directory + platform::Utf8ToWide(missing);
        if (built) {
            EXPECT_TRUE(std::filesystem::exists(HostFile(file))) << platform::WideToUtf8(path);
        }
    }
    EXPECT_TRUE(configurationListed);
}

TEST_F(InstallTest, InstallingAgainKeepsOnePrinterAndSaysWhichPortItHas) {
    Install();
    installer::Options options;
    options.packageDirectory = testsupport::OutputDir();
    // Asks for another port than the first installation used, so the report shows whether the
    // existing printer was changed.
    options.portName = u"PIPE:/bin/cat";
    installer::Report again;
    ASSERT_TRUE(installer::InstallPrinter(options, again)) << again.error;
    EXPECT_FALSE(again.printerAdded);
    EXPECT_EQ(again.portName, installer::kDefaultPort) << "the existing printer keeps its port";
    DWORD needed = 0, count = 0;
    // Sizes the buffer first; the second call then fills it and sets the count, which must still
    // be 1.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
    EXPECT_EQ(count, 1u);
}

// A link placed where the copy of a module is written first, leading out of the root: the copy
// is refused and nothing outside the root is written.
TEST_F(InstallTest, ALinkInTheDriverDirectoryIsNeverWrittenThrough) {
    testsupport::PlatformRoot outside;  // another folder, outside this root
    // Set again after the second root has been made, so the installation goes into the tree that
    // holds the link.
    ASSERT_TRUE(PlatformSetRoot(root.hostPath().c_str()));
    const std::string directory = root.Host("WINDOWS/system32/spool/drivers/w32x86/3");
    std::filesystem::create_directories(directory);
    // The target does not exist yet. Opening the name for writing through the link would create
    // it, which the last check would see.
    std::filesystem::create_symlink(outside.Host("stolen.so"), directory + "/R42.DDF.new");
    installer::Options options;
    options.packageDirectory = testsupport::OutputDir();
    installer::Report report;
    EXPECT_FALSE(installer::InstallPrinter(options, report));
    EXPECT_NE(report.error.find("R42.DDF"), std::string::npos) << report.error;
    EXPECT_FALSE(std::filesystem::exists(outside.Host("stolen.so")));
}

TEST_F(InstallTest, APackageWithoutItsDeviceDescriptionIsRefused) {
    installer::Options options;
    // The package has its driver-data folder but no R42.DDF in it, so the refusal is about the
    // missing file and not a missing folder.
    options.packageDirectory = root.Host("empty-package");
    std::filesystem::create_directories(options.packageDirectory + "/driver-data");
    installer::Report report;
    EXPECT_FALSE(installer::InstallPrinter(options, report));
    EXPECT_NE(report.error.find("R42.DDF"), std::string::npos) << report.error;
    DWORD needed = 0, count = 0;
    // With no printer to list, the size query is enough and leaves the count at 0.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    EXPECT_EQ(count, 0u) << "nothing is registered for a refused package";
}

}  // namespace
