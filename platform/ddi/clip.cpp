// Clip objects: trivial, single-rectangle and complex regions, enumerated in batches in any of
// the four directions.
#include <algorithm>
#include <vector>

#include "ddi/geometry.h"

namespace platform::ddi {
namespace {

// A complex region is kept as disjoint rectangles in bands: sorted by top, then left.
struct ClipObject {
    CLIPOBJ clip{};  // first member: the CLIPOBJ pointer handed out is this object's address
    std::vector<RECTL> region;
    bool hasRegion = false;
    // The enumeration in progress: the region itself when it is in the order asked for, else
    // `order`, a sorted copy.
    std::vector<RECTL> order;
    const std::vector<RECTL> *enumerated = &order;
    size_t next = 0;
    ULONG limit = 0;
};

ObjectRegistry<CLIPOBJ> &Registry() {
    static auto *registry = new ObjectRegistry<CLIPOBJ>;  // lives until the process ends
    return *registry;
}

ClipObject *FindClip(const CLIPOBJ *clip) {
    return Registry().Find<ClipObject>(clip);
}

bool Empty(const RECTL &r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Splits the union of the rectangles into horizontal bands of disjoint spans, then joins
// vertically adjacent bands with the same spans, so every pixel appears exactly once.
std::vector<RECTL> Normalise(const RECTL *rectangles, ULONG count) {
    std::vector<LONG> edges;
    for (ULONG i = 0; i < count; ++i) {
        if (Empty(rectangles[i]))
            continue;
        edges.push_back(rectangles[i].top);
        edges.push_back(rectangles[i].bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<RECTL> result;
    size_t previousBandStart = 0, previousBandEnd = 0;
    for (size_t band = 0; band + 1 < edges.size(); ++band) {
        LONG top = edges[band], bottom = edges[band + 1];
        std::vector<std::pair<LONG, LONG>> spans;
        for (ULONG i = 0; i < count; ++i) {
            const RECTL &r = rectangles[i];
            if (!Empty(r) && r.top <= top && r.bottom >= bottom)
                spans.emplace_back(r.left, r.right);
        }
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<LONG, LONG>> merged;
        for (const auto &span : spans) {
            if (!merged.empty() && span.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, span.second);
            else
                merged.push_back(span);
        }
        // Join with the previous band when it ends here and has the same spans.
        bool joined = previousBandEnd - previousBandStart == merged.size() && !merged.empty() &&
                      result[previousBandStart].bottom == top;
        for (size_t k = 0; joined && k < merged.size(); ++k)
            joined = result[previousBandStart + k].left == merged[k].first &&
                     result[previousBandStart + k].right == merged[k].second;
        if (joined) {
            for (size_t k = previousBandStart; k < previousBandEnd; ++k)
                result[k].bottom = bottom;
            continue;
        }
        previousBandStart = result.size();
        for (const auto &span : merged)
            result.push_back({span.first, top, span.second, bottom});
        previousBandEnd = result.size();
    }
    return result;
}

}  // namespace

bool SetClipRectangles(CLIPOBJ *clip, std::vector<RECTL> &&rectangles) {
    ClipObject *object = FindClip(clip);
    if (!object)
        return false;
    object->region = std::move(rectangles);
    object->hasRegion = true;
    RECTL bounds{0, 0, 0, 0};
    for (size_t i = 0; i < object->region.size(); ++i) {
        const RECTL &r = object->region[i];
        bounds = i == 0 ? r
                        : RECTL{std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                                std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
    }
    clip->rclBounds = bounds;
    clip->iDComplexity = object->region.size() == 1 ? DC_RECT : DC_COMPLEX;
    clip->iFComplexity = object->region.size() == 1 ? FC_RECT : FC_COMPLEX;
    clip->iMode = TC_RECTANGLES;
    return true;
}

}  // namespace platform::ddi

extern "C" {

PLATFORM_API CLIPOBJ *EngCreateClip(void) {
    using namespace platform::ddi;
    ClipObject *object = new ClipObject;
    Registry().Insert(&object->clip);
    return &object->clip;
}

PLATFORM_API void EngDeleteClip(CLIPOBJ *clip) {
    using namespace platform::ddi;
    if (!Registry().Erase(clip))
        return;
    delete reinterpret_cast<ClipObject *>(clip);
}

PLATFORM_API BOOL PlatformSetClipRegion(CLIPOBJ *clip, const RECTL *rectangles, ULONG count) {
    using namespace platform::ddi;
    if (!FindClip(clip) || (count && !rectangles))
        return FALSE;
    return SetClipRectangles(clip, Normalise(rectangles, count)) ? TRUE : FALSE;
}

PLATFORM_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ *clip, BOOL all, ULONG type, ULONG direction,
                                      ULONG limit) {
    using namespace platform::ddi;
    (void)all;  // the whole region is always enumerated
    ClipObject *object = FindClip(clip);
    if (!object || type != CT_RECTANGLES)
        return 0xFFFFFFFF;
    object->order.clear();
    object->enumerated = &object->order;
    object->next = 0;
    object->limit = limit;
    bool region = clip->iDComplexity == DC_COMPLEX && object->hasRegion;
    if (!region && !Empty(clip->rclBounds))
        object->order.push_back(clip->rclBounds);
    // Bands run top-down in the stored region; the directions reverse rows, spans, or both.
    bool upwards = direction == CD_RIGHTUP || direction == CD_LEFTUP;
    bool leftwards = direction == CD_LEFTDOWN || direction == CD_LEFTUP;
    auto before = [upwards, leftwards](const RECTL &a, const RECTL &b) {
        if (a.top != b.top)
            return upwards ? a.top > b.top : a.top < b.top;
        return leftwards ? a.left > b.left : a.left < b.left;
    };
    // Regions are mostly kept in the order asked for already (the fills' regions are made in
    // it): those are handed out as they are, others sorted in a copy.
    if (region) {
        if (std::is_sorted(object->region.begin(), object->region.end(), before)) {
            object->enumerated = &object->region;
            return static_cast<ULONG>(object->region.size());
        }
        object->order = object->region;
        std::stable_sort(object->order.begin(), object->order.end(), before);
    }
    return static_cast<ULONG>(object->order.size());
}

PLATFORM_API BOOL CLIPOBJ_bEnum(CLIPOBJ *clip, ULONG bufferBytes, ULONG *buffer) {
    using namespace platform::ddi;
    if (!clip || !buffer || bufferBytes < sizeof(ENUMRECTS))
        return FALSE;
    ENUMRECTS *batch = reinterpret_cast<ENUMRECTS *>(buffer);
    RECTL *out = batch->arcl;
    ClipObject *object = FindClip(clip);
    if (!object) {
        // A clip that GDI did not make here has no region of its own: its bounds are all of it.
        batch->c = Empty(clip->rclBounds) ? 0 : 1;
        out[0] = clip->rclBounds;
        return FALSE;
    }
    size_t capacity = (bufferBytes - sizeof(ULONG)) / sizeof(RECTL);
    if (object->limit && object->limit < capacity)
        capacity = object->limit;
    const std::vector<RECTL> &order = *object->enumerated;
    size_t remaining = order.size() > object->next ? order.size() - object->next : 0;
    size_t taken = remaining < capacity ? remaining : capacity;
    for (size_t i = 0; i < taken; ++i)
        out[i] = order[object->next + i];
    batch->c = static_cast<ULONG>(taken);
    object->next += taken;
    return object->next < order.size() ? TRUE : FALSE;
}

}  // extern "C"
