// The settings record: its header, the defaults taken from the device description, the
// merge of what an application passes in, normalisation, and the paper and option lookups
// those steps share.
#include <algorithm>
#include <cstring>

#include "option_image.h"
#include "settings/driver_config.h"
#include "settings/settings_record.h"

namespace settings {
namespace {

// "Paper Size" has no row in kDefaultFields, because storing it also touches the public size
// fields and the form name. The functions below therefore handle it by name.
constexpr char kPaperSize[] = "Paper Size";

// Gives the option's default as the raw DWORD that QueryOption returns. Callers narrow it
// themselves, usually to the low 16 bits.
DWORD DefaultOf(const OPTION_TABLE *table, const char *option) {
    return QueryOption(table, option, OQ_DEFAULT_VALUE, nullptr, 0, 0, 0);
}

// A field of the record that takes the default of one option, 16-bit defaults sign-extended
// into 32-bit fields.
struct DefaultField {
    const char *option;
    size_t offset;
    // Size of the target in bytes. StoreDefault and ReadOptionSetting treat 2 as a SHORT and
    // anything else as a 4-byte LONG, so a row may only name fields of those two sizes.
    size_t width;
};
// Expands to two initialisers, the offset and the width, so a row stays correct when the record's
// layout changes. The null pointer is never dereferenced, since sizeof does not evaluate its
// operand.
#define RECORD_FIELD(member) \
    offsetof(DRIVER_DEVMODE, member), sizeof(static_cast<DRIVER_DEVMODE *>(nullptr)->member)

// In the order the defaults are taken.
constexpr DefaultField kDefaultFields[] = {
    {"PrintMode", RECORD_FIELD(extra.PrintMode)},
    {"Resolution", RECORD_FIELD(dm.dmPrintQuality)},
    {"Resolution", RECORD_FIELD(dm.dmYResolution)},
    {"Dither", RECORD_FIELD(extra.Dither)},
    {"DefaultSource", RECORD_FIELD(dm.dmDefaultSource)},
    {"Orientation", RECORD_FIELD(dm.dmOrientation)},
    {"Copies", RECORD_FIELD(dm.dmCopies)},
    {"SkipBlankPage", RECORD_FIELD(extra.SkipBlankPage)},
    {"Invert", RECORD_FIELD(extra.Invert)},
    {"Mirror", RECORD_FIELD(extra.MirrorDefault)},
    {"Mirror", RECORD_FIELD(extra.Mirror)},
    {"Rotated", RECORD_FIELD(extra.Rotated)},
    {"MicroWeave", RECORD_FIELD(extra.MicroWeave)},
    {"BidirectionHead", RECORD_FIELD(extra.BidirectionHead)},
    {"BookConst", RECORD_FIELD(extra.BookConst)},
    {"ScaleType", RECORD_FIELD(extra.ScaleType)},
    {"Brightness", RECORD_FIELD(extra.Brightness)},
    {"Contrast", RECORD_FIELD(extra.Contrast)},
    {"Saturate", RECORD_FIELD(extra.Saturate)},
    {"WtmAngle", RECORD_FIELD(extra.WtmFont.lfEscapement)},
    {"WtnText", RECORD_FIELD(extra.WtmTextIndex)},
    {"WtmSize", RECORD_FIELD(extra.WtmSize)},
    {"WtmOrient", RECORD_FIELD(extra.WtmOrient)},
    {"WtmLeft", RECORD_FIELD(extra.WtmLeft)},
    {"WtmUpper", RECORD_FIELD(extra.WtmUpper)},
    {"WtmColor", RECORD_FIELD(extra.WtmColor)},
    {"WtmPosition", RECORD_FIELD(extra.WtmPosition)},
    {"MediaWidth", RECORD_FIELD(extra.MediaWidth)},
    {"MediaHeight", RECORD_FIELD(extra.MediaHeight)},
    {"ScaleValue", RECORD_FIELD(extra.ScaleValue)},
    {"Nup_Layout", RECORD_FIELD(extra.Nup_Layout)},
    {"Nup_Order", RECORD_FIELD(extra.Nup_Order)},
    {"Nup_OrderA", RECORD_FIELD(extra.Nup_OrderA)},
    {"Nup_OrderB", RECORD_FIELD(extra.Nup_OrderB)},
    {"Nup_OrderC", RECORD_FIELD(extra.Nup_OrderC)},
    {"PaperKind", RECORD_FIELD(extra.PaperKind)},
    {"DuplexMode", RECORD_FIELD(extra.DuplexMode)},
    {"Collate", RECORD_FIELD(extra.Collate)},
    {"PageOrder", RECORD_FIELD(extra.PageOrder)},
    {"PosOffsetX", RECORD_FIELD(extra.PosOffsetX)},
    {"PosOffsetY", RECORD_FIELD(extra.PosOffsetY)},
    {"ErrorBirth", RECORD_FIELD(extra.ErrorBirth)},
    {"PrintEnd", RECORD_FIELD(extra.PrintEnd)},
    {"PageLayout", RECORD_FIELD(extra.PageLayout)},
    {"PosterLayout", RECORD_FIELD(extra.PosterLayout)},
    {"PosterPosition", RECORD_FIELD(extra.PosterPosition)},
    {"PosterScale", RECORD_FIELD(extra.PosterScale)},
    {"PosterOverlap", RECORD_FIELD(extra.PosterOverlap)},
    {"Range", RECORD_FIELD(extra.Range)},
    {"Separate", RECORD_FIELD(extra.Separate)},
    {"Overcoat", RECORD_FIELD(extra.Overcoat)},
    {"Sharpness", RECORD_FIELD(extra.Sharpness)},
    {"Gamma", RECORD_FIELD(extra.Gamma)},
    {"Color_R", RECORD_FIELD(extra.Color_R)},
    {"Color_G", RECORD_FIELD(extra.Color_G)},
    {"Color_B", RECORD_FIELD(extra.Color_B)},
};
#undef RECORD_FIELD

// Writes through the byte offset with memcpy, so one routine serves every row whatever the type of
// the field. Only the low 16 bits of the value count: 0xFFFF becomes -1 in a SHORT and also -1,
// not 65535, in a LONG.
void StoreDefault(DRIVER_DEVMODE *record, const DefaultField &field, DWORD value) {
    unsigned char *at = reinterpret_cast<unsigned char *>(record) + field.offset;
    SHORT low = static_cast<SHORT>(value);
    if (field.width == sizeof(SHORT)) {
        std::memcpy(at, &low, sizeof low);
    } else {
        LONG extended = low;
        std::memcpy(at, &extended, sizeof extended);
    }
}

// "Color" 256 lets the driver choose colour or monochrome page by page.
constexpr char kColor[] = "Color";
// Splits one option value over two fields. 256 gives dmColor DMCOLOR_COLOR and ColorAuto 1; any
// other value goes into dmColor as it is and clears ColorAuto. ReadOptionSetting reverses this, so
// the two must change together.
void StoreColour(DRIVER_DEVMODE *record, DWORD color) {
    bool automatic = static_cast<WORD>(color) == 256;
    record->dm.dmColor = automatic ? DMCOLOR_COLOR : static_cast<SHORT>(color);
    record->extra.ColorAuto = automatic ? 1 : 0;
}

// The rendering resolution of the edged print area by separation 1 to 5: for the printer's
// first sheet format, and for every other paper.
struct EdgedResolution {
    SHORT firstSheet;
    SHORT otherPaper;
};
// Indexed by separation minus 1: separation 2 reads entry 1, which is 177 for the first sheet
// format and 203 for other paper.
constexpr EdgedResolution kEdgedResolutions[5] = {
    {310, 310}, {177, 203}, {133, 153}, {88, 100}, {65, 74}};
// The not-edged print area renders at the printer's full resolution.
constexpr EdgedResolution kFullResolution = {390, 385};

// Both bounds are allowed values. NormalizeSettings does not clamp to them: 60 copies become 1,
// not 50.
constexpr SHORT kCopiesMinimum = 1;
constexpr SHORT kCopiesMaximum = 50;

// The paper list entry for an identifier: the first whose value's low 16 bits match, else
// entry 0. None when the option is missing, not a paper list, or empty.
const OPTION_ENTRY *FindPaperEntry(const OPTION_TABLE *table, const CHAR *optionName,
                                   SHORT paperId) {
    // Both the size and the name lookup come through here, so for one identifier they describe the
    // same entry.
    const OPTION_HEADER *header = FindOption(table, optionName);
    if (!header || header->Kind != DDF_STRUCT_PPER)
        return nullptr;
    EntryWalk walk(table, header);
    const OPTION_ENTRY *first = nullptr;
    while (const OPTION_ENTRY *entry = walk.Next()) {
        if (!first)
            first = entry;
        // Comparing as WORD keeps sign extension out of it: an identifier held as a negative SHORT
        // still matches an entry whose value has the same low 16 bits. With duplicates the
        // earliest entry wins.
        if (static_cast<WORD>(EntryValue(header, entry)) == static_cast<WORD>(paperId))
            return entry;
    }
    return first;
}

// The texts of a record may come from an application: each is cut at its last character so
// that whoever reads it as a NUL-terminated text stays inside the field.
void TerminateTexts(DRIVER_DEVMODE *record) {
    record->dm.dmDeviceName[CCHDEVICENAME - 1] = 0;
    record->dm.dmFormName[CCHFORMNAME - 1] = 0;
    record->extra.WtmText[sizeof record->extra.WtmText / sizeof(WCHAR) - 1] = 0;
    record->extra.WtmFont.lfFaceName[LF_FACESIZE - 1] = 0;
    record->extra.MailAddress[sizeof record->extra.MailAddress - 1] = 0;
}

// Whether a field of the caller's record lies within both its dmSize and the supplied bytes.
bool Supplied(DWORD available, size_t offset, size_t width) {
    // The end of the field is tested, not its start, so a field that is cut off halfway counts as
    // not supplied.
    return offset + width <= available;
}

}  // namespace
}  // namespace settings

