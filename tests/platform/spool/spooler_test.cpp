// The spooler against its documented behaviour: the size-query protocol, printer handles, the
// default settings record, and a printer database that is damaged on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "platform_root.h"
#include "spool/printerdb.h"

namespace {

using testsupport::W;

constexpr char16_t kDriver[] = u"KESTRON R-42";
constexpr char16_t kPrinter[] = u"KESTRON R-42";

void AddDriver() {
    ASSERT_TRUE(testsupport::RegisterDriver(
        {kDriver, u"rasterdrv.so", u"R42.DDF", u"propdrv.so", {u"colorproc.so", u"pageart.so"}}));
}

// A printer of `driver` at the fixture's port; NULL when the spooler refuses it (the tests of
// refusals check the error themselves).
HANDLE AddPrinter(const std::u16string &name, const std::u16string &driver = kDriver) {
    std::u16string printerName = name, driverName = driver, port = u"C:\\OUTPUT\\R42.PRN";
    PRINTER_INFO_2W info{};
    info.pPrinterName = printerName.data();
    info.pDriverName = driverName.data();
    info.pPortName = port.data();
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

HANDLE Open(const std::u16string &name) {
    std::u16string mutableName = name;
    HANDLE printer = nullptr;
    return OpenPrinterW(mutableName.data(), &printer, nullptr) ? printer : nullptr;
}

class SpoolerTest : public testsupport::PlatformTest {
  protected:
    void SetUp() override {
        AddDriver();
        HANDLE added = AddPrinter(kPrinter);
        ASSERT_NE(added, nullptr) << GetLastError();
        ClosePrinter(added);
        printer = Open(kPrinter);
        ASSERT_NE(printer, nullptr);
    }
    void TearDown() override { ClosePrinter(printer); }
    HANDLE printer = nullptr;
};

TEST_F(SpoolerTest, DriverInformationFollowsTheSizeQueryProtocol) {
    for (DWORD level : {2u, 3u}) {
        SCOPED_TRACE(level);
        DWORD needed = 0;
        SetLastError(0);
        EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        ASSERT_GT(needed, level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));

        std::vector<BYTE> buffer(needed + 16, 0xCC);
        DWORD again = 0;
        EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, level, buffer.data(), needed - 1, &again));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(again, needed);
        EXPECT_EQ(buffer[0], 0xCC) << "a refused call must not write";

        ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, level, buffer.data(), needed, &again));
        EXPECT_EQ(buffer[needed], 0xCC) << "the answer must stay inside the size it asked for";
        const auto &info = *reinterpret_cast<const DRIVER_INFO_3W *>(buffer.data());
        EXPECT_EQ(info.cVersion, 3u);
        EXPECT_EQ(std::u16string(info.pName), kDriver);
        EXPECT_EQ(std::u16string(info.pDriverPath),
                  u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\rasterdrv.so");
        EXPECT_EQ(std::u16string(info.pDataFile),
                  u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\R42.DDF");
        EXPECT_EQ(std::u16string(info.pConfigFile),
                  u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\propdrv.so");
        for (LPWSTR text : {info.pName, info.pDriverPath, info.pDataFile, info.pConfigFile}) {
            EXPECT_GE(reinterpret_cast<LPBYTE>(text), buffer.data());
            EXPECT_LT(reinterpret_cast<LPBYTE>(text), buffer.data() + needed);
        }
        if (level == 3) {
            std::vector<std::u16string> dependents;
            for (LPCWSTR file = info.pDependentFiles; *file; file += platform::WideLength(file) + 1)
                dependents.emplace_back(file);
            EXPECT_EQ(dependents.size(), 2u);
            EXPECT_EQ(dependents[1],
                      u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\pageart.so");
        }
    }
}

TEST_F(SpoolerTest, RefusesWhatItCannotAnswer) {
    struct Case {
        const char *what;
        HANDLE handle;
        const char16_t *environment;
        DWORD level;
        DWORD error;
    } cases[] = {
        {"level 1", printer, nullptr, 1, ERROR_INVALID_LEVEL},
        {"level 4", printer, nullptr, 4, ERROR_INVALID_LEVEL},
        {"another environment", printer, u"Windows 4.0", 2, ERROR_INVALID_ENVIRONMENT},
        {"no printer handle", reinterpret_cast<HANDLE>(0x1234), nullptr, 2, ERROR_INVALID_HANDLE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string environment = c.environment ? c.environment : u"";
        DWORD needed = 0;
        BYTE buffer[2048];
        EXPECT_FALSE(GetPrinterDriverW(c.handle, c.environment ? environment.data() : nullptr,
                                       c.level, buffer, sizeof buffer, &needed));
        EXPECT_EQ(GetLastError(), c.error);
    }
    std::u16string unknown = u"No Such Printer";
    HANDLE other = nullptr;
    EXPECT_FALSE(OpenPrinterW(unknown.data(), &other, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_FALSE(CloseHandle(printer)) << "a printer handle is closed by ClosePrinter only";
    HANDLE sameNameOtherCase = Open(u"kestron r-42");
    EXPECT_NE(sameNameOtherCase, nullptr) << "printer names are not case-sensitive";
    ClosePrinter(sameNameOtherCase);
}

TEST_F(SpoolerTest, StoresAndReturnsTheDefaultSettingsRecord) {
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(printer, 2, nullptr, 0, &needed));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), needed, &needed));
    EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data())->pDevMode, nullptr);

    // A settings record with a private part, as the driver stores it.
    std::vector<BYTE> record(sizeof(DEVMODEW) + 572);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<BYTE>(i * 7);
    auto *settings = reinterpret_cast<DEVMODEW *>(record.data());
    settings->dmSize = sizeof(DEVMODEW);
    settings->dmDriverExtra = 572;
    PRINTER_INFO_2W change{};
    change.pDevMode = settings;
    ASSERT_TRUE(SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&change), 0));

    HANDLE reopened = Open(kPrinter);  // read back from the database, not from this handle
    EXPECT_FALSE(GetPrinterW(reopened, 2, nullptr, 0, &needed));
    buffer.assign(needed, 0);
    ASSERT_TRUE(GetPrinterW(reopened, 2, buffer.data(), needed, &needed));
    const auto &info = *reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data());
    ASSERT_NE(info.pDevMode, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.pDevMode) % 4, 0u);
    EXPECT_EQ(std::memcmp(info.pDevMode, record.data(), record.size()), 0);
    EXPECT_EQ(std::u16string(info.pPortName), u"C:\\OUTPUT\\R42.PRN");
    ClosePrinter(reopened);
}

