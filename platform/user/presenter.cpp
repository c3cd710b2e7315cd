// The presenter in use (headless unless a desktop installs one), told about top-level windows
// only, and only while they are shown: a child's change is its top-level window's change.
#include "platform/presenter.h"

#include <atomic>

#include "user/input.h"
#include "user/window.h"

namespace platform::user {
namespace {

void Nothing(HWND) {}
void NothingAt(HWND, const RECT *) {}
BOOL NoInput(PLATFORM_INPUT *) {
    return FALSE;
}

constexpr PLATFORM_PRESENTER kHeadless = {NothingAt, NothingAt, Nothing, Nothing, NoInput};

std::atomic<const PLATFORM_PRESENTER *> presenter{&kHeadless};

// The top-level window of a window; null when `shown` asks for one on the screen and it is not.
HWND TopLevel(HWND handle, RECT *screen, bool shown = true) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *window = Peek(handle);
    while (window && (window->style & WS_CHILD))
        window = Peek(window->parent);
    if (!window || (shown && !(window->style & WS_VISIBLE)))
        return nullptr;
    if (screen)
        *screen = window->rect;
    return window->handle;
}

}  // namespace

void PresentAppear(HWND window) {
    RECT screen;
    if (HWND top = TopLevel(window, &screen))
        (top == window ? presenter.load()->appear(top, &screen) : presenter.load()->change(top));
}

void PresentMove(HWND window) {
    RECT screen;
    if (HWND top = TopLevel(window, &screen))
        (top == window ? presenter.load()->move(top, &screen) : presenter.load()->change(top));
}

void PresentChange(HWND window) {
    if (HWND top = TopLevel(window, nullptr))
        presenter.load()->change(top);
}

void PresentDisappear(HWND window) {
    // Called as the window is hidden: its own visibility is already gone.
    if (HWND top = TopLevel(window, nullptr, window != TopLevel(window, nullptr, false)))
        (top == window ? presenter.load()->disappear(top) : presenter.load()->change(top));
}

bool PollPresenterInput() {
    const PLATFORM_PRESENTER *current = presenter.load();
    if (current == &kHeadless)
        return false;
    bool any = false;
    PLATFORM_INPUT input;
    while (current->nextInput(&input)) {
        PlatformInput(&input);
        any = true;
    }
    return any;
}

}  // namespace platform::user

extern "C" PLATFORM_API const PLATFORM_PRESENTER *PlatformSetPresenter(
    const PLATFORM_PRESENTER *replacement) {
    using namespace platform::user;
    return presenter.exchange(replacement ? replacement : &kHeadless);
}
