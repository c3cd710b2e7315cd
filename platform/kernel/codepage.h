// Conversions between the ANSI code page and UTF-16 for the platform's own "A" entry points and
// for text files read by the platform (profile files). Every conversion of the platform goes
// through codepage.cpp, so the code page setting means the same everywhere.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

// A NUL-terminated ANSI string in the current ANSI code page as UTF-16. False (and
// ERROR_INVALID_PARAMETER) for a NULL pointer.
[[nodiscard]] bool AnsiToWide(const char *text, std::u16string &wide);
// UTF-16 into the current ANSI code page; unmappable characters become '?'. False when the
// result would not fit a Windows length.
[[nodiscard]] bool WideToAnsi(std::u16string_view wide, std::string &ansi);
// Bytes in a code page (CP_ACP, 1252, 932, CP_UTF8) as UTF-16; bytes that are not text in that
// code page become the code page's default character, never an error.
std::u16string DecodeText(UINT codePage, std::string_view bytes);

}  // namespace platform
