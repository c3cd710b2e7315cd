// The kernel object table: handle values are multiples of 4, never reused within a process, so
// a stale handle fails cleanly instead of reaching another object.
#include "kernel/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/kernel.h"

namespace platform {
namespace {

// The lock guards both the map and the counter. Each entry holds one shared reference, which keeps
// its object alive until the handle is removed.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<UINT_PTR, std::shared_ptr<KernelObject>> objects;
    // The first handle is 0x1000, the next 0x1004; starting above zero keeps NULL from being
    // handed out.
    UINT_PTR nextValue = 0x1000;
};

HandleTable &Table() {
    static HandleTable *table = new HandleTable;  // lives until the process ends
    return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Reading and advancing the counter under one lock keeps two threads from getting the same
    // value.
    UINT_PTR value = table.nextValue;
    table.nextValue += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupAnyHandle(HANDLE handle) {
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
    if (found == table.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The returned copy is made before the guard unlocks, so a concurrent removal cannot destroy
    // the object first.
    return found->second;
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle, ObjectKind kind) {
    std::shared_ptr<KernelObject> object = LookupAnyHandle(handle);
    // On a null object the error is already set. The kind can be read without the lock because
    // this reference keeps the object alive.
    if (object && object->kind() != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

DWORD KernelObject::Wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

// Unlike the other lookups, a miss leaves the last error untouched.
std::optional<ObjectKind> LookupKind(HANDLE handle) {
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
    if (found == table.objects.end())
        return std::nullopt;
    return found->second->kind();
}

static bool Remove(HANDLE handle, const ObjectKind *kind) {
    std::shared_ptr<KernelObject> released;  // destroyed outside the lock
    HandleTable &table = Table();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
        // A null kind matches any object; on a mismatch the entry stays in the table.
        if (found == table.objects.end() || (kind && found->second->kind() != *kind)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // Moved out first, since erasing a sole reference would run the destructor under the lock,
        // and one that used the table would deadlock.
        released = std::move(found->second);
        table.objects.erase(found);
    }
    return true;
}

bool RemoveHandle(HANDLE handle) {
    return Remove(handle, nullptr);
}
bool RemoveHandle(HANDLE handle, ObjectKind kind) {
    return Remove(handle, &kind);
}

}  // namespace platform
