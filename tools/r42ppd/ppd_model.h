// The R-42 as CUPS sees it: the PPD made from the device description, and the names both the
// PPD and the CUPS filter use for the description's options and papers, so that what a print
// dialog marks is what the filter hands to the driver.
#pragma once

#include <string>
#include <vector>

#include "settings/settings.h"

namespace r42ppd {

// The PPD keyword of a description option: its name with blanks written as '_' (as
// r42print --list-options shows it), which the job settings read back as the option;
// "DefaultSource" is the PPD's InputSlot.
std::string OptionKeyword(const char *name);

// Options of the description that CUPS carries as its own attributes rather than as PPD
// options of the job: the paper ("Paper Size" with "MediaWidth" and "MediaHeight" as the
// custom size) is PageSize, "Resolution" is *Resolution, "Copies" is the job's copies and
// "Orientation" is laid out by CUPS's own filters before the raster reaches the driver.
bool CarriedByCups(const char *name);

// A paper of the description as the PPD lists it.
struct Paper {
    std::string keyword;  // the PPD choice: the label without blanks and signs a keyword refuses
    std::string label;
    WORD id = 0;
    LONG width = 0, height = 0;                     // 0.01 mm
    LONG left = 0, top = 0, right = 0, bottom = 0;  // printable area, 0.01 mm from the top left
};
// The listed papers; the user-defined size (256) is the PPD's custom size instead.
std::vector<Paper> Papers(const OPTION_TABLE *table);

// The range of the user-defined size in mm ("MediaWidth", "MediaHeight").
struct CustomSizeRange {
    LONG minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
};
// False when the description has no user-defined paper.
bool CustomSize(const OPTION_TABLE *table, CustomSizeRange &range);

// 0.01 mm in PostScript points.
double Points(LONG hundredthsOfMm);

// The PPD of the printer whose description `table` is. False with `error` for a description
// the PPD cannot be made from (no papers).
[[nodiscard]] bool WritePpd(const OPTION_TABLE *table, std::string &ppd, std::string &error);

}  // namespace r42ppd
