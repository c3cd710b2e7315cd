// Printer device contexts against a recording test driver: the enable handshake, documents,
// pages replayed band by band (with a prescan pass), the copies and counted references of the
// page's bitmaps, aborts, settings changes inside a document, escapes, and the fall-backs for
// calls a driver does not hook. Each job's result is read back from the printer's port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/spool.h"
#include "platform_root.h"
#include "recording_driver.h"

using testing::HasSubstr;
using testing::Not;
using testsupport::BindExport;

namespace {

// The module name is used twice: SetUp copies and loads this module directly, and it also
// registers the same name as the printer's driver.
constexpr char kModule[] = "gdihosttestdriver.so";
constexpr char16_t kPrinter[] = u"Test Printer";

struct Rgb {
    BYTE red, green, blue;
    bool operator==(const Rgb &) const = default;
};

// gtest prints both colours through this when a comparison fails. The casts to int matter, because
// a BYTE would be streamed as a character instead of a number.
std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << int(c.red) << "," << int(c.green) << "," << int(c.blue) << ")";
}

// The fixture holds its own reference to the driver module from SetUp to TearDown. That keeps log_
// callable after DeleteDC has disabled the driver, which is when several tests read the log.
class PrinterDcTest : public testsupport::PlatformTest {
  protected:
    void SetUp() override {
        path_ = testsupport::CopyModuleIntoRoot(root, kModule);
        ASSERT_FALSE(path_.empty());
        module_ = LoadLibraryW(path_.c_str());
        ASSERT_NE(module_, nullptr);
        configure_ = BindExport<PFN_TestDriverConfigure>(module_, "TestDriverConfigure");
        log_ = BindExport<PFN_TestDriverLog>(module_, "TestDriverLog");
        ASSERT_TRUE(configure_ && log_);
        // Registration has to come before AddTestPrinter, which names the driver. The printer's
        // FILE: port ends up as out.prn under the test root, where Port() reads it.
        ASSERT_TRUE(testsupport::RegisterDriver({u"Test Driver", testsupport::W(kModule)}));
        HANDLE printer = testsupport::AddTestPrinter(kPrinter, u"Test Driver", u"FILE:C:\\out.prn");
        ASSERT_NE(printer, nullptr);
        // The handle was needed just to see that the printer exists. The tests open it by name
        // through CreateDCW.
        ClosePrinter(printer);
    }
    void TearDown() override {
        // A failed ASSERT in SetUp still leads here, possibly before the module was loaded, hence
        // the null check.
        if (module_)
            FreeLibrary(module_);
    }

    // The config is copied into the fixture so that the pointer handed to the driver stays valid
    // for the whole test, and so that PixelAt computes with the page size of this job. It must be
    // set before CreateDCW, which is what enables the driver. With no devmode the driver is
    // enabled on a null one.
    HDC Open(const TestDriverConfig &config = TestDriverConfig{},
             const DEVMODEW *devmode = nullptr) {
        config_ = config;
        configure_(&config_);
        return CreateDCW(u"WINSPOOL", kPrinter, nullptr, devmode);
    }
    std::string Log() const { return log_(); }
    // The page pixels the driver sent, page by page.
    std::string Port() const { return root.ReadFile("out.prn"); }
    // Rows are packed without padding, top row first, three bytes a pixel in red, green, blue
    // order. With the 40 x 30 page, pixel (2,5) of page 0 starts at byte (5 * 40 + 2) * 3 = 606.
    Rgb PixelAt(const std::string &port, int page, int x, int y) const {
        const size_t at = (static_cast<size_t>(page) * config_.pageHeight * config_.pageWidth +
                           static_cast<size_t>(y) * config_.pageWidth + x) *
                          3;
        // A short or empty port yields a colour that no test expects, so a missing page shows up
        // as a failed comparison and not as a read past the string.
        if (at + 3 > port.size())
            return {1, 2, 3};
        return {BYTE(port[at]), BYTE(port[at + 1]), BYTE(port[at + 2])};
    }
    // Counts occurrences of a substring in the log. "EnablePDEV" does not match inside
    // "DisablePDEV", so the two can be counted apart.
    static int Count(const std::string &text, const std::string &what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    std::u16string path_;
    HMODULE module_ = nullptr;
    PFN_TestDriverConfigure configure_ = nullptr;
    PFN_TestDriverLog log_ = nullptr;
    TestDriverConfig config_;
};

// The structure keeps the pointer, so the name must outlive it; the callers pass literals. The
// output name stays null, which sends the job to the printer's own port.
DOCINFOW Document(const char16_t *name) {
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = name;
    return info;
}

// A 24-bit DIB of w x h pixels, every pixel `colour`, bottom-up like most applications pass.
struct Dib {
    BITMAPINFO info{};
    std::vector<BYTE> bits;
    // The height passed in is positive; topDown merely flips the sign in the header, which is how
    // a DIB states its row order. As the fill is uniform, the bytes are the same either way.
    Dib(LONG w, LONG h, Rgb colour, bool topDown = false) {
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        // DIB rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of
        // 16, 2 pixels take 6 bytes and a stride of 8. Tests that patch single rows rely on this.
        const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
        bits.assign(stride * h, 0);
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                BYTE *p = &bits[y * stride + x * 3];
                // A 24-bit DIB stores blue first, the reverse of the order PixelAt reads from the
                // port.
                p[0] = colour.blue, p[1] = colour.green, p[2] = colour.red;
            }
    }
};

