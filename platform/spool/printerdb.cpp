// Reading and writing the printer database file.
//
// The file is UTF-8 text: a record starts with "[Driver]" or "[Printer]", then "Key=Value" lines
// until a blank line; lines starting with "#" are comments. Values escape "%"
// and control characters as "%XX", so a value never spans lines; lists are joined with "|",
// which no Windows file name contains. The default settings record is stored in hexadecimal.
//
// Rewriting an accepted record goes through its lines as read: a line whose value the record
// still holds is written back as it stood, so what another program or a later version wrote
// (unknown keys, a tab, bytes that are no UTF-8) survives every add and remove of a printer.
#include "spool/printerdb.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "kernel/rootfs.h"
#include "platform/devmode.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace platform::spool {
namespace {

// Every record's last line. A file cut off at the end of a line would otherwise leave a record
// that looks whole but has lost its later keys (its stored settings, say).
constexpr char kEndKey[] = "End";
constexpr char kEndLine[] = "End=1\n";

constexpr char kHeader[] =
    "# Printer database of the platform. Written by the spooler; edit with care.\n";

std::string Escape(const std::u16string &value) {
    std::string text = WideToUtf8(value), out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool Unescape(const std::string &text, std::u16string &value) {
    if (text.find('%') == std::string::npos) {  // most values: nothing escaped
        value = Utf8ToWide(text);
        return true;
    }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    value = Utf8ToWide(out);
    return true;
}

std::string Hex(const std::vector<BYTE> &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (BYTE b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

bool Unhex(const std::string &text, std::vector<BYTE> &bytes) {
    if (text.size() % 2)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return true;
}

// A stored settings record must be one whole record: its header's sizes add up to its length.
bool ValidDevMode(const std::vector<BYTE> &bytes) {
    if (bytes.empty())
        return true;
    if (bytes.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD))
        return false;
    WORD size, extra;
    std::memcpy(&size, bytes.data() + offsetof(DEVMODEW, dmSize), sizeof size);
    std::memcpy(&extra, bytes.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
    return size >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD) && size <= sizeof(DEVMODEW) &&
           static_cast<size_t>(size) + extra == bytes.size();
}

std::vector<std::u16string> SplitList(const std::u16string &value) {
    std::vector<std::u16string> items;
    size_t start = 0;
    while (start < value.size()) {
        size_t bar = value.find(u'|', start);
        if (bar == std::u16string::npos)
            bar = value.size();
        if (bar > start)
            items.push_back(value.substr(start, bar - start));
        start = bar + 1;
    }
    return items;
}

std::u16string JoinList(const std::vector<std::u16string> &items) {
    std::u16string joined;
    for (const std::u16string &item : items) {
        if (!joined.empty())
            joined += u'|';
        joined += item;
    }
    return joined;
}

bool ParseNumber(const std::u16string &text, DWORD &number) {
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long value = 0;
    for (WCHAR c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    if (value > 0xFFFFFFFFull)
        return false;
    number = static_cast<DWORD>(value);
    return true;
}

struct Field {
    std::string key;
    std::u16string value;
    std::string raw;
};

// One record as read: its kind, its fields and its own text.
struct RawRecord {
    std::string kind;
    int line = 0;
    size_t begin = 0, end = 0;       // its text in the file, up to and with its last line end
    std::vector<std::string> lines;  // as read, the header first, without their line ends
    std::vector<Field> fields;
    std::string damage;  // why it cannot be used; empty when it can
};

// Names already taken by accepted records, compared without regard to case as the spooler
// compares them; a set keeps reading linear in the number of records.
struct TakenNames {
    std::unordered_set<std::u16string> drivers;  // name, NUL, environment
    std::unordered_set<std::u16string> printers;

    static std::u16string Key(std::u16string_view name) {
        std::u16string key(name);
        for (WCHAR &c : key)
            c = UpperCase(c);
        return key;
    }
    bool TakeDriver(const DriverRecord &driver) {
        return drivers.insert(Key(driver.name) + u'\0' + Key(driver.environment)).second;
    }
    bool TakePrinter(const PrinterRecord &printer) {
        return printers.insert(Key(printer.name)).second;
    }
};

const std::u16string *Get(const RawRecord &record, const char *key) {
    for (const Field &field : record.fields)
        if (field.key == key)
            return &field.value;
    return nullptr;
}

std::u16string GetOr(const RawRecord &record, const char *key) {
    const std::u16string *value = Get(record, key);
    return value ? *value : std::u16string();
}

bool Require(RawRecord &record, const char *key, std::u16string &out) {
    const std::u16string *value = Get(record, key);
    if (!value || value->empty()) {
        record.damage = std::string("missing ") + key;
        return false;
    }
    out = *value;
    return true;
}

void AcceptDriver(RawRecord &record, PrinterDatabase &database, TakenNames &taken) {
    DriverRecord driver;
    if (!Require(record, "Name", driver.name) ||
        !Require(record, "Environment", driver.environment) ||
        !Require(record, "DriverPath", driver.driverPath) ||
        !Require(record, "DataFile", driver.dataFile) ||
        !Require(record, "ConfigFile", driver.configFile))
        return;
    if (const std::u16string *version = Get(record, "Version");
        version && !ParseNumber(*version, driver.version)) {
        record.damage = "bad Version";
        return;
    }
    driver.helpFile = GetOr(record, "HelpFile");
    driver.dependentFiles = SplitList(GetOr(record, "DependentFiles"));
    driver.monitorName = GetOr(record, "MonitorName");
    driver.defaultDataType = GetOr(record, "DefaultDataType");
    if (!taken.TakeDriver(driver)) {
        record.damage = "second record of the same driver";
        return;
    }
    driver.readLines = std::move(record.lines);
    database.drivers.push_back(std::move(driver));
}

void AcceptPrinter(RawRecord &record, PrinterDatabase &database, TakenNames &taken) {
    PrinterRecord printer;
    if (!Require(record, "Name", printer.name) || !Require(record, "Driver", printer.driverName) ||
        !Require(record, "Port", printer.portName))
        return;
    if (const std::u16string *attributes = Get(record, "Attributes");
        attributes && !ParseNumber(*attributes, printer.attributes)) {
        record.damage = "bad Attributes";
        return;
    }
    printer.comment = GetOr(record, "Comment");
    printer.location = GetOr(record, "Location");
    printer.printProcessor = GetOr(record, "PrintProcessor");
    printer.datatype = GetOr(record, "Datatype");
    for (const Field &field : record.fields)
        if (field.key == "DevMode" &&
            (!Unhex(field.raw, printer.devMode) || !ValidDevMode(printer.devMode))) {
            record.damage = "bad DevMode";
            return;
        }
    if (!taken.TakePrinter(printer)) {
        record.damage = "second record of the same printer";
        return;
    }
    printer.readLines = std::move(record.lines);
    database.printers.push_back(std::move(printer));
}

void Accept(const std::string &text, RawRecord &record, PrinterDatabase &database,
            TakenNames &taken) {
    if (record.damage.empty() && (record.fields.empty() || record.fields.back().key != kEndKey))
        record.damage = "no End line: the record is cut off";
    if (record.damage.empty()) {
        if (record.kind == "Driver")
            AcceptDriver(record, database, taken);
        else if (record.kind == "Printer")
            AcceptPrinter(record, database, taken);
        else
            record.damage = "unknown record [" + record.kind + "]";
    }
    if (!record.damage.empty())
        database.damaged.push_back(
            {record.line, record.damage, text.substr(record.begin, record.end - record.begin)});
}

// How a key's stored text is read, so that a stored line and a new one can be compared by what
// they say rather than by their bytes.
enum class ValueKind { kText, kList, kNumber, kHex };

bool SameValue(ValueKind kind, const std::string &first, const std::string &second) {
    if (first == second)
        return true;
    switch (kind) {
        case ValueKind::kText:
        case ValueKind::kList: {
            std::u16string a, b;
            if (!Unescape(first, a) || !Unescape(second, b))
                return false;
            return kind == ValueKind::kText ? a == b : SplitList(a) == SplitList(b);
        }
        case ValueKind::kNumber: {
            DWORD a, b;
            return ParseNumber(Utf8ToWide(first), a) && ParseNumber(Utf8ToWide(second), b) &&
                   a == b;
        }
        case ValueKind::kHex: {
            std::vector<BYTE> a, b;
            return Unhex(first, a) && Unhex(second, b) && a == b;
        }
    }
    return false;
}

// One key of a record with the text it is written as, and what the reader assumes without it.
struct StoredValue {
    const char *key;
    ValueKind kind;
    std::string text;
    const char *absent = "";
};

std::vector<StoredValue> ValuesOf(const DriverRecord &driver) {
    return {
        {"Name", ValueKind::kText, Escape(driver.name)},
        {"Environment", ValueKind::kText, Escape(driver.environment)},
        {"Version", ValueKind::kNumber, std::to_string(driver.version), "3"},
        {"DriverPath", ValueKind::kText, Escape(driver.driverPath)},
        {"DataFile", ValueKind::kText, Escape(driver.dataFile)},
        {"ConfigFile", ValueKind::kText, Escape(driver.configFile)},
        {"HelpFile", ValueKind::kText, Escape(driver.helpFile)},
        {"DependentFiles", ValueKind::kList, Escape(JoinList(driver.dependentFiles))},
        {"MonitorName", ValueKind::kText, Escape(driver.monitorName)},
        {"DefaultDataType", ValueKind::kText, Escape(driver.defaultDataType)},
    };
}

std::vector<StoredValue> ValuesOf(const PrinterRecord &printer) {
    return {
        {"Name", ValueKind::kText, Escape(printer.name)},
        {"Driver", ValueKind::kText, Escape(printer.driverName)},
        {"Port", ValueKind::kText, Escape(printer.portName)},
        {"Comment", ValueKind::kText, Escape(printer.comment)},
        {"Location", ValueKind::kText, Escape(printer.location)},
        {"PrintProcessor", ValueKind::kText, Escape(printer.printProcessor)},
        {"Datatype", ValueKind::kText, Escape(printer.datatype)},
        {"Attributes", ValueKind::kNumber, std::to_string(printer.attributes), "0"},
        {"DevMode", ValueKind::kHex, Hex(printer.devMode)},
    };
}

void WriteLine(std::string &out, const StoredValue &value) {
    out += value.key;
    out += '=';
    out += value.text;
    out += '\n';
}

// A record: a new one in full (an empty settings record left out), one that was read through
// its lines as read, each replaced only where its value changed; keys it did not have yet go
// before its "End" line when they say more than their absence would.
void WriteRecord(std::string &out, const char *header, const std::vector<StoredValue> &values,
                 const std::vector<std::string> &readLines) {
    out += '\n';
    if (readLines.empty()) {
        out += header;
        out += '\n';
        for (const StoredValue &value : values)
            if (value.kind != ValueKind::kHex || !value.text.empty())
                WriteLine(out, value);
        out += kEndLine;
        return;
    }
    std::vector<bool> written(values.size(), false);
    for (size_t i = 0; i < readLines.size(); ++i) {
        const std::string &line = readLines[i];
        std::string content = line;
        if (!content.empty() && content.back() == '\r')
            content.pop_back();
        size_t equals = i == 0 ? std::string::npos : content.find('=');
        std::string key = equals == std::string::npos ? std::string() : content.substr(0, equals);
        size_t known = 0;
        while (known < values.size() && key != values[known].key)
            ++known;
        if (known < values.size()) {
            written[known] = true;
            if (SameValue(values[known].kind, content.substr(equals + 1), values[known].text))
                out += line + '\n';
            else
                WriteLine(out, values[known]);
            continue;
        }
        if (key == kEndKey)
            for (size_t v = 0; v < values.size(); ++v)
                if (!written[v] && !SameValue(values[v].kind, values[v].absent, values[v].text))
                    WriteLine(out, values[v]);
        out += line + '\n';
    }
}

// The database's folder, made when missing (folders that exist already are fine).
bool MakeDatabaseFolder() {
    static const char16_t *const kFolders[] = {u"C:\\WINDOWS", u"C:\\WINDOWS\\system32",
                                               u"C:\\WINDOWS\\system32\\spool"};
    for (const char16_t *folder : kFolders)
        if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    return true;
}

// The database resolved inside the platform root: every file of it (the database, its
// replacement being written, its lock) is reached through the descriptor of its folder, so a
// link swapped into the path cannot lead out of the root.
bool ResolveDatabase(ResolvedPath &database) {
    return ResolvePath(DatabasePath().c_str(), FinalLink::Keep, database) &&
           !database.parentMissing;
}

int OpenBeside(const ResolvedPath &database, const std::string &suffix, int flags) {
    return openat(database.parent.Get(), (database.name + suffix).c_str(),
                  flags | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// The database's text. Opened without blocking and checked on the open descriptor, so a FIFO
// or a device put in its place (or swapped in after a check by name) is refused at once instead
// of hanging or feeding the reader without end. False with the last error set.
bool ReadWhole(const ResolvedPath &database, std::string &text) {
    text.clear();
    int fd = OpenBeside(database, "", O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;  // no database yet: no printers
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<size_t>(info.st_size) > kDatabaseSizeLimit) {
        SetLastError(ERROR_FILE_INVALID);
        close(fd);
        return false;
    }
    bool ok = true;
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    ssize_t got = 0;
    while (ok && (got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
        ok = text.size() <= kDatabaseSizeLimit;  // grown since it was measured
    }
    close(fd);
    if (!ok || got != 0) {
        SetLastError(ok ? ERROR_ACCESS_DENIED : ERROR_FILE_INVALID);
        return false;
    }
    return true;
}

bool WriteWhole(const ResolvedPath &database, const std::string &text) {
    const std::string temporary = database.name + ".new";
    int fd = OpenBeside(database, ".new", O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    size_t done = 0;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    while (ok && done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        ok = wrote > 0;
        if (ok)
            done += static_cast<size_t>(wrote);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    const int folder = database.parent.Get();
    ok = ok && renameat(folder, temporary.c_str(), folder, database.name.c_str()) == 0;
    if (!ok)
        unlinkat(folder, temporary.c_str(), 0);
    return ok;
}

}  // namespace

const DriverRecord *PrinterDatabase::FindDriver(std::u16string_view name,
                                                std::u16string_view environment) const {
    for (const DriverRecord &driver : drivers)
        if (EqualNoCase(driver.name, name) && EqualNoCase(driver.environment, environment))
            return &driver;
    return nullptr;
}

const PrinterRecord *PrinterDatabase::FindPrinter(std::u16string_view name) const {
    for (const PrinterRecord &printer : printers)
        if (EqualNoCase(printer.name, name))
            return &printer;
    return nullptr;
}

PrinterRecord *PrinterDatabase::FindPrinter(std::u16string_view name) {
    return const_cast<PrinterRecord *>(
        static_cast<const PrinterDatabase *>(this)->FindPrinter(name));
}

std::u16string DatabasePath() {
    return u"C:\\WINDOWS\\system32\\spool\\PRINTERS.DB";
}
std::u16string DriverDirectory() {
    return u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86";
}

void ParseDatabase(const std::string &text, PrinterDatabase &database) {
    database = PrinterDatabase();
    TakenNames taken;
    RawRecord record;
    bool inRecord = false;
    int lineNumber = 0;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        bool complete = end != std::string::npos;
        if (!complete)
            end = text.size();
        // A record keeps its lines exactly as read (raw); they are parsed without the carriage
        // return that ends a line written on Windows.
        const std::string_view raw(text.data() + position, end - position);
        std::string_view line = raw;
        const size_t lineStart = position;
        position = std::min(end + 1, text.size());
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        if (!line.empty() && line[0] == '[') {
            if (inRecord)
                Accept(text, record, database, taken);
            record = RawRecord();
            record.lines.reserve(16);
            record.fields.reserve(16);
            inRecord = true;
            record.line = lineNumber;
            size_t close = line.find(']');
            record.kind = close == std::string::npos ? line.substr(1) : line.substr(1, close - 1);
            if (close == std::string::npos || close + 1 != line.size())
                record.damage = "bad record header";
            record.begin = lineStart;
            record.end = position;
            record.lines.emplace_back(raw);
            continue;
        }
        if (line.empty()) {  // a blank line ends a record, so stray text never joins one
            if (inRecord)
                Accept(text, record, database, taken);
            inRecord = false;
            continue;
        }
        if (line[0] == '#') {
            if (inRecord) {
                record.end = position;
                record.lines.emplace_back(raw);
            }
            continue;
        }
        if (!inRecord) {  // stray lines before the first record form a damaged record of their own
            record = RawRecord();
            inRecord = true;
            record.line = lineNumber;
            record.begin = lineStart;
            record.damage = "text outside a record";
        }
        record.end = position;
        record.lines.emplace_back(raw);
        if (!complete) {
            if (record.damage.empty())
                record.damage = "file ends inside a line";
            continue;
        }
        size_t equals = line.find('=');
        Field field;
        if (equals == std::string::npos || equals == 0) {
            if (record.damage.empty())
                record.damage = "line " + std::to_string(lineNumber) + " is not Key=Value";
            continue;
        }
        field.key = line.substr(0, equals);
        field.raw = line.substr(equals + 1);
        if (!Unescape(field.raw, field.value)) {
            if (record.damage.empty())
                record.damage = "bad escape on line " + std::to_string(lineNumber);
            continue;
        }
        for (const Field &existing : record.fields)
            if (existing.key == field.key && record.damage.empty())
                record.damage = "key " + field.key + " given twice";
        record.fields.push_back(std::move(field));
    }
    if (inRecord)
        Accept(text, record, database, taken);
}

std::string FormatDatabase(const PrinterDatabase &database) {
    std::string out = kHeader;
    for (const DriverRecord &driver : database.drivers)
        WriteRecord(out, "[Driver]", ValuesOf(driver), driver.readLines);
    for (const PrinterRecord &printer : database.printers)
        WriteRecord(out, "[Printer]", ValuesOf(printer), printer.readLines);
    for (const DamagedRecord &damaged : database.damaged) {
        out += "\n";
        // A record cut off inside its last line stays cut off (it can only be the last one), so
        // that rewriting never turns a refused record into an accepted one.
        out += damaged.text;
    }
    return out;
}

bool LoadDatabase(PrinterDatabase &database) {
    ResolvedPath path;
    std::string text;
    if (!ResolvePath(DatabasePath().c_str(), FinalLink::Keep, path))
        return false;
    if (!path.parentMissing && !ReadWhole(path, text))
        return false;
    ParseDatabase(text, database);
    return true;
}

bool UpdateDatabase(const std::function<bool(PrinterDatabase &)> &change) {
    ResolvedPath path;
    if (!MakeDatabaseFolder() || !ResolveDatabase(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The lock file serialises writers of all processes; readers see either file, never half.
    int lock = OpenBeside(path, ".lock", O_RDWR | O_CREAT | O_NONBLOCK);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        if (lock >= 0)
            close(lock);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    PrinterDatabase database;
    std::string text;
    bool ok = ReadWhole(path, text);
    if (ok) {
        ParseDatabase(text, database);
        ok = change(database);
    }
    if (ok && !WriteWhole(path, FormatDatabase(database))) {
        SetLastError(ERROR_WRITE_FAULT);
        ok = false;
    }
    flock(lock, LOCK_UN);
    close(lock);
    return ok;
}

}  // namespace platform::spool
