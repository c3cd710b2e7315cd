// Resource lookup: FindResourceW/FindResourceExW, LoadResource, LockResource, SizeofResource and
// LoadStringW over the resource table a module was linked with.
//
// Each module finds its own table: the table is an exported symbol of the module, looked up with
// the module's own exports only (GetProcAddress), so a module without resources never sees the
// table of a library it depends on, and the program's table is the program's. The table is
// checked once, when it is first looked at, so that every later read stays inside it; a table
// that fails the check counts as none. A resource handle (HRSRC) is the address of its directory
// entry and is accepted only back from the module it came from.
#include "resource/lookup.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kernel/modules.h"
#include "platform/errors.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "resource/resource_table.h"

namespace platform {
namespace {

using resource_table::Entry;
using resource_table::Header;
using resource_table::kNameInPool;

// Stands in the module record for "looked, and there is no usable table".
const Header kNoTable{};

bool IsPoolName(uint32_t value) {
    return (value & kNameInPool) != 0;
}

// A name of the pool, or false when it does not lie wholly inside the pool.
bool PoolName(const Header &table, uint32_t value, std::u16string_view &name) {
    uint32_t offset = value & ~kNameInPool;
    if (offset % 2 != 0 || offset > table.poolSize || table.poolSize - offset < 2)
        return false;
    const BYTE *pool = reinterpret_cast<const BYTE *>(&table) + table.poolOffset;
    uint16_t length;
    std::memcpy(&length, pool + offset, 2);
    if ((table.poolSize - offset - 2) / 2 < length)
        return false;
    name = std::u16string_view(reinterpret_cast<const char16_t *>(pool + offset + 2), length);
    return true;
}

const Entry *Entries(const Header &table) {
    return reinterpret_cast<const Entry *>(&table + 1);
}

// Everything a lookup will read lies inside the table's declared size: the directory, the pool
// and every resource's data.
bool IsSoundTable(const Header &table) {
    if (std::memcmp(table.magic, resource_table::kMagic, sizeof table.magic) != 0)
        return false;
    const uint64_t directoryEnd = sizeof(Header) + uint64_t(table.entryCount) * sizeof(Entry);
    if (directoryEnd > table.tableSize || table.poolOffset < directoryEnd ||
        uint64_t(table.poolOffset) + table.poolSize > table.tableSize)
        return false;
    const Entry *entries = Entries(table);
    for (uint32_t index = 0; index < table.entryCount; ++index) {
        const Entry &entry = entries[index];
        std::u16string_view name;
        if ((IsPoolName(entry.type) && !PoolName(table, entry.type, name)) ||
            (IsPoolName(entry.name) && !PoolName(table, entry.name, name)))
            return false;
        if (entry.offset % 4 != 0 || uint64_t(entry.offset) + entry.size > table.tableSize)
            return false;
    }
    return true;
}

const Header *CheckedTable(FARPROC symbol) {
    const auto *table = reinterpret_cast<const Header *>(symbol);
    return table && IsSoundTable(*table) ? table : &kNoTable;
}

const Header *FindTableSymbol(HMODULE module) {
    DWORD saved = GetLastError();
    FARPROC symbol = GetProcAddress(module, resource_table::kSymbolName);
    SetLastError(saved);
    return CheckedTable(symbol);
}

// The table of a module handle; NULL (ERROR_INVALID_HANDLE) for a handle that is no loaded
// module, kNoTable for a module without one.
const Header *TableOf(HMODULE module) {
    HMODULE program = GetModuleHandleW(nullptr);
    if (!module || module == program) {
        static const Header *const programTable = FindTableSymbol(program);
        return programTable;
    }
    const Header *table = nullptr;
    auto attach = [](LoadedModule &record, void *out) {
        if (!record.resources)
            record.resources = FindTableSymbol(record.handle);
        *static_cast<const Header **>(out) = static_cast<const Header *>(record.resources);
    };
    if (!WithLoadedModule(module, attach, &table)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return table;
}

// What a caller's type or name argument asks for: an integer identifier, or an upper-case name.
struct Key {
    bool isNumber = false;
    uint32_t number = 0;
    std::u16string text;
};

// "#123" names the integer 123, as on Windows; a number sign followed by anything else is a
// name like any other.
Key KeyOf(LPCWSTR argument) {
    Key key;
    if (IS_INTRESOURCE(argument)) {
        key.isNumber = true;
        key.number = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(argument));
        return key;
    }
    std::u16string_view text(argument, WideLength(argument));
    if (text.size() > 1 && text.size() <= 6 && text[0] == u'#') {
        uint32_t number = 0;
        size_t position = 1;
        while (position < text.size() && text[position] >= u'0' && text[position] <= u'9')
            number = number * 10 + (text[position++] - u'0');
        if (position == text.size() && number <= 0xFFFF) {
            key.isNumber = true;
            key.number = number;
            return key;
        }
    }
    key.text.reserve(text.size());
    for (WCHAR c : text)
        key.text.push_back(UpperCase(c));
    return key;
}

bool Matches(const Header &table, uint32_t stored, const Key &key) {
    if (!IsPoolName(stored))
        return key.isNumber && stored == key.number;
    std::u16string_view name;
    return !key.isNumber && PoolName(table, stored, name) && name == key.text;
}

// The language a request takes: the exact one, else one of the same primary language, else a
// neutral one; a neutral request takes the first there is.
int LanguageRank(WORD wanted, WORD stored) {
    if (PRIMARYLANGID(wanted) == LANG_NEUTRAL)
        return 1;
    if (stored == wanted)
        return 3;
    if (PRIMARYLANGID(stored) == PRIMARYLANGID(wanted))
        return 2;
    return PRIMARYLANGID(stored) == LANG_NEUTRAL ? 1 : 0;
}

const Entry *Find(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const Header *table = TableOf(module);
    if (!table)
        return nullptr;
    if (table == &kNoTable) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const Key typeKey = KeyOf(type), nameKey = KeyOf(name);
    const Entry *entries = Entries(*table);
    bool typeSeen = false, nameSeen = false;
    const Entry *best = nullptr;
    int bestRank = 0;
    for (uint32_t index = 0; index < table->entryCount; ++index) {
        const Entry &entry = entries[index];
        if (!Matches(*table, entry.type, typeKey))
            continue;
        typeSeen = true;
        if (!Matches(*table, entry.name, nameKey))
            continue;
        nameSeen = true;
        int rank = LanguageRank(language, entry.language);
        if (rank > bestRank) {
            best = &entry;
            bestRank = rank;
        }
    }
    if (!best)
        SetLastError(!typeSeen   ? ERROR_RESOURCE_TYPE_NOT_FOUND
                     : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                                 : ERROR_RESOURCE_LANG_NOT_FOUND);
    return best;
}

// The directory entry a handle stands for, when it is one of this module's.
const Entry *EntryOf(HMODULE module, HRSRC resource, const Header *&table) {
    table = TableOf(module);
    if (!table)
        return nullptr;
    const auto *entry = reinterpret_cast<const Entry *>(resource);
    const Entry *first = Entries(*table);
    const uintptr_t start = reinterpret_cast<uintptr_t>(first);
    const uintptr_t at = reinterpret_cast<uintptr_t>(entry);
    if (!resource || at < start || at >= start + uintptr_t(table->entryCount) * sizeof(Entry) ||
        (at - start) % sizeof(Entry) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return entry;
}

}  // namespace

bool FindResourceData(HMODULE module, LPCWSTR type, LPCWSTR name, const BYTE *&data, DWORD &size) {
    const Entry *entry = Find(module, type, name, LANG_NEUTRAL);
    if (!entry)
        return false;
    const Header *table = TableOf(module);
    data = reinterpret_cast<const BYTE *>(table) + entry->offset;
    size = entry->size;
    return true;
}

}  // namespace platform

extern "C" {

PLATFORM_API HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
    return reinterpret_cast<HRSRC>(const_cast<platform::resource_table::Entry *>(
        platform::Find(module, type, name, language)));
}

PLATFORM_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    return FindResourceExW(module, type, name, LANG_NEUTRAL);
}

