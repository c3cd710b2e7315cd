// The sink half of the record stream: decodes each record and runs the output-side operation.
#pragma once

#include "output/record_stream.h"

namespace output {

struct BackEnd;

// "GSRD" in memory order; tested before a sink is released.
inline constexpr DWORD kRecordSinkMagic = 0x44525347;

}  // namespace output

struct _RecordSink {
    DWORD magic;
    HANDLE hPrinter;
    DWORD jobId;  // handed to the output side, which may pause and resume the job with it
    output::BackEnd *backend;
    PRINTER_WRITE_FUNCTION write;
    DWORD reserved;
    DWORD rawNext;  // the next write carries raw band pixels
};

namespace output {

// A zero-filled sink writing with WritePrinter, or none.
[[nodiscard]] RecordSink *CreateRecordSink(HANDLE hPrinter);
// Releases the sink and whatever output-side state it still holds; a sink whose magic is wrong
// (or none) is left alone.
void ReleaseRecordSink(RecordSink *sink);

}  // namespace output
