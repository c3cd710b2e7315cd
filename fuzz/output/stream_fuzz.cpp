// Fuzz target of the record stream's sink: any sequence of records, as the drawing side hands
// them to the output side through StreamWrite. The input is a list of pieces; a piece starting
// with a byte below 0x80 is a record of the type that byte picks, its header made right and its
// fields read from the input (so the fuzzer reaches what the fields mean); one starting with
// 0x80 or more is a length of two bytes and that many bytes handed over as they stand (so the
// checks of the header and of raw band pixels are reached too). The bytes that reach the printer
// are taken by a function of the target; spooled jobs use spool files in a platform root of
// their own. Whatever the records, nothing is read or written outside its block.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "fuzz_root.h"
#include "output/record_stream.h"
#include "record_sink.h"

namespace {

struct RecordType {
    BYTE type;
    DWORD length;
};
constexpr RecordType kRecordTypes[] = {
    {RECORD_OPEN_JOB, sizeof(OPEN_JOB_RECORD)},
    {RECORD_SELECT_SECTION, sizeof(SELECT_SECTION_RECORD)},
    {RECORD_CLOSE_JOB, sizeof(PLAIN_RECORD)},
    {RECORD_RELEASE_STREAM, sizeof(PLAIN_RECORD)},
    {RECORD_SET_TEXT, sizeof(SET_TEXT_RECORD)},
    {RECORD_BAND_GEOMETRY, sizeof(BAND_GEOMETRY_RECORD)},
    {RECORD_START_PAGE, sizeof(START_PAGE_RECORD)},
    {RECORD_END_PAGE, sizeof(PLAIN_RECORD)},
    {RECORD_SET_SETTINGS, sizeof(SET_SETTINGS_RECORD)},
    {RECORD_LOAD_MODULES, sizeof(PLAIN_RECORD)},
    {RECORD_PAGE_FORMAT, sizeof(PAGE_FORMAT_RECORD)},
    {RECORD_RAW_FOLLOWS, sizeof(PLAIN_RECORD)},
    {RECORD_SET_PRINTABLE_SIZE, sizeof(SET_PRINTABLE_SIZE_RECORD)},
    {RECORD_FINISH_SHEET, sizeof(PLAIN_RECORD)},
    {RECORD_LAYOUT_CHANGED, sizeof(PLAIN_RECORD)},
};
constexpr size_t kRawLimit = 1 << 16;
constexpr int kPieceLimit = 64;

// The printer: takes every byte, as a port that keeps up would.
BOOL TakeBytes(HANDLE, LPVOID, DWORD count, LPDWORD written) {
    if (written)
        *written = count;
    return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool prepared = [] {
        std::error_code ignored;
        std::filesystem::create_directories(FuzzRoot() + "/TEMP", ignored);
        return true;
    }();
    (void)prepared;
    RecordSink *sink = output::CreateRecordSink(nullptr);
    if (!sink)
        return 0;
    sink->write = TakeBytes;
    size_t at = 0;
    for (int piece = 0; piece < kPieceLimit && at < size; ++piece) {
        const uint8_t chooser = data[at++];
        std::vector<uint8_t> bytes;
        if (chooser & 0x80) {
            size_t length = 0;
            if (at + 2 <= size)
                length = (data[at] | data[at + 1] << 8) % kRawLimit;
            at += 2;
            length = at < size ? std::min(length, size - at) : 0;
            bytes.assign(data + std::min(at, size), data + std::min(at, size) + length);
            at += length;
        } else {
            const RecordType &row = kRecordTypes[chooser % std::size(kRecordTypes)];
            bytes.assign(row.length, 0);
            bytes[0] = row.type;
            bytes[1] = static_cast<uint8_t>(row.length & 0xFF);
            const size_t fields =
                std::min<size_t>(row.length - sizeof(RECORD_HEADER), at < size ? size - at : 0);
            std::memcpy(bytes.data() + sizeof(RECORD_HEADER), data + at, fields);
            at += fields;
        }
        DWORD written = 0;
        (void)output::StreamWrite(sink, bytes.data(), static_cast<DWORD>(bytes.size()), &written);
    }
    output::ReleaseRecordSink(sink);
    return 0;
}
