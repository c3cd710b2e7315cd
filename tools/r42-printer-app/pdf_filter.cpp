// PDF jobs: each page rendered by poppler at the job's resolution, fitted to the paper (turned
// a quarter when that fits better) and handed to the same raster callbacks as a PWG page.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app.h"

namespace printerapp {
namespace {

// Renders page `index` onto the raster page of the options and sends its lines.
bool SendPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device,
              const poppler::page &page, unsigned index) {
    const cups_page_header2_t &header = options->header;
    const unsigned width = header.cupsWidth, height = header.cupsHeight;
    // Three bytes a pixel for a 24-bit RGB raster, one for 8-bit grey; the pixel loop below
    // handles just these two layouts.
    const unsigned channels = header.cupsBitsPerPixel / 8;
    const poppler::rectf box = page.page_rect(poppler::media_box);
    double pageWidth = box.width(), pageHeight = box.height();  // points
    // A page is turned when it and the raster lie in different orientations: 842 x 595 points on a
    // 4960 x 7016 raster is turned and measured as 595 x 842. A square page stays as it is.
    const bool turn = (pageWidth > pageHeight) != (width > height) && pageWidth != pageHeight;
    if (turn)
        std::swap(pageWidth, pageHeight);
    // An empty page box would divide by zero in the scale below.
    if (pageWidth <= 0 || pageHeight <= 0)
        return false;
    // The resolution that fits the whole page into the paper, as print-scaling "fit" does.
    const double scale = std::min(width / (pageWidth / 72.0 * header.HWResolution[0]),
                                  height / (pageHeight / 72.0 * header.HWResolution[1]));
    // One factor for both axes keeps the page's proportions. A 612 x 792 point page at 600 dpi
    // needs 5100 x 6600 pixels; on a 4960 x 7016 raster the width decides, the scale is about
    // 0.973 and the page is rendered at about 583.5 dpi. A small page is enlarged the same way.
    const double xres = header.HWResolution[0] * scale, yres = header.HWResolution[1] * scale;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image image = renderer.render_page(
        &page, xres, yres, -1, -1, -1, -1, turn ? poppler::rotate_90 : poppler::rotate_0);
    if (!image.is_valid())
        return false;
    // Rounding can make the image a pixel larger than the raster. Cropping it also keeps the
    // unsigned subtractions for the centring from wrapping.
    const unsigned imageWidth = std::min<unsigned>(unsigned(image.width()), width);
    const unsigned imageHeight = std::min<unsigned>(unsigned(image.height()), height);
    const unsigned left = (width - imageWidth) / 2, top = (height - imageHeight) / 2;

    // Opened only after the rendering has succeeded, so a page that cannot be rendered leaves no
    // raster page begun.
    if (!StartRasterPage(job, options, device, index))
        return false;
    std::vector<unsigned char> line(size_t(width) * channels);
    for (unsigned y = 0; y < height; ++y) {
        // The buffer is reused, so it is whitened for each line; the margins around the image keep
        // this white.
        std::fill(line.begin(), line.end(), 0xFF);
        if (y >= top && y < top + imageHeight) {
            // format_argb32 rows hold 32-bit pixels, blue in the lowest byte (opaque: nothing to
            // blend).
            const auto *row = reinterpret_cast<const unsigned char *>(image.const_data()) +
                              size_t(y - top) * size_t(image.bytes_per_row());
            for (unsigned x = 0; x < imageWidth; ++x) {
                const unsigned char *pixel = row + size_t(x) * 4;
                unsigned char *out = line.data() + size_t(left + x) * channels;
                if (channels == 3) {
                    out[0] = pixel[2];
                    out[1] = pixel[1];
                    out[2] = pixel[0];
                } else {
                    // The weights add up to 100, so white stays exactly 255.
                    out[0] = static_cast<unsigned char>(
                        (pixel[2] * 30 + pixel[1] * 59 + pixel[0] * 11) / 100);
                }
            }
        }
        // Blank lines above and below the image are sent too, because WriteRasterLine accepts only
        // the next line in sequence.
        if (!WriteRasterLine(job, options, device, y, line.data()))
            return false;
    }
    return EndRasterPage(job, options, device, index);
}

}  // namespace

bool PrintPdf(pappl_job_t *job, pappl_device_t *device, void *) {
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(papplJobGetFilename(job)));
    if (!document || document->is_locked()) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The PDF file cannot be opened.");
        papplJobSetMessage(job, "The PDF file cannot be opened.");
        return false;
    }
    const int pages = document->pages();
    pappl_pr_options_t *options = papplJobCreatePrintOptions(job, unsigned(pages), true);
    if (!options)
        return false;
    const unsigned first = std::max(1u, options->first_page);
    // A last page of 0 means the end of the document. For ten pages, a range of 8 to 20 prints 8
    // to 10, and a range starting at 12 prints none.
    const unsigned last = std::min<unsigned>(
        options->last_page ? options->last_page : unsigned(pages), unsigned(pages));
    papplJobSetImpressions(job, last >= first ? int(last - first + 1) : 0);
    bool printed = StartRasterJob(job, options, device);
    for (unsigned number = first; printed && number <= last; ++number) {
        if (papplJobIsCanceled(job))
            break;
        // Page numbers count from 1 here, poppler's indexes from 0.
        std::unique_ptr<poppler::page> page(document->create_page(int(number - 1)));
        printed = page && SendPage(job, options, device, *page, number - 1);
        if (printed)
            papplJobSetImpressionsCompleted(job, 1);
    }
    // Called after a failure or a cancellation as well, since it releases the job's device context
    // and data. After a failed start it finds no data and returns false.
    if (!EndRasterJob(job, options, device))
        printed = false;
    papplJobDeletePrintOptions(options);
    return printed && !papplJobIsCanceled(job);
}

}  // namespace printerapp
