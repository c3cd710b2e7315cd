// Photos for printing: PNG, JPEG and BMP files decoded straight into a DIB section, turned as
// their EXIF orientation says and, when asked, a quarter turn more, so the photo is held once.
#pragma once

#include <string>

#include "platform/gdi.h"

namespace r42print {

struct PhotoSize {
    LONG width = 0, height = 0;  // as the photo is shown (after its EXIF orientation)
};

// The sizes, in eighths of the whole, at which a JPEG may be decoded for a page that shows it
// smaller, smallest first. libjpeg scales by any eighth, but most eighths use transforms slower
// than its whole-size one; measured on whole photo pages (bench/print), the halvings and five
// eighths pay for their smaller bitmap (five eighths decode about as fast as the whole and the
// page is stretched from 39 % of the pixels), six and seven eighths do not.
inline constexpr unsigned kDecodeEighths[] = {1, 2, 4, 5, 8};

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
    // The size of the bitmap Decode makes: the photo as shown, a quarter turn clockwise when
    // `turn` is set, at `eighths` of its size where the format's decoder scales (JPEG), else
    // whole.
    PhotoSize DecodedSize(bool turn, unsigned eighths) const;
    // Decodes the whole photo into a top-down 24-bit DIB section of DecodedSize(turn, eighths).
    // False with `error` for a damaged or truncated file. The scaled picture is the photo the
    // page is drawn from: a JPEG decoded at a smaller size is libjpeg's own reduction of it, and
    // the stretch to the page starts from those pixels.
    [[nodiscard]] bool Decode(bool turn, std::string &error, unsigned eighths = 8);
    HBITMAP bitmap() const { return bitmap_; }
    // The size the decoded bitmap would have decoded whole, in its orientation.
    PhotoSize wholeSize() const { return DecodedSize(turned_, 8); }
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
    bool turned_ = false;
    LONG width_ = 0, height_ = 0;
    unsigned eighths_ = 8;                   // of the file's size, as decoded
    unsigned Eighths(unsigned asked) const;  // what the format's decoder makes of `asked`
};

}  // namespace r42print
