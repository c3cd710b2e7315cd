// Modules: LoadLibrary, GetProcAddress, FreeLibrary with reference counts, the module's
// DllInitialize calls, and the module's name and handle.
//
// A module is a host shared library opened with dlopen (RTLD_NOW | RTLD_LOCAL). The file is
// opened inside the platform root as every file is (kernel/rootfs.h), and the host loader is
// given that open file as /proc/self/fd/N, so no link can change what is loaded between the
// check and the load. The host loader remembers every name it was given for a library and finds
// a library again by such a name, so the descriptor of a library stays open (one per file, used
// for every later load of it) until the library is really gone from the process; the same file
// loaded twice is one library either way, since the host loader also compares the files. Each
// LoadLibrary holds one dlopen reference and each FreeLibrary gives one back, so the host's count
// and ours move together and the last FreeLibrary really unloads. A module reaches the platform
// through its dependency on libr42platform.so.1, which the host loader resolves to the copy already
// in the process; no loading mode that would give a module its own copy (such as RTLD_DEEPBIND) is
// used, since every handle table must exist once.
//
// The loader's lock is recursive, like the Windows loader lock, so a DllInitialize may load
// further modules or ask for its own name.
#include "kernel/modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "kernel/codepage.h"
#include "kernel/rootfs.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr char16_t kSystemFolders[][24] = {u"C:\\WINDOWS\\system32\\", u"C:\\WINDOWS\\"};

struct Loader {
    std::recursive_mutex lock;
    std::unordered_map<UINT_PTR, LoadedModule *> byHandle;
    std::unordered_map<void *, LoadedModule *> byLibrary;
    unsigned long long loads = 0;  // counts every first load, for the order of modules
    // The descriptor whose /proc/self/fd name the host loader knows a file by, per file.
    std::map<std::pair<dev_t, ino_t>, int> named;
};

Loader &TheLoader() {
    static Loader *loader = new Loader;  // lives until the process ends
    return *loader;
}

UINT_PTR Key(HMODULE module) {
    return reinterpret_cast<UINT_PTR>(module);
}

// A module's handle is its load address, as on Windows; the host handle stands in when the
// address is zero (a program linked at a fixed address).
HMODULE HandleOf(void *library) {
    link_map *map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_addr != 0)
        return reinterpret_cast<HMODULE>(map->l_addr);
    return static_cast<HMODULE>(library);
}

struct Program {
    void *library;
    HMODULE handle;
};

const Program &TheProgram() {
    static const Program program = [] {
        void *library = dlopen(nullptr, RTLD_NOW);
        return Program{library, HandleOf(library)};
    }();
    return program;
}

bool IsPathSeparator(WCHAR c) {
    return c == u'\\' || c == u'/';
}

size_t FileNameStart(const std::u16string &path) {
    size_t position = path.size();
    while (position > 0 && !IsPathSeparator(path[position - 1]) && path[position - 1] != u':')
        --position;
    return position;
}

// Windows appends ".DLL" to a file name without an extension; a trailing full stop says
// "no extension" and goes.
std::u16string WithExtension(std::u16string name) {
    size_t start = FileNameStart(name);
    if (!name.empty() && name.back() == u'.')
        name.pop_back();
    else if (name.find(u'.', start) == std::u16string::npos)
        name += u".DLL";
    return name;
}

bool IsBareName(const std::u16string &name) {
    return FileNameStart(name) == 0;
}

// The full Windows path of a path given with a folder; relative paths start at C:\.
std::u16string FullPath(const std::u16string &name) {
    if (name.size() >= 2 && name[1] == u':')
        return name;
    size_t skip = 0;
    while (skip < name.size() && IsPathSeparator(name[skip]))
        ++skip;
    return u"C:\\" + name.substr(skip);
}

// Of several loaded modules with one file name (from different folders), the first loaded.
LoadedModule *FindByFileName(Loader &loader, const std::u16string &fileName) {
    LoadedModule *first = nullptr;
    for (auto &[key, record] : loader.byHandle) {
        const std::u16string &path = record->windowsPath;
        if (EqualNoCase(std::u16string_view(path).substr(FileNameStart(path)), fileName) &&
            (!first || record->loadOrder < first->loadOrder))
            first = record;
    }
    return first;
}

LoadedModule *FindByHostPath(Loader &loader, const std::string &hostPath) {
    for (auto &[key, record] : loader.byHandle)
        if (record->hostPath == hostPath)
            return record;
    return nullptr;
}

