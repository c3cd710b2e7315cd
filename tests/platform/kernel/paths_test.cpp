// Path mapping: drive letters, case-insensitive names, and every way out of the platform root
// refused (".." past the top of a drive, symbolic links that lead outside).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform_root.h"

namespace {

using testsupport::W;

// What a refused path maps to in these tests: "!" and the error code.
std::string Refusal(DWORD error) {
    // The "!" marks an error result, so one string comparison in a table checks both that a path
    // was refused and with which code: ERROR_ACCESS_DENIED, which is 5, gives "!5".
    std::string text = "!";
    text += std::to_string(error);
    return text;
}

class Paths : public testsupport::PlatformTest {
  protected:
    // The host path relative to the root, or "!<error>" when mapping fails.
    std::string Map(const char *windowsPath) {
        std::string host;
        // Cleared first, so that a refusal that sets no error shows up as "!0" and not as a code
        // left by an earlier call.
        SetLastError(0);
        if (!platform::MapPath(W(windowsPath).c_str(), host))
            return Refusal(GetLastError());
        if (host == root.hostPath())
            return "";
        // rfind with start 0 can match at the very front only, so this tests for a prefix. The
        // added "/" matters: a sibling such as "<root>-outside" also begins with the root's path
        // but does not lie in it.
        EXPECT_EQ(host.rfind(root.hostPath() + "/", 0), 0u) << host;
        return host.substr(root.hostPath().size() + 1);
    }
};

TEST_F(Paths, WindowsPathsMapOntoTheRoot) {
    // No other file is made here, so "SYSTEM32" can turn into "System32" only if the mapper looks
    // the names up on disk.
    root.WriteFile("Windows/System32/Kernel.dll", "");
    struct Case {
        const char *windows, *host;
    };
    // In "C:\a\b\..\c" the ".." takes back "b" and gives "a/c", although none of these folders
    // exist. Both kinds of slash separate, and empty and "." parts drop out. Drives other than C:
    // lie under dosdevices with a lower-case letter, so "D:" becomes "dosdevices/d".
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
    const std::string denied = Refusal(ERROR_ACCESS_DENIED);
    const std::string invalid = Refusal(ERROR_INVALID_NAME);
    struct Case {
        const char *windows;
        std::string result;
    };
    // In "C:\a\..\..\b" the first ".." takes back "a" and the second climbs past the top of C:,
    // which is refused even though "b" follows. "D:\..\c\x" would otherwise end at dosdevices/c/x.
    // Forbidden characters, a second colon, a digit as the drive and a server path are errors of
    // form and give a different code.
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
        {"", Refusal(ERROR_PATH_NOT_FOUND)},
    };
    for (const Case &each : cases)
        EXPECT_EQ(Map(each.windows), each.result) << each.windows;
}

