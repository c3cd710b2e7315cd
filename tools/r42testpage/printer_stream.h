// Reading back the bytes the printer receives, command by command: job start, sheet set-up,
// plane headers with their plane data, sheet end. Used to tell a person what reached the port.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace testpage {

struct PlaneRecord {
    int plane = 0;  // 1, 2, 3
    int x = 0, y = 0;
    int width = 0;  // bytes per line
    int lines = 0;
    size_t dataOffset = 0;  // where its lines begin in the stream
};

struct SheetRecord {
    int paperFormat = 0;  // 2 standard sheet, 1 small sheet
    int copies = 0;
    int images = 0;
    int overcoat = 0;                 // 0 on, 2 off
    std::vector<PlaneRecord> planes;  // of every band, in order
    int bands = 0;                    // sheet ends seen: one per band the driver sent
    bool ended = false;               // the last plane is followed by a sheet end
};

struct PrinterStreamSummary {
    int jobStarts = 0;
    std::vector<SheetRecord> sheets;
    bool jobEnded = false;  // the stream closes right after a sheet end
    size_t totalBytes = 0;
    std::string error;  // empty when every byte belongs to a command or plane data
};

// Reads `count` bytes of the stream from `offset` into `into`; false when they cannot be had.
using StreamReader = std::function<bool(size_t offset, BYTE *into, size_t count)>;

// Parses a stream of `totalBytes` bytes; a byte that belongs to no command sets `error` and
// stops. Only the commands are read: plane data is skipped, so a job of many sheets is checked
// without holding it in memory.
PrinterStreamSummary ParsePrinterStream(size_t totalBytes, const StreamReader &read);

// The lines a person reads: one per command, with the fields of each.
std::string DescribePrinterStream(const PrinterStreamSummary &summary, const std::string &port);

}  // namespace testpage
