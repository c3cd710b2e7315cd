// The spooler's interface: printer handles, driver and printer information with the size-query
// protocol, and the installation of drivers and printers into the printer database.
#include <cstring>
#include <memory>

#include "kernel/handles.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "spool/printer_object.h"
#include "spool/printerdb.h"

namespace platform::spool {
namespace {

// Sets the last error and hands back FALSE, so a BOOL function can refuse in a single return
// statement. Functions that return a handle or a bool call SetLastError themselves.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Building a std::u16string from a null pointer is undefined, so optional text fields pass through
// here and a null one is stored as an empty string.
std::u16string Text(LPCWSTR text) {
    return text ? std::u16string(text) : std::u16string();
}

// Lays out a record followed by its strings in a caller's buffer. The first pass (no buffer)
// only counts; the second writes. Strings are aligned for WCHAR, settings records for DWORD.
class BufferWriter {
  public:
    // Counting starts behind the fixed part, so the strings land after the structure or array that
    // points to them.
    BufferWriter(LPBYTE buffer, size_t fixedSize) : buffer_(buffer), used_(fixedSize) {}

    // Returns where the text lies in the caller's buffer, or null in the measuring pass, when
    // used_ still advances by the same amount. "RAW" takes (3 + 1) * 2 = 8 bytes with its
    // terminator.
    LPWSTR String(const std::u16string &text) {
        used_ = Align(used_, alignof(WCHAR));
        size_t bytes = (text.size() + 1) * sizeof(WCHAR);
        LPWSTR place = buffer_ ? reinterpret_cast<LPWSTR>(buffer_ + used_) : nullptr;
        if (place) {
            std::memcpy(place, text.data(), text.size() * sizeof(WCHAR));
            place[text.size()] = 0;
        }
        used_ += bytes;
        return place;
    }

    // Writes the items back to back and closes them with an empty string, which gives the double
    // zero that ends such a list: "a" and "bc" take 4 + 6 + 2 = 12 bytes. No item may itself be
    // empty, since a reader would take it for the end. An empty list still gets its closing zero.
    LPWSTR List(const std::vector<std::u16string> &items) {
        used_ = Align(used_, alignof(WCHAR));
        LPWSTR first = buffer_ ? reinterpret_cast<LPWSTR>(buffer_ + used_) : nullptr;
        for (const std::u16string &item : items)
            String(item);
        String(std::u16string());
        return first;
    }

    // With no stored settings this yields null and uses no space, so the structure's pDevMode is
    // null rather than a pointer to an empty record.
    LPDEVMODEW DevMode(const std::vector<BYTE> &bytes) {
        if (bytes.empty())
            return nullptr;
        // The strings before it can end at any even offset, so the record is moved up to a
        // multiple of 8, for example from 150 to 152. The padding is counted in both passes.
        // Offsets are relative to the start of the buffer.
        used_ = Align(used_, 8);
        LPDEVMODEW place = buffer_ ? reinterpret_cast<LPDEVMODEW>(buffer_ + used_) : nullptr;
        if (place)
            std::memcpy(place, bytes.data(), bytes.size());
        used_ += bytes.size();
        return place;
    }

    size_t used() const { return used_; }

