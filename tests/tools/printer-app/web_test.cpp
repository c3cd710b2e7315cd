// The printer's web pages in a real browser: headless Chromium driven through chromedriver
// (the WebDriver protocol over loopback HTTP) loads the pages, saves a picture of the printing
// defaults, and changes a default by submitting the page's own form, which the next job obeys.
// chromedriver is ended by its process id whatever happens; every wait is bounded.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "app_server.h"
#include "colorproc/printer_commands.h"
#include "documents.h"
#include "platform_root.h"
#include "printed_sheets.h"

// Handed to posix_spawnp below, so chromedriver starts with this process's environment.
extern char **environ;

namespace apptest {
namespace {

using testing::HasSubstr;

// One HTTP exchange with chromedriver; the response body ("" when there is none in time).
std::string Http(int port, const std::string &method, const std::string &path,
                 const std::string &body = "") {
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval wait{60, 0};  // a page load in a busy machine, no longer
    // The limits apply to each single send or receive, not to the whole exchange; on Linux the
    // send limit bounds connect as well.
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (connect(connection, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const std::string request = method + " " + path +
                                    " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                                    "Content-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        // With MSG_NOSIGNAL a connection closed by the other side makes send fail instead of
        // ending the test program with SIGPIPE. A partial send is treated as no answer.
        if (send(connection, request.data(), request.size(), MSG_NOSIGNAL) ==
            ssize_t(request.size())) {
            // Read up to the end of the body its Content-Length gives: chromedriver may keep
            // the connection open.
            char buffer[65536];
            // Stays npos until the whole header has arrived, and the loop reads on until then.
            size_t end = std::string::npos;
            for (ssize_t got; (end == std::string::npos || response.size() < end) &&
                              (got = recv(connection, buffer, sizeof buffer, 0)) > 0;) {
                response.append(buffer, size_t(got));
                const size_t head = response.find("\r\n\r\n");
                const size_t field = response.find("Content-Length:");
                // The field counts only when it stands before the blank line, so the same words in
                // a body are ignored, and a missing field (npos) is never below head. With the
                // blank line at 100 and a length of 42, the response ends at 100 + 4 + 42 = 146.
                // Without a length, reading goes on until the connection closes or times out.
                if (end == std::string::npos && head != std::string::npos && field < head)
                    end = head + 4 + std::stoul(response.substr(field + 15));
            }
        }
    }
    close(connection);
    const size_t start = response.find("\r\n\r\n");
    // A body cut short by the time limit is returned as far as it came.
    return start == std::string::npos ? "" : response.substr(start + 4);
}

// The text of the first JSON string after "key": in `json`, unescaped.
std::string JsonString(const std::string &json, const std::string &key) {
    // The first match anywhere in the text wins, at whatever depth it is nested.
    const size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos)
        return "";
    // The search takes the next quote after the colon without looking at what lies between, so the
    // key's value has to be a string. With no quote left, as in {"value":null}, the result is
    // empty.
    size_t quote = json.find('"', json.find(':', at + key.size() + 2));
    std::string text;
    for (size_t i = quote + 1; quote != std::string::npos && i < json.size() && json[i] != '"';
         ++i) {
        if (json[i] == '\\' && i + 1 < json.size()) {
            const char escaped = json[++i];
            // An escaped n or t becomes a newline or a tab; any other escaped character stands for
            // itself, so an escaped quote is added as a quote and does not end the string.
            text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
            text += json[i];
        }
    }
    return text;
}

// Only quotes and backslashes are escaped, so the text must hold no control characters.
std::string JsonQuoted(const std::string &text) {
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return quoted + "\"";
}

std::string Base64Decode(const std::string &text) {
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // strchr also finds the terminating zero, so a zero byte is ruled out first. Characters
        // outside the alphabet, such as the padding "=", are skipped.
        const char *found = c ? std::strchr(alphabet, c) : nullptr;
        if (!found)
            continue;
        value = value << 6 | unsigned(found - alphabet);
        // Six bits come in per character and a byte goes out once eight are there. For "TW" the
        // values 19 and 22 make 1238 in 12 bits; shifted down by the 4 left over, that is 77, the
        // letter M. High bits that fall off value have already been written out.
        if ((bits += 6) >= 8) {
            bits -= 8;
            bytes += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return bytes;
}

// The fixed key under which the WebDriver standard returns a reference to an element.
constexpr char kElementKey[] = "element-6066-11e4-a52e-4f735466cecf";

// A headless Chromium under chromedriver, for the life of the fixture.
class Browser : public ::testing::Test {
  protected:
    void SetUp() override {
        alarm(170);  // a hung browser ends the test program, never the suite
        port_ = 0;
        // StartDriver leaves session_ empty when an attempt fails, for example because another
        // program took the port it had picked, so it is tried up to three times.
        for (int attempt = 0; attempt < 3 && session_.empty(); ++attempt)
            StartDriver();
        ASSERT_FALSE(session_.empty()) << "chromedriver gave no session";
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, hence the two checks. Ending the session first
        // lets chromedriver close the browser; then the process is told to end and is waited for,
        // so that no zombie stays behind.
        if (!session_.empty())
            Http(port_, "DELETE", "/session/" + session_);
        if (driver_) {
            kill(driver_, SIGTERM);
            waitpid(driver_, nullptr, 0);
        }
        alarm(0);
    }

    void StartDriver() {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding to port 0 makes the system choose a free port, which getsockname reads back. The
        // socket must be closed before chromedriver can take that port.
        bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
        getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
        close(probe);
        port_ = ntohs(address.sin_port);
        const std::string portArgument = "--port=" + std::to_string(port_);
        // chromedriver ends after a bounded time even when this test cannot end it.
        char program[] = "timeout", signal[] = "--signal=KILL", limit[] = "150",
             driver[] = "chromedriver";
        // The arguments must be writable pointers by type, hence the arrays and the const_cast;
        // portArgument has to live until the spawn has returned.
        char *argv[] = {program, signal, limit, driver, const_cast<char *>(portArgument.c_str()),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // posix_spawnp returns the error number itself, and driver_ becomes the process id of
        // timeout, which runs chromedriver as its child.
        const int spawned = posix_spawnp(&driver_, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0) << "chromedriver is not installed (chromium-driver)";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Until chromedriver listens, the connection is refused at once and the answer is empty,
        // so the loop asks again every 50 ms, for up to about 20 seconds.
        while (Http(port_, "GET", "/status").find("\"ready\"") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // As root Chromium runs only without its sandbox.
        const std::string profile = Server().folder() + "/chromium-profile";
        const std::string created = Http(
            port_, "POST", "/session",
            R"({"capabilities":{"alwaysMatch":{"goog:chromeOptions":{"binary":"/usr/bin/chromium",)"
            R"("args":["--headless=new","--no-sandbox","--disable-gpu","--disable-dev-shm-usage",)"
            R"("--window-size=1200,2200","--lang=en-US","--user-data-dir=)" +
                profile + R"("]}}}})");
        session_ = JsonString(created, "sessionId");
        // The failed process is reaped and driver_ set to 0, so that TearDown does not signal a
        // process id that is no longer ours.
        if (session_.empty()) {
            kill(driver_, SIGKILL);
            waitpid(driver_, nullptr, 0);
            driver_ = 0;
        }
    }

    std::string Command(const std::string &method, const std::string &path,
                        const std::string &body = "") {
        return Http(port_, method, "/session/" + session_ + path, body);
    }
    void Open(const std::string &path) {
        const std::string answer =
            Command("POST", "/url", "{\"url\":" + JsonQuoted(Server().WebUrl(path)) + "}");
        // WebDriver answers a command that has no result with a null value; an error carries an
        // object there instead.
        EXPECT_THAT(answer, HasSubstr("\"value\":null")) << path << ": " << answer;
    }
    std::string Source() { return JsonString(Command("GET", "/source"), "value"); }
    // The element's id, or "" when the page has none such.
    std::string Find(const std::string &css) {
        // An answer for a missing element holds an error without the element key, which is how the
        // empty string comes about.
        return JsonString(Command("POST", "/element",
                                  "{\"using\":\"css selector\",\"value\":" + JsonQuoted(css) + "}"),
                          kElementKey);
    }
    void Click(const std::string &element) {
        // A failed ASSERT leaves only Click, and the calling test goes on to its next step.
        ASSERT_FALSE(element.empty());
        EXPECT_THAT(Command("POST", "/element/" + element + "/click", "{}"),
                    HasSubstr("\"value\":null"));
    }

    int port_ = 0;
    pid_t driver_ = 0;
    std::string session_;
};

