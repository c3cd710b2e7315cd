// A fresh platform root with the R-42 installed from the build, and the port's bytes read back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "installer.h"
#include "platform/gdi.h"
#include "platform/spool.h"
#include "platform_root.h"
#include "printer_stream.h"
#include "settings/settings.h"

namespace printtest {

class InstalledPrinter : public testsupport::PlatformTest {
  protected:
    void SetUp() override {
        installer::Options options;
        options.packageDirectory = testsupport::OutputDir();
        installer::Report report;
        ASSERT_TRUE(installer::InstallPrinter(options, report)) << report.error;
    }
    // The installed description and its default settings; the caller frees the table.
    void LoadDefaults(OPTION_TABLE *&table, DRIVER_DEVMODE &settings) {
        HANDLE printer = nullptr;
        std::u16string name = u"KESTRON R-42";
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
        WCHAR dataFile[260] = {};
        ASSERT_EQ(QueryDriverConfig(printer, dataFile, sizeof dataFile, CONFIG_DATA_FILE_PATH),
                  CONFIG_OK);
        CHAR ansi[260] = {};
        ASSERT_GT(WideToAnsi(ansi, dataFile, sizeof ansi), 0);
        table = LoadOptionTable(ansi);
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(BuildDefaultSettings(table, &settings, name.c_str(), printer));
        ClosePrinter(printer);
    }
    std::string PortBytes() const { return root.ReadFile("OUTPUT/R42.PRN"); }
    outputtest::PrinterStream Port() const {
        outputtest::PrinterStream stream = outputtest::Parse(PortBytes());
        EXPECT_EQ(stream.error, "");
        return stream;
    }
};

// The mean of a plane image's bytes over a box of its lines and columns (fractions 0 to 1).
inline double PlaneMean(const outputtest::PlaneImage &plane, double left, double top, double right,
                        double bottom) {
    const int x0 = int(plane.width * left), x1 = int(plane.width * right);
    const int y0 = int(plane.lines * top), y1 = int(plane.lines * bottom);
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++count)
            sum += static_cast<unsigned char>(plane.data[size_t(y) * plane.width + x]);
    return count ? sum / count : -1;
}

}  // namespace printtest
