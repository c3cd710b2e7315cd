// Waiting with limits: SendMessageTimeoutW across threads (normal, blocking, aborting on a hung
// receiver) and MsgWaitForMultipleObjects over kernel objects and the kinds of queued input.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/presenter.h"
#include "platform/user.h"

namespace {

// Counts the WM_USER messages that reached a window of this class on whatever thread owns it,
// hence atomic. SetUp sets it back to zero.
std::atomic<int> handled{0};

// WM_USER answers 42; WM_USER + 1 first sends WM_USER to the window in lParam and answers its
// reply plus one.
LRESULT CALLBACK AnsweringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        ++handled;
        return 42;
    }
    // Only the inner WM_USER adds to handled, so one such round trip counts once and answers 42 +
    // 1 = 43.
    if (message == WM_USER + 1)
        return SendMessageW(reinterpret_cast<HWND>(lParam), WM_USER, 0, 0) + 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The result is ignored on purpose: when a test registers the class again in the same process the
// call fails, and the earlier registration serves.
void RegisterAnswering() {
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = AnsweringProc;
    wc.lpszClassName = u"R42Answering";
    RegisterClassExW(&wc);
}

HWND MakeAnswering() {
    return CreateWindowExW(0, u"R42Answering", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                           nullptr);
}

// A thread with a window that either runs a message loop or stays away from its queue for
// `busyFor` milliseconds first.
struct Receiver {
    // Written by the new thread before it sets ready, and read by others only after Start has seen
    // ready. busyFor goes the other way and must be set before Start.
    HWND window = nullptr;
    DWORD busyFor = 0;
    std::atomic<bool> ready{false}, stop{false};
    HANDLE thread = nullptr;

    void Start() {
        // The thread works on this object directly, so Stop has to be called before a Receiver
        // goes out of scope.
        thread = CreateThread(nullptr, 0, Main, this, 0, nullptr);
        while (!ready)
            Sleep(1);
    }
    void Stop() {
        // The flag is set before the post. WM_NULL does nothing but wake GetMessageW, after which
        // the loop looks at the flag; posted first, it could be used up while stop was still
        // false, and the thread would wait again.
        stop = true;
        PostMessageW(window, WM_NULL, 0, 0);
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
    }
    static DWORD WINAPI Main(LPVOID parameter) {
        auto *self = static_cast<Receiver *>(parameter);
        // Created here and not by the test, because a window's messages are handled on the thread
        // that made it.
        self->window = MakeAnswering();
        self->ready = true;
        // The window already exists while its thread is not looking at the queue, so sends from
        // other threads have to wait.
        Sleep(self->busyFor);
        MSG message;
        // Sends from other threads are handled inside GetMessageW, which goes on waiting
        // afterwards; the body sees posted messages only.
        while (!self->stop && GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        return 0;
    }
};

class SendTimeout : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterAnswering();
        handled = 0;
    }
};

TEST_F(SendTimeout, AnsweredInTimeOrWithdrawnWhenTheTimeRunsOut) {
    Receiver idle;
    idle.Start();
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(idle.window, WM_USER, 0, 0, SMTO_NORMAL, 2000, &answer), 0);
    EXPECT_EQ(answer, 42u);
    idle.Stop();

    handled = 0;
    Receiver busy;
    // The receiver sleeps ten times as long as the 30 ms limit below, so the time runs out well
    // before it could answer.
    busy.busyFor = 300;
    busy.Start();
    // A value the procedure would not return, to show that a timed-out call leaves the answer
    // untouched.
    answer = 7;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(busy.window, WM_USER, 0, 0, SMTO_NORMAL, 30, &answer), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(answer, 7u) << "no answer is written";
    // Once the receiver looks at its queue again, the withdrawn message is not delivered.
    EXPECT_NE(
        SendMessageTimeoutW(busy.window, WM_USER + 1, 0, reinterpret_cast<LPARAM>(busy.window),
                            SMTO_NORMAL, 5000, &answer),
        0);
    // The receiver sends WM_USER to its own window and adds one. Had the withdrawn WM_USER been
    // delivered too, handled would be 2.
    EXPECT_EQ(answer, 43u);
    EXPECT_EQ(handled, 1) << "only the message sent from inside the receiver";
    busy.Stop();

    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(busy.window, WM_USER, 0, 0, SMTO_NORMAL, 100, &answer), 0)
        << "its thread has ended";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    // A send to a window of the calling thread runs the procedure directly, so even a limit of 0
    // ms leaves it time to answer.
    HWND own = MakeAnswering();
    EXPECT_NE(SendMessageTimeoutW(own, WM_USER, 0, 0, SMTO_BLOCK, 0, &answer), 0)
        << "the own thread's window is called directly";
    EXPECT_EQ(answer, 42u);
    DestroyWindow(own);
}

