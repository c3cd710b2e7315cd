// Transform objects: the world-to-device transform that comes with a geometric line, made by
// the GDI host and read by whoever strokes the line.
#include <cmath>

#include "ddi/geometry.h"
#include "platform/kernel.h"

namespace platform::ddi {
namespace {

struct TransformObject {
    XFORMOBJ transform{};  // first member: the pointer handed out is this object's address
    XFORML matrix{};
};

ObjectRegistry<XFORMOBJ> &Registry() {
    static auto *registry = new ObjectRegistry<XFORMOBJ>;  // lives until the process ends
    return *registry;
}

const XFORML kIdentity{1, 0, 0, 1, 0, 0};

}  // namespace

XFORML TransformMatrix(XFORMOBJ *transform) {
    const TransformObject *object = Registry().Find<TransformObject>(transform);
    return object ? object->matrix : kIdentity;
}

}  // namespace platform::ddi

extern "C" {

PLATFORM_API XFORMOBJ *PlatformCreateTransform(const XFORML *matrix) {
    using namespace platform::ddi;
    if (!matrix) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const XFORML &m = *matrix;
    double determinant =
        static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21;
    bool finite = std::isfinite(m.eM11) && std::isfinite(m.eM12) && std::isfinite(m.eM21) &&
                  std::isfinite(m.eM22) && std::isfinite(m.eDx) && std::isfinite(m.eDy);
    if (!finite || !std::isnormal(determinant)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    TransformObject *object = new TransformObject;
    object->matrix = m;
    Registry().Insert(&object->transform);
    return &object->transform;
}

PLATFORM_API void PlatformDeleteTransform(XFORMOBJ *transform) {
    using namespace platform::ddi;
    if (!Registry().Erase(transform))
        return;
    delete reinterpret_cast<TransformObject *>(transform);
}

PLATFORM_API ULONG XFORMOBJ_iGetXform(XFORMOBJ *transform, XFORML *matrix) {
    using namespace platform::ddi;
    if (!transform)
        return DDI_ERROR;
    XFORML m = TransformMatrix(transform);
    if (matrix)
        *matrix = m;
    if (m.eM12 != 0 || m.eM21 != 0)
        return GX_GENERAL;
    if (m.eM11 != 1 || m.eM22 != 1)
        return GX_SCALE;
    return m.eDx != 0 || m.eDy != 0 ? GX_OFFSET : GX_IDENTITY;
}

}  // extern "C"
