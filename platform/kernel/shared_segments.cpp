// Shared-memory segments of named kernel objects.
//
// A segment's name is "/r42-<root>-<kind>-<object name>", the root as a hash of the platform
// root's host path. Every process that holds the object keeps a shared lock on the segment;
// locks go with their process, so when the last holder closes (or dies) nobody is left holding
// one, and the name is removed: a later creation makes a fresh object, as on Windows. Opening,
// creating and letting go happen under one exclusive host-wide lock, so no process can open a
// segment in the moment between another's last close and the removal of its name.
#include "kernel/shared_segments.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "kernel/hosterror.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr mode_t kSegmentMode = 0600;

unsigned long long RootHash() {
    unsigned long long hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (const char *byte = PlatformRoot(); *byte; ++byte)
        hash = (hash ^ static_cast<unsigned char>(*byte)) * 0x100000001b3ull;
    return hash;
}

std::string RootPrefix() {
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "/r42-%016llx-", RootHash());
    return prefix;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

}  // namespace

// Object names may hold any character but the host's separator; bytes outside a plain set are
// written as %XX so that two names never meet in one segment name.
bool SegmentName(SharedKind kind, LPCWSTR name, std::string &segmentName) {
    segmentName = RootPrefix() + static_cast<char>(kind) + '-';
    for (unsigned char byte : WideToUtf8(std::u16string_view(name, WideLength(name)))) {
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '.' || byte == '_';
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
        segmentName += plain ? std::string(1, static_cast<char>(byte)) : std::string(escaped);
    }
    return segmentName.size() <= NAME_MAX || Fail(ERROR_FILENAME_EXCED_RANGE);
}

namespace {

// The lock over every opening and closing of named objects. Each holder opens it anew: locks of
// separate openings exclude each other between the threads of one process too.
class SegmentsLock {
  public:
    SegmentsLock() {
        descriptor_ = shm_open("/r42-named-objects.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        while (descriptor_ >= 0 && flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~SegmentsLock() {
        if (descriptor_ >= 0)
            close(descriptor_);  // releases the lock
    }
    SegmentsLock(const SegmentsLock &) = delete;
    SegmentsLock &operator=(const SegmentsLock &) = delete;
    bool held() const { return descriptor_ >= 0; }

  private:
    int descriptor_ = -1;
};

// True when no process holds the segment any more: it is what a holder that died left behind.
bool Abandoned(int descriptor) {
    return flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

bool SharedSegment::Open(SharedKind kind, LPCWSTR name, bool create, bool writable,
                         unsigned long long size, bool (*prepare)(int, void *), void *context) {
    if (!name || !*name) {
        descriptor_ = memfd_create("r42-object", MFD_CLOEXEC);
        if (descriptor_ < 0 || ftruncate(descriptor_, static_cast<off_t>(size)) != 0)
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        created_ = true;
        return !prepare || prepare(descriptor_, context) || Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    std::string segmentName;
    if (!SegmentName(kind, name, segmentName))
        return false;
    SegmentsLock lock;
    if (!lock.held())
        return Fail(ErrorFromErrno(errno));
    const int access = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int descriptor = shm_open(segmentName.c_str(), access, 0);
    if (descriptor >= 0 && Abandoned(descriptor)) {
        shm_unlink(segmentName.c_str());
        close(descriptor);
        descriptor = -1;
        errno = ENOENT;
    }
    if (descriptor < 0 && errno != ENOENT)
        return Fail(ErrorFromErrno(errno));
    if (descriptor < 0 && !create)
        return Fail(ERROR_FILE_NOT_FOUND);
    if (descriptor < 0) {
        descriptor =
            shm_open(segmentName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kSegmentMode);
        if (descriptor < 0)
            return Fail(ErrorFromErrno(errno));
        if (ftruncate(descriptor, static_cast<off_t>(size)) != 0 ||
            (prepare && !prepare(descriptor, context))) {
            shm_unlink(segmentName.c_str());
            close(descriptor);
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        created_ = true;
    }
    flock(descriptor, LOCK_SH);  // the hold on the object, given up at close or at death
    descriptor_ = descriptor;
    hostName_ = segmentName;
    return true;
}

SharedSegment::~SharedSegment() {
    if (descriptor_ < 0)
        return;
    if (hostName_.empty()) {
        close(descriptor_);
        return;
    }
    SegmentsLock lock;
    close(descriptor_);
    const int probe = shm_open(hostName_.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (probe >= 0) {
        if (Abandoned(probe))
            shm_unlink(hostName_.c_str());
        close(probe);
    }
}

}  // namespace platform
