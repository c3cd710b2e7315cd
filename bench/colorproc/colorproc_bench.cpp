// Speed of the image processor on a full page, against ImageMagick's -modulate and -convolve,
// libvips's 3 x 3 integer convolution and memcpy of the same page, all on one thread, with the
// ratios printed at the end of the run.
#include <benchmark/benchmark.h>

#include <magick/MagickCore.h>
#include <vips/vips.h>
#include "ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "band.h"
#include "colorproc_module.h"
#include "photo.h"
#include "sharpen.h"
#include "tone.h"

namespace {

using colorproctest::Band;
using colorproctest::ToneControls;

constexpr int kWidth = 1280, kLines = 1848;
constexpr size_t kPixels = size_t(kWidth) * kLines;

// The page every contender works on: photo-like content over the whole page.
const Band &PhotoPage() {
    static const Band page = [] {
        Band band(kWidth, kLines, 24);
        colorproctest::FillPhotoLike(band.bits.data(), kWidth, kLines, band.control.SourcePitch,
                                     42);
        return band;
    }();
    return page;
}

// A white page with one photo of a quarter of its area in the middle.
const Band &MostlyWhitePage() {
    static const Band page = [] {
        Band band(kWidth, kLines, 24);
        const int photoWidth = kWidth / 2, photoLines = kLines / 2;
        Band photo(photoWidth, photoLines, 24);
        colorproctest::FillPhotoLike(photo.bits.data(), photoWidth, photoLines,
                                     photo.control.SourcePitch, 43);
        for (int y = 0; y < photoLines; ++y)
            std::memcpy(band.Pixel(kWidth / 4, kLines / 4 + y), photo.Pixel(0, y), photoWidth * 3);
        return band;
    }();
    return page;
}

IP_PARAMS PageParams(bool neutral) {
    IP_PARAMS params = colorproctest::PlaneParams(kWidth, kLines);
    if (!neutral) {
        ToneControls{2, 3, 4, 1, -1, 2}.ApplyTo(params);
        params.Sharpness = 5;
    }
    return params;
}

void SetPageCounters(benchmark::State &state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 3);
}

colorproctest::ColorprocModule &Processor() {
    static colorproctest::ColorprocModule processor;
    return processor;
}

// Pages converted as the graphics driver converts them, within a job (whose context keeps the
// colour adjustment's table), or with no job context, which leaves the adjustment without it.
enum class JobUse { InAJob, WithoutJob };

void RunPage(benchmark::State &state, const Band &page, bool neutral, JobUse use = JobUse::InAJob) {
    colorproctest::ColorprocModule &processor = Processor();
    if (!processor.Loaded()) {
        state.SkipWithError("colorproc.so did not load");
        return;
    }
    std::vector<BYTE> planes(IP_PLANE_BUFFER_BYTES);
    const IP_PARAMS params = PageParams(neutral);
    const colorproctest::Job job(processor);
    IP_CONTROL control = use == JobUse::InAJob ? job.Control(page.control) : page.control;
    DWORD byteCount = 0;
    for (auto _ : state) {
        processor.ipProc(&control, page.bits.data(), planes.data(), &byteCount, &params);
        benchmark::DoNotOptimize(planes.data());
        benchmark::ClobberMemory();
    }
    SetPageCounters(state);
}

void PagePhotoAllControls(benchmark::State &state) {
    RunPage(state, PhotoPage(), false);
}
void PagePhotoNeutral(benchmark::State &state) {
    RunPage(state, PhotoPage(), true);
}
void PageMostlyWhiteAllControls(benchmark::State &state) {
    RunPage(state, MostlyWhitePage(), false);
}
void PagePhotoAllControlsWithoutJob(benchmark::State &state) {
    RunPage(state, PhotoPage(), false, JobUse::WithoutJob);
}

// The page's three planes as IPProc separates them.
std::vector<BYTE> SeparatedPlanes() {
    std::vector<BYTE> planes(3 * kPixels);
    const Band &page = PhotoPage();
    for (int y = 0; y < kLines; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int plane = 0; plane < 3; ++plane)
                planes[plane * kPixels + size_t(y) * kWidth + x] =
                    page.bits[size_t(y) * page.control.SourcePitch + 3 * x + plane];
    return planes;
}

void ColourAdjustment(benchmark::State &state) {
    const std::vector<BYTE> separated = SeparatedPlanes();
    std::vector<BYTE> planes = separated;
    std::vector<double> work(colorproc::ToneAdjustment::kTableBytes / sizeof(double));
    const colorproc::ToneAdjustment tone(PageParams(false), work.data());
    for (auto _ : state) {
        state.PauseTiming();
        planes = separated;
        state.ResumeTiming();
        for (int y = 0; y < kLines; ++y) {
            const size_t line = size_t(y) * kWidth;
            tone.AdjustRow(&planes[line], &planes[kPixels + line], &planes[2 * kPixels + line],
                           kWidth);
        }
        benchmark::ClobberMemory();
    }
    SetPageCounters(state);
}

