// Shared by the settings fuzz targets: every request of QueryOption on every option of a
// table, so each target shows that a table it accepted is read inside its own bytes.
#pragma once

#include <cstring>

#include "settings/option_table.h"
#include "settings/settings_record.h"

inline void QueryEveryOption(const OPTION_TABLE *table) {
    static unsigned char buffer[4096];
    const unsigned char *image = reinterpret_cast<const unsigned char *>(table);
    auto visit = [&](WORD offset) {
        const OPTION_HEADER *header = reinterpret_cast<const OPTION_HEADER *>(image + offset);
        char name[OPTION_NAME_MAX + 1];
        std::memcpy(name, header->Name, sizeof name);
        for (WORD request = 0; request <= OQ_DEFAULT_AREA + 1; ++request)
            for (WORD index = 0; index < 3; ++index) {
                (void)QueryOption(table, name, request, buffer, sizeof buffer, index, 64);
                (void)QueryOption(table, name, request, buffer, 7, index, 2);
                (void)QueryOption(table, name, request, nullptr, 0, index, 0);
            }
        (void)FindOptionValue(table, name, 257, buffer, MATCH_LOW_WORD);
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
