// The monitor's record for tests and diagnosis, kept only when R42_MONITOR_TRACE names a folder
// of the platform root (a Windows path such as C:\trace). The monitor then writes there:
//   monitor.log         one line per event: "opened", "failed <step>", "display ..." with the
//                       texts the dialog shows, "front", "closed worker=joined";
//   display-NNN.png     the dialog's picture after each display update that repainted it;
//   messagebox-N.txt    each error message box: its caption, a line break, then its text;
// and, since a test in another process cannot press a button, SIGUSR1 clicks "Abort Printing".
// Message boxes are answered as the headless window system answers them (OK).
//
// R42_MONITOR_POLL_MS sets the worker's poll period in milliseconds (10 to 60000; default
// 1000, once a second), so tests need not wait a second per step.
#pragma once

#include <mutex>
#include <string>

#include "platform/user.h"

namespace jobmonitor {

DWORD PollPeriod();

class Trace {
  public:
    // The trace of R42_MONITOR_TRACE, or null when none is asked for.
    static Trace *FromEnvironment();

    void Line(const std::string &text);
    // Saves the window's picture as the next display-NNN.png and returns its file name.
    std::string Picture(HWND window);
    void MessageBox(const std::u16string &caption, const std::u16string &text);

  private:
    explicit Trace(std::u16string folder) : folder_(std::move(folder)) {}
    void Append(const std::u16string &file, const std::string &bytes, bool create);

    std::mutex lock_;
    std::u16string folder_;
    int pictures_ = 0, boxes_ = 0;
};

}  // namespace jobmonitor
