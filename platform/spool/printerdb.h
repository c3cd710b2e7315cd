// The printer database: the drivers and printers installed into a platform root, stored in one
// text file (C:\WINDOWS\system32\spool\PRINTERS.DB) that is rewritten through a temporary file
// and a rename, so a crash never leaves half a database.
//
// Every record ends with the line "End=1", so a record cut off at a line boundary is seen too.
// A record that cannot be read (a truncated file, a damaged line, a missing required key) is
// refused: it is not visible through the spooler, but it is kept word for word when the file is
// rewritten, so repairing one printer never loses another. An accepted record keeps, byte for
// byte, every line whose value it does not change (keys this version does not know, comments,
// values written by another program in a form of their own).
//
// The file must be a regular file of at most kDatabaseSizeLimit bytes; anything else (a FIFO, a
// device, a file grown without bound) is refused without blocking.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::spool {

struct DriverRecord {
    std::u16string name;
    std::u16string environment;
    DWORD version = 3;
    std::u16string driverPath;
    std::u16string dataFile;
    std::u16string configFile;
    std::u16string helpFile;
    std::vector<std::u16string> dependentFiles;
    std::u16string monitorName;
    std::u16string defaultDataType;
    std::vector<std::string> readLines;  // the record's lines as read; empty for a new record
};

struct PrinterRecord {
    std::u16string name;
    std::u16string driverName;
    std::u16string portName;
    std::u16string comment;
    std::u16string location;
    std::u16string printProcessor;
    std::u16string datatype;
    DWORD attributes = 0;
    std::vector<BYTE> devMode;           // the default settings record; empty when none is stored
    std::vector<std::string> readLines;  // the record's lines as read; empty for a new record
};

// A record that was refused, with the line it starts on and why.
struct DamagedRecord {
    int line = 0;
    std::string reason;
    std::string text;
};

struct PrinterDatabase {
    std::vector<DriverRecord> drivers;
    std::vector<PrinterRecord> printers;
    std::vector<DamagedRecord> damaged;

    const DriverRecord *FindDriver(std::u16string_view name, std::u16string_view environment) const;
    const PrinterRecord *FindPrinter(std::u16string_view name) const;
    PrinterRecord *FindPrinter(std::u16string_view name);
};

// The largest database read: far beyond thousands of printers with their settings.
inline constexpr size_t kDatabaseSizeLimit = 64u << 20;

// The Windows path of the database and of the driver directory of an environment.
std::u16string DatabasePath();
std::u16string DriverDirectory();

// Reads the database; a missing file is an empty database. False when the file exists but
// cannot be read at all (ERROR_ACCESS_DENIED), or is no regular file or too large
// (ERROR_FILE_INVALID).
[[nodiscard]] PLATFORM_API bool LoadDatabase(PrinterDatabase &database);

// Reads, changes and writes the database under a lock that other processes respect too. The
// change returns false (with the last error set) to leave the file as it was.
[[nodiscard]] bool UpdateDatabase(const std::function<bool(PrinterDatabase &)> &change);

// The text form of a database and its parser, exposed for the tests of damaged files.
PLATFORM_API std::string FormatDatabase(const PrinterDatabase &database);
PLATFORM_API void ParseDatabase(const std::string &text, PrinterDatabase &database);

}  // namespace platform::spool
