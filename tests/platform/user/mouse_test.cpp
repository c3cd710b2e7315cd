// The mouse as a desktop delivers it through the presenter seam: double-clicks (class style,
// time and distance), the frame's parts by WM_NCHITTEST, the non-client messages, and the
// caption's close box closing its window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/presenter.h"
#include "platform/user.h"

namespace {

struct Heard {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Heard> heard;

LRESULT CALLBACK MouseRecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool mouse =
        (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEMOVE) ||
        (message > WM_NCMOUSEMOVE && message <= WM_NCRBUTTONDBLCLK) || message == WM_SYSCOMMAND ||
        message == WM_CLOSE;
    if (mouse)
        heard.push_back({message, wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow(const char16_t *className, UINT classStyle, DWORD style, RECT at) {
    WNDCLASSEXW wc{sizeof wc};
    wc.style = classStyle;
    wc.lpfnWndProc = MouseRecordingProc;
    wc.lpszClassName = className;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassExW(&wc);
    HWND window =
        CreateWindowExW(0, className, u"Mouse", style | WS_VISIBLE, at.left, at.top,
                        at.right - at.left, at.bottom - at.top, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(window);
    return window;
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// A press and a release of the left button at a screen point.
void ClickAt(POINT at) {
    PLATFORM_INPUT press{PLATFORM_INPUT_MOUSE_DOWN, at, PLATFORM_MOUSE_LEFT, 0};
    PLATFORM_INPUT release{PLATFORM_INPUT_MOUSE_UP, at, PLATFORM_MOUSE_LEFT, 0};
    PlatformInput(&press);
    PlatformInput(&release);
    Pump();
}

std::vector<UINT> Messages() {
    std::vector<UINT> messages;
    for (const Heard &h : heard)
        messages.push_back(h.message);
    heard.clear();
    return messages;
}

TEST(Mouse, DoubleClicksNeedTheClassStyleTheTimeAndTheDistance) {
    HWND quick = MakeWindow(u"R42DoubleClicks", CS_DBLCLKS, WS_POPUP, {100, 100, 300, 200});
    EXPECT_TRUE(SetDoubleClickTime(200));
    EXPECT_EQ(GetDoubleClickTime(), 200u);
    const POINT at{150, 150};
    heard.clear();
    ClickAt(at);
    ClickAt(at);
    ClickAt(at);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                             WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}))
        << "a double-click is never the first press of the next one";
    Sleep(250);
    ClickAt(POINT{at.x + 2, at.y - 2});
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP})) << "too late";
    ClickAt(POINT{at.x + 5, at.y - 2});
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}))
        << "three pixels off: outside the 4 x 4 double-click rectangle";
    ClickAt(POINT{at.x + 7, at.y - 3});
    const std::vector<UINT> near = Messages();
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[0], static_cast<UINT>(WM_LBUTTONDBLCLK)) << "two pixels off: inside it";
    EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 4);
    DestroyWindow(quick);

    HWND plain = MakeWindow(u"R42NoDoubleClicks", 0, WS_POPUP, {100, 100, 300, 200});
    ClickAt(at);
    ClickAt(at);
    EXPECT_EQ(Messages(),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}))
        << "without CS_DBLCLKS the client area hears two presses";
    DestroyWindow(plain);
    SetDoubleClickTime(0);
    EXPECT_EQ(GetDoubleClickTime(), 500u);
}

LRESULT Hit(HWND window, POINT at) {
    return SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
}

TEST(Mouse, FrameClicksAreNonClientMessagesAndTheCloseBoxCloses) {
    const RECT frame{200, 150, 460, 330};
    HWND window = MakeWindow(u"R42FrameClicks", 0, WS_POPUP | WS_CAPTION | WS_SYSMENU, frame);
    // Along the caption's middle row the picture shows the close box where WM_NCHITTEST says
    // HTCLOSE (button face, its edges and cross: greys), and the caption's blue elsewhere.
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const LONG row = (frame.top + origin.y) / 2;
    HBITMAP picture = PlatformWindowPicture(window);
    ASSERT_NE(picture, nullptr);
    BITMAP bits;
    GetObjectW(picture, sizeof bits, &bits);
    const auto *pixels = static_cast<const BYTE *>(bits.bmBits);
    LONG closeLeft = -1, closeRight = -1;
    for (LONG x = frame.left + 80; x < frame.right - 5; ++x) {  // right of the title
        const LRESULT hit = Hit(window, POINT{x, row});
        const BYTE *pixel = pixels + (row - frame.top) * bits.bmWidthBytes + (x - frame.left) * 4;
        const int blue = pixel[0], red = pixel[2];
        if (hit == HTCLOSE) {
            closeLeft = closeLeft < 0 ? x : closeLeft;
            closeRight = x;
            EXPECT_LT(std::abs(blue - red), 30) << "grey at x " << x;
        } else {
            EXPECT_EQ(hit, HTCAPTION) << x;
            EXPECT_GT(blue - red, 30) << "caption blue at x " << x;
        }
    }
    DeleteObject(picture);
    ASSERT_GT(closeLeft, frame.right - 30) << "the close box is at the caption's right end";
    EXPECT_EQ(Hit(window, POINT{frame.left + 1, frame.top + 1}), HTBORDER);
    EXPECT_EQ(Hit(window, POINT{origin.x + 5, origin.y + 5}), HTCLIENT);
    EXPECT_EQ(Hit(window, POINT{frame.right + 5, row}), HTNOWHERE);

    // A press on the caption is a non-client message with the part and the screen point; a
    // quick second one a double-click, though the class has no CS_DBLCLKS.
    const POINT caption{frame.left + 40, row};
    heard.clear();
    ClickAt(caption);
    ClickAt(caption);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].message, static_cast<UINT>(WM_NCLBUTTONDOWN));
    EXPECT_EQ(heard[0].wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(heard[0].lParam, MAKELPARAM(caption.x, caption.y));
    EXPECT_EQ(heard[2].message, static_cast<UINT>(WM_NCLBUTTONDBLCLK));
    heard.clear();

    // Pressed on the close box and let go elsewhere, nothing closes; pressed and let go on it,
    // the window closes through WM_SYSCOMMAND and WM_CLOSE.
    const POINT close{(closeLeft + closeRight) / 2, row};
    PLATFORM_INPUT press{PLATFORM_INPUT_MOUSE_DOWN, close, PLATFORM_MOUSE_LEFT, 0};
    PLATFORM_INPUT away{PLATFORM_INPUT_MOUSE_UP, caption, PLATFORM_MOUSE_LEFT, 0};
    PlatformInput(&press);
    PlatformInput(&away);
    Pump();
    EXPECT_TRUE(IsWindow(window));
    Sleep(GetDoubleClickTime() + 20);
    heard.clear();
    ClickAt(close);
    EXPECT_FALSE(IsWindow(window));
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].wParam, static_cast<WPARAM>(HTCLOSE));
    EXPECT_EQ(heard[2].message, static_cast<UINT>(WM_SYSCOMMAND));
    EXPECT_EQ(heard[2].wParam & 0xFFF0, static_cast<WPARAM>(SC_CLOSE));
    EXPECT_EQ(heard[3].message, static_cast<UINT>(WM_CLOSE));
}

}  // namespace
