// The page-geometry step for the test sheet: paper measures from the option table, pixels at
// the rendering resolution, the scale, the page surface and the band rule.
#include "page_geometry.h"

#include <algorithm>
#include <cstdint>

#include "output/record_stream.h"
#include "settings/settings_record.h"

namespace testpage {
namespace {

constexpr char kPaperOption[] = "Paper Size";
constexpr DWORD kPaperValueRoom = 65;
constexpr DWORD kBandMemoryBytes = 0x900000;
constexpr LONG kFullScale = 10000;
// No sheet of this printer comes near it; a page beyond it is refused before any of its
// lengths is multiplied again.
constexpr long long kLargestPagePixels = 1 << 20;

// A paper in 0.01 mm: its size and its printable area (left, top, right, bottom). Worked in 64
// bits: a description may give any 32-bit size, and sums and products of them must not wrap.
struct PaperMeasures {
    long long size[2] = {};
    long long area[4] = {};
};

// A full length at `resolution` dots per inch, and a margin, rounded up.
long long FullPixels(long long resolution, long long length) {
    return resolution * length / 2540;
}
long long MarginPixels(long long resolution, long long margin) {
    return (resolution * margin + 2539) / 2540;
}

// The paper `paperId` of the description (entry 0 when it is not listed); a user-defined size
// (value 256) takes `userSize` and moves the right and bottom of its area with it.
bool ReadPaper(const OPTION_TABLE *table, SHORT paperId, const LONG userSize[2],
               PaperMeasures &paper) {
    LONG size[2] = {}, area[4] = {};
    LONG values[kPaperValueRoom] = {};
    DWORD count = QueryOption(table, kPaperOption, OQ_VALUES, values, sizeof values, 0, 4);
    WORD index = 0;
    for (DWORD entry = 0; entry < count; ++entry)
        if (static_cast<WORD>(values[entry]) == static_cast<WORD>(paperId)) {
            index = static_cast<WORD>(entry);
            break;
        }
    if (count == 0)
        return false;
    (void)QueryOption(table, kPaperOption, OQ_SIZE, size, sizeof size, index, 0);
    (void)QueryOption(table, kPaperOption, OQ_AREA, area, sizeof area, index, 0);
    std::copy(size, size + 2, paper.size);
    std::copy(area, area + 4, paper.area);
    if (static_cast<WORD>(values[index]) == PAPER_USER_DEFINED) {
        paper.area[2] += userSize[0] - paper.size[0];
        paper.area[3] += userSize[1] - paper.size[1];
        paper.size[0] = userSize[0];
        paper.size[1] = userSize[1];
    }
    return paper.size[0] > 0 && paper.size[1] > 0 && paper.area[2] > paper.area[0] &&
           paper.area[3] > paper.area[1];
}

// The paper's printable rectangle in pixels at `resolution`; false when the paper is larger
// than any page this program renders.
bool PixelRectangle(const PaperMeasures &paper, LONG resolution, LONG rectangle[4]) {
    const long long pixels[4] = {
        MarginPixels(resolution, paper.area[0]),
        MarginPixels(resolution, paper.area[1]),
        FullPixels(resolution, paper.size[0]) -
            MarginPixels(resolution, paper.size[0] - paper.area[2]),
        FullPixels(resolution, paper.size[1]) -
            MarginPixels(resolution, paper.size[1] - paper.area[3]),
    };
    if (FullPixels(resolution, paper.size[0]) > kLargestPagePixels ||
        FullPixels(resolution, paper.size[1]) > kLargestPagePixels)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (pixels[i] < -kLargestPagePixels || pixels[i] > kLargestPagePixels)
            return false;
        rectangle[i] = static_cast<LONG>(pixels[i]);
    }
    return true;
}

const char kTooLarge[] = "the paper is too large to render at the rendering resolution";

LONG Width(const LONG rectangle[4]) {
    return rectangle[2] - rectangle[0];
}
LONG Height(const LONG rectangle[4]) {
    return rectangle[3] - rectangle[1];
}

}  // namespace

