// The common controls through their messages: what each answers, and what it tells its parent
// when the user moves it (mouse messages as the window system delivers them, keys, clicks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/comctl.h"
#include "platform/resource.h"

namespace {

// What the parent window heard: "HSCROLL code pos", "VSCROLL code pos", "NOTIFY code id"; and
// what windows of its class had themselves: "KEY key", "PRESS".
struct Heard {
    std::vector<std::string> lines;
    LRESULT notifyAnswer = 0;  // the answer to every WM_NOTIFY (non-zero refuses UDN_DELTAPOS)
    std::vector<NMUPDOWN> deltas;
} heard;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_HSCROLL:
        case WM_VSCROLL:
            heard.lines.push_back(std::string(message == WM_HSCROLL ? "HSCROLL " : "VSCROLL ") +
                                  std::to_string(LOWORD(wParam)) + " " +
                                  std::to_string(HIWORD(wParam)));
            return 0;
        case WM_NOTIFY: {
            const auto *header = reinterpret_cast<const NMHDR *>(lParam);
            heard.lines.push_back("NOTIFY " + std::to_string(INT(header->code)) + " " +
                                  std::to_string(header->idFrom));
            if (header->code == UDN_DELTAPOS)
                heard.deltas.push_back(*reinterpret_cast<const NMUPDOWN *>(lParam));
            return heard.notifyAnswer;
        }
        case WM_KEYDOWN:
            heard.lines.push_back("KEY " + std::to_string(wParam));
            return 0;
        case WM_LBUTTONDOWN:
            heard.lines.push_back("PRESS");
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Pumps for at least `milliseconds`, so timers can come.
void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        Pump();
        Sleep(2);
    } while (GetTickCount() - start < milliseconds);
    Pump();
}

class Controls : public ::testing::Test {
  protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX init{sizeof init,
                                  ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS};
        ASSERT_TRUE(InitCommonControlsEx(&init));
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = ParentProc;
            wc.lpszClassName = u"ControlsTestParent";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        parent =
            CreateWindowExW(0, u"ControlsTestParent", u"Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        heard = Heard();
    }
    void TearDown() override {
        DestroyWindow(parent);
        Pump();
    }
    HWND Child(LPCWSTR className, DWORD style, RECT at, INT id, LPCWSTR text = u"") {
        return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                               at.right - at.left, at.bottom - at.top, parent,
                               reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
    }
    static void Press(HWND window, POINT at) {
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    }
    static void Move(HWND window, POINT at) {
        SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    }
    static void Release(HWND window, POINT at) {
        SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    }
    static void Key(HWND window, WPARAM key) {
        SendMessageW(window, WM_KEYDOWN, key, 0);
        SendMessageW(window, WM_KEYUP, key, 0);
    }

