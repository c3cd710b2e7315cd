// The standard controls' messages and notifications, each control in a parent that records the
// WM_COMMAND, WM_DRAWITEM, WM_MEASUREITEM and scroll messages it receives.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "platform/presenter.h"
#include "platform/user.h"

namespace {

// Both the record of what the parent received and the answers it gives. The structures are kept as
// copies, because the control's own ones are only good while the message is being handled.
struct Heard {
    std::vector<std::pair<INT, UINT>> commands;  // control id, notification
    std::vector<DRAWITEMSTRUCT> drawn;
    std::vector<MEASUREITEMSTRUCT> measured;
    std::vector<WORD> scrolls;
    std::vector<WORD> scrollPositions;  // HIWORD of each scroll message
    // Zero leaves the height that the control proposes.
    UINT measureHeight = 0;
    bool heightByItem = false;  // item n measures 10 + 5n pixels
};
// The window procedure has no access to the fixture, so it reaches the log through this pointer.
// While it is null, messages go straight to the default procedure.
Heard *heard = nullptr;

// Records a message and answers it as a parent would: zero for commands and scrolling, TRUE for
// drawing and measuring. Other messages get the default handling.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (heard) {
        switch (message) {
            case WM_COMMAND:
                // The low word holds the control's id and the high word its notification code.
                heard->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
                return 0;
            case WM_DRAWITEM:
                heard->drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT *>(lParam));
                return TRUE;
            case WM_MEASUREITEM: {
                auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
                // Stored before the height is changed, so the log shows what the control sent and
                // not the parent's answer.
                heard->measured.push_back(*measure);
                if (heard->measureHeight)
                    measure->itemHeight = heard->measureHeight;
                // Comes second, so it wins over a fixed height if both are set. Item 3, for
                // example, gets 10 + 5 * 3 = 25 pixels.
                if (heard->heightByItem)
                    measure->itemHeight = 10 + 5 * measure->itemID;
                return TRUE;
            }
            case WM_VSCROLL:
            case WM_HSCROLL:
                // The two lists grow together, so equal indexes belong to the same message.
                // Vertical and horizontal messages share them.
                heard->scrolls.push_back(LOWORD(wParam));
                heard->scrollPositions.push_back(HIWORD(wParam));
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a visible parent window and an empty log. The helpers create controls in that
// parent, click on them and pick out what one control has reported.
class Controls : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSEXW wc{sizeof wc};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = u"R42ControlParent";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        // The result is not checked, since the class stays registered when a test ends and the
        // next test finds it there.
        RegisterClassExW(&wc);
        parent = CreateWindowExW(0, u"R42ControlParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400,
                                 300, nullptr, nullptr, nullptr, nullptr);
        // Set after the parent exists, so nothing from its creation gets into the log.
        heard = &log;
    }
    void TearDown() override {
        // Cleared before the window is destroyed: what the parent and its controls send on their
        // way out must not reach the log.
        heard = nullptr;
        DestroyWindow(parent);
    }
    // The rectangle gives edges, not a size: {10, 10, 150, 30} makes a control 140 wide and 20
    // high. For a child window the menu argument carries the control's id, hence the casts.
    HWND Make(const char16_t *className, DWORD style, RECT at, INT id, const char16_t *text = u"") {
        return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                               at.right - at.left, at.bottom - at.top, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    // Clicks a point of a control's client area and delivers the messages.
    void Click(HWND control, LONG x, LONG y) {
        // The input goes in through the parent, in the parent's coordinates, and finds its target
        // as a real click would. Pump then lets the queued messages reach the control.
        POINT at{x, y};
        MapWindowPoints(control, parent, &at, 1);
        PlatformClick(parent, at.x, at.y);
        usertest::Pump();
    }
    // Picks out one control's codes in the order they came, so a test can compare the whole
    // sequence without the other controls mixed in.
    std::vector<UINT> CodesOf(INT id) const {
        std::vector<UINT> codes;
        for (const auto &[from, code] : log.commands)
            if (from == id)
                codes.push_back(code);
        return codes;
    }
    HWND parent = nullptr;
    Heard log;
};

