// The option queries: FindOption by name and the 19 requests of QueryOption, one table row
// per request saying which option kinds it serves and whether it needs a buffer.
#include <cstring>

#include "option_image.h"
#include "settings/option_table.h"

namespace settings {
namespace {

enum KindMask : unsigned { kItem = 1, kRange = 2, kPaper = 4, kAll = kItem | kRange | kPaper };

unsigned MaskOfKind(DWORD kind) {
    switch (kind) {
        case DDF_STRUCT_ITEM:
            return kItem;
        case DDF_STRUCT_RNGE:
            return kRange;
        case DDF_STRUCT_PPER:
            return kPaper;
        default:
            return 0;
    }
}

struct Query {
    const OPTION_TABLE *table;
    const OPTION_HEADER *header;
    unsigned char *buffer;  // none, or `bufferSize` bytes
    DWORD bufferSize;
    WORD index;
    WORD width;
};

// The label, cut to the room (the buffer, and `width` when one is given) and terminated.
DWORD CopyLabel(const Query &query, const OPTION_ENTRY *entry) {
    DWORD room = query.bufferSize;
    if (query.width && query.width < room)
        room = query.width;
    if (!entry || room == 0)
        return 0;
    DWORD length = static_cast<DWORD>(strnlen(entry->Label, sizeof entry->Label - 1));
    if (length > room - 1)
        length = room - 1;
    std::memcpy(query.buffer, entry->Label, length);
    query.buffer[length] = 0;
    return length;
}

template <typename T>
bool Store(const Query &query, DWORD at, T value) {
    if (!query.buffer || at + sizeof value > query.bufferSize)
        return false;
    std::memcpy(query.buffer + at, &value, sizeof value);
    return true;
}

// The value of an entry as its request returns it, stored into the buffer when one is given:
// papers as 16 bits, everything else as 32.
DWORD AnswerValue(const Query &query, const OPTION_ENTRY *entry) {
    if (!entry)
        return 0;
    LONG value = EntryValue(query.header, entry);
    if (query.header->Kind == DDF_STRUCT_PPER) {
        Store(query, 0, static_cast<WORD>(value));
        return static_cast<WORD>(value);
    }
    Store(query, 0, value);
    return static_cast<DWORD>(value);
}

const OPTION_ENTRY *ById(const Query &query, DWORD id) {
    return EntryById(query.table, query.header, id);
}

// `count` numbers of a paper entry from `from` into the buffer at `at`; false when no room.
bool StorePaperNumbers(const Query &query, DWORD at, const OPTION_ENTRY *entry, DWORD from,
                       DWORD count) {
    LONG numbers[4];
    PaperNumbers(entry, from, numbers, count);
    if (at + count * sizeof(LONG) > query.bufferSize)
        return false;
    std::memcpy(query.buffer + at, numbers, count * sizeof(LONG));
    return true;
}

// Writes the numbers of every entry while they fit; the number of entries written.
DWORD AllPaperNumbers(const Query &query, DWORD from, DWORD count) {
    EntryWalk walk(query.table, query.header);
    DWORD written = 0;
    while (const OPTION_ENTRY *entry = walk.Next()) {
        if (!StorePaperNumbers(query, written * count * sizeof(LONG), entry, from, count))
            break;
        ++written;
    }
    return written;
}

// The numbers of one entry; the entry id asked for, or 0 when it is missing or has no room.
DWORD OnePaperNumbers(const Query &query, DWORD id, DWORD from, DWORD count) {
    const OPTION_ENTRY *entry = ById(query, id);
    return entry && StorePaperNumbers(query, 0, entry, from, count) ? id : 0;
}

DWORD Count(const Query &q) {
    return EntryCount(q.table, q.header);
}

DWORD Labels(const Query &q) {
    if (q.width == 0)
        return 0;
    EntryWalk walk(q.table, q.header);
    DWORD slots = 0;
    while (const OPTION_ENTRY *entry = walk.Next()) {
        DWORD at = slots * q.width;
        if (at + q.width > q.bufferSize)
            break;
        std::memset(q.buffer + at, 0, q.width);
        Query slot = q;
        slot.buffer = q.buffer + at;
        slot.bufferSize = q.width;
        CopyLabel(slot, entry);
        ++slots;
    }
    return slots * q.width;
}

DWORD Label(const Query &q) {
    return CopyLabel(q, ById(q, q.index));
}
DWORD DefaultLabel(const Query &q) {
    return CopyLabel(q, ById(q, q.header->DefaultEntry));
}

DWORD Values(const Query &q) {
    EntryWalk walk(q.table, q.header);
    DWORD written = 0;
    while (const OPTION_ENTRY *entry = walk.Next()) {
        LONG value = EntryValue(q.header, entry);
        bool stored = q.width == 2 ? Store(q, written * 2, static_cast<WORD>(value))
                                   : Store(q, written * 4, value);
        if (!stored)
            break;
        ++written;
    }
    return written;
}

DWORD Value(const Query &q) {
    return AnswerValue(q, ById(q, q.index));
}
DWORD DefaultValue(const Query &q) {
    return AnswerValue(q, ById(q, q.header->DefaultEntry));
}
DWORD Minimum(const Query &q) {
    return AnswerValue(q, ById(q, q.header->MinimumEntry));
}
DWORD Maximum(const Query &q) {
    return AnswerValue(q, ById(q, q.header->MaximumEntry));
}
DWORD Level(const Query &q) {
    return AnswerValue(q, ById(q, q.header->LevelEntry));
}

// The label of a bound; the bound's entry id.
DWORD BoundLabel(const Query &q, WORD id) {
    const OPTION_ENTRY *entry = ById(q, id);
    if (!entry)
        return 0;
    CopyLabel(q, entry);
    return id;
}
DWORD MinimumLabel(const Query &q) {
    return BoundLabel(q, q.header->MinimumEntry);
}
DWORD MaximumLabel(const Query &q) {
    return BoundLabel(q, q.header->MaximumEntry);
}
DWORD LevelLabel(const Query &q) {
    return BoundLabel(q, q.header->LevelEntry);
}

DWORD Sizes(const Query &q) {
    return AllPaperNumbers(q, PAPER_ENTRY_SIZE, 2);
}
DWORD Size(const Query &q) {
    return OnePaperNumbers(q, q.index, PAPER_ENTRY_SIZE, 2);
}
DWORD DefaultSize(const Query &q) {
    return OnePaperNumbers(q, q.header->DefaultEntry, PAPER_ENTRY_SIZE, 2);
}
DWORD Areas(const Query &q) {
    return AllPaperNumbers(q, PAPER_ENTRY_AREA, 4);
}
DWORD Area(const Query &q) {
    return OnePaperNumbers(q, q.index, PAPER_ENTRY_AREA, 4);
}
DWORD DefaultArea(const Query &q) {
    return OnePaperNumbers(q, q.header->DefaultEntry, PAPER_ENTRY_AREA, 4);
}

struct Request {
    unsigned kinds;
    bool answersWithoutBuffer;
    DWORD (*answer)(const Query &);
};

// Indexed by request code; row 0 is unused.
constexpr Request kRequests[] = {
    {0, false, nullptr},
    {kAll, true, Count},              // OQ_COUNT
    {kItem | kPaper, false, Labels},  // OQ_LABELS
    {kAll, false, Label},             // OQ_LABEL
    {kAll, false, DefaultLabel},      // OQ_DEFAULT_LABEL
    {kAll, false, Values},            // OQ_VALUES
    {kAll, true, Value},              // OQ_VALUE
    {kAll, true, DefaultValue},       // OQ_DEFAULT_VALUE
    {kRange, true, Minimum},          // OQ_MINIMUM
    {kRange, true, Maximum},          // OQ_MAXIMUM
    {kRange, true, Level},            // OQ_LEVEL
    {kRange, false, MinimumLabel},    // OQ_MINIMUM_LABEL
    {kRange, false, MaximumLabel},    // OQ_MAXIMUM_LABEL
    {kRange, false, LevelLabel},      // OQ_LEVEL_LABEL
    {kPaper, false, Sizes},           // OQ_SIZES
    {kPaper, false, Size},            // OQ_SIZE
    {kPaper, false, DefaultSize},     // OQ_DEFAULT_SIZE
    {kPaper, false, Areas},           // OQ_AREAS
    {kPaper, false, Area},            // OQ_AREA
    {kPaper, false, DefaultArea},     // OQ_DEFAULT_AREA
};
static_assert(sizeof kRequests / sizeof kRequests[0] == OQ_DEFAULT_AREA + 1);

// The first character decides most comparisons of a lookup over the whole table.
bool NameIs(const OPTION_HEADER *header, const CHAR *name) {
    return header->Name[0] == name[0] &&
           std::strncmp(header->Name, name, sizeof header->Name) == 0 &&
           std::strlen(name) < sizeof header->Name;
}

}  // namespace
}  // namespace settings