TEST_F(PrinterDcTest, EnablesTheDriverAndReportsItsCapabilities) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr) << GetLastError();
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 40);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 30);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 100);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 3);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 4);
    // The sheet is the printable height plus the vertical offset above and below: 4 + 30 + 4 = 38.
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 38);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), 2);  // a raster printer
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
    // A memory device context made for the printer measures and letters at its resolution.
    HDC compatible = CreateCompatibleDC(dc), screen = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(compatible, LOGPIXELSY), 100);
    EXPECT_EQ(GetDeviceCaps(compatible, BITSPIXEL), GetDeviceCaps(dc, BITSPIXEL));
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    EXPECT_TRUE(DeleteDC(compatible) && DeleteDC(screen));
    EXPECT_TRUE(DeleteDC(dc));
    // Read after DeleteDC, since the disabling calls expected below are made while the device
    // context goes away.
    const std::string log = Log();
    // Open passed no DEVMODE here, which the driver logs as copies=-1; the ResetDC test passes one
    // and sees its real count.
    EXPECT_THAT(log, HasSubstr("EnableDriver version=30000\nEnablePDEV copies=-1"));
    EXPECT_THAT(log, HasSubstr("CompletePDEV same-hdev=1\nEnableSurface\n"));
    EXPECT_THAT(log, HasSubstr("DisableSurface\nDisablePDEV\nDisableDriver"));
}

// What a driver's band processing does with a device context on its own printer, as the
// watermark does: measure and draw text into a 1-bit mask and read the mask back.
struct BandProbe {
    int bands = 0;
    long inkBits = 0;
    INT width = 0;
    bool failed = false;
    std::string logAtFirstBand;
    PFN_TestDriverLog log = nullptr;
};

