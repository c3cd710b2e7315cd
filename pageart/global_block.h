// Working memory of one call, taken from the global heap and given back when the call returns.
#pragma once

#include <cstddef>

#include "platform/kernel.h"

namespace pageart {

class GlobalBlock {
  public:
    // Zero-filled when asked, so a table that a short read leaves unfilled reads as zeros.
    explicit GlobalBlock(size_t bytes, bool zeroFilled = false)
        : bytes_(static_cast<BYTE *>(
              GlobalAlloc(zeroFilled ? GPTR : GMEM_FIXED, bytes == 0 ? 1 : bytes))) {}
    ~GlobalBlock() {
        if (bytes_ != nullptr)
            GlobalFree(bytes_);
    }
    GlobalBlock(const GlobalBlock &) = delete;
    GlobalBlock &operator=(const GlobalBlock &) = delete;

    explicit operator bool() const { return bytes_ != nullptr; }
    BYTE *Bytes() const { return bytes_; }
    template <typename T>
    T *As() const {
        return reinterpret_cast<T *>(bytes_);
    }

  private:
    BYTE *bytes_;
};

}  // namespace pageart
