// Photo decoding: libpng and libjpeg read the rows, BMP files are read here, and every row is
// placed at once where the turned photo needs it, so no second copy of the photo is made.
#include "photo.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace r42print {
namespace {

// The largest photo we decode: 100 megapixels, far beyond any camera's and any sheet's need,
// and a limit that keeps the bitmap's size computations in range.
constexpr ULONGLONG kLargestPixels = 100000000;

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Point {
    LONG x, y;
};

// Where pixel (x, y) of a w x h picture goes under EXIF orientation o (1 to 8).
Point Orient(int o, Point p, LONG w, LONG h) {
    switch (o) {
        case 2:
            return {w - 1 - p.x, p.y};
        case 3:
            return {w - 1 - p.x, h - 1 - p.y};
        case 4:
            return {p.x, h - 1 - p.y};
        case 5:
            return {p.y, p.x};
        case 6:
            return {h - 1 - p.y, p.x};
        case 7:
            return {h - 1 - p.y, w - 1 - p.x};
        case 8:
            return {p.y, w - 1 - p.x};
        default:
            return p;
    }
}

constexpr int kQuarterTurn = 6;  // the EXIF orientation that is a clockwise quarter turn

// Places the decoded rows (blue, green, red per pixel) into the DIB section: the orientation
// and the turn are one linear map from file pixels to bitmap bytes. Rows are gathered in strips
// and placed a strip at a time, so that a turned photo, whose file rows become bitmap columns,
// is written a run of adjacent pixels at a time instead of one pixel per bitmap row.
class RowPlacer {
  public:
    RowPlacer(BYTE *bits, LONG stride, LONG width, LONG height, int orientation, bool turn,
              size_t rowBytes)
        : strip_(rowBytes * kStripRows), rowBytes_(rowBytes), width_(width) {
        auto map = [&](Point p) {
            Point q = Orient(orientation, p, width, height);
            LONG w1 = orientation >= 5 ? height : width, h1 = orientation >= 5 ? width : height;
            return turn ? Orient(kQuarterTurn, q, w1, h1) : q;
        };
        const Point origin = map({0, 0}), right = map({1, 0}), down = map({0, 1});
        auto offset = [&](LONG dx, LONG dy) {
            return static_cast<std::ptrdiff_t>(dx) * 3 + static_cast<std::ptrdiff_t>(dy) * stride;
        };
        origin_ = bits + offset(origin.x, origin.y);
        column_ = offset(right.x - origin.x, right.y - origin.y);
        row_ = offset(down.x - origin.x, down.y - origin.y);
    }
    // Where the next file row is read to: room for the row's bytes as the decoder gives them.
    BYTE *NextRow() { return strip_.data() + filled_ * rowBytes_; }
    size_t RowBytes() const { return rowBytes_; }
    // The row just read into NextRow() is file row `y`, blue, green, red per pixel.
    void Commit(LONG y) {
        rowY_[filled_++] = y;
        if (filled_ == kStripRows)
            Flush();
    }
    void Flush() {
        const bool alongRows = std::abs(column_) <= std::abs(row_);
        if (alongRows) {
            for (size_t i = 0; i < filled_; ++i)
                PlaceRun(strip_.data() + i * rowBytes_, 3, origin_ + row_ * rowY_[i], column_,
                         width_);
        } else if (RowsFollowEachOther()) {
            PlaceTurned();
        } else {
            for (LONG x = 0; x < width_; ++x) {
                BYTE *to = origin_ + column_ * x;
                for (size_t i = 0; i < filled_; ++i)
                    std::memcpy(to + row_ * rowY_[i], strip_.data() + i * rowBytes_ + 3 * size_t(x),
                                3);
            }
        }
        filled_ = 0;
    }

