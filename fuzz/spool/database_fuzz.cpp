// Fuzz target: any bytes as the printer database. Reading never fails or overruns, and writing
// what was read is stable: the text written reads back to the same records, and writing that
// again gives the same text, so a rewrite never loses or changes a record, refused or not.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "spool/printerdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using platform::spool::FormatDatabase;
    using platform::spool::ParseDatabase;
    using platform::spool::PrinterDatabase;
    PrinterDatabase first, second;
    ParseDatabase(std::string(reinterpret_cast<const char *>(data), size), first);
    const std::string written = FormatDatabase(first);
    ParseDatabase(written, second);
    if (second.printers.size() != first.printers.size() ||
        second.drivers.size() != first.drivers.size() ||
        second.damaged.size() != first.damaged.size() || FormatDatabase(second) != written)
        std::abort();
    for (size_t i = 0; i < first.printers.size(); ++i)
        if (first.printers[i].name != second.printers[i].name ||
            first.printers[i].devMode != second.printers[i].devMode)
            std::abort();
    return 0;
}
