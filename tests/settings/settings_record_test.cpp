// The settings record: header, defaults, normalisation, merge, conversion and copying out,
// with records from applications given exactly the bytes they claim or fewer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/text.h"
#include "settings_fixture.h"

namespace {

using settingstest::CompiledTable;
using testsupport::Narrow;

// Paper Size has no default line, so its first entry, 257, becomes the default. WtmColorRGB has
// none either, yet the tests expect its second entry, the one whose value 1 equals the default of
// WtmColor. The expected numbers below depend on this order, so add new entries after the existing
// ones.
const char kDescription[] =
    "*Paper Size: DDF_STRUCT_PPER, \"Standard\", 257, (8340, 12040), (0, 0, 8340, 12040);\n"
    "*Paper Size: DDF_STRUCT_PPER, \"Small\", 258, (7550, 10500), (0, 0, 7550, 10500);\n"
    "*Paper Size: DDF_STRUCT_PPER, \"User Defined\", 256, (8340, 12040), (0, 0, 8340, 12040);\n"
    "*Orientation: \"Portrait\", 1;\n*Orientation: \"Landscape\", 2;\n"
    "*DefaultSource: DDF_STRUCT_ITEM, \"Cassette\", 7;\n*DefaultSource: DDF_STRUCT_ITEM, "
    "\"Manual\", 4;\n"
    "*Copies: DDF_STRUCT_RNGE, Minimum, 1;\n*Copies: DDF_STRUCT_RNGE, Maximum, 50;\n"
    "*Copies: DDF_STRUCT_RNGE, Default, 1;\n"
    "*Color: \"Auto\", 256;\n*Color: \"Color\", 2;\n"
    "*COLORCTRL: DDF_STRUCT_ITEM, \"System\", 2;\n"
    "*ICM Intent: DDF_STRUCT_ITEM, \"Saturation\", 1;\n*ICM Intent: DDF_STRUCT_ITEM, \"Contrast\", "
    "2;\n"
    "*Default: \"ICM Intent\", 1;\n"
    "*Resolution: \"390\", 390;\n"
    "*WtmAngle: DDF_STRUCT_RNGE, Default, 45;\n"
    "*WtmDefFont: DDF_STRUCT_ITEM, \"Arial\", 0;\n"
    "*WtmColor: DDF_STRUCT_ITEM, \"Black\", 0;\n*WtmColor: DDF_STRUCT_ITEM, \"Orange\", 1;\n"
    "*Default: \"WtmColor\", 1;\n"
    "*WtmColorRGB: DDF_STRUCT_ITEM, \"0,0,0\", 0;\n*WtmColorRGB: DDF_STRUCT_ITEM, \"255,128,0\", "
    "1;\n"
    "*ErrorBirth: DDF_STRUCT_ITEM, \"Minus two\", -2;\n"
    "*Range: DDF_STRUCT_ITEM, \"Not Edged\", 2;\n"
    "*Separate: DDF_STRUCT_ITEM, \"One\", 1;\n";

// Each test starts from `defaults`, a record built from the description without a printer, then
// changes a copy and passes it to the function under test. Application records are byte vectors
// cut to a chosen length, with that length passed along separately from what the header claims.
class SettingsRecordTest : public ::testing::Test {
  protected:
    // A failed assertion here makes gtest skip the test body, so the tests can rely on a compiled
    // table and a filled record.
    void SetUp() override {
        ASSERT_NE(table.get(), nullptr);
        ASSERT_TRUE(BuildDefaultSettings(table.get(), &defaults, u"KESTRON R-42", nullptr));
    }
    // A caller's record of exactly `size` bytes, so a read or write beyond it is caught.
    static std::vector<unsigned char> CallerRecord(const DRIVER_DEVMODE &from, size_t size) {
        std::vector<unsigned char> bytes(size);
        // The smaller length bounds the copy, so a size above the record's own leaves zero bytes
        // at the end instead of reading past the source.
        std::memcpy(bytes.data(), &from, std::min(size, sizeof from));
        return bytes;
    }
    // The pointer refers to the vector's own storage and is valid only while the vector lives and
    // is not resized.
    static DEVMODEW *AsDevmode(std::vector<unsigned char> &bytes) {
        return reinterpret_cast<DEVMODEW *>(bytes.data());
    }

