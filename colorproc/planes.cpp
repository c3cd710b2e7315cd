// IPProc: turns a band of the rendered page into the three colour planes the printer prints one
// after the other, sharpened and colour-adjusted on the way.
//
// The band streams through once: each source line is separated into three line buffers, the
// line above it is sharpened from them straight into the planes and colour-adjusted there while
// it is still in the cache.
//
// A large band is cut into parts of whole lines that the cores the caller may run on convert
// side by side. Every line is computed from the source alone (its sharpening reads the source
// lines around it, never a neighbour's result), so the planes are the same bytes however the
// band is cut; a part whose thread cannot be started is converted by the caller.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "colorproc/imageprocessor.h"
#include "jobcontext.h"
#include "platform/kernel.h"
#include "round_trip.h"
#include "sharpen.h"
#include "tone.h"

namespace {

using colorproc::SharpenKernel;
using colorproc::ToneAdjustment;

constexpr BYTE kWhite = 0xFF;
constexpr size_t kSegmentBytes = 0x10000;
// Each plane region begins with room for the plane header that the graphics driver writes there.
constexpr size_t kPlaneDataBytes = IP_PLANE_REGION_BYTES - IP_PLANE_HEADER_BYTES;
static_assert(IP_PLANE_COUNT * IP_PLANE_REGION_BYTES == IP_PLANE_BUFFER_BYTES);

// Where the band's pixels are and which of them reach the planes.
struct BandGeometry {
    size_t bytesPerPixel;  // 3 (red, green, blue) or 1 (grey)
    size_t width;          // pixels per line that reach the planes
    size_t skip;           // pixels cut at the left; as many are cut at the right
    size_t lines;
    size_t planeWidth;       // the plane's line pitch
    size_t sourceStride;     // bytes from one source line to the next
    size_t linesPerSegment;  // 0: lines follow each other plainly
};

// Checks the band against the plane buffer; false for a description that cannot be converted
// without reading or writing outside the buffers it names.
[[nodiscard]] bool DescribeBand(const IP_CONTROL &control, const IP_PARAMS &params,
                                BandGeometry &geometry) {
    if (control.SourceBitsPerPixel == 24)
        geometry.bytesPerPixel = 3;
    else if (control.SourceBitsPerPixel == 8)
        geometry.bytesPerPixel = 1;
    else
        return false;
    if (params.PlaneWidth < 0)
        return false;
    geometry.planeWidth = static_cast<size_t>(params.PlaneWidth);
    geometry.width = std::min<size_t>(control.SourceWidth, geometry.planeWidth);
    // A source wider than the plane is cut evenly on both sides.
    geometry.skip = (control.SourceWidth - geometry.width) / 2;
    geometry.lines = control.SourceLines;
    if (geometry.lines * geometry.planeWidth > kPlaneDataBytes)
        return false;
    if (geometry.width == 0)
        geometry.lines = 0;
    if (geometry.lines > 0 &&
        control.SourcePitch < static_cast<size_t>(control.SourceWidth) * geometry.bytesPerPixel)
        return false;
    geometry.sourceStride = static_cast<size_t>(control.SourcePitch) * control.SourceFactor;
    // A segmented band keeps every line inside one 64 KiB segment: the lines that fit fill a
    // segment and the next line starts at the next segment.
    geometry.linesPerSegment = 0;
    if (control.SourceMode == IP_SOURCE_SEGMENTED && geometry.sourceStride > 0 &&
        geometry.sourceStride <= kSegmentBytes &&
        geometry.lines * geometry.sourceStride > kSegmentBytes)
        geometry.linesPerSegment = kSegmentBytes / geometry.sourceStride;
    return true;
}

const BYTE *SourceLine(const BYTE *source, const BandGeometry &geometry, size_t line) {
    if (geometry.linesPerSegment == 0)
        return source + line * geometry.sourceStride;
    return source + line / geometry.linesPerSegment * kSegmentBytes +
           line % geometry.linesPerSegment * geometry.sourceStride;
}

// Every byte of the plane buffer that the band does not cover becomes white.
void WhitenOutsideBand(BYTE *planes, const BandGeometry &geometry) {
    const size_t bandBytes = geometry.lines * geometry.planeWidth;
    for (size_t plane = 0; plane < IP_PLANE_COUNT; ++plane) {
        BYTE *region = planes + plane * IP_PLANE_REGION_BYTES;
        BYTE *data = region + IP_PLANE_HEADER_BYTES;
        std::memset(region, kWhite, IP_PLANE_HEADER_BYTES);
        if (geometry.width < geometry.planeWidth)
            for (size_t line = 0; line < geometry.lines; ++line)
                std::memset(data + line * geometry.planeWidth + geometry.width, kWhite,
                            geometry.planeWidth - geometry.width);
        std::memset(data + bandBytes, kWhite, kPlaneDataBytes - bandBytes);
    }
}

// Three rows of one line, one per plane.
struct PlaneRows {
    std::array<BYTE *, IP_PLANE_COUNT> row;
};

PlaneRows PlaneLine(BYTE *planes, const BandGeometry &geometry, size_t line) {
    PlaneRows rows;
    for (size_t plane = 0; plane < IP_PLANE_COUNT; ++plane)
        rows.row[plane] = planes + plane * IP_PLANE_REGION_BYTES + IP_PLANE_HEADER_BYTES +
                          line * geometry.planeWidth;
    return rows;
}

// Writes the first, second and third byte of every pixel to the red, green and blue rows; a
// grey pixel goes to all three, so a grey page prints neutral. Cloned for AVX2 like the
// sharpening.
__attribute__((target_clones("avx2", "default"))) void SeparateLine(const BYTE *line,
                                                                    const BandGeometry &geometry,
                                                                    const PlaneRows &rows) {
    const size_t width = geometry.width;
    BYTE *red = rows.row[0], *green = rows.row[1], *blue = rows.row[2];
    if (geometry.bytesPerPixel == 1) {
        const BYTE *grey = line + geometry.skip;
        std::memcpy(red, grey, width);
        std::memcpy(green, grey, width);
        std::memcpy(blue, grey, width);
        return;
    }
    const BYTE *pixel = line + geometry.skip * 3;
    for (size_t x = 0; x < width; ++x) {
        red[x] = pixel[3 * x];
        green[x] = pixel[3 * x + 1];
        blue[x] = pixel[3 * x + 2];
    }
}

void AdjustLine(const ToneAdjustment &tone, const PlaneRows &rows, size_t width) {
    tone.AdjustRow(rows.row[0], rows.row[1], rows.row[2], width);
}

// The unfiltered values of three consecutive lines, per plane: the ring the sharpening reads.
class LineRing {
  public:
    explicit LineRing(BYTE *memory, size_t width) : memory_(memory), width_(width) {}
    PlaneRows Line(size_t line) const {
        PlaneRows rows;
        for (size_t plane = 0; plane < IP_PLANE_COUNT; ++plane)
            rows.row[plane] = memory_ + ((line % 3) * IP_PLANE_COUNT + plane) * width_;
        return rows;
    }
    static size_t Bytes(size_t width) { return 3 * IP_PLANE_COUNT * width; }