    HWND parent = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(Controls, InitialisationWantsItsRecordAndRegistersEveryClass) {
    INITCOMMONCONTROLSEX wrong{sizeof wrong - 1, ICC_WIN95_CLASSES};
    SetLastError(0);
    EXPECT_FALSE(InitCommonControlsEx(&wrong));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
    for (LPCWSTR name : {TRACKBAR_CLASSW, UPDOWN_CLASSW, PROGRESS_CLASSW, WC_TABCONTROLW}) {
        HWND control = Child(name, 0, {0, 0, 100, 20}, 1);
        EXPECT_NE(control, nullptr) << std::u16string(name).size();
        DestroyWindow(control);
    }
}

TEST_F(Controls, TrackbarAnswersItsMessages) {
    HWND bar = Child(TRACKBAR_CLASSW, TBS_AUTOTICKS, {10, 10, 210, 40}, 7);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 100);
    SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(-5, 5));
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), -5);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 5);
    for (auto [asked, kept] : {std::pair{3, 3}, {99, 5}, {-99, -5}}) {
        SendMessageW(bar, TBM_SETPOS, TRUE, asked);
        EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), kept) << asked;
    }
    EXPECT_EQ(SendMessageW(bar, TBM_SETPAGESIZE, 0, 2), 20) << "the previous page size";
    EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 2);
    EXPECT_EQ(SendMessageW(bar, TBM_SETLINESIZE, 0, 1), 1);

    SendMessageW(bar, TBM_SETRANGEMAX, FALSE, 100);
    SendMessageW(bar, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageW(bar, TBM_SETTICFREQ, 10, 0);
    EXPECT_TRUE(SendMessageW(bar, TBM_SETTIC, 0, 75));
    EXPECT_TRUE(SendMessageW(bar, TBM_SETTIC, 0, 25));
    EXPECT_FALSE(SendMessageW(bar, TBM_SETTIC, 0, 100)) << "the ends have their tics";
    EXPECT_EQ(SendMessageW(bar, TBM_GETTIC, 0, 0), 25) << "kept in order";
    EXPECT_EQ(SendMessageW(bar, TBM_GETTIC, 2, 0), -1);
    EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), 2 + 9 + 2) << "ends, automatic, set";
    SendMessageW(bar, TBM_SETSEL, FALSE, MAKELPARAM(10, 30));
    EXPECT_EQ(SendMessageW(bar, TBM_GETSELSTART, 0, 0), 10);
    EXPECT_EQ(SendMessageW(bar, TBM_GETSELEND, 0, 0), 30);

    // The thumb lies on the channel where its position says.
    RECT channel, thumbAt0, thumbAt100;
    SendMessageW(bar, TBM_SETPOS, FALSE, 0);
    SendMessageW(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumbAt0));
    SendMessageW(bar, TBM_SETPOS, FALSE, 100);
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumbAt100));
    EXPECT_LT(thumbAt0.left, thumbAt100.left);
    EXPECT_GE(thumbAt0.left + 1, channel.left - (thumbAt0.right - thumbAt0.left) / 2);
    EXPECT_LE(thumbAt100.right - 1, channel.right + (thumbAt100.right - thumbAt100.left) / 2);
    EXPECT_TRUE(heard.lines.empty()) << "messages move the thumb silently";
}

TEST_F(Controls, TrackbarReportsKeysClicksAndDrags) {
    HWND bar = Child(TRACKBAR_CLASSW, 0, {10, 10, 210, 40}, 7);
    ASSERT_NE(bar, nullptr);
    SendMessageW(bar, TBM_SETPOS, FALSE, 50);
    Key(bar, VK_RIGHT);
    Key(bar, VK_NEXT);
    Key(bar, VK_HOME);
    Key(bar, VK_END);
    EXPECT_EQ(heard.lines, (Lines{"HSCROLL 1 0", "HSCROLL 8 0", "HSCROLL 3 0", "HSCROLL 8 0",
                                  "HSCROLL 6 0", "HSCROLL 8 0", "HSCROLL 7 0", "HSCROLL 8 0"}));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 100);

    // A click on the channel before the thumb pages toward it, and ends with TB_ENDTRACK.
    heard.lines.clear();
    RECT channel, thumb;
    SendMessageW(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    const LONG y = (channel.top + channel.bottom) / 2;
    Press(bar, {channel.left + 2, y});
    Release(bar, {channel.left + 2, y});
    EXPECT_EQ(heard.lines, (Lines{"HSCROLL 2 0", "HSCROLL 8 0"}));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 80);

    // Dragging the thumb tracks with the position and ends where it was let go.
    heard.lines.clear();
    SendMessageW(bar, TBM_SETPOS, FALSE, 0);
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    const LONG middle = (channel.left + channel.right) / 2;
    Press(bar, grip);
    Move(bar, {middle, grip.y});
    Release(bar, {middle, grip.y});
    EXPECT_EQ(heard.lines, (Lines{"HSCROLL 5 50", "HSCROLL 4 50", "HSCROLL 8 0"}));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 50);

    // A vertical trackbar says the same with WM_VSCROLL.
    heard.lines.clear();
    HWND vertical = Child(TRACKBAR_CLASSW, TBS_VERT, {250, 10, 280, 200}, 8);
    Key(vertical, VK_DOWN);
    EXPECT_EQ(heard.lines, (Lines{"VSCROLL 1 0", "VSCROLL 8 0"}));
}

