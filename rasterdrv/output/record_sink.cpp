// The sink half of the record stream: every record is checked against its type's length, decoded
// at once and run on the output side; the write after RawFollows carries band pixels instead.
#include "record_sink.h"

#include <cstring>
#include <iterator>

#include "back_end.h"
#include "global_memory.h"
#include "platform/spool.h"

namespace output {

namespace {

// Records are copied out of the caller's bytes: they arrive at any alignment.
template <typename Record>
Record Decode(const BYTE *bytes) {
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

bool RunOpenJob(RecordSink &sink, const BYTE *bytes) {
    // A second OpenJob would lose the running job's state.
    if (sink.backend)
        return false;
    auto record = Decode<OPEN_JOB_RECORD>(bytes);
    auto *backEnd = static_cast<BackEnd *>(GlobalAllocLocked(sizeof(BackEnd)));
    if (!backEnd)
        return false;
    if (!OpenSink(backEnd->sink, sink.hPrinter, record.mode, record.jobCopies, record.pageCopies,
                  record.bufferSize, sink.write, sink.jobId) ||
        !InitialiseProcessor(*backEnd)) {
        ReleaseBackEnd(*backEnd);
        FreeBlock(backEnd);
        return false;
    }
    sink.backend = backEnd;
    return true;
}

bool RunSelectSection(RecordSink &sink, const BYTE *bytes) {
    return SelectSection(sink.backend->sink, Decode<SELECT_SECTION_RECORD>(bytes).section);
}

bool RunCloseJob(RecordSink &sink, const BYTE *) {
    return CloseJob(*sink.backend);
}

bool RunReleaseStream(RecordSink &sink, const BYTE *) {
    ReleaseBackEnd(*sink.backend);
    FreeBlock(sink.backend);
    return true;
}

bool RunSetText(RecordSink &sink, const BYTE *bytes) {
    return SetText(*sink.backend, Decode<SET_TEXT_RECORD>(bytes));
}

bool RunBandGeometry(RecordSink &sink, const BYTE *bytes) {
    return BandGeometry(*sink.backend, Decode<BAND_GEOMETRY_RECORD>(bytes));
}

bool RunStartPage(RecordSink &sink, const BYTE *bytes) {
    return StartPage(*sink.backend, Decode<START_PAGE_RECORD>(bytes));
}

bool RunEndPage(RecordSink &sink, const BYTE *) {
    return EndPage(*sink.backend);
}

bool RunSetSettings(RecordSink &sink, const BYTE *bytes) {
    auto record = Decode<SET_SETTINGS_RECORD>(bytes);
    if (record.settingsBytes != sizeof(DRIVER_DEVMODE))
        return false;
    SetSettings(*sink.backend, record.settings);
    return true;
}

bool RunLoadModules(RecordSink &sink, const BYTE *) {
    return LoadModules(*sink.backend);
}

bool RunPageFormat(RecordSink &sink, const BYTE *bytes) {
    return PageFormat(*sink.backend, Decode<PAGE_FORMAT_RECORD>(bytes));
}

bool RunRawFollows(RecordSink &sink, const BYTE *) {
    sink.rawNext = 1;
    return true;
}

bool RunSetPrintableSize(RecordSink &sink, const BYTE *bytes) {
    auto record = Decode<SET_PRINTABLE_SIZE_RECORD>(bytes);
    SetPrintableSize(*sink.backend, record.width, record.height);
    return true;
}

bool RunFinishSheet(RecordSink &sink, const BYTE *) {
    return FinishSheet(*sink.backend);
}
bool RunLayoutChanged(RecordSink &sink, const BYTE *) {
    return LayoutChanged(*sink.backend);
}

enum class RecordKind : BYTE {
    Ignored,  // accepted and ignored, whatever its length
    Refused,  // a stream operation this driver has no back end for
    Run,      // checked against its length and run
};

struct RecordRow {
    RecordKind kind;
    WORD length;
    bool (*run)(RecordSink &sink, const BYTE *bytes);
};

template <typename Record>
constexpr RecordRow Row(bool (*run)(RecordSink &, const BYTE *)) {
    return {RecordKind::Run, sizeof(Record), run};
}
constexpr RecordRow kIgnored = {RecordKind::Ignored, 0, nullptr};
constexpr RecordRow kRefused = {RecordKind::Refused, 0, nullptr};

// The record types by number; types above the last row are ignored.
constexpr RecordRow kRecords[] = {
    kIgnored,                                      // 0
    Row<OPEN_JOB_RECORD>(RunOpenJob),              // RECORD_OPEN_JOB
    Row<SELECT_SECTION_RECORD>(RunSelectSection),  // RECORD_SELECT_SECTION
    kRefused,
    kRefused,
    kRefused,                             // 3 to 5
    Row<PLAIN_RECORD>(RunCloseJob),       // RECORD_CLOSE_JOB
    Row<PLAIN_RECORD>(RunReleaseStream),  // RECORD_RELEASE_STREAM
    kRefused,
    kRefused,
    kRefused,
    kRefused,
    kRefused,  // 8 to 12
    kRefused,
    kRefused,
    kRefused,
    kRefused,                                    // 13 to 16
    Row<SET_TEXT_RECORD>(RunSetText),            // RECORD_SET_TEXT
    Row<BAND_GEOMETRY_RECORD>(RunBandGeometry),  // RECORD_BAND_GEOMETRY
    Row<START_PAGE_RECORD>(RunStartPage),        // RECORD_START_PAGE
    Row<PLAIN_RECORD>(RunEndPage),               // RECORD_END_PAGE
    kIgnored,
    kIgnored,                                             // 21, 22
    Row<SET_SETTINGS_RECORD>(RunSetSettings),             // RECORD_SET_SETTINGS
    Row<PLAIN_RECORD>(RunLoadModules),                    // RECORD_LOAD_MODULES
    Row<PAGE_FORMAT_RECORD>(RunPageFormat),               // RECORD_PAGE_FORMAT
    Row<PLAIN_RECORD>(RunRawFollows),                     // RECORD_RAW_FOLLOWS
    Row<SET_PRINTABLE_SIZE_RECORD>(RunSetPrintableSize),  // RECORD_SET_PRINTABLE_SIZE
    Row<PLAIN_RECORD>(RunFinishSheet),                    // RECORD_FINISH_SHEET
    Row<PLAIN_RECORD>(RunLayoutChanged),                  // RECORD_LAYOUT_CHANGED
};
static_assert(std::size(kRecords) == RECORD_LAYOUT_CHANGED + 1);

constexpr DWORD LargestRecord() {
    DWORD largest = 0;
    for (const RecordRow &row : kRecords)
        largest = row.length > largest ? row.length : largest;
    return largest;
}
// No record is longer than this; a longer write is band pixels that came without RawFollows, and
// the first byte of a band (0xFF when it is white) must not pass for an ignored record type.
constexpr DWORD kLargestRecord = LargestRecord();
static_assert(kLargestRecord == sizeof(SET_TEXT_RECORD));

bool DecodeAndRun(RecordSink &sink, const BYTE *bytes, DWORD length) {
    if (length < sizeof(RECORD_HEADER) || length > kLargestRecord)
        return false;
    auto header = Decode<RECORD_HEADER>(bytes);
    if (header.type >= std::size(kRecords))
        return true;
    const RecordRow &row = kRecords[header.type];
    if (row.kind != RecordKind::Run)
        return row.kind == RecordKind::Ignored;
    // The length byte and the write's length must both be the type's, so that a record is never
    // read past its end and band pixels without RawFollows are not taken for a record.
    if (length != row.length || header.lengthLow != (row.length & 0xFF))
        return false;
    if (header.type != RECORD_OPEN_JOB && !sink.backend)
        return false;
    return row.run(sink, bytes);
}

}  // namespace

RecordSink *CreateRecordSink(HANDLE hPrinter) {
    auto *sink = static_cast<RecordSink *>(GlobalAllocLocked(sizeof(RecordSink)));
    if (!sink)
        return nullptr;
    sink->magic = kRecordSinkMagic;
    sink->hPrinter = hPrinter;
    sink->jobId = 0;
    sink->write = WritePrinter;
    sink->rawNext = 0;
    return sink;
}

void ReleaseRecordSink(RecordSink *sink) {
    if (!sink || sink->magic != kRecordSinkMagic)
        return;
    if (sink->backend) {
        ReleaseBackEnd(*sink->backend);
        FreeBlock(sink->backend);
    }
    sink->magic = 0;
    FreeBlock(sink);
}

BOOL StreamWrite(RecordSink *sink, const void *bytes, DWORD length, DWORD *written) {
    if (written)
        *written = 0;
    if (!sink)
        return FALSE;
    // RawFollows switches exactly the next write to pixels, whatever that write carries: a write
    // refused for its arguments uses the switch up as well, so the record after it is decoded.
    const bool raw = sink->rawNext != 0;
    sink->rawNext = 0;
    if (!bytes)
        return FALSE;
    bool accepted;
    if (raw) {
        // The pixels go to the band processor whatever their first byte is.
        accepted =
            sink->backend && ProcessBand(*sink->backend, static_cast<const BYTE *>(bytes), length);
    } else {
        accepted = DecodeAndRun(*sink, static_cast<const BYTE *>(bytes), length);
    }
    if (accepted && written)
        *written = length;
    return accepted;
}

}  // namespace output
