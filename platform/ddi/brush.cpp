// Brush objects: solid and pattern brushes, the driver's realisation memory, and the call to the
// driver's DrvRealizeBrush when a drawing call asks for a brush that is not realised yet.
#include <cstdlib>

#include "ddi/objects.h"
#include "platform/kernel.h"

namespace platform::ddi {
namespace {

struct BrushObject {
    BRUSHOBJ brush{};  // first member: the BRUSHOBJ pointer handed out is this object's address
    PLATFORM_BRUSH description{};
    void *realisation = nullptr;
    bool realising = false;
};

ObjectRegistry<BRUSHOBJ> &Registry() {
    static auto *registry = new ObjectRegistry<BRUSHOBJ>;  // lives until the process ends
    return *registry;
}

BrushObject *FindBrush(const BRUSHOBJ *brush) {
    return Registry().Find<BrushObject>(brush);
}

// Realisations never need more than this; a larger request is a driver fault, refused.
constexpr ULONG kLargestRealisation = 0x4000000;

}  // namespace

const PLATFORM_BRUSH *FindBrushDescription(const BRUSHOBJ *brush) {
    BrushObject *object = FindBrush(brush);
    return object ? &object->description : nullptr;
}

}  // namespace platform::ddi

extern "C" {

PLATFORM_API BRUSHOBJ *PlatformCreateBrush(const PLATFORM_BRUSH *description) {
    using namespace platform::ddi;
    if (!description || (description->solidColour == 0xFFFFFFFF && !description->pattern)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BrushObject *object = new BrushObject;
    object->description = *description;
    object->brush.iSolidColor = description->solidColour;
    Registry().Insert(&object->brush);
    return &object->brush;
}

PLATFORM_API void PlatformDeleteBrush(BRUSHOBJ *brush) {
    using namespace platform::ddi;
    if (!Registry().Erase(brush))
        return;
    BrushObject *object = reinterpret_cast<BrushObject *>(brush);
    std::free(object->realisation);
    delete object;
}

PLATFORM_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *brush, ULONG bytes) {
    using namespace platform::ddi;
    BrushObject *object = FindBrush(brush);
    if (!object || bytes == 0 || bytes > kLargestRealisation)
        return nullptr;
    // A new realisation replaces an earlier one of the same brush.
    if (brush->pvRbrush == object->realisation)
        brush->pvRbrush = nullptr;
    std::free(object->realisation);
    object->realisation = std::calloc(1, bytes);
    return object->realisation;
}

PLATFORM_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ *brush) {
    using namespace platform::ddi;
    if (!brush)
        return nullptr;
    if (brush->pvRbrush)
        return brush->pvRbrush;
    BrushObject *object = FindBrush(brush);
    if (!object || !object->description.realize || object->realising)
        return nullptr;
    const PLATFORM_BRUSH &d = object->description;
    object->realising = true;
    BOOL realised = d.realize(brush, d.target, d.pattern, d.mask, d.xlate, d.hatch);
    object->realising = false;
    // A brush whose realisation failed stays unrealised, so each later call fails the same way.
    if (!realised)
        brush->pvRbrush = nullptr;
    return brush->pvRbrush;
}

}  // extern "C"
