// IPProc: separation into planes, the crop, the segmented source layout, sharpening at the
// band's borders and limits, the tone values of the controls, and refusals.
#include <gtest/gtest.h>

#include <string>

#include "band.h"
#include "photo.h"

namespace colorproctest {
namespace {

using PlaneTest = ColorprocTest;

// A grey of value v passes the neutral colour adjustment unchanged, so grey ramps show where
// every source pixel went.
BYTE RampGrey(int x, int y) {
    // The values run from 0 to 249 and so never equal the white, 255, that fills unused plane
    // bytes. One pixel to the right adds 7 and one line down adds 3, modulo 250, so a shift by one
    // pixel or one line shows: (0, 0) is 0, (1, 0) is 7 and (0, 1) is 3.
    return BYTE((x * 7 + y * 3) % 250);
}

// The parameter is the source's bits per pixel, so the same crop is checked for colour and for
// single-byte grey sources.
class SeparationTest : public ColorprocTest, public ::testing::WithParamInterface<int> {};

// The source is 50 pixels wide and the plane 40, so 5 pixels go from each side and plane pixel x
// shows source pixel x + 5. The band has 9 lines and the plane 12, which leaves lines below the
// band to check as well.
TEST_P(SeparationTest, WiderSourceIsCutEvenlyAndTheRestOfThePlanesIsWhite) {
    const int bitsPerPixel = GetParam();
    const int planeWidth = 40, planeLines = 12;
    Band band(planeWidth + 10, 9, bitsPerPixel);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < planeWidth + 10; ++x) {
            BYTE *pixel = band.Pixel(x, y);
            // With 24 bits the three bytes of a pixel get the same grey; with 8 bits there is a
            // single byte, which must appear in all three planes. Either way each plane is
            // expected to hold the same ramp.
            for (int byte = 0; byte < bitsPerPixel / 8; ++byte)
                pixel[byte] = RampGrey(x, y);
        }
    const Planes planes =
        Process(processor, band.control, band.bits.data(), PlaneParams(planeWidth, planeLines));
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < planeWidth; ++x)
                ASSERT_EQ(planes.At(plane, x, y), RampGrey(x + 5, y))
                    << "plane " << plane << " at " << x << "," << y;
        // The plane header's room and everything below the band are white.
        for (size_t byte = 0; byte < IP_PLANE_HEADER_BYTES; ++byte)
            EXPECT_EQ(planes.bytes[plane * IP_PLANE_REGION_BYTES + byte], 255);
        // The band's pixels end 9 * 40 = 360 bytes after the header's room; from there to the end
        // of the plane's region nothing but white may follow.
        for (size_t byte = IP_PLANE_HEADER_BYTES + 9 * planeWidth; byte < IP_PLANE_REGION_BYTES;
             ++byte)
            ASSERT_EQ(planes.bytes[plane * IP_PLANE_REGION_BYTES + byte], 255) << byte;
    }
}

INSTANTIATE_TEST_SUITE_P(BitsPerPixel, SeparationTest, ::testing::Values(24, 8));

// A source narrower than the plane is not centred: its 3 pixels stay at the left, and columns 3 to
// 7 of the 8 are white. The primaries differ in each channel, so swapped planes would show.
TEST_F(PlaneTest, ColourBytesGoToTheirPlanesAndANarrowSourceLeavesWhiteAtTheRight) {
    Band band(3, 2, 24);
    // Primaries and a grey survive the neutral adjustment as they are.
    const Rgb colours[] = {{255, 0, 0},  {0, 255, 0}, {0, 0, 255},
                           {10, 10, 10}, {0, 0, 0},   {255, 255, 0}};
    for (int index = 0; index < 6; ++index)
        band.SetRgb(index % 3, index / 3, colours[index]);
    const Planes planes = Process(processor, band.control, band.bits.data(), PlaneParams(8, 2));
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(planes.Colour(index % 3, index / 3), colours[index]) << index;
    for (int y = 0; y < 2; ++y)
        for (int x = 3; x < 8; ++x)
            EXPECT_EQ(planes.Colour(x, y), (Rgb{255, 255, 255}));
}

