// The window core: classes and windows, the order of creation and destruction messages,
// destruction from inside a window's own message, window and class longs, the message queue
// (posting, filters, quit, timers), sends across threads (also between two threads that send to
// each other), threads, painting and geometry.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/user.h"

namespace {

// Every message a recording window receives, as "name:window-tag".
struct Log {
    // Filled by RecordingProc while recording points here. Compared as a whole, the list shows the
    // order of the messages as well as their number.
    std::vector<std::string> entries;
};

// Names the four life-cycle messages. The others get no name, and RecordingProc does not log them.
std::string NameOf(UINT message) {
    switch (message) {
        case WM_NCCREATE:
            return "NCCREATE";
        case WM_CREATE:
            return "CREATE";
        case WM_DESTROY:
            return "DESTROY";
        case WM_NCDESTROY:
            return "NCDESTROY";
        default:
            return "";
    }
}

// Switches the logging on. Tests that use the same window procedure without wanting a log leave it
// null, and a test that sets it must clear it before its Log goes away.
Log *recording = nullptr;

// A window that logs its life-cycle messages under the tag in GWLP_USERDATA.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first of the logged messages, so the tag is in place for that entry and
    // for all that follow, up to WM_NCDESTROY.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    const std::string name = NameOf(message);
    if (recording && !name.empty())
        recording->entries.push_back(
            name + ":" + reinterpret_cast<const char *>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    // The default procedure must still see the message: for WM_NCCREATE its result decides whether
    // the creation goes on.
    return DefWindowProcW(window, message, wParam, lParam);
}

ATOM RegisterRecording(const char16_t *name, INT extra = 0) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordingProc;
    // Extra bytes for each window, reached through SetWindowLongPtrW with indexes from 0 up. The
    // window longs test needs them; the others leave them at 0.
    wc.cbWndExtra = extra;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

// A class of this test program: registered now, or by an earlier test of the same process.
bool Registered(ATOM atom) {
    // The last error is read only when registering failed, so this has to be called straight after
    // the registration, before another call can change it.
    return atom != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND MakeWindow(const char16_t *className, const char *tag, HWND parent = nullptr,
                DWORD style = WS_OVERLAPPEDWINDOW, RECT at = {10, 20, 210, 170}) {
    // The rectangle is given by its edges and turned into a size, so the default is 200 by 150 at
    // 10,20. The tag travels as a bare pointer that the window keeps, so it must outlive the
    // window; string literals do.
    return CreateWindowExW(0, className, u"Test window", style, at.left, at.top, at.right - at.left,
                           at.bottom - at.top, parent, nullptr, nullptr, const_cast<char *>(tag));
}

TEST(WindowClasses, RegistrationRulesAndTheirErrors) {
    // Nothing but a fresh registration will do here, unlike in the other tests, which accept a
    // class left from before. The test unregisters the class at its end, so it can run again in
    // the same process.
    ASSERT_NE(RegisterRecording(u"R42Dup"), 0);
    SetLastError(0);
    EXPECT_EQ(RegisterRecording(u"r42dup"), 0) << "class names ignore case";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    SetLastError(0);
    EXPECT_EQ(
        CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, u"R42Dup", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr)
        << "a child needs a parent";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));

