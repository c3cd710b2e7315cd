// GDI's stretch fall-back against a plain model: each target pixel reads the block of source
// pixels the run rule gives it (unit i of the smaller extent S covers floor(i L / S) up to
// floor((i + 1) L / S) of the larger L), mirrored where target and source run opposite ways, of
// which only the pixels on the source and under a set mask bit take part, combined as the mode
// says. Random sizes, mirrors, masks and clips over every pair of source and target formats;
// then the combinations worked by hand and the compressed sources.
#include <string>

#include "drawing_fixture.h"

namespace {

using ddidrawing::Bitmap;

ULONG BitsOf(ULONG format) {
    static constexpr ULONG kBits[] = {0, 1, 4, 8, 16, 24, 32};
    return kBits[format];
}

ULONG ReadPixel(const Bitmap &bitmap, ULONG format, LONG x, LONG y) {
    const BYTE *row = bitmap.Row(y);
    switch (format) {
        case BMF_1BPP:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case BMF_4BPP:
            return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
        default: {
            ULONG value = 0, bytes = BitsOf(format) / 8;
            for (ULONG k = 0; k < bytes; ++k)
                value |= static_cast<ULONG>(row[x * bytes + k]) << (8 * k);
            return value;
        }
    }
}

// For target offset o of extent t from source extent s: the block's first offset and size.
std::pair<LONG, LONG> ModelBlock(LONG o, LONG t, LONG s) {
    if (t >= s) {
        LONG i = 0;
        while ((i + 1) * t / s <= o)
            ++i;
        return {i, 1};
    }
    return {o * s / t, (o + 1) * s / t - o * s / t};
}

// The mode's combination of the block's colour values on a target of `bits` per pixel.
ULONG ModelCombine(ULONG mode, ULONG bits, const std::vector<ULONG> &values) {
    if (mode == BLACKONWHITE) {
        ULONG v = 0xFFFFFFFF;
        for (ULONG value : values)
            v &= value;
        return v;
    }
    if (mode == WHITEONBLACK) {
        ULONG v = 0;
        for (ULONG value : values)
            v |= value;
        return v;
    }
    // Averaging: 5-6-5 channels for 16 bits, bytes otherwise.
    std::vector<std::pair<int, int>> channels;
    if (bits == 16)
        channels = {{0, 5}, {5, 6}, {11, 5}};
    else
        for (ULONG shift = 0; shift < bits; shift += 8)
            channels.push_back({static_cast<int>(shift), 8});
    ULONG v = 0;
    for (auto [shift, width] : channels) {
        ULONG sum = 0, n = static_cast<ULONG>(values.size());
        for (ULONG value : values)
            sum += (value >> shift) & ((1u << width) - 1);
        v |= ((sum + n / 2) / n) << shift;
    }
    return v;
}

TEST(EngStretchBlt, EveryModeFormatMirrorMaskAndClipMatchesTheRunModel) {
    // R42_SEED replays a failing case.
    const char *fixed = std::getenv("R42_SEED");
    unsigned seed =
        fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto below = [&](LONG n) { return static_cast<LONG>(random() % static_cast<ULONG>(n)); };
    constexpr LONG kTargetWidth = 30, kTargetHeight = 24, kSourceWidth = 21, kSourceHeight = 17;
    CLIPOBJ *clip = EngCreateClip();
    ULONG table[256];
    XLATEOBJ indexed{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 256, table};
    for (ULONG sourceFormat = BMF_1BPP; sourceFormat <= BMF_32BPP; ++sourceFormat)
        for (ULONG targetFormat : {BMF_1BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
            SCOPED_TRACE("from " + std::to_string(BitsOf(sourceFormat)) + " to " +
                         std::to_string(BitsOf(targetFormat)));
            ULONG bits = BitsOf(targetFormat);
            ULONG valueMask = bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1;
            Bitmap target(kTargetWidth, kTargetHeight, targetFormat);
            Bitmap source(kSourceWidth, kSourceHeight, sourceFormat,
                          random() % 2 ? BMF_TOPDOWN : 0);
            Bitmap mask(1 + below(9), 1 + below(9), BMF_1BPP);
            for (int round = 0; round < 30; ++round) {
                for (ULONG &entry : table)
                    entry = random();
                target.Randomise(random);
                source.Randomise(random);
                mask.Randomise(random);
                std::vector<BYTE> before = target.Bytes();
                LONG sourceWidth = 1 + below(kSourceWidth + 4), sourceHeight = 1 + below(20);
                RECTL from{below(kSourceWidth) - 2, below(kSourceHeight) - 2, 0, 0};
                from.right = from.left + sourceWidth;
                from.bottom = from.top + sourceHeight;
                LONG targetWidth = 1 + below(45), targetHeight = 1 + below(35);
                RECTL to{below(kTargetWidth + 10) - 10, below(kTargetHeight + 10) - 10, 0, 0};
                to.right = to.left + targetWidth;
                to.bottom = to.top + targetHeight;
                // Inverting a rectangle mirrors its axis; inverting both keeps it.
                bool invert[4] = {random() % 4 == 0, random() % 4 == 0, random() % 4 == 0,
                                  random() % 4 == 0};
                RECTL callTo = to, callFrom = from;
                if (invert[0])
                    std::swap(callTo.left, callTo.right);
                if (invert[1])
                    std::swap(callTo.top, callTo.bottom);
                if (invert[2])
                    std::swap(callFrom.left, callFrom.right);
                if (invert[3])
                    std::swap(callFrom.top, callFrom.bottom);
                bool mirrorX = invert[0] != invert[2], mirrorY = invert[1] != invert[3];
                ULONG mode = BLACKONWHITE + random() % 4;
                bool masked = random() % 3 == 0;
                POINTL maskPoint{below(20) - 10, below(20) - 10};
                bool clipped = random() % 3 == 0;
                RECTL region[2];
                for (RECTL &r : region) {
                    LONG x = below(kTargetWidth), y = below(kTargetHeight);
                    r = {x, y, x + 1 + below(15), y + 1 + below(12)};
                }
                ASSERT_TRUE(PlatformSetClipRegion(clip, region, 2));
                XLATEOBJ *xlate = sourceFormat <= BMF_8BPP ? &indexed : nullptr;
                ASSERT_TRUE(EngStretchBlt(target.surface, source.surface,
                                          masked ? mask.surface : nullptr, clipped ? clip : nullptr,
                                          xlate, nullptr, nullptr, &callTo, &callFrom, &maskPoint,
                                          mode));

                Bitmap expected(kTargetWidth, kTargetHeight, targetFormat);
                std::memcpy(expected.surface->pvBits, before.data(), before.size());
                bool firstOnly = mode == COLORONCOLOR || (mode == HALFTONE && bits == 1);
                for (LONG y = std::max(to.top, 0); y < std::min(to.bottom, kTargetHeight); ++y)
                    for (LONG x = std::max(to.left, 0); x < std::min(to.right, kTargetWidth); ++x) {
                        bool inClip = !clipped;
                        for (const RECTL &r : region)
                            inClip |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                        if (!inClip)
                            continue;
                        LONG ox = x - to.left, oy = y - to.top;
                        auto [bx, bw] = ModelBlock(mirrorX ? targetWidth - 1 - ox : ox, targetWidth,
                                                   sourceWidth);
                        auto [by, bh] = ModelBlock(mirrorY ? targetHeight - 1 - oy : oy,
                                                   targetHeight, sourceHeight);
                        if (firstOnly)
                            bw = bh = 1;
                        std::vector<ULONG> values;
                        for (LONG j = by; j < by + bh; ++j)
                            for (LONG i = bx; i < bx + bw; ++i) {
                                LONG sx = from.left + i, sy = from.top + j;
                                if (sx < 0 || sy < 0 || sx >= kSourceWidth || sy >= kSourceHeight)
                                    continue;
                                LONG mx = ((maskPoint.x + i) % mask.surface->sizlBitmap.cx +
                                           mask.surface->sizlBitmap.cx) %
                                          mask.surface->sizlBitmap.cx;
                                LONG my = ((maskPoint.y + j) % mask.surface->sizlBitmap.cy +
                                           mask.surface->sizlBitmap.cy) %
                                          mask.surface->sizlBitmap.cy;
                                if (masked && !ReadPixel(mask, BMF_1BPP, mx, my))
                                    continue;
                                ULONG raw = ReadPixel(source, sourceFormat, sx, sy);
                                values.push_back(sourceFormat <= BMF_8BPP ? table[raw] : raw);
                            }
                        if (values.empty())
                            continue;
                        ULONG value = firstOnly ? values[0] : ModelCombine(mode, bits, values);
                        // Written as the target's pixel, through the same writer as a copy.
                        RECTL one{x, y, x + 1, y + 1};
                        Bitmap pixel(1, 1, BMF_32BPP);
                        std::memcpy(pixel.Row(0), &value, 4);
                        POINTL zero{0, 0};
                        ASSERT_TRUE(EngCopyBits(expected.surface, pixel.surface, nullptr, nullptr,
                                                &one, &zero));
                        ASSERT_EQ(ReadPixel(expected, targetFormat, x, y), value & valueMask);
                    }
                ASSERT_EQ(target.Bytes(), expected.Bytes())
                    << "round " << round << " mode " << mode << " target " << to.left << ","
                    << to.top << "," << to.right << "," << to.bottom << " source " << from.left
                    << "," << from.top << "," << from.right << "," << from.bottom
                    << (mirrorX ? " mirrored x" : "") << (mirrorY ? " mirrored y" : "")
                    << (masked ? " masked" : "") << (clipped ? " clipped" : "");
            }
        }
    EngDeleteClip(clip);
}

// Three source pixels reduced to one, worked by hand for each mode; with a mask only the pixels
// under set bits take part, and a pixel whose block has none stays as it was.
TEST(EngStretchBlt, ReducedBlocksCombineAsTheModeSays) {
    Bitmap source(3, 1, BMF_24BPP), mask(3, 1, BMF_1BPP);
    const BYTE pixels[9] = {0x10, 0xF0, 0x33, 0x21, 0x0F, 0x66, 0x90, 0xFF, 0x01};
    std::memcpy(source.Row(0), pixels, 9);
    struct Case {
        ULONG mode;
        int maskBits;  // -1: no mask
        ULONG expected;
    };
    // HALFTONE: (0x10 + 0x21 + 0x90 + 1) / 3 = 0x40, (0xF0 + 0x0F + 0xFF + 1) / 3 = 0xAA,
    // (0x33 + 0x66 + 0x01 + 1) / 3 = 0x33; under mask 101: (0x10 + 0x90 + 1) / 2 = 0x50 ...
    const Case cases[] = {
        {COLORONCOLOR, -1, 0x33F010},   {BLACKONWHITE, -1, 0x000000},
        {WHITEONBLACK, -1, 0x77FFB1},   {HALFTONE, -1, 0x33AA40},
        {HALFTONE, 0xA0, 0x1AF850},     {COLORONCOLOR, 0x60, 0x123456},
        {BLACKONWHITE, 0x60, 0x000F00}, {HALFTONE, 0x00, 0x123456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " mask " + std::to_string(c.maskBits));
        Bitmap target(1, 1, BMF_24BPP);
        const BYTE was[3] = {0x56, 0x34, 0x12};
        std::memcpy(target.Row(0), was, 3);
        mask.Row(0)[0] = static_cast<BYTE>(c.maskBits);
        bool masked = c.maskBits >= 0;
        RECTL to{0, 0, 1, 1}, from{0, 0, 3, 1};
        ASSERT_TRUE(EngStretchBlt(target.surface, source.surface, masked ? mask.surface : nullptr,
                                  nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, c.mode));
        EXPECT_EQ(ReadPixel(target, BMF_24BPP, 0, 0), c.expected);
    }
}

// Palette indices are not averaged: a black and a white pixel reduced to one on an 8-bit palette
// target become the palette's grey (their average colour), not the index halfway between theirs.
// A translation that does not tell its palettes keeps the first pixel.
TEST(EngStretchBlt, HalftoneOntoPaletteIndicesAveragesColours) {
    ULONG entries[4] = {0x000000, 0xFFFFFF, 0x0000FF, 0x808080};  // black, white, red, grey
    HPALETTE device = EngCreatePalette(PAL_INDEXED, 4, entries, 0, 0, 0);
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    ULONG blackWhite[2] = {0x000000, 0xFFFFFF};
    HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, blackWhite, 0, 0, 0);
    XLATEOBJ *fromRgb = PlatformCreateXlate(rgb, device);
    XLATEOBJ *fromIndexed = PlatformCreateXlate(indexed, device);
    ULONG table[2] = {0, 1};
    XLATEOBJ handMade{0, XO_TABLE, PAL_INDEXED, PAL_INDEXED, 2, table};
    Bitmap colourSource(2, 1, BMF_24BPP), indexSource(2, 1, BMF_8BPP);
    const BYTE colours[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
    std::memcpy(colourSource.Row(0), colours, 6);
    indexSource.Row(0)[0] = 0;
    indexSource.Row(0)[1] = 1;
    struct Case {
        const char *name;
        const Bitmap &source;
        XLATEOBJ *xlate;
        BYTE expected;
    };
    const Case cases[] = {
        {"colour source", colourSource, fromRgb, 3},
        {"palette source", indexSource, fromIndexed, 3},
        {"palettes unknown", indexSource, &handMade, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap target(1, 1, BMF_8BPP);
        RECTL to{0, 0, 1, 1}, from{0, 0, 2, 1};
        ASSERT_TRUE(EngStretchBlt(target.surface, c.source.surface, nullptr, nullptr, c.xlate,
                                  nullptr, nullptr, &to, &from, nullptr, HALFTONE));
        EXPECT_EQ(target.Row(0)[0], c.expected);
    }
    PlatformDeleteXlate(fromRgb);
    PlatformDeleteXlate(fromIndexed);
    EngDeletePalette(device);
    EngDeletePalette(rgb);
    EngDeletePalette(indexed);
}

// A PNG source is stretched exactly as the 24-bit DIB holding its pixels; a JPEG one close to
// its colours.
TEST(EngStretchBlt, CompressedSourcesStretchAsTheirPixels) {
    std::mt19937 random(5);
    constexpr LONG kWidth = 13, kHeight = 9;
    Bitmap dib(kWidth, kHeight, BMF_24BPP);
    dib.Randomise(random);
    std::vector<BYTE> bgr;
    for (LONG y = 0; y < kHeight; ++y)
        bgr.insert(bgr.end(), dib.Row(y), dib.Row(y) + kWidth * 3);
    std::vector<BYTE> png = ddidrawing::EncodePng(bgr, kWidth, kHeight);
    Bitmap picture(kWidth, kHeight, BMF_PNG, png);
    RECTL to{2, 1, 40, 13}, from{kWidth, 0, 0, kHeight};  // mirrored, enlarged and reduced
    for (ULONG mode : {COLORONCOLOR, HALFTONE}) {
        Bitmap fromPicture(44, 16, BMF_24BPP), fromDib(44, 16, BMF_24BPP);
        ASSERT_TRUE(EngStretchBlt(fromPicture.surface, picture.surface, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, &to, &from, nullptr, mode));
        ASSERT_TRUE(EngStretchBlt(fromDib.surface, dib.surface, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &to, &from, nullptr, mode));
        EXPECT_EQ(fromPicture.Bytes(), fromDib.Bytes()) << mode;
    }
    std::vector<BYTE> flat(kWidth * kHeight * 3);
    for (size_t i = 0; i < flat.size(); i += 3)
        flat[i] = 200, flat[i + 1] = 100, flat[i + 2] = 50;  // red, green, blue
    std::vector<BYTE> jpeg = ddidrawing::EncodeJpeg(flat, kWidth, kHeight);
    Bitmap photo(kWidth, kHeight, BMF_JPEG, jpeg), target(20, 20, BMF_24BPP);
    RECTL page{0, 0, 20, 20}, whole{0, 0, kWidth, kHeight};
    ASSERT_TRUE(EngStretchBlt(target.surface, photo.surface, nullptr, nullptr, nullptr, nullptr,
                              nullptr, &page, &whole, nullptr, HALFTONE));
    for (LONG y = 0; y < 20; ++y)
        for (LONG x = 0; x < 20; ++x) {
            const BYTE *p = target.Row(y) + 3 * x;  // blue, green, red as decoded
            EXPECT_NEAR(p[0], 50, 4);
            EXPECT_NEAR(p[1], 100, 4);
            EXPECT_NEAR(p[2], 200, 4);
        }
}

// A picture is decoded at its first use and drawn from that decoding by every later call, as a
// page drawn band by band calls once per band: bytes spoiled after the first band change
// nothing, while a record of the same picture that is not the platform's decodes them anew.
TEST(EngStretchBlt, APictureIsDecodedOnceForAllItsCalls) {
    std::mt19937 random(6);
    constexpr LONG kWidth = 24, kHeight = 16;
    Bitmap dib(kWidth, kHeight, BMF_24BPP);
    dib.Randomise(random);
    std::vector<BYTE> bgr;
    for (LONG y = 0; y < kHeight; ++y)
        bgr.insert(bgr.end(), dib.Row(y), dib.Row(y) + kWidth * 3);
    std::vector<BYTE> png = ddidrawing::EncodePng(bgr, kWidth, kHeight);
    Bitmap picture(kWidth, kHeight, BMF_PNG, png);
    RECTL to{0, 0, 40, 30}, from{0, 0, kWidth, kHeight};
    Bitmap expected(40, 30, BMF_24BPP), drawn(40, 30, BMF_24BPP);
    ASSERT_TRUE(EngStretchBlt(expected.surface, dib.surface, nullptr, nullptr, nullptr, nullptr,
                              nullptr, &to, &from, nullptr, HALFTONE));
    CLIPOBJ *band = EngCreateClip();
    for (LONG top : {0, 10, 20}) {
        const RECTL strip{0, top, 40, top + 10};
        ASSERT_TRUE(PlatformSetClipRegion(band, &strip, 1));
        ASSERT_TRUE(EngStretchBlt(drawn.surface, picture.surface, nullptr, band, nullptr, nullptr,
                                  nullptr, &to, &from, nullptr, HALFTONE))
            << top;
        std::fill(png.begin() + 8, png.end(), BYTE{0});  // the caller's bytes, spoiled
    }
    EXPECT_EQ(drawn.Bytes(), expected.Bytes());
    SURFOBJ notThePlatforms = *picture.surface;
    EXPECT_FALSE(EngStretchBlt(drawn.surface, &notThePlatforms, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &to, &from, nullptr, HALFTONE));
    EngDeleteClip(band);
}

TEST(EngStretchBlt, UnknownModesAndUnusableArgumentsAreRefused) {
    Bitmap target(4, 4, BMF_24BPP), source(4, 4, BMF_24BPP), wideMask(4, 4, BMF_8BPP);
    RECTL to{0, 0, 4, 4}, from{0, 0, 2, 2};
    for (ULONG mode : {0u, 5u})
        EXPECT_FALSE(EngStretchBlt(target.surface, source.surface, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, &to, &from, nullptr, mode));
    EXPECT_FALSE(EngStretchBlt(target.surface, source.surface, wideMask.surface, nullptr, nullptr,
                               nullptr, nullptr, &to, &from, nullptr, HALFTONE));
    EXPECT_FALSE(EngStretchBlt(target.surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &to, &from, nullptr, HALFTONE));
    EXPECT_EQ(target.Bytes(), std::vector<BYTE>(target.surface->cjBits, 0));
}

}  // namespace
