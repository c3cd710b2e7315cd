// The status monitor's rules that depend on nothing but their input: reading its command line,
// the texts it shows, the progress percentage and which printer error it reports. The status
// block comes from another process, so every rule here takes its fields as they are and stays
// inside the block's bounds.
#pragma once

#include <string>

#include "jobmonitor/status_block.h"
#include "platform/types.h"

namespace jobmonitor {

struct CommandLine {
    std::u16string mapping;   // the status block's mapping name
    std::u16string field;     // kept, not used: who started the monitor
    std::u16string document;  // the document name shown until the block gives one
};

// False when the line holds no "!": then there is no block to watch.
bool ParseCommandLine(const std::u16string &line, CommandLine &parsed);
// True when the line names this program's own file ("jobmonitor.exe", in any case): the monitor
// was started with its path rather than a job's command line.
bool NamesThisProgram(const std::u16string &line);

// The document name as the dialog shows it: the ANSI bytes of the name up to its terminator
// (or the field's end), longer than 22 bytes cut to 22 (23 so as not to split a double-byte
// character) and followed by "...".
std::string ShownDocumentName(const CHAR *name, size_t capacity);

// The percentage the bar shows for progress and total, or -1 when there is nothing to show
// (either is 0, or the progress is past the total).
int ProgressPercent(DWORD progress, DWORD total);

// The string of the progress text for a pass.
UINT ProgressTextId(DWORD pass, bool aborting);

// The colour pass that the bar and the picture show: 1, 2 or 3, or 0 for none.
int DrawnPass(DWORD pass);

// The message of a printer error, or null for a code that has none.
const char16_t *ErrorMessage(WORD errorCode, DWORD statusKind);
inline constexpr char16_t kErrorTitle[] = u"KESTRON R-42 Error Message";

}  // namespace jobmonitor
