// Test support of the settings library: a printer installed into a fresh platform root with
// real driver files, the shipped device description, and small description texts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/spool.h"
#include "platform_root.h"
#include "settings/settings.h"

namespace settingstest {

// Where the installer puts the driver files, below the root.
inline const std::string kDriverDir = "WINDOWS/system32/spool/drivers/w32x86/3";

inline std::string ShippedDescription() {
    std::ifstream in(testsupport::SourceDir() + "/install/R42.DDF", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The configuration file the package ships.
inline std::string ShippedConfiguration() {
    std::ifstream in(testsupport::SourceDir() + "/install/rasterdrv.INI", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A configuration file naming the driver "KESTRON R-42".
inline std::string ConfigurationFile(const std::string &modelId = "42",
                                     const std::string &umpd = "rasterdrv.so") {
    return "[Model ID]\nKESTRON R-42=" + modelId + "\n[UMPD Module]\nKESTRON R-42=" + umpd +
           "\n[FMRC Module]\nKESTRON R-42=VELMO\n[Win9x 32bit Module]\nKESTRON R-42=\n"
           "[Custom Files]\nIMGPRCSR=colorproc.so\nPAGEART=pageart.so\n";
}

inline std::string WindowsPath(const std::string &relative) {
    std::string path = "C:\\" + relative;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

struct DriverFiles {
    std::string directory = kDriverDir;  // below the root, with slashes
    std::u16string driverName = u"KESTRON R-42";
    std::string driverFile = "rasterdrv.so";  // in the driver directory
    std::string configFile = "propdrv.so";
    std::string dataFile = "R42.DDF";
    std::string iniName = "rasterdrv.INI";
    std::string ini = ConfigurationFile();
    std::string description = ShippedDescription();
};

// A fixture with one installed printer; `printer` is an open handle of it.
class InstalledPrinterTest : public testsupport::PlatformTest {
  protected:
    void Install(const DriverFiles &files = DriverFiles()) {
        root.WriteFile(files.directory + "/" + files.driverFile, "driver");
        root.WriteFile(files.directory + "/" + files.configFile, "interface");
        root.WriteFile(files.directory + "/" + files.iniName, files.ini);
        root.WriteFile(files.directory + "/" + files.dataFile, files.description);
        std::string directory = WindowsPath(files.directory);
        ASSERT_TRUE(testsupport::RegisterDriver(
            {files.driverName, testsupport::W(directory + "\\" + files.driverFile),
             testsupport::W(directory + "\\" + files.dataFile),
             testsupport::W(directory + "\\" + files.configFile)}));
        printer =
            testsupport::AddTestPrinter(u"KESTRON R-42", files.driverName, u"C:\\OUTPUT\\R42.PRN");
        ASSERT_NE(printer, nullptr);
    }
    void TearDown() override {
        if (printer)
            ClosePrinter(printer);
    }

    // The description path as the graphics driver finds it: request 17, then ANSI.
    std::string DescriptionPath() {
        WCHAR wide[MAX_PATH];
        EXPECT_EQ(QueryDriverConfig(printer, wide, sizeof wide, CONFIG_DATA_FILE_PATH), CONFIG_OK);
        CHAR ansi[MAX_PATH];
        WideToAnsi(ansi, wide, sizeof ansi);
        return ansi;
    }

    HANDLE printer = nullptr;
};

// An option table compiled from text held in the test; released with the object.
class CompiledTable {
  public:
    explicit CompiledTable(const std::string &text, DESCRIPTION_LINE_REPORT report = nullptr,
                           void *context = nullptr)
        : table_(CompileOptionText(text.data(), static_cast<DWORD>(text.size()), report, context,
                                   &fault_)) {}
    ~CompiledTable() { FreeOptionTable(&table_); }
    CompiledTable(const CompiledTable &) = delete;
    CompiledTable &operator=(const CompiledTable &) = delete;
    const OPTION_TABLE *get() const { return table_; }
    DESCRIPTION_LOAD_FAULT fault() const { return fault_; }

  private:
    DESCRIPTION_LOAD_FAULT fault_ = LOAD_OK;
    OPTION_TABLE *table_;
};

// A loaded table released with the object.
class LoadedTable {
  public:
    explicit LoadedTable(const std::string &path)
        : table_(LoadOptionTableReport(path.c_str(), nullptr, nullptr, &result_)) {}
    ~LoadedTable() { FreeOptionTable(&table_); }
    LoadedTable(const LoadedTable &) = delete;
    LoadedTable &operator=(const LoadedTable &) = delete;
    const OPTION_TABLE *get() const { return table_; }
    const OPTION_LOAD_RESULT &result() const { return result_; }

  private:
    OPTION_LOAD_RESULT result_ = {};
    OPTION_TABLE *table_;
};

inline std::string Label(const OPTION_TABLE *table, const char *option, WORD request,
                         WORD index = 0) {
    char label[OPTION_LABEL_MAX + 1] = {};
    (void)QueryOption(table, option, request, label, sizeof label, index, sizeof label);
    return label;
}

}  // namespace settingstest
