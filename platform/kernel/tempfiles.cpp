// Temporary files: the temporary folder C:\TEMP\ and unique file names in a folder.
//
// The folder is the platform's fixed choice rather than an environment setting, so a platform
// root holds everything a job leaves behind. It is created when it is first asked for.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

#include "kernel/codepage.h"
#include "kernel/hosterror.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace {

constexpr char16_t kTempPath[] = u"C:\\TEMP\\";
constexpr UINT kUniqueValues = 0x10000;  // the name holds the low 16 bits of the number

// Creates C:\TEMP when missing; a failure shows later when a file is made there.
void EnsureTempFolder() {
    DWORD error = GetLastError();
    CreateDirectoryW(kTempPath, nullptr);
    SetLastError(error);
}

// The documented buffer protocol: the length without the terminator when it fits, else the
// size the buffer needs, terminator included, with the buffer untouched.
template <class Unit>
DWORD CopyOut(const std::basic_string<Unit> &text, DWORD bufferLength, Unit *buffer) {
    if (!buffer || bufferLength <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

std::u16string HexName(std::u16string folder, const WCHAR *prefix, UINT unique) {
    if (folder.empty() || folder.back() != u'\\')
        folder.push_back(u'\\');
    for (int i = 0; prefix && i < 3 && prefix[i]; ++i)
        folder.push_back(prefix[i]);
    static constexpr char kHex[] = "0123456789ABCDEF";
    char16_t digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(kHex[unique & 0xF]);
        unique >>= 4;
    } while (unique);
    while (count)
        folder.push_back(digits[--count]);
    folder += u".TMP";
    return folder;
}

// Where the search for a free number starts: different in each process and each call, so
// processes that share a folder rarely meet.
UINT NextCandidate() {
    static std::atomic<UINT> counter{static_cast<UINT>(
        getpid() * 2654435761u ^
        static_cast<UINT>(std::chrono::steady_clock::now().time_since_epoch().count()))};
    return counter.fetch_add(1) % kUniqueValues;
}

}  // namespace

extern "C" {

PLATFORM_API DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    EnsureTempFolder();
    return CopyOut(std::u16string(kTempPath), bufferLength, buffer);
}

PLATFORM_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    return CopyOut(std::u16string(u"C:\\WINDOWS\\system32"), size, buffer);
}

PLATFORM_API DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    EnsureTempFolder();
    std::string ansi;
    if (!platform::WideToAnsi(kTempPath, ansi))
        return 0;
    return CopyOut(ansi, bufferLength, buffer);
}

// The name is the folder, up to three characters of the prefix, the number in hexadecimal and
// ".TMP". A nonzero number is only formatted (its low 16 bits) and returned as it was given. Zero
// asks for a number whose file does not exist yet: the file is created empty (and closed) to claim
// the name, trying numbers until one is free. The buffer holds MAX_PATH characters.
PLATFORM_API UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique,
                                   LPWSTR tempFileName) {
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string folder(pathName);
    if (folder.size() + 3 + 4 + 4 + 2 > MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    std::u16string name;
    if (unique != 0) {
        name =
            HexName(folder, prefix, unique & (kUniqueValues - 1));  // the number comes back whole
    } else {
        for (UINT tries = 0; tries < kUniqueValues && unique == 0; ++tries) {
            UINT candidate = NextCandidate();
            if (candidate == 0)
                continue;
            name = HexName(folder, prefix, candidate);
            HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
                unique = candidate;
            } else if (GetLastError() != ERROR_FILE_EXISTS &&
                       GetLastError() != ERROR_SHARING_VIOLATION) {
                return 0;  // the folder is missing or closed to us: no number will help
            }
        }
        if (unique == 0)
            return 0;  // every number is taken; the last error says so
    }
    name.copy(tempFileName, name.size());
    tempFileName[name.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return unique;
}

PLATFORM_API UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique,
                                   LPSTR tempFileName) {
    std::u16string widePath, widePrefix;
    if (!tempFileName || !platform::AnsiToWide(pathName, widePath) ||
        (prefix && !platform::AnsiToWide(prefix, widePrefix))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WCHAR wideName[MAX_PATH];
    UINT result =
        GetTempFileNameW(widePath.c_str(), prefix ? widePrefix.c_str() : nullptr, unique, wideName);
    std::string ansi;
    if (result == 0 || !platform::WideToAnsi(wideName, ansi) || ansi.size() >= MAX_PATH)
        return 0;
    ansi.copy(tempFileName, ansi.size());
    tempFileName[ansi.size()] = 0;
    return result;
}

}  // extern "C"
