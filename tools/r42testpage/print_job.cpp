// The test-sheet job: spooler calls around the record stream, in the order the graphics driver
// uses them at its first page, every page's bands and the end of the document.
#include "print_job.h"

#include <algorithm>
#include <vector>

#include "output/record_stream.h"
#include "page_geometry.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "test_sheet.h"

namespace testpage {
namespace {

// Why bytes did not reach the printer, from the last error of the write that failed, as ": " and
// a cause a user can act on; empty when the error names none.
std::string WriteFailure(DWORD error, const std::u16string &port) {
    // The text is appended to a sentence the caller has already built, so an unlisted error adds
    // nothing and the message still reads whole. The timeout is divided in integers: 1500 is shown
    // as 1 s.
    switch (error) {
        case ERROR_DISK_FULL:
            return ": disk full";
        case ERROR_FILE_TOO_LARGE:
            return ": file too large";
        case ERROR_BROKEN_PIPE:
            return ": the port program ended";
        case ERROR_TIMEOUT:
            return ": the port " + platform::WideToUtf8(port) + " took nothing for " +
                   std::to_string(PlatformPortTimeout() / 1000) + " s";
        default:
            return std::string();
    }
}

constexpr char16_t kDocumentName[] = u"R-42 test sheet";
// Counts characters, not bytes: the same room is 520 bytes as WCHAR and 260 as CHAR, which is why
// the calls below pass sizeof.
constexpr DWORD kPathRoom = 260;
constexpr DWORD kModuleNameRoom = 128;

// A Windows path answer of the configuration lookup; empty when it fails.
std::u16string ConfigPath(HANDLE printer, DWORD request) {
    WCHAR path[kPathRoom] = {};
    if (QueryDriverConfig(printer, path, sizeof path, request) != CONFIG_OK)
        return std::u16string();
    return path;
}

// The settings record the graphics driver renders from: the description's defaults, normalised.
bool BuildSettings(HANDLE printer, const std::u16string &printerName,
                   const std::u16string &dataFile, DRIVER_DEVMODE &settings, PageGeometry &geometry,
                   std::string &error) {
    CHAR ansiPath[kPathRoom] = {};
    // The table loader takes a narrow path, so the wide one is converted first; a result of zero
    // or less counts as failure.
    if (WideToAnsi(ansiPath, dataFile.c_str(), sizeof ansiPath) <= 0) {
        error = "cannot convert the device description's path";
        return false;
    }
    // From here the table belongs to this function. No later step returns early, so both success
    // and failure reach the FreeOptionTable call below.
    OPTION_TABLE *table = LoadOptionTable(ansiPath);
    if (table == nullptr) {
        error = "cannot load the device description " + platform::WideToUtf8(dataFile);
        return false;
    }
    // Normalising works on the record that the defaults step filled, so it runs second and is
    // skipped when that step fails.
    bool built = BuildDefaultSettings(table, &settings, printerName.c_str(), printer) &&
                 NormalizeSettings(table, &settings);
    // Either settings step failing gives this one message; ComputePageGeometry words its own, so
    // its error is left untouched.
    if (!built)
        error = "cannot build the settings from the device description";
    else
        built = ComputePageGeometry(table, settings, geometry, error);
    // Freed only now because the geometry step still looks up papers in the table. The geometry
    // itself keeps plain numbers and no pointer into it.
    FreeOptionTable(&table);
    return built;
}

// The record stream of one job, released however the job ends.
class RecordStream {
  public:
    // Covers the early returns of SendJob. After an explicit Close the writer is null and this
    // does nothing; the result is dropped because a destructor cannot report it.
    ~RecordStream() { (void)Close(); }