// Runs inside the outer job's EndPage, once for each band, and repeats the full cycle of opening,
// drawing, reading back and deleting. Nothing is kept between bands except what goes into the
// probe.
void ProbeBand(void *context) {
    auto &probe = *static_cast<BandProbe *>(context);
    // The log is taken before this function opens its own device context, so it shows what the
    // outer one alone has caused. The post-increment makes bands equal 1 for the rest of the first
    // call, which the width query below tests for.
    if (probe.bands++ == 0)
        probe.logAtFirstBand = probe.log();
    HDC printer = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(printer);
    // BITMAPINFO has room for one colour, but a 1-bit DIB has two, and GetDIBits writes the colour
    // table back into this structure. The negative height asks for rows from the top down.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info = {{sizeof(BITMAPINFOHEADER), 64, -32, 1, 1, BI_RGB, 0, 310, 310, 0, 0},
              {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    // Without the initialising flag and with null bits, this just creates the bitmap; the header
    // gives its size of 64 x 32.
    HBITMAP mask = CreateDIBitmap(memory, &info.header, 0, nullptr, nullptr, 0);
    LOGFONTW logical{};
    // A positive height is the height of the character cell. With the bottom edge placed at row
    // 30, a 28-row cell starts near row 2 and so fits the 32-row mask.
    logical.lfHeight = 28;
    HFONT font = CreateFontIndirectW(&logical);
    SelectObject(memory, mask);
    SelectObject(memory, font);
    SetTextColor(memory, RGB(255, 255, 255));
    SetBkMode(memory, TRANSPARENT);
    // The reference point (32,30) thus means the horizontal middle of the 64-pixel mask and the
    // bottom of the text.
    SetTextAlign(memory, TA_BOTTOM | TA_CENTER);
    SIZE extent{};
    const RECT band{0, 0, 64, 32};
    // The short-circuit order matters: the handles are tested before the two text calls that
    // depend on them. The |= keeps a failure from an earlier band.
    probe.failed |= !printer || !memory || !mask || !font ||
                    !GetTextExtentPoint32W(memory, u"WM", 2, &extent) ||
                    !ExtTextOutW(memory, 32, 30, ETO_CLIPPED, &band, u"WM", 2, nullptr);
    // 64 pixels at one bit each are 8 bytes a row, already a multiple of four, so the rows need no
    // padding.
    BYTE bits[8 * 32] = {};
    probe.failed |= GetDIBits(memory, mask, 0, 32, bits, reinterpret_cast<BITMAPINFO *>(&info),
                              DIB_RGB_COLORS) != 32;
    for (BYTE byte : bits)
        probe.inkBits += __builtin_popcount(byte);
    // Only the first band asks what only the driver can tell.
    if (probe.bands == 1)
        probe.width = GetDeviceCaps(printer, HORZRES);
    // A selected object cannot be deleted, so the font is swapped for a stock one first. The mask
    // is instead released by deleting the memory device context, which is why DeleteObject(mask)
    // comes last.
    SelectObject(memory, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    probe.failed |= !DeleteDC(memory) || !DeleteDC(printer) || !DeleteObject(mask);
}

TEST_F(PrinterDcTest, ADeviceContextOpenedInsideABandStartsNoJobAndEnablesNoDriver) {
    BandProbe probe;
    probe.log = log_;
    TestDriverConfig config;
    config.onBand = ProbeBand;
    config.onBandContext = &probe;
    HDC dc = Open(config);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Marked");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, red);
    ASSERT_TRUE(PatBlt(dc, 2, 5, 10, 20, PATCOPY));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    // The 30 rows of the page in bands of 10 rows give three calls.
    EXPECT_EQ(probe.bands, 3);
    EXPECT_FALSE(probe.failed);
    // The count runs over all three bands, so the threshold is 3 * 40 = 120 set bits, an average
    // of more than 40 a band.
    EXPECT_GT(probe.inkBits, 3 * 40);
    EXPECT_EQ(probe.width, 40);
    // One job, one document; the device contexts of the bands enabled a PDEV only for the one
    // GetDeviceCaps, and it went with its device context.
    const std::string log = Log();
    EXPECT_EQ(Count(log, "StartDoc"), 1);
    EXPECT_EQ(Count(log, "EnablePDEV"), 2);
    // The log was read before the outer device context is deleted, so the one DisablePDEV belongs
    // to the probe's. The outer PDEV accounts for the other of the two EnablePDEV lines.
    EXPECT_EQ(Count(log, "DisablePDEV"), 1);
    EXPECT_EQ(Count(probe.logAtFirstBand, "EnablePDEV"), 1);
    EXPECT_THAT(log, HasSubstr("NextBand done\nEndDoc flags=0"));
    DeleteDC(dc);
    DeleteObject(red);
    // The page reached the port whole.
    const std::string port = Port();
    ASSERT_EQ(port.size(), 40u * 30 * 3);
    EXPECT_EQ(PixelAt(port, 0, 2, 5), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(port, 0, 12, 24), (Rgb{255, 255, 255}));
}

TEST_F(PrinterDcTest, RefusesWhatIsNoPrinter) {
    configure_(nullptr);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"No Such Printer", nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateDCW(u"DISPLAY", kPrinter, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, nullptr), nullptr);
    // A device context that is no printer has no document.
    HDC memory = CreateCompatibleDC(nullptr);
    DOCINFOW info = Document(u"x");
    // The error code must be checked right after the call that set it, before another GDI call can
    // change it.
    EXPECT_EQ(StartDocW(memory, &info), SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DeleteDC(memory);
}

TEST_F(PrinterDcTest, ReplaysEveryCallIntoEachBandItTouches) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Bands");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, red);
    // Rows 5 to 24: the first three bands of 10 rows.
    ASSERT_TRUE(PatBlt(dc, 2, 5, 10, 20, PATCOPY));
    // Drawing the page records it; nothing reaches the driver before EndPage.
    EXPECT_THAT(Log(), Not(HasSubstr("BitBlt")));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("StartDoc name=Bands job=1 pdev=1\nStartPage\nStartBanding\n"
                               "BitBlt rect=2,5,12,25 clip=2,5,12,10 rop4=f0f0 brush=000000ff"));
    EXPECT_THAT(log, HasSubstr("clip=2,10,12,20"));
    EXPECT_THAT(log, HasSubstr("clip=2,20,12,25"));
    // One call per band touched. The rectangle stays 2,5,12,25 in page coordinates in each replay,
    // and the clip alone narrows it to the rows the band holds: 5 to 10, 10 to 20, 20 to 25.
    EXPECT_EQ(Count(log, "BitBlt"), 2 + 1);
    EXPECT_THAT(log, HasSubstr("NextBand done\nEndDoc flags=0"));
    // A banding driver ends its pages itself: GDI does not call DrvSendPage as well.
    EXPECT_THAT(log, Not(HasSubstr("SendPage")));
    DeleteDC(dc);
    DeleteObject(red);

    const std::string port = Port();
    ASSERT_EQ(port.size(), 40u * 30 * 3);
    // The right and bottom edges are exclusive. (2,5) and (11,24) are the first and last pixels
    // inside the rectangle; (12,24) and (2,25) lie just outside it.
    EXPECT_EQ(PixelAt(port, 0, 2, 5), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(port, 0, 11, 24), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(port, 0, 12, 24), (Rgb{255, 255, 255}));
    EXPECT_EQ(PixelAt(port, 0, 2, 25), (Rgb{255, 255, 255}));
}

