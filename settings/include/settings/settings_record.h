// The operations on the settings record: its header, the defaults from the device description,
// the merge of what applications pass in, normalisation before rendering, conversion between
// record versions, and the text conversions of the ANSI code page.
//
// Records that come from applications are untrusted: every operation that reads or writes one
// is told how many bytes the caller supplied, and neither dmSize nor dmDriverExtra can make it
// reach beyond them.
#pragma once

#include "platform/types.h"
#include "settings/driver_devmode.h"
#include "settings/option_table.h"

// The part of a DEVMODEW that says what the record is (up to and including dmDriverExtra).
#define DEVMODE_HEADER_BYTES 72
// FindOptionValue's answer when no entry holds the value (its low 16 bits are 0xFFFF).
#define OPTION_VALUE_NOT_FOUND 0xFFFF

// What FindOptionValue compares.
enum OPTION_VALUE_SELECTOR : DWORD {
    MATCH_LOW_WORD = 1,     // the low 16 bits; the match is stored as 16 bits
    MATCH_WHOLE_VALUE = 2,  // all 32 bits (so does 0 and any other selector)
    MATCH_LOW_BYTE = 3,     // the low 8 bits; the match is stored as 8 bits
};

// Stamps the identity of the record format; a given device name is cut to 31 characters.
BOOL InitDevmodeHeader(DRIVER_DEVMODE *record, const WCHAR *deviceName);
// Fills the record (zero-filled first) from the option defaults of the table.
BOOL BuildDefaultSettings(const OPTION_TABLE *table, DRIVER_DEVMODE *record,
                          const WCHAR *deviceName, HANDLE printer);
// Merges the caller's record (`inSize` bytes supplied, or none) into `out`, which holds defaults.
[[nodiscard]] BOOL MergeSettings(const OPTION_TABLE *table, const DEVMODEW *in, DWORD inSize,
                                 DRIVER_DEVMODE *out);
// Takes the public fields that `in` sets and the table allows. A field that lies beyond the
// record's dmSize or beyond the supplied bytes counts as not set.
BOOL MergePublicFields(const OPTION_TABLE *table, const DEVMODEW *in, DWORD inSize,
                       DRIVER_DEVMODE *out);
// Stores a value of a description option (the entry value of a list, a number of a range) in
// every field of the record that takes that option's default. FALSE when no field does.
BOOL StoreOptionSetting(const OPTION_TABLE *table, DRIVER_DEVMODE *record, const CHAR *option,
                        LONG value);
// The value a record holds for a description option; FALSE when no field takes it.
BOOL ReadOptionSetting(const DRIVER_DEVMODE *record, const CHAR *option, LONG *value);

// Makes the record self-consistent before it is rendered from (paper, colour matching, page
// layout, rendering resolution, copies).
BOOL NormalizeSettings(const OPTION_TABLE *table, DRIVER_DEVMODE *record);

// Size of the paper `paperId` in 0.1 mm (entry 0 of the list when the paper is not listed).
// FALSE, and 0 x 0, when the list is missing or empty.
BOOL LookupPaperSize(const OPTION_TABLE *table, const CHAR *optionName, SHORT paperId,
                     LONG size[2]);
// The same search; the entry's label as wide text of at most 31 characters.
BOOL LookupPaperName(const OPTION_TABLE *table, const CHAR *optionName, SHORT paperId,
                     WCHAR name[32]);
// The entry id of the first entry whose value matches `wanted` by `selector`; on a match
// `wanted` is also stored to `out` (when given) in the selector's width. Otherwise
// OPTION_VALUE_NOT_FOUND.
[[nodiscard]] DWORD FindOptionValue(const OPTION_TABLE *table, const CHAR *optionName, LONG wanted,
                                    void *out, DWORD selector);
// TRUE, and `out` = wanted, when Minimum <= wanted <= Maximum of the range.
[[nodiscard]] BOOL CheckOptionRange(const OPTION_TABLE *table, const CHAR *optionName, SHORT wanted,
                                    SHORT *out);

// Both records have the same dmSpecVersion, dmDriverVersion, dmSize and dmDriverExtra.
[[nodiscard]] BOOL SameDevmodeFormat(const DEVMODEW *first, const DEVMODEW *second);
// The dmSpecVersion a record's size stands for; 0 for none.
[[nodiscard]] WORD DevmodeSpecVersion(const DEVMODEW *record);
// Copies public and private parts between records of different versions. Returns the bytes
// copied, or -1 when a record is missing, shorter than its header (supplied bytes or dmSize)
// or of no known version.
[[nodiscard]] LONG ConvertDevmode(const DEVMODEW *source, DWORD sourceSize, DEVMODEW *destination,
                                  DWORD destinationSize);
// Writes our record to the caller's output in the format of the caller's input record (or
// whole without one). FALSE, with nothing written, when the output cannot hold that format or
// the input's dmSize does not cover the header.
[[nodiscard]] BOOL CopyDevmodeOut(const DRIVER_DEVMODE *ours, const DEVMODEW *in, DWORD inSize,
                                  DEVMODEW *out, DWORD outSize);

// "R,G,B" in decimal to a COLORREF; 0 (black) for any other text.
[[nodiscard]] COLORREF ParseRgbTriple(const CHAR *text);
// Converts with the ANSI code page into `outSize` bytes, cut so that no character is split,
// always terminated. Returns the bytes written before the terminator.
INT WideToAnsi(CHAR *out, const WCHAR *text, INT outSize);
// Converts with the ANSI code page, at most outSize - 1 characters, always terminated.
// Returns the characters written before the terminator.
INT AnsiToWide(WCHAR *out, const CHAR *text, INT outSize);
