// Mapping modes: the window and viewport origins and extents of a device context, and the
// conversions of points and lengths between logical and device coordinates that every drawing
// call goes through.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gdi/objects.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// Logical units per inch of the fixed modes, whose y axis grows upwards.
struct FixedMode {
    INT mode;
    LONG unitsPerInch;
};
constexpr FixedMode kFixedModes[] = {
    {MM_LOMETRIC, 254},   {MM_HIMETRIC, 2540}, {MM_LOENGLISH, 100},
    {MM_HIENGLISH, 1000}, {MM_TWIPS, 1440},
};

LONG UnitsPerInch(INT mode) {
    for (const FixedMode &fixed : kFixedModes)
        if (fixed.mode == mode)
            return fixed.unitsPerInch;
    return 0;
}

bool Scales(INT mode) {
    return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC;
}

// Coordinates stay where a LONG holds them, whatever the extents.
LONG Rounded(double value) {
    constexpr double kLimit = 0x3FFFFFFF;
    if (std::isnan(value))
        return 0;
    return static_cast<LONG>(std::lround(value < -kLimit  ? -kLimit
                                         : value > kLimit ? kLimit
                                                          : value));
}

LONG Scale(LONG value, LONG to, LONG from) {
    return from ? Rounded(static_cast<double>(value) * to / from) : value;
}

// MM_ISOTROPIC keeps one unit the same length on both axes: the viewport extent of the axis
// with the larger scale shrinks to the other's scale, keeping its sign.
void MakeIsotropic(Mapping &m) {
    const double scaleX = std::fabs(static_cast<double>(m.viewportExtent.cx) / m.windowExtent.cx);
    const double scaleY = std::fabs(static_cast<double>(m.viewportExtent.cy) / m.windowExtent.cy);
    // An extent never shrinks to nothing: a point must still map back.
    if (scaleX > scaleY) {
        const double length = std::max(1.0, scaleY * std::abs(m.windowExtent.cx));
        m.viewportExtent.cx = Rounded(m.viewportExtent.cx < 0 ? -length : length);
    } else if (scaleY > scaleX) {
        const double length = std::max(1.0, scaleX * std::abs(m.windowExtent.cy));
        m.viewportExtent.cy = Rounded(m.viewportExtent.cy < 0 ? -length : length);
    }
}

// The extents a fixed mode stands for on a device of that resolution.
void SetFixedExtents(Mapping &m, LONG unitsPerInch, LONG dpiX, LONG dpiY) {
    m.windowExtent = {unitsPerInch, unitsPerInch};
    m.viewportExtent = {dpiX > 0 ? dpiX : 96, -(dpiY > 0 ? dpiY : 96)};
}

template <class Call>
BOOL WithMapping(HDC dc, Call call) {
    return WithDc(
        dc, [&](DeviceContext &c) -> BOOL { return call(c, c.state.mapping); }, FALSE);
}

BOOL GiveSize(const SIZEL &value, LPSIZE out) {
    if (out)
        *out = value;
    return TRUE;
}

// Sets an origin, or moves it by (x, y); the old one goes to `previous`.
BOOL MoveOrigin(HDC dc, POINTL Mapping::*origin, INT x, INT y, bool offset, LPPOINT previous) {
    return WithMapping(dc, [&](DeviceContext &, Mapping &m) {
        POINTL &value = m.*origin;
        if (previous)
            *previous = value;
        value = offset ? POINTL{Rounded(static_cast<double>(value.x) + x),
                                Rounded(static_cast<double>(value.y) + y)}
                       : POINTL{x, y};
        return TRUE;
    });
}

// Extents count only in the scaling modes, and are never 0 there.
BOOL SetExtent(HDC dc, SIZEL Mapping::*extent, INT x, INT y, LPSIZE previous) {
    return WithMapping(dc, [&](DeviceContext &, Mapping &m) -> BOOL {
        GiveSize(m.*extent, previous);
        if (!Scales(m.mode))
            return TRUE;
        if (x == 0 || y == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        m.*extent = {x, y};
        if (m.mode == MM_ISOTROPIC)
            MakeIsotropic(m);
        return TRUE;
    });
}

}  // namespace

namespace {

// One coordinate from one space into the other: moved from its origin, scaled by the ratio of
// the extents (MM_TEXT has none) and moved to the other origin.
LONG Through(const Mapping &m, LONG value, LONG fromOrigin, LONG fromExtent, LONG toExtent,
             LONG toOrigin) {
    const double moved = static_cast<double>(value) - fromOrigin;
    return Rounded((m.mode == MM_TEXT ? moved : moved * toExtent / fromExtent) + toOrigin);
}

}  // namespace

POINTL ToDevice(const Mapping &m, LONG x, LONG y) {
    return {
        Through(m, x, m.windowOrigin.x, m.windowExtent.cx, m.viewportExtent.cx, m.viewportOrigin.x),
        Through(m, y, m.windowOrigin.y, m.windowExtent.cy, m.viewportExtent.cy,
                m.viewportOrigin.y)};
}

POINTL ToLogical(const Mapping &m, LONG x, LONG y) {
    return {
        Through(m, x, m.viewportOrigin.x, m.viewportExtent.cx, m.windowExtent.cx, m.windowOrigin.x),
        Through(m, y, m.viewportOrigin.y, m.viewportExtent.cy, m.windowExtent.cy,
                m.windowOrigin.y)};
}

