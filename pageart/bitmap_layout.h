// Where the lines of a described bitmap lie, and which descriptors the editor accepts.
#pragma once

#include <cstddef>

#include "pageart/imageeditor.h"

namespace pageart {

// Bytes per pixel of the two depths the editor handles; 0 for any other depth.
constexpr size_t BytesPerPixel(LONG bitsPerPixel) {
    return bitsPerPixel == 8 ? 1 : bitsPerPixel == 24 ? 3 : 0;
}

// A descriptor the editor can walk: a known depth and lines long enough for their pixels.
constexpr bool IsUsableBitmap(const BITMAP_DESC &bitmap) {
    const size_t bytesPerPixel = BytesPerPixel(bitmap.BitsPerPixel);
    return bytesPerPixel != 0 && size_t{bitmap.Pitch} >= bytesPerPixel * bitmap.Width;
}

// Steps from line to line of a bitmap: Pitch bytes, and the segment gap after every
// SegmentLines-th line when the bitmap is segmented. Both counts are read unsigned, as a segment
// of 32768 lines of two bytes is a valid layout.
class LineWalker {
  public:
    LineWalker(const BITMAP_DESC &bitmap, size_t firstLine)
        : pitch_(bitmap.Pitch),
          segmentLines_(static_cast<WORD>(bitmap.SegmentLines)),
          segmentGap_(static_cast<WORD>(bitmap.SegmentGap)) {
        if (segmentLines_ == 0) {
            offset_ = firstLine * pitch_;
        } else {
            lineInSegment_ = firstLine % segmentLines_;
            offset_ = firstLine / segmentLines_ * (segmentLines_ * pitch_ + segmentGap_) +
                      lineInSegment_ * pitch_;
        }
    }

    size_t Offset() const { return offset_; }

    void Next() {
        offset_ += pitch_;
        if (segmentLines_ != 0 && ++lineInSegment_ == segmentLines_) {
            offset_ += segmentGap_;
            lineInSegment_ = 0;
        }
    }

  private:
    size_t pitch_;
    size_t segmentLines_;
    size_t segmentGap_;
    size_t offset_ = 0;
    size_t lineInSegment_ = 0;
};

}  // namespace pageart
