// The shipped device description and configuration file on a freshly installed printer: its
// defaults are already normal, every option the settings and the graphics driver read exists, and
// every paper's printable area at the rendering resolution fills the printer's image planes
// exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace {

using settingstest::InstalledPrinterTest;
using settingstest::LoadedTable;
using testsupport::Narrow;

class ShippedDescriptionTest : public InstalledPrinterTest {
  protected:
    void SetUp() override {
        settingstest::DriverFiles files;
        files.ini = settingstest::ShippedConfiguration();
        ASSERT_FALSE(files.ini.empty());
        Install(files);
        loaded = std::make_unique<LoadedTable>(DescriptionPath());
        table = loaded->get();
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(BuildDefaultSettings(table, &defaults, u"KESTRON R-42", printer));
    }
    std::unique_ptr<LoadedTable> loaded;
    const OPTION_TABLE *table = nullptr;
    DRIVER_DEVMODE defaults;
};

TEST_F(ShippedDescriptionTest, CompilesWholeAndIdentifiesThePrinter) {
    std::vector<DWORD> rejected;
    std::string text = settingstest::ShippedDescription();
    settingstest::CompiledTable compiled(
        text,
        [](void *lines, DWORD line, DESCRIPTION_LINE_FAULT, const CHAR *, DWORD) {
            static_cast<std::vector<DWORD> *>(lines)->push_back(line);
        },
        &rejected);
    ASSERT_NE(compiled.get(), nullptr);
    EXPECT_TRUE(rejected.empty()) << "first rejected line " << rejected.front();
    EXPECT_EQ(table->Version, OPTION_TABLE_VERSION);
    EXPECT_STREQ(table->PrinterId, "KESTRON R-42");
    EXPECT_EQ(loaded->result().Source, OPTION_SOURCE_COMPILED);
}

TEST_F(ShippedDescriptionTest, DefaultsOfAFreshPrinterNormaliseToThemselves) {
    EXPECT_EQ(defaults.extra.ModelId, 42);
    DRIVER_DEVMODE normalised = defaults;
    ASSERT_TRUE(NormalizeSettings(table, &normalised));
    EXPECT_EQ(std::memcmp(&normalised, &defaults, sizeof defaults), 0);
    // And they are what a user of the R-42 starts from.
    EXPECT_EQ(defaults.dm.dmPaperSize, 257);
    EXPECT_EQ(Narrow(defaults.dm.dmFormName), "Standard 83 x 120 mm");
    EXPECT_EQ(defaults.dm.dmPrintQuality, 390);
    EXPECT_EQ(defaults.dm.dmCopies, 1);
    EXPECT_EQ(defaults.dm.dmColor, 2);
    EXPECT_EQ(defaults.extra.Range, 2);
    EXPECT_EQ(defaults.extra.Separate, 1);
    EXPECT_EQ(defaults.extra.Overcoat, 1);
    EXPECT_EQ(defaults.extra.ScaleValue, 100);
    EXPECT_EQ(defaults.extra.WtmColorRGB, 0x00808080u);
    EXPECT_EQ(Narrow(defaults.extra.WtmFont.lfFaceName), "Arial");
}

TEST_F(ShippedDescriptionTest, EveryOptionTheSettingsReadExists) {
    const char *options[] = {
        "Paper Size",  "PrintMode",     "Resolution",  "Dither",          "DefaultSource",
        "Orientation", "Copies",        "Color",       "SkipBlankPage",   "Invert",
        "Mirror",      "Rotated",       "MicroWeave",  "BidirectionHead", "COLORCTRL",
        "ICM Intent",  "BookConst",     "ScaleType",   "Brightness",      "Contrast",
        "Saturate",    "WtmAngle",      "WtmDefFont",  "WtnText",         "WtmSize",
        "WtmOrient",   "WtmLeft",       "WtmUpper",    "WtmColor",        "WtmColorRGB",
        "WtmPosition", "MediaWidth",    "MediaHeight", "ScaleValue",      "Nup_Layout",
        "Nup_Order",   "Nup_OrderA",    "Nup_OrderB",  "Nup_OrderC",      "PaperKind",
        "DuplexMode",  "Collate",       "PageOrder",   "PosOffsetX",      "PosOffsetY",
        "ErrorBirth",  "PrintEnd",      "PageLayout",  "PosterLayout",    "PosterPosition",
        "PosterScale", "PosterOverlap", "Range",       "Separate",        "Overcoat",
        "Sharpness",   "Gamma",         "Color_R",     "Color_G",         "Color_B",
    };
    for (const char *option : options) {
        EXPECT_NE(FindOption(table, option), nullptr) << option;
        EXPECT_GT(QueryOption(table, option, OQ_COUNT, nullptr, 0, 0, 0), 0u) << option;
    }
    // Every watermark colour's label is a colour.
    DWORD colours = QueryOption(table, "WtmColor", OQ_COUNT, nullptr, 0, 0, 0);
    EXPECT_EQ(QueryOption(table, "WtmColorRGB", OQ_COUNT, nullptr, 0, 0, 0), colours);
    for (WORD i = 1; i < colours; ++i)
        EXPECT_NE(ParseRgbTriple(settingstest::Label(table, "WtmColorRGB", OQ_LABEL, i).c_str()),
                  0u)
            << i;
}

