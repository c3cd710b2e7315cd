// The monitor's record for tests: a log, pictures and message boxes in a folder of the root,
// written through the platform's own file functions.
#include "monitor_trace.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

namespace jobmonitor {

namespace {

constexpr DWORD kDefaultPollPeriod = 1000;  // once a second
// Both limits are themselves accepted; a value outside them falls back to the default and is not
// clamped.
constexpr long kShortestPollPeriod = 10, kLongestPollPeriod = 60000;

}  // namespace

DWORD PollPeriod() {
    const char *configured = std::getenv("R42_MONITOR_POLL_MS");
    if (!configured || !*configured)
        return kDefaultPollPeriod;
    char *end = nullptr;
    const long period = std::strtol(configured, &end, 10);
    // `end` must have reached the terminator, so "500ms" and "abc" give the default. A number too
    // large for long comes back from strtol as its limit and fails the range test.
    if (*end != 0 || period < kShortestPollPeriod || period > kLongestPollPeriod)
        return kDefaultPollPeriod;
    return static_cast<DWORD>(period);
}

Trace *Trace::FromEnvironment() {
    const char *folder = std::getenv("R42_MONITOR_TRACE");
    if (!folder || !*folder)
        return nullptr;
    std::u16string wide = platform::Utf8ToWide(folder);
    // The result is ignored because the call also fails when the folder already exists. The
    // attribute query that follows decides whether the path is there.
    CreateDirectoryW(wide.c_str(), nullptr);
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // Append() and Picture() join the folder and the file name directly, so the separator has to
    // be part of folder_.
    if (wide.back() != u'\\')
        wide.push_back(u'\\');
    return new Trace(wide);
}

// The caller holds lock_, which is not recursive, so this must not lock it again. A file that
// cannot be opened loses its record without any report to the caller.
void Trace::Append(const std::u16string &file, const std::string &bytes, bool create) {
    const std::u16string path = folder_ + file;
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    create ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    // OPEN_ALWAYS keeps existing content and starts writing at offset 0, so without this seek each
    // log line would overwrite the start of the log. After CREATE_ALWAYS the file is empty and the
    // seek changes nothing.
    SetFilePointer(handle, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(handle);
}

void Trace::Line(const std::string &text) {
    std::lock_guard<std::mutex> hold(lock_);
    Append(u"monitor.log", text + "\n", false);
}

std::string Trace::Picture(HWND window) {
    char name[32];
    {
        // The lock covers just the numbering and is released before the window is saved. A failed
        // save still uses up its number and returns an empty name.
        std::lock_guard<std::mutex> hold(lock_);
        std::snprintf(name, sizeof name, "display-%03d.png", ++pictures_);
    }
    const std::u16string path = folder_ + platform::Utf8ToWide(name);
    return PlatformSaveWindowPng(window, path.c_str()) ? name : "";
}

void Trace::MessageBox(const std::u16string &caption, const std::u16string &text) {
    std::lock_guard<std::mutex> hold(lock_);
    const std::u16string file =
        u"messagebox-" + platform::Utf8ToWide(std::to_string(++boxes_)) + u".txt";
    // `create` is true, so a box file of the same number from an earlier run is replaced and not
    // extended.
    Append(file, platform::WideToUtf8(caption) + "\n" + platform::WideToUtf8(text), true);
}

}  // namespace jobmonitor
