// One test-sheet job from the printer's side: open the installed printer, start a document,
// build the settings and the page format the graphics driver would, and drive the output side
// through its record interface band by band; then end the document.
#pragma once

#include <string>

#include "platform/types.h"

namespace testpage {

struct JobRequest {
    std::u16string printerName;
    int pages = 1;
    WORD outputMode = 1;  // OUTPUT_DIRECT, OUTPUT_SPOOLED or OUTPUT_REVERSE
};

struct JobResult {
    std::u16string portName;  // the printer's port, as the spooler names it
    LONG pageWidth = 0, pageHeight = 0, resolution = 0, bandLines = 0;
    int bandsPerPage = 0;
    std::string error;  // what failed, when the job did not print
};

// Prints the job; false with `result.error` naming the failing step.
[[nodiscard]] bool PrintTestSheets(const JobRequest &request, JobResult &result);

}  // namespace testpage
