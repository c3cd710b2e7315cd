// The printer application as a test runs it: a real r42-printer-app server on a private port of
// the loopback interface, with its state, spool, socket and platform root in a test folder, one
// printer on the "r42" device scheme, and the bytes that printer's port file received.
#pragma once

#include <cups/cups.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace apptest {

inline constexpr char kPrinter[] = "R42";
inline constexpr char kStatusBlock[] = "R42TestStatus";

struct ProgramRun {
    int exitCode = -1;
    std::string out;
};

// Sets further attributes of a request.
using RequestSetter = std::function<void(ipp_t *)>;

class AppServer {
  public:
    // Starts the server in a fresh folder and adds the printer.
    void Start();
    // Asks the server to shut down (the program's "shutdown" sub-command) and waits for it;
    // the program's exit status, or -1 when it had to be killed.
    int Stop();
    // Stop and start again on the same folder: the state file brings the printer back.
    void Restart();
    // Starts the server again on the same folder after Stop.
    void Launch();
    // Waits until the printer has no job left to print.
    void WaitUntilIdle(double seconds = 60) const;

    const std::string &folder() const { return folder_; }
    int port() const { return port_; }
    std::string PrinterUri() const;
    std::string WebUrl(const std::string &path) const;
    // The host folder of the application's platform root.
    std::string PlatformRootFolder() const;
    // The bytes the printer's port file holds: every job in turn.
    std::string PortBytes() const;

    // Runs the application with arguments (a sub-command) in the server's environment.
    ProgramRun RunApp(const std::vector<std::string> &arguments) const;
    // Runs ipptool with a test file of cups-ipp-utils against the printer.
    ProgramRun RunIpptool(const std::vector<std::string> &arguments) const;

    // An IPP request to the printer; the caller frees the response (NULL on failure).
    ipp_t *Send(ipp_op_t operation, const RequestSetter &set = {},
                const std::string &file = "") const;
    // Print-Job with the document; the job's id, or 0 (with a test failure).
    int Print(const std::string &file, const std::string &format, const RequestSetter &set = {});
    // Waits for the job to reach a terminal state; the state (0 on timeout).
    int WaitForJob(int job, double seconds = 60) const;
    // Prints and returns the bytes the job added to the port file.
    std::string PrintAndCollect(const std::string &file, const std::string &format,
                                const RequestSetter &set = {});
    // The printer's attributes named (by name, as PAPPL leaves vendor attributes out of "all").
    ipp_t *PrinterAttributes(const std::vector<const char *> &names) const;

  private:
    void AwaitReady();
    std::string folder_;
    int port_ = 0;
    pid_t server_ = 0;
};

// The one server of the test program, started before the first test and stopped after the last.
AppServer &Server();

// A test file written into the server's folder; returns its host path.
std::string WriteTestFile(const std::string &name, const std::string &bytes);

}  // namespace apptest