  private:
    BYTE *memory_;
    size_t width_;
};

void CopyLine(const PlaneRows &from, const PlaneRows &to, size_t width) {
    for (size_t plane = 0; plane < IP_PLANE_COUNT; ++plane)
        std::memcpy(to.row[plane], from.row[plane], width);
}

// One part of a band: lines [begin, end) and what converts them. Without a kernel (or without
// the part's ring) the lines are separated and adjusted; with one, the first and last line of
// the band keep their values and every line between is filtered from the unfiltered source
// lines around it.
struct BandPart {
    const BYTE *source;
    BYTE *planes;
    const BandGeometry *geometry;
    const ToneAdjustment *tone;
    const SharpenKernel *kernel;
    BYTE *ring;  // LineRing::Bytes(width), or null
    size_t begin, end;
};

void ConvertPart(const BandPart &part) {
    const BandGeometry &geometry = *part.geometry;
    const size_t width = geometry.width;
    if (part.kernel == nullptr || part.ring == nullptr) {
        for (size_t line = part.begin; line < part.end; ++line) {
            const PlaneRows rows = PlaneLine(part.planes, geometry, line);
            SeparateLine(SourceLine(part.source, geometry, line), geometry, rows);
            AdjustLine(*part.tone, rows, width);
        }
        return;
    }
    const LineRing ring(part.ring, width);
    const size_t last = geometry.lines - 1;
    const size_t firstNeeded = part.begin > 0 ? part.begin - 1 : 0;
    for (size_t line = firstNeeded; line <= part.begin && line <= last; ++line)
        SeparateLine(SourceLine(part.source, geometry, line), geometry, ring.Line(line));
    for (size_t line = part.begin; line < part.end; ++line) {
        if (line + 1 <= last)
            SeparateLine(SourceLine(part.source, geometry, line + 1), geometry,
                         ring.Line(line + 1));
        const PlaneRows out = PlaneLine(part.planes, geometry, line);
        if (line == 0 || line == last) {
            CopyLine(ring.Line(line), out, width);
        } else {
            const PlaneRows above = ring.Line(line - 1), at = ring.Line(line),
                            below = ring.Line(line + 1);
            for (size_t plane = 0; plane < IP_PLANE_COUNT; ++plane)
                colorproc::SharpenLine(*part.kernel, above.row[plane], at.row[plane],
                                       below.row[plane], out.row[plane], width);
        }
        AdjustLine(*part.tone, out, width);
    }
}

// A part gets at least this many lines: fewer would cost more to start than they save.
constexpr size_t kLinesPerPartAtLeast = 64;
constexpr size_t kPartsAtMost = 16;

// The cores the calling thread may run on.
size_t AvailableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    return sched_getaffinity(0, sizeof cores, &cores) == 0 ? size_t(CPU_COUNT(&cores)) : 1;
}

