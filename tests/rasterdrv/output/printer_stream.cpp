// The printer byte stream read back command by command.
#include "printer_stream.h"

#include <utility>

#include "platform/types.h"

namespace outputtest {

namespace {

// Low byte first: 50 04 reads as 0x0450, 1104. The BYTE casts keep values from 0x80 up from being
// sign-extended. The caller ensures that both bytes exist.
int Word(const std::string &bytes, size_t at) {
    return static_cast<BYTE>(bytes[at]) | static_cast<BYTE>(bytes[at + 1]) << 8;
}

}  // namespace

// Stops at the first error and keeps the sheets read so far, so callers check error before
// trusting them.
PrinterStream Parse(const std::string &bytes) {
    PrinterStream stream;
    bool bandOpen = false;
    for (size_t at = 0; at < bytes.size() && stream.error.empty();) {
        std::string command = bytes.substr(at, 2);
        if (command == "\x1b\x52") {
            stream.jobStarts += 1;
            at += 2;
        } else if (command == "\x1b\x4d" && at + 17 <= bytes.size()) {
            stream.sheets.push_back({bytes.substr(at, 17), {}});
            bandOpen = false;
            at += 17;
        } else if (command == "\x1b\x54" && at + 11 <= bytes.size() && !stream.sheets.empty()) {
            // The 11-byte header is the command, one plane byte, then x, y, width and lines as
            // words.
            PlaneImage image{static_cast<BYTE>(bytes[at + 2]),
                             Word(bytes, at + 3),
                             Word(bytes, at + 5),
                             Word(bytes, at + 7),
                             Word(bytes, at + 9),
                             {}};
            at += 11;
            // One byte per pixel: 1104 by 1468 takes 1620672 bytes. Widening first avoids int
            // overflow for large word values.
            size_t size = static_cast<size_t>(image.width) * image.lines;
            if (at + size > bytes.size()) {
                stream.error = "plane data cut short";
                break;
            }
            image.data = bytes.substr(at, size);
            at += size;
            // The first plane after a set-up or sheet end opens a new group; later planes join it.
            if (!bandOpen)
                stream.sheets.back().bands.emplace_back();
            bandOpen = true;
            stream.sheets.back().bands.back().push_back(std::move(image));
        } else if (command == "\x1b\x50" && bandOpen) {
            bandOpen = false;
            at += 2;
        } else {
            // Truncated set-ups and plane headers, planes before any sheet and sheet ends without
            // planes also land here. The offset stays put; the error ends the loop.
            stream.error = "unknown bytes at offset " + std::to_string(at);
        }
    }
    if (stream.error.empty() && bandOpen)
        stream.error = "a band without its sheet end";
    return stream;
}

// Two command bytes plus five three-byte groups make 17; the last group's value is always 0.
std::string SheetSetup(int format, int copies, int images, int overcoat) {
    std::string bytes = "\x1b\x4d";
    for (auto [command, value] :
         {std::pair{'\x53', format}, std::pair{'\x4e', copies}, std::pair{'\x44', images},
          std::pair{'\x59', overcoat}, std::pair{'\x5a', 0}}) {
        bytes += '\x1b';
        bytes += command;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

}  // namespace outputtest
