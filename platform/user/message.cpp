// Message queues, one per thread that owns windows or waits for messages: posted messages,
// messages sent from other threads, the quit flag, paints and timers, in the order Windows hands
// them out (sent ones first, then posted ones, quit, paints, timers last).
//
// A thread waiting in GetMessageW, WaitMessage or its own cross-thread SendMessageW takes the
// messages other threads send it, so two threads sending to each other cannot deadlock. When a
// thread ends, its windows are destroyed and every message still waiting for it is answered
// with 0, so no sender waits for a thread that is gone.
#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "kernel/handles.h"
#include "kernel/threads.h"
#include "user/input.h"
#include "user/window.h"

namespace platform::user {
namespace {

// Keeps one ThreadQueue per thread, found by thread id, and moves messages through it between
// posters, senders and the thread's own loop. Posting and sending lock the receiver's queue, add
// to one of its lists and call Bump; Retrieve, behind GetMessageW and PeekMessageW, empties the
// lists and sleeps on the queue's condition variable until the signal count moves. SendAcross
// parks a shared SentMessage in the receiver's list and waits on the sender's own queue until
// DeliverIncoming or EndQueue completes it. Queue locks are not recursive, so window and timer
// procedures run with none held.
struct QueueTable {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

// Because the table is not destroyed, thread_local destructors and threads that run while statics
// are torn down can still look up and remove queues.
QueueTable &Queues() {
    static QueueTable *table = new QueueTable;  // lives until the process ends
    return *table;
}

void EndQueue(const std::shared_ptr<ThreadQueue> &queue);

// The queue of the running thread; ending the thread ends the queue.
struct ThreadState {
    std::shared_ptr<ThreadQueue> queue;
    // Does nothing when EndCurrentThread has already run and reset the pointer, so the exit hook
    // and this destructor can both be reached for the same thread.
    ~ThreadState() {
        if (queue)
            EndQueue(queue);
    }
};
thread_local ThreadState threadState;

void EndCurrentThread() {
    if (threadState.queue) {
        EndQueue(threadState.queue);
        threadState.queue.reset();
    }
}

// The caller must hold queue.lock. Waiters remember the value of signals from before they looked,
// so a change made between their look and their sleep makes the wait return at once instead of
// being lost.
void Bump(ThreadQueue &queue) {
    ++queue.signals;
    queue.wake.notify_all();
}

// Locks the sender's queue, not the receiver's, because SendAcross reads done and result under its
// own queue's lock. A sender whose queue is already gone gets nothing, and a notification that
// wants no reply stops at the first test.
void Complete(const std::shared_ptr<SentMessage> &sent, LRESULT result) {
    if (!sent->wantsReply)
        return;
    std::shared_ptr<ThreadQueue> sender = QueueOf(sent->sender);
    if (!sender)
        return;
    std::lock_guard<std::mutex> hold(sender->lock);
    sent->result = result;
    sent->done = true;
    Bump(*sender);
}

// Delivers one message sent from another thread; false when none waits.
bool DeliverIncoming(ThreadQueue &queue) {
    // The message is taken out under the lock but the procedure runs without it, since the
    // procedure may post, send or set timers on this same queue.
    std::shared_ptr<SentMessage> sent;
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        if (queue.incoming.empty())
            return false;
        sent = std::move(queue.incoming.front());
        queue.incoming.pop_front();
        // A depth rather than a flag: the procedure may itself send across threads and deliver
        // another message while it waits, and InSendMessage must still say yes when the inner one
        // returns.
        ++queue.sendDepth;
    }
    // A window that no longer exists is answered with 0, so its sender is still released.
    LRESULT result = 0;
    if (WindowRef window = Find(sent->window))
        result = CallProcedure(window, sent->message, sent->wParam, sent->lParam);
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        --queue.sendDepth;
    }
    Complete(sent, result);
    return true;
}

// Runs in three steps whose order matters: windows are destroyed while the queue still works, then
// the queue is marked ended and emptied under its lock, then it leaves the table. Whoever obtained
// the queue before the last step still holds a valid pointer and finds out from ended.
void EndQueue(const std::shared_ptr<ThreadQueue> &queue) {
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        if (queue->ended)
            return;
    }
    // The thread's windows go first, top-level ones (with their children and owned windows).
    for (const WindowRef &window : AllWindows()) {
        // Decided under the tree lock, which is released before DestroyWindow. A window whose
        // parent belongs to another thread counts as top-level here, because destroying this
        // thread's other windows would not reach it.
        bool ownTopLevel;
        {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            Window *parent = Peek(window->parent);
            ownTopLevel = window->thread == queue->thread && !window->destroying &&
                          (!parent || parent->thread != queue->thread);
        }
        if (ownTopLevel)
            DestroyWindow(window->handle);
    }
    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->ended = true;
        // Swapped out so that the senders are answered after this lock is released; Complete takes
        // the lock of each sender's queue in turn.
        unanswered.swap(queue->incoming);
        queue->posted.clear();
        queue->input.clear();
        queue->timers.clear();
    }
    {
        std::lock_guard<std::mutex> hold(Queues().lock);
        Queues().queues.erase(queue->thread);
    }
    for (const auto &sent : unanswered) {
        // Set before Complete makes done visible, so the sender that wakes reports Gone rather
        // than an ordinary answer of 0.
        sent->abandoned = true;
        Complete(sent, 0);
    }
}

