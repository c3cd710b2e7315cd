// The abort state of print jobs, as drivers ask for it between bands: a job stops once the
// application's abort procedure says so or the application aborted the document.
#include "gdihost/printer_device.h"

extern "C" PLATFORM_API BOOL EngCheckAbort(SURFOBJ *surface) {
    platform::gdihost::PrinterDevice *printer =
        platform::gdihost::PrinterDevice::OfSurface(surface);
    return printer ? printer->CheckAbort() : FALSE;
}