    HWND window = MakeWindow(u"R42Dup", "w");
    ASSERT_NE(window, nullptr);
    // A class cannot be removed while one of its windows exists; the same call succeeds once the
    // window is destroyed.
    EXPECT_FALSE(UnregisterClassW(u"R42Dup", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(window);
    EXPECT_TRUE(UnregisterClassW(u"R42Dup", nullptr));
}

TEST(WindowLifeCycle, CreationAndDestructionMessagesComeInWindowsOrder) {
    ASSERT_TRUE(Registered(RegisterRecording(u"R42Life")));
    Log log;
    recording = &log;
    HWND top = MakeWindow(u"R42Life", "top");
    HWND child = MakeWindow(u"R42Life", "child", top, WS_CHILD | WS_VISIBLE, {1, 1, 20, 20});
    HWND grandchild = MakeWindow(u"R42Life", "grand", child, WS_CHILD, {0, 0, 5, 5});
    // Without WS_CHILD the window passed as parent becomes the owner: the popup stays a top-level
    // window but is destroyed along with top. IsChild below draws the same line.
    HWND owned = MakeWindow(u"R42Life", "owned", top, WS_POPUP);
    ASSERT_TRUE(top && child && grandchild && owned);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetParent(owned), top) << "a top-level window's GetParent is its owner";
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    EXPECT_TRUE(IsChild(top, grandchild));
    EXPECT_FALSE(IsChild(top, owned));

    // Drops the entries from the creation, so that what is compared below is the destruction
    // alone.
    log.entries.clear();
    ASSERT_TRUE(DestroyWindow(top));
    // Switched off before the comparison can fail and end the test, since the log is a local
    // variable.
    recording = nullptr;
    const std::vector<std::string> expected = {
        "DESTROY:owned",   "NCDESTROY:owned",                    // owned windows go first
        "DESTROY:top",     "DESTROY:child",   "DESTROY:grand",   // parents first
        "NCDESTROY:grand", "NCDESTROY:child", "NCDESTROY:top"};  // children first
    EXPECT_EQ(log.entries, expected);
    for (HWND gone : {top, child, grandchild, owned})
        EXPECT_FALSE(IsWindow(gone));

    SetLastError(0);
    // A handle that has outlived its window is refused with an error, by queries and by a second
    // DestroyWindow alike.
    EXPECT_EQ(GetWindowLongPtrW(child, GWL_STYLE), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(DestroyWindow(child));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Destroys itself on WM_USER, then keeps using its handle and its class data, as careless
// procedures do; under ASan any read of the freed record would fail the test.
LRESULT CALLBACK SelfDestroyingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        DestroyWindow(window);
        DestroyWindow(window);  // a second call from inside the first one's aftermath
        // The window is gone by now, so this write has no slot to go to and must be turned away
        // without harm.
        SetWindowLongPtrW(window, 0, 7);
        // For a destroyed window the style reads as 0, so the message is answered with 0 + 100 =
        // 100. The added 100 sets this answer apart from the 0 of a send that failed.
        return GetWindowLongPtrW(window, GWL_STYLE) + 100;
    }
    if (message == WM_DESTROY)
        DestroyWindow(window);  // destroying again from WM_DESTROY changes nothing
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WindowLifeCycle, AProcedureMayDestroyItsOwnWindowInsideAMessage) {
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = SelfDestroyingProc;
    // Room for one pointer-sized value at index 0, the slot the procedure writes to after
    // destroying its window.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = u"R42SelfDestroy";
    ASSERT_TRUE(Registered(RegisterClassExW(&wc)));
    HWND window = CreateWindowExW(0, u"R42SelfDestroy", u"", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 100);
    EXPECT_FALSE(IsWindow(window));

    // Posted to a window that is gone: the message is dropped with the window.
    HWND second = CreateWindowExW(0, u"R42SelfDestroy", u"", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                                  nullptr, nullptr, nullptr);
    // The first message destroys the window when it is dispatched, and the second goes with it.
    // The loop below therefore dispatches once, not twice.
    PostMessageW(second, WM_USER, 0, 0);
    PostMessageW(second, WM_USER, 0, 0);
    MSG message;
    int dispatched = 0;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
        ++dispatched;
    }
    EXPECT_EQ(dispatched, 1);
    EXPECT_FALSE(IsWindow(second));
}

