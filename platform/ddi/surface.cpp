// Surfaces: bitmaps (given or allocated bits, top-down or bottom-up), device surfaces, banding,
// association with a device and its hooks, locking and deletion.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "ddi/geometry.h"
#include "platform/kernel.h"

namespace platform::ddi {
namespace {

// Handle values are multiples of 4 and never reused, so a stale handle fails cleanly.
struct SurfaceTable {
    // Guards both maps, the handle counter and, in the functions below that change or check them,
    // each object's lock count and deleted mark. It is not recursive, so code holding it must not
    // call FindSurface or Enter.
    std::mutex lock;
    // Holds the same objects as byAddress; an entry is added to or erased from both under one hold
    // of the lock.
    std::unordered_map<UINT_PTR, SurfaceObject *> surfaces;
    // The same objects by their SURFOBJ address, so a stale pointer is recognised without
    // reading through it.
    std::unordered_map<const SURFOBJ *, SurfaceObject *> byAddress;
    UINT_PTR nextValue = 0x20000;
};

SurfaceTable &Table() {
    static SurfaceTable *table = new SurfaceTable;  // lives until the process ends
    return *table;
}

// The caller must already hold the table lock. A surface that was deleted while locked is still in
// the map but is reported as absent, so its handle can't be locked, associated or deleted again.
SurfaceObject *Lookup(HSURF handle) {
    auto found = Table().surfaces.find(reinterpret_cast<UINT_PTR>(handle));
    return found == Table().surfaces.end() || found->second->deleted ? nullptr : found->second;
}

// Call this only after the object has left both maps. Bits supplied by the caller are not recorded
// in ownedBits and so are not freed here.
void Release(SurfaceObject *object) {
    std::free(object->ownedBits);
    delete object;
}

// A bitmap's pixel storage never exceeds this, so stride times height cannot overflow.
constexpr ULONG kLargestBitmapBytes = 0x40000000;

// Takes the lock itself and makes the object reachable, so fill in every field first. Successive
// surfaces get 0x20000, 0x20004 and so on.
HSURF Enter(SurfaceObject *object) {
    SurfaceTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    UINT_PTR value = table.nextValue;
    table.nextValue += 4;
    object->surface.hsurf = reinterpret_cast<HSURF>(value);
    table.surfaces.emplace(value, object);
    table.byAddress.emplace(&object->surface, object);
    return object->surface.hsurf;
}

}  // namespace

// Unlike Lookup, this also finds a surface that was deleted but is still locked, so a holder of
// the SURFOBJ can go on using it. The table lock is dropped on return; it is the caller's surface
// lock that keeps the result alive.
SurfaceObject *FindSurface(const SURFOBJ *surface) {
    if (!surface)
        return nullptr;
    SurfaceTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.byAddress.find(surface);
    return found == table.byAddress.end() ? nullptr : found->second;
}

ULONG AlignedStride(ULONG format, LONG width) {
    ULONG bits = PixelAccessFor(format).bitsPerPixel;
    if (bits == 0 || width <= 0)
        return 0;
    ULONGLONG rowBits = static_cast<ULONGLONG>(width) * bits;
    // Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // gives 4 units, so 16 bytes. Zero stands for a format without a pixel size, a width that
    // isn't positive or a row that is too large.
    ULONGLONG stride = ((rowBits + 31) / 32) * 4;
    return stride > kLargestBitmapBytes ? 0 : static_cast<ULONG>(stride);
}

}  // namespace platform::ddi

using platform::ddi::SurfaceObject;

