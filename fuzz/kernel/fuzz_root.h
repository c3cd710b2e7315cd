// A platform root for a fuzzing process: one temporary folder, made at the first input and
// removed when the process ends. It lies in memory (/dev/shm) where the host has that: targets
// write their input to a file for every run, and a disk file system writes a truncated and
// rewritten file back at its close, which cost more than the run itself.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/host.h"

inline const std::string &FuzzRoot() {
    // Never destroyed, so the exit handler that removes the folder can still read its name.
    static const std::string *root = [] {
        char inMemory[] = "/dev/shm/r42-fuzz-XXXXXX";
        char onDisk[] = "/tmp/r42-fuzz-XXXXXX";
        const char *folder = mkdtemp(inMemory);
        if (!folder)
            folder = mkdtemp(onDisk);
        auto *made = new std::string(folder ? folder : "/tmp/r42-fuzz");
        PlatformSetRoot(made->c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzRoot(), ignored);
        });
        return made;
    }();
    return *root;
}
