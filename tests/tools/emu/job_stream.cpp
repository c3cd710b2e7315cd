// Printer byte streams for the emulator's tests, written by the image processor's IPControl.
#include "job_stream.h"

#include <png.h>

namespace emutest {

// Assembles a complete job by sending the image processor its requests in job order and writing
// the plane lines in between; ReadPng is the way back from a printed sheet. PlaneValue derives a
// pixel from its position, so a test can compute the expected byte without keeping the planes. The
// sum wraps at 256: sheet 2, plane 3, image 4 at 39,29 gives 635, stored as 123.
BYTE PlaneValue(int sheet, int plane, int image, int x, int y) {
    return static_cast<BYTE>(sheet * 31 + plane * 67 + image * 13 + x * 3 + y * 7);
}

namespace {

// The same control passes through all requests of a job. A refused request is recorded as a
// failure, but the job goes on.
void Append(JobStream &stream, const colorproctest::ColorprocModule &processor, IP_CONTROL &control,
            DWORD request, const IP_PARAMS &params) {
    const colorproctest::RequestResult result =
        colorproctest::Request(processor, control, request, params);
    EXPECT_TRUE(result.result) << "request " << request;
    stream.bytes.insert(stream.bytes.end(), result.bytes.begin(), result.bytes.end());
}

}  // namespace

JobStream BuildJob(const colorproctest::ColorprocModule &processor, const JobPlan &request) {
    // A copy, since a plan without places gets one image at 10,20.
    JobPlan plan = request;
    if (plan.places.empty())
        plan.places.emplace_back(10, 20);
    JobStream stream;
    IP_CONTROL control{};
    IP_PARAMS params{};
    params.PaperId = plan.paperId;
    params.Copies = plan.copies;
    params.Separate = plan.separate;
    params.Overcoat = plan.overcoat;
    params.PlaneWidth = plan.width;
    params.PlaneLines = plan.lines;
    Append(stream, processor, control, IP_REQUEST_LOAD, params);
    Append(stream, processor, control, IP_REQUEST_START_JOB, params);
    for (int sheet = 1; sheet <= plan.sheets; ++sheet) {
        Append(stream, processor, control, IP_REQUEST_START_SHEET, params);
        for (int plane = 1; plane <= 3; ++plane) {
            // Images run inside planes: four places give four headers for plane 1 before plane 2
            // starts.
            for (size_t image = 0; image < plan.places.size(); ++image) {
                params.PlaneNumber = static_cast<SHORT>(plane);
                params.PlaneX = plan.places[image].first;
                params.PlaneY = plan.places[image].second;
                // Taken before the request, so the offset is that of the header's first byte.
                stream.planeHeaders.push_back(stream.bytes.size());
                Append(stream, processor, control, IP_REQUEST_PLANE_HEADER, params);
                for (int y = 0; y < plan.lines; ++y)
                    for (int x = 0; x < plan.width; ++x)
                        stream.bytes.push_back(
                            PlaneValue(sheet, plane, static_cast<int>(image) + 1, x, y));
            }
        }
        stream.sheetEnds.push_back(stream.bytes.size());
        Append(stream, processor, control, IP_REQUEST_END_SHEET, params);
        Append(stream, processor, control, IP_REQUEST_END_PAGE, params);
    }
    Append(stream, processor, control, IP_REQUEST_END_JOB, params);
    Append(stream, processor, control, IP_REQUEST_UNLOAD, params);
    return stream;
}

bool ReadPng(const std::string &path, int &width, int &height, std::vector<BYTE> &pixels) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format must be set before PNG_IMAGE_SIZE, which depends on it: 1280 by 1848 needs
    // 7096320 bytes at three per pixel.
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.resize(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

}  // namespace emutest
