// The row forms of the 24-bit to grey conversion: each form this machine has (plain, SSE2,
// AVX2) gives the grey rule's byte for every one of the 2^24 colours in both channel orders, at
// every start alignment and row length, writing nothing beyond the row and reading nothing
// beyond its pixels; and block transfers from a 24-bit source onto the grey band give the same
// band under each form.
#include "convert.h"
#include "engine_fixture.h"

namespace {

using enginetest::Band;
using enginetest::Bitmap;
using enginetest::Grey;

constexpr engine::GreyRowForm kForms[] = {engine::kGreyRowPlain, engine::kGreyRowSse2,
                                          engine::kGreyRowAvx2};
const char *const kFormNames[] = {"plain", "SSE2", "AVX2"};

// The expected grey of a pixel's bytes, with the first byte blue when swapped.
BYTE Expected(const BYTE *pixel, bool swap) {
    return swap ? Grey(pixel[2], pixel[1], pixel[0]) : Grey(pixel[0], pixel[1], pixel[2]);
}

// Makes the converters use one form while it lives, then the one they used before.
class FormInUse {
  public:
    explicit FormInUse(engine::GreyRowForm form)
        : previous_(engine::ActiveGreyRowForm()), ok_(engine::UseGreyRowForm(form)) {}
    ~FormInUse() { engine::UseGreyRowForm(previous_); }
    FormInUse(const FormInUse &) = delete;
    FormInUse &operator=(const FormInUse &) = delete;
    bool ok() const { return ok_; }

  private:
    engine::GreyRowForm previous_;
    bool ok_;
};

TEST(GreyRow, EveryFormExistsOnThisMachine) {
    EXPECT_NE(engine::GreyRowOf(engine::kGreyRowPlain), nullptr);
#if defined(__x86_64__)
    EXPECT_NE(engine::GreyRowOf(engine::kGreyRowSse2), nullptr);
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "this machine has no AVX2; its form is not checked";
    EXPECT_NE(engine::GreyRowOf(engine::kGreyRowAvx2), nullptr);
    EXPECT_EQ(engine::ActiveGreyRowForm(), engine::kGreyRowAvx2);
#endif
    EXPECT_EQ(engine::GreyRowOf(engine::kGreyRowForms), nullptr);
}

// Rows of 4096 pixels: one green, 16 blues and every red; 4096 rows give every colour. (About
// 1.5 s under the address sanitizer, so it needs no sampling there.)
TEST(GreyRow, EveryColourGivesTheRuleInEveryForm) {
    constexpr LONG kPixels = 4096;
    std::vector<BYTE> pixels(3 * kPixels), out(kPixels + 1), expected[2];
    expected[0].resize(kPixels);
    expected[1].resize(kPixels);
    for (unsigned green = 0; green < 256; ++green) {
        for (unsigned blues = 0; blues < 256; blues += 16) {
            for (LONG i = 0; i < kPixels; ++i) {
                BYTE *p = &pixels[3 * i];
                p[0] = static_cast<BYTE>(i & 255);
                p[1] = static_cast<BYTE>(green);
                p[2] = static_cast<BYTE>(blues + (i >> 8));
                expected[0][i] = Expected(p, false);
                expected[1][i] = Expected(p, true);
            }
            for (int f = 0; f < 3; ++f) {
                engine::GreyRowFunction row = engine::GreyRowOf(kForms[f]);
                if (!row)
                    continue;
                for (int swap = 0; swap < 2; ++swap) {
                    out[kPixels] = 0x5A;
                    row(out.data(), pixels.data(), kPixels, swap != 0);
                    ASSERT_EQ(out[kPixels], 0x5A);
                    if (std::memcmp(out.data(), expected[swap].data(), kPixels) != 0) {
                        LONG i = 0;
                        while (out[i] == expected[swap][i])
                            ++i;
                        FAIL() << kFormNames[f] << (swap ? " swapped" : "") << ": colour "
                               << int(pixels[3 * i]) << ", " << int(pixels[3 * i + 1]) << ", "
                               << int(pixels[3 * i + 2]) << " gives " << int(out[i]) << ", not "
                               << int(expected[swap][i]);
                    }
                }
            }
        }
    }
}

// Every start alignment of source and output from 0 to 31 and every length from 0 to 67. The
// pixels end where their allocation ends, so the sanitizer sees any read past them.
TEST(GreyRow, EveryAlignmentAndLengthGivesTheRule) {
    unsigned seed = enginetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int f = 0; f < 3; ++f) {
        engine::GreyRowFunction row = engine::GreyRowOf(kForms[f]);
        if (!row)
            continue;
        for (LONG alignment = 0; alignment < 32; ++alignment)
            for (LONG count = 0; count <= 67; ++count) {
                std::vector<BYTE> source(alignment + 3 * count);
                for (BYTE &b : source)
                    b = static_cast<BYTE>(random() % 3 == 0 ? 254 + random() % 2 : random());
                std::vector<BYTE> out(alignment + count + 8, 0xA5);
                const BYTE *pixels = source.data() + alignment;
                for (int swap = 0; swap < 2; ++swap) {
                    row(out.data() + alignment, pixels, count, swap != 0);
                    for (LONG i = 0; i < alignment; ++i)
                        ASSERT_EQ(out[i], 0xA5) << kFormNames[f] << " wrote before the row";
                    for (LONG i = 0; i < count; ++i)
                        ASSERT_EQ(out[alignment + i], Expected(pixels + 3 * i, swap != 0))
                            << kFormNames[f] << (swap ? " swapped" : "") << " alignment "
                            << alignment << " length " << count << " pixel " << i;
                    for (LONG i = alignment + count; i < static_cast<LONG>(out.size()); ++i)
                        ASSERT_EQ(out[i], 0xA5) << kFormNames[f] << " wrote past the row";
                }
            }
    }
}

