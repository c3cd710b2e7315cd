// Fuzz target: any bytes as the printer's stream, read by the emulator whole and again in pieces
// whose size the first byte chooses, with each sheet drawn into its picture. Both readings must
// come to the same verdict at the same offsets and draw the same sheet, whatever a pipe hands
// over at a time.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sheet_printer.h"
#include "stream_checker.h"

namespace {

struct Reading {
    bool valid;
    std::vector<emulator::Violation> violations;
    size_t sheets;
    std::vector<BYTE> picture;  // of the last sheet
};

Reading Read(const uint8_t *data, size_t size, size_t piece) {
    emulator::SheetPrinter printer("", emulator::Drawing::Always);
    emulator::StreamChecker checker(printer);
    for (size_t at = 0; at < size; at += piece)
        if (!checker.Feed(data + at, std::min(piece, size - at)))
            break;
    const bool valid = !checker.Stopped() && checker.Finish();
    return {valid, checker.Violations(), printer.Sheets().size(), printer.Picture()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    const Reading whole = Read(data + 1, size - 1, size);
    const Reading pieces = Read(data + 1, size - 1, piece);
    if (whole.valid != pieces.valid || whole.sheets != pieces.sheets ||
        whole.violations.size() != pieces.violations.size() || whole.picture != pieces.picture)
        std::abort();
    for (size_t index = 0; index < whole.violations.size(); ++index)
        if (whole.violations[index].offset != pieces.violations[index].offset ||
            whole.violations[index].Text() != pieces.violations[index].Text() ||
            whole.violations[index].offset > size - 1)
            std::abort();
    if (whole.valid != whole.violations.empty())
        std::abort();
    return 0;
}
