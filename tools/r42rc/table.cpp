// The resource table of a module: the compiled resources laid out as the platform reads them
// (resource/resource_table.h), and the C++ source that links it into the module.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "compiler.h"
#include "resource/resource_table.h"

namespace r42rc {
namespace {

namespace layout = platform::resource_table;

// Integer identifiers sort before names, names by their units.
bool IdLess(const ResourceId &a, const ResourceId &b) {
    // A number and a name never compare equal, so their kinds decide first: 5 sorts before 10, and
    // 10 before the name "A".
    if (a.isNumber != b.isNumber)
        return a.isNumber;
    return a.isNumber ? a.number < b.number : a.name < b.name;
}

// Compares just the member that isNumber selects, so whatever the unused one holds has no effect.
// LayOutTable relies on this agreeing with IdLess.
bool IdEqual(const ResourceId &a, const ResourceId &b) {
    return a.isNumber == b.isNumber && (a.isNumber ? a.number == b.number : a.name == b.name);
}

// Quotes names, so that in an error message the name "10" can be told from the number 10.
std::string Describe(const ResourceId &id) {
    if (id.isNumber)
        return std::to_string(id.number);
    return "\"" + std::string(id.name.begin(), id.name.end()) + "\"";
}

void Put(std::vector<uint8_t> &out, size_t at, const void *bytes, size_t size) {
    std::memcpy(out.data() + at, bytes, size);
}

}  // namespace

// Builds the table in the order header, entries, name pool, data. The resources are taken by value
// because they are sorted here, and entry i describes resource i from then on. On failure error is
// set and table is left untouched, since it is first written after the last check.
bool LayOutTable(std::vector<Resource> resources, std::vector<uint8_t> &table, std::string &error) {
    std::stable_sort(resources.begin(), resources.end(), [](const Resource &a, const Resource &b) {
        if (!IdEqual(a.type, b.type))
            return IdLess(a.type, b.type);
        if (!IdEqual(a.name, b.name))
            return IdLess(a.name, b.name);
        return a.language < b.language;
    });
    // After the sort equal keys are neighbours, so comparing each resource with the one before
    // finds every duplicate. The sort is stable, so a is the one that came earlier in the input,
    // as the message says.
    for (size_t i = 1; i < resources.size(); ++i) {
        const Resource &a = resources[i - 1], &b = resources[i];
        if (IdEqual(a.type, b.type) && IdEqual(a.name, b.name) && a.language == b.language) {
            error = b.where + ": resource " + Describe(b.name) + " of type " + Describe(b.type) +
                    " is defined twice (first at " + a.where + ")";
            return false;
        }
    }

    // The name pool: each distinct name once.
    std::vector<uint8_t> pool;
    std::vector<std::pair<std::u16string, uint32_t>> pooled;
    // Gives the value an entry stores for an identifier: the number itself, or kNameInPool
    // combined with the name's byte offset in the pool. A name seen before gets its earlier offset
    // back.
    auto poolName = [&](const ResourceId &id) -> uint32_t {
        if (id.isNumber)
            return id.number;
        for (const auto &[name, offset] : pooled)
            if (name == id.name)
                return layout::kNameInPool | offset;
        const uint32_t offset = uint32_t(pool.size());
        const uint16_t length = uint16_t(id.name.size());
        // The length in units and then each unit go low byte first, whatever the host's byte
        // order. "AB" takes six bytes, 2 0 65 0 66 0, with no terminator, so the next name would
        // start at offset 6.
        pool.push_back(uint8_t(length));
        pool.push_back(uint8_t(length >> 8));
        for (char16_t unit : id.name) {
            pool.push_back(uint8_t(unit));
            pool.push_back(uint8_t(unit >> 8));
        }
        pooled.push_back({id.name, offset});
        return layout::kNameInPool | offset;
    };
    std::vector<layout::Entry> entries(resources.size());
    for (size_t i = 0; i < resources.size(); ++i) {
        // Must come before poolName, which stores the length in 16 bits.
        if ((!resources[i].type.isNumber && resources[i].type.name.size() > 0xFFFF) ||
            (!resources[i].name.isNumber && resources[i].name.name.size() > 0xFFFF)) {
            error = resources[i].where + ": a resource name is longer than 65535 units";
            return false;
        }
        entries[i].type = poolName(resources[i].type);
        entries[i].name = poolName(resources[i].name);
        entries[i].language = resources[i].language;
    }
    // Pads after the last name so that the pool's size is a multiple of four: 6 bytes become 8.
    // Names inside the pool are not padded.
    while (pool.size() % 4 != 0)
        pool.push_back(0);

    const uint64_t poolOffset = sizeof(layout::Header) + entries.size() * sizeof(layout::Entry);
    uint64_t size = poolOffset + pool.size();
    for (size_t i = 0; i < resources.size(); ++i) {
        entries[i].offset = uint32_t(size);
        // The entry keeps the exact length, while the next offset moves on by the length rounded
        // up to four: 5 bytes of data have size 5 but take 8.
        entries[i].size = uint32_t(resources[i].data.size());
        size += (resources[i].data.size() + 3) & ~uint64_t(3);
        // The sum is kept in 64 bits, so it is compared before anything can wrap. Passing this
        // check is what makes the 32-bit offsets and sizes in the entries and header exact.
        if (size > 0x7FFFFFFF) {
            error = resources[i].where + ": the resources do not fit a table of 2 GiB";
            return false;
        }
    }

    // The zero fill also supplies the padding bytes between resources, which no later copy writes.
    table.assign(size, 0);
    layout::Header header{};
    std::memcpy(header.magic, layout::kMagic, sizeof header.magic);
    header.tableSize = uint32_t(size);
    header.entryCount = uint32_t(entries.size());
    header.poolOffset = uint32_t(poolOffset);
    header.poolSize = uint32_t(pool.size());
    Put(table, 0, &header, sizeof header);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes. The pool and the resource data are guarded for the same reason.
    if (!entries.empty())
        Put(table, sizeof header, entries.data(), entries.size() * sizeof(layout::Entry));
    if (!pool.empty())
        Put(table, poolOffset, pool.data(), pool.size());
    for (size_t i = 0; i < resources.size(); ++i)
        if (!resources[i].data.empty())
            Put(table, entries[i].offset, resources[i].data.data(), resources[i].data.size());
    return true;
}

std::string TableSource(const std::vector<uint8_t> &table, const std::string &scriptName) {
    std::string out = "// The resource table of " + scriptName + ", written by r42rc.\n";
    // A const array at namespace scope would otherwise be local to its source file; extern "C"
    // gives it external linkage and an unmangled name, and the used attribute keeps it although
    // nothing there refers to it.
    out += "extern \"C\" __attribute__((visibility(\"default\"), used, aligned(16))) const char ";
    out += layout::kSymbolName;
    // One element more than the table, for the zero that ends a string literal; C++ rejects a
    // literal that does not fit its array.
    out += "[" + std::to_string(table.size() + 1) + "] =\n";
    // Octal escapes: at most three digits, so a following digit never joins an escape.
    static const char kDigits[] = "01234567";
    // Writes 32 bytes a line, each line a literal of its own; the compiler joins adjacent literals
    // into one.
    for (size_t row = 0; row < table.size(); row += 32) {
        out += "    \"";
        for (size_t i = row; i < std::min(table.size(), row + 32); ++i) {
            const uint8_t byte = table[i];
            // Three digits are written even for small bytes: 0 becomes \000 and 167 becomes \247
            // (2 * 64 + 4 * 8 + 7).
            out += '\\';
            out += kDigits[byte >> 6];
            out += kDigits[(byte >> 3) & 7];
            out += kDigits[byte & 7];
        }
        out += "\"\n";
    }
    // With no rows the array would have no initializer, so an empty literal stands in and fills
    // its single element.
    if (table.empty())
        out += "    \"\"\n";
    out += ";\n";
    return out;
}

}  // namespace r42rc
