// The printer's command stream parsed back from the port's bytes, and its readable summary.
#include "printer_stream.h"

#include <algorithm>
#include <cstdio>

namespace testpage {
namespace {

// Walks a printer command stream from its first byte and turns it into a record of sheets and
// planes, then words that record as text. The parser knows a command by its escape and code byte,
// takes its fields at fixed offsets and steps over plane data by its computed length. It stops at
// the first thing it cannot accept but keeps what it parsed before, so the description can show
// those sheets together with the error.
constexpr BYTE kEscape = 0x1B;
constexpr BYTE kJobStart = 0x52;
constexpr BYTE kSheetSetup = 0x4D;
constexpr BYTE kPlaneHeader = 0x54;
constexpr BYTE kSheetEnd = 0x50;
constexpr size_t kSheetSetupBytes = 17;
constexpr size_t kPlaneHeaderBytes = 11;
// The sheet set-up after its first command: 1B 53 s, 1B 4E c, 1B 44 d, 1B 59 o, 1B 5A 00.
constexpr BYTE kSetupCommands[] = {0x53, 0x4E, 0x44, 0x59, 0x5A};

// Low byte first: 80 02 gives 0x0280, which is 640. The result lies between 0 and 65535, so it is
// never negative.
int Word(const BYTE *bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

// Cuts the result at 255 characters, so text of unknown length, such as the port name or an error,
// is joined on by its callers instead.
std::string Printf(const char *format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// Reads the sheet set-up in `bytes`; false when its sub-commands are not the expected ones.
bool ReadSheetSetup(const BYTE (&bytes)[kSheetSetupBytes], SheetRecord &sheet) {
    for (size_t command = 0; command < std::size(kSetupCommands); ++command) {
        // The commands start at bytes 2, 5, 8, 11 and 14, each with its value two bytes on, hence
        // the fields at 4, 7, 10, 13 and 16.
        const size_t place = 2 + command * 3;
        if (bytes[place] != kEscape || bytes[place + 1] != kSetupCommands[command])
            return false;
    }
    sheet.paperFormat = bytes[4];
    sheet.copies = bytes[7];
    sheet.images = bytes[10];
    sheet.overcoat = bytes[13];
    return bytes[16] == 0;
}

}  // namespace

PrinterStreamSummary ParsePrinterStream(size_t totalBytes, const StreamReader &read) {
    PrinterStreamSummary summary;
    summary.totalBytes = totalBytes;
    size_t at = 0;
    // The longest command, read ahead at every position as far as the stream goes.
    BYTE command[kSheetSetupBytes] = {};
    while (at < totalBytes) {
        // Near the end of the stream only part of the buffer is refilled and the rest keeps older
        // bytes, so each branch must check this count before it reads fields.
        const size_t available = std::min(totalBytes - at, sizeof command);
        if (!read(at, command, available)) {
            summary.error = Printf("the stream cannot be read at offset %zu", at);
            break;
        }
        // Code 0 matches no command, so a lone last byte or a missing escape falls through to the
        // refusal at the end of the chain.
        const BYTE code = available >= 2 && command[0] == kEscape ? command[1] : 0;
        // Points into the vector, so it must not be used after the push_back below, which may move
        // the sheets.
        SheetRecord *sheet = summary.sheets.empty() ? nullptr : &summary.sheets.back();
        const bool sheetOpen = sheet && !sheet->ended;
        if (code == kJobStart && summary.sheets.empty()) {
            summary.jobStarts += 1;
            at += 2;
        } else if (code == kSheetSetup && !sheetOpen && summary.jobStarts > 0) {
            SheetRecord next;
            if (available < kSheetSetupBytes || !ReadSheetSetup(command, next)) {
                summary.error = Printf("a malformed sheet set-up at offset %zu", at);
                break;
            }
            summary.sheets.push_back(next);
            at += kSheetSetupBytes;
        } else if (code == kPlaneHeader && sheet) {
            // Planes after a sheet end without a new set-up are a further band of that sheet.
            if (available < kPlaneHeaderBytes) {
                summary.error = Printf("a plane header cut short at offset %zu", at);
                break;
            }
            PlaneRecord plane{command[2],       Word(command, 3), Word(command, 5),
                              Word(command, 7), Word(command, 9), at + kPlaneHeaderBytes};
            // Widened before multiplying, because two 16-bit fields can reach 65535 * 65535, more
            // than an int holds.
            const size_t data = static_cast<size_t>(plane.width) * plane.lines;
            if (plane.dataOffset + data > totalBytes) {
                summary.error = Printf("plane %d of sheet %zu is cut short", plane.plane,
                                       summary.sheets.size());
                break;
            }
            sheet->planes.push_back(plane);
            // Reopens the sheet, so the next sheet end is accepted and counts one more band.
            sheet->ended = false;
            at = plane.dataOffset + data;
        } else if (code == kSheetEnd && sheetOpen && !sheet->planes.empty()) {
            sheet->ended = true;
            sheet->bands += 1;
            at += 2;
        } else {
            summary.error = Printf("bytes that are no command at offset %zu", at);
            break;
        }
    }
    // Catches a stream that stops after a set-up or a plane; an earlier error is kept, since it
    // names the first cause.
    if (summary.error.empty() && !summary.sheets.empty() && !summary.sheets.back().ended)
        summary.error = Printf("sheet %zu has no sheet end", summary.sheets.size());
    // An empty stream gives no error, yet does not count as an ended job. Neither does one with a
    // repeated job start.
    summary.jobEnded = summary.error.empty() && summary.jobStarts == 1 && !summary.sheets.empty();
    return summary;
}

std::string DescribePrinterStream(const PrinterStreamSummary &summary, const std::string &port) {
    std::string text = "What reached the port " + port + ", command by command:\n";
    if (summary.jobStarts > 0)
        text += "  job start             1B 52\n";
    size_t planes = 0;
    for (size_t index = 0; index < summary.sheets.size(); ++index) {
        const SheetRecord &sheet = summary.sheets[index];
        const std::string name = "sheet " + std::to_string(index + 1);
        text += Printf("  %-21s paper %d (%s), copies %d, images %d, overcoat %d (%s)\n",
                       (name + " set-up").c_str(), sheet.paperFormat,
                       sheet.paperFormat == 1 ? "small sheet" : "standard sheet", sheet.copies,
                       sheet.images, sheet.overcoat, sheet.overcoat == 0 ? "on" : "off");
        for (const PlaneRecord &plane : sheet.planes)
            text += Printf("    plane %d             at (%d, %d): %d lines of %d bytes\n",
                           plane.plane, plane.x, plane.y, plane.lines, plane.width);
        planes += sheet.planes.size();
        // The temporary string behind c_str() lives until the whole statement ends, so the outer
        // call can still read it.
        if (sheet.ended)
            text += Printf("  %-21s 1B 50%s\n", (name + " end").c_str(),
                           sheet.bands > 1 ? Printf(" (after %d bands)", sheet.bands).c_str() : "");
    }
    if (summary.jobEnded)
        text += "  job end               nothing follows the last sheet end\n";
    if (!summary.error.empty())
        text += "  refused               " + summary.error + "\n";
    text += Printf("Total: %zu bytes: %d job start, %zu sheet%s, %zu plane images\n",
                   summary.totalBytes, summary.jobStarts, summary.sheets.size(),
                   summary.sheets.size() == 1 ? "" : "s", planes);
    return text;
}

}  // namespace testpage
