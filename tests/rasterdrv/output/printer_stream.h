// The printer's byte stream as a port receives it, read back command by command: the job starts,
// and per sheet its set-up and its plane images up to each sheet end.
#pragma once

#include <string>
#include <vector>

namespace outputtest {

struct PlaneImage {
    int plane, x, y, width, lines;
    std::string data;
};

struct SheetOut {
    std::string setup;                           // the 17 bytes of the sheet set-up
    std::vector<std::vector<PlaneImage>> bands;  // plane images up to each sheet end (1B 50)
};

struct PrinterStream {
    int jobStarts = 0;
    std::vector<SheetOut> sheets;
    std::string error;  // empty when every byte was a command or plane data
};

PrinterStream Parse(const std::string &bytes);

// The 17 bytes of a sheet set-up: format, copies, images per sheet and overcoat bytes.
std::string SheetSetup(int format, int copies, int images, int overcoat);

}  // namespace outputtest
