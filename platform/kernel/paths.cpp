// The platform root and the mapping of Windows paths onto it.
//
// Drive C: is the root directory itself; another drive letter is the folder dosdevices/<letter>
// of the root. A path never leaves the root: ".." stops at the drive's top and a symbolic link
// that resolves outside the root is refused, since paths come from configuration files and
// callers. Existing file names are matched without regard to case, as on Windows.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace platform {
namespace {

struct RootState {
    std::mutex lock;
    std::string root;  // canonical host path, no trailing slash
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
    state.root = canonical;
    return true;
}

std::string CurrentRoot() {
    RootState &state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.root.empty() && !SetRootLocked(state, DefaultRoot()))
        SetRootLocked(state, "/tmp/r42-root");
    return state.root;
}

bool Inside(const std::string &path, const std::string &root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// Finds the entry of a directory whose name equals `name` without regard to case.
bool FindNoCase(const std::string &directory, const std::string &name, std::string &found) {
    DIR *listing = opendir(directory.c_str());
    if (!listing)
        return false;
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

}  // namespace

bool MapPath(const WCHAR *windowsPath, std::string &hostPath) {
    if (!windowsPath || !*windowsPath)
        return Fail(ERROR_PATH_NOT_FOUND);
    std::u16string path(windowsPath);
    for (WCHAR &c : path)
        if (c == u'/')
            c = u'\\';
    if (path.rfind(u"\\\\?\\", 0) == 0)
        path.erase(0, 4);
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
        components.push_back(std::move(component));
    }

    const std::string root = CurrentRoot();
    std::string host = root;
    if (drive != u'C') {
        host += "/dosdevices/";
        host += static_cast<char>(drive - u'A' + 'a');
    }

    // Walk the existing part of the path, matching names without regard to case; the rest is
    // taken as given (a file or folder about to be created).
    bool existing = true;
    for (const std::u16string &component : components) {
        std::string name = WideToUtf8(component);
        std::string candidate = host + "/" + name;
        struct stat info;
        if (existing && lstat(candidate.c_str(), &info) != 0) {
            std::string actual;
            if (FindNoCase(host, name, actual))
                candidate = host + "/" + actual;
            else
                existing = false;
        }
        host = std::move(candidate);
    }

    // A symbolic link anywhere in the existing part must not lead outside the root.
    std::string probe = host;
    std::string canonical;
    while (!Canonical(probe, canonical)) {
        size_t slash = probe.rfind('/');
        if (slash == std::string::npos || slash <= root.size()) {
            canonical = root;
            break;
        }
        probe.erase(slash);
    }
    if (!Inside(canonical, root))
        return Fail(ERROR_ACCESS_DENIED);
    struct stat linkInfo;
    if (lstat(host.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode) &&
        stat(host.c_str(), &linkInfo) != 0)
        return Fail(ERROR_ACCESS_DENIED);  // a dangling link could be created through, outside

    hostPath = std::move(host);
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
