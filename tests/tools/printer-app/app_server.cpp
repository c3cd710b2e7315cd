// Starting, stopping and talking to the printer application of a test.
#include "app_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform_root.h"

// Runs the printer application as a child process for a whole test program and talks to it in two
// ways: by its own sub-commands through a control socket, and by IPP requests over TCP. A global
// test environment creates the one server before the first test and removes it with its folder
// after the last. Child processes go through Spawn and Await, with Run adding captured output; IPP
// requests go through Send, on which printing and polling are built. The folder name, port and
// process id are the shared state: the folder must exist before a launch, and the port and process
// id belong to the latest launch.
extern char **environ;

namespace apptest {
namespace {

using Clock = std::chrono::steady_clock;

// A port of the loopback interface nobody listens on now.
int FreePort() {
    // The address leaves the port at 0, so bind lets the kernel choose a free one and getsockname
    // reads back which it was. Closing the probe frees the port for the server to bind.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// The environment of the application: state, spool and socket in the test folder.
std::vector<std::string> Environment(const std::string &folder) {
    // The test's own values go in first, and the loop below copies the inherited variables except
    // these three, so each name appears once. The sub-commands get the same environment as the
    // server, which is how they find its state and socket.
    std::vector<std::string> variables = {"SNAP_COMMON=" + folder, "TMPDIR=" + folder,
                                          "HOME=" + folder};
    for (char **variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        // rfind with position 0 tests the prefix only: it gives 0 on a match and npos otherwise.
        // The condition therefore holds for a variable that starts with none of the three names.
        if (text.rfind("SNAP_COMMON=", 0) && text.rfind("TMPDIR=", 0) && text.rfind("HOME=", 0))
            variables.push_back(text);
    }
    return variables;
}

// Returns the child's pid, or 0 when it could not be started, so callers can use 0 for "no
// process". The program is looked up in PATH, which lets callers pass bare names such as "timeout"
// and "ipptool". A negative output descriptor leaves the child with the test program's own stdout
// and stderr.
pid_t Spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
            int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
        // The duplicates made here do not inherit close-on-exec, so the child keeps stdout and
        // stderr while the descriptor they came from, opened with that flag, closes at exec.
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    // The pointers borrow the strings of the two parameters, which outlive the spawn call. Both
    // arrays must end in a null pointer.
    std::vector<char *> argv, envp;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string &variable : environment)
        envp.push_back(const_cast<char *>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : 0;
}

// Waits for the child up to `seconds`; its exit status, or -1 when it had to be killed.
int Await(pid_t child, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    // With WNOHANG, 0 means the child is still running. After a kill, the blocking waitpid reaps
    // it so that no zombie stays behind.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end and collects stdout and stderr together. One deadline covers both
// reading and waiting for the exit. The exit code stays -1 when the pipe or the process cannot be
// made, when the child is killed at the deadline, or when a signal ends it.
ProgramRun Run(const std::vector<std::string> &arguments,
               const std::vector<std::string> &environment, double seconds) {
    int pipeEnds[2];
    ProgramRun run;
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return run;
    const pid_t child = Spawn(arguments, environment, pipeEnds[1]);
    // The parent must drop its write end, or read would never report end of file after the child
    // has exited.
    close(pipeEnds[1]);
    if (!child) {
        close(pipeEnds[0]);
        return run;
    }
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    char buffer[4096];
    for (;;) {
        pollfd ready{pipeEnds[0], POLLIN, 0};
        // The poll timeout is recomputed on each round, so a child that keeps writing small pieces
        // cannot stretch the deadline.
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (left <= 0 || poll(&ready, 1, left) <= 0)
            break;
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        run.out.append(buffer, size_t(got));
    }
    close(pipeEnds[0]);
    // Await gets what is left of the time, but at least 0.1 s: output that ends after 29 of 30
    // seconds leaves 1 second, and an expired deadline still leaves a moment for an exit already
    // under way.
    run.exitCode =
        Await(child, std::max(0.1, std::chrono::duration<double>(end - Clock::now()).count()));
    return run;
}

// Whether a server accepts connections on the local socket at the path. A server that ended
// leaves its socket file behind, and a starting one replaces it only after it listens on TCP.
bool AcceptsOnLocalSocket(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, which the zeroed address supplies because copy
    // does not write one. A path that is too long counts as not accepting.
    if (path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool accepted =
        probe >= 0 && connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (probe >= 0)
        close(probe);
    return accepted;
}

// A file that cannot be opened reads as an empty string, so a port file that does not exist yet
// counts as zero bytes.
std::string ReadHostFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Set by the environment's SetUp and cleared by its TearDown; Server() may be called only between
// the two.
AppServer *theServer = nullptr;

class ServerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        theServer = new AppServer;
        theServer->Start();
    }
    void TearDown() override {
        if (theServer && theServer->Stop() != 0)
            ADD_FAILURE() << "the printer application did not end cleanly";
        // The folder goes only after Stop has waited for the server, which keeps its state, logs
        // and socket there.
        std::filesystem::remove_all(theServer->folder());
        delete theServer;
        theServer = nullptr;
    }
};

// Initialising this at namespace scope registers the environment before main runs the tests.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

AppServer &Server() {
    return *theServer;
}

std::string WriteTestFile(const std::string &name, const std::string &bytes) {
    const std::string path = Server().folder() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void AppServer::Start() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/r42-printer-app-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    Launch();
    // The printer is added by a sub-command to the running server, so this comes after Launch.
    // Restart does not repeat it.
    const ProgramRun added = RunApp({"add", "-d", kPrinter, "-m", "kestron_r42", "-v",
                                     std::string("r42:///OUTPUT/R42.PRN?status=") + kStatusBlock});
    ASSERT_EQ(added.exitCode, 0) << added.out;
}

// Picks a new port each time, so URIs and URLs obtained before a restart no longer reach the
// server. The log is opened for appending and keeps the output of earlier launches.
void AppServer::Launch() {
    port_ = FreePort();
    const int log =
        open((folder_ + "/server.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The server ends after a bounded time even when a failed test cannot stop it.
    server_ = Spawn(
        {"timeout", "--signal=KILL", "600", testsupport::OutputDir() + "/r42-printer-app", "server",
         "-o", "server-port=" + std::to_string(port_), "-o", "listen-hostname=localhost", "-o",
         "log-file=" + folder_ + "/server.log", "-o", "log-level=info"},
        Environment(folder_), log);
    close(log);
    ASSERT_NE(server_, 0) << "cannot start r42-printer-app";
    AwaitReady();
}

// Ready is both listeners: IPP clients come over TCP, the program's sub-commands (add,
// shutdown) over the control socket in the state folder, which a starting server binds only
// after its TCP listener: a sub-command sent in that gap finds no server (and PAPPL's "add" then
// starts one of its own), so the tests wait for that socket too.
void AppServer::AwaitReady() {
    const std::string controlSocket = folder_ + "/r42-printer-app.sock";
    const auto end = Clock::now() + std::chrono::seconds(30);
    bool listensOnTcp = false;
    while (Clock::now() < end) {
        int status = 0;
        // Checked in every round, so a server that ends early fails the test at once with its
        // output instead of using up the 30 seconds.
        ASSERT_EQ(waitpid(server_, &status, WNOHANG), 0) << "the server ended at its start:\n"
                                                         << ReadHostFile(folder_ + "/server.out");
        // The TCP check is not repeated once it has succeeded; later rounds probe only the control
        // socket.
        if (!listensOnTcp) {
            if (http_t *http = httpConnect2("localhost", port_, nullptr, AF_UNSPEC,
                                            HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr)) {
                httpClose(http);
                listensOnTcp = true;
            }
        }
        if (listensOnTcp && AcceptsOnLocalSocket(controlSocket))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the server did not start listening"
           << (listensOnTcp ? " on its control socket " + controlSocket : std::string());
}

int AppServer::Stop() {
    if (!server_)
        return -1;
    // The shutdown sub-command reaches the server through its control socket, which the server
    // listens on before it is taken as started. Should the sub-command still fail, the server is
    // asked to stop by SIGTERM, which it takes as the same orderly shutdown; its exit status
    // below is what the tests check.
    ProgramRun shutdown = RunApp({"shutdown"});
    // Up to ten further tries, 100 ms apart, before falling back to the signal.
    for (int attempt = 0; shutdown.exitCode != 0 && attempt < 10; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shutdown = RunApp({"shutdown"});
    }
    if (shutdown.exitCode != 0) {
        std::fprintf(stderr, "shutdown by its sub-command failed (%s); stopping by SIGTERM\n",
                     shutdown.out.c_str());
        kill(server_, SIGTERM);
    }
    const int status = Await(server_, 30);
    // Marks the server as gone, so a second Stop returns -1 without waiting on a pid already
    // reaped.
    server_ = 0;
    return status;
}

void AppServer::Restart() {
    ASSERT_EQ(Stop(), 0);
    Launch();
}

std::string AppServer::PrinterUri() const {
    return "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + kPrinter;
}

std::string AppServer::WebUrl(const std::string &path) const {
    return "http://localhost:" + std::to_string(port_) + path;
}

std::string AppServer::PlatformRootFolder() const {
    return folder_ + "/r42-printer-app/root";
}

std::string AppServer::PortBytes() const {
    return ReadHostFile(PlatformRootFolder() + "/OUTPUT/R42.PRN");
}

ProgramRun AppServer::RunApp(const std::vector<std::string> &arguments) const {
    std::vector<std::string> command = {testsupport::OutputDir() + "/r42-printer-app"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run(command, Environment(folder_), 30);
}

ProgramRun AppServer::RunIpptool(const std::vector<std::string> &arguments) const {
    std::vector<std::string> command = {"ipptool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run(command, Environment(folder_), 60);
}

// Opens a connection for each request, so it holds no state between calls. The CUPS request
// functions free the request themselves, which leaves only the response to the caller.
ipp_t *AppServer::Send(ipp_op_t operation, const RequestSetter &set,
                       const std::string &file) const {
    http_t *http = httpConnect2("localhost", port_, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                30000, nullptr);
    if (!http)
        return nullptr;
    ipp_t *request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri().c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 "tester");
    // The setter runs after the common operation attributes, because IPP wants that group first: a
    // setter can add operation attributes and then job attributes.
    if (set)
        set(request);
    const std::string resource = std::string("/ipp/print/") + kPrinter;
    ipp_t *response = file.empty()
                          ? cupsDoRequest(http, request, resource.c_str())
                          : cupsDoFileRequest(http, request, resource.c_str(), file.c_str());
    httpClose(http);
    return response;
}

int AppServer::Print(const std::string &file, const std::string &format, const RequestSetter &set) {
    ipp_t *response = Send(
        IPP_OP_PRINT_JOB,
        [&](ipp_t *request) {
            // The format is an operation attribute, so it goes in before the caller's setter,
            // which may start the job group.
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                         format.c_str());
            if (set)
                set(request);
        },
        file);
    int job = 0;
    // The successful IPP status codes are the lowest ones, up to this constant. A job accepted
    // with some attributes ignored or substituted therefore still counts as printed.
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
        job = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    EXPECT_NE(job, 0) << "Print-Job refused: " << cupsLastErrorString();
    ippDelete(response);
    return job;
}

int AppServer::WaitForJob(int job, double seconds) const {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        ipp_t *response = Send(IPP_OP_GET_JOB_ATTRIBUTES, [&](ipp_t *request) {
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
        });
        // A failed request gives a null response, which the CUPS accessors turn into state 0, so
        // the loop simply asks again.
        const int state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
        ippDelete(response);
        // The job states are ordered: canceled (7), aborted (8) and completed (9) are final, while
        // pending, held, processing and stopped (3 to 6) keep the loop waiting.
        if (state >= IPP_JSTATE_CANCELED)
            return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

void AppServer::WaitUntilIdle(double seconds) const {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        ipp_t *response = Send(IPP_OP_GET_JOBS, [](ipp_t *request) {
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                         "not-completed");
        });
        // A list of unfinished jobs without any job-id is empty. No response at all does not count
        // as idle, so the loop tries again.
        const bool idle = response && !ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
        ippDelete(response);
        if (idle)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the printer did not finish its jobs";
}

std::string AppServer::PrintAndCollect(const std::string &file, const std::string &format,
                                       const RequestSetter &set) {
    // The port file grows with each job, so its size beforehand marks where this job's bytes
    // begin: with 1000 bytes before and 1500 after, the last 500 are returned. This holds only
    // while no other job is printing.
    const size_t before = PortBytes().size();
    const int job = Print(file, format, set);
    if (!job)
        return "";
    EXPECT_EQ(WaitForJob(job), IPP_JSTATE_COMPLETED);
    // The device may still hand its last buffered bytes to the file after the job ends.
    std::string bytes = PortBytes();
    return bytes.size() > before ? bytes.substr(before) : "";
}

// The caller frees the response, which is null when the request fails.
ipp_t *AppServer::PrinterAttributes(const std::vector<const char *> &names) const {
    return Send(IPP_OP_GET_PRINTER_ATTRIBUTES, [&](ipp_t *request) {
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(names.size()), nullptr, names.data());
    });
}

}  // namespace apptest