// Both limits at 0 mean no filter; otherwise both ends are included. With 0x100 and 0x108,
// WM_KEYDOWN (0x100) passes and WM_PAINT (0x0F) does not.
bool InRange(UINT message, UINT minimum, UINT maximum) {
    return (minimum == 0 && maximum == 0) || (message >= minimum && message <= maximum);
}

// A null filter takes everything, -1 takes only messages that belong to no window, such as those
// from PostThreadMessageW, and any other handle takes exactly that window's messages, not its
// children's.
bool MatchesWindow(HWND messageWindow, HWND filter) {
    if (filter == nullptr)
        return true;
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
        return messageWindow == nullptr;
    return messageWindow == filter;
}

// A thread that looks at its queue is not hung, and has seen what arrived so far.
void NoteLook(ThreadQueue &queue) {
    // The caller holds the queue's lock. Clearing arrived means that messages seen but left in the
    // queue no longer end a MsgWaitForMultipleObjects; only later arrivals do.
    queue.arrived = 0;
    queue.lastLook = GetTickCount();
}

// Compares by signed difference so that the tick count may wrap. With now at 0xFFFFFFFB and due at
// 5 the difference is 10, so the timer still waits, although 5 is the smaller number. This holds
// while the two times are less than 2^31 ms apart.
bool Due(DWORD due, DWORD now) {
    return static_cast<LONG>(due - now) <= 0;
}

enum class Retrieval { Message, Nothing, BadFilter };