// A band of more than 64 KiB in the segmented layout: 21 lines of 3000 bytes fill a segment,
// and the next line begins at the next 64 KiB.
TEST_F(PlaneTest, SegmentedSourceSkipsToTheNextSegmentAfterEveryFullGroup) {
    const int width = 1000, lines = 50, pitch = 3000, perSegment = 65536 / pitch;
    ASSERT_EQ(perSegment, 21);
    for (WORD mode : {WORD(IP_SOURCE_SEGMENTED), WORD(IP_SOURCE_PLAIN)}) {
        for (WORD factor : {WORD(1), WORD(2)}) {
            Band band(width, lines, 24);
            const size_t stride = size_t(pitch) * factor;
            const bool segmented = mode == IP_SOURCE_SEGMENTED && stride <= 65536;
            const size_t groups = segmented ? 65536 / stride : 0;
            // The 4 MiB cover the farthest line of all four layouts, and the bytes between lines
            // and at the ends of segments hold 0x80 instead of ramp values, so reading from a
            // wrong offset shows.
            band.bits.assign(4 << 20, 0x80);
            for (int y = 0; y < lines; ++y) {
                const size_t offset =
                    segmented ? y / groups * 65536 + y % groups * stride : y * stride;
                for (int x = 0; x < width; ++x)
                    std::fill_n(band.bits.data() + offset + 3 * x, 3, RampGrey(x, y));
            }
            band.control.SourceMode = mode;
            band.control.SourceFactor = factor;
            const Planes planes =
                Process(processor, band.control, band.bits.data(), PlaneParams(width, lines));
            for (int y = 0; y < lines; ++y)
                for (int x = 0; x < width; x += 37)
                    ASSERT_EQ(planes.At(1, x, y), RampGrey(x, y))
                        << "mode " << mode << " factor " << factor << " line " << y;
        }
    }
}

// One dark pixel on white: every kernel leaves the band's first and last line and each line's
// first and last pixel alone.
TEST_F(PlaneTest, SharpeningLeavesTheBandBordersAlone) {
    // The spots lie mid-way along the first line, the last line, the left edge and the right edge.
    // A border pixel lacks some of its eight neighbours, so filtering it would read outside the
    // band.
    const int width = 9, lines = 7;
    const int spots[][2] = {{4, 0}, {4, 6}, {0, 3}, {8, 3}};
    // The loop takes in every setting from -5 to 5, so each kernel in that range is held to the
    // same border rule.
    for (SHORT sharpness = -5; sharpness <= 5; ++sharpness) {
        for (const auto &spot : spots) {
            Band band(width, lines, 24);
            band.SetRgb(spot[0], spot[1], {100, 100, 100});
            IP_PARAMS params = PlaneParams(width, lines);
            params.Sharpness = sharpness;
            const Planes planes = Process(processor, band.control, band.bits.data(), params);
            EXPECT_EQ(planes.Colour(spot[0], spot[1]), (Rgb{100, 100, 100}))
                << "sharpness " << sharpness << " spot " << spot[0] << "," << spot[1];
        }
    }
}

// Both results lie at the limits of a byte: the spot ends at 0 and its neighbours at 255. A value
// that wrapped instead of being limited would turn black into light or white into dark. In a 5 by
// 5 band the spot and its eight neighbours are all off the border and so are filtered.
TEST_F(PlaneTest, SharpnessFiveDrivesADarkSpotToBlackAndItsNeighboursStayWhite) {
    Band band(5, 5, 24);
    band.SetRgb(2, 2, {60, 60, 60});
    IP_PARAMS params = PlaneParams(5, 5);
    params.Sharpness = 5;
    const Planes planes = Process(processor, band.control, band.bits.data(), params);
    EXPECT_EQ(planes.Colour(2, 2), (Rgb{0, 0, 0}));
    for (const auto &[x, y] : {std::pair{1, 2}, {3, 2}, {2, 1}, {2, 3}, {1, 1}})
        EXPECT_EQ(planes.Colour(x, y), (Rgb{255, 255, 255})) << x << "," << y;
}

// The spot is black, so its own weight adds nothing and the sum comes from its neighbours alone:
// 304 * 255 / 100 = 775.2, limited to 255. In an all-white area the weights add up to 100 and
// leave 255; a neighbour of the spot misses just the weight that falls on the spot. The corner's
// 163.2 loses its fraction and becomes 163.
TEST_F(PlaneTest, SofteningSpreadsADarkSpotOverItsNeighbours) {
    Band band(5, 5, 24);
    band.SetRgb(2, 2, {0, 0, 0});
    IP_PARAMS params = PlaneParams(5, 5);
    params.Sharpness = -5;
    const Planes planes = Process(processor, band.control, band.bits.data(), params);
    // The spot itself: its white neighbours give (4 * 36 + 4 * 40) * 255 / 100, limited to 255.
    EXPECT_EQ(planes.At(0, 2, 2), 255);
    // An edge neighbour: 255 * (100 - 40) / 100 = 153; a corner: 255 * (100 - 36) / 100 = 163.
    EXPECT_EQ(planes.At(0, 1, 2), 153);
    EXPECT_EQ(planes.At(0, 1, 1), 163);
}

