// Loading the option table: the choice between the "BDF" cache and the description text, the
// validation of every cached image before it is used, and writing a fresh cache.
//
// A cache is only a copy of what the compiler made, but it is a file anyone can truncate,
// corrupt or replace. An image is therefore used only after every size, offset and ring in it
// has been checked; one that fails is treated like a stale cache: the text is compiled and the
// cache replaced.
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

// A cached image that passes validation, or none.
OPTION_TABLE *ReadCache(HANDLE file) {
    GlobalBlock image = ReadMappedFile(file, OPTION_IMAGE_MAX);
    if (!image || !ValidateOptionTable(image.bytes(), static_cast<DWORD>(image.size())))
        return nullptr;
    return static_cast<OPTION_TABLE *>(image.Release());
}

OPTION_TABLE *ReadCacheAt(const CHAR *cachePath) {
    FileHandle file(OpenForReading(cachePath));
    return file.IsOpen() ? ReadCache(file.get()) : nullptr;
}

// Creates the cache (never over an existing file) and writes the image; a short write leaves
// no half cache behind.
bool WriteCache(const CHAR *cachePath, const OPTION_TABLE *table) {
    FileHandle file(CreateFileA(cachePath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return false;
    DWORD written = 0;
    bool complete = WriteFile(file.get(), table, table->TotalSize, &written, nullptr) &&
                    written == table->TotalSize;
    file.Close();
    if (!complete)
        DeleteFileA(cachePath);
    return complete;
}

bool ValidEntryRing(const OPTION_TABLE *table, const OPTION_HEADER *header, DWORD size) {
    WORD first = header->FirstEntry;
    if (first == 0)
        return true;
    DWORD entrySize = EntrySizeOfKind(header->Kind);
    DWORD maxEntries = size / OPTION_ENTRY_SIZE;
    WORD offset = first, last = 0;
    for (DWORD id = 0;; ++id) {
        if (id >= maxEntries)
            return false;  // more entries than the image can hold: no end
        if (offset < table->HeaderSize || DWORD(offset) + entrySize > size)
            return false;
        const OPTION_ENTRY *entry = EntryAt(table, offset);
        if (entry->EntryId != id || !std::memchr(entry->Label, 0, sizeof entry->Label))
            return false;
        last = offset;
        offset = entry->NextLink;
        if (offset == first)
            break;
    }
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
    if (!std::memchr(header->Name, 0, sizeof header->Name) || header->Name[0] == 0)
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
    if (!std::memchr(table->PrinterId, 0, sizeof table->PrinterId))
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

OPTION_TABLE *LoadOptionTableReport(const CHAR *path, DESCRIPTION_LINE_REPORT report, void *context,
                                    OPTION_LOAD_RESULT *result) {
    OPTION_LOAD_RESULT outcome = {OPTION_SOURCE_NONE, LOAD_NO_FILES, FALSE};
    OPTION_TABLE *table = nullptr;
    CHAR cachePath[MAX_PATH + 8];
    bool haveCachePath = path && OptionCachePath(path, cachePath, sizeof cachePath);
    FileHandle description(path ? OpenForReading(path) : INVALID_HANDLE_VALUE);
    FileHandle cache(haveCachePath ? OpenForReading(cachePath) : INVALID_HANDLE_VALUE);

    if (description.IsOpen() || cache.IsOpen()) {
        bool cacheExists = cache.IsOpen();
        // The cache stands in for the text unless the text is newer or a time cannot be read.
        bool useCache = cacheExists;
        if (cacheExists && description.IsOpen()) {
            FILETIME textTime, cacheTime;
            useCache = GetFileTime(description.get(), nullptr, nullptr, &textTime) &&
                       GetFileTime(cache.get(), nullptr, nullptr, &cacheTime) &&
                       CompareFileTime(&textTime, &cacheTime) <= 0;
        }
        if (useCache) {
            table = ReadCache(cache.get());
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
            GlobalBlock text = ReadMappedFile(description.get(), 0xFFFFFFFFu);
            description.Close();
            if (!text) {
                outcome.Fault = LOAD_UNREADABLE;
            } else {
                table = CompileOptionText(reinterpret_cast<const CHAR *>(text.bytes()),
                                          static_cast<DWORD>(text.size()), report, context,
                                          &outcome.Fault);
            }
            if (table) {
                outcome.Source = OPTION_SOURCE_COMPILED_UNCACHED;
                // The copy read back from the cache proves the file is sound for the next load.
                OPTION_TABLE *readBack = haveCachePath && WriteCache(cachePath, table)
                                             ? ReadCacheAt(cachePath)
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
