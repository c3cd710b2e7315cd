// Fuzz target: any UTF-16 text as a Windows path; whatever maps must stay inside the root.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_root.h"
#include "platform/host.h"
#include "platform/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &root = FuzzRoot();
    std::u16string path;
    for (size_t i = 0; i + 1 < size; i += 2)
        path.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    std::string host;
    if (!platform::MapPath(path.c_str(), host))
        return 0;
    if (host != root && host.compare(0, root.size() + 1, root + "/") != 0)
        std::abort();
    std::u16string windows;
    if (!platform::UnmapPath(host, windows))
        std::abort();
    return 0;
}
