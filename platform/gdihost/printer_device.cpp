// Printer device contexts: the driver is enabled as GDI enables it (DrvEnablePDEV,
// DrvCompletePDEV, DrvEnableSurface), documents and pages go to its document entry points, and
// each page's drawing, recorded as it is made, is replayed at EndPage into the driver's hooked
// functions one band at a time while the driver walks the bands (DrvStartBanding, DrvNextBand,
// prescan passes included) until it reports no band.
#include "gdihost/printer_device.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "gdi/execute.h"
#include "platform/kernel.h"
#include "platform/spool.h"

namespace platform::gdihost {
namespace {

// Band surfaces of the enabled devices, for EngCheckAbort.
struct DeviceRegistry {
    std::mutex lock;
    std::unordered_map<const SURFOBJ *, PrinterDevice *> bySurface;
};

DeviceRegistry &Registry() {
    static auto *registry = new DeviceRegistry;  // lives until the process ends
    return *registry;
}

// Halftone pattern surfaces a driver may fill in at DrvEnablePDEV; we offer room and use none.
constexpr ULONG kPatternSurfaces = 6;

constexpr bool NoBand(const POINTL &origin) {
    return origin.x == -1 && origin.y == -1;
}

// The call set of a driver: its hooked functions, the fall-backs for the rest.
gdi::DrawCalls CallsOf(const DriverModule &driver, FLONG hooks) {
    gdi::DrawCalls calls = gdi::DrawCalls::Fallbacks();
    auto take = [&](FLONG hook, ULONG index, auto &slot) {
        using Function = std::remove_reference_t<decltype(slot)>;
        if ((hooks & hook) && driver.Entry<Function>(index))
            slot = driver.Entry<Function>(index);
    };
    take(HOOK_COPYBITS, INDEX_DrvCopyBits, calls.copyBits);
    take(HOOK_BITBLT, INDEX_DrvBitBlt, calls.bitBlt);
    take(HOOK_STRETCHBLT, INDEX_DrvStretchBlt, calls.stretchBlt);
    take(HOOK_PAINT, INDEX_DrvPaint, calls.paint);
    take(HOOK_FILLPATH, INDEX_DrvFillPath, calls.fillPath);
    take(HOOK_STROKEPATH, INDEX_DrvStrokePath, calls.strokePath);
    take(HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath, calls.strokeAndFillPath);
    take(HOOK_TEXTOUT, INDEX_DrvTextOut, calls.textOut);
    calls.realizeBrush = driver.Entry<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
    return calls;
}

// The printer's driver, as the spooler database names it.
std::u16string DriverPath(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!needed || !GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed))
        return std::u16string();
    const auto *info = reinterpret_cast<const DRIVER_INFO_2W *>(buffer.data());
    return info->pDriverPath ? info->pDriverPath : u"";
}

}  // namespace

PrinterDevice::~PrinterDevice() {
    if (inDocument_)
        AbortDocument();
    DisableSurface();
    if (pdev_)
        if (auto disable = driver_->Entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV))
            disable(pdev_);
    PlatformUnregisterDevice(reinterpret_cast<HDEV>(this));
    if (printer_)
        ClosePrinter(printer_);
}

std::unique_ptr<PrinterDevice> PrinterDevice::Open(const std::u16string &printer,
                                                   const DEVMODEW *devmode) {
    std::unique_ptr<PrinterDevice> device(new PrinterDevice);
    device->printerName_ = printer;
    if (!OpenPrinterW(device->printerName_.data(), &device->printer_, nullptr)) {
        device->printer_ = nullptr;
        return nullptr;
    }
    const std::u16string path = DriverPath(device->printer_);
    if (path.empty() || !(device->driver_ = LoadDriver(path)))
        return nullptr;
    // Without settings of the caller's the printer's stored defaults apply.
    std::vector<BYTE> stored;
    if (!devmode) {
        DWORD needed = 0;
        GetPrinterW(device->printer_, 2, nullptr, 0, &needed);
        stored.resize(needed ? needed : 1);
        if (needed && GetPrinterW(device->printer_, 2, stored.data(), needed, &needed))
            devmode = reinterpret_cast<const PRINTER_INFO_2W *>(stored.data())->pDevMode;
    }
    // The settings are kept for the device the driver enables when it is first needed.
    if (devmode) {
        const BYTE *bytes = reinterpret_cast<const BYTE *>(devmode);
        device->devmode_.assign(bytes, bytes + devmode->dmSize + devmode->dmDriverExtra);
    }
    return device;
}

