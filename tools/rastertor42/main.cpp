// rastertor42: the CUPS filter of the KESTRON R-42. CUPS's own filters turn a job (PDF,
// pictures) into CUPS raster; this one maps the job's options into the driver's settings,
// draws every raster page on a printer device context of the filter's own platform root, and
// writes the bytes the driver makes to standard output: the printer receives exactly what
// r42print would send for the same settings.
//
//   rastertor42 JOB-ID USER TITLE COPIES OPTIONS [FILE]
//
// Messages go to standard error as CUPS reads them (INFO:, ERROR:, PAGE:). The driver's stream
// is written whole sheets at a time, each only once the printer's reading of it says the sheet
// is complete. SIGTERM (a cancelled job) lets the page being drawn finish, ends the job there
// and writes its closing bytes, so the printer gets a complete job of the sheets done; any
// failure writes nothing more, so no half sheet ever leaves the filter.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include "filter_root.h"
#include "installer.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "ppd_model.h"
#include "print_options.h"
#include "printer_choice.h"
#include "sheet_gate.h"

namespace {

volatile sig_atomic_t cancelled = 0;

void Cancel(int) {
    cancelled = 1;
}

void Message(const char *kind, const std::string &text) {
    std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
}

int Fail(const std::string &text) {
    Message("ERROR", text);
    return 1;
}

// The raster of a page: 8-bit RGB or grey, chunky, of a size that belongs to its page.
constexpr unsigned kMostResolution = 1200;   // dots per inch
constexpr unsigned kMostPagePoints = 14400;  // 200 inches, far beyond any paper of a photo printer
constexpr size_t kStripBytes = 4u << 20;     // raster rows drawn per StretchDIBits call

bool SoundHeader(const cups_page_header2_t &page, std::string &error) {
    const bool rgb = page.cupsColorSpace == CUPS_CSPACE_RGB ||
                     page.cupsColorSpace == CUPS_CSPACE_SRGB ||
                     page.cupsColorSpace == CUPS_CSPACE_ADOBERGB;
    const bool grey = page.cupsColorSpace == CUPS_CSPACE_W || page.cupsColorSpace == CUPS_CSPACE_SW;
    if (page.cupsBitsPerColor != 8 || page.cupsColorOrder != CUPS_ORDER_CHUNKED ||
        (!(rgb && page.cupsBitsPerPixel == 24) && !(grey && page.cupsBitsPerPixel == 8))) {
        error = "the raster is not 8-bit RGB or grey in chunky order (colour space " +
                std::to_string(page.cupsColorSpace) + ", " + std::to_string(page.cupsBitsPerPixel) +
                " bits per pixel)";
        return false;
    }
    const unsigned xdpi = page.HWResolution[0], ydpi = page.HWResolution[1];
    if (xdpi == 0 || ydpi == 0 || xdpi > kMostResolution || ydpi > kMostResolution ||
        page.PageSize[0] == 0 || page.PageSize[1] == 0 || page.PageSize[0] > kMostPagePoints ||
        page.PageSize[1] > kMostPagePoints) {
        error = "the raster's resolution " + std::to_string(xdpi) + "x" + std::to_string(ydpi) +
                " dpi or page size " + std::to_string(page.PageSize[0]) + "x" +
                std::to_string(page.PageSize[1]) + " pt is out of reach";
        return false;
    }
    // The raster covers its page, whose size in whole points may be a point short: a few dots
    // more for rounding, never more than that.
    const unsigned long long mostWidth = 2ull + (page.PageSize[0] + 1ull) * xdpi / 72;
    const unsigned long long mostHeight = 2ull + (page.PageSize[1] + 1ull) * ydpi / 72;
    if (page.cupsWidth == 0 || page.cupsHeight == 0 || page.cupsWidth > mostWidth ||
        page.cupsHeight > mostHeight ||
        page.cupsBytesPerLine != page.cupsWidth * (page.cupsBitsPerPixel / 8)) {
        error = "the raster's " + std::to_string(page.cupsWidth) + " x " +
                std::to_string(page.cupsHeight) + " pixels (" +
                std::to_string(page.cupsBytesPerLine) + " bytes a line) do not fit its page";
        return false;
    }
    return true;
}

// The job's value of a description option: given with the job, else the PPD's marked choice
// (its default, or what the administrator set). Empty when neither names it.
std::string JobValue(const char *name, int count, cups_option_t *options, ppd_file_t *ppd) {
    const std::string keyword = r42ppd::OptionKeyword(name);
    std::string value;
    for (int i = 0; i < count; ++i)
        if (!strcasecmp(options[i].name, keyword.c_str()) || !strcasecmp(options[i].name, name))
            value = options[i].value;
    if (value.empty() && ppd) {
        if (ppd_choice_t *marked = ppdFindMarkedChoice(ppd, keyword.c_str())) {
            value = marked->choice;
            if (value == "Custom")
                if (ppd_coption_t *custom = ppdFindCustomOption(ppd, keyword.c_str()))
                    if (auto *parameter =
                            static_cast<ppd_cparam_t *>(cupsArrayFirst(custom->params)))
                        value = std::to_string(parameter->current.custom_int);
        }
    }
    if (value.rfind("Custom.", 0) == 0)
        value.erase(0, 7);
    // CUPS writes its own switches (Collate from multiple-document-handling) as True and
    // False; the description's switches are the values 1 and 0.
    if (!strcasecmp(value.c_str(), "true"))
        value = "1";
    else if (!strcasecmp(value.c_str(), "false"))
        value = "0";
    return value;
}

bool ApplyJobOptions(r42print::JobSettings &settings, int count, cups_option_t *options,
                     ppd_file_t *ppd, const char *copies, std::string &error) {
    for (DWORD i = 0; const OPTION_HEADER *option = OptionAt(settings.table(), i); ++i) {
        LONG ignored = 0;
        if (r42ppd::CarriedByCups(option->Name) ||
            !ReadOptionSetting(&settings.record(), option->Name, &ignored))
            continue;
        const std::string value = JobValue(option->Name, count, options, ppd);
        if (!value.empty() && !settings.Apply(std::string(option->Name) + "=" + value, error))
            return false;
    }
    return !copies || std::atoi(copies) <= 1 || settings.SetCopies(copies, error);
}

// The paper of a raster page: the PPD choice it names, else the listed paper of its size,
// else the user-defined size when the description allows it.
bool ApplyPaper(r42print::JobSettings &settings, const cups_page_header2_t &page,
                std::string &error) {
    const std::vector<r42ppd::Paper> papers = r42ppd::Papers(settings.table());
    const r42ppd::Paper *chosen = nullptr;
    for (const r42ppd::Paper &paper : papers)
        if (!strcasecmp(paper.keyword.c_str(), page.cupsPageSizeName))
            chosen = &paper;
    for (const r42ppd::Paper &paper : papers)
        if (!chosen && std::abs(r42ppd::Points(paper.width) - page.PageSize[0]) <= 1.5 &&
            std::abs(r42ppd::Points(paper.height) - page.PageSize[1]) <= 1.5)
            chosen = &paper;
    if (chosen)
        return settings.Apply("Paper Size=" + std::to_string(chosen->id), error);

    r42ppd::CustomSizeRange range;
    const long widthMm = std::lround(page.PageSize[0] * 25.4 / 72);
    const long heightMm = std::lround(page.PageSize[1] * 25.4 / 72);
    if (!r42ppd::CustomSize(settings.table(), range) || widthMm < range.minWidth ||
        widthMm > range.maxWidth || heightMm < range.minHeight || heightMm > range.maxHeight) {
        error = "the page is " + std::to_string(widthMm) + " x " + std::to_string(heightMm) +
                " mm, which is no paper of the printer; its papers:";
        for (const r42ppd::Paper &paper : papers)
            error += " \"" + paper.label + "\"";
        if (r42ppd::CustomSize(settings.table(), range))
            error += ", or a size from " + std::to_string(range.minWidth) + " x " +
                     std::to_string(range.minHeight) + " to " + std::to_string(range.maxWidth) +
                     " x " + std::to_string(range.maxHeight) + " mm";
        return false;
    }
    if (!settings.Apply("Paper Size=256", error) ||
        !settings.Apply("MediaWidth=" + std::to_string(widthMm), error) ||
        !settings.Apply("MediaHeight=" + std::to_string(heightMm), error))
        return false;
    // The size itself, in the record's 0.1 mm.
    settings.record().dm.dmPaperWidth =
        static_cast<SHORT>(std::lround(page.PageSize[0] * 254.0 / 72));
    settings.record().dm.dmPaperLength =
        static_cast<SHORT>(std::lround(page.PageSize[1] * 254.0 / 72));
    return true;
}

// The job's bytes as the driver writes them to the job's own file in the root, read back as
// they grow and handed to the sheet gate.
class JobOutput {
  public:
    explicit JobOutput(std::u16string path) : path_(std::move(path)) {}
    ~JobOutput() {
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
        DeleteFileW(path_.c_str());
    }
    const std::u16string &path() const { return path_; }
    bool Pump(rastertor42::SheetGate &gate, std::string &error) {
        if (file_ == INVALID_HANDLE_VALUE)
            file_ = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
            error = "cannot read the job's output (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        std::vector<BYTE> piece(1u << 20);
        DWORD got = 0;
        while (ReadFile(file_, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr) &&
               got > 0)
            if (!gate.Feed(piece.data(), got, error))
                return false;
        return true;
    }

