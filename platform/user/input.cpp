// Mouse and keyboard input turned into the messages real devices give: a button press goes to
// the window under the cursor (or the one that captured the mouse) in its client coordinates
// and activates its top-level window; keys go to the focus window of the foreground window's
// thread, as WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN with Alt), and TranslateMessage makes their
// characters. Everything is posted, so the owning thread sees it in its own message loop.
#include <cstdlib>
#include <mutex>

#include "platform/presenter.h"
#include "user/input.h"
#include "user/window.h"

namespace platform::user {
namespace {

// The last press of a button, which a second one may make a double-click.
struct LastPress {
    HWND window = nullptr;
    UINT button = 0;
    DWORD time = 0;
    POINT point{};
    bool armed = false;
};

constexpr UINT kDefaultDoubleClickTime = 500;

struct InputState {
    std::mutex lock;
    POINT cursor{512, 384};
    LastPress lastPress;
    UINT doubleClickTime = kDefaultDoubleClickTime;
    BYTE keys[256] = {};       // as the input arrives
    BYTE takenKeys[256] = {};  // as the threads take the key messages (GetKeyState)
};

InputState &Input() {
    static InputState *state = new InputState;  // lives until the process ends
    return *state;
}

bool KeyDown(UINT key) {
    std::lock_guard<std::mutex> hold(Input().lock);
    return Input().keys[key & 0xFF] & 0x80;
}

void SetKey(UINT key, bool down) {
    std::lock_guard<std::mutex> hold(Input().lock);
    Input().keys[key & 0xFF] = down ? 0x80 : 0;
}

// The thread that takes keys: the foreground window's, else the calling thread.
DWORD KeyThread() {
    HWND foreground = GetForegroundWindow();
    const DWORD thread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    if (thread)
        return thread;
    return CurrentQueue()->thread;
}

HWND CaptureOwner() {
    HWND foreground = GetForegroundWindow();
    for (DWORD thread :
         {GetCurrentThreadId(), foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0u}) {
        std::shared_ptr<ThreadQueue> queue = thread ? QueueOf(thread) : nullptr;
        if (!queue)
            continue;
        std::lock_guard<std::mutex> hold(queue->lock);
        if (queue->capture)
            return queue->capture;
    }
    return nullptr;
}

HWND TopLevelAncestor(HWND window) {
    while (window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
        window = GetParent(window);
    return window;
}

WPARAM MouseKeys() {
    WPARAM keys = 0;
    if (KeyDown(VK_LBUTTON))
        keys |= MK_LBUTTON;
    if (KeyDown(VK_RBUTTON))
        keys |= MK_RBUTTON;
    if (KeyDown(VK_SHIFT))
        keys |= MK_SHIFT;
    if (KeyDown(VK_CONTROL))
        keys |= MK_CONTROL;
    return keys;
}

// Whether a press makes a double-click with the one before it; `wanted` says whether the
// window takes double-clicks there. A double-click is never the first of the next one.
bool DoubleClick(HWND window, UINT button, POINT point, bool wanted) {
    std::lock_guard<std::mutex> hold(Input().lock);
    LastPress &last = Input().lastPress;
    const DWORD now = GetTickCount();
    const bool second = last.armed && last.window == window && last.button == button &&
                        now - last.time <= Input().doubleClickTime &&
                        std::abs(point.x - last.point.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                        std::abs(point.y - last.point.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (second && wanted) {
        last.armed = false;
        return true;
    }
    last = LastPress{window, button, now, point, true};
    return false;
}

// The mouse messages by where the mouse is (frame or client area), button and event: move,
// press, release, double-click.
constexpr UINT kMouseMessages[2][2][4] = {
    {{WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK},
     {WM_NCMOUSEMOVE, WM_NCRBUTTONDOWN, WM_NCRBUTTONUP, WM_NCRBUTTONDBLCLK}},
    {{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
     {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK}},
};

bool Mouse(const PLATFORM_INPUT &input) {
    SetCursorPosition(input.point);
    const bool right = input.button == PLATFORM_MOUSE_RIGHT;
    const UINT buttonKey = right ? VK_RBUTTON : VK_LBUTTON;
    if (input.kind == PLATFORM_INPUT_MOUSE_DOWN)
        SetKey(buttonKey, true);
    else if (input.kind == PLATFORM_INPUT_MOUSE_UP)
        SetKey(buttonKey, false);
    HWND capture = CaptureOwner();
    HWND target = capture ? capture : WindowFromPoint(input.point);
    if (!target)
        return false;
    // A window holding the mouse takes it all as its client area's.
    const LRESULT hit =
        capture ? HTCLIENT
                : SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(input.point.x, input.point.y));
    const bool client = hit == HTCLIENT;
    if (input.kind == PLATFORM_INPUT_MOUSE_DOWN) {
        HWND top = TopLevelAncestor(target);
        if (top && top != GetForegroundWindow() &&
            SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                         MAKELPARAM(hit, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN)) != MA_NOACTIVATE)
            SetForegroundWindow(top);
    }
    size_t event = static_cast<size_t>(input.kind - PLATFORM_INPUT_MOUSE_MOVE);
    if (input.kind == PLATFORM_INPUT_MOUSE_DOWN &&
        DoubleClick(target, input.button, input.point,
                    !client || (GetClassLongPtrW(target, GCL_STYLE) & CS_DBLCLKS)))
        event = 3;
    const UINT message = kMouseMessages[client][right][event];
    if (!client)  // the frame's messages carry the part hit and the screen position
        return PostInput(target, message, static_cast<WPARAM>(hit),
                         MAKELPARAM(input.point.x, input.point.y));
    POINT at = input.point;
    ScreenToClient(target, &at);
    return PostInput(target, message, MouseKeys(), MAKELPARAM(at.x, at.y));
}

bool Key(const PLATFORM_INPUT &input) {
    const bool down = input.kind == PLATFORM_INPUT_KEY_DOWN;
    const bool alt = KeyDown(VK_MENU) && input.key != VK_MENU;
    SetKey(input.key, down);
    const DWORD thread = KeyThread();
    if (input.kind == PLATFORM_INPUT_CHARACTER)
        return PostKeyInput(thread, WM_CHAR, input.key & 0xFFFF, 1);
    // Repeat count 1; the context bit with Alt; previous state and transition when released.
    // The Shift and Ctrl states at the time of the key ride along in bits Windows leaves reserved,
    // so TranslateMessage types the character the key gave when it was pressed.
    LPARAM flags = 1 | (alt ? (1 << 29) : 0) | (KeyDown(VK_SHIFT) ? kShiftBit : 0) |
                   (KeyDown(VK_CONTROL) ? kControlBit : 0);
    if (!down)
        flags |= static_cast<LPARAM>(3u << 30);
    const UINT message =
        alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    return PostKeyInput(thread, message, input.key, flags);
}

}  // namespace

void NoteInputTaken(const MSG &message) {
    const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    if (!down && !up)
        return;
    std::lock_guard<std::mutex> hold(Input().lock);
    Input().takenKeys[message.wParam & 0xFF] = down ? 0x80 : 0;
}

POINT CursorPosition() {
    std::lock_guard<std::mutex> hold(Input().lock);
    return Input().cursor;
}

void SetCursorPosition(POINT point) {
    std::lock_guard<std::mutex> hold(Input().lock);
    Input().cursor = point;
}

WCHAR CharacterOfKey(UINT key, LPARAM flags) {
    const bool shift = flags & kShiftBit;
    if (key >= 'A' && key <= 'Z' && (flags & kControlBit))
        return static_cast<WCHAR>(key - 'A' + 1);
    if (key >= 'A' && key <= 'Z')
        return static_cast<WCHAR>(shift ? key : key - 'A' + 'a');
    if (key >= '0' && key <= '9')
        return static_cast<WCHAR>(key);
    switch (key) {
        case VK_SPACE:
            return u' ';
        case VK_RETURN:
            return u'\r';
        case VK_BACK:
            return 0x08;
        case VK_TAB:
            return u'\t';
        case VK_ESCAPE:
            return 0x1B;
        default:
            return 0;
    }
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API BOOL PlatformInput(const PLATFORM_INPUT *input) {
    if (!input) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (input->kind) {
        case PLATFORM_INPUT_MOUSE_MOVE:
        case PLATFORM_INPUT_MOUSE_DOWN:
        case PLATFORM_INPUT_MOUSE_UP:
            return Mouse(*input);
        case PLATFORM_INPUT_KEY_DOWN:
        case PLATFORM_INPUT_KEY_UP:
        case PLATFORM_INPUT_CHARACTER:
            return Key(*input);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

PLATFORM_API BOOL PlatformClick(HWND window, INT x, INT y) {
    POINT point{x, y};
    if (!ClientToScreen(window, &point)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    PLATFORM_INPUT press{PLATFORM_INPUT_MOUSE_DOWN, point, PLATFORM_MOUSE_LEFT, 0};
    PLATFORM_INPUT release{PLATFORM_INPUT_MOUSE_UP, point, PLATFORM_MOUSE_LEFT, 0};
    return PlatformInput(&press) && PlatformInput(&release);
}

PLATFORM_API BOOL PlatformKey(UINT virtualKey, UINT modifiers) {
    static constexpr struct {
        UINT flag, key;
    } kModifiers[] = {
        {PLATFORM_SHIFT, VK_SHIFT}, {PLATFORM_CONTROL, VK_CONTROL}, {PLATFORM_ALT, VK_MENU}};
    for (const auto &modifier : kModifiers)
        if (modifiers & modifier.flag) {
            PLATFORM_INPUT down{PLATFORM_INPUT_KEY_DOWN, {}, 0, modifier.key};
            PlatformInput(&down);
        }
    PLATFORM_INPUT down{PLATFORM_INPUT_KEY_DOWN, {}, 0, virtualKey};
    PLATFORM_INPUT up{PLATFORM_INPUT_KEY_UP, {}, 0, virtualKey};
    const BOOL delivered = PlatformInput(&down) && PlatformInput(&up);
    for (const auto &modifier : kModifiers)
        if (modifiers & modifier.flag) {
            PLATFORM_INPUT release{PLATFORM_INPUT_KEY_UP, {}, 0, modifier.key};
            PlatformInput(&release);
        }
    return delivered;
}

PLATFORM_API BOOL PlatformTypeText(LPCWSTR text) {
    if (!text)
        return FALSE;
    for (; *text; ++text) {
        PLATFORM_INPUT character{PLATFORM_INPUT_CHARACTER, {}, 0, *text};
        if (!PlatformInput(&character))
            return FALSE;
    }
    return TRUE;
}

PLATFORM_API UINT GetDoubleClickTime(void) {
    std::lock_guard<std::mutex> hold(Input().lock);
    return Input().doubleClickTime;
}

PLATFORM_API BOOL SetDoubleClickTime(UINT milliseconds) {
    std::lock_guard<std::mutex> hold(Input().lock);
    Input().doubleClickTime = milliseconds ? milliseconds : kDefaultDoubleClickTime;
    return TRUE;
}

PLATFORM_API SHORT GetKeyState(INT virtualKey) {
    std::lock_guard<std::mutex> hold(Input().lock);
    return (Input().takenKeys[virtualKey & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

}  // extern "C"
