// Per-format pixel access for the drawing fall-backs: one row per bitmap format, with a null row
// for surfaces that have no pixels to read.
#include <array>

#include "ddi/objects.h"

namespace platform::ddi {
namespace {

ULONG Read1(const BYTE *row, LONG x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
void Write1(BYTE *row, LONG x, ULONG value) {
    BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<BYTE>((value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
}
// The high nibble holds the even column.
ULONG Read4(const BYTE *row, LONG x) {
    return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
}
void Write4(BYTE *row, LONG x, ULONG value) {
    BYTE &byte = row[x >> 1];
    byte = (x & 1) ? static_cast<BYTE>((byte & 0xF0) | (value & 0x0F))
                   : static_cast<BYTE>((byte & 0x0F) | ((value & 0x0F) << 4));
}
ULONG Read8(const BYTE *row, LONG x) {
    return row[x];
}
void Write8(BYTE *row, LONG x, ULONG value) {
    row[x] = static_cast<BYTE>(value);
}
ULONG Read16(const BYTE *row, LONG x) {
    const BYTE *p = row + 2 * x;
    return p[0] | (p[1] << 8);
}
void Write16(BYTE *row, LONG x, ULONG value) {
    BYTE *p = row + 2 * x;
    p[0] = static_cast<BYTE>(value);
    p[1] = static_cast<BYTE>(value >> 8);
}
ULONG Read24(const BYTE *row, LONG x) {
    const BYTE *p = row + 3 * x;
    return p[0] | (p[1] << 8) | (static_cast<ULONG>(p[2]) << 16);
}
void Write24(BYTE *row, LONG x, ULONG value) {
    BYTE *p = row + 3 * x;
    p[0] = static_cast<BYTE>(value);
    p[1] = static_cast<BYTE>(value >> 8);
    p[2] = static_cast<BYTE>(value >> 16);
}
ULONG Read32(const BYTE *row, LONG x) {
    const BYTE *p = row + 4 * x;
    return p[0] | (p[1] << 8) | (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[3]) << 24);
}
void Write32(BYTE *row, LONG x, ULONG value) {
    BYTE *p = row + 4 * x;
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<BYTE>(value >> (8 * k));
}

// Indexed by iBitmapFormat; row 0 and the compressed formats are the null row.
constexpr std::array<PixelAccess, 9> kPixelAccess = {{
    {nullptr, nullptr, 0},  // 0: no format
    {Read1, Write1, 1},     // BMF_1BPP
    {Read4, Write4, 4},     // BMF_4BPP
    {Read8, Write8, 8},     // BMF_8BPP
    {Read16, Write16, 16},  // BMF_16BPP
    {Read24, Write24, 24},  // BMF_24BPP
    {Read32, Write32, 32},  // BMF_32BPP
    {nullptr, nullptr, 0},  // BMF_JPEG
    {nullptr, nullptr, 0},  // BMF_PNG
}};
static_assert(kPixelAccess.size() == BMF_PNG + 1);

}  // namespace

const PixelAccess &PixelAccessFor(ULONG format) {
    return format < kPixelAccess.size() ? kPixelAccess[format] : kPixelAccess[0];
}

}  // namespace platform::ddi
