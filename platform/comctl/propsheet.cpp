// Property sheets: CreatePropertySheetPageW, DestroyPropertySheetPage and PropertySheetW.
//
// A sheet is a dialog of its own with a tab control and the OK, Cancel, Apply (and Help)
// buttons; each page is a child dialog made from its template when it is first shown. The pages
// hear the documented notifications in WM_NOTIFY with a PSHNOTIFY and answer in DWLP_MSGRESULT:
//   switching tabs (a click, Ctrl+Tab, Ctrl+Shift+Tab): PSN_KILLACTIVE to the page being left
//     (non-zero keeps it), PSN_SETACTIVE to the new one (-1 refuses it, and the next page the
//     way the user went is tried; another page's template sends the user there);
//   OK: PSN_KILLACTIVE, then PSN_APPLY (lParam TRUE) to every page made so far, in order; a
//     page answering PSNRET_INVALID or PSNRET_INVALID_NOCHANGEPAGE stops it and is shown;
//   Apply: the same with lParam FALSE, then Apply is disabled until a page sends PSM_CHANGED,
//     and the current page hears PSN_SETACTIVE again;
//   Cancel: PSN_QUERYCANCEL to the current page (non-zero keeps the sheet), then PSN_RESET to
//     every page made; Help: PSN_HELP to the current page.
// A modal sheet returns 1 when OK closed it or Apply was taken, 0 when it was cancelled
// without an Apply, -1 when it could not be shown.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "comctl/controls.h"
#include "user/window.h"

// A page handle: the page record as the caller gave it, kept whole (a caller may append data of
// its own behind the documented fields and find it again through WM_INITDIALOG's lParam).
struct _PSP {
    std::vector<BYTE> bytes;
    PROPSHEETPAGEW &page() { return *reinterpret_cast<PROPSHEETPAGEW *>(bytes.data()); }
};

