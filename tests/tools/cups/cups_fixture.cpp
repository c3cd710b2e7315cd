// The CUPS test bench: program folder, PPD, runs and test input.
#include "cups_fixture.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "jpeg_encoder.h"

namespace cupstest {

namespace fs = std::filesystem;

// Sets up a scratch CUPS around the printer's programs, makes test photos, PDFs and rasters in
// memory, runs commands through the shell and compares the printer streams that result. Make must
// succeed before CupsFilter, R42Print or Filter, which use the paths it sets. Runs go through
// RunCommand, whose capture files in the folder are overwritten by the next run, so runs sharing a
// folder must not overlap. File paths enter command lines through Quoted, where a quote inside a
// word closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string &word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A file that is missing or cannot be opened reads as an empty string, so a caller can poll for
// output that does not exist yet.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a program started next reads it.
void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ProgramRun RunCommand(const std::string &folder, const std::string &command,
                      const std::string &outPath) {
    const std::string out = outPath.empty() ? folder + "/run.out" : outPath;
    const std::string err = folder + "/run.err";
    // The redirections are appended to the text, so in a line of several commands they would catch
    // the output of the last one only.
    const int status = std::system((command + " >" + Quoted(out) + " 2>" + Quoted(err)).c_str());
    ProgramRun run;
    // The status is the shell's: a program it cannot find gives 127, while -1 means that the shell
    // could not be started or did not exit normally.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

// The ASSERT checks on sizes come before the loops that index both streams; they leave only this
// function, so the calling test goes on after a mismatch.
void ExpectSameSheets(const outputtest::PrinterStream &a, const outputtest::PrinterStream &b,
                      double tolerance) {
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(b.error, "");
    EXPECT_EQ(a.jobStarts, b.jobStarts);
    ASSERT_EQ(a.sheets.size(), b.sheets.size());
    for (size_t sheet = 0; sheet < a.sheets.size(); ++sheet) {
        SCOPED_TRACE("sheet " + std::to_string(sheet + 1));
        EXPECT_EQ(a.sheets[sheet].setup, b.sheets[sheet].setup);
        ASSERT_EQ(a.sheets[sheet].bands.size(), b.sheets[sheet].bands.size());
        for (size_t band = 0; band < a.sheets[sheet].bands.size(); ++band) {
            const auto &planesA = a.sheets[sheet].bands[band],
                       &planesB = b.sheets[sheet].bands[band];
            ASSERT_EQ(planesA.size(), planesB.size());
            for (size_t p = 0; p < planesA.size(); ++p) {
                const outputtest::PlaneImage &x = planesA[p], &y = planesB[p];
                EXPECT_EQ(x.plane, y.plane);
                EXPECT_EQ(x.x, y.x);
                EXPECT_EQ(x.y, y.y);
                EXPECT_EQ(x.width, y.width);
                EXPECT_EQ(x.lines, y.lines);
                ASSERT_EQ(x.data.size(), y.data.size());
                double sum = 0;
                // Through unsigned char, 0x7F and 0x80 differ by 1; as signed chars they would
                // differ by 255.
                for (size_t i = 0; i < x.data.size(); ++i)
                    sum += std::abs(int(static_cast<unsigned char>(x.data[i])) -
                                    int(static_cast<unsigned char>(y.data[i])));
                // The limit is on the mean of each plane, so one byte in a hundred that is off by
                // 100 still passes a tolerance of 1. An empty plane counts as 0 to avoid dividing
                // by zero.
                EXPECT_LE(x.data.empty() ? 0 : sum / x.data.size(), tolerance) << "plane " << p;
            }
        }
    }
}

// The stream must not be the folder's own run.out, which the shell empties before r42emu can read
// it.
ProgramRun Emulate(const std::string &folder, const std::string &streamPath) {
    return RunCommand(folder,
                      Quoted(testsupport::OutputDir() + "/r42emu") + " " + Quoted(streamPath));
}

// Needs a scratch folder that no earlier call has filled: neither the links nor the copied types
// file replace an existing one, and the call then returns false.
bool CupsFolders::Make(const std::string &scratch, std::string &error) {
    folder = scratch;
    std::error_code failure;
    // CUPS's program folder: its own filters and backends, and ours, linked in.
    serverBin = Folder("serverbin");
    for (const char *part : {"filter", "backend"}) {
        fs::create_directories(serverBin + "/" + part, failure);
        // Entries are linked one by one into real folders, so that rastertor42 can be put beside
        // them without touching the system's own folder.
        for (const fs::directory_entry &entry :
             fs::directory_iterator(std::string("/usr/lib/cups/") + part, failure))
            fs::create_symlink(entry.path(),
                               serverBin + "/" + part + "/" + entry.path().filename().string(),
                               failure);
    }
    // Nothing is added to these, so each is linked whole, and one that this machine lacks is left
    // out.
    for (const char *part : {"daemon", "cgi-bin", "notifier", "monitor", "driver"})
        if (fs::exists(std::string("/usr/lib/cups/") + part))
            fs::create_symlink(std::string("/usr/lib/cups/") + part, serverBin + "/" + part,
                               failure);
    // CUPS starts filters with an environment of its own making: under the sanitizers the
    // filter is reached through a script that hands it the suite's sanitizer settings.
    const std::string filter = testsupport::OutputDir() + "/rastertor42";
    std::string settings;
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            settings += std::string(name) + "=" + Quoted(value) + " ";
    if (settings.empty()) {
        fs::create_symlink(filter, serverBin + "/filter/rastertor42", failure);
    } else {
        // With ASAN_OPTIONS set to detect_leaks=0 the script runs env
        // ASAN_OPTIONS='detect_leaks=0' and then the filter with its arguments unchanged. Because
        // of exec the filter keeps the script's process id, so a signal sent to cancel the job
        // reaches it directly.
        WriteFile(serverBin + "/filter/rastertor42",
                  "#!/bin/sh\nexec env " + settings + Quoted(filter) + " \"$@\"\n");
        // A file written through a stream is not executable, and CUPS could not start the script
        // without this.
        fs::permissions(serverBin + "/filter/rastertor42", fs::perms(0755), failure);
    }
    if (failure) {
        error = "cannot make CUPS's program folder: " + failure.message();
        return false;
    }

    ppd = Folder("R42.ppd");
    const ProgramRun made =
        RunCommand(folder, Quoted(testsupport::OutputDir() + "/r42ppd") + " -o " + Quoted(ppd));
    if (made.exitCode != 0) {
        error = "r42ppd failed: " + made.err;
        return false;
    }
    // CupsFilter uses this copy, with the root named in an extra last line; Filter uses the plain
    // PPD and passes a cache folder in the environment instead.
    ppdWithRoot = Folder("R42-root.ppd");
    WriteFile(ppdWithRoot,
              ReadFile(ppd) + "*KestronPlatformRoot: \"" + Folder("printer-root") + "\"\n");

    fs::create_directories(Folder("serverroot"), failure);
    fs::copy_file(testsupport::SourceDir() + "/tools/rastertor42/kestron-r42.types",
                  Folder("serverroot/kestron-r42.types"), failure);
    cupsFilesConf = Folder("serverroot/cups-files.conf");
    // ServerRoot is the folder that holds the copied types file, which is where cupsfilter looks
    // for types beyond those in CUPS's data folder.
    WriteFile(cupsFilesConf, "ServerBin " + serverBin + "\nServerRoot " + Folder("serverroot") +
                                 "\nDataDir /usr/share/cups\n");
    if (failure)
        error = "cannot set up cupsfilter's configuration: " + failure.message();
    return !failure;
}

// The options go in unquoted so that the shell splits them: "-o fit-to-page -n 3" becomes four
// arguments. They must therefore already be fit for the shell.
ProgramRun CupsFolders::CupsFilter(const std::string &file, const std::string &options,
                                   const std::string &out, const std::string &type) const {
    return RunCommand(folder,
                      "/usr/sbin/cupsfilter -c " + Quoted(cupsFilesConf) + " -p " +
                          Quoted(ppdWithRoot) + " -e -m " +
                          (type.empty() ? std::string("printer/cupsfilter") : type) + " " +
                          options + " " + Quoted(file),
                      out);
}

outputtest::PrinterStream CupsFolders::R42Print(const std::string &root, const std::string &file,
                                                const std::string &arguments) const {
    const ProgramRun installed = RunCommand(
        folder, Quoted(testsupport::OutputDir() + "/r42install") + " --root " + Quoted(root));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value;
    // after a failure the stream is still parsed from whatever file is there.
    EXPECT_EQ(installed.exitCode, 0) << installed.err;
    const ProgramRun printed =
        RunCommand(folder, Quoted(testsupport::OutputDir() + "/r42print") + " --root " +
                               Quoted(root) + " " + arguments + " " + Quoted(file));
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    return outputtest::Parse(ReadFile(root + "/OUTPUT/R42.PRN"));
}

// The arguments follow the order CUPS gives a filter: job, user, title, copies, options, file. The
// options are quoted as one word, so that an empty string still holds its place and the file stays
// sixth. The copies are not quoted and must not be empty.
ProgramRun CupsFolders::Filter(const std::string &rasterFile, const std::string &options,
                               const std::string &out, const std::string &copies) const {
    return RunCommand(folder,
                      "env PPD=" + Quoted(ppd) + " CUPS_CACHEDIR=" + Quoted(Folder("cache")) +
                          " PRINTER=R-42 " + Quoted(testsupport::OutputDir() + "/rastertor42") +
                          " 7 person title " + copies + " " + Quoted(options) + " " +
                          Quoted(rasterFile),
                      out);
}

// The width must be at least 2, since the ramp divides by width - 1.
std::vector<unsigned char> PhotoRgb(int width, int height) {
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char *p = &rgb[(size_t(y) * width + x) * 3];
            // Red top left, green top right, blue bottom, a grey ramp across the middle.
            const bool top = y < height / 3, bottom = y >= 2 * height / 3;
            // At a width of 1280 the ramp is 0 at x = 0, 127 at x = 640 and 255 at x = 1279. At a
            // height of 1848 it fills rows 616 to 1231.
            const unsigned char ramp = static_cast<unsigned char>(255 * x / (width - 1));
            p[0] = top ? (x < width / 2 ? 230 : 20) : bottom ? 20 : ramp;
            p[1] = top ? (x < width / 2 ? 20 : 230) : bottom ? 20 : ramp;
            p[2] = top ? 20 : bottom ? 230 : ramp;
        }
    return rgb;
}

std::string PhotoJpeg(int width, int height) {
    const std::vector<unsigned char> rgb = PhotoRgb(width, height);
    const std::vector<BYTE> jpeg = testsupport::EncodeJpeg(rgb.data(), width, height, 92);
    return std::string(jpeg.begin(), jpeg.end());
}

std::string ColourPdf(int pages, double width, double height) {
    std::string bytes;
    // The lambda captures nothing, since cairo takes a plain function pointer; the string reaches
    // it as the closure.
    auto write = [](void *closure, const unsigned char *data, unsigned int length) {
        static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(write, &bytes, width, height);
    cairo_t *cr = cairo_create(surface);
    const double colours[][3] = {{0.9, 0.1, 0.1}, {0.1, 0.1, 0.9}, {0.1, 0.8, 0.1}};
    for (int page = 0; page < pages; ++page) {
        // The colours repeat after three pages, so neighbouring pages differ but the fourth is red
        // again.
        const double *c = colours[page % 3];
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        cairo_rectangle(cr, width * 0.1, height * 0.1, width * 0.8, height * 0.8);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing the surface writes the end of the PDF through the callback, so the string is
    // complete only after this and must still exist here.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

std::string RasterStream(const std::vector<RasterPage> &pages) {
    std::string bytes;
    auto write = [](void *context, unsigned char *data, size_t length) -> ssize_t {
        static_cast<std::string *>(context)->append(reinterpret_cast<char *>(data), length);
        return static_cast<ssize_t>(length);
    };
    cups_raster_t *raster = cupsRasterOpenIO(write, &bytes, CUPS_RASTER_WRITE);
    for (const RasterPage &page : pages) {
        cups_page_header2_t header{};
        header.HWResolution[0] = header.HWResolution[1] = page.dpi;
        header.PageSize[0] = page.pageWidth;
        header.PageSize[1] = page.pageHeight;
        header.cupsPageSize[0] = static_cast<float>(page.pageWidth);
        header.cupsPageSize[1] = static_cast<float>(page.pageHeight);
        header.cupsWidth = page.width;
        header.cupsHeight = page.height;
        header.cupsBitsPerColor = 8;
        header.cupsBitsPerPixel = page.bitsPerPixel;
        // The default page has 1280 * 24 / 8 = 3840 bytes a line.
        header.cupsBytesPerLine = page.width * page.bitsPerPixel / 8;
        header.cupsColorOrder = CUPS_ORDER_CHUNKED;
        header.cupsColorSpace = page.bitsPerPixel == 24 ? CUPS_CSPACE_RGB : CUPS_CSPACE_W;
        header.NumCopies = 1;
        snprintf(header.cupsPageSizeName, sizeof header.cupsPageSizeName, "%s", page.sizeName);
        cupsRasterWriteHeader2(raster, &header);
        std::vector<unsigned char> line(header.cupsBytesPerLine);
        // The header keeps the full height even when fewer lines follow, which lets a test make a
        // cut page, or one of an enormous height, from a few lines of data.
        for (unsigned y = 0; y < page.height && y < page.linesWritten; ++y) {
            for (unsigned x = 0; x < header.cupsBytesPerLine; ++x)
                line[x] = static_cast<unsigned char>(y < page.height / 2 ? 40 + x % 7 : 200);
            cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine);
        }
    }
    cupsRasterClose(raster);
    return bytes;
}

}  // namespace cupstest
