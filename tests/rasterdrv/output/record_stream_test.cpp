// The output side driven only through its record interface, as the drawing side drives it, with
// the image processor and the image editor really loaded from an installed printer: the bytes at
// the printer's port are parsed command by command and checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "output/record_stream.h"
#include "platform/kernel.h"
#include "printer_fixture.h"
#include "printer_stream.h"

namespace {

using outputtest::Parse;
using outputtest::PlaneImage;
using outputtest::PrinterStream;
using outputtest::SheetOut;
using outputtest::SheetSetup;

// ---- The drawing side, reduced to the records it writes ----------------------------------------

struct PrintSettings {
    SHORT range = 1;
    SHORT separate = 1;
    SHORT paper = 257;
    SHORT layout = 1;  // pages per sheet: 1 one, 2 two, 3 four
    SHORT copies = 1;
    SHORT overcoat = 0;
};

DRIVER_DEVMODE MakeSettings(const PrintSettings &chosen) {
    DRIVER_DEVMODE settings = {};
    settings.dm.dmSize = DRIVER_DEVMODE_PUBLIC_SIZE;
    settings.dm.dmDriverExtra = DRIVER_DEVMODE_EXTRA_SIZE;
    settings.dm.dmOrientation = 1;
    settings.dm.dmPaperSize = chosen.paper;
    settings.dm.dmCopies = chosen.copies;
    settings.dm.dmPrintQuality = 300;
    settings.dm.dmYResolution = 300;
    settings.dm.dmColor = 2;
    settings.dm.dmDuplex = 1;
    settings.extra.PaperSize = chosen.paper;
    settings.extra.MediaWidth = 102;
    settings.extra.MediaHeight = 152;
    settings.extra.Saturate = 5;
    settings.extra.Range = chosen.range;
    settings.extra.Separate = chosen.separate;
    settings.extra.Nup_Layout = chosen.layout;
    settings.extra.Overcoat = chosen.overcoat;
    return settings;
}

// One band of a page: its place and its pixels, `depth`-bit, rows padded to 4 bytes.
struct Band {
    LONG x, y, width, lines;
    WORD content;  // 0 when nothing was drawn
    std::vector<BYTE> bits;
};

DWORD Pitch(LONG width, WORD depth) {
    return ((width * depth + 31) / 32) * 4;
}

// A band filled with one colour (white when nothing was drawn).
Band SolidBand(LONG x, LONG y, LONG width, LONG lines, WORD depth, BYTE red, BYTE green, BYTE blue,
               WORD content) {
    Band band{x, y, width, lines, content, std::vector<BYTE>(Pitch(width, depth) * lines, 0xFF)};
    if (content == 0)
        return band;
    for (LONG line = 0; line < lines; ++line)
        for (LONG pixel = 0; pixel < width; ++pixel) {
            BYTE *at = band.bits.data() + line * Pitch(width, depth) + pixel * (depth / 8);
            if (depth == 8) {
                *at = green;
            } else {
                at[0] = red;
                at[1] = green;
                at[2] = blue;
            }
        }
    return band;
}

struct PageLayout {
    LONG width = 400, height = 300;  // the page surface in pixels
    WORD depth = 24;
    DWORD direction = BAND_ROWS;
    WORD flip = 0;
};

class DrawingSide {
  public:
    ~DrawingSide() { Close(); }

    // Opens the job as the drawing side does at the first page; the result of LoadModules.
    BOOL Open(HANDLE printer, WORD mode, const PrintSettings &chosen, const std::u16string &dir) {
        settings_ = MakeSettings(chosen);
        OPEN_JOB_ARGS open = {nullptr, printer, mode, 1, 1, OUTPUT_BUFFER_BYTES};
        opened_ = output::WriteRecord(STREAM_OPEN_JOB, &open);
        writer_ = open.writer;
        SELECT_SECTION_ARGS section = {writer_, SECTION_JOB_HEADER};
        (void)output::WriteRecord(STREAM_SELECT_SECTION, &section);
        const std::u16string ini = dir + u"rasterdrv.INI";
        for (auto [key, kind] : {std::pair{u"IMGPRCSR", TEXT_PROCESSOR_PATH},
                                 std::pair{u"PAGEART", TEXT_EDITOR_PATH}}) {
            WCHAR value[128] = {};
            GetPrivateProfileStringW(u"Custom Files", key, u"", value, 128, ini.c_str());
            SendText(dir + value, kind);
        }
        SendText(u"Holiday photo", TEXT_DOCUMENT_NAME);
        SendSettings();
        RESULT_ARGS load = {writer_, FALSE};
        (void)output::WriteRecord(STREAM_LOAD_MODULES, &load);
        return load.result;
    }

