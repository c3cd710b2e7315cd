// Fuzz target of the description compiler: any text either compiles into a sound table, which
// is then read through every request, or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "option_table_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 20)
        return 0;
    DESCRIPTION_LOAD_FAULT fault;
    OPTION_TABLE *table = CompileOptionText(reinterpret_cast<const CHAR *>(data),
                                            static_cast<DWORD>(size), nullptr, nullptr, &fault);
    if (table) {
        // What the compiler makes must pass the checks every cache passes.
        if (!ValidateOptionTable(table, table->TotalSize))
            std::abort();
        QueryEveryOption(table);
        FreeOptionTable(&table);
    }
    return 0;
}