TEST_F(Controls, EditTextLimitSelectionModifyFlagAndChanges) {
    HWND edit = Make(u"Edit", WS_BORDER | ES_AUTOHSCROLL, {10, 10, 150, 30}, 7);
    SetWindowTextW(edit, u"Photo");
    // Text set by the program is reported like any change, but it does not count as a modification
    // by the user, as the next check shows.
    EXPECT_EQ(CodesOf(7), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
    EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0)) << "set by the program";
    log.commands.clear();

    // Selects "ho" in "Photo". Replacing it with "ay" gives "P" + "ay" + "to", and unlike setting
    // the text this sets the modify flag.
    SendMessageW(edit, EM_SETSEL, 1, 3);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 3u);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"ay"));
    WCHAR text[32];
    GetWindowTextW(edit, text, 32);
    EXPECT_EQ(std::u16string(text), u"Payto");
    EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));

    // "Payto" has five characters, so a limit of six leaves room for one more.
    SendMessageW(edit, EM_LIMITTEXT, 6, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 6);
    Click(edit, 2, 5);
    EXPECT_EQ(GetFocus(), edit) << "a click focuses the edit";
    // Cleared after the click, so the codes below come from the typing alone and not from gaining
    // the focus.
    log.commands.clear();
    // Moves the caret behind the text, since the click placed it near the start.
    PlatformKey(VK_END, 0);
    PlatformTypeText(u"!?");
    usertest::Pump();
    GetWindowTextW(edit, text, 32);
    EXPECT_EQ(std::u16string(text), u"Payto!") << "typing stops at the limit";
    // The "!" fits and gives the first two codes. The "?" is refused and gives only EN_MAXTEXT,
    // with no update or change.
    EXPECT_EQ(CodesOf(7), (std::vector<UINT>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
    // Backspace takes the "!" at the end, then Home and Delete take the "P" at the start, leaving
    // "ayto".
    PlatformKey(VK_BACK, 0);
    PlatformKey(VK_HOME, 0);
    PlatformKey(VK_DELETE, 0);
    usertest::Pump();
    GetWindowTextW(edit, text, 32);
    EXPECT_EQ(std::u16string(text), u"ayto");

    // With ES_NUMBER the letter is dropped and the digits on both sides of it are kept.
    HWND number = Make(u"Edit", ES_NUMBER, {10, 40, 150, 60}, 8);
    SetFocus(number);
    PlatformTypeText(u"1a2");
    usertest::Pump();
    GetWindowTextW(number, text, 32);
    EXPECT_EQ(std::u16string(text), u"12");
    // This is how a control tells a dialog that it wants the typed characters for itself.
    EXPECT_EQ(SendMessageW(number, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, DLGC_WANTCHARS);
}

TEST_F(Controls, MultiLineEditLinesAndCaretKeys) {
    HWND edit = Make(u"Edit", ES_MULTILINE | ES_AUTOHSCROLL, {10, 10, 200, 80}, 15);
    // Positions used below: "Red" is 0 to 2, its line break 3 and 4, "Green" 5 to 9, its break 10
    // and 11, "Blue" 12 to 15, and 16 is the end of the text. A break counts as two characters.
    SetWindowTextW(edit, u"Red\r\nGreen\r\nBlue");
    EXPECT_TRUE(CodesOf(15).empty()) << "a multi-line edit tells no change for WM_SETTEXT";
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 3);
    for (const auto &[line, index] : {std::pair{0, 0}, {1, 5}, {2, 12}, {3, -1}})
        EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, line, 0), index) << line;
    for (const auto &[at, line] : {std::pair{4, 0}, {5, 1}, {11, 1}, {16, 2}})
        EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, at, 0), line) << at;
    // The index is that of a character, not of a line. Position 7 lies in "Green", whose length is
    // given without its break.
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, 7, 0), 5);
    WCHAR buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // EM_GETLINE takes the room from the first word of the buffer. With 3, it copies "Gre" from
    // "Green", and the "#" behind it shows that nothing more was written.
    buffer[0] = 3;
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_EQ(std::u16string(buffer, 4), u"Gre#") << "no terminator is written";
    // The room has to be written again before each request, because the copied text has replaced
    // it.
    buffer[0] = 16;
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 2, reinterpret_cast<LPARAM>(buffer)), 4);
    // A line that does not exist copies nothing and returns zero.
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 3, reinterpret_cast<LPARAM>(buffer)), 0);
    // The selection runs from behind the "R" to behind "Gr". Outside it, the two lines keep "R"
    // and "een", which is the 1 + 3 of the next check.
    SendMessageW(edit, EM_SETSEL, 1, 7);
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, static_cast<WPARAM>(-1), 0), 1 + 3)
        << "the unselected characters of the lines the selection touches";
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 0);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 5)
        << "the caret's line";

    SetFocus(edit);
    // Reads both ends of the selection. Equal values mean a plain caret.
    const auto caret = [&] {
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        return std::pair<DWORD, DWORD>{start, end};
    };
    // One key press and the selection expected after it. The moves are not independent: each
    // starts where the one before it ended, so a new one in the middle shifts the rest.
    struct Move {
        UINT key, modifiers;
        DWORD start, end;
    };
    // Starts at the end of "Red", directly before the line break, so the first move has to cross
    // it.
    SendMessageW(edit, EM_SETSEL, 3, 3);
    const Move moves[] = {
        {VK_RIGHT, 0, 5, 5},                 // over the line break at once
        {VK_LEFT, 0, 3, 3},                  //
        {VK_END, PLATFORM_CONTROL, 16, 16},  // the end of the text
        {VK_HOME, 0, 12, 12},                // the start of the line
        {VK_UP, 0, 5, 5},                    // the same distance from the left
        {VK_END, 0, 10, 10},                 //
        {VK_DOWN, 0, 16, 16},                // "Blue" is shorter: its end
        {VK_DOWN, 0, 16, 16},                // nothing below the last line
        {VK_HOME, PLATFORM_CONTROL, 0, 0},   //
        {VK_DOWN, PLATFORM_SHIFT, 0, 5},     // Shift extends the selection
    };
    for (const Move &move : moves) {
        PlatformKey(move.key, move.modifiers);
        usertest::Pump();
        EXPECT_EQ(caret(), (std::pair<DWORD, DWORD>{move.start, move.end})) << move.key;
    }

    // Outside a dialog Enter breaks the line; Backspace and Delete take the break whole.
    SendMessageW(edit, EM_SETSEL, 3, 3);
    PlatformKey(VK_RETURN, 0);
    usertest::Pump();
    // Enter at position 3 puts a second break next to the first, which makes an empty line and so
    // four lines in all.
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 4);
    // Backspace removes the break that Enter made and Delete the original one behind the caret. If
    // either took only half of a break, a stray character would remain between "Red" and "Green".
    PlatformKey(VK_BACK, 0);
    PlatformKey(VK_DELETE, 0);
    usertest::Pump();
    WCHAR text[32];
    GetWindowTextW(edit, text, 32);
    EXPECT_EQ(std::u16string(text), u"RedGreen\r\nBlue");
}

TEST_F(Controls, MultiLineEditWrapsWordsAndPagesThroughItsLines) {
    // Made without ES_AUTOHSCROLL, unlike the other multi-line edit. That is what makes the lines
    // wrap at the control's width.
    HWND edit = Make(u"Edit", ES_MULTILINE, {10, 10, 90, 60}, 16);
    const std::u16string words = u"glossy photo paper holds colour well";
    SetWindowTextW(edit, words.c_str());
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    EXPECT_GT(lines, 2) << "80 pixels hold two words at the most";
    HDC dc = GetDC(edit);
    // The text must be measured in the font that the edit draws with, not in the one a new device
    // context starts with.
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    for (LRESULT line = 1; line < lines; ++line) {
        const LRESULT start = SendMessageW(edit, EM_LINEINDEX, line, 0);
        EXPECT_EQ(words[static_cast<size_t>(start) - 1], u' ') << "a line starts at a word";
        const LRESULT length = SendMessageW(edit, EM_LINELENGTH, start, 0);
        std::u16string shown = words.substr(static_cast<size_t>(start), length);
        // The blank at which a line was wrapped stays at its end. It is taken off before
        // measuring, since only the visible words have to fit.
        while (!shown.empty() && shown.back() == u' ')
            shown.pop_back();
        SIZE size;
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<INT>(shown.size()), &size);
        EXPECT_LE(size.cx, 86) << "fits the width: " << line;
    }
    ReleaseDC(edit, dc);

    std::u16string numbered;
    // Twenty short lines, "La" to "Lt", with no line break before the first. None is long enough
    // to wrap, so lines of the text and lines on screen are the same.
    for (int line = 0; line < 20; ++line)
        numbered +=
            (line ? u"\r\nL" : u"L") + std::u16string(1, static_cast<char16_t>(u'a' + line));
    SetWindowTextW(edit, numbered.c_str());
    SetFocus(edit);
    // Minus one stands for the current selection, so with a plain caret this is the caret's line.
    const auto caretLine = [&] {
        return SendMessageW(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
    };
    PlatformKey(VK_NEXT, 0);
    usertest::Pump();
    // The length of a page depends on the font, so it is measured with the first Page Down. The
    // second must go the same distance, and Page Up from the last line, 19, must go back by it.
    const LRESULT page = caretLine();
    EXPECT_GT(page, 1);
    PlatformKey(VK_NEXT, 0);
    usertest::Pump();
    EXPECT_EQ(caretLine(), 2 * page);
    PlatformKey(VK_END, PLATFORM_CONTROL);
    PlatformKey(VK_PRIOR, 0);
    usertest::Pump();
    EXPECT_EQ(caretLine(), 19 - page);
}

