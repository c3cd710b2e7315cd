// Job settings from the device description: keyword and value matching, the print-dialog
// aliases, the listing of every option, and settings records read from files.
#include "print_options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/spool.h"
#include "platform/text.h"

namespace r42print {
namespace {

// Room for a path in both the wide and the narrow buffer of JobSettings::Load, counted in
// characters including the terminating zero.
constexpr DWORD kPathRoom = 260;

// Keywords and labels compare without regard to case, with spaces written as '_' or left out.
std::string Folded(const std::string &text) {
    // "Paper Size", "paper_size" and "PaperSize" all fold to "papersize". Hyphens stay, so
    // "page-set" matches only with its hyphen. The cast to unsigned char is needed because
    // std::tolower is undefined for negative values, which bytes above 127 become where char is
    // signed.
    std::string folded;
    for (char c : text)
        if (c != ' ' && c != '_')
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// Accepts text only when strtol consumes all of it: "12" gives 12, while "12 dpi" and "" are
// refused. `number` is written only on success, so a caller's starting value survives a failure.
bool ParseNumber(const std::string &text, LONG &number) {
    if (text.empty())
        return false;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < -0x7FFFFFFFL || value > 0x7FFFFFFFL)
        return false;
    number = static_cast<LONG>(value);
    return true;
}

// The print-dialog names a person knows from lp, and what they stand for here.
struct Alias {
    // A name may stand in several rows, one for each value it takes. Names and values must be
    // written here already folded, since Apply folds only what the person typed.
    const char *name;   // folded
    const char *value;  // folded; empty for any value
    const char *option;
    const char *choice;  // a value for the option; empty: the alias's value itself
};
// The choices are entry values of the option, written as text because they go through SetOption
// like typed input. For example, "number-up=4" becomes Nup_Layout "3", and SetOption then finds
// the entry whose value is 3.
constexpr Alias kAliases[] = {
    {"landscape", "", "Orientation", "2"},
    {"portrait", "", "Orientation", "1"},
    {"media", "", "Paper Size", ""},
    {"page-set", "odd", "PageOrder", "3"},
    {"page-set", "even", "PageOrder", "4"},
    {"page-set", "all", "PageOrder", "1"},
    {"outputorder", "reverse", "PageOrder", "2"},
    {"outputorder", "normal", "PageOrder", "1"},
    {"number-up", "1", "Nup_Layout", "1"},
    {"number-up", "2", "Nup_Layout", "2"},
    {"number-up", "4", "Nup_Layout", "3"},
};

// The watermark's text, colour and face are fields of the settings record that the device
// description has no option for (the print dialog fills them from its own lists): these names
// reach them.
bool SetWatermarkText(DRIVER_DEVMODE &record, const OPTION_TABLE *, const std::string &value,
                      std::string &error) {
    // The length is counted in UTF-16 units, so a character outside the basic plane takes two
    // places. Text that would fill the whole array is refused, which keeps one place for the
    // terminating zero.
    DRIVER_EXTRA &extra = record.extra;
    const std::u16string text = platform::Utf8ToWide(value);
    if (text.size() >= std::size(extra.WtmText)) {
        error = "a watermark text has at most " + std::to_string(std::size(extra.WtmText) - 1) +
                " characters";
        return false;
    }
    // Clearing the whole field first supplies the terminator and removes the tail of a longer
    // earlier text.
    std::fill(std::begin(extra.WtmText), std::end(extra.WtmText), u'\0');
    std::copy(text.begin(), text.end(), extra.WtmText);
    // The flag follows the text, so "watermark=" with nothing after it switches the watermark off.
    extra.WtmFlag = text.empty() ? 0 : 1;
    return true;
}

bool SetWatermarkColour(DRIVER_DEVMODE &record, const OPTION_TABLE *, const std::string &value,
                        std::string &error) {
    int red = -1, green = -1, blue = -1, length = 0;
    // %n stores how many characters were read and does not add to sscanf's result, hence the test
    // for 3. Comparing that count with the full length refuses trailing text such as "1,2,3x". The
    // length test must come after the sscanf in the condition, because `length` is set by it.
    if (std::sscanf(value.c_str(), "%d,%d,%d%n", &red, &green, &blue, &length) != 3 ||
        static_cast<size_t>(length) != value.size() || std::min({red, green, blue}) < 0 ||
        std::max({red, green, blue}) > 255) {
        error = "\"" + value +
                "\" is not a watermark colour; give red, green and blue 0 to 255 as R,G,B";
        return false;
    }
    // Red goes in the lowest byte: "255,128,0" gives 255 + 128 * 256 = 33023, which is 0x0080FF.
    // ListOptions unpacks the same order.
    record.extra.WtmColorRGB = static_cast<COLORREF>(red | green << 8 | blue << 16);
    return true;
}

bool SetWatermarkFace(DRIVER_DEVMODE &record, const OPTION_TABLE *, const std::string &value,
                      std::string &error) {
    // Only the face name in the LOGFONTW changes; its height, weight and other fields keep what
    // the record already held.
    LOGFONTW &font = record.extra.WtmFont;
    const std::u16string face = platform::Utf8ToWide(value);
    if (face.empty() || face.size() >= LF_FACESIZE) {
        error = "a watermark font is a face name of 1 to " + std::to_string(LF_FACESIZE - 1) +
                " characters";
        return false;
    }
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return true;
}

// The setters share one signature so that Apply can call whichever row matches. They write
// straight into the record and do not consult the option table.
struct RecordField {
    const char *name;  // folded
    bool (*set)(DRIVER_DEVMODE &, const OPTION_TABLE *, const std::string &, std::string &);
};
constexpr RecordField kRecordFields[] = {
    {"watermark", SetWatermarkText},
    {"watermark-color", SetWatermarkColour},
    {"watermark-colour", SetWatermarkColour},
    {"watermark-font", SetWatermarkFace},
};

// The label of entry `index` of a list option; empty when there is none.
std::string EntryLabel(const OPTION_TABLE *table, const char *name, LONG index) {
    // The index is checked against the entry count before it is narrowed to a WORD; otherwise a
    // negative or oversized index could wrap round to a different entry. The zeroed buffer has one
    // place more than the longest label.
    CHAR label[OPTION_LABEL_MAX + 1] = {};
    if (index < 0 ||
        static_cast<DWORD>(index) >= QueryOption(table, name, OQ_COUNT, nullptr, 0, 0, 0))
        return "";
    (void)QueryOption(table, name, OQ_LABEL, label, sizeof label, static_cast<WORD>(index),
                      sizeof label);
    return label;
}

// Builds the list for Apply's error message: "page-set" gives "odd, even, all". Aliases that take
// any value contribute nothing, so an empty result tells Apply that the value itself was missing.
std::string AliasChoices(const std::string &name) {
    std::string choices;
    for (const Alias &alias : kAliases)
        if (name == alias.name && *alias.value)
            choices += std::string(choices.empty() ? "" : ", ") + alias.value;
    return choices;
}

}  // namespace

// Entries come back in the description's index order with their values unmasked. Callers that
// handle papers must cut the value down to its low 16 bits themselves, as SetOption and
// ListOptions do.
std::vector<Choice> ChoicesOf(const OPTION_TABLE *table, const char *name) {
    std::vector<Choice> choices;
    const DWORD count = QueryOption(table, name, OQ_COUNT, nullptr, 0, 0, 0);
    for (DWORD i = 0; i < count; ++i) {
        CHAR label[OPTION_LABEL_MAX + 1] = {};
        (void)QueryOption(table, name, OQ_LABEL, label, sizeof label, static_cast<WORD>(i),
                          sizeof label);
        LONG value = static_cast<LONG>(
            QueryOption(table, name, OQ_VALUE, nullptr, 0, static_cast<WORD>(i), 0));
        choices.push_back({label, value});
    }
    return choices;
}

Range RangeOf(const OPTION_TABLE *table, const char *name) {
    return {static_cast<LONG>(QueryOption(table, name, OQ_MINIMUM, nullptr, 0, 0, 0)),
            static_cast<LONG>(QueryOption(table, name, OQ_MAXIMUM, nullptr, 0, 0, 0))};
}

// The object owns the table that Load stored, so a pointer obtained from table() must not be used
// after this.
JobSettings::~JobSettings() {
    FreeOptionTable(&table_);
}

// Must succeed before the other operations, which all work on table_ and record_. The settings are
// built in layers: first the description's defaults, then the printer's stored settings merged
// over them, and later whatever ReadRecord and Apply add.
bool JobSettings::Load(HANDLE printer, const std::u16string &printerName, std::string &error) {
    WCHAR dataFile[kPathRoom] = {};
    if (QueryDriverConfig(printer, dataFile, sizeof dataFile, CONFIG_DATA_FILE_PATH) != CONFIG_OK) {
        error = "the printer's driver names no device description";
        return false;
    }
    CHAR ansiPath[kPathRoom] = {};
    if (WideToAnsi(ansiPath, dataFile, sizeof ansiPath) <= 0 ||
        !(table_ = LoadOptionTable(ansiPath))) {
        error = "cannot load the device description " + platform::WideToUtf8(dataFile);
        return false;
    }
    if (!BuildDefaultSettings(table_, &record_, printerName.c_str(), printer)) {
        error = "cannot build the settings from the device description";
        return false;
    }
    // The printer's stored defaults, when it has some, stand above the description's.
    DWORD needed = 0;
    (void)GetPrinterW(printer, 2, nullptr, 0, &needed);
    // The call above only asks for the size. When it reports none, or the second call fails, the
    // description's defaults stand and Load still succeeds.
    std::vector<BYTE> info(needed);
    if (needed && GetPrinterW(printer, 2, info.data(), needed, &needed)) {
        // pDevMode points into `info`, so the merge has to finish while that buffer is alive. The
        // record's full length is its public part plus the driver's extra bytes.
        const DEVMODEW *stored = reinterpret_cast<const PRINTER_INFO_2W *>(info.data())->pDevMode;
        if (stored)
            (void)MergeSettings(table_, stored, stored->dmSize + stored->dmDriverExtra, &record_);
    }
    return true;
}

bool JobSettings::ReadRecord(const std::string &hostPath, std::string &error) {
    std::ifstream in(hostPath, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves the stream failed without end-of-file, so it is
    // reported as unreadable here rather than as too short below.
    if (!in.good() && !in.eof()) {
        error = "cannot read the settings record " + hostPath;
        return false;
    }
    if (bytes.size() < DEVMODE_HEADER_BYTES) {
        error = "the settings record " + hostPath + " is too short to be one";
        return false;
    }
    // The record as it was written; the merge reads only the bytes that are there.
    std::vector<BYTE> aligned(std::max(bytes.size(), sizeof(DRIVER_DEVMODE)));
    // The buffer is at least a full DRIVER_DEVMODE and zero beyond the file's bytes. The merge is
    // still given the file's own length, so the padding is not taken for settings.
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    const auto *record = reinterpret_cast<const DEVMODEW *>(aligned.data());
    if (!MergeSettings(table_, record, static_cast<DWORD>(bytes.size()), &record_)) {
        error = "the settings record " + hostPath + " is not one this driver reads";
        return false;
    }
    return true;
}

// Goes straight to SetOption, so the count meets the same checks against the description as
// "Copies=..." would.
bool JobSettings::SetCopies(const std::string &count, std::string &error) {
    return SetOption("Copies", count, error);
}

// Looks the name up in three places in turn: the record fields, the aliases, then the
// description's own keywords. The first place that knows the name decides, so an alias hides a
// description option with the same folded name.
bool JobSettings::Apply(const std::string &argument, std::string &error) {
    // Only the first '=' splits the argument, so "watermark=a=b" sets the text "a=b". Without one,
    // substr takes the whole argument as the name.
    const size_t equals = argument.find('=');
    const std::string name = Folded(argument.substr(0, equals));
    const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
    for (const RecordField &field : kRecordFields)
        if (name == field.name && equals != std::string::npos)
            return field.set(record_, table_, value, error);
    bool aliasName = false;
    for (const Alias &alias : kAliases) {
        if (name != alias.name)
            continue;
        aliasName = true;
        // A different value is not yet an error, since a later row may hold it: "page-set=even"
        // passes the "odd" row and matches the next one.
        if (*alias.value && Folded(value) != alias.value)
            continue;
        // An alias that hands its value on, such as "media", cannot work without one; leaving the
        // loop leads to the "it needs a value" message.
        if (!*alias.value && !*alias.choice && value.empty())
            break;
        return SetOption(alias.option, *alias.choice ? alias.choice : value, error);
    }
    if (aliasName) {
        const std::string choices = AliasChoices(name);
        error = "\"" + argument + "\" is not a value of " + name +
                (choices.empty() ? " (it needs a value)" : "; the valid ones: " + choices);
        return false;
    }
    if (equals == std::string::npos) {
        error = "unknown option \"" + argument +
                "\"; use NAME=VALUE with the names that "
                "--list-options shows, or landscape, portrait, fit, fill";
        return false;
    }
    // Comparing folded names lets any spelling of the keyword match, and SetOption then receives
    // the name exactly as the description spells it.
    for (DWORD i = 0; const OPTION_HEADER *header = OptionAt(table_, i); ++i)
        if (Folded(header->Name) == name)
            return SetOption(header->Name, value, error);
    error = "unknown option \"" + argument.substr(0, equals) + "\"; the valid ones:";
    for (DWORD i = 0; const OPTION_HEADER *header = OptionAt(table_, i); ++i) {
        LONG ignored;
        // Names only the options that have a setting in the record, the same test by which
        // SetOption refuses the others.
        if (ReadOptionSetting(&record_, header->Name, &ignored))
            error += std::string(" \"") + header->Name + "\"";
    }
    error +=
        ", and landscape, portrait, media, page-set, outputorder, number-up, watermark, "
        "watermark-color, watermark-font, fit, fill";
    return false;
}

bool JobSettings::SetOption(const std::string &name, const std::string &value, std::string &error) {
    const OPTION_HEADER *header = FindOption(table_, name.c_str());
    LONG current = 0;
    // `current` is not used further; the read only shows whether the record has a setting for this
    // option.
    if (!header || !ReadOptionSetting(&record_, name.c_str(), &current)) {
        error = "the option \"" + name + "\" is not one a job can set";
        return false;
    }
    LONG number = 0;
    const bool numeric = ParseNumber(value, number);
    std::string valid;
    if (header->Kind == DDF_STRUCT_RNGE) {
        const Range range = RangeOf(table_, name.c_str());
        if (numeric && number >= range.minimum && number <= range.maximum)
            return StoreOptionSetting(table_, &record_, name.c_str(), number);
        valid = std::to_string(range.minimum) + " to " + std::to_string(range.maximum);
    } else {
        for (const Choice &choice : ChoicesOf(table_, name.c_str())) {
            // A paper's number is its identifier, the low 16 bits of its entry value.
            const LONG entryValue = header->Kind == DDF_STRUCT_PPER
                                        ? static_cast<LONG>(static_cast<WORD>(choice.value))
                                        : choice.value;
            // Either the label or the number may match, and the first entry that fits wins.
            if (Folded(choice.label) == Folded(value) || (numeric && number == entryValue)) {
                if (!StoreOptionSetting(table_, &record_, name.c_str(), entryValue)) {
                    error = "the settings cannot take \"" + value + "\" for \"" + name + "\"";
                    return false;
                }
                // Follow reads fields of record_, so the new value has to be stored before it
                // runs.
                return Follow(name, entryValue, error);
            }
            // Collects the choices passed over so far, in the form "A4" (9), "Letter" (1). The
            // list is used only when no entry matches.
            valid += (valid.empty() ? "\"" : ", \"") + choice.label + "\" (" +
                     std::to_string(entryValue) + ")";
        }
    }
    error = "\"" + value + "\" is not a value of \"" + name + "\"; the valid ones: " + valid;
    return false;
}

// What choosing an entry brings with it. Several pages per sheet are a page layout of their
// own; a watermark text of the description's list is the text printed, and switches the
// watermark on; a watermark colour of its list is the colour its "WtmColorRGB" entry gives.
bool JobSettings::Follow(const std::string &name, LONG value, std::string &error) {
    // An entry value of 1 puts PageLayout back to 1, and any other sets it to 4. Thus
    // "number-up=4" stores Nup_Layout 3 and PageLayout 4, and a later "number-up=1" undoes both.
    if (name == "Nup_Layout")
        return StoreOptionSetting(table_, &record_, "PageLayout", value == 1 ? 1 : 4);
    if (name == "WtnText") {
        const std::string text = EntryLabel(table_, "WtnText", record_.extra.WtmTextIndex);
        return !text.empty() && SetWatermarkText(record_, table_, text, error);
    }
    if (name == "WtmColor") {
        // The chosen colour's index selects the entry at the same place in "WtmColorRGB", so the
        // two lists must keep the same order. Where that entry has no label, the record's colour
        // stays as it was.
        const std::string rgb = EntryLabel(table_, "WtmColorRGB", record_.extra.WtmColor);
        if (!rgb.empty())
            record_.extra.WtmColorRGB = ParseRgbTriple(rgb.c_str());
    }
    return true;
}

std::string JobSettings::ListOptions() const {
    std::string text;
    for (DWORD i = 0; const OPTION_HEADER *header = OptionAt(table_, i); ++i) {
        LONG current = 0;
        if (!ReadOptionSetting(&record_, header->Name, &current))
            continue;
        std::string keyword = header->Name;
        // Spaces would split the keyword in the listing. Folded drops the underscores again, so a
        // listed keyword can be given back to Apply as it stands.
        std::replace(keyword.begin(), keyword.end(), ' ', '_');
        text += keyword + "/" + header->Name + ":";
        if (header->Kind == DDF_STRUCT_RNGE) {
            const Range range = RangeOf(table_, header->Name);
            text += " *" + std::to_string(current) + " (" + std::to_string(range.minimum) + " to " +
                    std::to_string(range.maximum) + ")";
        } else {
            for (const Choice &choice : ChoicesOf(table_, header->Name)) {
                // Papers are cut to their identifier as in SetOption, so that the comparison with
                // `current` marks the chosen one.
                const LONG value = header->Kind == DDF_STRUCT_PPER
                                       ? static_cast<LONG>(static_cast<WORD>(choice.value))
                                       : choice.value;
                std::string label = choice.label;
                std::replace(label.begin(), label.end(), ' ', '_');
                text += (value == current ? " *" : " ") + label;
            }
        }
        text += "\n";
    }
    const DRIVER_EXTRA &extra = record_.extra;
    const COLORREF rgb = extra.WtmColorRGB;
    // The flag decides what is shown, not the text field. The 31 is written out here, while
    // SetWatermarkText takes its limit from the array's size, so the two must be changed together.
    text += "watermark/Watermark Text: *" +
            (extra.WtmFlag ? platform::WideToUtf8(extra.WtmText) : std::string("(none)")) +
            " (any text of up to 31 characters; empty for none)\n";
    // Unpacks the lowest byte first: 0x0080FF is listed as 255,128,0.
    text += "watermark-color/Watermark Colour: *" + std::to_string(rgb & 0xFF) + "," +
            std::to_string(rgb >> 8 & 0xFF) + "," + std::to_string(rgb >> 16 & 0xFF) +
            " (R,G,B 0 to 255)\n";
    text += "watermark-font/Watermark Font: *" + platform::WideToUtf8(extra.WtmFont.lfFaceName) +
            " (a face name)\n";
    return text;
}

}  // namespace r42print