bool PrinterDevice::Enable() {
    if (surface_)
        return true;
    const DEVMODEW *devmode =
        devmode_.empty() ? nullptr : reinterpret_cast<const DEVMODEW *>(devmode_.data());
    if (!pdev_ && !EnablePdev(devmode, pdev_, caps_, devInfo_)) {
        pdev_ = nullptr;
        return false;
    }
    return EnableSurface();
}

bool PrinterDevice::EnablePdev(const DEVMODEW *devmode, DHPDEV &pdev, GDIINFO &caps,
                               DEVINFO &info) {
    auto enable = driver_->Entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    if (!enable) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    caps = GDIINFO{};
    info = DEVINFO{};
    HSURF patterns[kPatternSurfaces] = {};
    pdev = enable(const_cast<DEVMODEW *>(devmode), nullptr, kPatternSurfaces, patterns, sizeof caps,
                  reinterpret_cast<ULONG *>(&caps), sizeof info, &info,
                  reinterpret_cast<HDEV>(this), printerName_.data(), printer_);
    if (!pdev)
        return false;
    // Fills and lines the fall-backs make of paths and text reach the driver as paints.
    PlatformRegisterDevice(reinterpret_cast<HDEV>(this), pdev,
                           driver_->Entry<PFN_PlatformDrvPaint>(INDEX_DrvPaint));
    if (auto complete = driver_->Entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV))
        complete(pdev, reinterpret_cast<HDEV>(this));
    return true;
}

bool PrinterDevice::EnableSurface() {
    auto enable = driver_->Entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
    surface_ = enable ? enable(pdev_) : nullptr;
    lockedSurface_ = surface_ ? EngLockSurface(surface_) : nullptr;
    if (!lockedSurface_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // GDI ties the surface to the device's PDEV; every drawing call finds it there.
    lockedSurface_->dhpdev = pdev_;
    std::lock_guard<std::mutex> guard(Registry().lock);
    Registry().bySurface[lockedSurface_] = this;
    return true;
}

void PrinterDevice::DisableSurface() {
    if (lockedSurface_) {
        {
            std::lock_guard<std::mutex> guard(Registry().lock);
            Registry().bySurface.erase(lockedSurface_);
        }
        EngUnlockSurface(lockedSurface_);
        lockedSurface_ = nullptr;
    }
    if (surface_ && pdev_)
        if (auto disable = driver_->Entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface))
            disable(pdev_);
    surface_ = nullptr;
}

PrinterDevice *PrinterDevice::OfSurface(const SURFOBJ *surface) {
    std::lock_guard<std::mutex> guard(Registry().lock);
    auto found = Registry().bySurface.find(surface);
    return found == Registry().bySurface.end() ? nullptr : found->second;
}