extern "C" {

PLATFORM_API HSURF EngCreateBitmap(SIZEL size, LONG lWidth, ULONG format, FLONG flags, PVOID bits) {
    if (size.cx <= 0 || size.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool compressed = format == BMF_JPEG || format == BMF_PNG;
    ULONG stride = 0;
    ULONGLONG byteCount = 0;
    if (compressed) {
        if (!bits || lWidth <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // For JPEG and PNG, lWidth is the byte length of the image data, not a row pitch. The
        // stride stays 0, and the bits are required because there is nothing to allocate.
        byteCount = static_cast<ULONG>(lWidth);
    } else {
        ULONG minimum = platform::ddi::AlignedStride(format, size.cx);
        // Zero picks the aligned stride; otherwise the magnitude counts and the sign is ignored. A
        // given stride may be tighter than the aligned one: 5 pixels of 24 bits need 15 bytes, so
        // 15 is accepted although the default is 16.
        stride = lWidth == 0 ? minimum : static_cast<ULONG>(lWidth < 0 ? -lWidth : lWidth);
        // Rows shorter than their pixels would make every drawing call run past the bits.
        ULONG rowBytes = static_cast<ULONG>(
            (static_cast<ULONGLONG>(size.cx) * platform::ddi::PixelAccessFor(format).bitsPerPixel +
             7) /
            8);
        // Multiplied in 64 bits so that the limit check below sees the true product, not a wrapped
        // one.
        byteCount = static_cast<ULONGLONG>(stride) * static_cast<ULONG>(size.cy);
        if (minimum == 0 || stride < rowBytes || byteCount > platform::ddi::kLargestBitmapBytes) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    SurfaceObject *object = new SurfaceObject;
    SURFOBJ &surface = object->surface;
    if (!bits) {
        object->ownedBits = static_cast<BYTE *>(std::malloc(byteCount ? byteCount : 1));
        if (!object->ownedBits) {
            delete object;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (!(flags & BMF_NOZEROINIT))
            std::memset(object->ownedBits, 0, byteCount);
        bits = object->ownedBits;
    }
    surface.sizlBitmap = size;
    surface.cjBits = static_cast<ULONG>(byteCount);
    surface.pvBits = bits;
    surface.iBitmapFormat = format;
    surface.iType = STYPE_BITMAP;
    surface.fjBitmap = static_cast<USHORT>(flags & BMF_TOPDOWN);
    if (compressed || (flags & BMF_TOPDOWN)) {
        surface.pvScan0 = bits;
        surface.lDelta = static_cast<LONG>(stride);
    } else {
        // Bottom-up bitmaps keep the top row last in memory. With stride 16 and height 3, pvScan0
        // is bits + 32 and lDelta is -16, so the third row down starts at bits. Adding lDelta
        // moves one row down in either orientation.
        surface.pvScan0 = static_cast<BYTE *>(bits) + static_cast<size_t>(stride) * (size.cy - 1);
        surface.lDelta = -static_cast<LONG>(stride);
    }
    return platform::ddi::Enter(object);
}

PLATFORM_API HSURF EngCreateDeviceSurface(DHSURF deviceSurface, SIZEL size, ULONG formatCompat) {
    if (size.cx <= 0 || size.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // No pixel storage is attached; the surface carries only the driver's own handle, its size and
    // its format.
    SurfaceObject *object = new SurfaceObject;
    object->surface.dhsurf = deviceSurface;
    object->surface.sizlBitmap = size;
    object->surface.iBitmapFormat = formatCompat;
    object->surface.iType = STYPE_DEVICE;
    return platform::ddi::Enter(object);
}

PLATFORM_API BOOL EngMarkBandingSurface(HSURF surface) {
    std::lock_guard<std::mutex> guard(platform::ddi::Table().lock);
    SurfaceObject *object = platform::ddi::Lookup(surface);
    if (!object)
        return FALSE;
    object->banding = true;
    return TRUE;
}

PLATFORM_API BOOL EngAssociateSurface(HSURF surface, HDEV hdev, FLONG hooks) {
    std::lock_guard<std::mutex> guard(platform::ddi::Table().lock);
    SurfaceObject *object = platform::ddi::Lookup(surface);
    if (!object)
        return FALSE;
    object->surface.hdev = hdev;
    object->hooks = hooks;
    // A surface of a registered device carries the driver's PDEV, as GDI gives it.
    DHPDEV pdev = nullptr;
    // Runs with the table lock held, so FindDevice must not call back into this table. If the
    // device isn't found, hdev and hooks are still stored and dhpdev keeps its earlier value.
    if (platform::ddi::FindDevice(hdev, &pdev, nullptr))
        object->surface.dhpdev = pdev;
    return TRUE;
}

PLATFORM_API SURFOBJ *EngLockSurface(HSURF surface) {
    std::lock_guard<std::mutex> guard(platform::ddi::Table().lock);
    SurfaceObject *object = platform::ddi::Lookup(surface);
    if (!object)
        return nullptr;
    // Locks are counted, so each successful call needs its own EngUnlockSurface.
    ++object->locks;
    return &object->surface;
}

PLATFORM_API void EngUnlockSurface(SURFOBJ *surface) {
    platform::ddi::SurfaceTable &table = platform::ddi::Table();
    SurfaceObject *released = nullptr;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        if (!surface)
            return;
        auto found = table.byAddress.find(surface);
        // An unknown pointer or a surplus unlock is ignored, which keeps the count from dropping
        // below zero.
        if (found == table.byAddress.end() || found->second->locks == 0)
            return;
        SurfaceObject *object = found->second;
        // The last unlock completes a deletion that was put off. After two locks and a delete, the
        // first unlock leaves the count at 1 and the second reaches 0 and removes the object.
        if (--object->locks == 0 && object->deleted) {
            table.surfaces.erase(reinterpret_cast<UINT_PTR>(object->surface.hsurf));
            table.byAddress.erase(found);
            released = object;
        }
    }
    // Freed outside the lock; with both entries gone, no other thread can look the object up any
    // more.
    if (released)
        platform::ddi::Release(released);
}

PLATFORM_API BOOL EngDeleteSurface(HSURF surface) {
    platform::ddi::SurfaceTable &table = platform::ddi::Table();
    SurfaceObject *released = nullptr;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        SurfaceObject *object = platform::ddi::Lookup(surface);
        if (!object)
            return FALSE;
        // A locked surface stays readable for whoever holds the lock; the handle dies now.
        object->deleted = true;
        // With locks outstanding, both entries stay, since EngUnlockSurface needs byAddress to
        // find the object and finish the deletion. The call returns TRUE either way.
        if (object->locks == 0) {
            table.surfaces.erase(reinterpret_cast<UINT_PTR>(surface));
            table.byAddress.erase(&object->surface);
            released = object;
        }
    }
    if (released)
        platform::ddi::Release(released);
    return TRUE;
}

// Each output pointer may be null if that value isn't wanted. On FALSE none of them is written.
PLATFORM_API BOOL PlatformGetSurfaceHooks(HSURF surface, HDEV *hdev, FLONG *hooks, BOOL *banding) {
    std::lock_guard<std::mutex> guard(platform::ddi::Table().lock);
    SurfaceObject *object = platform::ddi::Lookup(surface);
    if (!object)
        return FALSE;
    if (hdev)
        *hdev = object->surface.hdev;
    if (hooks)
        *hooks = object->hooks;
    if (banding)
        *banding = object->banding ? TRUE : FALSE;
    return TRUE;
}

}  // extern "C"
