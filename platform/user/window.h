// The private side of the window system: classes, windows and the per-thread message queues.
//
// One lock (the tree lock) guards every window, class and the handle table; it is never held
// while a window procedure runs or while a thread waits. A window is held by counted
// references: the handle table, and every message in progress on it, so a procedure that
// destroys its own window keeps a live record until it returns. Each queue has a lock of its own,
// always taken after the tree lock, never before it.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/user.h"

namespace platform::user {

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    HINSTANCE instance = nullptr;
    bool global = false;  // a standard class, found whatever module asks
    UINT style = 0;
    WNDPROC procedure = nullptr;
    INT windowExtra = 0;
    HICON icon = nullptr, smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menuName;
    std::vector<BYTE> extra;
    int windows = 0;  // live windows of the class
};

// What a control keeps beside its window record; freed with the record.
struct ControlState {
    virtual ~ControlState() = default;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    DWORD thread = 0;
    DWORD style = 0, exStyle = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;  // a child's control id (the menu argument)
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    std::u16string text;
    HICON bigIcon = nullptr, smallIcon = nullptr;  // WM_SETICON's
    HWND parent = nullptr, owner = nullptr;
    std::vector<HWND> children;  // top of the z-order first
    RECT rect{};                 // in the parent's client coordinates; screen for top level
    bool destroying = false, destroyed = false;
    // A group box: pictured beneath its siblings, so the controls inside its frame show.
    bool beneathSiblings = false;
    // Painting: the client area's bitmap, its device context, and what needs painting.
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP originalBitmap = nullptr;
    LONG bitmapWidth = 0, bitmapHeight = 0;
    bool invalid = false, erase = false;
    RECT update{};
    // Dialogs.
    bool dialog = false, modalEnded = false;
    INT_PTR modalResult = 0;
    HFONT dialogFont = nullptr;
    bool ownsDialogFont = false;
    LONG baseUnitX = 0, baseUnitY = 0;
    HWND lastFocus = nullptr;
    LONG_PTR defaultId = 0;  // DM_SETDEFID; 0 while none was set
    // The close box on the caption was pressed; letting go over it closes the window.
    bool closeBoxPressed = false;
    // Scroll bars of the frame (SB_HORZ, SB_VERT).
    SCROLLINFO frameBars[2]{};
    std::unique_ptr<ControlState> control;

    ~Window();
};

using WindowRef = std::shared_ptr<Window>;

std::recursive_mutex &TreeLock();

// The window behind a handle, or null with ERROR_INVALID_WINDOW_HANDLE.
WindowRef Find(HWND handle);
// Under the tree lock: the window behind a handle or null, without touching the last error.
Window *Peek(HWND handle);
// Every window of the table, under the tree lock.
std::vector<WindowRef> AllWindows();
// The top-level windows in z-order (top first), and raising one within its siblings.
std::vector<HWND> TopLevelWindows();
void MoveToTop(Window &window);

// Reads a slot of extra bytes into `old` and, with `value`, writes it; false (and
// ERROR_INVALID_INDEX) when the slot does not lie inside them.
bool AccessSlot(std::vector<BYTE> &bytes, INT index, size_t size, void *old, const void *value);

// Calls the window procedure on this thread (the window kept alive during the call).
LRESULT CallProcedure(const WindowRef &window, UINT message, WPARAM wParam, LPARAM lParam);

// Client area inside the window rectangle, in window coordinates: the frame's widths.
RECT FrameInsets(DWORD style, DWORD exStyle);
RECT ClientRectInWindow(const Window &window);
// The small icon a caption shows (WM_SETICON's small or big icon, else the class's small or
// big one), or null where the classic look shows none: a window without a system menu, a
// dialog frame or a tool window. Under the tree lock.
HICON CaptionIcon(const Window &window);
// Screen position of a window's top-left corner and of its client area's.
POINT WindowOrigin(const Window &window);
POINT ClientOrigin(const Window &window);
bool IsVisibleChain(const Window &window);

// ---- Message queues ----
struct SentMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    bool wantsReply = true;
    bool abandoned = false;  // answered because the receiving thread ended
    DWORD sender = 0;
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    DWORD due = 0;
    TIMERPROC procedure = nullptr;
};

struct ThreadQueue {
    DWORD thread = 0;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<MSG> posted;
    std::deque<MSG> input;  // mouse and keyboard messages: taken after the posted ones
    std::deque<std::shared_ptr<SentMessage>> incoming;
    std::vector<Timer> timers;
    UINT_PTR nextTimerId = 1;
    bool quit = false;
    INT quitCode = 0;
    bool ended = false;
    ULONGLONG signals = 0;  // bumped by every event a waiting thread must look at
    // Per-thread window state, as Windows keeps it.
    HWND focus = nullptr, active = nullptr, capture = nullptr;
    LONG messageTime = 0;
    DWORD messagePosition = 0;
    int sendDepth = 0;  // messages from other threads being handled now
    // What MsgWaitForMultipleObjects and SMTO_ABORTIFHUNG look at: the QS_ kinds that arrived
    // since the thread last looked at its queue, when it last looked, and whether it waits in a
    // loop of its own now (a thread waiting for messages is idle, not hung).
    UINT arrived = 0;
    DWORD lastLook = 0;
    bool waiting = false;
};

std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a thread, or null when the thread has none (never waited for messages and owns
// no window) or has ended.
std::shared_ptr<ThreadQueue> QueueOf(DWORD thread);
// Queues a mouse or keyboard message for the window's thread, behind its posted messages (so
// the WM_CHAR that TranslateMessage posts for a key comes before the next key).
bool PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a keyboard message for a thread; it goes to the thread's focus window (else its active
// window) as the thread takes it, as keys follow the focus on Windows.
bool PostKeyInput(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam);

// Wakes a thread that may be waiting for messages (an invalidated window, a posted message).
void Signal(DWORD thread);

// Paints pending on this thread's windows, for GetMessage's WM_PAINT.
HWND NextWindowToPaint(DWORD thread, HWND filter);

// Removes what the queues hold for a window that is gone (posted messages, timers).
void ForgetWindowMessages(HWND window, DWORD thread);

// Modal loops (dialogs, message boxes) run this until `done` says so; false when WM_QUIT came
// (it is posted again for the outer loop, as Windows does).
bool RunModalLoop(HWND dialog, bool (*done)(HWND));

// ---- Painting ----
// Makes sure a window's bitmap matches its client size; called under the tree lock.
void EnsureBitmap(Window &window);
void ReleaseBitmap(Window &window);
// Repaints the window and its children now (the UpdateWindow of each). With callingThreadOnly
// only the calling thread's windows are painted, so taking a picture never waits for another
// thread's loop.
void UpdateTree(HWND window, bool callingThreadOnly = false);

// ---- Presenter and input ----
void PresentAppear(HWND window);
void PresentMove(HWND window);
void PresentChange(HWND window);
void PresentDisappear(HWND window);

// ---- Text helpers for controls and dialogs ----
// The size of a text in a font (the default GUI font for null), as the font service measures.
SIZE MeasureText(HFONT font, std::u16string_view text);
// The font's cell height and its average character width the Windows way: the width of the 52
// letters, divided by 26, rounded.
void FontBaseUnits(HFONT font, LONG &width, LONG &height);
HFONT DefaultGuiFont();

// Standard control classes: registered with the window system at its first use, each under its
// documented atom.
void RegisterStandardControls();
ATOM RegisterSystemClass(const WNDCLASSEXW &description, ATOM atom);

}  // namespace platform::user
