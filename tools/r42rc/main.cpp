// r42rc: compiles a module's resource script into the C++ source of its resource table.
//
//   r42rc [-I DIR]... -o TABLE.cpp [--depfile FILE] SCRIPT.rc
//
// A refused script gives "file:line: message" on standard error and exit status 1; the output
// is written only when the whole script compiled, so a build never links half a table.
#include <cstdio>
#include <string>

#include "compiler.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: r42rc [-I DIR]... -o TABLE.cpp [--depfile FILE] SCRIPT.rc\n");
    return 2;
}

// Writes through a temporary file and a rename, so a reader never sees half an output.
bool WriteWhole(const std::string &path, const std::string &text) {
    const std::string temporary = path + ".tmp";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fclose(file) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Make's rule syntax escapes spaces in file names.
std::string DependencyName(const std::string &path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    r42rc::Options options;
    std::string output, depfile, script;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-I" && i + 1 < argc)
            options.includeDirs.push_back(argv[++i]);
        else if (argument.size() > 2 && argument.compare(0, 2, "-I") == 0)
            options.includeDirs.push_back(argument.substr(2));
        else if (argument == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (argument == "--depfile" && i + 1 < argc)
            depfile = argv[++i];
        else if (!argument.empty() && argument[0] != '-' && script.empty())
            script = argument;
        else
            return Usage();
    }
    if (script.empty() || output.empty())
        return Usage();

    r42rc::Result result;
    std::vector<uint8_t> table;
    std::string error;
    if (!r42rc::CompileScript(script, options, result) ||
        !r42rc::LayOutTable(result.resources, table, error)) {
        std::fprintf(stderr, "%s\n", result.error.empty() ? error.c_str() : result.error.c_str());
        return 1;
    }
    const std::string name = script.substr(script.rfind('/') + 1);
    if (!WriteWhole(output, r42rc::TableSource(table, name))) {
        std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
        return 1;
    }
    if (!depfile.empty()) {
        std::string rule = DependencyName(output) + ":";
        for (const std::string &input : result.inputs)
            rule += " " + DependencyName(input);
        if (!WriteWhole(depfile, rule + "\n")) {
            std::fprintf(stderr, "%s: cannot be written\n", depfile.c_str());
            return 1;
        }
    }
    return 0;
}
