// Reading the compiled image: option headers and entries addressed by 16-bit offsets, the
// entry rings, and the fixed option slots. Shared by the compiler, the validator and the
// queries so the layout is read in one way only.
#pragma once

#include <cstring>

#include "settings/option_table.h"

namespace settings {

struct FixedOption {
    const char *keyword;
    DWORD kind;
};

// The 15 fixed slots in slot order.
inline constexpr FixedOption kFixedOptions[OPTION_FIXED_SLOTS] = {
    {"Paper", DDF_STRUCT_PPER},         {"Scale", DDF_STRUCT_RNGE},
    {"Copies", DDF_STRUCT_RNGE},        {"Orientation", DDF_STRUCT_ITEM},
    {"InputSlot", DDF_STRUCT_ITEM},     {"Resolution", DDF_STRUCT_ITEM},
    {"Color", DDF_STRUCT_ITEM},         {"Duplex", DDF_STRUCT_ITEM},
    {"RenderingType", DDF_STRUCT_ITEM}, {"TTFont", DDF_STRUCT_ITEM},
    {"Collate", DDF_STRUCT_ITEM},       {"Media", DDF_STRUCT_ITEM},
    {"N_up", DDF_STRUCT_ITEM},          {"OutputSlot", DDF_STRUCT_ITEM},
    {"PrnMemory", DDF_STRUCT_ITEM},
};

inline DWORD HeaderSizeOfKind(DWORD kind) {
    return kind == DDF_STRUCT_RNGE ? OPTION_RANGE_HEADER_SIZE : OPTION_LIST_HEADER_SIZE;
}
inline DWORD EntrySizeOfKind(DWORD kind) {
    return kind == DDF_STRUCT_PPER ? OPTION_PAPER_ENTRY_SIZE : OPTION_ENTRY_SIZE;
}
inline DWORD TableHeaderSize(DWORD namedCount) {
    return namedCount ? OPTION_TABLE_FIXED_HEADER + 2 * namedCount : OPTION_TABLE_FIXED_HEADER + 2;
}

inline const unsigned char *ImageBytes(const OPTION_TABLE *table) {
    return reinterpret_cast<const unsigned char *>(table);
}
inline const OPTION_HEADER *HeaderAt(const OPTION_TABLE *table, WORD offset) {
    return reinterpret_cast<const OPTION_HEADER *>(ImageBytes(table) + offset);
}
inline const OPTION_ENTRY *EntryAt(const OPTION_TABLE *table, WORD offset) {
    return reinterpret_cast<const OPTION_ENTRY *>(ImageBytes(table) + offset);
}
inline WORD OffsetOf(const OPTION_TABLE *table, const void *piece) {
    return static_cast<WORD>(static_cast<const unsigned char *>(piece) - ImageBytes(table));
}

// Named-option slot i (0-based) of an image whose header holds at least i + 1 slots.
inline WORD NamedSlot(const OPTION_TABLE *table, DWORD i) {
    WORD offset;
    std::memcpy(&offset, ImageBytes(table) + OPTION_TABLE_FIXED_HEADER + 2 * i, sizeof offset);
    return offset;
}
inline void SetNamedSlot(OPTION_TABLE *table, DWORD i, WORD offset) {
    std::memcpy(reinterpret_cast<unsigned char *>(table) + OPTION_TABLE_FIXED_HEADER + 2 * i,
                &offset, sizeof offset);
}

// Papers keep a 16-bit identifier where other entries keep their 32-bit value.
inline LONG EntryValue(const OPTION_HEADER *header, const OPTION_ENTRY *entry) {
    if (header->Kind != DDF_STRUCT_PPER)
        return entry->Value;
    WORD identifier;
    std::memcpy(&identifier,
                reinterpret_cast<const unsigned char *>(entry) + PAPER_ENTRY_IDENTIFIER,
                sizeof identifier);
    return identifier;
}
// `count` signed 32-bit numbers of a paper entry from `offset` (size or printable area).
inline void PaperNumbers(const OPTION_ENTRY *entry, DWORD offset, LONG *out, DWORD count) {
    std::memcpy(out, reinterpret_cast<const unsigned char *>(entry) + offset, count * sizeof(LONG));
}

// Walks the ring of an option's entries in id order. Tables handed out by the library are
// validated, so every ring closes; the step limit still keeps a walk finite on any image.
class EntryWalk {
  public:
    EntryWalk(const OPTION_TABLE *table, const OPTION_HEADER *header)
        : table_(table),
          first_(header->FirstEntry),
          current_(header->FirstEntry),
          stepsLeft_(table->TotalSize / OPTION_ENTRY_SIZE + 1) {}
    const OPTION_ENTRY *Next() {
        if (current_ == 0 || stepsLeft_ == 0)
            return nullptr;
        const OPTION_ENTRY *entry = EntryAt(table_, current_);
        --stepsLeft_;
        current_ = entry->NextLink == first_ ? 0 : entry->NextLink;
        return entry;
    }

  private:
    const OPTION_TABLE *table_;
    WORD first_;
    WORD current_;
    DWORD stepsLeft_;
};

// The entry with this id, or none.
inline const OPTION_ENTRY *EntryById(const OPTION_TABLE *table, const OPTION_HEADER *header,
                                     DWORD id) {
    EntryWalk walk(table, header);
    DWORD position = 0;
    while (const OPTION_ENTRY *entry = walk.Next()) {
        if (position++ == id)
            return entry;
    }
    return nullptr;
}

inline DWORD EntryCount(const OPTION_TABLE *table, const OPTION_HEADER *header) {
    EntryWalk walk(table, header);
    DWORD count = 0;
    while (walk.Next())
        ++count;
    return count;
}

}  // namespace settings
