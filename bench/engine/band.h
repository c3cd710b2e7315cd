// The band as the driver core leaves it, for the engine's benchmarks: an engine context whose
// band is associated with a device surface. Given a paint hook, the device is registered the way
// the GDI host registers it, so GDI's fall-backs (the fills of paths and wide lines) come back
// to the engine; text never leaves the engine and needs none.
#pragma once

#include "engine/engine.h"
#include "platform/gdi.h"

using BandPaint = BOOL (*)(SURFOBJ *, CLIPOBJ *, BRUSHOBJ *, POINTL *, MIX);

struct Band {
    Band(ULONG kind, LONG width, LONG height, BandPaint paint = nullptr) : registered(paint) {
        context = QVInitializeContext(nullptr, 16);
        QVCreateSuface(context, 1, kind == QV_SURFACE_RGB24 ? 24 : 8, kind, QV_COLOUR_RED_LOW,
                       width, height);
        device = EngCreateDeviceSurface(nullptr, {width, height}, BMF_24BPP);
        if (registered)
            PlatformRegisterDevice(kDevice, nullptr, paint);
        QVAssociateSurface(context, kDevice, device, 0, 0);
        surface = EngLockSurface(device);
    }
    ~Band() {
        EngUnlockSurface(surface);
        EngDeleteSurface(device);
        QVAssociateSurface(context, nullptr, nullptr, 0, 0);
        QVCloseContext(context);
        if (registered)
            PlatformUnregisterDevice(kDevice);
    }
    Band(const Band &) = delete;
    Band &operator=(const Band &) = delete;

    void Clear() { QVSetBandOffset(context, 0, 0); }
    const BYTE *Pixel(LONG x, LONG y) const {
        return static_cast<BYTE *>(context->lockedBand->pvScan0) + y * context->lockedBand->lDelta +
               x * 3;
    }

    inline static const HDEV kDevice = reinterpret_cast<HDEV>(0x40);
    bool registered;
    QVContext *context;
    HSURF device;
    SURFOBJ *surface;
};
