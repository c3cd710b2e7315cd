// The output sink: the printer data goes to the spooler as it is produced, or into a spool file
// whose sections (job header, page header, body and trailer of every page, job trailer) are
// recorded so that the job can be replayed in order, in reverse, or with odd or even pages only.
#include "output_sink.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "global_memory.h"
#include "platform/kernel.h"

namespace output {

namespace {

// Every write to the spooler moves at most this many bytes: the size the spooler's own buffers
// are made for.
constexpr DWORD kLargestPiece = OUTPUT_BUFFER_BYTES;
// The spool file is written and read back in blocks of this many port pieces (about 1 MiB): a
// file system moves large blocks far faster than many small ones, and the block stays small
// beside a band's buffers.
constexpr DWORD kPortPiecesPerSpoolBlock = 32;

void CloseAndDeleteSpoolFile(OutputSink &sink) {
    sink.spoolBuffered = 0;
    if (sink.spoolFile) {
        CloseHandle(sink.spoolFile);
        sink.spoolFile = nullptr;
    }
    if (sink.spoolName[0]) {
        DeleteFileW(sink.spoolName);
        sink.spoolName[0] = 0;
    }
}

// Once a write came up short the printer's byte stream has a gap: any later byte would be read
// by the printer as the wrong command, so the job sends nothing more and its spool file goes.
void Abandon(OutputSink &sink) {
    sink.abandoned = 1;
    sink.bufferUsed = 0;
    CloseAndDeleteSpoolFile(sink);
}

bool IsEmpty(const PageNode &node) {
    return node.pageHeader.length == 0 && node.pageBody.length == 0 && node.pageTrailer.length == 0;
}

// The page sections of a node, by section number 2, 3, 4.
constexpr SectionRange PageNode::*kPageSections[] = {&PageNode::pageHeader, &PageNode::pageBody,
                                                     &PageNode::pageTrailer};
static_assert(std::size(kPageSections) == SECTION_PAGE_TRAILER - SECTION_PAGE_HEADER + 1);

SectionRange &RangeOfCurrentSection(OutputSink &sink) {
    if (sink.section == SECTION_JOB_HEADER)
        return sink.header;
    if (sink.section == SECTION_JOB_TRAILER)
        return sink.trailer;
    PageNode *node = sink.currentPage;
    // Trailer bytes that arrive after NewPage belong to the page that just ended.
    if (sink.section == SECTION_PAGE_TRAILER && sink.previousSection == SECTION_PAGE_TRAILER &&
        node->older)
        node = node->older;
    return node->*kPageSections[sink.section - SECTION_PAGE_HEADER];
}

// Writes bytes to the spool file straight from where they are. A short write abandons the job.
bool WriteSpoolBytes(OutputSink &sink, const BYTE *bytes, DWORD count) {
    DWORD written = 0;
    if (!WriteFile(sink.spoolFile, bytes, count, &written, nullptr) || written != count) {
        Abandon(sink);
        return false;
    }
    return true;
}

// Writes the gathered spool bytes to the file.
bool WriteSpoolBlock(OutputSink &sink) {
    DWORD pending = sink.spoolBuffered;
    sink.spoolBuffered = 0;
    return pending == 0 || WriteSpoolBytes(sink, sink.spoolBuffer, pending);
}

// Bytes for the spool file, accounted to the current section where they will lie in the file.
// Small ones are gathered into the spool block, which is written whenever it fills; a block's
// worth or more (a plane) goes out in one write from the caller's bytes, after what was
// gathered, rather than being copied.
bool SpoolBytes(OutputSink &sink, const BYTE *bytes, DWORD count) {
    SectionRange &range = RangeOfCurrentSection(sink);
    if (range.length == 0)
        range.offset = sink.total;
    range.length += count;
    sink.total += count;
    if (count >= sink.spoolBufferSize)
        return WriteSpoolBlock(sink) && WriteSpoolBytes(sink, bytes, count);
    for (DWORD done = 0; done < count;) {
        const DWORD piece = std::min(count - done, sink.spoolBufferSize - sink.spoolBuffered);
        std::memcpy(sink.spoolBuffer + sink.spoolBuffered, bytes + done, piece);
        sink.spoolBuffered += piece;
        done += piece;
        if (sink.spoolBuffered == sink.spoolBufferSize && !WriteSpoolBlock(sink))
            return false;
    }
    return true;
}

// One piece of at most kLargestPiece bytes to the spooler. A short write abandons the job.
bool WritePiece(OutputSink &sink, const BYTE *bytes, DWORD count) {
    DWORD written = 0;
    if (!sink.write(sink.hPrinter, const_cast<BYTE *>(bytes), count, &written) ||
        written != count) {
        Abandon(sink);
        return false;
    }
    return true;
}

bool Flush(OutputSink &sink) {
    if (sink.abandoned)
        return false;
    DWORD pending = sink.bufferUsed;
    sink.bufferUsed = 0;
    return pending == 0 || WritePiece(sink, sink.buffer, pending);
}

// At the first byte of the job trailer the empty node that NewPage added after the last page is
// dropped, so the list holds exactly the pages.
void DropEmptyLastPage(OutputSink &sink) {
    PageNode *last = sink.currentPage;
    if (last && last->older && IsEmpty(*last)) {
        sink.currentPage = last->older;
        sink.currentPage->newer = nullptr;
        FreeBlock(last);
    }
    sink.previousSection = SECTION_JOB_TRAILER;
}

bool CreateSpoolFile(OutputSink &sink) {
    WCHAR directory[MAX_PATH] = {};
    DWORD length = GetTempPathW(MAX_PATH, directory);
    if (length == 0 || length >= MAX_PATH)
        return false;
    if (!GetTempFileNameW(directory, u"spl", 0, sink.spoolName)) {
        sink.spoolName[0] = 0;
        return false;
    }
    HANDLE file = CreateFileW(sink.spoolName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    sink.spoolFile = file;
    return true;
}

// ---- Replay ------------------------------------------------------------------------------------

bool SendPiece(OutputSink &sink, const BYTE *bytes, DWORD count) {
    DWORD written = 0;
    if (!sink.write(sink.hPrinter, const_cast<BYTE *>(bytes), count, &written) ||
        written != count) {
        Abandon(sink);
        return false;
    }
    return true;
}

// Reads the range back in spool blocks and sends each block in pieces of the port's size, so
// the port receives exactly the pieces that sending the range piece by piece would give.
bool SendRange(OutputSink &sink, const SectionRange &range) {
    if (sink.abandoned)
        return false;
    if (range.length == 0)
        return true;
    if (range.offset < 0 || range.length > sink.total - range.offset)
        return false;
    LARGE_INTEGER position;
    position.QuadPart = range.offset;
    if (!SetFilePointerEx(sink.spoolFile, position, nullptr, FILE_BEGIN))
        return false;
    for (LONGLONG left = range.length; left > 0;) {
        DWORD block = static_cast<DWORD>(std::min<LONGLONG>(left, sink.spoolBufferSize)), read = 0;
        if (!ReadFile(sink.spoolFile, sink.spoolBuffer, block, &read, nullptr) || read != block)
            return false;
        for (DWORD at = 0; at < block;) {
            DWORD piece = std::min(block - at, sink.bufferSize);
            if (!SendPiece(sink, sink.spoolBuffer + at, piece))
                return false;
            at += piece;
        }
        left -= block;
    }
    return true;
}

bool SendPage(OutputSink &sink, const PageNode &page, WORD copies) {
    for (WORD copy = 0; copy < copies; ++copy)
        if (!SendRange(sink, page.pageHeader) || !SendRange(sink, page.pageBody) ||
            !SendRange(sink, page.pageTrailer))
            return false;
    return true;
}

// Page number `number` (from 1) of the recorded pages, or none.
PageNode *RecordedPage(const OutputSink &sink, DWORD number) {
    PageNode *node = number >= 1 && number <= sink.pageCount ? sink.firstPage : nullptr;
    for (DWORD at = 1; node && at < number; ++at)
        node = node->newer;
    return node;
}

bool ReplayNothing(OutputSink &) {
    return true;
}

// Every counted page, from `first` on along `next`, each with its page copies.
bool ReplayWalk(OutputSink &sink, PageNode *first, PageNode *PageNode::*next) {
    for (WORD copy = 0; copy < sink.jobCopies; ++copy) {
        if (!SendRange(sink, sink.header))
            return false;
        PageNode *page = first;
        for (DWORD sent = 0; sent < sink.pageCount && page; ++sent, page = page->*next)
            if (!SendPage(sink, *page, sink.pageCopies))
                return false;
        if (!SendRange(sink, sink.trailer))
            return false;
    }
    return true;
}

bool ReplayInOrder(OutputSink &sink) {
    return ReplayWalk(sink, sink.firstPage, &PageNode::newer);
}

// Starts from the last counted page rather than from the current node, so that a page that was
// begun but never ended (its band failed) is not sent in place of the first page.
bool ReplayReversed(OutputSink &sink) {
    return ReplayWalk(sink, RecordedPage(sink, sink.pageCount), &PageNode::older);
}

bool ReplayPagesFrom(OutputSink &sink, DWORD firstNumber) {
    for (WORD copy = 0; copy < sink.jobCopies; ++copy) {
        if (!SendRange(sink, sink.header))
            return false;
        // A document without a page of this parity ends after the job header.
        if (sink.pageCount < firstNumber)
            return true;
        PageNode *page = sink.firstPage;
        for (DWORD number = 1; number <= sink.pageCount && page; ++number, page = page->newer)
            if ((number - firstNumber) % 2 == 0 && !SendPage(sink, *page, 1))
                return false;
        if (!SendRange(sink, sink.trailer))
            return false;
    }
    return true;
}

bool ReplayOddPages(OutputSink &sink) {
    return ReplayPagesFrom(sink, 1);
}
bool ReplayEvenPages(OutputSink &sink) {
    return ReplayPagesFrom(sink, 2);
}

// The output modes, indexed by mode number; a null row is a mode the sink refuses.
constexpr bool (*kReplayByMode[])(OutputSink &) = {
    nullptr,          // 0
    ReplayNothing,    // OUTPUT_DIRECT: the bytes went out as they were produced
    ReplayInOrder,    // OUTPUT_SPOOLED
    ReplayReversed,   // OUTPUT_REVERSE
    nullptr,          // 4
    ReplayOddPages,   // OUTPUT_ODD_PAGES
    ReplayEvenPages,  // OUTPUT_EVEN_PAGES
};
static_assert(std::size(kReplayByMode) == OUTPUT_EVEN_PAGES + 1);

}  // namespace

bool OpenSink(OutputSink &sink, HANDLE hPrinter, DWORD mode, WORD jobCopies, WORD pageCopies,
              DWORD bufferSize, PRINTER_WRITE_FUNCTION write, DWORD jobId) {
    bool known = mode < std::size(kReplayByMode) && kReplayByMode[mode];
    if (!known || bufferSize == 0 || bufferSize > kLargestPiece || !write)
        return false;
    if (mode != OUTPUT_DIRECT && (jobCopies == 0 || pageCopies == 0))
        return false;
    sink.hPrinter = hPrinter;
    sink.mode = static_cast<BYTE>(mode);
    sink.bufferSize = bufferSize;
    sink.write = write;
    sink.jobId = jobId;
    sink.section = SECTION_JOB_HEADER;
    sink.buffer = static_cast<BYTE *>(GlobalAllocLocked(bufferSize));
    bool opened = sink.buffer != nullptr;
    if (opened && mode != OUTPUT_DIRECT) {
        sink.header.offset = -1;
        sink.jobCopies = jobCopies;
        sink.pageCopies = pageCopies;
        sink.firstPage = sink.currentPage =
            static_cast<PageNode *>(GlobalAllocLocked(sizeof(PageNode)));
        sink.spoolBufferSize = bufferSize * kPortPiecesPerSpoolBlock;
        sink.spoolBuffer = static_cast<BYTE *>(GlobalAllocLocked(sink.spoolBufferSize));
        opened = sink.firstPage && sink.spoolBuffer && CreateSpoolFile(sink);
    }
    if (!opened)
        ReleaseSink(sink);
    return opened;
}

bool SelectSection(OutputSink &sink, DWORD section) {
    if (section < SECTION_JOB_HEADER || section > SECTION_JOB_TRAILER)
        return false;
    if (!Flush(sink))
        return false;
    sink.previousSection = sink.section;
    sink.section = static_cast<SHORT>(section);
    return true;
}

LONG Emit(OutputSink &sink, const BYTE *bytes, DWORD n) {
    if (sink.abandoned || !sink.buffer || n > 0x7FFFFFFF)
        return kEmitWriteFailed;
    if (sink.mode != OUTPUT_DIRECT && sink.section == SECTION_JOB_TRAILER &&
        sink.previousSection != SECTION_JOB_TRAILER)
        DropEmptyLastPage(sink);
    // Spooled bytes go straight into the spool block; the buffer is the spooler's pieces.
    if (sink.mode != OUTPUT_DIRECT)
        return SpoolBytes(sink, bytes, n) ? static_cast<LONG>(n) : kEmitWriteFailed;
    for (DWORD done = 0; done < n;) {
        if (sink.bufferUsed == sink.bufferSize && !Flush(sink))
            return kEmitWriteFailed;
        DWORD piece = std::min(n - done, sink.bufferSize - sink.bufferUsed);
        if (sink.bufferUsed == 0 && piece == sink.bufferSize) {
            // Whole pieces go out from the caller's bytes without a copy into the buffer.
            if (!WritePiece(sink, bytes + done, piece))
                return kEmitWriteFailed;
        } else {
            std::memcpy(sink.buffer + sink.bufferUsed, bytes + done, piece);
            sink.bufferUsed += piece;
        }
        done += piece;
    }
    return static_cast<LONG>(n);
}

bool NewPage(OutputSink &sink) {
    if (!Flush(sink))
        return false;
    if (sink.mode == OUTPUT_DIRECT)
        return true;
    auto *node = static_cast<PageNode *>(GlobalAllocLocked(sizeof(PageNode)));
    if (!node) {
        // Without a node the next page would be recorded into this one: the job cannot go on.
        Abandon(sink);
        return false;
    }
    node->older = sink.currentPage;
    sink.currentPage->newer = node;
    sink.currentPage = node;
    sink.pageCount += 1;
    sink.previousSection = sink.section;
    return true;
}

bool Replay(OutputSink &sink) {
    if (!sink.buffer || !Flush(sink))
        return false;
    if (sink.mode != OUTPUT_DIRECT && !WriteSpoolBlock(sink))
        return false;
    return kReplayByMode[sink.mode](sink);
}

void ReleaseSink(OutputSink &sink) {
    for (PageNode *node = sink.firstPage; node;) {
        PageNode *newer = node->newer;
        FreeBlock(node);
        node = newer;
    }
    sink.firstPage = sink.currentPage = nullptr;
    CloseAndDeleteSpoolFile(sink);
    FreeBlock(sink.buffer);
    FreeBlock(sink.spoolBuffer);
    sink.bufferUsed = 0;
}

}  // namespace output
