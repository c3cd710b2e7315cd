// Calls the engine hands to GDI, drawn on the grey band, against the same call on the colour
// band starting from the same greys: wherever the colour band changes, the grey band shows the
// grey of its colour; wherever it does not, the grey band keeps its pixel. GDI alone would store
// the red channel, or averages of it.
#include <png.h>

#include <functional>

#include "engine_fixture.h"

namespace {

using enginetest::Band;
using enginetest::Bitmap;
using enginetest::Grey;

// A PNG of the 24-bit bitmap's pixels, bytes in the order the bitmap has them.
std::vector<BYTE> PngOf(const Bitmap &bitmap) {
    const SURFOBJ &s = *bitmap.surface;
    std::vector<BYTE> bytes;
    // Rows are gathered without the padding a bitmap row may carry, because the row stride of 0
    // passed below tells libpng that they are packed.
    for (LONG y = 0; y < s.sizlBitmap.cy; ++y)
        bytes.insert(bytes.end(), bitmap.Row(y), bitmap.Row(y) + 3 * s.sizlBitmap.cx);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(s.sizlBitmap.cx);
    image.height = static_cast<png_uint_32>(s.sizlBitmap.cy);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size it needs. The second call writes the PNG and
    // sets size to the bytes written, to which the vector is then cut.
    png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0, nullptr);
    std::vector<BYTE> png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, bytes.data(), 0, nullptr);
    png.resize(size);
    return png;
}

// A PNG surface over bytes that it keeps itself. The surface is given a pointer into png, so png
// is declared before the handle and outlives it: the destructor body releases the surface before
// the vector is destroyed. A copy would release the same handle twice, hence no copying.
struct Picture {
    explicit Picture(std::vector<BYTE> bytes, SIZEL size) : png(std::move(bytes)) {
        // For BMF_PNG the length of the PNG data goes where other formats pass their stride.
        handle = EngCreateBitmap(size, static_cast<LONG>(png.size()), BMF_PNG, 0, png.data());
        surface = EngLockSurface(handle);
    }
    ~Picture() {
        EngUnlockSurface(surface);
        EngDeleteSurface(handle);
    }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
    std::vector<BYTE> png;
    HSURF handle;
    SURFOBJ *surface;
};

