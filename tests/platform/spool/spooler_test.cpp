// The spooler against its documented behaviour: the size-query protocol, printer handles, the
// default settings record, and a printer database that is damaged on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "platform_root.h"
#include "spool/printerdb.h"

namespace {

using testsupport::W;

// Both names are the same text on purpose or not, but they name different things: kDriver is
// looked up among the drivers and kPrinter among the printers. The failing lookups below use names
// of neither.
constexpr char16_t kDriver[] = u"KESTRON R-42";
constexpr char16_t kPrinter[] = u"KESTRON R-42";

// Returns void because the ASSERT macros leave the function they stand in with a plain return. A
// failure here is recorded, but the caller goes on to its next line.
void AddDriver() {
    ASSERT_TRUE(testsupport::RegisterDriver(
        {kDriver, u"rasterdrv.so", u"R42.DDF", u"propdrv.so", {u"colorproc.so", u"pageart.so"}}));
}

// A printer of `driver` at the fixture's port; NULL when the spooler refuses it (the tests of
// refusals check the error themselves).
HANDLE AddPrinter(const std::u16string &name, const std::u16string &driver = kDriver) {
    // The structure takes pointers to writable text and holds no text itself, so the arguments are
    // copied into locals that live until the call returns.
    std::u16string printerName = name, driverName = driver, port = u"C:\\OUTPUT\\R42.PRN";
    PRINTER_INFO_2W info{};
    info.pPrinterName = printerName.data();
    info.pDriverName = driverName.data();
    info.pPortName = port.data();
    // Level 2 tells the spooler that the bytes are a PRINTER_INFO_2W. The members not set above
    // are null or zero from the braces. The caller owns the returned handle and closes it with
    // ClosePrinter.
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

// Folds the result and the handle into one value: null means that the open failed. A handle that
// is not null belongs to the caller, who ends it with ClosePrinter.
HANDLE Open(const std::u16string &name) {
    std::u16string mutableName = name;
    HANDLE printer = nullptr;
    return OpenPrinterW(mutableName.data(), &printer, nullptr) ? printer : nullptr;
}

// Gives each test one driver, one printer that uses it and an open handle to that printer. The
// driver has to come first, because AddPrinterW refuses a printer whose driver is unknown. Tests
// that must start without a printer use EmptyDatabaseTest instead.
class SpoolerTest : public testsupport::PlatformTest {
  protected:
    void SetUp() override {
        AddDriver();
        HANDLE added = AddPrinter(kPrinter);
        ASSERT_NE(added, nullptr) << GetLastError();
        // The handle from adding is given up and the printer opened again by name, so the tests
        // work with a handle from OpenPrinterW and the setup already shows that the new printer
        // can be found.
        ClosePrinter(added);
        printer = Open(kPrinter);
        ASSERT_NE(printer, nullptr);
    }
    void TearDown() override { ClosePrinter(printer); }
    // Starts as null because gtest runs TearDown even after a failed SetUp, and the value must be
    // defined then too.
    HANDLE printer = nullptr;
};

// Asks three times for each level: with no buffer, with one byte too few and with exactly the size
// the spooler named. The first two must fail with the same error and the same size.
TEST_F(SpoolerTest, DriverInformationFollowsTheSizeQueryProtocol) {
    for (DWORD level : {2u, 3u}) {
        SCOPED_TRACE(level);
        DWORD needed = 0;
        // Cleared so that the error read below can only come from the next call.
        SetLastError(0);
        EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        // The size must exceed the bare structure, because the texts it points to are placed in
        // the same buffer.
        ASSERT_GT(needed, level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));

        // Sixteen bytes more than asked for, all 0xCC. The first byte shows whether a refused call
        // wrote anything, and the byte at index needed shows whether the successful one ran past
        // its size.
        std::vector<BYTE> buffer(needed + 16, 0xCC);
        DWORD again = 0;
        EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, level, buffer.data(), needed - 1, &again));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(again, needed);
        EXPECT_EQ(buffer[0], 0xCC) << "a refused call must not write";

        ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, level, buffer.data(), needed, &again));
        EXPECT_EQ(buffer[needed], 0xCC) << "the answer must stay inside the size it asked for";
        // One structure type serves both levels: DRIVER_INFO_2W has the same members in the same
        // order as the start of DRIVER_INFO_3W. The members that only level 3 has are read under
        // the level check further down.
        const auto &info = *reinterpret_cast<const DRIVER_INFO_3W *>(buffer.data());
        EXPECT_EQ(info.cVersion, 3u);
        EXPECT_EQ(std::u16string(info.pName), kDriver);
        // The driver was registered with bare file names. The answer must give full paths in the
        // spooler's driver folder.
        EXPECT_EQ(std::u16string(info.pDriverPath),
                  u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\rasterdrv.so");
        EXPECT_EQ(std::u16string(info.pDataFile),
                  u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\R42.DDF");
        EXPECT_EQ(std::u16string(info.pConfigFile),
                  u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\propdrv.so");
        // Each text must start inside the caller's buffer, which makes the answer complete in
        // itself: it needs no memory of the spooler's once the call is over.
        for (LPWSTR text : {info.pName, info.pDriverPath, info.pDataFile, info.pConfigFile}) {
            EXPECT_GE(reinterpret_cast<LPBYTE>(text), buffer.data());
            EXPECT_LT(reinterpret_cast<LPBYTE>(text), buffer.data() + needed);
        }
        if (level == 3) {
            std::vector<std::u16string> dependents;
            // The dependent files are a list of texts laid end to end, each with its terminator,
            // and an empty text ends the list. Adding one to the length steps over the terminator
            // to the next text.
            for (LPCWSTR file = info.pDependentFiles; *file; file += platform::WideLength(file) + 1)
                dependents.emplace_back(file);
            EXPECT_EQ(dependents.size(), 2u);
            EXPECT_EQ(dependents[1],
                      u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\pageart.so");
        }
    }
}

// Each case has one thing wrong and the rest valid, so the expected error can only stem from that
// one thing. The last part covers names and handles outside the table.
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
        // A writable copy, since the parameter is not const. A case without an environment still
        // passes null and not this empty text, which would be a different request.
        std::u16string environment = c.environment ? c.environment : u"";
        DWORD needed = 0;
        // A real buffer is passed, so the refusals are not those of a size query.
        BYTE buffer[2048];
        EXPECT_FALSE(GetPrinterDriverW(c.handle, c.environment ? environment.data() : nullptr,
                                       c.level, buffer, sizeof buffer, &needed));
        EXPECT_EQ(GetLastError(), c.error);
    }
    std::u16string unknown = u"No Such Printer";
    HANDLE other = nullptr;
    EXPECT_FALSE(OpenPrinterW(unknown.data(), &other, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    // The refused call must leave the handle usable, as TearDown still closes it with
    // ClosePrinter.
    EXPECT_FALSE(CloseHandle(printer)) << "a printer handle is closed by ClosePrinter only";
    HANDLE sameNameOtherCase = Open(u"kestron r-42");
    EXPECT_NE(sameNameOtherCase, nullptr) << "printer names are not case-sensitive";
    ClosePrinter(sameNameOtherCase);
}

// Follows a settings record through the spooler: absent at first, stored through one handle, then
// read through another and compared byte for byte.
TEST_F(SpoolerTest, StoresAndReturnsTheDefaultSettingsRecord) {
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(printer, 2, nullptr, 0, &needed));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), needed, &needed));
    // The fixture adds its printer without a settings record, and the spooler reports that as null
    // instead of making one up.
    EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data())->pDevMode, nullptr);

    // A settings record with a private part, as the driver stores it.
    std::vector<BYTE> record(sizeof(DEVMODEW) + 572);
    // Fills the public and the private part with a pattern, so a lost or shifted byte shows up in
    // the comparison. Seven is odd, so the values repeat only after 256 bytes; byte 37, for
    // example, holds 259 - 256 = 3.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<BYTE>(i * 7);
    auto *settings = reinterpret_cast<DEVMODEW *>(record.data());
    // Set after the fill, which would overwrite them. The two sizes together give the length of
    // the whole record, and the database refuses a record whose length is wrong.
    settings->dmSize = sizeof(DEVMODEW);
    settings->dmDriverExtra = 572;
    // Only the settings are given. The null members mean no change, which the check of the port
    // name at the end confirms.
    PRINTER_INFO_2W change{};
    change.pDevMode = settings;
    ASSERT_TRUE(SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&change), 0));

    HANDLE reopened = Open(kPrinter);  // read back from the database, not from this handle
    EXPECT_FALSE(GetPrinterW(reopened, 2, nullptr, 0, &needed));
    buffer.assign(needed, 0);
    ASSERT_TRUE(GetPrinterW(reopened, 2, buffer.data(), needed, &needed));
    const auto &info = *reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data());
    ASSERT_NE(info.pDevMode, nullptr);
    // DEVMODEW has 32-bit members, while the texts in the same buffer come in units of two bytes.
    // A record placed straight after a text could therefore start at an address that is not a
    // multiple of four.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.pDevMode) % 4, 0u);
    EXPECT_EQ(std::memcmp(info.pDevMode, record.data(), record.size()), 0);
    EXPECT_EQ(std::u16string(info.pPortName), u"C:\\OUTPUT\\R42.PRN");
    ClosePrinter(reopened);
}

