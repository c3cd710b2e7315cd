// Speed of the image processor on a full page, against ImageMagick's -modulate and -convolve,
// libvips's hue-saturation-value round trip and 3 x 3 integer convolution and memcpy of the same
// page, all on one thread (libvips with its operation cache off), with the ratios printed at the
// end of the run. Every IPProc run is checked against the double-precision oracle's planes.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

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
#include "reference_processor.h"
#include "sharpen.h"
#include "tone.h"

namespace {

using colorproctest::Band;
using colorproctest::ToneControls;

// One page is 1280 x 1848 = 2,365,440 pixels, or 7,096,320 bytes at three bytes a pixel. Every
// contender is given this size, so the times can be divided by each other directly.
constexpr int kWidth = 1280, kLines = 1848;
constexpr size_t kPixels = size_t(kWidth) * kLines;

// The page every contender works on: photo-like content over the whole page.
const Band &PhotoPage() {
    // Built on the first call and kept for the whole run. Its address never changes, which
    // ExpectedPlanes relies on when it uses the address as a key.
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
        // Half the width and half the lines, 640 x 924, make a quarter of the page's area.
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

// Both RunPage and ExpectedPlanes take their settings from here, so IPProc and the oracle always
// work from the same parameters. ColourAdjustment also uses the non-neutral set. A neutral page
// keeps what PlaneParams returns.
IP_PARAMS PageParams(bool neutral) {
    IP_PARAMS params = colorproctest::PlaneParams(kWidth, kLines);
    if (!neutral) {
        ToneControls{2, 3, 4, 1, -1, 2}.ApplyTo(params);
        // SharpeningThreePlanes asks for its kernel with the same 5; change both together, or the
        // step and the whole page no longer do the same sharpening.
        params.Sharpness = 5;
    }
    return params;
}

// Counts full pages of pixels, three bytes each, whatever a contender really touches, so the rates
// of ours and the peers share one base. Ten iterations give 23,654,400 items and 70,963,200 bytes.
void SetPageCounters(benchmark::State &state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 3);
}

// One module for all benchmarks, constructed on first use. Callers must check Loaded() before
// calling through it, as RunPage does.
colorproctest::ColorprocModule &Processor() {
    static colorproctest::ColorprocModule processor;
    return processor;
}

// Pages converted as the graphics driver converts them, within a job (whose context keeps the
// colour adjustment's table), or with no job context, which leaves the adjustment without it.
enum class JobUse { InAJob, WithoutJob };

// The oracle's planes of a page, computed once per page and settings.
const std::vector<BYTE> &ExpectedPlanes(const Band &page, bool neutral) {
    // The key is the page's address, not its content, so only pages that live for the whole run,
    // such as the two static ones, may be passed in. A std::map does not move its elements on
    // insertion, so a reference returned earlier stays valid when another page or setting is
    // added.
    static std::map<std::pair<const Band *, bool>, std::vector<BYTE>> expected;
    auto found = expected.find({&page, neutral});
    if (found == expected.end())
        found = expected
                    .emplace(std::make_pair(&page, neutral),
                             colorproctest::ReferencePlanes(page.control, page.bits.data(),
                                                            PageParams(neutral)))
                    .first;
    return found->second;
}

// Warm figures run a page after a page, so the source, the planes and IPProc's tables (the
// neutral round trip's 4 MiB table among them) stay in the caches. Cold figures first write a
// buffer twice the size of the last-level cache, outside the timing, for ours and the peer alike.
enum class Caches { Warm, Cold };

// Writes one byte in every 64, the size of a cache line on common x86 processors, so the 96 MiB
// are covered with 1,572,864 writes instead of one for each byte. The clobber at the end keeps the
// compiler from dropping the stores, whose values nothing reads.
void EvictCaches() {
    static std::vector<BYTE> sweep(size_t{96} << 20);
    for (size_t offset = 0; offset < sweep.size(); offset += 64)
        sweep[offset] = BYTE(sweep[offset] + 1);
    benchmark::ClobberMemory();
}

// Only the ipProc call and the two compiler barriers after it are meant to be timed. Loading the
// module, computing the oracle's planes and allocating the buffer happen before the loop, while
// comparing, refilling and evicting happen with the timer paused.
void RunPage(benchmark::State &state, const Band &page, bool neutral, JobUse use = JobUse::InAJob,
             Caches caches = Caches::Warm) {
    colorproctest::ColorprocModule &processor = Processor();
    if (!processor.Loaded()) {
        state.SkipWithError("colorproc.so did not load");
        return;
    }
    const std::vector<BYTE> &expected = ExpectedPlanes(page, neutral);
    // The comparison below is between whole vectors, sizes included, so the oracle's planes must
    // also be IP_PLANE_BUFFER_BYTES long to match.
    std::vector<BYTE> planes(IP_PLANE_BUFFER_BYTES);
    const IP_PARAMS params = PageParams(neutral);
    // Constructed in both modes, though only InAJob takes its control from it. It must outlive the
    // loop, since every page of a run belongs to this one job.
    const colorproctest::Job job(processor);
    // A local copy, because ipProc takes a pointer to a mutable control while the page is const
    // and shared by other benchmarks.
    IP_CONTROL control = use == JobUse::InAJob ? job.Control(page.control) : page.control;
    DWORD byteCount = 0;
    for (auto _ : state) {
        const BOOL done =
            processor.ipProc(&control, page.bits.data(), planes.data(), &byteCount, &params);
        // Together these two make the compiler treat the planes as read, so the work cannot be
        // removed or moved past the end of the timed stretch.
        benchmark::DoNotOptimize(planes.data());
        benchmark::ClobberMemory();
        state.PauseTiming();
        // Must be evaluated before the fill below overwrites the planes. A false return from
        // ipProc counts as a mismatch without looking at the bytes.
        const bool same = done && planes == expected;
        // Dirty again, so that the next run must write every byte itself.
        std::fill(planes.begin(), planes.end(), BYTE{0x5A});
        // Eviction comes last because the comparison and the refill have just pulled the planes
        // back into the caches.
        if (caches == Caches::Cold)
            EvictCaches();
        state.ResumeTiming();
        // A range-for loop over the state does not end by itself after SkipWithError, hence the
        // explicit break.
        if (!same) {
            state.SkipWithError("IPProc's planes differ from the oracle's");
            break;
        }
    }
    SetPageCounters(state);
}

// IPProc cuts a band into parts for the cores its thread may run on. The one-core figures hold
// the thread to one core; the all-cores ones let it run on every core of the machine for their
// length.
class Cores {
  public:
    enum Use { One, All };
    explicit Cores(Use use) {
        // Process id 0 means the calling thread, so other threads that already exist keep their
        // own masks. The mask saved here is what the destructor puts back.
        sched_getaffinity(0, sizeof previous_, &previous_);
        cpu_set_t wanted;
        CPU_ZERO(&wanted);
        if (use == One) {
            // Picks the core the thread is already on. sched_getcpu returns -1 on failure, and
            // core 0 is taken then.
            const int current = sched_getcpu();
            CPU_SET(current >= 0 ? current : 0, &wanted);
        } else {
            // Takes the cores numbered from 0 up to the online count, and stops at CPU_SETSIZE
            // because a cpu_set_t has no bits beyond it.
            for (long core = 0; core < sysconf(_SC_NPROCESSORS_ONLN) && core < CPU_SETSIZE; ++core)
                CPU_SET(core, &wanted);
        }
        sched_setaffinity(0, sizeof wanted, &wanted);
    }
    ~Cores() { sched_setaffinity(0, sizeof previous_, &previous_); }
    // Not copyable, since each copy's destructor would set the saved mask again, perhaps while
    // another benchmark relies on its own.
    Cores(const Cores &) = delete;
    Cores &operator=(const Cores &) = delete;

