// The tests' own reading of a dialog template in the documented DLGTEMPLATE / DLGTEMPLATEEX
// layout, field by field, with the alignment checked: the oracle for what r42rc writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resourcetest {

// A name-or-ordinal field: `ordinal` when the field is 0xFFFF and a number, else `text`.
struct NameOrOrdinal {
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::u16string text;
};

struct ItemTemplate {
    size_t offset = 0;  // of the item from the template's start
    uint32_t helpId = 0, exStyle = 0, style = 0, id = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal windowClass, title;
    uint16_t extraCount = 0;
};

struct DialogTemplate {
    bool extended = false;
    uint32_t helpId = 0, exStyle = 0, style = 0;
    uint16_t itemCount = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu, windowClass;
    std::u16string title;
    uint16_t pointSize = 0, weight = 0;
    uint8_t italic = 0, charset = 0;
    std::u16string typeface;
    std::vector<ItemTemplate> items;
    size_t end = 0;  // where the last item ends
};

// Reads the template; false with `error` when it is cut short or misaligned.
bool ReadDialogTemplate(const uint8_t *data, size_t size, DialogTemplate &dialog,
                        std::string &error);

}  // namespace resourcetest
