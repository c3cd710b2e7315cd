// Fuzz target: any bytes as a resource script and the files it may read. The input is cut at
// each line "%%%%" into the script "main.rc", its header "ids.h", "common.rc" in the include
// folder and the bitmap "picture.bmp"; the script is compiled with that include folder, and a
// compiled script is laid out as a resource table, which must be one the platform accepts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "compiler.h"
#include "fuzz_root.h"
#include "resource/resource_table.h"

namespace {

constexpr std::string_view kSeparator = "\n%%%%\n";
constexpr const char *kFiles[] = {"main.rc", "ids.h", "include/common.rc", "picture.bmp"};

void Check(bool promise) {
    if (!promise)
        std::abort();
}

bool Write(const std::string &path, std::string_view bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // An empty part has no data to point at.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The checks the platform makes of a module's table before it reads one entry of it.
void CheckTable(const std::vector<uint8_t> &table, size_t resources) {
    namespace layout = platform::resource_table;
    layout::Header header;
    Check(table.size() >= sizeof header && table.size() % 4 == 0);
    std::memcpy(&header, table.data(), sizeof header);
    Check(std::memcmp(header.magic, layout::kMagic, sizeof header.magic) == 0 &&
          header.tableSize == table.size() && header.entryCount == resources &&
          sizeof header + uint64_t{header.entryCount} * sizeof(layout::Entry) <=
              header.poolOffset &&
          uint64_t{header.poolOffset} + header.poolSize <= header.tableSize);
    for (uint32_t index = 0; index < header.entryCount; ++index) {
        layout::Entry entry;
        std::memcpy(&entry, table.data() + sizeof header + index * sizeof entry, sizeof entry);
        Check(entry.offset % 4 == 0 && uint64_t{entry.offset} + entry.size <= header.tableSize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string folder = [] {
        const std::string made = FuzzRoot() + "/rc";
        std::filesystem::create_directories(made + "/include");
        return made;
    }();
    // Every run gives every file the bytes of its part, empty where the input has fewer parts, so
    // no file keeps an earlier input's bytes. A file already holding its part is left as it is:
    // most inputs differ from the last one in one part, and writing four files took a tenth of
    // every run.
    static std::string held[std::size(kFiles)];
    static bool heldValid[std::size(kFiles)];
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    for (size_t file = 0; file < std::size(kFiles); ++file) {
        const size_t cut = rest.find(kSeparator);
        const std::string_view part = rest.substr(0, cut);
        if (!heldValid[file] || held[file] != part) {
            heldValid[file] = Write(folder + "/" + kFiles[file], part);
            held[file].assign(part);
        }
        rest = cut == std::string_view::npos ? std::string_view()
                                             : rest.substr(cut + kSeparator.size());
    }

    r42rc::Options options;
    options.includeDirs.push_back(folder + "/include");
    r42rc::Result result;
    if (!r42rc::CompileScript(folder + "/main.rc", options, result)) {
        Check(!result.error.empty());  // a refused script says where and why
        return 0;
    }
    std::vector<uint8_t> table;
    std::string error;
    if (!r42rc::LayOutTable(result.resources, table, error)) {
        Check(!error.empty());
        return 0;
    }
    CheckTable(table, result.resources.size());
    Check(r42rc::TableSource(table, "main.rc").size() > 4 * table.size());
    return 0;
}
