// A module for the loader tests. DllInitialize appends "attach <own path>" or "detach <own
// path>" to C:\events.log through the platform, and refuses to attach when its file name
// contains "REFUSE". Its static counter starts again at zero whenever the module is really
// loaded anew, which shows that the last FreeLibrary unloaded it.
#include <string>

#include "platform/kernel.h"

namespace {

int calls = 0;

std::u16string OwnPath(HINSTANCE module) {
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(reinterpret_cast<HMODULE>(module), path, MAX_PATH);
    return std::u16string(path, length);
}

void Record(const char *event, const std::u16string &path) {
    std::u16string line =
        std::u16string(event, event + std::char_traits<char>::length(event)) + u" " + path + u"\n";
    char bytes[4 * MAX_PATH];
    INT length = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<INT>(line.size()), bytes,
                                     sizeof bytes, nullptr, nullptr);
    HANDLE log = CreateFileW(u"C:\\events.log", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_ALWAYS, 0, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return;
    SetFilePointer(log, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(log, bytes, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(log);
}

}  // namespace

DRIVER_EXPORT BOOL DllInitialize(HINSTANCE module, DWORD reason, LPVOID) {
    std::u16string path = OwnPath(module);
    Record(reason == DLL_PROCESS_ATTACH ? "attach" : "detach", path);
    return reason == DLL_PROCESS_ATTACH && path.find(u"REFUSE") != std::u16string::npos ? FALSE
                                                                                        : TRUE;
}

DRIVER_EXPORT int CountCalls() {
    return ++calls;
}

// Sets the last error through the module's view of the platform; the caller reads it through
// its own, which is the same only if the process holds one platform.
DRIVER_EXPORT void SetErrorFromModule(DWORD error) {
    SetLastError(error);
}
