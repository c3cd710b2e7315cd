// Mutexes: CreateMutexW, OpenMutexW, ReleaseMutex and waiting for them.
//
// A mutex is a robust, process-shared, recursive host mutex in a shared-memory segment, so a
// named one works between processes as the status monitor and the port component need. Robust:
// when its owner ends while holding it, the next waiter gets it with WAIT_ABANDONED instead of
// waiting for ever. Recursive: its owning thread may wait for it again and releases it as often.
//
// The host keeps a list of the robust mutexes each thread holds, by their address, and marks
// them when the thread ends. So a process maps each mutex once, whatever number of handles it
// opens (a wait through one handle may be released through another), and keeps it mapped while
// any of its threads holds it, even once its handles are closed.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>

#include "kernel/handles.h"
#include "kernel/shared_segments.h"
#include "platform/kernel.h"

namespace platform {
namespace {

// One mapped mutex of this process: kept while a handle refers to it or a thread holds it.
struct MappedMutex {
    SharedSegment segment;
    pthread_mutex_t *mutex = nullptr;
    std::string name;  // its segment's name; empty for an unnamed mutex
    int handles = 0;
    int holds = 0;  // waits of this process's threads not yet released
};

struct MutexTable {
    std::mutex lock;
    std::map<std::string, MappedMutex *> named;
};

MutexTable &Mutexes() {
    static MutexTable *table = new MutexTable;  // lives until the process ends
    return *table;
}

// Runs on a new segment before any other process can open it.
bool PrepareMutex(int descriptor, void *) {
    void *memory =
        mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (memory == MAP_FAILED)
        return false;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const bool made = pthread_mutex_init(static_cast<pthread_mutex_t *>(memory), &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    munmap(memory, sizeof(pthread_mutex_t));
    return made;
}

// The mapped mutex of a name (NULL or empty: a new unnamed one), opened or (with `create`)
// made; `created` tells which. NULL with the error set.
MappedMutex *UseMutex(LPCWSTR name, bool create, bool &created) {
    MutexTable &table = Mutexes();
    std::lock_guard<std::mutex> guard(table.lock);
    std::string segmentName;
    const bool named = name && *name;
    if (named) {
        if (!SegmentName(SharedKind::Mutex, name, segmentName))
            return nullptr;
        auto found = table.named.find(segmentName);
        if (found != table.named.end()) {
            created = false;
            found->second->handles += 1;
            return found->second;
        }
    }
    auto *mapped = new MappedMutex;
    if (!mapped->segment.Open(SharedKind::Mutex, name, create, true, sizeof(pthread_mutex_t),
                              PrepareMutex, nullptr)) {
        delete mapped;
        return nullptr;
    }
    void *memory = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED,
                        mapped->segment.descriptor(), 0);
    if (memory == MAP_FAILED) {
        delete mapped;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    mapped->mutex = static_cast<pthread_mutex_t *>(memory);
    mapped->name = segmentName;
    mapped->handles = 1;
    created = mapped->segment.created();
    if (named)
        table.named[segmentName] = mapped;
    return mapped;
}

// Releases the mapping once no handle refers to it and no thread holds it. Called with the
// table locked.
void ForgetIfUnused(MutexTable &table, MappedMutex *mapped) {
    if (mapped->handles > 0 || mapped->holds > 0)
        return;
    if (!mapped->name.empty())
        table.named.erase(mapped->name);
    munmap(mapped->mutex, sizeof(pthread_mutex_t));
    delete mapped;  // its segment lets go of the object
}

// `handles` and `holds` change by the given amounts; an abandoned mutex had one owner, so any
// hold this process still counted was that of the thread that ended.
void Count(MappedMutex *mapped, int handles, int holds, bool abandoned = false) {
    MutexTable &table = Mutexes();
    std::lock_guard<std::mutex> guard(table.lock);
    if (abandoned)
        mapped->holds = 0;
    mapped->handles += handles;
    mapped->holds += holds;
    ForgetIfUnused(table, mapped);
}

class MutexObject : public KernelObject {
  public:
    explicit MutexObject(MappedMutex *mapped) : KernelObject(ObjectKind::Mutex), mapped_(mapped) {}
    ~MutexObject() override { Count(mapped_, -1, 0); }
    MutexObject(const MutexObject &) = delete;
    MutexObject &operator=(const MutexObject &) = delete;

    DWORD Wait(DWORD milliseconds) override {
        const DWORD result = Lock(milliseconds);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
            Count(mapped_, 0, 1, result == WAIT_ABANDONED);  // held: mapped until released
        return result;
    }
    bool Release() {
        if (pthread_mutex_unlock(mapped_->mutex) != 0)
            return false;
        Count(mapped_, 0, -1);
        return true;
    }

  private:
    DWORD Lock(DWORD milliseconds) {
        pthread_mutex_t *mutex = mapped_->mutex;
        int result = 0;
        if (milliseconds == INFINITE) {
            result = pthread_mutex_lock(mutex);
        } else if (milliseconds == 0) {
            result = pthread_mutex_trylock(mutex);
        } else {
            timespec until;
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_sec += milliseconds / 1000;
            until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
            if (until.tv_nsec >= 1000000000) {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000;
            }
            result = pthread_mutex_timedlock(mutex, &until);
        }
        if (result == 0)
            return WAIT_OBJECT_0;
        if (result == ETIMEDOUT || result == EBUSY)
            return WAIT_TIMEOUT;
        if (result == EOWNERDEAD) {
            // The caller owns the mutex now; it is usable again from here on.
            pthread_mutex_consistent(mutex);
            return WAIT_ABANDONED;
        }
        SetLastError(ERROR_INVALID_HANDLE);  // a mutex left unusable (ENOTRECOVERABLE)
        return WAIT_FAILED;
    }

    MappedMutex *mapped_;
};

HANDLE EnterMutex(LPCWSTR name, bool create, BOOL initialOwner) {
    bool created = false;
    MappedMutex *mapped = UseMutex(name, create, created);
    if (!mapped)
        return nullptr;
    auto mutex = std::make_shared<MutexObject>(mapped);
    if (created && initialOwner && mutex->Wait(0) != WAIT_OBJECT_0)
        return nullptr;
    HANDLE handle = AddHandle(std::move(mutex));
    SetLastError(created || !create ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

}  // namespace
}  // namespace platform

extern "C" {

// An existing named mutex is opened as it is (its owner unchanged, the initial owner ignored)
// and says so with ERROR_ALREADY_EXISTS.
PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    return platform::EnterMutex(name, true, initialOwner);
}

PLATFORM_API HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return platform::EnterMutex(name, false, FALSE);
}

PLATFORM_API BOOL ReleaseMutex(HANDLE handle) {
    using namespace platform;
    auto mutex = LookupHandleAs<MutexObject>(handle, ObjectKind::Mutex);
    if (!mutex)
        return FALSE;
    if (!mutex->Release()) {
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