// A window that holds text, standing in for the buddy edit box.
HWND Buddy(HWND parent, LPCWSTR text) {
    return CreateWindowExW(0, u"ControlsTestParent", text, WS_CHILD | WS_VISIBLE, 20, 20, 60, 20,
                           parent, reinterpret_cast<HMENU>(INT_PTR(20)), nullptr, nullptr);
}

TEST_F(Controls, UpDownKeepsItsBuddyAndAsksBeforeEachStep) {
    HWND buddy = Buddy(parent, u"7");
    HWND spin =
        Child(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY, {0, 0, 12, 30}, 21);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), buddy)
        << "the window before it";
    RECT buddyRect, spinRect;
    GetWindowRect(buddy, &buddyRect);
    GetWindowRect(spin, &spinRect);
    EXPECT_EQ(spinRect.right, buddyRect.right + 12) << "beside the buddy, which gave up the room";
    EXPECT_EQ(spinRect.bottom - spinRect.top, buddyRect.bottom - buddyRect.top);

    EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100)) << "upper 0, lower 100";
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(5000, 1));
    EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELONG(5000, 1));
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), 7) << "read from the buddy";
    EXPECT_EQ(SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(1234, 0)), 7);
    WCHAR text[32];
    GetWindowTextW(buddy, text, 32);
    EXPECT_EQ(std::u16string(text), u"1,234");
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(9000, 0));
    EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 5000) << "kept inside the range";
    SetWindowTextW(buddy, u"42");
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), 42) << "a number typed into the buddy counts";
    SetWindowTextW(buddy, u"4x");
    EXPECT_NE(HIWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 0)
        << "no number: the error half is set";

    // The up arrow: asked first, then moved, shown, reported; released: SB_ENDSCROLL.
    SetWindowTextW(buddy, u"42");
    heard = Heard();
    GetClientRect(spin, &spinRect);
    Press(spin, {spinRect.right / 2, 1});
    Release(spin, {spinRect.right / 2, 1});
    EXPECT_EQ(heard.lines, (Lines{"NOTIFY " + std::to_string(INT(UDN_DELTAPOS)) + " 21",
                                  "VSCROLL 4 43", "VSCROLL 8 43"}));
    ASSERT_EQ(heard.deltas.size(), 1u);
    EXPECT_EQ(heard.deltas[0].iPos, 42);
    EXPECT_EQ(heard.deltas[0].iDelta, 1);
    GetWindowTextW(buddy, text, 32);
    EXPECT_EQ(std::u16string(text), u"43");

    // The parent may refuse a step.
    heard = Heard();
    heard.notifyAnswer = 1;
    Press(spin, {spinRect.right / 2, spinRect.bottom - 1});
    Release(spin, {spinRect.right / 2, spinRect.bottom - 1});
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), 43);
    EXPECT_EQ(heard.lines.size(), 2u) << "the question and the end, no move";
}

TEST_F(Controls, UpDownWithArrowKeysStepsFromItsBuddysKeys) {
    HWND buddy = Buddy(parent, u"7");
    HWND spin =
        Child(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS, {0, 0, 12, 30}, 21);
    ASSERT_NE(spin, nullptr);
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(10, 0));
    heard = Heard();
    Key(buddy, VK_UP);
    EXPECT_EQ(heard.lines, (Lines{"NOTIFY " + std::to_string(INT(UDN_DELTAPOS)) + " 21",
                                  "VSCROLL 4 8", "VSCROLL 8 8"}))
        << "asked, moved, and ended as an arrow click is; the buddy never had the key";
    Key(buddy, VK_DOWN);
    Key(buddy, VK_DOWN);
    WCHAR text[32];
    GetWindowTextW(buddy, text, 32);
    EXPECT_EQ(std::u16string(text), u"6");
    heard = Heard();
    Key(buddy, VK_LEFT);
    EXPECT_EQ(heard.lines, (Lines{"KEY " + std::to_string(VK_LEFT)}))
        << "other keys are the buddy's";

    // Without the style the buddy keeps its arrow keys; nor does a buddy once its up-down is gone.
    HWND plainBuddy = Buddy(parent, u"3");
    HWND plain = Child(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_AUTOBUDDY, {0, 40, 12, 70}, 22);
    ASSERT_NE(plain, nullptr);
    heard = Heard();
    Key(plainBuddy, VK_UP);
    EXPECT_EQ(heard.lines, (Lines{"KEY " + std::to_string(VK_UP)}));
    DestroyWindow(spin);
    heard = Heard();
    Key(buddy, VK_UP);
    EXPECT_EQ(heard.lines, (Lines{"KEY " + std::to_string(VK_UP)}));
    GetWindowTextW(buddy, text, 32);
    EXPECT_EQ(std::u16string(text), u"6");
}