using namespace settings;

// Sets the parts of the public header that are the same for every record and leaves paper,
// orientation, copies, colour and the other settings alone. That is why it can run on a fresh
// record as well as on one that already holds settings. A null deviceName keeps the name the
// record has.
BOOL InitDevmodeHeader(DRIVER_DEVMODE *record, const WCHAR *deviceName) {
    if (!record)
        return FALSE;
    DEVMODEW &dm = record->dm;
    if (deviceName) {
        size_t length = 0;
        // Stops one character short of the field, so a longer name is cut and the last character
        // stays NUL.
        while (length < CCHDEVICENAME - 1 && deviceName[length])
            ++length;
        // Clearing the whole field first supplies the terminator and removes the tail of a longer
        // earlier name. deviceName must not point into this field, as it would be erased before
        // the copy.
        std::memset(dm.dmDeviceName, 0, sizeof dm.dmDeviceName);
        std::memcpy(dm.dmDeviceName, deviceName, length * sizeof(WCHAR));
    }
    dm.dmSpecVersion = DRIVER_DEVMODE_SPEC_VERSION;
    dm.dmDriverVersion = DRIVER_DEVMODE_DRIVER_VERSION;
    dm.dmSize = DRIVER_DEVMODE_PUBLIC_SIZE;
    dm.dmDriverExtra = DRIVER_DEVMODE_EXTRA_SIZE;
    dm.dmFields = DRIVER_DEVMODE_FIELDS;
    dm.dmScale = 0;
    dm.dmTTOption = 1;  // DMTT_BITMAP
    // Empties the form name, so callers that want one must look it up after this call.
    dm.dmFormName[0] = 0;
    dm.dmMediaType = 0;
    dm.dmDitherType = 0;
    dm.dmBitsPerPel = 0;
    dm.dmPelsWidth = 0;
    dm.dmPelsHeight = 0;
    dm.dmDisplayFlags = 0;
    dm.dmDisplayFrequency = 0;
    return TRUE;
}

