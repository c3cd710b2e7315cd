// Dialogs from binary templates: controls land where the dialog font's units put them (in the
// plain and the extended layout), the modal loop driven by simulated clicks and keys, the
// keyboard interface (Tab, Enter for the default button, Escape, mnemonics), the dialog items'
// texts, numbers and checks, bad templates and ids, and message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_template.h"
#include "platform/resource.h"
#include "platform/user.h"

using usertest::DialogTemplateBuilder;
using usertest::ItemSpec;
using usertest::Layout;
using usertest::Pump;

namespace {

// Class ordinals for ItemSpec::classOrdinal. They are nonzero, so Build writes 0xFFFF and the
// ordinal, and the empty className given beside them is not read.
constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;

// The dialog font's units measured independently, through GDI: the width of the 52 letters
// averaged and rounded, and the cell height.
SIZE ExpectedBaseUnits() {
    LOGFONTW logical{};
    // A negative height asks for the character height rather than the cell height: 8 * 96 / 72 =
    // 10.67, rounded to 11.
    logical.lfHeight = -11;  // 8 points at 96 dots per inch
    logical.lfWeight = FW_NORMAL;
    const char16_t face[] = u"MS Shell Dlg";
    // std::end takes in the terminating zero, so 13 characters are copied into the 32 of
    // lfFaceName.
    std::copy(std::begin(face), std::end(face), logical.lfFaceName);
    HFONT font = CreateFontIndirectW(&logical);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE letters{};
    const char16_t alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32W(dc, alphabet, 52, &letters);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The font has to leave the device context before DeleteObject, since GDI does not delete an
    // object that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    // Halving after adding one rounds the average of the 52 widths to the nearest pixel: a total
    // of 338 gives 338 / 26 = 13, then 14 / 2 = 7 for an average of 6.5, while 312 gives 12, then
    // 13 / 2 = 6.
    return SIZE{(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

// Scales dialog units to pixels, rounding halves up for the non-negative values used here: 229
// units at a base of 6 give (1374 + 2) / 4 = 344, where plain division would give 343. The product
// is taken in 64 bits so that it cannot overflow a LONG.
LONG Units(LONG value, LONG base, LONG divisor) {
    return static_cast<LONG>((static_cast<long long>(value) * base + divisor / 2) / divisor);
}

// The parameter is the template layout, so the same expectations are checked against both
// encodings of one dialog.
class DialogLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(DialogLayouts, ControlsLandAtTheDialogFontsUnits) {
    // DS_SETFONT makes Build write its default font, 8 point MS Shell Dlg, which is the font
    // ExpectedBaseUnits measures. The two must stay the same for the pixel comparisons to mean
    // anything.
    DialogTemplateBuilder builder(GetParam(), DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0,
                                  0, 229, 227, u"KESTRON R-42 Print Monitor");
    builder
        .Add({BS_PUSHBUTTON | WS_TABSTOP, 86, 200, 57, 14, 4007, kButton, {}, u"&Abort Printing"})
        .Add({SS_LEFT, 7, 152, 60, 8, 4010, kStatic, {}, u"Document Name:"})
        .Add({WS_BORDER | ES_AUTOHSCROLL, 70, 150, 150, 12, 4004, kEdit, {}, u""});
    // Build's pointer leads into the builder's own storage, so the builder has to outlive this
    // call. No dialog procedure is given, as the layout can be read without one.
    HWND dialog = CreateDialogIndirectParamW(nullptr, builder.Build(), nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    const SIZE base = ExpectedBaseUnits();
    // Bounds the measurement itself: a failed one would leave zeros, and the expected positions
    // and sizes would then all come out as zero.
    ASSERT_GE(base.cx, 4);
    ASSERT_LE(base.cx, 9);
    ASSERT_GE(base.cy, 11);
    ASSERT_LE(base.cy, 17);

    RECT client;
    GetClientRect(dialog, &client);
    // The template's width and height describe the client area, not the outer frame, so the
    // caption and border are left out. Horizontal units are quarters of the base width, vertical
    // ones eighths of the base height.
    EXPECT_EQ(client.right, Units(229, base.cx, 4));
    EXPECT_EQ(client.bottom, Units(227, base.cy, 8));

    struct Expected {
        INT id;
        LONG x, y, cx, cy;
    };
    // These repeat the numbers given to the builder above, so a control changed there must be
    // changed here too.
    for (const Expected &e : {Expected{4007, 86, 200, 57, 14}, Expected{4010, 7, 152, 60, 8},
                              Expected{4004, 70, 150, 150, 12}}) {
        HWND control = GetDlgItem(dialog, e.id);
        ASSERT_NE(control, nullptr) << e.id;
        RECT frame;
        GetWindowRect(control, &frame);
        // GetWindowRect answers in screen coordinates and includes the edit's border. The RECT is
        // passed as two POINTs, so both corners move into the dialog's client coordinates in one
        // call.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&frame), 2);
        EXPECT_EQ(frame.left, Units(e.x, base.cx, 4)) << e.id;
        EXPECT_EQ(frame.top, Units(e.y, base.cy, 8)) << e.id;
        EXPECT_EQ(frame.right - frame.left, Units(e.cx, base.cx, 4)) << e.id;
        EXPECT_EQ(frame.bottom - frame.top, Units(e.cy, base.cy, 8)) << e.id;
    }
    // Four horizontal units are one base width and eight vertical units one base height, so the
    // left and top edges come back as the base units themselves.
    RECT mapped{4, 8, 8, 16};
    ASSERT_TRUE(MapDialogRect(dialog, &mapped));
    EXPECT_EQ(mapped.left, base.cx);
    EXPECT_EQ(mapped.top, base.cy);

    WCHAR text[64];
    GetDlgItemTextW(dialog, 4007, text, 64);
    EXPECT_EQ(std::u16string(text), u"&Abort Printing");
    GetWindowTextW(dialog, text, 64);
    EXPECT_EQ(std::u16string(text), u"KESTRON R-42 Print Monitor");
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialog, 4004)), 4004);
    DestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(PlainAndExtended, DialogLayouts,
                         ::testing::Values(Layout::Plain, Layout::Extended));

// Records what a dialog procedure sees; ends the dialog (twice) on IDOK and IDCANCEL.
struct Seen {
    // Control ids of the accepted WM_COMMAND messages, in order of arrival.
    std::vector<INT> commands;
    LPARAM initParameter = 0;
    // Written again at each accepted command when owner is set, so it tells the owner's state at
    // the last one.
    bool ownerDisabledDuringLoop = false;
    // Null skips the check of the owner's state.
    HWND owner = nullptr;
};
// RecordingDialog writes through this pointer without a check, so a test must point it at its
// record before creating such a dialog, and reset it before the record goes out of scope.
Seen *seen = nullptr;

INT_PTR CALLBACK RecordingDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            seen->initParameter = lParam;
            return TRUE;
        case WM_COMMAND:
            // BN_CLICKED is zero, and the commands that the keyboard interface makes for Enter and
            // Escape carry zero in the high word as well, so they pass this test along with real
            // clicks.
            if (HIWORD(wParam) != BN_CLICKED)
                return FALSE;  // the edit's notifications
            seen->commands.push_back(LOWORD(wParam));
            if (seen->owner)
                seen->ownerDisabledDuringLoop = !IsWindowEnabled(seen->owner);
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                // EndDialog does not destroy the window at once, so the second call still finds
                // the dialog and replaces the result: OK sets 11, then 99, and a modal caller gets
                // 99.
                EndDialog(dialog, LOWORD(wParam) == IDOK ? 11 : 22);
                EXPECT_TRUE(EndDialog(dialog, 99)) << "a second EndDialog is harmless";
            }
            return TRUE;
        default:
            return FALSE;
    }
}

