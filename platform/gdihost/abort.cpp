// The abort state of print jobs. No printer device context exists yet, so no application can
// have asked a job to stop.
#include "platform/ddi.h"

extern "C" PLATFORM_API BOOL EngCheckAbort(SURFOBJ *) {
    return FALSE;
}