// One step of undo, in both kinds of edit: a run of typing is one step, a second undo redoes,
// WM_SETTEXT and EM_REPLACESEL(FALSE) leave nothing to undo.
class EditUndo : public Controls, public ::testing::WithParamInterface<DWORD> {};

// Follows a single undo step through typing, replacing, emptying and setting the text. The
// parameter is the style bit for one line or many, and only the answer to an undo with nothing to
// undo depends on it.
TEST_P(EditUndo, OneStepAndUndoingTwiceRedoes) {
    HWND edit = Make(u"Edit", GetParam() | ES_AUTOHSCROLL, {10, 10, 200, 60}, 17);
    const auto text = [&] {
        WCHAR buffer[32] = {};
        GetWindowTextW(edit, buffer, 32);
        return std::u16string(buffer);
    };
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    EXPECT_EQ(SendMessageW(edit, EM_UNDO, 0, 0), GetParam() == ES_MULTILINE ? FALSE : TRUE)
        << "a single-line edit answers TRUE even with nothing to undo";
    SetFocus(edit);
    PlatformTypeText(u"Matte");
    usertest::Pump();
    EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    // Moving the caret ends the run of typing. "Matte" and "A " are therefore two steps, and only
    // the second is still there to undo.
    PlatformKey(VK_HOME, 0);
    PlatformTypeText(u"A ");
    usertest::Pump();
    EXPECT_EQ(text(), u"A Matte");
    PlatformKey('Z', PLATFORM_CONTROL);
    usertest::Pump();
    EXPECT_EQ(text(), u"Matte") << "only the last run of typing goes";
    PlatformKey('Z', PLATFORM_CONTROL);
    usertest::Pump();
    EXPECT_EQ(text(), u"A Matte") << "undoing the undo brings it back";
    // Cleared so that only the next undo is counted. It is the third in a row and so takes "A "
    // away again, and it is reported like any other change.
    log.commands.clear();
    EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
    EXPECT_EQ(text(), u"Matte");
    EXPECT_EQ(CodesOf(17), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));

    // Selects the "M", so the replacement makes "Latte". The TRUE in the next message asks for a
    // step that can be undone.
    SendMessageW(edit, EM_SETSEL, 0, 1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"L"));
    EXPECT_EQ(text(), u"Latte");
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(text(), u"Matte");
    // With FALSE the replacement cannot be undone, and the step kept from before is dropped as
    // well.
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"!"));
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    // Makes a new step, so that the message below has something to empty.
    PlatformKey(VK_BACK, 0);
    usertest::Pump();
    EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    // Without this there would be nothing to undo anyway, and the check after setting the text
    // would prove nothing.
    PlatformTypeText(u"x");
    usertest::Pump();
    SetWindowTextW(edit, u"Fine");
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0)) << "WM_SETTEXT empties the undo buffer";
    PlatformKey('Z', PLATFORM_CONTROL);
    usertest::Pump();
    EXPECT_EQ(text(), u"Fine") << "Ctrl+Z types no letter";
}

// Runs the test for the single-line edit (no extra style) and for the multi-line one.
INSTANTIATE_TEST_SUITE_P(Kinds, EditUndo, ::testing::Values(0u, DWORD{ES_MULTILINE}));

