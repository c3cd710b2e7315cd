// What the GDI host's test driver exports besides the driver entry points.
#pragma once

#include "platform/ddi.h"

struct TestDriverConfig {
    LONG pageWidth = 40, pageHeight = 30;
    LONG bandHeight = 10;  // rows per band
    BOOL prescan = FALSE;  // walk every page once without drawing first
    FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS | HOOK_PAINT | HOOK_TEXTOUT |
                  HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH;
    // The surface is one bitmap of the whole page, not banded, which the engine's fall-backs
    // draw on for the calls the driver does not hook, and which is sent at DrvSendPage.
    BOOL engineSurface = FALSE;
    // Called at every DrvNextBand, where a driver's own band processing runs (a watermark that
    // opens a device context on its printer to draw text into a mask).
    void (*onBand)(void *context) = nullptr;
    void *onBandContext = nullptr;
};

typedef void (*PFN_TestDriverConfigure)(const TestDriverConfig *config);
// The calls received since the last configuration, one line each.
typedef const char *(*PFN_TestDriverLog)(void);
