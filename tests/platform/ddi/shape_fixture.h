// What the path, stroke and text suites share: an 8-bit bitmap whose pixels are easy to read,
// solid brushes, paths built from pixel or 28.4 coordinates, and a printed, replayable seed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/ddi.h"

namespace shapetest {

// A top-down 8-bit bitmap that starts all 0xFF.
struct Canvas {
    Canvas(LONG width, LONG height, ULONG format = BMF_8BPP) {
        handle = EngCreateBitmap({width, height}, 0, format, BMF_TOPDOWN, nullptr);
        surface = EngLockSurface(handle);
        std::memset(surface->pvBits, 0xFF, surface->cjBits);
    }
    ~Canvas() {
        EngUnlockSurface(surface);
        EngDeleteSurface(handle);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    LONG Width() const { return surface->sizlBitmap.cx; }
    LONG Height() const { return surface->sizlBitmap.cy; }
    BYTE &At(LONG x, LONG y) const {
        return static_cast<BYTE *>(surface->pvScan0)[y * surface->lDelta + x];
    }
    HSURF handle;
    SURFOBJ *surface;
};

struct SolidBrush {
    explicit SolidBrush(ULONG colour) {
        PLATFORM_BRUSH description{colour, nullptr, nullptr, nullptr, nullptr, 0, nullptr};
        brush = PlatformCreateBrush(&description);
    }
    ~SolidBrush() { PlatformDeleteBrush(brush); }
    SolidBrush(const SolidBrush &) = delete;
    SolidBrush &operator=(const SolidBrush &) = delete;
    BRUSHOBJ *brush;
};

struct Path {
    Path() : path(PlatformCreatePath()) {}
    ~Path() { PlatformDeletePath(path); }
    Path(const Path &) = delete;
    Path &operator=(const Path &) = delete;
    // A closed figure through 28.4 points.
    void Polygon(const std::vector<POINTFIX> &points) {
        PlatformPathMoveTo(path, points[0]);
        PlatformPathLineTo(path, points.data() + 1, static_cast<ULONG>(points.size() - 1));
        PlatformPathCloseFigure(path);
    }
    PATHOBJ *path;
};

struct Clip {
    explicit Clip(const std::vector<RECTL> &rectangles) : clip(EngCreateClip()) {
        PlatformSetClipRegion(clip, rectangles.data(), static_cast<ULONG>(rectangles.size()));
    }
    ~Clip() { EngDeleteClip(clip); }
    Clip(const Clip &) = delete;
    Clip &operator=(const Clip &) = delete;
    CLIPOBJ *clip;
};

constexpr MIX kCopyPen = R2_COPYPEN | R2_COPYPEN << 8;

// A seed that is printed, so a failing random case can be replayed with R42_SEED.
inline unsigned TestSeed() {
    const char *fixed = std::getenv("R42_SEED");
    return fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
}

}  // namespace shapetest
