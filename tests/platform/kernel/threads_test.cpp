// Threads made suspended, their suspend counts, and the suspensions the platform refuses.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel.h"

namespace {

// What SuspendThread and ResumeThread return on failure; it cannot be mistaken for a count.
constexpr DWORD kFailed = 0xFFFFFFFFu;

DWORD WINAPI CountRun(LPVOID parameter) {
    ++*static_cast<std::atomic<int> *>(parameter);
    // Returned as the exit code, a value that differs from both 0 and STILL_ACTIVE, so the test
    // can tell that the routine ran to its end.
    return 7;
}

TEST(SuspendedThreads, RunOnlyOnceTheirCountReachesZero) {
    std::atomic<int> runs{0};
    DWORD id = 0;
    // The count starts at 1, and both functions return the count before the call. SuspendThread
    // returns 1 and makes it 2, the first ResumeThread returns 2 and leaves 1, and the second
    // returns 1, reaches 0 and lets the routine run.
    HANDLE thread = CreateThread(nullptr, 0, CountRun, &runs, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(GetThreadId(thread), id);
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT) << "held before its routine";
    EXPECT_EQ(SuspendThread(thread), 1u) << "a thread not started yet may be suspended again";
    EXPECT_EQ(ResumeThread(thread), 2u);
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT) << "still suspended once";
    EXPECT_EQ(runs, 0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(ResumeThread(thread), 0u) << "a thread that is not suspended reports 0";
    CloseHandle(thread);
}

// Shared between a test and its thread. It lives on the test's stack, so the test must wait for
// the thread to end before it returns.
struct Sleeper {
    std::atomic<bool> started{false}, stop{false}, suspending{false}, resumed{false};
    HANDLE self = nullptr;
};

DWORD WINAPI RunUntilStopped(LPVOID parameter) {
    auto *sleeper = static_cast<Sleeper *>(parameter);
    sleeper->started = true;
    while (!sleeper->stop)
        Sleep(1);
    return 0;
}

DWORD WINAPI SuspendsItself(LPVOID parameter) {
    auto *sleeper = static_cast<Sleeper *>(parameter);
    while (!sleeper->self)
        Sleep(1);
    sleeper->suspending = true;
    // The count before the call becomes the thread's exit code, which is how the test gets to see
    // it.
    const DWORD previous = SuspendThread(sleeper->self);
    sleeper->resumed = true;
    return previous;
}

TEST(SuspendedThreads, ARunningThreadIsRefusedButMaySuspendItself) {
    Sleeper running;
    HANDLE thread = CreateThread(nullptr, 0, RunUntilStopped, &running, 0, nullptr);
    // The routine must really be running before the call below, since a thread still held before
    // its start accepts another suspension.
    while (!running.started)
        Sleep(1);
    SetLastError(0);
    EXPECT_EQ(SuspendThread(thread), kFailed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    running.stop = true;
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);

    Sleeper itself;
    HANDLE own = CreateThread(nullptr, 0, SuspendsItself, &itself, 0, nullptr);
    itself.self = own;
    while (!itself.suspending)
        Sleep(1);
    // The flag is set just before the thread suspends itself; this wait also gives it time to get
    // into the call, so that ResumeThread finds a count of 1.
    EXPECT_EQ(WaitForSingleObject(own, 50), WAIT_TIMEOUT) << "waits inside its SuspendThread";
    EXPECT_FALSE(itself.resumed);
    EXPECT_EQ(ResumeThread(own), 1u);
    EXPECT_EQ(WaitForSingleObject(own, 5000), WAIT_OBJECT_0);
    // Starts at a value other than the expected 0, so a call that stored nothing would be noticed.
    DWORD previous = 99;
    GetExitCodeThread(own, &previous);
    EXPECT_EQ(previous, 0u) << "its own SuspendThread returned the count before it";
    CloseHandle(own);
}

TEST(SuspendedThreads, BadHandlesAndTheCountsLimit) {
    SetLastError(0);
    EXPECT_EQ(ResumeThread(nullptr), kFailed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SuspendThread(reinterpret_cast<HANDLE>(0x7777)), kFailed);

    std::atomic<int> runs{0};
    HANDLE thread = CreateThread(nullptr, 0, CountRun, &runs, CREATE_SUSPENDED, nullptr);
    // The thread starts with a count of 1, and each of the 126 calls returns the count before it,
    // from 1 to 126. That leaves 127, the highest count accepted, and the next call is refused.
    for (DWORD count = 1; count < 127; ++count)
        ASSERT_EQ(SuspendThread(thread), count);
    EXPECT_EQ(SuspendThread(thread), kFailed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SIGNAL_REFUSED));
    // ResumeThread returns the count before the call, so the loop ends with the call that returns
    // 1 and brings the count to 0, the 127th. The guard bounds the loop if a call keeps failing,
    // because kFailed is also greater than 1.
    for (int guard = 0; guard < 200 && ResumeThread(thread) > 1; ++guard) {
    }
    // Shows that the refused call did not add to the count: otherwise the thread would still be
    // held here.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(runs, 1);
    CloseHandle(thread);
}

}  // namespace
