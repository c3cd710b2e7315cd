// A whole print job through a real cupsd started here: its own configuration, spool, cache
// and log folders under the test's scratch folder and a private port on the loopback, never
// the machine's own CUPS. The printer is added with lpadmin on a file: device, jobs are sent
// with lp, and the bytes that reach the file are checked by the printer emulator.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cups_fixture.h"
#include "printer_stream.h"

namespace {

namespace fs = std::filesystem;
using cupstest::ProgramRun;
using cupstest::Quoted;
using testing::HasSubstr;

// A port nobody listens on now.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

class CupsdTest : public cupstest::CupsTest {
  protected:
    void SetUp() override {
        cupstest::CupsTest::SetUp();
        if (HasFatalFailure())
            return;
        // cupsd runs the filters as "lp": the folders they use must be theirs to write.
        chmod(root.hostPath().c_str(), 0755);
        const passwd *lp = getpwnam("lp");
        ASSERT_NE(lp, nullptr);
        for (const char *part : {"cupsd", "cupsd/data", "cupsd/spool", "cupsd/spool/tmp",
                                 "cupsd/cache", "cupsd/log", "cupsd/state", "out"}) {
            fs::create_directories(Folder(part));
            chmod(Folder(part).c_str(), 0755);
        }
        chown(Folder("cupsd/cache").c_str(), lp->pw_uid, lp->pw_gid);
        // CUPS's data folder with the PPD where the package installs it (model/kestron-r42/),
        // so lpinfo -m finds the model as on a machine with the package installed.
        for (const fs::directory_entry &entry : fs::directory_iterator("/usr/share/cups"))
            if (entry.path().filename() != "model")
                fs::create_symlink(entry.path(),
                                   Folder("cupsd/data/" + entry.path().filename().string()));
        fs::create_directories(Folder("cupsd/data/model/kestron-r42"));
        fs::copy_file(testsupport::OutputDir() + "/R42.ppd",
                      Folder("cupsd/data/model/kestron-r42/R42.ppd"));
        chmod(Folder("cupsd/spool/tmp").c_str(), 01777);
        port = FreePort();
        server = "127.0.0.1:" + std::to_string(port);
        cupstest::WriteFile(Folder("cupsd/cupsd.conf"),
                            "Listen 127.0.0.1:" + std::to_string(port) +
                                "\nLogLevel debug\nBrowsing No\nWebInterface No\n"
                                "DefaultAuthType None\nMaxJobs 0\nPreserveJobFiles No\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                "  </Limit>\n</Policy>\n");
        cupstest::WriteFile(
            Folder("cupsd/cups-files.conf"),
            "ServerBin " + serverBin + "\nDataDir " + Folder("cupsd/data") + "\nRequestRoot " +
                Folder("cupsd/spool") + "\nTempDir " + Folder("cupsd/spool/tmp") + "\nCacheDir " +
                Folder("cupsd/cache") + "\nStateDir " + Folder("cupsd/state") + "\nErrorLog " +
                Folder("cupsd/log/error_log") + "\nAccessLog " + Folder("cupsd/log/access_log") +
                "\nPageLog " + Folder("cupsd/log/page_log") + "\nFileDevice Yes\n");
        fs::copy_file(testsupport::SourceDir() + "/tools/rastertor42/kestron-r42.types",
                      Folder("cupsd/kestron-r42.types"));
        daemon = fork();
        if (daemon == 0) {
            setpgid(0, 0);
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", Folder("cupsd/cupsd.conf").c_str(), "-s",
                  Folder("cupsd/cups-files.conf").c_str(), nullptr);
            _exit(127);
        }
        for (int tries = 0; tries < 200; ++tries) {
            if (Client("lpstat -r").out.find("is running") != std::string::npos)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "cupsd did not start: " << cupstest::ReadFile(Folder("cupsd/log/error_log"));
    }
    void TearDown() override {
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            int status = 0;
            waitpid(daemon, &status, 0);
        }
    }
    ProgramRun Client(const std::string &command) {
        return cupstest::RunCommand(root.hostPath(), "env CUPS_SERVER=" + server + " " + command);
    }
    // Sends a file and waits until cupsd calls the job completed; the job's id, or "".
    std::string PrintAndWait(const std::string &file, const std::string &options = "") {
        const ProgramRun sent = Client("/usr/bin/lp -d R-42 " + options + " " + Quoted(file));
        EXPECT_EQ(sent.exitCode, 0) << sent.err;
        // "request id is R-42-1 (1 file(s))"
        const size_t at = sent.out.find("R-42-");
        if (at == std::string::npos)
            return "";
        const std::string job = sent.out.substr(at, sent.out.find(' ', at) - at);
        for (int tries = 0; tries < 600; ++tries) {
            if (Client("/usr/bin/lpstat -W completed -o R-42").out.find(job + " ") !=
                std::string::npos)
                return job;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << job
                      << " did not complete: " << cupstest::ReadFile(Folder("cupsd/log/error_log"));
        return "";
    }
    int port = 0;
    std::string server;
    pid_t daemon = -1;
};

TEST_F(CupsdTest, AJpegAndAPdfPrintThroughCupsdToTheDevice) {
    const std::string device = Folder("out/r42.prn");
    const ProgramRun added = Client("/usr/sbin/lpadmin -p R-42 -E -v " +
                                    Quoted("file://" + device) + " -P " + Quoted(ppd));
    ASSERT_EQ(added.exitCode, 0) << added.err;

    const std::string photo = Folder("photo.jpg");
    cupstest::WriteFile(photo, cupstest::PhotoJpeg(1280, 1848));
    ASSERT_NE(PrintAndWait(photo, "-o fit-to-page -o Sharpness=3"), "");
    ProgramRun checked = cupstest::Emulate(root.hostPath(), device);
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("1 sheet,"));
    // What r42print sends for the same photo and settings (measured: the same bytes).
    cupstest::ExpectSameSheets(outputtest::Parse(cupstest::ReadFile(device)),
                               R42Print(Folder("r42print-root"), photo, "-o Sharpness=3"), 1.0);

    const std::string pdf = Folder("two.pdf");
    cupstest::WriteFile(pdf, cupstest::ColourPdf(2, 236.41, 341.29));
    const std::string job = PrintAndWait(pdf);
    ASSERT_NE(job, "");
    checked = cupstest::Emulate(root.hostPath(), device);
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("2 sheets,"));
    EXPECT_THAT(Client("/usr/bin/lpstat -W completed -o R-42").out, HasSubstr(job));
    EXPECT_THAT(cupstest::ReadFile(Folder("cupsd/log/page_log")), HasSubstr(job.substr(5)));

    // A job cancelled as it starts leaves whole sheets at the device, or nothing.
    fs::remove(device);
    const std::string long_pdf = Folder("six.pdf");
    cupstest::WriteFile(long_pdf, cupstest::ColourPdf(6, 236.41, 341.29));
    const ProgramRun sent = Client("/usr/bin/lp -d R-42 " + Quoted(long_pdf));
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Client("/usr/bin/cancel -a R-42").exitCode, 0);
    for (int tries = 0; tries < 200 && !Client("/usr/bin/lpstat -o R-42").out.empty(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const outputtest::PrinterStream left = outputtest::Parse(cupstest::ReadFile(device));
    EXPECT_EQ(left.error, "");
    EXPECT_LT(left.sheets.size(), 6u);
}

}  // namespace
