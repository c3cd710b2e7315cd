// r42printer: lists, shows, adds and removes the printers of a platform root.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "spool/printerdb.h"

namespace {

// A text of the database for the terminal: control characters (which a name may hold, and
// which would move the cursor or change the terminal's state) are shown as escapes, and so is
// the backslash that starts them only where it could be taken for one.
std::string Printable(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            // Room enough for the longest escape: four characters and the terminator, as in \x1B
            // for the escape character.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
            out += escape;
        } else if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'x') {
            out += "\\\\";
        } else {
            // A high surrogate is converted together with the unit after it, because half a pair
            // has no UTF-8 form of its own. The adding of the comparison gives a length of 2 then
            // and 1 otherwise.
            out += platform::WideToUtf8(
                text.substr(i, 1 + (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())));
            // Steps over the second unit, which has just been written.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
                ++i;
        }
    }
    return out;
}

std::string Narrow(LPCWSTR text) {
    return text ? Printable(text) : std::string("(none)");
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: r42printer [--root DIR] COMMAND\n"
        "  list                         printers, and records of the database that are refused\n"
        "  show NAME                    a printer with its driver files\n"
        "  add NAME DRIVER PORT         a printer for an installed driver\n"
        "  remove NAME                  a printer\n");
    return 2;
}

// Gives exit status 1, apart from the 2 of Usage, so a script can tell a failed operation from a
// wrong command line.
int Fail(const char *what) {
    std::fprintf(stderr, "r42printer: %s (error %u)\n", what, GetLastError());
    return 1;
}

// Runs a size-query call twice: once to learn the size, once into a buffer of that size.
template <class Call>
bool Query(std::vector<BYTE> &buffer, Call call) {
    DWORD needed = 0;
    // Success without a buffer means there is nothing to return, so `buffer` stays empty and
    // callers must not read a structure from it unless a count says so.
    if (call(nullptr, 0, &needed))
        return true;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    buffer.assign(needed, 0);
    // If the data has grown since the first call, the buffer is too small and the query fails;
    // there is no further try.
    return call(buffer.data(), needed, &needed);
}

int List() {
    std::vector<BYTE> buffer;
    DWORD count = 0;
    if (!Query(buffer, [&](LPBYTE out, DWORD size, LPDWORD needed) {
            // `count` is filled through the capture and stays 0 when there are no printers, which
            // keeps the loop below off the empty buffer.
            return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, out, size, needed, &count);
        }))
        return Fail("cannot list the printers");
    // The strings these structures point to lie in the same buffer, so it must outlive the
    // printing.
    const auto *printers = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        std::printf("%s\t%s\t%s\n", Narrow(printers[i].pPrinterName).c_str(),
                    Narrow(printers[i].pDriverName).c_str(), Narrow(printers[i].pPortName).c_str());
    // Refused records come after the usable printers. If the database cannot be loaded here, the
    // list already printed still counts as a success.
    platform::spool::PrinterDatabase database;
    if (platform::spool::LoadDatabase(database))
        for (const auto &damaged : database.damaged)
            std::printf("refused: the record at line %d of the printer database (%s)\n",
                        damaged.line, damaged.reason.c_str());
    return 0;
}

int Show(const std::u16string &name) {
    HANDLE printer = nullptr;
    // OpenPrinterW takes a writable string, hence the copy of the constant name.
    std::u16string mutableName = name;
    if (!OpenPrinterW(mutableName.data(), &printer, nullptr))
        return Fail("no such printer");
    std::vector<BYTE> info, driver;
    bool ok =
        Query(info, [&](LPBYTE out, DWORD size,
                        LPDWORD needed) { return GetPrinterW(printer, 2, out, size, needed); }) &&
        Query(driver, [&](LPBYTE out, DWORD size, LPDWORD needed) {
            return GetPrinterDriverW(printer, nullptr, 3, out, size, needed);
        });
    // The handle is closed on both outcomes before either returns; the results are in our own
    // buffers and do not need it.
    ClosePrinter(printer);
    if (!ok)
        return Fail("cannot read the printer's information");
    const auto &p = *reinterpret_cast<const PRINTER_INFO_2W *>(info.data());
    const auto &d = *reinterpret_cast<const DRIVER_INFO_3W *>(driver.data());
    std::printf("Printer:          %s\n", Narrow(p.pPrinterName).c_str());
    std::printf("Port:             %s\n", Narrow(p.pPortName).c_str());
    std::printf("Comment:          %s\n", Narrow(p.pComment).c_str());
    std::printf("Default settings: %s\n", p.pDevMode ? "stored" : "none stored yet");
    std::printf("Driver:           %s (version %u, %s)\n", Narrow(d.pName).c_str(), d.cVersion,
                Narrow(d.pEnvironment).c_str());
    std::printf("Graphics driver:  %s\n", Narrow(d.pDriverPath).c_str());
    std::printf("Interface module: %s\n", Narrow(d.pConfigFile).c_str());
    std::printf("Data file:        %s\n", Narrow(d.pDataFile).c_str());
    // The list is a run of terminated strings closed by an empty one: "a", "b", "" lie one after
    // the other. Each step passes the text and its terminator, and the empty string ends the loop.
    for (LPCWSTR file = d.pDependentFiles; file && *file; file += platform::WideLength(file) + 1) {
        bool present = GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES;
        std::printf("Dependent file:   %s%s\n", Narrow(file).c_str(), present ? "" : "  (missing)");
    }
    return 0;
}

// The texts are taken by value because the structure wants writable pointers; they live until the
// call has returned.
int Add(std::u16string name, std::u16string driver, std::u16string port) {
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pDriverName = driver.data();
    info.pPortName = port.data();
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!printer)
        return Fail("cannot add the printer");
    // Only the handle is given up here; the printer stays in the database.
    ClosePrinter(printer);
    std::printf("added %s\n", Printable(name).c_str());
    return 0;
}

int Remove(std::u16string name) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return Fail("no such printer");
    // The result is kept so that the handle can be closed before it is judged.
    BOOL removed = DeletePrinter(printer);
    ClosePrinter(printer);
    if (!removed)
        return Fail("cannot remove the printer");
    std::printf("removed %s\n", Printable(name).c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    int first = 1;
    // Needs a value after the option; "--root" alone falls through as a command and ends in the
    // usage text.
    if (argc > 2 && !std::strcmp(argv[1], "--root")) {
        // The root is set before a command runs, so the printer calls work on the chosen one.
        if (!PlatformSetRoot(argv[2])) {
            std::fprintf(stderr, "r42printer: cannot use %s as the platform root\n", argv[2]);
            return 1;
        }
        first = 3;
    }
    if (first >= argc)
        return Usage();
    std::string command = argv[first];
    std::vector<std::u16string> args;
    for (int i = first + 1; i < argc; ++i)
        args.push_back(platform::Utf8ToWide(argv[i]));
    if (command == "list" && args.empty())
        return List();
    if (command == "show" && args.size() == 1)
        return Show(args[0]);
    if (command == "add" && args.size() == 3)
        return Add(args[0], args[1], args[2]);
    if (command == "remove" && args.size() == 1)
        return Remove(args[0]);
    // Reached by an unknown command and by a known one with the wrong number of arguments.
    return Usage();
}
