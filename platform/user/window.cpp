// Window classes and windows: registration, creation and destruction, the window's longs, its
// text, and the walks over the window tree (FindWindowW, EnumChildWindows, GetWindow).
//
// Handles are never reused within a process, so a stale HWND fails with
// ERROR_INVALID_WINDOW_HANDLE instead of reaching another window. Destruction takes the window
// out of the tree at once, but its record lives until the last message in progress on it has
// returned, so a procedure that destroys its own window reads nothing freed afterwards.
#include "user/window.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/text.h"
#include "user/colours.h"

namespace platform::user {
namespace {

// The mutex is recursive because holders call functions that take it again: MoveToTop holds it
// while Unlink and InsertTopLevel work, and a registration made under EnsureStandardClasses comes
// back through Register on the same thread.
struct Registry {
    std::recursive_mutex lock;
    // The map holds one shared reference to each window. Erasing an entry ends lookups by handle,
    // but the record survives as long as some caller still has a WindowRef.
    std::unordered_map<UINT_PTR, WindowRef> windows;
    // Kept in order of registration, which decides ties in FindClass: the earlier match is
    // returned.
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::vector<HWND> topLevel;  // z-order, top first; topmost windows ahead of the rest
    UINT_PTR nextHandle = 0x20000;
    // Advances just when Register is passed atom 0, so a class with an atom chosen by its caller
    // uses up no number.
    ATOM nextAtom = 0xC000;
    bool standardClassesRegistered = false;
};

// The local static is initialised once even if several threads arrive together. Nothing deletes
// the object, so code that runs during static destruction can still use the lock and the table.
Registry &TheRegistry() {
    static Registry *registry = new Registry;  // lives until the process ends
    return *registry;
}

// Tells a string name from an atom. The returned pointer points into `storage`, so it is good only
// while that string lives unchanged. A null name counts as an integer resource too and yields null
// with empty storage.
const WCHAR *ClassNameOf(LPCWSTR name, std::u16string &storage) {
    if (IS_INTRESOURCE(name)) {
        storage.clear();
        return nullptr;
    }
    storage = name;
    return storage.c_str();
}

// Under the registry lock: the class a name or atom stands for. A class of the caller's module
// comes first, then a standard class, then any class of that name (a module may create windows
// of a class its host registered).
std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance) {
    Registry &registry = TheRegistry();
    std::u16string storage;
    const WCHAR *text = ClassNameOf(name, storage);
    // An atom travels in the low 16 bits of the pointer, so a name of value 0xC001 means atom
    // 0xC001. For a string name the 0 is a filler that the comparison below does not look at.
    const ATOM atom = text ? 0 : static_cast<ATOM>(reinterpret_cast<UINT_PTR>(name));
    std::shared_ptr<WindowClass> fallback;
    for (const auto &candidate : registry.classes) {
        const bool named = text ? EqualNoCase(candidate->name, storage) : candidate->atom == atom;
        if (!named)
            continue;
        // A class of the asking module and a global class end the search alike; any other match is
        // only remembered.
        if (candidate->instance == instance || candidate->global)
            return candidate;
        // The result can therefore belong to another module, which is why Register and
        // UnregisterClassW check the instance again before acting on it.
        if (!fallback)
            fallback = candidate;
    }
    return fallback;
}

// The counter only moves forward, giving 0x20000, then 0x20004, and so on, and that is what keeps
// a stale handle from naming a newer window. It is a plain integer, so the caller must hold the
// registry lock.
HWND NewHandle() {
    Registry &registry = TheRegistry();
    const UINT_PTR value = registry.nextHandle;
    registry.nextHandle += 4;
    return reinterpret_cast<HWND>(value);
}

// Takes the handle out of the list that window.parent leads to: the parent's children, or the
// top-level list if no such parent is in the table. Call it under the lock and before
// window.parent changes, or it searches the wrong list. A handle that is not in the list is no
// error.
void Unlink(Window &window) {
    Registry &registry = TheRegistry();
    auto remove = [&](std::vector<HWND> &list) {
        list.erase(std::remove(list.begin(), list.end(), window.handle), list.end());
    };
    if (Window *parent = Peek(window.parent))
        remove(parent->children);
    else
        remove(registry.topLevel);
}

// With topmost windows T1, T2 and ordinary ones A, B, a new ordinary window N gives T1, T2, N, A,
// B, while a new topmost one goes ahead of T1. If there are no ordinary windows, the search ends
// at the end of the list and N is appended. The caller holds the lock.
void InsertTopLevel(Window &window) {
    Registry &registry = TheRegistry();
    auto &list = registry.topLevel;
    // Above every window of its kind: topmost windows stay ahead of the others.
    auto position = list.begin();
    if (!(window.exStyle & WS_EX_TOPMOST))
        position = std::find_if(list.begin(), list.end(), [](HWND handle) {
            Window *other = Peek(handle);
            return other && !(other->exStyle & WS_EX_TOPMOST);
        });
    list.insert(position, window.handle);
}

}  // namespace

