// The presenter seam: a desktop learns when top-level windows appear, move, change and
// disappear, and the input it hands back becomes the messages a real mouse gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "platform/presenter.h"
#include "platform/user.h"

namespace {

// The presenter's callbacks and the test meet in this record: events keeps the notes about the
// watched window in the order they arrive, and input is a queue the test fills at the back and the
// platform empties from the front.
struct Desktop {
    std::vector<std::string> events;
    std::deque<PLATFORM_INPUT> input;
    HWND watched = nullptr;
};
// The callbacks in the table below capture nothing, so this pointer is their way to the test's
// local record. It is null outside the test, and both Note and the input callback check for that.
Desktop *desktop = nullptr;

// Notes about windows other than the watched one are dropped, so the button or a window of another
// test cannot disturb the sequence.
void Note(const char *what, HWND window) {
    if (desktop && window == desktop->watched)
        desktop->events.push_back(what);
}

const PLATFORM_PRESENTER kRecordingPresenter = {
    [](HWND window, const RECT *) { Note("appear", window); },
    [](HWND window, const RECT *) { Note("move", window); },
    [](HWND window) { Note("change", window); },
    [](HWND window) { Note("disappear", window); },
    [](PLATFORM_INPUT *input) -> BOOL {
        // FALSE means that no input is waiting. Otherwise one event is copied out and removed, so
        // each is handed over once.
        if (!desktop || desktop->input.empty())
            return FALSE;
        *input = desktop->input.front();
        desktop->input.pop_front();
        return TRUE;
    },
};

INT clicked = 0;
LRESULT CALLBACK Host(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A control's WM_COMMAND carries the notification code in the high word and the control's id
    // in the low word.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        clicked = LOWORD(wParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Presenter, HearsTopLevelWindowsAndDeliversItsInput) {
    Desktop recorded;
    desktop = &recorded;
    const PLATFORM_PRESENTER *headless = PlatformSetPresenter(&kRecordingPresenter);
    ASSERT_NE(headless, nullptr);

    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = Host;
    wc.lpszClassName = u"R42PresenterHost";
    RegisterClassExW(&wc);
    HWND top = CreateWindowExW(0, u"R42PresenterHost", u"", WS_POPUP, 50, 60, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
    // Set before ShowWindow, since the popup is created without WS_VISIBLE and its "appear" must
    // already find the window watched.
    recorded.watched = top;
    HWND button = CreateWindowExW(0, u"Button", u"Go", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, top,
                                  reinterpret_cast<HMENU>(42), nullptr, nullptr);
    ShowWindow(top, SW_SHOW);
    usertest::Pump();
    SetWindowPos(top, nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    // Read after the move, in screen coordinates: the borderless popup is at 70,80, so the button
    // spans 80,90 to 160,114 and its centre is 120,102.
    RECT at;
    GetWindowRect(button, &at);
    const POINT centre{(at.left + at.right) / 2, (at.top + at.bottom) / 2};
    recorded.input.push_back({PLATFORM_INPUT_MOUSE_DOWN, centre, PLATFORM_MOUSE_LEFT, 0});
    recorded.input.push_back({PLATFORM_INPUT_MOUSE_UP, centre, PLATFORM_MOUSE_LEFT, 0});
    usertest::Pump();
    usertest::Pump();  // the input arrives with the first look at the queue, its messages after
    EXPECT_EQ(clicked, 42) << "the desktop's click reached the button under it";
    EXPECT_TRUE(recorded.input.empty());
    // Destroyed while the recording presenter is still installed, or "disappear" would not be
    // noted.
    DestroyWindow(top);

    EXPECT_EQ(PlatformSetPresenter(nullptr), &kRecordingPresenter);
    desktop = nullptr;
    // One each of appear, move, change and disappear makes four. Stopping here on fewer also keeps
    // front() and back() off an empty vector.
    ASSERT_GE(recorded.events.size(), 4u);
    EXPECT_EQ(recorded.events.front(), "appear");
    EXPECT_EQ(recorded.events.back(), "disappear");
    auto count = [&](const char *what) {
        return std::count(recorded.events.begin(), recorded.events.end(), what);
    };
    EXPECT_GE(count("move"), 1);
    EXPECT_GE(count("change"), 1) << "painting the window or its button is a change";
}

}  // namespace
