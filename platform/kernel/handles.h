// The process's table of kernel objects: files, mappings, printers and the other objects that
// the Windows interface hands out as HANDLE values. One table per process, inside the platform.
#pragma once

#include <memory>
#include <optional>

#include "platform/types.h"

namespace platform {

enum class ObjectKind { File, FileMapping, Printer, Mutex, Event, Thread, Process };

class KernelObject {
  public:
    explicit KernelObject(ObjectKind kind) : kind_(kind) {}
    virtual ~KernelObject() = default;
    ObjectKind kind() const { return kind_; }
    // WaitForSingleObject on the object: a WAIT_* result. Objects that cannot be waited for
    // refuse with ERROR_INVALID_HANDLE.
    virtual DWORD Wait(DWORD milliseconds);

  private:
    ObjectKind kind_;
};

// Enters an object and returns its new handle (never NULL or INVALID_HANDLE_VALUE).
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle if it is of the given kind; nullptr (and ERROR_INVALID_HANDLE)
// otherwise. The object stays alive while the caller holds the pointer, even if another
// thread closes the handle meanwhile.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle, ObjectKind kind);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle, ObjectKind kind) {
    return std::static_pointer_cast<T>(LookupHandle(handle, kind));
}
// The object behind a handle of any kind; nullptr (and ERROR_INVALID_HANDLE) otherwise.
std::shared_ptr<KernelObject> LookupAnyHandle(HANDLE handle);
// The kind of object behind a handle, if it is one of the table's.
std::optional<ObjectKind> LookupKind(HANDLE handle);
// Removes a handle of any kind (CloseHandle) or of one kind (ClosePrinter). The object ends
// when its last holder lets go. False (and ERROR_INVALID_HANDLE) for an unknown handle.
bool RemoveHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle, ObjectKind kind);

}  // namespace platform
