// The output sink: everything the printer receives leaves through here, straight to the spooler
// or through a spool file that is replayed at the end of the job in the chosen page order.
#pragma once

#include "output/record_stream.h"

namespace output {

// Results of Emit besides the byte count.
inline constexpr LONG kEmitWriteFailed = -4;  // the spool file or the port took fewer bytes

// Where one section of the printer data lies in the spool file. Offsets are 64-bit: a job of
// many separated sheets passes 2 GiB.
struct SectionRange {
    LONGLONG offset;
    LONGLONG length;
};

// One recorded page; allocated zero-filled.
struct PageNode {
    SectionRange pageHeader;   // section 2
    SectionRange pageBody;     // section 3
    SectionRange pageTrailer;  // section 4
    PageNode *older;
    PageNode *newer;
};

struct OutputSink {
    HANDLE hPrinter;
    BYTE *buffer;
    DWORD bufferUsed;
    DWORD bufferSize;
    BYTE mode;        // OUTPUT_*
    BYTE abandoned;   // a write came up short: nothing more is sent
    WORD jobCopies;   // times the spooled job is sent
    WORD pageCopies;  // times each spooled page is sent (in order and in reverse)
    HANDLE spoolFile;
    WCHAR spoolName[MAX_PATH];
    LONGLONG total;  // bytes written to the spool file so far
    DWORD pageCount;
    SectionRange header;
    SectionRange trailer;
    PageNode *firstPage;
    PageNode *currentPage;
    SHORT previousSection;
    SHORT section;
    PRINTER_WRITE_FUNCTION write;
    DWORD jobId;
    // Spooled modes: the spool file's bytes gathered so the file system gets few large writes;
    // the replay reads the file back into the same block, so it holds no more memory than the
    // spooling did. Its size is a whole number of port pieces (bufferSize each).
    BYTE *spoolBuffer;
    DWORD spoolBuffered;
    DWORD spoolBufferSize;
};

// Fills a zero-filled sink. False (with everything released) for a mode, copy count or buffer size
// out of range, or when the buffer, the first page node or the spool file cannot be had.
[[nodiscard]] bool OpenSink(OutputSink &sink, HANDLE hPrinter, DWORD mode, WORD jobCopies,
                            WORD pageCopies, DWORD bufferSize, PRINTER_WRITE_FUNCTION write,
                            DWORD jobId);
// Flushes and switches to section 1 to 5; false for any other section or a failed flush.
[[nodiscard]] bool SelectSection(OutputSink &sink, DWORD section);
// Takes n bytes for the current section: n, or kEmitWriteFailed once a write came up short.
[[nodiscard]] LONG Emit(OutputSink &sink, const BYTE *bytes, DWORD n);
// Closes the current page; false when the flush failed or no node could be had.
[[nodiscard]] bool NewPage(OutputSink &sink);
// Flushes what is buffered and sends the spooled job in the sink's page order. False when a write
// to the spooler or a read of the spool file failed; the replay stops there.
[[nodiscard]] bool Replay(OutputSink &sink);
// Releases the page nodes and the buffer, closes and deletes the spool file. Safe to repeat.
void ReleaseSink(OutputSink &sink);

}  // namespace output
