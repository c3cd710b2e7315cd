// The layout of a module's resource table: what the resource compiler (r42rc) writes at build
// time and the platform's resource functions read through the module handle. One place for it,
// included by both sides.
//
// The table is one little-endian block, 4-byte aligned: a header, the directory of resources
// (sorted by type, then name, then language, so a lookup can stop early and duplicates show up
// as neighbours), a pool of resource names, and the resources' data, each resource starting on
// a 4-byte boundary as the dialog template layout requires. A type or name below 0x10000 is an
// integer identifier; a value with kNameInPool set is the offset of a name in the pool, stored
// as a 16-bit length and that many upper-case UTF-16 units (resource names match without regard
// to case).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::resource_table {

// The exported symbol through which the platform finds a module's table (dlsym on the module).
inline constexpr char kSymbolName[] = "r42_resource_table";

inline constexpr char kMagic[8] = {'R', '4', '2', 'R', 'S', 'R', 'C', '1'};
inline constexpr uint32_t kNameInPool = 0x80000000u;

struct Header {
    char magic[8];
    uint32_t tableSize;   // bytes of the whole table, header included
    uint32_t entryCount;  // directory entries that follow the header
    uint32_t poolOffset;  // where the name pool starts, from the table's start
    uint32_t poolSize;
};

struct Entry {
    uint32_t type;      // integer identifier, or kNameInPool | pool offset
    uint32_t name;      // likewise
    uint16_t language;  // LANGID
    uint16_t reserved;
    uint32_t offset;  // of the data, from the table's start; a multiple of 4
    uint32_t size;    // bytes of data
};

static_assert(sizeof(Header) == 24 && offsetof(Header, entryCount) == 12);
static_assert(sizeof(Entry) == 20 && offsetof(Entry, offset) == 12);

}  // namespace platform::resource_table