// The order of the Add calls is the tab order: edit 100, check box 101, OK, Cancel, then the
// disabled 102. Keep the returned builder in a variable while the template is in use, because
// Build's pointer leads into it.
DialogTemplateBuilder SampleDialog(Layout layout = Layout::Plain) {
    DialogTemplateBuilder builder(layout,
                                  DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                  20, 20, 200, 100, u"Sample");
    builder.Add({WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 100, 12, 100, kEdit, {}, u"start"})
        .Add({BS_AUTOCHECKBOX | WS_TABSTOP, 10, 30, 100, 10, 101, kButton, {}, u"&Glossy finish"})
        .Add({BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 80, 50, 14, IDOK, kButton, {}, u"OK"})
        .Add({BS_PUSHBUTTON | WS_TABSTOP, 100, 80, 50, 14, IDCANCEL, kButton, {}, u"Cancel"})
        .Add({BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED,
              150,
              80,
              40,
              14,
              102,
              kButton,
              {},
              u"&Help"});
    return builder;
}

// Clicks the centre of a dialog's control, as a user would.
void ClickControl(HWND dialog, INT id) {
    HWND control = GetDlgItem(dialog, id);
    RECT rect;
    GetClientRect(control, &rect);
    // The centre is found in the control's client coordinates and then mapped to the dialog's,
    // which is the window PlatformClick is given.
    POINT centre{rect.right / 2, rect.bottom / 2};
    MapWindowPoints(control, dialog, &centre, 1);
    // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and
    // fails at its own expectations.
    ASSERT_TRUE(PlatformClick(dialog, centre.x, centre.y));
}