// Goes through the life of a second printer: two refused adds, a successful one, the listing, the
// removal, and what the old handle and the old name answer afterwards.
TEST_F(SpoolerTest, AddsAndRemovesPrinters) {
    EXPECT_EQ(AddPrinter(kPrinter), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
    EXPECT_EQ(AddPrinter(u"Second", u"No Such Driver"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);

    HANDLE second = AddPrinter(u"Second");
    ASSERT_NE(second, nullptr);
    DWORD needed = 0, count = 0;
    // The size query fails because there is something to list; with an empty database the same
    // call succeeds.
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
    // The fixture's printer and "Second". The two refused adds must have left nothing behind.
    EXPECT_EQ(count, 2u);

    std::u16string driver = kDriver;
    EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, driver.data()))
        << "printers still use the driver";
    // Removes the printer but not the handle, which stays open until ClosePrinter below. That is
    // why the next call fails for the printer's name and not for the handle.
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
    // Taken from the file the spooler itself wrote in SetUp, so the good part is in its own
    // format.
    const std::string good = root.ReadFile("WINDOWS/system32/spool/PRINTERS.DB");
    ASSERT_NE(good.find("[Printer]"), std::string::npos);
    // The damaged text is both written to the file and searched for after the rewrite, so it must
    // stand here exactly as it lies on disk. The case cut at the end of a line has all three keys
    // and lacks only the "End=1" line, which is what tells a complete record from a shortened one.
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
        // Starts from the good text in each round, so the printer that the previous round added is
        // gone. The extra line break keeps the damaged text from joining the last good line.
        const std::string text = good + "\n" + c.damaged;
        root.WriteFile("WINDOWS/system32/spool/PRINTERS.DB", text);

        HANDLE stillThere = Open(kPrinter);
        EXPECT_NE(stillThere, nullptr) << "the good printer survives a damaged neighbour";
        ClosePrinter(stillThere);
        DWORD needed = 0, count = 0;
        // Called only for the size, so its result is not looked at.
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
        // Parses the text that was just read, which checks the split into good and damaged records
        // without the spooler's calls.
        platform::spool::ParseDatabase(rewritten, database);
        // The fixture's printer and "Another". The damaged record must still be counted as one and
        // not be lost or broken into several.
        EXPECT_EQ(database.printers.size(), 2u);
        EXPECT_EQ(database.damaged.size(), 1u);
    }
}