    // One page, band by band, as the drawing side hands it on: the page format, the settings and
    // the page start with band 0, the geometry before every band, then its pixels.
    bool Page(const PageLayout &page, const std::vector<Band> &bands, bool *started = nullptr) {
        bool sent = true;
        for (size_t index = 0; index < bands.size(); ++index) {
            const Band &band = bands[index];
            if (index == 0) {
                PAGE_FORMAT_ARGS format = {writer_, page.depth, page.flip, 0, page.direction};
                (void)output::WriteRecord(STREAM_PAGE_FORMAT, &format);
                SendSettings();
            }
            BAND_GEOMETRY_ARGS geometry = {writer_,      band.x,      band.y,     band.width,
                                           band.lines,   LONG(index), page.width, page.height,
                                           band.content, 0,           0};
            sent = output::WriteRecord(STREAM_BAND_GEOMETRY, &geometry) && sent;
            if (index == 0) {
                START_PAGE_ARGS start = {writer_, WORD(page.depth == 24 ? 2 : 1)};
                start.pageSize[0] = start.outPrintable[0] = start.outPaper[0] = page.width;
                start.pageSize[1] = start.outPrintable[1] = start.outPaper[1] = page.height;
                start.docExtent[0] = page.width;
                start.docExtent[1] = page.height;
                start.docRect[2] = page.width;
                start.docRect[3] = page.height;
                start.dataDirectory = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";
                BOOL pageStarted = output::WriteRecord(STREAM_START_PAGE, &start);
                if (started)
                    *started = pageStarted;
                if (!pageStarted)
                    return false;
            }
            sent = SendBand(band.bits.data(), DWORD(band.bits.size())) && sent;
        }
        RESULT_ARGS end = {writer_, FALSE};
        (void)output::WriteRecord(STREAM_END_PAGE, &end);
        return sent && end.result;
    }

    bool SendBand(const BYTE *bits, DWORD length) {
        WRITER_ARGS raw = {writer_};
        WRITE_RAW_ARGS pixels = {writer_, bits, length};
        return output::WriteRecord(STREAM_RAW_FOLLOWS, &raw) &&
               output::WriteRecord(STREAM_WRITE_RAW, &pixels);
    }

    // CloseJob's result; the stream is released after it.
    BOOL Close() {
        if (!writer_)
            return FALSE;
        WRITER_ARGS args = {writer_};
        BOOL closed = output::WriteRecord(STREAM_CLOSE_JOB, &args);
        (void)output::WriteRecord(STREAM_RELEASE_STREAM, &args);
        writer_ = nullptr;
        return closed;
    }

    RecordSink *sink() const { return writer_ ? writer_->sink : nullptr; }
    RecordWriter *writer() const { return writer_; }
    BOOL opened() const { return opened_; }

  private:
    void SendText(const std::u16string &text, DWORD kind) {
        SET_TEXT_ARGS args = {writer_, text.c_str(), WORD((text.size() + 1) * 2), kind};
        (void)output::WriteRecord(STREAM_SET_TEXT, &args);
    }
    void SendSettings() {
        SET_SETTINGS_ARGS args = {writer_, &settings_};
        (void)output::WriteRecord(STREAM_SET_SETTINGS, &args);
        SET_PRINTABLE_SIZE_ARGS size = {writer_, 1016, 1524};
        (void)output::WriteRecord(STREAM_SET_PRINTABLE_SIZE, &size);
    }

