// The platform's own settings and its boundary with the host system. Not part of the Windows
// interface: tools, tests and the platform itself use these, never the driver modules.
//
// The platform root is the host directory that drive C: stands for. It comes from the
// environment variable R42_PLATFORM_ROOT, or defaults to "$HOME/.r42/root" (or "/tmp/r42-root"
// without a home directory); a program may set it before its first file access. Drive letters
// other than C: name the folder "dosdevices/<letter>" of the root.
//
// The ANSI code page comes from R42_ANSI_CODEPAGE ("1252", the default, or "932").
//
// A program port that takes no byte of a job for the port timeout fails the job: R42_PORT_TIMEOUT
// gives it in seconds (default 600, ten minutes: a printer may take minutes for a sheet, but not
// that long without taking anything). The same wait bounds how long the end of a job waits for
// the program to finish once it has all the bytes.
//
// Every program on the platform ignores SIGXFSZ (as Windows knows no such signal): a write past
// the file-size limit fails with ERROR_FILE_TOO_LARGE like a write to a full disk, and the
// program's clean-up runs instead of the program being killed.
#pragma once

#include <string>

#include "platform/types.h"

extern "C" {

// Sets the host directory of drive C: (created if missing). FALSE if it cannot be used.
PLATFORM_API BOOL PlatformSetRoot(const char *hostDirectory);
// The host directory of drive C: (absolute, without a trailing slash).
PLATFORM_API const char *PlatformRoot(void);
// Chooses the ANSI code page: 1252 or 932. FALSE for any other.
PLATFORM_API BOOL PlatformSetAnsiCodePage(UINT codePage);
// The port timeout in milliseconds, and its setting for the jobs started after it (0 restores
// the configured one).
PLATFORM_API DWORD PlatformPortTimeout(void);
PLATFORM_API void PlatformSetPortTimeout(DWORD milliseconds);
// A seam for tests of a disk that fills up: the `count`-th WriteFile from now on (1: the next)
// writes half its bytes and fails with ERROR_DISK_FULL; 0 disarms it. Returns how many writes
// were still to come before the failure (0: it has happened, or none was armed).
PLATFORM_API DWORD PlatformFailNthWrite(DWORD count);
// Why this thread's last failed write to a file or a port failed (ERROR_DISK_FULL,
// ERROR_FILE_TOO_LARGE, ERROR_BROKEN_PIPE, ERROR_TIMEOUT …), or ERROR_SUCCESS. Kept apart from
// the last error, which the clean-up after a failed job overwrites.
PLATFORM_API DWORD PlatformLastWriteFailure(void);
PLATFORM_API void PlatformClearWriteFailure(void);

}  // extern "C"

namespace platform {

// Maps a Windows path onto the host file system. Relative paths are taken from C:\. Fails (and
// sets ERROR_ACCESS_DENIED or ERROR_INVALID_NAME) when the path would leave the platform root,
// through ".." or through a symbolic link that points outside it. Existing components are
// matched without regard to case, as Windows file names are.
PLATFORM_API bool MapPath(const WCHAR *windowsPath, std::string &hostPath);
// The Windows path (C:\...) of a host path inside the platform root; false outside it.
PLATFORM_API bool UnmapPath(const std::string &hostPath, std::u16string &windowsPath);

}  // namespace platform
