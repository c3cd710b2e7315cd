// File mapping: CreateFileMappingW over an open file or over memory alone, OpenFileMappingW,
// MapViewOfFile and UnmapViewOfFile.
//
// A mapping object owns a host descriptor of what it maps and the size it was made with; a view
// is an mmap of that descriptor. The mapping holds the file object, so the file stays open (and
// its share modes in force) while the mapping lives, and a view holds its mapping, so both
// outlive their handles as on Windows. A mapping without a file (INVALID_HANDLE_VALUE) maps a
// shared-memory segment instead; a named one is found by that name from every process of the
// same platform root.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "kernel/fileobject.h"
#include "kernel/handles.h"
#include "kernel/hosterror.h"
#include "kernel/shared_segments.h"
#include "platform/kernel.h"

namespace platform {
namespace {

// Windows places views on 64 KiB boundaries, and callers compute offsets on that grain; the
// same rule here keeps a caller that would fail on Windows from passing unnoticed.
constexpr unsigned long long kAllocationGranularity = 0x10000;

class MappingObject : public KernelObject {
  public:
    MappingObject() : KernelObject(ObjectKind::FileMapping) {}
    ~MappingObject() override {
        if (file)
            RemoveMappedRange(*file, size);
        if (descriptor >= 0 && descriptor != segment.descriptor())
            close(descriptor);
    }
    MappingObject(const MappingObject &) = delete;
    MappingObject &operator=(const MappingObject &) = delete;

