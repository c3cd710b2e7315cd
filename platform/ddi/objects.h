// The private side of the DDI objects: what the platform keeps behind each public record, and
// the per-format pixel access that every drawing fall-back shares.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/ddi.h"

namespace platform::ddi {

// ---- Objects handed out by address ----
// The public records GDI hands out (XLATEOBJ, CLIPOBJ, BRUSHOBJ) are the first member of a
// private object. A registry of the addresses tells the platform's own objects from records a
// caller filled itself, which have no private side.
template <class Public>
class ObjectRegistry {
  public:
    void Insert(const Public *object) {
        std::lock_guard<std::mutex> guard(lock_);
        objects_.insert(object);
    }
    bool Erase(const Public *object) {
        std::lock_guard<std::mutex> guard(lock_);
        return objects_.erase(object) != 0;
    }
    template <class Private>
    Private *Find(const Public *object) {
        std::lock_guard<std::mutex> guard(lock_);
        return objects_.count(object) ? reinterpret_cast<Private *>(const_cast<Public *>(object))
                                      : nullptr;
    }

  private:
    std::mutex lock_;
    std::unordered_set<const Public *> objects_;
};

// ---- Surfaces ----
struct DecodedPicture;
struct SurfaceObject {
    SURFOBJ surface{};  // first member: a SURFOBJ pointer handed out is this object's address
    BYTE *ownedBits = nullptr;
    FLONG hooks = 0;
    bool banding = false;
    int locks = 0;
    bool deleted = false;
    // A JPEG or PNG surface's pixels, decoded at its first use by a drawing fall-back and kept
    // until the surface is deleted: a page drawn band by band decodes its pictures once. (Its
    // compressed bytes are therefore read once, at that first use.)
    std::once_flag decodeOnce;
    std::unique_ptr<DecodedPicture> decoded;
};

// The surface behind a SURFOBJ pointer the platform handed out, or nullptr.
SurfaceObject *FindSurface(const SURFOBJ *surface);

// ---- Palettes ----
struct Palette {
    ULONG mode = 0;
    std::vector<ULONG> colours;  // indexed palettes: PAL_RGB entries
    FLONG masks[3] = {0, 0, 0};  // bit fields: red, green, blue
};
const Palette *FindPalette(HPALETTE palette);

// A colour of a palette split into 8-bit red, green and blue, and back.
struct Rgb {
    BYTE red, green, blue;
};
Rgb PaletteColour(const Palette &palette, ULONG value);
ULONG PaletteValue(const Palette &palette, Rgb colour);

// ---- Brushes ----
// The brush GDI made for a call; nullptr for a BRUSHOBJ the platform did not create.
const PLATFORM_BRUSH *FindBrushDescription(const BRUSHOBJ *brush);

// ---- Pixels ----
// Reads and writes one pixel value of a row; a table row per format, the null row for formats
// without pixels (device surfaces, compressed pictures), so a caller tests `read` once per call.
struct PixelAccess {
    ULONG (*read)(const BYTE *row, LONG x);
    void (*write)(BYTE *row, LONG x, ULONG value);
    ULONG bitsPerPixel;
};
const PixelAccess &PixelAccessFor(ULONG format);

// Minimal stride in bytes of a row of `width` pixels of a format, rounded up to 4; 0 for an
// unknown format or a size that does not fit 32 bits.
ULONG AlignedStride(ULONG format, LONG width);

inline BYTE *RowAddress(const SURFOBJ &surface, LONG y) {
    return static_cast<BYTE *>(surface.pvScan0) + static_cast<std::ptrdiff_t>(y) * surface.lDelta;
}

// Applies a ROP3 code bit by bit: result bit = bit (4 P + 2 S + D) of the code.
inline ULONG ApplyRop3(ULONG code, ULONG pattern, ULONG source, ULONG destination) {
    ULONG result = 0;
    for (ULONG term = 0; term < 8; ++term) {
        if (!(code & (1u << term)))
            continue;
        ULONG p = (term & 4) ? pattern : ~pattern;
        ULONG s = (term & 2) ? source : ~source;
        ULONG d = (term & 1) ? destination : ~destination;
        result |= p & s & d;
    }
    return result;
}

// ---- Pictures ----
// A JPEG or PNG surface decoded into a top-down 24-bit bitmap whose pixels are stored blue,
// green, red, as in a 24-bit DIB. Empty (no bits) when the picture cannot be decoded.
struct FreeBytes {
    void operator()(BYTE *bytes) const { std::free(bytes); }
};
using OwnedBytes = std::unique_ptr<BYTE, FreeBytes>;

struct DecodedPicture {
    SURFOBJ surface{};
    OwnedBytes bits;
};
[[nodiscard]] bool DecodePicture(const SURFOBJ &picture, DecodedPicture &decoded);

// A surface with readable pixels: the surface itself, or the decoded form of a picture (the one
// kept with the platform's own surface, else decoded into `storage`). Returns nullptr when
// neither is possible.
const SURFOBJ *ReadableSurface(const SURFOBJ *surface, DecodedPicture &storage);

// ---- What every drawing fall-back shares ----
// A translation resolved once per call, so the pixel loop does not look the object up again.
class ColourTranslation {
  public:
    explicit ColourTranslation(XLATEOBJ *xlate);
    ULONG operator()(ULONG colour) const;
    // Whether the translated values are palette indices, which cannot be averaged.
    bool ToIndices() const { return xlate_ && xlate_->iDstType == PAL_INDEXED; }
    // The palettes of a translation the platform made, for averaging in colour; null otherwise.
    const Palette *SourcePalette() const { return palettes_[0]; }
    const Palette *DestinationPalette() const { return palettes_[1]; }