TEST(WindowLongs, ExtraBytesDialogSlotsAndClassLongs) {
    // DLGWINDOWEXTRA bytes give a plain window the same slots a dialog has, so the DWL_ indexes
    // can be tried without making one.
    ASSERT_TRUE(Registered(RegisterRecording(u"R42Longs", DLGWINDOWEXTRA)));
    HWND window = MakeWindow(u"R42Longs", "longs");
    ASSERT_NE(window, nullptr);
    int record = 0;
    SetWindowLongPtrW(window, DWL_USER, reinterpret_cast<LONG_PTR>(&record));
    SetWindowLongPtrW(window, DWL_MSGRESULT, 1234);
    EXPECT_EQ(GetWindowLongPtrW(window, DWL_USER), reinterpret_cast<LONG_PTR>(&record))
        << "DWL_USER holds a whole pointer";
    EXPECT_EQ(GetWindowLongPtrW(window, DWL_MSGRESULT), 1234);

    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(window, DLGWINDOWEXTRA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    // The index itself lies inside the extra bytes, but only four remain after it, fewer than a
    // pointer-sized value needs. The whole value has to fit, not just its first byte.
    EXPECT_EQ(SetWindowLongPtrW(window, DLGWINDOWEXTRA - 4, 1), 0) << "a slot past the end";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));

    // WS_CAPTION consists of two bits, so the masked value is compared with the whole constant; a
    // test for non-zero would pass with either one alone.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
    SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP);
    // WS_POPUP is the highest of 32 bits. The cast to DWORD drops whatever the signed, wider
    // return type holds above it.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), WS_POPUP);

    HWND other = MakeWindow(u"R42Longs", "other");
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // Set through one window and read back through the other, which shows that the value belongs
    // to the class.
    SetClassLongPtrW(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
    EXPECT_EQ(GetClassLongPtrW(other, GCLP_HBRBACKGROUND), reinterpret_cast<ULONG_PTR>(brush))
        << "a class long is shared by every window of the class";
    DestroyWindow(window);
    DestroyWindow(other);
    DeleteObject(brush);
}

// Shared by the collecting and the painting procedure, and cleared by each test that reads it. It
// needs no lock, because those windows live on the test's own thread.
std::vector<UINT> seen;
LRESULT CALLBACK CollectingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A timer is noted as WM_TIMER plus its id, so timer 7 can be told from others. WM_TIMER is
    // below WM_USER, so such small ids do not run into the posted messages.
    if (message >= WM_USER || message == WM_TIMER)
        seen.push_back(message == WM_TIMER ? static_cast<UINT>(WM_TIMER + wParam) : message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The registration is not checked here. If the class is missing the window comes back null, and
// the queue test asserts that it does not.
HWND MakeCollector(const char16_t *className) {
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = CollectingProc;
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
    return CreateWindowExW(0, className, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
}

TEST(MessageQueue, PostedMessagesFiltersAndQuit) {
    seen.clear();
    HWND window = MakeCollector(u"R42Queue");
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_USER + 1, 0, 0);
    PostMessageW(window, WM_USER + 2, 0, 0);
    PostMessageW(nullptr, WM_USER + 3, 0, 0);  // a thread message
    // Asks for the quit while three messages are still waiting; it must not overtake them.
    PostQuitMessage(42);

    MSG message;
    // PM_NOREMOVE leaves WM_USER + 2 in its place, so the loop further down still receives it
    // after WM_USER + 1.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 2)) << "the range skips the first";
    // The thread message was posted last, yet it is taken first, since this filter passes over
    // messages meant for a window.
    ASSERT_TRUE(PeekMessageW(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 3)) << "(HWND)-1: thread messages";
    EXPECT_EQ(message.hwnd, nullptr);

    // GetMessageW returns 0 for WM_QUIT and -1 for an error. Comparing with > 0 stops at both,
    // where a plain truth test would go on after an error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 42u);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}))
        << "posted messages come before the quit";
    // The quit is delivered once; having been taken by the loop, it does not come again.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));

    SetLastError(0);
    // A failure is -1 and not 0, so that it cannot be taken for a quit.
    EXPECT_EQ(GetMessageW(&message, reinterpret_cast<HWND>(0x7777), 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x7777), WM_USER, 0, 0));
    DestroyWindow(window);
}