// The cores a band is cut for: asked once per job, at its first band, and for every band without
// a job.
size_t CoresForBands(colorproc::JobContextRecord *context) {
    if (context == nullptr)
        return AvailableCores();
    if (context->cores == 0)
        context->cores = AvailableCores();
    return context->cores;
}

// Parts for a band of `lines` lines: one per core, as far as the lines allow. A caller held to
// one core (taskset) converts the band in one part.
size_t PartsForBand(size_t lines, size_t cores) {
    return std::clamp<size_t>(std::min(cores, lines / kLinesPerPartAtLeast), 1, kPartsAtMost);
}

void *ConvertPartThread(void *part) {
    ConvertPart(*static_cast<const BandPart *>(part));
    return nullptr;
}

// The sharpening's line buffers of every part, the stage's only allocation; without them the
// band is printed unsharpened rather than lost. A job keeps its block for its later bands and
// obtains a larger one only for a wider band; without a job the block lasts for the call.
class PartRings {
  public:
    PartRings(colorproc::JobContextRecord *context, size_t parts, size_t width) : width_(width) {
        const size_t bytes = parts * LineRing::Bytes(width);
        if (bytes == 0)
            return;
        if (context == nullptr) {
            memory_ = owned_ = GlobalAlloc(GMEM_MOVEABLE, bytes);
        } else {
            if (context->rings != nullptr && GlobalSize(context->rings) < bytes) {
                GlobalFree(context->rings);
                context->rings = nullptr;
            }
            if (context->rings == nullptr)
                context->rings = GlobalAlloc(GMEM_MOVEABLE, bytes);
            memory_ = context->rings;
        }
        bytes_ = memory_ ? static_cast<BYTE *>(GlobalLock(memory_)) : nullptr;
    }
    ~PartRings() {
        if (bytes_ != nullptr)
            GlobalUnlock(memory_);
        if (owned_ != nullptr)
            GlobalFree(owned_);
    }
    PartRings(const PartRings &) = delete;
    PartRings &operator=(const PartRings &) = delete;
    BYTE *Ring(size_t part) const {
        return bytes_ ? bytes_ + part * LineRing::Bytes(width_) : nullptr;
    }

  private:
    HGLOBAL memory_ = nullptr;
    HGLOBAL owned_ = nullptr;  // the call's own block, freed with it
    BYTE *bytes_ = nullptr;
    size_t width_;
};

void ConvertBand(const BYTE *source, BYTE *planes, const BandGeometry &geometry,
                 const ToneAdjustment &tone, const SharpenKernel *kernel,
                 colorproc::JobContextRecord *context) {
    const size_t count = PartsForBand(geometry.lines, CoresForBands(context));
    std::array<BandPart, kPartsAtMost> parts;
    std::array<pthread_t, kPartsAtMost> threads;
    std::array<bool, kPartsAtMost> started{};
    const PartRings rings(context, kernel ? count : 0, geometry.width);
    for (size_t part = 0; part < count; ++part)
        parts[part] = {source,
                       planes,
                       &geometry,
                       &tone,
                       kernel,
                       rings.Ring(part),
                       geometry.lines * part / count,
                       geometry.lines * (part + 1) / count};
    for (size_t part = 1; part < count; ++part)
        started[part] =
            pthread_create(&threads[part], nullptr, ConvertPartThread, &parts[part]) == 0;
    ConvertPart(parts[0]);
    for (size_t part = 1; part < count; ++part) {
        if (started[part])
            pthread_join(threads[part], nullptr);
        else
            ConvertPart(parts[part]);
    }
}

