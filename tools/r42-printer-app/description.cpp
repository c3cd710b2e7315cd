// The device description as IPP attributes: PWG media names from the papers' sizes, margins
// from their printable areas, keywords from the labels of the R-42's own options.
#include "description.h"

#include <cups/cups.h>

#include <cctype>
#include <cstdlib>

#include "platform/spool.h"

namespace printerapp {
namespace {

// The R-42's own options a job or the printing defaults may set: IPP attribute and the
// description's option name. The rest of the description either follows from standard IPP
// attributes (media, media-type, print-color-mode, print-quality, copies) or belongs to the
// Windows print dialog (watermarks, posters, pages per sheet).
struct VendorName {
    // Compared and stored as given: LoadDescription copies this into the option's `attribute`
    // unchanged.
    const char *attribute;
    // Must match the name in the description, because it is the key for FindOption and for each
    // later query.
    const char *option;
};
// The order here is the order of `description.vendor`, since LoadDescription walks this table from
// top to bottom.
constexpr VendorName kVendorNames[] = {
    {"overcoat", "Overcoat"},
    {"sharpness", "Sharpness"},
    {"brightness", "Brightness"},
    {"contrast", "Contrast"},
    {"saturation", "Saturate"},
    {"color-balance-red", "Color_R"},
    {"color-balance-green", "Color_G"},
    {"color-balance-blue", "Color_B"},
    {"gamma", "Gamma"},
    {"page-order", "PageOrder"},
    {"print-area", "Range"},
    {"images-per-sheet", "Separate"},
    {"dither", "Dither"},
    {"skip-blank-page", "SkipBlankPage"},
    {"mirror", "Mirror"},
    {"invert", "Invert"},
    {"rotated", "Rotated"},
};

// What a person reads for an option whose description name is a short keyword.
struct OptionLabel {
    const char *option;
    const char *label;
};
// An option that is missing here keeps its description name as its label.
constexpr OptionLabel kOptionLabels[] = {
    {"Saturate", "Saturation"},         {"Color_R", "Color Balance Red"},
    {"Color_G", "Color Balance Green"}, {"Color_B", "Color Balance Blue"},
    {"PageOrder", "Page Order"},        {"Range", "Print Area"},
    {"Separate", "Images per Sheet"},   {"SkipBlankPage", "Skip Blank Pages"},
};

// The PWG media sources of the description's paper sources (DMBIN values).
struct SourceName {
    LONG bin;
    const char *keyword;
};
// A bin without a row here is left out of `description.sources`.
constexpr SourceName kSources[] = {{7, "auto"}, {4, "manual"}};

// The one paper whose size is a range; LoadDescription gives it a minimum and a maximum name.
constexpr WORD kUserDefinedPaper = 256;
constexpr size_t kResolutionsOffered = 4;

// Passes no buffer, so the answer is the return value itself. It comes back unsigned; callers cast
// it to LONG to get negative values back.
DWORD Ask(const OPTION_TABLE *table, const char *name, WORD request, WORD index = 0) {
    return QueryOption(table, name, request, nullptr, 0, index, 0);
}

std::string LabelAt(const OPTION_TABLE *table, const char *name, WORD index) {
    // One byte longer than the longest label and zeroed, so the text stays terminated and an
    // unanswered query yields an empty label.
    CHAR label[OPTION_LABEL_MAX + 1] = {};
    (void)QueryOption(table, name, OQ_LABEL, label, sizeof label, index, sizeof label);
    return label;
}

// The value stored in the settings record wins; the option's default from the description fills in
// when the record gives none.
LONG Setting(const DRIVER_DEVMODE &record, const OPTION_TABLE *table, const char *name) {
    LONG value = 0;
    if (!ReadOptionSetting(&record, name, &value))
        value = static_cast<LONG>(Ask(table, name, OQ_DEFAULT_VALUE));
    return value;
}

// Keeps the order of the description's list, pairing each label's keyword with the number that the
// settings record uses.
std::vector<VendorChoice> KeywordChoices(const OPTION_TABLE *table, const char *name) {
    std::vector<VendorChoice> choices;
    const DWORD count = Ask(table, name, OQ_COUNT);
    for (WORD i = 0; i < count; ++i)
        choices.push_back({KeywordFor(LabelAt(table, name, i)),
                           static_cast<LONG>(Ask(table, name, OQ_VALUE, i))});
    return choices;
}

// A list whose every label starts with its own value ("-5 (Softest)", "0 (Off)", "+1") is
// offered as the range of those numbers.
bool NumberedList(const OPTION_TABLE *table, const char *name, LONG &minimum, LONG &maximum) {
    // The values must also rise by exactly one, so that every number in the range is a real
    // choice. On false, `minimum` and `maximum` may already hold values from the entries before
    // the mismatch.
    const DWORD count = Ask(table, name, OQ_COUNT);
    for (WORD i = 0; i < count; ++i) {
        const std::string label = LabelAt(table, name, i);
        char *end = nullptr;
        // strtol accepts a leading sign and stops at the first other character, so "-5 (Softest)"
        // gives -5 and "+1" gives 1.
        const long number = std::strtol(label.c_str(), &end, 10);
        const LONG value = static_cast<LONG>(Ask(table, name, OQ_VALUE, i));
        // `maximum` still holds the previous entry's value here: a list 0, 1, 3 fails at 3 because
        // 1 + 1 is 2. A label without a leading number leaves `end` at its start.
        if (end == label.c_str() || number != value || (i && value != maximum + 1))
            return false;
        minimum = i ? minimum : value;
        maximum = value;
    }
    // An empty list passes the loop untested and must not count as a range.
    return count > 0;
}

Paper PaperAt(const OPTION_TABLE *table, const char *name, WORD index, const std::string &label) {
    Paper paper;
    paper.id = static_cast<WORD>(Ask(table, name, OQ_VALUE, index));
    LONG size[2] = {}, area[4] = {};
    (void)QueryOption(table, name, OQ_SIZE, size, sizeof size, index, 0);
    (void)QueryOption(table, name, OQ_AREA, area, sizeof area, index, 0);
    // Lengths are in hundredths of a millimetre, the unit that pwgFormatSizeName expects.
    paper.width = size[0];
    paper.length = size[1];
    paper.left = area[0];
    paper.top = area[1];
    // The area's third and fourth values are the positions of its right and bottom edges, not
    // margins. With a width of 21000 and a right edge at 20500, the right margin is 500.
    paper.right = size[0] - area[2];
    paper.bottom = size[1] - area[3];
    // The paper's name is its label up to the first word that starts with a digit.
    std::string shortName;
    for (size_t at = 0; at < label.size() && !std::isdigit(static_cast<unsigned char>(label[at]));)
        shortName += label[at++];
    char pwg[128] = {};
    // With no prefix or units given, CUPS picks both itself. KeywordFor also drops the space left
    // between the name and the digits that ended it.
    pwgFormatSizeName(pwg, sizeof pwg, nullptr, KeywordFor(shortName).c_str(), paper.width,
                      paper.length, nullptr);
    paper.pwgName = pwg;
    return paper;
}

}  // namespace

// Lowercases letters and digits and folds each run of other characters into one hyphen, with none
// at either end: "Color Balance (Red)" becomes "color-balance-red". Signs are lost as well, so
// "-1" and "+1" both become "1"; numbered lists are therefore better offered as ranges.
std::string KeywordFor(const std::string &label) {
    std::string keyword;
    for (char c : label) {
        // The casts matter because the ctype functions are undefined for negative char values,
        // which bytes above 127 can be.
        if (std::isalnum(static_cast<unsigned char>(c)))
            keyword += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!keyword.empty() && keyword.back() != '-')
            keyword += '-';
    }
    while (!keyword.empty() && keyword.back() == '-')
        keyword.pop_back();
    return keyword;
}

