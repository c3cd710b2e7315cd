// EngPaint, and what every fill, stroke and text fall-back ends with: a region of pixels painted
// with a brush. Regions go to the driver's DrvPaint when the surface hooks HOOK_PAINT, as GDI
// does, so the driver draws the pixels of paths and lines with its own kernels.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "ddi/geometry.h"

namespace platform::ddi {
namespace {

struct Device {
    DHPDEV pdev;
    PFN_PlatformDrvPaint paint;
};

struct DeviceTable {
    std::mutex lock;
    std::unordered_map<HDEV, Device> devices;
};

DeviceTable &Devices() {
    static auto *table = new DeviceTable;  // lives until the process ends
    return *table;
}

// The ROP3 code of each mix (R2_*), indexed by the mix modulo 16.
constexpr BYTE kMixRop[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                              0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

bool IsEmpty(const RECTL &r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// The rectangles of both regions' common pixels. The region is in bands from the top, so the
// rectangles a clip rectangle meets are found by their bottoms.
std::vector<RECTL> Intersect(const std::vector<RECTL> &region, const std::vector<RECTL> &clip) {
    std::vector<RECTL> result;
    for (const RECTL &c : clip) {
        auto first = std::upper_bound(region.begin(), region.end(), c.top,
                                      [](LONG top, const RECTL &r) { return top < r.bottom; });
        for (auto r = first; r != region.end() && r->top < c.bottom; ++r) {
            RECTL cut{std::max(r->left, c.left), std::max(r->top, c.top),
                      std::min(r->right, c.right), std::min(r->bottom, c.bottom)};
            if (!IsEmpty(cut))
                result.push_back(cut);
        }
    }
    return result;
}

void Collect(const RECTL &rectangle, void *context) {
    static_cast<std::vector<RECTL> *>(context)->push_back(rectangle);
}

}  // namespace

// The row is not the first band (which EndRow leaves as it is).
void RegionBuilder::JoinRow() {
    size_t count = rectangles_.size() - rowStart_;
    bool joins = rowStart_ - bandStart_ == count && rectangles_[bandStart_].bottom == rowY_;
    for (size_t k = 0; joins && k < count; ++k)
        joins = rectangles_[bandStart_ + k].left == rectangles_[rowStart_ + k].left &&
                rectangles_[bandStart_ + k].right == rectangles_[rowStart_ + k].right;
    if (!joins) {
        bandStart_ = rowStart_;
        return;
    }
    for (size_t k = bandStart_; k < rowStart_; ++k)
        rectangles_[k].bottom = rowY_ + 1;
    rectangles_.resize(rowStart_);
    rowStart_ = bandStart_;
}

void RegionBuilder::LeaveOrder() {
    inOrder_ = false;
    bandStart_ = rowStart_ = 0;
    for (const RECTL &r : rectangles_)
        for (LONG y = r.top; y < r.bottom; ++y)
            spans_.push_back({y, r.left, r.right});
    rectangles_.clear();
}

std::vector<RECTL> RegionBuilder::Finish() {
    if (!inOrder_) {
        // Sorted, the spans come in the order the banding above takes.
        std::vector<Span> spans;
        spans.swap(spans_);
        std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
            return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
        });
        inOrder_ = true;
        for (const Span &span : spans)
            Add(span.y, span.x0, span.x1);
    }
    EndRow();
    std::vector<RECTL> result;
    result.swap(rectangles_);
    bandStart_ = rowStart_ = 0;
    return result;
}

bool DrawableBounds(const SURFOBJ &target, CLIPOBJ *clip, RECTL &bounds) {
    bounds = {0, 0, target.sizlBitmap.cx, target.sizlBitmap.cy};
    if (clip && clip->iDComplexity != DC_TRIVIAL)
        bounds = {std::max(bounds.left, clip->rclBounds.left),
                  std::max(bounds.top, clip->rclBounds.top),
                  std::min(bounds.right, clip->rclBounds.right),
                  std::min(bounds.bottom, clip->rclBounds.bottom)};
    return !IsEmpty(bounds);
}

bool FindDevice(HDEV hdev, DHPDEV *pdev, PFN_PlatformDrvPaint *paint) {
    DeviceTable &table = Devices();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.devices.find(hdev);
    if (!hdev || found == table.devices.end())
        return false;
    if (pdev)
        *pdev = found->second.pdev;
    if (paint)
        *paint = found->second.paint;
    return true;
}

BOOL PaintRegion(SURFOBJ *target, std::vector<RECTL> &&region, CLIPOBJ *clip, BRUSHOBJ *brush,
                 POINTL *brushOrigin, MIX mix, Painter painter) {
    if (!target)
        return FALSE;
    if (clip && clip->iDComplexity == DC_COMPLEX && !region.empty()) {
        std::vector<RECTL> clipRectangles;
        RECTL bounds;
        if (DrawableBounds(*target, clip, bounds))
            ForEachClipRectangle(clip, bounds, Collect, &clipRectangles);
        region = Intersect(region, clipRectangles);
    }
    if (region.empty())
        return TRUE;
    CLIPOBJ *regionClip = EngCreateClip();
    if (!regionClip || !SetClipRectangles(regionClip, std::move(region))) {
        EngDeleteClip(regionClip);
        return FALSE;
    }
    PFN_PlatformDrvPaint paint = nullptr;
    const SurfaceObject *surface = FindSurface(target);
    if (painter == Painter::kHookedDriver && surface && (surface->hooks & HOOK_PAINT))
        FindDevice(target->hdev, nullptr, &paint);
    BOOL result = paint ? paint(target, regionClip, brush, brushOrigin, mix)
                        : EngPaint(target, regionClip, brush, brushOrigin, mix);
    EngDeleteClip(regionClip);
    return result;
}

}  // namespace platform::ddi

extern "C" {

PLATFORM_API BOOL PlatformRegisterDevice(HDEV hdev, DHPDEV pdev, PFN_PlatformDrvPaint paint) {
    using namespace platform::ddi;
    if (!hdev)
        return FALSE;
    DeviceTable &table = Devices();
    std::lock_guard<std::mutex> guard(table.lock);
    table.devices[hdev] = {pdev, paint};
    return TRUE;
}

PLATFORM_API void PlatformUnregisterDevice(HDEV hdev) {
    using namespace platform::ddi;
    DeviceTable &table = Devices();
    std::lock_guard<std::mutex> guard(table.lock);
    table.devices.erase(hdev);
}

// A paint is a pattern block transfer of the clip region: the mix's foreground half gives the
// ROP3 where the brush's mask is set, its background half where it is clear. A brush without a
// mask is all foreground.
PLATFORM_API BOOL EngPaint(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin,
                           MIX mix) {
    using namespace platform::ddi;
    if (!target || !brush)
        return FALSE;
    RECTL bounds;
    if (!DrawableBounds(*target, clip, bounds))
        return TRUE;
    ULONG foreground = kMixRop[mix & 15];
    ULONG background = kMixRop[(mix >> 8) & 15];
    const PLATFORM_BRUSH *description = FindBrushDescription(brush);
    bool hasMask = brush->iSolidColor == 0xFFFFFFFF && description && description->mask;
    if (!hasMask)
        background = foreground;
    return EngBitBlt(target, nullptr, nullptr, clip, nullptr, &bounds, nullptr, nullptr, brush,
                     brushOrigin, foreground | background << 8);
}

}  // extern "C"