// Looks through the sources in a fixed order and returns the first match, starting over from the
// top after each wake. With wait false a single pass is made; with wait true the result is either
// a message or BadFilter, never Nothing. With remove false the message found stays for the next
// call.
Retrieval Retrieve(MSG &out, HWND filter, UINT minimum, UINT maximum, bool remove, bool wait) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    const bool windowFilter = filter && filter != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
    if (windowFilter) {
        // Only the thread that owns a window can take its messages, so a filter naming another
        // thread's window fails before anything is delivered.
        WindowRef window = Find(filter);
        if (!window || window->thread != queue->thread) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return Retrieval::BadFilter;
        }
    }
    for (;;) {
        ULONGLONG seen;
        {
            std::lock_guard<std::mutex> hold(queue->lock);
            // Read before any source is examined. Whatever arrives during the pass changes the
            // count, and the wait at the end then returns immediately.
            seen = queue->signals;
            NoteLook(*queue);
        }
        // All waiting sent messages are handled first, outside the lock. What their procedures
        // post is already in the list when the search below begins.
        while (DeliverIncoming(*queue)) {
        }
        // Called without the lock, since queuing input takes the lock of the queue it goes to.
        PollPresenterInput();
        {
            std::lock_guard<std::mutex> hold(queue->lock);
            auto found =
                std::find_if(queue->posted.begin(), queue->posted.end(), [&](const MSG &m) {
                    return MatchesWindow(m.hwnd, filter) && InRange(m.message, minimum, maximum);
                });
            if (found != queue->posted.end()) {
                out = *found;
                if (remove)
                    queue->posted.erase(found);
                queue->messageTime = static_cast<LONG>(out.time);
                // Packs x into the low word and y into the high one: a cursor at (300, 200) gives
                // 0x00C8012C. GetMessagePos returns this value as it stands.
                queue->messagePosition = MAKELONG(out.pt.x, out.pt.y);
                return Retrieval::Message;
            }
            // Keys go to the window that has the focus when the thread takes them.
            const HWND keyTarget = queue->focus ? queue->focus : queue->active;
            auto targetOf = [&](const MSG &m) { return m.hwnd ? m.hwnd : keyTarget; };
            // Key messages are stored without a window and get one only here, so the filter is
            // tested against the target, not the stored handle. With neither a focus nor an active
            // window, keys stay queued until there is one.
            found = std::find_if(queue->input.begin(), queue->input.end(), [&](const MSG &m) {
                return targetOf(m) && MatchesWindow(targetOf(m), filter) &&
                       InRange(m.message, minimum, maximum);
            });
            if (found != queue->input.end()) {
                out = *found;
                out.hwnd = targetOf(out);
                if (remove) {
                    queue->input.erase(found);
                    // Key state advances only when the message is really removed, so peeking at a
                    // key does not change what GetKeyState reports.
                    NoteInputTaken(out);
                }
                queue->messageTime = static_cast<LONG>(out.time);
                queue->messagePosition = MAKELONG(out.pt.x, out.pt.y);
                return Retrieval::Message;
            }
            // Reached only when no posted or input message matched, so messages posted before or
            // after PostQuitMessage are still handed out first. A filter on one window leaves the
            // quit flag standing.
            if (queue->quit && !windowFilter && InRange(WM_QUIT, minimum, maximum)) {
                out = MSG{nullptr, WM_QUIT,        static_cast<WPARAM>(queue->quitCode),
                          0,       GetTickCount(), {}};
                if (remove)
                    queue->quit = false;
                return Retrieval::Message;
            }
        }
        if (InRange(WM_PAINT, minimum, maximum)) {
            // The message is made on the spot from the window's state, so there is nothing to
            // remove and the remove argument plays no part.
            if (HWND paint = NextWindowToPaint(queue->thread, windowFilter ? filter : nullptr)) {
                out = MSG{paint, WM_PAINT, 0, 0, GetTickCount(), {}};
                return Retrieval::Message;
            }
        }
        DWORD wakeAt = 0;
        bool timed = false;
        {
            std::lock_guard<std::mutex> hold(queue->lock);
            const DWORD now = GetTickCount();
            for (Timer &timer : queue->timers) {
                if (!MatchesWindow(timer.window, filter) || !InRange(WM_TIMER, minimum, maximum))
                    continue;
                // The next due time counts from now, not from the old one. A 100 ms timer due at
                // 1000 and looked at only at 1350 gives one message and is next due at 1450.
                if (Due(timer.due, now)) {
                    out = MSG{timer.window, WM_TIMER,
                              timer.id,     reinterpret_cast<LPARAM>(timer.procedure),
                              now,          {}};
                    // However many periods passed, one WM_TIMER stands for them.
                    if (remove)
                        timer.due = now + timer.interval;
                    queue->messageTime = static_cast<LONG>(now);
                    return Retrieval::Message;
                }
                // Finds the earliest timer that matches the filter, again by signed difference.
                // With timers due at 1000 and 1400 and the clock at 900, the wait below lasts at
                // most 100 ms.
                if (!timed || static_cast<LONG>(timer.due - wakeAt) < 0)
                    wakeAt = timer.due, timed = true;
            }
        }
        if (!wait)
            return Retrieval::Nothing;
        std::unique_lock<std::mutex> hold(queue->lock);
        auto changed = [&] { return queue->signals != seen || !queue->incoming.empty(); };
        // While this is set, Hung does not count the thread as hung, however long ago it last
        // looked.
        queue->waiting = true;
        if (timed) {
            // If the timer fell due since it was examined, left is zero or negative; the wait is
            // skipped and the next pass delivers it.
            const LONG left = static_cast<LONG>(wakeAt - GetTickCount());
            if (left > 0)
                queue->wake.wait_for(hold, std::chrono::milliseconds(left), changed);
        } else {
            queue->wake.wait(hold, changed);
        }
        queue->waiting = false;
    }
}

std::shared_ptr<ThreadQueue> QueueOfWindow(HWND handle) {
    WindowRef window = Find(handle);
    return window ? QueueOf(window->thread) : nullptr;
}

