// Stretched bit-block transfers into the band: QVDrvStretchBlt, the check of its rectangles,
// the vertical drivers and the horizontal scalers.
//
// Everything is chosen and laid out once per call: the converter, the scaler and driver of each
// axis, and a run table per axis for the part of the target that lies on the band. Each clip
// rectangle takes its slice of the tables, so any clip, and so any band of a page, shows
// exactly the pixels the unclipped stretch shows there: bands meet without seams. A source row
// is converted once for each target row that needs it, and an enlarged row is produced once and
// then copied into the rest of its run.
#include <algorithm>
#include <cstring>

#include "convert.h"
#include "stretch_average.h"
#include "stretch_axis.h"

namespace engine {
namespace {

constexpr BYTE kNothingToDraw = 255;

// What the stretch core tells the entry point.
enum CoreResult { kCoreFailed = 0, kCoreDrawn = 1, kCoreHandOff = 2, kCoreOutside = 3 };

struct StretchCall;
// Scales one source row into `count` band pixels at `out`, for target columns from table index
// `first` on.
using HorizontalScaler = void (*)(StretchCall &call, const BYTE *sourceRow, BYTE *out, LONG first,
                                  LONG count);
// Draws the rows of one cut clip rectangle.
using VerticalDriver = void (*)(StretchCall &call, const RECTL &rect);

// One call, laid out before the first clip rectangle.
struct StretchCall {
    const SurfaceView *target = nullptr, *source = nullptr;
    StretchAxis horizontal, vertical;
    const PixelConverter *converter = nullptr;
    ConverterState converterState;
    LONG outBytes = 0;         // 1 (grey band) or 3 (colour band)
    LONG sourceBytes = 0;      // bytes of a whole-byte source pixel, 0 for 1- and 4-bit pixels
    LONG subByteShift = 0;     // column to byte: 3 for 1-bit, 1 for 4-bit pixels
    bool readInPlace = false;  // the source bytes already are band pixels
    // The target pixels the call draws: its rectangle on the surface, where the source pixels it
    // reads lie on the source surface. The run tables are indexed from its left and top.
    RECTL visible{};
    SourceRun *columns = nullptr, *rows = nullptr;
    BYTE *converted = nullptr;  // a converted source span
    BYTE *compact = nullptr;    // the source pixels a reduction keeps, side by side
    BYTE *rowBuffer = nullptr;  // a scaled row on its way to be averaged into the target
    HorizontalScaler scale = nullptr;
    VerticalDriver drive = nullptr;
    // Fetches of band pixels straight from a source row, when the source allows (else null).
    void (*gather)(const StretchCall &, const BYTE *, BYTE *, const SourceRun *, LONG) = nullptr;
    void (*average)(const StretchCall &, const BYTE *, BYTE *, const SourceRun *, LONG) = nullptr;
    // Colour rows averaged across their columns can be averaged into the target as they are
    // made; `blend` says the row being scaled is a further row of a vertical run.
    bool blendsInPlace = false;
    bool blend = false;
    AverageColourRuns averageVector = nullptr;
    // Enlarged colour rows repeated from their converted span.
    RepeatColourRuns repeatVector = nullptr;
    RunGroup *runGroups = nullptr;  // of the clip rectangle being drawn
    LONG groupsDone = 0;            // the columns they cover from its left
};

// ---- Horizontal scalers ----

// Band pixels travel as four-byte words: red, green, blue in the low three bytes, the fourth
// whatever followed in memory. Words are stored overlapping, each next pixel's store covering
// the previous one's fourth byte, and the last pixel of a span is stored as three bytes so
// nothing past the span changes.
inline ULONG LoadWord(const BYTE *pixel) {
    ULONG word;
    std::memcpy(&word, pixel, 4);
    return word;
}
inline void StoreWord(BYTE *out, ULONG word) {
    std::memcpy(out, &word, 4);
}
inline void StoreLast(BYTE *out, ULONG word) {
    std::memcpy(out, &word, 3);
}

// The band word of a 24- or 32-bit source pixel at `column`, read as a whole word.
template <int SourceBytes, bool Swap>
inline ULONG WholeWord(const BYTE *row, LONG column) {
    ULONG word = LoadWord(row + static_cast<SIZE_T>(column) * SourceBytes);
    if constexpr (Swap)
        word = (word & 0xFF00FF00) | ((word >> 16) & 0xFF) | ((word & 0xFF) << 16);
    return word;
}

// The same, but a 24-bit pixel in the row's last column is read as three bytes, since its
// fourth byte may lie past the surface's bits.
template <int SourceBytes, bool Swap>
inline ULONG DirectWord(const BYTE *row, LONG column, LONG lastColumn) {
    if (SourceBytes == 4 || column < lastColumn)
        return WholeWord<SourceBytes, Swap>(row, column);
    ULONG word = 0;
    std::memcpy(&word, row + static_cast<SIZE_T>(column) * SourceBytes, 3);
    if constexpr (Swap)
        word = (word & 0xFF00FF00) | ((word >> 16) & 0xFF) | ((word & 0xFF) << 16);
    return word;
}

// Each target pixel fetches its band pixel straight from the source row: one of the choices
// below, made once per call, or null where the converter's row form must run first.
using GatherFunction = void (*)(const StretchCall &call, const BYTE *row, BYTE *out,
                                const SourceRun *runs, LONG count);

template <int SourceBytes, bool Swap, int OutBytes>
void GatherDirect(const StretchCall &call, const BYTE *row, BYTE *out, const SourceRun *runs,
                  LONG count) {
    LONG last = call.source->width - 1;
    if constexpr (OutBytes == 3) {
        // The pixels before any that show the row's last column read whole words unchecked.
        LONG unchecked = count - 1;
        while (SourceBytes == 3 && unchecked > 0 && runs[unchecked - 1].first >= last)
            --unchecked;
        LONG i = 0;
        for (; i < unchecked; ++i)
            StoreWord(out + 3 * i, WholeWord<SourceBytes, Swap>(row, runs[i].first));
        for (; i + 1 < count; ++i)
            StoreWord(out + 3 * i, DirectWord<SourceBytes, Swap>(row, runs[i].first, last));
        StoreLast(out + 3 * (count - 1),
                  DirectWord<SourceBytes, Swap>(row, runs[count - 1].first, last));
    } else {
        for (LONG i = 0; i < count; ++i) {
            ULONG word = DirectWord<SourceBytes, Swap>(row, runs[i].first, last);
            out[i] = GreyOf(static_cast<BYTE>(word), static_cast<BYTE>(word >> 8),
                            static_cast<BYTE>(word >> 16));
        }
    }
}

// 8-bit indexed sources: the band pixel of each index, prepared once per call. (1- and 4-bit
// sources convert their span a byte at a time and repeat the converted pixels instead.) A word read
// from the lookup's last entry stays inside the converter state that follows it.
template <int OutBytes>
void GatherLookup(const StretchCall &call, const BYTE *row, BYTE *out, const SourceRun *runs,
                  LONG count) {
    const auto &lookup = call.converterState.lookup;
    if constexpr (OutBytes == 3) {
        for (LONG i = 0; i + 1 < count; ++i)
            StoreWord(out + 3 * i, LoadWord(lookup[row[runs[i].first]]));
        std::memcpy(out + 3 * (count - 1), lookup[row[runs[count - 1].first]], 3);
    } else {
        for (LONG i = 0; i < count; ++i)
            out[i] = lookup[row[runs[i].first]][0];
    }
}

// A grey or index source on the grey band: the bytes themselves.
void GatherBytes(const StretchCall &, const BYTE *row, BYTE *out, const SourceRun *runs,
                 LONG count) {
    for (LONG i = 0; i < count; ++i)
        out[i] = row[runs[i].first];
}

template <int OutBytes>
GatherFunction ChooseGatherFor(const PixelConverter &converter) {
    if (converter.directColour && converter.sourceBitsPerPixel == 24)
        return converter.swapped ? GatherDirect<3, true, OutBytes>
                                 : GatherDirect<3, false, OutBytes>;
    if (converter.directColour)
        return converter.swapped ? GatherDirect<4, true, OutBytes>
                                 : GatherDirect<4, false, OutBytes>;
    if (converter.looksUp && converter.sourceBitsPerPixel == 8)
        return GatherLookup<OutBytes>;
    if (OutBytes == 1 && converter.sourceAsIs)
        return GatherBytes;
    return nullptr;
}

GatherFunction ChooseGather(const PixelConverter &converter, LONG outBytes) {
    return outBytes == 3 ? ChooseGatherFor<3>(converter) : ChooseGatherFor<1>(converter);
}

// Copies one converted band pixel per run entry from `from`, which holds source column `base`
// first and has room for a word past its last pixel.
void GatherConverted(const StretchCall &call, BYTE *out, const BYTE *from, const SourceRun *runs,
                     LONG count, LONG base) {
    if (call.outBytes == 1) {
        for (LONG i = 0; i < count; ++i)
            out[i] = from[runs[i].first - base];
        return;
    }
    for (LONG i = 0; i + 1 < count; ++i)
        StoreWord(out + 3 * i, LoadWord(from + static_cast<SIZE_T>(runs[i].first - base) * 3));
    std::memcpy(out + 3 * (count - 1), from + static_cast<SIZE_T>(runs[count - 1].first - base) * 3,
                3);
}

// Enlarging and same-size rows: each target pixel shows the band pixel of its source pixel.
// Without a direct fetch, the span of source pixels is converted once and then repeated.
void ScaleByRepetition(StretchCall &call, const BYTE *sourceRow, BYTE *out, LONG first,
                       LONG count) {
    const SourceRun *runs = call.columns + first;
    LONG low = runs[0].first, span = runs[count - 1].first - low + 1;
    if (call.horizontal.type == kSameSize && (call.readInPlace || !call.gather)) {
        if (call.readInPlace)
            std::memcpy(out, sourceRow + static_cast<SIZE_T>(low) * call.outBytes,
                        static_cast<SIZE_T>(count) * call.outBytes);
        else
            call.converter->row(out, sourceRow, low, count, call.converterState);
        return;
    }
    if (call.gather) {
        call.gather(call, sourceRow, out, runs, count);
        return;
    }
    call.converter->row(call.converted, sourceRow, low, span, call.converterState);
    LONG done = 0;
    if (call.repeatVector && call.groupsDone > 0) {
        call.repeatVector(out, call.converted, call.runGroups, call.groupsDone / 8);
        done = call.groupsDone;
    }
    if (done < count)
        GatherConverted(call, out + static_cast<SIZE_T>(done) * call.outBytes, call.converted,
                        runs + done, count - done, low);
}

// Reducing rows by dropping: each target pixel converts the first source pixel of its run.
void ScaleByDropping(StretchCall &call, const BYTE *sourceRow, BYTE *out, LONG first, LONG count) {
    const SourceRun *runs = call.columns + first;
    if (call.gather) {
        call.gather(call, sourceRow, out, runs, count);
        return;
    }
    if (call.sourceBytes == 0) {
        for (LONG i = 0; i < count; ++i) {
            LONG column = runs[i].first;
            call.converter->pixel(out + static_cast<SIZE_T>(i) * call.outBytes,
                                  sourceRow + (column >> call.subByteShift),
                                  call.converterState.xlate, column);
        }
        return;
    }
    // The kept pixels side by side, then converted as one row.
    SIZE_T bytes = static_cast<SIZE_T>(call.sourceBytes);
    for (LONG i = 0; i < count; ++i)
        std::memcpy(call.compact + i * bytes, sourceRow + runs[i].first * bytes, bytes);
    call.converter->row(out, call.compact, 0, count, call.converterState);
}

// The average of two words per byte, (a + b) >> 1 in each, without a carry between bytes.
inline ULONG AverageWords(ULONG a, ULONG b) {
    return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

// Running average of each run of colour pixels: the first pixel, then each further one folded
// in as (accumulator + pixel) >> 1 per channel. `Fetch` gives the band word of a column. Runs
// are `quotient` or `quotient` + 1 long (shorter only where the source ends), so the fold takes
// a fixed number of steps and the one extra step is a selection, not a branch. With `Blend`
// the result is averaged into what the target already holds, the next source row of a
// vertical run.
template <bool Blend, class Fetch>
void AverageWordRuns(BYTE *out, const SourceRun *runs, LONG count, LONG quotient, Fetch &&fetch) {
    for (LONG i = 0; i < count; ++i) {
        LONG column = runs[i].first, length = runs[i].count;
        ULONG accumulator = fetch(column);
        if (static_cast<ULONG>(length - quotient) <= 1) {
            for (LONG k = 1; k < quotient; ++k)
                accumulator = AverageWords(accumulator, fetch(column + k));
            ULONG extra = fetch(column + (length > quotient ? quotient : 0));
            accumulator = length > quotient ? AverageWords(accumulator, extra) : accumulator;
        } else {
            for (LONG k = 1; k < length; ++k)
                accumulator = AverageWords(accumulator, fetch(column + k));
        }
        BYTE *pixel = out + 3 * i;
        if (i + 1 < count && !Blend) {
            StoreWord(pixel, accumulator);
        } else if (i + 1 < count) {
            // The fourth byte is the next pixel's, not yet blended: it is written back as it was.
            ULONG was = LoadWord(pixel);
            StoreWord(pixel, (AverageWords(was, accumulator) & 0xFFFFFF) | (was & 0xFF000000));
        } else {
            ULONG was = 0;
            std::memcpy(&was, pixel, 3);
            StoreLast(pixel, Blend ? AverageWords(was, accumulator) : accumulator);
        }
    }
}

void AverageByteRuns(BYTE *out, const BYTE *from, const SourceRun *runs, LONG count, LONG base) {
    for (LONG i = 0; i < count; ++i) {
        const BYTE *pixel = from + (runs[i].first - base);
        BYTE accumulator = pixel[0];
        for (LONG j = 1; j < runs[i].count; ++j)
            accumulator = static_cast<BYTE>((accumulator + pixel[j]) >> 1);
        out[i] = accumulator;
    }
}

template <int SourceBytes, bool Swap>
void AverageDirect(const StretchCall &call, const BYTE *row, BYTE *out, const SourceRun *runs,
                   LONG count) {
    LONG last = call.source->width - 1;
    auto quotient = static_cast<LONG>(call.horizontal.quotient);
    // The vector form takes the groups made for the clip rectangle and leaves the rest of the
    // row to the word form.
    if (call.averageVector && call.groupsDone > 0) {
        call.averageVector(out, row, call.runGroups, call.groupsDone / 8, quotient, call.blend);
        out += 3 * call.groupsDone;
        runs += call.groupsDone;
        count -= call.groupsDone;
    }
    auto fetch = [&](LONG column) { return DirectWord<SourceBytes, Swap>(row, column, last); };
    if (call.blend)
        AverageWordRuns<true>(out, runs, count, quotient, fetch);
    else
        AverageWordRuns<false>(out, runs, count, quotient, fetch);
}

// Reducing rows by averaging. A colour source on the colour band is read in place; any other
// has its span converted once, so each source pixel is read once either way.
void ScaleByAveraging(StretchCall &call, const BYTE *sourceRow, BYTE *out, LONG first, LONG count) {
    const SourceRun *runs = call.columns + first;
    if (call.average) {
        call.average(call, sourceRow, out, runs, count);
        return;
    }
    LONG low = runs[0].first, span = runs[count - 1].first + runs[count - 1].count - low;
    call.converter->row(call.converted, sourceRow, low, span, call.converterState);
    const BYTE *from = call.converted;
    if (call.outBytes == 1) {
        AverageByteRuns(out, from, runs, count, low);
        return;
    }
    auto quotient = static_cast<LONG>(call.horizontal.quotient);
    auto fetch = [&](LONG column) {
        return LoadWord(from + static_cast<SIZE_T>(column - low) * 3);
    };
    if (call.blend)
        AverageWordRuns<true>(out, runs, count, quotient, fetch);
    else
        AverageWordRuns<false>(out, runs, count, quotient, fetch);
}

GatherFunction ChooseAverage(const PixelConverter &converter, LONG outBytes) {
    if (outBytes != 3 || !converter.directColour)
        return nullptr;
    if (converter.sourceBitsPerPixel == 24)
        return converter.swapped ? AverageDirect<3, true> : AverageDirect<3, false>;
    return converter.swapped ? AverageDirect<4, true> : AverageDirect<4, false>;
}

// ---- Vertical drivers ----

BYTE *TargetPixels(const StretchCall &call, LONG x, LONG y) {
    return ViewRow(*call.target, y) + static_cast<SIZE_T>(x) * call.outBytes;
}

// Enlarging, same-size and dropping rows: one source row per target row; a target row whose
// source row is the one above it is a copy of that row.
void DriveByRows(StretchCall &call, const RECTL &rect) {
    LONG count = rect.right - rect.left, first = rect.left - call.visible.left;
    SIZE_T bytes = static_cast<SIZE_T>(count) * call.outBytes;
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        LONG v = y - call.visible.top;
        BYTE *out = TargetPixels(call, rect.left, y);
        if (y > rect.top && call.rows[v].first == call.rows[v - 1].first)
            std::memcpy(out, TargetPixels(call, rect.left, y - 1), bytes);
        else
            call.scale(call, ViewRow(*call.source, call.rows[v].first), out, first, count);
    }
}

// Averaging rows: the first source row of a target row's run is scaled into it, every further
// one is scaled aside and averaged in as (target + new) >> 1 per channel.
void DriveByAveraging(StretchCall &call, const RECTL &rect) {
    LONG count = rect.right - rect.left, first = rect.left - call.visible.left;
    SIZE_T bytes = static_cast<SIZE_T>(count) * call.outBytes;
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        const SourceRun &run = call.rows[y - call.visible.top];
        BYTE *out = TargetPixels(call, rect.left, y);
        call.scale(call, ViewRow(*call.source, run.first), out, first, count);
        if (call.blendsInPlace) {
            call.blend = true;
            for (LONG k = 1; k < run.count; ++k)
                call.scale(call, ViewRow(*call.source, run.first + k), out, first, count);
            call.blend = false;
            continue;
        }
        for (LONG k = 1; k < run.count; ++k) {
            call.scale(call, ViewRow(*call.source, run.first + k), call.rowBuffer, first, count);
            for (SIZE_T b = 0; b < bytes; ++b)
                out[b] = static_cast<BYTE>((out[b] + call.rowBuffer[b]) >> 1);
        }
    }
}

HorizontalScaler ChooseScaler(LONG type) {
    switch (type) {
        case kEnlarge:
        case kSameSize:
            return ScaleByRepetition;
        case kReduceByDropping:
            return ScaleByDropping;
        default:
            return ScaleByAveraging;
    }
}

void DrawClipRectangle(void *state, const RECTL &clipRectangle) {
    StretchCall &call = *static_cast<StretchCall *>(state);
    RECTL rect{std::max(clipRectangle.left, call.visible.left),
               std::max(clipRectangle.top, call.visible.top),
               std::min(clipRectangle.right, call.visible.right),
               std::min(clipRectangle.bottom, call.visible.bottom)};
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    // Every row of the rectangle averages the same columns: their groups are made once.
    if (call.repeatVector)
        call.groupsDone = BuildRepeatGroups(
            call.runGroups, call.columns + rect.left - call.visible.left, rect.right - rect.left);
    else if (call.averageVector && call.horizontal.type == kReduceByAveraging)
        call.groupsDone = BuildRunGroups(
            call.runGroups, call.columns + rect.left - call.visible.left, rect.right - rect.left,
            static_cast<LONG>(call.horizontal.quotient), call.source->width, call.sourceBytes);
    call.drive(call, rect);
}

// ---- Rectangles ----

// One axis of a rectangle check: the target span [low, high) on a surface of `extent` pixels
// and the source span, both of positive extent, after moving a target that begins before the
// surface to the surface's edge and the source with it.
struct AxisCheck {
    LONGLONG targetLow, targetHigh, targetSurface;
    LONGLONG sourceLow, sourceHigh, sourceSurface;