PLATFORM_API HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    const platform::resource_table::Header *table = nullptr;
    const platform::resource_table::Entry *entry = platform::EntryOf(module, resource, table);
    if (!entry)
        return nullptr;
    return const_cast<BYTE *>(reinterpret_cast<const BYTE *>(table) + entry->offset);
}

PLATFORM_API LPVOID LockResource(HGLOBAL resourceData) {
    return resourceData;
}

PLATFORM_API DWORD SizeofResource(HMODULE module, HRSRC resource) {
    const platform::resource_table::Header *table = nullptr;
    const platform::resource_table::Entry *entry = platform::EntryOf(module, resource, table);
    return entry ? entry->size : 0;
}

PLATFORM_API BOOL FreeResource(HGLOBAL) {
    return FALSE;
}

// A string table block holds strings 16·(n−1) to 16·n−1 as block n, each string a 16-bit length
// and that many units, without terminator.
PLATFORM_API INT LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, INT bufferMax) {
    if (!buffer || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (bufferMax > 0)
        buffer[0] = 0;
    const BYTE *data = nullptr;
    DWORD size = 0;
    if (!platform::FindResourceData(instance, RT_STRING, MAKEINTRESOURCEW((id >> 4) + 1), data,
                                    size))
        return 0;
    size_t position = 0;
    for (UINT index = 0; index <= (id & 15); ++index) {
        if (size - position < 2)
            break;
        uint16_t length;
        std::memcpy(&length, data + position, 2);
        const BYTE *text = data + position + 2;
        position += 2;
        if ((size - position) / 2 < length)
            break;  // a block cut short: nothing beyond its end is read
        if (index == (id & 15)) {
            if (length == 0)
                break;
            if (bufferMax == 0) {
                *reinterpret_cast<LPCWSTR *>(buffer) = reinterpret_cast<LPCWSTR>(text);
                return length;
            }
            INT copied = length < bufferMax ? length : bufferMax - 1;
            std::memcpy(buffer, text, size_t(copied) * 2);
            buffer[copied] = 0;
            return copied;
        }
        position += size_t(length) * 2;
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
}

}  // extern "C"