TEST_F(PrinterDcTest, APrescanPassReplaysThePageOnceMore) {
    TestDriverConfig config;
    config.prescan = TRUE;
    HDC dc = Open(config);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Prescan");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(PatBlt(dc, 0, 0, 40, 30, PATCOPY));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    // Three bands in the prescan, three again when the page is drawn.
    EXPECT_EQ(Count(Log(), "BitBlt"), 6);
    // The page's last pixel, from the final band, shows that the drawing pass after the prescan
    // covered the whole page.
    EXPECT_EQ(PixelAt(Port(), 0, 39, 29), (Rgb{0, 0, 0}));
    DeleteDC(dc);
}

TEST_F(PrinterDcTest, BitsPassedAsMemoryAreCopiedOnceAndBitmapsHeldByReference) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Bitmaps");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);

    // StretchDIBits: the caller overwrites its bits right after the call.
    Dib green(4, 4, {0, 255, 0});
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 4, 4, green.bits.data(), &green.info,
                            DIB_RGB_COLORS, SRCCOPY),
              4);
    // The page is replayed later, in EndPage. If the record pointed at the caller's memory, the
    // square would come out black instead of green.
    std::fill(green.bits.begin(), green.bits.end(), BYTE(0));

    // A DIB section in a memory device context, deleted before the page is replayed.
    HDC memory = CreateCompatibleDC(dc);
    Dib blue(5, 5, {0, 0, 255}, true);
    void *pixels = nullptr;
    HBITMAP section = CreateDIBSection(memory, &blue.info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(section, nullptr);
    // The section is created from the same header, so its rows have the same 16-byte stride and
    // the whole buffer can be copied at once.
    std::memcpy(pixels, blue.bits.data(), blue.bits.size());
    HGDIOBJ previous = SelectObject(memory, section);
    ASSERT_NE(previous, nullptr);
    // Recorded by reference: the section's handle is deleted before EndPage, yet the replay still
    // needs its pixels, so the recorded page has to hold a reference of its own.
    ASSERT_TRUE(BitBlt(dc, 20, 12, 5, 5, memory, 0, 0, SRCCOPY));
    EXPECT_FALSE(DeleteObject(section)) << "a selected bitmap cannot go";
    SelectObject(memory, previous);
    EXPECT_TRUE(DeleteObject(section));
    DeleteDC(memory);

    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const std::string log = Log();
    // mode=1 is BLACKONWHITE, the default stretching mode, as the test sets none.
    EXPECT_THAT(log, HasSubstr("StretchBlt to=0,0,8,8 from=0,0,4,4 clip=0,0,8,8 mode=1"));
    EXPECT_THAT(log, HasSubstr("CopyBits rect=20,12,25,17 clip=20,12,25,17 source=5x5"));
    const std::string port = Port();
    EXPECT_EQ(PixelAt(port, 0, 7, 7), (Rgb{0, 255, 0}));
    EXPECT_EQ(PixelAt(port, 0, 8, 8), (Rgb{255, 255, 255}));
    EXPECT_EQ(PixelAt(port, 0, 24, 16), (Rgb{0, 0, 255}));
    DeleteDC(dc);
}

