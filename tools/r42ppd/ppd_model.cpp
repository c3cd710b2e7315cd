// The PPD made from the device description: papers as PageSize with their printable areas, the
// resolutions, and every option a job can set with its choices, its default and its label.
#include "ppd_model.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "print_options.h"

namespace r42ppd {
namespace {

// Builds the complete PPD as one string from a compiled option table. WritePpd collects the
// papers, has the driver's own defaults computed from the same table, and appends the sections in
// order: header, papers with an optional custom size, resolutions, then a block for each remaining
// option that has a default. Labels pass through helpers that drop what a PPD keyword or
// translation cannot hold. Paper measures stay in 0.01 mm until Points converts them for output,
// while the custom size range is in whole millimetres.
constexpr char kPaperOption[] = "Paper Size";
// Papers leaves the entry with this id out of the list, and CustomSize looks for it to decide
// whether a custom size is offered.
constexpr WORD kUserDefinedPaper = 256;
// A range with more steps than this is offered as a few choices and a custom number, so print
// dialogs do not show hundreds of entries.
constexpr LONG kMostRangeChoices = 32;

// WritePpd passes over these names in its option loop. Paper and resolution have blocks of their
// own, so a second block would offer the same setting twice.
constexpr const char *kCarriedByCups[] = {"Paper Size", "MediaWidth", "MediaHeight",
                                          "Resolution", "Copies",     "Orientation"};

// The format must take exactly one double, and a result longer than 63 characters is cut.
std::string Format(const char *format, double a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// "%.2f" without the trailing zeros a PPD need not carry.
std::string Number(double value) {
    std::string text = Format("%.2f", value);
    // The two decimals make the loop stop at the point at the latest, so 841.50 becomes 841.5 and
    // 100.00 becomes 100, not 1.
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// A translation string: at most 80 bytes and no colon, which would end it.
std::string Translation(const std::string &label) {
    std::string text;
    for (char c : label)
        if (c != ':' && text.size() < 80)
            text += c;
    return text;
}

// A choice keyword: printable characters other than blanks, ':' and '/'.
std::string ChoiceKeyword(const std::string &label) {
    // "A4 (210 x 297 mm)" becomes "A4210x297mm". A label made only of blanks and other signs gives
    // an empty keyword, which the caller has to replace.
    std::string keyword;
    for (char c : label)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
            c == '+')
            keyword += c;
    return keyword;
}

struct PpdText {
    std::string text;
    void Line(const std::string &line) { text += line + "\n"; }
};

void Header(PpdText &ppd, const std::string &model) {
    // The first blank parts maker from product: "KESTRON R-42" gives "KESTRON" and "R-42". A name
    // without a blank serves as both.
    const size_t blank = model.find(' ');
    const std::string maker = blank == std::string::npos ? model : model.substr(0, blank);
    const std::string product = blank == std::string::npos ? model : model.substr(blank + 1);
    ppd.Line("*PPD-Adobe: \"4.3\"");
    ppd.Line("*% The " + model +
             " for CUPS, made by r42ppd from the printer's device description.");
    ppd.Line("*FormatVersion: \"4.3\"");
    ppd.Line("*FileVersion: \"1.0\"");
    ppd.Line("*LanguageVersion: English");
    ppd.Line("*LanguageEncoding: ISOLatin1");
    ppd.Line("*PCFileName: \"KESR42.PPD\"");
    ppd.Line("*Manufacturer: \"" + maker + "\"");
    ppd.Line("*Product: \"(" + product + ")\"");
    ppd.Line("*ModelName: \"" + model + "\"");
    ppd.Line("*ShortNickName: \"" + model + "\"");
    ppd.Line("*NickName: \"" + model + ", rastertor42\"");
    ppd.Line("*PSVersion: \"(3010.000) 0\"");
    ppd.Line("*LanguageLevel: \"3\"");
    ppd.Line("*ColorDevice: True");
    ppd.Line("*DefaultColorSpace: RGB");
    ppd.Line("*FileSystem: False");
    ppd.Line("*Throughput: \"1\"");
    ppd.Line("*LandscapeOrientation: Plus90");
    ppd.Line("*TTRasterizer: Type42");
    ppd.Line("*cupsVersion: 2.4");
    ppd.Line("*cupsModelNumber: 42");
    // The printer makes the copies of a sheet itself.
    ppd.Line("*cupsManualCopies: False");
    // The fields are the source type, the type the filter produces, its relative cost and the
    // filter program.
    ppd.Line(
        "*cupsFilter2: \"application/vnd.cups-raster application/vnd.kestron-r42 0 "
        "rastertor42\"");
}

// PageSize and PageRegion with the same choices, then each paper's area and dimension.
void PaperOptions(PpdText &ppd, const std::vector<Paper> &papers, const Paper &byDefault,
                  const CustomSizeRange *custom) {
    for (const char *option : {"PageSize", "PageRegion"}) {
        ppd.Line(std::string("*OpenUI *") + option + "/Paper Size: PickOne");
        ppd.Line(std::string("*OrderDependency: 10 AnySetup *") + option);
        ppd.Line(std::string("*Default") + option + ": " + byDefault.keyword);
        for (const Paper &paper : papers)
            ppd.Line(std::string("*") + option + " " + paper.keyword + "/" +
                     Translation(paper.label) + ": \"<</PageSize[" + Number(Points(paper.width)) +
                     " " + Number(Points(paper.height)) + "]/ImagingBBox null>>setpagedevice\"");
        ppd.Line(std::string("*CloseUI: *") + option);
    }
    // The area in PostScript's way: left, bottom, right, top from the bottom left corner.
    ppd.Line("*DefaultImageableArea: " + byDefault.keyword);
    // The table measures top and bottom from the upper edge, so both are subtracted from the
    // height. On a sheet 29700 high, a bottom of 29200 leaves 500, which is 14.17 points above the
    // lower edge, and a top of 500 becomes 29200, or 827.72 points.
    for (const Paper &paper : papers)
        ppd.Line("*ImageableArea " + paper.keyword + "/" + Translation(paper.label) + ": \"" +
                 Number(Points(paper.left)) + " " + Number(Points(paper.height - paper.bottom)) +
                 " " + Number(Points(paper.right)) + " " +
                 Number(Points(paper.height - paper.top)) + "\"");
    ppd.Line("*DefaultPaperDimension: " + byDefault.keyword);
    for (const Paper &paper : papers)
        ppd.Line("*PaperDimension " + paper.keyword + "/" + Translation(paper.label) + ": \"" +
                 Number(Points(paper.width)) + " " + Number(Points(paper.height)) + "\"");
    // A null range means that no custom size is offered, and the PPD ends its paper part with the
    // fixed papers.
    if (!custom)
        return;
    // The range is in whole millimetres and Points takes hundredths, hence the factor: 100 mm
    // becomes 10000 and then 283.46 points.
    auto points = [](LONG mm) { return Number(Points(mm * 100)); };
    ppd.Line("*VariablePaperSize: True");
    ppd.Line("*HWMargins: 0 0 0 0");
    ppd.Line("*MaxMediaWidth: \"" + points(custom->maxWidth) + "\"");
    ppd.Line("*MaxMediaHeight: \"" + points(custom->maxHeight) + "\"");
    // The five parameters lie on the stack in the order numbered below. The three pops drop the
    // orientation and both offsets, leaving width and height; the roll then lifts these two over
    // the dictionary mark, the PageSize key and the array mark into the array. Changing the
    // numbers of the parameters means changing this code too.
    ppd.Line(
        "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox "
        "null>>setpagedevice\"");
    ppd.Line("*ParamCustomPageSize Width: 1 points " + points(custom->minWidth) + " " +
             points(custom->maxWidth));
    ppd.Line("*ParamCustomPageSize Height: 2 points " + points(custom->minHeight) + " " +
             points(custom->maxHeight));
    ppd.Line("*ParamCustomPageSize WidthOffset: 3 points 0 0");
    ppd.Line("*ParamCustomPageSize HeightOffset: 4 points 0 0");
    ppd.Line("*ParamCustomPageSize Orientation: 5 int 0 0");
}

// The raster CUPS makes for the filter: 8-bit RGB, chunky, at the chosen resolution.
void ResolutionOption(PpdText &ppd, const OPTION_TABLE *table, LONG current) {
    const std::vector<r42print::Choice> choices = r42print::ChoicesOf(table, "Resolution");
    ppd.Line("*OpenUI *Resolution/Resolution: PickOne");
    ppd.Line("*OrderDependency: 10 AnySetup *Resolution");
    // The default must be spelled like the choice keywords below, so a value of 600 is written as
    // 600dpi in both places.
    ppd.Line("*DefaultResolution: " + std::to_string(current) + "dpi");
    // The keyword is made from the value alone, so a second entry of the same value would repeat a
    // keyword; the first entry and its label stay.
    std::set<LONG> seen;
    for (const r42print::Choice &choice : choices)
        if (choice.value > 0 && seen.insert(choice.value).second)
            ppd.Line("*Resolution " + std::to_string(choice.value) + "dpi/" +
                     Translation(choice.label) + ": \"<</HWResolution[" +
                     std::to_string(choice.value) + " " + std::to_string(choice.value) +
                     "]/cupsColorSpace 1/cupsColorOrder 0/cupsBitsPerColor 8>>setpagedevice\"");
    ppd.Line("*CloseUI: *Resolution");
}

// A job option: a list's entries by value, a range's steps (or a few of them and a custom
// number when there are many).
void JobOption(PpdText &ppd, const OPTION_TABLE *table, const OPTION_HEADER &option, LONG current) {
    const std::string keyword = OptionKeyword(option.Name);
    const std::string label = Translation(option.Name);
    ppd.Line("*OpenUI *" + keyword + "/" + label + ": PickOne");
    ppd.Line("*OrderDependency: 20 AnySetup *" + keyword);
    ppd.Line("*Default" + keyword + ": " + std::to_string(current));
    // The number is the keyword and the text is only the label shown. The PostScript code is left
    // empty, so a choice adds nothing to the page setup by itself.
    auto choice = [&](LONG value, const std::string &text) {
        ppd.Line("*" + keyword + " " + std::to_string(value) + "/" + Translation(text) + ": \"\"");
    };
    bool customNumber = false;
    r42print::Range range{};
    if (option.Kind == DDF_STRUCT_RNGE) {
        range = r42print::RangeOf(table, option.Name);
        LONG level = static_cast<LONG>(QueryOption(table, option.Name, OQ_LEVEL, nullptr, 0, 0, 0));
        // A step below 1 would divide by zero in the count or keep the loop over the values from
        // ending.
        if (level < 1)
            level = 1;
        // Both ends count: 0 to 100 in steps of 5 makes 21 values, which are all listed. In steps
        // of 1 it makes 101, more than the limit, so only the minimum, the default and the maximum
        // are listed.
        const LONG steps = (range.maximum - range.minimum) / level + 1;
        customNumber = steps > kMostRangeChoices;
        // A set puts the values in ascending order and drops repeats, for instance when the
        // default is also the minimum.
        std::set<LONG> values;
        if (customNumber)
            values = {range.minimum, current, range.maximum};
        else
            for (LONG value = range.minimum; value <= range.maximum; value += level)
                values.insert(value);
        // The default may lie between two steps, yet it has to be among the choices: 0 to 10 in
        // steps of 4 with a default of 5 lists 0, 4, 5 and 8.
        values.insert(current);
        for (LONG value : values)
            choice(value, std::to_string(value));
    } else {
        // List entries keep the order of the description; of several entries with one value the
        // first supplies the label.
        std::set<LONG> seen;
        for (const r42print::Choice &entry : r42print::ChoicesOf(table, option.Name))
            if (seen.insert(entry.value).second)
                choice(entry.value, entry.label);
    }
    ppd.Line("*CloseUI: *" + keyword);
    // The bounds are those of the whole range, so a user can enter numbers that the short list
    // leaves out.
    if (customNumber) {
        ppd.Line("*Custom" + keyword + " True/Custom: \"\"");
        ppd.Line("*ParamCustom" + keyword + " Value/" + label + ": 1 int " +
                 std::to_string(range.minimum) + " " + std::to_string(range.maximum));
    }
}

}  // namespace

std::string OptionKeyword(const char *name) {
    // A PPD reads "*DefaultSource" as the default of an option "Source": the paper source is
    // the PPD's own InputSlot.
    if (std::string(name) == "DefaultSource")
        return "InputSlot";
    std::string keyword = name;
    for (char &c : keyword)
        if (c == ' ')
            c = '_';
    return keyword;
}

bool CarriedByCups(const char *name) {
    for (const char *carried : kCarriedByCups)
        if (std::string(carried) == name)
            return true;
    return false;
}

double Points(LONG hundredthsOfMm) {
    // An inch is 2540 of these units and 72 points, so an A4 width of 21000 gives 595.28 after
    // rounding in Number.
    return hundredthsOfMm * 72.0 / 2540.0;
}

std::vector<Paper> Papers(const OPTION_TABLE *table) {
    std::vector<Paper> papers;
    const DWORD count = QueryOption(table, kPaperOption, OQ_COUNT, nullptr, 0, 0, 0);
    std::set<std::string> keywords;
    for (DWORD i = 0; i < count; ++i) {
        const WORD index = static_cast<WORD>(i);
        Paper paper;
        CHAR label[OPTION_LABEL_MAX + 1] = {};
        (void)QueryOption(table, kPaperOption, OQ_LABEL, label, sizeof label, index, sizeof label);
        paper.label = label;
        paper.id =
            static_cast<WORD>(QueryOption(table, kPaperOption, OQ_VALUE, nullptr, 0, index, 0));
        // Fresh zeros for each paper: if a query writes nothing, the size stays zero and the paper
        // is dropped below instead of inheriting the previous one's measures.
        LONG size[2] = {}, area[4] = {};
        (void)QueryOption(table, kPaperOption, OQ_SIZE, size, sizeof size, index, 0);
        (void)QueryOption(table, kPaperOption, OQ_AREA, area, sizeof area, index, 0);
        paper.width = size[0];
        paper.height = size[1];
        paper.left = area[0];
        paper.top = area[1];
        paper.right = area[2];
        paper.bottom = area[3];
        paper.keyword = ChoiceKeyword(paper.label);
        // The id keeps a paper selectable when its label has no usable character; an id of 9 gives
        // "Paper9".
        if (paper.keyword.empty())
            paper.keyword = "Paper" + std::to_string(paper.id);
        // Two labels that read alike still give two choices.
        if (!keywords.insert(paper.keyword).second)
            paper.keyword += "_" + std::to_string(paper.id);
        // This test comes after the keyword is registered, so a paper dropped here still claims
        // its keyword and a later one with the same label gets the id suffix.
        if (paper.id != kUserDefinedPaper && paper.width > 0 && paper.height > 0)
            papers.push_back(paper);
    }
    return papers;
}

bool CustomSize(const OPTION_TABLE *table, CustomSizeRange &range) {
    bool listed = false;
    for (const r42print::Choice &paper : r42print::ChoicesOf(table, kPaperOption))
        listed |= static_cast<WORD>(paper.value) == kUserDefinedPaper;
    // The user-defined paper alone is not enough; without both measures there are no limits to
    // write into the PPD.
    if (!listed || !FindOption(table, "MediaWidth") || !FindOption(table, "MediaHeight"))
        return false;
    const r42print::Range width = r42print::RangeOf(table, "MediaWidth");
    const r42print::Range height = r42print::RangeOf(table, "MediaHeight");
    range = {width.minimum, width.maximum, height.minimum, height.maximum};
    // A minimum of zero or a reversed range also means no custom size. The range has been
    // overwritten by then, so callers must go by the result.
    return range.minWidth > 0 && range.minHeight > 0 && range.minWidth <= range.maxWidth &&
           range.minHeight <= range.maxHeight;
}

bool WritePpd(const OPTION_TABLE *table, std::string &ppdText, std::string &error) {
    const std::vector<Paper> papers = Papers(table);
    if (papers.empty()) {
        error = "the device description lists no paper with a size";
        return false;
    }
    // The defaults come from the driver's own routine, so the choices marked in the PPD match what
    // the driver starts with.
    DRIVER_DEVMODE defaults{};
    (void)BuildDefaultSettings(table, &defaults, nullptr, nullptr);
    // The first paper stands in when the default id is not listed, as with a user-defined default.
    // The loop runs to its end, so the last paper with a matching id wins. The pointer refers into
    // the vector, which must not change from here on.
    const Paper *byDefault = &papers.front();
    for (const Paper &paper : papers)
        if (paper.id == static_cast<WORD>(defaults.dm.dmPaperSize))
            byDefault = &paper;

    PpdText ppd;
    std::string model = table->PrinterId[0] ? table->PrinterId : "KESTRON R-42";
    Header(ppd, model);
    CustomSizeRange custom;
    // The range is handed over only when CustomSize has accepted it; otherwise PaperOptions gets
    // null.
    PaperOptions(ppd, papers, *byDefault, CustomSize(table, custom) ? &custom : nullptr);
    LONG resolution = 0;
    (void)ReadOptionSetting(&defaults, "Resolution", &resolution);
    ResolutionOption(ppd, table, resolution);
    for (DWORD i = 0; const OPTION_HEADER *option = OptionAt(table, i); ++i) {
        LONG current = 0;
        // An option without a readable value in the default settings is left out, since its block
        // could not name a default.
        if (CarriedByCups(option->Name) || !ReadOptionSetting(&defaults, option->Name, &current))
            continue;
        JobOption(ppd, table, *option, current);
    }
    // The caller's string is assigned only here, so a failure leaves it as it was.
    ppdText = ppd.text;
    return true;
}

}  // namespace r42ppd
