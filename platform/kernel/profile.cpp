// Profile (INI) files: GetPrivateProfileStringW and GetPrivateProfileIntW.
//
// The file is read whole at each call (these files are small and may be replaced at any time,
// so a cache could only go stale) through the platform's own CreateFileW, which means a file
// held open without read sharing reads as missing, as on Windows. Its bytes are ANSI in the
// current code page unless a byte-order mark says UTF-16LE, UTF-16BE or UTF-8.
//
// The rules, as Windows reads these files:
// - section and key names match without regard to case;
// - a line is trimmed of blanks at both ends; an empty line and a line starting with ';' say
//   nothing; a line "[name]" starts a section (a missing ']' ends the name at the line's end);
// - "key = value" gives the value with its blanks trimmed and one matching pair of quotes (" or
//   ') around it removed; a ';' inside a line is part of its text, not a comment; a line
//   without '=' is no entry; a line "=value" is an entry whose name is empty (found by the key
//   "" and listed among the keys);
// - the first of duplicate keys in a section wins, and in the same way the first section of a
//   name is the one read: the lines of a later section with that name are ignored;
// - lines before the first section belong to none and are never found.
// Nothing in a file is an error: bytes that are not text, lines of any length, a missing file,
// section or key all end in the caller's default. A read that finds what it looks for leaves the
// last error as it was.
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/codepage.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace {

// Larger files are taken as missing rather than read into memory.
constexpr unsigned long long kLargestProfile = 64ull << 20;

struct Entry {
    std::u16string key, value;
};

struct Section {
    std::u16string name;
    std::vector<Entry> entries;
    std::unordered_map<std::u16string, size_t> index;  // upper-case key -> entry
};

struct Profile {
    std::vector<Section> sections;
    std::unordered_map<std::u16string, size_t> index;  // upper-case section name -> section
};

std::u16string Upper(std::u16string_view text) {
    std::u16string upper(text);
    for (WCHAR &c : upper)
        c = platform::UpperCase(c);
    return upper;
}

bool IsBlank(WCHAR c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::u16string_view Unquote(std::u16string_view value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The text of a file's bytes, by its byte-order mark.
std::u16string DecodeProfile(const std::string &bytes) {
    auto startsWith = [&bytes](const char *mark, size_t length) {
        return bytes.compare(0, length, mark, length) == 0;
    };
    if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2)) {
        const bool bigEndian = bytes[0] == '\xFE';
        std::u16string text;
        text.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            unsigned char first = static_cast<unsigned char>(bytes[i]),
                          second = static_cast<unsigned char>(bytes[i + 1]);
            text.push_back(
                static_cast<WCHAR>(bigEndian ? first << 8 | second : second << 8 | first));
        }
        return text;
    }
    if (startsWith("\xEF\xBB\xBF", 3))
        return platform::DecodeText(CP_UTF8, std::string_view(bytes).substr(3));
    return platform::DecodeText(CP_ACP, bytes);
}

void ParseLine(std::u16string_view line, Profile &profile, Section *&current) {
    line = Trim(line);
    if (line.empty() || line.front() == u';')
        return;
    if (line.front() == u'[') {
        size_t close = line.find(u']');
        std::u16string_view name =
            Trim(line.substr(1, close == std::u16string_view::npos ? line.size() - 1 : close - 1));
        std::u16string upper = Upper(name);
        current = nullptr;
        if (profile.index.count(upper))
            return;  // a later section of a name already seen
        profile.index.emplace(std::move(upper), profile.sections.size());
        profile.sections.push_back(Section{std::u16string(name), {}, {}});
        current = &profile.sections.back();
        return;
    }
    size_t equals = line.find(u'=');
    if (!current || equals == std::u16string_view::npos)
        return;
    std::u16string_view key = Trim(line.substr(0, equals));
    std::u16string upper = Upper(key);
    if (current->index.count(upper))
        return;  // the first of duplicate keys wins
    current->index.emplace(std::move(upper), current->entries.size());
    current->entries.push_back(
        Entry{std::u16string(key), std::u16string(Unquote(Trim(line.substr(equals + 1))))});
}

// A line ends at CR, LF or a NUL character (which no text holds).
Profile Parse(const std::u16string &text) {
    Profile profile;
    Section *current = nullptr;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n' && text[i] != 0)
            continue;
        ParseLine(std::u16string_view(text).substr(start, i - start), profile, current);
        start = i + 1;
    }
    return profile;
}

// A file name without a folder lives in C:\WINDOWS, where Windows keeps its profile files.
std::u16string ProfilePath(const WCHAR *fileName) {
    std::u16string name = fileName ? fileName : u"win.ini";
    if (name.find_first_of(u"\\/:") == std::u16string::npos)
        name = u"C:\\WINDOWS\\" + name;
    return name;
}

