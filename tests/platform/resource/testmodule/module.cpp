// The resource test module: all it carries is its resource table (sample.rc); the entry point
// only lets it load like any driver module.
#include "platform/kernel.h"

DRIVER_EXPORT BOOL DllInitialize(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
