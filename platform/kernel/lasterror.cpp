// The last-error value, one per thread as on Windows.
#include "kernel/hosterror.h"
#include "platform/host.h"
#include "platform/kernel.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
// Why this thread's last failed write failed. The last error itself does not survive the
// clean-up that follows such a failure (a driver unlocks and frees its buffers, and those
// calls set it too), yet the person printing must hear the cause.
thread_local DWORD lastWriteFailure = ERROR_SUCCESS;
}  // namespace

namespace platform {
void NoteWriteFailure(DWORD error) {
    lastWriteFailure = error;
}
}  // namespace platform

extern "C" {

PLATFORM_API DWORD GetLastError(void) {
    return lastError;
}
PLATFORM_API void SetLastError(DWORD error) {
    lastError = error;
}

PLATFORM_API DWORD PlatformLastWriteFailure(void) {
    return lastWriteFailure;
}
PLATFORM_API void PlatformClearWriteFailure(void) {
    lastWriteFailure = ERROR_SUCCESS;
}

}  // extern "C"