TEST_F(SendTimeout, BlockKeepsOutMessagesSentBackToTheCaller) {
    Receiver receiver;
    receiver.Start();
    HWND own = MakeAnswering();
    DWORD_PTR answer = 0;
    // The receiver sends back to this thread's window while handling the message: a normal
    // wait takes that send, a blocking one does not, so the receiver cannot answer in time.
    EXPECT_NE(SendMessageTimeoutW(receiver.window, WM_USER + 1, 0, reinterpret_cast<LPARAM>(own),
                                  SMTO_NORMAL, 5000, &answer),
              0);
    // handled is 1 from here on: the WM_USER that came back to this thread's window.
    EXPECT_EQ(answer, 43u);
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(receiver.window, WM_USER + 1, 0, reinterpret_cast<LPARAM>(own),
                                  SMTO_BLOCK, 100, &answer),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // The receiver still waits for this thread: its send is taken now.
    MSG message;
    const DWORD start = GetTickCount();
    // PeekMessageW runs waiting sends from other threads even when it finds no posted message to
    // return, and that raises handled to 2. The limit keeps a lost send from hanging the test.
    while (handled < 2 && GetTickCount() - start < 5000)
        PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(handled, 2);
    // Only possible after the loop above: until its send is answered the receiver is stuck in
    // SendMessageW and cannot see the stop flag.
    receiver.Stop();
    DestroyWindow(own);
}

TEST_F(SendTimeout, AbortIfHungSkipsAReceiverAwayFromItsQueueButNotAnIdleOne) {
    Receiver hung, idle;
    // Has to outlast both sends. The second one starts after at least 50 + 5200 = 5250 ms, past
    // the five seconds after which a thread counts as hung, and finds the receiver still asleep.
    hung.busyFor = 5600;
    hung.Start();
    idle.Start();
    DWORD_PTR answer = 0;
    // Not hung yet: the send waits its full time.
    DWORD start = GetTickCount();
    EXPECT_EQ(SendMessageTimeoutW(hung.window, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 50, &answer), 0);
    // Five milliseconds less than the limit, as GetTickCount moves in coarse steps.
    EXPECT_GE(GetTickCount() - start, 45u);
    Sleep(5200);
    start = GetTickCount();
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(hung.window, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 3000, &answer), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_LT(GetTickCount() - start, 1500u) << "gives up at once instead of waiting 3 s";
    EXPECT_NE(SendMessageTimeoutW(idle.window, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 3000, &answer), 0)
        << "a thread waiting in its loop for five seconds is idle, not hung";
    EXPECT_EQ(answer, 42u);
    hung.Stop();
    idle.Stop();
}

// Ends at once, which gives the tests a thread handle that becomes signalled and stays so.
DWORD WINAPI Finish(LPVOID) {
    return 0;
}

// The opposite of Finish: its handle stays unsignalled until the test sets the flag.
DWORD WINAPI WaitForStop(LPVOID parameter) {
    while (!*static_cast<std::atomic<bool> *>(parameter))
        Sleep(1);
    return 0;
}

struct Poster {
    HWND window = nullptr;
    // The thread whose queue receives the posted message.
    DWORD thread = 0;
    UINT kind = 0;  // 0 post, 1 key
};

DWORD WINAPI PostLater(LPVOID parameter) {
    auto *poster = static_cast<Poster *>(parameter);
    // The pause lets the test enter its wait first, so that the input arrives during the wait.
    Sleep(30);
    if (poster->kind == 0)
        PostThreadMessageW(poster->thread, WM_APP, 5, 0);
    else
        PlatformKey('A', 0);
    return 0;
}