TEST_F(Paths, SymbolicLinksOutOfTheRootAreRefused) {
    // The folder's path begins with the root's own: for a root /tmp/r it is /tmp/r-outside, so a
    // prefix test without the separator would take it for inside.
    std::filesystem::path outside =
        std::filesystem::path(root.hostPath()).parent_path() /
        (std::filesystem::path(root.hostPath()).filename().string() + "-outside");
    std::filesystem::create_directories(outside);
    root.WriteFile("inside/real.txt", "");
    std::filesystem::create_directory_symlink(outside, root.Host("out"));
    // A relative target starts at the folder that holds the link: from "inside" the three steps
    // reach the root, its parent and the folder above that.
    std::filesystem::create_directory_symlink("../../..", root.Host("inside/up"));
    // Nothing exists at the target, so a check that follows links only as far as existing files
    // would miss this one.
    std::filesystem::create_symlink(outside / "not-yet", root.Host("dangling"));
    std::filesystem::create_directory_symlink(root.Host("inside"), root.Host("within"));
    const std::string denied = Refusal(ERROR_ACCESS_DENIED);
    struct Case {
        const char *windows;
        std::string result;
    };
    // "OUT" has to find the link "out" without regard to case before the link can be judged, and
    // the missing parts after it must not turn the refusal into another result. The link that
    // stays inside keeps its own name in the result: "within/real.txt", not "inside/real.txt".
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
    // Opening must refuse as well as mapping, and the host's own view afterwards shows that
    // nothing was created despite the error.
    EXPECT_EQ(
        CreateFileW(u"C:\\out\\escape.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(outside / "escape.txt"));
    // The folder lies beside the root, so the test removes it itself.
    std::filesystem::remove_all(outside);
}

TEST_F(Paths, HostPathsMapBack) {
    root.WriteFile("Dir/File.txt", "");
    root.WriteFile("dosdevices/d/x.txt", "");
    struct Case {
        std::string host;
        const char16_t *windows;  // nullptr: outside the root
    };
    // A path need not exist to be mapped, as "Dir/missing/new.txt" shows. In
    // "missing/../../escape" the first ".." takes back "missing" and the second leaves the root.
    // The "-sibling" path shares the root's beginning but not the separator after it.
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
        // The pointer is tested as well as the result: if a path is mapped by mistake,
        // each.windows is null and must not be compared as a string.
        if (mapped && each.windows) {
            EXPECT_EQ(windows, each.windows) << each.host;
        }
    }
}

// A folder beside the root (outside it), removed again with the object.
class Outside {
  public:
    explicit Outside(const testsupport::PlatformRoot &root) : path_(root.hostPath() + "-outside") {
        // Clears what an interrupted run may have left under the same name, so that the later
        // checks for files that must not exist start from an empty folder.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Outside() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
    void Write(const std::string &name, const std::string &bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the caller goes on. The stream makes no folders: for "later/f.txt" the caller has
        // to create "later" first.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    // A missing file reads as "", so comparing with the expected bytes also notices a file that
    // was deleted.
    std::string Read(const std::string &name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

  private:
    std::filesystem::path path_;
};

// Opens a file for reading with every sharing and returns what it holds, or "!<error>".
std::string ReadThrough(const char16_t *windowsPath) {
    HANDLE file = CreateFileW(windowsPath, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Refusal(GetLastError());
    std::string bytes(256, '\0');
    DWORD got = 0;
    // One call reads at most 256 bytes, which is enough for the short texts used here. The handle
    // is closed before the result is looked at, so both outcomes release it; "!read" carries no
    // code because CloseHandle has run in between.
    BOOL read = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    if (!read)
        return "!read";
    bytes.resize(got);
    return bytes;
}

TEST_F(Paths, ALinkSwappedInWhileFilesAreOpenedNeverLeadsOutside) {
    Outside outside(root);
    const std::string secret = "OUTSIDE-SECRET";
    outside.Write("secret.txt", secret);
    root.WriteFile("x.txt", "inside");
    const std::string target = root.Host("x.txt");
    std::atomic<bool> stop{false};
    // Turns x.txt by turns into a link to the outside file and back into a plain file. Each
    // replacement is prepared under another name and renamed over x.txt, which is atomic on POSIX
    // systems, so a reader finds one or the other and no gap between them.
    std::thread swapper([&] {
        std::error_code ignored;
        while (!stop) {
            // create_symlink fails on a name that exists, and a failed rename would leave one. The
            // calls report through error_code because an exception that leaves a thread's function
            // ends the whole program.
            std::filesystem::remove(root.Host("x.lnk"), ignored);
            std::filesystem::create_symlink(outside / "secret.txt", root.Host("x.lnk"), ignored);
            std::filesystem::rename(root.Host("x.lnk"), target, ignored);
            // The stream is closed before the rename, so x.txt does not show up half written.
            std::ofstream(root.Host("x.new"), std::ios::binary) << "inside";
            std::filesystem::rename(root.Host("x.new"), target, ignored);
        }
    });
    int reads = 0, insideReads = 0, outsideReads = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // An open may also be refused while the link is in place. That raises "reads" alone, so the
    // other two counters need not add up to it.
    while (std::chrono::steady_clock::now() < end) {
        std::string got = ReadThrough(u"C:\\x.txt");
        ++reads;
        if (got == secret)
            ++outsideReads;
        else if (got == "inside")
            ++insideReads;
    }
    // The thread has to be joined before the test returns: it uses locals of this function, and
    // destroying a std::thread that is still joinable terminates the program.
    stop = true;
    swapper.join();
    EXPECT_EQ(outsideReads, 0) << "expected no read of the outside file; got " << outsideReads
                               << " of " << reads << " reads";
    // Without this check, a platform that refused every open would pass the test.
    EXPECT_GT(insideReads, 0) << "expected some reads of the inside file among " << reads;
}

TEST_F(Paths, ALinkInTheMiddleOfAPathThatLeadsOutsideIsRefused) {
    Outside outside(root);
    outside.Write("f.txt", "outside bytes");
    // Joining a path with "" appends a separator, so this link's target is spelled with a slash at
    // its end.
    std::filesystem::create_directory_symlink(outside / "", root.Host("mid"));
    const std::string relative =
        "../" + std::filesystem::path(root.hostPath()).filename().string() + "-outside";
    std::filesystem::create_directories(root.Host("deep"));
    // The link lies one folder below the root and so needs one more "../": for a root /tmp/r its
    // text is "../../r-outside", which leads from deep to /tmp/r, then to /tmp and into the
    // folder.
    std::filesystem::create_directory_symlink("../" + relative, root.Host("deep/rel"));
    const std::string denied = Refusal(ERROR_ACCESS_DENIED);
    for (const char16_t *path : {u"C:\\mid\\f.txt", u"C:\\MID\\F.TXT", u"C:\\deep\\rel\\f.txt"}) {
        const std::string name = testsupport::Narrow(path);
        std::string got = ReadThrough(path);
        EXPECT_EQ(got, denied) << name << ": expected " << denied << ", got " << got;
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << name;
        EXPECT_FALSE(DeleteFileW(path)) << name;
        // CREATE_ALWAYS empties a file that exists, so following the link here would destroy
        // f.txt; its bytes are compared after the loop.
        HANDLE created = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_EQ(created, INVALID_HANDLE_VALUE) << name;
    }
    EXPECT_FALSE(CreateDirectoryW(u"C:\\mid\\made", nullptr));
    EXPECT_FALSE(std::filesystem::exists(outside / "made"));
    EXPECT_EQ(outside.Read("f.txt"), "outside bytes") << "the outside file was changed";
}

TEST_F(Paths, ADanglingLinkInTheMiddleThatLeadsOutsideIsRefusedAlsoOnceItsTargetExists) {
    Outside outside(root);
    std::filesystem::create_directory_symlink(outside / "later", root.Host("gone"));
    const std::string denied = Refusal(ERROR_ACCESS_DENIED);
    // The first round meets a link to nothing, the second the same link with a real folder and
    // file behind it. Both must give the same error, so the answer does not depend on what exists
    // outside.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "target missing" : "target present");
        std::string got = ReadThrough(u"C:\\gone\\f.txt");
        EXPECT_EQ(got, denied) << "expected " << denied << ", got " << got;
        // OPEN_ALWAYS creates a missing file and opens an existing one, so the same call would
        // reach outside in either round.
        HANDLE created =
            CreateFileW(u"C:\\gone\\f.txt", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        EXPECT_EQ(created, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(CreateDirectoryW(u"C:\\gone\\sub", nullptr));
        std::string host;
        EXPECT_FALSE(platform::MapPath(u"C:\\gone\\f.txt", host)) << host;
        // The check comes before the folder is made, as afterwards nobody could tell who had
        // created it.
        if (round == 0) {
            EXPECT_FALSE(std::filesystem::exists(outside / "later")) << "created outside";
            std::filesystem::create_directories(outside / "later");
            outside.Write("later/f.txt", "outside bytes");
        }
    }
    EXPECT_EQ(outside.Read("later/f.txt"), "outside bytes");
    EXPECT_FALSE(std::filesystem::exists(outside / "later/sub"));
}

TEST_F(Paths, CreatingThroughADanglingLastLinkThatLeadsOutsideCreatesNothing) {
    Outside outside(root);
    std::filesystem::create_symlink(outside / "new.txt", root.Host("new.txt"));
    // These are the dispositions that create a missing file. The casts give the list one element
    // type.
    for (DWORD disposition : {DWORD(CREATE_NEW), DWORD(CREATE_ALWAYS), DWORD(OPEN_ALWAYS)}) {
        SetLastError(0);
        HANDLE created =
            CreateFileW(u"C:\\new.txt", GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
        // Saved at once, since the checks and CloseHandle below may change the last error.
        DWORD error = GetLastError();
        EXPECT_EQ(created, INVALID_HANDLE_VALUE) << "disposition " << disposition;
        if (created != INVALID_HANDLE_VALUE)
            CloseHandle(created);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED))
            << "disposition " << disposition << ": expected " << ERROR_ACCESS_DENIED << ", got "
            << error;
        EXPECT_FALSE(std::filesystem::exists(outside / "new.txt"))
            << "disposition " << disposition << " created a file outside the root";
    }
}

TEST_F(Paths, TheRootFollowsPlatformSetRoot) {
    root.WriteFile("here.txt", "first root");
    std::string second = root.hostPath() + "-second";
    std::filesystem::create_directories(second);
    std::ofstream(second + "/here.txt", std::ios::binary) << "second root";
    ASSERT_TRUE(PlatformSetRoot(second.c_str()));
    std::string got = ReadThrough(u"C:\\here.txt");
    // The first root is set again before the result is checked, and the second read shows that the
    // same Windows path then leads back to the first file.
    ASSERT_TRUE(PlatformSetRoot(root.hostPath().c_str()));
    EXPECT_EQ(got, "second root") << "expected the second root's file, got " << got;
    got = ReadThrough(u"C:\\here.txt");
    EXPECT_EQ(got, "first root") << "expected the first root's file again, got " << got;
    std::filesystem::remove_all(second);
}

TEST_F(Paths, NetworkPathsAndDeviceNamesAreNoFiles) {
    const std::string invalid = Refusal(ERROR_INVALID_NAME);
    struct Case {
        const char *windows;
        std::string result;
    };
    // A part counts as a device by its name before the first dot, without regard to case or
    // trailing blanks: "nul .txt" gives "nul". The place in the path does not matter, so
    // "C:\NUL\x" is refused too. COM and LPT need exactly one digit from 1 to 9, which leaves
    // COM0, COM10 and LPT as plain names, and in "a.nul" the name is "a".
    const Case cases[] = {
        {"\\\\?\\UNC\\server\\share\\f", invalid},
        {"\\\\?\\unc\\server\\share", invalid},
        {"\\\\.\\C:\\x", invalid},
        {"C:\\NUL", invalid},
        {"nul", invalid},
        {"C:\\dir\\nul.txt", invalid},
        {"C:\\CON", invalid},
        {"C:\\a\\b\\Prn.log", invalid},
        {"AUX.", invalid},
        {"C:\\COM1", invalid},
        {"C:\\x\\com9.dat", invalid},
        {"C:\\LPT1", invalid},
        {"D:\\lpt9.prn", invalid},
        {"C:\\nul .txt", invalid},
        {"C:\\NUL\\x", invalid},
        {"C:\\CONSOLE.txt", "CONSOLE.txt"},  // only the names themselves are devices
        {"C:\\nulx", "nulx"},
        {"C:\\COM10", "COM10"},
        {"C:\\LPT", "LPT"},
        {"C:\\COM0", "COM0"},
        {"C:\\a.nul", "a.nul"},
    };
    for (const Case &each : cases) {
        std::string got = Map(each.windows);
        EXPECT_EQ(got, each.result)
            << each.windows << ": expected " << each.result << ", got " << got;
    }
    SetLastError(0);
    EXPECT_EQ(CreateFileW(u"C:\\NUL", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    // The host would accept a plain file of this name, so the refusal has to come from the
    // platform.
    EXPECT_FALSE(std::filesystem::exists(root.Host("NUL")));
    EXPECT_FALSE(CreateDirectoryW(u"C:\\lpt1", nullptr));
    EXPECT_FALSE(std::filesystem::exists(root.Host("lpt1")));
}

}  // namespace