// Reads and parses a profile file; false when it cannot be read (missing, too large, or held
// without read sharing).
bool LoadProfile(const WCHAR *fileName, Profile &profile) {
    std::u16string path = ProfilePath(fileName);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    std::string bytes;
    DWORD got = 0;
    bool read = GetFileSizeEx(file, &size) &&
                static_cast<unsigned long long>(size.QuadPart) <= kLargestProfile;
    if (read) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        read = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        bytes.resize(got);
    }
    CloseHandle(file);
    if (read)
        profile = Parse(DecodeProfile(bytes));
    return read;
}

const Section *FindSection(const Profile &profile, const WCHAR *name) {
    auto found = profile.index.find(Upper(Trim(name)));
    return found == profile.index.end() ? nullptr : &profile.sections[found->second];
}

const Entry *FindEntry(const Section &section, const WCHAR *key) {
    auto found = section.index.find(Upper(Trim(key)));
    return found == section.index.end() ? nullptr : &section.entries[found->second];
}

// One string into the buffer: at most size - 1 characters and the terminator; the result is
// the number copied.
DWORD CopyString(std::u16string_view text, LPWSTR buffer, DWORD size) {
    size_t count = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(buffer, count);
    buffer[count] = 0;
    return static_cast<DWORD>(count);
}

// A list of names, each terminated, and one more terminator after the last. When it does not
// fit, it is cut to size - 2 characters and closed with two terminators, and the result is
// size - 2.
DWORD CopyList(const std::u16string &list, LPWSTR buffer, DWORD size) {
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    if (list.size() + 1 <= size) {
        list.copy(buffer, list.size());
        buffer[list.size()] = 0;
        if (list.empty())
            buffer[1] = 0;  // an empty list is two terminators as well
        return static_cast<DWORD>(list.size());
    }
    list.copy(buffer, size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// The default with its trailing blanks removed, as Windows hands it back; NULL is empty.
std::u16string_view DefaultValue(const WCHAR *defaultValue) {
    std::u16string_view value = defaultValue ? defaultValue : u"";
    while (!value.empty() && IsBlank(value.back()))
        value.remove_suffix(1);
    return value;
}

// Keeps the caller's last error through a read that succeeds: the file functions it uses set
// their own on the way.
class LastErrorKeeper {
  public:
    LastErrorKeeper() : saved_(GetLastError()) {}
    void Succeeded() { SetLastError(saved_); }

  private:
    DWORD saved_;
};

// Looks up one value; false when the file, the section or the key is missing.
bool LookupValue(const WCHAR *section, const WCHAR *key, const WCHAR *fileName,
                 std::u16string &value) {
    Profile profile;
    if (!section || !key || !LoadProfile(fileName, profile))
        return false;
    const Section *found = FindSection(profile, section);
    const Entry *entry = found ? FindEntry(*found, key) : nullptr;
    if (entry)
        value = entry->value;
    return entry != nullptr;
}

}  // namespace

extern "C" {

// With a NULL section the buffer receives the list of section names, with a NULL key the list
// of the section's keys (each name once, in file order); otherwise the value or the default.
PLATFORM_API DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue,
                                            LPWSTR returned, DWORD size, LPCWSTR fileName) {
    if (!returned || size == 0)
        return 0;
    LastErrorKeeper lastError;
    if (section && key) {
        std::u16string value;
        if (LookupValue(section, key, fileName, value)) {
            lastError.Succeeded();
            return CopyString(value, returned, size);
        }
        return CopyString(DefaultValue(defaultValue), returned, size);
    }
    Profile profile;
    bool loaded = LoadProfile(fileName, profile);
    std::u16string list;
    if (!section) {
        for (const Section &each : profile.sections)
            list += each.name + u'\0';
        if (loaded)
            lastError.Succeeded();
        return CopyList(list, returned, size);
    }
    const Section *found = loaded ? FindSection(profile, section) : nullptr;
    if (!found)
        return CopyString(DefaultValue(defaultValue), returned, size);
    for (const Entry &entry : found->entries)
        list += entry.key + u'\0';
    lastError.Succeeded();
    return CopyList(list, returned, size);
}

// The number in what GetPrivateProfileStringW would return (with no section, the first section
// name; with no key, the section's first key name), as a decimal number with an optional sign,
// read up to the first character that is no digit (none gives 0); a negative number comes back
// as its 32-bit two's complement. A missing or empty text gives the default.
PLATFORM_API UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue,
                                        LPCWSTR fileName) {
    WCHAR text[64];
    const WCHAR kMissing[] = {0xFFFF, 0};  // no profile text holds this character
    GetPrivateProfileStringW(section, key, kMissing, text, 64, fileName);
    std::u16string_view value(text);
    if (value.empty() || value == kMissing)
        return static_cast<UINT>(defaultValue);
    size_t position = 0;
    bool negative = false;
    if (value[0] == u'-' || value[0] == u'+') {
        negative = value[0] == u'-';
        position = 1;
    }
    UINT number = 0;
    for (; position < value.size() && value[position] >= u'0' && value[position] <= u'9';
         ++position)
        number = number * 10 + static_cast<UINT>(value[position] - u'0');
    return negative ? 0u - number : number;
}

}  // extern "C"