// Reads, and with a non-null `value` also replaces, a value in the extra bytes of a window or a
// class. With 8 bytes, a 4-byte value fits at index 4 (4 + 4 = 8), but an 8-byte one does not (4 +
// 8 = 12). On failure neither `old` nor the bytes are touched, so callers set their result to 0
// beforehand.
bool AccessSlot(std::vector<BYTE> &bytes, INT index, size_t size, void *old, const void *value) {
    if (index < 0 || static_cast<size_t>(index) + size > bytes.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    // The index need not be aligned for the type, so the bytes are copied instead of read through
    // a typed pointer.
    std::memcpy(old, bytes.data() + index, size);
    if (value)
        std::memcpy(bytes.data() + index, value, size);
    return true;
}

// Runs when the last WindowRef goes, which can be later than Retire: a message still in progress
// on the window keeps the record and its bitmap.
Window::~Window() {
    ReleaseBitmap(*this);
}

// This is the registry's own mutex under another name, so code that locks it is also shut off from
// changes to the classes and the handle table.
std::recursive_mutex &TreeLock() {
    return TheRegistry().lock;
}

// Takes no lock and sets no last error. The raw pointer is good only while the caller holds the
// tree lock, since Retire on another thread could otherwise drop the record. A null handle is not
// in the table, so walks up the parents end on the null returned here.
Window *Peek(HWND handle) {
    Registry &registry = TheRegistry();
    auto found = registry.windows.find(reinterpret_cast<UINT_PTR>(handle));
    return found == registry.windows.end() ? nullptr : found->second.get();
}

// Unlike Peek, it locks for itself and shares ownership, so the record stays readable after the
// lock is released even if the window is destroyed meanwhile. It sets the last error, so callers
// can simply return on null.
WindowRef Find(HWND handle) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::recursive_mutex> hold(registry.lock);
    auto found = registry.windows.find(reinterpret_cast<UINT_PTR>(handle));
    if (found == registry.windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return found->second;
}

// A snapshot in hash order, not z-order. Holding references lets DestroyWindow walk it while
// entries are being erased from the table.
std::vector<WindowRef> AllWindows() {
    Registry &registry = TheRegistry();
    std::lock_guard<std::recursive_mutex> hold(registry.lock);
    std::vector<WindowRef> all;
    all.reserve(registry.windows.size());
    for (auto &entry : registry.windows)
        all.push_back(entry.second);
    return all;
}

// Returns a copy, so EnumWindows can run its callback without the lock and while the real list
// changes.
std::vector<HWND> TopLevelWindows() {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    return TheRegistry().topLevel;
}

// The handle must leave its list before it goes back in, or it would stand there twice. A child
// moves to the front of its siblings, a top-level window to the front of its own kind, so an
// ordinary window still stays below the topmost ones.
void MoveToTop(Window &window) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Unlink(window);
    if (Window *parent = Peek(window.parent))
        parent->children.insert(parent->children.begin(), window.handle);
    else
        InsertTopLevel(window);
}

// Calls the procedure directly on the current thread, without going through a queue. The pointer
// is read afresh for each message, so a procedure replaced through GWLP_WNDPROC gets the next one.
LRESULT CallProcedure(const WindowRef &window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure;
    {
        // The lock covers just the read. Held during the call, it would block every other thread
        // that needs the tree until the procedure returned, and could deadlock if the procedure
        // waited for such a thread.
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        procedure = window->procedure;
    }
    return procedure ? procedure(window->handle, message, wParam, lParam) : 0;
}

}  // namespace platform::user