// Builds a complete record from nothing: zero it, write the header, take the table's defaults,
// then fill the fields that are derived from several options or need conversion. The order
// matters, because later steps read fields set by earlier ones, for instance WtmColor for the
// watermark's RGB value.
BOOL BuildDefaultSettings(const OPTION_TABLE *table, DRIVER_DEVMODE *record,
                          const WCHAR *deviceName, HANDLE printer) {
    if (!record)
        return FALSE;
    std::memset(record, 0, sizeof *record);
    InitDevmodeHeader(record, deviceName);
    DEVMODEW &dm = record->dm;
    DRIVER_EXTRA &extra = record->extra;

    // If the configuration can't be read, ModelId keeps the zero from the memset and the build
    // goes on.
    LONG model = 0;
    if (QueryDriverConfig(printer, &model, sizeof model, CONFIG_MODEL_ID) == CONFIG_OK)
        extra.ModelId = model;

    // Starts at zero so that the paper size is defined even when the query writes nothing.
    LONG paperSize[2] = {0, 0};
    (void)QueryOption(table, kPaperSize, OQ_DEFAULT_SIZE, paperSize, sizeof paperSize, 0, 0);
    // The public duplex field is fixed here; the "DuplexMode" default goes to the private part
    // only.
    dm.dmDuplex = DMDUP_SIMPLEX;
    for (const DefaultField &field : kDefaultFields)
        StoreDefault(record, field, DefaultOf(table, field.option));

    // The identifier is kept in both the public and the private part. MergeSettings restores the
    // public one from the private one when no input record is given.
    extra.PaperSize = dm.dmPaperSize = static_cast<SHORT>(DefaultOf(table, kPaperSize));
    // dmPaperWidth and dmPaperLength count tenths of a millimetre, so a queried width of 21000 is
    // stored as 2100, which is 210 mm.
    dm.dmPaperWidth = static_cast<SHORT>(paperSize[0] / 10);
    dm.dmPaperLength = static_cast<SHORT>(paperSize[1] / 10);
    LookupPaperName(table, kPaperSize, dm.dmPaperSize, dm.dmFormName);
    StoreColour(record, DefaultOf(table, "Color"));

    extra.ColorCtrl = static_cast<SHORT>(DefaultOf(table, "COLORCTRL"));
    // Only colour control 2 hands colour matching to the system. The intent means something only
    // then and is 0 otherwise, a pairing that NormalizeSettings enforces again.
    bool systemMatching = extra.ColorCtrl == 2;
    dm.dmICMMethod = systemMatching ? DMICMMETHOD_SYSTEM : DMICMMETHOD_NONE;
    dm.dmICMIntent = systemMatching ? DefaultOf(table, "ICM Intent") : 0;

    LOGFONTW &font = extra.WtmFont;
    font.lfWeight = 400;
    font.lfItalic = 0;
    // Shared by the two label queries below. It is emptied before each one, so that a query that
    // writes nothing can't pass on the text of the previous one.
    CHAR label[OPTION_LABEL_MAX + 1];
    label[0] = 0;
    (void)QueryOption(table, "WtmDefFont", OQ_LABEL, label, sizeof label, 0, sizeof label);
    // LF_FACESIZE is the size of the destination in characters, not the length of the label.
    AnsiToWide(font.lfFaceName, label, LF_FACESIZE);
    extra.WtmText[0] = 0;
    label[0] = 0;
    (void)QueryOption(table, "WtmColorRGB", OQ_LABEL, label, sizeof label,
                      static_cast<WORD>(extra.WtmColor), sizeof label);
    // Relies on the label having been queried for the value in WtmColor, which the loop over
    // kDefaultFields has already stored.
    extra.WtmColorRGB = ParseRgbTriple(label);
    extra.MailAddress[0] = 0;
    return TRUE;
}