    DRIVER_DEVMODE settings_ = {};
    RecordWriter *writer_ = nullptr;
    BOOL opened_ = FALSE;
};

// A page of two row bands: white above, the page's own colour below.
std::vector<Band> TwoBandPage(int page, const PageLayout &layout = {}) {
    return {SolidBand(0, 0, layout.width, 150, layout.depth, 255, 255, 255, 0),
            SolidBand(0, 150, layout.width, 150, layout.depth, BYTE(40 * page), 90, 200, 4)};
}

class RecordStreamTest : public outputtest::PrinterTest {
  protected:
    // Runs a job of `pages` two-band pages and parses what reached the port.
    PrinterStream PrintJob(WORD mode, int pages, const PrintSettings &chosen = {}) {
        StartPrinterJob();
        DrawingSide drawing;
        EXPECT_TRUE(drawing.Open(printer, mode, chosen, DriverDirectory()));
        for (int page = 1; page <= pages; ++page)
            EXPECT_TRUE(drawing.Page({}, TwoBandPage(page)));
        EXPECT_TRUE(drawing.Close());
        EXPECT_EQ(TempFiles(), std::vector<std::string>{})
            << "neither spool file nor page bitmap file outlives the job";
        EXPECT_TRUE(EndPrinterJob());
        PrinterStream stream = Parse(PortBytes());
        EXPECT_EQ(stream.error, "");
        return stream;
    }
};

// A page of two bands is one sheet: one set-up, each plane once with the bands one below the
// other, one sheet end.
TEST_F(RecordStreamTest, AJobOfSeveralPagesAndBandsReachesThePrinter) {
    PrinterStream stream = PrintJob(OUTPUT_DIRECT, 2);
    EXPECT_EQ(stream.jobStarts, 1) << "the job starts once";
    ASSERT_EQ(stream.sheets.size(), 2u);
    for (const SheetOut &sheet : stream.sheets) {
        EXPECT_EQ(sheet.setup, SheetSetup(2, 1, 1, 2));
        ASSERT_EQ(sheet.bands.size(), 1u) << "one sheet end per sheet, not one per band";
        const auto &planes = sheet.bands[0];
        ASSERT_EQ(planes.size(), 3u) << "each plane once";
        for (int plane = 0; plane < 3; ++plane) {
            const PlaneImage &image = planes[plane];
            EXPECT_EQ(image.plane, plane + 1);
            EXPECT_EQ(image.x, 90);
            EXPECT_EQ(image.y, 178);
            EXPECT_EQ(image.width, 1104);
            ASSERT_EQ(image.lines, 1468);
            // The white band fills lines 0 to 149, the coloured one 150 to 299, white below.
            auto line = [&](int at) { return image.data.substr(size_t(at) * 1104, 400); };
            const std::string white(400, '\xFF');
            EXPECT_EQ(line(0), white);
            EXPECT_EQ(line(149), white);
            EXPECT_NE(line(150), white) << "plane " << plane + 1;
            EXPECT_NE(line(299), white) << "plane " << plane + 1;
            EXPECT_EQ(line(300), white);
        }
    }
    EXPECT_NE(stream.sheets[0].bands[0][0].data, stream.sheets[1].bands[0][0].data)
        << "each page's drawing reaches its own sheet";
}

// A band of photo-like pixels, each different: (line, pixel) -> red, green, blue.
Band PatternBand(LONG width, LONG lines, WORD depth) {
    Band band{0, 0, width, lines, 4, std::vector<BYTE>(Pitch(width, depth) * lines, 0xFF)};
    for (LONG line = 0; line < lines; ++line)
        for (LONG pixel = 0; pixel < width; ++pixel) {
            BYTE *at = band.bits.data() + line * Pitch(width, depth) + pixel * (depth / 8);
            for (int channel = 0; channel < depth / 8; ++channel)
                at[channel] = BYTE(line * 3 + pixel * 5 + channel * 70);
        }
    return band;
}

// The band turned clockwise, as a columns walk expects the editor to turn it, or mirrored
// left to right.
Band Turned(const Band &source, WORD depth) {
    Band turned{0,
                0,
                source.lines,
                source.width,
                4,
                std::vector<BYTE>(Pitch(source.lines, depth) * source.width, 0xFF)};
    const int bytes = depth / 8;
    for (LONG line = 0; line < source.lines; ++line)
        for (LONG pixel = 0; pixel < source.width; ++pixel)
            std::memcpy(turned.bits.data() + pixel * Pitch(turned.width, depth) +
                            (source.lines - 1 - line) * bytes,
                        source.bits.data() + line * Pitch(source.width, depth) + pixel * bytes,
                        bytes);
    return turned;
}

Band Mirrored(const Band &source, WORD depth) {
    Band mirrored = source;
    const int bytes = depth / 8;
    for (LONG line = 0; line < source.lines; ++line)
        for (LONG pixel = 0; pixel < source.width; ++pixel)
            std::memcpy(mirrored.bits.data() + line * Pitch(source.width, depth) +
                            (source.width - 1 - pixel) * bytes,
                        source.bits.data() + line * Pitch(source.width, depth) + pixel * bytes,
                        bytes);
    return mirrored;
}

// A page the editor turns (columns walk) or mirrors must reach the printer exactly as the same
// picture, turned or mirrored beforehand, sent as a plain row band.
TEST_F(RecordStreamTest, TurnedAndMirroredBandsReachThePrinterAsThePictureTheyShow) {
    for (WORD depth : {WORD{24}, WORD{8}}) {
        SCOPED_TRACE(depth);
        const Band columnBand = PatternBand(150, 400, depth);
        const Band rowBand = PatternBand(400, 150, depth);
        PageLayout rows;
        rows.width = 400;
        rows.height = 150;
        rows.depth = depth;
        PageLayout columns = rows;
        columns.width = 300;
        columns.height = 400;
        columns.direction = BAND_COLUMNS;
        PageLayout mirrored = rows;
        mirrored.flip = 1;

        StartPrinterJob();
        DrawingSide drawing;
        ASSERT_TRUE(drawing.Open(printer, OUTPUT_DIRECT, {}, DriverDirectory()));
        EXPECT_TRUE(drawing.Page(columns, {columnBand}));
        EXPECT_TRUE(drawing.Page(rows, {Turned(columnBand, depth)}));
        EXPECT_TRUE(drawing.Page(mirrored, {rowBand}));
        EXPECT_TRUE(drawing.Page(rows, {Mirrored(rowBand, depth)}));
        EXPECT_TRUE(drawing.Close());
        ASSERT_TRUE(EndPrinterJob());
        PrinterStream stream = Parse(PortBytes());
        ASSERT_EQ(stream.error, "");
        ASSERT_EQ(stream.sheets.size(), 4u);
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_TRUE(stream.sheets[0].bands[0][plane].data ==
                        stream.sheets[1].bands[0][plane].data)
                << "the turned column band, plane " << plane + 1;
            EXPECT_TRUE(stream.sheets[2].bands[0][plane].data ==
                        stream.sheets[3].bands[0][plane].data)
                << "the mirrored band, plane " << plane + 1;
        }
        EXPECT_FALSE(stream.sheets[0].bands[0][0].data == stream.sheets[2].bands[0][0].data)
            << "the pictures differ, so the comparisons can fail";
    }
}

