// The status block: the named shared memory through which the print path's port component
// tells the status monitor how a job goes, and the monitor asks for the job to be aborted. Both
// sides include this one declaration; the block is little-endian and packed, and is read and
// written only while holding its named mutex.
#pragma once

#include <cstddef>

#include "platform/types.h"

#pragma pack(push, 1)

typedef struct _STATUS_BLOCK {
    DWORD JobId;          // 0: no job
    DWORD Progress;       // units of the current pass sent so far
    DWORD ProgressTotal;  // units in the current pass; 0: nothing to show
    DWORD Pass;           // STATUS_PASS_*; other values: no pass
    DWORD Page;           // from 1; 0: none
    DWORD StatusKind;     // STATUS_KIND_READ_FAILED*: reading the printer status failed
    BYTE Control;         // STATUS_CONTROL_*
    BYTE Unused[3];
    WORD ErrorCode;          // printer error; its high byte selects the message
    BYTE Flags;              // STATUS_FLAG_*
    CHAR DocumentName[261];  // ANSI, zero-terminated
} STATUS_BLOCK;

#pragma pack(pop)

static_assert(sizeof(STATUS_BLOCK) == 292);
static_assert(offsetof(STATUS_BLOCK, StatusKind) == 20 && offsetof(STATUS_BLOCK, Control) == 24);
static_assert(offsetof(STATUS_BLOCK, ErrorCode) == 28 && offsetof(STATUS_BLOCK, Flags) == 30);
static_assert(offsetof(STATUS_BLOCK, DocumentName) == 31);

#define STATUS_PASS_RED 1
#define STATUS_PASS_GREEN 2
#define STATUS_PASS_BLUE 3
#define STATUS_PASS_RED_ALSO 255  // shown as the red pass

#define STATUS_KIND_READ_FAILED 100
#define STATUS_KIND_READ_FAILED_ALSO 101

#define STATUS_CONTROL_MAY_ABORT 0x01  // the job may be aborted now

#define STATUS_FLAG_ERROR_PENDING 0x01    // set by the writer, cleared once the monitor reported
#define STATUS_FLAG_ABORT_REQUESTED 0x08  // set by the monitor

// The block's mutex is this prefix followed by the block's mapping name.
#define STATUS_MUTEX_PREFIX u"R42MutexObj"

// Printer errors by the high byte of ErrorCode, as the monitor reports them.
#define STATUS_ERROR_RIBBON_MISSING 0x10
#define STATUS_ERROR_RIBBON_OUT 0x11
#define STATUS_ERROR_TRAY_MISSING 0x12
#define STATUS_ERROR_PAPER_OUT 0x13
#define STATUS_ERROR_PAPER_RIBBON_MISMATCH 0x15
#define STATUS_ERROR_PRINTER_FIRST 0x20  // "A printer error occurred (error code : 20h)" ...
#define STATUS_ERROR_PRINTER_LAST 0x25

// The monitor's command line: one argument, mapping name, this separator, a field the monitor
// keeps, the second separator and the default document name.
#define STATUS_COMMAND_MAPPING_END '!'
#define STATUS_COMMAND_FIELD_END '/'