TEST_F(PrinterDcTest, BottomUpSourcesAndMirroredStretchesLandTheRightWayRound) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Rows");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    // Two rows, bottom-up: the first row in memory is the bottom one (blue), then red on top.
    Dib rows(2, 2, {0, 0, 255});
    // Skips the 8-byte stride of the first row in memory, which is the bottom row of the picture.
    // The six bytes then written are two red pixels in blue, green, red order.
    BYTE *top = rows.bits.data() + 8;
    top[0] = 0, top[1] = 0, top[2] = 255, top[3] = 0, top[4] = 0, top[5] = 255;
    ASSERT_EQ(
        SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, rows.bits.data(), &rows.info, DIB_RGB_COLORS),
        2);
    // A stretch with a negative width mirrors: the left column (x 0) ends up on the right.
    Dib split(2, 1, {0, 255, 0});
    split.bits[3] = 0, split.bits[4] = 0, split.bits[5] = 0;  // the right pixel black
    // Starting at x 13 with width -4 covers x 9 to 12. The green left pixel of the source fills
    // the right half and the black one the left half, so x 12 is green and x 9 black.
    ASSERT_GT(StretchDIBits(dc, 13, 0, -4, 2, 0, 0, 2, 1, split.bits.data(), &split.info,
                            DIB_RGB_COLORS, SRCCOPY),
              0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const std::string port = Port();
    EXPECT_EQ(PixelAt(port, 0, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(port, 0, 1, 1), (Rgb{0, 0, 255}));
    EXPECT_EQ(PixelAt(port, 0, 12, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(PixelAt(port, 0, 9, 1), (Rgb{0, 0, 0}));
    DeleteDC(dc);
}

TEST_F(PrinterDcTest, HatchedAndPatternBrushesReachTheDriverForRealisation) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Brushes");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    SetBkColor(dc, RGB(255, 255, 0));
    HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 255));
    RECT area{0, 0, 8, 8};
    // FillRect uses the brush without selecting it, so it can be deleted at once. The replay in
    // EndPage must therefore work from what was recorded, not from the handle.
    ASSERT_TRUE(FillRect(dc, &area, hatch));
    DeleteObject(hatch);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    // A brush that is not a solid colour reaches the driver with colour ffffffff, which tells it
    // to realise the pattern; the solid red brush of the bands test shows its colour there
    // instead.
    EXPECT_THAT(Log(), HasSubstr("BitBlt rect=0,0,8,8 clip=0,0,8,8 rop4=f0f0 brush=ffffffff"));
    const std::string port = Port();
    // The hatch line of HS_HORIZONTAL is row 3 of each 8 x 8 cell, in the brush's colour; the
    // rest takes the background colour.
    EXPECT_EQ(PixelAt(port, 0, 5, 3), (Rgb{0, 0, 255}));
    EXPECT_EQ(PixelAt(port, 0, 5, 4), (Rgb{255, 255, 0}));
    DeleteDC(dc);
}