bool PrinterDevice::Submit(gdi::DrawCommand &&command) {
    // Drawing reaches the paper only between StartPage and EndPage.
    if (!inPage_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    page_.push_back(std::move(command));
    return true;
}

INT PrinterDevice::DeviceCaps(INT index) {
    if (!Enable())
        return 0;
    const GDIINFO &c = caps_;
    switch (index) {
        case DRIVERVERSION:
            return static_cast<INT>(c.ulVersion);
        case TECHNOLOGY:
            return static_cast<INT>(c.ulTechnology);
        case HORZSIZE:
            return static_cast<INT>(c.ulHorzSize);
        case VERTSIZE:
            return static_cast<INT>(c.ulVertSize);
        case HORZRES:
            return static_cast<INT>(c.ulHorzRes);
        case VERTRES:
            return static_cast<INT>(c.ulVertRes);
        case BITSPIXEL:
            return static_cast<INT>(c.cBitsPixel);
        case PLANES:
            return static_cast<INT>(c.cPlanes);
        case NUMCOLORS:
            return c.cBitsPixel > 8 ? -1 : static_cast<INT>(c.ulNumColors);
        case ASPECTX:
            return static_cast<INT>(c.ulAspectX);
        case ASPECTY:
            return static_cast<INT>(c.ulAspectY);
        case ASPECTXY:
            return static_cast<INT>(c.ulAspectXY);
        case LOGPIXELSX:
            return static_cast<INT>(c.ulLogPixelsX);
        case LOGPIXELSY:
            return static_cast<INT>(c.ulLogPixelsY);
        case PHYSICALWIDTH:
            return c.szlPhysSize.cx;
        case PHYSICALHEIGHT:
            return c.szlPhysSize.cy;
        case PHYSICALOFFSETX:
            return c.ptlPhysOffset.x;
        case PHYSICALOFFSETY:
            return c.ptlPhysOffset.y;
        default:
            return 0;
    }
}

INT PrinterDevice::StartDocument(const DOCINFOW *info) {
    if (inDocument_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    if (!Enable())
        return SP_ERROR;
    std::u16string name = info && info->lpszDocName ? info->lpszDocName : u"";
    std::u16string output = info && info->lpszOutput ? info->lpszOutput : u"";
    std::u16string datatype = u"RAW";
    DOC_INFO_1W job{name.data(), output.empty() ? nullptr : output.data(), datatype.data()};
    const DWORD jobId = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&job));
    if (!jobId)
        return SP_ERROR;
    auto start = driver_->Entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
    if (start && !start(lockedSurface_, name.empty() ? nullptr : name.data(), jobId)) {
        AbortPrinter(printer_);
        return SP_ERROR;
    }
    inDocument_ = true;
    aborted_ = false;
    pagesStarted_ = 0;
    return static_cast<INT>(jobId);
}

