// The Windows error code for a host errno, for the kernel services that call the host system.
#pragma once

#include <cerrno>

#include "platform/errors.h"
#include "platform/types.h"

namespace platform {

struct ErrnoMapping {
    int hostError;
    DWORD windowsError;
};

inline constexpr ErrnoMapping kErrnoMappings[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_FILE_TOO_LARGE},  // past the file-size limit; a write fails as on a full disk
    {EPIPE, ERROR_BROKEN_PIPE},
    {ECONNRESET, ERROR_BROKEN_PIPE},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENAMETOOLONG, ERROR_INVALID_NAME},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EBADF, ERROR_INVALID_HANDLE},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EIO, ERROR_WRITE_FAULT},
};

// Unlisted host errors become ERROR_ACCESS_DENIED: the caller could not do what it asked.
inline DWORD ErrorFromErrno(int hostError) {
    for (const ErrnoMapping &mapping : kErrnoMappings)
        if (mapping.hostError == hostError)
            return mapping.windowsError;
    return ERROR_ACCESS_DENIED;
}

// Records why a write to a file or a port failed, for PlatformLastWriteFailure.
void NoteWriteFailure(DWORD error);

}  // namespace platform