TEST_F(PrinterDcTest, ATransparentHatchReachesTheDriverAsAMaskThatKeepsTheBackground) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Transparent");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    RECT all{0, 0, 40, 30};
    ASSERT_TRUE(FillRect(dc, &all, yellow));
    SetBkMode(dc, TRANSPARENT);
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
    RECT area{0, 0, 16, 16};
    ASSERT_TRUE(FillRect(dc, &area, hatch));
    // A path fill too: a triangle over the second band.
    SelectObject(dc, hatch);
    SelectObject(dc, GetStockObject(NULL_PEN));
    const POINT triangle[] = {{20, 2}, {38, 2}, {38, 20}};
    ASSERT_TRUE(Polygon(dc, triangle, 3));
    // Another brush is current by the time the page is replayed. The triangle must still come out
    // hatched, so the recorded fill has to carry the brush it was drawn with.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const std::string log = Log();
    // The foreground ROP where the hatch's mask is set, the destination (0xAA) elsewhere; the
    // path fill's background mix leaves it alone (R2_NOP).
    EXPECT_THAT(log, HasSubstr("BitBlt rect=0,0,16,16 clip=0,0,16,10 rop4=aaf0 brush=ffffffff"));
    EXPECT_THAT(log, HasSubstr("mix=0b0d brush=ffffffff"));
    const std::string port = Port();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The hatch cell repeats from the page's origin. The square spans the first band edge
            // at row 10, so the loop also shows that the pattern does not restart in the second
            // band.
            const bool line = x % 8 == 3 || y % 8 == 3;
            EXPECT_EQ(PixelAt(port, 0, x, y), line ? (Rgb{0, 0, 255}) : (Rgb{255, 255, 0}))
                << x << "," << y;
        }
    // Both points lie inside the triangle. 35 and 3 leave remainder 3 when divided by 8, so that
    // pixel is on a hatch line; 36 and 4 leave 4, so that one shows the yellow beneath.
    EXPECT_EQ(PixelAt(port, 0, 35, 3), (Rgb{0, 0, 255}));
    EXPECT_EQ(PixelAt(port, 0, 36, 4), (Rgb{255, 255, 0}));
    DeleteDC(dc);
    DeleteObject(hatch);
    DeleteObject(yellow);
}

TEST_F(PrinterDcTest, AComplexClipReachesEachBandAsItsOwnRectangles) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Clip");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    // A frame: the page without its middle, the clip of the whole page's fill.
    ASSERT_EQ(ExcludeClipRect(dc, 10, 8, 30, 22), COMPLEXREGION);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, red);
    ASSERT_TRUE(PatBlt(dc, 0, 0, 40, 30, PATCOPY));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const std::string log = Log();
    // Band 0..10 holds a full strip and the two sides; band 10..20 the two sides only; band
    // 20..30 the sides and a full strip, each enumerated top down and left to right.
    EXPECT_THAT(log, HasSubstr("clip=0,0,40,10 complex=0,0,40,8;0,8,10,10;30,8,40,10 rop4=f0f0"));
    EXPECT_THAT(log, HasSubstr("clip=0,10,40,20 complex=0,10,10,20;30,10,40,20 rop4=f0f0"));
    EXPECT_THAT(log, HasSubstr("clip=0,20,40,30 complex=0,20,10,22;30,20,40,22;0,22,40,30"));
    const std::string port = Port();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Checking the whole page catches a row lost or painted twice where a band edge, at
            // row 10 or 20, cuts the hole.
            const bool hole = x >= 10 && x < 30 && y >= 8 && y < 22;
            EXPECT_EQ(PixelAt(port, 0, x, y), hole ? (Rgb{255, 255, 255}) : (Rgb{255, 0, 0}))
                << x << "," << y;
        }
    DeleteDC(dc);
    DeleteObject(red);
}

TEST_F(PrinterDcTest, UserStyledPensHandTheDriverTheirDashArrays) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Styles");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    LOGBRUSH black{BS_SOLID, RGB(0, 0, 0), 0};
    const DWORD dashes[] = {4, 2, 1, 2};
    HPEN cosmetic = ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &black, 4, dashes);
    const DWORD long_[] = {6, 3};
    // Flat caps are needed for the exact dash lengths checked below: at width 3, a round or square
    // cap would reach into the gaps.
    HPEN geometric =
        ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 3, &black, 2, long_);
    ASSERT_TRUE(cosmetic && geometric);
    SelectObject(dc, cosmetic);
    // The bend at x 5 falls in the first gap. A style that restarted there would paint x 5 black.
    const POINT line[] = {{0, 2}, {5, 2}, {39, 2}};
    ASSERT_TRUE(Polyline(dc, line, 3));
    SelectObject(dc, geometric);
    ASSERT_TRUE(MoveToEx(dc, 0, 25, nullptr));
    ASSERT_TRUE(LineTo(dc, 36, 25));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("style=4,2,1,2 cosmetic"));
    EXPECT_THAT(log, HasSubstr("style=6,3 geometric"));
    const std::string port = Port();
    // The style runs on from the first segment into the second: dash 4, gap 2, dot, gap 2.
    for (int x = 0; x < 39; ++x) {
        // 4 + 2 + 1 + 2 makes a period of 9: remainders 0 to 3 are the dash, 4 and 5 a gap, 6 the
        // dot, 7 and 8 a gap. The loop stops before x 39 because the line leaves out its end
        // point.
        const int p = x % 9;
        EXPECT_EQ(PixelAt(port, 0, x, 2) == (Rgb{0, 0, 0}), p < 4 || p == 6) << x;
    }
    for (int x = 0; x < 36; ++x)
        EXPECT_EQ(PixelAt(port, 0, x, 25) == (Rgb{0, 0, 0}), x % 9 < 6) << x;
    DeleteDC(dc);
    DeleteObject(cosmetic);
    DeleteObject(geometric);
}

