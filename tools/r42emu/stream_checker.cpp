// The printer's command language read back byte by byte. The stream may come in pieces of any
// size (a pipe hands over what it has), so a command is collected until it is whole, and plane
// lines are handed on one at a time: nothing larger than one plane line is ever held, and a
// plane is accepted only when it lies within the sheet, so an announced size cannot make the
// reader allocate or wait for more than a sheet of the printer holds.
#include "stream_checker.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "colorproc/imageprocessor.h"
#include "colorproc/printer_commands.h"
#include "plane_layout.h"

namespace emulator {

using namespace printercommands;

namespace {

// A stream that breaks the language this often is no printer stream; the rest is not read.
constexpr size_t kMostViolations = 20;
// Bytes shown of what was found instead of a command.
constexpr size_t kBytesShown = 4;

std::string Printf(const char *format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

int Word(const BYTE *bytes) {
    return bytes[0] | bytes[1] << 8;
}

std::string Hex(const BYTE *bytes, size_t count) {
    std::string text;
    for (size_t index = 0; index < count; ++index)
        text += Printf(index ? " %02X" : "%02X", bytes[index]);
    return text;
}

bool IsImagesPerSheet(int images) {
    return std::find(std::begin(kImagesPerSheet), std::end(kImagesPerSheet), images) !=
           std::end(kImagesPerSheet);
}

// The printer's commands by the code after ESC, with their length.
struct CommandRow {
    BYTE code;
    size_t length;
    const char *name;
};
constexpr CommandRow kCommands[] = {
    {kJobStart, kCommandBytes, "job start (1B 52)"},
    {kSheetBegin, kSheetSetupBytes, "sheet set-up (1B 4D)"},
    {kPlane, kPlaneHeaderBytes, "plane header (1B 54)"},
    {kSheetEnd, kCommandBytes, "sheet end (1B 50)"},
};

const CommandRow *FindCommand(BYTE code) {
    for (const CommandRow &row : kCommands)
        if (row.code == code)
            return &row;
    return nullptr;
}

std::string CommandName(BYTE code) {
    const CommandRow *row = FindCommand(code);
    return row ? row->name : Printf("1B %02X, which is no command of the printer", code);
}

}  // namespace

std::string Violation::Text() const {
    return "offset " + std::to_string(offset) + ": expected " + expected + ", found " + found;
}

// Only paper 258 has the second format; any other paper stands for the first.
bool SheetGeometry(int format, int &width, int &lines) {
    if (format != kSheetFormatFirst && format != kSheetFormatSecond)
        return false;
    DRIVER_DEVMODE settings = {};
    settings.extra.PaperSize = format == kSheetFormatSecond ? IP_PAPER_SECOND_FORMAT : 0;
    settings.extra.Range = 0;  // unseparated: the plane of the whole sheet
    const output::PlaneGeometry geometry = output::PlaneGeometryFor(settings);
    width = geometry.width;
    lines = geometry.lines;
    return true;
}

void StreamChecker::Refuse(uint64_t offset, std::string expected, std::string found) {
    violations_.push_back({offset, std::move(expected), std::move(found)});
    stopped_ = true;
}

// A value the printer does not know in a command it otherwise read whole: the stream stays in
// step, so reading goes on and further faults are reported too.
void StreamChecker::Note(uint64_t offset, std::string expected, std::string found) {
    violations_.push_back({offset, std::move(expected), std::move(found)});
    if (violations_.size() >= kMostViolations)
        stopped_ = true;
}

std::string StreamChecker::Expected() const {
    switch (state_) {
        case State::JobStart:
            return "job start (1B 52)";
        case State::BetweenSheets:
            return "sheet set-up (1B 4D), job start (1B 52) or the end of the stream";
        case State::InSheet:
            if (nextPlane_ > kPlaneCount)
                return "sheet end (1B 50)";
            return Printf("plane header of plane %d, image %d of %d (1B 54 %02X)", nextPlane_,
                          nextImage_, setup_.images, nextPlane_);
        case State::PlaneData:
            break;
    }
    return Printf("%d bytes of line %d of plane %d, image %d (%d lines announced)", plane_.width,
                  linesDone_ + 1, plane_.plane, plane_.image, plane_.lines);
}

// Whether a command may stand where the stream is.
bool StreamChecker::Allowed(BYTE code) const {
    switch (state_) {
        case State::JobStart:
            return code == kJobStart;
        case State::BetweenSheets:
            // Every sheet brings its own set-up: planes after a sheet end belong to no sheet.
            return code == kJobStart || code == kSheetBegin;
        case State::InSheet:
            return code == (nextPlane_ > kPlaneCount ? kSheetEnd : kPlane);
        case State::PlaneData:
            break;
    }
    return false;
}

// The length of the command a code begins where the stream is; 0 for a code that does not
// belong there.
size_t StreamChecker::CommandLength(BYTE code) const {
    const CommandRow *row = FindCommand(code);
    return row && Allowed(code) ? row->length : 0;
}

// What stands where a command should be is shown by its first bytes, however the stream was
// cut into pieces.
void StreamChecker::CollectFound(const BYTE *bytes, size_t count) {
    const size_t wanted = kBytesShown - found_.size();
    found_.insert(found_.end(), bytes, bytes + std::min(wanted, count));
    if (found_.size() == kBytesShown)
        RefuseFound();
}

void StreamChecker::RefuseFound() {
    collectingFound_ = false;
    const std::string found = Hex(found_.data(), found_.size());
    Refuse(noCommand_.offset, noCommand_.expected,
           found + (noStream_ ? ": this is no R-42 printer stream" : ", which is no command"));
}

bool StreamChecker::Feed(const BYTE *bytes, size_t count) {
    if (collectingFound_) {
        CollectFound(bytes, count);
        return !stopped_;
    }
    size_t at = 0;
    while (at < count && !stopped_) {
        if (state_ == State::PlaneData) {
            at += PlaneBytes(bytes + at, count - at);
            continue;
        }
        if (commandCollected_ == 0)
            commandOffset_ = offset_;
        const BYTE byte = bytes[at];
        if (commandCollected_ == 0 && byte != kEscape) {
            noCommand_ = {offset_, Expected(), ""};
            noStream_ = state_ == State::JobStart && offset_ == 0;
            collectingFound_ = true;
            CollectFound(bytes + at, count - at);
            break;
        }
        if (commandCollected_ == 1 && CommandLength(byte) == 0) {
            Refuse(commandOffset_, Expected(), CommandName(byte));
            break;
        }
        command_[commandCollected_++] = byte;
        ++offset_;
        ++at;
        if (commandCollected_ >= 2 && commandCollected_ == CommandLength(command_[1])) {
            commandCollected_ = 0;
            Command();
        }
    }
    return !stopped_;
}

void StreamChecker::Command() {
    switch (command_[1]) {
        case kJobStart:
            ++jobs_;
            state_ = State::BetweenSheets;
            listener_.JobStart(commandOffset_);
            return;
        case kSheetBegin:
            SheetSetupCommand();
            return;
        case kPlane:
            PlaneHeaderCommand();
            return;
        case kSheetEnd:
            state_ = State::BetweenSheets;
            listener_.SheetEnd();
            return;
        default:
            return;
    }
}

void StreamChecker::SheetSetupCommand() {
    for (size_t index = 0; index < std::size(kSheetSetupCodes); ++index) {
        const BYTE *part = command_ + 2 + 3 * index;
        if (part[0] != kEscape || part[1] != kSheetSetupCodes[index]) {
            Refuse(commandOffset_ + 2 + 3 * index,
                   Printf("sheet set-up command 1B %02X", kSheetSetupCodes[index]), Hex(part, 2));
            return;
        }
    }
    auto value = [&](SheetSetupValue which) { return command_[SheetSetupValueOffset(which)]; };
    auto at = [&](SheetSetupValue which) { return commandOffset_ + SheetSetupValueOffset(which); };
    SheetSetup setup;
    setup.format = value(kSetupFormat);
    setup.copies = value(kSetupCopies);
    setup.images = value(kSetupImages);
    setup.overcoat = value(kSetupOvercoat);
    if (!SheetGeometry(setup.format, setup.width, setup.lines)) {
        Refuse(at(kSetupFormat), "sheet format 1 or 2", Printf("%d", setup.format));
        return;
    }
    if (!IsImagesPerSheet(setup.images)) {
        Refuse(at(kSetupImages), "1, 2, 4, 9 or 16 images per sheet", Printf("%d", setup.images));
        return;
    }
    if (setup.copies == 0)
        Note(at(kSetupCopies), "1 to 255 copies", "0");
    if (setup.overcoat != kOvercoatOn && setup.overcoat != kOvercoatOff)
        Note(at(kSetupOvercoat), "overcoat 0 (on) or 2 (off)", Printf("%d", setup.overcoat));
    if (value(kSetupClose) != 0)
        Note(at(kSetupClose), "0 closing the sheet set-up", Printf("%d", value(kSetupClose)));
    setup_ = setup;
    StartSheet();
}

void StreamChecker::StartSheet() {
    state_ = State::InSheet;
    nextPlane_ = 1;
    nextImage_ = 1;
    listener_.SheetStart(setup_);
}

void StreamChecker::PlaneHeaderCommand() {
    PlaneHeader header;
    header.plane = command_[kPlaneNumberOffset];
    header.image = nextImage_;
    header.x = Word(command_ + kPlaneXOffset);
    header.y = Word(command_ + kPlaneYOffset);
    header.width = Word(command_ + kPlaneWidthOffset);
    header.lines = Word(command_ + kPlaneLinesOffset);
    if (header.plane != nextPlane_) {
        Refuse(commandOffset_, Expected(), Printf("plane header of plane %d", header.plane));
        return;
    }
    // The printer holds one sheet: an image outside it is refused before anything is kept for
    // it.
    if (header.width == 0 || header.lines == 0 || header.x + header.width > setup_.width ||
        header.y + header.lines > setup_.lines) {
        Refuse(commandOffset_,
               Printf("a plane within the sheet of %d x %d", setup_.width, setup_.lines),
               Printf("%d lines of %d bytes at (%d, %d)", header.lines, header.width, header.x,
                      header.y));
        return;
    }
    plane_ = header;
    line_.resize(static_cast<size_t>(header.width));
    lineCollected_ = 0;
    linesDone_ = 0;
    state_ = State::PlaneData;
    listener_.PlaneStart(header);
}

// Takes the plane's bytes from the piece; returns how many it took.
size_t StreamChecker::PlaneBytes(const BYTE *bytes, size_t count) {
    const size_t width = static_cast<size_t>(plane_.width);
    size_t taken = 0;
    while (taken < count && state_ == State::PlaneData && !stopped_) {
        const BYTE *line = nullptr;
        size_t whole = 0;  // bytes of a line handed on where it lies in the piece
        if (lineCollected_ == 0 && count - taken >= width) {
            line = bytes + taken;
            whole = width;
        } else {
            const size_t part = std::min(width - lineCollected_, count - taken);
            std::copy_n(bytes + taken, part,
                        line_.begin() + static_cast<ptrdiff_t>(lineCollected_));
            lineCollected_ += part;
            taken += part;
            if (lineCollected_ < width)
                break;
            lineCollected_ = 0;
            line = line_.data();
        }
        if (!listener_.PlaneLine(plane_, linesDone_, line)) {
            stopped_ = listenerStopped_ = true;
            break;
        }
        taken += whole;
        if (++linesDone_ == plane_.lines) {
            state_ = State::InSheet;
            if (++nextImage_ > setup_.images) {
                nextImage_ = 1;
                ++nextPlane_;
            }
        }
    }
    offset_ += taken;
    return taken;
}

bool StreamChecker::Finish() {
    if (collectingFound_)
        RefuseFound();
    if (stopped_)
        return false;
    if (commandCollected_ == 1)
        Refuse(offset_, "a command code after 1B", "the end of the stream");
    else if (commandCollected_ > 0)
        Refuse(offset_,
               Printf("the rest of the %s begun at offset %llu", CommandName(command_[1]).c_str(),
                      static_cast<unsigned long long>(commandOffset_)),
               "the end of the stream");
    else if (state_ == State::JobStart)
        Refuse(offset_, Expected(), offset_ == 0 ? "an empty stream" : "the end of the stream");
    else if (state_ == State::PlaneData)
        Refuse(offset_, Expected(),
               Printf("the end of the stream after %d of its lines", linesDone_));
    else if (state_ == State::InSheet)
        Refuse(offset_, Expected(), "the end of the stream");
    return violations_.empty();
}

}  // namespace emulator