using namespace platform::user;
using platform::EqualNoCase;

namespace {

void EnsureStandardClasses() {
    // Held across the registration, so another thread waits until every class is there.
    Registry &registry = TheRegistry();
    std::lock_guard<std::recursive_mutex> hold(registry.lock);
    if (registry.standardClassesRegistered)
        return;
    // Set before the registration, not after: Register calls this function first, and on the same
    // thread the recursive lock would not stop it from starting over without end.
    registry.standardClassesRegistered = true;
    RegisterStandardControls();
}

// The common path of all registrations. Atom 0 asks for the next free number. It returns the
// class's atom, or 0 with the last error set.
ATOM Register(const WNDCLASSEXW &description, bool global, ATOM atom) {
    EnsureStandardClasses();
    // The extra sizes later become vector lengths, so negative ones are refused here. The upper
    // limits are 40 bytes for a class and 0x10000 (65536) for each window.
    if (!description.lpszClassName || !description.lpfnWndProc || description.cbClsExtra < 0 ||
        description.cbWndExtra < 0 || description.cbClsExtra > 40 ||
        description.cbWndExtra > 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Registry &registry = TheRegistry();
    std::lock_guard<std::recursive_mutex> hold(registry.lock);
    std::shared_ptr<WindowClass> existing =
        FindClass(description.lpszClassName, description.hInstance);
    // FindClass may have fallen back to another module's private class. That one does not block
    // the name, so two modules can each register a class of the same name; a class of the same
    // module or a global one does block it.
    if (existing && (existing->instance == description.hInstance || existing->global)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto windowClass = std::make_shared<WindowClass>();
    std::u16string storage;
    // The class has to be stored under a string, so a description that gives an atom as its name
    // is refused.
    if (!ClassNameOf(description.lpszClassName, storage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    windowClass->name = storage;
    windowClass->atom = atom ? atom : registry.nextAtom++;
    windowClass->instance = description.hInstance;
    // A class can become global in two ways: registered by the system, or with CS_GLOBALCLASS in
    // its style. FindClass then accepts it for every module.
    windowClass->global = global || (description.style & CS_GLOBALCLASS);
    windowClass->style = description.style;
    windowClass->procedure = description.lpfnWndProc;
    windowClass->windowExtra = description.cbWndExtra;
    windowClass->icon = description.hIcon;
    windowClass->smallIcon = description.hIconSm;
    windowClass->cursor = description.hCursor;
    windowClass->background = description.hbrBackground;
    if (description.lpszMenuName && !IS_INTRESOURCE(description.lpszMenuName))
        windowClass->menuName = description.lpszMenuName;
    windowClass->extra.assign(description.cbClsExtra, 0);
    registry.classes.push_back(windowClass);
    return windowClass->atom;
}

// The window's children as they are now: the walks below send messages, which may change them.
std::vector<HWND> ChildrenOf(const WindowRef &window) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    return window->children;
}

// Destroys a window's tree: WM_DESTROY to the window and then to its children (parents first),
// WM_NCDESTROY to the children and then to the window (children first).
void SendDestroy(const WindowRef &window) {
    // The child list is read after this call, so a child that the procedure destroys while
    // handling WM_DESTROY has already left the list. One destroyed later in the loop is no longer
    // found and is skipped.
    CallProcedure(window, WM_DESTROY, 0, 0);
    for (HWND child : ChildrenOf(window))
        if (WindowRef ref = Find(child))
            SendDestroy(ref);
}

// For a window P with children A and B, the two passes together send WM_DESTROY to P, A, B and
// then WM_NCDESTROY to A, B, P.
void SendNcDestroy(const WindowRef &window) {
    for (HWND child : ChildrenOf(window))
        if (WindowRef ref = Find(child))
            SendNcDestroy(ref);
    CallProcedure(window, WM_NCDESTROY, 0, 0);
}

// Removes the records from the leaves up, once both message passes are over. Children go first
// because Unlink finds a child's list through its parent, which must still be in the table.
void Retire(const WindowRef &window) {
    for (HWND child : ChildrenOf(window))
        if (WindowRef ref = Find(child))
            Retire(ref);
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        Registry &registry = TheRegistry();
        Unlink(*window);
        window->children.clear();
        window->destroyed = true;
        // Balances the increment in CreateWindowExW; UnregisterClassW refuses the class until this
        // count is back to zero.
        --window->windowClass->windows;
        // From here the handle is invalid to every lookup. The record itself stays, because
        // DestroyWindow still holds a reference.
        registry.windows.erase(reinterpret_cast<UINT_PTR>(window->handle));
        auto queue = QueueOf(window->thread);
        if (queue) {
            // The queue's lock is taken inside the tree lock. Code that needs both must keep this
            // order, or two threads can deadlock.
            std::lock_guard<std::mutex> queueHold(queue->lock);
            // Clears whichever of the three names this window, so the queue does not go on
            // pointing at a dead handle.
            for (HWND *slot : {&queue->focus, &queue->active, &queue->capture})
                if (*slot == window->handle)
                    *slot = nullptr;
        }
    }
    // Runs after both locks are released and after the handle has left the table.
    ForgetWindowMessages(window->handle, window->thread);
}

}  // namespace

ATOM platform::user::RegisterSystemClass(const WNDCLASSEXW &description, ATOM atom) {
    return Register(description, true, atom);
}

extern "C" {

PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW *windowClass) {
    // The size must match exactly, since it is the caller's statement of which layout the
    // structure has.
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Register(*windowClass, false, 0);
}

PLATFORM_API ATOM RegisterClassW(const WNDCLASSW *windowClass) {
    if (!windowClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Filled by position, so the order must follow WNDCLASSEXW. The older structure has no small
    // icon, hence the null at the end.
    WNDCLASSEXW extended{
        sizeof(WNDCLASSEXW),       windowClass->style,         windowClass->lpfnWndProc,
        windowClass->cbClsExtra,   windowClass->cbWndExtra,    windowClass->hInstance,
        windowClass->hIcon,        windowClass->hCursor,       windowClass->hbrBackground,
        windowClass->lpszMenuName, windowClass->lpszClassName, nullptr};
    return Register(extended, false, 0);
}

PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    EnsureStandardClasses();
    Registry &registry = TheRegistry();
    std::lock_guard<std::recursive_mutex> hold(registry.lock);
    std::shared_ptr<WindowClass> found = FindClass(className, instance);
    // A global class and another module's class are reported as if they did not exist, since the
    // caller cannot unregister either.
    if (!found || found->global || found->instance != instance) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // The count falls in Retire, after the last message, so a class is still in use while its last
    // window handles WM_NCDESTROY.
    if (found->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    registry.classes.erase(std::find(registry.classes.begin(), registry.classes.end(), found));
    return TRUE;
}

// The name in the result is the caller's own pointer, not the stored name, so it lasts only as
// long as the caller's string and may be an atom.
PLATFORM_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW info) {
    EnsureStandardClasses();
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    std::shared_ptr<WindowClass> found = FindClass(className, instance);
    if (!found) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *info = WNDCLASSEXW{sizeof(WNDCLASSEXW), found->style,
                        found->procedure,    static_cast<INT>(found->extra.size()),
                        found->windowExtra,  found->instance,
                        found->icon,         found->cursor,
                        found->background,   nullptr,
                        className,           found->smallIcon};
    return TRUE;
}

PLATFORM_API INT GetClassNameW(HWND handle, LPWSTR className, INT maxCount) {
    WindowRef window = Find(handle);
    if (!window || !className || maxCount <= 0)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    // At most maxCount - 1 characters are copied and the result is terminated: "Button" with a
    // maxCount of 4 gives "But" and returns 3.
    lstrcpynW(className, window->windowClass->name.c_str(), maxCount);
    return lstrlenW(className);
}

PLATFORM_API ULONG_PTR GetClassLongPtrW(HWND handle, INT index) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    WindowClass &c = *window->windowClass;
    switch (index) {
        case GCLP_HBRBACKGROUND:
            return reinterpret_cast<ULONG_PTR>(c.background);
        case GCLP_HCURSOR:
            return reinterpret_cast<ULONG_PTR>(c.cursor);
        case GCLP_HICON:
            return reinterpret_cast<ULONG_PTR>(c.icon);
        case GCLP_HICONSM:
            return reinterpret_cast<ULONG_PTR>(c.smallIcon);
        case GCLP_HMODULE:
            return reinterpret_cast<ULONG_PTR>(c.instance);
        case GCLP_WNDPROC:
            return reinterpret_cast<ULONG_PTR>(c.procedure);
        case GCL_STYLE:
            return c.style;
        case GCL_CBWNDEXTRA:
            return static_cast<ULONG_PTR>(c.windowExtra);
        case GCL_CBCLSEXTRA:
            return c.extra.size();
        default:
            break;
    }
    // An index that is not one of the named fields is taken as an offset into the class's extra
    // bytes. An unknown negative one fails in AccessSlot, which sets ERROR_INVALID_INDEX, and 0 is
    // returned.
    ULONG_PTR value = 0;
    AccessSlot(c.extra, index, sizeof value, &value, nullptr);
    return value;
}

// The class record is shared, so a new value is seen through every window of the class. The
// procedure is the exception: each window took its own copy at creation, so a new GCLP_WNDPROC
// reaches only windows created later.
PLATFORM_API ULONG_PTR SetClassLongPtrW(HWND handle, INT index, LONG_PTR value) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    WindowClass &c = *window->windowClass;
    // The fields are pointers, function pointers and integers, so C-style casts convert each to
    // and from the integer the call deals in.
    auto swap = [&](auto &field) {
        ULONG_PTR old = (ULONG_PTR)(field);
        field = (std::remove_reference_t<decltype(field)>)(value);
        return old;
    };
    switch (index) {
        case GCLP_HBRBACKGROUND:
            return swap(c.background);
        case GCLP_HCURSOR:
            return swap(c.cursor);
        case GCLP_HICON:
            return swap(c.icon);
        case GCLP_HICONSM:
            return swap(c.smallIcon);
        case GCLP_WNDPROC:
            return swap(c.procedure);
        case GCL_STYLE:
            return swap(c.style);
        default:
            break;
    }
    ULONG_PTR old = 0;
    AccessSlot(c.extra, index, sizeof old, &old, &value);
    return old;
}

PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                                  INT x, INT y, INT width, INT height, HWND parent, HMENU menu,
                                  HINSTANCE instance, LPVOID parameter) {
    EnsureStandardClasses();
    const DWORD thread = GetCurrentThreadId();
    CurrentQueue();  // the creating thread owns the window and takes its messages
    WindowRef window = std::make_shared<Window>();
    {
        // The checks and all changes to the table and tree happen in one locked block, so no other
        // thread sees a window that has a handle but no place in the tree. The messages follow
        // after the lock is released.
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        std::shared_ptr<WindowClass> windowClass = FindClass(className, instance);
        if (!windowClass) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // HWND_MESSAGE is a marker and not a handle in the table, so it is not looked up. A
        // WS_CHILD window created with it fails below for want of a parent.
        Window *parentWindow = parent && parent != HWND_MESSAGE ? Peek(parent) : nullptr;
        if (parent && parent != HWND_MESSAGE && !parentWindow) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && !parentWindow) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        // A top-level window given a parent is owned by that window's top-level ancestor.
        HWND owner = nullptr;
        if (!(style & WS_CHILD) && parentWindow) {
            Window *top = parentWindow;
            while ((top->style & WS_CHILD) && Peek(top->parent))
                top = Peek(top->parent);
            // A popup created with a button of dialog D as its parent is thus owned by D. Clearing
            // parentWindow afterwards sends it to the top-level list instead of the button's
            // children.
            owner = top->handle;
            parentWindow = nullptr;
        }
        if (!(style & WS_CHILD)) {
            // Only x is tested, and y goes with it: x = CW_USEDEFAULT with y = 5 gives 26, 26.
            // Width decides for height in the same way.
            if (x == CW_USEDEFAULT)
                x = y = 26;
            if (width == CW_USEDEFAULT)
                width = 640, height = 480;
            // Overlapped windows always have a caption.
            if (!(style & WS_POPUP))
                style |= WS_CAPTION;
        } else {
            if (x == CW_USEDEFAULT)
                x = y = 0;
            if (width == CW_USEDEFAULT)
                width = height = 0;
        }
        window->handle = NewHandle();
        window->windowClass = windowClass;
        window->thread = thread;
        window->style = style;
        window->exStyle = exStyle;
        window->procedure = windowClass->procedure;
        window->instance = instance;
        // The menu argument doubles as a child's identifier, which GWLP_ID reads back and
        // WM_PARENTNOTIFY carries.
        window->id = reinterpret_cast<LONG_PTR>(menu);
        window->extra.assign(windowClass->windowExtra, 0);
        window->parent = parentWindow ? parentWindow->handle : nullptr;
        window->owner = owner;
        // A negative size counts as zero, so right is never left of left: x = 10 with width = -5
        // gives 10 for both.
        window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        ++windowClass->windows;
        // The window is in the table before its first message, so its procedure can already use
        // the handle in WM_NCCREATE.
        TheRegistry().windows.emplace(reinterpret_cast<UINT_PTR>(window->handle), window);
        if (parentWindow)
            parentWindow->children.push_back(window->handle);
        else
            InsertTopLevel(*window);
    }
    const HWND handle = window->handle;
    // Filled by position: height comes before width and y before x. The style is the adjusted one
    // and still includes WS_VISIBLE, although the window's own style loses that bit next.
    CREATESTRUCTW create{
        parameter,  instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // WS_VISIBLE takes effect once creation has succeeded.
    window->style &= ~WS_VISIBLE;
    // Zero from WM_NCCREATE refuses the window. IsWindow catches a procedure that destroyed the
    // window itself; DestroyWindow then finds nothing to do.
    if (!CallProcedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
        !IsWindow(handle)) {
        DestroyWindow(handle);
        return nullptr;
    }
    // Here -1 is the refusal and 0 means go on, the reverse of what 0 means for WM_NCCREATE.
    if (CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1 ||
        !IsWindow(handle)) {
        DestroyWindow(handle);
        return nullptr;
    }
    RECT client;
    GetClientRect(handle, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    CallProcedure(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    CallProcedure(window, WM_MOVE, 0, 0);
    // IsWindow is asked again because any message so far may have destroyed the window. A child
    // with id 5 is announced as 0x00050001: WM_CREATE in the low word, the id in the high one.
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY) && IsWindow(handle))
        SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, window->id),
                     reinterpret_cast<LPARAM>(handle));
    // Tests the local `style`, because WS_VISIBLE was cleared in the window's own before the first
    // message.
    if ((style & WS_VISIBLE) && IsWindow(handle))
        ShowWindow(handle, SW_SHOW);
    return IsWindow(handle) ? handle : nullptr;
}