// Sets one option by name and keeps the fields that depend on it in step. Paper and colour have
// their own branches; every other name is looked up in kDefaultFields, and one that isn't there
// gives FALSE and changes nothing. Values are cut to 16 bits, as defaults are.
BOOL StoreOptionSetting(const OPTION_TABLE *table, DRIVER_DEVMODE *record, const CHAR *option,
                        LONG value) {
    if (!record || !option)
        return FALSE;
    if (!std::strcmp(option, kPaperSize)) {
        LONG size[2] = {0, 0};
        record->extra.PaperSize = record->dm.dmPaperSize = static_cast<SHORT>(value);
        // An identifier that isn't in the list still succeeds with the size and name of entry 0.
        // The lookup fails only when there is no usable paper list at all.
        if (!LookupPaperSize(table, kPaperSize, record->dm.dmPaperSize, size))
            return FALSE;
        record->dm.dmPaperWidth = static_cast<SHORT>(size[0]);
        record->dm.dmPaperLength = static_cast<SHORT>(size[1]);
        LookupPaperName(table, kPaperSize, record->dm.dmPaperSize, record->dm.dmFormName);
        return TRUE;
    }
    if (!std::strcmp(option, kColor)) {
        StoreColour(record, static_cast<DWORD>(value));
        return TRUE;
    }
    BOOL stored = FALSE;
    // The loop runs on after a match because an option can have several rows: "Resolution" fills
    // both dmPrintQuality and dmYResolution, and "Mirror" fills both MirrorDefault and Mirror.
    for (const DefaultField &field : kDefaultFields)
        if (!std::strcmp(field.option, option)) {
            StoreDefault(record, field, static_cast<DWORD>(value));
            stored = TRUE;
        }
    // The copies of a job live in the public part too.
    if (stored && !std::strcmp(option, "Copies"))
        record->extra.Copies = record->dm.dmCopies;
    return stored;
}