// The file of a Windows path, opened for reading inside the root when it is a regular file.
bool OpenModuleFile(const std::u16string &windowsPath, std::string &hostPath, UniqueFd &file) {
    ResolvedPath path;
    if (!ResolvePath(windowsPath.c_str(), FinalLink::Follow, path))
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (attempt > 0 && !ResolvePath(windowsPath.c_str(), FinalLink::Follow, path))
            return false;
        UniqueFd opened(OpenResolved(path, O_RDONLY, 0));
        if (!opened.Valid() && errno == ELOOP)
            continue;  // a link appeared at the end: resolve it
        struct stat info;
        if (!opened.Valid() || fstat(opened.Get(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        hostPath = path.hostPath;
        file = std::move(opened);
        return true;
    }
    return false;
}

// The Windows path, host path and open file a name stands for; false (ERROR_MOD_NOT_FOUND)
// when no file is there.
bool Locate(const std::u16string &name, std::u16string &windowsPath, std::string &hostPath,
            UniqueFd &file) {
    if (!IsBareName(name)) {
        windowsPath = FullPath(name);
        if (OpenModuleFile(windowsPath, hostPath, file))
            return true;
    } else {
        for (const char16_t *folder : kSystemFolders) {
            windowsPath = std::u16string(folder) + name;
            if (OpenModuleFile(windowsPath, hostPath, file))
                return true;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
}

std::string DescriptorName(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// The Windows error for a refused dlopen: a dependent module that is not there, an import that
// no module provides, or a file that is no module.
DWORD LoadError(const char *message) {
    if (!message)
        return ERROR_BAD_FORMAT;
    if (std::strstr(message, "cannot open shared object file"))
        return ERROR_MOD_NOT_FOUND;
    if (std::strstr(message, "undefined symbol") ||
        (std::strstr(message, "symbol ") && std::strstr(message, "not defined")))
        return ERROR_PROC_NOT_FOUND;
    return ERROR_BAD_FORMAT;
}

// Closes the descriptor a file was loaded by once the host loader no longer has the library
// (a library may stay loaded after its last dlclose, for instance when it is marked
// not-deletable); while it stays, its name must keep naming this file.
void ReleaseName(Loader &loader, const std::pair<dev_t, ino_t> &fileId) {
    auto found = loader.named.find(fileId);
    if (found == loader.named.end())
        return;
    if (void *still = dlopen(DescriptorName(found->second).c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(still);
        return;
    }
    close(found->second);
    loader.named.erase(found);
}

DLL_ENTRY_POINT EntryPoint(void *library) {
    return reinterpret_cast<DLL_ENTRY_POINT>(dlsym(library, "DllInitialize"));
}

HMODULE Load(Loader &loader, const std::u16string &windowsPath, const std::string &hostPath,
             UniqueFd file) {
    struct stat info;
    if (fstat(file.Get(), &info) != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::pair<dev_t, ino_t> fileId{info.st_dev, info.st_ino};
    auto named = loader.named.find(fileId);
    const bool fresh = named == loader.named.end();
    const int descriptor = fresh ? file.Get() : named->second;
    void *library = dlopen(DescriptorName(descriptor).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        SetLastError(LoadError(dlerror()));
        return nullptr;
    }
    if (fresh)
        loader.named[fileId] = file.Release();
    auto known = loader.byLibrary.find(library);
    if (known != loader.byLibrary.end()) {
        ++known->second->references;
        return known->second->handle;
    }
    auto *record = new LoadedModule;
    record->handle = HandleOf(library);
    record->library = library;
    record->windowsPath = windowsPath;
    record->hostPath = hostPath;
    record->device = info.st_dev;
    record->inode = info.st_ino;
    record->references = 1;
    record->loadOrder = ++loader.loads;
    loader.byHandle[Key(record->handle)] = record;
    loader.byLibrary[library] = record;
    // The record is in place before the attach call, so the module can ask for its own name. A
    // refused attach is followed at once by the detach call, as Windows does, so the module can
    // undo what it had begun.
    DLL_ENTRY_POINT entry = EntryPoint(library);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(record->handle);
    if (entry && !entry(instance, DLL_PROCESS_ATTACH, nullptr)) {
        entry(instance, DLL_PROCESS_DETACH, nullptr);
        loader.byHandle.erase(Key(record->handle));
        loader.byLibrary.erase(library);
        delete record;
        dlclose(library);
        ReleaseName(loader, fileId);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return record->handle;
}

LoadedModule *Find(Loader &loader, HMODULE module) {
    auto found = loader.byHandle.find(Key(module));
    return found == loader.byHandle.end() ? nullptr : found->second;
}

// The host loader handle behind a module handle; NULL stands for the program itself.
void *LibraryOf(Loader &loader, HMODULE module) {
    if (!module || module == TheProgram().handle)
        return TheProgram().library;
    LoadedModule *record = Find(loader, module);
    return record ? record->library : nullptr;
}

// The program's Windows path when it lies inside the platform root, else its host path as it
// is: there is no Windows name for a file outside the root.
std::u16string ProgramPath() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::u16string();
    std::string hostPath(buffer, static_cast<size_t>(length));
    std::u16string windowsPath;
    return UnmapPath(hostPath, windowsPath) ? windowsPath : Utf8ToWide(hostPath);
}

}  // namespace

bool WithLoadedModule(HMODULE module, void (*use)(LoadedModule &record, void *context),
                      void *context) {
    Loader &loader = TheLoader();
    std::lock_guard<std::recursive_mutex> guard(loader.lock);
    LoadedModule *record = Find(loader, module);
    if (!record) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    use(*record, context);
    return true;
}

}  // namespace platform

extern "C" {

// A bare name is first a module already loaded under that file name, then a file of
// C:\WINDOWS\system32 or C:\WINDOWS; a name with a folder is that file (from C:\ when
// relative). Loading a file that is loaded already counts one more reference.
PLATFORM_API HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string name = platform::WithExtension(fileName);
    platform::Loader &loader = platform::TheLoader();
    std::lock_guard<std::recursive_mutex> guard(loader.lock);
    platform::LoadedModule *loaded =
        platform::IsBareName(name) ? platform::FindByFileName(loader, name) : nullptr;
    if (loaded) {
        // One more reference of the library, by the name the host loader knows it by.
        auto named = loader.named.find({loaded->device, loaded->inode});
        void *library = named == loader.named.end()
                            ? nullptr
                            : dlopen(platform::DescriptorName(named->second).c_str(),
                                     RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (library != loaded->library) {
            if (library)
                dlclose(library);
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        ++loaded->references;
        return loaded->handle;
    }
    std::u16string windowsPath;
    std::string hostPath;
    platform::UniqueFd file;
    if (!platform::Locate(name, windowsPath, hostPath, file))
        return nullptr;
    return platform::Load(loader, windowsPath, hostPath, std::move(file));
}

PLATFORM_API HMODULE LoadLibraryA(LPCSTR fileName) {
    std::u16string wide;
    return platform::AnsiToWide(fileName, wide) ? LoadLibraryW(wide.c_str()) : nullptr;
}

// The last FreeLibrary calls DllInitialize with DLL_PROCESS_DETACH while the module is still
// fully there, then unloads it. The program itself is never unloaded.
PLATFORM_API BOOL FreeLibrary(HMODULE module) {
    platform::Loader &loader = platform::TheLoader();
    std::lock_guard<std::recursive_mutex> guard(loader.lock);
    if (module && module == platform::TheProgram().handle)
        return TRUE;
    platform::LoadedModule *record = platform::Find(loader, module);
    if (!record) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    void *library = record->library;
    const std::pair<dev_t, ino_t> fileId{record->device, record->inode};
    const bool last = --record->references == 0;
    if (last) {
        if (DLL_ENTRY_POINT entry = platform::EntryPoint(library))
            entry(reinterpret_cast<HINSTANCE>(record->handle), DLL_PROCESS_DETACH, nullptr);
        loader.byHandle.erase(platform::Key(record->handle));
        loader.byLibrary.erase(library);
        delete record;
    }
    dlclose(library);
    if (last)
        platform::ReleaseName(loader, fileId);
    return TRUE;
}

// Only the module's own exports are found: the host's lookup would also search the libraries
// the module depends on (the platform among them), which a Windows module does not export.
// Exports by ordinal do not exist here.
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    platform::Loader &loader = platform::TheLoader();
    std::lock_guard<std::recursive_mutex> guard(loader.lock);
    void *library = platform::LibraryOf(loader, module);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void *symbol =
        reinterpret_cast<UINT_PTR>(procName) >= 0x10000 ? dlsym(library, procName) : nullptr;
    link_map *owner = nullptr, *own = nullptr;
    Dl_info info;
    if (symbol && (!dladdr1(symbol, &info, reinterpret_cast<void **>(&owner), RTLD_DL_LINKMAP) ||
                   dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 || owner != own))
        symbol = nullptr;
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// A path longer than the buffer is cut to size - 1 characters and terminated, and the result
// is `size` with ERROR_INSUFFICIENT_BUFFER (the later Windows protocol, which never leaves an
// unterminated string behind).
PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::u16string path;
    if (!module || module == platform::TheProgram().handle) {
        path = platform::ProgramPath();
    } else {
        auto copyPath = [](platform::LoadedModule &record, void *out) {
            *static_cast<std::u16string *>(out) = record.windowsPath;
        };
        if (!platform::WithLoadedModule(module, copyPath, &path))
            return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size) {
        path.copy(fileName, path.size());
        fileName[path.size()] = 0;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(path.size());
    }
    path.copy(fileName, size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

// Finds a loaded module without counting a reference: by its file name for a bare name, else
// by the file a path names. NULL is the program.
PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (!moduleName)
        return platform::TheProgram().handle;
    std::u16string name = platform::WithExtension(moduleName);
    platform::Loader &loader = platform::TheLoader();
    std::lock_guard<std::recursive_mutex> guard(loader.lock);
    platform::LoadedModule *record = nullptr;
    std::string hostPath;
    if (platform::IsBareName(name))
        record = platform::FindByFileName(loader, name);
    else if (platform::MapPath(platform::FullPath(name).c_str(), hostPath))
        record = platform::FindByHostPath(loader, hostPath);
    if (!record) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return record->handle;
}

}  // extern "C"
