// OPTION_TABLE: the compiled device description. One contiguous block whose references are
// 16-bit offsets from its own start, so the same bytes live in memory and in the "BDF" cache
// file beside the description. All reading goes through QueryOption and FindOption.
#pragma once

#include <cstddef>

#include "platform/types.h"

// Option kinds, also the kind tokens of the description text.
#define DDF_STRUCT_ITEM 100  // a choice list: label and 32-bit value per entry
#define DDF_STRUCT_RNGE 101  // a range: entries are the bounds Maximum, Minimum, Level, Default
#define DDF_STRUCT_PPER 102  // a paper list: label, paper identifier, size and printable area

#define OPTION_TABLE_VERSION 0x00010100  // a description with FileVersion "1.01"
#define OPTION_FIXED_SLOTS 15
#define OPTION_NAMED_SLOTS_MAX 127
#define OPTION_NAME_MAX 15   // characters of an option name
#define OPTION_LABEL_MAX 63  // characters of an entry label
#define OPTION_PRINTER_ID_MAX 35
#define OPTION_IMAGE_MAX 0xFFFF  // every offset and the total size are 16 bits

#pragma pack(push, 1)

typedef struct _OPTION_TABLE {
    DWORD Version;                        // OPTION_TABLE_VERSION or 0
    CHAR PrinterId[36];                   // ANSI, NUL-terminated
    WORD NamedCount;                      // named-option slots n
    WORD HeaderSize;                      // 76 + 2n (78 when n is 0)
    WORD TotalSize;                       // bytes of the whole image
    WORD FixedSlots[OPTION_FIXED_SLOTS];  // "Paper", "Scale", "Copies", ... "PrnMemory"
    WORD NamedSlots[1];                   // n slots in order of first appearance (at least one)
} OPTION_TABLE, *POPTION_TABLE;

typedef struct _OPTION_HEADER {
    DWORD Kind;         // DDF_STRUCT_ITEM, _RNGE or _PPER
    CHAR Name[16];      // the keyword, ANSI, NUL-terminated
    WORD FirstEntry;    // offset of entry 0
    WORD DefaultEntry;  // entry id of the default
    WORD MaximumEntry;  // ranges only: entry id of each bound
    WORD MinimumEntry;
    WORD LevelEntry;
} OPTION_HEADER, *POPTION_HEADER;

typedef struct _OPTION_ENTRY {
    WORD BackLink;   // in entry 0: offset of the last entry (a ring)
    WORD NextLink;   // offset of the next entry; the last points back to entry 0
    WORD EntryId;    // 0, 1, 2 ... in file order
    CHAR Label[64];  // ANSI, NUL-terminated; empty for range bounds
    LONG Value;      // papers: a 16-bit identifier here, their size from offset 72 on
} OPTION_ENTRY, *POPTION_ENTRY;

#pragma pack(pop)

// What a cache file carries after the image to prove that it belongs to its description: the
// description's size and last-write time when the image was compiled from it, and a CRC-32
// over the image and these fields. A cache without it (as older versions wrote) is compiled
// anew next to its description.
#pragma pack(push, 1)
typedef struct _OPTION_CACHE_SEAL {
    CHAR Signature[4];  // OPTION_CACHE_SIGNATURE
    ULONGLONG TextSize;
    FILETIME TextTime;
    DWORD Checksum;
} OPTION_CACHE_SEAL;
#pragma pack(pop)
static_assert(sizeof(OPTION_CACHE_SEAL) == 24 && offsetof(OPTION_CACHE_SEAL, Checksum) == 20);

#define OPTION_CACHE_SIGNATURE "BDF1"

// The description a cache is checked against.
typedef struct _OPTION_TEXT_IDENTITY {
    ULONGLONG Size;
    FILETIME LastWrite;
} OPTION_TEXT_IDENTITY;

// Sizes of the pieces inside the image; option headers and entries are packed end to end.
#define OPTION_TABLE_FIXED_HEADER 76
#define OPTION_LIST_HEADER_SIZE 24
#define OPTION_RANGE_HEADER_SIZE 30
#define OPTION_ENTRY_SIZE 74
#define OPTION_PAPER_ENTRY_SIZE 96
// A paper entry keeps a 16-bit identifier at offset 70 and its numbers from offset 72 on.
#define PAPER_ENTRY_IDENTIFIER 70
#define PAPER_ENTRY_SIZE 72  // width, height
#define PAPER_ENTRY_AREA 80  // left, top, right, bottom