// CopyBits and BitBlt from a 24-bit source onto the grey band, in both channel orders, at a
// width that leaves a tail and from a source column that is not a block boundary: the band
// under each form equals the plain conversion of the source.
TEST(GreyRow, BlockTransfersOntoTheGreyBandGiveThePlainConversion) {
    unsigned seed = enginetest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    constexpr LONG kWidth = 203, kHeight = 5, kSourceX = 7, kSourceY = 1;
    Bitmap source(kWidth + kSourceX, kHeight + kSourceY, BMF_24BPP);
    source.Randomise(random);
    for (LONG y = 0; y < kHeight + kSourceY; ++y)
        for (LONG x = 0; x < kWidth + kSourceX; x += 5)
            source.Row(y)[3 * x + 1] = static_cast<BYTE>(254 + (x & 1));
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE device = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    XLATEOBJ *swapping = PlatformCreateXlate(bgr, device);
    RECTL whole{0, 0, kWidth, kHeight};
    POINTL from{kSourceX, kSourceY};
    for (int f = 0; f < 3; ++f) {
        FormInUse form(kForms[f]);
        if (!form.ok())
            continue;
        for (XLATEOBJ *xlate : {static_cast<XLATEOBJ *>(nullptr), swapping}) {
            bool swap = xlate != nullptr;
            auto grey = [&](LONG x, LONG y) {
                return Expected(source.Row(y + kSourceY) + 3 * (x + kSourceX), swap);
            };
            Band band(QV_SURFACE_GREY8, kWidth, kHeight);
            ASSERT_TRUE(QVDrvCopyBits(band.context, band.deviceSurface, source.surface, nullptr,
                                      xlate, &whole, &from));
            for (LONG y = 0; y < kHeight; ++y)
                for (LONG x = 0; x < kWidth; ++x)
                    ASSERT_EQ(*band.Pixel(x, y), grey(x, y))
                        << kFormNames[f] << (swap ? " swapped" : "") << " CopyBits at " << x << ", "
                        << y;
            // SRCINVERT onto a random band: band xor grey.
            band.Randomise(random);
            std::vector<BYTE> before = band.Bytes();
            LONG stride = band.context->lockedBand->lDelta;
            ASSERT_TRUE(QVDrvBitBlt(band.context, band.deviceSurface, source.surface, nullptr,
                                    nullptr, xlate, &whole, &from, nullptr, nullptr, nullptr,
                                    0x6666));
            for (LONG y = 0; y < kHeight; ++y)
                for (LONG x = 0; x < kWidth; ++x)
                    ASSERT_EQ(*band.Pixel(x, y),
                              static_cast<BYTE>(before[y * stride + x] ^ grey(x, y)))
                        << kFormNames[f] << (swap ? " swapped" : "") << " BitBlt at " << x << ", "
                        << y;
        }
    }
    PlatformDeleteXlate(swapping);
    EngDeletePalette(bgr);
    EngDeletePalette(device);
}

}  // namespace