void SharpeningThreePlanes(benchmark::State &state) {
    const std::vector<BYTE> planes = SeparatedPlanes();
    std::vector<BYTE> out(planes.size());
    const colorproc::SharpenKernel &kernel = *colorproc::ChooseSharpenKernel(5);
    for (auto _ : state) {
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 1; y + 1 < kLines; ++y) {
                const BYTE *line = &planes[plane * kPixels + size_t(y) * kWidth];
                colorproc::SharpenLine(kernel, line - kWidth, line, line + kWidth,
                                       &out[plane * kPixels + size_t(y) * kWidth], kWidth);
            }
        benchmark::ClobberMemory();
    }
    SetPageCounters(state);
}

void MemcpyPage(benchmark::State &state) {
    const Band &page = PhotoPage();
    std::vector<BYTE> copy(page.bits.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), page.bits.data(), page.bits.size());
        benchmark::ClobberMemory();
    }
    SetPageCounters(state);
}

// The photo page without line padding, as the peers take it.
const std::vector<BYTE> &PackedPage() {
    static const std::vector<BYTE> packed = [] {
        std::vector<BYTE> bytes(kPixels * 3);
        const Band &page = PhotoPage();
        for (int y = 0; y < kLines; ++y)
            std::memcpy(&bytes[size_t(y) * kWidth * 3],
                        page.bits.data() + size_t(y) * page.control.SourcePitch, kWidth * 3);
        return bytes;
    }();
    return packed;
}

// ImageMagick works on its own copy of the page, one thread.
Image *MagickPage() {
    static Image *image = [] {
        ExceptionInfo *exception = AcquireExceptionInfo();
        Image *made =
            ConstituteImage(kWidth, kLines, "RGB", CharPixel, PackedPage().data(), exception);
        DestroyExceptionInfo(exception);
        return made;
    }();
    return image;
}

void MagickModulate(benchmark::State &state) {
    Image *image = MagickPage();
    // Repeated in place: the hue-saturation-brightness round trip costs the same for any pixel.
    for (auto _ : state)
        benchmark::DoNotOptimize(ModulateImage(image, "105,120,100"));
    SetPageCounters(state);
}

void MagickConvolve(benchmark::State &state) {
    Image *image = MagickPage();
    const double kernel[9] = {0, -2, 0, -2, 9, -2, 0, -2, 0};
    ExceptionInfo *exception = AcquireExceptionInfo();
    for (auto _ : state) {
        Image *result = ConvolveImage(image, 3, kernel, exception);
        benchmark::DoNotOptimize(result);
        DestroyImage(result);
    }
    DestroyExceptionInfo(exception);
    SetPageCounters(state);
}

void VipsConvolution(benchmark::State &state) {
    const std::vector<BYTE> &packed = PackedPage();
    VipsImage *in = vips_image_new_from_memory(packed.data(), packed.size(), kWidth, kLines, 3,
                                               VIPS_FORMAT_UCHAR);
    VipsImage *mask = vips_image_new_matrixv(3, 3, 0.0, -2.0, 0.0, -2.0, 9.0, -2.0, 0.0, -2.0, 0.0);
    std::vector<BYTE> result(packed.size());
    for (auto _ : state) {
        VipsImage *out = nullptr;
        if (vips_conv(in, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        VipsImage *memory = vips_image_new_from_memory(result.data(), result.size(), kWidth, kLines,
                                                       3, VIPS_FORMAT_UCHAR);
        if (vips_image_write(out, memory) != 0)
            state.SkipWithError(vips_error_buffer());
        g_object_unref(memory);
        g_object_unref(out);
        benchmark::ClobberMemory();
    }
    g_object_unref(mask);
    g_object_unref(in);
    SetPageCounters(state);
}

BENCHMARK(PagePhotoAllControls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PagePhotoNeutral)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageMostlyWhiteAllControls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PagePhotoAllControlsWithoutJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ColourAdjustment)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SharpeningThreePlanes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpyPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MagickModulate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MagickConvolve)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsConvolution)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    MagickCoreGenesis(argv[0], MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);
    if (VIPS_INIT(argv[0]) != 0)
        return 1;
    vips_concurrency_set(1);
    vips_cache_set_max(0);

    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios (time of ours / time of the peer, one thread, %d x %d page):\n", kWidth,
                kLines);
    benchsupport::PrintRatio(reporter, "colour adjustment / ImageMagick -modulate",
                             "ColourAdjustment", "MagickModulate", 0.8);
    benchsupport::PrintRatio(reporter, "IPProc all controls, sharpness 5 / ImageMagick -modulate",
                             "PagePhotoAllControls", "MagickModulate", 1.0);
    benchsupport::PrintRatio(reporter, "sharpening of three planes / libvips 3x3 integer conv",
                             "SharpeningThreePlanes", "VipsConvolution", 0.25);
    benchsupport::PrintRatio(reporter, "sharpening of three planes / ImageMagick -convolve 3x3",
                             "SharpeningThreePlanes", "MagickConvolve", 0);
    benchsupport::PrintRatio(reporter, "IPProc all controls / memcpy of the page",
                             "PagePhotoAllControls", "MemcpyPage", 0);
    benchsupport::PrintRatio(reporter, "IPProc neutral / memcpy of the page", "PagePhotoNeutral",
                             "MemcpyPage", 0);
    benchsupport::PrintRatio(reporter, "IPProc mostly white page / memcpy of the page",
                             "PageMostlyWhiteAllControls", "MemcpyPage", 0);

    benchmark::Shutdown();
    vips_shutdown();
    MagickCoreTerminus();
    return 0;
}