// Puts the kinds of button side by side in one parent, each with its own id, so the log shows
// which of them reported a click.
TEST_F(Controls, ButtonsCheckStatesClicksAndOwnerDrawing) {
    HWND check = Make(u"Button", BS_CHECKBOX, {0, 0, 100, 20}, 1, u"Manual");
    HWND autoCheck = Make(u"Button", BS_AUTOCHECKBOX, {0, 20, 100, 40}, 2, u"Auto");
    HWND push = Make(u"Button", BS_PUSHBUTTON, {0, 40, 100, 60}, 3, u"Push");
    HWND owner = Make(u"Button", BS_OWNERDRAW, {0, 60, 100, 90}, 4);
    // The frame covers the area of the button made after it, and both are children of the same
    // parent. The click on the inner button below depends on this overlap.
    HWND group = Make(u"Button", BS_GROUPBOX, {150, 0, 300, 100}, 5, u"Group");
    HWND inside = Make(u"Button", BS_PUSHBUTTON, {160, 20, 240, 40}, 6, u"Inside");

    Click(check, 5, 10);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED)
        << "a plain check box leaves its state to the program";
    // This kind changes its own state on a click; the one above only reports the click. Both send
    // the same notification.
    Click(autoCheck, 5, 10);
    EXPECT_EQ(SendMessageW(autoCheck, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(push, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "push buttons have none";
    Click(push, 50, 10);
    EXPECT_EQ(CodesOf(1), std::vector<UINT>{BN_CLICKED});
    EXPECT_EQ(CodesOf(2), std::vector<UINT>{BN_CLICKED});
    EXPECT_EQ(CodesOf(3), std::vector<UINT>{BN_CLICKED});

    // A press that is released outside the button is no click.
    POINT down{50, 10}, up{50, 200};
    // Mapping to a null window gives screen coordinates, which PlatformInput expects. The button
    // is 20 pixels high, so 200 lies well below it.
    MapWindowPoints(push, nullptr, &down, 1);
    MapWindowPoints(push, nullptr, &up, 1);
    PLATFORM_INPUT press{PLATFORM_INPUT_MOUSE_DOWN, down, PLATFORM_MOUSE_LEFT, 0};
    PLATFORM_INPUT release{PLATFORM_INPUT_MOUSE_UP, up, PLATFORM_MOUSE_LEFT, 0};
    PlatformInput(&press);
    usertest::Pump();
    // Looked at between press and release, since the pushed state lasts only while the mouse
    // button is held over the control.
    EXPECT_TRUE(SendMessageW(push, BM_GETSTATE, 0, 0) & BST_PUSHED);
    PlatformInput(&release);
    usertest::Pump();
    // Still the one click from before: the release outside the button must add none.
    EXPECT_EQ(CodesOf(3).size(), 1u);
    EXPECT_FALSE(SendMessageW(push, BM_GETSTATE, 0, 0) & BST_PUSHED);

    // The group box lets clicks through to the button inside it.
    Click(inside, 20, 10);
    EXPECT_EQ(CodesOf(6), std::vector<UINT>{BN_CLICKED});
    EXPECT_TRUE(CodesOf(5).empty());
    (void)group;

    // Space clicks the focused button; a disabled one takes no click.
    SetFocus(push);
    PlatformKey(VK_SPACE, 0);
    usertest::Pump();
    EXPECT_EQ(CodesOf(3).size(), 2u);
    // Now neither the mouse nor BM_CLICK may be reported, so the count stays at the two clicks
    // from the mouse and the space bar.
    EnableWindow(push, FALSE);
    Click(push, 50, 10);
    SendMessageW(push, BM_CLICK, 0, 0);
    EXPECT_EQ(CodesOf(3).size(), 2u);

    // Drops the drawing requests from earlier painting. UpdateWindow then paints at once, so the
    // last request is the one for the pushed state.
    log.drawn.clear();
    SendMessageW(owner, BM_SETSTATE, TRUE, 0);
    UpdateWindow(owner);
    ASSERT_FALSE(log.drawn.empty());
    const DRAWITEMSTRUCT &item = log.drawn.back();
    EXPECT_EQ(item.CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(item.CtlID, 4u);
    EXPECT_EQ(item.hwndItem, owner);
    EXPECT_TRUE(item.itemState & ODS_SELECTED);
    // The rectangle is in the button's own coordinates: 100 wide and 90 - 60 = 30 high, wherever
    // it lies in the parent.
    EXPECT_EQ(item.rcItem.right, 100);
    EXPECT_EQ(item.rcItem.bottom, 30);
}

// Covers the list that is closed, dropped, used with the mouse and with the keyboard, and emptied.
// Choices made by the program stay silent, while the user's are reported.
TEST_F(Controls, DropDownListComboBox) {
    HWND combo = Make(u"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, {10, 10, 160, 200}, 9);
    RECT frame;
    GetWindowRect(combo, &frame);
    EXPECT_LT(frame.bottom - frame.top, 40) << "only the field is the window's height";
    for (const char16_t *size : {u"Postcard", u"L", u"2L"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    // Adding items selects none of them.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "a bad index clears the field";
    // Sets the item again, because the bad index above cleared the selection. The field's text is
    // read further down.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    EXPECT_TRUE(CodesOf(9).empty()) << "CB_SETCURSEL tells nothing";
    WCHAR text[16];
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 2, 0), 2);
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text)), 2);
    EXPECT_EQ(std::u16string(text), u"2L");
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(text)), CB_ERR);
    GetWindowTextW(combo, text, 16);
    EXPECT_EQ(std::u16string(text), u"L");

    // Drop it, and choose the first item with the mouse.
    Click(combo, 10, 5);
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(GetFocus(), combo);
    // The height of an item is asked for, not assumed, because it depends on the font.
    const LONG item = static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    // The list opens directly under the field. One pixel for its border and half an item more lead
    // to the middle of the first item.
    POINT at{frame.left + 20, frame.bottom + 1 + item / 2};
    ScreenToClient(parent, &at);
    PlatformClick(parent, at.x, at.y);
    usertest::Pump();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(GetFocus(), combo) << "the dropped list took no focus";
    // The whole sequence since the combo box was made: focus, opening, the choice, closing, and
    // only then the changed selection.
    EXPECT_EQ(CodesOf(9), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP,
                                             CBN_SELCHANGE}));
    log.commands.clear();
    // With the list closed, the arrow goes straight to the next item, from 0 to 1. There is no
    // opening or closing to report.
    PlatformKey(VK_DOWN, 0);
    usertest::Pump();
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(CodesOf(9), std::vector<UINT>{CBN_SELCHANGE});

    EXPECT_EQ(SendMessageW(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
}

// Reads up to 63 characters. The buffer starts as zeros, so a window without text gives an empty
// string.
std::u16string WindowText(HWND window) {
    WCHAR text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

// Both editable kinds: the text goes through the edit field, CB_*EDITSEL and CB_LIMITTEXT reach
// it, the user's typing is told as CBN_EDITUPDATE/CBN_EDITCHANGE and selects the item it
// matches, arrows choose items.
class EditableCombo : public Controls, public ::testing::WithParamInterface<DWORD> {};

TEST_P(EditableCombo, TextGoesThroughTheEditFieldAndTypingSelects) {
    // The simple kind shows its list all the time. This decides what typing half a word selects
    // and whether there is a list to look at in the end.
    const bool simple = GetParam() == CBS_SIMPLE;
    HWND combo = Make(u"ComboBox", GetParam() | WS_VSCROLL | WS_TABSTOP, {10, 10, 160, 150}, 21);
    for (const char16_t *paper : {u"Glossy", u"Matte", u"Lustre"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper));
    // The edit field is a child of the combo box with the id 1001, and the list, where it is a
    // child too, has 1000.
    HWND edit = GetDlgItem(combo, 1001);
    ASSERT_NE(edit, nullptr);
    WCHAR className[16];
    GetClassNameW(edit, className, 16);
    EXPECT_EQ(std::u16string(className), u"Edit");

    EXPECT_TRUE(SetWindowTextW(combo, u"Matte"));
    EXPECT_EQ(WindowText(edit), u"Matte");
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1) << "the item whose text it is";
    // "Mat" is only the beginning of an item. Setting the text selects an item only if it matches
    // the whole, so the selection is cleared.
    SetWindowTextW(combo, u"Mat");
    EXPECT_EQ(WindowText(combo), u"Mat");
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(WindowText(combo), u"Lustre");
    EXPECT_TRUE(CodesOf(21).empty()) << "what the program does is not told as typing";

    // Both start at 9 so that the call has to write them. The same range also comes back packed in
    // the result, the start in the low word and the end in the high word.
    DWORD start = 9, end = 9;
    EXPECT_EQ(SendMessageW(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                           reinterpret_cast<LPARAM>(&end)),
              MAKELONG(0, 6))
        << "a chosen item's text is selected whole";
    EXPECT_EQ(end, 6u);
    // Here the range is passed in the second parameter, again with the start in the low word. To
    // read it back, the pointers may be left out.
    EXPECT_TRUE(SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 3)));
    EXPECT_EQ(SendMessageW(combo, CB_GETEDITSEL, 0, 0), MAKELONG(1, 3));
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(2, -1));
    EXPECT_EQ(SendMessageW(combo, CB_GETEDITSEL, 0, 0), MAKELONG(2, 6)) << "-1: to the end";

    // Minus one starts the search at the first item. CB_FINDSTRING takes a beginning without
    // regard to case, so "ma" finds "Matte" at 1, while the exact search needs the whole text and
    // refuses "mat".
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"ma")),
              1);
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"mat")),
              CB_ERR);
    // Finds by the beginning like CB_FINDSTRING but also selects the item, which puts its whole
    // text into the field.
    EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"gl")),
              0);
    EXPECT_EQ(WindowText(combo), u"Glossy");

    // Typing: within the limit, told as edit changes, selecting what it matches.
    EXPECT_TRUE(SendMessageW(combo, CB_LIMITTEXT, 4, 0));
    SetFocus(combo);
    EXPECT_EQ(GetFocus(), edit) << "the focus goes on to the edit field";
    EXPECT_EQ(CodesOf(21), std::vector<UINT>{CBN_SETFOCUS});
    log.commands.clear();
    // "Glossy" is still selected whole from the choice above, so the typing replaces it. With a
    // limit of four, "Lust" goes in and the "!" does not.
    PlatformTypeText(u"Lust!");
    usertest::Pump();
    EXPECT_EQ(WindowText(combo), u"Lust");
    const std::vector<UINT> typed = CodesOf(21);
    // Four accepted characters with two codes each. The refused one adds nothing to the log.
    ASSERT_EQ(typed.size(), 8u);
    EXPECT_EQ(typed[0], static_cast<UINT>(CBN_EDITUPDATE));
    EXPECT_EQ(typed[1], static_cast<UINT>(CBN_EDITCHANGE));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), simple ? 2 : CB_ERR)
        << "a shown list follows the typing; a closed one only takes a whole item's text";
    // Zero lifts the limit. The caret still stands behind "Lust", so "re" completes "Lustre",
    // which both kinds then select as item 2.
    SendMessageW(combo, CB_LIMITTEXT, 0, 0);
    PlatformTypeText(u"re");
    usertest::Pump();
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);

    log.commands.clear();
    // From item 2 to item 1. The text changes too, but it is reported as a selection and not as
    // typing.
    PlatformKey(VK_UP, 0);
    usertest::Pump();
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(WindowText(combo), u"Matte");
    EXPECT_EQ(CodesOf(21), std::vector<UINT>{CBN_SELCHANGE});
    if (simple) {
        HWND list = GetDlgItem(combo, 1000);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(IsWindowVisible(list)) << "a simple combo always shows its list";
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    }
}