TEST_F(SpoolerTest, AddsAndRemovesPrinters) {
    EXPECT_EQ(AddPrinter(kPrinter), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
    EXPECT_EQ(AddPrinter(u"Second", u"No Such Driver"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);

    HANDLE second = AddPrinter(u"Second");
    ASSERT_NE(second, nullptr);
    DWORD needed = 0, count = 0;
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
    EXPECT_EQ(count, 2u);

    std::u16string driver = kDriver;
    EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, driver.data()))
        << "printers still use the driver";
    ASSERT_TRUE(DeletePrinter(second));
    DWORD level2 = 0;
    EXPECT_FALSE(GetPrinterDriverW(second, nullptr, 2, nullptr, 0, &level2));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME)
        << "a handle of a removed printer answers nothing";
    ClosePrinter(second);
    EXPECT_EQ(Open(u"Second"), nullptr);
}

// Each text holds the good printer of the fixture's database followed by one damaged record.
TEST_F(SpoolerTest, DamagedRecordsAreRefusedAndKept) {
    const std::string good = root.ReadFile("WINDOWS/system32/spool/PRINTERS.DB");
    ASSERT_NE(good.find("[Printer]"), std::string::npos);
    struct Case {
        const char *what;
        const char *damaged;
    } cases[] = {
        {"truncated inside a line", "[Printer]\nName=Cut\nDriver=KESTRON R-42\nPort=C:\\OUT"},
        {"a line that is no key",
         "[Printer]\nName=Odd\nDriver=KESTRON R-42\nPort=X\nthis is not a key\n"},
        {"no port", "[Printer]\nName=Portless\nDriver=KESTRON R-42\n"},
        {"a settings record of the wrong length",
         "[Printer]\nName=Bad\nDriver=KESTRON R-42\nPort=X\nDevMode=00FF\n"},
        {"a bad escape", "[Printer]\nName=Esc%G1\nDriver=KESTRON R-42\nPort=X\n"},
        {"binary bytes", "[Printer]\nName=\x01\x02\xff\xfe\nDriver\nPort=X\n"},
        {"an unknown kind of record", "[Queue]\nName=Q\n"},
        {"text outside any record", "stray words\n"},
        {"cut at the end of a line", "[Printer]\nName=Cut\nDriver=KESTRON R-42\nPort=C:\\OUT\n"},
        {"Windows line ends", "[Printer]\r\nName=Crlf\r\nDriver\r\nPort=X\r\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = good + "\n" + c.damaged;
        root.WriteFile("WINDOWS/system32/spool/PRINTERS.DB", text);

        HANDLE stillThere = Open(kPrinter);
        EXPECT_NE(stillThere, nullptr) << "the good printer survives a damaged neighbour";
        ClosePrinter(stillThere);
        DWORD needed = 0, count = 0;
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(
            EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
        EXPECT_EQ(count, 1u);

        // Rewriting the database for another change keeps the refused record word for word.
        HANDLE added = AddPrinter(u"Another");
        ASSERT_NE(added, nullptr) << GetLastError();
        ClosePrinter(added);
        const std::string rewritten = root.ReadFile("WINDOWS/system32/spool/PRINTERS.DB");
        EXPECT_NE(rewritten.find(c.damaged), std::string::npos) << rewritten;
        platform::spool::PrinterDatabase database;
        platform::spool::ParseDatabase(rewritten, database);
        EXPECT_EQ(database.printers.size(), 2u);
        EXPECT_EQ(database.damaged.size(), 1u);
    }
}

using EmptyDatabaseTest = testsupport::PlatformTest;

TEST_F(EmptyDatabaseTest, ListsNoPrinters) {
    DWORD needed = 7, count = 7;
    EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(count, 0u);
}

// The spooler's folder replaced by a link to a folder outside the root: nothing is written
// there, and the spooler refuses instead.
TEST_F(EmptyDatabaseTest, ALinkOutOfTheRootIsNeverWrittenThrough) {
    testsupport::PlatformRoot outside;  // another folder, outside this root
    std::filesystem::create_directories(root.Host("WINDOWS/system32"));
    std::filesystem::create_symlink(outside.hostPath(), root.Host("WINDOWS/system32/spool"));
    ASSERT_TRUE(PlatformSetRoot(root.hostPath().c_str()));  // the second root took over

    std::u16string name = u"Escape", file = u"x.so";
    DRIVER_INFO_3W driver{};
    driver.pName = name.data();
    driver.pDriverPath = file.data();
    driver.pDataFile = file.data();
    driver.pConfigFile = file.data();
    EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)));
    EXPECT_TRUE(std::filesystem::is_empty(outside.hostPath()));
}

TEST(PrinterDatabaseFormat, ValuesWithControlCharactersRoundTrip) {
    platform::spool::PrinterDatabase database;
    platform::spool::PrinterRecord printer;
    printer.name = u"Line\nBreak 100% \u00e9";
    printer.driverName = kDriver;
    printer.portName = u"C:\\OUTPUT\\R42.PRN";
    printer.comment = u"=[Printer]";
    database.printers.push_back(printer);
    platform::spool::PrinterDatabase read;
    platform::spool::ParseDatabase(platform::spool::FormatDatabase(database), read);
    ASSERT_EQ(read.printers.size(), 1u);
    EXPECT_TRUE(read.damaged.empty());
    EXPECT_EQ(read.printers[0].name, printer.name);
    EXPECT_EQ(read.printers[0].comment, printer.comment);
}

}  // namespace