using namespace settings;

const OPTION_HEADER *FindOption(const OPTION_TABLE *table, const CHAR *name) {
    if (!table || !name)
        return nullptr;
    for (int slot = 0; slot < OPTION_FIXED_SLOTS; ++slot) {
        WORD offset = table->FixedSlots[slot];
        if (offset && NameIs(HeaderAt(table, offset), name))
            return HeaderAt(table, offset);
    }
    for (DWORD slot = 0; slot < table->NamedCount; ++slot) {
        WORD offset = NamedSlot(table, slot);
        if (offset == 0)
            break;
        if (NameIs(HeaderAt(table, offset), name))
            return HeaderAt(table, offset);
    }
    return nullptr;
}

const OPTION_HEADER *OptionAt(const OPTION_TABLE *table, DWORD index) {
    if (!table)
        return nullptr;
    // The filled fixed slots in their order, then the named ones.
    for (int slot = 0; slot < OPTION_FIXED_SLOTS; ++slot) {
        WORD offset = table->FixedSlots[slot];
        if (offset && index-- == 0)
            return HeaderAt(table, offset);
    }
    if (index >= table->NamedCount)
        return nullptr;
    WORD offset = NamedSlot(table, index);
    return offset ? HeaderAt(table, offset) : nullptr;
}

DWORD QueryOption(const OPTION_TABLE *table, const CHAR *name, WORD request, void *buffer,
                  DWORD bufferSize, WORD index, WORD width) {
    if (request < OQ_COUNT || request > OQ_DEFAULT_AREA)
        return 0;
    const Request &row = kRequests[request];
    if (!buffer && !row.answersWithoutBuffer)
        return 0;
    const OPTION_HEADER *header = FindOption(table, name);
    if (!header || !(row.kinds & MaskOfKind(header->Kind)))
        return 0;
    Query query = {table, header, static_cast<unsigned char *>(buffer), buffer ? bufferSize : 0,
                   index, width};
    return row.answer(query);
}