// Runs the test for both kinds that have an edit field. CBS_DROPDOWNLIST has none and is tested on
// its own.
INSTANTIATE_TEST_SUITE_P(Kinds, EditableCombo, ::testing::Values(CBS_DROPDOWN, CBS_SIMPLE));

// What only the drop-down kind with an edit field does: the order of the tab key, opening by key
// and taking the choice into the field. The drop-down list at the end serves as the contrast.
TEST_F(Controls, DropDownComboChoosesIntoItsFieldAndTabsOnFromIt) {
    HWND combo = Make(u"ComboBox", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, {10, 10, 160, 150}, 22);
    HWND after = Make(u"Edit", WS_TABSTOP, {10, 60, 160, 80}, 23);
    for (const char16_t *paper : {u"Glossy", u"Matte", u"Lustre"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper));
    HWND edit = GetDlgItem(combo, 1001);
    EXPECT_EQ(GetNextDlgTabItem(parent, edit, FALSE), after)
        << "the edit field stands for its combo box";
    // The edit is the last control in the parent, so the search starts over at the front and
    // returns the combo box itself, not its inner field.
    EXPECT_EQ(GetNextDlgTabItem(parent, after, FALSE), combo);

    Click(combo, 5, 5);  // into the edit field
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) << "the field is for typing";
    PlatformTypeText(u"m");
    // F4 opens the list without the mouse. The "m" typed before makes it open at "Matte".
    PlatformKey(VK_F4, 0);
    usertest::Pump();
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1) << "the dropped list follows the text";
    log.commands.clear();
    // Down moves from "Matte" to "Lustre" in the open list, and Enter takes it and closes the
    // list.
    PlatformKey(VK_DOWN, 0);
    PlatformKey(VK_RETURN, 0);
    usertest::Pump();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(WindowText(combo), u"Lustre") << "the chosen item's text goes into the field";
    // The field is filled by the control itself, so no edit notification appears among the codes.
    EXPECT_EQ(CodesOf(22), (std::vector<UINT>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));

    // A drop-down list has no edit field: its edit messages fail, and a text must be an item.
    HWND fixed = Make(u"ComboBox", CBS_DROPDOWNLIST, {200, 10, 300, 100}, 24);
    SendMessageW(fixed, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
    EXPECT_EQ(GetDlgItem(fixed, 1001), nullptr);
    for (UINT message : {CB_LIMITTEXT, CB_GETEDITSEL, CB_SETEDITSEL})
        EXPECT_EQ(SendMessageW(fixed, message, 0, 0), CB_ERR) << message;
    // Without an edit field, setting the text means choosing an item. "Letter" is not in the list
    // and fails, while "a4" finds "A4" without regard to case.
    EXPECT_EQ(SendMessageW(fixed, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Letter")), CB_ERR);
    EXPECT_EQ(SendMessageW(fixed, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"a4")), TRUE);
    EXPECT_EQ(SendMessageW(fixed, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(Controls, SimpleComboListTakesClicks) {
    HWND combo = Make(u"ComboBox", CBS_SIMPLE, {10, 10, 160, 150}, 25);
    for (const char16_t *paper : {u"Glossy", u"Matte", u"Lustre"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper));
    RECT frame;
    GetWindowRect(combo, &frame);
    // The full height from the rectangle, 150 - 10. A combo box that drops its list shrinks to the
    // field instead.
    EXPECT_EQ(frame.bottom - frame.top, 140) << "a simple combo keeps its height for the list";
    HWND list = GetDlgItem(combo, 1000);
    ASSERT_NE(list, nullptr);
    RECT item;
    ASSERT_EQ(SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)), 1);
    POINT at{item.left + 5, (item.top + item.bottom) / 2};
    // The item's rectangle is in the list's coordinates, but Click expects those of the control it
    // is given, here the combo box.
    MapWindowPoints(list, combo, &at, 1);
    Click(combo, at.x, at.y);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(WindowText(combo), u"Matte");
    EXPECT_EQ(CodesOf(25), std::vector<UINT>{CBN_SELCHANGE});
    // Removes "Glossy" from in front of the selected item. "Matte" stays selected and moves from
    // index 1 to 0.
    SendMessageW(combo, CB_DELETESTRING, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2) << "the shown list follows the items";
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
}

// A list box and a combo box keep their items by the same rules: the same requests give the
// same answers.
TEST_F(Controls, ListAndComboAnswerItemMessagesAlike) {
    HWND list = Make(u"ListBox", LBS_SORT, {10, 10, 100, 100}, 26);
    HWND combo = Make(u"ComboBox", CBS_DROPDOWNLIST | CBS_SORT, {110, 10, 200, 100}, 27);
    // The same request in its two spellings, one for each control, with the parameters they share.
    // A null text is passed on as zero.
    struct Step {
        UINT list, combo;
        WPARAM wParam;
        const char16_t *text;
    };
    // The steps build on each other. Sorting puts "glossy" before "Matte", but inserting ignores
    // the order, which gives glossy, Fine, Matte. The search for "g" starts behind item 1 and
    // wraps round to 0. The indexes 9, 5, 7 and 4 do not exist when they are used.
    const Step steps[] = {
        {LB_ADDSTRING, CB_ADDSTRING, 0, u"Matte"},
        {LB_ADDSTRING, CB_ADDSTRING, 0, u"glossy"},
        {LB_INSERTSTRING, CB_INSERTSTRING, 1, u"Fine"},
        {LB_INSERTSTRING, CB_INSERTSTRING, 9, u"Late"},
        {LB_FINDSTRING, CB_FINDSTRING, static_cast<WPARAM>(-1), u"MA"},
        {LB_FINDSTRING, CB_FINDSTRING, 1, u"g"},
        {LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), u"fine"},
        {LB_GETTEXTLEN, CB_GETLBTEXTLEN, 1, nullptr},
        {LB_GETTEXTLEN, CB_GETLBTEXTLEN, 5, nullptr},
        {LB_SETITEMDATA, CB_SETITEMDATA, 2, nullptr},
        {LB_GETITEMDATA, CB_GETITEMDATA, 7, nullptr},
        {LB_DELETESTRING, CB_DELETESTRING, 0, nullptr},
        {LB_DELETESTRING, CB_DELETESTRING, 4, nullptr},
        {LB_GETCOUNT, CB_GETCOUNT, 0, nullptr},
        {LB_RESETCONTENT, CB_RESETCONTENT, 0, nullptr},
        {LB_GETCOUNT, CB_GETCOUNT, 0, nullptr},
    };
    std::vector<LRESULT> fromList, fromCombo;
    for (const Step &step : steps) {
        const LPARAM lParam = reinterpret_cast<LPARAM>(step.text);
        fromList.push_back(SendMessageW(list, step.list, step.wParam, lParam));
        fromCombo.push_back(SendMessageW(combo, step.combo, step.wParam, lParam));
    }
    // The lists can be compared directly because LB_ERR and CB_ERR have the same value. The next
    // check then pins down the answers themselves, so that two equal mistakes do not pass.
    EXPECT_EQ(fromList, fromCombo);
    EXPECT_EQ(fromList, (std::vector<LRESULT>{0, 0, 1, LB_ERR, 2, 0, 1, 4, LB_ERR, 0, LB_ERR, 2,
                                              LB_ERR, 2, 0, 0}));
}

TEST_F(Controls, VariableHeightListBoxMeasuresEachItem) {
    // Must be set before items are added, as each one is measured when it comes.
    log.heightByItem = true;
    HWND list = Make(u"ListBox", LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, {10, 10, 110, 70}, 28);
    EXPECT_TRUE(log.measured.empty()) << "nothing to measure before an item comes";
    // The list is made without LBS_HASSTRINGS, so the value passed in place of a text is kept as
    // the item's data.
    for (ULONG_PTR data = 100; data < 106; ++data)
        SendMessageW(list, LB_ADDSTRING, 0, static_cast<LPARAM>(data));
    ASSERT_EQ(log.measured.size(), 6u);
    EXPECT_EQ(log.measured[3].itemID, 3u);
    EXPECT_EQ(log.measured[3].itemData, 103u);
    for (INT index = 0; index < 6; ++index)
        EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, index, 0), 10 + 5 * index) << index;
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 6, 0), LB_ERR);
    RECT rect;
    SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rect));
    // Items 0 and 1 are 10 and 15 pixels high, so item 2 starts at 25 and, being 20 high, ends at
    // 45.
    EXPECT_EQ(rect.top, 25);
    EXPECT_EQ(rect.bottom, 45);
    // Item 1 grows from 15 to 40 pixels, which moves item 2 down to 10 + 40 = 50.
    EXPECT_EQ(SendMessageW(list, LB_SETITEMHEIGHT, 1, MAKELPARAM(40, 0)), 0);
    EXPECT_EQ(SendMessageW(list, LB_SETITEMHEIGHT, 9, MAKELPARAM(40, 0)), LB_ERR);
    SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.top, 50) << "only item 1 grew";
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 10);
    // The last pixel of item 1 and the first of item 2. The index is in the low word of the
    // answer.
    EXPECT_EQ(LOWORD(SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 49))), 1);
    EXPECT_EQ(LOWORD(SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 50))), 2);

    log.drawn.clear();
    UpdateWindow(list);
    ASSERT_EQ(log.drawn.size(), 3u) << "items 0 and 1 fill 50 of the 60 pixels, item 2 starts";
    EXPECT_EQ(log.drawn[1].rcItem.top, 10);
    EXPECT_EQ(log.drawn[1].rcItem.bottom, 50);

    SetFocus(list);
    // End selects the last item, and the list has to scroll to show it.
    PlatformKey(VK_END, 0);
    usertest::Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 5);
    const INT top = static_cast<INT>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    EXPECT_EQ(top, 5) << "items 4 and 5 (30 + 35 pixels) do not both fit: the last one shows";
    // With item 3 at the top, the positions of the others are counted from there, and those above
    // it become negative.
    SendMessageW(list, LB_SETTOPINDEX, 3, 0);
    SendMessageW(list, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.top, 55) << "below items 3 and 4 (25 + 30 pixels)";
    SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.top, -60) << "above the top: items 1 and 2 (40 + 20 pixels)";
}

