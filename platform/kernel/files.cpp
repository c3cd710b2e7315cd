// Files: CreateFile with share modes and creation dispositions, reading and writing, the file
// pointer, sizes and times, deleting, copying, directories and attributes, and CloseHandle.
//
// Share modes are enforced between the handles of this process, through one table of open
// files keyed by the host file's device and inode, so a second name for the same file (another
// spelling of its case) meets the same rules. The table's lock is held from the host open to
// the registration of the handle, so two threads never both pass a check that only one may.
//
// One difference from Windows remains visible: deleting a file that is open with
// FILE_SHARE_DELETE removes its name at once (the host's rule) instead of when its last handle
// closes; the open handles keep working either way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "kernel/codepage.h"
#include "kernel/fileobject.h"
#include "kernel/hosterror.h"
#include "kernel/rootfs.h"
#include "platform/host.h"
#include "platform/kernel.h"

namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Access rights and what they allow. Execution reads the data, so it meets FILE_SHARE_READ.
struct RightMapping {
    DWORD access;
    DWORD rights;
};
constexpr RightMapping kRightMappings[] = {
    {GENERIC_READ, kRightRead},
    {GENERIC_EXECUTE, kRightRead},
    {GENERIC_WRITE, kRightWrite},
    {GENERIC_ALL, kRightRead | kRightWrite | kRightDelete},
    {DELETE, kRightDelete},
    {0x0001 /*FILE_READ_DATA*/, kRightRead},
    {0x0002 /*FILE_WRITE_DATA*/, kRightWrite},
    {0x0004 /*FILE_APPEND_DATA*/, kRightWrite},
    {0x0020 /*FILE_EXECUTE*/, kRightRead},
    {0x02000000 /*MAXIMUM_ALLOWED*/, kRightRead | kRightWrite},
};

// Each right of one opening needs the matching share flag of every other opening.
struct ShareRule {
    DWORD right;
    DWORD share;
};
constexpr ShareRule kShareRules[] = {
    {kRightRead, FILE_SHARE_READ},
    {kRightWrite, FILE_SHARE_WRITE},
    {kRightDelete, FILE_SHARE_DELETE},
};

DWORD RightsOf(DWORD access) {
    DWORD rights = 0;
    for (const RightMapping &mapping : kRightMappings)
        if (access & mapping.access)
            rights |= mapping.rights;
    return rights;
}

// An opening without read, write or delete rights (one that only asks for attributes) neither
// restricts others nor is restricted by them.
bool Compatible(DWORD rightsA, DWORD shareA, DWORD rightsB, DWORD shareB) {
    if (rightsA == 0 || rightsB == 0)
        return true;
    for (const ShareRule &rule : kShareRules)
        if (((rightsA & rule.right) && !(shareB & rule.share)) ||
            ((rightsB & rule.right) && !(shareA & rule.share)))
            return false;
    return true;
}

struct Opening {
    const FileObject *owner;
    DWORD rights;
    DWORD share;
};

struct OpenFile {
    std::vector<Opening> openings;
    std::vector<unsigned long long> mappedRanges;
    bool deletePending = false;
    // The folder and name to remove when the last handle of a pending file closes.
    int deleteFolder = -1;
    std::string deleteName;
};

using FileKey = std::pair<dev_t, ino_t>;

struct OpenFileTable {
    std::mutex lock;
    std::map<FileKey, OpenFile> files;
};

OpenFileTable &Table() {
    static OpenFileTable *table = new OpenFileTable;  // lives until the process ends
    return *table;
}

// False when an opening with these rights and share flags conflicts with one already there.
bool SharingAllows(const OpenFile &file, DWORD rights, DWORD share) {
    for (const Opening &opening : file.openings)
        if (!Compatible(opening.rights, opening.share, rights, share))
            return false;
    return true;
}

BOOL FailWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// ENOENT means "file not found" when the folder exists and "path not found" when it does not.
DWORD ErrorForPath(int hostError, const ResolvedPath &path) {
    if (hostError == ENOENT)
        return path.parentMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    return ErrorFromErrno(hostError);
}

// The read-only attribute is the absence of every write permission bit. It is checked here
// rather than left to the host, so that it holds for every user, including the superuser.
bool IsReadOnly(const struct stat &info) {
    return (info.st_mode & 0222) == 0;
}

