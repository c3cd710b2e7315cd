// The status monitor's pure rules: command line, texts, percentage and error messages.
#include "monitor_rules.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel.h"
#include "resource_ids.h"

namespace jobmonitor {

namespace {

// Longer names are cut to this many bytes and marked with an ellipsis.
constexpr size_t kShownNameBytes = 22;

// A row pairs the high byte of an error code with the text for it; the low byte plays no part in
// the choice.
struct ErrorRow {
    BYTE codeHighByte;
    const char16_t *message;
};

// ErrorMessage() searches these rows from the top and takes the first match, so a code listed
// twice would show its upper row. A code without a row gets no message.
constexpr ErrorRow kErrorMessages[] = {
    {STATUS_ERROR_RIBBON_MISSING,
     u"The ink ribbon cartridge is not set in place.\nPrinting will "
     u"be aborted.\nPress the OK button.\r\n"},
    {STATUS_ERROR_RIBBON_OUT,
     u"The ink ribbon has run out.\nPrinting will be aborted.\nPress the OK button.\r\n"},
    {STATUS_ERROR_TRAY_MISSING,
     u"The paper feed tray is not set in place.\nPrinting will be "
     u"aborted.\nPress the OK button.\r\n"},
    {STATUS_ERROR_PAPER_OUT,
     u"There is no paper in the tray, \nor the paper in the tray is not the specified "
     u"type.\nPrinting will be aborted. \nPress the OK button.\r\n"},
    {STATUS_ERROR_PAPER_RIBBON_MISMATCH,
     u"Selected paper and ink ribbon cartridge\ndo not correspond with each other.\nPrinting "
     u"will be aborted.\nPress the OK button.\r\n"},
    {0x20,
     u"A printer error occurred\n(error code : 20h).\nThe printing is aborted. \nPress the "
     u"OK button.\r\n"},
    {0x21,
     u"A printer error occurred\n(error code : 21h).\nThe printing is aborted. \nPress the "
     u"OK button.\r\n"},
    {0x22,
     u"A printer error occurred\n(error code : 22h).\nThe printing is aborted. \nPress the "
     u"OK button.\r\n"},
    {0x23,
     u"A printer error occurred\n(error code : 23h).\nThe printing is aborted. \nPress the "
     u"OK button.\r\n"},
    {0x24,
     u"A printer error occurred\n(error code : 24h).\nThe printing is aborted. \nPress the "
     u"OK button.\r\n"},
    {STATUS_ERROR_PRINTER_LAST,
     u"A printer error occurred\n(error code : 25h).\nThe printing is "
     u"aborted. \nPress the OK button.\r\n"},
};
// A difference of 5 means six consecutive printer codes, as many as the table has rows with a code
// number in their text. Moving either constant stops the build until the rows are looked at again.
static_assert(STATUS_ERROR_PRINTER_LAST - STATUS_ERROR_PRINTER_FIRST == 5);

// Kept out of the table because the status kind selects it, not the error code.
constexpr char16_t kStatusFailed[] =
    u"The status acquisition attempt failed.\nPrinting will be aborted.\nPress the OK button.\r\n";

}  // namespace

// For "JOB1!me/Report.doc" this gives mapping "JOB1", field "me" and document "Report.doc". When
// it returns false, `parsed` is left as it was.
bool ParseCommandLine(const std::u16string &line, CommandLine &parsed) {
    const size_t mappingEnd = line.find(char16_t(STATUS_COMMAND_MAPPING_END));
    if (mappingEnd == std::u16string::npos)
        return false;
    parsed.mapping = line.substr(0, mappingEnd);
    // Only a "/" after the "!" ends the field: one inside the mapping name would otherwise give
    // a field that ends before it begins.
    const size_t fieldEnd = line.find(char16_t(STATUS_COMMAND_FIELD_END), mappingEnd + 1);
    // Without a "/" the whole rest is the field. The document is cleared so that a reused `parsed`
    // cannot keep an earlier name.
    if (fieldEnd == std::u16string::npos) {
        parsed.field = line.substr(mappingEnd + 1);
        parsed.document.clear();
    } else {
        // In "JOB1!me/Report.doc" the "!" is at 4 and the "/" at 7, so the field has 7 - 4 - 1 = 2
        // characters. Further slashes stay in the document name.
        parsed.field = line.substr(mappingEnd + 1, fieldEnd - mappingEnd - 1);
        parsed.document = line.substr(fieldEnd + 1);
    }
    return true;
}

// Folds only A to Z, so the result does not depend on the locale, and finds the name anywhere in
// the line, with or without a folder before it.
bool NamesThisProgram(const std::u16string &line) {
    std::u16string lower = line;
    for (char16_t &c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return lower.find(u"jobmonitor.exe") != std::u16string::npos;
}

std::string ShownDocumentName(const CHAR *name, size_t capacity) {
    // The search for the terminator stops at `capacity`, so a name that fills its field without a
    // terminator is not read past the end.
    const size_t length = strnlen(name, capacity);
    if (length <= kShownNameBytes)
        return std::string(name, length);
    size_t kept = 0;
    // Steps over whole characters. If a lead byte sits at index 21, the step goes from 21 to 23
    // and the character stays in one piece.
    while (kept < kShownNameBytes)
        kept += IsDBCSLeadByte(static_cast<BYTE>(name[kept])) ? 2 : 1;
    kept = std::min(kept, length);
    std::string shown(name, kept);
    // A 23-byte name ending in a double-byte character is kept whole and gets no ellipsis; 23
    // single bytes become 22 and the dots.
    if (kept < length)
        shown += "...";
    return shown;
}

int ProgressPercent(DWORD progress, DWORD total) {
    if (progress == 0 || total == 0 || progress > total)
        return -1;
    // At progress == total the remainder is 0 and is taken as the full total, which gives 100.
    // With 1 of 3 the result is 33, and 1 of 1000 gives 0, which still counts as something to
    // show, unlike -1.
    const unsigned long long done = progress % total ? progress % total : total;
    return static_cast<int>(done * 100 / total);  // 64 bits: the product overflows 32
}

// Aborting outranks the pass: while it lasts, the pass in the block does not change the text.
UINT ProgressTextId(DWORD pass, bool aborting) {
    if (aborting)
        return IDS_ABORTING;
    switch (pass) {
        case STATUS_PASS_RED:
        case STATUS_PASS_RED_ALSO:
            return IDS_RED_PASS;
        case STATUS_PASS_GREEN:
            return IDS_GREEN_PASS;
        case STATUS_PASS_BLUE:
            return IDS_BLUE_PASS;
        default:
            return IDS_NO_PASS;
    }
}

// Folding every value outside the range to 0 lets callers use the result as an index, as
// PassBrush() does.
int DrawnPass(DWORD pass) {
    return pass >= STATUS_PASS_RED && pass <= STATUS_PASS_BLUE ? static_cast<int>(pass) : 0;
}

// The status kind is tested first, so a failed read gives its own message whatever the error code
// holds. Otherwise only the high byte counts: 0x2105 finds the row for 0x21.
const char16_t *ErrorMessage(WORD errorCode, DWORD statusKind) {
    if (statusKind == STATUS_KIND_READ_FAILED || statusKind == STATUS_KIND_READ_FAILED_ALSO)
        return kStatusFailed;
    const BYTE highByte = static_cast<BYTE>(errorCode >> 8);
    for (const ErrorRow &row : kErrorMessages)
        if (row.codeHighByte == highByte)
            return row.message;
    return nullptr;
}

}  // namespace jobmonitor
