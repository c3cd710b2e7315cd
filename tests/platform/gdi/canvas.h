// A 24-bit DIB section selected into its own memory device context, white to begin with, and
// what the tests read of its pixels.
#pragma once

#include <algorithm>
#include <cstring>

#include "platform/gdi.h"

struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ original = nullptr;
    BYTE *bits = nullptr;
    LONG width, height;

    Canvas(LONG w, LONG h, bool topDown = true) : width(w), height(h) {
        BITMAPINFO info{};
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        void *pixels = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<BYTE *>(pixels);
        original = SelectObject(dc, bitmap);
        Clear();
    }
    ~Canvas() {
        SelectObject(dc, original);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    size_t Stride() const { return (static_cast<size_t>(width) * 3 + 3) / 4 * 4; }
    void Clear() {
        if (bits)
            std::memset(bits, 0xFF, Stride() * height);
    }
    // The pixel at (x, y) of the picture as a COLORREF (bottom-up sections store row 0 last).
    COLORREF At(LONG x, LONG y, bool topDown = true) const {
        const BYTE *p = bits + (topDown ? y : height - 1 - y) * Stride() + x * 3;
        return RGB(p[2], p[1], p[0]);
    }
    long CountOf(COLORREF colour) const {
        long n = 0;
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                n += At(x, y) == colour;
        return n;
    }
    // The box of the pixels that are not white: left, top, right, bottom (exclusive).
    RECT Ink() const {
        RECT box{width, height, 0, 0};
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                if (At(x, y) != RGB(255, 255, 255))
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
        return box;
    }
};