TEST(ModalDialog, AClickOnOkEndsTheLoopWithTheResultAndFreesTheOwner) {
    Seen record;
    seen = &record;
    HWND owner = CreateWindowExW(0, u"#32770", u"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    record.owner = owner;
    // The clicks wait in the queue before the loop starts; the modal loop delivers them.
    DialogTemplateBuilder builder = SampleDialog();
    const DLGTEMPLATE *dialogTemplate = builder.Build();
    // The call below does not return until the dialog ends, so the clicks have to come from inside
    // its loop. This timer fires there; it kills itself first so that it runs once, and finds the
    // dialog through GetActiveWindow because a lambda used as a callback cannot capture anything.
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        HWND active = GetActiveWindow();
        ClickControl(active, 101);
        // OK has to come last, since its command ends the dialog; the expected order 101, IDOK
        // rests on this.
        ClickControl(active, IDOK);
    });
    const INT_PTR result =
        DialogBoxIndirectParamW(nullptr, dialogTemplate, owner, RecordingDialog, 1234);
    EXPECT_EQ(result, 99) << "the last EndDialog's result is the dialog's";
    EXPECT_EQ(record.initParameter, 1234);
    EXPECT_EQ(record.commands, (std::vector<INT>{101, IDOK}));
    EXPECT_TRUE(record.ownerDisabledDuringLoop);
    // The modal loop disabled the owner for its duration and must enable it again on the way out.
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
    seen = nullptr;
}

// A timer set without a window comes as a WM_TIMER with no window. The dispatcher must still
// call its procedure, in a plain loop and in a modal dialog's loop, or a modal dialog driven by
// such a timer waits for good. A window timer of the dialog ends it with -2 after two seconds,
// so a thread timer that never runs fails the test instead of hanging it.
int threadTimerCalls = 0;

TEST(ModalDialog, ATimerWithoutAWindowRunsInPlainAndModalLoops) {
    threadTimerCalls = 0;
    const UINT_PTR timer =
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++threadTimerCalls; });
    ASSERT_NE(timer, 0u);
    MSG message;
    const DWORD start = GetTickCount();
    // The unsigned subtraction gives the right elapsed time even when the tick count wraps past
    // zero between the two readings.
    while (threadTimerCalls == 0 && GetTickCount() - start < 2000)
        if (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
    EXPECT_TRUE(KillTimer(nullptr, timer));
    // The loop stops after the first call and the timer is killed before anything else is
    // dispatched, so the count is exactly one.
    EXPECT_EQ(threadTimerCalls, 1) << "GetMessageW's WM_TIMER without a window, dispatched";

    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        EndDialog(GetActiveWindow(), 7);
    });
    DialogTemplateBuilder builder = SampleDialog();
    const INT_PTR result = DialogBoxIndirectParamW(
        nullptr, builder.Build(), nullptr,
        [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
            // With no timer procedure given, this timer arrives at the dialog procedure as
            // WM_TIMER. The result -2 differs both from the 7 of the thread timer and from the -1
            // that a failed creation returns.
            if (message == WM_INITDIALOG)
                SetTimer(dialog, 1, 2000, nullptr);
            else if (message == WM_TIMER)
                EndDialog(dialog, -2);
            return FALSE;
        },
        0);
    EXPECT_EQ(result, 7) << "the thread timer ended the dialog from inside its modal loop";
}

