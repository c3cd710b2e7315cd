// Code pages: the ANSI code page setting and every conversion between bytes and UTF-16.
//
// Windows-1252 is a built-in table (all 256 bytes map, the five bytes the standard leaves open
// map to the C1 controls as Windows does). Code page 932 (Shift-JIS as Windows defines it) and
// the OEM code page 437 are read once from glibc iconv into lookup tables, so conversions after
// that are table lookups: exact, fast and independent of the host's locale. There are no
// best-fit tables: a character that a code page cannot hold always becomes the default
// character, as with WC_NO_BEST_FIT_CHARS.
#include "kernel/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include "platform/host.h"
#include "platform/kernel.h"

namespace {

constexpr UINT kCodePageThreadAnsi = CP_THREAD_ACP;  // one ANSI code page per process here
constexpr UINT kCodePage1252 = 1252;
constexpr UINT kCodePage932 = 932;
constexpr UINT kCodePage437 = 437;
constexpr DWORD kMultiByteFlags =
    MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
constexpr DWORD kWideErrorInvalidChars = WC_ERR_INVALID_CHARS;
constexpr DWORD kWideFlags = 0x10 /*WC_DISCARDNS*/ | 0x20 /*WC_SEPCHARS*/ |
                             0x40 /*WC_DEFAULTCHAR*/ | kWideErrorInvalidChars |
                             0x200 /*WC_COMPOSITECHECK*/ | WC_NO_BEST_FIT_CHARS;
constexpr uint16_t kUnmapped = 0xFFFF;  // U+FFFF is no character, and no byte sequence is FFFF

// One byte code page, or a double-byte one. Single bytes are indexed by the byte, pairs by
// lead * 256 + trail (lead bytes are >= 0x81, so the two never share an index); the reverse
// table holds a byte (< 0x100) or a pair.
struct CodePage {
    UINT number = 0;
    WCHAR unicodeDefault = u'?';  // what a byte sequence without a character becomes
    bool lead[256] = {};
    bool trail[256] = {};  // the bytes that may follow a lead byte
    // Single bytes read as a character only when invalid characters are let through: with
    // MB_ERR_INVALID_CHARS they are refused, as the code page does not define them.
    bool undefined[256] = {};
    uint16_t toWide[65536];
    uint16_t fromWide[65536];
};

// The bytes 0x80-0x9F of Windows-1252; every other byte is its own Latin-1 character.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Single bytes that Windows gives characters in code page 932 although the JIS tables (and
// iconv) leave them open.
struct ByteMapping {
    BYTE byte;
    uint16_t character;
};
constexpr ByteMapping kWindows932Extra[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

bool IsTrail932(BYTE b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

CodePage *NewCodePage(UINT number) {
    CodePage *page = new CodePage;
    page->number = number;
    std::fill(std::begin(page->toWide), std::end(page->toWide), kUnmapped);
    std::fill(std::begin(page->fromWide), std::end(page->fromWide), kUnmapped);
    return page;
}

// Converts `input` with an open iconv descriptor; true when all of it was consumed. The caller
// checks that exactly one character came out, so a pair is never taken for two single bytes.
bool ConvertOne(iconv_t converter, const char *input, size_t inputLength, char *output,
                size_t &outputLength) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(input);
    char *out = output;
    size_t inLeft = inputLength, outLeft = outputLength;
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    outputLength = outputLength - outLeft;
    return true;
}

void MapByteSequence(CodePage *page, iconv_t decoder, uint16_t index, const char *bytes,
                     size_t length) {
    char output[8];
    size_t produced = sizeof output;
    if (!ConvertOne(decoder, bytes, length, output, produced) || produced != 2)
        return;
    uint16_t character =
        static_cast<uint16_t>(static_cast<BYTE>(output[0]) | static_cast<BYTE>(output[1]) << 8);
    if (character >= 0xD800 && character <= 0xDFFF)
        return;
    page->toWide[index] = character;
}

// Reads a code page from iconv: every single byte and, for a double-byte code page, every pair
// of a lead and a trail byte. The reverse direction takes iconv's own choice where several
// sequences give one character (code page 932 has such duplicates), else the first sequence.
CodePage *BuildFromIconv(UINT number, const char *iconvName, bool (*isLead)(BYTE),
                         bool (*isTrail)(BYTE)) {
    iconv_t decoder = iconv_open("UTF-16LE", iconvName);
    iconv_t encoder = iconv_open(iconvName, "UTF-16LE");
    CodePage *page = nullptr;
    if (decoder != reinterpret_cast<iconv_t>(-1) && encoder != reinterpret_cast<iconv_t>(-1)) {
        page = NewCodePage(number);
        for (int b = 0; b < 256; ++b) {
            page->lead[b] = isLead && isLead(static_cast<BYTE>(b));
            page->trail[b] = isTrail && isTrail(static_cast<BYTE>(b));
            char single = static_cast<char>(b);
            if (!page->lead[b])
                MapByteSequence(page, decoder, static_cast<uint16_t>(b), &single, 1);
            for (int t = 0; page->lead[b] && t < 256; ++t) {
                if (!isTrail(static_cast<BYTE>(t)))
                    continue;
                char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
                MapByteSequence(page, decoder, static_cast<uint16_t>(b << 8 | t), pair, 2);
            }
        }
        for (uint32_t index = 0; index < 65536; ++index) {
            uint16_t character = page->toWide[index];
            if (character == kUnmapped || page->fromWide[character] != kUnmapped)
                continue;
            char input[2] = {static_cast<char>(character & 0xFF),
                             static_cast<char>(character >> 8)};
            char output[8];
            size_t produced = sizeof output;
            uint16_t chosen = static_cast<uint16_t>(index);
            if (ConvertOne(encoder, input, 2, output, produced) && (produced == 1 || produced == 2))
                chosen = produced == 1 ? static_cast<BYTE>(output[0])
                                       : static_cast<uint16_t>(static_cast<BYTE>(output[0]) << 8 |
                                                               static_cast<BYTE>(output[1]));
            if (page->toWide[chosen] == character)
                page->fromWide[character] = chosen;
        }
    }
    if (decoder != reinterpret_cast<iconv_t>(-1))
        iconv_close(decoder);
    if (encoder != reinterpret_cast<iconv_t>(-1))
        iconv_close(encoder);
    return page;
}

bool IsLead932(BYTE b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

CodePage *Build932() {
    CodePage *page = BuildFromIconv(kCodePage932, "CP932", IsLead932, IsTrail932);
    if (!page)
        return nullptr;
    page->unicodeDefault = 0x30FB;  // KATAKANA MIDDLE DOT, Windows' choice for this code page
    for (const ByteMapping &extra : kWindows932Extra) {
        if (page->toWide[extra.byte] != kUnmapped)
            continue;
        page->toWide[extra.byte] = extra.character;
        page->fromWide[extra.character] = extra.byte;
        page->undefined[extra.byte] = true;
    }
    return page;
}

CodePage *Build437() {
    return BuildFromIconv(kCodePage437, "CP437", nullptr, nullptr);
}

CodePage *Build1252() {
    CodePage *page = NewCodePage(kCodePage1252);
    for (int b = 0; b < 256; ++b) {
        uint16_t character =
            b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : static_cast<uint16_t>(b);
        page->toWide[b] = character;
        page->fromWide[character] = static_cast<uint16_t>(b);
    }
    return page;
}

// The tables, each built at its first use and kept for the life of the process.
struct TableSlot {
    UINT number;
    CodePage *(*build)();
    std::once_flag once;
    const CodePage *page;
};
TableSlot tableSlots[] = {
    {kCodePage1252, Build1252, {}, nullptr},
    {kCodePage932, Build932, {}, nullptr},
    {kCodePage437, Build437, {}, nullptr},
};

const CodePage *TableOf(UINT number) {
    for (TableSlot &slot : tableSlots) {
        if (slot.number != number)
            continue;
        std::call_once(slot.once, [&slot] { slot.page = slot.build(); });
        return slot.page;
    }
    return nullptr;
}

std::atomic<UINT> ansiCodePage{0};  // 0 until the environment has been read
std::once_flag ansiFromEnvironment;

UINT AnsiCodePage() {
    std::call_once(ansiFromEnvironment, [] {
        const char *configured = std::getenv("R42_ANSI_CODEPAGE");
        UINT wanted =
            configured && std::strcmp(configured, "932") == 0 ? kCodePage932 : kCodePage1252;
        if (wanted == kCodePage932 && !TableOf(kCodePage932))
            wanted = kCodePage1252;
        UINT unset = 0;
        ansiCodePage.compare_exchange_strong(unset, wanted);  // an explicit setting wins
    });
    return ansiCodePage.load();
}

UINT OemCodePage() {
    return AnsiCodePage() == kCodePage932 ? kCodePage932 : kCodePage437;
}

UINT Resolve(UINT codePage) {
    if (codePage == CP_ACP || codePage == kCodePageThreadAnsi)
        return AnsiCodePage();
    if (codePage == CP_OEMCP)
        return OemCodePage();
    return codePage;
}

// The table of a code page number (CP_ACP and CP_OEMCP resolved); for UTF-8 `page` stays NULL.
// False and ERROR_INVALID_PARAMETER for a code page the platform does not have.
bool Lookup(UINT codePage, UINT &resolved, const CodePage *&page) {
    resolved = Resolve(codePage);
    page = resolved == CP_UTF8 ? nullptr : TableOf(resolved);
    if (page || resolved == CP_UTF8)
        return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Counts every unit produced and stores those that fit; a zero capacity only counts.
template <class Unit>
struct Output {
    Unit *buffer;
    INT capacity;
    long long count = 0;
    void Put(Unit unit) {
        if (count < capacity)
            buffer[count] = unit;
        ++count;
    }
};

// The result protocol both directions share: the size for a query, the count when it fit.
template <class Unit>
INT Finish(const Output<Unit> &output) {
    if (output.count > INT_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (output.capacity != 0 && output.count > output.capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return static_cast<INT>(output.count);
}

INT Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// One UTF-8 sequence. The first byte decides the length and the range of the second byte
// (which rules out overlong forms, surrogates and values above U+10FFFF); an invalid sequence
// is as long as its longest valid beginning, so each such maximal part becomes one U+FFFD.
struct Utf8Lead {
    BYTE first, last;
    int length;
    BYTE secondLow, secondHigh;
};
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};
constexpr char32_t kInvalid = 0xFFFFFFFF;

size_t DecodeUtf8(const BYTE *bytes, size_t available, char32_t &code) {
    code = kInvalid;
    if (bytes[0] < 0x80) {
        code = bytes[0];
        return 1;
    }
    const Utf8Lead *lead = nullptr;
    for (const Utf8Lead &row : kUtf8Leads)
        if (bytes[0] >= row.first && bytes[0] <= row.last)
            lead = &row;
    if (!lead)
        return 1;
    char32_t value = bytes[0] & (0x7F >> lead->length);
    for (int k = 1; k < lead->length; ++k) {
        BYTE low = k == 1 ? lead->secondLow : 0x80, high = k == 1 ? lead->secondHigh : 0xBF;
        if (static_cast<size_t>(k) >= available || bytes[k] < low || bytes[k] > high)
            return k;
        value = value << 6 | (bytes[k] & 0x3F);
    }
    code = value;
    return lead->length;
}

void PutUtf16(Output<WCHAR> &output, char32_t code) {
    if (code >= 0x10000) {
        code -= 0x10000;
        output.Put(static_cast<WCHAR>(0xD800 + (code >> 10)));
        output.Put(static_cast<WCHAR>(0xDC00 + (code & 0x3FF)));
    } else {
        output.Put(static_cast<WCHAR>(code));
    }
}

// False at the first invalid sequence when `strict`; otherwise invalid parts become U+FFFD.
bool DecodeUtf8Text(const BYTE *bytes, size_t length, bool strict, Output<WCHAR> &output) {
    for (size_t i = 0; i < length;) {
        char32_t code;
        i += DecodeUtf8(bytes + i, length - i, code);
        if (code == kInvalid && strict)
            return false;
        PutUtf16(output, code == kInvalid ? 0xFFFD : code);
    }
    return true;
}

bool DecodeTable(const CodePage &page, const BYTE *bytes, size_t length, bool strict,
                 Output<WCHAR> &output) {
    for (size_t i = 0; i < length;) {
        uint16_t character;
        if (page.lead[bytes[i]]) {
            // A lead byte without a trail byte after it stands alone; a pair without a
            // character is one unit of nothing. Either becomes the default character.
            if (i + 1 < length && page.trail[bytes[i + 1]]) {
                character = page.toWide[bytes[i] << 8 | bytes[i + 1]];
                i += 2;
            } else {
                character = kUnmapped;
                i += 1;
            }
        } else {
            if (strict && page.undefined[bytes[i]])
                return false;
            character = page.toWide[bytes[i]];
            i += 1;
        }
        if (character == kUnmapped && strict)
            return false;
        output.Put(character == kUnmapped ? page.unicodeDefault : character);
    }
    return true;
}

// UTF-16 to UTF-8; a surrogate without its partner is U+FFFD, or an error when `strict`.
bool EncodeUtf8(const WCHAR *wide, size_t length, bool strict, Output<char> &output) {
    for (size_t i = 0; i < length; ++i) {
        char32_t code = wide[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            if (strict)
                return false;
            code = 0xFFFD;
        }
        int extra = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        static constexpr BYTE kLeadMark[4] = {0x00, 0xC0, 0xE0, 0xF0};
        output.Put(static_cast<char>(kLeadMark[extra] | (code >> (6 * extra))));
        for (int k = extra - 1; k >= 0; --k)
            output.Put(static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F)));
    }
    return true;
}

// UTF-16 to a table code page. A surrogate pair is one character and, having no place in these
// code pages, one default character. A default is reported used only when it reached the
// buffer (or, for a size query, the count): a conversion that ran out of room before it never
// used it.
void EncodeTable(const CodePage &page, const WCHAR *wide, size_t length, const char *defaultBytes,
                 size_t defaultLength, Output<char> &output, bool &usedDefault) {
    for (size_t i = 0; i < length; ++i) {
        uint16_t sequence = page.fromWide[wide[i]];
        if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF)
            ++i;
        if (sequence == kUnmapped) {
            if (output.capacity == 0 ||
                output.count + static_cast<long long>(defaultLength) <= output.capacity)
                usedDefault = true;
            for (size_t k = 0; k < defaultLength; ++k)
                output.Put(defaultBytes[k]);
            continue;
        }
        if (sequence >= 0x100)
            output.Put(static_cast<char>(sequence >> 8));
        output.Put(static_cast<char>(sequence & 0xFF));
    }
}

}  // namespace

namespace platform {

bool AnsiToWide(const char *text, std::u16string &wide) {
    if (!text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    wide = DecodeText(CP_ACP, text);
    return true;
}

bool WideToAnsi(std::u16string_view wide, std::string &ansi) {
    ansi.clear();
    if (wide.empty())
        return true;
    if (wide.size() > INT_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    INT length = static_cast<INT>(wide.size());
    INT needed = WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed == 0)
        return false;
    ansi.resize(static_cast<size_t>(needed));
    return WideCharToMultiByte(CP_ACP, 0, wide.data(), length, ansi.data(), needed, nullptr,
                               nullptr) == needed;
}

std::u16string DecodeText(UINT codePage, std::string_view bytes) {
    std::u16string wide;
    UINT resolved;
    const CodePage *page;
    if (!Lookup(codePage, resolved, page))
        return wide;
    const BYTE *data = reinterpret_cast<const BYTE *>(bytes.data());
    Output<WCHAR> counter{nullptr, 0};
    if (page)
        DecodeTable(*page, data, bytes.size(), false, counter);
    else
        DecodeUtf8Text(data, bytes.size(), false, counter);
    wide.resize(static_cast<size_t>(counter.count));
    Output<WCHAR> output{wide.data(),
                         static_cast<INT>(wide.size() > INT_MAX ? INT_MAX : wide.size())};
    if (page)
        DecodeTable(*page, data, bytes.size(), false, output);
    else
        DecodeUtf8Text(data, bytes.size(), false, output);
    return wide;
}

}  // namespace platform

extern "C" {

PLATFORM_API UINT GetACP(void) {
    return AnsiCodePage();
}
PLATFORM_API UINT GetOEMCP(void) {
    return OemCodePage();
}

PLATFORM_API BOOL PlatformSetAnsiCodePage(UINT codePage) {
    if ((codePage != kCodePage1252 && codePage != kCodePage932) || !TableOf(codePage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    AnsiCodePage();  // the environment is read first, so it cannot override this call later
    ansiCodePage.store(codePage);
    return TRUE;
}

PLATFORM_API BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
    UINT resolved;
    const CodePage *page;
    if (!Lookup(codePage, resolved, page))
        return FALSE;
    return page && page->lead[testChar] ? TRUE : FALSE;
}

PLATFORM_API BOOL IsDBCSLeadByte(BYTE testChar) {
    return IsDBCSLeadByteEx(CP_ACP, testChar);
}

PLATFORM_API INT MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte,
                                     INT multiByteLength, LPWSTR wide, INT wideLength) {
    UINT resolved;
    const CodePage *page;
    if (!Lookup(codePage, resolved, page))
        return 0;
    if (!multiByte || multiByteLength == 0 || wideLength < 0 || (!wide && wideLength))
        return Fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~kMultiByteFlags) || (resolved == CP_UTF8 && (flags & ~MB_ERR_INVALID_CHARS)))
        return Fail(ERROR_INVALID_FLAGS);
    // Any negative length means "up to and with the terminator", as on Windows.
    size_t length =
        multiByteLength < 0 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteLength);
    const BYTE *bytes = reinterpret_cast<const BYTE *>(multiByte);
    bool strict = flags & MB_ERR_INVALID_CHARS;
    Output<WCHAR> output{wide, wideLength};
    bool valid = page ? DecodeTable(*page, bytes, length, strict, output)
                      : DecodeUtf8Text(bytes, length, strict, output);
    if (!valid)
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    return Finish(output);
}

