// A printer installed into the test's platform root, with a job open at its port, and the
// places a job leaves bytes in: the port file and the temporary folder of the spool files.
#pragma once

#include <string>
#include <vector>

#include "platform/spool.h"
#include "platform_root.h"

namespace outputtest {

std::string ReadHostFile(const std::string &hostPath);

class PrinterTest : public testsupport::PlatformTest {
  protected:
    ~PrinterTest() override;

    // Installs the package with the given port and opens the printer, at the first job; starts a
    // document.
    void StartPrinterJob(const std::u16string &port = u"C:\\OUTPUT\\R42.PRN");
    void Install(const std::u16string &port);
    // Ends the document: the port file (or program) has every byte.
    bool EndPrinterJob();
    std::string PortBytes() const { return root.ReadFile("OUTPUT/R42.PRN"); }
    // Names of the files in the temporary folder, and of the spool files among them.
    std::vector<std::string> TempFiles() const;
    std::vector<std::string> SpoolFiles() const;
    // Windows path of the installed driver directory, with its trailing backslash.
    static std::u16string DriverDirectory();

    HANDLE printer = nullptr;
    bool jobOpen = false;
};

}  // namespace outputtest