  private:
    cpu_set_t previous_;
};

void PagePhotoAllControls(benchmark::State &state) {
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this statement
    // and the page would run with the old mask.
    const Cores cores(Cores::One);
    RunPage(state, PhotoPage(), false);
}
void PagePhotoNeutral(benchmark::State &state) {
    const Cores cores(Cores::One);
    RunPage(state, PhotoPage(), true);
}
void PagePhotoNeutralCold(benchmark::State &state) {
    const Cores cores(Cores::One);
    RunPage(state, PhotoPage(), true, JobUse::InAJob, Caches::Cold);
}
void PagePhotoAllControlsAllCores(benchmark::State &state) {
    const Cores cores(Cores::All);
    RunPage(state, PhotoPage(), false);
    // Shows the online core count beside the time, since the figure means little without it.
    state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
}
void PagePhotoNeutralAllCores(benchmark::State &state) {
    const Cores cores(Cores::All);
    RunPage(state, PhotoPage(), true);
}
void PagePhotoNeutralAllCoresCold(benchmark::State &state) {
    const Cores cores(Cores::All);
    RunPage(state, PhotoPage(), true, JobUse::InAJob, Caches::Cold);
}
void PageMostlyWhiteAllControls(benchmark::State &state) {
    const Cores cores(Cores::One);
    RunPage(state, MostlyWhitePage(), false);
}
void PagePhotoAllControlsWithoutJob(benchmark::State &state) {
    const Cores cores(Cores::One);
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

// Times the tone step alone, without separation or sharpening, as the counterpart of the peers'
// colour round trips.
void ColourAdjustment(benchmark::State &state) {
    const std::vector<BYTE> separated = SeparatedPlanes();
    std::vector<BYTE> planes = separated;
    // Allocated as doubles so that the table memory is aligned for them. It is declared before the
    // adjustment that is given its pointer, and so outlives it.
    std::vector<double> work(colorproc::ToneAdjustment::kTableBytes / sizeof(double));
    const colorproc::ToneAdjustment tone(PageParams(false), work.data());
    for (auto _ : state) {
        state.PauseTiming();
        // AdjustRow works in place, so each iteration has to start from the untouched planes
        // again; otherwise it would adjust colours that were already adjusted. The copy is kept
        // out of the timing.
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

// The yardstick for the page benchmarks. The whole source buffer is copied, any line padding
// included. A cold run evicts at the start of each iteration, so the copy's source and target have
// both left the caches when the clock resumes.
void RunMemcpyPage(benchmark::State &state, Caches caches) {
    const Band &page = PhotoPage();
    std::vector<BYTE> copy(page.bits.size());
    for (auto _ : state) {
        if (caches == Caches::Cold) {
            state.PauseTiming();
            EvictCaches();
            state.ResumeTiming();
        }
        std::memcpy(copy.data(), page.bits.data(), page.bits.size());
        benchmark::ClobberMemory();
    }
    // Checked once after the loop, which also keeps the copy's result in use.
    if (std::memcmp(copy.data(), page.bits.data(), page.bits.size()) != 0)
        state.SkipWithError("the copy differs");
    SetPageCounters(state);
}
void MemcpyPage(benchmark::State &state) {
    RunMemcpyPage(state, Caches::Warm);
}
void MemcpyPageCold(benchmark::State &state) {
    RunMemcpyPage(state, Caches::Cold);
}

// The photo page without line padding, as the peers take it.
const std::vector<BYTE> &PackedPage() {
    // Line y starts at byte y * 3840. The vector is static because the libvips images made from it
    // point at these bytes without copying them, so they must stay in place as long as any such
    // image exists.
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
    // Shared by both ImageMagick benchmarks. MagickModulate changes it in place, so MagickConvolve
    // may meet pixels that have already been modulated; ConvolveImage itself leaves its input
    // alone and returns a new image.
    static Image *image = [] {
        ExceptionInfo *exception = AcquireExceptionInfo();
        Image *made =
            ConstituteImage(kWidth, kLines, "RGB", CharPixel, PackedPage().data(), exception);
        DestroyExceptionInfo(exception);
        return made;
    }();
    return image;
}

// The string holds brightness, saturation and hue in percent: 5 % brighter, 20 % more saturated,
// hue unchanged.
void MagickModulate(benchmark::State &state) {
    Image *image = MagickPage();
    // Repeated in place: the hue-saturation-brightness round trip costs the same for any pixel.
    for (auto _ : state)
        benchmark::DoNotOptimize(ModulateImage(image, "105,120,100"));
    SetPageCounters(state);
}

void MagickConvolve(benchmark::State &state) {
    Image *image = MagickPage();
    // The weights add up to 9 - 4 * 2 = 1, so flat areas keep their level: 100 becomes 900 - 800 =
    // 100. The libvips masks below hold the same nine weights.
    const double kernel[9] = {0, -2, 0, -2, 9, -2, 0, -2, 0};
    ExceptionInfo *exception = AcquireExceptionInfo();
    for (auto _ : state) {
        // Each call allocates a new image, and both that and its destruction are inside the
        // timing.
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
        // This only sets up the operation; the pixels are computed when vips_image_write below
        // pulls them through. On failure the loop is left before anything exists that needs
        // releasing.
        if (vips_conv(in, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        // Wraps the result vector, so the write lands in memory allocated once, before the loop.
        // The unref releases only the image object, not the vector's bytes.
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

// The page as a libvips image over the packed bytes, and its result written into memory, so
// that libvips computes every pixel (its pipelines are lazy) on its one thread.
VipsImage *VipsPage() {
    const std::vector<BYTE> &packed = PackedPage();
    VipsImage *in = vips_image_new_from_memory(packed.data(), packed.size(), kWidth, kLines, 3,
                                               VIPS_FORMAT_UCHAR);
    // Tags the bytes as sRGB, the space the HSV conversion starts from. The caller owns the
    // returned reference and must unref it.
    if (in)
        in->Type = VIPS_INTERPRETATION_sRGB;
    return in;
}

// The vector must hold exactly kWidth * kLines * 3 bytes, as the image is laid directly over it.
// Returns false if the wrapper cannot be made or the pipeline fails while computing; the wrapper
// is released either way.
bool VipsWriteToMemory(VipsImage *result, std::vector<BYTE> &into) {
    VipsImage *memory =
        vips_image_new_from_memory(into.data(), into.size(), kWidth, kLines, 3, VIPS_FORMAT_UCHAR);
    const bool written = memory && vips_image_write(result, memory) == 0;
    if (memory)
        g_object_unref(memory);
    return written;
}

// sRGB -> HSV, saturation and value scaled, HSV -> sRGB: the colour adjustment's work in libvips.
// With `convolve` the 3 x 3 integer sharpening follows, IPProc's whole work with all controls.
bool VipsHsvRoundTrip(VipsImage *in, bool convolve, VipsImage *mask, std::vector<BYTE> &into) {
    // All start as null so that the clean-up loop can tell which steps produced an image, wherever
    // the chain stopped.
    VipsImage *hsv = nullptr, *scaled = nullptr, *rgb = nullptr, *sharpened = nullptr;
    // In the order hue, saturation, value: hue is left alone, saturation is multiplied by 1.4, and
    // value by 1.3 with 8 added. A value of 100 becomes 138, and 200 would become 268, which the
    // 8-bit output limits to 255.
    const double scale[3] = {1.0, 1.4, 1.3}, offset[3] = {0.0, 0.0, 8.0};
    bool ok = vips_sRGB2HSV(in, &hsv, nullptr) == 0 &&
              vips_linear(hsv, &scaled, const_cast<double *>(scale), const_cast<double *>(offset),
                          3, "uchar", TRUE, nullptr) == 0 &&
              vips_HSV2sRGB(scaled, &rgb, nullptr) == 0;
    if (ok && convolve)
        ok = vips_conv(rgb, &sharpened, mask, "precision", VIPS_PRECISION_INTEGER, nullptr) == 0;
    // The whole chain is computed here, so the images must not be released before this returns.
    ok = ok && VipsWriteToMemory(convolve ? sharpened : rgb, into);
    for (VipsImage *image : {hsv, scaled, rgb, sharpened})
        if (image)
            g_object_unref(image);
    return ok;
}

// The pipeline is built anew for each iteration, while the input, the mask and the result buffer
// are shared. The mask is made in both modes but used only with convolve.
void RunVipsHsv(benchmark::State &state, bool convolve) {
    VipsImage *in = VipsPage();
    VipsImage *mask = vips_image_new_matrixv(3, 3, 0.0, -2.0, 0.0, -2.0, 9.0, -2.0, 0.0, -2.0, 0.0);
    std::vector<BYTE> result(PackedPage().size());
    for (auto _ : state) {
        if (!VipsHsvRoundTrip(in, convolve, mask, result)) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        benchmark::ClobberMemory();
    }
    g_object_unref(mask);
    g_object_unref(in);
    SetPageCounters(state);
}

void VipsHsv(benchmark::State &state) {
    RunVipsHsv(state, false);
}
void VipsHsvAndConvolution(benchmark::State &state) {
    RunVipsHsv(state, true);
}

// Wall-clock time is used for all of them because processor time of the calling thread would miss
// the work IPProc hands to other threads. main names these functions in strings for its ratios, so
// a rename has to be made there too.
BENCHMARK(PagePhotoAllControls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PagePhotoNeutral)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PagePhotoNeutralCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PagePhotoAllControlsAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PagePhotoNeutralAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PagePhotoNeutralAllCoresCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageMostlyWhiteAllControls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PagePhotoAllControlsWithoutJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ColourAdjustment)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SharpeningThreePlanes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpyPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpyPageCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MagickModulate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MagickConvolve)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsConvolution)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsHsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsHsvAndConvolution)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    MagickCoreGenesis(argv[0], MagickFalse);
    // Holds ImageMagick to one thread, as vips_concurrency_set does for libvips. Both limits have
    // to be in place before the benchmarks run.
    SetMagickResourceLimit(ThreadResource, 1);
    if (VIPS_INIT(argv[0]) != 0)
        return 1;
    vips_concurrency_set(1);
    // With the operation cache on, libvips could answer a repeated identical call from an earlier
    // result, and the later iterations would measure a lookup.
    vips_cache_set_max(0);

    benchsupport::InitializeInterleaved(&argc, argv);
    // Collects the times during the run; the ratios below are read from it, so they can only be
    // printed afterwards.
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios (time of ours / time of the peer, one thread, %d x %d page):\n", kWidth,
                kLines);
    benchsupport::PrintRatio(reporter, "IPProc neutral / memcpy of the page", "PagePhotoNeutral",
                             "MemcpyPage", 4);
    benchsupport::PrintRatio(reporter, "IPProc neutral, cold caches / memcpy, cold caches",
                             "PagePhotoNeutralCold", "MemcpyPageCold", 0);
    // A ratio below 1 means ours is faster: 0.12 is a little over eight times the peer's speed.
    benchsupport::PrintRatio(reporter, "colour adjustment / ImageMagick -modulate",
                             "ColourAdjustment", "MagickModulate", 0.12);
    benchsupport::PrintRatio(reporter, "colour adjustment / libvips HSV round trip",
                             "ColourAdjustment", "VipsHsv", 0.3);
    benchsupport::PrintRatio(reporter, "IPProc all controls, sharpness 5 / libvips HSV + 3x3 conv",
                             "PagePhotoAllControls", "VipsHsvAndConvolution", 0.12);
    // The two sides do unequal work here: ours also separates the planes and sharpens, while
    // -modulate only adjusts colours.
    benchsupport::PrintRatio(reporter, "IPProc all controls, sharpness 5 / ImageMagick -modulate",
                             "PagePhotoAllControls", "MagickModulate", 0);
    benchsupport::PrintRatio(reporter, "sharpening of three planes / libvips 3x3 integer conv",
                             "SharpeningThreePlanes", "VipsConvolution", 0);
    benchsupport::PrintRatio(reporter, "sharpening of three planes / ImageMagick -convolve 3x3",
                             "SharpeningThreePlanes", "MagickConvolve", 0);
    benchsupport::PrintRatio(reporter, "IPProc all controls / memcpy of the page",
                             "PagePhotoAllControls", "MemcpyPage", 0);
    benchsupport::PrintRatio(reporter, "IPProc mostly white page / memcpy of the page",
                             "PageMostlyWhiteAllControls", "MemcpyPage", 0);
    std::printf("\nAll cores (%ld) for IPProc, the peers still on one thread:\n",
                sysconf(_SC_NPROCESSORS_ONLN));
    benchsupport::PrintRatio(reporter, "IPProc neutral, all cores / memcpy of the page",
                             "PagePhotoNeutralAllCores", "MemcpyPage", 0);
    benchsupport::PrintRatio(reporter, "IPProc neutral, all cores, cold caches / memcpy, cold",
                             "PagePhotoNeutralAllCoresCold", "MemcpyPageCold", 0);
    benchsupport::PrintRatio(reporter,
                             "IPProc all controls, sharpness 5, all cores / libvips HSV + conv",
                             "PagePhotoAllControlsAllCores", "VipsHsvAndConvolution", 0);
    // Ours against ours, to show how well the split across cores pays: 0.25 would mean four times
    // as fast as on one core.
    benchsupport::PrintRatio(reporter, "IPProc all controls, all cores / one core",
                             "PagePhotoAllControlsAllCores", "PagePhotoAllControls", 0);

    benchmark::Shutdown();
    vips_shutdown();
    MagickCoreTerminus();
    return 0;
}
