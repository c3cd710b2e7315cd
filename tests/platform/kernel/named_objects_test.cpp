// Named file mappings and mutexes: shared between processes of one platform root and never
// between roots, gone with their last handle, and a mutex whose owner dies handed on as
// abandoned instead of hanging its waiters.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform_root.h"

namespace {

using NamedObjects = testsupport::PlatformTest;

// Checks named mappings and mutexes from several handles, threads, forked processes and platform
// roots. Objects are found again by name, and GetLastError after a create tells a new object
// (ERROR_SUCCESS) from one that was already there (ERROR_ALREADY_EXISTS). Mutex ownership belongs
// to a thread, so checks on other owners run in a thread or child process of their own. Children
// report by exit code or pipe, because a failed expectation in a forked process would not reach
// the parent's results.
constexpr DWORD kBlockBytes = 292;

// INVALID_HANDLE_VALUE asks for memory with no file behind it, so the size has to be given.
HANDLE CreateBlock(const char16_t *name, DWORD bytes = kBlockBytes) {
    return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, name);
}

// Runs `child` in a forked process and returns its exit code (or 128 + signal).
template <typename Child>
int InChildProcess(Child child) {
    // The child leaves through _exit, so it neither goes on with the remaining tests nor runs the
    // exit handlers it inherited. Exit codes keep only their low 8 bits; a child killed by signal
    // 9 comes back as 137.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(child());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(NamedObjects, MappingIsSharedByNameAndGoesWithItsLastHandle) {
    HANDLE created = CreateBlock(u"StatusBlock");
    ASSERT_NE(created, nullptr) << GetLastError();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The larger size is ignored because the object exists. The view of 8192 bytes below fails for
    // that reason: even rounded up to a 4 KiB page, 292 bytes do not reach that far.
    HANDLE again = CreateBlock(u"StatusBlock", 8192);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE opened = OpenFileMappingW(FILE_MAP_WRITE, FALSE, u"StatusBlock");
    ASSERT_NE(opened, nullptr) << GetLastError();

    auto *first = static_cast<char *>(MapViewOfFile(created, FILE_MAP_WRITE, 0, 0, 0));
    // The handle was opened for writing, which allows a view for reading too.
    auto *second = static_cast<char *>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, kBlockBytes));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first[0], 0) << "a new block starts zeroed";
    std::strcpy(first, "job 7");
    EXPECT_STREQ(second, "job 7");
    EXPECT_EQ(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 8192), nullptr)
        << "the object keeps the size it was made with";

    // The object itself is writable, but the access this handle was opened with limits the views
    // made through it.
    HANDLE readOnly = OpenFileMappingW(FILE_MAP_READ, FALSE, u"StatusBlock");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"statusblock"), nullptr)
        << "object names are case-sensitive";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // All four handles go while both views stay, so from here on only the views keep the memory.
    for (HANDLE handle : {created, again, opened, readOnly})
        EXPECT_TRUE(CloseHandle(handle));
    EXPECT_STREQ(second, "job 7") << "a view keeps its object after the handles";
    EXPECT_TRUE(UnmapViewOfFile(first));
    EXPECT_TRUE(UnmapViewOfFile(second));
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"StatusBlock"), nullptr)
        << "the last handle and view took the object away";
    // The name is free again, so the same create now makes a new object.
    HANDLE fresh = CreateBlock(u"StatusBlock");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(fresh);
}

