// r42rc: the resource compiler of the build. It reads a resource script in the conventional
// Windows resource-script syntax (the subset the package's modules use) and lays its resources
// out as the resource table the platform finds through a module handle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace r42rc {

// A resource type or name: an integer identifier, or an upper-case name.
struct ResourceId {
    bool isNumber = true;
    uint32_t number = 0;
    std::u16string name;
};

struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
    std::string where;  // "file:line" of the statement, for messages about it
};

struct Options {
    std::vector<std::string> includeDirs;  // searched after the including file's own folder
};

struct Result {
    std::vector<Resource> resources;
    std::vector<std::string> inputs;  // every file read, for the build's dependency list
    std::string error;                // "file:line: message" when the script is refused
};

// Compiles the script at `path`; false with `result.error` set when it is refused.
bool CompileScript(const std::string &path, const Options &options, Result &result);

// The resource table of the platform's layout; false with `error` on duplicates or a table that
// would not fit its 32-bit offsets.
bool LayOutTable(std::vector<Resource> resources, std::vector<uint8_t> &table, std::string &error);

// A C++ source that defines the table as the module's exported table symbol.
std::string TableSource(const std::vector<uint8_t> &table, const std::string &scriptName);

}  // namespace r42rc