TEST_F(PrinterDcTest, LinesShapesAndTextReachTheDriverAsPathsAndStrings) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Shapes");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc, red);
    // A line down the page at x 30 crosses all three bands.
    ASSERT_TRUE(MoveToEx(dc, 30, 0, nullptr));
    ASSERT_TRUE(LineTo(dc, 30, 29));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(dc, blue);
    // Without a pen the ellipse is filled but not outlined, so the StrokePath count below stays at
    // the three replays of the vertical line.
    SelectObject(dc, GetStockObject(NULL_PEN));
    ASSERT_TRUE(Ellipse(dc, 2, 2, 12, 12));
    SetTextColor(dc, RGB(0, 128, 0));
    SetBkMode(dc, TRANSPARENT);
    LOGFONTW font{};
    // A negative height asks for the height of the characters themselves, not of the cell with its
    // internal leading.
    font.lfHeight = -9;
    std::memcpy(font.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
    HFONT hfont = CreateFontIndirectW(&font);
    SelectObject(dc, hfont);
    ASSERT_TRUE(TextOutW(dc, 2, 18, u"HH", 2));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "StrokePath"), 3) << "the line is replayed into each band";
    // Both mix bytes are 0d here because a solid brush has no background part. The brush value is
    // laid out as a COLORREF, blue in the high byte: 00ff0000.
    EXPECT_THAT(log, HasSubstr("FillPath clip=0,0,13,10 mix=0d0d brush=00ff0000 options=1"));
    EXPECT_THAT(log, HasSubstr("TextOut glyphs=2"));
    const std::string port = Port();
    // The first and last painted rows, and the rows on both sides of each band edge.
    for (int y : {0, 9, 10, 19, 20, 28})
        EXPECT_EQ(PixelAt(port, 0, 30, y), (Rgb{255, 0, 0})) << "row " << y;
    EXPECT_EQ(PixelAt(port, 0, 30, 29), (Rgb{255, 255, 255})) << "a line ends before its end";
    EXPECT_EQ(PixelAt(port, 0, 7, 7), (Rgb{0, 0, 255}));
    EXPECT_EQ(PixelAt(port, 0, 2, 2), (Rgb{255, 255, 255})) << "outside the ellipse";
    int green = 0;
    for (int y = 18; y < 28; ++y)
        for (int x = 2; x < 16; ++x)
            green += PixelAt(port, 0, x, y) == Rgb{0, 128, 0};
    EXPECT_GT(green, 8) << "the glyphs are drawn below the reference point";
    DeleteDC(dc);
    DeleteObject(red);
    DeleteObject(blue);
    DeleteObject(hfont);
}

// An abort procedure returning FALSE asks for the job to be cancelled.
BOOL StopAtOnce(HDC, INT) {
    return FALSE;
}

TEST_F(PrinterDcTest, AnAbortProcedureThatSaysStopEndsTheJob) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    ASSERT_GT(SetAbortProc(dc, StopAtOnce), 0);
    DOCINFOW info = Document(u"Stopped");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    // StartDocW and StartPage succeeded with the procedure already set; the request to stop takes
    // effect here, while the bands are being played.
    EXPECT_EQ(EndPage(dc), SP_APPABORT);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("NextBand aborted\nEndDoc flags=1"));
    // The job is gone: no more pages, no end of document.
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(Port(), "");
    DeleteDC(dc);
}

TEST_F(PrinterDcTest, AbortDocTellsTheDriverAndDeleteDcEndsAnOpenJob) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Aborted");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(AbortDoc(dc), 0);
    EXPECT_THAT(Log(), HasSubstr("EndDoc flags=1"));
    // After AbortDoc the same device context can start a new job. This one is left open inside a
    // page, so DeleteDC has to end it as aborted.
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    DeleteDC(dc);
    // The log runs on across both jobs: one abort from AbortDoc, one from DeleteDC.
    EXPECT_EQ(Count(Log(), "EndDoc flags=1"), 2);
}

