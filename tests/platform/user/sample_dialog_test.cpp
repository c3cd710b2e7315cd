// Whole dialogs from the program's own resources, driven as a user would: the sample settings
// dialog through Apply, OK and Cancel by simulated clicks and keys, and the status monitor's
// dialog with its owner-drawn progress bar, topmost in the corner of the work area. Their
// pictures are checked on their structure (caption, faces, fields, text pixels) and saved as
// PNG files into the platform root.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "platform/user.h"
#include "platform_root.h"

namespace {

// A picture of a window, read back through its DIB section.
struct Picture {
    // The Picture owns this bitmap and deletes it in its destructor. The pixels pointer leads into
    // the bitmap's own memory, so it is good only while the Picture lives.
    HBITMAP bitmap = nullptr;
    const DWORD *pixels = nullptr;
    LONG width = 0, height = 0;
    explicit Picture(HWND window) {
        bitmap = PlatformWindowPicture(window);
        DIBSECTION section{};
        // GetObjectW fills a whole DIBSECTION only for a DIB section; for another kind of bitmap
        // it returns a smaller size. In that case, or without a bitmap, pixels stays null, which
        // the tests assert against before they call At.
        if (bitmap && GetObjectW(bitmap, sizeof section, &section) == sizeof section) {
            pixels = static_cast<const DWORD *>(section.dsBm.bmBits);
            width = section.dsBm.bmWidth;
            height = section.dsBm.bmHeight;
        }
    }
    ~Picture() { DeleteObject(bitmap); }
    COLORREF At(LONG x, LONG y) const {
        // Rows are read as 32-bit pixels without padding, the top row first. A pixel holds red in
        // bits 16 to 23 while a COLORREF holds it in the lowest byte, so 0x00FF0000 becomes
        // RGB(255, 0, 0). There is no range check: x and y must lie inside the picture.
        const DWORD p = pixels[y * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Pixels of a rectangle darker than mid-grey: the strokes of text.
    int DarkPixels(const RECT &r) const {
        int count = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                const COLORREF c = At(x, y);
                // The comparison adds 1 or 0. A pixel counts when its three channels sum to less
                // than 300, so black counts and mid-grey (3 * 128 = 384) does not. A saturated
                // colour counts as well: pure red sums to 255.
                count += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 100;
            }
        return count;
    }
    // Counts exact matches only, so a pixel blended even slightly with its neighbour is left out.
    int PixelsOf(const RECT &r, COLORREF colour) const {
        int count = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                count += At(x, y) == colour;
        return count;
    }
};

// A control's rectangle in the coordinates of its dialog's picture (the whole window).
RECT InPicture(HWND dialog, INT id) {
    // Both rectangles come in screen coordinates. Taking away the frame's corner makes them
    // relative to the whole window, caption included: a control at 130,90 in a dialog at 100,50
    // gives 30,40.
    RECT control, frame;
    GetWindowRect(GetDlgItem(dialog, id), &control);
    GetWindowRect(dialog, &frame);
    OffsetRect(&control, -frame.left, -frame.top);
    return control;
}

// Works on its own copy, so the caller's rectangle keeps its size. The tests use it to leave a
// control's border out of a pixel count, as the dark lines of an edge would otherwise pass for
// text.
RECT Inner(RECT r, LONG by) {
    InflateRect(&r, -by, -by);
    return r;
}

// Clicks a control through its dialog. The offsets are in the control's client area, and zero
// stands for the middle, so the exact left or top edge cannot be asked for. The point is mapped to
// the dialog's client area because the click is given to the dialog, not to the control.
void ClickControl(HWND dialog, INT id, LONG dx = 0, LONG dy = 0) {
    HWND control = GetDlgItem(dialog, id);
    RECT rect;
    GetClientRect(control, &rect);
    POINT at{dx ? dx : rect.right / 2, dy ? dy : rect.bottom / 2};
    MapWindowPoints(control, dialog, &at, 1);
    PlatformClick(dialog, at.x, at.y);
}

// The steps a test takes once the modal loop runs, one per timer tick.
struct Script {
    // Stays null until the dialog procedure fills it in during WM_INITDIALOG; RunStep has nothing
    // to act on before that.
    HWND dialog = nullptr;
    std::vector<std::function<void(HWND)>> steps;
    size_t next = 0;
};
// Links the running test to RunStep and SettingsDialog, neither of which is handed the script as a
// parameter. Each test clears it after the dialog returns, because it points to a local variable.
Script *script = nullptr;

// The timer belongs to no window, so it is killed by the id passed in here. A tick that finds no
// script, no dialog or no step left ends the timer; this also covers a tick that arrives after the
// dialog has closed and the test has cleared the pointer.
void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD) {
    if (!script || !script->dialog || script->next >= script->steps.size()) {
        KillTimer(nullptr, id);
        return;
    }
    // The index moves on before the step's body runs, so a tick that arrives while a step is still
    // at work would take the following step instead of repeating this one.
    script->steps[script->next++](script->dialog);
}

// What the sample settings dialog hands back when applied.
struct Settings {
    // The starting values differ from what the steps lead to, so a field that was not read from
    // the dialog shows up in the checks. applied counts how often the fields were read.
    bool matte = false, overcoat = false;
    UINT copies = 0;
    INT size = -1;
    int applied = 0;
    std::vector<UINT> notifications;  // the edit's and the combo box's, in order
};

INT_PTR CALLBACK SettingsDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer. Only WM_COMMAND uses it, which is why
    // storing it comes first there: setting the edit's text below already sends a notification.
    auto *settings = reinterpret_cast<Settings *>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            for (const char16_t *size : {u"Postcard", u"L", u"2L"})
                SendDlgItemMessageW(dialog, 105, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
            // Selecting by message sends no CBN_SELCHANGE, so the expected list holds just the one
            // from the user's click.
            SendDlgItemMessageW(dialog, 105, CB_SETCURSEL, 0, 0);
            for (const char16_t *tray : {u"Upper tray", u"Lower tray"})
                SendDlgItemMessageW(dialog, 106, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tray));
            CheckRadioButton(dialog, 101, 102, 101);
            // This sends EN_CHANGE, the first entry in the notifications the test expects.
            SetDlgItemInt(dialog, 104, 1, FALSE);
            // Two characters at most can be typed, which is what cuts "345" down to 34.
            SendDlgItemMessageW(dialog, 104, EM_LIMITTEXT, 2, 0);
            SetScrollRange(GetDlgItem(dialog, 107), SB_CTL, 0, 10, FALSE);
            // Handed over last, when the controls are filled and ready for the first step.
            if (script)
                script->dialog = dialog;
            return TRUE;
        case WM_COMMAND: {
            const WORD id = LOWORD(wParam), code = HIWORD(wParam);
            // Control ids repeat neither code nor meaning, so id and code are tested together;
            // other notifications, such as focus changes, are not recorded.
            if ((id == 104 && code == EN_CHANGE) || (id == 105 && code == CBN_SELCHANGE))
                settings->notifications.push_back(code);
            // Apply (108) reads the controls and leaves the dialog open, OK reads them and closes
            // it, and Cancel skips to the closing. The values are read before EndDialog, while the
            // controls still hold them.
            if (id == 108 || id == IDOK) {
                settings->matte = IsDlgButtonChecked(dialog, 102) == BST_CHECKED;
                settings->overcoat = IsDlgButtonChecked(dialog, 103) == BST_CHECKED;
                settings->copies = GetDlgItemInt(dialog, 104, nullptr, FALSE);
                settings->size =
                    static_cast<INT>(SendDlgItemMessageW(dialog, 105, CB_GETCURSEL, 0, 0));
                ++settings->applied;
            }
            if (id == IDOK || id == IDCANCEL)
                EndDialog(dialog, id);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

class SampleDialogs : public testsupport::PlatformTest {};

TEST_F(SampleDialogs, SettingsAreAppliedByClicksAndKeysAndKeptByOk) {
    Settings settings;
    Script steps;
    script = &steps;
    bool pictureChecked = false;
    steps.steps = {
        [](HWND d) { ClickControl(d, 102); },  // Matte
        [](HWND d) { ClickControl(d, 103); },  // Overcoat
        [](HWND d) {
            // The click gives the edit the focus, End puts the caret after the initial "1" and
            // Backspace removes it. Of "3x45" the 3 and the 4 get in, the x is refused and the 5
            // is over the limit, so the field reads 34.
            ClickControl(d, 104);
            PlatformKey(VK_END, 0);
            PlatformKey(VK_BACK, 0);
            PlatformTypeText(u"3x45");  // the letter is refused, the limit keeps two digits
        },
        [](HWND d) { ClickControl(d, 105); },  // drop the list of sizes
        [](HWND d) {
            // The third item of the dropped list, below the field.
            RECT field;
            GetWindowRect(GetDlgItem(d, 105), &field);
            // The list hangs below the field with a border of one pixel. Two item heights skip the
            // first two entries and half a height aims at the middle of the third: with items 16
            // pixels high that is 1 + 32 + 8 = 41 below the field.
            const LONG item =
                static_cast<LONG>(SendDlgItemMessageW(d, 105, CB_GETITEMHEIGHT, 0, 0));
            POINT at{field.left + 10, field.bottom + 1 + item * 2 + item / 2};
            // The point was worked out on the screen, while PlatformClick gets it relative to the
            // dialog's client area.
            ScreenToClient(d, &at);
            PlatformClick(d, at.x, at.y);
        },
        [](HWND d) { ClickControl(d, 108); },  // Apply
        [&](HWND d) {
            // Taken between Apply and OK, while the dialog is still open. A failed ASSERT leaves
            // only this lambda, so pictureChecked stays false and the test notices after the
            // dialog has returned.
            Picture picture(d);
            ASSERT_NE(picture.pixels, nullptr);
            // A classic caption: dark blue at its left, a close box at its right.
            EXPECT_EQ(picture.At(4, 4), GetSysColor(COLOR_ACTIVECAPTION));
            const RECT ok = InPicture(d, IDOK);
            EXPECT_EQ(picture.At(ok.left, ok.top), RGB(0, 0, 0)) << "the default button's frame";
            // Four pixels in and three down lies past the black frame and the raised edge, but
            // still outside the label.
            EXPECT_EQ(picture.At(ok.left + 4, ok.top + 3), GetSysColor(COLOR_BTNFACE));
            EXPECT_GT(picture.DarkPixels(Inner(ok, 3)), 10) << "the OK label";
            const RECT edit = InPicture(d, 104);
            EXPECT_GT(picture.PixelsOf(Inner(edit, 2), RGB(255, 255, 255)), 20) << "a white field";
            EXPECT_GT(picture.DarkPixels(Inner(edit, 2)), 5) << "the copies typed";
            const RECT combo = InPicture(d, 105);
            EXPECT_GT(picture.DarkPixels(Inner(combo, 3)), 10) << "the chosen size";
            pictureChecked = true;
            PlatformSaveWindowPng(d, u"C:\\settings.png");
        },
        [](HWND d) { ClickControl(d, IDOK); },
    };
    // Set before the dialog is opened, because DialogBoxParamW returns only after EndDialog. Its
    // own message loop dispatches the ticks, and so the steps run inside that call.
    SetTimer(nullptr, 0, 15, RunStep);
    const INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4100), nullptr, SettingsDialog,
                                           reinterpret_cast<LPARAM>(&settings));
    script = nullptr;
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(pictureChecked);
    // The matte and overcoat boxes, the copies and the size must also have survived the second
    // reading by OK.
    EXPECT_EQ(settings.applied, 2) << "Apply, then OK";
    EXPECT_TRUE(settings.matte);
    EXPECT_TRUE(settings.overcoat);
    EXPECT_EQ(settings.copies, 34u);
    EXPECT_EQ(settings.size, 2);
    EXPECT_EQ(settings.notifications,
              (std::vector<UINT>{EN_CHANGE, EN_CHANGE, EN_CHANGE, EN_CHANGE, CBN_SELCHANGE}))
        << "the edit's text set, one deleted, two typed; the size chosen once";