PLATFORM_API BOOL DestroyWindow(HWND handle) {
    WindowRef window = Find(handle);
    if (!window)
        return FALSE;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        // Only the thread that created a window may destroy it, so the messages below run on the
        // thread that owns its procedure.
        if (window->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A second DestroyWindow from inside the first one's messages has nothing left to do.
        if (window->destroying)
            return TRUE;
        // From now on FindWindowW passes the window over, yet the handle stays valid until Retire,
        // so procedures can still use it during the messages below.
        window->destroying = true;
    }
    // The windows it owns go first.
    for (const WindowRef &other : AllWindows()) {
        // Tested afresh for each window, since destroying an earlier one may have taken others
        // with it. The lock is dropped before the recursive call, which sends messages.
        bool owned;
        {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            owned = other->owner == handle && !other->destroying;
        }
        if (owned)
            DestroyWindow(other->handle);
    }
    // Hiding it first tells the presenter it is gone.
    if (IsWindowVisible(handle))
        ShowWindow(handle, SW_HIDE);
    // The order matters: both message passes need the handles and parent links that Retire
    // removes.
    SendDestroy(window);
    SendNcDestroy(window);
    Retire(window);
    return TRUE;
}

// Sets no last error, so callers such as SetWindowTextW set it themselves.
PLATFORM_API BOOL IsWindow(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *window = Peek(handle);
    return window != nullptr && !window->destroyed;
}