// Counts the calls made through the timer's own procedure. Those ticks do not reach
// CollectingProc, so they add nothing to seen.
std::atomic<int> timerProcCalls{0};
void CALLBACK CountingTimerProc(HWND, UINT message, UINT_PTR, DWORD) {
    if (message == WM_TIMER)
        ++timerProcCalls;
}

TEST(MessageQueue, TimersComeWhenTheQueueIsEmptyAndStopWhenKilled) {
    seen.clear();
    HWND window = MakeCollector(u"R42Timers");
    ASSERT_EQ(SetTimer(window, 7, 20, nullptr), 7u);
    ASSERT_NE(SetTimer(window, 8, 20, CountingTimerProc), 0u);
    const DWORD start = GetTickCount();
    MSG message;
    // Runs until timer 7 and the posted message have been seen and the timer procedure has been
    // called, but for no more than two seconds. The difference of two unsigned tick counts stays
    // right even when the counter wraps.
    while (GetTickCount() - start < 2000 && (seen.size() < 2 || timerProcCalls < 1)) {
        if (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        // Once the first tick has been noted, a message is posted to bring in the second entry. It
        // is taken ahead of timers that are due, as these wait for an empty queue.
        if (seen.size() == 1)
            PostMessageW(window, WM_USER, 0, 0);
    }
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], static_cast<UINT>(WM_TIMER + 7));
    EXPECT_GE(timerProcCalls.load(), 1) << "a timer with a procedure calls it on dispatch";
    EXPECT_GE(GetMessageTime(), static_cast<LONG>(start));

    EXPECT_TRUE(KillTimer(window, 7));
    EXPECT_TRUE(KillTimer(window, 8));
    // The second attempt fails because the timer no longer exists.
    EXPECT_FALSE(KillTimer(window, 7));
    // Twice the timers' interval, so one that was still running would be due by now.
    Sleep(40);
    seen.clear();
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    for (UINT m : seen)
        EXPECT_NE(m, static_cast<UINT>(WM_TIMER + 7)) << "no WM_TIMER after KillTimer";

    // A forged WM_TIMER naming a procedure no timer was set with is not called.
    const int before = timerProcCalls;
    // Timer 8 did use this procedure, but it has been killed, and id 9 was not set at all.
    // Dispatching must therefore check the pair against the live timers instead of calling the
    // address in lParam.
    MSG forged{window, WM_TIMER, 9, reinterpret_cast<LPARAM>(CountingTimerProc), 0, {}};
    DispatchMessageW(&forged);
    EXPECT_EQ(timerProcCalls.load(), before);
    DestroyWindow(window);
}

// Answers WM_USER with the thread it runs on; on WM_USER + 1 sends WM_USER to the window in
// lParam first (a send back to the sender while the sender waits).
LRESULT CALLBACK ThreadReportingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The id of the running thread serves as the answer, so the sender can tell where the
    // procedure ran.
    if (message == WM_USER)
        return static_cast<LRESULT>(GetCurrentThreadId());
    // The added million marks an answer that went through this branch, and so through a second
    // send, apart from a bare thread id.
    if (message == WM_USER + 1)
        return SendMessageW(reinterpret_cast<HWND>(lParam), WM_USER, 0, 0) + 1000000;
    return DefWindowProcW(window, message, wParam, lParam);
}

struct Worker {
    HWND window = nullptr;  // the worker's own window
    // Decides how WorkerMain behaves: when set, the worker sends to it first; when null, it goes
    // straight to its loop. It must be filled in before the thread starts.
    HWND target = nullptr;  // a window of the main thread
    // The creating thread waits for ready before it uses window or thread, and sets stop to end
    // the loop.
    std::atomic<bool> ready{false}, stop{false};
    LRESULT answer = 0;
    DWORD thread = 0;
};