RECTL ToDevice(const Mapping &m, const RECTL &rect) {
    const POINTL a = ToDevice(m, rect.left, rect.top), b = ToDevice(m, rect.right, rect.bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

namespace {

// A length scaled by the magnitude of to / from, keeping its own sign.
LONG Length(const Mapping &m, LONG length, LONG to, LONG from) {
    if (m.mode == MM_TEXT)
        return length;
    const LONG scaled = std::abs(Scale(length, std::abs(to), std::abs(from)));
    return length < 0 ? -scaled : scaled;
}

}  // namespace

LONG LengthToDeviceX(const Mapping &m, LONG length) {
    return Length(m, length, m.viewportExtent.cx, m.windowExtent.cx);
}

LONG LengthToDeviceY(const Mapping &m, LONG length) {
    return Length(m, length, m.viewportExtent.cy, m.windowExtent.cy);
}

LONG LengthToLogicalX(const Mapping &m, LONG length) {
    return Length(m, length, m.windowExtent.cx, m.viewportExtent.cx);
}

LONG LengthToLogicalY(const Mapping &m, LONG length) {
    return Length(m, length, m.windowExtent.cy, m.viewportExtent.cy);
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PLATFORM_API INT SetMapMode(HDC dc, INT mode) {
    return WithDc(
        dc,
        [&](DeviceContext &c) -> INT {
            if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            Mapping &m = c.state.mapping;
            const INT previous = m.mode;
            if (mode == previous)
                return previous;
            // MM_ISOTROPIC starts with the extents of MM_LOMETRIC.
            const LONG units = UnitsPerInch(mode == MM_ISOTROPIC ? MM_LOMETRIC : mode);
            if (units)
                SetFixedExtents(m, units, c.backend->DeviceCaps(LOGPIXELSX),
                                c.backend->DeviceCaps(LOGPIXELSY));
            else if (mode == MM_TEXT)
                m.windowExtent = m.viewportExtent = {1, 1};
            // MM_ANISOTROPIC keeps the extents of the mode before it.
            m.mode = mode;
            return previous;
        },
        0);
}

PLATFORM_API INT GetMapMode(HDC dc) {
    return WithDc(
        dc, [](DeviceContext &c) { return c.state.mapping.mode; }, 0);
}

PLATFORM_API BOOL SetWindowOrgEx(HDC dc, INT x, INT y, LPPOINT previous) {
    return MoveOrigin(dc, &Mapping::windowOrigin, x, y, false, previous);
}

PLATFORM_API BOOL SetViewportOrgEx(HDC dc, INT x, INT y, LPPOINT previous) {
    return MoveOrigin(dc, &Mapping::viewportOrigin, x, y, false, previous);
}

PLATFORM_API BOOL OffsetWindowOrgEx(HDC dc, INT dx, INT dy, LPPOINT previous) {
    return MoveOrigin(dc, &Mapping::windowOrigin, dx, dy, true, previous);
}

PLATFORM_API BOOL OffsetViewportOrgEx(HDC dc, INT dx, INT dy, LPPOINT previous) {
    return MoveOrigin(dc, &Mapping::viewportOrigin, dx, dy, true, previous);
}

PLATFORM_API BOOL SetWindowExtEx(HDC dc, INT x, INT y, LPSIZE previous) {
    return SetExtent(dc, &Mapping::windowExtent, x, y, previous);
}

PLATFORM_API BOOL SetViewportExtEx(HDC dc, INT x, INT y, LPSIZE previous) {
    return SetExtent(dc, &Mapping::viewportExtent, x, y, previous);
}

PLATFORM_API BOOL GetWindowOrgEx(HDC dc, LPPOINT origin) {
    return origin && MoveOrigin(dc, &Mapping::windowOrigin, 0, 0, true, origin);
}

PLATFORM_API BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) {
    return origin && MoveOrigin(dc, &Mapping::viewportOrigin, 0, 0, true, origin);
}

PLATFORM_API BOOL GetWindowExtEx(HDC dc, LPSIZE extent) {
    return extent && WithMapping(dc, [&](DeviceContext &, Mapping &m) {
               return GiveSize(m.windowExtent, extent);
           });
}

PLATFORM_API BOOL GetViewportExtEx(HDC dc, LPSIZE extent) {
    return extent && WithMapping(dc, [&](DeviceContext &, Mapping &m) {
               return GiveSize(m.viewportExtent, extent);
           });
}

PLATFORM_API BOOL LPtoDP(HDC dc, LPPOINT points, INT count) {
    if (count < 0 || (count && !points))
        return FALSE;
    return WithMapping(dc, [&](DeviceContext &, Mapping &m) {
        for (INT i = 0; i < count; ++i)
            points[i] = ToDevice(m, points[i].x, points[i].y);
        return TRUE;
    });
}

PLATFORM_API BOOL DPtoLP(HDC dc, LPPOINT points, INT count) {
    if (count < 0 || (count && !points))
        return FALSE;
    return WithMapping(dc, [&](DeviceContext &, Mapping &m) {
        for (INT i = 0; i < count; ++i)
            points[i] = ToLogical(m, points[i].x, points[i].y);
        return TRUE;
    });
}

}  // extern "C"
