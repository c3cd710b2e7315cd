// The printer's fixed plane sizes and sub-image places. The printer has two sheet formats: paper
// 258 and every other paper; an edged print area (Range 1) allows separations into 2, 4, 9 or 16
// images per sheet, each one smaller.
#include "plane_layout.h"

#include <iterator>

namespace output {

namespace {

constexpr int kSeparations = 6;  // row 0 (no edge) and separations 1 to 5
constexpr int kFormats = 2;      // other paper, paper 258
constexpr int kMostSubImages = 16;

constexpr PlaneGeometry kPlaneGeometry[kSeparations][kFormats] = {
    {{1280, 1848}, {1144, 1591}}, {{1104, 1468}, {960, 1280}}, {{840, 628}, {840, 629}},
    {{472, 628}, {476, 631}},     {{312, 416}, {308, 412}},    {{232, 306}, {232, 304}},
};
static_assert(std::size(kPlaneGeometry) == kSeparations);

struct SubImageRow {
    int count;
    SHORT x[kFormats][kMostSubImages];
    SHORT y[kFormats][kMostSubImages];
};

constexpr SubImageRow kSubImages[] = {
    {1, {{0}, {0}}, {{0}, {0}}},
    {1, {{90}, {92}}, {{178}, {144}}},
    {2, {{220, 220}, {153, 153}}, {{235, 960}, {107, 832}}},
    {4, {{144, 664, 144, 664}, {76, 596, 76, 596}}, {{235, 235, 961, 961}, {106, 106, 832, 832}}},
    {9,
     {{135, 485, 835, 135, 485, 835, 135, 485, 835}, {70, 420, 770, 70, 420, 770, 70, 420, 770}},
     {{213, 213, 213, 703, 703, 703, 1193, 1193, 1193},
      {88, 88, 88, 578, 578, 578, 1068, 1068, 1068}}},
    {16,
     {{130, 393, 656, 919, 130, 393, 656, 919, 130, 393, 656, 919, 130, 393, 656, 919},
      {63, 326, 589, 852, 63, 326, 589, 852, 63, 326, 589, 852, 63, 326, 589, 852}},
     {{203, 203, 203, 203, 574, 574, 574, 574, 945, 945, 945, 945, 1316, 1316, 1316, 1316},
      {77, 77, 77, 77, 448, 448, 448, 448, 819, 819, 819, 819, 1190, 1190, 1190, 1190}}},
};
static_assert(std::size(kSubImages) == kSeparations);

int Format(const DRIVER_DEVMODE &settings) {
    return settings.extra.PaperSize == PAPER_PRINTER_SECOND ? 1 : 0;
}

int SeparationRow(const DRIVER_DEVMODE &settings) {
    SHORT separate = settings.extra.Separate;
    return separate >= 1 && separate <= 5 ? separate : 1;
}

}  // namespace

// Only an edged print area is separated; the other areas print one full-size plane image.
PlaneGeometry PlaneGeometryFor(const DRIVER_DEVMODE &settings) {
    int row = settings.extra.Range == 1 ? SeparationRow(settings) : 0;
    return kPlaneGeometry[row][Format(settings)];
}

// The unedged area (Range 2) prints its single image at the origin.
SubImagePlaces SubImagesFor(const DRIVER_DEVMODE &settings) {
    const SubImageRow &row = kSubImages[settings.extra.Range == 2 ? 0 : SeparationRow(settings)];
    int format = Format(settings);
    return {row.count, row.x[format], row.y[format]};
}

}  // namespace output