DWORD WINAPI WorkerMain(LPVOID parameter) {
    auto *worker = static_cast<Worker *>(parameter);
    worker->thread = GetCurrentThreadId();
    // The class has to be registered before the thread starts, as the worker relies on it and does
    // not report a failure.
    worker->window = CreateWindowExW(0, u"R42Threads", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                                     nullptr, nullptr);
    worker->ready = true;
    if (worker->target)
        // Sends to the main thread's window, which sends back to this thread's window while
        // this send waits: both must be answered.
        worker->answer =
            SendMessageW(worker->target, WM_USER + 1, 0, reinterpret_cast<LPARAM>(worker->window));
    MSG message;
    // PeekMessageW also runs the sends that come from other threads. Since it does not block, the
    // loop sees stop within about a millisecond, without a message to wake it.
    while (!worker->stop) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        else
            Sleep(1);
    }
    // An exit code other than 0, so the test can tell that it reads this thread's real result.
    return 5;
}

TEST(CrossThreadSend, DeliveredOnTheOwnersThreadWhileItWaits) {
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = ThreadReportingProc;
    wc.lpszClassName = u"R42Threads";
    ASSERT_TRUE(Registered(RegisterClassExW(&wc)));
    Worker worker;
    HANDLE thread = CreateThread(nullptr, 0, WorkerMain, &worker, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The window handle is not there until the worker has set ready.
    while (!worker.ready)
        Sleep(1);
    EXPECT_EQ(SendMessageW(worker.window, WM_USER, 0, 0), static_cast<LRESULT>(worker.thread))
        << "the procedure runs on the window's own thread";
    EXPECT_NE(worker.thread, GetCurrentThreadId());
    // The worker uses a structure on this function's stack, so the thread is waited for before the
    // test goes on to its end.
    worker.stop = true;
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_FALSE(IsWindow(worker.window)) << "a thread's windows end with it";
    // The window went with its thread, so the send fails at once with 0 instead of waiting for an
    // answer.
    EXPECT_EQ(SendMessageW(worker.window, WM_USER, 0, 0), 0);
    CloseHandle(thread);
}

TEST(CrossThreadSend, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = ThreadReportingProc;
    wc.lpszClassName = u"R42Threads";
    RegisterClassExW(&wc);
    HWND mine = CreateWindowExW(0, u"R42Threads", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                                nullptr, nullptr);
    Worker worker;
    // Set before CreateThread, because the worker looks at target as soon as its window is made.
    worker.target = mine;
    HANDLE thread = CreateThread(nullptr, 0, WorkerMain, &worker, 0, nullptr);
    // This thread only waits in its own loop: the worker's send arrives here, and from inside
    // it this thread sends to the worker, which is itself waiting in SendMessageW.
    MSG message;
    const DWORD start = GetTickCount();
    while (worker.answer == 0 && GetTickCount() - start < 5000) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        else
            Sleep(1);
    }
    // With a worker thread id of 1234 the worker answers 1234 to the inner send, this thread adds
    // 1000000, and the worker receives 1001234.
    EXPECT_EQ(worker.answer, static_cast<LRESULT>(worker.thread) + 1000000);
    worker.stop = true;
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    DestroyWindow(mine);
}

// Owns a window but does not pump messages, so a send to it stays pending until the thread ends.
DWORD WINAPI EndsWithoutAnswering(LPVOID parameter) {
    auto *worker = static_cast<Worker *>(parameter);
    worker->window = CreateWindowExW(0, u"R42Threads", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                                     nullptr, nullptr);
    worker->ready = true;
    while (!worker->stop)
        Sleep(1);
    return 0;  // never looks at its queue
}

