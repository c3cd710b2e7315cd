// The graphics driver loaded by its path from a freshly installed printer and driven as GDI
// drives it: the enable handshake, the page geometry GDI is told, the band walks, and whole
// documents checked on the bytes that reach the printer's port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver_host.h"
#include "pdev.h"
#include "printer_fixture.h"
#include "printer_stream.h"

namespace {

using dditest::BandCall;
using dditest::DeviceContext;
using outputtest::PrinterStream;

constexpr ULONG kRed = 0x0000FF, kGreen = 0x00FF00, kBlack = 0, kGrey = 0x808080;

class DriverTest : public outputtest::PrinterTest {
  protected:
    void SetUp() override {
        Install(u"C:\\OUTPUT\\R42.PRN");
        ASSERT_TRUE(driver.Load());
        settings = dditest::DefaultSettings();
        settings.extra.ColorAuto = 0;
        description = root.ReadFile(kDescription);
    }

    // A full-page fill of one colour in every band.
    dditest::PageDrawing Fill(ULONG colour) {
        return [this, colour](const BandCall &band) {
            EXPECT_TRUE(dditest::FillRect(driver, band, {0, 0, 30000, 30000}, colour));
        };
    }

    // Prints one document of the given pages; the stream at the port, parsed.
    PrinterStream Print(const std::vector<dditest::PageDrawing> &pages) {
        DeviceContext dc(driver, printer);
        EXPECT_TRUE(dc.Enable(&settings));
        EXPECT_TRUE(dc.StartDoc());
        for (const auto &page : pages)
            EXPECT_TRUE(dc.Page(page));
        EXPECT_TRUE(dc.EndDoc());
        PrinterStream stream = outputtest::Parse(PortBytes());
        EXPECT_EQ(stream.error, "");
        return stream;
    }

    // Settings of an edged print area at a resolution of our choice: a separation value outside
    // 1 to 5 leaves the caller's resolution as it is.
    void EdgedAt(SHORT dpi) {
        settings.extra.Range = 1;
        settings.extra.Separate = 6;
        settings.dm.dmPrintQuality = settings.dm.dmYResolution = dpi;
    }
    void UserPaper(SHORT widthMm, SHORT heightMm) {
        settings.dm.dmPaperSize = settings.extra.PaperSize = PAPER_USER_DEFINED;
        settings.dm.dmPaperWidth = static_cast<SHORT>(widthMm * 10);
        settings.dm.dmPaperLength = static_cast<SHORT>(heightMm * 10);
        settings.extra.MediaWidth = widthMm;
        settings.extra.MediaHeight = heightMm;
    }

    // The installed description with the line that starts with `prefix` replaced.
    void EditDescription(const std::string &prefix, const std::string &line) {
        std::string text = description;
        size_t at = text.find(prefix);
        ASSERT_NE(at, std::string::npos) << prefix;
        text.replace(at, text.find('\n', at) - at, line);
        root.WriteFile(kDescription, text);
        std::remove(root.Host(std::string(testsupport::kDriverDirectory) + "/R42.BDF").c_str());
    }
    void AutomaticColour() {
        settings.extra.ColorAuto = 1;
        settings.dm.dmColor = DMCOLOR_COLOR;
    }

    static inline const std::string kDescription =
        std::string(testsupport::kDriverDirectory) + "/R42.DDF";
    std::string description;

