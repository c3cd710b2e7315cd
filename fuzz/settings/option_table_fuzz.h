// Shared by the settings fuzz targets: every request of QueryOption on every option of a
// table, so each target shows that a table it accepted is read inside its own bytes.
#pragma once

#include <cstring>

#include "settings/option_table.h"
#include "settings/settings_record.h"

// Each option gets every request once; the entry index and the room given (plenty, too little,
// none) turn with the request and the option's place, so a table of a few options already
// reaches every combination without a name lookup for each of them. Past the first options,
// whose kinds a description's fixed options already cover, one request each is enough: every
// request costs a lookup by name over the whole table.
inline void QueryEveryOption(const OPTION_TABLE *table) {
    static unsigned char buffer[4096];
    const unsigned char *image = reinterpret_cast<const unsigned char *>(table);
    WORD place = 0;
    auto visit = [&](WORD offset) {
        const OPTION_HEADER *header = reinterpret_cast<const OPTION_HEADER *>(image + offset);
        char name[OPTION_NAME_MAX + 1];
        std::memcpy(name, header->Name, sizeof name);
        constexpr WORD kRequests = OQ_DEFAULT_AREA + 2, kSweptOptions = 24;
        const WORD first = place < kSweptOptions ? 0 : place % kRequests;
        const WORD end = place < kSweptOptions ? kRequests : first + 1;
        for (WORD request = first; request < end; ++request) {
            const WORD turn = static_cast<WORD>(request + place);
            const WORD index = turn % 3;
            if (turn / 3 % 3 == 0)
                (void)QueryOption(table, name, request, buffer, sizeof buffer, index, 64);
            else if (turn / 3 % 3 == 1)
                (void)QueryOption(table, name, request, buffer, 7, index, 2);
            else
                (void)QueryOption(table, name, request, nullptr, 0, index, 0);
        }
        (void)FindOptionValue(table, name, 257, buffer, MATCH_LOW_WORD);
        ++place;
    };
    for (int slot = 0; slot < OPTION_FIXED_SLOTS; ++slot)
        if (table->FixedSlots[slot])
            visit(table->FixedSlots[slot]);
    for (DWORD slot = 0; slot < table->NamedCount; ++slot) {
        WORD offset;
        std::memcpy(&offset, image + OPTION_TABLE_FIXED_HEADER + 2 * slot, sizeof offset);
        if (offset)
            visit(offset);
    }
    DRIVER_DEVMODE record;
    BuildDefaultSettings(table, &record, u"fuzz", nullptr);
    NormalizeSettings(table, &record);
}
