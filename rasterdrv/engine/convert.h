// Pixel converters: every source pixel becomes one pixel of the band's format (red, green, blue
// bytes for the colour band, one grey byte for the grey band) before a kernel combines it.
#pragma once

#include "view.h"

namespace engine {

// Converts one pixel into the temporary (3 bytes for a 24-bit, 1 for an 8-bit destination).
// `source` is the byte holding the pixel; the column picks the bits of 1- and 4-bit pixels.
using ConvertPixel = void (*)(BYTE *temporary, const BYTE *source, XLATEOBJ *xlate, LONG column);

// What a converter prepares once per call: the translated band pixel of every index of an
// indexed source, so a row costs one lookup per pixel; for a 1-bit source also the eight band
// pixels of every source byte (for a 4-bit source the two), so a row costs one lookup per byte.
struct ConverterState {
    XLATEOBJ *xlate;
    BYTE lookup[256][3];
    BYTE eightPixels[256][8 * 3];
};

// Converts `count` pixels of a source row starting at `firstColumn`, one after the other.
using ConvertRow = void (*)(BYTE *out, const BYTE *sourceRow, LONG firstColumn, LONG count,
                            const ConverterState &state);

struct PixelConverter {
    ConvertPixel pixel;
    ConvertRow row;
    void (*prepare)(ConverterState &state, XLATEOBJ *xlate);
    BYTE sourceBitsPerPixel;
    BYTE outBytes;
    // The converted row equals the source bytes, so a caller may read the source in place.
    bool sourceAsIs;
    // Prepare fills ConverterState::lookup with the band pixel of every source index, so a
    // caller may look pixels up itself.
    bool looksUp;
    // The source's pixels are 24- or 32-bit colour bytes, red first or, with `swapped`, blue.
    bool directColour;
    bool swapped;
};

// [channel swap][source format][destination format], formats ordered 1, 4, 8, 16, 24, 32 bits;
// only the 8-bit and 24-bit destination columns are filled.
extern const PixelConverter *const PixelConverters[2][6][6];

// The grey of `count` 24-bit pixels into `out`, which must not overlap them: red, green, blue
// bytes, or blue, green, red with `swap`. Every form gives the bytes GreyOf gives.
using GreyRowFunction = void (*)(BYTE *out, const BYTE *pixels, LONG count, bool swap);
enum GreyRowForm : int { kGreyRowPlain, kGreyRowSse2, kGreyRowAvx2, kGreyRowForms };

// The form the 24-bit to grey converters use: the fastest this machine has.
extern GreyRowFunction activeGreyRow;
// A form, or null when this machine or build lacks it.
GreyRowFunction GreyRowOf(GreyRowForm form);
GreyRowForm ActiveGreyRowForm();
// Makes the converters use a form (tests and benchmarks compare them); false when it is missing.
bool UseGreyRowForm(GreyRowForm form);

// The converter for a destination and a source view, or null when the pair has none.
const PixelConverter *ChooseConverter(const SurfaceView &destination, const SurfaceView &source);

}  // namespace engine
