// What the printer prints: every sheet as one colour picture, the red, green and blue passes laid
// over each other, each image at its place on the sheet, written as sheet-001.png, ... when a
// folder is given; and the summary of what was printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream_checker.h"

namespace emulator {

struct PrintedSheet {
    SheetSetup setup;
    bool ended = false;   // its sheet end arrived: the printer printed it
    std::string picture;  // the file written, or empty
};

// Whether sheets are drawn when no picture is written.
enum class Drawing { ForPictures, Always };

class SheetPrinter : public StreamListener {
  public:
    // Pictures go into `pictureFolder` (a host folder, created if missing); none when empty.
    explicit SheetPrinter(std::string pictureFolder, Drawing drawing = Drawing::ForPictures)
        : folder_(std::move(pictureFolder)),
          drawing_(folder_.empty() ? drawing : Drawing::Always) {}

    void SheetStart(const SheetSetup &setup) override;
    bool PlaneLine(const PlaneHeader &header, int line, const BYTE *bytes) override;
    void SheetEnd() override;

    const std::vector<PrintedSheet> &Sheets() const { return sheets_; }
    // The picture of the sheet being printed or last printed: red, green, blue per pixel.
    const std::vector<BYTE> &Picture() const { return picture_; }
    // Empty while every picture could be written.
    const std::string &Error() const { return error_; }

    // The lines a person reads: one per sheet and the totals.
    std::string Summary(uint64_t bytes, int jobs) const;

  private:
    std::string folder_;
    Drawing drawing_;
    std::vector<PrintedSheet> sheets_;
    std::vector<BYTE> picture_;
    std::string error_;
};

// Writes red, green, blue pixels as a PNG picture; false when the file cannot be written.
bool WritePng(const std::string &path, const BYTE *pixels, int width, int height);

}  // namespace emulator
