// The platform's own way to a module's resource data, for the loaders of bitmaps, icons and
// templates built on the resource table.
#pragma once

#include "platform/types.h"

namespace platform {

// The data and size of a resource of the module (NULL is the program), in any language; false
// with the last error of FindResourceW when there is none.
bool FindResourceData(HMODULE module, LPCWSTR type, LPCWSTR name, const BYTE *&data, DWORD &size);

}  // namespace platform
