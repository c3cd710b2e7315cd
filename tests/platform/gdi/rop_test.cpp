// Every ROP3 on memory device contexts holding 1-, 8-, 24- and 32-bit DIB sections, through
// BitBlt, StretchDIBits and PatBlt, against an oracle that applies the operation's truth table
// bit by bit to the pattern, source and destination bytes.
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

TEST(GdiRop3, EveryOperationAtEveryDepthMatchesTheTruthTable) {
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
        Fill(source.bits, source.bytes, 5, depth);
        std::vector<BYTE> sourceCopy(source.bits, source.bits + source.bytes);
        Info sourceInfo(kWidth, kHeight, depth);
        SelectObject(canvas.dc, brush);
        const size_t patternStride = Stride(8, depth), patternRowBytes = 8 * depth / 8;
        int failures = 0;
        for (int code = 0; code < 256 && failures < 5; ++code) {
            const BYTE rop = static_cast<BYTE>(code);
            for (int call = 0; call < 3; ++call) {
                Fill(canvas.bits, canvas.bytes, 9, depth);
                std::vector<BYTE> before(canvas.bits, canvas.bits + canvas.bytes);
                BOOL done = FALSE;
                if (call == 0)
                    done = BitBlt(canvas.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, Rop(rop));
                else if (call == 1)
                    done = StretchDIBits(canvas.dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight,
                                         sourceCopy.data(), sourceInfo.get(), DIB_RGB_COLORS,
                                         Rop(rop)) == kHeight;
                else
                    done = PatBlt(canvas.dc, 0, 0, kWidth, kHeight, Rop(rop));
                // PatBlt takes no source: the operation sees the destination in its place.
                const bool usesSource = (((rop >> 2) ^ rop) & 0x33) != 0;
                if (call == 2 && usesSource)
                    continue;
                EXPECT_TRUE(done) << "rop " << code << " call " << call;
                for (LONG y = 0; y < kHeight; ++y)
                    for (size_t x = 0; x < kWidth * static_cast<size_t>(depth) / 8; ++x) {
                        if (depth == 32 && x % 4 == 3)
                            continue;
                        const size_t at = y * stride + x;
                        const BYTE p = pattern[(y % 8) * patternStride + x % patternRowBytes];
                        const BYTE expected = Oracle(rop, p, sourceCopy[at], before[at]);
                        if (canvas.bits[at] != expected && ++failures <= 5)
                            ADD_FAILURE()
                                << "rop " << code << " call " << call << " byte " << x << " row "
                                << y << ": " << int(canvas.bits[at]) << " != " << int(expected);
                    }
            }
        }
        SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(brush);
    }
}

}  // namespace