int HostOpenFlags(DWORD rights) {
    int flags = O_CLOEXEC;
    if ((rights & kRightRead) && (rights & kRightWrite))
        return flags | O_RDWR;
    if (rights & kRightWrite)
        return flags | O_WRONLY;
    return flags | O_RDONLY;
}

// Opens or creates the file as the disposition says; `existed` tells which it was. The path is
// resolved again when its last part changed into a link meanwhile (the open refuses to follow
// it), so the link is checked like any other.
int OpenForDisposition(const WCHAR *fileName, ResolvedPath &path, DWORD rights, DWORD disposition,
                       mode_t mode, bool &existed, DWORD &error) {
    const bool mayOpen = disposition != CREATE_NEW;
    const bool mayCreate = disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING;
    const int flags = HostOpenFlags(rights);
    // A name that vanishes or appears between the two attempts is tried again a few times.
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (attempt > 0 && !ResolvePath(fileName, FinalLink::Follow, path)) {
            error = GetLastError();
            return -1;
        }
        if (mayOpen) {
            int descriptor = OpenResolved(path, flags, 0);
            if (descriptor >= 0) {
                existed = true;
                return descriptor;
            }
            if (errno == ELOOP)
                continue;
            if (errno != ENOENT || !mayCreate) {
                error = ErrorForPath(errno, path);
                return -1;
            }
        }
        int descriptor = OpenResolved(path, flags | O_CREAT | O_EXCL, mode);
        if (descriptor >= 0) {
            existed = false;
            return descriptor;
        }
        const int failure = errno;
        if (failure == EEXIST && !mayOpen) {
            // Something is there: a file, or a link whose target must be checked first.
            struct stat info;
            if (fstatat(path.parent.Get(), path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode))
                continue;
        }
        if (failure != EEXIST || !mayOpen) {
            error = ErrorForPath(failure, path);
            return -1;
        }
    }
    error = ERROR_SHARING_VIOLATION;
    return -1;
}

}  // namespace

std::shared_ptr<FileObject> OpenFileObject(const WCHAR *fileName, DWORD desiredAccess,
                                           DWORD shareMode, DWORD disposition,
                                           DWORD flagsAndAttributes, bool &existed) {
    DWORD rights = RightsOf(desiredAccess);
    const bool deleteOnClose = flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
    if (deleteOnClose)
        rights |= kRightDelete;  // deleting at close is a use of delete access
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING || (shareMode & ~kShareAll) ||
        (disposition == TRUNCATE_EXISTING && !(rights & kRightWrite))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ResolvedPath path;
    if (!ResolvePath(fileName, FinalLink::Follow, path))
        return nullptr;
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    OpenFileTable &table = Table();
    std::unique_lock<std::mutex> guard(table.lock);
    existed = false;
    DWORD error = ERROR_SUCCESS;
    int descriptor = OpenForDisposition(fileName, path, rights, disposition, mode, existed, error);
    struct stat info;
    if (descriptor >= 0 && fstat(descriptor, &info) != 0)
        error = ErrorFromErrno(errno);
    bool mustTruncate =
        existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
    OpenFile *shared = nullptr;
    if (descriptor >= 0 && error == ERROR_SUCCESS) {
        auto found = table.files.find({info.st_dev, info.st_ino});
        shared = found == table.files.end() ? nullptr : &found->second;
        if (S_ISDIR(info.st_mode))
            error = ERROR_ACCESS_DENIED;  // folders are not opened as files
        else if (existed && IsReadOnly(info) &&
                 ((rights & kRightWrite) || mustTruncate || deleteOnClose))
            error = ERROR_ACCESS_DENIED;
        else if (shared && shared->deletePending)
            error = ERROR_ACCESS_DENIED;  // Windows refuses new opens of a file about to go
        else if (shared && !SharingAllows(*shared, rights, shareMode))
            error = ERROR_SHARING_VIOLATION;
        else if (shared && mustTruncate && !shared->mappedRanges.empty())
            error = ERROR_USER_MAPPED_FILE;  // a view of it would lose its pages
    }
    // An empty file only takes the new last-write time that truncation would give it. Truncating
    // it would make some file systems (ext4) write the file's next content out at close, as if it
    // replaced an old one: a temporary file named by GetTempFileNameW then costs a disk write.
    if (error == ERROR_SUCCESS && mustTruncate && info.st_size == 0) {
        const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        mustTruncate = futimens(descriptor, times) != 0;
    }
    // Truncation comes after the sharing check: a refused open must not destroy the content.
    if (error == ERROR_SUCCESS && mustTruncate && ftruncate(descriptor, 0) != 0) {
        if (errno == EBADF || errno == EINVAL) {
            // Opened without write access: truncate through a writable opening of this very file.
            std::string self = "/proc/self/fd/" + std::to_string(descriptor);
            UniqueFd writable(open(self.c_str(), O_WRONLY | O_CLOEXEC));
            if (!writable.Valid() || ftruncate(writable.Get(), 0) != 0)
                error = ErrorFromErrno(errno);
        } else {
            error = ErrorFromErrno(errno);
        }
    }
    if (error != ERROR_SUCCESS) {
        if (descriptor >= 0)
            close(descriptor);
        SetLastError(error);
        return nullptr;
    }

    auto file = std::make_shared<FileObject>();
    file->descriptor = descriptor;
    file->rights = rights;
    file->share = shareMode;
    file->device = info.st_dev;
    file->inode = info.st_ino;
    file->hostPath = path.hostPath;
    file->deleteOnClose = deleteOnClose;
    if (deleteOnClose) {
        file->folder = path.parent.Release();
        file->name = path.name;
    }
    table.files[{info.st_dev, info.st_ino}].openings.push_back({file.get(), rights, shareMode});
    return file;
}

