// The pixel converters and the rule that picks one for a destination and a source. Each
// converter is one template giving both the per-pixel and the whole-row form.
#include "convert.h"

#include <cstring>

namespace engine {
namespace {

// The colour of an index: the translation's table entry, or what the translation makes of it
// when it has no table (a trivial or a palette-to-palette translation).
ULONG IndexedColour(XLATEOBJ *xlate, ULONG index) {
    // The bound test keeps an index at or past the table's end, say 20 with 16 entries, from
    // reading beyond pulXlate; such an index goes to GDI's own translation instead.
    if (xlate && xlate->pulXlate && index < xlate->cEntries)
        return xlate->pulXlate[index];
    return XLATEOBJ_iXlate(xlate, index);
}

// A source pixel's colour value: red in bits 0-7 unless the translation says otherwise, or the
// first three bytes of a 24- and 32-bit pixel.
template <int Bits>
ULONG SourceValue(const BYTE *source, XLATEOBJ *xlate, LONG column) {
    // The leftmost pixel sits in the highest bits: for 1-bit column 10, `column & 7` is 2, so the
    // byte is shifted right by 5; for 4 bits an even column is the high nibble. The 24- and 32-bit
    // branch ignores `xlate`, so a translation affects those pixels only through the Swap that
    // ChooseConverter picks.
    if constexpr (Bits == 1)
        return IndexedColour(xlate, (*source >> (7 - (column & 7))) & 1);
    else if constexpr (Bits == 4)
        return IndexedColour(xlate, (column & 1) ? (*source & 0x0F) : (*source >> 4));
    else if constexpr (Bits == 8)
        return IndexedColour(xlate, *source);
    else if constexpr (Bits == 16)
        return XLATEOBJ_iXlate(xlate, source[0] | (source[1] << 8));
    else
        return source[0] | (source[1] << 8) | (static_cast<ULONG>(source[2]) << 16);
}

// The source byte that holds the pixel of a column.
template <int Bits>
const BYTE *PixelAddress(const BYTE *row, LONG column) {
    // Column 10 lies in byte 1 of a 1-bit row, byte 5 of a 4-bit row and starts at byte 30 of a
    // 24-bit row. Which bits of a shared byte belong to the column is left to the caller.
    if constexpr (Bits == 1)
        return row + (column >> 3);
    else if constexpr (Bits == 4)
        return row + (column >> 1);
    else
        return row + static_cast<std::ptrdiff_t>(column) * (Bits / 8);
}

// Writes one band pixel from a colour value whose lowest byte is the first channel: three bytes as
// they come, or one grey byte.
template <bool Swap, int OutBytes>
inline void Store(BYTE *out, ULONG value) {
    BYTE first = static_cast<BYTE>(value), second = static_cast<BYTE>(value >> 8),
         third = static_cast<BYTE>(value >> 16);
    // The exchange has to come before the grey is taken, because GreyOf weighs red and blue
    // differently: 0x0000FF gives 76 as red but 28 once swapped to blue.
    if constexpr (Swap)
        std::swap(first, third);
    if constexpr (OutBytes == 3) {
        out[0] = first;
        out[1] = second;
        out[2] = third;
    } else {
        out[0] = GreyOf(first, second, third);
    }
}

template <int Bits>
constexpr bool kIndexed = Bits <= 8;

// A converter of the table: a source format, the channel swap and the destination size.
template <int Bits, bool Swap, int OutBytes>
struct TableConverter {
    // Works without Prepare, translating the pixel afresh on each call; `source` must already
    // point at the byte PixelAddress would give, since `column` only selects bits inside it.
    static void Pixel(BYTE *temporary, const BYTE *source, XLATEOBJ *xlate, LONG column) {
        Store<Swap, OutBytes>(temporary, SourceValue<Bits>(source, xlate, column));
    }
    // Must run before Row with the same translation: indexed rows read only the tables built here,
    // and 16-bit rows read state.xlate.
    static void Prepare(ConverterState &state, XLATEOBJ *xlate) {
        state.xlate = xlate;
        // Fills 2, 16 or 256 entries, each already swapped and reduced to grey where needed, so
        // Row only copies bytes. Entries beyond that count are left untouched.
        if constexpr (kIndexed<Bits>)
            for (ULONG index = 0; index < (1u << Bits); ++index)
                Store<Swap, OutBytes>(state.lookup[index], IndexedColour(xlate, index));
        // Built from `lookup`, so it has to follow the loop above. The highest bit comes first:
        // byte 0x80 expands to the pixel of index 1 followed by seven pixels of index 0.
        if constexpr (Bits == 1)
            for (ULONG byte = 0; byte < 256; ++byte)
                for (int bit = 0; bit < 8; ++bit)
                    std::memcpy(&state.eightPixels[byte][bit * OutBytes],
                                state.lookup[(byte >> (7 - bit)) & 1], OutBytes);
        if constexpr (Bits == 4)
            for (ULONG byte = 0; byte < 256; ++byte) {
                // The high nibble is the left pixel: byte 0x3A becomes the pixels of indices 3 and
                // 10. Only the first 2 * OutBytes bytes of the entry are set.
                std::memcpy(&state.eightPixels[byte][0], state.lookup[byte >> 4], OutBytes);
                std::memcpy(&state.eightPixels[byte][OutBytes], state.lookup[byte & 15], OutBytes);
            }
    }
    static void Row(BYTE *out, const BYTE *sourceRow, LONG firstColumn, LONG count,
                    const ConverterState &state) {
        if constexpr (Bits == 1) {
            LONG column = firstColumn, end = firstColumn + count;
            // Single pixels up to the next byte boundary, so that the whole-byte loop can use
            // eightPixels. Columns 5 to 24, for example, split into 5-7 here, 8-15 and 16-23 as
            // whole bytes, and 24 in the last loop.
            for (; column < end && (column & 7); ++column, out += OutBytes)
                std::memcpy(out, state.lookup[(sourceRow[column >> 3] >> (7 - (column & 7))) & 1],
                            OutBytes);
            for (; column + 8 <= end; column += 8, out += 8 * OutBytes)
                std::memcpy(out, state.eightPixels[sourceRow[column >> 3]], 8 * OutBytes);
            // The pixels left in a final partial byte go one at a time, because copying all eight
            // would write past the `count` pixels of `out`.
            for (; column < end; ++column, out += OutBytes)
                std::memcpy(out, state.lookup[(sourceRow[column >> 3] >> (7 - (column & 7))) & 1],
                            OutBytes);
        } else if constexpr (Bits == 4) {
            LONG column = firstColumn, end = firstColumn + count;
            // An odd first column is the low nibble of a byte whose high nibble lies outside the
            // request; after it `column` is even and whole bytes can be taken.
            if (column < end && (column & 1)) {
                std::memcpy(out, state.lookup[sourceRow[column >> 1] & 0x0F], OutBytes);
                ++column, out += OutBytes;
            }
            // Colour pairs are copied as eight bytes while a further pair follows to overwrite
            // the two bytes past them.
            if constexpr (OutBytes == 3)
                for (; column + 4 <= end; column += 2, out += 2 * OutBytes)
                    std::memcpy(out, state.eightPixels[sourceRow[column >> 1]], 8);
            // Takes every pair of a grey row, but at most the last pair of a colour row, with an
            // exact six-byte copy so nothing lands past the end. Seven colour pixels from column 0
            // go as 0-1 and 2-3 above, 4-5 here and 6 below.
            for (; column + 2 <= end; column += 2, out += 2 * OutBytes)
                std::memcpy(out, state.eightPixels[sourceRow[column >> 1]], 2 * OutBytes);
            if (column < end)
                std::memcpy(out, state.lookup[sourceRow[column >> 1] >> 4], OutBytes);
        } else if constexpr (Bits == 24 || Bits == 32) {
            constexpr int step = Bits / 8;
            const BYTE *pixel = sourceRow + static_cast<std::ptrdiff_t>(firstColumn) * step;
            // Offsets within a source pixel of the bytes treated as red and blue. A 32-bit pixel's
            // fourth byte is stepped over and does not reach the output.
            constexpr int red = Swap ? 2 : 0, blue = Swap ? 0 : 2;
            if constexpr (OutBytes == 3) {
                for (LONG i = 0; i < count; ++i) {
                    out[3 * i] = pixel[step * i + red];
                    out[3 * i + 1] = pixel[step * i + 1];
                    out[3 * i + 2] = pixel[step * i + blue];
                }
            } else if constexpr (Bits == 24) {
                // The same bytes as the loop below, many pixels at a time (grey_row.cpp).
                activeGreyRow(out, pixel, count, Swap);
            } else {
                for (LONG i = 0; i < count; ++i)
                    out[i] =
                        GreyOf(pixel[step * i + red], pixel[step * i + 1], pixel[step * i + blue]);
            }
        } else {
            // An 8-bit pixel is one copy from `lookup`; a 16-bit pixel has no prepared table and
            // asks the translation each time, through the state.xlate that Prepare stored.
            for (LONG i = 0; i < count; ++i, out += OutBytes) {
                LONG column = firstColumn + i;
                const BYTE *source = PixelAddress<Bits>(sourceRow, column);
                if constexpr (Bits == 4)
                    std::memcpy(out, state.lookup[(column & 1) ? (*source & 0x0F) : (*source >> 4)],
                                OutBytes);
                else if constexpr (Bits == 8)
                    std::memcpy(out, state.lookup[*source], OutBytes);
                else
                    Store<Swap, OutBytes>(out, SourceValue<Bits>(source, state.xlate, column));
            }
        }
    }
    // `sourceAsIs` holds only for 24 to 24 bits without a swap, the one case here where the output
    // bytes match the source bytes. The flags must stay in step with what Prepare and Row do,
    // since callers may bypass Row on their word.
    static constexpr PixelConverter kRecord = {Pixel,
                                               Row,
                                               Prepare,
                                               Bits,
                                               OutBytes,
                                               Bits == 24 && !Swap && OutBytes == 3,
                                               kIndexed<Bits>,
                                               Bits == 24 || Bits == 32,
                                               Swap};
};

// The byte itself: a grey or index source of the band's own kind. A colour band receives it
// in all three channels, so a grey source stays grey.
template <int OutBytes>
struct CopyByte {
    // The translation is ignored: a source byte of 0x40 becomes 0x40, or 0x40 three times in a
    // colour band.
    static void Pixel(BYTE *temporary, const BYTE *source, XLATEOBJ *, LONG) {
        std::memset(temporary, *source, OutBytes);
    }
    // Leaves `lookup` unfilled, which is why the record's `looksUp` is false.
    static void Prepare(ConverterState &state, XLATEOBJ *xlate) { state.xlate = xlate; }
    static void Row(BYTE *out, const BYTE *sourceRow, LONG firstColumn, LONG count,
                    const ConverterState &) {
        if constexpr (OutBytes == 1) {
            std::memcpy(out, sourceRow + firstColumn, count);
        } else {
            for (LONG i = 0; i < count; ++i)
                std::memset(out + 3 * i, sourceRow[firstColumn + i], 3);
        }
    }
    static constexpr PixelConverter kRecord = {Pixel,         Row,   Prepare, 8,    OutBytes,
                                               OutBytes == 1, false, false,   false};
};

// The palette index of a 1- or 4-bit pixel, for a band that holds indices.
template <int Bits>
struct IndexOf {
    static void Pixel(BYTE *temporary, const BYTE *source, XLATEOBJ *xlate, LONG column) {
        *temporary = static_cast<BYTE>(SourceValue<Bits>(source, xlate, column));
    }
    // Sets only the first byte of each entry, enough for this one-byte output. The translated
    // value is cut to its low byte and stored as an index, without the grey rule.
    static void Prepare(ConverterState &state, XLATEOBJ *xlate) {
        state.xlate = xlate;
        for (ULONG index = 0; index < (1u << Bits); ++index)
            state.lookup[index][0] = static_cast<BYTE>(IndexedColour(xlate, index));
    }
    static void Row(BYTE *out, const BYTE *sourceRow, LONG firstColumn, LONG count,
                    const ConverterState &state) {
        // Goes pixel by pixel from `lookup`; Prepare here does not fill eightPixels, so no
        // whole-byte shortcut may be used.
        for (LONG i = 0; i < count; ++i) {
            LONG column = firstColumn + i;
            const BYTE *source = PixelAddress<Bits>(sourceRow, column);
            ULONG index = Bits == 1 ? (*source >> (7 - (column & 7))) & 1
                                    : ((column & 1) ? (*source & 0x0F) : (*source >> 4));
            out[i] = state.lookup[index][0];
        }
    }
    static constexpr PixelConverter kRecord = {Pixel, Row,  Prepare, Bits, 1,
                                               false, true, false,   false};
};

// Naming a converter in the table below is what instantiates it; the table holds pointers to these
// static records, so a chosen converter needs no freeing.
template <int Bits, bool Swap>
constexpr const PixelConverter *kTo8 = &TableConverter<Bits, Swap, 1>::kRecord;
template <int Bits, bool Swap>
constexpr const PixelConverter *kTo24 = &TableConverter<Bits, Swap, 3>::kRecord;

// Index of a bit depth in the table's format order, or -1.
int FormatIndex(BYTE bitsPerPixel) {
    // The order must match both format dimensions of PixelConverters. The -1 has to be tested
    // before it is used as a subscript.
    switch (bitsPerPixel) {
        case 1:
            return 0;
        case 4:
            return 1;
        case 8:
            return 2;
        case 16:
            return 3;
        case 24:
            return 4;
        case 32:
            return 5;
        default:
            return -1;
    }
}

bool IsPlainByte(const PixelFormat &format) {
    return format.colourMode == kColourGrey || format.colourMode == kColourIndex;
}

enum class Probe { Identity, RedBlueSwap, Other };

// How the translation treats the channel masks: unchanged, red and blue exchanged, or neither.
Probe ProbeTranslation(XLATEOBJ *xlate, bool withFourthChannel) {
    // Three pure channel values stand for the whole translation. Red giving 0xFF0000, green
    // unchanged and blue giving 0xFF, for instance, is a RedBlueSwap.
    ULONG red = XLATEOBJ_iXlate(xlate, 0xFF), green = XLATEOBJ_iXlate(xlate, 0xFF00),
          blue = XLATEOBJ_iXlate(xlate, 0xFF0000);
    // For a 32-bit source the top byte must translate to 0; a translation that lets it through
    // counts as Other even when the three colours are unchanged.
    ULONG fourth = withFourthChannel ? XLATEOBJ_iXlate(xlate, 0xFF000000) : 0;
    if (green != 0xFF00 || fourth != 0)
        return Probe::Other;
    if (red == 0xFF && blue == 0xFF0000)
        return Probe::Identity;
    if (red == 0xFF0000 && blue == 0xFF)
        return Probe::RedBlueSwap;
    return Probe::Other;
}

}  // namespace

// clang-format off
const PixelConverter *const PixelConverters[2][6][6] = {
    {   // without channel swap; destination 1, 4, 8, 16, 24, 32 bits
        {nullptr, nullptr, kTo8<1, false>,  nullptr, kTo24<1, false>,  nullptr},
        {nullptr, nullptr, kTo8<4, false>,  nullptr, kTo24<4, false>,  nullptr},
        {nullptr, nullptr, kTo8<8, false>,  nullptr, kTo24<8, false>,  nullptr},
        {nullptr, nullptr, kTo8<16, false>, nullptr, kTo24<16, false>, nullptr},
        {nullptr, nullptr, kTo8<24, false>, nullptr, kTo24<24, false>, nullptr},
        {nullptr, nullptr, kTo8<32, false>, nullptr, kTo24<32, false>, nullptr},
    },
    {   // with red and blue exchanged
        {nullptr, nullptr, kTo8<1, true>,  nullptr, kTo24<1, true>,  nullptr},
        {nullptr, nullptr, kTo8<4, true>,  nullptr, kTo24<4, true>,  nullptr},
        {nullptr, nullptr, kTo8<8, true>,  nullptr, kTo24<8, true>,  nullptr},
        {nullptr, nullptr, kTo8<16, true>, nullptr, kTo24<16, true>, nullptr},
        {nullptr, nullptr, kTo8<24, true>, nullptr, kTo24<24, true>, nullptr},
        {nullptr, nullptr, kTo8<32, true>, nullptr, kTo24<32, true>, nullptr},
    },
};
// clang-format on

const PixelConverter *ChooseConverter(const SurfaceView &destination, const SurfaceView &source) {
    const PixelFormat &to = *destination.format, &from = *source.format;
    // Multi-plane surfaces and an 8-bit destination with three channels have no converter. Null
    // can also come later from an empty table column, so callers must test the result on every
    // path.
    if (to.planes != 1 || from.planes != 1 || (to.bitsPerPixel == 8 && to.channels == 3))
        return nullptr;
    int toIndex = FormatIndex(to.bitsPerPixel), fromIndex = FormatIndex(from.bitsPerPixel);
    if (toIndex < 0 || fromIndex < 0)
        return nullptr;
    const PixelConverter *copyByte =
        to.bitsPerPixel == 8 ? &CopyByte<1>::kRecord : &CopyByte<3>::kRecord;
    // An indexed source needs no channel swap, because its translation already yields the
    // destination's value for each index. A destination holding indices takes 1- and 4-bit sources
    // through IndexOf, keeping the grey rule away from them.
    if (source.pixelClass == kPixelIndexed) {
        if (to.channels == 1 && to.colourMode == kColourIndex && from.bitsPerPixel == 1)
            return &IndexOf<1>::kRecord;
        if (to.channels == 1 && to.colourMode == kColourIndex && from.bitsPerPixel == 4)
            return &IndexOf<4>::kRecord;
        return PixelConverters[0][fromIndex][toIndex];
    }
    if (from.bitsPerPixel == to.bitsPerPixel) {
        if (IsPlainByte(from))
            return copyByte;
        // At equal depth the translation is not probed: one that is present and not marked trivial
        // is taken as a red and blue exchange. Without one, 24 to 24 bits gets the converter whose
        // source can be read in place.
        bool trivial = !from.xlate || (from.xlate->flXlate & XO_TRIVIAL);
        return PixelConverters[trivial ? 0 : 1][fromIndex][toIndex];
    }
    // `swap` as set here is the answer for an Identity translation: only a blue-first destination
    // needs the exchange. If the translation itself swaps, the answer reverses: an RGB or grey
    // destination needs the exchange, while for a BGR one the two cancel out.
    bool swap = to.colourMode == kColourBgr;
    bool swapForSwappingTranslation = to.colourMode == kColourRgb || to.colourMode == kColourGrey;
    // A 32-bit source is always probed, a 24-bit one only on its way to 8 bits with a translation
    // present. The remaining pairs end with no swap.
    if (from.bitsPerPixel == 32 ||
        (from.bitsPerPixel == 24 && to.bitsPerPixel == 8 && from.xlate)) {
        Probe probe = ProbeTranslation(from.xlate, from.bitsPerPixel == 32);
        if (probe == Probe::RedBlueSwap)
            swap = swapForSwappingTranslation;
        else if (probe == Probe::Other)
            swap = false;
    } else if (from.bitsPerPixel == 8 && from.channels == 1) {
        // Equal depths have returned already, so an 8-bit grey or index source reaching this point
        // is being widened, and its byte is repeated in all three channels.
        if (IsPlainByte(from))
            return copyByte;
        swap = false;
    } else {
        swap = false;
    }
    return PixelConverters[swap ? 1 : 0][fromIndex][toIndex];
}

}  // namespace engine