TEST_F(Controls, OwnerDrawnMultiColumnListBox) {
    // Set before the list is made, because a list with a fixed height asks only once, during its
    // creation.
    log.measureHeight = 20;
    HWND list =
        Make(u"ListBox", LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_NOTIFY, {10, 10, 210, 70}, 11);
    ASSERT_EQ(log.measured.size(), 1u) << "measured once, as it is made";
    EXPECT_EQ(log.measured[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(log.measured[0].CtlID, 11u);
    // The width that the control proposes is that of its client area, 210 - 10.
    EXPECT_EQ(log.measured[0].itemWidth, 200u);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 20);
    // Four columns of 50 pixels fit into the width of 200. Without this the width would be left to
    // the control.
    SendMessageW(list, LB_SETCOLUMNWIDTH, 50, 0);
    for (ULONG_PTR data = 100; data < 107; ++data)
        SendMessageW(list, LB_ADDSTRING, 0, static_cast<LPARAM>(data));
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 4, 0), 104) << "no strings: the data is kept";

    log.drawn.clear();
    UpdateWindow(list);
    ASSERT_EQ(log.drawn.size(), 7u);
    // Three rows of 20 pixels in 60: items run down the first column, then the next.
    const DRAWITEMSTRUCT &fourth = log.drawn[3];
    EXPECT_EQ(fourth.itemID, 3u);
    EXPECT_EQ(fourth.itemData, 103u);
    EXPECT_EQ(fourth.rcItem.left, 50);
    EXPECT_EQ(fourth.rcItem.top, 0);
    EXPECT_EQ(fourth.rcItem.right, 100);
    EXPECT_EQ(fourth.rcItem.bottom, 20);
    // Item 6 is the first of the third column: two full columns of three items lie before it, so
    // it starts at 2 * 50.
    EXPECT_EQ(log.drawn[6].rcItem.left, 100);

    Click(list, 60, 25);  // second column, second row: item 4
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(CodesOf(11), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE}));
    Click(list, 60, 25);
    EXPECT_EQ(CodesOf(11), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK}))
        << "the same item again changes nothing; as quick as that it is a double-click";
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(CodesOf(11).size(), 3u) << "LB_SETCURSEL tells nothing";
    // Cleared so that the next drawing shows the state after the program moved the selection from
    // item 4 to item 2.
    log.drawn.clear();
    UpdateWindow(list);
    ASSERT_EQ(log.drawn.size(), 7u);
    EXPECT_TRUE(log.drawn[2].itemState & ODS_SELECTED);
    EXPECT_FALSE(log.drawn[4].itemState & ODS_SELECTED);
}

