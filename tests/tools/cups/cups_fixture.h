// Real CUPS around the R-42: a scratch folder with CUPS's program folder in it (CUPS's own
// filters and backends, and our rastertor42 beside them), the PPD r42ppd makes, and the
// programs run as a person or cupsd runs them, their output kept for the checks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_root.h"
#include "printer_stream.h"

namespace cupstest {

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs a shell command line with standard output and error caught in files of `folder`
// (standard output in `outPath` instead when one is given; `out` is then empty).
ProgramRun RunCommand(const std::string &folder, const std::string &command,
                      const std::string &outPath = "");
std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &bytes);
// A word quoted for the shell.
std::string Quoted(const std::string &word);

// Two printer streams have the same jobs, sheets, sheet set-ups and plane geometry, and their
// planes' bytes differ by at most `tolerance` on average.
void ExpectSameSheets(const outputtest::PrinterStream &a, const outputtest::PrinterStream &b,
                      double tolerance);

// The checks of r42emu on a printer stream: its exit status and its summary.
ProgramRun Emulate(const std::string &folder, const std::string &streamPath);

// The folders and files CUPS needs around the R-42 in a scratch folder: CUPS's program
// folder with our filter in it, the PPD r42ppd writes, cupsfilter's configuration.
struct CupsFolders {
    // False with `error` when the folder cannot be set up.
    [[nodiscard]] bool Make(const std::string &scratch, std::string &error);
    std::string Folder(const std::string &name) const { return folder + "/" + name; }
    std::string folder;
    // CUPS's program folder with our filter in it (CUPS_SERVERBIN).
    std::string serverBin;
    // The PPD r42ppd writes for the shipped description, and one that names the filter's
    // platform root (cupsfilter gives the filter no cache folder of its own).
    std::string ppd, ppdWithRoot;
    // cupsfilter's configuration: our program folder, CUPS's data.
    std::string cupsFilesConf;

    // cupsfilter of `file` to the printer's bytes with the given -o options: the PPD's filters
    // are used with -e, and the chain ends at the printer's own type (or at `type`).
    ProgramRun CupsFilter(const std::string &file, const std::string &options,
                          const std::string &out, const std::string &type = "") const;
    // r42print of `file` with these arguments on the platform root `root`, where it installs
    // the printer first; the stream it sends.
    outputtest::PrinterStream R42Print(const std::string &root, const std::string &file,
                                       const std::string &arguments) const;
    // rastertor42 run as CUPS runs it, on a raster file, with the PPD and these options.
    ProgramRun Filter(const std::string &rasterFile, const std::string &options,
                      const std::string &out, const std::string &copies = "1") const;
};

class CupsTest : public testsupport::PlatformTest, protected CupsFolders {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(Make(root.hostPath(), error)) << error;
    }
};

// A photo of w x h with colour regions a misplaced or mixed-up plane would show.
std::vector<unsigned char> PhotoRgb(int width, int height);
std::string PhotoJpeg(int width, int height);
// A PDF of `pages` pages of the size given in points, each filled with a colour of its own.
std::string ColourPdf(int pages, double width, double height);

// CUPS raster pages of the standard paper at 390 dpi, filled by `fill(x, y, rgb)`.
struct RasterPage {
    unsigned width = 1280, height = 1848, dpi = 390;
    unsigned pageWidth = 236, pageHeight = 341;  // points
    unsigned bitsPerPixel = 24;
    const char *sizeName = "Standard83x120mm";
    unsigned linesWritten = ~0u;  // fewer than `height`: the stream ends there
};
std::string RasterStream(const std::vector<RasterPage> &pages);

}  // namespace cupstest
