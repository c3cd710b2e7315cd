// Drives the installed graphics driver as GDI does: the module loaded by its path in the
// platform root, the enable handshake, a device context (DrvEnablePDEV ... DrvEnableSurface),
// documents and pages walked band by band, with each band's drawing replayed through the
// driver's hooked functions in band coordinates, as GDI's replay does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ddi_driver.h"
#include "platform/spool.h"
#include "settings/driver_devmode.h"

namespace dditest {

// The driver's function table by index, from DrvEnableDriver.
class DriverModule {
  public:
    // Loads rasterdrv.so from the driver directory of the current platform root.
    bool Load();
    ~DriverModule();

    template <typename Function>
    Function Get(ULONG index) const {
        for (const DRVFN &entry : table_)
            if (entry.iFunc == index)
                return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(entry.pfn));
        return nullptr;
    }
    HMODULE handle() const { return module_; }
    const std::vector<DRVFN> &table() const { return table_; }

  private:
    HMODULE module_ = nullptr;
    std::vector<DRVFN> table_;
};

// What the drawing of one band is handed: the page surface and where the band lies on the page.
struct BandCall {
    SURFOBJ *surface;
    POINTL origin;  // page position of the band's top-left pixel
    int walk;       // 0 for the page's first band walk, 1 for the walk after a prescan
};
using PageDrawing = std::function<void(const BandCall &)>;

// One device context on a printer.
class DeviceContext {
  public:
    DeviceContext(const DriverModule &driver, HANDLE printer)
        : driver_(driver), printer_(printer) {}
    ~DeviceContext();

    // DrvEnablePDEV (NULL settings: the driver's defaults), DrvCompletePDEV, DrvEnableSurface.
    bool Enable(const DRIVER_DEVMODE *settings);
    void Disable();

    bool StartDoc(const std::u16string &name = u"Driver test");
    bool EndDoc();
    // One page: DrvStartPage, the band walks until (-1, -1) with `draw` called for each band,
    // DrvSendPage. The band origins of every walk are recorded.
    bool Page(const PageDrawing &draw);
    // After DrvResetPDEV the document goes on in `next`, which ends it.
    void HandDocumentTo(DeviceContext &next) {
        next.docOpen_ = docOpen_;
        docOpen_ = false;
    }
    ULONG Escape(ULONG escape, ULONG inBytes, void *in, ULONG outBytes, void *out);

    DHPDEV pdev() const { return pdev_; }
    SURFOBJ *surface() const { return surface_; }
    const GDIINFO &gdiInfo() const { return gdiInfo_; }
    const DEVINFO &devInfo() const { return devInfo_; }
    // Band origins of the last page, one list per band walk.
    const std::vector<std::vector<POINTL>> &walks() const { return walks_; }

    const DriverModule &driver() const { return driver_; }

  private:
    const DriverModule &driver_;
    HANDLE printer_;
    DHPDEV pdev_ = nullptr;
    HSURF surfaceHandle_ = nullptr;
    SURFOBJ *surface_ = nullptr;
    GDIINFO gdiInfo_ = {};
    DEVINFO devInfo_ = {};
    bool docOpen_ = false;
    std::vector<std::vector<POINTL>> walks_;
};

// ---- Drawing helpers: the calls GDI makes for a page's drawing, in band coordinates ----------

// A solid fill of a page rectangle with DrvBitBlt (PATCOPY) and a solid brush.
BOOL FillRect(const DriverModule &driver, const BandCall &band, RECTL page, ULONG colour);
// A copy of a 24-bit bitmap of one colour into a page rectangle with DrvCopyBits.
BOOL CopyBitmap(const DriverModule &driver, const BandCall &band, RECTL page, BYTE red, BYTE green,
                BYTE blue);

// The settings record as the printer interface builds it: the description's defaults.
DRIVER_DEVMODE DefaultSettings();

}  // namespace dditest
