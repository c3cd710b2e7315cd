// The last-error value, one per thread as on Windows.
#include "platform/kernel.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

extern "C" {

PLATFORM_API DWORD GetLastError(void) {
    return lastError;
}
PLATFORM_API void SetLastError(DWORD error) {
    lastError = error;
}

}  // extern "C"