// The counterpart of StoreOptionSetting, working from the same table. *value is written only when
// the result is TRUE.
BOOL ReadOptionSetting(const DRIVER_DEVMODE *record, const CHAR *option, LONG *value) {
    if (!record || !option || !value)
        return FALSE;
    if (!std::strcmp(option, kPaperSize)) {
        *value = record->dm.dmPaperSize;
        return TRUE;
    }
    // Automatic colour is stored as DMCOLOR_COLOR plus a flag, so the flag has to be asked first
    // to get 256 back.
    if (!std::strcmp(option, kColor)) {
        *value = record->extra.ColorAuto ? 256 : record->dm.dmColor;
        return TRUE;
    }
    // The first row with the name answers, so "Resolution" is read from dmPrintQuality and
    // "Mirror" from MirrorDefault.
    for (const DefaultField &field : kDefaultFields) {
        if (std::strcmp(field.option, option))
            continue;
        const unsigned char *at = reinterpret_cast<const unsigned char *>(record) + field.offset;
        SHORT low = 0;
        LONG wide = 0;
        // A 2-byte field is read into a SHORT and then widened, which keeps the sign: a stored -1
        // comes back as -1, not 65535.
        if (field.width == sizeof(SHORT))
            std::memcpy(&low, at, sizeof low), wide = low;
        else
            std::memcpy(&wide, at, sizeof wide);
        *value = wide;
        return TRUE;
    }
    return FALSE;
}