// Settings whose sharpening is no filtering at all, in range or not, give the planes of
// sharpness 0 on a photo.
TEST_F(PlaneTest, SharpnessTwoAndOutOfRangeSettingsLeavePixelsUnchanged) {
    Band band(64, 48, 24);
    FillPhotoLike(band.bits.data(), 64, 48, band.control.SourcePitch, 7);
    const Planes plain = Process(processor, band.control, band.bits.data(), PlaneParams(64, 48));
    // 2 is the setting within the range that does not filter; 6 and -6 are the first values
    // outside it, and the extremes of SHORT would show up a range check that overflows or an index
    // taken from the raw setting.
    for (SHORT sharpness : {2, 6, -6, 0x7FFF, -0x8000}) {
        IP_PARAMS params = PlaneParams(64, 48);
        params.Sharpness = sharpness;
        // The comparison covers the whole buffer, so the header's room and the white remainder
        // must match too.
        EXPECT_TRUE(Process(processor, band.control, band.bits.data(), params).bytes == plain.bytes)
            << "sharpness " << sharpness;
    }
}

// The controls are listed as brightness, contrast, saturate, red, green and blue.
struct ToneCase {
    const char *name;
    Rgb pixel;
    ToneControls controls;
    Rgb expected;
};

// Setting 5 of a colour balance adds 32 and -5 takes 32 away, limited to 0 to 255: 240 + 32
// becomes 255 and 20 - 32 becomes 0. Pure white skips every control, but only when all three
// channels are 255: in (254, 255, 255) even the full channels drop by 32 to 223.
TEST_F(PlaneTest, ToneControlsGiveTheirValues) {
    const ToneCase cases[] = {
        {"brightness 5 on mid-grey", {128, 128, 128}, {5, 0, 0, 0, 0, 0}, {160, 160, 160}},
        {"contrast -5 on 228", {228, 228, 228}, {0, -5, 0, 0, 0, 0}, {178, 178, 178}},
        {"red balance +32", {100, 100, 100}, {0, 0, 0, 5, 0, 0}, {132, 100, 100}},
        {"red balance limited", {240, 100, 100}, {0, 0, 0, 5, 0, 0}, {255, 100, 100}},
        {"green balance limited at 0", {20, 20, 20}, {0, 0, 0, 0, -5, 0}, {20, 0, 20}},
        {"pure white untouched", {255, 255, 255}, {-5, 5, 10, -5, 5, -5}, {255, 255, 255}},
        {"almost white is adjusted", {254, 255, 255}, {-5, 0, 0, 0, 0, 0}, {222, 223, 223}},
        {"full saturation", {200, 100, 100}, {0, 0, 10, 0, 0, 0}, {200, 0, 0}},
        {"out-of-range controls are neutral",
         {200, 100, 100},
         {6, -6, 11, 9, -9, 6},
         {200, 100, 100}},
    };
    for (const ToneCase &tone : cases) {
        // All nine pixels have the same colour and sharpness stays at 0, so the centre pixel read
        // below shows the tone controls alone.
        Band band(3, 3, 24);
        band.Fill(0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                band.SetRgb(x, y, tone.pixel);
        IP_PARAMS params = PlaneParams(3, 3);
        tone.controls.ApplyTo(params);
        const Planes planes = Process(processor, band.control, band.bits.data(), params);
        const Rgb result = planes.Colour(1, 1);
        EXPECT_EQ(result, tone.expected)
            << tone.name << ": got " << result.red << "," << result.green << "," << result.blue;
        // The oracle is held to the same written-out values, so an error common to it and the
        // module cannot pass as agreement.
        EXPECT_EQ(ReferenceAdjust(tone.pixel, params), tone.expected) << tone.name << " (oracle)";
    }
}

// Saturate 7 is 1.0 + 0.1 x 7 = 1.7000000000000002, computed as the rule is written; with the
// literal 1.7 this colour would come out as (0, 19, 2).
TEST_F(PlaneTest, SaturateSevenIsTheComputedFactor) {
    // The colour is picked so that the last digit of the factor decides. Blue is 10 below the
    // largest channel, and 19 - 10 * 1.7 would be 2; the slightly larger factor lands just below
    // 2, and dropping the fraction gives 1. Red is 11 below: 19 - 18.7 = 0.3 gives 0 with either
    // factor.
    const Rgb colour{8, 19, 9}, expected{0, 19, 1};
    Band band(3, 3, 24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            band.SetRgb(x, y, colour);
    IP_PARAMS params = PlaneParams(3, 3);
    ToneControls{0, 0, 7, 0, 0, 0}.ApplyTo(params);
    auto text = [](Rgb rgb) {
        return std::to_string(rgb.red) + "," + std::to_string(rgb.green) + "," +
               std::to_string(rgb.blue);
    };
    const Rgb oracle = ReferenceAdjust(colour, params);
    EXPECT_EQ(oracle, expected) << "oracle: expected " << text(expected) << " got " << text(oracle);
    // In a job the adjustment can use the context's table, without one it has none; both ways must
    // round this colour alike.
    for (const bool inAJob : {true, false}) {
        const Planes planes =
            inAJob ? Process(processor, band.control, band.bits.data(), params)
                   : ProcessWithoutJob(processor, band.control, band.bits.data(), params);
        const Rgb actual = planes.Colour(1, 1);
        EXPECT_EQ(actual, expected) << (inAJob ? "in a job" : "without a job context")
                                    << ": expected " << text(expected) << " got " << text(actual);
    }
}

// Each refusal starts from fresh copies of a band and parameters that fit and spoils them in one
// respect, so the failure can be put down to that.
TEST_F(PlaneTest, BandsThatDoNotFitTheBuffersAreRefused) {
    std::vector<BYTE> planes(IP_PLANE_BUFFER_BYTES);
    Band good(16, 4, 24);
    const IP_PARAMS fits = PlaneParams(16, 4);
    struct Refusal {
        const char *name;
        void (*spoil)(IP_CONTROL &, IP_PARAMS &);
    };
    const Refusal refusals[] = {
        {"16 bits per pixel", [](IP_CONTROL &c, IP_PARAMS &) { c.SourceBitsPerPixel = 16; }},
        {"negative plane width", [](IP_CONTROL &, IP_PARAMS &p) { p.PlaneWidth = -16; }},
        {"pitch shorter than a line", [](IP_CONTROL &c, IP_PARAMS &) { c.SourcePitch = 45; }},
        {"more lines than a plane holds",
         [](IP_CONTROL &c, IP_PARAMS &p) {
             // Width and pitch are kept consistent, 2000 pixels at 3 bytes being 6000, so that
             // only the size is wrong: 2000 * 1600 is 3,200,000 bytes for a plane.
             p.PlaneWidth = 2000;
             c.SourceWidth = 2000;
             c.SourcePitch = 6000;
             c.SourceLines = 1600;
         }},
    };
    for (const Refusal &refusal : refusals) {
        IP_CONTROL control = good.control;
        IP_PARAMS params = fits;
        refusal.spoil(control, params);
        DWORD byteCount = 0;
        EXPECT_FALSE(
            processor.ipProc(&control, good.bits.data(), planes.data(), &byteCount, &params))
            << refusal.name;
    }
    // The calls below each leave out one argument and share one control record, which the last
    // call uses again.
    IP_CONTROL control = good.control;
    DWORD byteCount = 0;
    EXPECT_FALSE(processor.ipProc(nullptr, good.bits.data(), planes.data(), &byteCount, &fits));
    EXPECT_FALSE(processor.ipProc(&control, nullptr, planes.data(), &byteCount, &fits));
    EXPECT_FALSE(processor.ipProc(&control, good.bits.data(), nullptr, &byteCount, &fits));
    EXPECT_FALSE(processor.ipProc(&control, good.bits.data(), planes.data(), &byteCount, nullptr));
    // The same arguments, complete, are accepted. Without this check a module that refused
    // everything would pass the test.
    EXPECT_TRUE(processor.ipProc(&control, good.bits.data(), planes.data(), &byteCount, &fits));
}

}  // namespace
}  // namespace colorproctest