// An accepted record whose lines another program wrote in its own way: an add, a change of
// another record and a change of this record's port leave every line it did not change as it
// stood.
TEST_F(SpoolerTest, RewritingKeepsTheLinesOfAnAcceptedRecordItDoesNotChange) {
    const std::string path = "WINDOWS/system32/spool/PRINTERS.DB";
    // Nearly each line would come out differently if it were parsed and written anew: carriage
    // returns, a handwritten remark, raw bytes, an escape for a plain letter, an unknown key and a
    // number with leading zeros.
    const std::string kept =
        "[Printer]\r\n"
        "Name=Foreign\r\n"
        "# written by hand\r\n"
        "Driver=KESTRON R-42\r\n"
        "Port=C:\\OLD.PRN\r\n"
        "Comment=tab\there, bytes \xff\xfe, escape %41\r\n"
        "Shelf=second floor\r\n"
        "Attributes=007\r\n"
        "End=1\r\n";
    root.WriteFile(path, root.ReadFile(path) + "\n" + kept);

    // Adding a printer makes the spooler write the whole file again, though the foreign record has
    // not changed. It must be found again byte for byte.
    HANDLE added = AddPrinter(u"Another");
    ASSERT_NE(added, nullptr) << GetLastError();
    ClosePrinter(added);
    EXPECT_NE(root.ReadFile(path).find(kept), std::string::npos) << root.ReadFile(path);

    HANDLE foreign = Open(u"Foreign");
    ASSERT_NE(foreign, nullptr);
    std::u16string port = u"C:\\NEW.PRN";
    PRINTER_INFO_2W info{};
    // The port is the one member given, so it is the one line that may change.
    info.pPortName = port.data();
    ASSERT_TRUE(SetPrinterW(foreign, 2, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
    ClosePrinter(foreign);
    std::string changed = kept;
    // The old line is 17 characters long: 15 for "Port=C:\OLD.PRN" and two for its line end. The
    // new line ends in a bare line feed, because a line the spooler changes is written in its own
    // form while the neighbours keep theirs.
    changed.replace(changed.find("Port=C:\\OLD.PRN\r\n"), 17, "Port=C:\\NEW.PRN\n");
    const std::string rewritten = root.ReadFile(path);
    EXPECT_NE(rewritten.find(changed), std::string::npos) << rewritten;

    platform::spool::PrinterDatabase database;
    ASSERT_TRUE(platform::spool::LoadDatabase(database));
    // Points into database.printers, so it holds only as long as that list is not changed.
    const platform::spool::PrinterRecord *record = nullptr;
    for (const platform::spool::PrinterRecord &printer : database.printers)
        if (printer.name == u"Foreign")
            record = &printer;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->portName, port);
    // "007" stays as text in the file but is read as the number 7.
    EXPECT_EQ(record->attributes, 7u);
    EXPECT_TRUE(database.damaged.empty());
}

// A new record is written whole; a key a read record lacked is added before its "End" line only
// when it says more than its absence.
TEST(PrinterDatabaseFormat, KeysARecordLackedAreAddedOnlyWhenTheyMatter) {
    // The smallest complete record: the three keys and the end line. Formatting it again must add
    // no empty comment or other default.
    const std::string text = "[Printer]\nName=P\nDriver=D\nPort=X\nEnd=1\n";
    platform::spool::PrinterDatabase database;
    platform::spool::ParseDatabase(text, database);
    ASSERT_EQ(database.printers.size(), 1u);
    EXPECT_NE(platform::spool::FormatDatabase(database).find(text), std::string::npos);
    database.printers[0].comment = u"new";
    EXPECT_NE(platform::spool::FormatDatabase(database).find(
                  "[Printer]\nName=P\nDriver=D\nPort=X\nComment=new\nEnd=1\n"),
              std::string::npos);
}

// Ten thousand printers read back whole and in order: each record is accepted once, without
// comparing it with every record before it.
TEST(PrinterDatabaseFormat, TenThousandRecordsAreReadInOrder) {
    // Complete records, separated by blank lines, with the numbers 0 to 9999 in their names.
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "[Printer]\nName=Printer " + std::to_string(i) + "\nDriver=D\nPort=X\nEnd=1\n\n";
    // Differs from "Printer 77" only in case, which makes it the same printer. The first record
    // stays and the later one is set aside as damaged, so the count remains 10000.
    text += "[Printer]\nName=printer 77\nDriver=D\nPort=Y\nEnd=1\n";  // the same name again
    platform::spool::PrinterDatabase database;
    platform::spool::ParseDatabase(text, database);
    ASSERT_EQ(database.printers.size(), 10000u);
    EXPECT_EQ(database.printers[9999].name, u"Printer 9999");
    ASSERT_EQ(database.damaged.size(), 1u);
    EXPECT_EQ(database.damaged[0].reason, "second record of the same printer");
}

using EmptyDatabaseTest = testsupport::PlatformTest;

// A database that is no regular file (a FIFO nobody writes, a device without end) or is larger
// than any database is refused at once, by every reader and writer.
TEST_F(EmptyDatabaseTest, ADatabaseThatIsNoRegularFileOrTooLargeIsRefusedWithoutBlocking) {
    // The path on the host that stands for the spooler's folder. It is needed because the test
    // creates things there that the spooler would not.
    const std::string folder = root.Host("WINDOWS/system32/spool");
    std::filesystem::create_directories(folder);
    const std::string database = folder + "/PRINTERS.DB";
    // The three ways in that must all refuse: loading the database, listing the printers and
    // adding one. The error code is checked right after loading, before another call can replace
    // it.
    auto refused = [] {
        platform::spool::PrinterDatabase read;
        EXPECT_FALSE(platform::spool::LoadDatabase(read));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
        DWORD needed = 0, count = 0;
        EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
        EXPECT_EQ(AddPrinter(u"Any"), nullptr);
    };
    {
        SCOPED_TRACE("a FIFO");
        // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
        // does here. A database opened like a plain file would hang the test.
        ASSERT_EQ(mkfifo(database.c_str(), 0600), 0);
        refused();
        std::filesystem::remove(database);
    }
    {
        SCOPED_TRACE("a character device, reached through a link inside the root");
        // Reading this device never reaches an end, so a loader that reads until the end of the
        // file would not return.
        std::filesystem::create_symlink("/dev/zero", database);
        platform::spool::PrinterDatabase read;
        EXPECT_FALSE(platform::spool::LoadDatabase(read));
        std::filesystem::remove(database);
    }
    {
        SCOPED_TRACE("too large");
        // The comma expression first creates the empty file and then yields its path, because
        // resize_file needs a file that exists. One byte over the limit is the smallest size that
        // must be refused.
        std::filesystem::resize_file(
            (root.WriteFile("WINDOWS/system32/spool/PRINTERS.DB", ""), database),
            platform::spool::kDatabaseSizeLimit + 1);
        refused();
    }
}

TEST_F(EmptyDatabaseTest, ListsNoPrinters) {
    // Both start at 7 so that the zeros below must have been written by the call. With nothing to
    // return, a missing buffer is large enough and the call succeeds.
    DWORD needed = 7, count = 7;
    EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(count, 0u);
}

// The spooler's folder replaced by a link to a folder outside the root: nothing is written
// there, and the spooler refuses instead.
TEST_F(EmptyDatabaseTest, ALinkOutOfTheRootIsNeverWrittenThrough) {
    testsupport::PlatformRoot outside;  // another folder, outside this root
    // Only the parent folder is made. The last part must not exist yet, or the link could not be
    // created in its place.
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
    // Checks the outside folder itself, so even an empty subfolder made before the refusal would
    // be noticed.
    EXPECT_TRUE(std::filesystem::is_empty(outside.hostPath()));
}

// Uses the characters that mean something in the file: a line break ends a value, a percent sign
// starts an escape, "=" divides key and value and "[Printer]" opens a record. Formatting must
// write them so that parsing gives the same text back.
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