static_assert(offsetof(OPTION_TABLE, Version) == 0 && offsetof(OPTION_TABLE, PrinterId) == 4);
static_assert(offsetof(OPTION_TABLE, NamedCount) == 40 && offsetof(OPTION_TABLE, HeaderSize) == 42);
static_assert(offsetof(OPTION_TABLE, TotalSize) == 44 && offsetof(OPTION_TABLE, FixedSlots) == 46);
static_assert(offsetof(OPTION_TABLE, NamedSlots) == OPTION_TABLE_FIXED_HEADER);
static_assert(offsetof(OPTION_HEADER, Kind) == 0 && offsetof(OPTION_HEADER, Name) == 4);
static_assert(offsetof(OPTION_HEADER, FirstEntry) == 20 &&
              offsetof(OPTION_HEADER, DefaultEntry) == 22);
static_assert(offsetof(OPTION_HEADER, MaximumEntry) == 24 &&
              offsetof(OPTION_HEADER, MinimumEntry) == 26);
static_assert(offsetof(OPTION_HEADER, LevelEntry) == 28 &&
              sizeof(OPTION_HEADER) == OPTION_RANGE_HEADER_SIZE);
static_assert(offsetof(OPTION_ENTRY, BackLink) == 0 && offsetof(OPTION_ENTRY, NextLink) == 2);
static_assert(offsetof(OPTION_ENTRY, EntryId) == 4 && offsetof(OPTION_ENTRY, Label) == 6);
static_assert(offsetof(OPTION_ENTRY, Value) == PAPER_ENTRY_IDENTIFIER);
static_assert(sizeof(OPTION_ENTRY) == OPTION_ENTRY_SIZE);
static_assert(PAPER_ENTRY_SIZE + 8 == PAPER_ENTRY_AREA &&
              PAPER_ENTRY_AREA + 16 == OPTION_PAPER_ENTRY_SIZE);

// QueryOption requests.
enum : WORD {
    OQ_COUNT = 1,
    OQ_LABELS = 2,
    OQ_LABEL = 3,
    OQ_DEFAULT_LABEL = 4,
    OQ_VALUES = 5,
    OQ_VALUE = 6,
    OQ_DEFAULT_VALUE = 7,
    OQ_MINIMUM = 8,
    OQ_MAXIMUM = 9,
    OQ_LEVEL = 10,
    OQ_MINIMUM_LABEL = 11,
    OQ_MAXIMUM_LABEL = 12,
    OQ_LEVEL_LABEL = 13,
    OQ_SIZES = 14,
    OQ_SIZE = 15,
    OQ_DEFAULT_SIZE = 16,
    OQ_AREAS = 17,
    OQ_AREA = 18,
    OQ_DEFAULT_AREA = 19,
};

// Where LoadOptionTable took the table from.
enum OPTION_TABLE_SOURCE : DWORD {
    OPTION_SOURCE_NONE = 0,
    OPTION_SOURCE_CACHE = 1,              // the cache was newer and sound
    OPTION_SOURCE_COMPILED = 2,           // compiled; the cache was written and read back
    OPTION_SOURCE_COMPILED_UNCACHED = 3,  // compiled; no cache could be written
};

// Why a line of the description was not taken into the table. Each of these drops the line
// whole (nothing of it is read) and the load goes on: the rest of the description still
// describes the printer correctly, and a printer with one option less still prints. A text
// line over 160 characters is cut there and the rest read as a further line; the faults of
// every piece are reported with the number of the text line. A quoted text over 63 characters
// is no fault: it is cut to 63.
enum DESCRIPTION_LINE_FAULT : DWORD {
    LINE_TOO_LONG = 1,      // cut at 160 characters before its semicolon: never read short
    LINE_NO_KEYWORD,        // no colon, or an empty keyword
    LINE_KEYWORD_TOO_LONG,  // keyword over 15 characters
    LINE_LABEL_TOO_LONG,    // no longer given: a longer quoted text is cut to 63 characters
    LINE_BAD_QUOTE,         // a quoted field without its closing quote
    LINE_BAD_KIND,          // unknown kind token
    LINE_BAD_BOUND,         // unknown bound keyword of a range
    LINE_BAD_NUMBERS,       // a pair or quadruple that is malformed or over 32 bits
    LINE_TOO_MANY_OPTIONS,  // a 128th distinct named option
    LINE_DEFAULT_UNKNOWN,   // a "Default" line naming no option met so far
};