struct RangeCase {
    const char *option;
    LONG minimum, maximum, initial;
};

TEST_F(ShippedDescriptionTest, RangesOfCopiesAndToneControls) {
    const RangeCase cases[] = {
        {"Copies", 1, 50, 1},         {"Brightness", -5, 5, 0}, {"Contrast", -5, 5, 0},
        {"Color_R", -5, 5, 0},        {"Color_G", -5, 5, 0},    {"Color_B", -5, 5, 0},
        {"Gamma", -5, 5, 0},          {"Saturate", 0, 10, 0},   {"WtmLeft", 0, 1000, 500},
        {"ScaleValue", 25, 400, 100},
    };
    for (const RangeCase &c : cases) {
        EXPECT_EQ(static_cast<LONG>(QueryOption(table, c.option, OQ_MINIMUM, nullptr, 0, 0, 0)),
                  c.minimum)
            << c.option;
        EXPECT_EQ(static_cast<LONG>(QueryOption(table, c.option, OQ_MAXIMUM, nullptr, 0, 0, 0)),
                  c.maximum)
            << c.option;
        EXPECT_EQ(
            static_cast<LONG>(QueryOption(table, c.option, OQ_DEFAULT_VALUE, nullptr, 0, 0, 0)),
            c.initial)
            << c.option;
    }
    // The sharpness list runs from -5 to 5 like the image processor's kernels.
    EXPECT_EQ(QueryOption(table, "Sharpness", OQ_COUNT, nullptr, 0, 0, 0), 11u);
    EXPECT_EQ(static_cast<LONG>(QueryOption(table, "Sharpness", OQ_VALUE, nullptr, 0, 0, 0)), -5);
    EXPECT_EQ(QueryOption(table, "Sharpness", OQ_DEFAULT_VALUE, nullptr, 0, 0, 0), 0u);
}

// The geometry of the graphics driver: pixels of a length and of a margin at r dots per inch.
LONG Pixels(LONG r, LONG v) {
    return r * v / 2540;
}
LONG MarginPixels(LONG r, LONG m) {
    return (r * m + 2539) / 2540;
}

struct PlaneCase {
    SHORT paper;
    LONG planeWidth, planeLines;  // the printer's image planes in the not-edged print area
};

TEST_F(ShippedDescriptionTest, FullPageOfEveryPaperFillsTheImagePlanes) {
    const PlaneCase cases[] = {
        {257, 1280, 1848}, {258, 1144, 1591}, {259, 1280, 1848}, {260, 1280, 1848}};
    for (const PlaneCase &c : cases) {
        // The queries of the graphics driver's geometry step, with its room for 65 papers.
        DWORD count = QueryOption(table, "Paper Size", OQ_COUNT, nullptr, 0, 0, 0);
        LONG values[65];
        DWORD listed = QueryOption(table, "Paper Size", OQ_VALUES, values, sizeof values, 0, 4);
        ASSERT_EQ(listed, count);
        WORD entry = 0;
        while (entry < listed && static_cast<WORD>(values[entry]) != static_cast<WORD>(c.paper))
            ++entry;
        ASSERT_LT(entry, listed) << c.paper;
        LONG size[2], area[4];
        ASSERT_EQ(QueryOption(table, "Paper Size", OQ_SIZE, size, sizeof size, entry, 0), entry);
        ASSERT_EQ(QueryOption(table, "Paper Size", OQ_AREA, area, sizeof area, entry, 0), entry);

        DRIVER_DEVMODE record = defaults;
        record.dm.dmPaperSize = c.paper;
        ASSERT_TRUE(NormalizeSettings(table, &record));
        LONG dpi = record.dm.dmPrintQuality;
        EXPECT_EQ(dpi, c.paper == 257 ? 390 : 385);
        LONG left = area[0], top = area[1], right = size[0] - area[2], bottom = size[1] - area[3];
        ASSERT_TRUE(left >= 0 && top >= 0 && right >= 0 && bottom >= 0) << c.paper;
        LONG width = Pixels(dpi, size[0]) - MarginPixels(dpi, right) - MarginPixels(dpi, left);
        LONG height = Pixels(dpi, size[1]) - MarginPixels(dpi, bottom) - MarginPixels(dpi, top);
        EXPECT_EQ(width, c.planeWidth) << c.paper;
        EXPECT_EQ(height, c.planeLines) << c.paper;
        // The form name is the whole label.
        EXPECT_EQ(Narrow(record.dm.dmFormName),
                  settingstest::Label(table, "Paper Size", OQ_LABEL, entry));
    }
}

