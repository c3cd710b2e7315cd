// The kernel's side of thread endings that other areas of the platform hook into.
#pragma once

namespace platform {

// The window system's clean-up of a thread's windows and message queue, run by a thread that
// CreateThread started before its handle is signalled. One hook; a later call replaces it.
void SetThreadExitHook(void (*hook)());
void RunThreadExitHooks();

}  // namespace platform
