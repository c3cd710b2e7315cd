// The platform's own settings and its boundary with the host system. Not part of the Windows
// interface: tools, tests and the platform itself use these, never the driver modules.
//
// The platform root is the host directory that drive C: stands for. It comes from the
// environment variable R42_PLATFORM_ROOT, or defaults to "$HOME/.r42/root" (or "/tmp/r42-root"
// without a home directory); a program may set it before its first file access. Drive letters
// other than C: name the folder "dosdevices/<letter>" of the root.
//
// The ANSI code page comes from R42_ANSI_CODEPAGE ("1252", the default, or "932").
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
