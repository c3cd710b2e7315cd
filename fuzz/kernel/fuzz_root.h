// A platform root for a fuzzing process: one temporary folder, made at the first input and
// removed when the process ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/host.h"

inline const std::string &FuzzRoot() {
    // Never destroyed, so the exit handler that removes the folder can still read its name.
    static const std::string *root = [] {
        char pattern[] = "/tmp/r42-fuzz-XXXXXX";
        auto *made = new std::string(mkdtemp(pattern) ? pattern : "/tmp/r42-fuzz");
        PlatformSetRoot(made->c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzRoot(), ignored);
        });
        return made;
    }();
    return *root;
}
