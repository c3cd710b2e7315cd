// The platform root and the mapping of Windows paths onto it.
//
// Drive C: is the root directory itself; another drive letter is the folder dosdevices/<letter>
// of the root. A path never leaves the root: ".." past the top of a drive is refused
// (ERROR_ACCESS_DENIED), and so is a symbolic link that leads outside the root, since paths come
// from configuration files and callers. Network paths and the DOS device names (NUL, CON, PRN,
// AUX, COM1-9, LPT1-9, with or without an extension) are refused with ERROR_INVALID_NAME: they
// never become ordinary files. Existing file names are matched without regard to case, as on
// Windows.
//
// Paths are resolved from a descriptor of the root, one part at a time (see rootfs.h): each
// folder is opened relative to the one before with O_NOFOLLOW, and a link is read and resolved
// here, so a link swapped in at any moment is either seen and checked or makes the open fail.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/hosterror.h"
#include "kernel/rootfs.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace platform {
namespace {

struct RootState {
    std::mutex lock;
    std::string root;  // canonical host path, no trailing slash
    std::shared_ptr<const RootDirectory> directory;
};

RootState &State() {
    static RootState *state = new RootState;
    return *state;
}

bool MakeDirectories(const std::string &path) {
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        partial = path.substr(0, slash);
        if (!partial.empty()) {
            struct stat info;
            if (stat(partial.c_str(), &info) != 0 && mkdir(partial.c_str(), 0777) != 0)
                return false;
        }
        start = slash + 1;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Canonical(const std::string &path, std::string &canonical) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return false;
    canonical = resolved;
    return true;
}

// The canonical form of a path whose last parts may not exist yet: the existing part resolved,
// the rest appended as it is. A missing part that is "." or ".." cannot be resolved without
// the folders it names, so such a path has no canonical form.
bool CanonicalOfPossiblyMissing(const std::string &path, std::string &canonical) {
    std::string probe = path, missing;
    while (!Canonical(probe, canonical)) {
        size_t slash = probe.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        std::string part = probe.substr(slash);
        if (part == "/." || part == "/..")
            return false;
        missing = part + missing;
        probe.erase(slash);
    }
    canonical += missing;
    return true;
}

std::string DefaultRoot() {
    if (const char *configured = std::getenv("R42_PLATFORM_ROOT"); configured && *configured)
        return configured;
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.r42/root";
    return "/tmp/r42-root";
}

bool SetRootLocked(RootState &state, const std::string &hostDirectory) {
    std::string canonical;
    if (hostDirectory.empty() || !MakeDirectories(hostDirectory) ||
        !Canonical(hostDirectory, canonical))
        return false;
    if (canonical == "/")
        return false;  // the host's own root is never a platform root
    auto directory = std::make_shared<RootDirectory>();
    directory->descriptor =
        UniqueFd(open(canonical.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory->descriptor.Valid())
        return false;
    directory->hostPath = canonical;
    state.root = canonical;
    state.directory = std::move(directory);
    return true;
}

void EnsureRootLocked(RootState &state) {
    if (state.root.empty() && !SetRootLocked(state, DefaultRoot()))
        SetRootLocked(state, "/tmp/r42-root");
}

std::string CurrentRoot() {
    RootState &state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    EnsureRootLocked(state);
    return state.root;
}

std::shared_ptr<const RootDirectory> CurrentRootDirectory() {
    RootState &state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    EnsureRootLocked(state);
    return state.directory;
}

bool Inside(const std::string &path, const std::string &root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// Finds the entry of a directory whose name equals `name` without regard to case.
bool FindNoCase(int directory, const std::string &name, std::string &found) {
    int readable = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return false;
    DIR *listing = fdopendir(readable);
    if (!listing) {
        close(readable);
        return false;
    }
    std::u16string wanted = Utf8ToWide(name);
    bool matched = false;
    while (dirent *entry = readdir(listing)) {
        if (EqualNoCase(Utf8ToWide(entry->d_name), wanted)) {
            found = entry->d_name;
            matched = true;
            break;
        }
    }
    closedir(listing);
    return matched;
}

bool IsInvalidNameChar(WCHAR c) {
    return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*' ||
           c == u':';
}

// Windows drops trailing full stops and spaces of a file name ("NAME." is "NAME").
std::u16string TrimComponent(std::u16string component) {
    if (component == u"." || component == u"..")
        return component;
    while (!component.empty() && (component.back() == u'.' || component.back() == u' '))
        component.pop_back();
    return component;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// The DOS device names, which name devices in every folder and with any extension.
bool IsDeviceName(const std::u16string &component) {
    std::u16string base = component.substr(0, component.find(u'.'));
    while (!base.empty() && base.back() == u' ')
        base.pop_back();
    static constexpr const char16_t *kDevices[] = {u"CON", u"PRN", u"AUX", u"NUL"};
    for (const char16_t *device : kDevices)
        if (EqualNoCase(base, device))
            return true;
    if (base.size() == 4 && base[3] >= u'1' && base[3] <= u'9') {
        std::u16string_view stem = std::u16string_view(base).substr(0, 3);
        return EqualNoCase(stem, u"COM") || EqualNoCase(stem, u"LPT");
    }
    return false;
}

// The host folders below the root that a Windows path names, in order: drive, then its parts
// with "." and ".." taken away as Windows does before any file system sees them.
bool ParseWindowsPath(const WCHAR *windowsPath, std::vector<std::string> &parts) {
    if (!windowsPath || !*windowsPath)
        return Fail(ERROR_PATH_NOT_FOUND);
    std::u16string path(windowsPath);
    for (WCHAR &c : path)
        if (c == u'/')
            c = u'\\';
    if (path.rfind(u"\\\\?\\", 0) == 0) {
        path.erase(0, 4);
        if (path.size() >= 4 && EqualNoCase(std::u16string_view(path).substr(0, 4), u"UNC\\"))
            return Fail(ERROR_INVALID_NAME);  // \\?\UNC\server\share is a network share too
    }
    if (path.rfind(u"\\\\", 0) == 0)
        return Fail(ERROR_INVALID_NAME);  // no network shares

    WCHAR drive = u'C';
    size_t start = 0;
    if (path.size() >= 2 && path[1] == u':') {
        drive = UpperCase(path[0]);
        if (drive < u'A' || drive > u'Z')
            return Fail(ERROR_INVALID_NAME);
        start = 2;
    }

    std::vector<std::u16string> components;
    size_t position = start;
    while (position <= path.size()) {
        size_t next = path.find(u'\\', position);
        if (next == std::u16string::npos)
            next = path.size();
        std::u16string component = TrimComponent(path.substr(position, next - position));
        position = next + 1;
        if (component.empty() || component == u".")
            continue;
        if (component == u"..") {
            if (components.empty())
                return Fail(ERROR_ACCESS_DENIED);
            components.pop_back();
            continue;
        }
        for (WCHAR c : component)
            if (IsInvalidNameChar(c))
                return Fail(ERROR_INVALID_NAME);
        if (IsDeviceName(component))
            return Fail(ERROR_INVALID_NAME);
        components.push_back(std::move(component));
    }

    parts.clear();
    if (drive != u'C') {
        parts.push_back("dosdevices");
        parts.push_back(std::string(1, static_cast<char>(drive - u'A' + 'a')));
    }
    for (const std::u16string &component : components)
        parts.push_back(WideToUtf8(component));
    return true;
}

// One part still to resolve; `original` when it comes from the caller's path rather than from
// the target of a link (only those make up the text form of the path).
struct Part {
    std::string name;
    bool original;
};

void PushTarget(std::deque<Part> &pending, const std::string &target) {
    std::vector<Part> parts;
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        if (slash == std::string::npos)
            slash = target.size();
        if (slash > start)
            parts.push_back({target.substr(start, slash - start), false});
        start = slash + 1;
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

// The part of an absolute link target below the root; false when it lies outside.
bool BelowRoot(const std::string &target, const std::string &root, std::string &relative) {
    if (!Inside(target, root))
        return false;
    relative = target.substr(root.size());
    return true;
}

constexpr int kMaxLinks = 40;                      // as the host's own limit
constexpr DWORD kErrorCantResolveFilename = 1921;  // too many links in a row
constexpr int kMaxRetries = 16;                    // a folder replaced by a link while it is walked

bool Walk(const std::shared_ptr<const RootDirectory> &root, const std::vector<std::string> &names,
          FinalLink finalLink, ResolvedPath &out) {
    std::deque<Part> pending;
    for (const std::string &name : names)
        pending.push_back({name, true});
    std::vector<UniqueFd> folders;  // below the root, innermost last
    std::string text = root->hostPath;
    int links = 0, retries = 0;
    bool finalThroughLink = false;
    auto current = [&] { return folders.empty() ? root->descriptor.Get() : folders.back().Get(); };
    auto finish = [&](const std::string &name) {
        out.parent = UniqueFd(fcntl(current(), F_DUPFD_CLOEXEC, 0));
        if (!out.parent.Valid())
            return Fail(ErrorFromErrno(errno));
        out.name = name;
        out.hostPath = text;
        return true;
    };
    while (!pending.empty()) {
        Part part = pending.front();
        pending.pop_front();
        if (part.name == ".")
            continue;
        if (part.name == "..") {  // only link targets have these
            if (folders.empty())
                return Fail(ERROR_ACCESS_DENIED);
            folders.pop_back();
            continue;
        }
        const bool last = pending.empty();
        const int folder = current();
        std::string name = part.name;
        struct stat info;
        bool exists = fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno == ENOENT) {
            std::string actual;
            if (FindNoCase(folder, name, actual)) {
                name = actual;
                exists = fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            }
        }
        const size_t textBefore = text.size();
        if (part.original)
            text += "/" + name;
        if (!exists) {
            if (errno != ENOENT)
                return Fail(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
            if (last) {
                if (finalThroughLink)
                    return Fail(ERROR_ACCESS_DENIED);  // a dangling link: creating goes through
                return finish(name);
            }
            // A folder on the way is missing: nothing below it exists; the rest as given.
            for (const Part &rest : pending)
                if (rest.original)
                    text += "/" + rest.name;
            out.parentMissing = true;
            out.name = pending.back().name;
            out.hostPath = text;
            return true;
        }
        if (S_ISLNK(info.st_mode) && (!last || finalLink == FinalLink::Follow)) {
            if (++links > kMaxLinks)
                return Fail(kErrorCantResolveFilename);
            char target[PATH_MAX];
            ssize_t length = readlinkat(folder, name.c_str(), target, sizeof target - 1);
            if (length <= 0) {
                if (length < 0 && (errno == ENOENT || errno == EINVAL) && ++retries < kMaxRetries) {
                    text.resize(textBefore);
                    pending.push_front(part);  // it changed since: look again
                    continue;
                }
                return Fail(ERROR_ACCESS_DENIED);
            }
            std::string link(target, static_cast<size_t>(length));
            if (link[0] == '/') {
                std::string relative;
                if (!BelowRoot(link, root->hostPath, relative))
                    return Fail(ERROR_ACCESS_DENIED);
                folders.clear();
                link = relative;
            }
            if (last)
                finalThroughLink = true;
            PushTarget(pending, link);
            if (pending.empty())
                return finish(".");
            continue;
        }
        if (last)
            return finish(name);
        if (!S_ISDIR(info.st_mode))
            return Fail(ERROR_PATH_NOT_FOUND);
        int next = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            if ((errno == ELOOP || errno == ENOTDIR || errno == ENOENT) &&
                ++retries < kMaxRetries) {
                text.resize(textBefore);
                pending.push_front(part);  // replaced since it was looked at: look again
                continue;
            }
            return Fail(ErrorFromErrno(errno));
        }
        folders.emplace_back(next);
    }
    return finish(".");
}

long OpenBeneath(int folder, const char *name, int flags, mode_t mode) {
    struct open_how how = {};
    how.flags = static_cast<unsigned long long>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long result = syscall(SYS_openat2, folder, name, &how, sizeof how);
    if (result < 0 && errno == ENOSYS)
        result = openat(folder, name, flags, mode);  // the single name with O_NOFOLLOW is as safe
    return result;
}

}  // namespace

void UniqueFd::Reset() {
    if (descriptor_ >= 0)
        close(descriptor_);
    descriptor_ = -1;
}

bool ResolvePath(const WCHAR *windowsPath, FinalLink finalLink, ResolvedPath &resolved) {
    std::vector<std::string> parts;
    if (!ParseWindowsPath(windowsPath, parts))
        return false;
    resolved = ResolvedPath();
    resolved.root = CurrentRootDirectory();
    if (!resolved.root)
        return Fail(ERROR_PATH_NOT_FOUND);
    return Walk(resolved.root, parts, finalLink, resolved);
}

int OpenResolved(const ResolvedPath &resolved, int flags, mode_t mode) {
    if (resolved.parentMissing) {
        errno = ENOENT;
        return -1;
    }
    return static_cast<int>(OpenBeneath(resolved.parent.Get(), resolved.name.c_str(),
                                        flags | O_NOFOLLOW | O_CLOEXEC, mode));
}

bool MapPath(const WCHAR *windowsPath, std::string &hostPath) {
    ResolvedPath resolved;
    if (!ResolvePath(windowsPath, FinalLink::Follow, resolved))
        return false;
    hostPath = std::move(resolved.hostPath);
    return true;
}

bool UnmapPath(const std::string &hostPath, std::u16string &windowsPath) {
    std::string canonical;
    if (!CanonicalOfPossiblyMissing(hostPath, canonical))
        return false;
    const std::string root = CurrentRoot();
    if (!Inside(canonical, root))
        return false;
    std::string rest = canonical.substr(root.size());
    char drive = 'C';
    const std::string devices = "/dosdevices/";
    if (rest.rfind(devices, 0) == 0 && rest.size() > devices.size() &&
        rest[devices.size()] >= 'a' && rest[devices.size()] <= 'z' &&
        (rest.size() == devices.size() + 1 || rest[devices.size() + 1] == '/')) {
        drive = static_cast<char>(rest[devices.size()] - 'a' + 'A');
        rest.erase(0, devices.size() + 1);
    }
    std::u16string out;
    out.push_back(static_cast<WCHAR>(drive));
    out += u":";
    std::u16string tail = Utf8ToWide(rest);
    for (WCHAR &c : tail)
        if (c == u'/')
            c = u'\\';
    out += tail.empty() ? u"\\" : tail;
    windowsPath = std::move(out);
    return true;
}

}  // namespace platform

extern "C" {

PLATFORM_API BOOL PlatformSetRoot(const char *hostDirectory) {
    if (!hostDirectory)
        return FALSE;
    platform::RootState &state = platform::State();
    std::lock_guard<std::mutex> guard(state.lock);
    return platform::SetRootLocked(state, hostDirectory) ? TRUE : FALSE;
}

PLATFORM_API const char *PlatformRoot(void) {
    static thread_local std::string copy;
    copy = platform::CurrentRoot();
    return copy.c_str();
}

}  // extern "C"
