// The writer half of the record stream: each operation of the drawing side becomes one packed
// record handed to the sink, which runs it at once.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "global_memory.h"
#include "output/record_stream.h"
#include "platform/text.h"
#include "record_sink.h"

namespace output {

namespace {

template <typename Record>
void StampHeader(Record &record, BYTE type) {
    record.header.type = type;
    record.header.lengthLow = static_cast<BYTE>(sizeof(Record) & 0xFF);
    record.header.zero = 0;
}

RecordSink *SinkOf(const void *arguments) {
    RecordWriter *writer = *static_cast<RecordWriter *const *>(arguments);
    return writer ? writer->sink : nullptr;
}

// Hands a finished record to the sink: accepted when the sink took every byte of it.
BOOL Send(RecordSink *sink, const void *record, DWORD length) {
    DWORD written = 0;
    return sink && StreamWrite(sink, record, length, &written) && written == length;
}

template <typename Record>
BOOL SendRecord(const void *arguments, const Record &record) {
    return Send(SinkOf(arguments), &record, sizeof(Record));
}

// Records without fields of their own.
template <BYTE type>
BOOL WritePlain(void *arguments) {
    PLAIN_RECORD record;
    StampHeader(record, type);
    return SendRecord(arguments, record);
}

template <BYTE type>
BOOL WritePlainWithResult(void *arguments) {
    auto &args = *static_cast<RESULT_ARGS *>(arguments);
    args.result = WritePlain<type>(arguments);
    return args.result;
}

BOOL WriteOpenJob(void *arguments) {
    auto &args = *static_cast<OPEN_JOB_ARGS *>(arguments);
    args.writer = static_cast<RecordWriter *>(GlobalAllocLocked(sizeof(RecordWriter)));
    if (!args.writer)
        return FALSE;
    args.writer->hPrinter = args.hPrinter;
    args.writer->sink = CreateRecordSink(args.hPrinter);
    OPEN_JOB_RECORD record;
    StampHeader(record, RECORD_OPEN_JOB);
    record.mode = args.mode;
    record.jobCopies = args.jobCopies;
    record.pageCopies = args.pageCopies;
    record.bufferSize = args.bufferSize;
    return SendRecord(arguments, record);
}

BOOL WriteSelectSection(void *arguments) {
    auto &args = *static_cast<SELECT_SECTION_ARGS *>(arguments);
    SELECT_SECTION_RECORD record;
    StampHeader(record, RECORD_SELECT_SECTION);
    record.section = args.section;
    return SendRecord(arguments, record);
}

// The caller forgets its writer after this operation whatever the sink answered, so the sink and
// the writer are released in any case; a sink whose magic is wrong is not touched.
BOOL WriteReleaseStream(void *arguments) {
    auto &args = *static_cast<WRITER_ARGS *>(arguments);
    if (!args.writer)
        return FALSE;
    BOOL accepted = WritePlain<RECORD_RELEASE_STREAM>(arguments);
    ReleaseRecordSink(args.writer->sink);
    FreeBlock(args.writer);
    return accepted;
}

BOOL WriteSetText(void *arguments) {
    auto &args = *static_cast<SET_TEXT_ARGS *>(arguments);
    if (!args.writer || !args.writer->sink)
        return FALSE;
    // Built in the writer's data buffer: the record is larger than a stack frame should carry.
    static_assert(sizeof(SET_TEXT_RECORD) <= sizeof(RecordWriter::dataBuffer));
    auto *record = reinterpret_cast<SET_TEXT_RECORD *>(args.writer->dataBuffer);
    std::memset(record, 0, sizeof *record);
    StampHeader(*record, RECORD_SET_TEXT);
    // A text longer than the room is cut so that it fits with its terminating zero.
    constexpr size_t kRoom = std::extent_v<decltype(SET_TEXT_RECORD::text)> - 1;
    size_t length = args.text ? platform::WideLength(args.text, kRoom) : 0;
    std::copy(args.text, args.text + length, record->text);
    record->byteLength = static_cast<WORD>((length + 1) * sizeof(WCHAR));
    record->kind = args.kind;
    return Send(args.writer->sink, record, sizeof *record);
}

// Band pixels are only sent as the write that an accepted RawFollows announced: anywhere else the
// sink would decode them as a record. The write goes to the sink even with no bits, so that it
// uses up the announcement and the next record is decoded again.
BOOL WriteRaw(void *arguments) {
    auto &args = *static_cast<WRITE_RAW_ARGS *>(arguments);
    RecordSink *sink = SinkOf(arguments);
    if (!sink || !sink->rawNext)
        return FALSE;
    return Send(sink, args.bits, args.length);
}

BOOL WriteBandGeometry(void *arguments) {
    auto &args = *static_cast<BAND_GEOMETRY_ARGS *>(arguments);
    BAND_GEOMETRY_RECORD record;
    StampHeader(record, RECORD_BAND_GEOMETRY);
    record.bandX = args.bandX;
    record.bandY = args.bandY;
    record.bandWidth = args.bandWidth;
    record.bandLines = args.bandLines;
    record.bandIndex = args.bandIndex;
    record.pageWidth = args.pageWidth;
    record.pageHeight = args.pageHeight;
    record.bandContent = args.bandContent;
    record.cropC1 = args.cropC1;
    record.cropC2 = args.cropC2;
    return SendRecord(arguments, record);
}

BOOL WriteStartPage(void *arguments) {
    auto &args = *static_cast<START_PAGE_ARGS *>(arguments);
    START_PAGE_RECORD record = {};
    StampHeader(record, RECORD_START_PAGE);
    record.colourMode = args.colourMode;
    std::copy_n(args.pageSize, 2, record.pageSize);
    std::copy_n(args.docExtent, 2, record.docExtent);
    std::copy_n(args.outPrintable, 2, record.outPrintable);
    std::copy_n(args.outPaper, 2, record.outPaper);
    std::copy_n(args.docRect, 4, record.docRect);
    if (args.dataDirectory)
        std::strncpy(record.dataDirectory, args.dataDirectory, sizeof record.dataDirectory - 1);
    return SendRecord(arguments, record);
}

BOOL WriteReserved(void *) {
    return FALSE;
}

BOOL WriteSetSettings(void *arguments) {
    auto &args = *static_cast<SET_SETTINGS_ARGS *>(arguments);
    if (!args.writer || !args.writer->sink || !args.settings)
        return FALSE;
    static_assert(sizeof(SET_SETTINGS_RECORD) <= sizeof(RecordWriter::dataBuffer));
    auto *record = reinterpret_cast<SET_SETTINGS_RECORD *>(args.writer->dataBuffer);
    StampHeader(*record, RECORD_SET_SETTINGS);
    std::memcpy(&record->settings, args.settings, sizeof(DRIVER_DEVMODE));
    record->settingsBytes = sizeof(DRIVER_DEVMODE);
    return Send(args.writer->sink, record, sizeof *record);
}

BOOL WritePageFormat(void *arguments) {
    auto &args = *static_cast<PAGE_FORMAT_ARGS *>(arguments);
    PAGE_FORMAT_RECORD record;
    StampHeader(record, RECORD_PAGE_FORMAT);
    record.two = 2;
    record.one = 1;
    record.depth = args.depth;
    record.flip = args.flip;
    record.rotate180 = args.rotate180;
    record.bandDirection = args.bandDirection;
    return SendRecord(arguments, record);
}

BOOL WriteSetPrintableSize(void *arguments) {
    auto &args = *static_cast<SET_PRINTABLE_SIZE_ARGS *>(arguments);
    SET_PRINTABLE_SIZE_RECORD record;
    StampHeader(record, RECORD_SET_PRINTABLE_SIZE);
    record.width = args.width;
    record.height = args.height;
    return SendRecord(arguments, record);
}

// The writer operations by number; a null row is an operation the stream does not have.
constexpr BOOL (*kOperations[])(void *) = {
    nullptr,             // 0
    WriteOpenJob,        // STREAM_OPEN_JOB
    WriteSelectSection,  // STREAM_SELECT_SECTION
    nullptr,
    nullptr,
    nullptr,                       // 3 to 5
    WritePlain<RECORD_CLOSE_JOB>,  // STREAM_CLOSE_JOB
    WriteReleaseStream,            // STREAM_RELEASE_STREAM
    nullptr,
    nullptr,
    nullptr,  // 8 to 10
    nullptr,
    nullptr,
    nullptr,  // 11 to 13
    nullptr,
    nullptr,
    nullptr,                                    // 14 to 16
    WriteSetText,                               // STREAM_SET_TEXT
    WriteRaw,                                   // STREAM_WRITE_RAW
    WriteBandGeometry,                          // STREAM_BAND_GEOMETRY
    WriteStartPage,                             // STREAM_START_PAGE
    WritePlainWithResult<RECORD_END_PAGE>,      // STREAM_END_PAGE
    nullptr,                                    // 22
    WriteReserved,                              // STREAM_RESERVED
    nullptr,                                    // 24
    WriteSetSettings,                           // STREAM_SET_SETTINGS
    WritePlainWithResult<RECORD_LOAD_MODULES>,  // STREAM_LOAD_MODULES
    WritePageFormat,                            // STREAM_PAGE_FORMAT
    WritePlain<RECORD_RAW_FOLLOWS>,             // STREAM_RAW_FOLLOWS
    WriteSetPrintableSize,                      // STREAM_SET_PRINTABLE_SIZE
    WritePlain<RECORD_FINISH_SHEET>,            // STREAM_FINISH_SHEET
    WritePlain<RECORD_LAYOUT_CHANGED>,          // STREAM_LAYOUT_CHANGED
};
static_assert(std::size(kOperations) == STREAM_OPERATION_COUNT);

}  // namespace

BOOL WriteRecord(DWORD operation, void *arguments) {
    if (operation >= std::size(kOperations) || !kOperations[operation] || !arguments)
        return FALSE;
    return kOperations[operation](arguments);
}

}  // namespace output
