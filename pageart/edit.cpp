// Band edits: the editor context, and copies of a band into a wider bitmap with margins,
// mirrored or turned by a quarter.
//
// The pixel size is fixed per call (a row copier chosen from a table), never tested per pixel.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "bitmap_layout.h"
#include "exports.h"
#include "global_block.h"
#include "platform/kernel.h"

namespace pageart {
namespace {

constexpr LONGLONG kSegmentBytes = 65536;
constexpr LONGLONG kMaxWord = 0xFFFF;

// Fills the target descriptor of an edit: the source's attribute and depth, the line padding of
// the context's mode, and 64 KiB segments when a segmented bitmap outgrows one segment.
[[nodiscard]] bool DescribeTarget(const EDITOR_CONTEXT &context, const BITMAP_DESC &source,
                                  LONGLONG width, LONGLONG lines, BITMAP_DESC &target) {
    const LONGLONG bits = width * source.BitsPerPixel;
    const bool segmented = context.Mode == EDITOR_MODE_SEGMENTED;
    const LONGLONG pitch = segmented ? ((bits + 15) / 8) & ~LONGLONG{1} : (bits + 31) / 32 * 4;
    const LONGLONG totalBytes = pitch * lines;
    if (width > kMaxWord || lines > kMaxWord || pitch > kMaxWord || totalBytes > INT32_MAX)
        return false;
    target = {};
    target.Width = static_cast<WORD>(width);
    target.Lines = static_cast<WORD>(lines);
    target.Pitch = static_cast<WORD>(pitch);
    target.Attribute = source.Attribute;
    target.BitsPerPixel = source.BitsPerPixel;
    target.TotalBytes = static_cast<LONG>(totalBytes);
    if (segmented && totalBytes > kSegmentBytes) {
        const LONGLONG segmentLines = kSegmentBytes / pitch;
        target.Segmented = BITMAP_SEGMENTED;
        // 32768 lines of two bytes is stored as the 16-bit pattern 0x8000, read back unsigned.
        target.SegmentLines = static_cast<SHORT>(static_cast<WORD>(segmentLines));
        target.SegmentGap = static_cast<SHORT>(kSegmentBytes - segmentLines * pitch);
    }
    return true;
}

// The checks both edits share. On success the target is described and `bytesPerPixel` set.
[[nodiscard]] bool PrepareEdit(const EDITOR_CONTEXT *context, BITMAP_DESC *target,
                               const BITMAP_DESC *source, LONG leftMargin, LONG rightMargin,
                               bool turned, size_t &bytesPerPixel) {
    if (context == nullptr || target == nullptr || source == nullptr || leftMargin < 0 ||
        rightMargin < 0 || !IsUsableBitmap(*source))
        return false;
    bytesPerPixel = BytesPerPixel(source->BitsPerPixel);
    const LONGLONG across = turned ? source->Lines : source->Width;
    const LONGLONG down = turned ? source->Width : source->Lines;
    return DescribeTarget(*context, *source, across + leftMargin + rightMargin, down, *target);
}

// ---- Rows copied as they are or mirrored ------------------------------------------------------

using RowCopier = void (*)(const BYTE *source, BYTE *target, size_t pixels);

template <size_t Bytes>
void CopyRow(const BYTE *source, BYTE *target, size_t pixels) {
    std::memcpy(target, source, Bytes * pixels);
}

template <size_t Bytes>
void MirrorRow(const BYTE *source, BYTE *target, size_t pixels) {
    BYTE *pixel = target + Bytes * pixels;
    for (size_t column = 0; column < pixels; ++column) {
        pixel -= Bytes;
        std::memcpy(pixel, source + Bytes * column, Bytes);
    }
}

// Indexed by [colour][mirrored].
constexpr RowCopier kRowCopiers[][2] = {{CopyRow<1>, MirrorRow<1>}, {CopyRow<3>, MirrorRow<3>}};
static_assert(std::size(kRowCopiers) == 2);

// ---- Rows built from a column of the source (quarter turn) -------------------------------------

// Fills one target row from source column `column`: target pixel j comes from source row
// `rowOffsets[j]`, already in the order the turn asks for.
using ColumnGatherer = void (*)(const BYTE *sourceBits, const size_t *rowOffsets, size_t column,
                                BYTE *target, size_t pixels);

template <size_t Bytes>
void GatherColumn(const BYTE *sourceBits, const size_t *rowOffsets, size_t column, BYTE *target,
                  size_t pixels) {
    const BYTE *columnStart = sourceBits + Bytes * column;
    for (size_t pixel = 0; pixel < pixels; ++pixel)
        std::memcpy(target + Bytes * pixel, columnStart + rowOffsets[pixel], Bytes);
}

constexpr ColumnGatherer kColumnGatherers[] = {GatherColumn<1>, GatherColumn<3>};
static_assert(std::size(kColumnGatherers) == 2);

}  // namespace
}  // namespace pageart

