// The raster side of a job: the job's IPP options and the printer's defaults become the
// driver's settings record, and each page PAPPL hands over line by line is gathered in strips
// of lines and drawn with StretchDIBits on a printer device context once the page is complete,
// each strip released as soon as it is drawn. A page is opened only to be drawn whole, so a
// cancelled job always ends between pages: the document is ended there and the printer gets
// whole sheets and the job's end, never part of a sheet.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app.h"
#include "description.h"
#include "platform/gdi.h"
#include "platform/spool.h"
#include "platform/text.h"
#include "printer_choice.h"

namespace printerapp {
namespace {

constexpr size_t kStripBytes = 1 << 20;

// A job's device context and the strip of lines not drawn yet.
struct RasterJob {
    HDC dc = nullptr;
    bool failed = false;
    // The page as PAPPL renders it (the whole paper) and as the device context has it.
    unsigned width = 0, height = 0, bitsPerPixel = 24;
    unsigned rasterX = 0, rasterY = 0;  // dpi of the raster
    int deviceX = 0, deviceY = 0;       // dpi of the device context
    int offsetX = 0, offsetY = 0;       // the printable area's corner on the paper, in pixels
    size_t stride = 0;
    unsigned stripLines = 0, linesReceived = 0;
    std::vector<std::vector<BYTE>> strips;  // top-down 24-bit DIB rows (blue, green, red)
};

RasterJob *JobOf(pappl_job_t *job) {
    return static_cast<RasterJob *>(papplJobGetData(job));
}

// The platform port of the job's thread: the driver's bytes go to the PAPPL device.
BOOL WriteToDevice(void *device, const void *bytes, DWORD count) {
    return papplDeviceWrite(static_cast<pappl_device_t *>(device), bytes, count) ==
           static_cast<ssize_t>(count);
}

bool Refuse(pappl_job_t *job, const std::string &message) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    return false;
}

// The paper of the job's media: by PWG name, else by size (within 1 mm), else the user-defined
// size when the size lies in its range. False when the R-42 has no such paper.
bool ApplyMedia(const Description &description, const pappl_media_col_t &media,
                r42print::JobSettings &settings, std::string &error) {
    const Paper *found = nullptr, *userDefined = nullptr;
    for (const Paper &paper : description.papers) {
        if (paper.userDefined()) {
            userDefined = &paper;
            continue;
        }
        if (paper.pwgName == media.size_name)
            found = &paper;
    }
    for (const Paper &paper : description.papers)
        if (!found && !paper.userDefined() && std::abs(paper.width - media.size_width) <= 100 &&
            std::abs(paper.length - media.size_length) <= 100)
            found = &paper;
    if (found)
        return settings.Apply("Paper Size=" + std::to_string(found->id), error);
    if (!userDefined) {
        error = std::string("the R-42 has no paper ") + media.size_name;
        return false;
    }
    const long width = std::lround(media.size_width / 100.0),
               length = std::lround(media.size_length / 100.0);
    return settings.Apply("Paper Size=" + std::to_string(userDefined->id), error) &&
           settings.Apply("MediaWidth=" + std::to_string(width), error) &&
           settings.Apply("MediaHeight=" + std::to_string(length), error);
}

// What the printer's defaults say for a vendor option; PAPPL 1.3 passes a job only the vendor
// values the job itself gives.
std::string PrinterDefault(pappl_printer_t *printer, const std::string &attribute) {
    ipp_t *attributes = papplPrinterGetDriverAttributes(printer);
    std::string value;
    if (ipp_attribute_t *found =
            ippFindAttribute(attributes, (attribute + "-default").c_str(), IPP_TAG_ZERO)) {
        if (ippGetValueTag(found) == IPP_TAG_INTEGER)
            value = std::to_string(ippGetInteger(found, 0));
        else if (const char *text = ippGetString(found, 0, nullptr))
            value = text;
    }
    ippDelete(attributes);
    return value;
}

// PAPPL repeats every page of a JPEG or PNG job for its copies itself; for the other formats
// the printer makes the copies.
bool PaplRepeatsPages(pappl_job_t *job) {
    const char *format = papplJobGetFormat(job);
    return format && (!std::strcmp(format, "image/jpeg") || !std::strcmp(format, "image/png"));
}

bool JobSettingsFor(pappl_job_t *job, const pappl_pr_options_t &options,
                    const Description &description, r42print::JobSettings &settings,
                    std::string &error) {
    std::u16string name = kPlatformPrinter;
    HANDLE platformPrinter = nullptr;
    if (!OpenPrinterW(name.data(), &platformPrinter, nullptr)) {
        error = "the printer \"KESTRON R-42\" is missing from the platform root";
        return false;
    }
    const bool loaded = settings.Load(platformPrinter, name, error);
    ClosePrinter(platformPrinter);
    if (!loaded || !ApplyMedia(description, options.media, settings, error))
        return false;
    for (const VendorChoice &kind : description.paperKinds)
        if (kind.keyword == options.media.type &&
            !settings.Apply("PaperKind=" + std::to_string(kind.value), error))
            return false;
    for (const VendorChoice &source : description.sources)
        if (source.keyword == options.media.source &&
            !settings.Apply("DefaultSource=" + std::to_string(source.value), error))
            return false;
    const int color = options.print_color_mode == PAPPL_COLOR_MODE_MONOCHROME ? 1
                      : options.print_color_mode == PAPPL_COLOR_MODE_AUTO     ? 256
                                                                              : 2;
    const int mode = options.print_quality == IPP_QUALITY_HIGH ? 2 : 1;
    const int copies = PaplRepeatsPages(job) ? 1 : std::max(1, options.copies);
    if (!settings.Apply("Color=" + std::to_string(color), error) ||
        !settings.Apply("PrintMode=" + std::to_string(mode), error) ||
        !settings.SetCopies(std::to_string(copies), error))
        return false;

    pappl_printer_t *printer = papplJobGetPrinter(job);
    for (const VendorOption &option : description.vendor) {
        const char *given =
            cupsGetOption(option.attribute.c_str(), options.num_vendor, options.vendor);
        const std::string text = given ? given : PrinterDefault(printer, option.attribute);
        if (text.empty())
            continue;
        LONG value = 0;
        if (!option.ValueOf(text, value)) {
            error = "\"" + text + "\" is not a value of " + option.attribute;
            return false;
        }
        if (!settings.Apply(option.option + "=" + std::to_string(value), error))
            return false;
    }
    return true;
}

// Draws strip `index` (its lines from `first` on) at its place on the page.
bool DrawStrip(const RasterJob &raster, const std::vector<BYTE> &strip, unsigned first) {
    const unsigned lines = static_cast<unsigned>(strip.size() / raster.stride);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(raster.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(lines);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const auto across = [&](unsigned pixels) {
        return static_cast<INT>(uint64_t(pixels) * unsigned(raster.deviceX) / raster.rasterX);
    };
    const auto down = [&](unsigned line) {
        return static_cast<INT>(uint64_t(line) * unsigned(raster.deviceY) / raster.rasterY);
    };
    const INT top = down(first) - raster.offsetY;
    const INT bottom = down(first + lines) - raster.offsetY;
    if (bottom == top)
        return true;
    return StretchDIBits(raster.dc, -raster.offsetX, top, across(raster.width), bottom - top, 0, 0,
                         static_cast<INT>(raster.width), static_cast<INT>(lines), strip.data(),
                         &info, DIB_RGB_COLORS, SRCCOPY) > 0;
}

// Draws the gathered page on a page of the device context.
bool DrawPage(RasterJob &raster) {
    if (StartPage(raster.dc) <= 0)
        return false;
    unsigned first = 0;
    for (std::vector<BYTE> &strip : raster.strips) {
        if (!DrawStrip(raster, strip, first))
            return false;
        first += static_cast<unsigned>(strip.size() / raster.stride);
        std::vector<BYTE>().swap(strip);  // the device context holds its own copy
    }
    raster.strips.clear();
    return EndPage(raster.dc) > 0;
}

// Ends the job's document: printed, or abandoned so that no part of a sheet follows.
bool FinishDocument(pappl_job_t *job, RasterJob &raster) {
    bool printed = false;
    if (raster.dc) {
        if (raster.failed)
            AbortDoc(raster.dc);
        else if (EndDoc(raster.dc) > 0)
            printed = !papplJobIsCanceled(job);
        else
            Refuse(job,
                   "The job did not reach the printer" + r42print::CauseOfFailedOutput() + ".");
        DeleteDC(raster.dc);
        raster.dc = nullptr;
    }
    PlatformSetThreadPort(nullptr, nullptr);
    return printed;
}

}  // namespace

bool StartRasterJob(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device) {
    std::string error;
    const Description *description = AppDescription(error);
    r42print::JobSettings settings;
    if (!description || !JobSettingsFor(job, *options, *description, settings, error))
        return Refuse(job, "The job's settings cannot be printed: " + error + ".");
    auto *raster = new RasterJob;
    PlatformSetThreadPort(WriteToDevice, device);
    std::u16string printer = kPlatformPrinter;
    raster->dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, &settings.record().dm);
    const std::u16string name =
        platform::Utf8ToWide(papplJobGetName(job) ? papplJobGetName(job) : "");
    DOCINFOW document{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
    if (raster->dc && StartDocW(raster->dc, &document) > 0) {
        papplJobSetData(job, raster);
        return true;
    }
    // PAPPL ends a job whose start failed without ending its document: nothing is kept.
    const DWORD reason = GetLastError();
    raster->failed = true;
    FinishDocument(job, *raster);
    delete raster;
    return Refuse(job,
                  "The R-42's driver cannot start the job (error " + std::to_string(reason) + ").");
}

bool StartRasterPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned) {
    RasterJob *raster = JobOf(job);
    if (!raster || !raster->dc || raster->failed)
        return false;
    if (papplJobIsCanceled(job))
        return true;  // nothing more is drawn
    const cups_page_header2_t &header = options->header;
    if (header.cupsBitsPerColor != 8 ||
        (header.cupsBitsPerPixel != 24 && header.cupsBitsPerPixel != 8) || !header.cupsWidth ||
        !header.cupsHeight || !header.HWResolution[0] || !header.HWResolution[1]) {
        raster->failed = true;
        return Refuse(job, "The page's raster is not 8-bit grey or RGB.");
    }
    raster->width = header.cupsWidth;
    raster->height = header.cupsHeight;
    raster->bitsPerPixel = header.cupsBitsPerPixel;
    raster->rasterX = header.HWResolution[0];
    raster->rasterY = header.HWResolution[1];
    raster->deviceX = GetDeviceCaps(raster->dc, LOGPIXELSX);
    raster->deviceY = GetDeviceCaps(raster->dc, LOGPIXELSY);
    raster->offsetX = GetDeviceCaps(raster->dc, PHYSICALOFFSETX);
    raster->offsetY = GetDeviceCaps(raster->dc, PHYSICALOFFSETY);
    raster->stride = (size_t(raster->width) * 3 + 3) / 4 * 4;
    raster->stripLines =
        static_cast<unsigned>(std::clamp<size_t>(kStripBytes / raster->stride, 1, raster->height));
    raster->strips.clear();
    raster->linesReceived = 0;
    return true;
}

