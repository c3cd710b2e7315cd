// A dialog's controls by id, the texts, numbers and check marks kept in them, and the keyboard
// interface of dialogs: Tab and Shift+Tab through the tab stops, arrows within a group, Enter
// for the default button, Escape for IDCANCEL, and mnemonics (the letter after "&").
//
// Controls inside a child window with WS_EX_CONTROLPARENT (a property sheet's page) take part
// in the walks as if they were the dialog's own.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "user/window.h"

using namespace platform::user;

namespace {

struct Control {
    HWND handle;
    DWORD style;
    bool enabled;  // the control and every container up to the dialog
};

// The dialog's controls in tab order (z-order), containers opened in place.
void CollectControls(HWND parent, bool enabled, std::vector<Control> &list) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        Window *window = Peek(parent);
        if (!window)
            return;
        children = window->children;
    }
    for (HWND child : children) {
        DWORD style, exStyle;
        {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            Window *window = Peek(child);
            if (!window)
                continue;
            style = window->style;
            exStyle = window->exStyle;
        }
        const bool childEnabled = enabled && !(style & WS_DISABLED);
        if (exStyle & WS_EX_CONTROLPARENT) {
            if (style & WS_VISIBLE)
                CollectControls(child, childEnabled, list);
            continue;
        }
        list.push_back(Control{child, style, childEnabled});
    }
}

// The controls of a walk and where `control` stands among them (0 when it is none of them);
// false when the dialog is no window or has no controls.
bool WalkList(HWND dialog, HWND control, std::vector<Control> &controls, size_t &at,
              bool *found = nullptr) {
    if (!IsWindow(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    CollectControls(dialog, true, controls);
    at = 0;
    if (found)
        *found = false;
    // A window inside a control (the edit field of a combo box) stands for that control.
    for (HWND window = control; window && window != dialog; window = GetParent(window)) {
        auto match = std::find_if(controls.begin(), controls.end(),
                                  [&](const Control &c) { return c.handle == window; });
        if (match != controls.end()) {
            at = static_cast<size_t>(match - controls.begin());
            if (found)
                *found = true;
            break;
        }
    }
    return !controls.empty();
}

bool Takes(const Control &control) {
    return (control.style & WS_VISIBLE) && control.enabled;
}

std::u16string TextOf(HWND window) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *w = Peek(window);
    return w ? w->text : std::u16string();
}

// The letter after the first single "&" of a control's text, upper-cased; 0 when it has none.
WCHAR MnemonicOf(const std::u16string &text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return platform::UpperCase(text[i + 1]);
    }
    return 0;
}

LRESULT DialogCode(HWND control, MSG *message) {
    return SendMessageW(control, WM_GETDLGCODE, message ? message->wParam : 0,
                        reinterpret_cast<LPARAM>(message));
}

HWND FocusWithin(HWND dialog) {
    HWND focus = GetFocus();
    return focus && (focus == dialog || IsChild(dialog, focus)) ? focus : nullptr;
}

void Click(HWND dialog, INT id, HWND control) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Moves the focus as the dialog's own WM_NEXTDLGCTL would: an edit control's whole text is
// selected as the focus arrives by keyboard.
void FocusByKeyboard(HWND control) {
    if (!control)
        return;
    SetFocus(control);
    if (DialogCode(control, nullptr) & DLGC_HASSETSEL)
        SendMessageW(control, EM_SETSEL, 0, -1);
}