using namespace pageart;

DRIVER_EXPORT LONG IEInitialize(const EDITOR_CONTEXT *source, EDITOR_CONTEXT *context) {
    if (context == nullptr)
        return static_cast<LONG>(sizeof(EDITOR_CONTEXT));
    if (source == nullptr)
        return FALSE;
    std::memcpy(context, source, EDITOR_CONTEXT_COPIED_BYTES);
    return TRUE;
}

DRIVER_EXPORT BOOL IEEditBitmapBits(const EDITOR_CONTEXT *context, BYTE *targetBits,
                                    BITMAP_DESC *target, const BYTE *sourceBits,
                                    const BITMAP_DESC *source, LPCVOID reserved1, LPCVOID reserved2,
                                    LONG leftMargin, LONG rightMargin) {
    (void)reserved1;
    (void)reserved2;
    size_t bytesPerPixel = 0;
    if (!PrepareEdit(context, target, source, leftMargin, rightMargin, false, bytesPerPixel))
        return FALSE;
    // Without margins or mirroring the caller uses the band as it is.
    if (leftMargin == 0 && rightMargin == 0 && context->MirrorX == 0 && context->MirrorY == 0)
        return TRUE;
    if (targetBits == nullptr || sourceBits == nullptr)
        return FALSE;

    const RowCopier copyRow = kRowCopiers[bytesPerPixel == 3][context->MirrorX != 0];
    const size_t lines = source->Lines;
    const size_t marginBytes = bytesPerPixel * static_cast<size_t>(leftMargin);
    LineWalker sourceLine(*source, 0);
    for (size_t row = 0; row < lines; ++row, sourceLine.Next()) {
        const size_t targetRow = context->MirrorY != 0 ? lines - 1 - row : row;
        const LineWalker targetLine(*target, targetRow);
        copyRow(sourceBits + sourceLine.Offset(), targetBits + targetLine.Offset() + marginBytes,
                source->Width);
    }
    return TRUE;
}

DRIVER_EXPORT BOOL IEEditBitmapBitsL(const EDITOR_CONTEXT *context, BYTE *targetBits,
                                     BITMAP_DESC *target, const BYTE *sourceBits,
                                     const BITMAP_DESC *source, LPCVOID reserved1,
                                     LPCVOID reserved2, LONG leftMargin, LONG rightMargin) {
    (void)reserved1;
    (void)reserved2;
    size_t bytesPerPixel = 0;
    if (!PrepareEdit(context, target, source, leftMargin, rightMargin, true, bytesPerPixel))
        return FALSE;
    if (targetBits == nullptr || sourceBits == nullptr)
        return FALSE;

    // Target column margin + j takes source row lines - 1 - j (a clockwise turn), or row j when
    // the rows are mirrored; target row c takes source column c, or the mirrored one.
    const size_t lines = source->Lines;
    GlobalBlock offsets(sizeof(size_t) * lines);
    if (!offsets)
        return FALSE;
    size_t *rowOffsets = offsets.As<size_t>();
    LineWalker sourceLine(*source, 0);
    for (size_t row = 0; row < lines; ++row, sourceLine.Next())
        rowOffsets[context->MirrorY != 0 ? row : lines - 1 - row] = sourceLine.Offset();

    const ColumnGatherer gather = kColumnGatherers[bytesPerPixel == 3];
    const size_t columns = source->Width;
    const size_t marginBytes = bytesPerPixel * static_cast<size_t>(leftMargin);
    LineWalker targetLine(*target, 0);
    for (size_t targetRow = 0; targetRow < columns; ++targetRow, targetLine.Next()) {
        const size_t column = context->MirrorX != 0 ? columns - 1 - targetRow : targetRow;
        gather(sourceBits, rowOffsets, column, targetBits + targetLine.Offset() + marginBytes,
               lines);
    }
    return TRUE;
}
