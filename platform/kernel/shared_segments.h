// Named kernel objects shared between processes: each one is a POSIX shared-memory segment
// whose name carries the platform root it belongs to, so two roots never share an object.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

enum class SharedKind : char { Mapping = 'm', Mutex = 'x' };

// The host name of a named object's segment in the current platform root; false (with
// ERROR_FILENAME_EXCED_RANGE) when the name is too long for the host.
bool SegmentName(SharedKind kind, LPCWSTR name, std::string &segmentName);

// One process's hold on a segment. While it is held, the segment's object exists for every
// process; the last holder to let go (or to die) takes the name away, as the last handle of a
// named object does.
class SharedSegment {
  public:
    SharedSegment() = default;
    ~SharedSegment();
    SharedSegment(const SharedSegment &) = delete;
    SharedSegment &operator=(const SharedSegment &) = delete;

    int descriptor() const { return descriptor_; }
    bool created() const { return created_; }

    // A segment for `name` (NULL or empty: one of this process alone): opened when the object
    // exists, else (with `create`) made `size` bytes long and prepared by `prepare` before any
    // other process can open it. False with the Windows error set: ERROR_FILE_NOT_FOUND for a
    // missing object that is only opened, ERROR_FILENAME_EXCED_RANGE for a name too long.
    bool Open(SharedKind kind, LPCWSTR name, bool create, bool writable, unsigned long long size,
              bool (*prepare)(int descriptor, void *context), void *context);

  private:
    int descriptor_ = -1;
    bool created_ = false;
    std::string hostName_;  // empty for a segment of this process alone
};

}  // namespace platform