bool ComputePageGeometry(const OPTION_TABLE *table, const DRIVER_DEVMODE &settings,
                         PageGeometry &geometry, std::string &error) {
    geometry = PageGeometry();
    const DEVMODEW &dm = settings.dm;
    const DRIVER_EXTRA &extra = settings.extra;
    geometry.resolution = dm.dmPrintQuality;
    if (geometry.resolution <= 0) {
        error = "the settings name no rendering resolution";
        return false;
    }
    if (dm.dmOrientation == DMORIENT_LANDSCAPE || extra.PageLayout == 6) {
        error = "the test sheet prints portrait pages only, not landscape pages or posters";
        return false;
    }

    const LONG mediaSize[2] = {extra.MediaWidth * 100, extra.MediaHeight * 100};
    PaperMeasures output;
    if (!ReadPaper(table, extra.PaperSize, mediaSize, output)) {
        error = "the device description has no usable paper " + std::to_string(extra.PaperSize);
        return false;
    }
    LONG outRect[4];
    if (!PixelRectangle(output, geometry.resolution, outRect)) {
        error = kTooLarge;
        return false;
    }
    geometry.outPaper[0] = static_cast<LONG>(FullPixels(geometry.resolution, output.size[0]));
    geometry.outPaper[1] = static_cast<LONG>(FullPixels(geometry.resolution, output.size[1]));
    geometry.outPrintable[0] = Width(outRect);
    geometry.outPrintable[1] = Height(outRect);
    geometry.outPrintableTenthMm[0] = static_cast<LONG>((output.area[2] - output.area[0]) / 10);
    geometry.outPrintableTenthMm[1] = static_cast<LONG>((output.area[3] - output.area[1]) / 10);

    const LONG documentSize[2] = {dm.dmPaperWidth * 10, dm.dmPaperLength * 10};
    PaperMeasures document;
    if (!ReadPaper(table, dm.dmPaperSize, documentSize, document)) {
        error = "the device description has no usable paper " + std::to_string(dm.dmPaperSize);
        return false;
    }
    if (!PixelRectangle(document, geometry.resolution, geometry.docRectUnscaled)) {
        error = kTooLarge;
        return false;
    }
    const LONG documentWidth = Width(geometry.docRectUnscaled);
    const LONG documentHeight = Height(geometry.docRectUnscaled);
    if (geometry.outPrintable[0] <= 0 || geometry.outPrintable[1] <= 0 || documentWidth <= 0 ||
        documentHeight <= 0) {
        error = "the paper's printable area is empty at the rendering resolution";
        return false;
    }

    // Scales in hundredths of a percent of pixel lengths: 64 bits, as lengths of a million
    // pixels times 10,000 do not fit 32.
    const long long outWidth = geometry.outPrintable[0], outHeight = geometry.outPrintable[1];
    long long scale = extra.ScaleValue * 100;
    const long long fit =
        std::min(outWidth * kFullScale / documentWidth, outHeight * kFullScale / documentHeight);
    if (extra.PageLayout == 4 && extra.Nup_Layout != 1) {
        if (extra.Nup_Layout == 2)
            scale = std::min(outHeight / 2 * kFullScale / documentWidth,
                             outWidth * kFullScale / documentHeight);
        else if (extra.Nup_Layout == 3)
            scale = std::min(outWidth / 2 * kFullScale / documentWidth,
                             outHeight / 2 * kFullScale / documentHeight);
        else
            scale = kFullScale;
    } else if (extra.ScaleType == 3) {
        scale = fit;
    } else if (extra.ScaleType == 4) {
        scale = std::min<long long>(fit, kFullScale);
    }
    const long long scaled = geometry.resolution * scale / kFullScale;
    if (scaled <= 0) {
        error = "the settings scale the page to nothing";
        return false;
    }
    if (scaled > INT32_MAX ||
        !PixelRectangle(document, static_cast<LONG>(scaled), geometry.docRect)) {
        error = kTooLarge;
        return false;
    }
    geometry.docExtent[0] = Width(geometry.docRect);
    geometry.docExtent[1] = Height(geometry.docRect);
    geometry.surface[0] = std::min(geometry.outPrintable[0], geometry.docExtent[0]);
    geometry.surface[1] = std::min(geometry.outPrintable[1], geometry.docExtent[1]);

    geometry.bandDirection = extra.Separate == 2 ? BAND_COLUMNS : BAND_ROWS;
    if (geometry.bandDirection != BAND_ROWS) {
        error =
            "the settings ask for column bands (two images per sheet), which the test "
            "sheet does not render";
        return false;
    }
    geometry.colourMode = dm.dmColor == DMCOLOR_MONOCHROME ? 1 : 2;
    geometry.depth = geometry.colourMode == 1 ? 8 : 24;
    const LONG fitting =
        static_cast<LONG>(kBandMemoryBytes / RowBytes(geometry.surface[0], geometry.depth));
    geometry.bandLines = geometry.surface[1] > fitting ? (fitting / 8 * 8) : geometry.surface[1];
    if (geometry.surface[0] <= 0 || geometry.bandLines <= 0) {
        error = "the page surface is empty";
        return false;
    }
    return true;
}

}  // namespace testpage