TEST(DialogKeyboard, TabEnterEscapeAndMnemonics) {
    Seen record;
    seen = &record;
    DialogTemplateBuilder builder = SampleDialog(Layout::Extended);
    HWND dialog = CreateDialogIndirectParamW(nullptr, builder.Build(), nullptr, RecordingDialog, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    HWND edit = GetDlgItem(dialog, 100);
    EXPECT_EQ(GetFocus(), edit) << "WM_INITDIALOG's TRUE focuses the first tab stop";

    PlatformKey(VK_TAB, 0);
    // Passing the dialog sends the queued keys through IsDialogMessageW, which does the Tab,
    // Enter, Escape and mnemonic handling. Without it they would be dispatched to the focused
    // control as plain keys.
    Pump(dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 101));
    PlatformKey(VK_TAB, PLATFORM_SHIFT);
    Pump(dialog);
    EXPECT_EQ(GetFocus(), edit);
    // Starts at 9, which cannot be a position in the five-letter text "start", so a message that
    // leaves the values untouched fails the checks.
    DWORD start = 9, end = 9;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u) << "an edit reached by Tab has its whole text selected";
    EXPECT_EQ(end, 5u);
    // Four steps from the edit: check box, OK, Cancel, then past the disabled 102 and back to the
    // edit.
    for (int i = 0; i < 4; ++i)
        PlatformKey(VK_TAB, 0);
    Pump(dialog);
    EXPECT_EQ(GetFocus(), edit) << "Tab skips the disabled button and wraps round";

    // Typing goes into the edit; its mnemonic-looking letters are text, not commands.
    PlatformTypeText(u"g1");
    Pump(dialog);
    WCHAR text[32];
    GetDlgItemTextW(dialog, 100, text, 32);
    EXPECT_EQ(std::u16string(text), u"g1");
    EXPECT_EQ(IsDlgButtonChecked(dialog, 101), static_cast<UINT>(BST_UNCHECKED));

    PlatformKey('G', PLATFORM_ALT);
    Pump(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 101), static_cast<UINT>(BST_CHECKED))
        << "Alt+G clicks the check box";
    PlatformKey('H', PLATFORM_ALT);  // the disabled button's mnemonic does nothing
    // The focus is not on a push button, so Enter goes to the dialog's default button, OK.
    PlatformKey(VK_RETURN, 0);
    Pump(dialog);
    // Enter has already led to EndDialog, but a modeless dialog is then hidden, not destroyed, so
    // Escape can still reach it and add IDCANCEL. The list also shows that Alt+H added no 102.
    PlatformKey(VK_ESCAPE, 0);
    Pump(dialog);
    EXPECT_EQ(record.commands, (std::vector<INT>{101, IDOK, IDCANCEL}))
        << "Enter clicks the default button, Escape is IDCANCEL";
    EXPECT_FALSE(IsWindowVisible(dialog)) << "EndDialog hides a modeless dialog";
    DestroyWindow(dialog);
    seen = nullptr;
}

// Enter in a multi-line edit of a dialog: a line break with ES_WANTRETURN or when the dialog
// has no default button; otherwise the default button's command, and no break.
struct EnterCase {
    // Added to ES_MULTILINE and WS_TABSTOP.
    DWORD editStyle;
    // BS_DEFPUSHBUTTON gives the dialog a default button; BS_PUSHBUTTON leaves it without one.
    DWORD okStyle;
    // True when Enter goes into the text, false when it becomes the IDOK command; the test expects
    // one or the other, not both.
    bool breaks;
};

class EnterInMultiLineEdit : public ::testing::TestWithParam<EnterCase> {};

