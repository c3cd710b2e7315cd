// Fuzz target: any bytes as the printer's stream, read by the emulator whole and again in pieces
// whose size the first byte chooses. Both readings must come to the same verdict at the same
// offsets and hand the same plane lines, in the same order, to what prints the sheet, whatever a
// pipe hands over at a time.
//
// The lines are compared by a digest rather than drawn: a sheet's picture is megabytes, and
// filling and comparing two of them for every input made this target a hundred times slower
// than the reading it checks. The sheet printer still records every sheet.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sheet_printer.h"
#include "stream_checker.h"

namespace {

// The plane lines a reading hands over, folded into one FNV-1a digest in the order they come.
class LineDigest : public emulator::StreamListener {
  public:
    bool PlaneLine(const emulator::PlaneHeader &header, int line, const BYTE *bytes) override {
        const int fields[] = {header.plane, header.image, header.x, header.y,
                              header.width, header.lines, line};
        for (int field : fields)
            Fold(reinterpret_cast<const BYTE *>(&field), sizeof field);
        Fold(bytes, static_cast<size_t>(header.width));
        ++lines;
        return true;
    }
    uint64_t digest = 14695981039346656037ull;
    size_t lines = 0;

  private:
    void Fold(const BYTE *bytes, size_t count) {
        for (size_t at = 0; at < count; ++at)
            digest = (digest ^ bytes[at]) * 1099511628211ull;
    }
};

struct Reading {
    bool valid;
    std::vector<emulator::Violation> violations;
    size_t sheets;
    uint64_t lineDigest;
    size_t lines;
};

Reading Read(const uint8_t *data, size_t size, size_t piece) {
    emulator::SheetPrinter printer("");
    LineDigest digest;
    emulator::ListenerChain listeners;
    listeners.Add(printer);
    listeners.Add(digest);
    emulator::StreamChecker checker(listeners);
    for (size_t at = 0; at < size; at += piece)
        if (!checker.Feed(data + at, std::min(piece, size - at)))
            break;
    const bool valid = !checker.Stopped() && checker.Finish();
    return {valid, checker.Violations(), printer.Sheets().size(), digest.digest, digest.lines};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    const Reading whole = Read(data + 1, size - 1, size);
    const Reading pieces = Read(data + 1, size - 1, piece);
    if (whole.valid != pieces.valid || whole.sheets != pieces.sheets ||
        whole.violations.size() != pieces.violations.size() ||
        whole.lineDigest != pieces.lineDigest || whole.lines != pieces.lines)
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