    bool Open(HANDLE printer, WORD mode) {
        OPEN_JOB_ARGS open = {nullptr, printer, mode, 1, 1, OUTPUT_BUFFER_BYTES};
        const BOOL opened = output::WriteRecord(STREAM_OPEN_JOB, &open);
        // Taken even when the open reports failure, so that a writer handed back anyway is still
        // closed and released by Close.
        writer_ = open.writer;
        return opened && writer_;
    }
    bool Section(WORD section) {
        SELECT_SECTION_ARGS args = {writer_, section};
        return output::WriteRecord(STREAM_SELECT_SECTION, &args);
    }
    bool Text(const std::u16string &text, DWORD kind) {
        // The length is in bytes and counts the closing zero: the 15 characters of the document
        // name give (15 + 1) * 2 = 32. It must fit a WORD, so a text can have at most 32766
        // characters.
        SET_TEXT_ARGS args = {writer_, text.c_str(), static_cast<WORD>((text.size() + 1) * 2),
                              kind};
        return output::WriteRecord(STREAM_SET_TEXT, &args);
    }
    // Sent once in the job header and again at the first band of each page. The printable size
    // goes in tenths of a millimetre, not pixels, and only if the settings record was accepted.
    bool Settings(const DRIVER_DEVMODE &settings, const PageGeometry &geometry) {
        SET_SETTINGS_ARGS record = {writer_, &settings};
        SET_PRINTABLE_SIZE_ARGS size = {writer_, geometry.outPrintableTenthMm[0],
                                        geometry.outPrintableTenthMm[1]};
        return output::WriteRecord(STREAM_SET_SETTINGS, &record) &&
               output::WriteRecord(STREAM_SET_PRINTABLE_SIZE, &size);
    }
    bool LoadModules() {
        // The result starts as FALSE, so a call that succeeds without reporting a result still
        // counts as a failure.
        RESULT_ARGS args = {writer_, FALSE};
        return output::WriteRecord(STREAM_LOAD_MODULES, &args) && args.result;
    }
    bool PageFormat(const PageGeometry &geometry) {
        PAGE_FORMAT_ARGS args = {writer_, geometry.depth, 0, 0, geometry.bandDirection};
        return output::WriteRecord(STREAM_PAGE_FORMAT, &args);
    }
    bool Geometry(const PageGeometry &geometry, LONG y, LONG lines, LONG index) {
        // A band spans the full surface width, so it starts at x = 0 and the width appears twice:
        // once for the band, once for the page. Only y, lines and index change between bands.
        BAND_GEOMETRY_ARGS args = {writer_,
                                   0,
                                   y,
                                   geometry.surface[0],
                                   lines,
                                   index,
                                   geometry.surface[0],
                                   geometry.surface[1],
                                   kSheetContent,
                                   0,
                                   0};
        return output::WriteRecord(STREAM_BAND_GEOMETRY, &args);
    }
    bool StartPage(const PageGeometry &geometry, const std::string &dataDirectory) {
        START_PAGE_ARGS args = {writer_, geometry.colourMode};
        for (int axis = 0; axis < 2; ++axis) {
            args.pageSize[axis] = geometry.surface[axis];
            args.docExtent[axis] = geometry.docExtent[axis];
            args.outPrintable[axis] = geometry.outPrintable[axis];
            args.outPaper[axis] = geometry.outPaper[axis];
        }
        // The rectangle goes at the rendering resolution, while docExtent above is already scaled.
        // With no margins, a 210 mm width at 600 dpi and 50% scale gives a rectangle 4960 pixels
        // wide but an extent of 2480.
        for (int side = 0; side < 4; ++side)
            args.docRect[side] = geometry.docRectUnscaled[side];
        args.dataDirectory = dataDirectory.c_str();
        return output::WriteRecord(STREAM_START_PAGE, &args);
    }
    bool Band(const std::vector<BYTE> &bits, DWORD length) {
        // The announcement must come directly before the pixels it announces; if it is refused, no
        // pixels are written. The length is passed separately because a short last band fills only
        // part of the buffer.
        WRITER_ARGS raw = {writer_};
        WRITE_RAW_ARGS pixels = {writer_, bits.data(), length};
        return output::WriteRecord(STREAM_RAW_FOLLOWS, &raw) &&
               output::WriteRecord(STREAM_WRITE_RAW, &pixels);
    }
    bool EndPage() {
        RESULT_ARGS args = {writer_, FALSE};
        return output::WriteRecord(STREAM_END_PAGE, &args) && args.result;
    }
    // Closes the job (last sheet, trailer, replay of a spooled job) and releases the stream.
    bool Close() {
        // Makes a second call harmless: a stream that never opened, or is already closed, reports
        // success.
        if (!writer_)
            return true;
        WRITER_ARGS args = {writer_};
        // The release below runs even when closing fails, so the writer is not leaked; the caller
        // learns only the result of the close.
        const bool closed = output::WriteRecord(STREAM_CLOSE_JOB, &args);
        (void)output::WriteRecord(STREAM_RELEASE_STREAM, &args);
        writer_ = nullptr;
        return closed;
    }