namespace {

HANDLE OpenFileHandle(const WCHAR *fileName, DWORD desiredAccess, DWORD shareMode,
                      DWORD disposition, DWORD flagsAndAttributes) {
    bool existed = false;
    std::shared_ptr<FileObject> file = OpenFileObject(fileName, desiredAccess, shareMode,
                                                      disposition, flagsAndAttributes, existed);
    if (!file)
        return INVALID_HANDLE_VALUE;
    HANDLE handle = AddHandle(std::move(file));
    SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS))
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

// FILETIME counts 100 ns from 1601; the host counts seconds and nanoseconds from 1970.
constexpr long long kSecondsFrom1601To1970 = 11644473600LL;
constexpr long long kTicksPerSecond = 10000000LL;

FILETIME FileTimeOf(const struct timespec &time) {
    unsigned long long ticks = static_cast<unsigned long long>(
        (time.tv_sec + kSecondsFrom1601To1970) * kTicksPerSecond + time.tv_nsec / 100);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Zero and all ones mean "leave this time alone" when setting file times.
struct timespec HostTimeOf(const FILETIME *time) {
    struct timespec host = {0, UTIME_OMIT};
    if (!time)
        return host;
    unsigned long long ticks =
        static_cast<unsigned long long>(time->dwHighDateTime) << 32 | time->dwLowDateTime;
    if (ticks == 0 || ticks == ~0ULL)
        return host;
    host.tv_sec = static_cast<time_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
    host.tv_nsec = static_cast<long>(ticks % kTicksPerSecond) * 100;
    return host;
}

// Moves a handle's file pointer; the new position must not be negative nor above `limit`. The
// pointer moves only when the move succeeds: the end of the file comes from its status, not
// from a seek.
bool Seek(const FileObject &file, long long distance, DWORD method, long long limit,
          long long &position) {
    if (method > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    long long base = 0;
    if (method == FILE_CURRENT) {
        base = lseek(file.descriptor, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat info;
        base = fstat(file.descriptor, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    }
    long long target;
    if (base < 0 || __builtin_add_overflow(base, distance, &target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    if (target > limit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (lseek(file.descriptor, target, SEEK_SET) < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    position = target;
    return true;
}

bool FileSize(HANDLE handle, long long &size) {
    std::shared_ptr<FileObject> file = LookupFile(handle);
    struct stat info;
    if (!file)
        return false;
    if (fstat(file->descriptor, &info) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    size = info.st_size;
    return true;
}

// Copies the bytes of one open file into another, 64 KiB at a time.
bool CopyContent(HANDLE source, HANDLE target) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            return true;
        if (!WriteFile(target, buffer.data(), got, &put, nullptr))
            return false;
    }
}

// The writes still to come before the one that fails (PlatformFailNthWrite); 0: none armed.
std::atomic<DWORD> writesBeforeFailure{0};

// Whether this write is the one a test asked to fail.
bool ThisWriteFails() {
    DWORD left = writesBeforeFailure.load();
    while (left > 0 && !writesBeforeFailure.compare_exchange_weak(left, left - 1)) {
    }
    return left == 1;
}

// Moves bytes between a buffer and a file until the count is met, the file ends (reading) or
// the host stops (writing); `moved` always holds what did move, also on failure.
BOOL Transfer(HANDLE handle, void *buffer, DWORD count, LPDWORD moved, LPOVERLAPPED overlapped,
              bool writing) {
    if (moved)
        *moved = 0;
    std::shared_ptr<FileObject> file = LookupFile(handle);
    if (!file)
        return FALSE;
    if (overlapped)
        return FailWith(ERROR_INVALID_PARAMETER);
    if (!(writing ? file->CanWrite() : file->CanRead()))
        return FailWith(ERROR_ACCESS_DENIED);
    if (!buffer && count)
        return FailWith(ERROR_NOACCESS);
    DWORD total = 0;
    DWORD error = ERROR_SUCCESS;
    if (writing && ThisWriteFails()) {
        count /= 2;  // a disk that fills up in the middle of the write
        error = ERROR_DISK_FULL;
        ssize_t step;
        while (total < count && (step = write(file->descriptor, static_cast<char *>(buffer) + total,
                                              count - total)) > 0)
            total += static_cast<DWORD>(step);
    }
    while (total < count && error == ERROR_SUCCESS) {
        char *at = static_cast<char *>(buffer) + total;
        ssize_t step = writing ? write(file->descriptor, at, count - total)
                               : read(file->descriptor, at, count - total);
        if (step < 0 && errno == EINTR)
            continue;
        if (step == 0 && !writing)
            break;  // the end of the file
        if (step > 0)
            total += static_cast<DWORD>(step);
        else if (step == 0)
            error = ERROR_DISK_FULL;
        else if (errno == EIO)
            error = writing ? ERROR_WRITE_FAULT : ERROR_READ_FAULT;
        else
            error = ErrorFromErrno(errno);
    }
    if (moved)
        *moved = total;
    if (error == ERROR_SUCCESS)
        return TRUE;
    if (writing)
        NoteWriteFailure(error);
    return FailWith(error);
}

// The file behind a handle that may write; NULL with the error for any other handle.
std::shared_ptr<FileObject> WritableFile(HANDLE handle) {
    std::shared_ptr<FileObject> file = LookupFile(handle);
    if (file && !file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        file.reset();
    }
    return file;
}

}  // namespace

FileObject::~FileObject() {
    OpenFileTable &table = Table();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.files.find({device, inode});
        if (found != table.files.end()) {
            OpenFile &entry = found->second;
            for (auto it = entry.openings.begin(); it != entry.openings.end(); ++it)
                if (it->owner == this) {
                    entry.openings.erase(it);
                    break;
                }
            // Closing a delete-on-close handle makes the deletion pending: from then on the file
            // takes no new opens, and its name goes with the last handle.
            if (deleteOnClose && !entry.deletePending && folder >= 0) {
                entry.deletePending = true;
                entry.deleteFolder = folder;
                entry.deleteName = name;
                folder = -1;
            }
            if (entry.openings.empty()) {
                // Remove the name only if it still is this file, not one made since under it.
                struct stat info;
                if (entry.deletePending &&
                    fstatat(entry.deleteFolder, entry.deleteName.c_str(), &info,
                            AT_SYMLINK_NOFOLLOW) == 0 &&
                    info.st_dev == device && info.st_ino == inode)
                    unlinkat(entry.deleteFolder, entry.deleteName.c_str(), 0);
                if (entry.deleteFolder >= 0)
                    close(entry.deleteFolder);
                table.files.erase(found);
            }
        }
    }
    if (folder >= 0)
        close(folder);
    if (descriptor >= 0)
        close(descriptor);
}

std::shared_ptr<FileObject> LookupFile(HANDLE file) {
    return LookupHandleAs<FileObject>(file, ObjectKind::File);
}

void AddMappedRange(const FileObject &file, unsigned long long bytes) {
    OpenFileTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.files[{file.device, file.inode}].mappedRanges.push_back(bytes);
}

void RemoveMappedRange(const FileObject &file, unsigned long long bytes) {
    OpenFileTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.files.find({file.device, file.inode});
    if (found == table.files.end())
        return;
    std::vector<unsigned long long> &ranges = found->second.mappedRanges;
    for (auto it = ranges.begin(); it != ranges.end(); ++it)
        if (*it == bytes) {
            ranges.erase(it);
            break;
        }
}

}  // namespace platform

using platform::FailWith;
using platform::FileObject;
using platform::LookupFile;

extern "C" {

PLATFORM_API HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                                DWORD flagsAndAttributes, HANDLE) {
    return platform::OpenFileHandle(fileName, desiredAccess, shareMode, creationDisposition,
                                    flagsAndAttributes);
}

PLATFORM_API HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                                DWORD flagsAndAttributes, HANDLE templateFile) {
    std::u16string wide;
    if (!platform::AnsiToWide(fileName, wide))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), desiredAccess, shareMode, security, creationDisposition,
                       flagsAndAttributes, templateFile);
}

// Reads until the count is met or the file ends; at the end of the file a read succeeds with
// zero bytes.
PLATFORM_API BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                           LPOVERLAPPED overlapped) {
    return platform::Transfer(handle, buffer, bytesToRead, bytesRead, overlapped, false);
}

