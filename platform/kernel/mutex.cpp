// Mutexes: CreateMutexW, OpenMutexW, ReleaseMutex and waiting for them.
//
// A mutex is a robust, process-shared, recursive host mutex in a shared-memory segment, so a
// named one works between processes as the status monitor and the port component need. Robust:
// when its owner ends while holding it, the next waiter gets it with WAIT_ABANDONED instead of
// waiting for ever. Recursive: its owning thread may wait for it again and releases it as often.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "kernel/handles.h"
#include "kernel/shared_segments.h"
#include "platform/kernel.h"

namespace platform {
namespace {

class MutexObject : public KernelObject {
  public:
    MutexObject() : KernelObject(ObjectKind::Mutex) {}
    ~MutexObject() override {
        if (mutex_)
            munmap(mutex_, sizeof(pthread_mutex_t));
    }
    MutexObject(const MutexObject &) = delete;
    MutexObject &operator=(const MutexObject &) = delete;

    bool Open(LPCWSTR name, bool create) {
        if (!segment_.Open(SharedKind::Mutex, name, create, true, sizeof(pthread_mutex_t), Prepare,
                           nullptr))
            return false;
        void *memory = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED,
                            segment_.descriptor(), 0);
        if (memory == MAP_FAILED) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        mutex_ = static_cast<pthread_mutex_t *>(memory);
        return true;
    }
    bool created() const { return segment_.created(); }
    pthread_mutex_t *mutex() { return mutex_; }

    DWORD Wait(DWORD milliseconds) override {
        int result = 0;
        if (milliseconds == INFINITE) {
            result = pthread_mutex_lock(mutex_);
        } else if (milliseconds == 0) {
            result = pthread_mutex_trylock(mutex_);
            if (result == EBUSY)
                return WAIT_TIMEOUT;
        } else {
            timespec until;
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_sec += milliseconds / 1000;
            until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
            if (until.tv_nsec >= 1000000000) {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000;
            }
            result = pthread_mutex_timedlock(mutex_, &until);
        }
        if (result == 0)
            return WAIT_OBJECT_0;
        if (result == ETIMEDOUT)
            return WAIT_TIMEOUT;
        if (result == EOWNERDEAD) {
            // The caller owns the mutex now; it is usable again from here on.
            pthread_mutex_consistent(mutex_);
            return WAIT_ABANDONED;
        }
        SetLastError(ERROR_INVALID_HANDLE);  // a mutex left unusable (ENOTRECOVERABLE)
        return WAIT_FAILED;
    }

  private:
    // Runs on a new segment before any other process can open it.
    static bool Prepare(int descriptor, void *) {
        void *memory = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED,
                            descriptor, 0);
        if (memory == MAP_FAILED)
            return false;
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        const bool made =
            pthread_mutex_init(static_cast<pthread_mutex_t *>(memory), &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
        munmap(memory, sizeof(pthread_mutex_t));
        return made;
    }

    SharedSegment segment_;
    pthread_mutex_t *mutex_ = nullptr;
};

}  // namespace
}  // namespace platform

extern "C" {

// An existing named mutex is opened as it is (its owner unchanged, the initial owner ignored)
// and says so with ERROR_ALREADY_EXISTS.
PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    using namespace platform;
    auto mutex = std::make_shared<MutexObject>();
    if (!mutex->Open(name, true))
        return nullptr;
    const bool created = mutex->created();
    if (created && initialOwner && mutex->Wait(0) != WAIT_OBJECT_0)
        return nullptr;
    HANDLE handle = AddHandle(std::move(mutex));
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

PLATFORM_API HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
    using namespace platform;
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mutex = std::make_shared<MutexObject>();
    if (!mutex->Open(name, false))
        return nullptr;
    HANDLE handle = AddHandle(std::move(mutex));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

PLATFORM_API BOOL ReleaseMutex(HANDLE handle) {
    using namespace platform;
    auto mutex = LookupHandleAs<MutexObject>(handle, ObjectKind::Mutex);
    if (!mutex)
        return FALSE;
    if (pthread_mutex_unlock(mutex->mutex()) != 0) {
        SetLastError(ERROR_NOT_OWNER);  // only the owning thread releases a mutex
        return FALSE;
    }
    return TRUE;
}

PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<platform::KernelObject> object = platform::LookupAnyHandle(handle);
    return object ? object->Wait(milliseconds) : WAIT_FAILED;
}

}  // extern "C"
