// Photos for printing: PNG, JPEG and BMP files decoded straight into a DIB section, turned as
// their EXIF orientation says and, when asked, a quarter turn more, so the photo is held once.
#pragma once

#include <string>

#include "platform/gdi.h"

namespace r42print {

struct PhotoSize {
    LONG width = 0, height = 0;  // as the photo is shown (after its EXIF orientation)
};

class Photo {
  public:
    Photo() = default;
    Photo(const Photo &) = delete;
    Photo &operator=(const Photo &) = delete;
    ~Photo();

    // Reads the file's header: its format, its size as shown. False with `error` for a file
    // that is no photo this program reads.
    [[nodiscard]] bool Open(const std::string &hostPath, std::string &error);
    PhotoSize size() const { return shown_; }
    // Decodes the whole photo into a top-down 24-bit DIB section, a quarter turn clockwise
    // when `turn` is set. False with `error` for a damaged or truncated file. A JPEG is
    // decoded smaller when it is drawn smaller: at the least of an eighth, a quarter, a half or
    // the whole of its size that keeps `drawnScale` (the drawn size over the photo's, 1 or
    // more for the whole size), so the photo is neither held nor stretched at a size the page
    // cannot show.
    [[nodiscard]] bool Decode(bool turn, std::string &error, double drawnScale = 1.0);
    HBITMAP bitmap() const { return bitmap_; }
    LONG width() const { return width_; }
    LONG height() const { return height_; }

  private:
    enum class Format { Png, Jpeg, Bmp };
    std::string path_;
    Format format_ = Format::Png;
    int orientation_ = 1;  // EXIF 1 to 8
    LONG fileWidth_ = 0, fileHeight_ = 0;
    PhotoSize shown_;
    HBITMAP bitmap_ = nullptr;
    LONG width_ = 0, height_ = 0;
    unsigned eighths_ = 8;  // of the file's size, as decoded
};

}  // namespace r42print
