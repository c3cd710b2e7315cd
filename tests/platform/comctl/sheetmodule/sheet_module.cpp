// The property-sheet test module: a printer interface module in miniature. Its interface
// function adds two pages (templates of its own resources) through the common printer
// property-sheet host, and its pages report their settings with CPSFUNC_SET_RESULT when they
// are applied, as a driver's pages do. Everything they hear goes into a log the tests read.
#include <cstdlib>
#include <string>

#include "platform/comctl.h"
#include "platform/kernel.h"
#include "sheet_ids.h"
#include "sheet_module.h"

namespace {

// Adds three dialog pages to the host's property sheet and records what they and the interface
// function hear. The loader's call stores the module handle; the host's INIT call then fills one
// context for each page and hands the page a pointer to it. From there PageProc logs messages, and
// on apply it calls back into the host, whose SET_RESULT reaches SampleUi with the page's handle.
// The log and the refusal settings are shared by all pages and last until SampleClear.
HINSTANCE module = nullptr;
// Grows by one newline-ended line for each Log call; SampleEvents exposes its buffer directly.
std::string events;
// A template identifier; 0 matches no page, because the templates start at 100.
int refusingPage = 0;
std::string refusal;

// Pages keep a raw pointer to their entry, so entries must live as long as the sheet; static
// storage gives that.
struct PageContext {
    int templateId;
    HANDLE host;
    PFNCOMPROPSHEET hostFunction;
    LONG_PTR pageHandle;  // what the host returned when the page was added
};
// INIT fills these in the order paper, graphics, about, and SET_RESULT relies on that order to
// turn a handle back into a template.
PageContext contexts[3];

void Log(const std::string &line) {
    events += line + "\n";
}

// Null marks a code the module does not follow; PageProc then returns FALSE and leaves the
// notification unanswered and unlogged.
const char *NotificationName(UINT code) {
    switch (code) {
        case PSN_SETACTIVE:
            return "PSN_SETACTIVE";
        case PSN_KILLACTIVE:
            return "PSN_KILLACTIVE";
        case PSN_APPLY:
            return "PSN_APPLY";
        case PSN_RESET:
            return "PSN_RESET";
        case PSN_HELP:
            return "PSN_HELP";
        case PSN_QUERYCANCEL:
            return "PSN_QUERYCANCEL";
    }
    return nullptr;
}

// The context is null until WM_INITDIALOG has stored it, and controls can send messages earlier,
// so the other cases test it before use.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *context = reinterpret_cast<PageContext *>(GetWindowLongPtrW(page, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            // For a property-sheet page, lParam points to the PROPSHEETPAGEW, whose own lParam is
            // the address INIT put there.
            context =
                reinterpret_cast<PageContext *>(reinterpret_cast<PROPSHEETPAGEW *>(lParam)->lParam);
            SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
            Log("page " + std::to_string(context->templateId) + " WM_INITDIALOG");
            if (context->templateId == IDD_PAPER) {
                for (const char16_t *paper : {u"Standard 83 x 120 mm", u"Postcard 100 x 148 mm"})
                    SendDlgItemMessageW(page, IDC_SIZE_LIST, CB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(paper));
                SendDlgItemMessageW(page, IDC_SIZE_LIST, CB_SETCURSEL, 0, 0);
                // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word,
                // so this is 1 to 50.
                SendDlgItemMessageW(page, IDC_COPIES_SPIN, UDM_SETRANGE, 0, MAKELPARAM(50, 1));
                SendDlgItemMessageW(page, IDC_COPIES_SPIN, UDM_SETPOS, 0, MAKELPARAM(1, 0));
                CheckRadioButton(page, IDC_LANDSCAPE, IDC_PORTRAIT, IDC_PORTRAIT);
            } else {
                // Runs for each template other than the paper page.
                for (int id : {IDC_RED, IDC_CONTRAST}) {
                    // Here the low word is the minimum, the reverse of the spin control; it is
                    // read as signed, so 0xFFFB gives -5.
                    SendDlgItemMessageW(page, id, TBM_SETRANGE, FALSE, MAKELPARAM(-5, 5));
                    SendDlgItemMessageW(page, id, TBM_SETPOS, TRUE, 0);
                }
            }
            return TRUE;
        }
        case WM_COMMAND:
            // Notifications with other codes, such as a changed edit field, are neither logged nor
            // counted as a change.
            if (context && HIWORD(wParam) == BN_CLICKED) {
                Log("page " + std::to_string(context->templateId) + " clicked " +
                    std::to_string(LOWORD(wParam)));
                // Tells the sheet that the page has unsaved settings, which enables its Apply
                // button.
                SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
            }
            return TRUE;
        case WM_HSCROLL:
            if (context) {
                Log("page " + std::to_string(context->templateId) + " slider " +
                    std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(lParam))) + " code " +
                    std::to_string(LOWORD(wParam)));
                SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
            }
            return TRUE;
        case WM_NOTIFY: {
            // Controls send WM_NOTIFY too, with other structures behind the same NMHDR. Only hdr
            // may be read until the code is known to be a PSN_ one.
            const auto *notification = reinterpret_cast<const PSHNOTIFY *>(lParam);
            const char *name = NotificationName(notification->hdr.code);
            if (!context || !name)
                return FALSE;
            std::string line = "page " + std::to_string(context->templateId) + " " + name;
            // For PSN_APPLY this value is nonzero when OK closes the sheet and zero for the Apply
            // button.
            if (notification->hdr.code == PSN_APPLY)
                line += " " + std::to_string(notification->lParam);
            Log(line);
            // Zero accepts each of the notifications handled here.
            LONG_PTR answer = 0;
            const bool refuses = refusingPage == context->templateId;
            if (notification->hdr.code == PSN_KILLACTIVE && refuses && refusal == "killactive")
                answer = TRUE;
            if (notification->hdr.code == PSN_QUERYCANCEL && refuses && refusal == "cancel")
                answer = TRUE;
            // Tests for the prefix. "setactive 101" has 13 characters, so the number is read from
            // offset 10 and gives 101; plain "setactive" has 9 and gives -1.
            if (notification->hdr.code == PSN_SETACTIVE && refuses &&
                refusal.rfind("setactive", 0) == 0)
                answer = refusal.size() > 10 ? std::atoi(refusal.c_str() + 10) : -1;
            if (notification->hdr.code == PSN_APPLY) {
                // A refusing page does not call the host, so it reports no result for this apply.
                if (refuses && refusal == "apply")
                    answer = PSNRET_INVALID_NOCHANGEPAGE;
                else
                    context->hostFunction(context->host, CPSFUNC_SET_RESULT, context->pageHandle,
                                          CPSUI_OK);
            }
            // The return value of a dialog procedure only says that the message was handled; the
            // sheet reads the actual answer from DWLP_MSGRESULT.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

DRIVER_EXPORT BOOL DllInitialize(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        module = instance;
    return TRUE;
}

// Returns 1 for a reason it handled, 0 when INIT could not add a page, and -1 for an unknown
// reason.
DRIVER_EXPORT LONG SampleUi(PPROPSHEETUI_INFO info, LPARAM lParam) {
    // Static because the header keeps only a pointer to it after the call has returned.
    static WCHAR title[64];
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT: {
            Log("INIT " + std::to_string(lParam));
            const int templates[3] = {IDD_PAPER, IDD_GRAPHICS, IDD_ABOUT};
            for (int i = 0; i < 3; ++i) {
                // Filled before the page exists, since the page receives this address; the handle
                // stays 0 until the host returns one.
                contexts[i] = {templates[i], info->hComPropSheet, info->pfnComPropSheet, 0};
                PROPSHEETPAGEW page{};
                page.dwSize = sizeof page;
                page.hInstance = module;
                page.pszTemplate = MAKEINTRESOURCEW(templates[i]);
                page.pfnDlgProc = PageProc;
                page.lParam = reinterpret_cast<LPARAM>(&contexts[i]);
                HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
                contexts[i].pageHandle =
                    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                          reinterpret_cast<LPARAM>(handle), 0);
                if (!contexts[i].pageHandle)
                    return 0;
            }
            // Logged again by GET_INFO_HEADER, which shows whether the host carried the value
            // between calls.
            info->UserData = 42;
            return 1;
        }
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            auto *header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
            LoadStringW(module, IDS_SHEET_TITLE, title, 64);
            header->pTitle = title;
            header->Flags = PSUIHDRF_PROPTITLE;
            header->hInst = module;
            Log("GET_INFO_HEADER " + std::to_string(info->UserData));
            return 1;
        }
        case PROPSHEETUI_REASON_SET_RESULT: {
            const auto *result = reinterpret_cast<const SETRESULT_INFO *>(lParam);
            // Finds the page whose handle the host passes; the second handle gives 101, and an
            // unknown one gives 0.
            const int page =
                result->hSetResult == reinterpret_cast<HANDLE>(contexts[0].pageHandle) ? IDD_PAPER
                : result->hSetResult == reinterpret_cast<HANDLE>(contexts[1].pageHandle)
                    ? IDD_GRAPHICS
                : result->hSetResult == reinterpret_cast<HANDLE>(contexts[2].pageHandle) ? IDD_ABOUT
                                                                                         : 0;
            Log("SET_RESULT " + std::to_string(page) + " " + std::to_string(result->Result));
            // Each report overwrites the one before, so the last page to apply decides the value.
            info->Result = ULONG_PTR(result->Result);
            return 1;
        }
        case PROPSHEETUI_REASON_DESTROY:
            Log("DESTROY " + std::to_string(lParam));
            return 1;
    }
    return -1;
}

// The pointer is good only until the next logged line or SampleClear, so copy the text before
// driving the sheet further.
DRIVER_EXPORT const char *SampleEvents() {
    return events.c_str();
}

// Leaves the page contexts alone, so it can be called while a sheet is open.
DRIVER_EXPORT void SampleClear() {
    events.clear();
    refusingPage = 0;
    refusal.clear();
}

// A null text is replaced because std::string cannot be assigned from a null pointer.
DRIVER_EXPORT void SampleRefuse(int page, const char *what) {
    refusingPage = page;
    refusal = what ? what : "";
}
