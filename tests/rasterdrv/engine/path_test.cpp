// Path fills and strokes of the engine: handed to GDI's fall-backs on the band, fills come back
// to QVDrvPaint through the hooked paint, cosmetic solid lines on the grey band are stroked in
// the colour's grey, wide lines keep the caller's brush.
#include "engine_fixture.h"

namespace {

using enginetest::Band;

// The driver's DrvPaint as GDI reaches it for the band's device: forwarded to the engine.
QVContext *paintingContext = nullptr;
int hookedPaints = 0;
BOOL DriverPaint(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *origin, MIX mix) {
    ++hookedPaints;
    return QVDrvPaint(paintingContext, target, clip, brush, origin, mix);
}

// A band whose device has the driver registered, as the GDI host leaves it.
struct HookedBand : Band {
    HookedBand(ULONG kind, LONG width, LONG height) : Band(kind, width, height) {
        paintingContext = context;
        enginetest::realizingContext = context;
        hookedPaints = 0;
        PlatformRegisterDevice(context->hdev, nullptr, DriverPaint);
    }
    ~HookedBand() { PlatformUnregisterDevice(context->hdev); }
};

struct Path {
    Path() : path(PlatformCreatePath()) {}
    ~Path() { PlatformDeletePath(path); }
    void Line(LONG x0, LONG y0, LONG x1, LONG y1) {
        PlatformPathMoveTo(path, {x0 * 16, y0 * 16});
        POINTFIX to{x1 * 16, y1 * 16};
        PlatformPathLineTo(path, &to, 1);
    }
    PATHOBJ *path;
};

LINEATTRS Cosmetic() {
    LINEATTRS line{};
    line.elWidth.l = 1;
    return line;
}

TEST(QVDrvStrokePath, CosmeticRedOnTheGreyBandIsStrokedInItsGrey) {
    for (ULONG kind : {QV_SURFACE_GREY8, QV_SURFACE_RGB24}) {
        HookedBand band(kind, 20, 6);
        Path path;
        path.Line(1, 2, 15, 2);
        BRUSHOBJ red{0x0000FF, nullptr, 0};
        LINEATTRS line = Cosmetic();
        ASSERT_TRUE(QVDrvStrokePath(band.context, band.deviceSurface, path.path, nullptr, nullptr,
                                    &red, nullptr, &line, 0x0D0D));
        // GDI writes cosmetic lines itself: the grey band gets 0x4C, the grey of red, and the
        // colour band red; the last pixel is left out.
        for (LONG x = 0; x < 20; ++x) {
            bool on = x >= 1 && x < 15;
            if (kind == QV_SURFACE_GREY8) {
                EXPECT_EQ(band.Pixel(x, 2)[0], on ? 0x4C : 0xFF) << x;
            } else {
                EXPECT_EQ(band.Pixel(x, 2)[0], 0xFF) << x;
                EXPECT_EQ(band.Pixel(x, 2)[1], on ? 0x00 : 0xFF) << x;
            }
        }
        EXPECT_EQ(hookedPaints, 0);
    }
}

TEST(QVDrvStrokePath, WideLineOnTheGreyBandKeepsTheBrushAndIsPaintedByTheEngine) {
    HookedBand band(QV_SURFACE_GREY8, 20, 10);
    Path path;
    path.Line(2, 5, 17, 5);
    BRUSHOBJ red{0x0000FF, nullptr, 0};
    LINEATTRS line{};
    line.fl = LA_GEOMETRIC;
    line.elWidth.e = 4;
    line.iEndCap = ENDCAP_BUTT;
    ASSERT_TRUE(QVDrvStrokePath(band.context, band.deviceSurface, path.path, nullptr, nullptr, &red,
                                nullptr, &line, 0x0D0D));
    EXPECT_GT(hookedPaints, 0);
    // The engine turns red into grey once: 76. A brush already turned grey would give 74.
    for (LONG y = 0; y < 10; ++y)
        for (LONG x = 0; x < 20; ++x) {
            bool on = x >= 2 && x < 17 && y >= 3 && y < 7;
            EXPECT_EQ(band.Pixel(x, y)[0], on ? 76 : 0xFF) << x << "," << y;
        }
}

TEST(QVDrvFillPath, FillsReachTheEngineWithTheBrushPhaseOfThePage) {
    HookedBand band(QV_SURFACE_RGB24, 16, 16);
    QVSetBandOffset(band.context, 0, 3);
    // A 2 x 2 checker of two colours as a 24-bit pattern.
    enginetest::Bitmap pattern(2, 2, BMF_24BPP);
    const BYTE colours[2][3] = {{10, 20, 30}, {200, 100, 50}};
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 2; ++x)
            std::memcpy(pattern.Row(y) + 3 * x, colours[(x + y) % 2], 3);
    enginetest::PatternBrush brush(band, pattern.surface, nullptr);
    PATHOBJ *path = PlatformCreatePath();
    POINTFIX corners[3] = {{12 * 16, 0}, {12 * 16, 12 * 16}, {0, 12 * 16}};
    PlatformPathMoveTo(path, {0, 0});
    PlatformPathLineTo(path, corners, 3);
    PlatformPathCloseFigure(path);
    ASSERT_TRUE(QVDrvFillPath(band.context, band.deviceSurface, path, nullptr, brush.brush, nullptr,
                              0x0D0D, FP_ALTERNATEMODE));
    EXPECT_GT(hookedPaints, 0);
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x) {
            const BYTE *expected = x < 12 && y < 12 ? colours[(x + y + 3) % 2] : nullptr;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(band.Pixel(x, y)[k], expected ? expected[k] : 0xFF) << x << "," << y;
        }
    // Stroke and fill: the fill, then the outline over it.
    BRUSHOBJ black{0, nullptr, 0};
    LINEATTRS line = Cosmetic();
    ASSERT_TRUE(QVDrvStrokeAndFillPath(band.context, band.deviceSurface, path, nullptr, nullptr,
                                       &black, &line, brush.brush, nullptr, 0x0D0D,
                                       FP_WINDINGMODE));
    EXPECT_EQ(band.Pixel(0, 0)[0], 0x00);
    EXPECT_EQ(band.Pixel(5, 0)[0], 0x00);
    EXPECT_EQ(band.Pixel(5, 5)[0], colours[(5 + 5 + 3) % 2][0]);
    PlatformDeletePath(path);
}

TEST(QVDrvStrokePath, NopMixOrNoBrushSucceedWithoutDrawing) {
    HookedBand band(QV_SURFACE_GREY8, 8, 8);
    Path path;
    path.Line(0, 1, 7, 1);
    BRUSHOBJ black{0, nullptr, 0};
    LINEATTRS line = Cosmetic();
    EXPECT_TRUE(QVDrvStrokePath(band.context, band.deviceSurface, path.path, nullptr, nullptr,
                                &black, nullptr, &line, 0x0B0B));
    EXPECT_TRUE(QVDrvStrokePath(band.context, band.deviceSurface, path.path, nullptr, nullptr,
                                nullptr, nullptr, &line, 0x0D0D));
    EXPECT_EQ(band.Pixel(3, 1)[0], 0xFF);
    // Without line attributes GDI refuses the stroke, and the engine says so.
    EXPECT_FALSE(QVDrvStrokePath(band.context, band.deviceSurface, path.path, nullptr, nullptr,
                                 &black, nullptr, nullptr, 0x0D0D));
}

}  // namespace