// The place and size of every plane image by print area, separation and paper; every sub-image
// of a plane carries the same data.
struct SeparationCase {
    PrintSettings settings;
    int format, imagesByte, width, lines;
    int copies, overcoatByte;
    std::vector<std::pair<int, int>> places;
};

class SeparationTest : public RecordStreamTest,
                       public ::testing::WithParamInterface<SeparationCase> {};

TEST_P(SeparationTest, EverySubImageSendsTheSamePlane) {
    const SeparationCase &c = GetParam();
    StartPrinterJob();
    DrawingSide drawing;
    ASSERT_TRUE(drawing.Open(printer, OUTPUT_DIRECT, c.settings, DriverDirectory()));
    EXPECT_TRUE(drawing.Page({}, {SolidBand(0, 0, 400, 300, 24, 30, 160, 90, 4)}));
    EXPECT_TRUE(drawing.Close());
    ASSERT_TRUE(EndPrinterJob());
    PrinterStream stream = Parse(PortBytes());
    ASSERT_EQ(stream.error, "");
    ASSERT_EQ(stream.sheets.size(), 1u);
    EXPECT_EQ(stream.sheets[0].setup, SheetSetup(c.format, c.copies, c.imagesByte, c.overcoatByte));
    ASSERT_EQ(stream.sheets[0].bands.size(), 1u);
    const auto &images = stream.sheets[0].bands[0];
    ASSERT_EQ(images.size(), 3 * c.places.size());
    for (size_t at = 0; at < images.size(); ++at) {
        const PlaneImage &image = images[at];
        size_t place = at % c.places.size();
        EXPECT_EQ(image.plane, int(at / c.places.size()) + 1);
        EXPECT_EQ(std::pair(image.x, image.y), c.places[place]) << "image " << at;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.lines, c.lines);
        EXPECT_TRUE(image.data == images[at - place].data) << "image " << at;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PrintAreas, SeparationTest,
    ::testing::Values(
        SeparationCase{{1, 3, 257}, 2, 4, 472, 628, 1, 2,
                       {{144, 235}, {664, 235}, {144, 961}, {664, 961}}},
        // The unedged area prints one full-size image, and its set-up announces one, whatever
        // the separation says.
        SeparationCase{{2, 3, 257}, 2, 1, 1280, 1848, 1, 2, {{0, 0}}},
        SeparationCase{{2, 5, 258}, 1, 1, 1144, 1591, 1, 2, {{0, 0}}},
        SeparationCase{{1, 2, 258}, 1, 2, 840, 629, 1, 2, {{153, 107}, {153, 832}}},
        // A separation out of range prints as separation 1.
        SeparationCase{{1, 9, 258}, 1, 1, 960, 1280, 1, 2, {{92, 144}}},
        SeparationCase{{1, 5, 258}, 1, 16, 232, 304, 1, 2,
                       {{63, 77}, {326, 77}, {589, 77}, {852, 77},
                        {63, 448}, {326, 448}, {589, 448}, {852, 448},
                        {63, 819}, {326, 819}, {589, 819}, {852, 819},
                        {63, 1190}, {326, 1190}, {589, 1190}, {852, 1190}}},
        // Copies and the overcoat reach the sheet set-up.
        SeparationCase{{1, 4, 258, 1, 3, 1}, 1, 9, 308, 412, 3, 0,
                       {{70, 88}, {420, 88}, {770, 88},
                        {70, 578}, {420, 578}, {770, 578},
                        {70, 1068}, {420, 1068}, {770, 1068}}}),
    [](const auto &info) {
        const PrintSettings &chosen = info.param.settings;
        return "Range" + std::to_string(chosen.range) + "Separate" +
               std::to_string(chosen.separate) + "Paper" + std::to_string(chosen.paper) +
               "Copies" + std::to_string(chosen.copies);
    });