// Empties the calling thread's queue, so that messages left by an earlier step or test cannot end
// the next wait.
void Drain() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

TEST(MsgWait, ObjectsByIndexAndOnlyNewInputOfTheMaskedKinds) {
    std::atomic<bool> stop{false};
    HANDLE running = CreateThread(nullptr, 0, WaitForStop, &stop, 0, nullptr);
    HANDLE finished = CreateThread(nullptr, 0, Finish, nullptr, 0, nullptr);
    // Makes sure the handle is signalled before the first wait, which then depends on its index
    // alone.
    WaitForSingleObject(finished, 5000);
    const HANDLE both[] = {running, finished};
    MSG message;
    Drain();
    // The answer names the handle by its place in the array: running, at 0, is not signalled and
    // finished, at 1, is.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    // With a count of 1 only the running thread is watched, and the queue has been drained, so
    // nothing can end the wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, both, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);

    // A message posted while waiting wakes the wait as input, index `count`.
    Poster poster{nullptr, GetCurrentThreadId(), 0};
    HANDLE posting = CreateThread(nullptr, 0, PostLater, &poster, 0, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, both, FALSE, 5000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    WaitForSingleObject(posting, 5000);
    CloseHandle(posting);
    // With no handles the index for input is 0, so waking up shows as plain WAIT_OBJECT_0.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_POSTMESSAGE), WAIT_OBJECT_0)
        << "not looked at yet";
    // Looking is enough to make the message old, even though PM_NOREMOVE leaves it in the queue.
    EXPECT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_POSTMESSAGE), WAIT_TIMEOUT)
        << "the message is still queued, but it is no longer new";
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(message.wParam, 5u);

    // Input of a kind the mask leaves out does not end the wait.
    posting = CreateThread(nullptr, 0, PostLater, &poster, 0, nullptr);
    // The post comes after about 30 ms, well inside the 200 ms, so the timeout shows that the mask
    // held it back.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_KEY), WAIT_TIMEOUT);
    WaitForSingleObject(posting, 5000);
    CloseHandle(posting);
    // The posted WM_APP is still in the queue and would otherwise be there for the next part.
    Drain();

    // A key goes to the focus window's thread: QS_KEY.
    RegisterAnswering();
    HWND window = MakeAnswering();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    // The key is given to no window in particular, so this window must hold the focus for it to
    // reach this thread.
    SetFocus(window);
    Poster keys{window, GetCurrentThreadId(), 1};
    posting = CreateThread(nullptr, 0, PostLater, &keys, 0, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_KEY), WAIT_OBJECT_0);
    WaitForSingleObject(posting, 5000);
    CloseHandle(posting);
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    Drain();

    // Pending paints and due timers are states, not arrivals: they count while they last.
    InvalidateRect(window, nullptr, TRUE);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_PAINT), WAIT_OBJECT_0);
    // Ends the pending paint, so that the next wait is left with the timer as its reason to wake.
    ValidateRect(window, nullptr);
    SetTimer(window, 1, 10, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_TIMER), WAIT_OBJECT_0);
    KillTimer(window, 1);
    DestroyWindow(window);

    // The thread reads a flag on this function's stack, so it must have ended before the function
    // returns.
    stop = true;
    WaitForSingleObject(running, 5000);
    CloseHandle(running);
    CloseHandle(finished);
}

TEST(MsgWait, RefusesWhatItCannotWaitFor) {
    HANDLE bogus = reinterpret_cast<HANDLE>(0x5151);
    SetLastError(0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE finished = CreateThread(nullptr, 0, Finish, nullptr, 0, nullptr);
    // Waiting for all handles is refused whatever their state; the handle itself is a valid one.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &finished, TRUE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // Input takes an index of its own, so one handle fewer than MAXIMUM_WAIT_OBJECTS is the most
    // that fits. The error is about the count, not about the null handles in the array.
    HANDLE many[MAXIMUM_WAIT_OBJECTS] = {};
    EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0, QS_ALLINPUT),
              WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    WaitForSingleObject(finished, 5000);
    CloseHandle(finished);
}

}  // namespace
