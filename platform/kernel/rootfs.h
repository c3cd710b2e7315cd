// The one way the platform reaches files of the platform root: a Windows path is resolved one
// part at a time from a descriptor of the root, each folder opened relative to the one before
// without following links, and symbolic links resolved here within the root. The file itself
// is then reached through the descriptor of its folder, so nothing that changes under the path
// between the check and the use can lead out of the root.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/types.h"

namespace platform {

// A host descriptor that closes itself.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) : descriptor_(descriptor) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd &&other) noexcept : descriptor_(other.Release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        if (this != &other) {
            Reset();
            descriptor_ = other.Release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int Get() const { return descriptor_; }
    bool Valid() const { return descriptor_ >= 0; }
    int Release() {
        int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    void Reset();

  private:
    int descriptor_ = -1;
};

// The platform root as it was when a path was resolved: it stays open while a caller holds it,
// even if the root is changed meanwhile.
struct RootDirectory {
    UniqueFd descriptor;   // O_PATH directory
    std::string hostPath;  // canonical, no trailing slash
};

// What happens to a symbolic link in the last part of a path.
enum class FinalLink {
    Follow,  // opening, reading attributes: the link's target is meant
    Keep,    // deleting, creating a folder: the name itself is meant
};

// A Windows path resolved inside the root.
struct ResolvedPath {
    std::shared_ptr<const RootDirectory> root;
    UniqueFd parent;             // O_PATH descriptor of the folder that holds the last part
    std::string name;            // the last part as found (as given when missing); "." for a folder
                                 // reached without a last part (the root)
    std::string hostPath;        // the text form, for records and messages only
    bool parentMissing = false;  // a folder on the way does not exist (parent is not valid)
};

// Resolves a Windows path. False, with the last error, for a path that is no path
// (ERROR_INVALID_NAME, ERROR_PATH_NOT_FOUND) or that would leave the root (ERROR_ACCESS_DENIED),
// also through a dangling link in the last part (creating through it is refused).
bool ResolvePath(const WCHAR *windowsPath, FinalLink finalLink, ResolvedPath &resolved);

// Opens the last part of a resolved path relative to its folder, never following a link there
// (a link that appeared since fails with ELOOP). Flags as for open(); -1 with errno on failure.
int OpenResolved(const ResolvedPath &resolved, int flags, mode_t mode);

}  // namespace platform