TEST_F(NamedObjects, AnotherProcessOfTheRootReachesTheObjects) {
    HANDLE block = CreateBlock(u"Shared");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"R42MutexObjShared");
    ASSERT_NE(block, nullptr);
    ASSERT_NE(mutex, nullptr);
    auto *view = static_cast<DWORD *>(MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // The child opens both objects by name and does not use the inherited handles, as an unrelated
    // process would have to. Exit codes 1, 2 and 3 tell which step failed.
    const int code = InChildProcess([] {
        HANDLE childMutex = OpenMutexW(SYNCHRONIZE, FALSE, u"R42MutexObjShared");
        HANDLE childBlock = OpenFileMappingW(FILE_MAP_WRITE, FALSE, u"Shared");
        if (!childMutex || !childBlock)
            return 1;
        auto *childView = static_cast<DWORD *>(MapViewOfFile(childBlock, FILE_MAP_WRITE, 0, 0, 0));
        if (!childView || WaitForSingleObject(childMutex, INFINITE) != WAIT_OBJECT_0)
            return 2;
        childView[0] = 42;
        return ReleaseMutex(childMutex) ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
    // WAIT_OBJECT_0, and not WAIT_ABANDONED, shows that the child released the mutex before it
    // ended.
    ASSERT_EQ(WaitForSingleObject(mutex, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(view[0], 42u);
    EXPECT_TRUE(ReleaseMutex(mutex));
    UnmapViewOfFile(view);
    CloseHandle(block);
    CloseHandle(mutex);
}

TEST_F(NamedObjects, TwoRootsNeverShareAnObject) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Scoped");
    HANDLE block = CreateBlock(u"Scoped");
    ASSERT_NE(mutex, nullptr);
    ASSERT_NE(block, nullptr);
    {
        // Making a second root turns the process over to it, so the names in this block are looked
        // up there.
        testsupport::PlatformRoot other;
        EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Scoped"), nullptr);
        EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Scoped"), nullptr);
        HANDLE own = CreateMutexW(nullptr, FALSE, u"Scoped");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "a new object of its own";
        CloseHandle(own);
    }
    // Goes back to the first root, where the name must still lead to an object.
    ASSERT_TRUE(PlatformSetRoot(root.hostPath().c_str()));
    HANDLE reopened = OpenMutexW(SYNCHRONIZE, FALSE, u"Scoped");
    EXPECT_NE(reopened, nullptr);
    for (HANDLE handle : {mutex, block, reopened})
        CloseHandle(handle);
}

TEST_F(NamedObjects, MutexIsOwnedByOneThreadAndRecursive) {
    // TRUE makes this thread the owner at once. With the wait below the mutex is taken twice, so
    // two releases succeed and the third fails.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, u"Owned");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "the owner may wait again";
    // A second thread is needed here, since a wait by the owner would succeed at once.
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 50), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    }).join();
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex)) << "released as often as it was taken, no more";
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(mutex));
    }).join();

    HANDLE unnamed = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(WaitForSingleObject(unnamed, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(unnamed));
    CloseHandle(unnamed);
    CloseHandle(mutex);
}

TEST_F(NamedObjects, HandlesOfOneProcessShareTheMutexAndAnEndedOwnerAbandonsIt) {
    HANDLE first = CreateMutexW(nullptr, FALSE, u"Shared by handles");
    HANDLE second = OpenMutexW(SYNCHRONIZE, FALSE, u"Shared by handles");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Ownership lies with the thread and not with the handle, so the release may go through the
    // other handle.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(second)) << "taken through one handle, released through another";

    // A thread that takes the mutex, closes its handle and ends without releasing it.
    std::thread([] {
        HANDLE own = OpenMutexW(SYNCHRONIZE, FALSE, u"Shared by handles");
        EXPECT_EQ(WaitForSingleObject(own, 0), WAIT_OBJECT_0);
        // Closing the handle does not release the mutex. The two outer handles keep the object
        // alive, and the end of the thread is what abandons it.
        CloseHandle(own);
    }).join();
    EXPECT_EQ(WaitForSingleObject(first, 1000), WAIT_ABANDONED);
    // WAIT_ABANDONED also hands over ownership, so the mutex must be released as after a normal
    // wait.
    EXPECT_TRUE(ReleaseMutex(first));
    CloseHandle(first);
    CloseHandle(second);
}

TEST_F(NamedObjects, OwnerKilledWhileHoldingTheMutexLeavesItAbandonedAndUsable) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"R42MutexObjKilled");
    ASSERT_NE(mutex, nullptr);
    // Made before the fork so that both processes have it. The parent's read blocks until the
    // child owns the mutex; without that, the short wait below could get the mutex first.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        HANDLE own = OpenMutexW(SYNCHRONIZE, FALSE, u"R42MutexObjKilled");
        if (own && WaitForSingleObject(own, INFINITE) == WAIT_OBJECT_0)
            (void)!write(ready[1], "x", 1);
        pause();  // holds the mutex until killed
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the writer took the mutex";
    EXPECT_EQ(WaitForSingleObject(mutex, 50), WAIT_TIMEOUT);
    // SIGKILL cannot be caught, so the child gets no chance to release anything.
    kill(writer, SIGKILL);
    // Waits until the process is really gone before the mutex is tried.
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // Abandonment is reported to one waiter only; after its release the mutex behaves as usual.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "usable again after abandonment";
    EXPECT_TRUE(ReleaseMutex(mutex));
    close(ready[0]);
    close(ready[1]);
    CloseHandle(mutex);
}

TEST_F(NamedObjects, RefusalsNameTheirReason) {
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Missing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, std::u16string(300, u'n').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    // The file is opened for reading and writing, so the refusal below comes from the name and not
    // from missing access.
    HANDLE file = CreateFileW(u"C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 4096, u"OfAFile"), nullptr)
        << "a named mapping of a file is not provided";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_FAILED) << "a file is nothing to wait for";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(file);
}

}  // namespace
