// The record stream: the one interface between the drawing side of the graphics driver and its
// output side. Every request of the drawing side (open the job, settings, page format, a band of
// pixels, end of page, close) is a small packed record; the sink decodes each one at once, in the
// calling thread, and runs the output-side operation. Either half can be rebuilt against the
// record layouts declared here, so every layout is checked at compile time.
#pragma once

#include <cstddef>

#include "platform/types.h"
#include "settings/driver_devmode.h"

extern "C" {

// ---- Record types ------------------------------------------------------------------------------
// Types 3, 4, 5 and 8 to 16 belong to stream operations this driver never writes; the sink refuses
// them. Types 0, 21, 22 and every type above 29 are accepted and ignored. A write longer than the
// largest record (SetText's) is never a record: without RawFollows before it, it is refused.
#define RECORD_OPEN_JOB 1
#define RECORD_SELECT_SECTION 2
#define RECORD_CLOSE_JOB 6
#define RECORD_RELEASE_STREAM 7
#define RECORD_SET_TEXT 17
#define RECORD_BAND_GEOMETRY 18
#define RECORD_START_PAGE 19
#define RECORD_END_PAGE 20
#define RECORD_SET_SETTINGS 23
#define RECORD_LOAD_MODULES 24
#define RECORD_PAGE_FORMAT 25
#define RECORD_RAW_FOLLOWS 26
#define RECORD_SET_PRINTABLE_SIZE 27
#define RECORD_FINISH_SHEET 28
#define RECORD_LAYOUT_CHANGED 29

// ---- Writer operations (the numbers the drawing side passes to WriteRecord) --------------------
#define STREAM_OPEN_JOB 1
#define STREAM_SELECT_SECTION 2
#define STREAM_CLOSE_JOB 6
#define STREAM_RELEASE_STREAM 7
#define STREAM_SET_TEXT 17
#define STREAM_WRITE_RAW 18
#define STREAM_BAND_GEOMETRY 19
#define STREAM_START_PAGE 20
#define STREAM_END_PAGE 21
#define STREAM_RESERVED 23  // exists and always answers 0
#define STREAM_SET_SETTINGS 25
#define STREAM_LOAD_MODULES 26
#define STREAM_PAGE_FORMAT 27
#define STREAM_RAW_FOLLOWS 28
#define STREAM_SET_PRINTABLE_SIZE 29
#define STREAM_FINISH_SHEET 30
#define STREAM_LAYOUT_CHANGED 31
#define STREAM_OPERATION_COUNT 32

// ---- Values carried by the records -------------------------------------------------------------
// Output modes of OpenJob: how the printer data reaches the spooler.
#define OUTPUT_DIRECT 1      // straight to the spooler as produced
#define OUTPUT_SPOOLED 2     // spooled, replayed in order
#define OUTPUT_REVERSE 3     // spooled, replayed last page first
#define OUTPUT_ODD_PAGES 5   // spooled, only pages 1, 3, 5 ...
#define OUTPUT_EVEN_PAGES 6  // spooled, only pages 2, 4, 6 ...

// Sections of the printer data, in the order they are produced.
#define SECTION_JOB_HEADER 1
#define SECTION_PAGE_HEADER 2
#define SECTION_PAGE_BODY 3
#define SECTION_PAGE_TRAILER 4
#define SECTION_JOB_TRAILER 5

// Kinds of SetText.
#define TEXT_PROCESSOR_PATH 5  // full path of the image processor module
#define TEXT_EDITOR_PATH 6     // full path of the image editor module
#define TEXT_DOCUMENT_NAME 7

// Band walks of PageFormat: bands are rows of the page, or columns that the editor turns.
#define BAND_ROWS 0x8888
#define BAND_COLUMNS 0x8889

// The size of the output buffer the drawing side asks for; the largest the sink accepts, because
// every write to the spooler and to the spool file moves at most this many bytes.
#define OUTPUT_BUFFER_BYTES 0x7FFF

#define TEXT_ROOM_BYTES 2048
#define DATA_DIRECTORY_ROOM 260

// ---- Record layouts ----------------------------------------------------------------------------
#pragma pack(push, 1)

typedef struct _RECORD_HEADER {
    BYTE type;
    BYTE lengthLow;  // the low 8 bits of the record's total length
    WORD zero;
} RECORD_HEADER;

typedef struct _OPEN_JOB_RECORD {
    RECORD_HEADER header;
    WORD mode;
    WORD jobCopies;
    WORD pageCopies;
    DWORD bufferSize;
} OPEN_JOB_RECORD;

typedef struct _SELECT_SECTION_RECORD {
    RECORD_HEADER header;
    WORD section;
} SELECT_SECTION_RECORD;

// CloseJob, ReleaseStream, EndPage, LoadModules, RawFollows, FinishSheet, LayoutChanged.
typedef struct _PLAIN_RECORD {
    RECORD_HEADER header;
} PLAIN_RECORD;

typedef struct _SET_TEXT_RECORD {
    RECORD_HEADER header;
    WCHAR text[TEXT_ROOM_BYTES / sizeof(WCHAR)];  // zero-terminated
    WORD byteLength;                              // including the zero
    DWORD kind;
} SET_TEXT_RECORD;

typedef struct _BAND_GEOMETRY_RECORD {
    RECORD_HEADER header;
    LONG bandX;
    LONG bandY;
    LONG bandWidth;  // of the band bitmap
    LONG bandLines;  // of the band bitmap
    LONG bandIndex;
    LONG pageWidth;
    LONG pageHeight;
    WORD bandContent;  // content classes: 1 black, 2 grey, 4 colour
    LONG cropC1;
    LONG cropC2;
} BAND_GEOMETRY_RECORD;

typedef struct _START_PAGE_RECORD {
    RECORD_HEADER header;
    WORD colourMode;  // 1 monochrome, 2 colour
    LONG pageSize[2];
    LONG docExtent[2];
    LONG outPrintable[2];
    LONG outPaper[2];
    LONG docRect[4];
    CHAR dataDirectory[DATA_DIRECTORY_ROOM];  // ANSI, zero-terminated
} START_PAGE_RECORD;

typedef struct _SET_SETTINGS_RECORD {
    RECORD_HEADER header;
    DRIVER_DEVMODE settings;
    DWORD settingsBytes;
} SET_SETTINGS_RECORD;

typedef struct _PAGE_FORMAT_RECORD {
    RECORD_HEADER header;
    WORD two;  // 2
    WORD one;  // 1
    WORD depth;
    WORD flip;
    WORD rotate180;
    DWORD bandDirection;
} PAGE_FORMAT_RECORD;

typedef struct _SET_PRINTABLE_SIZE_RECORD {
    RECORD_HEADER header;
    LONG width;   // 0.1 mm
    LONG height;  // 0.1 mm
} SET_PRINTABLE_SIZE_RECORD;

#pragma pack(pop)

static_assert(sizeof(RECORD_HEADER) == 4);
static_assert(sizeof(OPEN_JOB_RECORD) == 14 && offsetof(OPEN_JOB_RECORD, bufferSize) == 10);
static_assert(sizeof(SELECT_SECTION_RECORD) == 6 && sizeof(PLAIN_RECORD) == 4);
static_assert(sizeof(SET_TEXT_RECORD) == 2058 && offsetof(SET_TEXT_RECORD, byteLength) == 2052);
static_assert(offsetof(SET_TEXT_RECORD, kind) == 2054);
static_assert(sizeof(BAND_GEOMETRY_RECORD) == 42 &&
              offsetof(BAND_GEOMETRY_RECORD, bandContent) == 32);
static_assert(offsetof(BAND_GEOMETRY_RECORD, cropC1) == 34 &&
              offsetof(BAND_GEOMETRY_RECORD, cropC2) == 38);
static_assert(sizeof(START_PAGE_RECORD) == 314 && offsetof(START_PAGE_RECORD, pageSize) == 6);
static_assert(offsetof(START_PAGE_RECORD, outPaper) == 30 &&
              offsetof(START_PAGE_RECORD, docRect) == 38);
static_assert(offsetof(START_PAGE_RECORD, dataDirectory) == 54);
static_assert(sizeof(SET_SETTINGS_RECORD) == 800 &&
              offsetof(SET_SETTINGS_RECORD, settingsBytes) == 796);
static_assert(sizeof(PAGE_FORMAT_RECORD) == 18 &&
              offsetof(PAGE_FORMAT_RECORD, bandDirection) == 14);
static_assert(sizeof(SET_PRINTABLE_SIZE_RECORD) == 12);

// ---- Writer and sink ---------------------------------------------------------------------------
typedef struct _RecordSink RecordSink;

// What the drawing side keeps for a job (PDEV.recordStream); one block allocated by OpenJob.
typedef struct _RecordWriter {
    RecordSink *sink;
    HANDLE hPrinter;
    BYTE dataBuffer[32768];  // room for building the records that carry data
    BYTE reserved[3];
} RecordWriter;

// The function the output side writes the printer data with; WritePrinter in the driver.
typedef BOOL (*PRINTER_WRITE_FUNCTION)(HANDLE printer, LPVOID bytes, DWORD count, LPDWORD written);

// ---- Argument blocks of the writer operations: the writer first, then the record's values ------
typedef struct _OPEN_JOB_ARGS {
    RecordWriter *writer;  // out: the new writer, also when its record fails
    HANDLE hPrinter;
    WORD mode;
    WORD jobCopies;
    WORD pageCopies;
    DWORD bufferSize;
} OPEN_JOB_ARGS;

typedef struct _WRITER_ARGS {  // CloseJob, ReleaseStream, RawFollows, FinishSheet, LayoutChanged
    RecordWriter *writer;
} WRITER_ARGS;

typedef struct _SELECT_SECTION_ARGS {
    RecordWriter *writer;
    WORD section;
} SELECT_SECTION_ARGS;

typedef struct _SET_TEXT_ARGS {
    RecordWriter *writer;
    LPCWSTR text;     // zero-terminated; cut to the record's room
    WORD byteLength;  // including the zero
    DWORD kind;
} SET_TEXT_ARGS;

typedef struct _WRITE_RAW_ARGS {
    RecordWriter *writer;
    LPCVOID bits;
    DWORD length;
} WRITE_RAW_ARGS;

typedef struct _BAND_GEOMETRY_ARGS {
    RecordWriter *writer;
    LONG bandX;
    LONG bandY;
    LONG bandWidth;
    LONG bandLines;
    LONG bandIndex;
    LONG pageWidth;
    LONG pageHeight;
    WORD bandContent;
    LONG cropC1;
    LONG cropC2;
} BAND_GEOMETRY_ARGS;

typedef struct _START_PAGE_ARGS {
    RecordWriter *writer;
    WORD colourMode;
    LONG pageSize[2];
    LONG docExtent[2];
    LONG outPrintable[2];
    LONG outPaper[2];
    LONG docRect[4];
    LPCSTR dataDirectory;  // ANSI; cut to the record's room
} START_PAGE_ARGS;

typedef struct _RESULT_ARGS {  // EndPage, LoadModules
    RecordWriter *writer;
    BOOL result;  // out: the output side's result
} RESULT_ARGS;

typedef struct _SET_SETTINGS_ARGS {
    RecordWriter *writer;
    const DRIVER_DEVMODE *settings;
} SET_SETTINGS_ARGS;

typedef struct _PAGE_FORMAT_ARGS {
    RecordWriter *writer;
    WORD depth;
    WORD flip;
    WORD rotate180;
    DWORD bandDirection;
} PAGE_FORMAT_ARGS;

typedef struct _SET_PRINTABLE_SIZE_ARGS {
    RecordWriter *writer;
    LONG width;
    LONG height;
} SET_PRINTABLE_SIZE_ARGS;

}  // extern "C"

namespace output {

// Runs one writer operation: builds its record and hands it to the sink. Nonzero when the sink
// accepted it; 0 for an operation number outside the table, or without a writer or sink.
[[nodiscard]] BOOL WriteRecord(DWORD operation, void *arguments);

// Decodes and runs one record, or hands the bytes to the band processor when the record before
// was RawFollows. Nonzero on success, with *written = length; a malformed record is refused.
[[nodiscard]] BOOL StreamWrite(RecordSink *sink, const void *bytes, DWORD length, DWORD *written);

}  // namespace output