bool WriteRasterLine(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *, unsigned y,
                     const unsigned char *line) {
    RasterJob *raster = JobOf(job);
    if (!raster || raster->failed)
        return false;
    if (papplJobIsCanceled(job))
        return true;
    if (y != raster->linesReceived || y >= raster->height)
        return false;
    if (y % raster->stripLines == 0)
        raster->strips.emplace_back(
            raster->stride * std::min(raster->stripLines, raster->height - y), BYTE(0xFF));
    BYTE *row = raster->strips.back().data() + raster->stride * (y % raster->stripLines);
    if (raster->bitsPerPixel == 24)
        for (unsigned x = 0; x < raster->width; ++x, line += 3, row += 3) {
            row[0] = line[2];
            row[1] = line[1];
            row[2] = line[0];
        }
    else
        for (unsigned x = 0; x < raster->width; ++x, row += 3)
            row[0] = row[1] = row[2] = line[x];
    ++raster->linesReceived;
    return true;
}

bool EndRasterPage(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *, unsigned) {
    RasterJob *raster = JobOf(job);
    if (!raster || raster->failed)
        return false;
    // A cancelled job sends no further sheet: the page is dropped before the driver renders it,
    // and the document ends after the sheets already sent.
    if (papplJobIsCanceled(job)) {
        raster->strips.clear();
        return true;
    }
    if (!DrawPage(*raster)) {
        raster->failed = true;
        UpdatePrinterStatus(papplJobGetPrinter(job));
        return Refuse(job, "The page did not print" + r42print::CauseOfFailedOutput() + ".");
    }
    return true;
}

bool EndRasterJob(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *) {
    RasterJob *raster = JobOf(job);
    if (!raster) {
        PlatformSetThreadPort(nullptr, nullptr);
        return false;
    }
    const bool printed = FinishDocument(job, *raster);
    delete raster;
    papplJobSetData(job, nullptr);
    return printed;
}

bool PrintRawFile(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device) {
    const int file = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return Refuse(job, "The job's file cannot be read.");
    std::vector<char> buffer(65536);
    ssize_t bytes;
    bool sent = true;
    while (sent && (bytes = read(file, buffer.data(), buffer.size())) > 0)
        sent = papplDeviceWrite(device, buffer.data(), size_t(bytes)) == bytes;
    close(file);
    return sent || Refuse(job, "The job did not reach the printer.");
}

}  // namespace printerapp