namespace platform::comctl {
namespace {

// The smallest page record a caller may pass: up to pcRefParent, the first version's fields.
constexpr size_t kSmallestPage = offsetof(PROPSHEETPAGEW, pszHeaderTitle);
constexpr size_t kLargestPage = 0x10000;
constexpr size_t kSmallestHeader = offsetof(PROPSHEETHEADERW, hbmWatermark);
constexpr UINT kMostPages = 100;
// A template handed over in memory (PSP_DLGINDIRECT) carries no size; it is read up to its
// own end, and never further than this.
constexpr size_t kLargestIndirectTemplate = 0x100000;

// Where a page lies in the sheet, in dialog units, and the buttons' size.
constexpr LONG kMargin = 7, kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 4;
constexpr LONG kPageInset = 4;  // between the tab control's display area and the page

LiveHandles<HPROPSHEETPAGE> &ThePages() {
    static auto *pages = new LiveHandles<HPROPSHEETPAGE>;
    return *pages;
}

bool IsLivePage(HPROPSHEETPAGE page) {
    return ThePages().Contains(page);
}

// ---- Page templates: what the sheet needs to know of one (its size and caption), and the copy
// it makes into a child dialog.
struct PageTemplate {
    std::vector<BYTE> bytes;  // patched copy
    LONG cx = 0, cy = 0;
    std::u16string caption;
};

bool ReadWord(const BYTE *data, size_t size, size_t at, WORD &value) {
    if (at > size || size - at < 2)
        return false;
    std::memcpy(&value, data + at, 2);
    return true;
}

// Steps over a name-or-ordinal field (collecting a name into `text`); false when it runs past
// the template.
bool SkipNameField(const BYTE *data, size_t size, size_t &at, std::u16string *text) {
    WORD first;
    if (!ReadWord(data, size, at, first))
        return false;
    if (first == 0xFFFF) {
        at += 4;
        return at <= size;
    }
    while (true) {
        WORD unit;
        if (!ReadWord(data, size, at, unit))
            return false;
        at += 2;
        if (unit == 0)
            return true;
        if (text)
            text->push_back(char16_t(unit));
    }
}

// Walks a whole template, header and items, to its end; false when it does not end inside
// `size` bytes.
bool WalkTemplate(const BYTE *data, size_t size, PageTemplate &out, size_t &styleAt, size_t &end) {
    WORD version = 0, signature = 0, count = 0, cx = 0, cy = 0;
    if (!ReadWord(data, size, 0, version) || !ReadWord(data, size, 2, signature))
        return false;
    const bool extended = version == 1 && signature == 0xFFFF;
    styleAt = extended ? offsetof(DLGTEMPLATEEX, style) : offsetof(DLGTEMPLATE, style);
    const size_t countAt =
        extended ? offsetof(DLGTEMPLATEEX, cDlgItems) : offsetof(DLGTEMPLATE, cdit);
    size_t at = extended ? sizeof(DLGTEMPLATEEX) : sizeof(DLGTEMPLATE);
    DWORD style = 0;
    if (size < at || !ReadWord(data, size, countAt, count) || !ReadWord(data, size, at - 4, cx) ||
        !ReadWord(data, size, at - 2, cy))
        return false;
    std::memcpy(&style, data + styleAt, 4);
    if (!SkipNameField(data, size, at, nullptr) || !SkipNameField(data, size, at, nullptr) ||
        !SkipNameField(data, size, at, &out.caption))
        return false;
    if (style & DS_SETFONT) {
        at += extended ? 6 : 2;  // point size (weight, italic, character set)
        if (at > size || !SkipNameField(data, size, at, nullptr))
            return false;
    }
    const size_t itemFixed = extended ? sizeof(DLGITEMTEMPLATEEX) : sizeof(DLGITEMTEMPLATE);
    for (WORD item = 0; item < count; ++item) {
        at = (at + 3) & ~size_t(3);
        at += itemFixed;
        WORD extra = 0;
        if (at > size || !SkipNameField(data, size, at, nullptr) ||
            !SkipNameField(data, size, at, nullptr) || !ReadWord(data, size, at, extra))
            return false;
        at += 2 + extra;
        if (at > size)
            return false;
    }
    out.cx = SHORT(cx);
    out.cy = SHORT(cy);
    end = at;
    return true;
}

// Pages become child dialogs that hold controls: no frame, no caption, enabled and hidden.
constexpr DWORD kPageStyleRemoved = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                    DS_MODALFRAME | WS_VISIBLE | WS_DISABLED | DS_CENTER |
                                    WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD kPageStyleAdded = WS_CHILD | WS_TABSTOP | DS_CONTROL | DS_3DLOOK;

// The page's template, read whole and copied with the style of a page; false (ERROR_INVALID_DATA,
// or the resource lookup's error) when there is none or it is cut short.
bool LoadPageTemplate(const PROPSHEETPAGEW &page, PageTemplate &out) {
    const BYTE *data = nullptr;
    size_t size = 0;
    if (page.dwFlags & PSP_DLGINDIRECT) {
        data = static_cast<const BYTE *>(page.pResource);
        size = kLargestIndirectTemplate;
    } else {
        HRSRC found = FindResourceW(page.hInstance, page.pszTemplate, RT_DIALOG);
        if (!found)
            return false;
        data = static_cast<const BYTE *>(LockResource(LoadResource(page.hInstance, found)));
        size = SizeofResource(page.hInstance, found);
    }
    size_t styleAt = 0, end = 0;
    if (!data || !WalkTemplate(data, size, out, styleAt, end)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    out.bytes.assign(data, data + end);
    DWORD style;
    std::memcpy(&style, out.bytes.data() + styleAt, 4);
    style = (style & ~kPageStyleRemoved) | kPageStyleAdded;
    std::memcpy(out.bytes.data() + styleAt, &style, 4);
    return true;
}

// ---- The sheet

struct SheetPage {
    HPROPSHEETPAGE handle = nullptr;
    PageTemplate dialog;
    std::u16string title;
    HWND window = nullptr;
    bool changed = false;
};

struct Sheet {
    PROPSHEETHEADERW header{};
    std::vector<SheetPage> pages;
    std::u16string caption;
    HWND window = nullptr, tabs = nullptr;
    INT current = -1;
    bool applied = false, ended = false;
    RECT pageArea{};  // where pages lie, in the sheet's client coordinates
};

// A text or a string resource of a module, as PROPSHEETPAGEW and PROPSHEETHEADERW name them.
std::u16string TextOrResource(HINSTANCE instance, LPCWSTR text) {
    if (!text)
        return std::u16string();
    if (!IS_INTRESOURCE(text))
        return text;
    LPCWSTR resource = nullptr;
    const INT length = LoadStringW(instance, UINT(reinterpret_cast<UINT_PTR>(text)),
                                   reinterpret_cast<LPWSTR>(&resource), 0);
    return length > 0 && resource ? std::u16string(resource, size_t(length)) : std::u16string();
}

// The sheet's own template: a modal frame in the pages' font holding the tab control and the
// buttons; WM_INITDIALOG lays them out once the pages' size in pixels is known.
class TemplateWriter {
  public:
    void Header(DWORD style, WORD items, const std::u16string &caption) {
        DLGTEMPLATE head{style, 0, items, 0, 0, 0, 0};
        Append(&head, sizeof head);
        Word(0);  // no menu
        Word(0);  // the dialog class
        Text(caption);
        Word(8);
        Text(u"MS Shell Dlg");
    }
    void Item(DWORD style, WORD id, const std::u16string &windowClass, const std::u16string &text) {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        DLGITEMTEMPLATE item{DWORD(style | WS_CHILD | WS_VISIBLE), 0, 0, 0, 1, 1, id};
        Append(&item, sizeof item);
        Text(windowClass);
        Text(text);
        Word(0);
    }
    const DLGTEMPLATE *Data() {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        return reinterpret_cast<const DLGTEMPLATE *>(bytes_.data());
    }

  private:
    void Append(const void *data, size_t size) {
        const BYTE *bytes = static_cast<const BYTE *>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
    }
    void Word(WORD value) { Append(&value, 2); }
    void Text(const std::u16string &text) {
        for (char16_t unit : text)
            Word(unit);
        Word(0);
    }
    std::vector<BYTE> bytes_;
};

bool HasHelp(const Sheet &sheet) {
    if (sheet.header.dwFlags & PSH_HASHELP)
        return true;
    return std::any_of(sheet.pages.begin(), sheet.pages.end(), [](const SheetPage &page) {
        return page.handle->page().dwFlags & PSP_HASHELP;
    });
}

struct ButtonRow {
    WORD id;
    const char16_t *text;
    DWORD style;
};
const ButtonRow kButtons[] = {
    {IDOK, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
    {IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP},
    {IDC_PROPSHEET_APPLY, u"&Apply", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED},
    {IDHELP, u"Help", BS_PUSHBUTTON | WS_TABSTOP},
};

bool ShowsButton(const Sheet &sheet, WORD id) {
    if (id == IDC_PROPSHEET_APPLY)
        return !(sheet.header.dwFlags & PSH_NOAPPLYNOW);
    if (id == IDHELP)
        return HasHelp(sheet);
    return true;
}

// Sends a page notification and returns the page's answer (its DWLP_MSGRESULT).
LONG_PTR NotifyPage(const Sheet &sheet, HWND page, UINT code, LPARAM lParam = 0) {
    if (!page)
        return 0;
    PSHNOTIFY notification{};
    notification.hdr.hwndFrom = sheet.window;
    notification.hdr.idFrom = 0;
    notification.hdr.code = code;
    notification.lParam = lParam;
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notification));
    return IsWindow(page) ? GetWindowLongPtrW(page, DWLP_MSGRESULT) : 0;
}

void UpdateApply(Sheet &sheet) {
    const bool any = std::any_of(sheet.pages.begin(), sheet.pages.end(),
                                 [](const SheetPage &page) { return page.changed; });
    if (HWND apply = GetDlgItem(sheet.window, IDC_PROPSHEET_APPLY))
        EnableWindow(apply, any);
}

void UpdateHelp(Sheet &sheet) {
    HWND help = GetDlgItem(sheet.window, IDHELP);
    if (!help || sheet.current < 0)
        return;
    const bool pageHelp = sheet.pages[size_t(sheet.current)].handle->page().dwFlags & PSP_HASHELP;
    EnableWindow(help, pageHelp || (sheet.header.dwFlags & PSH_HASHELP));
}

// Makes the page's dialog the first time it is shown; false when it cannot be made.
bool MakePage(Sheet &sheet, SheetPage &page) {
    if (page.window)
        return true;
    PROPSHEETPAGEW &record = page.handle->page();
    if ((record.dwFlags & PSP_USECALLBACK) && record.pfnCallback &&
        !record.pfnCallback(nullptr, PSPCB_CREATE, &record))
        return false;
    // The dialog manager gives a new dialog's first control the focus; a page is made while it
    // is still hidden, so the focus goes back to where the user had it (the tab just clicked,
    // a button), or a hidden page's control would hold it and draw its focus rectangle.
    HWND focus = GetFocus();
    page.window = CreateDialogIndirectParamW(
        record.hInstance, reinterpret_cast<const DLGTEMPLATE *>(page.dialog.bytes.data()),
        sheet.window, record.pfnDlgProc, reinterpret_cast<LPARAM>(&record));
    if (focus && IsWindow(focus) && GetFocus() != focus)
        SetFocus(focus);
    if (!page.window)
        return false;
    SetWindowPos(page.window, HWND_TOP, sheet.pageArea.left, sheet.pageArea.top,
                 sheet.pageArea.right - sheet.pageArea.left,
                 sheet.pageArea.bottom - sheet.pageArea.top, SWP_NOACTIVATE);
    return true;
}

// The page whose template a PSN_SETACTIVE answer names (its resource identifier, or the
// template's address as the page record gives it), or -1.
INT PageNamed(const Sheet &sheet, LONG_PTR answer) {
    for (size_t i = 0; i < sheet.pages.size(); ++i)
        if (reinterpret_cast<LONG_PTR>(sheet.pages[i].handle->page().pszTemplate) == answer)
            return INT(i);
    return -1;
}

// Shows page `index` if it accepts. Its PSN_SETACTIVE answer is 0 to accept, -1 to refuse (the
// turn passes to the next page the way the user was going, `direction`), or the template of
// another page to show instead; an answer naming no page of the sheet refuses. Each page is
// asked at most once, so pages sending the turn round in a circle end with none shown. The
// page being left has already agreed.
bool ActivatePage(Sheet &sheet, INT index, INT direction = 1) {
    const INT count = INT(sheet.pages.size());
    std::vector<bool> asked(size_t(count), false);
    while (index >= 0 && index < count && !asked[size_t(index)]) {
        asked[size_t(index)] = true;
        SheetPage &page = sheet.pages[size_t(index)];
        const INT next = (index + direction + count) % count;
        if (!MakePage(sheet, page)) {
            index = next;
            continue;
        }
        const LONG_PTR answer = NotifyPage(sheet, page.window, PSN_SETACTIVE);
        if (answer != 0) {
            const INT named = answer == -1 ? -1 : PageNamed(sheet, answer);
            if (named != index) {
                index = named >= 0 ? named : next;
                continue;
            }
        }
        if (sheet.current >= 0 && sheet.current != index &&
            sheet.pages[size_t(sheet.current)].window)
            ShowWindow(sheet.pages[size_t(sheet.current)].window, SW_HIDE);
        sheet.current = index;
        SendMessageW(sheet.tabs, TCM_SETCURSEL, WPARAM(index), 0);
        ShowWindow(page.window, SW_SHOW);
        UpdateHelp(sheet);
        return true;
    }
    return false;
}

bool LeaveCurrent(Sheet &sheet) {
    if (sheet.current < 0)
        return true;
    return NotifyPage(sheet, sheet.pages[size_t(sheet.current)].window, PSN_KILLACTIVE) == 0;
}

// PSN_APPLY to every page made so far; false, with the refusing page shown, when one refuses.
bool ApplyPages(Sheet &sheet, bool closing) {
    if (!LeaveCurrent(sheet))
        return false;
    for (size_t i = 0; i < sheet.pages.size(); ++i) {
        SheetPage &page = sheet.pages[i];
        if (!page.window)
            continue;
        const LONG_PTR answer = NotifyPage(sheet, page.window, PSN_APPLY, closing);
        if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) {
            if (INT(i) != sheet.current)
                ActivatePage(sheet, INT(i));
            return false;
        }
    }
    sheet.applied = true;
    for (SheetPage &page : sheet.pages)
        page.changed = false;
    UpdateApply(sheet);
    return true;
}

void EndSheet(Sheet &sheet, INT_PTR result) {
    sheet.ended = true;
    if (sheet.header.dwFlags & PSH_MODELESS)
        ShowWindow(sheet.window, SW_HIDE);
    else
        EndDialog(sheet.window, result);
}

void Cancel(Sheet &sheet) {
    if (sheet.current >= 0 &&
        NotifyPage(sheet, sheet.pages[size_t(sheet.current)].window, PSN_QUERYCANCEL))
        return;
    for (SheetPage &page : sheet.pages)
        NotifyPage(sheet, page.window, PSN_RESET);
    EndSheet(sheet, sheet.applied ? 1 : 0);
}

void Command(Sheet &sheet, WORD id) {
    switch (id) {
        case IDOK:
            if (ApplyPages(sheet, true))
                EndSheet(sheet, 1);
            break;
        case IDCANCEL:
            Cancel(sheet);
            break;
        case IDC_PROPSHEET_APPLY:
            if (ApplyPages(sheet, false) && sheet.current >= 0)
                NotifyPage(sheet, sheet.pages[size_t(sheet.current)].window, PSN_SETACTIVE);
            break;
        case IDHELP:
            if (sheet.current >= 0)
                NotifyPage(sheet, sheet.pages[size_t(sheet.current)].window, PSN_HELP);
            break;
    }
}

// The sheet's own keys, taken before the dialog manager has them: Ctrl+Tab and Ctrl+Page Down
// go to the next page, Ctrl+Shift+Tab and Ctrl+Page Up to the one before, round at the ends,
// as clicking that tab would (the page being left may refuse). The tab control then holds the
// focus, since the focus may have been on the page now hidden.
bool SheetKey(Sheet &sheet, const MSG &message) {
    if (message.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0 || !sheet.window ||
        (message.hwnd != sheet.window && !IsChild(sheet.window, message.hwnd)))
        return false;
    INT direction = 0;
    if (message.wParam == VK_TAB)
        direction = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
    else if (message.wParam == VK_NEXT)
        direction = 1;
    else if (message.wParam == VK_PRIOR)
        direction = -1;
    if (direction == 0)
        return false;
    const INT count = INT(sheet.pages.size());
    if (count > 1 && sheet.current >= 0 && LeaveCurrent(sheet) &&
        ActivatePage(sheet, (sheet.current + direction + count) % count, direction))
        SetFocus(sheet.tabs);
    return true;
}

// A modal sheet runs its own message loop, as the dialog manager's would, with the sheet's keys
// looked at first; it ends as a modal dialog does, by EndDialog or the window's end.
bool SheetDone(HWND window) {
    std::lock_guard<std::recursive_mutex> hold(user::TreeLock());
    user::Window *record = user::Peek(window);
    return !record || record->destroying || record->modalEnded;
}

INT_PTR RunModalSheet(Sheet &sheet, HWND window, HWND owner) {
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    if (!SheetDone(window))
        ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (!SheetDone(window)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(INT(message.wParam));  // for the loop outside, as dialogs do
            break;
        }
        if (got == -1)
            break;
        if (!SheetKey(sheet, message) && !IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    INT_PTR result = -1;
    {
        std::lock_guard<std::recursive_mutex> hold(user::TreeLock());
        if (user::Window *record = user::Peek(window); record && record->modalEnded)
            result = record->modalResult;
    }
    if (disableOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(window))
        DestroyWindow(window);
    return result;
}

// Lays out the tab control around the largest page and the buttons in a row below it, right
// aligned, then sizes the sheet to hold them.
void LayOut(Sheet &sheet) {
    RECT units{kMargin, kMargin, kButtonWidth, kButtonHeight};
    MapDialogRect(sheet.window, &units);
    const LONG margin = units.left, buttonWidth = units.right, buttonHeight = units.bottom;
    RECT gap{kButtonGap, kPageInset, 0, 0};
    MapDialogRect(sheet.window, &gap);
    LONG pageWidth = 0, pageHeight = 0;
    for (const SheetPage &page : sheet.pages) {
        RECT size{0, 0, page.dialog.cx, page.dialog.cy};
        MapDialogRect(sheet.window, &size);
        pageWidth = std::max(pageWidth, size.right);
        pageHeight = std::max(pageHeight, size.bottom);
    }
    RECT tabs{0, 0, pageWidth + 2 * gap.top, pageHeight + 2 * gap.top};
    SendMessageW(sheet.tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tabs));
    OffsetRect(&tabs, margin - tabs.left, margin - tabs.top);
    SetWindowPos(sheet.tabs, HWND_BOTTOM, tabs.left, tabs.top, tabs.right - tabs.left,
                 tabs.bottom - tabs.top, SWP_NOACTIVATE);
    RECT display = tabs;
    SendMessageW(sheet.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    sheet.pageArea = {display.left + gap.top, display.top + gap.top,
                      display.left + gap.top + pageWidth, display.top + gap.top + pageHeight};

    const LONG width = tabs.right + margin;
    const LONG buttonsTop = tabs.bottom + margin;
    LONG right = tabs.right;
    for (auto row = std::rbegin(kButtons); row != std::rend(kButtons); ++row) {
        HWND button = GetDlgItem(sheet.window, row->id);
        if (!button)
            continue;
        SetWindowPos(button, nullptr, right - buttonWidth, buttonsTop, buttonWidth, buttonHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        right -= buttonWidth + gap.left;
    }
    RECT frame{0, 0, width, buttonsTop + buttonHeight + margin};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(sheet.window, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(sheet.window, GWL_EXSTYLE)));
    // Centred on the work area, as a sheet without a placement of its own appears.
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const LONG frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
    SetWindowPos(sheet.window, nullptr, work.left + (work.right - work.left - frameWidth) / 2,
                 work.top + (work.bottom - work.top - frameHeight) / 2, frameWidth, frameHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Answers a message of the sheet's own: the value goes back through DWLP_MSGRESULT.
INT_PTR Answer(HWND window, LONG_PTR value) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, value);
    return TRUE;
}

INT PageIndexOf(const Sheet &sheet, HWND window, HPROPSHEETPAGE handle) {
    for (size_t i = 0; i < sheet.pages.size(); ++i)
        if ((window && sheet.pages[i].window == window) ||
            (handle && sheet.pages[i].handle == handle))
            return INT(i);
    return -1;
}

INT_PTR CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Sheet *sheet = reinterpret_cast<Sheet *>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        sheet = reinterpret_cast<Sheet *>(lParam);
        sheet->window = window;
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        sheet->tabs = GetDlgItem(window, IDC_PROPSHEET_TABS);
        for (const SheetPage &page : sheet->pages) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPWSTR>(page.title.c_str());
            SendMessageW(sheet->tabs, TCM_INSERTITEMW, sheet->pages.size(),
                         reinterpret_cast<LPARAM>(&item));
        }
        LayOut(*sheet);
        if ((sheet->header.dwFlags & PSH_USECALLBACK) && sheet->header.pfnCallback)
            sheet->header.pfnCallback(window, PSCB_INITIALIZED, 0);
        INT start = 0;
        if (sheet->header.dwFlags & PSH_USEPSTARTPAGE) {
            const std::u16string wanted =
                TextOrResource(sheet->header.hInstance, sheet->header.pStartPage);
            for (size_t i = 0; i < sheet->pages.size(); ++i)
                if (sheet->pages[i].title == wanted)
                    start = INT(i);
        } else if (sheet->header.nStartPage < sheet->pages.size()) {
            start = INT(sheet->header.nStartPage);
        }
        if (!ActivatePage(*sheet, start)) {
            EndSheet(*sheet, -1);
            return FALSE;
        }
        if (HWND ok = GetDlgItem(window, IDOK))
            SetFocus(ok);
        return FALSE;
    }
    if (!sheet)
        return FALSE;
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED)
                Command(*sheet, LOWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto *header = reinterpret_cast<const NMHDR *>(lParam);
            if (!header || header->hwndFrom != sheet->tabs)
                return FALSE;
            if (header->code == TCN_SELCHANGING)
                return Answer(window, LeaveCurrent(*sheet) ? FALSE : TRUE);
            if (header->code == TCN_SELCHANGE) {
                const INT wanted = INT(SendMessageW(sheet->tabs, TCM_GETCURSEL, 0, 0));
                if (!ActivatePage(*sheet, wanted) && sheet->current >= 0)
                    SendMessageW(sheet->tabs, TCM_SETCURSEL, WPARAM(sheet->current), 0);
            }
            return TRUE;
        }
        case PSM_CHANGED:
        case PSM_UNCHANGED: {
            const INT index = PageIndexOf(*sheet, reinterpret_cast<HWND>(wParam), nullptr);
            if (index >= 0)
                sheet->pages[size_t(index)].changed = message == PSM_CHANGED;
            UpdateApply(*sheet);
            return Answer(window, 0);
        }
        case PSM_SETCURSEL: {
            INT index = PageIndexOf(*sheet, nullptr, reinterpret_cast<HPROPSHEETPAGE>(lParam));
            if (index < 0 && wParam < sheet->pages.size())
                index = INT(wParam);
            const bool moved =
                index >= 0 &&
                (index == sheet->current || (LeaveCurrent(*sheet) && ActivatePage(*sheet, index)));
            return Answer(window, moved);
        }
        case PSM_APPLY:
            return Answer(window, ApplyPages(*sheet, false));
        case PSM_PRESSBUTTON: {
            static const WORD kPressed[] = {0, 0, 0, IDOK, IDC_PROPSHEET_APPLY, IDCANCEL, IDHELP};
            if (wParam < std::size(kPressed) && kPressed[wParam])
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(kPressed[wParam], BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(window, kPressed[wParam])));
            return Answer(window, 0);
        }
        case PSM_CANCELTOCLOSE:
            if (HWND cancel = GetDlgItem(window, IDCANCEL))
                EnableWindow(cancel, FALSE);
            SetDlgItemTextW(window, IDOK, u"Close");
            return Answer(window, 0);
        case PSM_QUERYSIBLINGS:
            for (const SheetPage &page : sheet->pages)
                if (page.window)
                    if (LRESULT answer =
                            SendMessageW(page.window, PSM_QUERYSIBLINGS, wParam, lParam))
                        return Answer(window, answer);
            return Answer(window, 0);
        case PSM_GETTABCONTROL:
            return Answer(window, reinterpret_cast<LONG_PTR>(sheet->tabs));
        case PSM_GETCURRENTPAGEHWND:
            return Answer(window, sheet->ended || sheet->current < 0
                                      ? 0
                                      : reinterpret_cast<LONG_PTR>(
                                            sheet->pages[size_t(sheet->current)].window));
        case PSM_ISDIALOGMESSAGE: {
            const auto *asked = reinterpret_cast<LPMSG>(lParam);
            return Answer(window,
                          asked && (SheetKey(*sheet, *asked) ||
                                    IsDialogMessageW(window, reinterpret_cast<LPMSG>(lParam))));
        }
        case PSM_SETTITLEW: {
            std::u16string title =
                TextOrResource(sheet->header.hInstance, reinterpret_cast<LPCWSTR>(lParam));
            if (wParam & PSH_PROPTITLE)
                title += u" Properties";
            SetWindowTextW(window, title.c_str());
            return Answer(window, 0);
        }
        case WM_CLOSE:
            Cancel(*sheet);
            return TRUE;
        case WM_NCDESTROY:
            // A modeless sheet goes with its window; a modal one is released by PropertySheetW.
            if (sheet->header.dwFlags & PSH_MODELESS) {
                SetWindowLongPtrW(window, DWLP_USER, 0);
                for (SheetPage &page : sheet->pages)
                    DestroyPropertySheetPage(page.handle);
                delete sheet;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace
}  // namespace platform::comctl