// Matches at any depth: for a button in a panel in a dialog, the walk passes the panel and finds
// the dialog. It stops at the first window without WS_CHILD, so an owner does not count, nor is a
// window its own child.
PLATFORM_API BOOL IsChild(HWND parent, HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *window = Peek(handle);
    while (window && (window->style & WS_CHILD)) {
        if (window->parent == parent)
            return TRUE;
        window = Peek(window->parent);
    }
    return FALSE;
}

PLATFORM_API HWND GetParent(HWND handle) {
    WindowRef window = Find(handle);
    if (!window)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    // A child's parent, or a top-level window's owner.
    return (window->style & WS_CHILD) ? window->parent : window->owner;
}

// Moves the window between lists and leaves its style bits alone. The result for a window without
// a parent is the desktop handle, which keeps null free to mean failure.
PLATFORM_API HWND SetParent(HWND handle, HWND newParent) {
    WindowRef window = Find(handle);
    if (!window)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *parent = Peek(newParent);
    if (newParent && !parent) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND old = window->parent ? window->parent : GetDesktopWindow();
    // Must come before window->parent changes, because Unlink uses the old parent to find the
    // list.
    Unlink(*window);
    window->parent = parent ? parent->handle : nullptr;
    if (parent)
        parent->children.insert(parent->children.begin(), handle);
    else
        InsertTopLevel(*window);
    return old;
}

