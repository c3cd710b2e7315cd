// Test support: every test runs in a fresh platform root of its own, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/types.h"

namespace testsupport {

// A temporary platform root: drive C: of the platform for the life of the object.
class PlatformRoot {
public:
    PlatformRoot();
    ~PlatformRoot();
    PlatformRoot(const PlatformRoot &) = delete;
    PlatformRoot &operator=(const PlatformRoot &) = delete;

    const std::string &hostPath() const { return root_; }
    // The host path of a path below the root, given with slashes ("WINDOWS/system32").
    std::string Host(const std::string &relative) const { return root_ + "/" + relative; }
    // Writes a host file below the root (directories created); returns its host path.
    std::string WriteFile(const std::string &relative, const std::string &bytes) const;
    std::string ReadFile(const std::string &relative) const;

private:
    std::string root_;
};

// A gtest fixture that gives each test its own root.
class PlatformTest : public ::testing::Test {
protected:
    PlatformRoot root;
};

// Host directory where the build puts modules and programs (R42_OUTPUT_DIR, else the build's).
std::string OutputDir();
// The source tree, for shipped data such as install/.
std::string SourceDir();

// std::u16string from a UTF-8 literal, for readable Windows paths in tests.
std::u16string W(const std::string &utf8);
std::string Narrow(const std::u16string &wide);

}  // namespace testsupport