using namespace platform::comctl;

extern "C" {

PLATFORM_API HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
    if (!page || page->dwSize < kSmallestPage || page->dwSize > kLargestPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RegisterAllClasses();
    auto *record = new _PSP;
    record->bytes.assign(reinterpret_cast<const BYTE *>(page),
                         reinterpret_cast<const BYTE *>(page) + page->dwSize);
    record->bytes.resize(std::max<size_t>(page->dwSize, sizeof(PROPSHEETPAGEW)), 0);
    PROPSHEETPAGEW &copy = record->page();
    if ((copy.dwFlags & PSP_USECALLBACK) && copy.pfnCallback)
        copy.pfnCallback(nullptr, PSPCB_ADDREF, &copy);
    if ((copy.dwFlags & PSP_USEREFPARENT) && copy.pcRefParent)
        ++*copy.pcRefParent;
    ThePages().Add(record);
    return record;
}

PLATFORM_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    if (!ThePages().Remove(page)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    PROPSHEETPAGEW &copy = page->page();
    if ((copy.dwFlags & PSP_USECALLBACK) && copy.pfnCallback)
        copy.pfnCallback(nullptr, PSPCB_RELEASE, &copy);
    if ((copy.dwFlags & PSP_USEREFPARENT) && copy.pcRefParent)
        --*copy.pcRefParent;
    delete page;
    return TRUE;
}

PLATFORM_API INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) {
    if (!header || header->dwSize < kSmallestHeader || header->nPages == 0 ||
        header->nPages > kMostPages || !header->phpage || (header->dwFlags & PSH_WIZARD)) {
        SetLastError(header && (header->dwFlags & PSH_WIZARD) ? ERROR_NOT_SUPPORTED
                                                              : ERROR_INVALID_PARAMETER);
        return -1;
    }
    RegisterAllClasses();
    auto sheet = std::make_unique<Sheet>();
    std::memcpy(&sheet->header, header, std::min<size_t>(header->dwSize, sizeof sheet->header));
    // The sheet owns its pages from here: made from the records, or the handles it was given.
    bool ok = true;
    const BYTE *record = reinterpret_cast<const BYTE *>(header->ppsp);
    for (UINT i = 0; i < header->nPages; ++i) {
        SheetPage page;
        if (header->dwFlags & PSH_PROPSHEETPAGE) {
            const auto *description = reinterpret_cast<LPCPROPSHEETPAGEW>(record);
            page.handle = CreatePropertySheetPageW(description);
            if (page.handle)
                record += description->dwSize;
        } else {
            page.handle = IsLivePage(header->phpage[i]) ? header->phpage[i] : nullptr;
        }
        if (!page.handle) {
            ok = false;
            break;
        }
        sheet->pages.push_back(std::move(page));
    }
    for (SheetPage &page : sheet->pages) {
        const PROPSHEETPAGEW &description = page.handle->page();
        ok = ok && LoadPageTemplate(description, page.dialog);
        page.title = (description.dwFlags & PSP_USETITLE)
                         ? TextOrResource(description.hInstance, description.pszTitle)
                         : page.dialog.caption;
    }
    INT_PTR result = -1;
    if (ok) {
        sheet->caption = TextOrResource(header->hInstance, header->pszCaption);
        if (header->dwFlags & PSH_PROPTITLE)
            sheet->caption += u" Properties";
        TemplateWriter writer;
        WORD items = 1;
        for (const ButtonRow &row : kButtons)
            items += ShowsButton(*sheet, row.id) ? 1 : 0;
        writer.Header(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT |
                          WS_CLIPCHILDREN | DS_CONTEXTHELP,
                      items, sheet->caption);
        writer.Item(WS_TABSTOP | WS_CLIPSIBLINGS, IDC_PROPSHEET_TABS, WC_TABCONTROLW, u"");
        for (const ButtonRow &row : kButtons)
            if (ShowsButton(*sheet, row.id))
                writer.Item(row.style, row.id, u"Button", row.text);
        if (header->dwFlags & PSH_MODELESS) {
            HWND window =
                CreateDialogIndirectParamW(header->hInstance, writer.Data(), header->hwndParent,
                                           SheetProc, reinterpret_cast<LPARAM>(sheet.get()));
            if (window) {
                ShowWindow(window, SW_SHOW);
                sheet.release();  // freed with its window
                return reinterpret_cast<INT_PTR>(window);
            }
        } else if (HWND window = CreateDialogIndirectParamW(
                       header->hInstance, writer.Data(), header->hwndParent, SheetProc,
                       reinterpret_cast<LPARAM>(sheet.get()))) {
            result = RunModalSheet(*sheet, window, header->hwndParent);
        }
    }
    for (SheetPage &page : sheet->pages)
        DestroyPropertySheetPage(page.handle);
    return result;
}

}  // extern "C"
