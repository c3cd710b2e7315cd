// Every ROP3 on memory device contexts holding 1-, 8-, 24- and 32-bit DIB sections, through
// BitBlt, StretchBlt (a stretch to twice the size), StretchDIBits and PatBlt, against an oracle
// that applies the operation's truth table bit by bit to the pattern, source and destination bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi.h"

namespace {

constexpr LONG kWidth = 16, kHeight = 8;

// A BITMAPINFO of the depth with a colour table of distinct colours, so that indexed pixels
// translate to themselves.
struct Info {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
    Info(LONG width, LONG height, WORD bits) : header{}, colours{} {
        header = {sizeof(BITMAPINFOHEADER), width, -height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
        if (bits == 1)
            colours[0] = {0, 0, 0, 0}, colours[1] = {255, 255, 255, 0};
        for (int i = 0; bits == 8 && i < 256; ++i)
            colours[i] = {BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
    }
    BITMAPINFO *get() { return reinterpret_cast<BITMAPINFO *>(this); }
};

size_t Stride(LONG width, WORD bits) {
    return (static_cast<size_t>(width) * bits + 31) / 32 * 4;
}

struct Section {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ original;
    BYTE *bits = nullptr;
    size_t bytes;
    Section(LONG width, LONG height, WORD depth) : bytes(Stride(width, depth) * height) {
        Info info(width, height, depth);
        dc = CreateCompatibleDC(nullptr);
        void *pixels = nullptr;
        bitmap = CreateDIBSection(dc, info.get(), DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<BYTE *>(pixels);
        original = SelectObject(dc, bitmap);
    }
    ~Section() {
        SelectObject(dc, original);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void Fill(BYTE *bytes, size_t count, unsigned seed, WORD depth) {
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<BYTE>((i * 131 + seed * 71 + (i >> 3) * 29) ^ (seed << 3));
    if (depth == 32)
        for (size_t i = 3; i < count; i += 4)
            bytes[i] = 0;
}

// The operation's result on one byte: bit k of the code for pattern p, source s, destination d
// is the result where those are the bits, k = 4p + 2s + d.
BYTE Oracle(BYTE rop, BYTE p, BYTE s, BYTE d) {
    BYTE out = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int k = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
        out |= static_cast<BYTE>(((rop >> k) & 1) << bit);
    }
    return out;
}

DWORD Rop(BYTE code) {
    return static_cast<DWORD>(code) << 16;
}

// The value of pixel (x, y) of rows of that depth (a 32-bit pixel's unused byte left out).
DWORD PixelAt(const BYTE *bits, size_t stride, LONG x, LONG y, WORD depth) {
    const BYTE *row = bits + y * stride;
    switch (depth) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 8:
            return row[x];
        case 24:
            return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
        default:
            return row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16);
    }
}

DWORD OracleOfPixel(BYTE rop, DWORD p, DWORD s, DWORD d) {
    DWORD out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= static_cast<DWORD>(Oracle(rop, BYTE(p >> shift), BYTE(s >> shift), BYTE(d >> shift)))
               << shift;
    return out;
}

TEST(GdiRop3, EveryOperationAtEveryDepthMatchesTheTruthTable) {
    enum Call { kBitBlt, kStretchDibits, kPatBlt, kStretchBlt, kCalls };
    for (WORD depth : {1, 8, 24, 32}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        const size_t stride = Stride(kWidth, depth);
        // An 8 x 8 pattern brush of the same format, and a source of the canvas's size.
        Info patternInfo(8, 8, depth);
        std::vector<BYTE> pattern(Stride(8, depth) * 8);
        Fill(pattern.data(), pattern.size(), 3, depth);
        void *patternBits = nullptr;
        HBITMAP patternBitmap =
            CreateDIBSection(nullptr, patternInfo.get(), DIB_RGB_COLORS, &patternBits, nullptr, 0);
        ASSERT_NE(patternBitmap, nullptr);
        std::memcpy(patternBits, pattern.data(), pattern.size());
        HBRUSH brush = CreatePatternBrush(patternBitmap);
        DeleteObject(patternBitmap);  // the brush keeps the pixels
        Section canvas(kWidth, kHeight, depth), source(kWidth, kHeight, depth);
        // Half the size, for a stretch to twice its size.
        Section half(kWidth / 2, kHeight / 2, depth);
        Fill(source.bits, source.bytes, 5, depth);
        Fill(half.bits, half.bytes, 7, depth);
        std::vector<BYTE> sourceCopy(source.bits, source.bits + source.bytes);
        Info sourceInfo(kWidth, kHeight, depth);
        SelectObject(canvas.dc, brush);
        int failures = 0;
        for (int code = 0; code < 256 && failures < 5; ++code) {
            const BYTE rop = static_cast<BYTE>(code);
            const bool usesSource = (((rop >> 2) ^ rop) & 0x33) != 0;
            for (int call = 0; call < kCalls; ++call) {
                // PatBlt takes no source.
                if (call == kPatBlt && usesSource)
                    continue;
                Fill(canvas.bits, canvas.bytes, 9, depth);
                std::vector<BYTE> before(canvas.bits, canvas.bits + canvas.bytes);
                BOOL done = FALSE;
                if (call == kBitBlt)
                    done = BitBlt(canvas.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, Rop(rop));
                else if (call == kStretchDibits)
                    done = StretchDIBits(canvas.dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight,
                                         sourceCopy.data(), sourceInfo.get(), DIB_RGB_COLORS,
                                         Rop(rop)) == kHeight;
                else if (call == kPatBlt)
                    done = PatBlt(canvas.dc, 0, 0, kWidth, kHeight, Rop(rop));
                else
                    done = StretchBlt(canvas.dc, 0, 0, kWidth, kHeight, half.dc, 0, 0, kWidth / 2,
                                      kHeight / 2, Rop(rop));
                EXPECT_TRUE(done) << "rop " << code << " call " << call;
                for (LONG y = 0; y < kHeight; ++y)
                    for (LONG x = 0; x < kWidth; ++x) {
                        const DWORD p =
                            PixelAt(pattern.data(), Stride(8, depth), x % 8, y % 8, depth);
                        const DWORD s =
                            call == kStretchBlt
                                ? PixelAt(half.bits, Stride(kWidth / 2, depth), x / 2, y / 2, depth)
                                : PixelAt(sourceCopy.data(), stride, x, y, depth);
                        const DWORD d = PixelAt(before.data(), stride, x, y, depth);
                        const DWORD mask = depth == 1 ? 1 : depth == 8 ? 0xFF : 0xFFFFFF;
                        const DWORD expected = OracleOfPixel(rop, p, s, d) & mask;
                        const DWORD got = PixelAt(canvas.bits, stride, x, y, depth);
                        if (got != expected && ++failures <= 5)
                            ADD_FAILURE() << "rop " << code << " call " << call << " at " << x
                                          << "," << y << ": " << got << " != " << expected;
                    }
            }
        }
        SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(brush);
    }
}

}  // namespace
