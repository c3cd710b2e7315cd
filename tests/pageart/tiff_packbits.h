// libtiff's own PackBits codec, reached through TIFF images held in memory: the peer that the
// page files' lines are checked against, in tests and benchmarks.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tiffpackbits {

// A TIFF file in memory, for libtiff's client I/O.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

// A grey image of `rows` rows of `rowBytes` bytes compressed with PackBits, `rowsPerStrip` rows
// to a strip. libtiff compresses every row on its own, so a strip is its rows' lines in a row.
class Encoder {
  public:
    Encoder(size_t rowBytes, size_t rows, size_t rowsPerStrip);
    ~Encoder();
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    bool Ok() const { return tiff_ != nullptr; }
    // Compresses the strip's rows; false when libtiff refused.
    bool EncodeStrip(uint32_t strip, const uint8_t *rows, size_t size);
    // Stores already compressed bytes as the strip.
    bool WriteRawStrip(uint32_t strip, const uint8_t *compressed, size_t size);
    // Closes the image and gives the TIFF file.
    std::vector<uint8_t> Finish();

  private:
    MemoryFile file_;
    TIFF *tiff_;
};

// Reads the strips of a PackBits TIFF file in memory, decoding straight from the file's bytes.
class Decoder {
  public:
    explicit Decoder(std::vector<uint8_t> tiffFile);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    bool Ok() const { return tiff_ != nullptr; }
    // The strip's compressed bytes as stored.
    std::vector<uint8_t> RawStrip(uint32_t strip);
    // Decodes a strip into `size` bytes; false when libtiff reports an error.
    bool DecodeStrip(uint32_t strip, uint8_t *rows, size_t size);

  private:
    MemoryFile file_;
    TIFF *tiff_;
};

// Each row of an image compressed by libtiff, one strip per row.
std::vector<std::vector<uint8_t>> EncodeRows(const uint8_t *image, size_t rowBytes, size_t rows);
// The rows decoded by libtiff from their compressed lines; empty when libtiff reports an error.
std::vector<uint8_t> DecodeRows(const std::vector<std::vector<uint8_t>> &lines, size_t rowBytes);

}  // namespace tiffpackbits