// The QS_ kind a queued message counts as for MsgWaitForMultipleObjects.
UINT ArrivalKind(const MSG &message, bool input) {
    if (!input)
        return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    // WM_MOUSEMOVE has the same value as WM_MOUSEFIRST, so it must be tested before the range or
    // it would count as a button.
    if (message.message == WM_MOUSEMOVE)
        return QS_MOUSEMOVE;
    return message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST ? QS_MOUSEBUTTON
                                                                               : QS_KEY;
}

bool PostTo(ThreadQueue &queue, const MSG &message, bool input = false) {
    std::lock_guard<std::mutex> hold(queue.lock);
    // A caller may have fetched the queue just before its thread ended. The test is made under the
    // lock that EndQueue sets ended with, so no message lands in a queue that nobody will read.
    if (queue.ended) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    (input ? queue.input : queue.posted).push_back(message);
    queue.arrived |= ArrivalKind(message, input);
    Bump(queue);
    return true;
}

// A receiver that has not looked at its queue for this long, and is not waiting in a loop of
// its own, counts as hung (the five seconds Windows uses).
constexpr DWORD kHungAfter = 5000;

// The time since the last look is an unsigned difference, so it survives a wrap of the tick count.
// Exactly 5000 ms is not yet hung; 5001 is.
bool Hung(ThreadQueue &queue) {
    std::lock_guard<std::mutex> hold(queue.lock);
    return !queue.waiting && GetTickCount() - queue.lastLook > kHungAfter;
}

enum class SendOutcome { Answered, TimedOut, Gone };

// Sends to a window of another thread and waits for the answer as `flags` say (SMTO_),
// at most `timeout` milliseconds (INFINITE: until answered).
SendOutcome SendAcross(const WindowRef &window, UINT message, WPARAM wParam, LPARAM lParam,
                       UINT flags, DWORD timeout, LRESULT &result) {
    std::shared_ptr<ThreadQueue> target = QueueOf(window->thread);
    if (!target)
        return SendOutcome::Gone;
    if ((flags & SMTO_ABORTIFHUNG) && Hung(*target))
        return SendOutcome::TimedOut;
    std::shared_ptr<ThreadQueue> own = CurrentQueue();
    auto sent = std::make_shared<SentMessage>();
    *sent = SentMessage{window->handle,      message, wParam, lParam, 0, false, true, false,
                        GetCurrentThreadId()};
    {
        std::lock_guard<std::mutex> hold(target->lock);
        // Without this test a message added after EndQueue emptied the list would never be
        // answered, and an INFINITE wait would not end.
        if (target->ended)
            return SendOutcome::Gone;
        target->incoming.push_back(sent);
        target->arrived |= QS_SENDMESSAGE;
        Bump(*target);
    }
    const bool takeSent = !(flags & SMTO_BLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(own->lock);
            // The reply and messages from other threads wake the same condition variable. With
            // SMTO_BLOCK only the reply ends the wait, and the thread is not marked as waiting, so
            // others may come to see it as hung.
            auto ready = [&] { return sent->done || (takeSent && !own->incoming.empty()); };
            own->waiting = takeSent;
            bool woke = true;
            if (timeout == INFINITE)
                own->wake.wait(hold, ready);
            else
                woke = own->wake.wait_until(hold, deadline, ready);
            own->waiting = false;
            if (sent->done) {
                result = sent->result;
                return sent->abandoned ? SendOutcome::Gone : SendOutcome::Answered;
            }
            if (!woke && !((flags & SMTO_NOTIMEOUTIFNOTHUNG) && !Hung(*target)))
                break;
        }
        DeliverIncoming(*own);
    }
    // Out of time: a message the receiver has not taken yet is withdrawn, so it never reads
    // arguments that may point into the caller's frame after the caller returned.
    std::lock_guard<std::mutex> hold(target->lock);
    auto &incoming = target->incoming;
    // Removes nothing if the receiver has already taken the message. The shared pointer keeps it
    // alive until the procedure returns, and the late answer is then written where nobody reads
    // it.
    incoming.erase(std::remove(incoming.begin(), incoming.end(), sent), incoming.end());
    return SendOutcome::TimedOut;
}

// Whether input of the QS_ kinds in `mask` waits for the thread: what arrived since it last
// looked, a window to paint, a timer that is due.
bool InputWaiting(ThreadQueue &queue, DWORD mask) {
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        if (queue.arrived & mask)
            return true;
        if (mask & QS_TIMER) {
            const DWORD now = GetTickCount();
            for (const Timer &timer : queue.timers)
                if (Due(timer.due, now))
                    return true;
        }
    }
    return (mask & QS_PAINT) && NextWindowToPaint(queue.thread, nullptr);
}