    const std::string png = root.ReadFile("settings.png");
    // A PNG begins with an 8-byte signature that has "PNG" at offsets 1 to 3. Then come the first
    // chunk's length and type, 4 bytes each, the width at 16 and the height at 20, so 24 bytes
    // cover every read below.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The file's size is the whole dialog's: the IHDR width and height, big-endian.
    auto be32 = [&](size_t at) {
        // char may be signed, so each byte is made a BYTE before it is shifted; otherwise 0x90
        // would spread its sign over the higher bytes. The bytes 00 00 01 90 give 256 + 144 = 400.
        return static_cast<LONG>(
            (static_cast<BYTE>(png[at]) << 24) | (static_cast<BYTE>(png[at + 1]) << 16) |
            (static_cast<BYTE>(png[at + 2]) << 8) | static_cast<BYTE>(png[at + 3]));
    };
    EXPECT_GT(be32(16), 300);
    EXPECT_GT(be32(20), 200);
}

TEST_F(SampleDialogs, CancelLeavesTheSettingsAlone) {
    Settings settings;
    Script steps;
    script = &steps;
    // The first step does change a button in the dialog, so the test shows that the change is not
    // carried into settings when Cancel ends it.
    steps.steps = {[](HWND d) { ClickControl(d, 102); }, [](HWND d) { ClickControl(d, IDCANCEL); }};
    SetTimer(nullptr, 0, 15, RunStep);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4100), nullptr, SettingsDialog,
                              reinterpret_cast<LPARAM>(&settings)),
              IDCANCEL);
    script = nullptr;
    EXPECT_EQ(settings.applied, 0);
}

