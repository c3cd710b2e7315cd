// What leaves the filter: the driver's bytes pass the printer's own reading of its command
// language and are handed on only up to the end of the last whole sheet (and, once the job has
// ended, its closing bytes), so a job stopped part way never leaves half a sheet behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream_checker.h"

namespace rastertor42 {

class SheetGate : private emulator::StreamListener {
  public:
    explicit SheetGate(int output) : output_(output), checker_(*this) {}
    // Takes the next bytes of the driver's stream and writes every sheet they complete. False
    // with `error` when the stream breaks the printer's language or the output takes nothing.
    [[nodiscard]] bool Feed(const BYTE *bytes, size_t count, std::string &error);
    // The job has ended: writes the bytes after the last sheet. False when the stream is no
    // complete job.
    [[nodiscard]] bool Finish(std::string &error);
    int sheets() const { return sheets_; }
    uint64_t written() const { return written_; }

  private:
    void SheetEnd() override;
    bool WriteHeld(size_t count, std::string &error);

    int output_;
    emulator::StreamChecker checker_;
    std::vector<BYTE> held_;     // fed bytes not yet written, from offset written_ on
    uint64_t written_ = 0;       // stream bytes written to the output
    uint64_t lastSheetEnd_ = 0;  // stream offset just after the last sheet end read
    int sheets_ = 0;
};

}  // namespace rastertor42
