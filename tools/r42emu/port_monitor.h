// The port component in front of the printer: owns the status block and its mutex for one
// mapping name, starts the status monitor for the job, keeps job, page, pass and progress up to
// date as the printer takes the stream in (as fast as it comes or at a printer's own pace),
// raises the printer errors it is asked to, and stops the job when the monitor asks for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "jobmonitor/status_block.h"
#include "stream_checker.h"

namespace emulator {

// A printer error raised when a pass of a sheet begins: "ribbon-out@sheet=2,pass=3".
struct InjectedError {
    std::string name;
    const char *meaning = "";
    WORD errorCode = 0;    // high byte selects the monitor's message
    DWORD statusKind = 0;  // STATUS_KIND_READ_FAILED for a failed status read
    int sheet = 1;
    int pass = 1;
};

// False, with the reason in `problem`, for a text that names no error of the monitor's table.
bool ParseInjectedError(const std::string &text, InjectedError &error, std::string &problem);
// The error names the port component knows, for the usage text.
std::string InjectedErrorNames();

struct MonitorOptions {
    std::u16string mapping;
    std::string document;       // ANSI document name shown by the monitor
    double linesPerSecond = 0;  // plane lines printed per second; 0: as fast as they arrive
    std::vector<InjectedError> errors;
    std::string monitorProgram;  // started with the monitor's command line; none when empty
    DWORD jobId = 1;
};

class PortMonitor : public StreamListener {
  public:
    PortMonitor() = default;
    ~PortMonitor() override;
    PortMonitor(const PortMonitor &) = delete;
    PortMonitor &operator=(const PortMonitor &) = delete;

    // Creates the block and its mutex and starts the monitor; false with the reason.
    bool Open(const MonitorOptions &options, std::string &problem);
    // The monitor's command line: mapping name, "!", a field it keeps, "/", the document name.
    std::string CommandLine() const;

    void JobStart(uint64_t offset) override;
    void SheetStart(const SheetSetup &setup) override;
    void PlaneStart(const PlaneHeader &header) override;
    bool PlaneLine(const PlaneHeader &header, int line, const BYTE *bytes) override;

    // The end of the stream (or of the job, when it stopped): the block shows no job any more,
    // and a monitor that was started is closed once it has reported a pending error.
    void Close();
    // Why the job stopped before its end: the monitor's abort or a printer error; empty when
    // it did not.
    const std::string &StopReason() const { return stopReason_; }

  private:
    // Runs `change` on the block while holding its mutex.
    template <typename Change>
    void Update(Change change);
    void Pace();

    MonitorOptions options_;
    HANDLE mapping_ = nullptr, mutex_ = nullptr;
    STATUS_BLOCK *block_ = nullptr;
    pid_t monitor_ = 0;
    int jobs_ = 0, sheet_ = 0;
    int images_ = 1;  // images per plane of the sheet being printed
    long long linesPrinted_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::string stopReason_;
};

}  // namespace emulator
