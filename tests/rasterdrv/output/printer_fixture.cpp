// The installed printer and its job for the output-side tests.
#include "printer_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "installer.h"

namespace outputtest {

// A file that cannot be opened yields an empty string, not an error.
std::string ReadHostFile(const std::string &hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Cleans up after a test that an ASSERT left before EndPrinterJob: the open document is ended
// first, while its handle is still valid.
PrinterTest::~PrinterTest() {
    if (jobOpen)
        EndDocPrinter(printer);
    if (printer)
        ClosePrinter(printer);
}

// Only the first call installs, so a later job in the same test keeps the first port whatever it
// passes. jobOpen stays false when the document fails to start, and the destructor then has none
// to end.
void PrinterTest::StartPrinterJob(const std::u16string &port) {
    if (!printer)
        Install(port);
    std::u16string document = u"Output test";
    DOC_INFO_1W info{document.data(), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    jobOpen = true;
}

void PrinterTest::Install(const std::u16string &port) {
    installer::Options options;
    options.packageDirectory = testsupport::OutputDir();
    options.portName = port;
    installer::Report report;
    ASSERT_TRUE(installer::InstallPrinter(options, report)) << report.error;
    std::u16string name = installer::kPrinterName;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
}

// The flag is cleared before the call, so the destructor does not end the document again when this
// attempt fails.
bool PrinterTest::EndPrinterJob() {
    jobOpen = false;
    return EndDocPrinter(printer);
}

std::vector<std::string> PrinterTest::TempFiles() const {
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(root.Host("TEMP"), ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

std::vector<std::string> PrinterTest::SpoolFiles() const {
    std::vector<std::string> names;
    for (const std::string &name : TempFiles())
        if (name.rfind("spl", 0) == 0)
            names.push_back(name);
    return names;
}

std::u16string PrinterTest::DriverDirectory() {
    return u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";
}

}  // namespace outputtest
