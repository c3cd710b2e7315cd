// Threads and time: CreateThread on a host thread, a thread handle that WaitForSingleObject
// signals when the thread has ended, thread ids that the window system keys its message queues
// by, and the millisecond clock of GetTickCount.
//
// A thread handle keeps its record alive after the thread ends, so GetExitCodeThread and waits
// on a handle whose thread has finished work; the host thread is detached and never joined.
//
// A thread made with CREATE_SUSPENDED has its host thread waiting before the start routine
// until ResumeThread brings its suspend count to zero. A host thread cannot be stopped safely
// at an arbitrary point (it may hold the allocator's or a window's lock), so SuspendThread
// suspends only a thread that has not started yet, or the calling thread itself at the call;
// a running thread is refused with ERROR_NOT_SUPPORTED.
#include "kernel/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kernel/handles.h"
#include "platform/kernel.h"

namespace {

std::atomic<DWORD> nextThreadId{1};
thread_local DWORD currentThreadId = 0;

class ThreadObject : public platform::KernelObject {
  public:
    ThreadObject() : KernelObject(platform::ObjectKind::Thread) {}

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock<std::mutex> hold(lock_);
        if (milliseconds == INFINITE) {
            ended_.wait(hold, [&] { return finished_; });
            return WAIT_OBJECT_0;
        }
        return ended_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                               [&] { return finished_; })
                   ? WAIT_OBJECT_0
                   : WAIT_TIMEOUT;
    }

    void Finish(DWORD exitCode) {
        std::lock_guard<std::mutex> hold(lock_);
        exitCode_ = exitCode;
        finished_ = true;
        ended_.notify_all();
    }

    DWORD ExitCode() {
        std::lock_guard<std::mutex> hold(lock_);
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }

    DWORD id = 0;

    // Waits while the suspend count is above zero (before the start routine, and inside a
    // thread's SuspendThread of itself).
    void HoldWhileSuspended() {
        std::unique_lock<std::mutex> hold(lock_);
        resumed_.wait(hold, [&] { return suspendCount_ == 0; });
        started_ = true;
    }

    // The previous suspend count, or kSuspendFailed with the last error set.
    DWORD Suspend(bool self) {
        std::unique_lock<std::mutex> hold(lock_);
        if (finished_ || (started_ && !self)) {
            SetLastError(finished_ ? ERROR_ACCESS_DENIED : ERROR_NOT_SUPPORTED);
            return kSuspendFailed;
        }
        if (suspendCount_ >= kMaximumSuspendCount) {
            SetLastError(ERROR_SIGNAL_REFUSED);
            return kSuspendFailed;
        }
        const DWORD previous = suspendCount_++;
        if (self)
            resumed_.wait(hold, [&] { return suspendCount_ == 0; });
        return previous;
    }

    DWORD Resume() {
        std::lock_guard<std::mutex> hold(lock_);
        const DWORD previous = suspendCount_;
        if (suspendCount_ > 0 && --suspendCount_ == 0)
            resumed_.notify_all();
        return previous;
    }

    void SetSuspendCount(DWORD count) {
        std::lock_guard<std::mutex> hold(lock_);
        suspendCount_ = count;
    }

    static constexpr DWORD kSuspendFailed = 0xFFFFFFFFu;
    static constexpr DWORD kMaximumSuspendCount = 127;  // MAXIMUM_SUSPEND_COUNT

  private:
    std::mutex lock_;
    std::condition_variable ended_, resumed_;
    bool finished_ = false, started_ = false;
    DWORD exitCode_ = 0;
    DWORD suspendCount_ = 0;
};

thread_local ThreadObject *currentThreadObject = nullptr;

}  // namespace

extern "C" {

PLATFORM_API DWORD GetCurrentThreadId(void) {
    if (currentThreadId == 0)
        currentThreadId = nextThreadId.fetch_add(1);
    return currentThreadId;
}

PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start,
                                 LPVOID parameter, DWORD flags, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->id = nextThreadId.fetch_add(1);
    thread->SetSuspendCount((flags & CREATE_SUSPENDED) ? 1 : 0);
    HANDLE handle = platform::AddHandle(thread);
    std::thread([thread, start, parameter] {
        currentThreadId = thread->id;
        currentThreadObject = thread.get();
        thread->HoldWhileSuspended();
        const DWORD exitCode = start(parameter);
        // The queue and windows of the thread go before the handle is signalled, so a waiter
        // that wakes up finds them gone.
        platform::RunThreadExitHooks();
        thread->Finish(exitCode);
    }).detach();
    if (threadId)
        *threadId = thread->id;
    return handle;
}

PLATFORM_API BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    auto thread = platform::LookupHandleAs<ThreadObject>(handle, platform::ObjectKind::Thread);
    if (!thread || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = thread->ExitCode();
    return TRUE;
}

PLATFORM_API DWORD ResumeThread(HANDLE handle) {
    auto thread = platform::LookupHandleAs<ThreadObject>(handle, platform::ObjectKind::Thread);
    return thread ? thread->Resume() : ThreadObject::kSuspendFailed;
}

PLATFORM_API DWORD SuspendThread(HANDLE handle) {
    auto thread = platform::LookupHandleAs<ThreadObject>(handle, platform::ObjectKind::Thread);
    if (!thread)
        return ThreadObject::kSuspendFailed;
    return thread->Suspend(thread.get() == currentThreadObject);
}

PLATFORM_API DWORD GetThreadId(HANDLE handle) {
    auto thread = platform::LookupHandleAs<ThreadObject>(handle, platform::ObjectKind::Thread);
    return thread ? thread->id : 0;
}

PLATFORM_API void Sleep(DWORD milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Milliseconds since the platform's clock started; wraps after 49.7 days like the original.
PLATFORM_API DWORD GetTickCount(void) {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count() +
                              1);
}

}  // extern "C"

namespace platform {
namespace {
std::mutex hookLock;
void (*threadExitHook)() = nullptr;
}  // namespace

void SetThreadExitHook(void (*hook)()) {
    std::lock_guard<std::mutex> hold(hookLock);
    threadExitHook = hook;
}

void RunThreadExitHooks() {
    void (*hook)() = nullptr;
    {
        std::lock_guard<std::mutex> hold(hookLock);
        hook = threadExitHook;
    }
    if (hook)
        hook();
}

}  // namespace platform