PLATFORM_API INT WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, INT wideLength,
                                     LPSTR multiByte, INT multiByteLength, LPCSTR defaultChar,
                                     LPBOOL usedDefaultChar) {
    UINT resolved;
    const CodePage *page;
    if (!Lookup(codePage, resolved, page))
        return 0;
    if (!wide || wideLength == 0 || multiByteLength < 0 || (!multiByte && multiByteLength))
        return Fail(ERROR_INVALID_PARAMETER);
    if (resolved == CP_UTF8 && (defaultChar || usedDefaultChar))
        return Fail(ERROR_INVALID_PARAMETER);
    // WC_ERR_INVALID_CHARS belongs to UTF-8 alone; the other flags to the table code pages.
    if ((flags & ~kWideFlags) || (resolved == CP_UTF8 && (flags & ~kWideErrorInvalidChars)) ||
        (page && (flags & kWideErrorInvalidChars)))
        return Fail(ERROR_INVALID_FLAGS);
    size_t length = wideLength < 0 ? std::char_traits<WCHAR>::length(wide) + 1
                                   : static_cast<size_t>(wideLength);
    Output<char> output{multiByte, multiByteLength};
    bool valid = true;
    if (page) {
        // The default character is one character of the code page: a pair when it starts with a
        // lead byte that has a trail after it.
        const char *defaultBytes = defaultChar ? defaultChar : "?";
        size_t defaultLength =
            page->lead[static_cast<BYTE>(defaultBytes[0])] && defaultBytes[1] != 0 ? 2 : 1;
        bool usedDefault = false;
        EncodeTable(*page, wide, length, defaultBytes, defaultLength, output, usedDefault);
        if (usedDefaultChar)
            *usedDefaultChar = usedDefault ? TRUE : FALSE;
    } else {
        valid = EncodeUtf8(wide, length, flags & kWideErrorInvalidChars, output);
    }
    if (!valid)
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    return Finish(output);
}

}  // extern "C"
