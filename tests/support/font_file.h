// The installed font file fontconfig gives for a pattern ("DejaVu Sans", "DejaVu Sans:bold"),
// for tests and benchmarks that render with FreeType themselves to compare with the platform.
#pragma once

#include <string>

namespace testsupport {

// Empty when fontconfig finds nothing.
std::string FontFile(const char *pattern);

}  // namespace testsupport