// Brings a record whose fields may contradict each other into a consistent state, working in
// place. Each block derives fields from others, and some use what an earlier block has just set,
// so their order is part of the result.
BOOL NormalizeSettings(const OPTION_TABLE *table, DRIVER_DEVMODE *record) {
    if (!record)
        return FALSE;
    // The null name keeps the record's device name. This must come before the paper lookup, since
    // it empties dmFormName; a user-defined paper therefore ends up without a form name.
    InitDevmodeHeader(record, nullptr);
    TerminateTexts(record);
    DEVMODEW &dm = record->dm;
    DRIVER_EXTRA &extra = record->extra;

    // A user-defined paper keeps the width and length it carries. For any other identifier the
    // paper list decides, and sizes already in the record are overwritten.
    if (dm.dmPaperSize != PAPER_USER_DEFINED) {
        LONG size[2];
        // The result needs no check to keep size defined, because LookupPaperSize zeroes both
        // numbers before it searches.
        LookupPaperSize(table, kPaperSize, dm.dmPaperSize, size);
        dm.dmPaperWidth = static_cast<SHORT>(size[0]);
        dm.dmPaperLength = static_cast<SHORT>(size[1]);
        LookupPaperName(table, kPaperSize, dm.dmPaperSize, dm.dmFormName);
        extra.PaperSize = dm.dmPaperSize;
        // From tenths of a millimetre to whole millimetres: 2100 becomes 210. The division drops
        // any remainder.
        extra.MediaWidth = static_cast<SHORT>(dm.dmPaperWidth / 10);
        extra.MediaHeight = static_cast<SHORT>(dm.dmPaperLength / 10);
    }

    if (extra.ColorCtrl == 2) {
        dm.dmICMMethod = DMICMMETHOD_SYSTEM;
        // Intents 1 to 3 are kept; anything else is replaced by the device's default.
        if (dm.dmICMIntent == 0 || dm.dmICMIntent > 3)
            dm.dmICMIntent = DefaultOf(table, "ICM Intent");
    } else {
        dm.dmICMMethod = DMICMMETHOD_NONE;
        dm.dmICMIntent = 0;
    }

    // Page layout 7 prints each page alone, unscaled and one-sided.
    if (extra.PageLayout == 7) {
        extra.Nup_Layout = 1;
        extra.ScaleType = 1;
        dm.dmDuplex = DMDUP_SIMPLEX;
    }
    // Has to follow the page layout step, which may just have set ScaleType to 1.
    if (extra.ScaleType == 1)
        extra.ScaleValue = 100;

    // Reads the private identifier, which the paper block above has matched to the public one
    // unless the paper is user-defined.
    bool firstSheet = extra.PaperSize == PAPER_PRINTER_FIRST;
    const EdgedResolution *resolution = nullptr;
    // A Range other than 1 takes the full resolution whatever Separate holds. With Range 1,
    // Separate 3 gives 133 on the first sheet format and 153 on other paper. With Range 1 and
    // Separate outside 1 to 5 no row applies, and the resolution in the record stays.
    if (extra.Range != 1)
        resolution = &kFullResolution;
    else if (extra.Separate >= 1 && extra.Separate <= 5)
        resolution = &kEdgedResolutions[extra.Separate - 1];
    if (resolution)
        dm.dmPrintQuality = dm.dmYResolution =
            firstSheet ? resolution->firstSheet : resolution->otherPaper;

    if (dm.dmCopies < kCopiesMinimum || dm.dmCopies > kCopiesMaximum)
        dm.dmCopies = extra.Copies = 1;
    return TRUE;
}