    dditest::DriverModule driver;
    DRIVER_DEVMODE settings = {};
};

// ---- The enable handshake ---------------------------------------------------------------------

TEST_F(DriverTest, TheEnableHandshakeHandsGdiTheTableOf22Functions) {
    const std::vector<ULONG> expected = {0,  7,  1,  2,  3,  4,  35, 34, 33, 32, 57,
                                         58, 24, 19, 18, 20, 14, 15, 16, 17, 23, 12};
    std::vector<ULONG> indices;
    for (const DRVFN &entry : driver.table()) {
        indices.push_back(entry.iFunc);
        EXPECT_NE(entry.pfn, nullptr) << entry.iFunc;
    }
    EXPECT_EQ(indices, expected);
    EXPECT_EQ(reinterpret_cast<void *>(driver.Get<PFN_DrvBitBlt>(INDEX_DrvBitBlt)),
              reinterpret_cast<void *>(GetProcAddress(driver.handle(), "DrvBitBlt")))
        << "the table's functions are the exported ones";

    auto enable = testsupport::BindExport<PFN_DrvEnableDriver>(driver.handle(), "DrvEnableDriver");
    DRVENABLEDATA data = {};
    EXPECT_FALSE(enable(0x1FFFF, sizeof data, &data)) << "an engine older than 0x20000";
    EXPECT_FALSE(enable(0x20000, 11, &data)) << "room for less than the record";
    ASSERT_TRUE(enable(0x30000, sizeof data, &data));
    EXPECT_EQ(data.iDriverVersion, 0x20000u);
    EXPECT_EQ(data.c, 22u);

    auto query =
        testsupport::BindExport<PFN_DrvQueryDriverInfo>(driver.handle(), "DrvQueryDriverInfo");
    struct Query {
        DWORD mode, bufferBytes;
        BOOL result;
        DWORD needed, stored;
    };
    for (const Query &c :
         {Query{DRVQUERY_USERMODE, 4, TRUE, 4, 1}, Query{DRVQUERY_USERMODE, 3, FALSE, 4, 0xAA},
          Query{2, 4, FALSE, 0xAA, 0xAA}}) {
        DWORD buffer = 0xAA, needed = 0xAA;
        EXPECT_EQ(query(c.mode, &buffer, c.bufferBytes, &needed), c.result) << c.mode;
        EXPECT_EQ(needed, c.needed) << c.mode;
        EXPECT_EQ(buffer, c.stored) << c.mode;
    }
}

// ---- Page geometry ------------------------------------------------------------------------------

TEST_F(DriverTest, GdiIsToldThePrintableAreaDevinfoAndTheHookedBandingSurface) {
    settings.extra.Range = 1;  // edged, one image: 310 dpi on the standard paper 83 x 120 mm
    DeviceContext dc(driver, printer);
    ASSERT_TRUE(dc.Enable(&settings));
    const GDIINFO &info = dc.gdiInfo();
    EXPECT_EQ(info.ulVersion, 0x500u);
    EXPECT_EQ(info.ulTechnology, ULONG{DT_RASPRINTER});
    EXPECT_EQ(info.ulHorzRes, 1017u);  // floor(310 * 8340 / 2540)
    EXPECT_EQ(info.ulVertRes, 1469u);
    EXPECT_EQ(info.ulHorzSize, 83u);
    EXPECT_EQ(info.ulVertSize, 120u);
    EXPECT_EQ(info.ulLogPixelsX, 310u);
    EXPECT_EQ(info.ulAspectXY, 438u);
    EXPECT_EQ(info.denStyleStep, 12);
    EXPECT_EQ(info.flTextCaps, 0x19F7u);
    EXPECT_EQ(info.ciDevice.AlignmentWhite.Y, 10000);
    EXPECT_EQ(info.ciDevice.MagentaInYellowDye, 248);
    const DEVINFO &devInfo = dc.devInfo();
    EXPECT_EQ(devInfo.flGraphicsCaps, 0x11Eu);
    EXPECT_EQ(devInfo.lfDefaultFont.lfCharSet, 1);
    EXPECT_EQ(devInfo.iDitherFormat, ULONG{BMF_24BPP});
    EXPECT_NE(devInfo.hpalDefault, nullptr);
    HDEV hdev = nullptr;
    FLONG hooks = 0;
    BOOL banding = FALSE;
    ASSERT_TRUE(PlatformGetSurfaceHooks(dc.surface()->hsurf, &hdev, &hooks, &banding));
    EXPECT_EQ(hooks, 0x4FBu);
    EXPECT_TRUE(banding);
}

// Without settings, or with a record of another format, the driver starts from the
// description's defaults (not edged, 390 dpi: 1280 x 1848 on the standard paper) and takes what
// the record sets.
TEST_F(DriverTest, OtherSettingsRecordsStartFromTheDefaults) {
    DeviceContext none(driver, printer);
    ASSERT_TRUE(none.Enable(nullptr));
    EXPECT_EQ(none.gdiInfo().ulHorzRes, 1280u);
    EXPECT_EQ(none.gdiInfo().ulVertRes, 1848u);

    DRIVER_DEVMODE older = {};  // a public record of 188 bytes with no private part
    older.dm.dmSpecVersion = 0x0320;
    older.dm.dmSize = 188;
    older.dm.dmFields = DM_ORIENTATION;
    older.dm.dmOrientation = DMORIENT_LANDSCAPE;
    DeviceContext landscape(driver, printer);
    ASSERT_TRUE(landscape.Enable(&older));
    EXPECT_EQ(landscape.gdiInfo().ulHorzRes, 1848u);
    EXPECT_EQ(landscape.gdiInfo().ulVertRes, 1280u);
}

// The watermark makes every page print and turns its angle for the orientation chosen.
TEST_F(DriverTest, TheWatermarkAdjustsTheContextsSettings) {
    struct Case {
        SHORT orient;
        LONG angle, expected;
    };
    for (const Case &c : {Case{2, 45, 315}, Case{1, 45, 45}, Case{1, -30, 330}}) {
        settings.extra.SkipBlankPage = 1;
        settings.extra.WtmFlag = 1;
        settings.extra.WtmOrient = c.orient;
        settings.extra.WtmFont.lfEscapement = c.angle;
        DeviceContext dc(driver, printer);
        ASSERT_TRUE(dc.Enable(&settings));
        const DRIVER_EXTRA &adjusted = reinterpret_cast<ddi::PDEV *>(dc.pdev())->settings.extra;
        EXPECT_EQ(adjusted.WtmFont.lfEscapement, c.expected) << c.angle;
        EXPECT_EQ(adjusted.SkipBlankPage, 0u);
    }
}

// Landscape turns the paper so its top edge is the left edge: the top and right margins,
// converted upwards, become the offset.
TEST_F(DriverTest, LandscapeTellsTheTurnedPaperAndItsOffset) {
    EditDescription("*Paper Size: DDF_STRUCT_PPER, \"Photo 3.5 x 5 in\"",
                    "*Paper Size: DDF_STRUCT_PPER, \"Test\", 260, (10000, 15000), (300, 400, 9500, "
                    "14400);");
    EdgedAt(300);
    settings.dm.dmPaperSize = settings.extra.PaperSize = 260;
    settings.dm.dmOrientation = DMORIENT_LANDSCAPE;
    DeviceContext dc(driver, printer);
    ASSERT_TRUE(dc.Enable(&settings));
    const GDIINFO &info = dc.gdiInfo();
    EXPECT_EQ(info.ptlPhysOffset.x, 48);
    EXPECT_EQ(info.ptlPhysOffset.y, 60);
    EXPECT_EQ(info.szlPhysSize.cx, 1771);  // the paper's height, floor(300 * 15000 / 2540)
    EXPECT_EQ(info.szlPhysSize.cy, 1181);
    EXPECT_EQ(info.ulHorzRes, 1771u - 71 - 48);
    EXPECT_EQ(info.ulVertRes, 1181u - 36 - 60);
    EXPECT_EQ(info.ulHorzSize, 140u);
    EXPECT_EQ(info.ulVertSize, 92u);
}

struct ScaleCase {
    const char *what;
    SHORT scaleType, scaleValue, documentPaper;  // 256: 75.5 x 105 mm
    ULONG logPixels;
};

// Output paper 257 at 310 dpi (1017 x 1469 pixels) and a smaller document paper of 75.5 x 105 mm
// (921 x 1281): fit enlarges by min(1017/921, 1469/1281), shrink-only keeps 100 %.
TEST_F(DriverTest, TheScaleRulesSetTheResolutionGdiDrawsAt) {
    for (const ScaleCase &c :
         {ScaleCase{"fit to paper", 3, 100, 256, 310 * 11042 / 10000},
          ScaleCase{"shrink to fit", 4, 100, 256, 310}, ScaleCase{"custom 50 %", 2, 50, 256, 155},
          ScaleCase{"an unlisted paper is entry 0", 1, 100, 999, 310}}) {
        settings = dditest::DefaultSettings();
        settings.extra.Range = 1;
        settings.extra.ScaleType = c.scaleType;
        settings.extra.ScaleValue = c.scaleValue;
        settings.dm.dmPaperSize = c.documentPaper;
        settings.dm.dmPaperWidth = 755;
        settings.dm.dmPaperLength = 1050;
        DeviceContext dc(driver, printer);
        ASSERT_TRUE(dc.Enable(&settings)) << c.what;
        EXPECT_EQ(dc.gdiInfo().ulLogPixelsX, c.logPixels) << c.what;
        if (c.documentPaper == 999) {
            EXPECT_EQ(dc.gdiInfo().ulHorzRes, 1017u) << "the size of paper 257";
            EXPECT_EQ(dc.gdiInfo().ulVertRes, 1469u);
        }
    }
}

struct BandCase {
    const char *what;
    SHORT colour;
    SHORT heightMm;
    SHORT orientation;
    DWORD rotated;
    std::vector<std::pair<LONG, LONG>> origins;
};

// A page 2000 pixels wide: 6000-byte rows at 24 bits, 1572 of them fit 9 MiB, so bands of 1568
// lines; 4718 at 8 bits, so 4712. A page that fits gets one band of its own height. Landscape
// walks columns, each as wide as the memory allows for the lines it turns into; a rotated page
// is walked from its far end. Each page, however many bands, is one sheet at the port.
TEST_F(DriverTest, BandsAreTheLargestMultipleOf8LinesThatFits9MiB) {
    for (const BandCase &c :
         {BandCase{"colour", DMCOLOR_COLOR, 300, DMORIENT_PORTRAIT, 0, {{0, 0}, {0, 1568}}},
          BandCase{
              "monochrome", DMCOLOR_MONOCHROME, 500, DMORIENT_PORTRAIT, 0, {{0, 0}, {0, 4712}}},
          BandCase{"fits", DMCOLOR_COLOR, 150, DMORIENT_PORTRAIT, 0, {{0, 0}}},
          BandCase{"rotated", DMCOLOR_COLOR, 300, DMORIENT_PORTRAIT, 1, {{0, 1568}, {0, 0}}},
          BandCase{"landscape", DMCOLOR_COLOR, 300, DMORIENT_LANDSCAPE, 0, {{0, 0}, {1568, 0}}}}) {
        settings = dditest::DefaultSettings();
        settings.extra.ColorAuto = 0;
        settings.extra.SkipBlankPage = 0;
        EdgedAt(254);  // one pixel per 0.1 mm
        UserPaper(200, c.heightMm);
        settings.dm.dmColor = c.colour;
        settings.dm.dmOrientation = c.orientation;
        settings.extra.Rotated = c.rotated;
        DeviceContext dc(driver, printer);
        ASSERT_TRUE(dc.Enable(&settings)) << c.what;
        const GDIINFO &info = dc.gdiInfo();
        EXPECT_EQ(c.orientation == DMORIENT_PORTRAIT ? info.ulHorzRes : info.ulVertRes, 2000u);
        ASSERT_TRUE(dc.StartDoc());
        ASSERT_TRUE(dc.Page(Fill(kRed))) << c.what;
        ASSERT_EQ(dc.walks().size(), 1u);
        std::vector<std::pair<LONG, LONG>> origins;
        for (POINTL origin : dc.walks()[0])
            origins.emplace_back(origin.x, origin.y);
        EXPECT_EQ(origins, c.origins) << c.what;
        ASSERT_TRUE(dc.EndDoc());
        PrinterStream stream = outputtest::Parse(PortBytes());
        EXPECT_EQ(stream.error, "") << c.what;
        ASSERT_EQ(stream.sheets.size(), 1u) << c.what;
        ASSERT_EQ(stream.sheets[0].bands.size(), 1u) << c.what << ": one sheet end per sheet";
        EXPECT_EQ(stream.sheets[0].bands[0].size(), 3u) << c.what << ": each plane once";
    }
}

// Every band starts white: a page drawn on nowhere, after a page painted all over, comes out
// as one value in every plane, with and without the prescan pass before it.
TEST_F(DriverTest, APageDrawnOnNowhereComesOutWhiteAfterAPaintedOne) {
    settings.extra.ColorAuto = 0;
    EdgedAt(254);
    UserPaper(200, 300);  // two bands
    for (DWORD prescan : {0u, 1u}) {
        settings.extra.SkipBlankPage = prescan;
        // With blank pages skipped, the second page carries an invisible drawing so it prints.
        dditest::PageDrawing nowhere = [this](const BandCall &band) {
            EXPECT_TRUE(dditest::FillRect(driver, band, {-20, -20, -10, -10}, kRed));
        };
        PrinterStream stream = Print({Fill(kRed), nowhere});
        ASSERT_EQ(stream.sheets.size(), 2u) << prescan;
        ASSERT_FALSE(stream.sheets[1].bands.empty());
        for (const outputtest::PlaneImage &plane : stream.sheets[1].bands[0]) {
            ASSERT_FALSE(plane.data.empty());
            EXPECT_EQ(plane.data.find_first_not_of(plane.data[0]), std::string::npos)
                << "plane " << plane.plane << (prescan ? " after a prescan" : "");
        }
    }
}

// Device descriptions and settings outside what the driver supports are refused with a reason.
TEST_F(DriverTest, DescriptionsOutsideTheSupportedRangeAreRefused) {
    struct Refusal {
        const char *what;
        std::string line;
        DWORD error;
    };
    std::string manyPapers;
    for (int paper = 0; paper < 66; ++paper)
        manyPapers += "*Paper Size: DDF_STRUCT_PPER, \"P" + std::to_string(paper) + "\", " +
                      std::to_string(300 + paper) + ", (8340, 12040), (0, 0, 8340, 12040);\n";
    for (const Refusal &c :
         {Refusal{"66 papers", manyPapers, ERROR_NOT_SUPPORTED},
          Refusal{"an empty printable area",
                  "*Paper Size: DDF_STRUCT_PPER, \"Standard\", 257, (8340, 12040), (100, 0, 100, "
                  "12040);",
                  ERROR_INVALID_DATA}}) {
        EditDescription("*Paper Size: DDF_STRUCT_PPER, \"Standard 83 x 120 mm\"", c.line);
        settings = dditest::DefaultSettings();
        DeviceContext dc(driver, printer);
        SetLastError(0);
        EXPECT_FALSE(dc.Enable(&settings)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST_F(DriverTest, PostersOfMoreThan64TilesAreRefused) {
    settings.extra.Range = 1;
    settings.extra.PageLayout = ddi::kLayoutPoster;
    settings.extra.PosterLayout = 10;
    settings.extra.PosterScale = 1000;  // ten times the page: 10 x 10 tiles
    settings.extra.PosterOverlap = 0;
    DeviceContext dc(driver, printer);
    SetLastError(0);
    EXPECT_FALSE(dc.Enable(&settings));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_SUPPORTED});
}

// ---- Pages ------------------------------------------------------------------------------------

// What a page's rendering walk renders in: the band bitmap's format, read off the device record.
ULONG RenderedFormat(const BandCall &band) {
    return reinterpret_cast<ddi::PDEV *>(band.surface->dhpdev)->bandSurface.iBitmapFormat;
}

TEST_F(DriverTest, BlankPagesAreDroppedWithBlankPageSkipping) {
    settings.extra.SkipBlankPage = 1;
    settings.extra.ColorAuto = 0;
    EXPECT_EQ(Print({Fill(kRed), nullptr, Fill(kGreen)}).sheets.size(), 2u);
    settings.extra.SkipBlankPage = 0;
    EXPECT_EQ(Print({Fill(kRed), nullptr, Fill(kGreen)}).sheets.size(), 3u)
        << "without skipping the blank page is a sheet";
}

// A fill that leaves the target (mix R2_NOP) is no content; any other fill of the page is, even
// during the prescan and even when the engine cannot draw it.
TEST_F(DriverTest, AFillThatLeavesThePageIsNoContent) {
    settings.extra.SkipBlankPage = 1;
    auto fill = [this](MIX mix) {
        return [this, mix](const BandCall &band) {
            PLATFORM_BRUSH description = {};
            description.solidColour = kRed;
            BRUSHOBJ *brush = PlatformCreateBrush(&description);
            driver.Get<PFN_DrvFillPath>(INDEX_DrvFillPath)(band.surface, nullptr, nullptr, brush,
                                                           nullptr, mix, FP_ALTERNATEMODE);
            PlatformDeleteBrush(brush);
        };
    };
    EXPECT_EQ(Print({fill(0x0B0B)}).sheets.size(), 0u);
    EXPECT_EQ(Print({fill(0x0D0D)}).sheets.size(), 1u);
}

// With automatic colour a page drawn only in black and white renders at 8 bits, the next colour
// page at 24 again; a watermark that is not grey makes every page colour.
TEST_F(DriverTest, AutomaticColourRendersBlackAndWhitePagesInGrey) {
    struct Case {
        const char *what;
        DWORD watermark;
        COLORREF watermarkColour;
        std::vector<ULONG> formats;  // of the black page, then the red page
    };
    for (const Case &c : {Case{"automatic", 0, 0, {BMF_8BPP, BMF_24BPP}},
                          Case{"grey watermark", 1, 0x808080, {BMF_8BPP, BMF_24BPP}},
                          Case{"red watermark", 1, 0x0000FF, {BMF_24BPP, BMF_24BPP}}}) {
        settings = dditest::DefaultSettings();
        AutomaticColour();
        settings.extra.WtmFlag = c.watermark;
        settings.extra.WtmColorRGB = c.watermarkColour;
        // The format of the last walk of each page: its rendering pass.
        std::map<int, ULONG> rendered;
        auto page = [&](int number, ULONG colour) {
            return [&, number, colour](const BandCall &band) {
                rendered[number] = RenderedFormat(band);
                EXPECT_TRUE(dditest::FillRect(driver, band, {0, 0, 500, 500}, colour));
            };
        };
        EXPECT_EQ(Print({page(0, kBlack), page(1, kRed)}).sheets.size(), 2u) << c.what;
        EXPECT_EQ((std::vector<ULONG>{rendered[0], rendered[1]}), c.formats) << c.what;
    }
}

// A band is whitened only where the page's first drawing call does not paint over it, so
// whatever the band's memory held (here 0x55 everywhere), each page prints what it prints when
// its band is whitened whole before it is drawn. Covers come from plain copies of a bitmap read
// within its bounds, under no clip or one clip box; anything else whitens the whole band.
TEST_F(DriverTest, ABandIsWhiteWhereverItsPageDrawsNothingWhateverItsMemoryHeld) {
    settings.extra.SkipBlankPage = 0;
    HSURF bitmap = EngCreateBitmap({20, 20}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ *red = EngLockSurface(bitmap);
    ASSERT_NE(red, nullptr);
    for (LONG y = 0; y < 20; ++y)
        for (LONG x = 0; x < 20; ++x)
            std::memcpy(static_cast<BYTE *>(red->pvScan0) + y * red->lDelta + 3 * x, "\0\0\xFF", 3);
    auto stretch = [&](const BandCall &band, RECTL target, std::vector<RECTL> clipBoxes) {
        CLIPOBJ *clip = clipBoxes.empty() ? nullptr : EngCreateClip();
        if (clip)
            PlatformSetClipRegion(clip, clipBoxes.data(), static_cast<ULONG>(clipBoxes.size()));
        RECTL source = {0, 0, 20, 20};
        EXPECT_TRUE(driver.Get<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)(
            band.surface, red, nullptr, clip, nullptr, nullptr, nullptr, &target, &source, nullptr,
            COLORONCOLOR));
        if (clip)
            EngDeleteClip(clip);
    };
    auto copy = [&](const BandCall &band, RECTL target, ROP4 rop) {
        POINTL from = {0, 0};
        EXPECT_TRUE(driver.Get<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(band.surface, red, nullptr, nullptr,
                                                               nullptr, &target, &from, nullptr,
                                                               nullptr, nullptr, rop));
    };
    const struct Case {
        const char *name;
        std::function<void(const BandCall &)> draw;
    } cases[] = {
        {"copied",
         [&](const BandCall &b) {
             copy(b, {100, 100, 120, 120}, 0xCCCC);
         }},
        {"copied beyond its source",
         [&](const BandCall &b) {
             copy(b, {100, 100, 300, 300}, 0xCCCC);
         }},
        // GDI's own drawing may read the band bitmap itself, which is still to be whitened.
        {"copied within the band",
         [&](const BandCall &b) {
             SURFOBJ band = reinterpret_cast<ddi::PDEV *>(b.surface->dhpdev)->bandSurface;
             RECTL target = {100, 100, 120, 120};
             POINTL from = {110, 110};
             EXPECT_TRUE(driver.Get<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(b.surface, &band, nullptr,
                                                                        nullptr, &target, &from));
         }},
        {"copied inverted",
         [&](const BandCall &b) {
             copy(b, {100, 100, 120, 120}, 0x3333);
         }},
        {"stretched",
         [&](const BandCall &b) {
             stretch(b, {100, 100, 300, 300}, {});
         }},
        {"stretched mirrored",
         [&](const BandCall &b) {
             stretch(b, {300, 300, 100, 100}, {});
         }},
        {"stretched under a clip box",
         [&](const BandCall &b) {
             stretch(b, {100, 100, 300, 300}, {{150, 50, 400, 250}});
         }},
        {"stretched under two clip boxes",
         [&](const BandCall &b) {
             stretch(b, {100, 100, 300, 300}, {{100, 100, 150, 150}, {200, 200, 250, 250}});
         }},
        {"filled",
         [&](const BandCall &b) {
             dditest::FillRect(driver, b, {100, 100, 300, 300}, kGreen);
         }},
        {"nothing drawn", [](const BandCall &) {}},
    };
    auto scribbled = [](const BandCall &band) {
        const SURFOBJ &bits = reinterpret_cast<ddi::PDEV *>(band.surface->dhpdev)->bandSurface;
        std::memset(bits.pvBits, 0x55, bits.cjBits);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PrinterStream drawn = Print({[&](const BandCall &band) {
            scribbled(band);
            c.draw(band);
        }});
        const PrinterStream whitenedFirst = Print({[&](const BandCall &band) {
            scribbled(band);
            EXPECT_TRUE(dditest::FillRect(driver, band, {0, 0, 5000, 5000}, 0xFFFFFF));
            c.draw(band);
        }});
        ASSERT_EQ(drawn.sheets.size(), 1u);
        ASSERT_EQ(whitenedFirst.sheets.size(), 1u);
        const auto &planes = drawn.sheets[0].bands.at(0),
                   &reference = whitenedFirst.sheets[0].bands.at(0);
        ASSERT_EQ(planes.size(), 3u);
        ASSERT_EQ(reference.size(), 3u);
        for (size_t plane = 0; plane < 3; ++plane)
            EXPECT_TRUE(planes[plane].data == reference[plane].data) << "plane " << plane;
    }
    EngUnlockSurface(red);
    EngDeleteSurface(bitmap);
}

// A page copied from a bitmap is a colour page even when no brush is.
TEST_F(DriverTest, ASourceBitmapMakesAColourPage) {
    AutomaticColour();
    ULONG format = 0;
    Print({[&](const BandCall &band) {
        EXPECT_TRUE(dditest::CopyBitmap(driver, band, {0, 0, 50, 50}, 0, 0, 0));
        format = RenderedFormat(band);
    }});
    EXPECT_EQ(format, ULONG{BMF_24BPP});
}

// A record's colour value that is neither monochrome nor colour renders in colour, so the page's
// bands and the depth the output side reads them at agree.
TEST_F(DriverTest, AColourValueOutsideTheListPrintsInColour) {
    settings.dm.dmColor = 0;
    ULONG format = 0;
    PrinterStream stream = Print({[&](const BandCall &band) {
        format = RenderedFormat(band);
        EXPECT_TRUE(dditest::FillRect(driver, band, {0, 0, 100, 100}, kRed));
    }});
    EXPECT_EQ(format, ULONG{BMF_24BPP});
    EXPECT_EQ(stream.sheets.size(), 1u);
}

// Pages told apart by their colour: the first line of plane 1 of each sheet.
std::vector<std::string> SheetFingerprints(const PrinterStream &stream) {
    std::vector<std::string> prints;
    for (const auto &sheet : stream.sheets)
        prints.push_back(sheet.bands.empty() ? ""
                                             : sheet.bands[0][0].data.substr(0, 1000) +
                                                   sheet.bands[0][1].data.substr(0, 1000) +
                                                   sheet.bands[0][2].data.substr(0, 1000));
    return prints;
}

TEST_F(DriverTest, OddEvenAndReversePageOrders) {
    settings.extra.ColorAuto = 0;
    const std::vector<ULONG> colours = {0x200000, 0x004000, 0x600000, 0x008000, 0xA00000};
    std::vector<dditest::PageDrawing> pages;
    for (ULONG colour : colours)
        pages.push_back(Fill(colour | 0x30));
    const std::vector<std::string> inOrder = SheetFingerprints(Print(pages));
    ASSERT_EQ(inOrder.size(), 5u);
    ASSERT_NE(inOrder[0], inOrder[1]);
    auto order = [&](SHORT pageOrder) {
        settings.extra.PageOrder = pageOrder;
        std::vector<int> numbers;
        for (const std::string &print : SheetFingerprints(Print(pages)))
            numbers.push_back(
                int(std::find(inOrder.begin(), inOrder.end(), print) - inOrder.begin()) + 1);
        return numbers;
    };
    EXPECT_EQ(order(2), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(order(3), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(order(4), (std::vector<int>{2, 4}));
}

// A 2 x 2 poster of a document twice the size of the paper: four sheets, and a second page of
// the same device context adds none.
class PosterTest : public DriverTest, public ::testing::WithParamInterface<SHORT> {};

TEST_P(PosterTest, A2x2PosterPrintsFourSheetsOnce) {
    const bool landscape = GetParam() == DMORIENT_LANDSCAPE;
    settings.dm.dmOrientation = GetParam();
    settings.extra.Range = 1;
    settings.extra.Separate = 1;
    settings.extra.ColorAuto = 0;
    settings.extra.PageLayout = ddi::kLayoutPoster;
    settings.extra.PosterLayout = 1;
    settings.extra.PosterOverlap = 0;
    settings.dm.dmPaperSize = PAPER_USER_DEFINED;
    settings.dm.dmPaperWidth = 2 * 834;
    settings.dm.dmPaperLength = 2 * 1204;
    DeviceContext dc(driver, printer);
    ASSERT_TRUE(dc.Enable(&settings));
    EXPECT_EQ(dc.gdiInfo().ulLogPixelsX, 309u) << "the poster scale 0.999";
    ASSERT_TRUE(dc.StartDoc());
    ASSERT_TRUE(dc.Page(Fill(kRed)));
    const std::vector<POINTL> origins = dc.walks().back();
    ASSERT_TRUE(dc.Page(Fill(kGreen)));
    EXPECT_EQ(dc.walks().back().size(), 0u) << "every tile is printed";
    ASSERT_TRUE(dc.EndDoc());
    std::vector<std::pair<LONG, LONG>> tops;
    for (POINTL origin : origins)
        tops.emplace_back(origin.x, origin.y);
    // The tiles in the application's orientation: the paper's printable area, turned with it.
    const LONG across = landscape ? 1469 : 1017, down = landscape ? 1017 : 1469;
    EXPECT_EQ(tops,
              (std::vector<std::pair<LONG, LONG>>{{0, 0}, {across, 0}, {0, down}, {across, down}}));
    PrinterStream stream = outputtest::Parse(PortBytes());
    EXPECT_EQ(stream.error, "");
    ASSERT_EQ(stream.sheets.size(), 4u);
    int widened = 0;
    for (const auto &sheet : stream.sheets) {
        ASSERT_EQ(sheet.bands.size(), 1u);
        ASSERT_EQ(sheet.bands[0].size(), 3u);
        widened += sheet.bands[0][1].data[0] == '\xFF' ? 1 : 0;
        // The last tiles are a few pixels short; a turned one is widened on its left.
        EXPECT_EQ(sheet.bands[0][0].data[10], '\xFF') << "red on the red plane stays full";
        EXPECT_NE(sheet.bands[0][1].data[10], '\xFF') << "but shows on the green one";
    }
    EXPECT_EQ(widened, landscape ? 2 : 0) << "the tiles of the last row, turned";
}

INSTANTIATE_TEST_SUITE_P(Orientations, PosterTest,
                         ::testing::Values(SHORT{DMORIENT_PORTRAIT}, SHORT{DMORIENT_LANDSCAPE}),
                         [](const auto &info) {
                             return info.param == DMORIENT_LANDSCAPE ? "Landscape" : "Portrait";
                         });

// An application's record may carry a separation with the unedged print area, which prints one
// full-size image: the sheet set-up announces that one image.
TEST_F(DriverTest, TheUnedgedAreaAnnouncesTheOneImageItSends) {
    settings.extra.Range = 2;
    settings.extra.Separate = 3;
    PrinterStream stream = Print({Fill(kRed)});
    ASSERT_EQ(stream.sheets.size(), 1u);
    EXPECT_EQ(stream.sheets[0].setup, outputtest::SheetSetup(2, 1, 1, 0));
    ASSERT_EQ(stream.sheets[0].bands.size(), 1u);
    EXPECT_EQ(stream.sheets[0].bands[0].size(), 3u) << "one image per plane";
}

// Two images per sheet lie across the sheet: a portrait page is walked in columns and turned,
// its 839 lines becoming the width of an 840-pixel plane; nothing needs widening.
TEST_F(DriverTest, TwoImagesPerSheetTurnThePortraitPage) {
    settings.extra.Range = 1;
    settings.extra.Separate = 2;
    DeviceContext dc(driver, printer);
    ASSERT_TRUE(dc.Enable(&settings));
    EXPECT_EQ(reinterpret_cast<ddi::PDEV *>(dc.pdev())->bandDirection, ddi::kBandColumns);
    ASSERT_TRUE(dc.StartDoc());
    ASSERT_TRUE(dc.Page(Fill(kRed)));
    ASSERT_TRUE(dc.EndDoc());
    PrinterStream stream = outputtest::Parse(PortBytes());
    EXPECT_EQ(stream.error, "");
    ASSERT_EQ(stream.sheets.size(), 1u);
    EXPECT_EQ(stream.sheets[0].setup, outputtest::SheetSetup(2, 1, 2, 0));
    ASSERT_EQ(stream.sheets[0].bands.size(), 1u);
    const auto &images = stream.sheets[0].bands[0];
    ASSERT_EQ(images.size(), 6u);
    EXPECT_EQ(images[0].width, 840);
    EXPECT_EQ(images[0].lines, 628);
    // The turned page: 839 coloured pixels of each of its 581 lines, white beyond.
    const std::string &green = images[2].data;  // plane 2 (green) of the first image
    EXPECT_NE(green[0], '\xFF');
    EXPECT_NE(green[838], '\xFF');
    EXPECT_EQ(green[839], '\xFF');
    EXPECT_NE(green[580 * 840], '\xFF');
    EXPECT_EQ(green[581 * 840], '\xFF');
}

// ---- Escapes and resets -------------------------------------------------------------------------

TEST_F(DriverTest, EscapesAnswerSupportAndSetTheCopyCount) {
    DeviceContext dc(driver, printer);
    ASSERT_TRUE(dc.Enable(&settings));
    struct Support {
        WORD escape;
        ULONG result;
    };
    for (const Support &c :
         {Support{8, 1}, Support{19, 1}, Support{3073, 1}, Support{17, 999}, Support{4, 0}}) {
        WORD escape = c.escape;
        EXPECT_EQ(dc.Escape(8, sizeof escape, &escape, 0, nullptr), c.result) << c.escape;
    }
    EXPECT_EQ(dc.Escape(8, 0, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(dc.Escape(99, 0, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(dc.Escape(17, 0, nullptr, 0, nullptr), 0u) << "no count";
    struct Count {
        SHORT asked;
        DWORD stored;
    };
    for (const Count &c : {Count{0, 1}, Count{1500, 999}, Count{7, 7}}) {
        SHORT asked = c.asked;
        DWORD stored = 0;
        EXPECT_EQ(dc.Escape(17, sizeof asked, &asked, sizeof stored, &stored), 1u);
        EXPECT_EQ(stored, c.stored) << c.asked;
    }
    // The last count reaches the sheet set-up.
    ASSERT_TRUE(dc.StartDoc());
    ASSERT_TRUE(dc.Page(Fill(kRed)));
    ASSERT_TRUE(dc.EndDoc());
    PrinterStream stream = outputtest::Parse(PortBytes());
    ASSERT_EQ(stream.sheets.size(), 1u);
    EXPECT_EQ(stream.sheets[0].setup[7], 7);
}

// An application changes settings inside a document: the job, its counters and its name move to
// the new device context, and its pages continue the same job.
TEST_F(DriverTest, AResetInsideADocumentContinuesTheJob) {
    auto reset = driver.Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    settings.extra.Overcoat = 1;
    DeviceContext first(driver, printer);
    ASSERT_TRUE(first.Enable(&settings));
    DRIVER_DEVMODE changed = settings;
    changed.extra.Overcoat = 0;
    {
        DeviceContext unused(driver, printer);
        ASSERT_TRUE(unused.Enable(&changed));
        EXPECT_TRUE(reset(first.pdev(), unused.pdev())) << "no document: nothing to carry";
        EXPECT_EQ(reinterpret_cast<ddi::PDEV *>(unused.pdev())->flags & ddi::kFromReset, 0u);
    }
    ASSERT_TRUE(first.StartDoc(u"Reset test"));
    ASSERT_TRUE(first.Page(Fill(kRed)));
    DeviceContext second(driver, printer);
    ASSERT_TRUE(second.Enable(&changed));
    ASSERT_TRUE(reset(first.pdev(), second.pdev()));
    const auto *carried = reinterpret_cast<ddi::PDEV *>(second.pdev());
    EXPECT_EQ(carried->pagesStarted, 1);
    EXPECT_EQ(std::u16string(carried->docName), u"Reset test");
    first.HandDocumentTo(second);
    first.Disable();
    ASSERT_TRUE(second.Page(Fill(kGreen)));
    ASSERT_TRUE(second.EndDoc());
    PrinterStream stream = outputtest::Parse(PortBytes());
    EXPECT_EQ(stream.error, "");
    EXPECT_EQ(stream.jobStarts, 1);
    ASSERT_EQ(stream.sheets.size(), 2u);
    EXPECT_EQ(stream.sheets[0].setup, outputtest::SheetSetup(2, 1, 1, 0)) << "with the overcoat";
    EXPECT_EQ(stream.sheets[1].setup, outputtest::SheetSetup(2, 1, 1, 2)) << "without";
}

// With four pages per sheet and a sheet partly filled (6 pages), settings the sheet cannot
// share finish it early: the new context counts on from the next sheet (8); a new layout starts
// counting again.
TEST_F(DriverTest, AResetFinishesAPartlyFilledSheetOnlyForSettingsItCannotShare) {
    auto reset = driver.Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    settings.extra.PageLayout = ddi::kLayoutPagesPerSheet;
    settings.extra.Nup_Layout = 3;
    struct Case {
        const char *what;
        SHORT colour, layout;
        USHORT pagesPrinted;
    };
    for (const Case &c : {Case{"same settings", DMCOLOR_COLOR, 3, 6},
                          Case{"another colour", DMCOLOR_MONOCHROME, 3, 8},
                          Case{"another layout", DMCOLOR_COLOR, 1, 0}}) {
        DeviceContext before(driver, printer), after(driver, printer);
        ASSERT_TRUE(before.Enable(&settings));
        DRIVER_DEVMODE changed = settings;
        changed.dm.dmColor = c.colour;
        changed.extra.Nup_Layout = c.layout;
        ASSERT_TRUE(after.Enable(&changed));
        auto *old = reinterpret_cast<ddi::PDEV *>(before.pdev());
        old->flags |= ddi::kDocStarted;
        old->pagesPrinted = 6;
        ASSERT_TRUE(reset(before.pdev(), after.pdev()));
        EXPECT_EQ(reinterpret_cast<ddi::PDEV *>(after.pdev())->pagesPrinted, c.pagesPrinted)
            << c.what;
    }
}

// ---- The drawing-call gateway -----------------------------------------------------------------

// The device record while a band is drawn.
ddi::PDEV &PdevOf(const BandCall &band) {
    return *reinterpret_cast<ddi::PDEV *>(band.surface->dhpdev);
}

// A pattern brush is realised by the driver's own DrvRealizeBrush for the band and drawn: a
// checkerboard of magenta and white reaches the green plane as alternating pixels.
TEST_F(DriverTest, PatternBrushesAreRealisedForTheBand) {
    HSURF patternBitmap = EngCreateBitmap({8, 8}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ *pattern = EngLockSurface(patternBitmap);
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x) {
            BYTE *pixel = static_cast<BYTE *>(pattern->pvScan0) + y * pattern->lDelta + 3 * x;
            pixel[0] = pixel[2] = 0xFF;
            pixel[1] = (x + y) % 2 == 0 ? 0 : 0xFF;  // green is the middle byte in either order
        }
    const PFN_DrvRealizeBrush realize = driver.Get<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
    PrinterStream stream = Print({[&](const BandCall &band) {
        PLATFORM_BRUSH description = {0xFFFFFFFF, pattern, nullptr, band.surface,
                                      nullptr,    0,       realize};
        BRUSHOBJ *brush = PlatformCreateBrush(&description);
        RECTL target = {0, 0, 64, 64};
        POINTL brushOrigin = {};
        EXPECT_TRUE(driver.Get<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(
            band.surface, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, brush,
            &brushOrigin, 0xF0F0));
        PlatformDeleteBrush(brush);
    }});
    EngUnlockSurface(pattern);
    EngDeleteSurface(patternBitmap);
    ASSERT_EQ(stream.sheets.size(), 1u);
    const std::string &green = stream.sheets[0].bands[0][1].data;
    EXPECT_NE(green[0], green[1]);
    EXPECT_EQ(green[0], green[2]);
    EXPECT_EQ(green[1], green[3]);
}

TEST_F(DriverTest, TheGatewayClassifiesEachBandsColours) {
    settings.extra.ColorAuto = 0;
    settings.extra.SkipBlankPage = 0;
    std::vector<SHORT> classes;
    Print({[&](const BandCall &band) {
        ddi::PDEV &pdev = PdevOf(band);
        auto note = [&] { classes.push_back(pdev.bandContent); };
        note();
        EXPECT_TRUE(dditest::FillRect(driver, band, {0, 0, 10, 10}, kBlack));
        note();
        EXPECT_TRUE(dditest::FillRect(driver, band, {0, 0, 10, 10}, kGrey));
        note();
        EXPECT_TRUE(dditest::CopyBitmap(driver, band, {0, 0, 10, 10}, 9, 9, 9));
        note();
        pdev.bandContent = 4 | 8;  // once colour, further calls leave the classes alone
        EXPECT_TRUE(dditest::FillRect(driver, band, {0, 0, 10, 10}, kGrey));
        note();
        // A copy out of the banding surface itself is not made.
        RECTL target = {0, 0, 10, 10};
        POINTL from = {0, 0};
        EXPECT_TRUE(driver.Get<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(
            band.surface, band.surface, nullptr, nullptr, &target, &from));
        EXPECT_TRUE(driver.Get<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(band.surface, nullptr, nullptr,
                                                               nullptr, nullptr, &target, nullptr,
                                                               nullptr, nullptr, nullptr, 0xAAAA))
            << "a raster operation that leaves the target";
    }});
    EXPECT_EQ(classes, (std::vector<SHORT>{0, 1, 3, 7, 12}));
}

// During a colour-probe prescan only colour matters: black brushes do not make a colour page, a
// grey one or any source bitmap does.
TEST_F(DriverTest, TheColourProbeCountsGreysAndBitmapsAsColour) {
    struct Probe {
        const char *what;
        bool bitmap;
        ULONG colour;
        DWORD found;
    };
    AutomaticColour();
    for (const Probe &c :
         {Probe{"black brush", false, kBlack, 0}, Probe{"white", false, 0xFFFFFF, 0},
          Probe{"grey brush", false, kGrey, 1}, Probe{"black bitmap", true, kBlack, 1},
          Probe{"grey text", false, 0x1000000 | kGrey, 1}}) {
        DWORD found = 2;
        Print({[&](const BandCall &band) {
            if (band.walk != 0)
                return;
            if (c.bitmap) {
                dditest::CopyBitmap(driver, band, {0, 0, 10, 10}, 0, 0, 0);
            } else if (c.colour & 0x1000000) {
                // Text in the prescan is only looked at: its brush decides, nothing is drawn.
                PLATFORM_BRUSH description = {};
                description.solidColour = c.colour & 0xFFFFFF;
                BRUSHOBJ *brush = PlatformCreateBrush(&description);
                EXPECT_TRUE(driver.Get<PFN_DrvTextOut>(INDEX_DrvTextOut)(
                    band.surface, nullptr, nullptr, nullptr, nullptr, nullptr, brush, nullptr,
                    nullptr, 0x0D0D));
                PlatformDeleteBrush(brush);
            } else {
                dditest::FillRect(driver, band, {0, 0, 10, 10}, c.colour);
            }
            found = PdevOf(band).colourFound;
        }});
        EXPECT_EQ(found, c.found) << c.what;
    }
}

}  // namespace
