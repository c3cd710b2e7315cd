// Loading the option table: the choice between the "BDF" cache and the description text, the
// validation of every cached image before it is used, and writing a fresh cache.
//
// A cache is only a copy of what the compiler made, but it is a file anyone can truncate,
// corrupt or replace. Behind the image it carries a seal: the size and last-write time of the
// description it was compiled from and a CRC-32 over both, so a damaged cache, or one copied
// beside another description, is compiled anew rather than read as a different table. An image
// is moreover used only after every size, offset, ring and value in it has been checked; one
// that fails is treated like a stale cache: the text is compiled and the cache replaced.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "option_image.h"
#include "settings/global_block.h"
#include "settings/option_table.h"

namespace settings {
namespace {

// An open file, closed on every way out.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    void Close() {
        if (IsOpen())
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_;
};

// CRC-32 with the polynomial of zip and PNG: it sees every change of up to 32 adjacent bits,
// so every damaged byte. Eight tables let it take eight bytes a step (a cache is read at every
// device enable and every property-sheet call).
struct CrcTables {
    uint32_t table[8][256];
};
constexpr CrcTables kCrc = [] {
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables.table[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k)
            tables.table[k][n] =
                tables.table[0][tables.table[k - 1][n] & 0xFF] ^ (tables.table[k - 1][n] >> 8);
    return tables;
}();

uint32_t Crc32(uint32_t crc, const void *bytes, size_t size) {
    const unsigned char *at = static_cast<const unsigned char *>(bytes);
    const uint32_t(*t)[256] = kCrc.table;
    crc = ~crc;
    for (; size >= 8; size -= 8, at += 8) {
        uint32_t low = crc ^ (uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                              uint32_t(at[3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][at[4]] ^ t[2][at[5]] ^ t[1][at[6]] ^ t[0][at[7]];
    }
    for (; size; --size, ++at)
        crc = t[0][(crc ^ *at) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

DWORD SealChecksum(const void *image, DWORD imageSize, const OPTION_CACHE_SEAL &seal) {
    return Crc32(Crc32(0, image, imageSize), &seal, offsetof(OPTION_CACHE_SEAL, Checksum));
}

OPTION_CACHE_SEAL SealFor(const OPTION_TABLE *table, const OPTION_TEXT_IDENTITY &text) {
    OPTION_CACHE_SEAL seal = {};
    std::memcpy(seal.Signature, OPTION_CACHE_SIGNATURE, sizeof seal.Signature);
    seal.TextSize = text.Size;
    seal.TextTime = text.LastWrite;
    seal.Checksum = SealChecksum(table, table->TotalSize, seal);
    return seal;
}

bool ReadTextIdentity(HANDLE file, OPTION_TEXT_IDENTITY &text) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || !GetFileTime(file, nullptr, nullptr, &text.LastWrite))
        return false;
    text.Size = static_cast<ULONGLONG>(size.QuadPart);
    return true;
}

HANDLE OpenForReading(const CHAR *path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The whole file through a read-only mapping, copied into a block of the file's size. None
// for an empty file, one over `maxSize` bytes, or any failure on the way.
GlobalBlock ReadMappedFile(HANDLE file, DWORD maxSize) {
    GlobalBlock block;
    DWORD sizeHigh = 0;
    DWORD size = GetFileSize(file, &sizeHigh);
    if (size == INVALID_FILE_SIZE || sizeHigh != 0 || size == 0 || size > maxSize)
        return block;
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping)
        return block;
    const void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view) {
        block = GlobalBlock(size);
        if (block)
            std::memcpy(block.bytes(), view, size);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return block;
}

// The table of a cache file, or none (see ReadOptionCache).
OPTION_TABLE *ReadCache(HANDLE file, const OPTION_TEXT_IDENTITY *text) {
    GlobalBlock bytes = ReadMappedFile(file, OPTION_IMAGE_MAX + sizeof(OPTION_CACHE_SEAL));
    return bytes ? ReadOptionCache(bytes.bytes(), static_cast<DWORD>(bytes.size()), text) : nullptr;
}

OPTION_TABLE *ReadCacheAt(const CHAR *cachePath, const OPTION_TEXT_IDENTITY &text) {
    FileHandle file(OpenForReading(cachePath));
    return file.IsOpen() ? ReadCache(file.get(), &text) : nullptr;
}

bool WriteAll(HANDLE file, const void *bytes, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

// Creates the cache (never over an existing file) and writes the image and its seal for
// `text`; a short write leaves no half cache behind.
bool WriteCache(const CHAR *cachePath, const OPTION_TABLE *table,
                const OPTION_TEXT_IDENTITY &text) {
    FileHandle file(CreateFileA(cachePath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return false;
    const OPTION_CACHE_SEAL seal = SealFor(table, text);
    bool complete =
        WriteAll(file.get(), table, table->TotalSize) && WriteAll(file.get(), &seal, sizeof seal);
    file.Close();
    if (!complete)
        DeleteFileA(cachePath);
    return complete;
}

// A text field as the description's reader leaves it: terminated within its field and free
// of the characters that end a line or the field itself (`stop`), since no line can carry them.
bool ValidText(const CHAR *text, size_t fieldSize, const char *stop) {
    const void *end = std::memchr(text, 0, fieldSize);
    if (!end)
        return false;
    for (const CHAR *c = text; c != end; ++c)
        if (*c == '\r' || *c == '\n' || std::strchr(stop, *c))
            return false;
    return true;
}

// The values an entry can hold when read from a description: numbers of the "number" field
// are 16-bit signed, sizes and printable areas 32-bit but never negative, bounds unlabelled.
bool ValidEntryValues(const OPTION_HEADER *header, const OPTION_ENTRY *entry) {
    if (!ValidText(entry->Label, sizeof entry->Label, "\""))
        return false;
    if (header->Kind == DDF_STRUCT_PPER) {
        LONG numbers[6];
        PaperNumbers(entry, PAPER_ENTRY_SIZE, numbers, 6);
        for (LONG number : numbers)
            if (number < 0)
                return false;
        return true;
    }
    if (header->Kind == DDF_STRUCT_RNGE && entry->Label[0] != 0)
        return false;
    return entry->Value >= INT16_MIN && entry->Value <= INT16_MAX;
}

// Every option has at least one entry (its header is placed with its first line), and each
// bound of a range names one of them.
bool ValidEntryRing(const OPTION_TABLE *table, const OPTION_HEADER *header, DWORD size) {
    WORD first = header->FirstEntry;
    if (first == 0)
        return false;
    DWORD entrySize = EntrySizeOfKind(header->Kind);
    DWORD maxEntries = size / OPTION_ENTRY_SIZE;
    WORD offset = first, last = 0;
    DWORD count = 0;
    for (DWORD id = 0;; ++id) {
        if (id >= maxEntries)
            return false;  // more entries than the image can hold: no end
        if (offset < table->HeaderSize || DWORD(offset) + entrySize > size)
            return false;
        const OPTION_ENTRY *entry = EntryAt(table, offset);
        if (entry->EntryId != id || !ValidEntryValues(header, entry))
            return false;
        last = offset;
        offset = entry->NextLink;
        if (offset == first) {
            count = id + 1;
            break;
        }
    }
    if (header->Kind == DDF_STRUCT_RNGE &&
        (header->MaximumEntry >= count || header->MinimumEntry >= count ||
         header->LevelEntry >= count))
        return false;
    return EntryAt(table, first)->BackLink == last;
}

// An option header at `offset`, of `kind` and called `name` when those are given.
bool ValidOption(const OPTION_TABLE *table, WORD offset, DWORD size, DWORD kind, const char *name) {
    if (offset < table->HeaderSize || DWORD(offset) + OPTION_LIST_HEADER_SIZE > size)
        return false;
    const OPTION_HEADER *header = HeaderAt(table, offset);
    if (header->Kind != DDF_STRUCT_ITEM && header->Kind != DDF_STRUCT_RNGE &&
        header->Kind != DDF_STRUCT_PPER)
        return false;
    if ((kind && header->Kind != kind) || DWORD(offset) + HeaderSizeOfKind(header->Kind) > size)
        return false;
    if (!ValidText(header->Name, sizeof header->Name, ":") || header->Name[0] == 0)
        return false;
    if (name && std::strcmp(header->Name, name) != 0)
        return false;
    return ValidEntryRing(table, header, size);
}

// The position of the file name in a path and of its extension's full stop (or none), walking
// whole characters so that a trail byte of a double-byte character is never taken for a
// backslash.
void FindFileNameParts(const CHAR *path, size_t &nameStart, const CHAR *&dot) {
    nameStart = 0;
    dot = nullptr;
    for (size_t i = 0; path[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsDBCSLeadByte(c) && path[i + 1]) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':') {
            nameStart = i + 1;
            dot = nullptr;
        } else if (c == '.') {
            dot = path + i;
        }
    }
}

bool IsCacheExtension(const CHAR *extension) {
    static const char kCache[] = "BDF";
    for (int i = 0; i < 4; ++i) {
        char c = extension[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != kCache[i])
            return false;
    }
    return true;
}

}  // namespace
}  // namespace settings

using namespace settings;

BOOL OptionCachePath(const CHAR *path, CHAR *cachePath, DWORD size) {
    if (!path || !cachePath || !*path)
        return FALSE;
    size_t nameStart;
    const CHAR *dot;
    FindFileNameParts(path, nameStart, dot);
    // A description that is itself called *.BDF has no cache: it would be its own cache file.
    if (dot && IsCacheExtension(dot + 1))
        return FALSE;
    size_t stem = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
    if (stem + 5 > size)
        return FALSE;
    std::memcpy(cachePath, path, stem);
    std::memcpy(cachePath + stem, ".BDF", 5);
    return TRUE;
}

BOOL ValidateOptionTable(const void *image, DWORD size) {
    if (!image || size < TableHeaderSize(0) || size > OPTION_IMAGE_MAX)
        return FALSE;
    const OPTION_TABLE *table = static_cast<const OPTION_TABLE *>(image);
    if (table->TotalSize != size)
        return FALSE;
    if (table->Version != 0 && table->Version != OPTION_TABLE_VERSION)
        return FALSE;
    if (table->NamedCount > OPTION_NAMED_SLOTS_MAX)
        return FALSE;
    if (table->HeaderSize != TableHeaderSize(table->NamedCount) || table->HeaderSize > size)
        return FALSE;
    if (!ValidText(table->PrinterId, sizeof table->PrinterId, "\""))
        return FALSE;
    for (int slot = 0; slot < OPTION_FIXED_SLOTS; ++slot) {
        WORD offset = table->FixedSlots[slot];
        if (offset && !ValidOption(table, offset, size, kFixedOptions[slot].kind,
                                   kFixedOptions[slot].keyword))
            return FALSE;
    }
    for (DWORD slot = 0; slot < table->NamedCount; ++slot) {
        WORD offset = NamedSlot(table, slot);
        if (offset && !ValidOption(table, offset, size, 0, nullptr))
            return FALSE;
    }
    return TRUE;
}

OPTION_TABLE *ReadOptionCache(const void *bytes, DWORD size, const OPTION_TEXT_IDENTITY *text) {
    if (!bytes || size < TableHeaderSize(0))
        return nullptr;
    const unsigned char *at = static_cast<const unsigned char *>(bytes);
    WORD total;
    std::memcpy(&total, at + offsetof(OPTION_TABLE, TotalSize), sizeof total);
    if (size == DWORD(total) + sizeof(OPTION_CACHE_SEAL)) {
        OPTION_CACHE_SEAL seal;
        std::memcpy(&seal, at + total, sizeof seal);
        if (std::memcmp(seal.Signature, OPTION_CACHE_SIGNATURE, sizeof seal.Signature) != 0 ||
            seal.Checksum != SealChecksum(bytes, total, seal))
            return nullptr;
        if (text &&
            (seal.TextSize != text->Size || CompareFileTime(&seal.TextTime, &text->LastWrite) != 0))
            return nullptr;
    } else if (text || size != total) {
        return nullptr;  // no seal: only a cache without its description is taken as it is
    }
    if (!ValidateOptionTable(bytes, total))
        return nullptr;
    GlobalBlock image(total);
    if (!image)
        return nullptr;
    std::memcpy(image.bytes(), bytes, total);
    return static_cast<OPTION_TABLE *>(image.Release());
}

OPTION_TABLE *LoadOptionTableReport(const CHAR *path, DESCRIPTION_LINE_REPORT report, void *context,
                                    OPTION_LOAD_RESULT *result) {
    OPTION_LOAD_RESULT outcome = {OPTION_SOURCE_NONE, LOAD_NO_FILES, FALSE};
    OPTION_TABLE *table = nullptr;
    CHAR cachePath[MAX_PATH + 8];
    bool haveCachePath = path && OptionCachePath(path, cachePath, sizeof cachePath);
    FileHandle description(path ? OpenForReading(path) : INVALID_HANDLE_VALUE);
    FileHandle cache(haveCachePath ? OpenForReading(cachePath) : INVALID_HANDLE_VALUE);
    OPTION_TEXT_IDENTITY text = {};
    bool knowText = description.IsOpen() && ReadTextIdentity(description.get(), text);

    if (description.IsOpen() || cache.IsOpen()) {
        bool cacheExists = cache.IsOpen();
        // The cache stands in for the text unless the text is newer or a time cannot be read;
        // its seal must then name this very text.
        bool useCache = cacheExists;
        if (cacheExists && description.IsOpen()) {
            FILETIME cacheTime;
            useCache = knowText && GetFileTime(cache.get(), nullptr, nullptr, &cacheTime) &&
                       CompareFileTime(&text.LastWrite, &cacheTime) <= 0;
        }
        if (useCache) {
            table = ReadCache(cache.get(), description.IsOpen() ? &text : nullptr);
            if (table) {
                outcome.Source = OPTION_SOURCE_CACHE;
            } else {
                outcome.CacheRejected = TRUE;
                outcome.Fault = LOAD_BAD_CACHE;
            }
        }
        cache.Close();
        if (!table && description.IsOpen()) {
            if (cacheExists)
                DeleteFileA(cachePath);  // stale or unsound; may stay if in use
            GlobalBlock bytes = ReadMappedFile(description.get(), 0xFFFFFFFFu);
            description.Close();
            if (!bytes) {
                outcome.Fault = LOAD_UNREADABLE;
            } else {
                table = CompileOptionText(reinterpret_cast<const CHAR *>(bytes.bytes()),
                                          static_cast<DWORD>(bytes.size()), report, context,
                                          &outcome.Fault);
            }
            if (table) {
                outcome.Source = OPTION_SOURCE_COMPILED_UNCACHED;
                // The copy read back from the cache proves the file is sound for the next load.
                OPTION_TABLE *readBack =
                    haveCachePath && knowText && WriteCache(cachePath, table, text)
                        ? ReadCacheAt(cachePath, text)
                        : nullptr;
                if (readBack) {
                    GlobalFreeLocked(table);
                    table = readBack;
                    outcome.Source = OPTION_SOURCE_COMPILED;
                }
            }
        }
    }
    if (table)
        outcome.Fault = LOAD_OK;
    if (result)
        *result = outcome;
    return table;
}

OPTION_TABLE *LoadOptionTable(const CHAR *path) {
    return LoadOptionTableReport(path, nullptr, nullptr, nullptr);
}

void FreeOptionTable(OPTION_TABLE **table) {
    if (!table)
        return;
    GlobalFreeLocked(*table);
    *table = nullptr;
}
