// What the window system knows of an icon beyond the Windows interface: its size, and whether
// it is one of the shared icons LoadIconW hands out.
#pragma once

#include "platform/user.h"

namespace platform::user {

// The size the icon was made at; false (ERROR_INVALID_ICON_HANDLE) for no icon.
bool IconSize(HICON icon, SIZE &size);
// A shared icon lives as long as the process: DestroyIcon leaves it alone, as it leaves the
// icons that LoadIconW returns to every caller that asks.
void MarkIconShared(HICON icon);

}  // namespace platform::user