  private:
    RecordWriter *writer_ = nullptr;
};

// The document's pages through the record stream, as the drawing side sends them.
bool SendJob(HANDLE printer, const JobRequest &request, const DRIVER_DEVMODE &settings,
             const PageGeometry &geometry, const std::u16string &dataDirectory,
             const std::u16string &configFile, JobResult &result) {
    // Being local, the stream is closed before this function returns to PrintTestSheets, and so
    // before the document is aborted or ended there.
    RecordStream stream;
    if (!stream.Open(printer, request.outputMode)) {
        result.error = "the output side did not open the job";
        return false;
    }
    WCHAR processor[kModuleNameRoom] = {}, editor[kModuleNameRoom] = {};
    // A missing key leaves the name empty, and the path sent below is then the bare directory. The
    // room is given in characters here, not bytes.
    GetPrivateProfileStringW(u"Custom Files", u"IMGPRCSR", u"", processor, kModuleNameRoom,
                             configFile.c_str());
    GetPrivateProfileStringW(u"Custom Files", u"PAGEART", u"", editor, kModuleNameRoom,
                             configFile.c_str());
    // The module paths have to be in the stream before LoadModules asks for them to be bound. The
    // chain stops at the first refused record.
    if (!stream.Section(SECTION_JOB_HEADER) ||
        !stream.Text(dataDirectory + processor, TEXT_PROCESSOR_PATH) ||
        !stream.Text(dataDirectory + editor, TEXT_EDITOR_PATH) ||
        !stream.Text(kDocumentName, TEXT_DOCUMENT_NAME) || !stream.Settings(settings, geometry)) {
        result.error = "the output side refused the job's set-up";
        return false;
    }
    if (!stream.LoadModules()) {
        result.error = "the output side could not bind the image processor " +
                       platform::WideToUtf8(processor) + " and the image editor " +
                       platform::WideToUtf8(editor) + " from " +
                       platform::WideToUtf8(dataDirectory);
        return false;
    }

    CHAR ansiDirectory[kPathRoom] = {};
    (void)WideToAnsi(ansiDirectory, dataDirectory.c_str(), sizeof ansiDirectory);
    const std::string directory = ansiDirectory;
    const DWORD rowBytes = RowBytes(geometry.surface[0], geometry.depth);
    // One buffer, sized for a full band, serves all bands of the job. The band rule keeps it
    // within 0x900000 bytes, and the cast makes the product size_t wide.
    std::vector<BYTE> bits(static_cast<size_t>(rowBytes) * geometry.bandLines);
    for (int page = 1; page <= request.pages; ++page) {
        LONG index = 0;
        // Ends only because ComputePageGeometry refuses a bandLines of zero or less. For a surface
        // of 4800 by 6600 in colour, a row is 14400 bytes, 655 rows fit, and rounding down to a
        // multiple of 8 gives 648 lines: 11 bands, the last at y = 6480 with 120 lines.
        for (LONG y = 0; y < geometry.surface[1]; y += geometry.bandLines, ++index) {
            const LONG lines = std::min(geometry.bandLines, geometry.surface[1] - y);
            RenderSheetBand(geometry.surface[0], geometry.surface[1], page, y, lines,
                            geometry.depth, rowBytes, bits.data());
            bool sent = true;
            // The index restarts with each page, so the format, the settings and the page start
            // are sent again for each one, with the band geometry before the page start. Later
            // bands need only their own geometry.
            if (index == 0)
                sent = stream.PageFormat(geometry) && stream.Settings(settings, geometry) &&
                       stream.Geometry(geometry, y, lines, index) &&
                       stream.StartPage(geometry, directory);
            else
                sent = stream.Geometry(geometry, y, lines, index);
            // Only the rows of this band are sent; after a short last band the buffer still holds
            // older rows below them.
            if (!sent || !stream.Band(bits, rowBytes * static_cast<DWORD>(lines))) {
                // The message is built before the return, because the stream's destructor then
                // makes further output calls that can replace the last error.
                result.error = "band " + std::to_string(index + 1) + " of page " +
                               std::to_string(page) + " did not reach the printer" +
                               WriteFailure(GetLastError(), result.portName);
                return false;
            }
        }
        if (!stream.EndPage()) {
            result.error = "page " + std::to_string(page) + " did not end" +
                           WriteFailure(GetLastError(), result.portName);
            return false;
        }
    }
    // Closed here rather than left to the destructor, since closing can still fail and that
    // failure has to reach the caller.
    if (!stream.Close()) {
        result.error =
            "the output side did not close the job" + WriteFailure(GetLastError(), result.portName);
        return false;
    }
    return true;
}

}  // namespace

bool PrintTestSheets(const JobRequest &request, JobResult &result) {
    result = JobResult();
    // A copy, because OpenPrinterW takes a pointer to writable characters.
    std::u16string name = request.printerName;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        result.error = "no printer named \"" + platform::WideToUtf8(name) + "\"";
        return false;
    }

