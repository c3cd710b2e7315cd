// The status monitor's windows: the hidden main window of class "R42StMon" that runs dialog
// 4000 while it is created, the dialog with its worker thread that polls the status block, and
// the messages by which the worker hands its snapshots to the dialog's own thread.
#pragma once

#include <string>

#include "platform/user.h"

namespace jobmonitor {

class Trace;

inline constexpr char16_t kMainClass[] = u"R42StMon";
inline constexpr char16_t kMainTitle[] = u"R-42 Status Monitor";

// Registers the main window's class with icon 1000 of `instance`.
bool RegisterMainClass(HINSTANCE instance);
// Creates the hidden main window for `commandLine`; returns when its dialog has ended. The
// trace (may be null) lives as long as the program.
HWND CreateMainWindow(HINSTANCE instance, const std::u16string &commandLine, Trace *trace);

// Only one monitor runs on a platform root. False when another one already does: it has then
// been asked to come to the front (its timer looks for the request).
bool ClaimSingleInstance();

// The main window once it is being created, null before and after it.
HWND MainWindow();
// The dialog of the running monitor, null when none is open: for bringing it to the front and
// for the simulated click of its abort button.
HWND MonitorDialog();
// Posted to the monitor's dialog: click its "Abort Printing" button as a user would.
inline constexpr UINT kClickAbortMessage = WM_APP + 2;

}  // namespace jobmonitor
