// Loading printer graphics drivers: one load and one enable handshake per module and process,
// shared by every device context of its printers.
#include "gdihost/driver_module.h"

#include <map>
#include <mutex>

#include "platform/kernel.h"

namespace platform::gdihost {
namespace {

// The engine version GDI announces: that of Windows 2000.
constexpr ULONG kEngineVersion = 0x00030000;

struct LoadedDrivers {
    std::mutex lock;
    std::map<std::u16string, std::weak_ptr<DriverModule>> byPath;
};

LoadedDrivers &Drivers() {
    static auto *drivers = new LoadedDrivers;  // lives until the process ends
    return *drivers;
}

template <class Function>
Function Export(HMODULE module, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

DriverModule::~DriverModule() {
    if (auto disable = Export<PFN_DrvDisableDriver>(module_, "DrvDisableDriver"))
        disable();
    FreeLibrary(module_);
}

std::shared_ptr<DriverModule> LoadDriver(const std::u16string &path) {
    LoadedDrivers &drivers = Drivers();
    std::lock_guard<std::mutex> guard(drivers.lock);
    if (std::shared_ptr<DriverModule> loaded = drivers.byPath[path].lock())
        return loaded;
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        return nullptr;
    auto enable = Export<PFN_DrvEnableDriver>(module, "DrvEnableDriver");
    DRVENABLEDATA data{};
    if (!enable || !enable(kEngineVersion, sizeof data, &data) || !data.pdrvfn) {
        FreeLibrary(module);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    std::shared_ptr<DriverModule> driver(new DriverModule);
    driver->module_ = module;
    for (ULONG i = 0; i < data.c; ++i)
        if (data.pdrvfn[i].iFunc <= INDEX_LAST)
            driver->table_[data.pdrvfn[i].iFunc] = data.pdrvfn[i].pfn;
    drivers.byPath[path] = driver;
    return driver;
}

}  // namespace platform::gdihost