TEST_F(Controls, UpDownRangesRunEitherWayAndMayWrap) {
    struct Case {
        DWORD style;
        INT lower, upper, start;
        WPARAM key;
        INT expected;
    } cases[] = {
        {0, 0, 10, 5, VK_UP, 6},         {0, 0, 10, 10, VK_UP, 10},  // stops at the end
        {UDS_WRAP, 0, 10, 10, VK_UP, 0}, {UDS_WRAP, 0, 10, 0, VK_DOWN, 10},
        {0, 100, 0, 50, VK_UP, 49},  // the documented default direction: up moves toward upper
        {0, -5, 5, -5, VK_DOWN, -5},
    };
    for (const Case &c : cases) {
        HWND spin = Child(UPDOWN_CLASSW, c.style, {0, 0, 12, 30}, 30);
        SendMessageW(spin, UDM_SETRANGE32, WPARAM(c.lower), LPARAM(c.upper));
        SendMessageW(spin, UDM_SETPOS32, 0, c.start);
        SendMessageW(spin, WM_KEYDOWN, c.key, 0);
        BOOL error = TRUE;
        EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), c.expected)
            << c.lower << ".." << c.upper << " from " << c.start;
        EXPECT_FALSE(error);
        DestroyWindow(spin);
    }
}

TEST_F(Controls, ProgressBarAnswersItsMessages) {
    HWND bar = Child(PROGRESS_CLASSW, 0, {10, 10, 210, 30}, 4001);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 200)), MAKELONG(0, 100))
        << "the previous range";
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 150, 0), 0) << "the previous position";
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 500, 0), 150);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 200) << "kept inside the range";
    EXPECT_EQ(SendMessageW(bar, PBM_DELTAPOS, WPARAM(-50), 0), 200);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 150);
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 40, 0), 10) << "the default step";
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 150);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 190);
    SendMessageW(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 30) << "past the end it starts over";

    SendMessageW(bar, PBM_SETRANGE32, WPARAM(-1000), 70000);
    PBRANGE range{};
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), -1000);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 70000);
    EXPECT_EQ(range.iLow, -1000);
    EXPECT_EQ(range.iHigh, 70000);
    EXPECT_EQ(SendMessageW(bar, PBM_SETBARCOLOR, 0, RGB(255, 0, 0)), LRESULT(CLR_DEFAULT));
    EXPECT_TRUE(heard.lines.empty()) << "a progress bar tells its parent nothing";
}