// Why a load failed as a whole: the cases where any table would say something else than the
// file (a format version the compiler does not know, an image that cannot be addressed).
enum DESCRIPTION_LOAD_FAULT : DWORD {
    LOAD_OK = 0,
    LOAD_NO_FILES,     // neither the description nor its cache can be opened
    LOAD_UNREADABLE,   // the description cannot be read or mapped, or is empty
    LOAD_BAD_VERSION,  // "FileVersion" is not "1.01"
    LOAD_TOO_LARGE,    // the image would reach 64 KiB
    LOAD_NO_MEMORY,
    LOAD_BAD_CACHE,  // only a cache exists and it is not a sound image
};

// Receives each rejected line (1-based line number, the reason, the line's text and length).
typedef void (*DESCRIPTION_LINE_REPORT)(void *context, DWORD lineNumber,
                                        DESCRIPTION_LINE_FAULT fault, const CHAR *line,
                                        DWORD length);

typedef struct _OPTION_LOAD_RESULT {
    OPTION_TABLE_SOURCE Source;
    DESCRIPTION_LOAD_FAULT Fault;
    BOOL CacheRejected;  // a cache existed, was newer, but failed validation
} OPTION_LOAD_RESULT;

// Loads the description at `path` (ANSI) from its cache when the cache is newer and sound,
// else compiles the text and writes a fresh cache. The caller owns the result and releases it
// with FreeOptionTable. None when neither file gives a table.
[[nodiscard]] OPTION_TABLE *LoadOptionTable(const CHAR *path);
// The same, for tools: reports rejected lines and says where the table came from.
[[nodiscard]] OPTION_TABLE *LoadOptionTableReport(const CHAR *path, DESCRIPTION_LINE_REPORT report,
                                                  void *context, OPTION_LOAD_RESULT *result);
// Releases the table and clears the caller's reference.
void FreeOptionTable(OPTION_TABLE **table);

// Compiles description text held in memory; none on failure (the reason in *fault).
[[nodiscard]] OPTION_TABLE *CompileOptionText(const CHAR *text, DWORD length,
                                              DESCRIPTION_LINE_REPORT report, void *context,
                                              DESCRIPTION_LOAD_FAULT *fault);
// TRUE when `size` bytes at `image` are a sound table: the header agrees with the size, every
// offset lies inside, names and labels are terminated and every entry ring closes.
[[nodiscard]] BOOL ValidateOptionTable(const void *image, DWORD size);
// The table held by the bytes of a cache file: a sound image followed by its seal, or (for a
// cache with no description beside it, `text` none) a sound image without one. A seal that
// does not match the image or `text` gives none, so a cache is never read for a description it
// was not made from. The caller owns the result.
[[nodiscard]] OPTION_TABLE *ReadOptionCache(const void *bytes, DWORD size,
                                            const OPTION_TEXT_IDENTITY *text);
// The cache path of a description path (ANSI): the extension of the file name replaced by
// "BDF", or ".BDF" appended. FALSE when it does not fit `size` bytes or would name the
// description itself.
[[nodiscard]] BOOL OptionCachePath(const CHAR *path, CHAR *cachePath, DWORD size);

// The option called `name` (fixed slots first, then named ones), or none.
[[nodiscard]] const OPTION_HEADER *FindOption(const OPTION_TABLE *table, const CHAR *name);

// The option at `index` in the table's order (filled fixed slots first, then named ones), so a
// caller can list every option; none past the last.
[[nodiscard]] const OPTION_HEADER *OptionAt(const OPTION_TABLE *table, DWORD index);

// Answers one request about option `name`. `buffer` holds `bufferSize` bytes; requests that
// write never write beyond it (lists stop at the last whole item that fits, labels are cut and
// terminated). Returns 0 for a missing table, name or option, a request that does not fit the
// option's kind, and codes outside 1 to 19.
[[nodiscard]] DWORD QueryOption(const OPTION_TABLE *table, const CHAR *name, WORD request,
                                void *buffer, DWORD bufferSize, WORD index, WORD width);