TEST_F(Controls, StringListBoxSortsFindsAndMovesByKeyboard) {
    HWND list = Make(u"ListBox", LBS_SORT | LBS_NOTIFY | WS_VSCROLL, {10, 10, 150, 60}, 12);
    for (const char16_t *name : {u"Matte", u"glossy", u"Fine"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    WCHAR text[16];
    SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    // The order is Fine, glossy, Matte. Sorting by character codes would put the lower-case
    // "glossy" last.
    EXPECT_EQ(std::u16string(text), u"Fine") << "sorted without regard to case";
    EXPECT_EQ(
        SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"GL")),
        1);
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"mat")),
              LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(text)), LB_ERR);
    SetFocus(list);
    // Nothing is selected yet, so the first Down goes to item 0 and the second to item 1. Each is
    // reported as a change.
    PlatformKey(VK_DOWN, 0);
    PlatformKey(VK_DOWN, 0);
    usertest::Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(CodesOf(12), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_SELCHANGE}));
    // Returns the number of items left. "glossy" was selected at index 1 and is now at 0.
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0) << "the selection moves with its item";
}

TEST_F(Controls, ScrollBarRangePositionAndClicks) {
    HWND bar = Make(u"ScrollBar", SBS_VERT, {10, 10, 26, 210}, 13);
    EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 0, 50, FALSE));
    // The return value is the old position, which is still 0.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 20, TRUE), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 20);
    SetScrollPos(bar, SB_CTL, 80, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50) << "kept inside the range";
    INT low = -1, high = -1;
    GetScrollRange(bar, SB_CTL, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 50);
    // The bar is 200 pixels high with an arrow of 16 at each end, so 195 hits the lower one.
    Click(bar, 8, 195);  // the lower arrow
    // The position is 50, the end of the range, so the thumb lies at the bottom and 30 is above
    // it. The bar only reports the clicks; moving the position is left to the parent.
    Click(bar, 8, 30);   // the track above the thumb
    EXPECT_EQ(log.scrolls, (std::vector<WORD>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL}));

    // A window's own frame bar, and a window that has no such control.
    SetScrollRange(parent, SB_VERT, 0, 9, FALSE);
    // The frame's own bar keeps its values apart from the control's. Asking the same window for
    // SB_CTL must fail, because it is not a scroll bar control.
    SetScrollPos(parent, SB_VERT, 4, FALSE);
    EXPECT_EQ(GetScrollPos(parent, SB_VERT), 4);
    SetLastError(0);
    EXPECT_FALSE(SetScrollRange(parent, SB_CTL, 0, 1, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SCROLLBARS));
}

// A mouse event at a point of a control's client area, as the presenter delivers one.
void MouseAt(HWND control, UINT kind, LONG x, LONG y) {
    // Turned into screen coordinates, which the input structure expects. Pump handles the event
    // before the function returns, so a test can look at the state after each step of a drag.
    POINT at{x, y};
    ClientToScreen(control, &at);
    PLATFORM_INPUT input{kind, at, PLATFORM_MOUSE_LEFT, 0};
    PlatformInput(&input);
    usertest::Pump();
}

TEST_F(Controls, ScrollBarThumbDragsWithTheMouseCapturedAndPageSized) {
    HWND bar = Make(u"ScrollBar", SBS_VERT, {10, 10, 26, 210}, 13);  // 16 x 200: arrows of 16
    // Range 0 to 99, page 10, position 95. The last position that still shows a full page is 99 -
    // 10 + 1 = 90, so 95 is brought back to it.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &info, TRUE), 90) << "the last page starts at 90";
    SCROLLINFO read{sizeof read, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &read));
    EXPECT_EQ(read.nPage, 10u);
    EXPECT_EQ(read.nPos, 90);
    // Only the page is set here. It is cut to the 100 positions of the range, and then the only
    // place left for it is 0.
    info = {sizeof info, SIF_PAGE, 0, 0, 500, 0, 0};
    SetScrollInfo(bar, SB_CTL, &info, FALSE);
    GetScrollInfo(bar, SB_CTL, &read);
    EXPECT_EQ(read.nPage, 100u) << "a page is at most the whole range";
    EXPECT_EQ(read.nPos, 0);
    // Back to a page of 10 at position 0, where the thumb lies at the top of the track for the
    // drag.
    info = {sizeof info, SIF_PAGE | SIF_POS, 0, 0, 10, 0, 0};
    SetScrollInfo(bar, SB_CTL, &info, FALSE);

    // The track is 168 pixels, the thumb 16 (a tenth, raised to no less than 8): from the top
    // of the track it runs 152 pixels through positions 0 to 90.
    MouseAt(bar, PLATFORM_INPUT_MOUSE_DOWN, 8, 16 + 4);
    EXPECT_EQ(GetCapture(), bar) << "the drag holds the mouse";
    // 76 pixels are half of the thumb's 152, so the tracked position is 45, half of 90.
    MouseAt(bar, PLATFORM_INPUT_MOUSE_MOVE, 8, 16 + 4 + 76);
    MouseAt(bar, PLATFORM_INPUT_MOUSE_MOVE, 300, 900);  // far outside: still the bar's
    // The mask asks for both positions: the one under the mouse and the one that is set. During
    // the drag they differ.
    read = {sizeof read, SIF_POS | SIF_TRACKPOS};
    GetScrollInfo(bar, SB_CTL, &read);
    EXPECT_EQ(read.nTrackPos, 90);
    EXPECT_EQ(read.nPos, 0) << "the position is the parent's to set";
    MouseAt(bar, PLATFORM_INPUT_MOUSE_UP, 300, 900);
    EXPECT_EQ(GetCapture(), nullptr);
    // Two moves give two track messages, and the release gives the final position and the end. The
    // press alone sends nothing.
    EXPECT_EQ(log.scrolls,
              (std::vector<WORD>{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    EXPECT_EQ(log.scrollPositions, (std::vector<WORD>{45, 90, 90, 0}));

    // A drag takes the mouse from the window that held it.
    log.scrolls.clear();
    SetCapture(parent);
    // Sent straight to the bar, because the parent holds the mouse and ordinary input would go
    // there. The point is 4 pixels into the thumb, which still lies at the top of the track.
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 20));
    EXPECT_EQ(GetCapture(), bar) << "the bar takes the mouse for its drag";
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(8, 20));
    EXPECT_EQ(log.scrolls, (std::vector<WORD>{SB_THUMBPOSITION, SB_ENDSCROLL}))
        << "let go where it was taken: no track, the same position";
    ReleaseCapture();
}

