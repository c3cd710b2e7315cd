// The printer command stream of IPControl: exact bytes, the job context and refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "colorproc/imageprocessor.h"
#include "colorproc_module.h"

namespace colorproctest {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using CommandTest = ColorprocTest;

// Fields without an argument here stay zero from the value initialisation, so a case depends on
// these four alone.
IP_PARAMS SheetParams(SHORT paperId, SHORT copies, SHORT separate, SHORT overcoat) {
    IP_PARAMS params{};
    params.PaperId = paperId;
    params.Copies = copies;
    params.Separate = separate;
    params.Overcoat = overcoat;
    return params;
}

// One sheet set-up request and the whole stream it must give, so a changed order of commands fails
// as surely as a changed value.
struct SheetCase {
    IP_PARAMS params;
    std::vector<BYTE> bytes;
};

// The stream is a two-byte command followed by five three-byte ones, 17 bytes in all: 1B 4D, then
// 1B 53 with the format, 1B 4E with the copies, 1B 44 with the images per sheet, 1B 59 with the
// overcoat and 1B 5A with 0. Paper 258 gives format 1, the others here 2. 300 copies are 0x12C and
// go out as 0x2C. Overcoat 0 is sent as 2 and any nonzero value here, 1 or -1, as 0.
TEST_F(CommandTest, SheetSetUpWritesFormatCopiesImagesAndOvercoat) {
    const SheetCase cases[] = {
        {SheetParams(258, 3, 4, 0),
         {0x1B, 0x4D, 0x1B, 0x53, 0x01, 0x1B, 0x4E, 0x03, 0x1B, 0x44, 0x09, 0x1B, 0x59, 0x02, 0x1B,
          0x5A, 0x00}},
        // Any other paper takes the first format; the copy count's low byte; overcoat on.
        {SheetParams(9, 300, 2, 1),
         {0x1B, 0x4D, 0x1B, 0x53, 0x02, 0x1B, 0x4E, 0x2C, 0x1B, 0x44, 0x02, 0x1B, 0x59, 0x00, 0x1B,
          0x5A, 0x00}},
        {SheetParams(257, 1, 5, -1),
         {0x1B, 0x4D, 0x1B, 0x53, 0x02, 0x1B, 0x4E, 0x01, 0x1B, 0x44, 0x10, 0x1B, 0x59, 0x00, 0x1B,
          0x5A, 0x00}},
    };
    for (const SheetCase &sheet : cases) {
        // The record is zeroed and no job has been started, so sheet set-up must work with a null
        // job context.
        IP_CONTROL control{};
        const RequestResult result =
            Request(processor, control, IP_REQUEST_START_SHEET, sheet.params);
        ASSERT_TRUE(result.result);
        EXPECT_EQ(result.byteCount, IP_SHEET_SETUP_BYTES);
        EXPECT_THAT(result.bytes, ElementsAreArray(sheet.bytes))
            << "paper " << sheet.params.PaperId;
    }
}

// Only Separate 2 to 5 have a layout, giving 2, 4, 9 and 16 images. The values on either side, -1
// to 1 and 6, and the largest SHORT must fall back to 1 rather than reach past the known layouts.
TEST_F(CommandTest, ImagesPerSheetFollowSeparate) {
    // Separate values without a layout of their own print one image per sheet.
    const std::pair<SHORT, BYTE> cases[] = {{-1, 1}, {0, 1},  {1, 1}, {2, 2},     {3, 4},
                                            {4, 9},  {5, 16}, {6, 1}, {0x7FFF, 1}};
    for (const auto &[separate, images] : cases) {
        IP_CONTROL control{};
        const RequestResult result =
            Request(processor, control, IP_REQUEST_START_SHEET, SheetParams(1, 1, separate, 0));
        // A failed request gives no bytes, so the size must be asserted before one is picked out
        // by index.
        ASSERT_EQ(result.bytes.size(), IP_SHEET_SETUP_BYTES);
        // Offset 10 is the argument of 1B 44: two bytes of 1B 4D, then three each for format and
        // copies, put that command at offsets 8 to 10.
        EXPECT_EQ(result.bytes[10], images) << "Separate " << separate;
    }
}

// The header is 1B 54, one byte of plane number, then X, Y, width and lines at two bytes each, 11
// bytes in all. Width 1104 is 0x0450 and goes out as 50 04; 1468 lines are 0x05BC and go out as BC
// 05.
TEST_F(CommandTest, PlaneHeaderCarriesPlaneNumberPlacementAndSize) {
    IP_PARAMS params{};
    params.PlaneNumber = 2;
    params.PlaneX = 10;
    params.PlaneY = 20;
    params.PlaneWidth = 1104;
    params.PlaneLines = 1468;
    IP_CONTROL control{};
    RequestResult result = Request(processor, control, IP_REQUEST_PLANE_HEADER, params);
    ASSERT_TRUE(result.result);
    EXPECT_THAT(result.bytes, ElementsAreArray<BYTE>({0x1B, 0x54, 0x02, 0x0A, 0x00, 0x14, 0x00,
                                                      0x50, 0x04, 0xBC, 0x05}));

    // Only the low byte of the plane number is sent; numbers go out as 16 bits, little-endian.
    params.PlaneNumber = 0x0103;
    // A negative placement is sent in two's complement: -2 is 0xFFFE, so FE FF.
    params.PlaneX = -2;
    params.PlaneY = 0x1234;
    result = Request(processor, control, IP_REQUEST_PLANE_HEADER, params);
    EXPECT_THAT(result.bytes, ElementsAreArray<BYTE>({0x1B, 0x54, 0x03, 0xFE, 0xFF, 0x34, 0x12,
                                                      0x50, 0x04, 0xBC, 0x05}));
}

TEST_F(CommandTest, JobStartCreatesTheContextAndJobEndFreesIt) {
    IP_CONTROL control{};
    control.JobContext = reinterpret_cast<PVOID>(0x1234);  // whatever the record held before
    const IP_PARAMS params{};
    // Load must overwrite the stale pointer without using it, since 0x1234 is no handle and a
    // caller's record may be uninitialised.
    ASSERT_TRUE(Request(processor, control, IP_REQUEST_LOAD, params).result);
    EXPECT_EQ(control.JobContext, nullptr);

    const RequestResult start = Request(processor, control, IP_REQUEST_START_JOB, params);
    ASSERT_TRUE(start.result);
    EXPECT_THAT(start.bytes, ElementsAreArray<BYTE>({0x1B, 0x52}));
    ASSERT_NE(control.JobContext, nullptr);
    // A nonzero size shows that the context is a live global memory handle and not just some
    // non-null value.
    EXPECT_GT(GlobalSize(control.JobContext), 0u);

    const RequestResult end = Request(processor, control, IP_REQUEST_END_JOB, params);
    ASSERT_TRUE(end.result);
    EXPECT_THAT(end.bytes, IsEmpty());
    EXPECT_EQ(control.JobContext, nullptr);
    // Unload comes after the job has ended, so it meets a null context and must still succeed and
    // leave it null.
    ASSERT_TRUE(Request(processor, control, IP_REQUEST_UNLOAD, params).result);
    EXPECT_EQ(control.JobContext, nullptr);
}

TEST_F(CommandTest, SheetEndAndTheSilentRequests) {
    IP_CONTROL control{};
    const IP_PARAMS params{};
    const RequestResult end = Request(processor, control, IP_REQUEST_END_SHEET, params);
    ASSERT_TRUE(end.result);
    EXPECT_THAT(end.bytes, ElementsAreArray<BYTE>({0x1B, 0x50}));
    // These requests succeed with a count of zero, which sets them apart from refused requests,
    // where the count keeps its old value.
    for (DWORD request : {IP_REQUEST_END_PAGE, IP_REQUEST_RESERVED, IP_REQUEST_UNLOAD}) {
        const RequestResult silent = Request(processor, control, request, params);
        EXPECT_TRUE(silent.result) << "request " << request;
        EXPECT_EQ(silent.byteCount, 0u) << "request " << request;
    }
}

TEST_F(CommandTest, UnknownRequestsAndMissingArgumentsFailWithoutTouchingTheCount) {
    IP_CONTROL control{};
    const IP_PARAMS params{};
    BYTE output[32] = {};
    // 0 and 10 are small unknown numbers; 0x10003 has 3 in its low word, so a request cut to 16
    // bits would be taken for another one.
    for (DWORD request : {0u, 10u, 0x10003u, 0xFFFFFFFFu}) {
        DWORD byteCount = 77;
        EXPECT_FALSE(processor.ipControl(&control, request, output, &byteCount, &params));
        EXPECT_EQ(byteCount, 77u) << "request " << request;
    }
    // One count serves all the refusals below, so a write by any of them shows in the single check
    // at the end.
    DWORD byteCount = 77;
    EXPECT_FALSE(processor.ipControl(nullptr, IP_REQUEST_END_SHEET, output, &byteCount, &params));
    EXPECT_FALSE(processor.ipControl(&control, IP_REQUEST_END_SHEET, output, nullptr, &params));
    EXPECT_FALSE(processor.ipControl(&control, IP_REQUEST_END_SHEET, nullptr, &byteCount, &params));
    // Only requests that read the parameters are tried without them here: sheet set-up and the
    // plane header take their values from there.
    EXPECT_FALSE(
        processor.ipControl(&control, IP_REQUEST_START_SHEET, output, &byteCount, nullptr));
    EXPECT_FALSE(
        processor.ipControl(&control, IP_REQUEST_PLANE_HEADER, output, &byteCount, nullptr));
    // Job start is the request that allocates, so a refusal for want of an output buffer must not
    // leave a context behind; the next check looks for one.
    EXPECT_FALSE(processor.ipControl(&control, IP_REQUEST_START_JOB, nullptr, &byteCount, &params));
    EXPECT_EQ(control.JobContext, nullptr);
    EXPECT_EQ(byteCount, 77u);
}

}  // namespace
}  // namespace colorproctest
