// The document name as the image processor receives it: in the ANSI code page, at most 63 bytes
// and a zero, with "..." in place of the end of a name that does not fit.
#include <algorithm>
#include <cstring>

#include "back_end.h"
#include "platform/kernel.h"

namespace output {

namespace {

constexpr size_t kNameRoom = 63;  // bytes before the terminating zero
constexpr size_t kCutAt = 60;     // where "..." starts in a name that does not fit
// Characters converted: one more than fits tells whether the name is too long.
constexpr size_t kCharactersConverted = kNameRoom + 1;

// True when byte `at` of the ANSI text is the second byte of a double-byte character. Walking
// from the start is the only sure way: a trail byte may have the value of a lead byte.
bool InsideDoubleByteCharacter(const CHAR *text, size_t at) {
    size_t position = 0;
    while (position < at)
        position += IsDBCSLeadByte(static_cast<BYTE>(text[position])) ? 2 : 1;
    return position > at;
}

}  // namespace

void ConvertDocumentName(const WCHAR *name, size_t length, CHAR (&documentName)[64]) {
    std::memset(documentName, 0, sizeof documentName);
    // Two bytes per character at most in the double-byte code pages, and room for a zero.
    CHAR converted[2 * kCharactersConverted + 2] = {};
    INT characters = static_cast<INT>(std::min(length, kCharactersConverted));
    INT bytes = characters > 0 ? WideCharToMultiByte(CP_ACP, 0, name, characters, converted,
                                                     sizeof converted - 1, nullptr, nullptr)
                               : 0;
    size_t used = static_cast<size_t>(std::max(bytes, 0));
    if (used <= kNameRoom) {
        std::memcpy(documentName, converted, used);
        return;
    }
    // Too long: cut before byte 60, or before byte 59 when a double-byte character would be
    // split at 60, and mark the cut.
    size_t cut = InsideDoubleByteCharacter(converted, kCutAt) ? kCutAt - 1 : kCutAt;
    std::memcpy(documentName, converted, cut);
    std::memcpy(documentName + cut, "...", 4);
}

}  // namespace output