    void Adjust() {
        LONGLONG targetExtent = targetHigh - targetLow, sourceExtent = sourceHigh - sourceLow;
        if (targetLow >= 0)
            return;
        sourceLow += -targetLow * sourceExtent / targetExtent;
        targetLow = 0;
        if (sourceLow < 0) {
            targetLow += -sourceLow * targetExtent / sourceExtent;
            sourceLow = 0;
        }
    }
    bool TargetOutside() const {
        return targetLow < 0 || targetLow > targetHigh || targetLow > targetSurface;
    }
    bool SourceOutside() const {
        return sourceLow < 0 || sourceLow > sourceHigh || sourceLow > sourceSurface;
    }
    bool Empty() const { return targetLow >= targetHigh || sourceLow >= sourceHigh; }
};

// 1 draw, 2 hand to GDI (degenerate or mirrored rectangles, a source beginning off its
// surface), 3 nothing of the target lies on the surface. The adjustments only decide this;
// drawing works from the rectangles as given.
CoreResult CheckRectangles(const SurfaceView &t, const SurfaceView &s) {
    const RECTL &tr = t.rect, &sr = s.rect;
    if (tr.right <= tr.left || tr.bottom <= tr.top || sr.right <= sr.left || sr.bottom <= sr.top)
        return kCoreHandOff;
    AxisCheck x{tr.left, tr.right, t.width, sr.left, sr.right, s.width};
    AxisCheck y{tr.top, tr.bottom, t.height, sr.top, sr.bottom, s.height};
    x.Adjust();
    y.Adjust();
    if (x.TargetOutside() || y.TargetOutside())
        return kCoreOutside;
    if (x.SourceOutside() || y.SourceOutside() || x.Empty() || y.Empty())
        return kCoreHandOff;
    return kCoreDrawn;
}

// Narrows the run table of one axis to the entries whose source units lie on the source
// surface, moving `low` and `high` (the visible target span) with it; an averaging run that
// reaches past the surface keeps the units it has. The table rises, so only its ends can fall
// outside.
void KeepSourceOnSurface(SourceRun *&runs, LONG &low, LONG &high, LONG surfaceExtent) {
    while (low < high && runs[0].first < 0)
        ++runs, ++low;
    while (low < high && runs[high - low - 1].first >= surfaceExtent)
        --high;
    for (LONG i = 0; i < high - low; ++i)
        runs[i].count = std::min(runs[i].count, surfaceExtent - runs[i].first);
}

bool IsSubByte(const PixelFormat &format) {
    return format.bitsPerPixel == 1 || format.bitsPerPixel == 4;
}

// The stretch core for a target view T (with its clip) and a source view S.
CoreResult StretchCore(QVContext &context, const SurfaceView &t, const SurfaceView &s, ULONG mode) {
    const PixelFormat &targetFormat = *t.format, &sourceFormat = *s.format;
    if (targetFormat.planes == 0 || sourceFormat.planes == 0) {
        context.lastError = QV_ERROR_STRETCH_SETUP;
        return kCoreFailed;
    }
    StretchCall call;
    call.target = &t;
    call.source = &s;
    // Extents that do not fit 32 bits belong to no surface; GDI decides what to do with them.
    LONGLONG extents[4] = {static_cast<LONGLONG>(t.rect.right) - t.rect.left,
                           static_cast<LONGLONG>(t.rect.bottom) - t.rect.top,
                           static_cast<LONGLONG>(s.rect.right) - s.rect.left,
                           static_cast<LONGLONG>(s.rect.bottom) - s.rect.top};
    for (LONGLONG extent : extents)
        if (extent > 0x7FFFFFFF || extent < -0x7FFFFFFF)
            return kCoreHandOff;
    LONG targetWidth = static_cast<LONG>(extents[0]), targetHeight = static_cast<LONG>(extents[1]);
    LONG sourceWidth = static_cast<LONG>(extents[2]), sourceHeight = static_cast<LONG>(extents[3]);
    CoreResult checked = kCoreHandOff;
    if (targetWidth > 0 && targetHeight > 0 && sourceWidth > 0 && sourceHeight > 0) {
        call.horizontal.Setup(targetWidth, sourceWidth, mode);
        call.vertical.Setup(targetHeight, sourceHeight, mode);
        // An unrecognised mode on either axis has neither scaler nor driver.
        if (call.horizontal.type == kStretchNone || call.vertical.type == kStretchNone) {
            context.lastError = QV_ERROR_STRETCH_SETUP;
            return kCoreFailed;
        }
    }
    call.converter = ChooseConverter(t, s);
    call.outBytes = targetFormat.bitsPerPixel == 24 ? 3 : 1;
    if (!call.converter || call.converter->outBytes != call.outBytes) {
        context.lastError = QV_ERROR_STRETCH_SETUP;
        return kCoreFailed;
    }
    checked = CheckRectangles(t, s);
    if (checked != kCoreDrawn)
        return checked;

    // The part of the target on its surface, then of that the part whose source lies on its.
    call.visible = {std::max(t.rect.left, LONG{0}), std::max(t.rect.top, LONG{0}),
                    std::min(t.rect.right, t.width), std::min(t.rect.bottom, t.height)};
    LONG visibleWidth = call.visible.right - call.visible.left;
    LONG visibleHeight = call.visible.bottom - call.visible.top;
    if (visibleWidth <= 0 || visibleHeight <= 0)
        return kCoreOutside;
    call.sourceBytes = IsSubByte(sourceFormat) ? 0 : sourceFormat.bitsPerPixel / 8;
    call.subByteShift = sourceFormat.bitsPerPixel == 1 ? 3 : 1;
    call.readInPlace = call.converter->sourceAsIs;
    SIZE_T sourceSpan = static_cast<SIZE_T>(std::min(sourceWidth, s.width)) + 8;
    SIZE_T rowBytes = static_cast<SIZE_T>(visibleWidth) * 4 + 16;
    SIZE_T tableBytes = (static_cast<SIZE_T>(visibleWidth) + static_cast<SIZE_T>(visibleHeight)) *
                        sizeof(SourceRun);
    SIZE_T groupBytes = (static_cast<SIZE_T>(visibleWidth) / 8 + 2) * sizeof(RunGroup);
    BYTE *memory = Scratch(context, tableBytes + sourceSpan * 3 + 2 * rowBytes + groupBytes);
    if (!memory)
        return kCoreFailed;
    call.columns = reinterpret_cast<SourceRun *>(memory);
    call.rows = call.columns + visibleWidth;
    call.converted = memory + tableBytes;
    call.compact = call.converted + sourceSpan * 3;
    call.rowBuffer = call.compact + rowBytes;
    // The run groups' lanes are loaded as aligned vectors.
    const UINT_PTR groupsAt = reinterpret_cast<UINT_PTR>(call.rowBuffer + rowBytes);
    call.runGroups = reinterpret_cast<RunGroup *>((groupsAt + alignof(RunGroup) - 1) &
                                                  ~static_cast<UINT_PTR>(alignof(RunGroup) - 1));

    BuildRunTable(call.horizontal, s.rect.left, call.visible.left - t.rect.left, visibleWidth,
                  call.columns);
    BuildRunTable(call.vertical, s.rect.top, call.visible.top - t.rect.top, visibleHeight,
                  call.rows);
    KeepSourceOnSurface(call.columns, call.visible.left, call.visible.right, s.width);
    KeepSourceOnSurface(call.rows, call.visible.top, call.visible.bottom, s.height);
    if (call.visible.left >= call.visible.right || call.visible.top >= call.visible.bottom) {
        context.lastError = 0;
        return kCoreDrawn;
    }
    call.converter->prepare(call.converterState, sourceFormat.xlate);
    call.gather = ChooseGather(*call.converter, call.outBytes);
    call.average = ChooseAverage(*call.converter, call.outBytes);
    if (call.average)
        call.averageVector =
            ColourRunAverager(sourceFormat.bitsPerPixel / 8, call.converter->swapped);
    if (call.horizontal.type == kEnlarge && call.outBytes == 3 && !call.gather)
        call.repeatVector = ColourRunRepeater();
    call.blendsInPlace = call.horizontal.type == kReduceByAveraging && call.outBytes == 3;
    call.scale = ChooseScaler(call.horizontal.type);
    call.drive = call.vertical.type == kReduceByAveraging ? DriveByAveraging : DriveByRows;
    ForEachClipRectangle(t, 0, DrawClipRectangle, &call);
    context.lastError = 0;
    return kCoreDrawn;
}

// 255 when a rectangle ends before the surfaces begin, or when a stretch within one bitmap
// reads pixels it writes; else 0.
BYTE StretchOverlap(const SurfaceView &t, const SurfaceView &s) {
    const RECTL &tr = t.rect, &sr = s.rect;
    if (tr.right < 0 || tr.bottom < 0 || sr.right < 0 || sr.bottom < 0)
        return kNothingToDraw;
    if (t.scan0 != s.scan0)
        return 0;
    auto ordered = [](const RECTL &r) {
        return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom),
                     std::max(r.left, r.right), std::max(r.top, r.bottom)};
    };
    RECTL a = ordered(tr), b = ordered(sr);
    bool intersect = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    return intersect ? kNothingToDraw : 0;
}

