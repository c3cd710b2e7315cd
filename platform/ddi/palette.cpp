// Palettes: indexed, bit-field, RGB and BGR palettes, and the conversion of their colour values
// to and from 8-bit red, green and blue.
#include <mutex>
#include <unordered_map>

#include "ddi/objects.h"
#include "platform/kernel.h"

namespace platform::ddi {
namespace {

// Links the handles given to callers with their heap-allocated Palette objects. EngCreatePalette
// adds an entry, FindPalette turns a handle into its Palette for the colour conversions, and
// EngDeletePalette removes and frees it. The lock guards both the map and the next handle value.
struct PaletteTable {
    std::mutex lock;
    std::unordered_map<UINT_PTR, Palette *> palettes;
    UINT_PTR nextValue = 0x30000;
};

// No destructor runs for the table at exit, so a palette call made from another static's
// destructor still finds it alive.
PaletteTable &Table() {
    static PaletteTable *table = new PaletteTable;  // lives until the process ends
    return *table;
}

// Gives 32 for a zero mask, a shift too wide for a ULONG, so both callers return before calling it
// with one.
int LowestBit(FLONG mask) {
    int shift = 0;
    while (shift < 32 && !(mask & (1u << shift)))
        ++shift;
    return shift;
}

// Scales a bit field to 8 bits, repeating its top bits so that the field's maximum is 255.
BYTE FieldToByte(ULONG value, FLONG mask) {
    if (!mask)
        return 0;
    int shift = LowestBit(mask);
    ULONG field = (value & mask) >> shift;
    ULONG maximum = mask >> shift;
    // Half the maximum is added so that the division rounds to nearest. With mask 0x7E0 the
    // maximum is 63, and a field of 32 gives (8160 + 31) / 63 = 130.
    return static_cast<BYTE>((field * 255 + maximum / 2) / maximum);
}

ULONG ByteToField(BYTE value, FLONG mask) {
    if (!mask)
        return 0;
    int shift = LowestBit(mask);
    ULONG maximum = mask >> shift;
    // The inverse of FieldToByte, also rounded to nearest: 128 under mask 0xF800 gives (128 * 31 +
    // 127) / 255 = 16, which shifted by 11 is 0x8000.
    return (((value * maximum + 127) / 255) << shift) & mask;
}

}  // namespace

// The lock covers only the lookup. The pointer stays owned by the table, so a caller must not use
// it once EngDeletePalette has run for that handle.
const Palette *FindPalette(HPALETTE palette) {
    PaletteTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.palettes.find(reinterpret_cast<UINT_PTR>(palette));
    return found == table.palettes.end() ? nullptr : found->second;
}

Rgb PaletteColour(const Palette &palette, ULONG value) {
    switch (palette.mode) {
        case PAL_INDEXED: {
            // An index beyond the palette reads as its first entry, never past its end.
            ULONG entry = value < palette.colours.size() ? palette.colours[value]
                          : palette.colours.empty()      ? 0
                                                         : palette.colours[0];
            // Entries hold red in the low byte: 0x0080FF is red 255, green 128, blue 0.
            return {static_cast<BYTE>(entry), static_cast<BYTE>(entry >> 8),
                    static_cast<BYTE>(entry >> 16)};
        }
        case PAL_BITFIELDS:
            return {FieldToByte(value, palette.masks[0]), FieldToByte(value, palette.masks[1]),
                    FieldToByte(value, palette.masks[2])};
        case PAL_BGR:
            return {static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
                    static_cast<BYTE>(value)};
        default:  // PAL_RGB
            return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                    static_cast<BYTE>(value >> 16)};
    }
}

ULONG PaletteValue(const Palette &palette, Rgb colour) {
    switch (palette.mode) {
        case PAL_INDEXED: {
            // The nearest entry by squared distance; the first of equals wins.
            ULONG best = 0, bestDistance = 0xFFFFFFFF;
            // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry always
            // replaces the starting value. An empty palette skips the loop and gives index 0.
            for (ULONG i = 0; i < palette.colours.size(); ++i) {
                ULONG entry = palette.colours[i];
                int dr = static_cast<int>(entry & 0xFF) - colour.red;
                int dg = static_cast<int>((entry >> 8) & 0xFF) - colour.green;
                int db = static_cast<int>((entry >> 16) & 0xFF) - colour.blue;
                ULONG distance = static_cast<ULONG>(dr * dr + dg * dg + db * db);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            return best;
        }
        case PAL_BITFIELDS:
            return ByteToField(colour.red, palette.masks[0]) |
                   ByteToField(colour.green, palette.masks[1]) |
                   ByteToField(colour.blue, palette.masks[2]);
        case PAL_BGR:
            return colour.blue | (colour.green << 8) | (static_cast<ULONG>(colour.red) << 16);
        default:  // PAL_RGB
            return colour.red | (colour.green << 8) | (static_cast<ULONG>(colour.blue) << 16);
    }
}

}  // namespace platform::ddi

extern "C" {

PLATFORM_API HPALETTE EngCreatePalette(ULONG mode, ULONG colourCount, ULONG *colours, FLONG red,
                                       FLONG green, FLONG blue) {
    using platform::ddi::Palette;
    constexpr ULONG kLargestPalette = 65536;
    bool known = mode == PAL_INDEXED || mode == PAL_BITFIELDS || mode == PAL_RGB || mode == PAL_BGR;
    // Bit fields need only one non-zero mask; a colour whose mask is zero reads as 0 and writes no
    // bits. The colour count matters for indexed palettes alone.
    if (!known || (mode == PAL_INDEXED && (colourCount == 0 || colourCount > kLargestPalette)) ||
        (mode == PAL_BITFIELDS && (red | green | blue) == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Palette *palette = new Palette;
    palette->mode = mode;
    // Zero-filled first, so an indexed palette created without colours is all black.
    if (mode == PAL_INDEXED)
        palette->colours.assign(colourCount, 0);
    if (mode == PAL_INDEXED && colours)
        for (ULONG i = 0; i < colourCount; ++i)
            palette->colours[i] = colours[i] & 0xFFFFFF;
    palette->masks[0] = red;
    palette->masks[1] = green;
    palette->masks[2] = blue;
    platform::ddi::PaletteTable &table = platform::ddi::Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Handles count up by 4 from the starting value, 0x30000 then 0x30004, and deletion does not
    // give a value back, so a stale handle does not find a newer palette.
    UINT_PTR value = table.nextValue;
    table.nextValue += 4;
    table.palettes.emplace(value, palette);
    return reinterpret_cast<HPALETTE>(value);
}

PLATFORM_API BOOL EngDeletePalette(HPALETTE palette) {
    platform::ddi::PaletteTable &table = platform::ddi::Table();
    platform::ddi::Palette *released = nullptr;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.palettes.find(reinterpret_cast<UINT_PTR>(palette));
        if (found == table.palettes.end())
            return FALSE;
        // Unlinked under the lock and freed after it: no later lookup can return this palette, and
        // a second delete of the same handle returns FALSE.
        released = found->second;
        table.palettes.erase(found);
    }
    delete released;
    return TRUE;
}

}  // extern "C"