TEST_F(Browser, ThePrintersPagesLoad) {
    const struct {
        const char *path, *shows;
    } pages[] = {
        {"/", "KESTRON R-42"},
        {"/R42/", "R42"},
        {"/R42/media", "om_standard_83.4x120.4mm"},
        {"/R42/printing", "Overcoat"},
    };
    // Each page is recognised by one text that belongs on it, looked for in the source the browser
    // holds after loading.
    for (const auto &page : pages) {
        SCOPED_TRACE(page.path);
        Open(page.path);
        EXPECT_THAT(Source(), HasSubstr(page.shows));
    }
}

TEST_F(Browser, ThePrintingDefaultsPageShowsAndChangesTheR42sOptions) {
    Open("/R42/printing");
    const std::string overcoat = Find("select[name='overcoat']");
    ASSERT_FALSE(overcoat.empty()) << Source();
    EXPECT_THAT(Command("GET", "/element/" + overcoat + "/displayed"), HasSubstr("true"));
    for (const char *name : {"input[name='sharpness']", "input[name='brightness']",
                             "select[name='page-order']", "select[name='print-area']"})
        EXPECT_FALSE(Find(name).empty()) << name;

    // A picture of the page, kept beside the build's programs for a person to look at.
    const std::string png = Base64Decode(JsonString(Command("GET", "/screenshot"), "value"));
    // More than the 8 bytes of a PNG signature, so taking the letters at bytes 1 to 3 cannot run
    // past the end.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const std::string picture = testsupport::OutputDir() + "/printer-app-printing-defaults.png";
    // The temporary stream closes at the end of the statement, so the file is complete from here
    // on.
    std::ofstream(picture, std::ios::binary) << png;
    png_image image{};
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    // Reading begins with the header alone, which is enough for the size; the pixels are never
    // decoded, so the image is released with png_image_free.
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // The window is asked to be 1200 x 2200, so 1000 leaves room for what the browser takes from
    // the page.
    EXPECT_GE(image.width, 1000u);
    EXPECT_GE(image.height, 1000u);
    png_image_free(&image);

    // The form as a person submits it, with its session field: overcoat off.
    Click(Find("select[name='overcoat'] option[value='off']"));
    Click(Find("#form input[type='submit']"));
    EXPECT_THAT(Source(), HasSubstr("Changes saved."));

    const std::string photo =
        WriteTestFile("web.png", Png(Picture(300, 450, [](int x, int, BYTE rgb[3]) {
                          // A grey ramp from left to right; at 300 pixels wide it starts again
                          // from black at x = 256.
                          rgb[0] = rgb[1] = rgb[2] = BYTE(x);
                      })));
    // The job itself names no overcoat, so the value on the sheet must come from the default saved
    // through the form.
    const PrintedSheets printed = ReadSheets(Server().PrintAndCollect(photo, "image/png"));
    ASSERT_EQ(printed.sheets.size(), 1u);
    EXPECT_EQ(printed.sheets[0].overcoat, printercommands::kOvercoatOff)
        << "the next job follows the page's default";
}

}  // namespace
}  // namespace apptest