TEST_F(PrinterDcTest, ResetDcInsideADocumentCarriesItOverToANewPdev) {
    DEVMODEW first{};
    first.dmSize = sizeof first;
    first.dmCopies = 2;
    HDC dc = Open(TestDriverConfig{}, &first);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Reset");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    DEVMODEW second = first;
    second.dmCopies = 5;
    // Not inside a page.
    EXPECT_EQ(ResetDCW(dc, &second), nullptr);
    ASSERT_GT(EndPage(dc), 0);
    // Success returns the same handle, so the caller goes on using dc although a new PDEV stands
    // behind it.
    ASSERT_EQ(ResetDCW(dc, &second), dc);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("EnablePDEV copies=5"));
    // The new surface is followed directly by StartPage, with no new StartDoc in between: the
    // document goes on. Both pages, 2 * 3600 bytes, reach the one port file.
    EXPECT_THAT(log, HasSubstr("ResetPDEV old-copies=2 new-copies=5\nDisableSurface\n"
                               "DisablePDEV\nEnableSurface\nStartPage"));
    EXPECT_EQ(Port().size(), 2u * 40 * 30 * 3);
    DeleteDC(dc);
}

TEST_F(PrinterDcTest, ExtEscapePassesTheEscapeToTheDriver) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    SHORT copies = 1500;
    DWORD out = 0;
    EXPECT_EQ(ExtEscape(dc, SETCOPYCOUNT, sizeof copies, reinterpret_cast<LPCSTR>(&copies),
                        sizeof out, reinterpret_cast<LPSTR>(&out)),
              7);
    // 17 is the value of SETCOPYCOUNT, in=2 the size of the SHORT passed and out=4 that of the
    // DWORD offered for the answer.
    EXPECT_THAT(Log(), HasSubstr("Escape 17 in=2 first=1500 out=4"));
    DeleteDC(dc);
}

TEST_F(PrinterDcTest, CallsTheDriverDoesNotHookGoToTheEngineFallbacks) {
    TestDriverConfig config;
    config.engineSurface = TRUE;
    // StretchBlt is the one call hooked, so the PatBlt below must be drawn by the engine on the
    // driver's surface. The pixels arrive although the log has no BitBlt line.
    config.hooks = HOOK_STRETCHBLT;
    HDC dc = Open(config);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = Document(u"Fall-backs");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(PatBlt(dc, 1, 1, 3, 3, PATCOPY));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const std::string log = Log();
    EXPECT_THAT(log, Not(HasSubstr("BitBlt")));
    // Not banded: the page is drawn once and then sent.
    EXPECT_THAT(log, HasSubstr("SendPage"));
    // The square covers 1 to 3 in both directions, so (3,3) is its last pixel and (4,4) the first
    // beyond its corner.
    EXPECT_EQ(PixelAt(Port(), 0, 3, 3), (Rgb{0, 0, 0}));
    EXPECT_EQ(PixelAt(Port(), 0, 4, 4), (Rgb{255, 255, 255}));
    DeleteDC(dc);
}

// Called while EndPage plays the bands; bands are numbered from 1. The checks use EXPECT because
// ASSERT returns without a value and cannot be used in a function that returns BOOL. TRUE lets the
// job go on.
BOOL CountingAbortProc(HDC dc, INT) {
    PLATFORM_PRINT_PROGRESS progress{};
    EXPECT_TRUE(PlatformGetPrintProgress(dc, &progress));
    EXPECT_EQ(progress.page, 1u);
    EXPECT_EQ(progress.bands, 3u);
    EXPECT_GE(progress.band, 1u);
    EXPECT_LE(progress.band, 3u);
    return TRUE;
}

TEST_F(PrinterDcTest, ProgressTellsTheBandOfThePageAndTheBytesSent) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    SetAbortProc(dc, CountingAbortProc);
    DOCINFOW info = Document(u"Progress");
    ASSERT_GT(StartDocW(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    PLATFORM_PRINT_PROGRESS progress{};
    ASSERT_TRUE(PlatformGetPrintProgress(dc, &progress));
    // Between pages no band is being played, so the number falls back to 0. The page was left
    // blank, yet its full 3600 bytes count as sent before EndDoc.
    EXPECT_EQ(progress.band, 0u);
    EXPECT_EQ(progress.bytesSent, 40u * 30 * 3);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
}

}  // namespace