// A write that stops short (a full disk) reports the bytes that did reach the file.
PLATFORM_API BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                            LPOVERLAPPED overlapped) {
    return platform::Transfer(handle, const_cast<void *>(buffer), bytesToWrite, bytesWritten,
                              overlapped, true);
}

// Without a high part the distance is a signed 32-bit value and the result must fit 32 bits.
// With one, the two make a 64-bit distance and the high part receives the new position's. A
// success whose low part is INVALID_SET_FILE_POINTER leaves NO_ERROR, so callers can tell.
PLATFORM_API DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh,
                                  DWORD moveMethod) {
    std::shared_ptr<FileObject> file = LookupFile(handle);
    if (!file)
        return INVALID_SET_FILE_POINTER;
    long long move =
        distanceHigh ? static_cast<long long>(static_cast<unsigned long long>(*distanceHigh) << 32 |
                                              static_cast<DWORD>(distance))
                     : distance;
    long long position = 0;
    const long long limit = distanceHigh ? LLONG_MAX : 0xFFFFFFFELL;
    if (!platform::Seek(*file, move, moveMethod, limit, position))
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(position >> 32);
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(position);
}

PLATFORM_API BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPointer,
                                   DWORD moveMethod) {
    std::shared_ptr<FileObject> file = LookupFile(handle);
    long long position = 0;
    if (!file || !platform::Seek(*file, distance.QuadPart, moveMethod, LLONG_MAX, position))
        return FALSE;
    if (newPointer)
        newPointer->QuadPart = position;
    return TRUE;
}