  private:
    std::u16string path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Draws one raster page onto the printer's page, strip by strip: the raster covers the paper,
// the device context's page is the printable area inside it.
bool DrawPage(HDC dc, cups_raster_t *raster, const cups_page_header2_t &page, std::string &error) {
    const LONG pageWidth = GetDeviceCaps(dc, PHYSICALWIDTH),
               pageHeight = GetDeviceCaps(dc, PHYSICALHEIGHT);
    const LONG offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX),
               offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
    const LONG width = static_cast<LONG>(page.cupsWidth),
               height = static_cast<LONG>(page.cupsHeight);
    SetStretchBltMode(dc, width > pageWidth || height > pageHeight ? HALFTONE : COLORONCOLOR);
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    const LONG stripRows = static_cast<LONG>(std::clamp<size_t>(kStripBytes / stride, 1, height));
    std::vector<BYTE> strip(stride * static_cast<size_t>(stripRows));
    std::vector<BYTE> line(page.cupsBytesPerLine);
    const bool grey = page.cupsBitsPerPixel == 8;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    for (LONG first = 0; first < height; first += stripRows) {
        const LONG rows = std::min(stripRows, height - first);
        for (LONG row = 0; row < rows; ++row) {
            if (cupsRasterReadPixels(raster, line.data(), page.cupsBytesPerLine) !=
                page.cupsBytesPerLine) {
                error = "the raster page ends after " + std::to_string(first + row) + " of its " +
                        std::to_string(height) + " lines";
                return false;
            }
            BYTE *to = strip.data() + stride * static_cast<size_t>(row);
            // DIB rows hold blue, green, red.
            for (LONG x = 0; x < width; ++x) {
                const BYTE *from = grey ? &line[x] : &line[3 * static_cast<size_t>(x)];
                to[3 * x] = grey ? from[0] : from[2];
                to[3 * x + 1] = grey ? from[0] : from[1];
                to[3 * x + 2] = from[0];
            }
        }
        const LONG top = static_cast<LONG>(static_cast<long long>(first) * pageHeight / height);
        const LONG bottom =
            static_cast<LONG>(static_cast<long long>(first + rows) * pageHeight / height);
        if (bottom == top)
            continue;
        info.bmiHeader.biHeight = -rows;
        if (StretchDIBits(dc, -offsetX, top - offsetY, pageWidth, bottom - top, 0, 0, width, rows,
                          strip.data(), &info, DIB_RGB_COLORS, SRCCOPY) <= 0) {
            error = "the driver cannot take the page's picture (error " +
                    std::to_string(GetLastError()) + ")";
            return false;
        }
    }
    return true;
}

// The CUPS objects of a run, released on every way out of it.
struct CupsJob {
    int input = -1;
    int optionCount = 0;
    cups_option_t *options = nullptr;
    ppd_file_t *ppd = nullptr;
    cups_raster_t *raster = nullptr;
    ~CupsJob() {
        if (raster)
            cupsRasterClose(raster);
        if (ppd)
            ppdClose(ppd);
        cupsFreeOptions(optionCount, options);
        if (input > 0)
            close(input);
    }
};

int Usage() {
    std::fputs("Usage: rastertor42 job-id user title copies options [file]\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 6 && argc != 7)
        return Usage();
    struct sigaction onTerm {};
    onTerm.sa_handler = Cancel;
    onTerm.sa_flags = SA_RESTART;
    sigemptyset(&onTerm.sa_mask);
    sigaction(SIGTERM, &onTerm, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a vanished reader is a failed write, reported

    CupsJob job;
    job.input = argc == 7 ? open(argv[6], O_RDONLY | O_CLOEXEC) : 0;
    if (job.input < 0)
        return Fail(std::string("cannot open the print file ") + argv[6] + ": " +
                    std::strerror(errno));
    job.optionCount = cupsParseOptions(argv[5], 0, &job.options);
    if (const char *ppdPath = std::getenv("PPD"); ppdPath && *ppdPath) {
        if (!(job.ppd = ppdOpenFile(ppdPath)))
            return Fail(std::string("cannot read the printer's PPD ") + ppdPath);
        ppdMarkDefaults(job.ppd);
        cupsMarkOptions(job.ppd, job.optionCount, job.options);
    }

    auto environment = [](const char *name) {
        const char *value = std::getenv(name);
        return std::string(value ? value : "");
    };
    rastertor42::RootChoice choice{"", environment("CUPS_CACHEDIR"), environment("TMPDIR"),
                                   environment("PRINTER")};
    if (job.ppd)
        if (ppd_attr_t *root = ppdFindAttr(job.ppd, "KestronPlatformRoot", nullptr);
            root && root->value)
            choice.ppdRoot = root->value;
    std::string error;
    if (!rastertor42::PrepareRoot(rastertor42::RootFolder(choice), error))
        return Fail(error);

    std::u16string printerName = installer::kPrinterName;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(printerName.data(), &printer, nullptr))
        return Fail("the printer's root has no R-42 installed");
    r42print::JobSettings settings;
    const bool loaded = settings.Load(printer, printerName, error);
    ClosePrinter(printer);
    if (!loaded ||
        !ApplyJobOptions(settings, job.optionCount, job.options, job.ppd, argv[4], error))
        return Fail(error);

    job.raster = cupsRasterOpen(job.input, CUPS_RASTER_READ);
    cups_page_header2_t page;
    if (!job.raster || !cupsRasterReadHeader2(job.raster, &page))
        return Fail("the print file holds no raster page");
    if (!SoundHeader(page, error) || !ApplyPaper(settings, page, error))
        return Fail(error);

    HDC dc = CreateDCW(u"WINSPOOL", printerName.c_str(), nullptr, &settings.record().dm);
    if (!dc)
        return Fail("the printer's driver cannot be started (error " +
                    std::to_string(GetLastError()) + ")");
    CreateDirectoryW(u"C:\\JOBS", nullptr);
    JobOutput output(u"C:\\JOBS\\JOB-" + platform::Utf8ToWide(std::to_string(getpid())) + u".PRN");
    const std::u16string title = platform::Utf8ToWide(argv[3]);
    DOCINFOW document{sizeof(DOCINFOW), title.c_str(), output.path().c_str(), nullptr, 0};
    if (StartDocW(dc, &document) <= 0) {
        DeleteDC(dc);
        return Fail("the printer cannot start a job (error " + std::to_string(GetLastError()) +
                    ")");
    }
    rastertor42::SheetGate gate(STDOUT_FILENO);
    int pages = 0;
    bool more = true;
    while (more && !cancelled) {
        ++pages;
        Message("INFO", "Printing page " + std::to_string(pages));
        if (pages > 1 && !SoundHeader(page, error)) {
            error = "page " + std::to_string(pages) + ": " + error;
            break;
        }
        if (StartPage(dc) <= 0 || !DrawPage(dc, job.raster, page, error) || EndPage(dc) <= 0) {
            error = "page " + std::to_string(pages) + " did not print" +
                    (error.empty() ? r42print::CauseOfFailedOutput() : ": " + error);
            break;
        }
        if (!output.Pump(gate, error))
            break;
        std::fprintf(stderr, "PAGE: %d %d\n", pages, settings.record().dm.dmCopies);
        more = cupsRasterReadHeader2(job.raster, &page) != 0;
    }
    if (!error.empty()) {
        AbortDoc(dc);
        DeleteDC(dc);
        return Fail(error);
    }
    if (cancelled)
        Message("INFO", "Job cancelled: the job ends after page " + std::to_string(pages));
    const bool ended = EndDoc(dc) > 0;
    DeleteDC(dc);
    if (!ended)
        return Fail("the job did not end at the printer" + r42print::CauseOfFailedOutput());
    if (!output.Pump(gate, error) || !gate.Finish(error))
        return Fail(error);
    Message("INFO", "Sent " + std::to_string(gate.sheets()) + " sheets, " +
                        std::to_string(gate.written()) + " bytes");
    return 0;
}