PLATFORM_API HWND GetWindow(HWND handle, UINT relation) {
    WindowRef window = Find(handle);
    if (!window)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    if (relation == GW_OWNER)
        return window->owner;
    if (relation == GW_CHILD)
        return window->children.empty() ? nullptr : window->children.front();
    Window *parent = Peek(window->parent);
    // Both lists run from top to bottom. With siblings A, B, C, GW_HWNDNEXT from B gives C and
    // GW_HWNDPREV gives A; from C, next is null.
    const std::vector<HWND> &siblings = parent ? parent->children : TheRegistry().topLevel;
    auto at = std::find(siblings.begin(), siblings.end(), handle);
    if (at == siblings.end())
        return nullptr;
    switch (relation) {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            return at + 1 == siblings.end() ? nullptr : *(at + 1);
        case GW_HWNDPREV:
            return at == siblings.begin() ? nullptr : *(at - 1);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

PLATFORM_API HWND GetDesktopWindow(void) {
    // The desktop is no window of the table: the handle stands for the screen in the geometry
    // calls.
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x10010));
}

PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND handle, INT index) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(window->procedure);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>((window->style & WS_CHILD) ? window->parent
                                                                         : window->owner);
        case GWLP_ID:
            return window->id;
        case GWL_STYLE:
            // The cast to LONG makes the value signed, so a style with WS_POPUP (0x80000000) comes
            // back negative, sign-extended where LONG_PTR is wider.
            return static_cast<LONG>(window->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(window->exStyle);
        case GWLP_USERDATA:
            return window->userData;
        default:
            break;
    }
    LONG_PTR value = 0;
    AccessSlot(window->extra, index, sizeof value, &value, nullptr);
    return value;
}

PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND handle, INT index, LONG_PTR value) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        DWORD old;
        {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            old = index == GWL_STYLE ? window->style : window->exStyle;
        }
        // The procedure gets a pointer to this and may change styleNew while handling
        // WM_STYLECHANGING; what it leaves there is what gets stored. The lock is not held during
        // either message.
        struct {
            DWORD styleOld, styleNew;
        } change{old, static_cast<DWORD>(value)};
        CallProcedure(window, WM_STYLECHANGING, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(&change));
        {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            (index == GWL_STYLE ? window->style : window->exStyle) = change.styleNew;
        }
        CallProcedure(window, WM_STYLECHANGED, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(&change));
        return static_cast<LONG>(old);
    }
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    auto swap = [&](auto &field) {
        LONG_PTR old = (LONG_PTR)(field);
        field = (std::remove_reference_t<decltype(field)>)(value);
        return old;
    };
    switch (index) {
        case GWLP_WNDPROC:
            // The returned procedure is what a subclassing caller keeps, to pass messages on
            // through CallWindowProcW.
            return swap(window->procedure);
        case GWLP_HINSTANCE:
            return swap(window->instance);
        case GWLP_HWNDPARENT:
            return swap(window->owner);
        case GWLP_ID:
            return swap(window->id);
        case GWLP_USERDATA:
            return swap(window->userData);
        default:
            break;
    }
    // A slot that held 0 is told from a failure by the last error, as on Windows.
    SetLastError(ERROR_SUCCESS);
    LONG_PTR old = 0;
    AccessSlot(window->extra, index, sizeof old, &old, &value);
    return old;
}

