// File mapping: views of real files, sizes, growth, offsets and access, and the lifetimes of
// mappings and views beyond their handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "platform_root.h"

namespace {

class Mapping : public testsupport::PlatformTest {
  protected:
    // Shares reading only, so a second open for writing is refused as long as this one is held.
    // The test of view lifetimes depends on that.
    HANDLE Open(const char16_t *path, DWORD access, DWORD disposition = OPEN_EXISTING) {
        return CreateFileW(path, access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
    }
};

TEST_F(Mapping, ReadOnlyViewShowsTheFile) {
    root.WriteFile("data.bin", "mapped bytes");
    HANDLE file = Open(u"C:\\data.bin", GENERIC_READ);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr) << GetLastError();
    const char *view = static_cast<const char *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // The length is given because the file holds no terminating zero: 12 characters are its 12
    // bytes.
    EXPECT_EQ(std::string(view, 12), "mapped bytes");
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr)
        << "no writing through a read-only mapping";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view)) << "a view is unmapped once";
    CloseHandle(mapping);
    CloseHandle(file);
}

TEST_F(Mapping, WritableMappingGrowsTheFileAndWritesReachIt) {
    HANDLE file = Open(u"C:\\grow.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0x20000, nullptr);
    ASSERT_NE(mapping, nullptr);
    // The file was created empty, and making the mapping alone extends it, before there is any
    // view.
    EXPECT_EQ(GetFileSize(file, nullptr), 0x20000u);
    // The offset 0x10000 skips the first 64 KiB and leaves 0x10000 bytes, so the last valid index
    // is 0xFFFF, which is byte 0x1FFFF of the file.
    char *view = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0x10000, 0));
    ASSERT_NE(view, nullptr) << "0 bytes maps from the offset to the end";
    std::memcpy(view, "second half", 11);
    view[0xFFFF] = 'Z';
    EXPECT_TRUE(UnmapViewOfFile(view));
    CloseHandle(mapping);
    CloseHandle(file);
    std::string content = root.ReadFile("grow.bin");
    ASSERT_EQ(content.size(), 0x20000u);
    EXPECT_EQ(content.substr(0x10000, 11), "second half");
    EXPECT_EQ(content.back(), 'Z');
    // The first half was never written, so the grown part must read as zeros.
    EXPECT_EQ(content[0], '\0');
}

TEST_F(Mapping, CopyViewNeverWritesTheFile) {
    root.WriteFile("original.bin", "original");
    HANDLE file = Open(u"C:\\original.bin", GENERIC_READ);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    // A copy view may be written although file and mapping are both read-only, because its changes
    // stay in private pages.
    char *view = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::memcpy(view, "CHANGED", 7);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
    EXPECT_EQ(root.ReadFile("original.bin"), "original");
}

TEST_F(Mapping, RefusedRequests) {
    root.WriteFile("small.bin", std::string(100, 'x'));
    root.WriteFile("empty.bin", "");
    HANDLE small = Open(u"C:\\small.bin", GENERIC_READ);
    HANDLE empty = Open(u"C:\\empty.bin", GENERIC_READ);
    // A sizeLow of 0 asks for the file's own size, which neither an empty file nor plain memory
    // can supply.
    struct Case {
        const char *what;
        HANDLE file;
        DWORD protect, sizeLow;
        DWORD error;
    };
    const Case cases[] = {
        {"an empty file at its own size", empty, PAGE_READONLY, 0, 1006 /*ERROR_FILE_INVALID*/},
        {"growing a read-only mapping", small, PAGE_READONLY, 200, ERROR_ACCESS_DENIED},
        {"writing a file opened to read", small, PAGE_READWRITE, 0, ERROR_ACCESS_DENIED},
        {"an unknown protection", small, 0x40 /*PAGE_EXECUTE_READWRITE*/, 0,
         ERROR_INVALID_PARAMETER},
        {"memory without a size", INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, ERROR_INVALID_PARAMETER},
        {"a handle that is no file", reinterpret_cast<HANDLE>(0x4444), PAGE_READONLY, 0,
         ERROR_INVALID_HANDLE},
    };
    for (const Case &each : cases) {
        // Cleared so that an error left by the row before cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(CreateFileMappingW(each.file, nullptr, each.protect, 0, each.sizeLow, nullptr),
                  nullptr)
            << each.what;
        EXPECT_EQ(GetLastError(), each.error) << each.what;
    }
    EXPECT_EQ(GetFileSize(small, nullptr), 100u) << "a refused mapping leaves the file alone";

    HANDLE mapping = CreateFileMappingW(small, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // Offsets must be multiples of 64 KiB. 4096 also lies past the 100 bytes, so its row shows
    // that alignment is checked before the range. 0x10000 is aligned and fails on the range alone,
    // and 101 bytes is one too many.
    const struct {
        DWORD access, offset;
        SIZE_T bytes;
        DWORD error;
    } views[] = {
        {FILE_MAP_READ, 4096, 0, 1132 /*ERROR_MAPPED_ALIGNMENT*/},
        {FILE_MAP_READ, 0, 101, ERROR_ACCESS_DENIED},  // past the end of the mapping
        {FILE_MAP_READ, 0x10000, 0, ERROR_ACCESS_DENIED},
        {FILE_MAP_ALL_ACCESS, 0, 0, ERROR_ACCESS_DENIED},  // writing a read-only mapping
        {0, 0, 0, ERROR_INVALID_PARAMETER},                // no kind of view
    };
    for (const auto &view : views) {
        EXPECT_EQ(MapViewOfFile(mapping, view.access, 0, view.offset, view.bytes), nullptr)
            << view.access << " at " << view.offset;
        EXPECT_EQ(GetLastError(), view.error) << view.access << " at " << view.offset;
    }
    EXPECT_EQ(MapViewOfFile(small, FILE_MAP_READ, 0, 0, 0), nullptr)
        << "a file handle is no mapping";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // An address that no MapViewOfFile call returned must be refused.
    int local;
    EXPECT_FALSE(UnmapViewOfFile(&local));
    CloseHandle(mapping);
    CloseHandle(small);
    CloseHandle(empty);
}

TEST_F(Mapping, ViewOutlivesItsHandlesAndKeepsTheFileOpen) {
    root.WriteFile("held.bin", "held");
    HANDLE file = Open(u"C:\\held.bin", GENERIC_READ | GENERIC_WRITE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    char *view = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 4));
    ASSERT_NE(view, nullptr);
    // SetEndOfFile cuts at the file pointer, so position 2 would drop the last two of the four
    // mapped bytes.
    SetFilePointer(file, 2, nullptr, FILE_BEGIN);
    EXPECT_FALSE(SetEndOfFile(file)) << "a mapped part cannot be cut away";
    EXPECT_EQ(GetLastError(), 1224u /*ERROR_USER_MAPPED_FILE*/);
    CloseHandle(mapping);
    CloseHandle(file);
    EXPECT_EQ(std::string(view, 4), "held");
    // Written after both handles are closed, and still expected in the file as "Held".
    view[0] = 'H';
    EXPECT_EQ(CreateFileW(u"C:\\held.bin", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          0, nullptr),
              INVALID_HANDLE_VALUE)
        << "the view still holds the file with its share mode";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(root.ReadFile("held.bin"), "Held");
    // Share mode 0 tolerates no other open of the file, so this succeeds only when nothing holds
    // it any more.
    HANDLE reopened =
        CreateFileW(u"C:\\held.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reopened, INVALID_HANDLE_VALUE) << "the last view let go of the file";
    CloseHandle(reopened);
}

}  // namespace
