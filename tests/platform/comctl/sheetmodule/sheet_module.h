// What the property-sheet test module exports besides its printer interface function: the
// record of everything its pages and its interface function heard, and switches that make a
// page refuse, as the tests need.
#pragma once

#include <string>

#include "platform/comctl.h"

// The interface function, as a printer interface module's DrvDocumentPropertySheets is called.
typedef LONG (*SampleUiFunction)(PPROPSHEETUI_INFO info, LPARAM lParam);
// One line per event: "INIT", "page 100 PSN_APPLY 1", "SET_RESULT 100 1", "DESTROY 1" ...
typedef const char *(*SampleEventsFunction)();
typedef void (*SampleClearFunction)();
// Which page (by template) refuses what: "killactive" keeps the page, "apply" answers
// PSNRET_INVALID_NOCHANGEPAGE, "cancel" refuses PSN_QUERYCANCEL, "setactive" answers
// PSN_SETACTIVE with -1 and "setactive N" with N (another page's template); 0 for none.
typedef void (*SampleRefuseFunction)(int page, const char *what);
