// The graphics driver driven as GDI drives it.
#include "driver_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kernel.h"
#include "settings/settings.h"

namespace dditest {

namespace {

constexpr char16_t kDriverPath[] =
    u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\rasterdrv.so";
constexpr char kDescriptionPath[] = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\R42.DDF";
// A band walk longer than this is a walk that does not end.
constexpr size_t kMostBands = 4096;

// Only the pair (-1, -1) ends a walk. An origin with -1 in just one coordinate still counts as a
// band.
bool IsNoBand(POINTL origin) {
    return origin.x == -1 && origin.y == -1;
}

// Moves a page rectangle into band coordinates without clipping it. With the band origin at (0,
// 256), page rows 100 to 300 become -156 to 44, so edges may be negative or run past the band.
RECTL ToBand(const BandCall &band, RECTL page) {
    return {page.left - band.origin.x, page.top - band.origin.y, page.right - band.origin.x,
            page.bottom - band.origin.y};
}

}  // namespace

bool DriverModule::Load() {
    module_ = LoadLibraryW(kDriverPath);
    if (!module_)
        return false;
    // The detour through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "DrvEnableDriver")));
    DRVENABLEDATA data = {};
    if (!enable || !enable(0x20000, sizeof data, &data))
        return false;
    // The entries are copied, so Get searches the host's own table.
    table_.assign(data.pdrvfn, data.pdrvfn + data.c);
    return true;
}

// The driver's disable function lies inside the module, so it has to run before FreeLibrary unmaps
// it.
DriverModule::~DriverModule() {
    if (!module_)
        return;
    auto disable = reinterpret_cast<PFN_DrvDisableDriver>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "DrvDisableDriver")));
    if (disable)
        disable();
    FreeLibrary(module_);
}

// An open document is ended first, because DrvEndDoc is handed the surface that Disable gives up.
DeviceContext::~DeviceContext() {
    if (docOpen_)
        EndDoc();
    Disable();
}

// The calls build on each other: the surface comes from the PDEV. A failure part way leaves what
// was obtained in the members, and Disable releases it.
bool DeviceContext::Enable(const DRIVER_DEVMODE *settings) {
    // The driver takes a writable record, so it gets a copy and the caller's settings stay as they
    // were.
    DRIVER_DEVMODE copy = settings ? *settings : DRIVER_DEVMODE{};
    auto enablePdev = driver_.Get<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    std::u16string device = u"KESTRON R-42";
    pdev_ = enablePdev(settings ? &copy.dm : nullptr, nullptr, 0, nullptr, sizeof gdiInfo_,
                       reinterpret_cast<ULONG *>(&gdiInfo_), sizeof devInfo_, &devInfo_,
                       reinterpret_cast<HDEV>(this), device.data(), printer_);
    if (!pdev_)
        return false;
    driver_.Get<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(pdev_, reinterpret_cast<HDEV>(this));
    surfaceHandle_ = driver_.Get<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(pdev_);
    if (!surfaceHandle_)
        return false;
    // GDI hands the driver its surface with the device record filled in.
    surface_ = EngLockSurface(surfaceHandle_);
    if (surface_)
        surface_->dhpdev = pdev_;
    return surface_ != nullptr;
}

// Releases in the reverse order of Enable. Clearing the members makes a second call return at
// once.
void DeviceContext::Disable() {
    if (!pdev_)
        return;
    if (surface_)
        EngUnlockSurface(surface_);
    surface_ = nullptr;
    if (surfaceHandle_)
        driver_.Get<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(pdev_);
    surfaceHandle_ = nullptr;
    driver_.Get<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev_);
    pdev_ = nullptr;
}

bool DeviceContext::StartDoc(const std::u16string &name) {
    // Both calls below take a non-const string, hence the local copy.
    std::u16string document = name;
    DOC_INFO_1W info{document.data(), nullptr, nullptr};
    if (StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info)) == 0)
        return false;
    // Set before the driver is asked, so a document the spooler has already opened is still ended
    // if DrvStartDoc fails.
    docOpen_ = true;
    return driver_.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(surface_, document.data(), 1);
}

bool DeviceContext::EndDoc() {
    // Cleared before the calls, so the destructor does not end the document again even if one of
    // them fails.
    docOpen_ = false;
    bool ended = driver_.Get<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(surface_, 0);
    // EndDocPrinter stands first so that a failed DrvEndDoc cannot short-circuit it.
    return EndDocPrinter(printer_) && ended;
}

