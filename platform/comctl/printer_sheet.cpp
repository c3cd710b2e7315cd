// The common printer property-sheet host: how printer interface modules show their sheets.
//
// CommonPropertySheetUIW calls the module's function with PROPSHEETUI_REASON_INIT, in which the
// module adds its pages through the host function (pfnComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE);
// then PROPSHEETUI_REASON_GET_INFO_HEADER for the sheet's title and flags; then it runs the
// sheet. A page that takes its settings (on Apply or OK) tells the host with CPSFUNC_SET_RESULT,
// which the host hands to the module as PROPSHEETUI_REASON_SET_RESULT. When the sheet is closed
// the module hears PROPSHEETUI_REASON_DESTROY (lParam TRUE after OK), also after a failed INIT,
// so it can always release what it made.
#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "comctl/controls.h"

namespace platform::comctl {
namespace {

struct Host {
    PFNPROPSHEETUI ui = nullptr;
    PROPSHEETUI_INFO info{};
    std::vector<HPROPSHEETPAGE> pages;
    HPROPSHEETPAGE startPage = nullptr;
};

LiveHandles<Host *> &TheHosts() {
    static auto *hosts = new LiveHandles<Host *>;
    return *hosts;
}

Host *HostOf(HANDLE handle) {
    auto *host = static_cast<Host *>(handle);
    return TheHosts().Contains(host) ? host : nullptr;
}

LONG CallUi(Host &host, WORD reason, LPARAM lParam) {
    host.info.Reason = reason;
    return host.ui(&host.info, lParam);
}

// The host function the module calls. A page added is known afterwards by the handle this
// returns (its page handle), which is also what CPSFUNC_SET_RESULT names.
LONG_PTR CALLBACK HostFunction(HANDLE handle, UINT function, LPARAM first, LPARAM second) {
    Host *host = HostOf(handle);
    if (!host) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (function) {
        case CPSFUNC_ADD_HPROPSHEETPAGE:
        case CPSFUNC_ADD_PROPSHEETPAGEW: {
            HPROPSHEETPAGE page =
                function == CPSFUNC_ADD_HPROPSHEETPAGE
                    ? reinterpret_cast<HPROPSHEETPAGE>(first)
                    : CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(first));
            if (!page ||
                std::find(host->pages.begin(), host->pages.end(), page) != host->pages.end()) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            host->pages.push_back(page);
            return reinterpret_cast<LONG_PTR>(page);
        }
        case CPSFUNC_GET_PAGECOUNT:
            return LONG_PTR(host->pages.size());
        case CPSFUNC_SET_HSTARTPAGE: {
            auto page = reinterpret_cast<HPROPSHEETPAGE>(first);
            if (std::find(host->pages.begin(), host->pages.end(), page) == host->pages.end())
                return 0;
            host->startPage = page;
            return 1;
        }
        case CPSFUNC_SET_RESULT: {
            SETRESULT_INFO result{};
            result.cbSize = sizeof result;
            result.hSetResult = reinterpret_cast<HANDLE>(first);
            result.Result = second;
            return CallUi(*host, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result));
        }
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

}  // namespace
}  // namespace platform::comctl

using namespace platform::comctl;

extern "C" {

PLATFORM_API LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI ui, LPARAM lParam,
                                         LPDWORD result) {
    if (result)
        *result = CPSUI_CANCEL;
    if (!ui) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERR_CPSUI_GETLASTERROR;
    }
    Host host;
    host.ui = ui;
    host.info.cbSize = sizeof host.info;
    host.info.Version = PROPSHEETUI_INFO_VERSION;
    host.info.hComPropSheet = &host;
    host.info.pfnComPropSheet = HostFunction;
    host.info.lParamInit = lParam;
    TheHosts().Add(&host);
    LONG outcome = ERR_CPSUI_GETLASTERROR;
    if (CallUi(host, PROPSHEETUI_REASON_INIT, lParam) > 0 && !host.pages.empty()) {
        PROPSHEETUI_INFO_HEADER info{};
        info.cbSize = sizeof info;
        info.hWndParent = owner;
        if (CallUi(host, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&info)) > 0) {
            PROPSHEETHEADERW header{};
            header.dwSize = sizeof header;
            header.dwFlags = ((info.Flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0) |
                             ((info.Flags & PSUIHDRF_PROPTITLE) ? PSH_PROPTITLE : 0);
            header.hwndParent = info.hWndParent ? info.hWndParent : owner;
            header.hInstance = info.hInst;
            header.pszCaption = info.pTitle ? info.pTitle : u"";
            header.nPages = UINT(host.pages.size());
            const auto start = std::find(host.pages.begin(), host.pages.end(), host.startPage);
            header.nStartPage = start == host.pages.end() ? 0 : UINT(start - host.pages.begin());
            header.phpage = host.pages.data();
            // The sheet takes the pages and releases them when it closes.
            const INT_PTR shown = PropertySheetW(&header);
            host.pages.clear();
            if (shown >= 0)
                outcome = shown > 0 ? CPSUI_OK : CPSUI_CANCEL;
        }
    }
    for (HPROPSHEETPAGE page : host.pages)
        DestroyPropertySheetPage(page);
    host.pages.clear();
    CallUi(host, PROPSHEETUI_REASON_DESTROY, outcome == CPSUI_OK);
    TheHosts().Remove(&host);
    if (result && outcome >= 0)
        *result = DWORD(outcome);
    return outcome;
}

}  // extern "C"
