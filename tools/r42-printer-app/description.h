// What the printer application tells IPP clients about the R-42, read from the device
// description the driver itself prints with: papers as PWG media, paper kinds as media types,
// resolutions, and the R-42's own options as vendor attributes with their values and defaults.
#pragma once

#include <string>
#include <vector>

#include "print_options.h"

namespace printerapp {

// The platform printer every job of the application prints through.
inline constexpr char16_t kPlatformPrinter[] = u"KESTRON R-42";

struct Paper {
    WORD id = 0;          // the description's paper identifier
    std::string pwgName;  // "om_photo-l_89x127mm"; for the user-defined size the range's ends
    std::string maxName;  // user-defined size only: "custom_max_89x127mm"
    LONG width = 0, length = 0;                            // 0.01 mm
    LONG left = 0, top = 0, right = 0, bottom = 0;         // margins, 0.01 mm
    bool userDefined() const { return !maxName.empty(); }  // the custom range
    bool borderless() const { return !left && !top && !right && !bottom; }
};

// One value of a vendor option: its IPP keyword and the description's entry value.
struct VendorChoice {
    std::string keyword;
    LONG value = 0;
};

// An R-42 option offered as a vendor attribute "<attribute>": integers in a range, or keywords
// made from the entries' labels.
struct VendorOption {
    std::string attribute;  // "overcoat"
    std::string option;     // the description's name: "Overcoat"
    std::string label;      // what a person reads: the option's name
    bool integers = false;
    LONG minimum = 0, maximum = 0;
    std::vector<VendorChoice> choices;  // keywords, in the description's order
    LONG defaultValue = 0;              // the description's default
    // The keyword of a value, or "" when no entry holds it.
    std::string KeywordOf(LONG value) const;
    // The value of an IPP value (keyword or integer text); false for one not offered.
    bool ValueOf(const std::string &text, LONG &value) const;
};

struct Description {
    std::vector<Paper> papers;
    size_t defaultPaper = 0;
    std::vector<int> resolutions;  // dpi, the description's first ones (PAPPL takes four)
    int defaultResolution = 0;
    std::vector<VendorChoice> paperKinds;  // media-type keywords
    LONG defaultPaperKind = 0;
    std::vector<VendorChoice> sources;  // media-source keywords for the paper sources
    LONG defaultSource = 0;
    LONG defaultColor = 0;      // the description's Color: 1 monochrome, 2 colour, 256 auto
    LONG defaultPrintMode = 0;  // 1 standard, 2 fine
    std::vector<VendorOption> vendor;
    LONG maximumCopies = 1;
};

// Reads the description of the installed platform printer. False with `error` when the
// printer or its description cannot be read.
[[nodiscard]] bool LoadDescription(Description &description, std::string &error);

// An IPP keyword for a label: lower case, every run of other characters a single '-'.
std::string KeywordFor(const std::string &label);

}  // namespace printerapp
