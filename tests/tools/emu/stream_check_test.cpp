// The emulator's reading of the printer stream: streams of the image processor's commands are
// accepted however they are cut into pieces, and each kind of damage is reported at the offset
// where the stream departs from the printer's language.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "job_stream.h"
#include "sheet_printer.h"
#include "stream_checker.h"

namespace emutest {
namespace {

using ::testing::HasSubstr;

// Runs streams through a checker with a sheet printer as its listener, and compares the violations
// and sheets that come out.
class StreamCheck : public colorproctest::ColorprocTest {
  protected:
    struct Checked {
        bool valid;
        std::vector<emulator::Violation> violations;
        std::vector<emulator::PrintedSheet> sheets;
    };
    // Feeds the stream in pieces of `piece` bytes (0: whole) and ends it.
    static Checked Check(const std::vector<BYTE> &bytes, size_t piece = 0) {
        emulator::SheetPrinter printer("");
        emulator::StreamChecker checker(printer);
        // The step is at least 1. An empty stream skips the loop altogether and is judged by
        // Finish alone.
        const size_t step = piece ? piece : std::max<size_t>(bytes.size(), 1);
        for (size_t at = 0; at < bytes.size(); at += step)
            if (!checker.Feed(bytes.data() + at, std::min(step, bytes.size() - at)))
                break;
        // Finish is left out once the checker has stopped, so damage already reported is not
        // followed by a second message about the end. It runs before the violations are collected,
        // so what it finds is among them.
        const bool valid = !checker.Stopped() && checker.Finish();
        return {valid, checker.Violations(), printer.Sheets()};
    }
};

TEST_F(StreamCheck, ProcessorJobsAreValidInPiecesOfAnySize) {
    JobPlan plan;
    plan.separate = 3;  // four images per sheet
    plan.places = {{0, 0}, {600, 0}, {0, 900}, {600, 900}};
    plan.sheets = 2;
    plan.paperId = 258;
    const JobStream stream = BuildJob(processor, plan);
    // Single bytes split every command and line across calls, and 7 falls out of step with the
    // 11-byte plane headers and the 16-byte lines, so the checker has to carry its state from one
    // call to the next.
    for (size_t piece : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}}) {
        const Checked checked = Check(stream.bytes, piece);
        EXPECT_TRUE(checked.valid)
            << "pieces of " << piece << ": "
            << (checked.violations.empty() ? "" : checked.violations[0].Text());
        ASSERT_EQ(checked.sheets.size(), 2u);
        // The second sheet is looked at because it has to come from a set-up of its own, read
        // after the first sheet's end.
        const emulator::SheetSetup &setup = checked.sheets[1].setup;
        EXPECT_EQ(setup.format, 1) << "paper 258 takes the second format";
        // A separate value of 3 is announced as four images, matching the four places; the values
        // 1 and 2 in the other tests announce one and two.
        EXPECT_EQ(setup.images, 4);
        EXPECT_EQ(setup.width, 1144);
        EXPECT_EQ(setup.lines, 1591);
        EXPECT_TRUE(checked.sheets[1].ended);
    }
}

