// Printer byte streams made for the emulator's tests with the real image processor's commands
// (colorproc.so loaded from a platform root as the driver loads it) around small planes of a
// known pattern, with the offsets of their parts, so a test can damage one part and knows where.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "colorproc_module.h"

namespace emutest {

struct JobPlan {
    SHORT paperId = 0;  // 258: the second sheet format
    SHORT copies = 1;
    SHORT separate = 1;  // what the sheet set-up announces as images per sheet
    SHORT overcoat = 1;
    std::vector<std::pair<SHORT, SHORT>> places;  // images sent per plane; none: one at (10, 20)
    SHORT width = 16, lines = 8;
    int sheets = 1;
};

struct JobStream {
    std::vector<BYTE> bytes;
    std::vector<size_t> planeHeaders;  // offset of every plane header, in stream order
    std::vector<size_t> sheetEnds;     // offset of every sheet end
};

// The value every plane line byte carries: differs between sheets, planes, images and pixels.
BYTE PlaneValue(int sheet, int plane, int image, int x, int y);

JobStream BuildJob(const colorproctest::ColorprocModule &processor, const JobPlan &plan);

// Reads an RGB PNG picture; false when it is none.
bool ReadPng(const std::string &path, int &width, int &height, std::vector<BYTE> &pixels);

}  // namespace emutest