bool HandleMnemonic(HWND dialog, WCHAR character) {
    const WCHAR wanted = platform::UpperCase(character);
    std::vector<Control> controls;
    CollectControls(dialog, true, controls);
    HWND focus = FocusWithin(dialog);
    // Searched from the control after the focus, so the same letter cycles through controls.
    size_t start = 0;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].handle == focus)
            start = i + 1;
    for (size_t n = 0; n < controls.size(); ++n) {
        const Control &control = controls[(start + n) % controls.size()];
        if (!Takes(control) || MnemonicOf(TextOf(control.handle)) != wanted)
            continue;
        const LRESULT code = DialogCode(control.handle, nullptr);
        if (code & DLGC_STATIC) {
            // A label hands the focus to the control after it.
            FocusByKeyboard(GetNextDlgTabItem(dialog, control.handle, FALSE));
            return true;
        }
        if (code & DLGC_BUTTON || code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON) ||
            code & DLGC_RADIOBUTTON) {
            SetFocus(control.handle);
            SendMessageW(control.handle, BM_CLICK, 0, 0);
            return true;
        }
        FocusByKeyboard(control.handle);
        return true;
    }
    return false;
}

void Dispatch(MSG *message) {
    TranslateMessage(message);
    DispatchMessageW(message);
}

}  // namespace