TEST_F(Controls, StaticsNotifyOnlyWhenAskedAndHideTheirText) {
    // The two labels differ in SS_NOTIFY. Only the second may report clicks, whatever is done to
    // the first.
    HWND label = Make(u"Static", SS_LEFT, {0, 0, 100, 20}, 14, u"Label");
    HWND notifying = Make(u"Static", SS_CENTER | SS_NOTIFY, {0, 30, 100, 50}, 15, u"Clickable");
    Click(label, 5, 5);
    Click(notifying, 5, 5);
    EXPECT_TRUE(CodesOf(14).empty());
    EXPECT_EQ(CodesOf(15), std::vector<UINT>{STN_CLICKED});
    EXPECT_EQ(SendMessageW(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    // A quick second click is a double-click, not a second click; the next one is a click again.
    Sleep(GetDoubleClickTime() + 20);
    // The pause above separates this click from the first one on the same control, which would
    // otherwise make it a double-click.
    Click(notifying, 5, 5);
    Click(notifying, 5, 5);
    Click(label, 5, 5);
    Click(label, 5, 5);
    EXPECT_EQ(CodesOf(15), (std::vector<UINT>{STN_CLICKED, STN_CLICKED, STN_DBLCLK}));
    EXPECT_TRUE(CodesOf(14).empty());
}

// The status monitor's worker thread sets texts in the dialog of the interface thread while
// that thread waits in its message loop.
TEST_F(Controls, AnotherThreadSetsAControlsTextThroughTheOwnersLoop) {
    HWND text = Make(u"Static", SS_LEFT, {0, 0, 200, 20}, 16, u"-");
    // What the two threads share. The flag is atomic because one of them writes it while the other
    // reads it.
    struct Job {
        HWND parent;
        std::atomic<bool> done{false};
    } job{parent};
    // The worker's SetDlgItemTextW sends a message to a window of another thread. It has to wait
    // until that thread handles it, which happens inside GetMessageW in the loop below.
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto *j = static_cast<Job *>(p);
            SetDlgItemTextW(j->parent, 16, u"3 Page");
            InvalidateRect(GetDlgItem(j->parent, 16), nullptr, FALSE);
            j->done = true;
            return 0;
        },
        &job, 0, nullptr);
    const DWORD start = GetTickCount();
    MSG message;
    while (!job.done && GetTickCount() - start < 5000)
        if (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
    EXPECT_TRUE(job.done);
    // The job lives on this thread's stack, so the worker is waited for before the function goes
    // on to its end.
    WaitForSingleObject(worker, 5000);
    CloseHandle(worker);
    WCHAR buffer[16];
    GetWindowTextW(text, buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"3 Page");
}

// An icon made of a mask (opaque inside a square, clear around it) and a red colour image,
// shown by an icon static over the parent's face.
TEST_F(Controls, IconStaticDrawsItsIconThroughTheMask) {
    DWORD *maskBits = nullptr, *colourBits = nullptr;
    BITMAPINFO info{};
    // The negative height puts the top row first in memory, so pixel (x, y) is found at y * 32 +
    // x.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HBITMAP mask = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS,
                                    reinterpret_cast<void **>(&maskBits), nullptr, 0);
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS,
                                      reinterpret_cast<void **>(&colourBits), nullptr, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // A square of 16 by 16 in the middle, from 8 to 23 in both directions, leaving a
            // margin of 8 pixels on each side.
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
            // In a mask black means opaque and white means clear. The colour image is black where
            // the mask is clear, so it adds nothing to the background there.
            maskBits[y * 32 + x] = inside ? 0 : 0x00FFFFFF;
            colourBits[y * 32 + x] = inside ? 0x00FF0000 : 0;
        }
    ICONINFO iconInfo{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&iconInfo);
    ASSERT_NE(icon, nullptr);
    DeleteObject(mask);  // the icon keeps copies
    DeleteObject(colour);
    HWND picture = Make(u"Static", SS_ICON, {20, 20, 60, 60}, 17);
    // The answer is the icon shown before, and a new static has none.
    EXPECT_EQ(SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(picture, STM_GETICON, 0, 0)), icon);

    HBITMAP shot = PlatformWindowPicture(parent);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(shot, sizeof section, &section), static_cast<INT>(sizeof section));
    const auto *pixels = static_cast<const DWORD *>(section.dsBm.bmBits);
    // Each pixel is four bytes, so the rows follow each other without padding and the width serves
    // as the row length. The highest byte is not colour and is masked out.
    auto at = [&](LONG x, LONG y) { return pixels[y * section.dsBm.bmWidth + x] & 0xFFFFFF; };
    // The static lies at (20, 20) in a parent without a border, so icon coordinates only need that
    // offset. (16, 16) is inside the opaque square and (2, 2) in the clear margin.
    EXPECT_EQ(at(20 + 16, 20 + 16), 0xFF0000u) << "the icon's opaque part";
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A COLORREF has red in its lowest byte, while the picture has blue there, so the three parts
    // are put together again in the picture's order.
    EXPECT_EQ(at(20 + 2, 20 + 2), static_cast<DWORD>((GetRValue(face) << 16) |
                                                     (GetGValue(face) << 8) | GetBValue(face)))
        << "the face shows through the clear part";
    DeleteObject(shot);
    DestroyWindow(picture);
    // Succeeds because the static did not destroy the icon it was given; the icon still belongs to
    // the caller. The second call must fail, as the handle is no longer valid.
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ICON_HANDLE));
}

}  // namespace