  private:
    // Rounds up by masking the low bits, which works only when the alignment is a power of two.
    static size_t Align(size_t value, size_t alignment) {
        return (value + alignment - 1) & ~(alignment - 1);
    }
    LPBYTE buffer_;
    size_t used_;
};

// Runs a layout once to measure and, when the caller's buffer holds it, once more to fill it.
template <class Fill>
BOOL SizedAnswer(LPBYTE buffer, DWORD bufferSize, LPDWORD needed, size_t fixedSize, Fill fill) {
    // The fill function runs with a null output pointer here and with the real one below. It must
    // make the same writer calls in the same order both times, because the size checked against
    // the buffer is the one counted in this pass.
    BufferWriter measure(nullptr, fixedSize);
    fill(measure, nullptr);
    // The size is reported in a DWORD, and a larger count would be cut short by the cast below.
    if (measure.used() > 0xFFFFFFFFu)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // Stored before the buffer is checked, so a caller that gets ERROR_INSUFFICIENT_BUFFER learns
    // how much to allocate for its next call.
    if (needed)
        *needed = static_cast<DWORD>(measure.used());
    if (measure.used() == 0)  // nothing to answer (no printers): success with nothing written
        return TRUE;
    if (!buffer || bufferSize < measure.used())
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Clears the gaps that alignment leaves between strings and settings, so no old buffer
    // contents remain in the answer.
    std::memset(buffer, 0, measure.used());
    BufferWriter write(buffer, fixedSize);
    fill(write, buffer);
    return TRUE;
}

// Null and empty both stand for the default environment, which is the only one accepted by name.
bool EnvironmentMatches(LPCWSTR environment) {
    return !environment || !*environment || EqualNoCase(environment, PRINTER_ENV_DEFAULT);
}

// The writer calls must run even when info is null, because they do the counting; only the final
// copy depends on it. Collecting the pointers in a local structure lets both passes share the same
// code.
void FillPrinterInfo2(BufferWriter &writer, PRINTER_INFO_2W *info, const PrinterRecord &printer) {
    PRINTER_INFO_2W record{};
    record.pServerName = nullptr;
    record.pPrinterName = writer.String(printer.name);
    record.pShareName = writer.String(u"");
    record.pPortName = writer.String(printer.portName);
    record.pDriverName = writer.String(printer.driverName);
    record.pComment = writer.String(printer.comment);
    record.pLocation = writer.String(printer.location);
    record.pDevMode = writer.DevMode(printer.devMode);
    record.pSepFile = writer.String(u"");
    // The fallback names are supplied only in the answer. The database record keeps its empty
    // field.
    record.pPrintProcessor =
        writer.String(printer.printProcessor.empty() ? u"winprint" : printer.printProcessor);
    record.pDatatype = writer.String(printer.datatype.empty() ? u"RAW" : printer.datatype);
    record.pParameters = writer.String(u"");
    record.Attributes = printer.attributes;
    // PrinterRecord holds no priority, so each printer reports the same fixed value.
    record.Priority = 1;
    record.DefaultPriority = 1;
    if (info)
        *info = record;
}

// The shared pointer keeps the object alive for the rest of the call, even if another thread
// closes the handle meanwhile. Callers return on null without setting an error of their own.
std::shared_ptr<PrinterObject> OpenObject(HANDLE printer) {
    return LookupHandleAs<PrinterObject>(printer, ObjectKind::Printer);
}

// The database and the record of an open printer; false with the last error set when the
// handle is not a printer's or the printer has been removed meanwhile.
bool LoadPrinter(HANDLE handle, PrinterDatabase &database, const PrinterRecord *&printer) {
    std::shared_ptr<PrinterObject> object = OpenObject(handle);
    if (!object)
        return false;
    if (!LoadDatabase(database))
        return false;
    // The handle carries just a name, so the record is looked up afresh in each call. The pointer
    // refers into the caller's database, which must outlive it and must not have its printer list
    // changed while it is in use.
    printer = database.FindPrinter(object->name);
    if (!printer) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return false;
    }
    return true;
}

// A driver file given by name alone lies in the version directory of the driver directory.
std::u16string DriverFilePath(LPCWSTR file, DWORD version) {
    std::u16string name = Text(file);
    // An empty name stays empty, so an absent help file does not turn into the path of a
    // directory. A name with a backslash is kept as given. Otherwise "x.dll" with version 3
    // becomes the driver directory followed by \3\x.dll.
    if (name.empty() || name.find(u'\\') != std::u16string::npos)
        return name;
    return DriverDirectory() + u"\\" + Utf8ToWide(std::to_string(version)) + u"\\" + name;
}

}  // namespace
}  // namespace platform::spool

using namespace platform::spool;

