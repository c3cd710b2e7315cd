// The page-geometry step for the test sheet: paper measures from the option table, pixels at
// the rendering resolution, the scale, the page surface and the band rule.
#include "page_geometry.h"

#include <algorithm>

#include "output/record_stream.h"
#include "settings/settings_record.h"

namespace testpage {
namespace {

constexpr char kPaperOption[] = "Paper Size";
constexpr DWORD kPaperValueRoom = 65;
constexpr DWORD kBandMemoryBytes = 0x900000;
constexpr LONG kFullScale = 10000;

// A paper in 0.01 mm: its size and its printable area (left, top, right, bottom).
struct PaperMeasures {
    LONG size[2] = {};
    LONG area[4] = {};
};

// A full length at `resolution` dots per inch, and a margin, rounded up.
LONG FullPixels(LONG resolution, LONG length) {
    return static_cast<LONG>(static_cast<long long>(resolution) * length / 2540);
}
LONG MarginPixels(LONG resolution, LONG margin) {
    return static_cast<LONG>((static_cast<long long>(resolution) * margin + 2539) / 2540);
}

// The paper `paperId` of the description (entry 0 when it is not listed); a user-defined size
// (value 256) takes `userSize` and moves the right and bottom of its area with it.
bool ReadPaper(const OPTION_TABLE *table, SHORT paperId, const LONG userSize[2],
               PaperMeasures &paper) {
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
    (void)QueryOption(table, kPaperOption, OQ_SIZE, paper.size, sizeof paper.size, index, 0);
    (void)QueryOption(table, kPaperOption, OQ_AREA, paper.area, sizeof paper.area, index, 0);
    if (static_cast<WORD>(values[index]) == PAPER_USER_DEFINED) {
        paper.area[2] += userSize[0] - paper.size[0];
        paper.area[3] += userSize[1] - paper.size[1];
        paper.size[0] = userSize[0];
        paper.size[1] = userSize[1];
    }
    return paper.size[0] > 0 && paper.size[1] > 0 && paper.area[2] > paper.area[0] &&
           paper.area[3] > paper.area[1];
}

// The paper's printable rectangle in pixels at `resolution`.
void PixelRectangle(const PaperMeasures &paper, LONG resolution, LONG rectangle[4]) {
    rectangle[0] = MarginPixels(resolution, paper.area[0]);
    rectangle[1] = MarginPixels(resolution, paper.area[1]);
    rectangle[2] = FullPixels(resolution, paper.size[0]) -
                   MarginPixels(resolution, paper.size[0] - paper.area[2]);
    rectangle[3] = FullPixels(resolution, paper.size[1]) -
                   MarginPixels(resolution, paper.size[1] - paper.area[3]);
}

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
    PixelRectangle(output, geometry.resolution, outRect);
    geometry.outPaper[0] = FullPixels(geometry.resolution, output.size[0]);
    geometry.outPaper[1] = FullPixels(geometry.resolution, output.size[1]);
    geometry.outPrintable[0] = Width(outRect);
    geometry.outPrintable[1] = Height(outRect);
    geometry.outPrintableTenthMm[0] = (output.area[2] - output.area[0]) / 10;
    geometry.outPrintableTenthMm[1] = (output.area[3] - output.area[1]) / 10;

    const LONG documentSize[2] = {dm.dmPaperWidth * 10, dm.dmPaperLength * 10};
    PaperMeasures document;
    if (!ReadPaper(table, dm.dmPaperSize, documentSize, document)) {
        error = "the device description has no usable paper " + std::to_string(dm.dmPaperSize);
        return false;
    }
    PixelRectangle(document, geometry.resolution, geometry.docRectUnscaled);
    const LONG documentWidth = Width(geometry.docRectUnscaled);
    const LONG documentHeight = Height(geometry.docRectUnscaled);
    if (geometry.outPrintable[0] <= 0 || geometry.outPrintable[1] <= 0 || documentWidth <= 0 ||
        documentHeight <= 0) {
        error = "the paper's printable area is empty at the rendering resolution";
        return false;
    }

    LONG scale = extra.ScaleValue * 100;
    const LONG fit = std::min(geometry.outPrintable[0] * kFullScale / documentWidth,
                              geometry.outPrintable[1] * kFullScale / documentHeight);
    if (extra.PageLayout == 4 && extra.Nup_Layout != 1) {
        if (extra.Nup_Layout == 2)
            scale = std::min(geometry.outPrintable[1] / 2 * kFullScale / documentWidth,
                             geometry.outPrintable[0] * kFullScale / documentHeight);
        else if (extra.Nup_Layout == 3)
            scale = std::min(geometry.outPrintable[0] / 2 * kFullScale / documentWidth,
                             geometry.outPrintable[1] / 2 * kFullScale / documentHeight);
        else
            scale = kFullScale;
    } else if (extra.ScaleType == 3) {
        scale = fit;
    } else if (extra.ScaleType == 4) {
        scale = std::min(fit, kFullScale);
    }
    const LONG scaled =
        static_cast<LONG>(static_cast<long long>(geometry.resolution) * scale / kFullScale);
    if (scaled <= 0) {
        error = "the settings scale the page to nothing";
        return false;
    }
    PixelRectangle(document, scaled, geometry.docRect);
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
