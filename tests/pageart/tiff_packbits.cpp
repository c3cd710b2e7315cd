// libtiff's PackBits codec on TIFF images in memory.
#include "tiff_packbits.h"

#include <algorithm>
#include <cstring>

namespace tiffpackbits {
namespace {

tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto *file = static_cast<MemoryFile *>(handle);
    const uint64_t available =
        file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
    const size_t count =
        static_cast<size_t>(std::min<uint64_t>(available, static_cast<uint64_t>(size)));
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    return static_cast<tsize_t>(count);
}

tsize_t WriteProc(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto *file = static_cast<MemoryFile *>(handle);
    const size_t end = static_cast<size_t>(file->position) + static_cast<size_t>(size);
    if (file->bytes.size() < end)
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, buffer, static_cast<size_t>(size));
    file->position = end;
    return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto *file = static_cast<MemoryFile *>(handle);
    const uint64_t base = whence == SEEK_CUR   ? file->position
                          : whence == SEEK_END ? file->bytes.size()
                                               : 0;
    file->position = base + offset;
    return file->position;
}

int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t handle) {
    return static_cast<MemoryFile *>(handle)->bytes.size();
}

int MapProc(thandle_t handle, tdata_t *base, toff_t *size) {
    auto *file = static_cast<MemoryFile *>(handle);
    *base = file->bytes.data();
    *size = file->bytes.size();
    return 1;
}
int NoMapProc(thandle_t, tdata_t *, toff_t *) {
    return 0;
}
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// libtiff reports through process-wide handlers; the tests look at results instead.
void Quiet(const char *, const char *, va_list) {}

TIFF *Open(MemoryFile &file, const char *mode) {
    TIFFSetErrorHandler(Quiet);
    TIFFSetWarningHandler(Quiet);
    const bool reading = mode[0] == 'r';
    return TIFFClientOpen("memory", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                          reading ? MapProc : NoMapProc, UnmapProc);
}

}  // namespace

Encoder::Encoder(size_t rowBytes, size_t rows, size_t rowsPerStrip) : tiff_(Open(file_, "w")) {
    if (tiff_ == nullptr)
        return;
    TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rowBytes));
    TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows));
    TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rowsPerStrip));
}

Encoder::~Encoder() {
    if (tiff_ != nullptr)
        TIFFClose(tiff_);
}

bool Encoder::EncodeStrip(uint32_t strip, const uint8_t *rows, size_t size) {
    return TIFFWriteEncodedStrip(tiff_, strip, const_cast<uint8_t *>(rows),
                                 static_cast<tmsize_t>(size)) >= 0;
}

bool Encoder::WriteRawStrip(uint32_t strip, const uint8_t *compressed, size_t size) {
    return TIFFWriteRawStrip(tiff_, strip, const_cast<uint8_t *>(compressed),
                             static_cast<tmsize_t>(size)) >= 0;
}

std::vector<uint8_t> Encoder::Finish() {
    if (tiff_ != nullptr)
        TIFFClose(tiff_);
    tiff_ = nullptr;
    return std::move(file_.bytes);
}

Decoder::Decoder(std::vector<uint8_t> tiffFile) : tiff_(nullptr) {
    file_.bytes = std::move(tiffFile);
    tiff_ = Open(file_, "r");
}

Decoder::~Decoder() {
    if (tiff_ != nullptr)
        TIFFClose(tiff_);
}

std::vector<uint8_t> Decoder::RawStrip(uint32_t strip) {
    std::vector<uint8_t> raw(static_cast<size_t>(TIFFRawStripSize(tiff_, strip)));
    const tmsize_t read =
        TIFFReadRawStrip(tiff_, strip, raw.data(), static_cast<tmsize_t>(raw.size()));
    raw.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return raw;
}

bool Decoder::DecodeStrip(uint32_t strip, uint8_t *rows, size_t size) {
    return TIFFReadEncodedStrip(tiff_, strip, rows, static_cast<tmsize_t>(size)) ==
           static_cast<tmsize_t>(size);
}

std::vector<std::vector<uint8_t>> EncodeRows(const uint8_t *image, size_t rowBytes, size_t rows) {
    Encoder encoder(rowBytes, rows, 1);
    for (size_t row = 0; row < rows; ++row)
        if (!encoder.EncodeStrip(static_cast<uint32_t>(row), image + row * rowBytes, rowBytes))
            return {};
    Decoder reader(encoder.Finish());
    std::vector<std::vector<uint8_t>> lines;
    for (size_t row = 0; row < rows; ++row)
        lines.push_back(reader.RawStrip(static_cast<uint32_t>(row)));
    return lines;
}

std::vector<uint8_t> DecodeRows(const std::vector<std::vector<uint8_t>> &lines, size_t rowBytes) {
    // A TIFF whose strips are the given lines, stored raw, then decoded by libtiff.
    Encoder encoder(rowBytes, lines.size(), 1);
    for (size_t row = 0; row < lines.size(); ++row)
        if (!encoder.WriteRawStrip(static_cast<uint32_t>(row), lines[row].data(),
                                   lines[row].size()))
            return {};
    Decoder decoder(encoder.Finish());
    std::vector<uint8_t> image(rowBytes * lines.size());
    if (!decoder.Ok())
        return {};
    for (size_t row = 0; row < lines.size(); ++row)
        if (!decoder.DecodeStrip(static_cast<uint32_t>(row), image.data() + row * rowBytes,
                                 rowBytes))
            return {};
    return image;
}

}  // namespace tiffpackbits
