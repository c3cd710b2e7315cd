// Whole sheets out, in stream order.
#include "sheet_gate.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rastertor42 {

// Holds the driver's bytes back while the checker reads them, releasing them sheet by sheet. Feed
// appends to held_ and runs the checker, whose sheet-end callback advances lastSheetEnd_;
// WriteHeld then drains up to that mark. Finish releases the tail.
void SheetGate::SheetEnd() {
    lastSheetEnd_ = checker_.Offset();
    ++sheets_;
}

bool SheetGate::WriteHeld(size_t count, std::string &error) {
    size_t done = 0;
    while (done < count) {
        const ssize_t wrote = write(output_, held_.data() + done, count - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = std::string("cannot write the printer's bytes: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    // Dropping exactly what went out keeps held_ starting at stream offset written_.
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
    written_ += count;
    return true;
}

bool SheetGate::Feed(const BYTE *bytes, size_t count, std::string &error) {
    held_.insert(held_.end(), bytes, bytes + count);
    // A violation returns before any write, so even sheets completed in this call stay held.
    if (!checker_.Feed(bytes, count)) {
        error = "the driver's stream breaks the printer's language: " +
                (checker_.Violations().empty() ? std::string("unreadable")
                                               : checker_.Violations().front().Text());
        return false;
    }
    // With 100 bytes written, 50 held and a sheet end at 130, this writes 30 and keeps 20.
    return WriteHeld(static_cast<size_t>(lastSheetEnd_ - written_), error);
}

bool SheetGate::Finish(std::string &error) {
    if (!checker_.Finish()) {
        error = "the driver's stream is no complete job: " +
                (checker_.Violations().empty() ? std::string("unreadable")
                                               : checker_.Violations().front().Text());
        return false;
    }
    // Bytes past the last sheet end go out only here, once the checker accepts the job's end.
    return WriteHeld(held_.size(), error);
}

}  // namespace rastertor42