TEST_F(Controls, TooltipShowsAfterItsDelayAndTellsItsOwner) {
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, 10, 72, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    HWND button = Child(u"ControlsTestParent", 0, {200, 200, 260, 220}, 44);
    TOOLINFOW area{sizeof area};
    area.hwnd = parent;
    area.uId = 1;
    area.rect = {10, 10, 110, 40};
    area.lpszText = const_cast<LPWSTR>(u"Paper size");
    TOOLINFOW whole{sizeof whole};
    whole.uFlags = TTF_IDISHWND;
    whole.hwnd = parent;
    whole.uId = reinterpret_cast<UINT_PTR>(button);
    whole.lpszText = const_cast<LPWSTR>(u"Whole window");
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&area)));
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&whole)));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    WCHAR buffer[80] = {};
    TOOLINFOW query{sizeof query};
    query.hwnd = parent;
    query.uId = 1;
    query.lpszText = buffer;
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&query));
    EXPECT_EQ(std::u16string(buffer), u"Paper size");

    // Delays: the automatic setting derives all three; single ones override.
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(-1, 0));
    EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
    EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 5000);
    EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 100);
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(20, 0));
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(360, 0));
    EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 360);

    // Resting on the tool: nothing before the initial delay, then TTN_SHOW and the tip.
    MSG move{parent, WM_MOUSEMOVE, 0, MAKELPARAM(50, 20), 0, {}};
    SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
    EXPECT_FALSE(IsWindowVisible(tip));
    PumpFor(60);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(heard.lines, (Lines{"NOTIFY " + std::to_string(INT(TTN_SHOW)) + " 1"}));
    TOOLINFOW current{sizeof current};
    EXPECT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&current)));
    EXPECT_EQ(current.uId, 1u);

    // A press hides it (TTN_POP); so does the automatic pop.
    MSG press{parent, WM_LBUTTONDOWN, 0, MAKELPARAM(50, 20), 0, {}};
    SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&press));
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(heard.lines.back(), "NOTIFY " + std::to_string(INT(TTN_POP)) + " 1");

    // A whole-window tool is found in its own window's messages.
    heard.lines.clear();
    MSG onButton{button, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3), 0, {}};
    SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&onButton));
    PumpFor(60);
    ASSERT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(heard.lines, (Lines{"NOTIFY " + std::to_string(INT(TTN_SHOW)) + " " +
                                  std::to_string(reinterpret_cast<UINT_PTR>(button))}));
    PumpFor(420);
    EXPECT_FALSE(IsWindowVisible(tip)) << "gone after the automatic-pop delay";

    EXPECT_EQ(SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&area)), 0);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    EXPECT_FALSE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&area)))
        << "deleted";
    DestroyWindow(tip);
}

TEST_F(Controls, ATooltipWithSubclassWatchesItsToolsWindowItself) {
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                               10, 10, parent, nullptr, nullptr, nullptr);
    HWND button = Child(u"ControlsTestParent", 0, {200, 200, 260, 220}, 44);
    ASSERT_TRUE(tip && button);
    TOOLINFOW whole{sizeof whole};
    whole.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    whole.hwnd = parent;
    whole.uId = reinterpret_cast<UINT_PTR>(button);
    whole.lpszText = const_cast<LPWSTR>(u"Watched");
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&whole)));
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(20, 0));

    // The mouse over the tool reaches the tip without TTM_RELAYEVENT, and the window still
    // has its messages.
    const std::string shown = "NOTIFY " + std::to_string(INT(TTN_SHOW)) + " " +
                              std::to_string(reinterpret_cast<UINT_PTR>(button));
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    PumpFor(60);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(heard.lines, (Lines{shown}));
    Press(button, {3, 3});
    EXPECT_FALSE(IsWindowVisible(tip)) << "a press hides it";
    EXPECT_EQ(heard.lines.back(), "PRESS");

    // Once the tool is deleted the window is no longer watched.
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&whole));
    heard = Heard();
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
    PumpFor(60);
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_TRUE(heard.lines.empty());

    // A watched window may go before its tip.
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&whole)));
    EXPECT_TRUE(DestroyWindow(button));
    DestroyWindow(tip);
}

TEST_F(Controls, TooltipTextMayComeFromAStringResource) {
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 10, 10, parent, nullptr,
                               nullptr, nullptr);
    TOOLINFOW tool{sizeof tool};
    tool.hwnd = parent;
    tool.uId = 9;
    tool.hinst = GetModuleHandleW(nullptr);
    tool.lpszText = MAKEINTRESOURCEW(300);
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    WCHAR buffer[80] = {};
    tool.lpszText = buffer;
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::u16string(buffer), u"Tip from the program's strings");
    DestroyWindow(tip);
}

}  // namespace
