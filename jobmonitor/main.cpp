// jobmonitor: the status monitor of one print job, started by the printer's port component
// with one argument, "mapping!field/document". It shows the job's pass, page and progress
// from the status block of that mapping, reports the printer's errors and passes the user's
// abort request back, and runs until its main window is closed (SIGTERM or SIGINT close it
// as WM_CLOSE would). Exit status 0.
#include <pthread.h>
#include <signal.h>

#include <string>
#include <thread>

#include "monitor_rules.h"
#include "monitor_trace.h"
#include "monitor_window.h"
#include "platform/text.h"

namespace {

// The signals the monitor answers, taken by one thread with sigwait so that the answer may use
// the window system; SIGUSR2 ends that thread.
void WatchSignals(sigset_t signals, bool clickOnRequest) {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0 || signal == SIGUSR2)
            return;
        if (signal == SIGUSR1) {
            if (clickOnRequest)
                if (HWND dialog = jobmonitor::MonitorDialog())
                    PostMessageW(dialog, jobmonitor::kClickAbortMessage, 0, 0);
            continue;
        }
        HWND main = jobmonitor::MainWindow();
        if (main)
            PostMessageW(main, WM_CLOSE, 0, 0);
        else
            std::_Exit(0);  // closed before the window exists: nothing to put away yet
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    const std::u16string commandLine = platform::Utf8ToWide(line);
    jobmonitor::CommandLine parsed;
    if (jobmonitor::NamesThisProgram(commandLine) ||
        !jobmonitor::ParseCommandLine(commandLine, parsed))
        return 0;
    if (HWND running = FindWindowW(jobmonitor::kMainClass, nullptr)) {
        SetForegroundWindow(running);
        return 0;
    }
    if (!jobmonitor::ClaimSingleInstance())
        return 0;

    jobmonitor::Trace *trace = jobmonitor::Trace::FromEnvironment();
    if (trace)
        platform::SetMessageBoxPolicy([trace](const platform::MessageBoxRecord &box) {
            trace->MessageBox(box.caption, box.text);
            return IDOK;
        });

    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread watcher(WatchSignals, signals, trace != nullptr);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (jobmonitor::RegisterMainClass(instance)) {
        jobmonitor::CreateMainWindow(instance, commandLine, trace);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    pthread_kill(watcher.native_handle(), SIGUSR2);
    watcher.join();
    delete trace;
    return 0;
}