TEST(CrossThreadSend, ASendToAThreadThatEndsIsAnsweredWithZero) {
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = ThreadReportingProc;
    wc.lpszClassName = u"R42Threads";
    RegisterClassExW(&wc);
    Worker worker;
    HANDLE thread = CreateThread(nullptr, 0, EndsWithoutAnswering, &worker, 0, nullptr);
    while (!worker.ready)
        Sleep(1);
    // The test's thread is about to be held up in SendMessageW and cannot set stop itself, so a
    // third thread does it. Its 50 ms pause lets the send be under way when the receiver ends.
    HANDLE stopper = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            Sleep(50);
            static_cast<Worker *>(p)->stop = true;
            return 0;
        },
        &worker, 0, nullptr);
    // The receiver's end has to release the sender; if it did not, this call would not return.
    EXPECT_EQ(SendMessageW(worker.window, WM_USER, 0, 0), 0);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    // The stopper writes to worker, so it too must have finished before that variable goes out of
    // scope.
    WaitForSingleObject(stopper, 5000);
    CloseHandle(thread);
    CloseHandle(stopper);
}

LRESULT CALLBACK PaintingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint takes the update area and marks it valid. Without it the window would stay
        // invalid and WM_PAINT would keep coming.
        HDC dc = BeginPaint(window, &paint);
        seen.push_back(WM_PAINT);
        // Leaves the size of the painted area for the test, width in the low word and height in
        // the high word.
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          MAKELONG(paint.rcPaint.right - paint.rcPaint.left,
                                   paint.rcPaint.bottom - paint.rcPaint.top));
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        // Larger than the window on purpose: the device context limits the painting to the area
        // being updated.
        RECT all{0, 0, 1000, 1000};
        FillRect(dc, &all, red);
        DeleteObject(red);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Painting, InvalidAreasBecomeOneWmPaintThatValidates) {
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = PaintingProc;
    wc.lpszClassName = u"R42Paint";
    ASSERT_TRUE(Registered(RegisterClassExW(&wc)));
    HWND window = CreateWindowExW(0, u"R42Paint", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80,
                                  nullptr, nullptr, nullptr, nullptr);
    MSG message;
    // Cleared before the queue is emptied, so the list holds the window's first painting and
    // nothing from an earlier test.
    seen.clear();
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_EQ(seen, std::vector<UINT>{WM_PAINT}) << "a shown window paints once";
    // The popup has no border or caption, so its client area, all of it invalid at first, is the
    // full 100 by 80.
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), MAKELONG(100, 80));

    seen.clear();
    // Two areas that do not touch. The update rectangle is the smallest one around both: left 10,
    // top 5, right 40, bottom 20, which makes the 30 by 15 checked below.
    RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
    InvalidateRect(window, &a, FALSE);
    InvalidateRect(window, &b, FALSE);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 5);
    EXPECT_EQ(update.right, 40);
    EXPECT_EQ(update.bottom, 20);
    // Sends WM_PAINT straight to the procedure, so no message loop is needed between here and the
    // check.
    UpdateWindow(window);
    EXPECT_EQ(seen, std::vector<UINT>{WM_PAINT}) << "UpdateWindow paints at once";
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), MAKELONG(30, 15));
    // The paint was not left in the queue as well, and no invalid area remains to bring another.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    DestroyWindow(window);
}