// Negative indexes name fields and go through the pointer-sized call. Offsets are read here as 4
// bytes, so values stored at 0 and 4 stay separate, where an 8-byte read at 0 would take in both.
PLATFORM_API LONG GetWindowLongW(HWND handle, INT index) {
    if (index < 0)
        return static_cast<LONG>(GetWindowLongPtrW(handle, index));
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    LONG value = 0;
    AccessSlot(window->extra, index, sizeof value, &value, nullptr);
    return value;
}

// Writes only 4 bytes at an offset, leaving the next slot intact. A style change goes through
// SetWindowLongPtrW and so sends the style messages.
PLATFORM_API LONG SetWindowLongW(HWND handle, INT index, LONG value) {
    if (index < 0)
        return static_cast<LONG>(SetWindowLongPtrW(handle, index, value));
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    LONG old = 0;
    AccessSlot(window->extra, index, sizeof old, &old, &value);
    return old;
}

PLATFORM_API DWORD GetWindowThreadProcessId(HWND handle, LPDWORD processId) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    if (processId)
        *processId = 1;
    return window->thread;
}

PLATFORM_API LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text goes by message, so the window's procedure decides what to do with it. A null text
    // is sent as an empty string.
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) != 0;
}

PLATFORM_API INT GetWindowTextW(HWND window, LPWSTR text, INT maxCount) {
    if (!text || maxCount <= 0)
        return 0;
    // Done before the window is checked, so the caller has a valid empty string even when the
    // handle is bad or the procedure writes nothing.
    text[0] = 0;
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<INT>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                         reinterpret_cast<LPARAM>(text)));
}

PLATFORM_API INT GetWindowTextLengthW(HWND window) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<INT>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

PLATFORM_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    EnsureStandardClasses();
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    std::shared_ptr<WindowClass> wanted;
    if (className) {
        // Only proves that such a class exists. The loop compares names or atoms, so windows of
        // same-named classes from different modules all qualify, and the highest in z-order wins.
        wanted = FindClass(className, nullptr);
        if (!wanted) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
    }
    for (HWND handle : TheRegistry().topLevel) {
        Window *window = Peek(handle);
        if (!window || window->destroying)
            continue;
        if (className &&
            !(IS_INTRESOURCE(className) ? window->windowClass->atom == (ATOM)(UINT_PTR)className
                                        : EqualNoCase(window->windowClass->name, className)))
            continue;
        // Compares the stored text exactly, including case, without sending WM_GETTEXT, so no
        // procedure runs under the lock.
        if (windowName && window->text != windowName)
            continue;
        return handle;
    }
    // Tells "no such window" from "no such class", which sets an error above.
    SetLastError(ERROR_SUCCESS);
    return nullptr;
}

// Children and their children, depth first in z-order; a window destroyed during the walk is
// skipped.
PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM parameter) {
    if (!callback)
        return FALSE;
    std::vector<HWND> list;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        // A stack, filled in reverse so that the front child is popped first. With children A, B
        // and A's child A1, it yields A, A1, B. A null parent starts from the top-level windows.
        std::vector<HWND> pending;
        if (Window *window = Peek(parent))
            pending.assign(window->children.rbegin(), window->children.rend());
        else if (parent)
            return FALSE;
        else
            pending.assign(TheRegistry().topLevel.rbegin(), TheRegistry().topLevel.rend());
        while (!pending.empty()) {
            HWND next = pending.back();
            pending.pop_back();
            list.push_back(next);
            if (Window *child = Peek(next))
                pending.insert(pending.end(), child->children.rbegin(), child->children.rend());
        }
    }
    // The lock is released by now, so the callback may create or destroy windows; new ones are not
    // visited. A callback that returns FALSE ends the walk, and the result is still TRUE.
    for (HWND child : list)
        if (IsWindow(child) && !callback(child, parameter))
            break;
    return TRUE;
}

PLATFORM_API BOOL EnumWindows(WNDENUMPROC callback, LPARAM parameter) {
    if (!callback)
        return FALSE;
    for (HWND window : TopLevelWindows())
        if (IsWindow(window) && !callback(window, parameter))
            break;
    return TRUE;
}

}  // extern "C"
