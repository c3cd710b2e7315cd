// The printing calls of GDI on a printer device context: creation through the spooler's
// database, documents, pages, settings changes, escapes and the abort procedure.
#include "gdihost/printer_device.h"
#include "platform/kernel.h"

using platform::gdi::DeviceContext;
using platform::gdihost::PrinterDevice;

namespace {

// The printer behind a device context, or null (ERROR_INVALID_HANDLE) for anything else.
PrinterDevice *PrinterOf(HDC dc, std::shared_ptr<DeviceContext> &holder) {
    // The returned pointer belongs to the context's backend, so the caller must keep `holder` for
    // as long as it uses the printer.
    holder = platform::gdi::FindDc(dc);
    PrinterDevice *printer = holder ? holder->backend->Printer() : nullptr;
    if (holder && !printer)
        SetLastError(ERROR_INVALID_HANDLE);
    return printer;
}

// The context is held until `call` returns, so deleting its handle meanwhile does not destroy the
// printer under a running call. `failure` also fixes the result type.
template <class Call, class Result>
Result WithPrinter(HDC dc, Call call, Result failure) {
    std::shared_ptr<DeviceContext> holder;
    PrinterDevice *printer = PrinterOf(dc, holder);
    return printer ? call(*printer) : failure;
}

// Folds only the letters a to z. The loop stops at the end of the shorter text, so the last
// comparison holds only when both end together.
bool SameText(const char16_t *a, const char16_t *b) {
    for (; *a && *b; ++a, ++b) {
        char16_t x = *a >= u'a' && *a <= u'z' ? *a - 32 : *a;
        char16_t y = *b >= u'a' && *b <= u'z' ? *b - 32 : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

}  // namespace

extern "C" {

PLATFORM_API HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW *devmode) {
    // Only printers have device contexts of their own here; the spooler names them.
    if (!device || (driver && !SameText(driver, u"WINSPOOL"))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Opening loads the driver module, but the device itself is enabled on first need, from the
    // settings kept here.
    std::unique_ptr<PrinterDevice> printer = PrinterDevice::Open(device, devmode);
    if (!printer)
        return nullptr;
    auto context = std::make_shared<DeviceContext>();
    context->type = OBJ_DC;
    context->backend = std::move(printer);
    return platform::gdi::EnterDc(std::move(context));
}

// Returns the spooler's job number on success.
PLATFORM_API INT StartDocW(HDC dc, const DOCINFOW *info) {
    return WithPrinter(
        dc, [&](PrinterDevice &p) { return p.StartDocument(info); }, SP_ERROR);
}

PLATFORM_API INT StartPage(HDC dc) {
    return WithPrinter(
        dc, [](PrinterDevice &p) { return p.StartPage(); }, SP_ERROR);
}

// The page's recorded drawing goes to the driver during this call. SP_APPABORT tells a job stopped
// by an abort from other failures.
PLATFORM_API INT EndPage(HDC dc) {
    return WithPrinter(
        dc, [](PrinterDevice &p) { return p.EndPage(); }, SP_ERROR);
}

// A page still open is ended first, and its failure fails the document.
PLATFORM_API INT EndDoc(HDC dc) {
    return WithPrinter(
        dc, [](PrinterDevice &p) { return p.EndDocument(); }, SP_ERROR);
}

PLATFORM_API INT AbortDoc(HDC dc) {
    return WithPrinter(
        dc, [](PrinterDevice &p) { return p.AbortDocument(); }, SP_ERROR);
}

PLATFORM_API INT SetAbortProc(HDC dc, ABORTPROC procedure) {
    return WithPrinter(
        dc,
        [&](PrinterDevice &p) {
            // The handle is kept with the procedure, which receives it on each call. A null
            // procedure ends the asking.
            p.SetAbortProcedure(dc, procedure);
            return 1;
        },
        SP_ERROR);
}

PLATFORM_API HDC ResetDCW(HDC dc, const DEVMODEW *devmode) {
    // The handle stays the same, as only the device behind it changes. The call fails inside a
    // page. Null settings go to the driver as null; the printer's stored defaults are not looked
    // up as in CreateDCW.
    return WithPrinter(
        dc, [&](PrinterDevice &p) { return p.Reset(devmode) ? dc : nullptr; },
        static_cast<HDC>(nullptr));
}

PLATFORM_API INT ExtEscape(HDC dc, INT escape, INT inBytes, LPCSTR in, INT outBytes, LPSTR out) {
    // A driver without an escape entry point also gives 0.
    return WithPrinter(
        dc, [&](PrinterDevice &p) { return p.Escape(escape, inBytes, in, outBytes, out); }, 0);
}

PLATFORM_API BOOL PlatformGetPrintProgress(HDC dc, PLATFORM_PRINT_PROGRESS *progress) {
    if (!progress)
        return FALSE;
    return WithPrinter(
        dc,
        [&](PrinterDevice &p) -> BOOL {
            // Clears the whole structure first; the bytes sent are filled in only while a document
            // is open.
            p.Progress(*progress);
            return TRUE;
        },
        FALSE);
}

}  // extern "C"