// The status monitor's dialog: an owner-drawn list box whose one item fills it, drawn as a
// progress bar of the pass colour, and the dialog placed topmost in the work area's corner.
struct Monitor {
    LONG measuredWidth = 0;
    // The share of the bar to paint, from 0 to 100, read anew at each WM_DRAWITEM.
    UINT percent = 50;
    // The item rectangle of the latest drawing, kept so that the test can compare it with the list
    // box's client area.
    RECT drawn{};
};

INT_PTR CALLBACK MonitorDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *monitor = reinterpret_cast<Monitor *>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_MEASUREITEM: {
            // Sent while the list box is made, before WM_INITDIALOG.
            auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
            // The item gets the full client size of its list box, so one item covers it. The
            // stored Monitor cannot be used here, since DWLP_USER is filled only in WM_INITDIALOG.
            RECT client;
            GetClientRect(GetDlgItem(dialog, static_cast<INT>(measure->CtlID)), &client);
            measure->itemWidth = static_cast<UINT>(client.right);
            measure->itemHeight = static_cast<UINT>(client.bottom);
            // A dialog procedure's return value says whether it handled the message; the message's
            // own result goes through DWLP_MSGRESULT.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            monitor = reinterpret_cast<Monitor *>(lParam);
            // The item carries no text. It has to exist so that the list box asks for it to be
            // drawn.
            SendDlgItemMessageW(dialog, 4001, LB_ADDSTRING, 0, 0);
            RECT work, frame;
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            GetWindowRect(dialog, &frame);
            // The window's size is taken from the work area's right and bottom, which puts the two
            // corners together. SWP_NOSIZE makes the zeros for the size count for nothing, and
            // SWP_NOZORDER must stay out or HWND_TOPMOST would be ignored.
            SetWindowPos(dialog, HWND_TOPMOST, work.right - (frame.right - frame.left),
                         work.bottom - (frame.bottom - frame.top), 0, 0, SWP_NOSIZE);
            return TRUE;
        }
        case WM_DRAWITEM: {
            auto *item = reinterpret_cast<DRAWITEMSTRUCT *>(lParam);
            // A drawing request that comes before WM_INITDIALOG has stored the pointer is answered
            // without painting.
            if (!monitor)
                return TRUE;
            monitor->drawn = item->rcItem;
            RECT bar = item->rcItem;
            // Multiplied before dividing, because 50 / 100 in whole numbers is 0. A bar 200 wide
            // at 50 percent ends at 200 * 50 / 100 = 100.
            bar.right =
                bar.left + (bar.right - bar.left) * static_cast<LONG>(monitor->percent) / 100;
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(item->hDC, &bar, red);
            DeleteObject(red);
            return TRUE;
        }
        case WM_COMMAND:
            // This dialog is modeless, so EndDialog hides it without destroying it; the test does
            // that itself.
            if (LOWORD(wParam) == 4007)
                EndDialog(dialog, 4007);
            return TRUE;
        default:
            return FALSE;
    }
}

