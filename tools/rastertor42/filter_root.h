// The filter's own platform root per CUPS printer: the R-42 driver installed once into a folder
// under CUPS's cache folder (or the root the PPD names), and installed again when the package
// it came from has changed.
#pragma once

#include <string>

namespace rastertor42 {

struct RootChoice {
    std::string ppdRoot;   // the PPD's *KestronPlatformRoot, or empty
    std::string cacheDir;  // CUPS_CACHEDIR, or empty
    std::string tmpDir;    // TMPDIR, or empty
    std::string queue;     // PRINTER: the CUPS queue name
};

// The host folder of the printer's root: the PPD's root as it stands, else
// <cache>/kestron-r42/<queue> with the cache folder CUPS names, else
// <temporary folder>/kestron-r42-<uid>/<queue>.
std::string RootFolder(const RootChoice &choice);

// Makes `folder` the platform root with the R-42 installed in it, under a lock so jobs that
// start together install once. False with `error` when it cannot, or when the folder is a link
// or another user's.
[[nodiscard]] bool PrepareRoot(const std::string &folder, std::string &error);

}  // namespace rastertor42
