// The printer's reading of what a job sent: r42emu's checker over the bytes, the set-up of each
// sheet, and the plane images for looking at what was printed.
#pragma once

#include <string>
#include <vector>

#include "printer_stream.h"
#include "stream_checker.h"

namespace apptest {

struct PrintedSheets {
    bool complete = false;  // a whole, valid job
    std::vector<std::string> violations;
    std::vector<emulator::SheetSetup> sheets;  // one per sheet begun
    int sheetsEnded = 0;
    outputtest::PrinterStream planes;
};

PrintedSheets ReadSheets(const std::string &bytes);

// The mean of plane `plane` (1 to 3) of a sheet over a box given in fractions of its size.
double PlaneMean(const outputtest::SheetOut &sheet, int plane, double left, double right);

}  // namespace apptest