TEST_F(SampleDialogs, MonitorDialogDrawsItsProgressAndSitsTopmostInTheCorner) {
    Monitor monitor;
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(4000), nullptr, MonitorDialog,
                                     reinterpret_cast<LPARAM>(&monitor));
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    RECT work, frame;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog, &frame);
    EXPECT_EQ(frame.right, work.right);
    EXPECT_EQ(frame.bottom, work.bottom);
    EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // Taking the picture comes before the look at monitor.drawn, which is filled only when the
    // list box's item is drawn.
    Picture picture(dialog);
    ASSERT_NE(picture.pixels, nullptr);
    RECT list;
    GetClientRect(GetDlgItem(dialog, 4001), &list);
    EXPECT_EQ(monitor.drawn.right, list.right) << "the one item fills the list box";
    EXPECT_EQ(monitor.drawn.bottom, list.bottom);
    const RECT bar = InPicture(dialog, 4001);
    // Red is expected just left of the middle and not just right of it. The margin of two pixels
    // leaves room for the border and for rounding.
    const LONG half = (bar.right - bar.left) / 2;
    const LONG middle = (bar.top + bar.bottom) / 2;
    EXPECT_EQ(picture.At(bar.left + 2, middle), RGB(255, 0, 0));
    EXPECT_EQ(picture.At(bar.left + half - 2, middle), RGB(255, 0, 0));
    EXPECT_NE(picture.At(bar.left + half + 2, middle), RGB(255, 0, 0)) << "half done";

    EXPECT_GT(picture.DarkPixels(InPicture(dialog, 4006)), 20) << "the progress text";
    EXPECT_EQ(picture.DarkPixels(InPicture(dialog, 4008)), 0) << "a hidden static shows nothing";
    SetDlgItemTextW(dialog, 4006, u"");
    // A second picture is needed, since the first is a copy of the window from before the text was
    // removed.
    Picture cleared(dialog);
    EXPECT_EQ(cleared.DarkPixels(InPicture(dialog, 4006)), 0) << "repainted without its text";
    EXPECT_TRUE(PlatformSaveWindowPng(dialog, u"C:\\monitor.png"));

    ClickControl(dialog, 4007);
    // Gives the dialog the chance to work through the click's messages before its visibility is
    // checked.
    usertest::Pump(dialog);
    EXPECT_FALSE(IsWindowVisible(dialog)) << "ended by its button";
    DestroyWindow(dialog);
}

}  // namespace
