// The printer's command stream parsed back from the port's bytes, and its readable summary.
#include "printer_stream.h"

#include <cstdio>

namespace testpage {
namespace {

constexpr BYTE kEscape = 0x1B;
constexpr BYTE kJobStart = 0x52;
constexpr BYTE kSheetSetup = 0x4D;
constexpr BYTE kPlaneHeader = 0x54;
constexpr BYTE kSheetEnd = 0x50;
constexpr size_t kSheetSetupBytes = 17;
constexpr size_t kPlaneHeaderBytes = 11;
// The sheet set-up after its first command: 1B 53 s, 1B 4E c, 1B 44 d, 1B 59 o, 1B 5A 00.
constexpr BYTE kSetupCommands[] = {0x53, 0x4E, 0x44, 0x59, 0x5A};

int Word(const std::vector<BYTE> &bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

std::string Printf(const char *format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// Reads a sheet set-up at `at`; false when its sub-commands are not the expected ones.
bool ReadSheetSetup(const std::vector<BYTE> &bytes, size_t at, SheetRecord &sheet) {
    if (at + kSheetSetupBytes > bytes.size())
        return false;
    for (size_t command = 0; command < std::size(kSetupCommands); ++command) {
        const size_t place = at + 2 + command * 3;
        if (bytes[place] != kEscape || bytes[place + 1] != kSetupCommands[command])
            return false;
    }
    sheet.paperFormat = bytes[at + 4];
    sheet.copies = bytes[at + 7];
    sheet.images = bytes[at + 10];
    sheet.overcoat = bytes[at + 13];
    return bytes[at + 16] == 0;
}

}  // namespace

PrinterStreamSummary ParsePrinterStream(const std::vector<BYTE> &bytes) {
    PrinterStreamSummary summary;
    summary.totalBytes = bytes.size();
    size_t at = 0;
    while (at < bytes.size()) {
        const BYTE command = at + 1 < bytes.size() && bytes[at] == kEscape ? bytes[at + 1] : 0;
        SheetRecord *sheet = summary.sheets.empty() ? nullptr : &summary.sheets.back();
        const bool sheetOpen = sheet && !sheet->ended;
        if (command == kJobStart && summary.sheets.empty()) {
            summary.jobStarts += 1;
            at += 2;
        } else if (command == kSheetSetup && !sheetOpen && summary.jobStarts > 0) {
            SheetRecord next;
            if (!ReadSheetSetup(bytes, at, next)) {
                summary.error = Printf("a malformed sheet set-up at offset %zu", at);
                break;
            }
            summary.sheets.push_back(next);
            at += kSheetSetupBytes;
        } else if (command == kPlaneHeader && sheet) {
            // Planes after a sheet end without a new set-up are a further band of that sheet.
            if (at + kPlaneHeaderBytes > bytes.size()) {
                summary.error = Printf("a plane header cut short at offset %zu", at);
                break;
            }
            PlaneRecord plane{bytes[at + 2],       Word(bytes, at + 3), Word(bytes, at + 5),
                              Word(bytes, at + 7), Word(bytes, at + 9), at + kPlaneHeaderBytes};
            const size_t data = static_cast<size_t>(plane.width) * plane.lines;
            if (plane.dataOffset + data > bytes.size()) {
                summary.error = Printf("plane %d of sheet %zu is cut short", plane.plane,
                                       summary.sheets.size());
                break;
            }
            sheet->planes.push_back(plane);
            sheet->ended = false;
            at = plane.dataOffset + data;
        } else if (command == kSheetEnd && sheetOpen && !sheet->planes.empty()) {
            sheet->ended = true;
            sheet->bands += 1;
            at += 2;
        } else {
            summary.error = Printf("bytes that are no command at offset %zu", at);
            break;
        }
    }
    if (summary.error.empty() && !summary.sheets.empty() && !summary.sheets.back().ended)
        summary.error = Printf("sheet %zu has no sheet end", summary.sheets.size());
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
