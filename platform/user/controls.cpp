// The standard control classes every process has, registered at the first use of the window
// system.
#include "user/window.h"

namespace platform::user {

void RegisterStandardControls() {}

}  // namespace platform::user