extern "C" {

// The database is read only to confirm that the printer exists. The handle then keeps the name as
// stored in the record, not the caller's text, and later calls find the printer by that name.
PLATFORM_API BOOL OpenPrinterW(LPWSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSW) {
    if (!printer)
        return Fail(ERROR_INVALID_PARAMETER);
    *printer = nullptr;
    if (!printerName || !*printerName)
        return Fail(ERROR_INVALID_PRINTER_NAME);
    PrinterDatabase database;
    if (!LoadDatabase(database))
        return FALSE;
    const PrinterRecord *record = database.FindPrinter(printerName);
    if (!record)
        return Fail(ERROR_INVALID_PRINTER_NAME);
    *printer = platform::AddHandle(std::make_shared<PrinterObject>(record->name));
    return TRUE;
}

// Gives up the handle only; the printer's record stays in the database until DeletePrinter removes
// it.
PLATFORM_API BOOL ClosePrinter(HANDLE printer) {
    return platform::RemoveHandle(printer, platform::ObjectKind::Printer) ? TRUE : FALSE;
}

PLATFORM_API BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level,
                                    LPBYTE driverInfo, DWORD bufferSize, LPDWORD needed) {
    if (level != 2 && level != 3)
        return Fail(ERROR_INVALID_LEVEL);
    PrinterDatabase database;
    const PrinterRecord *record = nullptr;
    if (!LoadPrinter(printer, database, record))
        return FALSE;
    if (!EnvironmentMatches(environment))
        return Fail(ERROR_INVALID_ENVIRONMENT);
    // The caller's environment may be null or empty by now, so the lookup uses the default name
    // that EnvironmentMatches stands for.
    const DriverRecord *driver = database.FindDriver(record->driverName, PRINTER_ENV_DEFAULT);
    if (!driver)
        return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);

    // The strings start right behind the structure of the requested level, so level 2 must not
    // reserve the larger size of level 3.
    size_t fixed = level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W);
    return SizedAnswer(
        driverInfo, bufferSize, needed, fixed, [&](BufferWriter &writer, LPBYTE out) {
            // Both levels fill the larger structure, but the strings that belong to level 3 are
            // written only for that level, so a level 2 answer does not count them.
            DRIVER_INFO_3W info{};
            info.cVersion = driver->version;
            info.pName = writer.String(driver->name);
            info.pEnvironment = writer.String(driver->environment);
            info.pDriverPath = writer.String(driver->driverPath);
            info.pDataFile = writer.String(driver->dataFile);
            info.pConfigFile = writer.String(driver->configFile);
            if (level == 3) {
                info.pHelpFile = writer.String(driver->helpFile);
                info.pDependentFiles = writer.List(driver->dependentFiles);
                info.pMonitorName = writer.String(driver->monitorName);
                info.pDefaultDataType = writer.String(driver->defaultDataType);
            }
            if (out)
                std::memcpy(out, &info, fixed);  // level 2 is the leading part of level 3
        });
}

PLATFORM_API BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE printerInfo, DWORD bufferSize,
                              LPDWORD needed) {
    if (level != 2)
        return Fail(ERROR_INVALID_LEVEL);
    PrinterDatabase database;
    const PrinterRecord *record = nullptr;
    if (!LoadPrinter(printer, database, record))
        return FALSE;
    // Both passes read the one copy loaded above, so the size cannot change between them. It can
    // change between two calls of the program, and the second call then fails again with the new
    // size in needed.
    return SizedAnswer(printerInfo, bufferSize, needed, sizeof(PRINTER_INFO_2W),
                       [&](BufferWriter &writer, LPBYTE out) {
                           FillPrinterInfo2(writer, reinterpret_cast<PRINTER_INFO_2W *>(out),
                                            *record);
                       });
}

PLATFORM_API BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE printerInfo, DWORD command) {
    std::shared_ptr<PrinterObject> object = OpenObject(printer);
    if (!object)
        return FALSE;
    // Level 0 carries no data: command 0 succeeds without touching the database, and any other
    // command is refused.
    if (level == 0)
        return command == 0 ? TRUE : Fail(ERROR_INVALID_PARAMETER);
    if (level != 2)
        return Fail(ERROR_INVALID_LEVEL);
    if (!printerInfo)
        return Fail(ERROR_INVALID_PARAMETER);
    const PRINTER_INFO_2W &info = *reinterpret_cast<const PRINTER_INFO_2W *>(printerInfo);
    std::vector<BYTE> devMode;
    if (info.pDevMode) {
        const DEVMODEW &settings = *info.pDevMode;
        // The record must be long enough to include dmFields and no longer than the structure
        // known here.
        if (settings.dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) ||
            settings.dmSize > sizeof(DEVMODEW))
            return Fail(ERROR_INVALID_PARAMETER);
        const BYTE *bytes = reinterpret_cast<const BYTE *>(info.pDevMode);
        // The driver's private bytes follow the public part directly, and both are stored as one
        // block: dmSize 220 with dmDriverExtra 100 gives 320 bytes.
        devMode.assign(bytes, bytes + settings.dmSize + settings.dmDriverExtra);
    }
    BOOL ok = UpdateDatabase([&](PrinterDatabase &database) {
        // The printer may have been removed since the handle was opened, so it is looked up again
        // in the data that is about to be written.
        PrinterRecord *record = database.FindPrinter(object->name);
        if (!record) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return false;
        }
        // A null field leaves the stored value alone. An empty comment or location clears the old
        // one, whereas an empty port name is ignored, because AddPrinterW requires a port for each
        // printer.
        if (info.pPortName && *info.pPortName)
            record->portName = info.pPortName;
        if (info.pComment)
            record->comment = info.pComment;
        if (info.pLocation)
            record->location = info.pLocation;
        // Tests the pointer, not the copied bytes: without this check a call that passes no
        // settings would erase the stored ones.
        if (info.pDevMode)
            record->devMode = devMode;
        return true;
    });
    return ok ? TRUE : FALSE;
}