// Takes over public fields one at a time. A field counts only if its dmFields bit is set, it lies
// inside the supplied bytes and, for most fields, its value passes a check; otherwise out keeps
// what it had. So out must already hold usable settings.
BOOL MergePublicFields(const OPTION_TABLE *table, const DEVMODEW *in, DWORD inSize,
                       DRIVER_DEVMODE *out) {
    // Everything up to and including dmFields must be present, because dmSize and dmFields are
    // read before any field can be tested.
    if (!in || !out || inSize < offsetof(DEVMODEW, dmFields) + sizeof in->dmFields)
        return FALSE;
    // dmSize is the caller's own claim and may exceed the buffer, so the smaller of the two limits
    // every later read.
    DWORD available = std::min<DWORD>(in->dmSize, inSize);
    DWORD fields = in->dmFields;
    DEVMODEW &dm = out->dm;
    auto has = [&](DWORD bit, size_t offset, size_t width) {
        return (fields & bit) && Supplied(available, offset, width);
    };
// Expands to the offset and width arguments that has and Supplied expect.
#define IN_FIELD(member) offsetof(DEVMODEW, member), sizeof in->member

    // Stays at "not found" when no paper is supplied as well as when the list doesn't know it.
    // Both cases then skip the lookup of size and name below.
    DWORD paperEntry = OPTION_VALUE_NOT_FOUND;
    if (has(DM_PAPERSIZE, IN_FIELD(dmPaperSize))) {
        // Matching by low word matters here: dmPaperSize is a SHORT and is sign-extended when
        // passed as a LONG.
        paperEntry = FindOptionValue(table, kPaperSize, in->dmPaperSize, nullptr, MATCH_LOW_WORD);
        if (static_cast<WORD>(paperEntry) != OPTION_VALUE_NOT_FOUND)
            dm.dmPaperSize = in->dmPaperSize;
    }
    // Looks only at whether the bytes are there, not at the dmFields bits: the user-defined
    // identifier itself is what makes width and length count.
    bool sizeSupplied = Supplied(available, IN_FIELD(dmPaperSize)) &&
                        Supplied(available, IN_FIELD(dmPaperWidth)) &&
                        Supplied(available, IN_FIELD(dmPaperLength));
    if (sizeSupplied && in->dmPaperSize == PAPER_USER_DEFINED) {
        dm.dmPaperWidth = in->dmPaperWidth;
        dm.dmPaperLength = in->dmPaperLength;
    } else if (static_cast<WORD>(paperEntry) != OPTION_VALUE_NOT_FOUND) {
        LONG size[2];
        // The size comes from the paper list rather than from the caller, so width and length
        // passed along with a listed identifier are ignored.
        LookupPaperSize(table, kPaperSize, in->dmPaperSize, size);
        dm.dmPaperWidth = static_cast<SHORT>(size[0]);
        dm.dmPaperLength = static_cast<SHORT>(size[1]);
        LookupPaperName(table, kPaperSize, in->dmPaperSize, dm.dmFormName);
    }
    if (has(DM_DEFAULTSOURCE, IN_FIELD(dmDefaultSource)) &&
        static_cast<WORD>(FindOptionValue(table, "DefaultSource", in->dmDefaultSource, nullptr,
                                          MATCH_WHOLE_VALUE)) != OPTION_VALUE_NOT_FOUND)
        dm.dmDefaultSource = in->dmDefaultSource;
    if (has(DM_ORIENTATION, IN_FIELD(dmOrientation)) &&
        static_cast<WORD>(FindOptionValue(table, "Orientation", in->dmOrientation, nullptr,
                                          MATCH_LOW_WORD)) != OPTION_VALUE_NOT_FOUND)
        dm.dmOrientation = in->dmOrientation;
    if (has(DM_COLOR, IN_FIELD(dmColor)))
        dm.dmColor = in->dmColor;
    if (has(DM_COPIES, IN_FIELD(dmCopies))) {
        SHORT copies;
        // Copies outside the option's range are dropped, not clamped, and out keeps its count.
        if (CheckOptionRange(table, "Copies", in->dmCopies, &copies))
            dm.dmCopies = copies;
    }
    if (has(DM_DUPLEX, IN_FIELD(dmDuplex)) && in->dmDuplex >= DMDUP_SIMPLEX &&
        in->dmDuplex <= DMDUP_HORIZONTAL)
        dm.dmDuplex = in->dmDuplex;
    // A method other than none or system turns matching off instead of keeping the earlier one.
    if (has(DM_ICMMETHOD, IN_FIELD(dmICMMethod))) {
        bool known = in->dmICMMethod == DMICMMETHOD_NONE || in->dmICMMethod == DMICMMETHOD_SYSTEM;
        dm.dmICMMethod = known ? in->dmICMMethod : DMICMMETHOD_NONE;
    }
    if (has(DM_ICMINTENT, IN_FIELD(dmICMIntent))) {
        // Tests the method in out, which the step above may have just changed, so the intent must
        // be merged after the method. An intent outside 1 to 3 leaves the earlier one in place.
        if (dm.dmICMMethod == DMICMMETHOD_NONE)
            dm.dmICMIntent = 0;
        else if (in->dmICMIntent >= 1 && in->dmICMIntent <= 3)
            dm.dmICMIntent = in->dmICMIntent;
    }
#undef IN_FIELD
    return TRUE;
}

// Overlays the caller's record on the settings already in out, public fields first and then, if it
// fits exactly, the private part as a block. NormalizeSettings is not called here, so the two
// parts may still disagree afterwards.
BOOL MergeSettings(const OPTION_TABLE *table, const DEVMODEW *in, DWORD inSize,
                   DRIVER_DEVMODE *out) {
    if (!table || !out)
        return FALSE;
    // With no input the public paper fields are rebuilt from the private part. MediaWidth and
    // MediaHeight are whole millimetres, so 210 becomes 2100 tenths.
    if (!in) {
        out->dm.dmPaperSize = out->extra.PaperSize;
        out->dm.dmPaperWidth = static_cast<SHORT>(out->extra.MediaWidth * 10);
        out->dm.dmPaperLength = static_cast<SHORT>(out->extra.MediaHeight * 10);
        return TRUE;
    }
    MergePublicFields(table, in, inSize, out);
    // A record of our own format brings its private part along, but only when the caller
    // supplied all of it: half a private part would mix two sets of settings.
    if (inSize >= DEVMODE_HEADER_BYTES && SameDevmodeFormat(in, &out->dm) &&
        in->dmSize == sizeof(DEVMODEW) && in->dmDriverExtra == sizeof(DRIVER_EXTRA) &&
        inSize >= sizeof(DRIVER_DEVMODE))
        std::memcpy(&out->extra, reinterpret_cast<const unsigned char *>(in) + sizeof(DEVMODEW),
                    sizeof(DRIVER_EXTRA));
    // Comes last because the private part just copied may bring unterminated texts from the
    // caller.
    TerminateTexts(out);
    return TRUE;
}

