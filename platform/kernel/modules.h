// The loaded-module records, for the platform services that work on a module handle (the
// resources of a module come from the table that its record carries).
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/types.h"

namespace platform {

struct LoadedModule {
    HMODULE handle = nullptr;    // the module's load address, as on Windows
    void *library = nullptr;     // the host loader's handle
    std::u16string windowsPath;  // the full Windows path it was loaded by
    std::string hostPath;
    dev_t device = 0;  // the file it was loaded from
    ino_t inode = 0;
    int references = 0;
    unsigned long long loadOrder = 0;  // earlier loads have smaller numbers
    // The module's resource table, attached by the resource service when it first looks; the
    // record owns nothing through it (the table lives in the module's own data).
    const void *resources = nullptr;
};

// Runs `use` on the record of a loaded module under the loader's lock and returns true, or
// returns false (ERROR_MOD_NOT_FOUND) for a handle that is no loaded module. The record must
// not be kept beyond the call.
bool WithLoadedModule(HMODULE module, void (*use)(LoadedModule &record, void *context),
                      void *context);

}  // namespace platform
