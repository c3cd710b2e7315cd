// Source bands for IPProc and the plane buffer it fills.
#include "band.h"

namespace colorproctest {

// Sets up a control record and pixels that agree with each other, starting as an all-white band,
// so a test only has to draw what differs.
Band::Band(int width, int lines, int bitsPerPixel) {
    control.SourceMode = IP_SOURCE_PLAIN;
    control.SourceFactor = 1;
    control.SourceBitsPerPixel = WORD(bitsPerPixel);
    control.SourceWidth = WORD(width);
    control.SourceLines = WORD(lines);
    // Lines are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and get a pitch
    // of 16.
    control.SourcePitch = WORD((width * bitsPerPixel / 8 + 3) & ~3);
    bits.assign(size_t(control.SourcePitch) * lines, 255);
}

// Stores red first and writes three bytes, so the band needs at least 24 bits per pixel. At 32
// bits the fourth byte is left alone.
void Band::SetRgb(int x, int y, Rgb colour) {
    BYTE *pixel = Pixel(x, y);
    pixel[0] = BYTE(colour.red);
    pixel[1] = BYTE(colour.green);
    pixel[2] = BYTE(colour.blue);
}

IP_PARAMS PlaneParams(int planeWidth, int planeLines) {
    // Value initialisation zeroes every control that isn't set below.
    IP_PARAMS params{};
    params.PlaneWidth = SHORT(planeWidth);
    params.PlaneLines = SHORT(planeLines);
    params.Saturate = 0;
    return params;
}

// Sends load and then start through the same control_, which must hold a job context afterwards.
// Only a reference to the processor is kept, so it has to outlive the job.
Job::Job(const ColorprocModule &processor) : processor_(processor) {
    IP_PARAMS params{};
    std::vector<BYTE> output(64);
    DWORD byteCount = 0;
    EXPECT_TRUE(
        processor_.ipControl(&control_, IP_REQUEST_LOAD, output.data(), &byteCount, &params));
    EXPECT_TRUE(
        processor_.ipControl(&control_, IP_REQUEST_START_JOB, output.data(), &byteCount, &params));
    EXPECT_TRUE(Started());
}

// Undoes the constructor in reverse order, ending the job before unloading.
Job::~Job() {
    IP_PARAMS params{};
    std::vector<BYTE> output(64);
    DWORD byteCount = 0;
    EXPECT_TRUE(
        processor_.ipControl(&control_, IP_REQUEST_END_JOB, output.data(), &byteCount, &params));
    EXPECT_TRUE(
        processor_.ipControl(&control_, IP_REQUEST_UNLOAD, output.data(), &byteCount, &params));
}

// Copies the band's record, so the band itself stays free of the context. The copy is usable only
// while this job lives.
IP_CONTROL Job::Control(const IP_CONTROL &band) const {
    IP_CONTROL record = band;
    record.JobContext = control_.JobContext;
    return record;
}

namespace {

Planes ProcessRecord(const ColorprocModule &processor, IP_CONTROL &record, const BYTE *source,
                     const IP_PARAMS &params) {
    Planes planes{std::vector<BYTE>(IP_PLANE_BUFFER_BYTES, 0x5A), params.PlaneWidth};
    // An arbitrary non-zero count, so that any write to it by ipProc shows up in the check below.
    DWORD byteCount = 4321;
    EXPECT_TRUE(processor.ipProc(&record, source, planes.bytes.data(), &byteCount, &params));
    EXPECT_EQ(byteCount, 4321u);
    return planes;
}

}  // namespace

Planes Process(const ColorprocModule &processor, const IP_CONTROL &control, const BYTE *source,
               const IP_PARAMS &params) {
    if (control.JobContext != nullptr) {
        // ipProc takes a record it may modify, so it gets a copy and the caller's stays as it was.
        IP_CONTROL record = control;
        return ProcessRecord(processor, record, source, params);
    }
    // Must stay in scope until ProcessRecord has returned, because its destructor ends the job
    // that the record points to.
    const Job job(processor);
    IP_CONTROL record = job.Control(control);
    return ProcessRecord(processor, record, source, params);
}

Planes ProcessWithoutJob(const ColorprocModule &processor, const IP_CONTROL &control,
                         const BYTE *source, const IP_PARAMS &params) {
    IP_CONTROL record = control;
    // Clears the context even if the caller's record has one.
    record.JobContext = nullptr;
    return ProcessRecord(processor, record, source, params);
}

}  // namespace colorproctest