// The job context, locked for the length of one IPProc call; absent when the control record
// names none (no job was started) or its handle cannot be locked.
class LockedJobContext {
  public:
    explicit LockedJobContext(const IP_CONTROL &control) : handle_(control.JobContext) {
        if (handle_ != nullptr)
            record_ = static_cast<colorproc::JobContextRecord *>(GlobalLock(handle_));
    }
    ~LockedJobContext() {
        if (record_ != nullptr)
            GlobalUnlock(handle_);
    }
    LockedJobContext(const LockedJobContext &) = delete;
    LockedJobContext &operator=(const LockedJobContext &) = delete;
    colorproc::JobContextRecord *Record() const { return record_; }

  private:
    HGLOBAL handle_;
    colorproc::JobContextRecord *record_ = nullptr;
};

// The colour adjustment's table of the job, locked for one call: obtained at the job's first
// band and kept in its context, filled again only when the settings it depends on change.
// Absent without a job context or when the memory cannot be had; the adjustment then computes
// every entry itself with the same result, so this never decides what is printed. A neutral
// tone looks the round trip up and never reads the table, so its bands neither obtain nor fill
// it (a table already filled stays as it is for later bands).
class JobToneTable {
  public:
    JobToneTable(colorproc::JobContextRecord *context, const IP_PARAMS &params)
        : context_(context), key_(ToneAdjustment::KeyOf(params)) {
        if (context_ == nullptr || ToneAdjustment::NeutralTone(key_))
            return;
        if (context_->toneTable == nullptr) {
            context_->toneTable = GlobalAlloc(GMEM_MOVEABLE, ToneAdjustment::kTableBytes);
            context_->toneTableFilled = false;
        }
        if (context_->toneTable != nullptr)
            table_ = static_cast<double *>(GlobalLock(context_->toneTable));
        if (table_ != nullptr && context_->toneTableFilled && context_->toneTableKey == key_)
            fill_ = ToneAdjustment::TableFill::Filled;
    }
    ~JobToneTable() {
        if (table_ != nullptr)
            GlobalUnlock(context_->toneTable);
    }
    JobToneTable(const JobToneTable &) = delete;
    JobToneTable &operator=(const JobToneTable &) = delete;

    double *Table() const { return table_; }
    ToneAdjustment::TableFill Fill() const { return fill_; }
    // Called once the adjustment has filled the table: it now holds this call's settings.
    void Filled() {
        if (table_ == nullptr)
            return;
        context_->toneTableFilled = true;
        context_->toneTableKey = key_;
    }

  private:
    colorproc::JobContextRecord *context_;
    ToneAdjustment::TableKey key_;
    double *table_ = nullptr;
    ToneAdjustment::TableFill fill_ = ToneAdjustment::TableFill::Fill;
};

void RememberPlanes(colorproc::JobContextRecord *context, BYTE *planes) {
    if (context == nullptr)
        return;
    context->output = planes;
    context->byteCount = IP_PLANE_BUFFER_BYTES;
}

}  // namespace

// Returns TRUE and leaves the byte count as it is; FALSE only for a band whose description does
// not fit the buffers, which the graphics driver then drops.
DRIVER_EXPORT BOOL IPProc(IP_CONTROL *control, const BYTE *source, BYTE *planes, DWORD *,
                          const IP_PARAMS *params) {
    if (control == nullptr || planes == nullptr || params == nullptr)
        return FALSE;
    BandGeometry geometry;
    if (!DescribeBand(*control, *params, geometry))
        return FALSE;
    if (source == nullptr && geometry.lines > 0)
        return FALSE;

    WhitenOutsideBand(planes, geometry);
    const SharpenKernel *kernel = colorproc::ChooseSharpenKernel(params->Sharpness);
    // A band of fewer than three lines or pixels has no pixel that is not on its border.
    if (geometry.lines < 3 || geometry.width < 3)
        kernel = nullptr;

    const LockedJobContext context(*control);
    JobToneTable table(context.Record(), *params);
    const ToneAdjustment tone(*params, table.Table(), colorproc::VectorUse::WhereAvailable,
                              table.Fill(), colorproc::RoundTripLowering());
    table.Filled();

    ConvertBand(source, planes, geometry, tone, kernel, context.Record());
    RememberPlanes(context.Record(), planes);
    return TRUE;
}
