// The "kestron_r42" driver: the printer's capabilities as PAPPL takes them, all read from the
// device description the driver prints with, so IPP clients see exactly the papers and options
// the driver knows.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "app.h"
#include "description.h"

namespace printerapp {
namespace {

// The description is read once; PAPPL keeps pointers to its names for the life of the process.
const Description *SharedDescription(std::string &error) {
    // Held through the load as well as the test, so two threads asking at once cannot both fill
    // the one static description.
    static std::mutex lock;
    static Description description;
    static bool loaded = false;
    std::lock_guard<std::mutex> held(lock);
    // Only success is remembered: after a failed load the next call tries again, and once a load
    // has succeeded `error` is left untouched.
    if (!loaded)
        loaded = LoadDescription(description, error);
    return loaded ? &description : nullptr;
}

// 1 gives monochrome and 256 gives auto; 2 and every other value fall through to colour.
pappl_color_mode_t ColorModeOf(LONG color) {
    return color == 1     ? PAPPL_COLOR_MODE_MONOCHROME
           : color == 256 ? PAPPL_COLOR_MODE_AUTO
                          : PAPPL_COLOR_MODE_COLOR;
}

// Builds a ready-media entry. The struct starts zeroed and each copy stops one byte short of its
// field, so a name that is too long is cut but still terminated. Sizes and margins pass over
// unscaled, since PAPPL also counts in hundredths of a millimetre.
pappl_media_col_t MediaCol(const Paper &paper, const char *source, const char *type) {
    pappl_media_col_t media{};
    std::strncpy(media.size_name, paper.pwgName.c_str(), sizeof media.size_name - 1);
    media.size_width = paper.width;
    media.size_length = paper.length;
    media.left_margin = paper.left;
    media.right_margin = paper.right;
    media.top_margin = paper.top;
    media.bottom_margin = paper.bottom;
    std::strncpy(media.source, source, sizeof media.source - 1);
    std::strncpy(media.type, type, sizeof media.type - 1);
    return media;
}

// Writes the pair of attributes that belongs to one option: "overcoat" becomes
// "overcoat-supported" and "overcoat-default". An integer option gets a range and a number, the
// others a keyword list and one keyword.
void AddVendorAttributes(const VendorOption &option, ipp_t *attributes) {
    const std::string supported = option.attribute + "-supported";
    const std::string byDefault = option.attribute + "-default";
    if (option.integers) {
        ippAddRange(attributes, IPP_TAG_PRINTER, supported.c_str(), option.minimum, option.maximum);
        ippAddInteger(attributes, IPP_TAG_PRINTER, IPP_TAG_INTEGER, byDefault.c_str(),
                      option.defaultValue);
        return;
    }
    // These pointers borrow the strings held by `option.choices`. CUPS copies the values it is
    // given, so the array, and the temporary string of the default below, need not outlive their
    // calls.
    std::vector<const char *> keywords;
    for (const VendorChoice &choice : option.choices)
        keywords.push_back(choice.keyword.c_str());
    ippAddStrings(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported.c_str(),
                  static_cast<int>(keywords.size()), nullptr, keywords.data());
    ippAddString(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, byDefault.c_str(), nullptr,
                 option.KeywordOf(option.defaultValue).c_str());
}

}  // namespace

// Gives the other files the same cached object that the driver callback uses, so the web page
// labels and the IPP attributes come from one reading.
const Description *AppDescription(std::string &error) {
    return SharedDescription(error);
}

// Fills in PAPPL's driver data for a printer. Both checks that can fail come first, so a false
// return leaves `data` and `attributes` as they were.
bool DriverCallback(pappl_system_t *system, const char *driverName, const char *, const char *,
                    pappl_pr_driver_data_t *data, ipp_t **attributes, void *) {
    if (std::strcmp(driverName, kDriverName) != 0) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "No driver named \"%s\".", driverName);
        return false;
    }
    std::string error;
    const Description *description = SharedDescription(error);
    if (!description) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot read the R-42's description: %s",
                 error.c_str());
        return false;
    }

    // A file already in the format named below goes to the first callback; raster jobs run through
    // the others in the order start job, start page, lines, end page, end job.
    data->printfile_cb = PrintRawFile;
    data->rstartjob_cb = StartRasterJob;
    data->rstartpage_cb = StartRasterPage;
    data->rwriteline_cb = WriteRasterLine;
    data->rendpage_cb = EndRasterPage;
    data->rendjob_cb = EndRasterJob;
    // The timer in main.cpp calls the same function, so both ways of asking set the ribbon supply
    // and the reasons alike.
    data->status_cb = UpdatePrinterStatus;
    data->format = "application/vnd.kestron-r42";
    std::strncpy(data->make_and_model, "KESTRON R-42", sizeof data->make_and_model - 1);
    data->ppm = 1;
    data->ppm_color = 1;
    data->kind = PAPPL_KIND_PHOTO;
    data->has_supplies = true;
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->color_supported = static_cast<pappl_color_mode_t>(
        PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME);
    // ColorModeOf returns one of the three modes combined above, so the default is always among
    // the supported ones.
    data->color_default = ColorModeOf(description->defaultColor);
    data->content_default = PAPPL_CONTENT_PHOTO;
    // Fine printing (2) is offered as high quality; any other print mode counts as normal.
    data->quality_default =
        description->defaultPrintMode == 2 ? IPP_QUALITY_HIGH : IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_AUTO;
    data->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_SRGB_8 |
                                                          PAPPL_PWG_RASTER_TYPE_SGRAY_8);
    data->duplex = PAPPL_DUPLEX_NONE;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;

    data->num_resolution = static_cast<int>(description->resolutions.size());
    // The loop relies on the description holding no more resolutions than PAPPL's arrays take.
    // Each one serves both directions.
    for (int i = 0; i < data->num_resolution; ++i)
        data->x_resolution[i] = data->y_resolution[i] = description->resolutions[size_t(i)];
    data->x_default = data->y_default = description->defaultResolution;

    // One set of margins for all papers, as PAPPL keeps it: the widest of any paper that is not
    // printed edge to edge; the papers that are get their borderless entries as well.
    data->borderless = false;
    // Counts names, not papers: a user-defined size adds two, one for each end of its range, so
    // three papers with one of them user-defined make four entries.
    data->num_media = 0;
    for (const Paper &paper : description->papers) {
        data->media[data->num_media++] = paper.pwgName.c_str();
        if (paper.userDefined())
            data->media[data->num_media++] = paper.maxName.c_str();
        if (paper.borderless())
            data->borderless = true;
        else {
            // The running value takes part in the comparison, so a later paper can only widen it:
            // margins of 300 and 340 give 340, and a following paper with 320 on both sides leaves
            // 340. The casts give std::max a single type.
            data->left_right = std::max({data->left_right, int(paper.left), int(paper.right)});
            data->bottom_top = std::max({data->bottom_top, int(paper.top), int(paper.bottom)});
        }
    }
    data->num_type = 0;
    // Stays empty when no paper kind holds the default value; the ready media then carry no type.
    std::string defaultType;
    for (const VendorChoice &kind : description->paperKinds) {
        data->type[data->num_type++] = kind.keyword.c_str();
        if (kind.value == description->defaultPaperKind)
            defaultType = kind.keyword;
    }
    data->num_source = 0;
    for (const VendorChoice &source : description->sources)
        data->source[data->num_source++] = source.keyword.c_str();
    // The index is not checked here: the description must hold at least one paper, and
    // `defaultPaper` must lie within the list.
    const Paper &paper = description->papers[description->defaultPaper];
    // The device reports nothing about loaded paper, so each source is shown as holding the
    // default paper and paper kind.
    for (int i = 0; i < data->num_source; ++i)
        data->media_ready[i] = MediaCol(paper, data->source[i], defaultType.c_str());
    // The first source stands as the default unless the loop below finds the description's own.
    // `media_ready` and `sources` share their order, so with source values 1 and 4 and a default
    // of 4, entry 1 is taken.
    data->media_default = data->media_ready[0];
    for (int i = 0; i < data->num_source; ++i)
        if (description->sources[size_t(i)].value == description->defaultSource)
            data->media_default = data->media_ready[i];

    // Created after the last failing return, so there is no path that has to free it; the caller
    // receives it through `attributes`.
    ipp_t *added = ippNew();
    data->num_vendor = 0;
    for (const VendorOption &option : description->vendor) {
        // PAPPL finds an option's values by adding "-supported" and "-default" to this name, so it
        // must be the same string that AddVendorAttributes builds on.
        data->vendor[data->num_vendor++] = option.attribute.c_str();
        AddVendorAttributes(option, added);
    }
    // What IPP Everywhere asks of every printer and PAPPL 1.3.1 leaves to the driver: the R-42
    // prints one side, keeps no preferred values and knows one rendering: its own.
    ippAddBoolean(added, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    ippAddString(added, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr,
                 "normal");
    ippAddString(added, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                 nullptr, "auto");
    ippAddString(added, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
                 "auto");
    *attributes = added;
    return true;
}

}  // namespace printerapp