// Stamps the time and cursor position at posting, so GetMessageTime and GetMessagePos later tell
// when and where the event happened, not when it was fetched.
MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    POINT cursor{};
    GetCursorPos(&cursor);
    return MSG{window, message, wParam, lParam, GetTickCount(), cursor};
}

}  // namespace

// The queue is made on a thread's first call and entered in the table. Until then QueueOf finds
// nothing for that thread, and PostThreadMessageW to it fails with ERROR_INVALID_THREAD_ID.
std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (!threadState.queue) {
        static std::once_flag hooked;
        std::call_once(hooked, [] { SetThreadExitHook(EndCurrentThread); });
        auto queue = std::make_shared<ThreadQueue>();
        queue->thread = GetCurrentThreadId();
        queue->lastLook = GetTickCount();
        std::lock_guard<std::mutex> hold(Queues().lock);
        Queues().queues[queue->thread] = queue;
        threadState.queue = std::move(queue);
    }
    return threadState.queue;
}

// Returns null for a thread without a queue. The shared pointer keeps the queue's memory valid
// after the thread ends, so callers that add to it must still test ended under its lock.
std::shared_ptr<ThreadQueue> QueueOf(DWORD thread) {
    std::lock_guard<std::mutex> hold(Queues().lock);
    auto found = Queues().queues.find(thread);
    return found == Queues().queues.end() ? nullptr : found->second;
}

bool PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> queue = QueueOfWindow(window);
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return PostTo(*queue, MakeMessage(window, message, wParam, lParam), true);
}

bool PostKeyInput(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> queue = QueueOf(thread);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    return PostTo(*queue, MakeMessage(nullptr, message, wParam, lParam), true);
}

// Wakes the thread without giving it a message; Retrieve then makes another pass and notices
// changes that are not queued, such as a window to paint.
void Signal(DWORD thread) {
    if (std::shared_ptr<ThreadQueue> queue = QueueOf(thread)) {
        std::lock_guard<std::mutex> hold(queue->lock);
        Bump(*queue);
    }
}

// Keys not yet taken carry no window, so they survive and go to whichever window has the focus
// later. Sent messages stay as well, because their senders still need an answer from
// DeliverIncoming.
void ForgetWindowMessages(HWND window, DWORD thread) {
    std::shared_ptr<ThreadQueue> queue = QueueOf(thread);
    if (!queue)
        return;
    std::lock_guard<std::mutex> hold(queue->lock);
    for (auto *list : {&queue->posted, &queue->input})
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const MSG &m) { return m.hwnd == window; }),
                    list->end());
    auto &timers = queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer &t) { return t.window == window; }),
                 timers.end());
}

// Tests done before each fetch, so a dialog that is already finished consumes no message. Returns
// true when the dialog is done and false when the loop was cut short.
bool RunModalLoop(HWND dialog, bool (*done)(HWND)) {
    MSG message;
    while (!done(dialog)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // Fetching WM_QUIT cleared the quit flag, so it is raised again with the same exit
            // code for the outer loop to end too.
            PostQuitMessage(static_cast<INT>(message.wParam));
            return false;
        }
        if (got == -1)
            return false;
        if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    if (!message) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Returns -1 on failure, 0 for WM_QUIT, including one posted like any other message, and 1
    // otherwise. A loop that tests only for nonzero would go on after a failure.
    if (Retrieve(*message, window, filterMin, filterMax, true, true) == Retrieval::BadFilter)
        return -1;
    return message->message != WM_QUIT;
}

PLATFORM_API BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                               UINT remove) {
    if (!message) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Even when it finds no message to return, the call delivers what other threads have sent.
    // WM_QUIT counts as a found message and gives TRUE.
    return Retrieve(*message, window, filterMin, filterMax, remove & PM_REMOVE, false) ==
           Retrieval::Message;
}

PLATFORM_API BOOL WaitMessage(void) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    MSG message;
    if (Retrieve(message, nullptr, 0, 0, false, false) == Retrieval::Message)
        return TRUE;
    std::unique_lock<std::mutex> hold(queue->lock);
    const ULONGLONG seen = queue->signals;
    queue->wake.wait_for(hold, std::chrono::milliseconds(50),
                         [&] { return queue->signals != seen || !queue->incoming.empty(); });
    return TRUE;
}

PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> queue = window ? QueueOfWindow(window) : CurrentQueue();
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PostTo(*queue, MakeMessage(window, message, wParam, lParam));
}

PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> queue = QueueOf(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostTo(*queue, MakeMessage(nullptr, message, wParam, lParam));
}

PLATFORM_API LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    if (window->thread == GetCurrentThreadId())
        return CallProcedure(window, message, wParam, lParam);
    LRESULT result = 0;
    // The outcome is not needed: if the receiving thread has ended, result is 0 either way.
    SendAcross(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, result);
    return result;
}

PLATFORM_API LRESULT SendMessageTimeoutW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT flags, UINT timeout, PDWORD_PTR answer) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    LRESULT result = 0;
    if (window->thread == GetCurrentThreadId()) {
        // The window's own thread calls the procedure directly; no limit applies.
        result = CallProcedure(window, message, wParam, lParam);
    } else {
        switch (SendAcross(window, message, wParam, lParam, flags, timeout, result)) {
            case SendOutcome::Answered:
                break;
            case SendOutcome::TimedOut:
                SetLastError(ERROR_TIMEOUT);
                return 0;
            case SendOutcome::Gone:
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
        }
    }
    // The return value says only whether an answer came; the answer itself goes through this
    // pointer, which is left untouched on a timeout or a lost receiver.
    if (answer)
        *answer = static_cast<DWORD_PTR>(result);
    return 1;
}

PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll,
                                             DWORD milliseconds, DWORD wakeMask) {
    // The queue takes one of the MAXIMUM_WAIT_OBJECTS (64) places, so at most 63 handles are
    // accepted.
    if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (waitAll) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<platform::KernelObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        // Holding the objects keeps them alive through the wait even if another thread closes a
        // handle.
        objects.push_back(platform::LookupAnyHandle(handles[i]));
        if (!objects.back())
            return WAIT_FAILED;
    }
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Kernel objects have no way to wake a message queue (a mutex may be released by another
    // process), so they are looked at again every few milliseconds; the queue itself wakes the
    // wait at once.
    std::chrono::milliseconds slice(1);
    for (;;) {
        for (DWORD i = 0; i < count; ++i) {
            const DWORD state = objects[i]->Wait(0);
            // Handles come before input, and the lowest index wins. With three handles, the last
            // one signalled gives WAIT_OBJECT_0 + 2 and waiting input gives WAIT_OBJECT_0 + 3.
            if (state == WAIT_OBJECT_0 || state == WAIT_ABANDONED)
                return state + i;
            if (state == WAIT_FAILED)
                return WAIT_FAILED;
        }
        if (InputWaiting(*queue, wakeMask))
            return WAIT_OBJECT_0 + count;
        const auto now = std::chrono::steady_clock::now();
        if (milliseconds != INFINITE && now >= deadline)
            return WAIT_TIMEOUT;
        std::unique_lock<std::mutex> hold(queue->lock);
        const ULONGLONG seen = queue->signals;
        auto until = now + slice;
        if (milliseconds != INFINITE)
            until = std::min(until, deadline);
        if (count == 0 && milliseconds == INFINITE)
            until = now + std::chrono::hours(1);
        queue->waiting = true;
        queue->wake.wait_until(hold, until, [&] { return queue->signals != seen; });
        queue->waiting = false;
        // The pause doubles from 1 to 2, 4, 8 and then 16 ms, so a short wait is answered quickly
        // and a long one costs little.
        slice = std::min(slice * 2, std::chrono::milliseconds(16));
    }
}

PLATFORM_API BOOL SendNotifyMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(handle);
    if (!window)
        return FALSE;
    if (window->thread == GetCurrentThreadId()) {
        // On the window's own thread the procedure has finished when this returns; for another
        // thread the message is only queued, and its result is dropped.
        CallProcedure(window, message, wParam, lParam);
        return TRUE;
    }
    std::shared_ptr<ThreadQueue> target = QueueOf(window->thread);
    if (!target)
        return FALSE;
    auto sent = std::make_shared<SentMessage>();
    *sent =
        SentMessage{handle, message, wParam, lParam, 0, false, false, false, GetCurrentThreadId()};
    std::lock_guard<std::mutex> hold(target->lock);
    if (target->ended)
        return FALSE;
    target->incoming.push_back(sent);
    target->arrived |= QS_SENDMESSAGE;
    Bump(*target);
    return TRUE;
}