INT PrinterDevice::StartPage() {
    if (!inDocument_ || inPage_ || aborted_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    auto start = driver_->Entry<PFN_DrvStartPage>(INDEX_DrvStartPage);
    if (start && !start(lockedSurface_))
        return SP_ERROR;
    page_.clear();
    inPage_ = true;
    ++pagesStarted_;
    return 1;
}

INT PrinterDevice::EndPage() {
    if (!inPage_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    const bool replayed = ReplayPage();
    inPage_ = false;
    page_.clear();  // the page's bitmaps and copies go now
    band_ = bands_ = pass_ = 0;
    if (!replayed) {
        // A page that did not reach the printer ends the job: nothing half-sent stays.
        const bool cancelled = aborted_;
        AbortDocument();
        return cancelled ? SP_APPABORT : SP_ERROR;
    }
    return 1;
}

void PrinterDevice::CountBand(const POINTL &origin) {
    // The driver walks the page again from its first band after a prescan pass.
    if (band_ > 0 && origin.x == firstBand_.x && origin.y == firstBand_.y) {
        band_ = 0;
        ++pass_;
    }
    ++band_;
}

bool PrinterDevice::ReplayBands(gdi::PreparedPage &page) {
    auto startBanding = driver_->Entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
    auto nextBand = driver_->Entry<PFN_DrvNextBand>(INDEX_DrvNextBand);
    if (!startBanding || !nextBand)
        return false;
    POINTL origin{};
    if (!startBanding(lockedSurface_, &origin))
        return false;
    firstBand_ = origin;
    pass_ = 1;
    band_ = 0;
    // A band never comes back more often than this per walk; a driver that keeps handing out
    // bands beyond it is not walking the page, and the job stops instead of looping.
    const ULONGLONG limit = 16ull * (bands_ + 1) * 4;
    ULONGLONG walked = 0;
    while (!NoBand(origin)) {
        if (++walked > limit || aborted_)
            return false;
        CountBand(origin);
        const SIZEL size = lockedSurface_->sizlBitmap;
        const RECTL band{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
        if (!page.Execute(band))
            return false;
        if (!nextBand(lockedSurface_, &origin))
            return false;
    }
    return true;
}

bool PrinterDevice::ReplayPage() {
    FLONG hooks = 0;
    BOOL banding = FALSE;
    PlatformGetSurfaceHooks(surface_, nullptr, &hooks, &banding);
    gdi::DrawTarget target;
    target.surface = lockedSurface_;
    target.palette = devInfo_.hpalDefault;
    target.calls = CallsOf(*driver_, hooks);
    target.dpiX = static_cast<LONG>(caps_.ulLogPixelsX);
    target.dpiY = static_cast<LONG>(caps_.ulLogPixelsY);
    gdi::PreparedPage page;
    if (!page.Prepare(page_, target))
        return false;
    const SIZEL size = lockedSurface_->sizlBitmap;
    const LONG width = static_cast<LONG>(caps_.ulHorzRes),
               height = static_cast<LONG>(caps_.ulVertRes);
    bands_ = size.cx >= width ? static_cast<DWORD>((height + size.cy - 1) / std::max(size.cy, 1))
                              : static_cast<DWORD>((width + size.cx - 1) / std::max(size.cx, 1));
    if (banding)
        return ReplayBands(page);
    // A surface that is not banded is drawn once and then sent.
    band_ = bands_ = pass_ = 1;
    if (!page.Execute(RECTL{0, 0, size.cx, size.cy}))
        return false;
    auto send = driver_->Entry<PFN_DrvSendPage>(INDEX_DrvSendPage);
    return !send || send(lockedSurface_);
}

INT PrinterDevice::EndDocument() {
    if (!inDocument_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    if (inPage_ && EndPage() < 0)
        return SP_ERROR;
    if (!inDocument_)  // the page failed and took the job with it
        return SP_ERROR;
    inDocument_ = false;
    auto end = driver_->Entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
    const bool ended = !end || end(lockedSurface_, 0);
    if (!ended) {
        AbortPrinter(printer_);
        return SP_ERROR;
    }
    return EndDocPrinter(printer_) ? 1 : SP_ERROR;
}

INT PrinterDevice::AbortDocument() {
    if (!inDocument_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    inDocument_ = false;
    inPage_ = false;
    page_.clear();
    aborted_ = true;
    // The job at the port goes first, so that nothing the driver still sends while it ends
    // the document (a spooled job's pages) reaches the printer.
    AbortPrinter(printer_);
    if (auto end = driver_->Entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc))
        end(lockedSurface_, ED_ABORTDOC);
    return 1;
}

bool PrinterDevice::Reset(const DEVMODEW *devmode) {
    // Settings change between pages, never inside one.
    if (inPage_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!Enable())
        return false;
    DHPDEV pdev = nullptr;
    GDIINFO caps{};
    DEVINFO info{};
    if (!EnablePdev(devmode, pdev, caps, info))
        return false;
    if (auto reset = driver_->Entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV))
        if (!reset(pdev_, pdev)) {
            if (auto disable = driver_->Entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV))
                disable(pdev);
            PlatformRegisterDevice(reinterpret_cast<HDEV>(this), pdev_,
                                   driver_->Entry<PFN_PlatformDrvPaint>(INDEX_DrvPaint));
            return false;
        }
    DisableSurface();
    if (auto disable = driver_->Entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV))
        disable(pdev_);
    pdev_ = pdev;
    caps_ = caps;
    devInfo_ = info;
    return EnableSurface();
}

INT PrinterDevice::Escape(INT escape, INT inBytes, LPCSTR in, INT outBytes, LPSTR out) {
    auto escapeEntry = driver_->Entry<PFN_DrvEscape>(INDEX_DrvEscape);
    if (!escapeEntry || inBytes < 0 || outBytes < 0 || !Enable())
        return 0;
    return static_cast<INT>(escapeEntry(lockedSurface_, static_cast<ULONG>(escape),
                                        static_cast<ULONG>(inBytes), const_cast<char *>(in),
                                        static_cast<ULONG>(outBytes), out));
}

void PrinterDevice::SetAbortProcedure(HDC dc, ABORTPROC procedure) {
    dc_ = dc;
    abortProcedure_ = procedure;
}

BOOL PrinterDevice::CheckAbort() {
    if (!aborted_ && abortProcedure_ && !abortProcedure_(dc_, 0))
        aborted_ = true;
    return aborted_ ? TRUE : FALSE;
}

void PrinterDevice::Progress(PLATFORM_PRINT_PROGRESS &progress) const {
    progress = PLATFORM_PRINT_PROGRESS{};
    progress.page = pagesStarted_;
    progress.band = band_;
    progress.bands = bands_;
    progress.pass = pass_;
    if (inDocument_)
        PlatformGetJobBytes(printer_, &progress.bytesSent);
}

}  // namespace platform::gdihost