TEST_F(StreamCheck, DamageIsReportedWhereTheStreamDepartsFromTheLanguage) {
    // The default plan gives one sheet with one image of 8 lines of 16 bytes per plane, so header
    // index 0, 1 or 2 is plane 1, 2 or 3.
    const JobStream good = BuildJob(processor, JobPlan());
    const size_t end = good.bytes.size();
    // Each case edits a copy of the good stream and names the offset and texts the one violation
    // must have.
    struct Case {
        const char *what;
        std::function<void(std::vector<BYTE> &)> damage;
        size_t offset;
        const char *expected;
        const char *found;
    };
    const Case cases[] = {
        {"a plane cut short", [&](auto &b) { b.resize(good.planeHeaders[1] + 11 + 50); },
         good.planeHeaders[1] + 11 + 50, "16 bytes of line 4 of plane 2",
         "the end of the stream after 3 of its lines"},
        {"an unknown command", [&](auto &b) { b[good.sheetEnds[0] + 1] = 0x77; }, good.sheetEnds[0],
         "sheet end (1B 50)", "1B 77, which is no command"},
        {"a missing sheet end", [&](auto &b) { b.resize(good.sheetEnds[0]); }, good.sheetEnds[0],
         "sheet end (1B 50)", "the end of the stream"},
        {"trailing bytes",
         [](auto &b) {
             b.insert(b.end(), {0, 0, 'j', 'u', 'n', 'k'});
         },
         end, "sheet set-up (1B 4D), job start (1B 52) or the end",
         "00 00 6A 75, which is no command"},
        {"a header announcing more lines than follow",
         [&](auto &b) { b[good.planeHeaders[2] + 9] = 9; }, end, "16 bytes of line 9 of plane 3",
         "the end of the stream after 8 of its lines"},
        {"a plane of gigabytes",
         [&](auto &b) {
             // Bytes 7 to 10 of a plane header hold the width and the number of lines, two bytes
             // each, so both become 65535. The header itself is refused, before any of that data
             // is waited for.
             for (size_t at = 7; at < 11; ++at)
                 b[good.planeHeaders[0] + at] = 0xFF;
         },
         good.planeHeaders[0], "a plane within the sheet of 1280 x 1848",
         "65535 lines of 65535 bytes"},
        {"planes out of order", [&](auto &b) { b[good.planeHeaders[1] + 2] = 3; },
         good.planeHeaders[1], "plane header of plane 2, image 1 of 1", "plane header of plane 3"},
        {"a command cut short", [&](auto &b) { b.resize(good.planeHeaders[0] + 5); },
         good.planeHeaders[0] + 5, "the rest of the plane header (1B 54) begun at offset",
         "the end of the stream"},
        {"an empty stream", [](auto &b) { b.clear(); }, 0, "job start (1B 52)", "an empty stream"},
        {"no job start", [](auto &b) { b.erase(b.begin(), b.begin() + 2); }, 0, "job start (1B 52)",
         "1B 4D"},
    };
    for (const Case &each : cases) {
        std::vector<BYTE> bytes = good.bytes;
        each.damage(bytes);
        // Pieces of 5 bytes cut through the 11-byte headers, which shows that the offsets count
        // from the start of the stream and not of the piece.
        const Checked checked = Check(bytes, 5);
        EXPECT_FALSE(checked.valid) << each.what;
        ASSERT_EQ(checked.violations.size(), 1u) << each.what;
        const emulator::Violation &violation = checked.violations[0];
        EXPECT_EQ(violation.offset, each.offset) << each.what << ": " << violation.Text();
        EXPECT_THAT(violation.expected, HasSubstr(each.expected)) << each.what;
        EXPECT_THAT(violation.found, HasSubstr(each.found)) << each.what;
        EXPECT_THAT(violation.Text(),
                    HasSubstr("offset " + std::to_string(each.offset) + ": expected "));
    }
}

TEST_F(StreamCheck, ImagesPerPlaneFollowTheSheetSetUp) {
    JobPlan plan;
    // The plan names no places, so one image is sent. The header at index 1 is therefore plane
    // 2's, arriving where the second image of plane 1 is due.
    plan.separate = 2;  // two images announced, one sent per plane
    const JobStream fewer = BuildJob(processor, plan);
    Checked checked = Check(fewer.bytes);
    ASSERT_EQ(checked.violations.size(), 1u);
    EXPECT_EQ(checked.violations[0].offset, fewer.planeHeaders[1]);
    EXPECT_EQ(checked.violations[0].expected, "plane header of plane 1, image 2 of 2 (1B 54 01)");

    // The reverse: the header at index 1 is now the second image of plane 1, arriving where plane
    // 2 is due.
    plan.separate = 1;  // one announced, two sent
    plan.places = {{0, 0}, {100, 100}};
    const JobStream more = BuildJob(processor, plan);
    checked = Check(more.bytes);
    ASSERT_EQ(checked.violations.size(), 1u);
    EXPECT_EQ(checked.violations[0].offset, more.planeHeaders[1]);
    EXPECT_EQ(checked.violations[0].expected, "plane header of plane 2, image 1 of 1 (1B 54 02)");
}