// The mask would be read past its edge: it is smaller than the source rectangle seen from the
// mask point.
bool MaskTooSmall(const SURFOBJ &mask, const RECTL &source, const POINTL *maskPoint) {
    POINTL at = maskPoint ? *maskPoint : POINTL{0, 0};
    return static_cast<LONGLONG>(mask.sizlBitmap.cx) - at.x <
               static_cast<LONGLONG>(source.right) - source.left ||
           static_cast<LONGLONG>(mask.sizlBitmap.cy) - at.y <
               static_cast<LONGLONG>(source.bottom) - source.top;
}

}  // namespace
}  // namespace engine

using namespace engine;

extern "C" BOOL QVDrvStretchBlt(QVContext *context, SURFOBJ *target, SURFOBJ *source, SURFOBJ *mask,
                                CLIPOBJ *clip, XLATEOBJ *xlate, COLORADJUSTMENT *pca,
                                POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc,
                                POINTL *pptlMask, ULONG iMode) {
    if (!context || !prclDest || !prclSrc)
        return FALSE;
    SURFOBJ *t = ResolveSurface(*context, target), *s = ResolveSurface(*context, source);
    auto handOff = [&] {
        return DrawThroughGdi(*context, t, prclDest, clip, s, xlate,
                              [&](SURFOBJ *target, SURFOBJ *source, XLATEOBJ *translation) {
                                  return EngStretchBlt(target, source, mask, clip, translation, pca,
                                                       pptlHTOrg, prclDest, prclSrc, pptlMask,
                                                       iMode);
                              });
    };
    if (mask && MaskTooSmall(*mask, *prclSrc, pptlMask))
        return handOff();
    if (!t || !s)
        return TRUE;
    if (IsPicture(t) || IsPicture(s) || IsPicture(mask))
        return handOff();
    // A mask is drawn by GDI, which reads it in source coordinates under the same runs; masked
    // stretches are rare (transparent pictures), so the engine keeps its scalers unmasked.
    if (mask)
        return handOff();
    XLATEOBJ *chosen = ChooseTranslation(context->identityXlate, s, xlate);
    if (!chosen)
        return FALSE;
    ViewStorage targetView, sourceView;
    if (!BuildSurfaceView(*context, *t, nullptr, clip, prclDest, targetView) ||
        !BuildSurfaceView(*context, *s, chosen, nullptr, prclSrc, sourceView))
        return FALSE;
    if (StretchOverlap(targetView.view, sourceView.view) == kNothingToDraw)
        return handOff();
    switch (StretchCore(*context, targetView.view, sourceView.view, iMode)) {
        case kCoreFailed:
            return FALSE;
        case kCoreHandOff:
            return handOff();
        default:
            return TRUE;
    }
}
