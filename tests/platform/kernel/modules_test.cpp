// Modules: loading by path and by bare name, reference counts, DllInitialize calls, names and
// handles, with a small module copied into the platform root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/kernel.h"
#include "platform/text.h"
#include "platform_root.h"

namespace {

using testsupport::W;

// Loads copies of one small built module under different names and paths, and checks which loads
// give the same module. Two traces tell a new load from another reference: the attach and detach
// lines that collect in events.log under the root, and a call counter in the module's own data. A
// test installs the file first, loads it by path or bare name, and frees it as often as it was
// loaded.
class Modules : public testsupport::PlatformTest {
  protected:
    // Copies the built test module to a path below the root (given with slashes).
    void Install(const std::string &relative) {
        std::filesystem::path target = root.Host(relative);
        std::filesystem::create_directories(target.parent_path());
        // copy_file throws when the target exists, so a test can install each path only once.
        std::filesystem::copy_file(testsupport::OutputDir() + "/kerneltestmodule.so", target);
    }
    // The log is only added to during a test, so later checks compare the earlier lines as well.
    std::string Events() { return root.ReadFile("events.log"); }
    // An export as the function type it has (FARPROC says nothing of its parameters).
    template <class Function>
    static Function Export(HMODULE module, const char *name) {
        // A missing export comes out as a null function pointer, so callers test the result before
        // calling it.
        return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    }
    // Reading the counter also raises it, so successive calls on one loaded module give 1, 2, 3. A
    // result of -1 means the export was not found.
    static int Count(HMODULE module) {
        auto count = Export<int (*)()>(module, "CountCalls");
        return count ? count() : -1;
    }
};

TEST_F(Modules, SameFileTwiceIsOneModuleThatNeedsTwoFrees) {
    Install("Modules/ktest.so");
    HMODULE first = LoadLibraryW(u"C:\\Modules\\ktest.so");
    ASSERT_NE(first, nullptr) << GetLastError();
    // The path differs from the first only in case, so it names the same module and adds a second
    // reference.
    HMODULE second = LoadLibraryW(u"c:\\MODULES\\KTEST.SO");
    EXPECT_EQ(second, first);
    EXPECT_EQ(Events(), "attach C:\\Modules\\ktest.so\n") << "one attach for the first load only";
    EXPECT_EQ(Count(first), 1);
    EXPECT_EQ(Count(first), 2);

    ASSERT_TRUE(FreeLibrary(first));
    EXPECT_EQ(Count(first), 3) << "one reference is left, the module stays";
    EXPECT_EQ(Events(), "attach C:\\Modules\\ktest.so\n");
    // Both loads gave the same handle, so freeing it twice drops both references, and detach is
    // logged only now.
    ASSERT_TRUE(FreeLibrary(first));
    EXPECT_EQ(Events(), "attach C:\\Modules\\ktest.so\ndetach C:\\Modules\\ktest.so\n");
    // The handle is stale after the last free. It must be recognised as no module and never be
    // followed.
    EXPECT_EQ(GetProcAddress(first, "CountCalls"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(first)) << "no third free";

    HMODULE again = LoadLibraryW(u"C:\\Modules\\ktest.so");
    ASSERT_NE(again, nullptr);
    // The count stood at 3 before the unload, so a 1 here proves that the old data is gone.
    EXPECT_EQ(Count(again), 1) << "loaded anew: its data starts again";
    FreeLibrary(again);
}

TEST_F(Modules, TwoFilesAreTwoModules) {
    Install("Modules/one.dll");
    Install("Modules/two.dll");
    HMODULE one = LoadLibraryW(u"C:\\Modules\\one");  // ".DLL" is added to a name without one
    HMODULE two = LoadLibraryW(u"C:\\Modules\\two.dll");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    // Both files are copies of the same build, yet each counts from 1, so they share no data.
    EXPECT_EQ(Count(one), 1);
    EXPECT_EQ(Count(two), 1);
    // Looking a module up adds no reference: the single FreeLibrary below is enough to unload it.
    EXPECT_EQ(GetModuleHandleW(u"C:\\MODULES\\ONE.DLL"), one);
    // The same file name in a second folder: a bare name means the module loaded first.
    Install("Other/one.dll");
    HMODULE otherOne = LoadLibraryW(u"C:\\Other\\one.dll");
    ASSERT_NE(otherOne, nullptr);
    EXPECT_NE(otherOne, one);
    EXPECT_EQ(GetModuleHandleW(u"one.dll"), one);
    FreeLibrary(otherOne);
    FreeLibrary(one);
    FreeLibrary(two);
    EXPECT_EQ(GetModuleHandleW(u"C:\\Modules\\one.dll"), nullptr);
}

TEST_F(Modules, BareNameIsFoundInSystem32AndByFileName) {
    Install("WINDOWS/system32/KTEST.DLL");
    // The name gets ".DLL" added and is then found in system32, as no folder is given.
    HMODULE module = LoadLibraryW(u"ktest");
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_EQ(GetModuleHandleW(u"KTEST.DLL"), module);
    EXPECT_EQ(GetModuleHandleW(u"ktest"), module);
    EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // Unlike the lookups above, this call takes a second reference, hence the two frees at the
    // end.
    EXPECT_EQ(LoadLibraryW(u"KTEST.DLL"), module) << "a loaded module answers to its file name";

    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // The file was installed as KTEST.DLL, but the module's name keeps the spelling of the
    // request, "ktest", with the added ".DLL".
    const std::u16string expected = u"C:\\WINDOWS\\system32\\ktest.DLL";
    EXPECT_EQ(std::u16string(path, length), expected);
    EXPECT_EQ(Events(), "attach " + testsupport::Narrow(expected) + "\n")
        << "the module knows its name already while it attaches";
    FreeLibrary(module);
    FreeLibrary(module);
}

TEST_F(Modules, ModuleFileNameTruncationProtocol) {
    Install("m/k.dll");
    HMODULE module = LoadLibraryW(u"C:\\m\\k.dll");
    ASSERT_NE(module, nullptr);
    const std::u16string full = u"C:\\m\\k.dll";  // 10 characters
    // The size counts characters including the terminating zero. Size 11 holds all 10 characters
    // and returns 10. Size 10 holds 9 characters and the zero and returns the size, also 10, so
    // only the last error tells the two apart. Size 1 leaves room for the zero alone.
    struct Case {
        DWORD size;
        DWORD result;
        std::u16string text;
        DWORD error;
    };
    const Case cases[] = {
        {64, 10, full, ERROR_SUCCESS},
        {11, 10, full, ERROR_SUCCESS},
        {10, 10, full.substr(0, 9), ERROR_INSUFFICIENT_BUFFER},
        {1, 1, u"", ERROR_INSUFFICIENT_BUFFER},
    };
    for (const Case &each : cases) {
        WCHAR buffer[64];
        // The filler shows up in the compared text if the terminating zero is missing or
        // misplaced.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        // A full copy must set the error to ERROR_SUCCESS and not merely leave it, which this
        // starting value would reveal.
        SetLastError(0xDEAD);
        EXPECT_EQ(GetModuleFileNameW(module, buffer, each.size), each.result)
            << "size " << each.size;
        EXPECT_EQ(std::u16string(buffer), each.text) << "size " << each.size;
        EXPECT_EQ(GetLastError(), each.error) << "size " << each.size;
    }
    FreeLibrary(module);
}

TEST_F(Modules, RefusedAttachFailsTheLoad) {
    Install("Modules/REFUSE.DLL");
    EXPECT_EQ(LoadLibraryW(u"C:\\Modules\\REFUSE.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    // A module that refuses to attach is still told to detach before the load fails.
    EXPECT_EQ(Events(), "attach C:\\Modules\\REFUSE.DLL\ndetach C:\\Modules\\REFUSE.DLL\n");
    EXPECT_EQ(GetModuleHandleW(u"REFUSE.DLL"), nullptr);
}

TEST_F(Modules, MissingFilesAndSymbolsAreRefused) {
    root.WriteFile("Modules/text.dll", "this is no module");
    Install("Modules/k.dll");
    // A folder, and a path that climbs above the root, count as not found. Only a file that exists
    // but is no module gives ERROR_BAD_FORMAT.
    struct Case {
        const char16_t *name;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\Modules\\none.dll", ERROR_MOD_NOT_FOUND},
        {u"nowhere", ERROR_MOD_NOT_FOUND},
        {u"C:\\Modules", ERROR_MOD_NOT_FOUND},
        {u"C:\\Modules\\text.dll", ERROR_BAD_FORMAT},
        {u"C:\\..\\..\\lib\\x86_64-linux-gnu\\libc.so.6", ERROR_MOD_NOT_FOUND},
        {u"", ERROR_INVALID_PARAMETER},
    };
    for (const Case &each : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(each.name), nullptr) << testsupport::Narrow(each.name);
        EXPECT_EQ(GetLastError(), each.error) << testsupport::Narrow(each.name);
    }
    HMODULE module = LoadLibraryW(u"C:\\Modules\\k.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(module, "CreateFileW"), nullptr)
        << "the platform's exports are not the module's";
    // A small integer in place of the name pointer is the Win32 way to ask for an export by
    // ordinal, here 7.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(7)), nullptr) << "no ordinals";
    int local = 0;
    // A readable address that is no module must be refused by looking it up, not by reading what
    // it points to.
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&local), "CountCalls"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    FreeLibrary(module);
}

TEST_F(Modules, AMissingDependencyOrImportIsToldApartFromAFileThatIsNoModule) {
    // Works like Install, but takes the built file as a parameter, since each case needs a
    // different one.
    auto copy = [&](const char *built, const std::string &relative) {
        std::filesystem::path target = root.Host(relative);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(testsupport::OutputDir() + "/" + built, target);
    };
    copy("kerneltestneedsabsent.so", "Modules/needs.dll");
    copy("kerneltestmissingimport.so", "Modules/imports.dll");
    root.WriteFile("Modules/text.dll", "this is no module");
    struct Case {
        const char16_t *name;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\Modules\\needs.dll", ERROR_MOD_NOT_FOUND},     // its dependent module is not there
        {u"C:\\Modules\\imports.dll", ERROR_PROC_NOT_FOUND},  // an import nothing provides
        {u"C:\\Modules\\text.dll", ERROR_BAD_FORMAT},
    };
    for (const Case &each : cases) {
        SetLastError(0);
        HMODULE module = LoadLibraryW(each.name);
        // Saved at once, before the checks below can make calls that change it.
        DWORD error = GetLastError();
        EXPECT_EQ(module, nullptr) << testsupport::Narrow(each.name);
        EXPECT_EQ(error, each.error)
            << testsupport::Narrow(each.name) << ": expected " << each.error << ", got " << error;
    }
}

TEST_F(Modules, ModulesLoadedOneAfterAnotherStayApart) {
    // Each load hands the host loader a name of its own open file; a name used for one file must
    // never bring back another.
    Install("Modules/one.dll");
    Install("Modules/two.dll");
    // Freeing one before loading two gives the loader a chance to reuse its name for the other
    // file. Loading one again while two is still held tests the opposite direction. The path and
    // the differing handles would each show a mix-up, and the rounds repeat the reuse.
    for (int round = 0; round < 3; ++round) {
        HMODULE one = LoadLibraryW(u"C:\\Modules\\one.dll");
        ASSERT_NE(one, nullptr);
        FreeLibrary(one);
        HMODULE two = LoadLibraryW(u"C:\\Modules\\two.dll");
        ASSERT_NE(two, nullptr);
        WCHAR path[MAX_PATH];
        DWORD length = GetModuleFileNameW(two, path, MAX_PATH);
        EXPECT_EQ(std::u16string(path, length), u"C:\\Modules\\two.dll")
            << "round " << round << ": got " << testsupport::Narrow(std::u16string(path, length));
        HMODULE oneAgain = LoadLibraryW(u"C:\\Modules\\one.dll");
        ASSERT_NE(oneAgain, nullptr);
        EXPECT_NE(oneAgain, two) << "round " << round;
        FreeLibrary(oneAgain);
        FreeLibrary(two);
    }
}

TEST_F(Modules, ALinkToAModuleOutsideTheRootIsRefused) {
    // This folder lies beside the root, not in it, so the link leads out although its own path is
    // inside.
    std::filesystem::path outside = root.hostPath() + "-outside";
    std::filesystem::create_directories(outside);
    std::filesystem::copy_file(testsupport::OutputDir() + "/kerneltestmodule.so",
                               outside / "k.dll");
    std::filesystem::create_directories(root.Host("Modules"));
    std::filesystem::create_symlink(outside / "k.dll", root.Host("Modules/k.dll"));
    SetLastError(0);
    HMODULE module = LoadLibraryW(u"C:\\Modules\\k.dll");
    EXPECT_EQ(module, nullptr) << "a module outside the root was loaded";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    if (module)
        FreeLibrary(module);
    // The folder is not part of the root, so the test removes it itself.
    std::filesystem::remove_all(outside);
}

TEST_F(Modules, ModuleSharesTheProcessPlatform) {
    Install("Modules/k.dll");
    HMODULE module = LoadLibraryA("C:\\Modules\\k.dll");
    ASSERT_NE(module, nullptr);
    // The export sets the last error from inside the module. If the module had brought its own
    // copy of the platform, the value would not be seen here.
    auto setError = Export<void (*)(DWORD)>(module, "SetErrorFromModule");
    ASSERT_NE(setError, nullptr);
    setError(4242);
    EXPECT_EQ(GetLastError(), 4242u) << "the module's platform is this one";
    FreeLibrary(module);
}

TEST_F(Modules, ProgramModuleIsTheRunningTest) {
    HMODULE program = GetModuleHandleW(nullptr);
    EXPECT_NE(program, nullptr);
    WCHAR path[1024];
    DWORD length = GetModuleFileNameW(nullptr, path, 1024);
    ASSERT_GT(length, 0u);
    // Only the program's file name is looked for, because the folder depends on where the tests
    // were built.
    EXPECT_NE(std::u16string(path, length).find(u"platform_kernel_tests"), std::u16string::npos);
    // The null handle and the program's own handle must name the same file.
    EXPECT_EQ(GetModuleFileNameW(program, path, 1024), length);
    EXPECT_TRUE(FreeLibrary(program)) << "the program is never unloaded";
}

}  // namespace