TEST(Geometry, FramesCoordinatesAndZOrder) {
    ASSERT_TRUE(Registered(RegisterRecording(u"R42Geometry")));
    // A frame of 200 by 200 with its corner at 100,50. The expected values are built from the
    // system metrics, so they hold for other border and caption sizes too.
    HWND top = MakeWindow(u"R42Geometry", "top", nullptr,
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, {100, 50, 300, 250});
    HWND child = MakeWindow(u"R42Geometry", "child", top, WS_CHILD | WS_VISIBLE | WS_BORDER,
                            {10, 20, 60, 50});
    RECT client, frame;
    GetClientRect(top, &client);
    EXPECT_EQ(client.right, 200 - 2 * GetSystemMetrics(SM_CXDLGFRAME));
    // The frame takes its share at the top and at the bottom, the caption only at the top.
    EXPECT_EQ(client.bottom,
              200 - 2 * GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYCAPTION));
    GetWindowRect(child, &frame);
    // The client area's corner on the screen. Child positions count from here and not from the
    // window's corner, so the child sits at 10,20 beyond it.
    const LONG clientLeft = 100 + GetSystemMetrics(SM_CXDLGFRAME);
    const LONG clientTop = 50 + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(frame.left, clientLeft + 10);
    EXPECT_EQ(frame.top, clientTop + 20);

    POINT point{0, 0};
    MapWindowPoints(child, top, &point, 1);
    // The child's place plus its border of one pixel: 10 + 1 = 11 across and 20 + 1 = 21 down.
    EXPECT_EQ(point.x, 11) << "the child's client area starts inside its border";
    EXPECT_EQ(point.y, 21);
    POINT screen{clientLeft, clientTop};
    ScreenToClient(top, &screen);
    EXPECT_EQ(screen.x, 0);
    EXPECT_EQ(screen.y, 0);

    HWND other = MakeWindow(u"R42Geometry", "other", nullptr, WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(GetWindow(other, GW_HWNDFIRST), other) << "a new top-level window comes first";
    // The zeros for place and size are ignored because of the two flags; only the order changes,
    // and with it the topmost style bit.
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
    HWND third = MakeWindow(u"R42Geometry", "third", nullptr, WS_POPUP | WS_VISIBLE);
    // The newest window would come first, as other did above, but an ordinary window cannot pass a
    // topmost one.
    EXPECT_EQ(GetWindow(third, GW_HWNDFIRST), top) << "topmost windows stay ahead";

    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // The work area spans the full width and stops short of the screen's bottom, where a strip is
    // kept free.
    EXPECT_EQ(work.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LT(work.bottom, GetSystemMetrics(SM_CYSCREEN));

    // All three top-level windows share this class and title. The search goes from front to back,
    // so it finds the topmost one.
    EXPECT_EQ(FindWindowW(u"R42Geometry", nullptr), top);
    EXPECT_EQ(FindWindowW(nullptr, u"Test window"), top);
    EXPECT_EQ(FindWindowW(u"R42Geometry", u"no such title"), nullptr);

    std::vector<HWND> visited;
    // The lambda can capture nothing, so the list comes in through the LPARAM. Returning TRUE
    // keeps the enumeration going.
    EnumChildWindows(
        top,
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&visited));
    EXPECT_EQ(visited, std::vector<HWND>{child});

    EXPECT_TRUE(IsWindowVisible(child));
    // The child keeps its own visible style. IsWindowVisible also looks at the parents, so hiding
    // top is enough to make it answer no.
    ShowWindow(top, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child)) << "hidden with its parent";
    EXPECT_TRUE(IsWindowEnabled(child));
    // The result tells whether the window was disabled before the call, not whether the call
    // worked. That is why the first call gives FALSE and the next one TRUE.
    EXPECT_FALSE(EnableWindow(child, FALSE));
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_TRUE(EnableWindow(child, TRUE)) << "reports that it was disabled";
    // The child is not listed, as it is destroyed together with top.
    for (HWND window : {top, other, third})
        DestroyWindow(window);
}

TEST(Focus, MovesBetweenWindowsAndLeavesWithThem) {
    ASSERT_TRUE(Registered(RegisterRecording(u"R42Focus")));
    HWND top = MakeWindow(u"R42Focus", "top", nullptr, WS_POPUP | WS_VISIBLE);
    HWND a = MakeWindow(u"R42Focus", "a", top, WS_CHILD | WS_VISIBLE, {0, 0, 5, 5});
    HWND b = MakeWindow(u"R42Focus", "b", top, WS_CHILD | WS_VISIBLE, {5, 0, 10, 5});
    SetFocus(a);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(GetActiveWindow(), top) << "focusing a child activates its top-level window";
    // SetFocus returns the window that had the focus before, here a.
    EXPECT_EQ(SetFocus(b), a);
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), top) << "a focused child that goes hands the focus to its parent";
    // With the last holder of the focus gone and no parent to pass it to, nothing has the focus.
    // Destroying top also takes the remaining child a with it.
    DestroyWindow(top);
    EXPECT_EQ(GetFocus(), nullptr);
}

}  // namespace