// clang-format on

// The spooled modes replay whole sheets in their order; the pages are told apart by their data.
TEST_F(RecordStreamTest, SpooledModesReplayTheSheetsInTheirOrder) {
    PrinterStream inOrder = PrintJob(OUTPUT_DIRECT, 5);
    ASSERT_EQ(inOrder.sheets.size(), 5u);
    auto pageOf = [&](const SheetOut &sheet) {
        for (int page = 0; page < 5; ++page)
            if (sheet.bands[0][0].data == inOrder.sheets[page].bands[0][0].data)
                return page + 1;
        return 0;
    };
    auto order = [&](const PrinterStream &stream) {
        std::vector<int> pages;
        for (const SheetOut &sheet : stream.sheets)
            pages.push_back(pageOf(sheet));
        return pages;
    };
    EXPECT_EQ(order(PrintJob(OUTPUT_SPOOLED, 3)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(order(PrintJob(OUTPUT_REVERSE, 3)), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(order(PrintJob(OUTPUT_ODD_PAGES, 5)), (std::vector<int>{1, 3, 5}));
    PrinterStream even = PrintJob(OUTPUT_EVEN_PAGES, 5);
    EXPECT_EQ(order(even), (std::vector<int>{2, 4}));
    EXPECT_EQ(even.jobStarts, 1);
    PrintJob(OUTPUT_EVEN_PAGES, 1);
    EXPECT_EQ(PortBytes(), "\x1b\x52") << "no even page: the job header alone";
}

TEST_F(RecordStreamTest, AConfigurationWithoutImageEditorFailsAfterTheJobHeader) {
    Install(u"C:\\OUTPUT\\R42.PRN");
    const std::string ini = "WINDOWS/system32/spool/drivers/w32x86/3/rasterdrv.INI";
    std::string configuration = root.ReadFile(ini);
    size_t line = configuration.find("PAGEART=");
    ASSERT_NE(line, std::string::npos);
    configuration.erase(line, configuration.find('\n', line) - line + 1);
    root.WriteFile(ini, configuration);

    StartPrinterJob();
    DrawingSide drawing;
    EXPECT_FALSE(drawing.Open(printer, OUTPUT_DIRECT, {}, DriverDirectory()));
    bool started = true;
    EXPECT_FALSE(drawing.Page({}, TwoBandPage(1), &started));
    EXPECT_FALSE(started) << "no page starts without the image editor";
    drawing.Close();
    ASSERT_TRUE(EndPrinterJob());
    EXPECT_EQ(PortBytes(), "\x1b\x52") << "only the job header was emitted";
}

// Pages that share a sheet need the sheet composition: until the driver has it, such a page is
// refused, never dropped while reporting success.
TEST_F(RecordStreamTest, PagesThatShareASheetAreRefused) {
    StartPrinterJob();
    DrawingSide drawing;
    PrintSettings twoUp;
    twoUp.layout = 2;
    ASSERT_TRUE(drawing.Open(printer, OUTPUT_DIRECT, twoUp, DriverDirectory()));
    bool started = true;
    EXPECT_FALSE(drawing.Page({}, TwoBandPage(1), &started));
    EXPECT_FALSE(started);
    WRITER_ARGS args = {drawing.writer()};
    EXPECT_TRUE(output::WriteRecord(STREAM_LAYOUT_CHANGED, &args));
    EXPECT_TRUE(drawing.Close());
    ASSERT_TRUE(EndPrinterJob());
    EXPECT_EQ(PortBytes(), "\x1b\x52");
}

// A program at the port that takes 100 bytes and quits: the job is abandoned, the rest of the
// job reports failure, and a spooled job's file is deleted all the same.
class FailingPortRecordTest : public RecordStreamTest,
                              public ::testing::WithParamInterface<WORD> {};

TEST_P(FailingPortRecordTest, AFailingPortAbandonsTheJob) {
    const std::string received = root.Host("received.prn");
    StartPrinterJob(testsupport::W("PIPE:/bin/dd bs=1 count=100 status=none of=" + received));
    DrawingSide drawing;
    ASSERT_TRUE(drawing.Open(printer, GetParam(), {}, DriverDirectory()));
    bool pagesSent = true;
    for (int page = 1; page <= 3; ++page)
        pagesSent = drawing.Page({}, TwoBandPage(page)) && pagesSent;
    EXPECT_EQ(pagesSent, GetParam() != OUTPUT_DIRECT) << "only a direct job fails at its pages";
    EXPECT_FALSE(drawing.Close()) << "the job did not reach the printer";
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
    EXPECT_FALSE(EndPrinterJob());
    std::string bytes = outputtest::ReadHostFile(received);
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(0, 4), "\x1b\x52\x1b\x4d");
    EXPECT_EQ(bytes.substr(19, 3), "\x1b\x54\x01");
}

INSTANTIATE_TEST_SUITE_P(DirectAndReversed, FailingPortRecordTest,
                         ::testing::Values(WORD{OUTPUT_DIRECT}, WORD{OUTPUT_REVERSE}),
                         [](const auto &info) { return "Mode" + std::to_string(info.param); });

// ---- Malformed records: refused, with nothing written outside a buffer ----------------------

std::string RecordBytes(BYTE type, BYTE lengthLow, size_t length) {
    std::string bytes(length, '\0');
    bytes[0] = static_cast<char>(type);
    bytes[1] = static_cast<char>(lengthLow);
    return bytes;
}

BOOL Write(RecordSink *sink, const std::string &bytes) {
    DWORD written = 0;
    return output::StreamWrite(sink, bytes.data(), DWORD(bytes.size()), &written);
}

TEST_F(RecordStreamTest, MalformedRecordsAreRefused) {
    StartPrinterJob();
    DrawingSide drawing;
    ASSERT_TRUE(drawing.Open(printer, OUTPUT_DIRECT, {}, DriverDirectory()));
    RecordSink *sink = drawing.sink();
    struct Refusal {
        const char *what;
        std::string bytes;
        BOOL accepted;
    };
    std::string badSection = RecordBytes(RECORD_SELECT_SECTION, 6, 6);
    badSection[4] = 9;
    std::string secondOpen = RecordBytes(RECORD_OPEN_JOB, 14, 14);
    secondOpen[4] = OUTPUT_DIRECT;
    const Refusal cases[] = {
        {"length byte of another type", RecordBytes(RECORD_PAGE_FORMAT, 0x13, 18), FALSE},
        {"shorter than its type", RecordBytes(RECORD_PAGE_FORMAT, 0x12, 17), FALSE},
        {"settings of the wrong length", RecordBytes(RECORD_SET_SETTINGS, 0x20, 799), FALSE},
        {"a stream operation without back end", RecordBytes(3, 4, 4), FALSE},
        {"another one", RecordBytes(12, 4, 4), FALSE},
        {"no such section", badSection, FALSE},
        {"a second job", secondOpen, FALSE},
        {"shorter than a header", std::string("\x14\x04", 2), FALSE},
        {"pixels without RawFollows", std::string(400 * 3 * 10, '\x14'), FALSE},
        // A white band starts with 0xFF, a type that would be ignored in a record.
        {"a white band without RawFollows", std::string(400 * 3 * 100, '\xFF'), FALSE},
        {"longer than the longest record", RecordBytes(30, 0x0B, sizeof(SET_TEXT_RECORD) + 1),
         FALSE},
        {"as long as the longest record", RecordBytes(30, 0x0A, sizeof(SET_TEXT_RECORD)), TRUE},
        {"type 0 is ignored", RecordBytes(0, 0, 9), TRUE},
        {"type 21 is ignored", RecordBytes(21, 4, 4), TRUE},
        {"types above 29 are ignored", RecordBytes(30, 7, 7), TRUE},
    };
    for (const Refusal &c : cases)
        EXPECT_EQ(Write(sink, c.bytes), c.accepted) << c.what;

    // The writer sends band pixels only right after an accepted RawFollows, whatever their size.
    for (DWORD length : {DWORD{400 * 3 * 100}, DWORD{400 * 3}, DWORD{4}}) {
        const std::vector<BYTE> white(length, 0xFF);
        WRITE_RAW_ARGS raw = {drawing.writer(), white.data(), length};
        EXPECT_FALSE(output::WriteRecord(STREAM_WRITE_RAW, &raw))
            << "a white band of " << length << " bytes without RawFollows";
    }

    // Band geometry larger than the 9 MiB buffers, negative crops, and a raw write with fewer
    // bytes than the band's lines: all refused before a byte is read or written.
    PAGE_FORMAT_ARGS format = {drawing.writer(), 24, 0, 0, BAND_ROWS};
    ASSERT_TRUE(output::WriteRecord(STREAM_PAGE_FORMAT, &format));
    BAND_GEOMETRY_ARGS huge = {drawing.writer(), 0, 0, 4000, 1000, 0, 4000, 1000, 4, 0, 0};
    EXPECT_FALSE(output::WriteRecord(STREAM_BAND_GEOMETRY, &huge));
    std::vector<BYTE> pixels(400 * 3 * 300, 0x20);
    pixels[0] = RECORD_OPEN_JOB;  // looks like a record, but it follows RawFollows
    pixels[1] = 14;
    EXPECT_FALSE(drawing.SendBand(pixels.data(), DWORD(pixels.size())));
    BAND_GEOMETRY_ARGS cropped = {drawing.writer(), 0, 0, 400, 300, 0, 400, 300, 4, -8, 0};
    EXPECT_FALSE(output::WriteRecord(STREAM_BAND_GEOMETRY, &cropped));
    BAND_GEOMETRY_ARGS wideCrop = {drawing.writer(), 0, 0, 400, 300, 0, 400, 300, 4, 0, 70000};
    EXPECT_FALSE(output::WriteRecord(STREAM_BAND_GEOMETRY, &wideCrop));

    // A well-formed page whose second band claims more lines than its bitmap holds.
    PageLayout page;
    std::vector<Band> bands = {SolidBand(0, 0, 400, 300, 24, 1, 2, 3, 4)};
    EXPECT_TRUE(drawing.Page(page, bands));
    BAND_GEOMETRY_ARGS band = {drawing.writer(), 0, 0, 400, 300, 1, 400, 300, 4, 0, 0};
    EXPECT_TRUE(output::WriteRecord(STREAM_BAND_GEOMETRY, &band));
    EXPECT_FALSE(drawing.SendBand(pixels.data(), DWORD(pixels.size() - 1)));
    // Raw band pixels whose first byte is 1 go to the band processor, not to OpenJob.
    EXPECT_TRUE(drawing.Page(page, {SolidBand(0, 0, 400, 300, 24, 1, 14, 0, 4)}));

    EXPECT_TRUE(drawing.Close());
    ASSERT_TRUE(EndPrinterJob());
    PrinterStream stream = Parse(PortBytes());
    EXPECT_EQ(stream.error, "");
    EXPECT_EQ(stream.jobStarts, 1);
    EXPECT_EQ(stream.sheets.size(), 2u) << "the refused records left the job intact";
}

// RawFollows switches only the next write to pixels, even when that write is refused for its
// arguments: the record after it is decoded again, not eaten as a band.
TEST_F(RecordStreamTest, ARefusedRawWriteUsesUpRawFollows) {
    StartPrinterJob();
    DrawingSide drawing;
    ASSERT_TRUE(drawing.Open(printer, OUTPUT_DIRECT, {}, DriverDirectory()));
    WRITER_ARGS args = {drawing.writer()};
    SET_PRINTABLE_SIZE_ARGS size = {drawing.writer(), 1016, 1524};

    ASSERT_TRUE(output::WriteRecord(STREAM_RAW_FOLLOWS, &args));
    WRITE_RAW_ARGS none = {drawing.writer(), nullptr, 400 * 3 * 300};
    EXPECT_FALSE(output::WriteRecord(STREAM_WRITE_RAW, &none)) << "a raw write without bits";
    EXPECT_TRUE(output::WriteRecord(STREAM_SET_PRINTABLE_SIZE, &size))
        << "the record after the refused raw write";

    ASSERT_TRUE(output::WriteRecord(STREAM_RAW_FOLLOWS, &args));
    DWORD written = 1;
    EXPECT_FALSE(output::StreamWrite(drawing.sink(), nullptr, 12, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(output::WriteRecord(STREAM_SET_PRINTABLE_SIZE, &size))
        << "the record after a write of no bytes into the sink";

    EXPECT_TRUE(drawing.Page({}, TwoBandPage(1)));
    EXPECT_TRUE(drawing.Close());
    ASSERT_TRUE(EndPrinterJob());
    PrinterStream stream = Parse(PortBytes());
    EXPECT_EQ(stream.error, "");
    EXPECT_EQ(stream.sheets.size(), 1u);
}

// The first offset at which two byte streams differ, or npos when they are equal.
size_t FirstDifference(const std::string &a, const std::string &b) {
    auto [inA, inB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return inA == a.end() && inB == b.end() ? std::string::npos : size_t(inA - a.begin());
}

// The job is closed once: a second CloseJob fails and sends nothing, in particular not the
// spooled job again.
class SecondCloseJobTest : public RecordStreamTest, public ::testing::WithParamInterface<WORD> {
  protected:
    // The port's bytes of a two-page job closed `closes` times; the results of the closes.
    std::string Job(int closes, std::vector<BOOL> &results) {
        StartPrinterJob();
        DrawingSide drawing;
        EXPECT_TRUE(drawing.Open(printer, GetParam(), {}, DriverDirectory()));
        for (int page = 1; page <= 2; ++page)
            EXPECT_TRUE(drawing.Page({}, TwoBandPage(page)));
        WRITER_ARGS args = {drawing.writer()};
        for (int close = 0; close < closes; ++close)
            results.push_back(output::WriteRecord(STREAM_CLOSE_JOB, &args));
        (void)drawing.Close();
        EXPECT_EQ(TempFiles(), std::vector<std::string>{});
        EXPECT_TRUE(EndPrinterJob());
        return PortBytes();
    }
};

TEST_P(SecondCloseJobTest, ASecondCloseJobFailsAndSendsNothing) {
    std::vector<BOOL> once, twice;
    const std::string expected = Job(1, once);
    const std::string actual = Job(2, twice);
    EXPECT_EQ(once, std::vector<BOOL>{TRUE});
    EXPECT_EQ(twice, (std::vector<BOOL>{TRUE, FALSE}));
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_EQ(FirstDifference(actual, expected), std::string::npos) << "first differing offset";
    PrinterStream stream = Parse(actual);
    EXPECT_EQ(stream.error, "");
    EXPECT_EQ(stream.jobStarts, 1);
    EXPECT_EQ(stream.sheets.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(DirectAndSpooled, SecondCloseJobTest,
                         ::testing::Values(WORD{OUTPUT_DIRECT}, WORD{OUTPUT_SPOOLED},
                                           WORD{OUTPUT_REVERSE}),
                         [](const auto &info) { return "Mode" + std::to_string(info.param); });

TEST_F(RecordStreamTest, OperationsWithoutAJobDoNothing) {
    WRITER_ARGS none = {nullptr};
    EXPECT_FALSE(output::WriteRecord(STREAM_CLOSE_JOB, &none)) << "a document that never printed";
    EXPECT_FALSE(output::WriteRecord(STREAM_RELEASE_STREAM, &none));
    for (DWORD operation : {0u, 3u, 22u, DWORD{STREAM_RESERVED}, 32u, 1000u})
        EXPECT_FALSE(output::WriteRecord(operation, &none)) << operation;

    // A job whose OpenJob record is refused (mode 4): the writer exists, every record fails and
    // releasing it frees everything.
    StartPrinterJob();
    OPEN_JOB_ARGS open = {nullptr, printer, 4, 1, 1, OUTPUT_BUFFER_BYTES};
    EXPECT_FALSE(output::WriteRecord(STREAM_OPEN_JOB, &open));
    ASSERT_NE(open.writer, nullptr) << "the writer is returned even when its record fails";
    SELECT_SECTION_ARGS section = {open.writer, SECTION_JOB_HEADER};
    EXPECT_FALSE(output::WriteRecord(STREAM_SELECT_SECTION, &section));
    RESULT_ARGS load = {open.writer, TRUE};
    EXPECT_FALSE(output::WriteRecord(STREAM_LOAD_MODULES, &load));
    EXPECT_FALSE(load.result);
    WRITER_ARGS args = {open.writer};
    // A white band has nowhere to go without the output-side state, announced or not.
    const std::string white(400 * 3 * 100, '\xFF');
    WRITE_RAW_ARGS raw = {open.writer, white.data(), DWORD(white.size())};
    EXPECT_FALSE(output::WriteRecord(STREAM_WRITE_RAW, &raw)) << "without RawFollows";
    EXPECT_FALSE(Write(open.writer->sink, white)) << "straight into the sink";
    EXPECT_FALSE(output::WriteRecord(STREAM_RAW_FOLLOWS, &args));
    EXPECT_FALSE(output::WriteRecord(STREAM_WRITE_RAW, &raw)) << "after a refused RawFollows";
    EXPECT_FALSE(output::WriteRecord(STREAM_CLOSE_JOB, &args));
    EXPECT_FALSE(output::WriteRecord(STREAM_RELEASE_STREAM, &args));
    ASSERT_TRUE(EndPrinterJob());
    EXPECT_EQ(PortBytes(), "");
}

}  // namespace
