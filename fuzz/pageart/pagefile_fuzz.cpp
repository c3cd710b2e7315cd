// Fuzz target: any bytes as a page file, read into a target and appended to, through the
// page-file entry points. The first eight bytes choose the target and the placement.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exports.h"
#include "fuzz_root.h"
#include "platform/kernel.h"

namespace {

constexpr size_t kControlBytes = 8;
constexpr size_t kGuardBytes = 64;
constexpr BYTE kGuard = 0xA5;

struct Target {
    BITMAP_DESC desc;
    std::vector<BYTE> bits;  // the lines, then guard bytes that must stay untouched
};

// Bit 0 of the first control byte picks the depth; the next two bytes give a width and a line
// count of 1 to 64, so neither is ever zero.
Target MakeTarget(const uint8_t *control) {
    Target target{};
    const int bitsPerPixel = control[0] & 1 ? 24 : 8;
    target.desc.Width = static_cast<WORD>(1 + control[1] % 64);
    target.desc.Lines = static_cast<WORD>(1 + control[2] % 64);
    // Rounded up to a multiple of four: 5 pixels at 24 bits take 15 bytes and get a pitch of 16.
    target.desc.Pitch = static_cast<WORD>((target.desc.Width * bitsPerPixel / 8 + 3) & ~3);
    target.desc.BitsPerPixel = static_cast<SHORT>(bitsPerPixel);
    target.desc.SegmentLines = 0x7FFF;
    const size_t lineBytes = size_t{target.desc.Pitch} * target.desc.Lines;
    target.bits.assign(lineBytes, 0xFF);
    // resize fills only the bytes it adds, so the lines keep 0xFF and the tail alone gets the
    // guard value.
    target.bits.resize(lineBytes + kGuardBytes, kGuard);
    return target;
}

// Finds the guard from the description again, so Pitch and Lines must still be as MakeTarget set
// them.
void CheckGuard(const Target &target) {
    const size_t lineBytes = size_t{target.desc.Pitch} * target.desc.Lines;
    if (!std::all_of(target.bits.begin() + static_cast<std::ptrdiff_t>(lineBytes),
                     target.bits.end(), [](BYTE value) { return value == kGuard; }))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kControlBytes)
        return 0;
    const std::string path = FuzzRoot() + "/page.tmp";
    // Mode "wb" empties a file left by an earlier input; an input of exactly eight bytes gives an
    // empty page file.
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + kControlBytes, 1, size - kControlBytes, file);
        std::fclose(file);
    }
    const HANDLE file = IECreateBitmapFile(nullptr, nullptr, "C:\\page.tmp");
    if (file == nullptr)
        return 0;

    WORD width = 0, lines = 0, pitch = 0;
    BYTE bits = 0, attribute = 0;
    (void)IEReadBitmapFileHeader(file, &width, &lines, &bits, &attribute, &pitch);
    // Built from the control bytes, not the header just read, so file and target may disagree in
    // size and depth.
    Target target = MakeTarget(data);
    const LONG x = static_cast<int8_t>(data[3]);
    const LONG y = static_cast<int8_t>(data[4]);
    // Bit 1 stretches the signed byte's range: 100 becomes 30000, far beyond the target's 64 lines
    // at most.
    const LONG firstLine = static_cast<int8_t>(data[5]) * (data[0] & 2 ? 300 : 1);
    (void)IEReadBitmapFile(file, x, y, &target.desc, target.bits.data(), firstLine, nullptr);
    CheckGuard(target);

    // Appending a band to the damaged file, then reading it again.
    LONG tableOffset = PAGE_FILE_TABLE_OFFSET + 2 * (data[6] % 8) + (data[7] & 1);
    (void)IEWriteBitmapFile(file, &tableOffset, &target.desc, target.bits.data(), nullptr);
    (void)IEReadBitmapFile(file, 0, 0, &target.desc, target.bits.data(), 0, nullptr);
    // Covers the append as well as the second read, as both were handed these bits.
    CheckGuard(target);
    IEDeleteBitmapFile(file, nullptr);
    return 0;
}