    CompiledTable table{kDescription};
    DRIVER_DEVMODE defaults;
};

TEST_F(SettingsRecordTest, HeaderIdentifiesTheFormat) {
    DRIVER_DEVMODE record;
    // Filling with 0xAB first means the zeros expected below must have been written by the
    // function and cannot be left over.
    std::memset(&record, 0xAB, sizeof record);
    ASSERT_TRUE(InitDevmodeHeader(&record, u"A device name that is longer than thirty-one"));
    EXPECT_EQ(record.dm.dmSpecVersion, 0x0401);
    EXPECT_EQ(record.dm.dmDriverVersion, 0x0304);
    // The public part of 220 bytes and the private part of 572 add up to the 792 bytes that a
    // whole record takes in the copying tests.
    EXPECT_EQ(record.dm.dmSize, 220);
    EXPECT_EQ(record.dm.dmDriverExtra, 572);
    EXPECT_EQ(record.dm.dmFields, 0x01801B03u);
    EXPECT_EQ(record.dm.dmTTOption, 1);
    EXPECT_EQ(record.dm.dmScale, 0);
    EXPECT_EQ(record.dm.dmFormName[0], 0);
    EXPECT_EQ(record.dm.dmMediaType, 0u);
    EXPECT_EQ(record.dm.dmDisplayFrequency, 0u);
    // The field holds 32 characters, so a longer name is cut to 31 and the terminator takes the
    // last place.
    EXPECT_EQ(Narrow(record.dm.dmDeviceName), "A device name that is longer th");
}

TEST_F(SettingsRecordTest, DefaultsComeFromTheOptionDefaults) {
    const DRIVER_DEVMODE &d = defaults;
    EXPECT_EQ(Narrow(d.dm.dmDeviceName), "KESTRON R-42");
    EXPECT_EQ(d.dm.dmPaperSize, 257);
    // The paper is held twice, in the public and in the private part, and the two must agree after
    // a build.
    EXPECT_EQ(d.extra.PaperSize, 257);
    // The description gives 8340 by 12040 in hundredths of a millimetre while the public fields
    // count tenths, hence 834 and 1204.
    EXPECT_EQ(d.dm.dmPaperWidth, 834);
    EXPECT_EQ(d.dm.dmPaperLength, 1204);
    EXPECT_EQ(Narrow(d.dm.dmFormName), "Standard");
    EXPECT_EQ(d.dm.dmDuplex, 1);
    EXPECT_EQ(d.dm.dmCopies, 1);
    EXPECT_EQ(d.dm.dmPrintQuality, 390);
    EXPECT_EQ(d.dm.dmYResolution, 390);
    EXPECT_EQ(d.dm.dmDefaultSource, 7);
    // "Color" 256: the driver decides per page.
    EXPECT_EQ(d.dm.dmColor, 2);
    // The value 256 does not go into dmColor itself: it turns into colour there plus this flag in
    // the private part.
    EXPECT_EQ(d.extra.ColorAuto, 1u);
    EXPECT_EQ(d.dm.dmICMMethod, 2u);
    EXPECT_EQ(d.dm.dmICMIntent, 2u);  // entry 1 of "ICM Intent"
    // The angle's range default goes into the font record unchanged.
    EXPECT_EQ(d.extra.WtmFont.lfEscapement, 45);
    EXPECT_EQ(d.extra.WtmFont.lfWeight, 400);
    EXPECT_EQ(Narrow(d.extra.WtmFont.lfFaceName), "Arial");
    EXPECT_EQ(d.extra.WtmColor, 1);
    // Text order is red, green, blue, but a COLORREF keeps red in the lowest byte: 255, 128, 0
    // becomes 0xFF, 0x80 and 0x00 from the bottom up.
    EXPECT_EQ(d.extra.WtmColorRGB, 0x000080FFu);
    EXPECT_EQ(d.extra.ErrorBirth, -2);  // 16-bit default sign-extended
    EXPECT_EQ(d.extra.ModelId, 0);      // no printer, no configuration file
    EXPECT_EQ(d.extra.MailAddress[0], 0);
    EXPECT_EQ(d.extra.Copies, 0);  // not taken from the description
}

// Inputs in the first three fields; the last is expected in both resolution fields.
struct ResolutionCase {
    SHORT range, separate, paper, resolution;
};

TEST_F(SettingsRecordTest, RenderingResolutionFollowsPrintAreaSeparationAndPaper) {
    // With range 1 the result depends on separation and paper: separation 2 gives 177 on paper 257
    // but 203 on 258. Separation 7 has no entry, so the seeded 123 stays. With range 2 or 0 the
    // separation plays no part, and these rows give 390 for paper 257 and 385 for 258.
    const ResolutionCase cases[] = {
        {1, 1, 257, 310}, {1, 2, 257, 177}, {1, 3, 257, 133}, {1, 4, 258, 100},
        {1, 5, 258, 74},  {1, 2, 258, 203}, {1, 3, 258, 153}, {1, 7, 257, 123},
        {2, 3, 257, 390}, {2, 1, 258, 385}, {0, 0, 258, 385},
    };
    for (const ResolutionCase &c : cases) {
        DRIVER_DEVMODE record = defaults;
        record.extra.Range = c.range;
        record.extra.Separate = c.separate;
        record.dm.dmPaperSize = c.paper;
        // 123 is not a result of any other row, so seeing it means that the function left the
        // resolution as it was.
        record.dm.dmPrintQuality = record.dm.dmYResolution = 123;
        ASSERT_TRUE(NormalizeSettings(table.get(), &record));
        EXPECT_EQ(record.dm.dmPrintQuality, c.resolution)
            << c.range << "/" << c.separate << "/" << c.paper;
        EXPECT_EQ(record.dm.dmYResolution, c.resolution);
    }
}

TEST_F(SettingsRecordTest, CopiesOutsideOneToFiftyBecomeOne) {
    // 0 and 51 are the nearest values outside the range of 1 to 50; -3 checks that the comparison
    // is signed.
    const SHORT outside[] = {0, 51, -3};
    for (SHORT copies : outside) {
        DRIVER_DEVMODE record = defaults;
        record.dm.dmCopies = copies;
        // The private count is set apart from the public one to show that a reset changes both.
        record.extra.Copies = 9;
        ASSERT_TRUE(NormalizeSettings(table.get(), &record));
        EXPECT_EQ(record.dm.dmCopies, 1) << copies;
        EXPECT_EQ(record.extra.Copies, 1) << copies;
    }
    DRIVER_DEVMODE record = defaults;
    // The upper bound is itself allowed, and a valid public count leaves the differing private
    // count of 9 alone rather than copying over it.
    record.dm.dmCopies = 50;
    record.extra.Copies = 9;
    ASSERT_TRUE(NormalizeSettings(table.get(), &record));
    EXPECT_EQ(record.dm.dmCopies, 50);
    EXPECT_EQ(record.extra.Copies, 9);
}

TEST_F(SettingsRecordTest, ColourMatchingMethodAndIntent) {
    DRIVER_DEVMODE record = defaults;
    record.extra.ColorCtrl = 2;
    // Intent 4 is replaced by 2, which is also the default in this description, while 3 below is
    // kept although no entry lists it. The check is therefore not a search of the listed intents.
    record.dm.dmICMIntent = 4;
    ASSERT_TRUE(NormalizeSettings(table.get(), &record));
    EXPECT_EQ(record.dm.dmICMMethod, 2u);
    EXPECT_EQ(record.dm.dmICMIntent, 2u);
    record.dm.dmICMIntent = 3;
    ASSERT_TRUE(NormalizeSettings(table.get(), &record));
    EXPECT_EQ(record.dm.dmICMIntent, 3u);
    // Any change of ColorCtrl reaches the public fields only through normalisation: 1 gives method
    // 1 and clears the intent that was 3 a moment ago.
    record.extra.ColorCtrl = 1;
    ASSERT_TRUE(NormalizeSettings(table.get(), &record));
    EXPECT_EQ(record.dm.dmICMMethod, 1u);
    EXPECT_EQ(record.dm.dmICMIntent, 0u);
}

TEST_F(SettingsRecordTest, PhotoLayoutForcesOnePageUnscaledAndSimplex) {
    DRIVER_DEVMODE record = defaults;
    // Layout 7 overrides the settings below, each of which starts at a value that it must replace.
    record.extra.PageLayout = 7;
    record.extra.Nup_Layout = 3;
    record.extra.ScaleType = 2;
    record.extra.ScaleValue = 250;
    record.dm.dmDuplex = 2;
    ASSERT_TRUE(NormalizeSettings(table.get(), &record));
    EXPECT_EQ(record.extra.Nup_Layout, 1);
    EXPECT_EQ(record.extra.ScaleType, 1);
    EXPECT_EQ(record.extra.ScaleValue, 100);
    EXPECT_EQ(record.dm.dmDuplex, 1);
}

TEST_F(SettingsRecordTest, PaperFieldsFollowTheListedPaper) {
    DRIVER_DEVMODE record = defaults;
    // Only the identifier is changed; size, name and private copies still describe paper 257 until
    // normalisation looks up 258.
    record.dm.dmPaperSize = 258;
    ASSERT_TRUE(NormalizeSettings(table.get(), &record));
    EXPECT_EQ(record.dm.dmPaperWidth, 755);
    EXPECT_EQ(record.dm.dmPaperLength, 1050);
    EXPECT_EQ(record.extra.PaperSize, 258);
    // The private size is in whole millimetres and is cut, not rounded: 7550 hundredths are 75.5
    // and become 75. Going back from it therefore loses the half millimetre.
    EXPECT_EQ(record.extra.MediaWidth, 75);
    EXPECT_EQ(record.extra.MediaHeight, 105);
    EXPECT_EQ(Narrow(record.dm.dmFormName), "Small");
    // An unlisted paper takes the first listed paper's size and name but keeps its identifier.
    record.dm.dmPaperSize = 999;
    // The identifier and the size disagree after this call, so code that reads the record cannot
    // look up the size by identifier alone.
    ASSERT_TRUE(NormalizeSettings(table.get(), &record));
    EXPECT_EQ(record.dm.dmPaperSize, 999);
    EXPECT_EQ(record.dm.dmPaperWidth, 834);
    EXPECT_EQ(Narrow(record.dm.dmFormName), "Standard");
    // A user-defined size keeps the size it was given.
    record.dm.dmPaperSize = 256;
    // A width that no listed paper has, so its survival shows that the 834 listed for paper 256
    // was not written over it.
    record.dm.dmPaperWidth = 612;
    ASSERT_TRUE(NormalizeSettings(table.get(), &record));
    EXPECT_EQ(record.dm.dmPaperWidth, 612);
}

TEST_F(SettingsRecordTest, MissingOptionsReadAsZero) {
    // One option that the record does not use, so that the table exists but every lookup made for
    // the record fails.
    CompiledTable empty("*Unrelated: DDF_STRUCT_ITEM, \"x\", 5;\n");
    DRIVER_DEVMODE record;
    ASSERT_TRUE(BuildDefaultSettings(empty.get(), &record, nullptr, nullptr));
    EXPECT_EQ(record.dm.dmPaperSize, 0);
    EXPECT_EQ(record.dm.dmPaperWidth, 0);
    EXPECT_EQ(record.dm.dmFormName[0], 0);
    EXPECT_EQ(record.dm.dmColor, 0);
    // With COLORCTRL missing the method is still 1, not 0, so this field has no zero state after a
    // build.
    EXPECT_EQ(record.dm.dmICMMethod, 1u);
    EXPECT_EQ(record.extra.WtmColorRGB, 0u);
    EXPECT_TRUE(NormalizeSettings(empty.get(), &record));
    // Normalisation accepts a null table but not a null record; merging, by contrast, fails
    // without a table.
    EXPECT_TRUE(NormalizeSettings(nullptr, &record));
    EXPECT_FALSE(NormalizeSettings(empty.get(), nullptr));
}

// An application's record of the Windows NT 4 size: 188 bytes, dmSpecVersion 0x0320.
DRIVER_DEVMODE OldRecord(const DRIVER_DEVMODE &from) {
    // Starts as a full record, so the fields past 188 bytes hold real values that a careless
    // reader would pick up.
    DRIVER_DEVMODE old = from;
    old.dm.dmSpecVersion = 0x0320;
    old.dm.dmSize = 188;
    old.dm.dmDriverExtra = 0;
    // The mask also claims the two colour matching fields although they lie past the claimed size,
    // so the size has to win over the mask.
    old.dm.dmFields = DM_ORIENTATION | DM_COPIES | DM_PAPERSIZE | DM_ICMMETHOD | DM_ICMINTENT;
    old.dm.dmOrientation = 2;
    old.dm.dmCopies = 7;
    old.dm.dmPaperSize = 258;
    old.dm.dmICMMethod = 1;  // lies beyond the record's 188 bytes
    return old;
}

TEST_F(SettingsRecordTest, OldRecordMergesOnlyItsPublicFields) {
    // The vector ends at byte 188, so the later fields set in OldRecord are not present in it at
    // all.
    std::vector<unsigned char> in = CallerRecord(OldRecord(defaults), 188);
    DRIVER_DEVMODE out = defaults;
    // A value that neither record starts with marks the private part of the output.
    out.extra.Brightness = 3;
    ASSERT_TRUE(MergeSettings(table.get(), AsDevmode(in), static_cast<DWORD>(in.size()), &out));
    EXPECT_EQ(out.dm.dmOrientation, 2);
    EXPECT_EQ(out.dm.dmCopies, 7);
    EXPECT_EQ(out.dm.dmPaperSize, 258);
    // The caller did not claim a width; 755 follows from looking up the paper that was taken over.
    EXPECT_EQ(out.dm.dmPaperWidth, 755);
    EXPECT_EQ(Narrow(out.dm.dmFormName), "Small");
    EXPECT_EQ(out.dm.dmICMMethod, 2u);   // not part of a 188-byte record
    EXPECT_EQ(out.extra.Brightness, 3);  // formats differ: the private part stays
}

TEST_F(SettingsRecordTest, MergeTakesOnlyWhatTheDescriptionAllows) {
    DRIVER_DEVMODE caller = defaults;
    caller.dm.dmFields =
        DM_ORIENTATION | DM_COPIES | DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_DUPLEX | DM_ICMMETHOD;
    // Orientation 3, copies 51 and paper 9 are not offered by the description, and duplex 4 is not
    // accepted either, so those keep the defaults. Source 4 is listed as "Manual" and is the one
    // value taken over.
    caller.dm.dmOrientation = 3;
    caller.dm.dmCopies = 51;
    caller.dm.dmPaperSize = 9;
    caller.dm.dmDefaultSource = 4;
    caller.dm.dmDuplex = 4;
    caller.dm.dmICMMethod = 3;
    caller.dm.dmDriverExtra = 0;  // no private part, a different format
    std::vector<unsigned char> in = CallerRecord(caller, 220);
    DRIVER_DEVMODE out = defaults;
    ASSERT_TRUE(MergeSettings(table.get(), AsDevmode(in), 220, &out));
    EXPECT_EQ(out.dm.dmOrientation, 1);
    EXPECT_EQ(out.dm.dmCopies, 1);
    EXPECT_EQ(out.dm.dmPaperSize, 257);
    EXPECT_EQ(out.dm.dmDefaultSource, 4);
    EXPECT_EQ(out.dm.dmDuplex, 1);
    // A refused method does not leave the old value of 2 in place as the other fields do; it ends
    // as 1.
    EXPECT_EQ(out.dm.dmICMMethod, 1u);
}

TEST_F(SettingsRecordTest, UserDefinedPaperBringsItsSizeEvenWithoutTheBit) {
    DRIVER_DEVMODE caller = defaults;
    // No field is claimed, so an ordinary paper would be ignored here.
    caller.dm.dmFields = 0;
    caller.dm.dmPaperSize = 256;
    caller.dm.dmPaperWidth = 600;
    caller.dm.dmPaperLength = 900;
    caller.dm.dmDriverExtra = 0;
    std::vector<unsigned char> in = CallerRecord(caller, 220);
    DRIVER_DEVMODE out = defaults;
    ASSERT_TRUE(MergeSettings(table.get(), AsDevmode(in), 220, &out));
    // Only the size crosses over. The output keeps identifier 257 with a width and length of 600
    // by 900, which differ from the listed 834 by 1204.
    EXPECT_EQ(out.dm.dmPaperSize, 257);
    EXPECT_EQ(out.dm.dmPaperWidth, 600);
    EXPECT_EQ(out.dm.dmPaperLength, 900);
}

TEST_F(SettingsRecordTest, OwnRecordBringsItsPrivatePartOnlyWhenSuppliedWhole) {
    DRIVER_DEVMODE caller = defaults;
    // The private part has no field mask, so one changed value in it shows whether the part was
    // copied.
    caller.extra.Brightness = -4;
    std::vector<unsigned char> whole = CallerRecord(caller, sizeof caller);
    DRIVER_DEVMODE out = defaults;
    ASSERT_TRUE(MergeSettings(table.get(), AsDevmode(whole), sizeof caller, &out));
    EXPECT_EQ(out.extra.Brightness, -4);
    // The header claims 572 private bytes but only the public part was supplied.
    std::vector<unsigned char> shortRecord = CallerRecord(caller, 220);
    out = defaults;
    // The byte count passed by the caller decides, not dmDriverExtra: with 220 bytes there is no
    // private part to read, and Brightness keeps its default of 0.
    ASSERT_TRUE(MergeSettings(table.get(), AsDevmode(shortRecord), 220, &out));
    EXPECT_EQ(out.extra.Brightness, 0);
    // Fewer bytes than the header itself: nothing is read.
    std::vector<unsigned char> stub = CallerRecord(caller, 40);
    out = defaults;
    // 40 bytes end inside the device name, before the fields that give the format and size. This
    // counts as success with nothing to merge, so the result does not tell a caller that its
    // record was ignored.
    EXPECT_TRUE(MergeSettings(table.get(), AsDevmode(stub), 40, &out));
    EXPECT_EQ(std::memcmp(&out, &defaults, sizeof out), 0);
}

TEST_F(SettingsRecordTest, TextsFromAnApplicationEndInsideTheirFields) {
    DRIVER_DEVMODE caller = defaults;
    // Every character is filled, terminator included, so a plain string length would run on into
    // the next field.
    for (WCHAR &c : caller.dm.dmDeviceName)
        c = u'd';
    for (WCHAR &c : caller.extra.WtmText)
        c = u'w';
    for (WCHAR &c : caller.extra.WtmFont.lfFaceName)
        c = u'f';
    std::memset(caller.extra.MailAddress, 'm', sizeof caller.extra.MailAddress);
    std::vector<unsigned char> in = CallerRecord(caller, sizeof caller);
    DRIVER_DEVMODE out = defaults;
    ASSERT_TRUE(MergeSettings(table.get(), AsDevmode(in), sizeof caller, &out));
    // The length search is bounded by the field's 32 characters: 31 means that the last place
    // holds a terminator, while 32 would mean there is none.
    EXPECT_EQ(platform::WideLength(out.extra.WtmText, 32), 31u);
    EXPECT_EQ(platform::WideLength(out.extra.WtmFont.lfFaceName, 32), 31u);
    EXPECT_EQ(strnlen(out.extra.MailAddress, 256), 255u);
    // Normalisation must end the texts on its own too, since it can be given a record that never
    // went through a merge.
    DRIVER_DEVMODE normalised = caller;
    ASSERT_TRUE(NormalizeSettings(table.get(), &normalised));
    EXPECT_EQ(platform::WideLength(normalised.dm.dmDeviceName, 32), 31u);
    EXPECT_EQ(platform::WideLength(normalised.extra.WtmText, 32), 31u);
    EXPECT_EQ(strnlen(normalised.extra.MailAddress, 256), 255u);
}

TEST_F(SettingsRecordTest, MergeWithoutCallerRecordRestoresThePaperFromThePrivatePart) {
    DRIVER_DEVMODE out = defaults;
    out.extra.PaperSize = 258;
    // Whole millimetres become tenths by a factor of ten, giving 750. The listed paper 258 would
    // give 755, so the result shows that the private part was used and not the description.
    out.extra.MediaWidth = 75;
    out.extra.MediaHeight = 105;
    ASSERT_TRUE(MergeSettings(table.get(), nullptr, 0, &out));
    EXPECT_EQ(out.dm.dmPaperSize, 258);
    EXPECT_EQ(out.dm.dmPaperWidth, 750);
    EXPECT_EQ(out.dm.dmPaperLength, 1050);
    // Having no caller record is allowed, but having no table is an error.
    EXPECT_FALSE(MergeSettings(nullptr, nullptr, 0, &out));
}

TEST_F(SettingsRecordTest, CopyOutToAnOldRecordWritesItsSizeOnly) {
    std::vector<unsigned char> in = CallerRecord(OldRecord(defaults), 188);
    std::vector<unsigned char> out(188, 0xCC);
    // The second argument only supplies the format; the values come from the first.
    ASSERT_TRUE(CopyDevmodeOut(&defaults, AsDevmode(in), 188, AsDevmode(out), 188));
    const DEVMODEW *written = AsDevmode(out);
    EXPECT_EQ(written->dmSpecVersion, 0x0320);
    EXPECT_EQ(written->dmSize, 188);
    EXPECT_EQ(written->dmDriverExtra, 0);
    // The input record asks for paper 258, so 257 proves that the contents were taken from the
    // defaults.
    EXPECT_EQ(written->dmPaperSize, 257);
    EXPECT_EQ(std::memcmp(written->dmDeviceName, defaults.dm.dmDeviceName, 64), 0);
}

TEST_F(SettingsRecordTest, CopyOutRefusesAnOutputTooSmallForItsFormat) {
    // One byte less than the 792 of a full record.
    std::vector<unsigned char> out(791, 0xCC);
    EXPECT_FALSE(CopyDevmodeOut(&defaults, nullptr, 0, AsDevmode(out), 791));
    // The refusal comes before the first write, so the caller's buffer is still as it was.
    EXPECT_EQ(out[0], 0xCC);
    std::vector<unsigned char> whole(792);
    ASSERT_TRUE(CopyDevmodeOut(&defaults, nullptr, 0, AsDevmode(whole), 792));
    EXPECT_EQ(std::memcmp(whole.data(), &defaults, 792), 0);
    std::vector<unsigned char> in = CallerRecord(defaults, 792);
    // An input in the full format needs the same 792 bytes in the output as having no input does.
    EXPECT_FALSE(CopyDevmodeOut(&defaults, AsDevmode(in), 792, AsDevmode(out), 791));
}

TEST_F(SettingsRecordTest, ConversionStaysInsideBothRecords) {
    // Both claim the full format, but the source supplies 300 bytes and the destination 250.
    std::vector<unsigned char> source = CallerRecord(defaults, 300);
    std::vector<unsigned char> destination = CallerRecord(defaults, 250);
    // Clears everything from the field mask on but keeps the first 72 bytes, because the
    // destination's header tells the conversion which format to write.
    std::memset(destination.data() + 72, 0, 250 - 72);
    // The whole public part of 220 bytes fits, and of the 572 private bytes only the 30 that the
    // destination still has room for are copied.
    EXPECT_EQ(ConvertDevmode(AsDevmode(source), 300, AsDevmode(destination), 250), 220 + 30);
    // The comparison starts at 76 to leave out the 4 bytes of dmFields at offset 72.
    EXPECT_EQ(std::memcmp(destination.data() + 76, source.data() + 76, 250 - 76), 0);
    EXPECT_EQ(AsDevmode(destination)->dmSize, 220);
    // A record of no known version.
    DRIVER_DEVMODE odd = defaults;
    // Size and version must both be changed, so that neither gives a known format.
    odd.dm.dmSize = 200;
    odd.dm.dmSpecVersion = 0;
    std::vector<unsigned char> unknown = CallerRecord(odd, sizeof odd);
    EXPECT_EQ(ConvertDevmode(AsDevmode(unknown), sizeof odd, AsDevmode(destination), 250), -1);
    // 71 bytes are one short of the header up to dmFields, so the sizes in it are not relied on.
    EXPECT_EQ(ConvertDevmode(AsDevmode(source), 71, AsDevmode(destination), 250), -1);
    EXPECT_EQ(DevmodeSpecVersion(nullptr), 0);
    EXPECT_EQ(DevmodeSpecVersion(&odd.dm), 0);
}

// A record whose dmSize does not cover the header up to dmFields: its private part would land
// on the header of the output, so such a record is refused with the output untouched.
TEST_F(SettingsRecordTest, RecordShorterThanItsHeaderIsRefusedUntouched) {
    DRIVER_DEVMODE shortHeader = defaults;
    shortHeader.dm.dmSize = DEVMODE_HEADER_BYTES - 12;  // 60, with dmSpecVersion still 0x0401
    // The version is still recognised, so the refusals below can only come from the short dmSize.
    ASSERT_NE(DevmodeSpecVersion(&shortHeader.dm), 0);
    // Puts the three header fields into text so that a failure prints readable numbers instead of
    // a long run of bytes.
    auto headerOf = [](std::vector<unsigned char> &bytes) {
        const DEVMODEW *record = AsDevmode(bytes);
        return "dmSpecVersion " + std::to_string(record->dmSpecVersion) + ", dmSize " +
               std::to_string(record->dmSize) + ", dmDriverExtra " +
               std::to_string(record->dmDriverExtra);
    };

    // First the short record is the destination, then the source, and last the format given to
    // CopyDevmodeOut; each time the whole target is compared, not just its header.
    std::vector<unsigned char> whole = CallerRecord(defaults, sizeof defaults);
    std::vector<unsigned char> destination = CallerRecord(shortHeader, sizeof shortHeader);
    EXPECT_EQ(ConvertDevmode(AsDevmode(whole), sizeof defaults, AsDevmode(destination),
                             sizeof shortHeader),
              -1);
    std::vector<unsigned char> expected = CallerRecord(shortHeader, sizeof shortHeader);
    EXPECT_EQ(headerOf(destination), headerOf(expected));
    EXPECT_TRUE(destination == expected) << "the destination was written";

    // The short record is now read from. Its buffer is full length, so a lack of bytes cannot be
    // the reason for the refusal.
    std::vector<unsigned char> source = CallerRecord(shortHeader, sizeof shortHeader);
    EXPECT_EQ(
        ConvertDevmode(AsDevmode(source), sizeof shortHeader, AsDevmode(whole), sizeof defaults),
        -1);
    expected = CallerRecord(defaults, sizeof defaults);
    EXPECT_TRUE(whole == expected) << "the destination was written";

    std::vector<unsigned char> out(sizeof defaults, 0xCC);
    EXPECT_FALSE(CopyDevmodeOut(&defaults, AsDevmode(source), sizeof shortHeader, AsDevmode(out),
                                sizeof defaults));
    expected.assign(sizeof defaults, 0xCC);
    EXPECT_EQ(headerOf(out), headerOf(expected));
    EXPECT_TRUE(out == expected) << "the output was written";

    // A header of exactly 72 bytes still converts, its private part right behind it.
    shortHeader.dm.dmSize = DEVMODE_HEADER_BYTES;
    std::vector<unsigned char> bare = CallerRecord(shortHeader, sizeof shortHeader);
    std::vector<unsigned char> ours = CallerRecord(defaults, sizeof defaults);
    // The count is 72 public bytes plus 572 private ones, 644 in all, and the destination keeps
    // its own dmSize instead of taking the source's 220.
    EXPECT_EQ(ConvertDevmode(AsDevmode(ours), sizeof defaults, AsDevmode(bare), sizeof shortHeader),
              LONG(DEVMODE_HEADER_BYTES + DRIVER_DEVMODE_EXTRA_SIZE));
    EXPECT_EQ(AsDevmode(bare)->dmSize, DEVMODE_HEADER_BYTES);
    // The private part begins where dmSize ends, here at byte 72 and not at 220, so its place must
    // be worked out from each record's header.
    EXPECT_EQ(
        std::memcmp(bare.data() + DEVMODE_HEADER_BYTES, &defaults.extra, DRIVER_DEVMODE_EXTRA_SIZE),
        0);
}

TEST_F(SettingsRecordTest, ValueLookupsBySelector) {
    SHORT narrow = 0;
    // The answer is the index of the entry, while its value goes through the pointer. The selector
    // also sets how wide that store is, so the variable must match it: a SHORT here, a LONG and a
    // BYTE below.
    EXPECT_EQ(FindOptionValue(table.get(), "Paper Size", 258, &narrow, MATCH_LOW_WORD), 1u);
    EXPECT_EQ(narrow, 258);
    LONG wide = 0;
    EXPECT_EQ(FindOptionValue(table.get(), "Color", 256, &wide, MATCH_WHOLE_VALUE), 0u);
    EXPECT_EQ(wide, 256);
    BYTE low = 0;
    // Only the low byte, 0x02, is compared, so 0x7702 finds entry 1. Entry 0 holds 256, whose low
    // byte is 0.
    EXPECT_EQ(FindOptionValue(table.get(), "Color", 0x7702, &low, MATCH_LOW_BYTE), 1u);
    EXPECT_EQ(low, 2);
    // Without a selector bit the lookup finds nothing, and a miss shows as 0xFFFF in the low 16
    // bits. Callers must test for that, since 0 is a valid index.
    EXPECT_EQ(FindOptionValue(table.get(), "Color", 0x7702, nullptr, 0) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(FindOptionValue(table.get(), "Missing", 1, nullptr, 0) & 0xFFFF, 0xFFFFu);
    SHORT copies = 0;
    // Both ends belong to the range: 50 is accepted and stored, while 0 and 51 are refused.
    EXPECT_TRUE(CheckOptionRange(table.get(), "Copies", 50, &copies));
    EXPECT_EQ(copies, 50);
    EXPECT_FALSE(CheckOptionRange(table.get(), "Copies", 0, &copies));
    EXPECT_FALSE(CheckOptionRange(table.get(), "Copies", 51, &copies));
}

struct RgbCase {
    const char *text;
    COLORREF colour;
};

TEST(ParseRgbTriple, DecimalComponentsInEightBits) {
    // A missing third component counts as 0, so "1,2" gives 0x0201, but a fourth component, a
    // letter, a leading space or a number above 255 turns the whole result into 0. That is also
    // the value of black, so a caller cannot tell bad text from "0,0,0".
    const RgbCase cases[] = {
        {"255,128,0", 0x000080FF}, {"0,0,255", 0x00FF0000}, {"1,2,3", 0x00030201},
        {"255,12a,0", 0},          {" 1,2,3", 0},           {"256,0,0", 0},
        {"1,2", 0x00000201},       {"1,2,3,4", 0},          {"", 0},
    };
    for (const RgbCase &c : cases)
        EXPECT_EQ(ParseRgbTriple(c.text), c.colour) << c.text;
    EXPECT_EQ(ParseRgbTriple(nullptr), 0u);
}

TEST(AnsiText, ConversionsAreCutBetweenWholeCharactersAndTerminated) {
    CHAR ansi[6];
    std::memset(ansi, 'x', sizeof ansi);
    // Six bytes leave room for five characters, the space being the fifth, and the terminator,
    // which is not counted in the answer.
    EXPECT_EQ(WideToAnsi(ansi, u"Caf\u00e9 au lait", sizeof ansi), 5);
    EXPECT_STREQ(ansi, "Caf\xe9 ");
    EXPECT_EQ(WideToAnsi(ansi, u"x", 0), 0);
    EXPECT_EQ(ansi[0], 'C');  // a size below 1 writes nothing
    WCHAR wide[4];
    // The size counts wide characters here, not bytes: four places give three characters and a
    // terminator.
    EXPECT_EQ(AnsiToWide(wide, "\xe9t\xe9s", 4), 3);
    EXPECT_EQ(std::u16string(wide), u"\u00e9t\u00e9");

    // The code page is shared state that outlasts the test, so both conversions run first, the
    // page goes back to 1252, and only then are the results checked.
    ASSERT_TRUE(PlatformSetAnsiCodePage(932));
    CHAR shiftJis[4];
    // Two double-byte characters do not fit three bytes: only the first is written.
    INT written = WideToAnsi(shiftJis, u"\u8868\u8868", sizeof shiftJis);
    WCHAR back[3];
    // Two places leave one for text, which uses up two bytes of the source. The second of them,
    // 0x5C, is a backslash when read alone, so the pair must be read as one character.
    INT characters = AnsiToWide(back, "\x95\x5C\x95\x5C", 2);
    PlatformSetAnsiCodePage(1252);
    EXPECT_EQ(written, 2);
    EXPECT_STREQ(shiftJis, "\x95\x5C");
    EXPECT_EQ(characters, 1);
    EXPECT_EQ(back[0], u'\u8868');
}

}  // namespace