  private:
    static constexpr size_t kStripRows = 256;
    // The strip's rows are file rows one after the other (the decoders give them so; a BMP
    // stored bottom-up gives them one before the other).
    bool RowsFollowEachOther() const {
        for (size_t i = 1; i < filled_; ++i)
            if (rowY_[i] != rowY_[0] + static_cast<LONG>(i))
                return false;
        return filled_ > 0;
    }
    // A turned photo: each bitmap row takes one pixel from each file row of the strip, side by
    // side. The strip is turned a tile of columns at a time through a small buffer, so that both
    // the strip's rows and the bitmap's rows are read and written in runs (pixel by pixel, every
    // pixel would lie on another page of memory than the one before).
    void PlaceTurned() {
        constexpr LONG kTileColumns = 16;
        BYTE tile[kTileColumns][kStripRows * 3 + 1];
        const LONG rows = static_cast<LONG>(filled_);
        // The bitmap run of a column starts at the file row that lies leftmost in the bitmap.
        const LONG leftmost = row_ > 0 ? 0 : rows - 1;
        for (LONG x0 = 0; x0 < width_; x0 += kTileColumns) {
            const LONG columns = std::min(kTileColumns, width_ - x0);
            for (LONG k = 0; k < rows; ++k) {
                const LONG i = row_ > 0 ? k : rows - 1 - k;
                const BYTE *from = strip_.data() + static_cast<size_t>(i) * rowBytes_ + 3 * x0;
                for (LONG c = 0; c < columns; ++c) {
                    std::uint32_t word;
                    std::memcpy(&word, from + 3 * c, 4);
                    std::memcpy(&tile[c][3 * k], &word, 4);
                }
            }
            for (LONG c = 0; c < columns; ++c)
                std::memcpy(origin_ + column_ * (x0 + c) + row_ * rowY_[leftmost], tile[c],
                            3 * static_cast<size_t>(rows));
        }
    }
    // Copies `count` pixels of three bytes, a run at once where both sides lie side by side.
    static void PlaceRun(const BYTE *from, std::ptrdiff_t fromStep, BYTE *to, std::ptrdiff_t toStep,
                         LONG count) {
        if (count <= 0)
            return;
        if (toStep == 3 && fromStep == 3) {
            std::memcpy(to, from, 3 * static_cast<size_t>(count));
            return;
        }
        for (LONG x = 0; x < count; ++x, to += toStep, from += fromStep)
            std::memcpy(to, from, 3);
    }
    std::vector<BYTE> strip_;
    size_t rowBytes_;
    LONG rowY_[kStripRows] = {};
    size_t filled_ = 0;
    BYTE *origin_;
    std::ptrdiff_t column_, row_;
    LONG width_;
};

// ---- EXIF orientation, from a JPEG's APP1 segment ----
WORD Read16(const BYTE *p, bool little) {
    return little ? static_cast<WORD>(p[0] | p[1] << 8) : static_cast<WORD>(p[0] << 8 | p[1]);
}
DWORD Read32(const BYTE *p, bool little) {
    return little ? DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24
                  : DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | DWORD(p[3]);
}

int ExifOrientation(const BYTE *data, size_t length) {
    if (length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const BYTE *tiff = data + 6;
    const size_t size = length - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const DWORD ifd = Read32(tiff + 4, little);
    if (ifd > size || size - ifd < 2)
        return 1;
    const WORD entries = Read16(tiff + ifd, little);
    for (WORD i = 0; i < entries; ++i) {
        const size_t at = ifd + 2 + static_cast<size_t>(i) * 12;
        if (at + 12 > size)
            break;
        if (Read16(tiff + at, little) == 0x0112) {
            const WORD value = Read16(tiff + at + 8, little);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// ---- JPEG ----
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr info) {
    auto *error = reinterpret_cast<JpegError *>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// A warning of a corrupt or cut stream is a failure here: a photo with grey rows where its
// data ended is not what the person meant to print.
void JpegWarning(j_common_ptr info, int level) {
    if (level < 0)
        JpegFail(info);
}

// ---- PNG ----
struct PngError {
    std::jmp_buf jump;
    char message[200];
};

void PngFail(png_structp png, png_const_charp message) {
    auto *error = static_cast<PngError *>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    std::longjmp(error->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// ---- BMP ----
// The file header (14 bytes) and the picture's header, read one after the other so that each
// lies aligned in memory.
struct BmpHeaders {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
};

bool ReadBmpHeaders(std::FILE *file, BmpHeaders &headers) {
    return std::fread(&headers.file, sizeof headers.file, 1, file) == 1 &&
           std::fread(&headers.info, sizeof headers.info, 1, file) == 1;
}

bool HeaderSizeOk(LONG width, LONG height) {
    return width > 0 && height > 0 &&
           static_cast<ULONGLONG>(width) * static_cast<ULONGLONG>(height) <= kLargestPixels;
}

}  // namespace

Photo::~Photo() {
    if (bitmap_)
        DeleteObject(bitmap_);
}

bool Photo::Open(const std::string &hostPath, std::string &error) {
    path_ = hostPath;
    File file(std::fopen(hostPath.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + hostPath + ": " + std::strerror(errno);
        return false;
    }
    BYTE magic[8] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, file.get());
    std::rewind(file.get());
    if (got >= 8 && !png_sig_cmp(magic, 0, 8)) {
        format_ = Format::Png;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        PngError failure{};
        png_set_error_fn(png, &failure, PngFail, PngWarning);
        if (setjmp(failure.jump)) {
            png_destroy_read_struct(&png, &info, nullptr);
            error = hostPath + " is a damaged PNG file: " + failure.message;
            return false;
        }
        png_init_io(png, file.get());
        png_read_info(png, info);
        fileWidth_ = static_cast<LONG>(png_get_image_width(png, info));
        fileHeight_ = static_cast<LONG>(png_get_image_height(png, info));
        png_destroy_read_struct(&png, &info, nullptr);
    } else if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        format_ = Format::Jpeg;
        jpeg_decompress_struct info{};
        JpegError failure{};
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = JpegFail;
        failure.manager.emit_message = JpegWarning;
        if (setjmp(failure.jump)) {
            jpeg_destroy_decompress(&info);
            error = hostPath + " is a damaged JPEG file: " + failure.message;
            return false;
        }
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file.get());
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        fileWidth_ = static_cast<LONG>(info.image_width);
        fileHeight_ = static_cast<LONG>(info.image_height);
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
            if (marker->marker == JPEG_APP0 + 1)
                orientation_ = ExifOrientation(marker->data, marker->data_length);
        jpeg_destroy_decompress(&info);
    } else if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') {
        format_ = Format::Bmp;
        BmpHeaders headers{};
        if (!ReadBmpHeaders(file.get(), headers) ||
            headers.info.biSize < sizeof(BITMAPINFOHEADER)) {
            error = hostPath + " is a damaged BMP file: its headers are cut short";
            return false;
        }
        const BITMAPINFOHEADER &h = headers.info;
        if (h.biCompression != BI_RGB ||
            (h.biBitCount != 24 && h.biBitCount != 32 && h.biBitCount != 8) || h.biPlanes != 1) {
            error = hostPath +
                    " is a BMP file of a kind this program does not read (only "
                    "uncompressed 8-, 24- and 32-bit pictures)";
            return false;
        }
        fileWidth_ = h.biWidth;
        // Top-down pictures give their height negative; the most negative one has no positive
        // counterpart and stands for a height beyond every limit.
        fileHeight_ = h.biHeight >= 0 ? h.biHeight
                      : h.biHeight == std::numeric_limits<LONG>::min()
                          ? std::numeric_limits<LONG>::max()
                          : -h.biHeight;
    } else {
        error = hostPath + " is no PNG, JPEG or BMP picture and no text page";
        return false;
    }
    if (!HeaderSizeOk(fileWidth_, fileHeight_)) {
        error = hostPath + " has a picture size this program does not print (" +
                std::to_string(fileWidth_) + " x " + std::to_string(fileHeight_) + ")";
        return false;
    }
    const bool across = orientation_ >= 5;
    shown_ = {across ? fileHeight_ : fileWidth_, across ? fileWidth_ : fileHeight_};
    return true;
}

namespace {

constexpr unsigned kWholeSize = 8;  // in eighths

// libjpeg's size of a side decoded at `eighths`: rounded up, as its decoder rounds.
LONG ScaledByEighths(LONG size, unsigned eighths) {
    return static_cast<LONG>((static_cast<long long>(size) * eighths + kWholeSize - 1) /
                             kWholeSize);
}

}  // namespace

unsigned Photo::Eighths(unsigned eighths) const {
    return format_ == Format::Jpeg && eighths >= 1 && eighths <= kWholeSize ? eighths : kWholeSize;
}

PhotoSize Photo::DecodedSize(bool turn, unsigned eighths) const {
    eighths = Eighths(eighths);
    const bool across = orientation_ >= 5;
    const LONG fileWidth = ScaledByEighths(fileWidth_, eighths),
               fileHeight = ScaledByEighths(fileHeight_, eighths);
    const LONG shownWidth = across ? fileHeight : fileWidth,
               shownHeight = across ? fileWidth : fileHeight;
    return turn ? PhotoSize{shownHeight, shownWidth} : PhotoSize{shownWidth, shownHeight};
}

bool Photo::Decode(bool turn, std::string &error, unsigned eighths) {
    eighths_ = Eighths(eighths);
    turned_ = turn;
    const LONG fileWidth = ScaledByEighths(fileWidth_, eighths_),
               fileHeight = ScaledByEighths(fileHeight_, eighths_);
    const PhotoSize decoded = DecodedSize(turn, eighths_);
    width_ = decoded.width;
    height_ = decoded.height;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width_, -height_, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_) {
        error = "not enough memory for the photo " + path_;
        return false;
    }
    const LONG stride = static_cast<LONG>((static_cast<size_t>(width_) * 3 + 3) / 4 * 4);
    // A file row as the decoders give it, blue, green, red per pixel (and room for alpha or
    // padding).
    RowPlacer placer(static_cast<BYTE *>(bits), stride, fileWidth, fileHeight, orientation_, turn,
                     static_cast<size_t>(fileWidth) * 4 + 4);
    File file(std::fopen(path_.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path_ + ": " + std::strerror(errno);
        return false;
    }
    if (format_ == Format::Jpeg) {
        jpeg_decompress_struct jpeg{};
        JpegError failure{};
        jpeg.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = JpegFail;
        failure.manager.emit_message = JpegWarning;
        if (setjmp(failure.jump)) {
            jpeg_destroy_decompress(&jpeg);
            error = path_ + " is a damaged or truncated JPEG file: " + failure.message;
            return false;
        }
        jpeg_create_decompress(&jpeg);
        jpeg_stdio_src(&jpeg, file.get());
        jpeg_read_header(&jpeg, TRUE);
        if (jpeg.num_components != 1 && jpeg.num_components != 3) {
            jpeg_destroy_decompress(&jpeg);
            error = path_ + " is a JPEG file in CMYK, which this program does not print";
            return false;
        }
        jpeg.out_color_space = JCS_EXT_BGR;
        jpeg.scale_num = eighths_;
        jpeg.scale_denom = kWholeSize;
        jpeg_start_decompress(&jpeg);
        if (static_cast<LONG>(jpeg.output_width) != fileWidth ||
            static_cast<LONG>(jpeg.output_height) != fileHeight) {
            jpeg_destroy_decompress(&jpeg);
            error = path_ + " could not be decoded at the size it is printed";
            return false;
        }
        while (jpeg.output_scanline < jpeg.output_height) {
            JSAMPROW rows[1] = {placer.NextRow()};
            const LONG y = static_cast<LONG>(jpeg.output_scanline);
            if (jpeg_read_scanlines(&jpeg, rows, 1) != 1)
                break;
            placer.Commit(y);
        }
        placer.Flush();
        jpeg_finish_decompress(&jpeg);
        jpeg_destroy_decompress(&jpeg);
        return true;
    }
    if (format_ == Format::Png) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop pngInfo = png ? png_create_info_struct(png) : nullptr;
        PngError failure{};
        png_set_error_fn(png, &failure, PngFail, PngWarning);
        if (setjmp(failure.jump)) {
            png_destroy_read_struct(&png, &pngInfo, nullptr);
            error = path_ + " is a damaged or truncated PNG file: " + failure.message;
            return false;
        }
        png_init_io(png, file.get());
        png_read_info(png, pngInfo);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        // Transparent parts print as the paper: white.
        png_color_16 white{0, 255, 255, 255, 255};
        png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        if (png_set_interlace_handling(png) > 1) {
            png_destroy_read_struct(&png, &pngInfo, nullptr);
            error = path_ + " is an interlaced PNG file; save it without interlacing to print it";
            return false;
        }
        png_read_update_info(png, pngInfo);
        if (png_get_rowbytes(png, pngInfo) > placer.RowBytes()) {
            png_destroy_read_struct(&png, &pngInfo, nullptr);
            error = path_ + " is a PNG file of a kind this program does not read";
            return false;
        }
        for (LONG y = 0; y < fileHeight_; ++y) {
            png_read_row(png, placer.NextRow(), nullptr);
            placer.Commit(y);
        }
        placer.Flush();
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return true;
    }
    // BMP: rows bottom-up unless the height is negative, each padded to 4 bytes.
    BmpHeaders headers{};
    if (!ReadBmpHeaders(file.get(), headers)) {
        error = path_ + " is a truncated BMP file";
        return false;
    }
    const BITMAPINFOHEADER &h = headers.info;
    RGBQUAD palette[256] = {};
    if (h.biBitCount == 8) {
        const DWORD used = h.biClrUsed && h.biClrUsed <= 256 ? h.biClrUsed : 256;
        if (std::fseek(file.get(), static_cast<long>(sizeof(BITMAPFILEHEADER) + h.biSize),
                       SEEK_SET) != 0 ||
            std::fread(palette, sizeof(RGBQUAD), used, file.get()) != used) {
            error = path_ + " is a truncated BMP file";
            return false;
        }
    }
    const size_t fileStride = (static_cast<size_t>(fileWidth_) * h.biBitCount / 8 + 3) / 4 * 4;
    std::vector<BYTE> packed(fileStride);
    if (std::fseek(file.get(), static_cast<long>(headers.file.bfOffBits), SEEK_SET) != 0) {
        error = path_ + " is a damaged BMP file";
        return false;
    }
    const bool bottomUp = h.biHeight > 0;
    for (LONG i = 0; i < fileHeight_; ++i) {
        if (std::fread(packed.data(), 1, fileStride, file.get()) != fileStride) {
            error = path_ + " is a truncated BMP file: its pixels end at row " + std::to_string(i);
            return false;
        }
        BYTE *row = placer.NextRow();
        for (LONG x = 0; x < fileWidth_; ++x) {
            const BYTE *from = h.biBitCount == 8
                                   ? &palette[packed[x]].rgbBlue
                                   : &packed[static_cast<size_t>(x) * h.biBitCount / 8];
            std::memcpy(&row[static_cast<size_t>(x) * 3], from, 3);
        }
        placer.Commit(bottomUp ? fileHeight_ - 1 - i : i);
    }
    placer.Flush();
    return true;
}

}  // namespace r42print