TEST_F(ShippedDescriptionTest, UserDefinedSizeIsListedWithTheDefaultMediaSize) {
    DWORD entry = FindOptionValue(table, "Paper Size", 256, nullptr, MATCH_LOW_WORD);
    ASSERT_NE(entry & 0xFFFF, 0xFFFFu);
    LONG size[2];
    ASSERT_EQ(
        QueryOption(table, "Paper Size", OQ_SIZE, size, sizeof size, static_cast<WORD>(entry), 0),
        entry);
    EXPECT_EQ(size[0] / 100, defaults.extra.MediaWidth);
    EXPECT_EQ(size[1] / 100, defaults.extra.MediaHeight);
}

// A full page of `paper` in pixels as the graphics driver's geometry step lays it out for
// `record`: the printable area at the record's resolution; a user-defined size is MediaWidth x
// MediaHeight, the right and bottom of its area moving with width and height.
struct PagePixels {
    LONG width, height;
};
PagePixels FullPage(const OPTION_TABLE *table, const DRIVER_DEVMODE &record, SHORT paper) {
    DWORD entry = FindOptionValue(table, "Paper Size", paper, nullptr, MATCH_LOW_WORD) & 0xFFFF;
    if (entry == 0xFFFF)
        entry = 0;
    LONG size[2] = {}, area[4] = {};
    (void)QueryOption(table, "Paper Size", OQ_SIZE, size, sizeof size, WORD(entry), 0);
    (void)QueryOption(table, "Paper Size", OQ_AREA, area, sizeof area, WORD(entry), 0);
    if (paper == PAPER_USER_DEFINED) {
        area[2] += record.extra.MediaWidth * 100 - size[0];
        area[3] += record.extra.MediaHeight * 100 - size[1];
        size[0] = record.extra.MediaWidth * 100;
        size[1] = record.extra.MediaHeight * 100;
    }
    LONG dpi = record.dm.dmPrintQuality;
    return {
        Pixels(dpi, size[0]) - MarginPixels(dpi, size[0] - area[2]) - MarginPixels(dpi, area[0]),
        Pixels(dpi, size[1]) - MarginPixels(dpi, size[1] - area[3]) - MarginPixels(dpi, area[1])};
}

// The comments of the description as running text: a comment continued on the next line
// reads on after one space.
std::string CommentText(const std::string &text) {
    std::string joined;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == ';') {
            i += 2;
            while (i < text.size() && text[i] == ' ')
                ++i;
            --i;
            joined += ' ';
        } else {
            joined += text[i];
        }
    }
    return joined;
}

// What stands in the comments where `sentence` was expected: the text after its first words.
std::string Around(const std::string &comments, const std::string &sentence) {
    size_t at = comments.find(sentence.substr(0, 7));
    return at == std::string::npos ? "(not found)" : comments.substr(at, sentence.size() + 20);
}

// The description tells its reader what a full page becomes on the printer's image planes;
// those numbers are the table's own.
TEST_F(ShippedDescriptionTest, CommentsStateWhatAFullPageBecomes) {
    std::string comments = CommentText(settingstest::ShippedDescription());
    std::vector<std::string> sentences;

    // Edged, one image: 310 dpi on image planes of 1104 x 1468 dots.
    DRIVER_DEVMODE edged = defaults;
    edged.extra.Range = 1;
    edged.extra.Separate = 1;
    const struct {
        SHORT paper;
        const char *words;
    } photos[] = {{259, "Photo L: Separate 1 leaves %d white and cuts %d lines"},
                  {260, "3.5 x 5 in leaves %d white and cuts %d lines"}};
    for (const auto &photo : photos) {
        DRIVER_DEVMODE record = edged;
        record.dm.dmPaperSize = photo.paper;
        ASSERT_TRUE(NormalizeSettings(table, &record));
        ASSERT_EQ(record.dm.dmPrintQuality, 310);
        PagePixels page = FullPage(table, record, photo.paper);
        char sentence[96];
        std::snprintf(sentence, sizeof sentence, photo.words, int(1104 - page.width),
                      int(page.height - 1468));
        sentences.push_back(sentence);
    }

    // Not edged on the user-defined size at its default: 385 dpi on planes of 1280 x 1848.
    DRIVER_DEVMODE user = defaults;
    user.dm.dmPaperSize = PAPER_USER_DEFINED;
    user.extra.PaperSize = PAPER_USER_DEFINED;
    ASSERT_TRUE(NormalizeSettings(table, &user));
    ASSERT_EQ(user.dm.dmPrintQuality, 385);
    PagePixels page = FullPage(table, user, PAPER_USER_DEFINED);
    EXPECT_EQ(page.width, 1258);   // of 1280: white at the right
    EXPECT_EQ(page.height, 1818);  // of 1848: white at the bottom
    char sentence[128];
    std::snprintf(sentence, sizeof sentence,
                  "Full page, default %d x %d mm: %d x %d dots, white at the right and bottom",
                  user.extra.MediaWidth, user.extra.MediaHeight, int(page.width), int(page.height));
    sentences.push_back(sentence);

    for (const std::string &expected : sentences)
        EXPECT_TRUE(comments.find(expected) != std::string::npos)
            << "expected: " << expected << "\nactual:   " << Around(comments, expected);
}

}  // namespace