// Cuts or extends the file at the file pointer; never below a part that a mapping still shows.
PLATFORM_API BOOL SetEndOfFile(HANDLE handle) {
    std::shared_ptr<FileObject> file = platform::WritableFile(handle);
    if (!file)
        return FALSE;
    off_t position = lseek(file->descriptor, 0, SEEK_CUR);
    platform::OpenFileTable &table = platform::Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.files.find({file->device, file->inode});
    if (found != table.files.end())
        for (unsigned long long mapped : found->second.mappedRanges)
            if (static_cast<unsigned long long>(position) < mapped)
                return FailWith(ERROR_USER_MAPPED_FILE);
    if (position < 0 || ftruncate(file->descriptor, position) != 0)
        return FailWith(platform::ErrorFromErrno(errno));
    return TRUE;
}

PLATFORM_API BOOL FlushFileBuffers(HANDLE handle) {
    std::shared_ptr<FileObject> file = platform::WritableFile(handle);
    if (!file)
        return FALSE;
    if (fdatasync(file->descriptor) != 0)
        return FailWith(platform::ErrorFromErrno(errno));
    return TRUE;
}

// A size whose low part is INVALID_FILE_SIZE is a success when the last error is NO_ERROR.
PLATFORM_API DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    long long size = 0;
    if (!platform::FileSize(handle, size))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(static_cast<unsigned long long>(size) >> 32);
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size);
}

