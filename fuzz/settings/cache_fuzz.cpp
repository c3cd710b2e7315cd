// Fuzz target of the cache reader: any bytes as a cache file, read as beside a description and
// as alone, are either refused or give a table that every request reads without leaving its
// bytes (the sanitizer sees each byte beyond them). A sealed cache read beside its description
// gives just what it read alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "option_table_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An exact copy, so a read one byte beyond the image is caught.
    std::vector<uint8_t> image(data, data + size);
    // The description the seal names, whatever it names, so sealed inputs get past the seal.
    OPTION_TEXT_IDENTITY text = {};
    if (size >= sizeof(OPTION_CACHE_SEAL)) {
        OPTION_CACHE_SEAL seal;
        std::memcpy(&seal, data + size - sizeof seal, sizeof seal);
        text = {seal.TextSize, seal.TextTime};
    }
    OPTION_TABLE *alone = ReadOptionCache(image.data(), static_cast<DWORD>(size), nullptr);
    OPTION_TABLE *beside = ReadOptionCache(image.data(), static_cast<DWORD>(size), &text);
    if (beside && (!alone || std::memcmp(alone, beside, beside->TotalSize) != 0))
        std::abort();
    if (alone)
        QueryEveryOption(alone);
    FreeOptionTable(&alone);
    FreeOptionTable(&beside);
    return 0;
}
