// A printer graphics driver as GDI holds it: the module loaded once per process by its path,
// enabled once (DrvEnableDriver) and disabled when its last device context goes.
#pragma once

#include <memory>
#include <string>

#include "platform/ddi_driver.h"

namespace platform::gdihost {

class DriverModule {
  public:
    ~DriverModule();

    // The entry point of that index in the driver's table, or null.
    template <class Function>
    Function Entry(ULONG index) const {
        // The table holds generic pointers; the cast goes through the untyped form.
        return index <= INDEX_LAST
                   ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(table_[index]))
                   : nullptr;
    }

  private:
    friend std::shared_ptr<DriverModule> LoadDriver(const std::u16string &path);
    HMODULE module_ = nullptr;
    PFN table_[INDEX_LAST + 1] = {};
};

// The driver at that Windows path, loaded and enabled, or null with the last error set.
std::shared_ptr<DriverModule> LoadDriver(const std::u16string &path);

}  // namespace platform::gdihost
