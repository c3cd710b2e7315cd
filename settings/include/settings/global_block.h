// Memory of the driver: movable blocks of the global heap, locked for as long as they are in
// use, zero-filled, and released through the handle the locked pointer belongs to.
#pragma once

#include <cstddef>

#include "platform/kernel.h"

namespace settings {

// A locked, zero-filled block, or none.
[[nodiscard]] void *GlobalAllocLocked(size_t bytes);
// Unlocks and frees a block obtained from GlobalAllocLocked; none is accepted.
void GlobalFreeLocked(void *memory);

// Owns one locked block until it is released or handed on.
class GlobalBlock {
  public:
    GlobalBlock() = default;
    explicit GlobalBlock(size_t bytes)
        : data_(GlobalAllocLocked(bytes)), size_(data_ ? bytes : 0) {}
    ~GlobalBlock() { GlobalFreeLocked(data_); }
    GlobalBlock(const GlobalBlock &) = delete;
    GlobalBlock &operator=(const GlobalBlock &) = delete;
    GlobalBlock(GlobalBlock &&other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    GlobalBlock &operator=(GlobalBlock &&other) noexcept {
        if (this != &other) {
            GlobalFreeLocked(data_);
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }

    explicit operator bool() const { return data_ != nullptr; }
    unsigned char *bytes() const { return static_cast<unsigned char *>(data_); }
    size_t size() const { return size_; }
    // Hands the block to the caller, who releases it with GlobalFreeLocked.
    [[nodiscard]] void *Release() {
        void *data = data_;
        data_ = nullptr;
        size_ = 0;
        return data;
    }

  private:
    void *data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace settings
