// Fuzz target: a band description, print settings and pixels from the input, converted by IPProc
// from a source buffer exactly as long as the description claims. The planes must match the
// oracle's byte for byte, and a refused band must be one the oracle could not convert either.
//
// Bands are small (up to 95 pixels by 23 lines; one input in sixteen is a tall band of up to 63
// pixels by 99 lines whose lines lie up to 4,398 bytes apart, as segmented bands need), so a run
// takes well under a millisecond: the work of a run grows with its pixels, which the segmented
// layout and the limit of what fits do not need. The processor is built here with plane regions
// of 64 KiB (see CMakeLists.txt), so a tall band can fill one or be refused for not fitting, and
// every byte of the plane buffer, set beforehand to a byte IPProc never writes, is compared on
// every run.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "colorproc/imageprocessor.h"
#include "reference_processor.h"

extern "C" BOOL IPProc(IP_CONTROL *control, const BYTE *source, BYTE *planes, DWORD *byteCount,
                       const IP_PARAMS *params);

namespace {

// Reads the input front to back; past its end every read is 0.
class InputReader {
  public:
    InputReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    const uint8_t *Rest(size_t &size) const {
        size = size_ - std::min(offset_, size_);
        return data_ + std::min(offset_, size_);
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t offset_ = 0;
};

// A setting near its valid range, now and then outside it.
SHORT Setting(uint8_t byte, int low, int high) {
    return static_cast<SHORT>(low - 2 + byte % (high - low + 5));
}

constexpr BYTE kUnwritten = 0x5A;
constexpr BYTE kWhite = 255;

// The bytes a band of this description spans: its last line's start plus one line of pixels.
size_t SourceBytes(const IP_CONTROL &control) {
    if (control.SourceLines == 0)
        return 0;
    const size_t stride = size_t(control.SourcePitch) * control.SourceFactor;
    const size_t last = control.SourceLines - 1u;
    size_t start = last * stride;
    if (control.SourceMode == IP_SOURCE_SEGMENTED && stride > 0 && stride <= 0x10000 &&
        control.SourceLines * stride > 0x10000)
        start = last / (0x10000 / stride) * 0x10000 + last % (0x10000 / stride) * stride;
    return start + size_t(control.SourceWidth) * (control.SourceBitsPerPixel / 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InputReader input(data, size);
    IP_CONTROL control{};
    control.SourceMode = input.Byte();
    control.SourceFactor = input.Byte() % 3;
    const uint8_t depth = input.Byte();
    control.SourceBitsPerPixel = depth % 8 == 7 ? 16 : (depth & 1 ? 8 : 24);
    const bool large = (control.SourceMode & 0xF0) == 0xF0;
    control.SourceMode &= 0x0F;
    control.SourceMode %= 3;
    control.SourceWidth = input.Word() % (large ? 64 : 96);
    control.SourceLines = input.Byte() % (large ? 100 : 24);
    control.SourcePitch = input.Word() % (large ? 2200 : 320);
    IP_PARAMS params{};
    params.PlaneWidth = static_cast<SHORT>(input.Word() % (large ? 800 : 112) - (large ? 40 : 8));
    params.PlaneLines = params.PlaneWidth;
    params.Brightness = Setting(input.Byte(), -5, 5);
    params.Contrast = Setting(input.Byte(), -5, 5);
    params.Saturate = Setting(input.Byte(), 0, 10);
    params.Sharpness = Setting(input.Byte(), -5, 5);
    params.Color_R = Setting(input.Byte(), -5, 5);
    params.Color_G = Setting(input.Byte(), -5, 5);
    params.Color_B = Setting(input.Byte(), -5, 5);

    size_t pixelBytes = 0;
    const uint8_t *pixels = input.Rest(pixelBytes);
    // The pixels repeated over the whole source, copied in doubling runs rather than byte by byte,
    // so the fill costs little next to the conversion.
    std::vector<BYTE> source(SourceBytes(control), 0xFF);
    if (pixelBytes && !source.empty()) {
        size_t filled = std::min(pixelBytes, source.size());
        std::memcpy(source.data(), pixels, filled);
        while (filled < source.size()) {
            const size_t copy = std::min(filled, source.size() - filled);
            std::memcpy(source.data() + filled, source.data(), copy);
            filled += copy;
        }
    }

    static std::vector<BYTE> planes(IP_PLANE_BUFFER_BYTES);
    static std::vector<BYTE> reference(IP_PLANE_BUFFER_BYTES, kWhite);
    std::fill(planes.begin(), planes.end(), kUnwritten);
    DWORD byteCount = 99;
    const bool converted = IPProc(&control, source.data(), planes.data(), &byteCount, &params);
    if (byteCount != 99)
        __builtin_trap();
    const bool fits =
        params.PlaneWidth >= 0 &&
        size_t(control.SourceLines) * params.PlaneWidth <=
            IP_PLANE_REGION_BYTES - IP_PLANE_HEADER_BYTES &&
        control.SourceBitsPerPixel != 16 &&
        (control.SourceLines == 0 || control.SourceWidth == 0 || params.PlaneWidth == 0 ||
         control.SourcePitch >= size_t(control.SourceWidth) * (control.SourceBitsPerPixel / 8));
    if (converted != fits)
        __builtin_trap();
    if (converted) {
        colorproctest::ReferencePlanesInto(control, source.data(), params, reference.data());
        if (planes != reference)
            __builtin_trap();
        std::fill(reference.begin(), reference.end(), kWhite);  // white again for the next run
    }
    return 0;
}