PLATFORM_API BOOL GetPrinterDriverDirectoryW(LPWSTR name, LPWSTR environment, DWORD level,
                                             LPBYTE directory, DWORD bufferSize, LPDWORD needed) {
    if (name && *name)
        return Fail(ERROR_INVALID_PARAMETER);  // local spooler only
    if (level != 1)
        return Fail(ERROR_INVALID_LEVEL);
    if (!EnvironmentMatches(environment))
        return Fail(ERROR_INVALID_ENVIRONMENT);
    // There is no structure in this answer, so the fixed size is 0 and the path begins at the
    // first byte of the buffer.
    return SizedAnswer(directory, bufferSize, needed, 0,
                       [&](BufferWriter &writer, LPBYTE) { writer.String(DriverDirectory()); });
}

PLATFORM_API BOOL AddPrinterDriverW(LPWSTR name, DWORD level, LPBYTE driverInfo) {
    if (name && *name)
        return Fail(ERROR_INVALID_PARAMETER);
    if (level != 3)
        return Fail(ERROR_INVALID_LEVEL);
    if (!driverInfo)
        return Fail(ERROR_INVALID_PARAMETER);
    const DRIVER_INFO_3W &info = *reinterpret_cast<const DRIVER_INFO_3W *>(driverInfo);
    // Name, driver file, data file and configuration file are required; the help file, dependent
    // files, monitor and data type may be missing and are then stored empty.
    if (!info.pName || !*info.pName || !info.pDriverPath || !*info.pDriverPath || !info.pDataFile ||
        !*info.pDataFile || !info.pConfigFile || !*info.pConfigFile)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!EnvironmentMatches(info.pEnvironment))
        return Fail(ERROR_INVALID_ENVIRONMENT);
    DriverRecord driver;
    driver.name = info.pName;
    driver.environment = PRINTER_ENV_DEFAULT;
    // Must be settled before the paths below, since the version becomes part of them. Zero counts
    // as 3.
    driver.version = info.cVersion ? info.cVersion : 3;
    driver.driverPath = DriverFilePath(info.pDriverPath, driver.version);
    driver.dataFile = DriverFilePath(info.pDataFile, driver.version);
    driver.configFile = DriverFilePath(info.pConfigFile, driver.version);
    driver.helpFile = DriverFilePath(info.pHelpFile, driver.version);
    // Each step skips one name and its terminator, and the loop stops at the empty string that
    // ends the list. For "a", "bc" it advances by 2, then by 3. A null list gives no files.
    for (LPCWSTR file = info.pDependentFiles; file && *file; file += platform::WideLength(file) + 1)
        driver.dependentFiles.push_back(DriverFilePath(file, driver.version));
    driver.monitorName = Text(info.pMonitorName);
    driver.defaultDataType = Text(info.pDefaultDataType);
    BOOL ok = UpdateDatabase([&](PrinterDatabase &database) {
        // Installing a driver again under the same name and environment replaces its record in
        // place instead of adding a second one.
        for (DriverRecord &existing : database.drivers)
            if (platform::EqualNoCase(existing.name, driver.name) &&
                platform::EqualNoCase(existing.environment, driver.environment)) {
                // Has to come before the assignment, which would otherwise overwrite these lines
                // with the new record's empty list.
                driver.readLines = std::move(existing.readLines);  // lines it keeps as read
                existing = driver;
                return true;
            }
        database.drivers.push_back(driver);
        return true;
    });
    return ok ? TRUE : FALSE;
}

PLATFORM_API BOOL DeletePrinterDriverW(LPWSTR name, LPWSTR environment, LPWSTR driverName) {
    if (name && *name)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!driverName || !*driverName)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!EnvironmentMatches(environment))
        return Fail(ERROR_INVALID_ENVIRONMENT);
    BOOL ok = UpdateDatabase([&](PrinterDatabase &database) {
        // The search for users and the removal happen in one update, so no other process can add a
        // printer for this driver between them. A driver still in use is reported before an
        // unknown one.
        for (const PrinterRecord &printer : database.printers)
            if (platform::EqualNoCase(printer.driverName, driverName)) {
                SetLastError(ERROR_PRINTER_DRIVER_IN_USE);
                return false;
            }
        for (auto it = database.drivers.begin(); it != database.drivers.end(); ++it)
            if (platform::EqualNoCase(it->name, driverName)) {
                // Erasing invalidates the iterator, so the loop is left at once. Only the record
                // is removed here; nothing in this function touches the driver's files.
                database.drivers.erase(it);
                return true;
            }
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return false;
    });
    return ok ? TRUE : FALSE;
}

