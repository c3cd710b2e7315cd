// The open-file object behind a file handle, shared by the file services and file mapping.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "kernel/handles.h"
#include "platform/types.h"

namespace platform {

// What a handle may do with its file, from the generic and specific access rights it was
// opened with; sharing is decided on these three.
enum FileRights : DWORD { kRightRead = 1, kRightWrite = 2, kRightDelete = 4 };

class FileObject : public KernelObject {
  public:
    FileObject() : KernelObject(ObjectKind::File) {}
    // Gives up the handle's place in the sharing table (deleting a delete-on-close file after
    // its last handle) and closes the descriptor.
    ~FileObject() override;
    FileObject(const FileObject &) = delete;
    FileObject &operator=(const FileObject &) = delete;

    bool CanRead() const { return rights & kRightRead; }
    bool CanWrite() const { return rights & kRightWrite; }

    int descriptor = -1;
    DWORD rights = 0;
    DWORD share = 0;
    bool deleteOnClose = false;  // FILE_FLAG_DELETE_ON_CLOSE
    dev_t device = 0;
    ino_t inode = 0;
    std::string hostPath;  // the text form, for messages only
    // A delete-on-close file's folder (a descriptor) and name, to remove it by.
    int folder = -1;
    std::string name;
};

// CreateFileW without a handle: the open file itself, in the sharing table while it lives, for
// the platform's own users of files (the spooler's port). NULL with the last error on failure;
// `existed` tells whether the file was there before.
std::shared_ptr<FileObject> OpenFileObject(const WCHAR *fileName, DWORD desiredAccess,
                                           DWORD shareMode, DWORD disposition,
                                           DWORD flagsAndAttributes, bool &existed);

// The file behind a handle; nullptr and ERROR_INVALID_HANDLE for any other handle.
std::shared_ptr<FileObject> LookupFile(HANDLE file);

// A mapping of the first `bytes` of a file lives: the file may not be cut below them (Windows
// refuses SetEndOfFile then with ERROR_USER_MAPPED_FILE). Every Add has one Remove.
void AddMappedRange(const FileObject &file, unsigned long long bytes);
void RemoveMappedRange(const FileObject &file, unsigned long long bytes);

}  // namespace platform
