// The blank search: where the non-white data of a band line begins and how long it runs, so
// that the image processor can skip white areas.
#include <bit>
#include <cstdint>
#include <cstring>

#include "exports.h"
#include "platform/types.h"

namespace pageart {
namespace {

constexpr uint64_t kWhiteWord = ~uint64_t{0};
constexpr BYTE kWhite = 0xFF;
// The first index is reported in 16 bits, as wide as a band line can be.
constexpr LONG kMaxPixels = 0xFFFF;

uint64_t LoadWord(const BYTE *bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// A pixel is white when all its bytes are 255, so the first and last non-white byte of the line
// lie in its first and last non-white pixel, whatever the pixel size.
size_t FirstNonWhiteByte(const BYTE *bytes, size_t size) {
    size_t index = 0;
    for (; index + 8 <= size; index += 8) {
        const uint64_t word = LoadWord(bytes + index);
        if (word != kWhiteWord)
            return index + static_cast<size_t>(std::countr_one(word)) / 8;
    }
    while (index < size && bytes[index] == kWhite)
        ++index;
    return index;
}

// Only called when a non-white byte exists.
size_t LastNonWhiteByte(const BYTE *bytes, size_t size) {
    size_t end = size;
    for (; end >= 8; end -= 8) {
        const uint64_t word = LoadWord(bytes + end - 8);
        if (word != kWhiteWord)
            return end - 1 - static_cast<size_t>(std::countl_one(word)) / 8;
    }
    while (bytes[end - 1] == kWhite)
        --end;
    return end - 1;
}

}  // namespace
}  // namespace pageart

using namespace pageart;

DRIVER_EXPORT LONG IESearchDataBits(const BYTE *line, LONG pixelCount, LONG bytesPerPixel,
                                    WORD *firstIndex) {
    if (line == nullptr || pixelCount <= 0 || pixelCount > kMaxPixels ||
        (bytesPerPixel != 1 && bytesPerPixel != 3))
        return 0;
    const size_t bytes = static_cast<size_t>(pixelCount) * static_cast<size_t>(bytesPerPixel);
    const size_t first = FirstNonWhiteByte(line, bytes);
    if (first == bytes)
        return 0;
    const size_t last = LastNonWhiteByte(line, bytes);
    const size_t firstPixel = first / static_cast<size_t>(bytesPerPixel);
    const size_t lastPixel = last / static_cast<size_t>(bytesPerPixel);
    if (firstIndex != nullptr)
        *firstIndex = static_cast<WORD>(firstPixel);
    return static_cast<LONG>(lastPixel - firstPixel + 1);
}
