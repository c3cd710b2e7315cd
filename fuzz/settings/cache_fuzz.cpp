// Fuzz target of the cache validator: any bytes are either refused or form a table that every
// request reads without leaving its bytes (the sanitizer sees each byte beyond them).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "option_table_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An exact copy, so a read one byte beyond the image is caught.
    std::vector<uint8_t> image(data, data + size);
    if (!ValidateOptionTable(image.data(), static_cast<DWORD>(image.size())))
        return 0;
    QueryEveryOption(reinterpret_cast<const OPTION_TABLE *>(image.data()));
    return 0;
}