// Gives width and length in tenths of a millimetre. The list holds hundredths, so 29700 comes out
// as 2970. An unknown identifier gets the size of entry 0; FALSE means there was no entry to use,
// and size is then 0 by 0.
BOOL LookupPaperSize(const OPTION_TABLE *table, const CHAR *optionName, SHORT paperId,
                     LONG size[2]) {
    size[0] = size[1] = 0;
    const OPTION_ENTRY *entry = FindPaperEntry(table, optionName, paperId);
    if (!entry)
        return FALSE;
    LONG hundredths[2];
    PaperNumbers(entry, PAPER_ENTRY_SIZE, hundredths, 2);
    size[0] = static_cast<SHORT>(hundredths[0] / 10);
    size[1] = static_cast<SHORT>(hundredths[1] / 10);
    return TRUE;
}

// Chooses the entry just as LookupPaperSize does. name must have room for CCHFORMNAME characters
// and is an empty text when the result is FALSE.
BOOL LookupPaperName(const OPTION_TABLE *table, const CHAR *optionName, SHORT paperId,
                     WCHAR name[32]) {
    name[0] = 0;
    const OPTION_ENTRY *entry = FindPaperEntry(table, optionName, paperId);
    if (!entry)
        return FALSE;
    AnsiToWide(name, entry->Label, CCHFORMNAME);
    return TRUE;
}

// Returns the position of the first matching entry, counted from 0, not its value. The selector
// decides how much of the value is compared: with MATCH_LOW_WORD a wanted 0x00010009 matches an
// entry of 9, while a whole-value match would not.
DWORD FindOptionValue(const OPTION_TABLE *table, const CHAR *optionName, LONG wanted, void *out,
                      DWORD selector) {
    const OPTION_HEADER *header = FindOption(table, optionName);
    if (!header)
        return OPTION_VALUE_NOT_FOUND;
    EntryWalk walk(table, header);
    DWORD id = 0;
    while (const OPTION_ENTRY *entry = walk.Next()) {
        LONG value = EntryValue(header, entry);
        bool match =
            selector == MATCH_LOW_WORD   ? static_cast<WORD>(value) == static_cast<WORD>(wanted)
            : selector == MATCH_LOW_BYTE ? static_cast<BYTE>(value) == static_cast<BYTE>(wanted)
                                         : value == wanted;
        if (match) {
            if (out) {
                // The width written follows the selector, so the caller's buffer must hold 2, 1 or
                // 4 bytes accordingly. Nothing is written when no entry matches.
                size_t width = selector == MATCH_LOW_WORD ? 2 : selector == MATCH_LOW_BYTE ? 1 : 4;
                std::memcpy(out, &wanted, width);  // the low bytes, little-endian
            }
            return id;
        }
        ++id;
    }
    return OPTION_VALUE_NOT_FOUND;
}

// Both limits are allowed values. *out is written only on success, so a caller can keep its
// earlier value; a null out just asks the question.
BOOL CheckOptionRange(const OPTION_TABLE *table, const CHAR *optionName, SHORT wanted, SHORT *out) {
    LONG minimum = static_cast<LONG>(QueryOption(table, optionName, OQ_MINIMUM, nullptr, 0, 0, 0));
    LONG maximum = static_cast<LONG>(QueryOption(table, optionName, OQ_MAXIMUM, nullptr, 0, 0, 0));
    if (wanted < minimum || wanted > maximum)
        return FALSE;
    if (out)
        *out = wanted;
    return TRUE;
}
