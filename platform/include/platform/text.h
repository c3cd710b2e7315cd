// UTF-16 text helpers: the wide strings of the Windows interface and their host conversions.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

extern "C" {

PLATFORM_API INT lstrlenW(LPCWSTR text);
PLATFORM_API LPWSTR lstrcpyW(LPWSTR destination, LPCWSTR source);
PLATFORM_API LPWSTR lstrcpynW(LPWSTR destination, LPCWSTR source, INT maxLength);
PLATFORM_API LPWSTR lstrcatW(LPWSTR destination, LPCWSTR source);
PLATFORM_API INT lstrcmpW(LPCWSTR first, LPCWSTR second);
PLATFORM_API INT lstrcmpiW(LPCWSTR first, LPCWSTR second);
PLATFORM_API INT lstrlenA(LPCSTR text);

}  // extern "C"

namespace platform {

// Upper case of one UTF-16 unit, for the case-insensitive matches of file, section and key
// names (ASCII, Latin-1, Greek and Cyrillic letters; others stay as they are).
PLATFORM_API WCHAR UpperCase(WCHAR c);
PLATFORM_API bool EqualNoCase(std::u16string_view first, std::u16string_view second);
PLATFORM_API int CompareNoCase(std::u16string_view first, std::u16string_view second);

// UTF-8 <-> UTF-16, for host paths and tool output. Invalid sequences become U+FFFD.
PLATFORM_API std::u16string Utf8ToWide(std::string_view text);
PLATFORM_API std::string WideToUtf8(std::u16string_view text);

// Length of a NUL-terminated wide string, reading no further than maxLength units.
inline size_t WideLength(const WCHAR *text, size_t maxLength = SIZE_MAX) {
    size_t length = 0;
    while (length < maxLength && text[length] != 0)
        ++length;
    return length;
}

}  // namespace platform
