// Path mapping: drive letters, case-insensitive names, and every way out of the platform root
// refused (".." past the top of a drive, symbolic links that lead outside).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform_root.h"

namespace {

using testsupport::W;

class Paths : public testsupport::PlatformTest {
  protected:
    // The host path relative to the root, or "!<error>" when mapping fails.
    std::string Map(const char *windowsPath) {
        std::string host;
        SetLastError(0);
        if (!platform::MapPath(W(windowsPath).c_str(), host))
            return "!" + std::to_string(GetLastError());
        if (host == root.hostPath())
            return "";
        EXPECT_EQ(host.rfind(root.hostPath() + "/", 0), 0u) << host;
        return host.substr(root.hostPath().size() + 1);
    }
};

TEST_F(Paths, WindowsPathsMapOntoTheRoot) {
    root.WriteFile("Windows/System32/Kernel.dll", "");
    struct Case {
        const char *windows, *host;
    };
    const Case cases[] = {
        {"C:\\", ""},
        {"C:\\WINDOWS\\SYSTEM32\\kernel.DLL",
         "Windows/System32/Kernel.dll"},                                 // existing names, any case
        {"c:\\windows\\system32\\new.dll", "Windows/System32/new.dll"},  // the rest as given
        {"C:/Windows//System32/./x", "Windows/System32/x"},
        {"Windows\\x", "Windows/x"},  // relative paths start at C:\ .
        {"\\Windows\\x", "Windows/x"},
        {"C:\\a\\b\\..\\c", "a/c"},
        {"C:\\name. .", "name"},  // trailing dots and blanks go, as on Windows
        {"D:\\data\\f.txt", "dosdevices/d/data/f.txt"},
        {"z:\\f", "dosdevices/z/f"},
        {"\\\\?\\C:\\long\\form", "long/form"},
    };
    for (const Case &each : cases)
        EXPECT_EQ(Map(each.windows), each.host) << each.windows;
}

TEST_F(Paths, PathsThatAreNoPathsAreRefused) {
    const std::string denied = "!" + std::to_string(ERROR_ACCESS_DENIED);
    const std::string invalid = "!" + std::to_string(ERROR_INVALID_NAME);
    struct Case {
        const char *windows;
        std::string result;
    };
    const Case cases[] = {
        {"C:\\..", denied},
        {"C:\\..\\etc\\passwd", denied},
        {"C:\\a\\..\\..\\b", denied},
        {"..\\x", denied},
        {"D:\\..\\c\\x", denied},  // no way from one drive's top into the root's own folders
        {"C:\\a*b", invalid},
        {"C:\\a?b", invalid},
        {"C:\\a\"b", invalid},
        {"C:\\a:b", invalid},
        {"1:\\x", invalid},
        {"\\\\server\\share\\x", invalid},
        {"", "!" + std::to_string(ERROR_PATH_NOT_FOUND)},
    };
    for (const Case &each : cases)
        EXPECT_EQ(Map(each.windows), each.result) << each.windows;
}

TEST_F(Paths, SymbolicLinksOutOfTheRootAreRefused) {
    std::filesystem::path outside =
        std::filesystem::path(root.hostPath()).parent_path() /
        (std::filesystem::path(root.hostPath()).filename().string() + "-outside");
    std::filesystem::create_directories(outside);
    root.WriteFile("inside/real.txt", "");
    std::filesystem::create_directory_symlink(outside, root.Host("out"));
    std::filesystem::create_directory_symlink("../../..", root.Host("inside/up"));
    std::filesystem::create_symlink(outside / "not-yet", root.Host("dangling"));
    std::filesystem::create_directory_symlink(root.Host("inside"), root.Host("within"));
    const std::string denied = "!" + std::to_string(ERROR_ACCESS_DENIED);
    struct Case {
        const char *windows;
        std::string result;
    };
    const Case cases[] = {
        {"C:\\out", denied},
        {"C:\\out\\file.txt", denied},
        {"C:\\OUT\\new\\deeper", denied},
        {"C:\\inside\\up\\x", denied},
        {"C:\\dangling", denied},                     // creating through it would write outside
        {"C:\\within\\real.txt", "within/real.txt"},  // a link that stays inside is fine
    };
    for (const Case &each : cases)
        EXPECT_EQ(Map(each.windows), each.result) << each.windows;
    EXPECT_EQ(
        CreateFileW(u"C:\\out\\escape.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(outside / "escape.txt"));
    std::filesystem::remove_all(outside);
}

TEST_F(Paths, HostPathsMapBack) {
    root.WriteFile("Dir/File.txt", "");
    root.WriteFile("dosdevices/d/x.txt", "");
    struct Case {
        std::string host;
        const char16_t *windows;  // nullptr: outside the root
    };
    const Case cases[] = {
        {root.Host("Dir/File.txt"), u"C:\\Dir\\File.txt"},
        {root.hostPath(), u"C:\\"},
        {root.Host("dosdevices/d/x.txt"), u"D:\\x.txt"},
        {root.Host("dosdevices/d"), u"D:\\"},
        {root.Host("dosdevices/1/x"), u"C:\\dosdevices\\1\\x"},  // no drive: not a letter
        {root.Host("Dir/missing/new.txt"), u"C:\\Dir\\missing\\new.txt"},
        {root.Host("missing/../../escape"), nullptr},  // ".." through a folder that is not there
        {"/etc/passwd", nullptr},
        {root.hostPath() + "-sibling/x", nullptr},
    };
    for (const Case &each : cases) {
        std::u16string windows;
        bool mapped = platform::UnmapPath(each.host, windows);
        EXPECT_EQ(mapped, each.windows != nullptr) << each.host;
        if (mapped && each.windows) {
            EXPECT_EQ(windows, each.windows) << each.host;
        }
    }
}

}  // namespace