// Returns an empty string for an unknown value, and for every value of an integer option, whose
// `choices` stay empty.
std::string VendorOption::KeywordOf(LONG value) const {
    for (const VendorChoice &choice : choices)
        if (choice.value == value)
            return choice.keyword;
    return "";
}

// The reverse of KeywordOf for keyword options; `value` is written only on success.
bool VendorOption::ValueOf(const std::string &text, LONG &value) const {
    if (integers) {
        char *end = nullptr;
        const long number = std::strtol(text.c_str(), &end, 10);
        // `*end` rejects trailing text such as "5x". Empty text needs its own test, since strtol
        // would read it as 0 with nothing left over. The range is checked on the long, before the
        // cast to LONG could cut it.
        if (text.empty() || *end || number < minimum || number > maximum)
            return false;
        value = static_cast<LONG>(number);
        return true;
    }
    for (const VendorChoice &choice : choices)
        if (choice.keyword == text) {
            value = choice.value;
            return true;
        }
    return false;
}

// On failure `error` is set and `description` keeps its former contents, as it is reset only after
// the settings have loaded.
bool LoadDescription(Description &description, std::string &error) {
    std::u16string name = kPlatformPrinter;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        error = "the printer \"KESTRON R-42\" is not installed in the platform root";
        return false;
    }
    r42print::JobSettings settings;
    const bool loaded = settings.Load(printer, name, error);
    // Closed before the result is tested, so that both outcomes release the handle.
    ClosePrinter(printer);
    if (!loaded)
        return false;
    const OPTION_TABLE *table = settings.table();
    const DRIVER_DEVMODE &record = settings.record();
    // The lists below are only appended to, so loading into a used object without this reset would
    // double them.
    description = Description();

    const DWORD papers = Ask(table, "Paper Size", OQ_COUNT);
    const LONG defaultPaper = Setting(record, table, "Paper Size");
    for (WORD i = 0; i < papers; ++i) {
        const std::string label = LabelAt(table, "Paper Size", i);
        Paper paper = PaperAt(table, "Paper Size", i, label);
        if (paper.id == kUserDefinedPaper) {
            // The user-defined size spans the MediaWidth x MediaHeight range (mm).
            const auto millimetres = [&](const char *option, WORD request) {
                // Whole millimetres become hundredths: 50 mm is 5000.
                return static_cast<int>(static_cast<LONG>(Ask(table, option, request)) * 100);
            };
            char low[128] = {}, high[128] = {};
            // A minimum of 50 x 70 mm gives "custom_min_50x70mm".
            pwgFormatSizeName(low, sizeof low, "custom", "min",
                              millimetres("MediaWidth", OQ_MINIMUM),
                              millimetres("MediaHeight", OQ_MINIMUM), nullptr);
            pwgFormatSizeName(high, sizeof high, "custom", "max",
                              millimetres("MediaWidth", OQ_MAXIMUM),
                              millimetres("MediaHeight", OQ_MAXIMUM), nullptr);
            // Replaces the single-size name from PaperAt; `maxName` is set for this paper alone.
            paper.pwgName = low;
            paper.maxName = high;
        }
        if (paper.id == static_cast<WORD>(defaultPaper))
            description.defaultPaper = description.papers.size();
        description.papers.push_back(paper);
    }

    const DWORD resolutions = Ask(table, "Resolution", OQ_COUNT);
    for (WORD i = 0; i < resolutions && description.resolutions.size() < kResolutionsOffered; ++i)
        description.resolutions.push_back(static_cast<int>(Ask(table, "Resolution", OQ_VALUE, i)));
    // The first resolution listed is the default, whatever the settings record holds; 0 means that
    // none is offered.
    description.defaultResolution =
        description.resolutions.empty() ? 0 : description.resolutions[0];

    description.paperKinds = KeywordChoices(table, "PaperKind");
    description.defaultPaperKind = Setting(record, table, "PaperKind");
    for (const VendorChoice &bin : KeywordChoices(table, "DefaultSource"))
        for (const SourceName &source : kSources)
            if (source.bin == bin.value)
                description.sources.push_back({source.keyword, bin.value});
    // Kept as the raw bin number, even when that bin has no row in `kSources`.
    description.defaultSource = Setting(record, table, "DefaultSource");
    description.defaultColor = Setting(record, table, "Color");
    description.defaultPrintMode = Setting(record, table, "PrintMode");
    description.maximumCopies = static_cast<LONG>(Ask(table, "Copies", OQ_MAXIMUM));

    for (const VendorName &vendor : kVendorNames) {
        const OPTION_HEADER *header = FindOption(table, vendor.option);
        if (!header)
            continue;  // a description without the option offers none
        VendorOption option;
        option.attribute = vendor.attribute;
        option.option = vendor.option;
        option.label = vendor.option;
        for (const OptionLabel &label : kOptionLabels)
            if (option.option == label.option)
                option.label = label.label;
        option.defaultValue = Setting(record, table, vendor.option);
        // Three forms are tried in turn: a true range takes its bounds from the description, a
        // consecutively numbered list gets them from NumberedList, and anything else becomes
        // keywords. `integers` tells ValueOf which form to parse.
        if (header->Kind == DDF_STRUCT_RNGE) {
            option.integers = true;
            option.minimum = static_cast<LONG>(Ask(table, vendor.option, OQ_MINIMUM));
            option.maximum = static_cast<LONG>(Ask(table, vendor.option, OQ_MAXIMUM));
        } else if (NumberedList(table, vendor.option, option.minimum, option.maximum)) {
            option.integers = true;
        } else {
            option.choices = KeywordChoices(table, vendor.option);
        }
        description.vendor.push_back(option);
    }
    return true;
}

}  // namespace printerapp