PLATFORM_API HANDLE AddPrinterW(LPWSTR name, DWORD level, LPBYTE printerInfo) {
    if ((name && *name) || !printerInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    const PRINTER_INFO_2W &info = *reinterpret_cast<const PRINTER_INFO_2W *>(printerInfo);
    if (!info.pPrinterName || !*info.pPrinterName || !info.pDriverName || !*info.pDriverName ||
        !info.pPortName || !*info.pPortName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string printerName = info.pPrinterName;
    // These characters are not allowed in a printer name, so "a,b" is refused before anything is
    // read or written.
    if (printerName.find_first_of(u"\\,!") != std::u16string::npos) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    PrinterRecord record;
    record.name = printerName;
    record.driverName = info.pDriverName;
    record.portName = info.pPortName;
    record.comment = Text(info.pComment);
    record.location = Text(info.pLocation);
    record.printProcessor = Text(info.pPrintProcessor);
    record.datatype = Text(info.pDatatype);
    record.attributes = info.Attributes;
    if (info.pDevMode) {
        const DEVMODEW &settings = *info.pDevMode;
        // The same limits as in SetPrinterW, so a settings record accepted by one is accepted by
        // the other.
        if (settings.dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) ||
            settings.dmSize > sizeof(DEVMODEW)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const BYTE *bytes = reinterpret_cast<const BYTE *>(info.pDevMode);
        record.devMode.assign(bytes, bytes + settings.dmSize + settings.dmDriverExtra);
    }
    // Both checks run on the data read under the lock. Two processes adding the same name
    // therefore cannot both succeed, and a printer is not added without its driver.
    bool added = UpdateDatabase([&](PrinterDatabase &database) {
        if (database.FindPrinter(record.name)) {
            SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
            return false;
        }
        if (!database.FindDriver(record.driverName, PRINTER_ENV_DEFAULT)) {
            SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
            return false;
        }
        database.printers.push_back(record);
        return true;
    });
    if (!added)
        return nullptr;
    // The handle is made only once the update has succeeded. It is of the same kind as one from
    // OpenPrinterW and is closed in the same way.
    return platform::AddHandle(std::make_shared<PrinterObject>(record.name));
}

PLATFORM_API BOOL DeletePrinter(HANDLE printer) {
    std::shared_ptr<PrinterObject> object = OpenObject(printer);
    if (!object)
        return FALSE;
    // Removes the record but leaves the handle open, so the caller still has to call ClosePrinter.
    // With the record gone, GetPrinterW on such a handle fails with ERROR_INVALID_PRINTER_NAME.
    BOOL ok = UpdateDatabase([&](PrinterDatabase &database) {
        for (auto it = database.printers.begin(); it != database.printers.end(); ++it)
            if (platform::EqualNoCase(it->name, object->name)) {
                database.printers.erase(it);
                return true;
            }
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return false;
    });
    return ok ? TRUE : FALSE;
}

PLATFORM_API BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE printerEnum,
                                DWORD bufferSize, LPDWORD needed, LPDWORD returned) {
    // Cleared first, so every failure below reports zero printers.
    if (returned)
        *returned = 0;
    if (level != 2)
        return Fail(ERROR_INVALID_LEVEL);
    // The local flag must be present; other flags beside it are ignored.
    if (!(flags & PRINTER_ENUM_LOCAL) || (name && *name))
        return Fail(ERROR_INVALID_PARAMETER);
    PrinterDatabase database;
    if (!LoadDatabase(database))
        return FALSE;
    // The fixed part is an array with one structure for each printer. With three printers, three
    // structures come first, then the strings and settings of the first printer, the second and
    // the third.
    BOOL ok = SizedAnswer(
        printerEnum, bufferSize, needed, database.printers.size() * sizeof(PRINTER_INFO_2W),
        [&](BufferWriter &writer, LPBYTE out) {
            PRINTER_INFO_2W *records = reinterpret_cast<PRINTER_INFO_2W *>(out);
            for (size_t i = 0; i < database.printers.size(); ++i)
                FillPrinterInfo2(writer, records ? records + i : nullptr, database.printers[i]);
        });
    // The count is given only when the structures were really written. A call that merely asks for
    // the size gets zero here and the byte count in needed.
    if (ok && returned)
        *returned = static_cast<DWORD>(database.printers.size());
    return ok;
}

}  // extern "C"