TEST_F(StreamCheck, UnknownSetUpValuesAreAllReportedAndReadingGoesOn) {
    JobPlan plan;
    plan.copies = 256;  // the low byte reaches the printer: 0 copies
    plan.sheets = 2;
    JobStream stream = BuildJob(processor, plan);
    // The set-up begins behind the two bytes of the job start, and the overcoat byte is 13 bytes
    // into it, at offset 15. Only the first sheet's set-up is changed.
    const size_t overcoat = 2 + 13;
    stream.bytes[overcoat] = 1;
    const Checked checked = Check(stream.bytes);
    EXPECT_FALSE(checked.valid);
    // Sheet 1 gives two violations, copies and overcoat, and sheet 2 gives one for its copies.
    // Such values do not stop the reading, so both sheets are still printed.
    ASSERT_EQ(checked.violations.size(), 3u);
    EXPECT_EQ(checked.violations[0].offset, 2u + 7) << "copies of sheet 1";
    EXPECT_EQ(checked.violations[1].offset, overcoat);
    EXPECT_EQ(checked.violations[2].found, "0") << "copies of sheet 2, read after the first";
    EXPECT_EQ(checked.sheets.size(), 2u);

    std::vector<BYTE> badFormat = BuildJob(processor, JobPlan()).bytes;
    // The format byte is 4 bytes into the set-up, at offset 6. An unknown format gives this one
    // message although the planes behind it are intact.
    badFormat[2 + 4] = 3;
    const Checked refused = Check(badFormat);
    ASSERT_EQ(refused.violations.size(), 1u);
    EXPECT_EQ(refused.violations[0].Text(), "offset 6: expected sheet format 1 or 2, found 3");
}

TEST_F(StreamCheck, PlanesAfterASheetEndAreRefusedAndARepeatedJobIsAccepted) {
    // Every sheet brings its own set-up, so planes after a sheet end belong to no sheet. A job
    // sent twice (job copies) starts again with a job start.
    const JobStream one = BuildJob(processor, JobPlan());
    const std::vector<BYTE> &bytes = one.bytes;
    std::vector<BYTE> twice(bytes.begin(), bytes.end());
    twice.insert(twice.end(), bytes.begin(), bytes.end());
    const Checked repeated = Check(twice, 2);
    EXPECT_TRUE(repeated.valid) << (repeated.violations.empty() ? ""
                                                                : repeated.violations[0].Text());
    EXPECT_EQ(repeated.sheets.size(), 2u);

    // A whole job followed by its own planes and sheet end without a set-up, so the first surplus
    // plane header stands exactly at the length of the good job.
    std::vector<BYTE> banded(bytes.begin(), bytes.end());
    banded.insert(banded.end(), bytes.begin() + static_cast<ptrdiff_t>(one.planeHeaders[0]),
                  bytes.end());
    const Checked afterEnd = Check(banded);
    ASSERT_EQ(afterEnd.violations.size(), 1u);
    EXPECT_EQ(afterEnd.violations[0].offset, bytes.size()) << afterEnd.violations[0].Text();

    // Keeps the two bytes of the job start and goes straight on to the planes.
    std::vector<BYTE> planesFirst(bytes.begin(), bytes.begin() + 2);
    planesFirst.insert(planesFirst.end(),
                       bytes.begin() + static_cast<ptrdiff_t>(one.planeHeaders[0]), bytes.end());
    const Checked refused = Check(planesFirst);
    ASSERT_EQ(refused.violations.size(), 1u);
    EXPECT_EQ(refused.violations[0].offset, 2u) << "no sheet set-up yet";
}

TEST_F(StreamCheck, AFileThatIsNoStreamEndsWithOneMessage) {
    std::vector<BYTE> elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    elf.resize(100000, 0x90);
    const Checked checked = Check(elf, 4096);
    // Nearly 100000 further bytes follow, but the checker stops at the first command, and the
    // message quotes just the first four bytes.
    ASSERT_EQ(checked.violations.size(), 1u);
    EXPECT_EQ(checked.violations[0].Text(),
              "offset 0: expected job start (1B 52), found 7F 45 4C 46: this is no R-42 printer "
              "stream");
}

}  // namespace
}  // namespace emutest