// Runs each call on a colour band and a grey band that start with equal greys, then derives every
// expected grey pixel from the colour band alone. No second implementation of stretching or PNG
// decoding is needed.
TEST(GreyFallBack, HandedOffCallsDrawTheGreyOfTheColourBand) {
    std::mt19937 random(enginetest::TestSeed());
    // The mask has the size of the source, as the stretches need; bandMask has the size of the
    // band, for the copy under a mask.
    Bitmap source(16, 12, BMF_24BPP), mask(16, 12, BMF_1BPP), bandMask(40, 30, BMF_1BPP);
    source.Randomise(random);
    mask.Randomise(random);
    bandMask.Randomise(random);
    Picture picture(PngOf(source), {16, 12});
    ASSERT_TRUE(picture.surface);
    CLIPOBJ *clip = EngCreateClip();
    // Two separate rectangles, with right and bottom exclusive: rows 9 to 13 belong to neither, so
    // a clipped call must leave them alone.
    const RECTL region[2] = {{0, 0, 25, 9}, {5, 14, 40, 27}};
    ASSERT_TRUE(PlatformSetClipRegion(clip, region, 2));

    using Call = std::function<BOOL(Band &)>;
    // Builds a call that can be repeated on either band. The rectangles are captured by value, and
    // mutable allows non-const pointers to them to be passed on.
    auto stretch = [](SURFOBJ *from, SURFOBJ *withMask, RECTL to, RECTL fromRect, ULONG mode,
                      CLIPOBJ *clipping = nullptr) {
        return [=](Band &band) mutable {
            POINTL maskPoint{0, 0};
            // No source: the band itself, with the device-to-device translation GDI passes.
            XLATEOBJ same{0, XO_TRIVIAL, 0, 0, 0, nullptr};
            // With no source given, each band reads its own pixels, so the source has the depth of
            // the band being drawn on.
            SURFOBJ *s = from ? from : band.context->lockedBand;
            return QVDrvStretchBlt(band.context, band.deviceSurface, s, withMask, clipping,
                                   from ? nullptr : &same, nullptr, nullptr, &to, &fromRect,
                                   &maskPoint, mode);
        };
    };
    SURFOBJ *png = picture.surface;
    // The target starts three columns left of the band: band column x takes PNG column x + 4, so
    // column 0 takes 4 and the last PNG column, 15, lands on 11. The mask is offset likewise,
    // column 0 taking mask column 5.
    auto blit = [png](SURFOBJ *withMask, ROP4 rop4, CLIPOBJ *clipping) {
        return [=](Band &band) {
            RECTL to{-3, 2, 30, 21};
            POINTL from{1, 0}, maskPoint{2, 1};
            return QVDrvBitBlt(band.context, band.deviceSurface, png, withMask, clipping, nullptr,
                               &to, &from, &maskPoint, nullptr, nullptr, rop4);
        };
    };
    struct Case {
        const char *name;
        Call draw;
        bool withinTheBand = false;  // greys moved: the grey band gets the colour band's greys
    };
    // A target with left > right or top > bottom asks for a mirror image: {30, 0, 0, 8} flips 16
    // columns onto 30 while 12 rows shrink to 8. In 0xAACC the low byte, CC, copies the source
    // where the mask is set and the high byte, AA, keeps the band where it is clear.
    const Case cases[] = {
        {"mirrored stretch, enlarged and averaged",
         stretch(source.surface, nullptr, {30, 0, 0, 8}, {0, 0, 16, 12}, HALFTONE)},
        {"mirrored stretch, dropped",
         stretch(source.surface, nullptr, {2, 20, 10, 3}, {0, 0, 16, 12}, COLORONCOLOR)},
        {"masked stretch",
         stretch(source.surface, mask.surface, {1, 2, 33, 26}, {0, 0, 16, 12}, HALFTONE)},
        {"masked reduction",
         stretch(source.surface, mask.surface, {1, 2, 9, 7}, {0, 0, 16, 12}, HALFTONE, clip)},
        {"PNG stretch, averaged and clipped",
         stretch(png, nullptr, {3, 1, 13, 29}, {0, 0, 16, 12}, HALFTONE, clip)},
        {"overlapping stretch within the band",
         stretch(nullptr, nullptr, {2, 3, 34, 30}, {0, 0, 16, 12}, HALFTONE), true},
        {"PNG copy", blit(nullptr, 0xCCCC, nullptr)},
        {"PNG copy, clipped", blit(nullptr, 0xCCCC, clip)},
        {"PNG copy under a mask", blit(bandMask.surface, 0xAACC, nullptr)},
        {"PNG xor with the band", blit(nullptr, 0x6666, clip)},
        {"PNG copy bits",
         [&](Band &band) {
             RECTL to{4, 4, 40, 30};
             POINTL from{0, 0};
             return QVDrvCopyBits(band.context, band.deviceSurface, png, clip, nullptr, &to, &from);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Band grey(QV_SURFACE_GREY8, 40, 30), colour(QV_SURFACE_RGB24, 40, 30);
        // All cases draw from one generator, so adding or moving a case changes the pixels of the
        // later ones even under a fixed seed.
        grey.Randomise(random);
        for (LONG y = 0; y < 30; ++y)
            for (LONG x = 0; x < 40; ++x)
                std::memset(colour.Pixel(x, y), *grey.Pixel(x, y), 3);
        // The old greys are stored 40 to a row whatever the band's stride, which is why they are
        // looked up as y * 40 + x.
        std::vector<BYTE> before;
        for (LONG y = 0; y < 30; ++y)
            for (LONG x = 0; x < 40; ++x)
                before.push_back(*grey.Pixel(x, y));
        std::vector<BYTE> colourBefore = colour.Bytes();
        ASSERT_TRUE(c.draw(colour));
        ASSERT_TRUE(c.draw(grey));
        ASSERT_NE(colour.Bytes(), colourBefore);  // the call draws something
        for (LONG y = 0; y < 30; ++y)
            for (LONG x = 0; x < 40; ++x) {
                const BYTE *p = colour.Pixel(x, y);
                BYTE was = before[static_cast<size_t>(y * 40 + x)];
                // All three channels are compared, since a drawn colour may match the old grey in
                // one or two of them.
                bool changed = p[0] != was || p[1] != was || p[2] != was;
                // The grey is taken after the raster operation, not before: 255 xor (200, 100, 50)
                // is (55, 155, 205), grey 129, whereas 255 xor the source's grey 124 would be 131.
                // Pixels moved within the band are compared directly, because the rule rounds each
                // part down: a moved 10 would come out as 3 + 5 + 1 = 9.
                BYTE expected = c.withinTheBand ? p[0] : changed ? Grey(p[0], p[1], p[2]) : was;
                ASSERT_EQ(*grey.Pixel(x, y), expected) << "at " << x << ", " << y;
            }
    }
    EngDeleteClip(clip);
}

// The driver's DrvPaint as GDI reaches it for a band's device: forwarded to that band's engine.
QVContext *paintingContext = nullptr;
// The callback has no parameter for the engine context, so paintingContext carries it and must be
// set before a call can lead here.
BOOL DriverPaint(SURFOBJ *target, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *origin, MIX mix) {
    return QVDrvPaint(paintingContext, target, clip, brush, origin, mix);
}

// Paths and paints handed to GDI: fills and wide lines come back through the hooked paint,
// cosmetic lines GDI writes itself, a paint without a clip GDI paints alone. Each, drawn on
// the grey band, shows the grey of what the colour band shows.
TEST(GreyFallBack, HandedOffPathsAndPaintsDrawTheGreyOfTheColourBand) {
    std::mt19937 random(enginetest::TestSeed());
    PATHOBJ *path = PlatformCreatePath();
    // Path coordinates are 28.4 fixed point, so 3 * 16 is pixel 3. The four corners form one
    // convex figure inside the band, which alternate and winding mode fill alike.
    PlatformPathMoveTo(path, {3 * 16, 2 * 16});
    const POINTFIX corners[] = {{36 * 16, 6 * 16}, {20 * 16, 27 * 16}, {5 * 16, 20 * 16}};
    PlatformPathLineTo(path, corners, 3);
    PlatformPathCloseFigure(path);
    // Red is in bits 0-7. The pure red has grey 76 and the green, (64, 192, 32), has 19 + 113 + 3
    // = 135; their red channels, 255 and 64, are far from these, so storing the red channel would
    // show.
    BRUSHOBJ red{0x0000FF, nullptr, 0}, green{0x20C040, nullptr, 0};
    LINEATTRS cosmetic{}, wide{};
    // The width is a union: a cosmetic line reads it as an integer, a geometric one as a float.
    cosmetic.elWidth.l = 1;
    wide.fl = LA_GEOMETRIC;
    wide.elWidth.e = 5.0f;
    wide.iEndCap = ENDCAP_ROUND;
    wide.iJoin = JOIN_ROUND;
    using Call = std::function<BOOL(Band &)>;
    struct Case {
        const char *name;
        Call draw;
    };
    const Case cases[] = {
        {"filled path",
         [&](Band &band) {
             return QVDrvFillPath(band.context, band.deviceSurface, path, nullptr, &green, nullptr,
                                  0x0D0D, FP_ALTERNATEMODE);
         }},
        {"cosmetic line",
         [&](Band &band) {
             return QVDrvStrokePath(band.context, band.deviceSurface, path, nullptr, nullptr, &red,
                                    nullptr, &cosmetic, 0x0D0D);
         }},
        {"wide line",
         [&](Band &band) {
             return QVDrvStrokePath(band.context, band.deviceSurface, path, nullptr, nullptr, &red,
                                    nullptr, &wide, 0x0D0D);
         }},
        {"stroked and filled with a cosmetic outline",
         [&](Band &band) {
             // Outline and interior have different colours, so a missing or misplaced stroke
             // changes the result as well as a missing fill.
             return QVDrvStrokeAndFillPath(band.context, band.deviceSurface, path, nullptr, nullptr,
                                           &red, &cosmetic, &green, nullptr, 0x0D0D,
                                           FP_WINDINGMODE);
         }},
        {"paint without a clip",
         [&](Band &band) {
             return QVDrvPaint(band.context, band.deviceSurface, nullptr, &red, nullptr, 0x0D0D);
         }},
        {"stroked and filled with a wide outline",
         [&](Band &band) {
             return QVDrvStrokeAndFillPath(band.context, band.deviceSurface, path, nullptr, nullptr,
                                           &red, &wide, &green, nullptr, 0x0D0D, FP_ALTERNATEMODE);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Band grey(QV_SURFACE_GREY8, 40, 30), colour(QV_SURFACE_RGB24, 40, 30);
        grey.Randomise(random);
        std::vector<BYTE> before;
        for (LONG y = 0; y < 30; ++y)
            for (LONG x = 0; x < 40; ++x) {
                std::memset(colour.Pixel(x, y), *grey.Pixel(x, y), 3);
                before.push_back(*grey.Pixel(x, y));
            }
        std::vector<BYTE> colourBefore = colour.Bytes();
        // The fixture associates both bands with the same HDEV, so only one can be registered at a
        // time. The context is switched first, then the hook is registered, the call drawn and the
        // hook removed before the other band's turn.
        for (Band *band : {&colour, &grey}) {
            paintingContext = band->context;
            ASSERT_TRUE(PlatformRegisterDevice(band->context->hdev, nullptr, DriverPaint));
            ASSERT_TRUE(c.draw(*band));
            PlatformUnregisterDevice(band->context->hdev);
        }
        ASSERT_NE(colour.Bytes(), colourBefore);  // the call draws something
        for (LONG y = 0; y < 30; ++y)
            for (LONG x = 0; x < 40; ++x) {
                const BYTE *p = colour.Pixel(x, y);
                BYTE was = before[static_cast<size_t>(y * 40 + x)];
                // Same rule as in the test above, but nothing here moves greys within the band, so
                // each changed pixel goes through Grey.
                bool changed = p[0] != was || p[1] != was || p[2] != was;
                ASSERT_EQ(*grey.Pixel(x, y), changed ? Grey(p[0], p[1], p[2]) : was)
                    << "at " << x << ", " << y;
            }
    }
    // The cases hold the path by reference, so it is deleted only after the last one has run.
    PlatformDeletePath(path);
}

}  // namespace