TEST_P(EnterInMultiLineEdit, BreaksTheLineOnlyWhereItIsWanted) {
    Seen record;
    seen = &record;
    DialogTemplateBuilder builder(Layout::Plain, DS_SETFONT | WS_POPUP | WS_CAPTION, 20, 20, 200,
                                  100, u"Notes");
    builder
        .Add({static_cast<DWORD>(ES_MULTILINE | WS_TABSTOP | GetParam().editStyle),
              10,
              10,
              100,
              40,
              100,
              kEdit,
              {},
              u"one"})
        .Add({static_cast<DWORD>(GetParam().okStyle | WS_TABSTOP),
              40,
              80,
              50,
              14,
              IDOK,
              kButton,
              {},
              u"OK"});
    HWND dialog = CreateDialogIndirectParamW(nullptr, builder.Build(), nullptr, RecordingDialog, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    HWND edit = GetDlgItem(dialog, 100);
    SetFocus(edit);
    // Puts an empty selection after the three letters of "one", so a line break is appended. A
    // whole-text selection would be replaced by the break instead.
    SendMessageW(edit, EM_SETSEL, 3, 3);
    PlatformKey(VK_RETURN, 0);
    Pump(dialog);
    WCHAR text[16];
    GetWindowTextW(edit, text, 16);
    EXPECT_EQ(std::u16string(text), GetParam().breaks ? u"one\r\n" : u"one");
    // The empty line after a trailing break counts, so "one\r\n" has two lines.
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), GetParam().breaks ? 2 : 1);
    EXPECT_EQ(record.commands, GetParam().breaks ? std::vector<INT>{} : std::vector<INT>{IDOK});
    DestroyWindow(dialog);
    seen = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cases, EnterInMultiLineEdit,
                         ::testing::Values(EnterCase{0, BS_DEFPUSHBUTTON, false},
                                           EnterCase{ES_WANTRETURN, BS_DEFPUSHBUTTON, true},
                                           EnterCase{0, BS_PUSHBUTTON, true}));

TEST(DialogItems, TextsNumbersAndChecks) {
    DialogTemplateBuilder builder(Layout::Plain, DS_SETFONT | WS_POPUP, 0, 0, 200, 100, u"");
    // WS_GROUP on 20 starts the radio group and WS_GROUP on 30 closes it, so 20 to 22 exclude one
    // another and the three-state box stays outside.
    builder.Add({ES_AUTOHSCROLL, 0, 0, 50, 12, 10, kEdit, {}, u""})
        .Add({BS_AUTORADIOBUTTON | WS_GROUP, 0, 20, 50, 10, 20, kButton, {}, u"One"})
        .Add({BS_AUTORADIOBUTTON, 0, 30, 50, 10, 21, kButton, {}, u"Two"})
        .Add({BS_AUTORADIOBUTTON, 0, 40, 50, 10, 22, kButton, {}, u"Three"})
        .Add({BS_AUTO3STATE | WS_GROUP, 0, 50, 50, 10, 30, kButton, {}, u"Maybe"});
    HWND dialog = CreateDialogIndirectParamW(nullptr, builder.Build(), nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);

    struct IntCase {
        std::u16string text;
        BOOL isSigned;
        // Signed results are compared by their bit pattern, as GetDlgItemInt returns a UINT: -7 is
        // 4294967289.
        UINT value;
        BOOL translated;
    };
    // Spaces around a number are accepted, but a trailing letter refuses the whole text rather
    // than giving 12. A minus needs the signed form. 4294967295 is the largest unsigned value and
    // one more is refused, as is 2147483648 when signed, one past the largest INT. A refusal gives
    // 0 with translated FALSE, which tells it from a real zero.
    for (const IntCase &c :
         {IntCase{u"42", TRUE, 42, TRUE}, IntCase{u" -7 ", TRUE, UINT(-7), TRUE},
          IntCase{u"-7", FALSE, 0, FALSE}, IntCase{u"12a", TRUE, 0, FALSE},
          IntCase{u"", TRUE, 0, FALSE}, IntCase{u"4294967295", FALSE, 4294967295u, TRUE},
          IntCase{u"4294967296", FALSE, 0, FALSE}, IntCase{u"2147483648", TRUE, 0, FALSE}}) {
        SetDlgItemTextW(dialog, 10, c.text.c_str());
        // Neither TRUE nor FALSE, so a call that does not write the flag fails the comparison.
        BOOL translated = 2;
        EXPECT_EQ(GetDlgItemInt(dialog, 10, &translated, c.isSigned), c.value)
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(translated, c.translated);
    }
    // The sign flag decides how the bits are written: as unsigned, the same value would read
    // 4294967281.
    SetDlgItemInt(dialog, 10, static_cast<UINT>(-15), TRUE);
    WCHAR text[16];
    GetDlgItemTextW(dialog, 10, text, 16);
    EXPECT_EQ(std::u16string(text), u"-15");

    EXPECT_TRUE(CheckRadioButton(dialog, 20, 22, 21));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 20), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 21), 1u);
    // BM_CLICK acts as a user's click, so the clearing of 21 comes from the automatic radio style,
    // not from CheckRadioButton.
    SendDlgItemMessageW(dialog, 22, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 21), 0u) << "an automatic radio clears its group";
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), 1u);
    CheckDlgButton(dialog, 30, BST_INDETERMINATE);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 30), static_cast<UINT>(BST_INDETERMINATE));
    // The cycle is unchecked, checked, indeterminate, so one click from indeterminate wraps to
    // unchecked.
    SendDlgItemMessageW(dialog, 30, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 30), static_cast<UINT>(BST_UNCHECKED))
        << "a three-state box goes round: indeterminate, unchecked";
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), 1u) << "another group is left alone";

    // Cleared first, so that an error code left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
    EXPECT_FALSE(SetDlgItemTextW(dialog, 999, u"x"));
    EXPECT_FALSE(CheckRadioButton(dialog, 500, 502, 501));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
    DestroyWindow(dialog);
}

