// Printer choice and the words for a failed port write.
#include "printer_choice.h"

#include <vector>

#include "platform/host.h"
#include "platform/spool.h"
#include "platform/text.h"

namespace r42print {

// A name that was asked for is passed on without checking that such a printer exists; that shows
// only when the caller opens it.
bool ChoosePrinter(const std::string &asked, std::u16string &name, std::string &error) {
    if (!asked.empty()) {
        name = platform::Utf8ToWide(asked);
        return true;
    }
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    // The first call only reports the size needed. At least one byte is kept so that data() has
    // storage to point to even when nothing is installed.
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
        count = 0;
    const auto *printers = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data());
    if (count == 1) {
        // The names point into `buffer`, so the assignment copies this one out before the buffer
        // goes.
        name = printers[0].pPrinterName;
        return true;
    }
    if (count == 0) {
        error = std::string("no printer is installed in ") + PlatformRoot() +
                " (install one with r42install)";
        return false;
    }
    error = "several printers are installed; choose one with -d:";
    for (DWORD i = 0; i < count; ++i)
        error += " \"" + platform::WideToUtf8(printers[i].pPrinterName) + "\"";
    return false;
}

std::string PortOf(const std::u16string &printerName) {
    // OpenPrinterW takes a pointer to non-const characters, hence the local copy.
    std::u16string name = printerName;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return "?";
    DWORD needed = 0;
    (void)GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    std::string port = "?";
    if (needed && GetPrinterW(printer, 2, info.data(), needed, &needed)) {
        const auto *printerInfo = reinterpret_cast<const PRINTER_INFO_2W *>(info.data());
        // A missing port name leaves "?" in place, and the handle is still closed below.
        if (printerInfo->pPortName)
            port = platform::WideToUtf8(printerInfo->pPortName);
    }
    ClosePrinter(printer);
    return port;
}

std::string CauseOfFailedOutput() {
    struct Cause {
        DWORD error;
        const char *text;
    };
    static constexpr Cause kCauses[] = {
        {ERROR_DISK_FULL, "disk full"},
        {ERROR_FILE_TOO_LARGE, "file too large"},
        {ERROR_BROKEN_PIPE, "the port program ended"},
        {ERROR_TIMEOUT, "the port program took nothing for too long"},
    };
    const DWORD error = PlatformLastWriteFailure();
    for (const Cause &cause : kCauses)
        if (cause.error == error)
            return std::string(": ") + cause.text;
    // The result starts with its own separator, so it can be appended directly to a message. A
    // code outside the table, such as 5, gives " (error 5)", and 0 gives an empty string.
    return error ? " (error " + std::to_string(error) + ")" : "";
}

}  // namespace r42print