extern "C" {

PLATFORM_API HWND GetDlgItem(HWND dialog, INT id) {
    WindowRef window = Find(dialog);
    if (!window)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    for (HWND child : window->children)
        if (Window *control = Peek(child); control && static_cast<INT>(control->id) == id)
            return child;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

PLATFORM_API INT GetDlgCtrlID(HWND handle) {
    WindowRef window = Find(handle);
    if (!window)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    return (window->style & WS_CHILD) ? static_cast<INT>(window->id) : 0;
}

PLATFORM_API LRESULT SendDlgItemMessageW(HWND dialog, INT id, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

PLATFORM_API BOOL SetDlgItemTextW(HWND dialog, INT id, LPCWSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextW(control, text) : FALSE;
}

PLATFORM_API UINT GetDlgItemTextW(HWND dialog, INT id, LPWSTR text, INT maxCount) {
    if (text && maxCount > 0)
        text[0] = 0;
    HWND control = GetDlgItem(dialog, id);
    return control ? static_cast<UINT>(GetWindowTextW(control, text, maxCount)) : 0;
}

PLATFORM_API BOOL SetDlgItemInt(HWND dialog, INT id, UINT value, BOOL isSigned) {
    const std::string digits =
        isSigned ? std::to_string(static_cast<INT>(value)) : std::to_string(value);
    const std::u16string text(digits.begin(), digits.end());
    return SetDlgItemTextW(dialog, id, text.c_str());
}

// Leading and trailing blanks are allowed; anything else that is not a digit, or a value out
// of range, fails the translation (and gives 0).
PLATFORM_API UINT GetDlgItemInt(HWND dialog, INT id, BOOL *translated, BOOL isSigned) {
    if (translated)
        *translated = FALSE;
    WCHAR buffer[64];
    if (!GetDlgItem(dialog, id))
        return 0;
    GetDlgItemTextW(dialog, id, buffer, 64);
    std::u16string_view text(buffer);
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && text.front() == u'-' && isSigned) {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 10)
        return 0;
    unsigned long long value = 0;
    for (WCHAR c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    const unsigned long long limit =
        isSigned ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
    if (value > limit)
        return 0;
    if (translated)
        *translated = TRUE;
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

PLATFORM_API BOOL CheckDlgButton(HWND dialog, INT id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return FALSE;
    SendMessageW(control, BM_SETCHECK, check, 0);
    return TRUE;
}

PLATFORM_API BOOL CheckRadioButton(HWND dialog, INT firstId, INT lastId, INT checkId) {
    if (!IsWindow(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool found = false;
    for (INT id = firstId; id <= lastId; ++id) {
        HWND control = GetDlgItem(dialog, id);
        if (!control)
            continue;
        found |= id == checkId;
        SendMessageW(control, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    SetLastError(found ? ERROR_SUCCESS : ERROR_CONTROL_ID_NOT_FOUND);
    return found;
}

PLATFORM_API UINT IsDlgButtonChecked(HWND dialog, INT id) {
    HWND control = GetDlgItem(dialog, id);
    return control ? static_cast<UINT>(SendMessageW(control, BM_GETCHECK, 0, 0)) : 0;
}

PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<Control> controls;
    size_t at;
    bool found;
    if (!WalkList(dialog, control, controls, at, &found))
        return nullptr;
    const size_t count = controls.size();
    if (!found)
        at = previous ? 0 : count - 1;  // from no control: the first (last) one
    for (size_t n = 1; n <= count; ++n) {
        const Control &candidate =
            controls[previous ? (at + count - n % count) % count : (at + n) % count];
        if (Takes(candidate) && (candidate.style & WS_TABSTOP))
            return candidate.handle;
    }
    return control;
}

PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<Control> controls;
    size_t at;
    if (!WalkList(dialog, control, controls, at))
        return nullptr;
    const size_t count = controls.size();
    // The group: from the last WS_GROUP at or before the control to the next WS_GROUP.
    size_t first = at;
    while (first > 0 && !(controls[first].style & WS_GROUP))
        --first;
    size_t end = at + 1;
    while (end < count && !(controls[end].style & WS_GROUP))
        ++end;
    const size_t size = end - first;
    for (size_t n = 1; n <= size; ++n) {
        const size_t offset = at - first;
        const size_t index =
            first + (previous ? (offset + size - n % size) % size : (offset + n) % size);
        if (Takes(controls[index]))
            return controls[index].handle;
    }
    return control;
}

PLATFORM_API BOOL IsDialogMessageW(HWND dialog, LPMSG message) {
    if (!message || !IsWindow(dialog) ||
        (message->hwnd != dialog && !IsChild(dialog, message->hwnd)))
        return FALSE;
    switch (message->message) {
        case WM_KEYDOWN: {
            const LRESULT code = DialogCode(message->hwnd, message);
            if (code & DLGC_WANTMESSAGE)
                break;
            HWND focus = FocusWithin(dialog);
            switch (message->wParam) {
                case VK_TAB:
                    if (code & DLGC_WANTTAB)
                        break;
                    FocusByKeyboard(GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0));
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS)
                        break;
                    const bool back = message->wParam == VK_LEFT || message->wParam == VK_UP;
                    HWND next = GetNextDlgGroupItem(dialog, focus, back);
                    if (next) {
                        SetFocus(next);
                        if (DialogCode(next, nullptr) & DLGC_RADIOBUTTON)
                            SendMessageW(next, BM_CLICK, 0, 0);
                    }
                    return TRUE;
                }
                case VK_RETURN: {
                    // The focused push button, else the default button, else IDOK.
                    INT id = IDOK;
                    HWND button = nullptr;
                    if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                        button = focus;
                        id = GetDlgCtrlID(focus);
                    } else {
                        const LRESULT defId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
                        if (HIWORD(defId) == DC_HASDEFID)
                            id = LOWORD(defId);
                        button = GetDlgItem(dialog, id);
                    }
                    if (!button || IsWindowEnabled(button))
                        Click(dialog, id, button);
                    return TRUE;
                }
                case VK_ESCAPE: {
                    HWND cancel = GetDlgItem(dialog, IDCANCEL);
                    if (!cancel || IsWindowEnabled(cancel))
                        Click(dialog, IDCANCEL, cancel);
                    return TRUE;
                }
                default:
                    break;
            }
            break;
        }
        case WM_CHAR: {
            const LRESULT code = DialogCode(message->hwnd, message);
            if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))
                break;
            if (message->wParam == u'\t' || message->wParam == u'\r' || message->wParam == 0x1B)
                return TRUE;  // already handled as keys
            if (HandleMnemonic(dialog, static_cast<WCHAR>(message->wParam)))
                return TRUE;
            break;
        }
        case WM_SYSCHAR:
            if (HandleMnemonic(dialog, static_cast<WCHAR>(message->wParam)))
                return TRUE;
            break;
        default:
            break;
    }
    Dispatch(message);
    return TRUE;
}

}  // extern "C"