// Any failing call ends the page early, without DrvSendPage, and walks_ keeps the origins met so
// far. A page whose first origin is already (-1, -1) is sent with one empty walk.
bool DeviceContext::Page(const PageDrawing &draw) {
    walks_.clear();
    if (!driver_.Get<PFN_DrvStartPage>(INDEX_DrvStartPage)(surface_))
        return false;
    POINTL origin = {};
    if (!driver_.Get<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(surface_, &origin))
        return false;
    auto nextBand = driver_.Get<PFN_DrvNextBand>(INDEX_DrvNextBand);
    walks_.emplace_back();
    size_t bands = 0;
    while (!IsNoBand(origin)) {
        // The count runs across both walks together: band 4096 is still drawn, band 4097 fails the
        // test.
        if (++bands > kMostBands) {
            ADD_FAILURE() << "the band walk does not end";
            return false;
        }
        walks_.back().push_back(origin);
        if (draw)
            draw({surface_, origin, static_cast<int>(walks_.size() - 1)});
        if (!nextBand(surface_, &origin))
            return false;
        // After a prescan pass the page is walked once more from its first band.
        const POINTL first = walks_[0][0];
        // Origins (0,0), (0,512), (0,0), (0,512), (-1,-1) give two walks of two bands. Once the
        // second list exists the test is off, so no third is started.
        if (walks_.size() == 1 && origin.x == first.x && origin.y == first.y)
            walks_.emplace_back();
    }
    return driver_.Get<PFN_DrvSendPage>(INDEX_DrvSendPage)(surface_);
}

ULONG DeviceContext::Escape(ULONG escape, ULONG inBytes, void *in, ULONG outBytes, void *out) {
    return driver_.Get<PFN_DrvEscape>(INDEX_DrvEscape)(surface_, escape, inBytes, in, outBytes,
                                                       out);
}

BOOL FillRect(const DriverModule &driver, const BandCall &band, RECTL page, ULONG colour) {
    PLATFORM_BRUSH description = {};
    description.solidColour = colour;
    BRUSHOBJ *brush = PlatformCreateBrush(&description);
    RECTL target = ToBand(band, page);
    POINTL brushOrigin = {};
    // No source or mask is passed, as 0xF0F0 takes the brush alone for both halves of the ROP4.
    BOOL drawn = driver.Get<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(band.surface, nullptr, nullptr, nullptr,
                                                            nullptr, &target, nullptr, nullptr,
                                                            brush, &brushOrigin, 0xF0F0);
    PlatformDeleteBrush(brush);
    return drawn;
}

BOOL CopyBitmap(const DriverModule &driver, const BandCall &band, RECTL page, BYTE red, BYTE green,
                BYTE blue) {
    const SIZEL size = {page.right - page.left, page.bottom - page.top};
    HSURF bitmap = EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ *source = EngLockSurface(bitmap);
    for (LONG y = 0; y < size.cy; ++y) {
        // Rows are stepped by lDelta because 24-bit scan lines are padded to four bytes: five
        // pixels fill 15 bytes of a 16-byte row.
        BYTE *row = static_cast<BYTE *>(source->pvScan0) + y * source->lDelta;
        for (LONG x = 0; x < size.cx; ++x) {
            // A 24-bit pixel is stored blue, green, red, so pixel 2 takes bytes 6 to 8.
            row[3 * x] = blue;
            row[3 * x + 1] = green;
            row[3 * x + 2] = red;
        }
    }
    RECTL target = ToBand(band, page);
    POINTL from = {};
    BOOL drawn = driver.Get<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(band.surface, source, nullptr,
                                                                nullptr, &target, &from);
    EngUnlockSurface(source);
    EngDeleteSurface(bitmap);
    return drawn;
}

DRIVER_DEVMODE DefaultSettings() {
    DRIVER_DEVMODE settings = {};
    OPTION_TABLE *table = LoadOptionTable(kDescriptionPath);
    EXPECT_NE(table, nullptr) << "the installed device description";
    BuildDefaultSettings(table, &settings, u"KESTRON R-42", nullptr);
    FreeOptionTable(&table);
    return settings;
}

}  // namespace dditest