  private:
    const XLATEOBJ *xlate_;
    const Palette *source_ = nullptr;
    const Palette *destination_ = nullptr;
    const Palette *palettes_[2] = {nullptr, nullptr};
};

// Calls visit(rectangle) for every clip rectangle intersected with `bounds` (already limited
// to the target surface); a null or trivial clip gives `bounds` itself.
void ForEachClipRectangle(CLIPOBJ *clip, const RECTL &bounds, void (*visit)(const RECTL &, void *),
                          void *context);

// A private copy of a surface's pixels, for a source that is also the target of the call.
struct SurfaceCopy {
    SURFOBJ surface{};
    OwnedBytes bits;
};
[[nodiscard]] bool CopySurface(const SURFOBJ &original, SurfaceCopy &copy);

// Coordinates beyond this are refused: no surface is that large, and keeping them small lets
// every offset and extent be computed without overflow.
constexpr LONG kLargestCoordinate = 0x1FFFFFFF;
inline bool IsReasonable(const RECTL *rect) {
    return !rect || (rect->left >= -kLargestCoordinate && rect->left <= kLargestCoordinate &&
                     rect->top >= -kLargestCoordinate && rect->top <= kLargestCoordinate &&
                     rect->right >= -kLargestCoordinate && rect->right <= kLargestCoordinate &&
                     rect->bottom >= -kLargestCoordinate && rect->bottom <= kLargestCoordinate);
}
inline bool IsReasonable(const POINTL *point) {
    return !point || (point->x >= -kLargestCoordinate && point->x <= kLargestCoordinate &&
                      point->y >= -kLargestCoordinate && point->y <= kLargestCoordinate);
}

// False for a surface with no width or no height: it has no pixel to read, and no index can be
// wrapped modulo its size.
inline bool HasPixels(const SURFOBJ &surface) {
    return surface.sizlBitmap.cx > 0 && surface.sizlBitmap.cy > 0;
}

// Non-negative remainder; 0 for a size of 0 or less, which callers refuse before (HasPixels).
inline LONG WrapIndex(LONG value, LONG size) {
    if (size <= 0)
        return 0;
    LONG r = value % size;
    return r < 0 ? r + size : r;
}

}  // namespace platform::ddi