    // The port, read before the job so a job that fails can still say where it went.
    DWORD needed = 0;
    (void)GetPrinterW(printer, 2, nullptr, 0, &needed);
    // The first GetPrinterW call only asks for the size. The port name it later yields points into
    // this buffer, so it is copied into the result while the buffer lives.
    std::vector<BYTE> info(needed);
    if (needed > 0 && GetPrinterW(printer, 2, info.data(), needed, &needed)) {
        const auto *printerInfo = reinterpret_cast<const PRINTER_INFO_2W *>(info.data());
        if (printerInfo->pPortName)
            result.portName = printerInfo->pPortName;
    }

    bool printed = false;
    const std::u16string dataFile = ConfigPath(printer, CONFIG_DATA_FILE_PATH);
    const std::u16string configFile = ConfigPath(printer, CONFIG_INI_FILE_PATH);
    DRIVER_DEVMODE settings = {};
    PageGeometry geometry;
    if (result.portName.empty()) {
        result.error = "the spooler names no port for the printer";
    } else if (dataFile.empty() || configFile.empty() || dataFile.rfind(u'\\') == dataFile.npos) {
        result.error = "the printer's driver names no device description or configuration file";
    } else if (BuildSettings(printer, name, dataFile, settings, geometry, result.error)) {
        // Filled in before the job starts, so a job that fails later still reports its page
        // measures.
        result.pageWidth = geometry.surface[0];
        result.pageHeight = geometry.surface[1];
        result.resolution = geometry.resolution;
        result.bandLines = geometry.bandLines;
        // Rounds up to count a short last band: (6600 + 647) / 648 = 11.
        result.bandsPerPage = (geometry.surface[1] + geometry.bandLines - 1) / geometry.bandLines;
        std::u16string document = kDocumentName;
        DOC_INFO_1W documentInfo{document.data(), nullptr, nullptr};
        if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&documentInfo)) == 0) {
            result.error = "the spooler cannot start a job at the port " +
                           platform::WideToUtf8(result.portName) + " (error " +
                           std::to_string(GetLastError()) + ")";
        } else {
            // Keeps the closing backslash, since file names are appended directly: C:\drv\a.dat
            // gives C:\drv\. The check above has made sure there is a backslash to find.
            const std::u16string dataDirectory = dataFile.substr(0, dataFile.rfind(u'\\') + 1);
            printed =
                SendJob(printer, request, settings, geometry, dataDirectory, configFile, result);
            // A job that failed part way is discarded instead of ended, so the spooler does not
            // treat the incomplete data as a finished document.
            if (!printed)
                (void)AbortPrinter(printer);
            else if (!EndDocPrinter(printer)) {
                result.error = "the spooler did not end the job at the port " +
                               platform::WideToUtf8(result.portName) +
                               WriteFailure(GetLastError(), result.portName);
                printed = false;
            }
        }
    }
    // Once the printer is open no path returns early, so the handle is closed here exactly once,
    // after the record stream that used it is gone.
    ClosePrinter(printer);
    return printed;
}

}  // namespace testpage
