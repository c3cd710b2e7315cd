// QueryDriverConfig against a printer installed into a fresh platform root, with a real
// configuration file beside the graphics driver.
#include <gtest/gtest.h>

#include <cstring>

#include "settings_fixture.h"

namespace {

using settingstest::DriverFiles;
using settingstest::InstalledPrinterTest;
using testsupport::Narrow;

// The directory expected in the answers when a test keeps the default driver files. It is narrow
// text because Text() narrows the answer before it is compared.
const std::string kDirectory = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

// The fixture does not install a printer by itself. Each test calls Install() before its first
// query, so that it can first change the driver files, the directory or the driver name.
class DriverConfigTest : public InstalledPrinterTest {
  protected:
    // The text answer of a request, or the result code in `result`.
    std::string Text(DWORD request, DWORD &result, DWORD size = 1040) {
        // Zero-filled, so a request that writes nothing reads back as an empty string. The size is
        // passed in bytes: 520 characters of two bytes are the default 1040, and a caller must not
        // pass more.
        WCHAR buffer[520] = {};
        result = QueryDriverConfig(printer, buffer, size, request);
        return Narrow(buffer);
    }
    DWORD Result(DWORD request, DWORD size = 1040) {
        // Needs no initial value, as Text() assigns it on its only path.
        DWORD result;
        Text(request, result, size);
        return result;
    }
};

struct TextCase {
    DWORD request;
    std::string answer;
};

TEST_F(DriverConfigTest, AnswersEveryTextRequestFromTheSpoolerAndTheConfigurationFile) {
    Install();
    // The configuration file's name is the driver file's with the extension replaced: rasterdrv.so
    // gives rasterdrv.INI in the same directory.
    const TextCase cases[] = {
        {CONFIG_DRIVER_NAME, "KESTRON R-42"},
        {CONFIG_DRIVER_DIRECTORY, kDirectory},
        {CONFIG_INI_FILE_NAME, "rasterdrv.INI"},
        {CONFIG_INI_FILE_PATH, kDirectory + "\\rasterdrv.INI"},
        {CONFIG_DRIVER_FILE_NAME, "rasterdrv.so"},
        {CONFIG_DRIVER_FILE_PATH, kDirectory + "\\rasterdrv.so"},
        {CONFIG_INTERFACE_FILE_NAME, "propdrv.so"},
        {CONFIG_INTERFACE_FILE_PATH, kDirectory + "\\propdrv.so"},
        {CONFIG_UMPD_MODULE_NAME, "rasterdrv.so"},
        {CONFIG_UMPD_MODULE_PATH, kDirectory + "\\rasterdrv.so"},
        {CONFIG_DATA_FILE_NAME, "R42.DDF"},
        {CONFIG_DATA_FILE_PATH, kDirectory + "\\R42.DDF"},
    };
    for (const TextCase &c : cases) {
        DWORD result;
        EXPECT_EQ(Text(c.request, result), c.answer) << "request " << c.request;
        EXPECT_EQ(result, CONFIG_OK) << "request " << c.request;
    }
}

TEST_F(DriverConfigTest, ModelNumberIsWrittenAsFourBytes) {
    Install();
    LONG model = 0;
    EXPECT_EQ(QueryDriverConfig(printer, &model, sizeof model, CONFIG_MODEL_ID), CONFIG_OK);
    EXPECT_EQ(model, 42);
    // Three bytes are one short of a LONG, so the number is refused and not cut.
    EXPECT_EQ(QueryDriverConfig(printer, &model, 3, CONFIG_MODEL_ID), CONFIG_BUFFER_TOO_SMALL);
}

TEST_F(DriverConfigTest, ModelNumberZeroIsNotConfiguredAndLeavesTheBufferAlone) {
    DriverFiles files;
    files.ini = settingstest::ConfigurationFile("0");
    Install(files);
    // A value that is neither the configured 0 nor the usual 42, so that a write of either would
    // show.
    LONG model = 777;
    EXPECT_EQ(QueryDriverConfig(printer, &model, sizeof model, CONFIG_MODEL_ID),
              CONFIG_NOT_CONFIGURED);
    EXPECT_EQ(model, 777);
}

TEST_F(DriverConfigTest, ModuleEntriesVelmoAbsentOrEmpty) {
    Install();  // FMRC says "VELMO", Win9x is present but empty
    // The word VELMO counts as no module, for the name and the path alike. An entry with an empty
    // value is told apart from it by another code, CONFIG_FAILED.
    EXPECT_EQ(Result(CONFIG_FMRC_MODULE_NAME), CONFIG_NOT_CONFIGURED);
    EXPECT_EQ(Result(CONFIG_FMRC_MODULE_PATH), CONFIG_NOT_CONFIGURED);
    EXPECT_EQ(Result(CONFIG_WIN9X_MODULE_NAME), CONFIG_FAILED);
    EXPECT_EQ(Result(CONFIG_WIN9X_MODULE_PATH), CONFIG_FAILED);
}

TEST_F(DriverConfigTest, MissingModuleEntryReadsAsNotConfigured) {
    DriverFiles files;
    // Only the model section is present, so the file is found but holds no entry for the module.
    files.ini = "[Model ID]\nKESTRON R-42=42\n";
    Install(files);
    EXPECT_EQ(Result(CONFIG_UMPD_MODULE_NAME), CONFIG_NOT_CONFIGURED);
}

TEST_F(DriverConfigTest, ModulePathJoinsTheConfigurationDirectory) {
    DriverFiles files;
    files.directory = "D";
    files.ini = settingstest::ConfigurationFile("42", "M.DLL");
    Install(files);
    DWORD result;
    EXPECT_EQ(Text(CONFIG_UMPD_MODULE_PATH, result), "C:\\D\\M.DLL");
    EXPECT_EQ(result, CONFIG_OK);
}

TEST_F(DriverConfigTest, BufferMustHoldTheTerminator) {
    Install();
    // Seven characters: 14 bytes are too few, 16 also hold the terminator.
    const DWORD length = sizeof("R42.DDF") - 1;  // characters without the terminator
    EXPECT_EQ(Result(CONFIG_DATA_FILE_NAME, length * 2), CONFIG_BUFFER_TOO_SMALL);
    EXPECT_EQ(Result(CONFIG_DATA_FILE_NAME, (length + 1) * 2), CONFIG_OK);
    // The configuration file name needs room up to the full stop, "INI" and the terminator.
    EXPECT_EQ(Result(CONFIG_INI_FILE_NAME, sizeof("rasterdrv.INI") * 2 - 2),
              CONFIG_BUFFER_TOO_SMALL);
    // Here sizeof already counts the terminator: 14 characters, so 28 bytes are enough and 26 are
    // not.
    EXPECT_EQ(Result(CONFIG_INI_FILE_NAME, sizeof("rasterdrv.INI") * 2), CONFIG_OK);
}

TEST_F(DriverConfigTest, MissingArgumentsAndUnknownRequests) {
    Install();
    WCHAR buffer[64];
    EXPECT_EQ(QueryDriverConfig(nullptr, buffer, sizeof buffer, CONFIG_DRIVER_NAME),
              CONFIG_MISSING_ARGUMENT);
    EXPECT_EQ(QueryDriverConfig(printer, nullptr, sizeof buffer, CONFIG_DRIVER_NAME),
              CONFIG_MISSING_ARGUMENT);
    // A size of zero counts as a missing argument, not as a buffer that is too small.
    EXPECT_EQ(QueryDriverConfig(printer, buffer, 0, CONFIG_DRIVER_NAME), CONFIG_MISSING_ARGUMENT);
    EXPECT_EQ(QueryDriverConfig(printer, buffer, sizeof buffer, 0), CONFIG_BAD_REQUEST);
    EXPECT_EQ(QueryDriverConfig(printer, buffer, sizeof buffer, 18), CONFIG_BAD_REQUEST);
}

TEST_F(DriverConfigTest, DriverFileWithoutExtensionHasNoConfigurationFile) {
    DriverFiles files;
    // With no extension to replace there is no configuration file name, so the model number and
    // the module, which are read from that file, fail too.
    files.driverFile = "rasterdrv";
    Install(files);
    EXPECT_EQ(Result(CONFIG_INI_FILE_NAME), CONFIG_FAILED);
    EXPECT_EQ(Result(CONFIG_INI_FILE_PATH), CONFIG_FAILED);
    EXPECT_EQ(Result(CONFIG_MODEL_ID), CONFIG_FAILED);
    EXPECT_EQ(Result(CONFIG_UMPD_MODULE_NAME), CONFIG_FAILED);
}

TEST_F(DriverConfigTest, FullStopOfADirectoryIsNotTakenForTheExtension) {
    DriverFiles files;
    // The path is C:\drivers.d\rasterdrv. A search for the last full stop in the whole path would
    // stop in the directory and give C:\drivers.INI, so only the file name may be searched.
    files.directory = "drivers.d";
    files.driverFile = "rasterdrv";
    Install(files);
    EXPECT_EQ(Result(CONFIG_INI_FILE_PATH), CONFIG_FAILED);
}

TEST_F(DriverConfigTest, LongDriverNameDoesNotFitTheSectionKey) {
    DriverFiles files;
    files.driverName = u"KESTRON R-42 Dye Sublimation Photo Printer";  // 42 characters
    Install(files);
    EXPECT_EQ(Result(CONFIG_DRIVER_NAME), CONFIG_OK);
    // The driver name is the key looked up in the configuration file, as in "KESTRON R-42=42". The
    // code here means the room for that key, not the caller's buffer: the same 1040 bytes were
    // enough for the name itself.
    EXPECT_EQ(Result(CONFIG_MODEL_ID), CONFIG_BUFFER_TOO_SMALL);
    EXPECT_EQ(Result(CONFIG_UMPD_MODULE_NAME), CONFIG_BUFFER_TOO_SMALL);
}

}  // namespace
