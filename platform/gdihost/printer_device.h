// A printer device context's side of GDI: the enabled driver (PDEV and band surface), the
// document and page state, and the recording of the page that EndPage replays band by band.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gdi/execute.h"
#include "gdi/objects.h"
#include "gdihost/driver_module.h"

namespace platform::gdihost {

class PrinterDevice : public gdi::DcBackend {
  public:
    ~PrinterDevice() override;

    // Opens the printer and loads its driver. The PDEV and its surface are enabled when first
    // needed (Enable), so a device context only measured or made compatible costs no driver
    // call and may be opened by the driver itself while it prints.
    static std::unique_ptr<PrinterDevice> Open(const std::u16string &printer,
                                               const DEVMODEW *devmode);

    bool Submit(gdi::DrawCommand &&command) override;
    INT DeviceCaps(INT index) override;
    PrinterDevice *Printer() override { return this; }

    INT StartDocument(const DOCINFOW *info);
    INT StartPage();
    INT EndPage();
    INT EndDocument();
    INT AbortDocument();
    bool Reset(const DEVMODEW *devmode);
    INT Escape(INT escape, INT inBytes, LPCSTR in, INT outBytes, LPSTR out);
    void SetAbortProcedure(HDC dc, ABORTPROC procedure);
    void Progress(PLATFORM_PRINT_PROGRESS &progress) const;

    // EngCheckAbort for this device's surface: TRUE once the job is to stop.
    BOOL CheckAbort();
    // The device whose band surface that is, or null.
    static PrinterDevice *OfSurface(const SURFOBJ *surface);

  private:
    PrinterDevice() = default;
    // Enables the PDEV and its surface the first time; false when the driver refuses.
    bool Enable();
    bool EnablePdev(const DEVMODEW *devmode, DHPDEV &pdev, GDIINFO &caps, DEVINFO &info);
    bool EnableSurface();
    void DisableSurface();
    bool ReplayPage();
    bool ReplayBands(gdi::PreparedPage &page);
    void CountBand(const POINTL &origin);

    std::shared_ptr<DriverModule> driver_;
    std::u16string printerName_;
    std::vector<BYTE> devmode_;  // the settings the PDEV is enabled with; empty for none
    HANDLE printer_ = nullptr;
    DHPDEV pdev_ = nullptr;
    GDIINFO caps_{};
    DEVINFO devInfo_{};
    HSURF surface_ = nullptr;
    SURFOBJ *lockedSurface_ = nullptr;
    bool inDocument_ = false;
    bool inPage_ = false;
    bool aborted_ = false;
    HDC dc_ = nullptr;
    ABORTPROC abortProcedure_ = nullptr;
    std::vector<gdi::DrawCommand> page_;
    // Progress of the page being replayed.
    DWORD pagesStarted_ = 0, band_ = 0, bands_ = 0, pass_ = 0;
    POINTL firstBand_{};
};

}  // namespace platform::gdihost