PLATFORM_API BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
    long long bytes = 0;
    if (!size)
        return FailWith(ERROR_INVALID_PARAMETER);
    if (!platform::FileSize(handle, bytes))
        return FALSE;
    size->QuadPart = bytes;
    return TRUE;
}

// Creation is the host's birth time where its file system keeps one, else the earlier of the
// last write and the last status change (never later than the last write, as on Windows).
// Last-write time is the host's nanosecond mtime, which keeps the order of writes exact down to
// 100 ns.
PLATFORM_API BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME lastAccess,
                              LPFILETIME lastWrite) {
    std::shared_ptr<FileObject> file = LookupFile(handle);
    if (!file)
        return FALSE;
    struct statx info;
    if (statx(file->descriptor, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return FailWith(platform::ErrorFromErrno(errno));
    auto time = [](const struct statx_timestamp &stamp) {
        return platform::FileTimeOf(
            {static_cast<time_t>(stamp.tv_sec), static_cast<long>(stamp.tv_nsec)});
    };
    FILETIME written = time(info.stx_mtime), changed = time(info.stx_ctime);
    if (creation)
        *creation = (info.stx_mask & STATX_BTIME)             ? time(info.stx_btime)
                    : CompareFileTime(&changed, &written) < 0 ? changed
                                                              : written;
    if (lastAccess)
        *lastAccess = time(info.stx_atime);
    if (lastWrite)
        *lastWrite = written;
    return TRUE;
}

// The creation time cannot be set on the host and is accepted without effect.
PLATFORM_API BOOL SetFileTime(HANDLE handle, const FILETIME *, const FILETIME *lastAccess,
                              const FILETIME *lastWrite) {
    std::shared_ptr<FileObject> file = platform::WritableFile(handle);
    if (!file)
        return FALSE;
    struct timespec times[2] = {platform::HostTimeOf(lastAccess), platform::HostTimeOf(lastWrite)};
    if (futimens(file->descriptor, times) != 0)
        return FailWith(platform::ErrorFromErrno(errno));
    return TRUE;
}

PLATFORM_API LONG CompareFileTime(const FILETIME *first, const FILETIME *second) {
    if (!first || !second) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    unsigned long long a =
        static_cast<unsigned long long>(first->dwHighDateTime) << 32 | first->dwLowDateTime;
    unsigned long long b =
        static_cast<unsigned long long>(second->dwHighDateTime) << 32 | second->dwLowDateTime;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Deleting takes delete access, so every open handle of the file must share delete.
PLATFORM_API BOOL DeleteFileW(LPCWSTR fileName) {
    platform::ResolvedPath path;
    if (!platform::ResolvePath(fileName, platform::FinalLink::Keep, path))
        return FALSE;
    if (path.parentMissing)
        return FailWith(ERROR_PATH_NOT_FOUND);
    platform::OpenFileTable &table = platform::Table();
    std::lock_guard<std::mutex> guard(table.lock);
    struct stat info;
    if (fstatat(path.parent.Get(), path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return FailWith(platform::ErrorForPath(errno, path));
    if (S_ISDIR(info.st_mode) || platform::IsReadOnly(info))
        return FailWith(ERROR_ACCESS_DENIED);
    auto found = table.files.find({info.st_dev, info.st_ino});
    if (found != table.files.end()) {
        if (found->second.deletePending)
            return FailWith(ERROR_ACCESS_DENIED);
        if (!platform::SharingAllows(found->second, platform::kRightDelete, platform::kShareAll))
            return FailWith(ERROR_SHARING_VIOLATION);
    }
    if (unlinkat(path.parent.Get(), path.name.c_str(), 0) != 0)
        return FailWith(platform::ErrorForPath(errno, path));
    return TRUE;
}

// Renaming takes delete access to the file moved and to a file it replaces, so every open
// handle of either must share delete. Both names are reached through the descriptors of their
// folders, and the rename never follows a link in either last part.
PLATFORM_API BOOL MoveFileExW(LPCWSTR existingFile, LPCWSTR newFile, DWORD flags) {
    if (flags & ~MOVEFILE_REPLACE_EXISTING)
        return FailWith(ERROR_INVALID_PARAMETER);
    platform::ResolvedPath from, to;
    if (!platform::ResolvePath(existingFile, platform::FinalLink::Keep, from) ||
        !platform::ResolvePath(newFile, platform::FinalLink::Keep, to))
        return FALSE;
    if (from.parentMissing || to.parentMissing)
        return FailWith(ERROR_PATH_NOT_FOUND);
    platform::OpenFileTable &table = platform::Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto mayDelete = [&table](const struct stat &info) {
        auto found = table.files.find({info.st_dev, info.st_ino});
        return found == table.files.end() ||
               platform::SharingAllows(found->second, platform::kRightDelete, platform::kShareAll);
    };
    struct stat info;
    if (fstatat(from.parent.Get(), from.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return FailWith(platform::ErrorForPath(errno, from));
    if (!mayDelete(info))
        return FailWith(ERROR_SHARING_VIOLATION);
    if (fstatat(to.parent.Get(), to.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING))
            return FailWith(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(info.st_mode))
            return FailWith(ERROR_ACCESS_DENIED);
        if (!mayDelete(info))
            return FailWith(ERROR_SHARING_VIOLATION);
    }
    if (renameat(from.parent.Get(), from.name.c_str(), to.parent.Get(), to.name.c_str()) != 0)
        return FailWith(platform::ErrorForPath(errno, from));
    return TRUE;
}

PLATFORM_API DWORD PlatformFailNthWrite(DWORD count) {
    return platform::writesBeforeFailure.exchange(count);
}

PLATFORM_API BOOL DeleteFileA(LPCSTR fileName) {
    std::u16string wide;
    return platform::AnsiToWide(fileName, wide) ? DeleteFileW(wide.c_str()) : FALSE;
}

// The copy keeps the source's last-write time, as on Windows, so cache decisions that compare
// times see the copy as old as its source. A failed copy leaves no partial target behind.
PLATFORM_API BOOL CopyFileW(LPCWSTR existingFile, LPCWSTR newFile, BOOL failIfExists) {
    HANDLE source = CreateFileW(existingFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return FALSE;
    HANDLE target = CreateFileW(newFile, GENERIC_WRITE, 0, nullptr,
                                failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    BOOL copied = FALSE;
    if (target != INVALID_HANDLE_VALUE) {
        FILETIME lastWrite;
        copied = platform::CopyContent(source, target) &&
                 GetFileTime(source, nullptr, nullptr, &lastWrite) &&
                 SetFileTime(target, nullptr, nullptr, &lastWrite);
        DWORD error = GetLastError();
        CloseHandle(target);
        if (!copied)
            DeleteFileW(newFile);
        SetLastError(copied ? ERROR_SUCCESS : error);
    }
    CloseHandle(source);
    return copied;
}

PLATFORM_API BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
    platform::ResolvedPath path;
    if (!platform::ResolvePath(pathName, platform::FinalLink::Keep, path))
        return FALSE;
    if (path.parentMissing)
        return FailWith(ERROR_PATH_NOT_FOUND);
    if (mkdirat(path.parent.Get(), path.name.c_str(), 0777) == 0)
        return TRUE;
    if (errno == EEXIST)
        return FailWith(ERROR_ALREADY_EXISTS);
    return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::ErrorFromErrno(errno));
}

PLATFORM_API DWORD GetFileAttributesW(LPCWSTR fileName) {
    struct stat info;
    // The last part is looked at without following it; a link that appeared there since it
    // was resolved is resolved again.
    for (int attempt = 0;; ++attempt) {
        platform::ResolvedPath path;
        if (!platform::ResolvePath(fileName, platform::FinalLink::Follow, path))
            return INVALID_FILE_ATTRIBUTES;
        if (path.parentMissing) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return INVALID_FILE_ATTRIBUTES;
        }
        if (fstatat(path.parent.Get(), path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            SetLastError(platform::ErrorForPath(errno, path));
            return INVALID_FILE_ATTRIBUTES;
        }
        if (!S_ISLNK(info.st_mode))
            break;
        if (attempt >= 16) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_FILE_ATTRIBUTES;
        }
    }
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (platform::IsReadOnly(info))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Closes a handle of any kernel object; the object ends with its last holder (a file stays
// open while a mapping of it lives, as on Windows).
// Printer handles are closed by ClosePrinter only, as on Windows.
PLATFORM_API BOOL CloseHandle(HANDLE object) {
    if (platform::LookupKind(object) == platform::ObjectKind::Printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return platform::RemoveHandle(object) ? TRUE : FALSE;
}

}  // extern "C"