PLATFORM_API BOOL InSendMessage(void) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> hold(queue->lock);
    return queue->sendDepth > 0;
}

PLATFORM_API LRESULT DispatchMessageW(const MSG *message) {
    if (!message)
        return 0;
    if (message->message == WM_TIMER && message->lParam) {
        // Only a procedure that a live timer was set with is called: a forged WM_TIMER cannot
        // make the dispatcher jump anywhere.
        bool known = false;
        {
            std::shared_ptr<ThreadQueue> queue = CurrentQueue();
            std::lock_guard<std::mutex> hold(queue->lock);
            for (const Timer &timer : queue->timers)
                known |= timer.window == message->hwnd && timer.id == message->wParam &&
                         reinterpret_cast<LPARAM>(timer.procedure) == message->lParam;
        }
        // Called after the lock is released, since a timer procedure may well call SetTimer or
        // KillTimer, which take the same lock.
        if (known)
            reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam,
                                                         GetTickCount());
        return 0;
    }
    if (!message->hwnd)
        return 0;
    WindowRef window = Find(message->hwnd);
    if (!window)
        return 0;
    if (window->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return CallProcedure(window, message->message, message->wParam, message->lParam);
}

PLATFORM_API BOOL TranslateMessage(const MSG *message) {
    if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN))
        return FALSE;
    const WCHAR character = CharacterOfKey(static_cast<UINT>(message->wParam), message->lParam);
    if (!character)
        return FALSE;
    const UINT charMessage = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // Goes to the posted list, which Retrieve searches before input, so the character is taken
    // ahead of keys already waiting behind this one.
    return PostMessageW(message->hwnd, charMessage, character, message->lParam);
}

PLATFORM_API void PostQuitMessage(INT exitCode) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> hold(queue->lock);
    // A flag, not a queued message: a second call before it is taken replaces the exit code
    // instead of adding another WM_QUIT.
    queue->quit = true;
    queue->quitCode = exitCode;
    Bump(*queue);
}

PLATFORM_API LONG GetMessageTime(void) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> hold(queue->lock);
    return queue->messageTime;
}

// Tells the position of the last posted or input message fetched; quit, paint and timer messages
// leave it as it was.
PLATFORM_API DWORD GetMessagePos(void) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> hold(queue->lock);
    return queue->messagePosition;
}

PLATFORM_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
    std::shared_ptr<ThreadQueue> queue = window ? QueueOfWindow(window) : CurrentQueue();
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Windows raises shorter periods to ten milliseconds.
    milliseconds = std::max<UINT>(milliseconds, 10);
    std::lock_guard<std::mutex> hold(queue->lock);
    if (!window) {
        // A timer without a window gets a new id of its own each time.
        id = 0x10000 + queue->nextTimerId++;
    }
    const DWORD due = GetTickCount() + milliseconds;
    // Setting a timer again with the same window and id replaces its period, procedure and due
    // time, so the countdown starts afresh.
    for (Timer &timer : queue->timers)
        if (timer.window == window && timer.id == id) {
            timer = Timer{window, id, milliseconds, due, procedure};
            Bump(*queue);
            return window ? (id ? id : 1) : id;
        }
    queue->timers.push_back(Timer{window, id, milliseconds, due, procedure});
    // A thread asleep in Retrieve chose its wake time from the old list and must look again, or a
    // shorter timer would come late.
    Bump(*queue);
    return window ? (id ? id : 1) : id;
}

PLATFORM_API BOOL KillTimer(HWND window, UINT_PTR id) {
    std::shared_ptr<ThreadQueue> queue = window ? QueueOfWindow(window) : CurrentQueue();
    if (!queue)
        return FALSE;
    std::lock_guard<std::mutex> hold(queue->lock);
    auto &timers = queue->timers;
    auto found = std::find_if(timers.begin(), timers.end(),
                              [&](const Timer &t) { return t.window == window && t.id == id; });
    if (found == timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Retrieve makes WM_TIMER from this list when it looks, so an expiry not yet fetched
    // disappears with the timer.
    timers.erase(found);
    return TRUE;
}

}  // extern "C"
