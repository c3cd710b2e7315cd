// UTF-16 string functions of the Windows interface and the UTF-8 conversions of the host side.
#include "platform/text.h"

extern "C" {

// Copies, joins and compares UTF-16 strings for the Windows interface and converts text between
// UTF-16 and UTF-8. The lstr functions settle null arguments themselves before handing on to each
// other or to the helpers in the platform namespace. Case-insensitive comparison folds one unit at
// a time through a fixed table of ranges, so it does not depend on a locale. Both converters
// accept malformed input and put U+FFFD in its place rather than fail.
PLATFORM_API INT lstrlenW(LPCWSTR text) {
    return text ? static_cast<INT>(platform::WideLength(text)) : 0;
}

PLATFORM_API INT lstrlenA(LPCSTR text) {
    INT length = 0;
    if (text)
        while (text[length])
            ++length;
    return length;
}

// There is no length argument, so the destination must have room for the whole source and its
// terminator.
PLATFORM_API LPWSTR lstrcpyW(LPWSTR destination, LPCWSTR source) {
    if (!destination || !source)
        return nullptr;
    LPWSTR out = destination;
    // The terminator is copied inside the condition itself, which is why the body is empty.
    while ((*out++ = *source++) != 0) {
    }
    return destination;
}

// Copies at most maxLength - 1 units and always terminates, as documented.
PLATFORM_API LPWSTR lstrcpynW(LPWSTR destination, LPCWSTR source, INT maxLength) {
    if (!destination || !source || maxLength <= 0)
        return nullptr;
    INT i = 0;
    // The bound is tested before the source is read, so a source without a terminator is read for
    // at most maxLength - 1 units. With maxLength 4, "abcdef" becomes "abc"; with 1, only the
    // terminator is written.
    for (; i + 1 < maxLength && source[i]; ++i)
        destination[i] = source[i];
    destination[i] = 0;
    return destination;
}

PLATFORM_API LPWSTR lstrcatW(LPWSTR destination, LPCWSTR source) {
    if (!destination || !source)
        return nullptr;
    // Copying starts on the old terminator, which the first unit of the source replaces.
    lstrcpyW(destination + platform::WideLength(destination), source);
    return destination;
}

PLATFORM_API INT lstrcmpW(LPCWSTR first, LPCWSTR second) {
    // A null string sorts before any other, and two nulls are equal.
    if (!first || !second)
        return first ? 1 : (second ? -1 : 0);
    // Order is by code unit value, so "B" comes before "a".
    std::u16string_view a(first), b(second);
    return a < b ? -1 : (a == b ? 0 : 1);
}

PLATFORM_API INT lstrcmpiW(LPCWSTR first, LPCWSTR second) {
    if (!first || !second)
        return first ? 1 : (second ? -1 : 0);
    return platform::CompareNoCase(first, second);
}

}  // extern "C"

namespace platform {

WCHAR UpperCase(WCHAR c) {
    if (c >= u'a' && c <= u'z')
        return c - 0x20;
    if (c < 0xE0)
        return c;
    if (c <= 0xFE)
        return c == 0xF7 ? c : c - 0x20;  // Latin-1 letters
    if (c == 0xFF)
        return 0x178;  // y with diaeresis
    // Final sigma (0x3C2) is left out because 0x20 below it, 0x3A2, is no letter. It stays as it
    // is and so differs from the ordinary sigma.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 0x20;  // Greek
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;  // Cyrillic
    // This block lies 0x50 above its capitals: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0x20;  // full-width Latin
    return c;
}

int CompareNoCase(std::u16string_view first, std::u16string_view second) {
    size_t common = first.size() < second.size() ? first.size() : second.size();
    for (size_t i = 0; i < common; ++i) {
        WCHAR a = UpperCase(first[i]), b = UpperCase(second[i]);
        // Units are compared as capitals, so "_" (0x5F) sorts after every ASCII letter.
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (first.size() == second.size())
        return 0;
    return first.size() < second.size() ? -1 : 1;
}

bool EqualNoCase(std::u16string_view first, std::u16string_view second) {
    // Folding maps one unit to one unit, so strings of different lengths can't be equal and the
    // scan is skipped.
    return first.size() == second.size() && CompareNoCase(first, second) == 0;
}

std::u16string Utf8ToWide(std::string_view text) {
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        size_t length = lead < 0x80                   ? 1
                        : lead >= 0xF0 && lead < 0xF5 ? 4
                        : lead >= 0xE0                ? 3
                        : lead >= 0xC2                ? 2
                                                      : 0;
        if (length == 1) {
            code = lead;
        } else if (length > 1 && i + length <= text.size()) {
            // Keeps the payload bits of the lead byte. For E2 82 AC the value goes 0x2, 0x82,
            // 0x20AC.
            char32_t value = lead & (0x7F >> length);
            bool valid = true;
            for (size_t k = 1; k < length; ++k) {
                unsigned char next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80)
                    valid = false;
                value = (value << 6) | (next & 0x3F);
            }
            // Smallest value that needs each length, indexed by length. It refuses overlong forms:
            // E0 80 AF gives 0x2F, below 0x800.
            static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (valid && value >= minimum[length] && value <= 0x10FFFF &&
                !(value >= 0xD800 && value <= 0xDFFF))
                code = value;
            else
                length = 1;
        } else {
            // Advancing a single byte keeps the loop moving and lets decoding pick up at the next
            // byte. A sequence cut off by the end of the text gives one U+FFFD per remaining byte.
            length = 1;
        }
        if (code >= 0x10000) {
            // 0x1F600 leaves 0xF600, which splits into D83D and DE00.
            code -= 0x10000;
            out.push_back(static_cast<WCHAR>(0xD800 + (code >> 10)));
            out.push_back(static_cast<WCHAR>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<WCHAR>(code));
        }
        i += length;
    }
    return out;
}

std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Steps over the low surrogate just consumed.
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so it's written as EF BF BD.
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

}  // namespace platform