TEST(DialogErrors, BadTemplatesIdsAndWindowsAreRefusedCleanly) {
    DialogTemplateBuilder unknown(Layout::Plain, DS_SETFONT | WS_POPUP, 0, 0, 50, 50, u"");
    // A class ordinal of 0 makes Build write the class name as a string, which is how a name no
    // one has registered gets into the template.
    unknown.Add({0, 0, 0, 10, 10, 1, 0, u"NoSuchControlClass", u""});
    SetLastError(0);
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, unknown.Build(), nullptr, nullptr, 0), nullptr)
        << "a control of an unknown class fails the dialog";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    // With no title given, this matches any top-level window of the dialog class, so it also
    // depends on earlier tests having destroyed their dialogs and owners.
    EXPECT_EQ(FindWindowW(u"#32770", nullptr), nullptr) << "and leaves no half-made dialog";

    SetLastError(0);
    // The modal call reports failure as -1, while CreateDialogParamW below returns null. The
    // template lookup fails before there is a dialog, so RecordingDialog does not run and needs no
    // record.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4999), nullptr, RecordingDialog, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND))
        << "a template that is not in the program's resources";
    SetLastError(0);
    EXPECT_EQ(CreateDialogParamW(nullptr, u"NOSUCHDIALOG", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

    // A live window that is not a dialog and a handle whose window is gone must give different
    // errors, so the same handle is tried before and after DestroyWindow.
    HWND plain = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                 nullptr);
    SetLastError(0);
    EXPECT_FALSE(EndDialog(plain, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINDOW_NOT_DIALOG));
    DestroyWindow(plain);
    EXPECT_FALSE(EndDialog(plain, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(MessageBoxes, RecordedAndAnsweredByThePolicy) {
    // Records and policy outlive a single test, so both are reset here; the count of boxes and the
    // first two answers depend on it.
    platform::ClearMessageBoxRecords();
    platform::SetMessageBoxPolicy(nullptr);
    EXPECT_EQ(
        MessageBoxW(nullptr, u"The ink ribbon has run out.", u"KESTRON R-42 Error Message", MB_OK),
        IDOK);
    // MB_DEFBUTTON2 picks the second of Yes, No and Cancel.
    EXPECT_EQ(MessageBoxW(nullptr, u"Save?", u"Q", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO)
        << "unanswered, the default button";
    // IDRETRY is an answer that neither button set used below offers, which makes the second box
    // fall back to its default, Yes.
    platform::SetMessageBoxPolicy([](const platform::MessageBoxRecord &box) {
        return box.caption == u"Q" ? IDCANCEL : IDRETRY;
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"Again?", u"Q", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"Other", MB_YESNO), IDYES)
        << "an answer the box does not offer becomes its default button";
    // 0x0F is no known button set, so the call is refused with 0.
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"Bad", 0x0F), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Leaves the default answers in place for whatever test runs next.
    platform::SetMessageBoxPolicy(nullptr);

    const std::vector<platform::MessageBoxRecord> boxes = platform::MessageBoxRecords();
    // Five calls but four records: the refused box leaves none, so index 3 is the "Other" box.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].caption, u"KESTRON R-42 Error Message");
    EXPECT_EQ(boxes[0].text, u"The ink ribbon has run out.");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes[1].answer, IDNO);
    // The record holds the answer the caller got, not the IDRETRY the policy gave.
    EXPECT_EQ(boxes[3].answer, IDYES);
}

}  // namespace