    int descriptor = -1;
    unsigned long long size = 0;
    bool writable = false;
    std::shared_ptr<FileObject> file;  // NULL for a mapping without a file
    SharedSegment segment;             // the memory of a mapping without a file
};

struct View {
    std::shared_ptr<MappingObject> mapping;
    size_t length;
};

struct ViewTable {
    std::mutex lock;
    std::map<const void *, View> views;  // by base address
};

ViewTable &Views() {
    static ViewTable *table = new ViewTable;  // lives until the process ends
    return *table;
}

HANDLE FailWith(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// Enters a mapping whose segment is open; its size is the segment's, which a creator may have
// made larger than another opener asks.
HANDLE AddMemoryMapping(std::shared_ptr<MappingObject> mapping, bool writable) {
    struct stat info;
    if (fstat(mapping->segment.descriptor(), &info) != 0)
        return FailWith(ErrorFromErrno(errno));
    mapping->descriptor = mapping->segment.descriptor();
    mapping->size = static_cast<unsigned long long>(info.st_size);
    mapping->writable = writable;
    const bool existed = !mapping->segment.created();
    HANDLE handle = AddHandle(std::move(mapping));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// A mapping of memory alone: the named ones are shared by every process of the platform root.
// An existing object is opened as it is, whatever size the caller asks for, and says so with
// ERROR_ALREADY_EXISTS.
HANDLE CreateMemoryMapping(bool writable, unsigned long long size, LPCWSTR name) {
    if (size == 0 || size > static_cast<unsigned long long>(INT64_MAX))
        return FailWith(ERROR_INVALID_PARAMETER);
    auto mapping = std::make_shared<MappingObject>();
    if (!mapping->segment.Open(SharedKind::Mapping, name, true, true, size, nullptr, nullptr))
        return nullptr;
    return AddMemoryMapping(std::move(mapping), writable);
}

// The host protection and sharing of a view, by the first row whose access the request asks
// for. FILE_MAP_COPY alone gives a private view whose writes never reach the file; its bit is
// also part of FILE_MAP_ALL_ACCESS, which is a plain writable view, so it matches only alone.
struct ViewAccess {
    DWORD access;
    bool exactly;
    int protection;
    int sharing;
    bool needsWritableMapping;
};
constexpr ViewAccess kViewAccess[] = {
    {FILE_MAP_COPY, true, PROT_READ | PROT_WRITE, MAP_PRIVATE, false},
    {FILE_MAP_WRITE, false, PROT_READ | PROT_WRITE, MAP_SHARED, true},
    {FILE_MAP_READ, false, PROT_READ, MAP_SHARED, false},
};

// NULL for a request that asks for no kind of view.
const ViewAccess *ViewAccessOf(DWORD desiredAccess) {
    for (const ViewAccess &row : kViewAccess)
        if (row.exactly ? desiredAccess == row.access : (desiredAccess & row.access) != 0)
            return &row;
    return nullptr;
}

}  // namespace
}  // namespace platform

extern "C" {

// The size 0 means the file's size (an empty file cannot be mapped so). A larger size than the
// file grows a writable file to it; a read-only mapping cannot grow its file and is refused.
// A mapping without a file (INVALID_HANDLE_VALUE) needs its size. A named mapping of a file is
// not provided (another process could not reach the file through the name) and is refused
// rather than made unnamed in silence.
PLATFORM_API HANDLE CreateFileMappingW(HANDLE fileHandle, LPSECURITY_ATTRIBUTES, DWORD protect,
                                       DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name) {
    using namespace platform;
    const DWORD pageProtection = protect & 0xFF;  // the SEC_* bits above it change nothing here
    if (pageProtection != PAGE_READONLY && pageProtection != PAGE_READWRITE)
        return FailWith(ERROR_INVALID_PARAMETER);
    if (fileHandle == INVALID_HANDLE_VALUE)
        return CreateMemoryMapping(
            pageProtection == PAGE_READWRITE,
            static_cast<unsigned long long>(maximumSizeHigh) << 32 | maximumSizeLow, name);
    if (name && *name)
        return FailWith(ERROR_NOT_SUPPORTED);
    std::shared_ptr<FileObject> file = LookupFile(fileHandle);
    if (!file)
        return nullptr;
    const bool writable = pageProtection == PAGE_READWRITE;
    if (!file->CanRead() || (writable && !file->CanWrite()))
        return FailWith(ERROR_ACCESS_DENIED);

    struct stat info;
    if (fstat(file->descriptor, &info) != 0)
        return FailWith(ErrorFromErrno(errno));
    unsigned long long fileSize = static_cast<unsigned long long>(info.st_size);
    unsigned long long size =
        static_cast<unsigned long long>(maximumSizeHigh) << 32 | maximumSizeLow;
    if (size == 0)
        size = fileSize;
    if (size == 0)
        return FailWith(ERROR_FILE_INVALID);
    if (size > fileSize && !writable)
        return FailWith(ERROR_ACCESS_DENIED);
    if (size > static_cast<unsigned long long>(INT64_MAX))
        return FailWith(ERROR_INVALID_PARAMETER);
    if (size > fileSize && ftruncate(file->descriptor, static_cast<off_t>(size)) != 0)
        return FailWith(ErrorFromErrno(errno));

    auto mapping = std::make_shared<MappingObject>();
    mapping->descriptor = fcntl(file->descriptor, F_DUPFD_CLOEXEC, 0);
    if (mapping->descriptor < 0)
        return FailWith(ErrorFromErrno(errno));
    mapping->size = size;
    mapping->writable = writable;
    mapping->file = file;
    AddMappedRange(*file, size);
    HANDLE handle = AddHandle(std::move(mapping));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// A named mapping of memory made by this or another process of the platform root. Write or
// copy access gives writable views; read access alone read-only ones.
PLATFORM_API HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL, LPCWSTR name) {
    using namespace platform;
    if (!name || !*name)
        return FailWith(ERROR_INVALID_PARAMETER);
    const ViewAccess *access = ViewAccessOf(desiredAccess);
    if (!access)
        return FailWith(ERROR_INVALID_PARAMETER);
    auto mapping = std::make_shared<MappingObject>();
    if (!mapping->segment.Open(SharedKind::Mapping, name, false, access->needsWritableMapping, 0,
                               nullptr, nullptr))
        return nullptr;
    HANDLE handle = AddMemoryMapping(std::move(mapping), access->needsWritableMapping);
    if (handle)
        SetLastError(ERROR_SUCCESS);
    return handle;
}

// The offset is a multiple of 64 KiB; 0 bytes maps from the offset to the end of the mapping.
PLATFORM_API LPVOID MapViewOfFile(HANDLE mappingHandle, DWORD desiredAccess, DWORD fileOffsetHigh,
                                  DWORD fileOffsetLow, SIZE_T bytesToMap) {
    using namespace platform;
    auto mapping = LookupHandleAs<MappingObject>(mappingHandle, ObjectKind::FileMapping);
    if (!mapping)
        return nullptr;
    const ViewAccess *access = ViewAccessOf(desiredAccess);
    if (!access)
        return FailWith(ERROR_INVALID_PARAMETER);
    if (access->needsWritableMapping && !mapping->writable)
        return FailWith(ERROR_ACCESS_DENIED);
    unsigned long long offset =
        static_cast<unsigned long long>(fileOffsetHigh) << 32 | fileOffsetLow;
    if (offset % kAllocationGranularity != 0)
        return FailWith(ERROR_MAPPED_ALIGNMENT);
    if (offset >= mapping->size)
        return FailWith(ERROR_ACCESS_DENIED);
    unsigned long long length = bytesToMap ? bytesToMap : mapping->size - offset;
    if (length > mapping->size - offset)
        return FailWith(ERROR_ACCESS_DENIED);

    void *base = mmap(nullptr, static_cast<size_t>(length), access->protection, access->sharing,
                      mapping->descriptor, static_cast<off_t>(offset));
    if (base == MAP_FAILED)
        return FailWith(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromErrno(errno));
    ViewTable &table = Views();
    std::lock_guard<std::mutex> guard(table.lock);
    table.views[base] = View{std::move(mapping), static_cast<size_t>(length)};
    return base;
}

PLATFORM_API BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    using namespace platform;
    View view;
    {
        ViewTable &table = Views();
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.views.find(baseAddress);
        if (found == table.views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = std::move(found->second);
        table.views.erase(found);
    }
    munmap(const_cast<void *>(baseAddress), view.length);
    return TRUE;  // the mapping goes with `view` once no handle or other view holds it
}

}  // extern "C"
