// The sheet as the printer lays it down: white paper, and for each pass the plane's values as
// that colour's component, so pass 1 gives red, 2 green and 3 blue of every pixel an image
// covers. Images that overlap are printed in stream order, the later over the earlier.
#include "sheet_printer.h"

#include <png.h>

#include <cstdio>
#include <filesystem>

#include "colorproc/printer_commands.h"

namespace emulator {

namespace {

constexpr BYTE kPaperWhite = 0xFF;
constexpr int kChannels = 3;

// The buffer holds 511 characters and the terminating null; snprintf cuts a longer result there.
std::string Printf(const char *format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Zero takes the plural too: "0 sheets", "1 sheet", "2 sheets".
const char *Plural(int count) {
    return count == 1 ? "" : "s";
}

}  // namespace

bool WritePng(const std::string &path, const BYTE *pixels, int width, int height) {
    // libpng's simplified API needs the structure zeroed and its version set before the write
    // call.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The 0 keeps the samples as the 8-bit values they are; the positive row stride means the
    // first row in memory is the top of the picture.
    const bool written =
        png_image_write_to_file(&image, path.c_str(), 0, pixels, width * kChannels, nullptr) != 0;
    png_image_free(&image);
    return written;
}

void SheetPrinter::SheetStart(const SheetSetup &setup) {
    PrintedSheet sheet;
    sheet.setup = setup;
    // Recorded even when nothing is drawn, since Summary, PlaneLine and SheetEnd all work from the
    // last entry.
    sheets_.push_back(sheet);
    if (drawing_ != Drawing::Always)
        return;
    // The checker has accepted the format, so the sheet has the printer's own size.
    picture_.assign(static_cast<size_t>(setup.width) * setup.lines * kChannels, kPaperWhite);
}

bool SheetPrinter::PlaneLine(const PlaneHeader &header, int line, const BYTE *bytes) {
    if (drawing_ != Drawing::Always)
        return true;
    const SheetSetup &setup = sheets_.back().setup;
    BYTE *pixel = picture_.data() +
                  (static_cast<size_t>(header.y + line) * setup.width + header.x) * kChannels +
                  (header.plane - 1);
    // Stepping by three leaves the components laid down by the other passes as they are.
    for (int column = 0; column < header.width; ++column, pixel += kChannels)
        *pixel = bytes[column];
    return true;
}

void SheetPrinter::SheetEnd() {
    PrintedSheet &sheet = sheets_.back();
    sheet.ended = true;
    // After one failed picture no more are tried, so error_ keeps the first failure; sheets are
    // still marked as ended.
    if (folder_.empty() || !error_.empty())
        return;
    std::error_code ignored;
    // A failure here surfaces when WritePng cannot open its file.
    std::filesystem::create_directories(folder_, ignored);
    // The current sheet is already in sheets_, so the first one gives sheet-001.png.
    const std::string path = Printf("%s/sheet-%03zu.png", folder_.c_str(), sheets_.size());
    if (WritePng(path, picture_.data(), sheet.setup.width, sheet.setup.lines))
        sheet.picture = path;
    else
        error_ = "cannot write the picture " + path;
}

// The byte and job totals come from the caller, as this listener counts only sheets.
std::string SheetPrinter::Summary(uint64_t bytes, int jobs) const {
    using namespace printercommands;
    std::string text;
    int copies = 0;
    for (size_t index = 0; index < sheets_.size(); ++index) {
        const PrintedSheet &sheet = sheets_[index];
        const SheetSetup &setup = sheet.setup;
        copies += setup.copies;
        text += Printf(
            "sheet %zu: paper of sheet format %d (%s, %d x %d dots), %d cop%s, %d "
            "image%s per sheet, overcoat %s%s%s%s\n",
            index + 1, setup.format,
            setup.format == kSheetFormatSecond ? "paper 258" : "every other paper", setup.width,
            setup.lines, setup.copies, setup.copies == 1 ? "y" : "ies", setup.images,
            Plural(setup.images),
            setup.overcoat == kOvercoatOn    ? "on"
            : setup.overcoat == kOvercoatOff ? "off"
                                             : "unknown",
            sheet.ended ? "" : ", cut short and not printed", sheet.picture.empty() ? "" : ": ",
            sheet.picture.c_str());
    }
    text += Printf("%zu sheet%s, %d cop%s printed, %llu bytes, %d job%s\n", sheets_.size(),
                   Plural(static_cast<int>(sheets_.size())), copies, copies == 1 ? "y" : "ies",
                   static_cast<unsigned long long>(bytes), jobs, Plural(jobs));
    return text;
}

}  // namespace emulator
