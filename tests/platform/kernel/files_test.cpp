// Files and temporary files: share modes, creation dispositions, reading and writing, the file
// pointer protocol, last-write times, delete-on-close and temporary names, on real files in a
// temporary platform root.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform_root.h"

namespace {

using testsupport::W;

// In the share constants the letters after kShare name what other handles to the same file may do:
// R read, W write, D delete. A share of 0 lets no other handle read, write or delete.
constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kWrite = GENERIC_WRITE;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareR = FILE_SHARE_READ;
constexpr DWORD kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareRD = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The fixture gives two views of the same files: root writes and reads them on the host side, and
// the Windows calls reach them under C:\. Tests set up through one view and check through the
// other, so shared.dat in root is C:\shared.dat here.
class Files : public testsupport::PlatformTest {
  protected:
    // Reports nothing itself, so a test can expect a refusal and read GetLastError right after.
    // Failure is INVALID_HANDLE_VALUE, not null, and the caller closes what it gets.
    HANDLE Open(const char *path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
        return CreateFileW(W(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
    }
    // Rewinds first, so the result does not depend on where the pointer stood, and leaves the
    // pointer behind the bytes read. One read of 4096 bytes is enough for the short files here; a
    // longer file would come back cut.
    std::string ReadAll(HANDLE file) {
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        std::string bytes(4096, '\0');
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
        bytes.resize(got);
        return bytes;
    }
    // Writes at the current file pointer and leaves it behind the new bytes. A failed ASSERT
    // returns from this helper alone, so the calling test still goes on.
    void Write(HANDLE file, const std::string &bytes) {
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
        ASSERT_EQ(put, bytes.size());
    }
};

// Sharing is checked in both directions: the second access must be allowed by the first share, and
// the first access by the second share. With kWrite/kShareR held, a kRead/kShareR open passes the
// first check but fails the second, because it does not tolerate the existing writer.
TEST_F(Files, SecondOpenMeetsTheShareModeOfTheFirst) {
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool allowed;
    };
    // GENERIC_ALL includes the right to delete, so it conflicts with a second open that shares
    // just reading and writing. Access 0 asks for no data access, which is why it gets along even
    // with a share mode of 0 on either side.
    const Case cases[] = {
        {kRead, kShareR, kRead, kShareR, true},
        {kRead, kShareR, kWrite, kShareRW, false},  // the first does not share writing
        {kRead, kShareRW, kWrite, kShareRW, true},
        {kWrite, kShareR, kRead, kShareRW, true},
        {kWrite, kShareR, kRead, kShareR, false},  // the second does not let the first write
        {kRead, 0, kRead, kShareAll, false},       // no sharing at all
        {kReadWrite, 0, 0, kShareAll, true},       // a query-only open conflicts with nobody
        {0, 0, kReadWrite, 0, true},
        {DELETE, kShareAll, kRead, kShareRW, false},  // the second does not share deleting
        {kRead, kShareRW, DELETE, kShareAll, false},  // the first does not share deleting
        {GENERIC_ALL, kShareAll, kRead, kShareAll, true},
        {GENERIC_ALL, kShareAll, kRead, kShareRW, false},
        {GENERIC_EXECUTE, kShareAll, kWrite, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         false},  // executing reads the data
    };
    root.WriteFile("shared.dat", "content");
    for (const Case &each : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "first " << each.firstAccess << "/" << each.firstShare
                     << ", second " << each.secondAccess << "/" << each.secondShare);
        HANDLE first = Open("C:\\shared.dat", each.firstAccess, each.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // The other spelling names the same file, so the share modes have to be tracked by file
        // and not by the text of the path.
        HANDLE second = Open("C:\\SHARED.DAT", each.secondAccess, each.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, each.allowed);
        if (!each.allowed) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        // For a refused row this closes INVALID_HANDLE_VALUE, which merely fails, so the result is
        // not checked.
        CloseHandle(second);
        ASSERT_TRUE(CloseHandle(first));
        // Both handles are gone now, so the second request must succeed in the refused rows too.
        // That shows the refusal came from the first handle and not from the request itself.
        HANDLE afterClose =
            Open("C:\\shared.dat", each.secondAccess, each.secondShare, OPEN_EXISTING);
        EXPECT_NE(afterClose, INVALID_HANDLE_VALUE)
            << "closing the first handle ends its restriction";
        CloseHandle(afterClose);
    }
    EXPECT_EQ(root.ReadFile("shared.dat"), "content");
}

// Threads that race to open one file without sharing: never two handles at once.
TEST_F(Files, ExclusiveOpensExcludeEachOtherAcrossThreads) {
    root.WriteFile("contended.dat", "");
    // holders counts the threads between a successful open and the matching close, overlaps the
    // times a thread found another one already there.
    std::atomic<int> holders{0}, overlaps{0}, opened{0};
    auto contend = [&] {
        for (int round = 0; round < 300; ++round) {
            HANDLE file = CreateFileW(u"C:\\contended.dat", GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
            // Losing the race is a normal outcome, and the round is simply given up. How many of
            // the 6 * 300 = 1800 attempts succeed therefore differs from run to run.
            if (file == INVALID_HANDLE_VALUE)
                continue;
            // fetch_add returns the count before the addition, so anything but 0 means another
            // thread held the file at this moment.
            if (holders.fetch_add(1) != 0)
                overlaps.fetch_add(1);
            opened.fetch_add(1);
            // The count must go down before the handle is closed. The other way round, another
            // thread could open the file and still find the old count of 1, which would be
            // reported as an overlap that did not happen.
            holders.fetch_sub(1);
            CloseHandle(file);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(contend);
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    // Without this check the test would also pass if no open ever succeeded, since there would be
    // nothing to overlap.
    EXPECT_GT(opened.load(), 0);
}

// Runs the five dispositions against a missing and an existing file, and checks the result, the
// last error and what is left on disk.
TEST_F(Files, CreationDispositions) {
    struct Case {
        DWORD disposition;
        bool exists;
        bool succeeds;
        // The last error matters on success as well: CREATE_ALWAYS and OPEN_ALWAYS return a valid
        // handle together with ERROR_ALREADY_EXISTS when the file was there before.
        DWORD lastError;
        const char *contentAfter;  // nullptr: no file
    };
    const Case cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(testing::Message()
                     << "disposition " << each.disposition << (each.exists ? ", exists" : ""));
        // Removes what the previous row left behind. It fails when there is no such file, as in
        // the first row, and that is fine.
        DeleteFileW(u"C:\\target.txt");
        if (each.exists)
            root.WriteFile("target.txt", "old");
        // The rows that expect ERROR_SUCCESS pass only if the open itself clears the last error,
        // because this value would otherwise still be there.
        SetLastError(0xDEAD);
        HANDLE file = Open("C:\\target.txt", kReadWrite, 0, each.disposition);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, each.succeeds);
        EXPECT_EQ(GetLastError(), each.lastError);
        // The handle was opened without sharing, so the DeleteFileW of the next row would be
        // refused if it stayed open.
        CloseHandle(file);
        if (each.contentAfter)
            EXPECT_EQ(root.ReadFile("target.txt"), each.contentAfter);
        else
            EXPECT_EQ(GetFileAttributesW(u"C:\\target.txt"), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(Files, RefusedOpensChangeNothing) {
    root.WriteFile("keep.txt", "precious");
    HANDLE holder = Open("C:\\keep.txt", kRead, kShareR, OPEN_EXISTING);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The holder shares reading alone, so asking to write conflicts. The share check has to come
    // before the truncation that CREATE_ALWAYS implies, or the content would be lost although the
    // open fails.
    EXPECT_EQ(Open("C:\\keep.txt", kWrite, kShareAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(root.ReadFile("keep.txt"), "precious") << "a refused CREATE_ALWAYS must not truncate";
    CloseHandle(holder);

    // CREATE_ALWAYS creates the file but not the folder above it, so a missing folder gives
    // ERROR_PATH_NOT_FOUND and not ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Open("C:\\missing\\file.txt", kWrite, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Open("C:\\keep.txt", kRead, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE)
        << "truncating needs write access";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The dispositions run from 1 to 5, so 9 is none of them.
    EXPECT_EQ(Open("C:\\keep.txt", kRead, 0, 9), INVALID_HANDLE_VALUE);
    // The dot-dot steps climb above the root of C:. The path is refused and not resolved to a host
    // file outside the platform root.
    EXPECT_EQ(Open("C:\\..\\..\\etc\\passwd", kRead, kShareAll, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\folder", nullptr));
    // Open passes no flags here, and CreateFileW opens a folder only with
    // FILE_FLAG_BACKUP_SEMANTICS.
    EXPECT_EQ(Open("C:\\folder", kRead, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Covers the refused truncation and the unknown disposition above, which must not have touched
    // the file either.
    EXPECT_EQ(root.ReadFile("keep.txt"), "precious");
}

TEST_F(Files, DeleteNeedsEveryHandleToShareDeleting) {
    root.WriteFile("busy.txt", "data");
    // This handle shares reading and writing but not deleting, and that alone is enough to block
    // the delete.
    HANDLE reader = Open("C:\\busy.txt", kRead, kShareRW, OPEN_EXISTING);
    EXPECT_FALSE(DeleteFileW(u"C:\\busy.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(reader);

    reader = Open("C:\\busy.txt", kRead, kShareRD, OPEN_EXISTING);
    // With deleting shared, the name disappears at once even though the reader is still open. This
    // differs from delete-on-close below, where the name stays until the last handle is closed.
    EXPECT_TRUE(DeleteFileW(u"C:\\Busy.TXT"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\busy.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadAll(reader), "data") << "an open handle outlives the name";
    CloseHandle(reader);

    // The two errors tell which part of the path is missing: the file in an existing folder here,
    // the folder itself in the next call.
    EXPECT_FALSE(DeleteFileW(u"C:\\busy.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(u"C:\\nowhere\\busy.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\folder", nullptr));
    EXPECT_FALSE(DeleteFileW(u"C:\\folder"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A rename replaces only when asked to, and like a delete it needs every handle of the file it
// moves or replaces to share deleting.
TEST_F(Files, MoveReplacesOnlyWhenAskedAndMeetsTheShareModes) {
    root.WriteFile("new.txt", "new");
    root.WriteFile("old.txt", "old");
    EXPECT_FALSE(MoveFileExW(u"C:\\new.txt", u"C:\\old.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The handle is on the file to be replaced, not on the one being moved, and its missing delete
    // sharing still blocks the rename.
    HANDLE reader = Open("C:\\old.txt", kRead, kShareRW, OPEN_EXISTING);
    EXPECT_FALSE(MoveFileExW(u"C:\\new.txt", u"C:\\old.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(reader);
    reader = Open("C:\\old.txt", kRead, kShareRD, OPEN_EXISTING);
    // Afterwards the name old.txt leads to the moved file, while the reader still refers to the
    // replaced one. That is why the handle gives "old" and the path gives "new".
    EXPECT_TRUE(MoveFileExW(u"C:\\new.txt", u"C:\\old.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadAll(reader), "old") << "an open handle keeps the file it opened";
    CloseHandle(reader);
    EXPECT_EQ(root.ReadFile("old.txt"), "new");
    EXPECT_EQ(GetFileAttributesW(u"C:\\new.txt"), INVALID_FILE_ATTRIBUTES);
    // The source name went away with the successful move, so a second move finds nothing.
    EXPECT_FALSE(MoveFileExW(u"C:\\new.txt", u"C:\\other.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, DeleteOnCloseRemovesTheFileAfterItsLastHandle) {
    // The full share mode is needed for the opens that follow, since they have to get along with
    // this handle.
    HANDLE first =
        Open("C:\\scratch.tmp", kReadWrite, kShareAll, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    Write(first, "temporary");
    // FILE_FLAG_DELETE_ON_CLOSE counts as delete access of the first handle. An open that shares
    // only reading and writing therefore conflicts, although the first one asked just for
    // GENERIC_READ and GENERIC_WRITE.
    EXPECT_EQ(Open("C:\\scratch.tmp", kRead, kShareRW, OPEN_EXISTING), INVALID_HANDLE_VALUE)
        << "further opens must share deleting";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    HANDLE second = Open("C:\\scratch.tmp", kRead, kShareAll, OPEN_EXISTING);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);

    // Closing the handle that carries the flag marks the file for deletion but does not remove it
    // yet. Until the second handle is closed the name still exists, new opens get
    // ERROR_ACCESS_DENIED and not a sharing violation, and the second handle keeps reading.
    CloseHandle(first);
    EXPECT_NE(GetFileAttributesW(u"C:\\scratch.tmp"), INVALID_FILE_ATTRIBUTES)
        << "a handle is still open";
    EXPECT_EQ(Open("C:\\scratch.tmp", kRead, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE)
        << "no new opens of a file whose deletion is pending";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadAll(second), "temporary");
    CloseHandle(second);
    EXPECT_EQ(GetFileAttributesW(u"C:\\scratch.tmp"), INVALID_FILE_ATTRIBUTES);

    // CREATE_NEW fails on an existing name, so its success proves that the deletion is complete.
    HANDLE again = Open("C:\\scratch.tmp", kReadWrite, 0, CREATE_NEW);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the name is free again";
    CloseHandle(again);
}

TEST_F(Files, ReadAndWriteReportWhatTheyMoved) {
    // The 11 bytes written are read back as 5, then 6, then 0, which covers a full read, a short
    // one and one at the end of the file.
    HANDLE file = Open("C:\\data.bin", kReadWrite, 0, CREATE_NEW);
    Write(file, "hello world");
    ASSERT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    char buffer[32] = {};
    // The count starts at 99 so that a call which forgets to set it is noticed.
    DWORD got = 99;
    ASSERT_TRUE(ReadFile(file, buffer, 5, &got, nullptr));
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(buffer, got), "hello");
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), " world") << "a short count at the end";
    got = 99;
    // The end of the file is not an error: the call returns TRUE with a count of 0. A read loop
    // has to stop on the count and not on the result.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr))
        << "reading at the end succeeds";
    EXPECT_EQ(got, 0u);
    CloseHandle(file);

    HANDLE reader = Open("C:\\data.bin", kRead, kShareAll, OPEN_EXISTING);
    DWORD put = 99;
    // Access is fixed when the handle is opened, so a write through a read handle is refused. The
    // count must still be set to 0 and not keep the old 99.
    EXPECT_FALSE(WriteFile(reader, "x", 1, &put, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(put, 0u);
    CloseHandle(reader);
    HANDLE writer = Open("C:\\data.bin", kWrite, kShareAll, OPEN_EXISTING);
    EXPECT_FALSE(ReadFile(writer, buffer, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(writer);
}

// A write that the host stops part way (here at a file size limit, as a full disk would) says
// how much reached the file. The limit is set in a child process so that it binds nobody else.
TEST_F(Files, ShortWriteReportsWhatReachedTheFile) {
    // In this style the child starts the test program afresh and runs this test again up to the
    // EXPECT_EXIT. It thus has its own file and handle, and the parent's stay untouched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HANDLE file = Open("C:\\limited.bin", kWrite, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    auto limitedWrite = [this, file] {
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond
        // the limit fails with an error that WriteFile can report.
        signal(SIGXFSZ, SIG_IGN);
        // The file may grow to 10 bytes, so of the 100 requested the first 10 fit and the rest are
        // refused.
        struct rlimit limit = {10, 10};
        setrlimit(RLIMIT_FSIZE, &limit);
        DWORD written = 99;
        BOOL ok = WriteFile(file, std::string(100, 'x').data(), 100, &written, nullptr);
        // A failed expectation in the child would not reach the parent, so the three conditions
        // are folded into the exit code that EXPECT_EXIT compares with 0.
        bool honest = !ok && written == 10 && GetLastError() == ERROR_FILE_TOO_LARGE;
        CloseHandle(file);
        std::error_code ignored;  // the child leaves by exit, past the fixture that would clean up
        std::filesystem::remove_all(root.hostPath(), ignored);
        std::exit(honest ? 0 : 1);
    };
    EXPECT_EXIT(limitedWrite(), testing::ExitedWithCode(0), "");
    CloseHandle(file);
}

// SetFilePointer splits a 64-bit position into a low part, which it returns, and an optional high
// part. The checks build on one another, because the pointer left by one call is the start of the
// next.
TEST_F(Files, FilePointerProtocol) {
    HANDLE file = Open("C:\\pointer.bin", kReadWrite, 0, CREATE_NEW);
    Write(file, "0123456789");
    // In the 10-byte file the pointer goes to 10 - 4 = 6, then to 6 + 2 = 8. The move by -9 would
    // end at -1 and is refused, so it stays at 8.
    EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_CURRENT), 8u);
    EXPECT_EQ(SetFilePointer(file, -9, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 8u)
        << "a refused seek leaves the pointer";

    // On input this is the high half of the distance: 1 and 16 together give 0x100000010, which is
    // 4 GiB + 16. Seeking behind the end of the file is allowed.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(file, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1) << "past 4 GiB the high part carries the rest";
    // A move by 0 from the current place asks for the position. At 4 GiB + 16 the answer does not
    // fit the return value alone, so the call fails instead of returning a cut-off 16.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER)
        << "without a high part the position must fit 32 bits";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    high = 0;
    // With a high part of 0 the low part -1 means position 0xFFFFFFFF, which equals
    // INVALID_SET_FILE_POINTER. The last error is the sole way to tell success from failure, so a
    // stale error is planted here that the call has to clear.
    SetLastError(ERROR_INVALID_DATA);
    EXPECT_EQ(SetFilePointer(file, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "0xFFFFFFFF is a valid low part";
    EXPECT_EQ(high, 0);

    LARGE_INTEGER distance, position;
    distance.QuadPart = 4;
    ASSERT_TRUE(SetFilePointerEx(file, distance, &position, FILE_BEGIN));
    EXPECT_EQ(position.QuadPart, 4);
    // Cuts the file at the pointer, so 4 of the 10 bytes remain.
    ASSERT_TRUE(SetEndOfFile(file));
    // Starts at 7 so that the check for 0 shows the high part was really written.
    DWORD sizeHigh = 7;
    EXPECT_EQ(GetFileSize(file, &sizeHigh), 4u);
    EXPECT_EQ(sizeHigh, 0u);
    // From position 4 a move by -5 would end at -1.
    distance.QuadPart = -5;
    EXPECT_FALSE(SetFilePointerEx(file, distance, &position, FILE_CURRENT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    // 7 is not one of the three move methods FILE_BEGIN, FILE_CURRENT and FILE_END.
    EXPECT_FALSE(SetFilePointerEx(file, distance, &position, 7));
    CloseHandle(file);
    EXPECT_EQ(root.ReadFile("pointer.bin"), "0123");
}

// The target has to be checked before the pointer moves. A seek done as a jump to the end followed
// by a step back would leave the pointer at the end of the file when the step is refused.
TEST_F(Files, AFailedMoveFromTheEndLeavesThePointer) {
    HANDLE file = Open("C:\\end.bin", kReadWrite, 0, CREATE_NEW);
    Write(file, "0123456789");
    ASSERT_EQ(SetFilePointer(file, 3, nullptr, FILE_BEGIN), 3u);
    SetLastError(0);
    // The file holds 10 bytes, so the target would be 10 - 11 = -1.
    EXPECT_EQ(SetFilePointer(file, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    DWORD now = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    EXPECT_EQ(now, 3u) << "expected the pointer at 3 after a refused move from the end, got "
                       << now;
    LARGE_INTEGER distance, position;
    distance.QuadPart = -20;
    EXPECT_FALSE(SetFilePointerEx(file, distance, &position, FILE_END));
    now = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    EXPECT_EQ(now, 3u) << "expected the pointer at 3 after a refused SetFilePointerEx, got " << now;

    // Past 4 GiB without a high part: refused, and the pointer stays.
    distance.QuadPart = 0xFFFFFFF0LL;
    ASSERT_TRUE(SetFilePointerEx(file, distance, &position, FILE_BEGIN));
    // Extends the file to 0xFFFFFFF0 bytes, 16 short of 4 GiB, so that a small step from its end
    // crosses the 32-bit limit.
    ASSERT_TRUE(SetEndOfFile(file));
    ASSERT_EQ(SetFilePointer(file, 5, nullptr, FILE_BEGIN), 5u);
    // 0xFFFFFFF0 + 0x20 = 0x100000010, a valid position that cannot be returned without a high
    // part.
    EXPECT_EQ(SetFilePointer(file, 0x20, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    now = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    EXPECT_EQ(now, 5u) << "expected the pointer at 5 after a move past 32 bits, got " << now;
    // The largest signed 64-bit value added to the file size has no valid result. The sum must be
    // refused and not wrap round to a negative position.
    distance.QuadPart = 0x7FFFFFFFFFFFFFFFLL;
    EXPECT_FALSE(SetFilePointerEx(file, distance, &position, FILE_END)) << "overflow";
    now = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    EXPECT_EQ(now, 5u) << "expected the pointer at 5 after an overflowing move, got " << now;
    CloseHandle(file);
}

TEST_F(Files, AMappedFileIsNotCutByCreateAlwaysOrTruncateExisting) {
    root.WriteFile("mapped.bin", std::string(8192, 'm'));
    // Shares reading and writing, so the later opens pass the share check and the mapping is the
    // one reason left to refuse them.
    HANDLE file = Open("C:\\mapped.bin", kRead, kShareRW, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    const char *view = static_cast<const char *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    for (DWORD disposition : {DWORD(CREATE_ALWAYS), DWORD(TRUNCATE_EXISTING)}) {
        SetLastError(0);
        HANDLE again = Open("C:\\mapped.bin", kReadWrite, kShareRW, disposition);
        // Taken at once, because the checks and messages below may make calls that change the last
        // error.
        DWORD error = GetLastError();
        EXPECT_EQ(again, INVALID_HANDLE_VALUE) << "disposition " << disposition;
        // If the open succeeds against expectation, its handle must not stay around to disturb the
        // next disposition.
        if (again != INVALID_HANDLE_VALUE)
            CloseHandle(again);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_USER_MAPPED_FILE))
            << "disposition " << disposition << ": expected " << ERROR_USER_MAPPED_FILE << ", got "
            << error;
        EXPECT_EQ(std::filesystem::file_size(root.Host("mapped.bin")), 8192u)
            << "disposition " << disposition;
    }
    EXPECT_EQ(view[8191], 'm') << "the view still shows its bytes";
    // Both the view and the mapping are released while the file handle stays open. The truncation
    // that then succeeds shows that the mapping was the obstacle and not the open file.
    EXPECT_TRUE(UnmapViewOfFile(view));
    CloseHandle(mapping);
    HANDLE cut = Open("C:\\mapped.bin", kReadWrite, kShareRW, TRUNCATE_EXISTING);
    EXPECT_NE(cut, INVALID_HANDLE_VALUE) << "without a mapping the file may be cut";
    CloseHandle(cut);
    CloseHandle(file);
    EXPECT_EQ(std::filesystem::file_size(root.Host("mapped.bin")), 0u);
}

TEST_F(Files, LastWriteTimesOrderExactly) {
    // Two times 100 ns apart, in 2001, and a third far later.
    const FILETIME early = {0x2C1E5E00u, 0x01C0F0A4u};
    // FILETIME counts units of 100 ns with the low half first, so one more in the low half is the
    // smallest possible difference.
    const FILETIME justAfter = {0x2C1E5E01u, 0x01C0F0A4u};
    struct Case {
        const FILETIME *first, *second;
        LONG order;
    };
    const Case cases[] = {{&early, &justAfter, -1}, {&justAfter, &early, 1}, {&early, &early, 0}};
    for (const Case &each : cases)
        EXPECT_EQ(CompareFileTime(each.first, each.second), each.order);

    HANDLE a = Open("C:\\a.txt", kReadWrite, 0, CREATE_NEW);
    HANDLE b = Open("C:\\b.txt", kReadWrite, 0, CREATE_NEW);
    // The two null pointers leave the creation and last-access times unchanged.
    ASSERT_TRUE(SetFileTime(a, nullptr, nullptr, &early));
    ASSERT_TRUE(SetFileTime(b, nullptr, nullptr, &justAfter));
    FILETIME readA, readB;
    ASSERT_TRUE(GetFileTime(a, nullptr, nullptr, &readA));
    ASSERT_TRUE(GetFileTime(b, nullptr, nullptr, &readB));
    // Fails if the time is stored more coarsely than 100 ns anywhere on the way, and then the two
    // files could not be told apart either.
    EXPECT_EQ(CompareFileTime(&readA, &early), 0) << "the time comes back to the 100 ns";
    EXPECT_EQ(CompareFileTime(&readA, &readB), -1);

    // Setting a time by hand must not freeze it: the later write replaces the time from 2001.
    Write(a, "now");  // a write after 2001 makes the file the newer one
    FILETIME creation;
    ASSERT_TRUE(GetFileTime(a, &creation, nullptr, &readA));
    EXPECT_EQ(CompareFileTime(&readA, &readB), 1);
    EXPECT_LE(CompareFileTime(&creation, &readA), 0) << "made no later than last written";
    CloseHandle(a);
    CloseHandle(b);

    // Both sources were opened without sharing, so they had to be closed first. TRUE means fail if
    // the target exists, which it does not yet; the same flag is refused further down, and FALSE
    // then overwrites.
    ASSERT_TRUE(CopyFileW(u"C:\\b.txt", u"C:\\copy.txt", TRUE));
    HANDLE copy = Open("C:\\copy.txt", kRead, kShareAll, OPEN_EXISTING);
    FILETIME readCopy;
    ASSERT_TRUE(GetFileTime(copy, nullptr, nullptr, &readCopy));
    EXPECT_EQ(CompareFileTime(&readCopy, &justAfter), 0) << "a copy keeps the source's time";
    CloseHandle(copy);
    EXPECT_FALSE(CopyFileW(u"C:\\a.txt", u"C:\\copy.txt", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_TRUE(CopyFileW(u"C:\\a.txt", u"C:\\copy.txt", FALSE));
    EXPECT_EQ(root.ReadFile("copy.txt"), "now");
}

// Overwriting a file gives it a new last-write time, whether it held bytes or was empty (the
// empty one is not truncated, only given the time), and leaves it empty.
TEST_F(Files, OverwritingGivesANewLastWriteTimeAlsoToAnEmptyFile) {
    const FILETIME early = {0x2C1E5E00u, 0x01C0F0A4u};  // in 2001
    for (const char *content : {"", "old bytes"})
        for (DWORD disposition : {DWORD(CREATE_ALWAYS), DWORD(TRUNCATE_EXISTING)}) {
            const std::string what = std::string("content \"") + content + "\", disposition " +
                                     std::to_string(disposition);
            root.WriteFile("over.txt", content);
            // Puts the file back to 2001, so that the new time cannot be mistaken for the one from
            // its creation a moment ago. The handle shares nothing and must be closed before the
            // next open.
            HANDLE old = Open("C:\\over.txt", kReadWrite, 0, OPEN_EXISTING);
            ASSERT_TRUE(SetFileTime(old, nullptr, nullptr, &early)) << what;
            CloseHandle(old);
            HANDLE file = Open("C:\\over.txt", kReadWrite, 0, disposition);
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << what;
            FILETIME written;
            ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written)) << what;
            EXPECT_EQ(CompareFileTime(&written, &early), 1) << what;
            CloseHandle(file);
            EXPECT_EQ(root.ReadFile("over.txt"), "") << what;
        }
}

TEST_F(Files, AttributesAndFolders) {
    // The host name has mixed case, and the lookups below use other spellings on purpose, for the
    // folder as well as for the file.
    root.WriteFile("Docs/Report.txt", "x");
    EXPECT_EQ(GetFileAttributesW(u"C:\\docs\\REPORT.TXT"),
              static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(u"C:\\DOCS"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(u"C:\\docs\\none.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(CreateDirectoryW(u"C:\\Docs", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // CreateDirectoryW makes the last folder of a path and not its parents, so the missing C:\a is
    // an error.
    EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, BadHandlesFailCleanly) {
    // Closed at once to get a stale handle value. Nothing may be opened before the loop, since a
    // new handle could get the same value and make it valid again.
    HANDLE file = Open("C:\\once.txt", kReadWrite, 0, CREATE_NEW);
    ASSERT_TRUE(CloseHandle(file));
    char buffer[4];
    DWORD count;
    for (HANDLE bad : {file, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(ReadFile(bad, buffer, 4, &count, nullptr));
        EXPECT_FALSE(WriteFile(bad, buffer, 4, &count, nullptr));
        // GetFileSize has no separate result for failure: INVALID_FILE_SIZE could also be a low
        // part, so the last error is checked with it.
        EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST_F(Files, AnsiNamesUseTheAnsiCodePage) {
    // The byte E9 is an e with an acute accent in the Western ANSI code page, U+00E9, which UTF-8
    // stores as C3 A9.
    HANDLE file = CreateFileA("C:\\caf\xE9.txt", kWrite, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(root.ReadFile("caf\xC3\xA9.txt"), "") << "stored under its UTF-8 host name";
    // U+00C9 is the capital form of the same letter, so ignoring case must work beyond ASCII as
    // well.
    EXPECT_NE(GetFileAttributesW(u"C:\\CAF\u00C9.TXT"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileA("C:\\caf\xE9.txt"));
}

TEST_F(Files, TempPathBufferProtocol) {
    WCHAR buffer[16];
    EXPECT_EQ(GetTempPathW(0, nullptr), 9u) << "the size needed, terminator included";
    EXPECT_EQ(GetTempPathW(8, buffer), 9u);
    EXPECT_EQ(GetTempPathW(9, buffer), 8u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\TEMP\\");
    EXPECT_EQ(GetFileAttributesW(u"C:\\TEMP"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    char ansi[16];
    EXPECT_EQ(GetTempPathA(sizeof ansi, ansi), 8u);
    EXPECT_STREQ(ansi, "C:\\TEMP\\");
}

TEST_F(Files, TempFileNames) {
    WCHAR name[MAX_PATH];
    // The name takes the first three letters of the prefix and the number in hexadecimal. With a
    // number other than 0 nothing is checked or created.
    EXPECT_EQ(GetTempFileNameW(u"C:\\TEMP", u"spool", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(std::u16string(name), u"C:\\TEMP\\spo1A2B.TMP");
    EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES)
        << "a given number creates nothing";
    // The low 16 bits of 0x10000 are 0, hence the name 0.TMP without a prefix. The backslash at
    // the end of the folder must not be doubled.
    EXPECT_EQ(GetTempFileNameW(u"C:\\TEMP\\", nullptr, 0x10000, name), 0x10000u)
        << "only 16 bits are named, the number comes back whole";
    EXPECT_EQ(std::u16string(name), u"C:\\TEMP\\0.TMP");

    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Holds the names so far, closed by a bar, which cannot occur in a Windows file name. The
    // search thus cannot match a name that is merely the beginning of another.
    std::u16string seen;
    for (int i = 0; i < 20; ++i) {
        // The number 0 asks the call to choose one itself and to create the file, so that the name
        // cannot be handed out twice.
        UINT unique = GetTempFileNameW(temp, u"_st", 0, name);
        ASSERT_NE(unique, 0u);
        std::u16string made(name);
        EXPECT_EQ(made.rfind(u"C:\\TEMP\\_st", 0), 0u);
        EXPECT_EQ(made.substr(made.size() - 4), u".TMP");
        EXPECT_EQ(GetFileAttributesW(name), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL))
            << "the name is claimed";
        EXPECT_EQ(seen.find(made + u"|"), std::u16string::npos);
        seen += made + u"|";
    }
    // Numbers already taken are skipped: the search goes on from one number to the next, so
    // claim the two after the last one by hand and ask again.
    UINT last = GetTempFileNameW(temp, u"c", 0, name);
    ASSERT_NE(last, 0u);
    WCHAR taken[MAX_PATH];
    // These numbers are not 0, so the call merely builds the names and CreateFileW has to create
    // the files.
    for (UINT next : {last + 1, last + 2}) {
        GetTempFileNameW(temp, u"c", next, taken);
        CloseHandle(CreateFileW(taken, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    }
    UINT skipped = GetTempFileNameW(temp, u"c", 0, name);
    EXPECT_NE(skipped, 0u);
    // last + 1 may run past 0xFFFF, and names carry 16 bits: after 0xFFFF comes 0x10000, whose
    // name is that of 0. The mask brings the comparison to the same range.
    EXPECT_NE(skipped, (last + 1) & 0xFFFF);
    EXPECT_NE(skipped, (last + 2) & 0xFFFF);

    char ansiName[MAX_PATH];
    ASSERT_NE(GetTempFileNameA("C:\\TEMP\\", "pg", 0, ansiName), 0u);
    EXPECT_EQ(std::string(ansiName).rfind("C:\\TEMP\\pg", 0), 0u);

    // Here 0 means failure, because a chosen number is not 0.
    EXPECT_EQ(GetTempFileNameW(u"C:\\no\\such", u"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
