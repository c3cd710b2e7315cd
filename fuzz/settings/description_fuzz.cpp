// Fuzz target of the description compiler: any text either compiles into a sound table, which
// is then read through every request, or is refused.
//
// A text is read up to its first 4 KiB: room for 128 options (one more than a table holds) and
// for every kind of line and refusal. A longer text costs more per run and reaches nothing
// further but the 64 KiB limit of the image, which takes some 9 KB of the tersest lines and is
// left to the compiler's own tests. So the seeds are the shipped description in three parts of
// under 4 KiB, and the fuzzer, which makes inputs up to the size of its largest seed, keeps to
// that size too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "option_table_fuzz.h"

namespace {
constexpr size_t kTextLimit = 4096;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size = std::min(size, kTextLimit);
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
