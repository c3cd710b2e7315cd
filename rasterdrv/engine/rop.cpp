// Raster operations: one template per ROP3 code gives the per-pixel kernels, the whole-row
// kernels and the pattern kernels, so every form of a code computes the same rule.
#include "rop.h"

#include <array>
#include <cstring>
#include <utility>

namespace engine {
namespace {

// Which operands a code reads: its result changes with that operand for some fixed others.
constexpr bool ReadsSource(unsigned code) {
    return ((code >> 2) & 0x33) != (code & 0x33);
}
constexpr bool ReadsPattern(unsigned code) {
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}

// The 16 functions of source and destination, by the nibble whose bit (2 S + D) is the result.
// T is a byte or a vector of bytes; everything is decided at compile time.
template <unsigned Nibble, class T>
inline T Binary(T s, T d) {
    if constexpr (Nibble == 0x0)
        return T{};
    else if constexpr (Nibble == 0x1)
        return static_cast<T>(~(s | d));
    else if constexpr (Nibble == 0x2)
        return static_cast<T>(d & ~s);
    else if constexpr (Nibble == 0x3)
        return static_cast<T>(~s);
    else if constexpr (Nibble == 0x4)
        return static_cast<T>(s & ~d);
    else if constexpr (Nibble == 0x5)
        return static_cast<T>(~d);
    else if constexpr (Nibble == 0x6)
        return static_cast<T>(s ^ d);
    else if constexpr (Nibble == 0x7)
        return static_cast<T>(~(s & d));
    else if constexpr (Nibble == 0x8)
        return static_cast<T>(s & d);
    else if constexpr (Nibble == 0x9)
        return static_cast<T>(~(s ^ d));
    else if constexpr (Nibble == 0xA)
        return d;
    else if constexpr (Nibble == 0xB)
        return static_cast<T>(d | ~s);
    else if constexpr (Nibble == 0xC)
        return s;
    else if constexpr (Nibble == 0xD)
        return static_cast<T>(s | ~d);
    else if constexpr (Nibble == 0xE)
        return static_cast<T>(s | d);
    else
        return static_cast<T>(~T{});
}

// A ROP3 code as the pattern choosing between its two halves: P clear takes the low nibble's
// function of S and D, P set the high nibble's.
template <unsigned Code, class T>
inline T Ternary(T p, T s, T d) {
    constexpr unsigned low = Code & 0x0F, high = Code >> 4;
    if constexpr (low == high) {
        (void)p;
        return Binary<low>(s, d);
    } else {
        T whenClear = Binary<low>(s, d);
        T whenSet = Binary<high>(s, d);
        return static_cast<T>(whenClear ^ (p & (whenClear ^ whenSet)));
    }
}

template <unsigned Code>
void One(BYTE *d, LONG, const BYTE *s, LONG, const BYTE *p, LONG) {
    BYTE source = 0, pattern = 0;
    if constexpr (ReadsSource(Code))
        source = *s;
    if constexpr (ReadsPattern(Code))
        pattern = *p;
    *d = Ternary<Code, BYTE>(pattern, source, *d);
}

template <unsigned Code>
void Three(BYTE *d, LONG dStep, const BYTE *s, LONG sStep, const BYTE *p, LONG pStep) {
    for (LONG k = 0; k < 3; ++k) {
        BYTE source = 0, pattern = 0;
        if constexpr (ReadsSource(Code))
            source = s[k * sStep];
        if constexpr (ReadsPattern(Code))
            pattern = p[k * pStep];
        d[k * dStep] = Ternary<Code, BYTE>(pattern, source, d[k * dStep]);
    }
}

using Vector = BYTE __attribute__((vector_size(16)));

template <unsigned Code>
inline void SpanBlock(BYTE *d, const BYTE *s, const BYTE *p) {
    Vector destination, source{}, pattern{};
    std::memcpy(&destination, d, sizeof destination);
    if constexpr (ReadsSource(Code))
        std::memcpy(&source, s, sizeof source);
    if constexpr (ReadsPattern(Code))
        std::memcpy(&pattern, p, sizeof pattern);
    Vector result = Ternary<Code, Vector>(pattern, source, destination);
    std::memcpy(d, &result, sizeof result);
}

// Sixteen bytes at a time with the code's own expression; the plain copies and fills are the C
// library's, which are as fast as a row can be written.
template <unsigned Code>
void Span(BYTE *d, const BYTE *s, const BYTE *p, size_t bytes) {
    // An empty span may come with null rows, which the C library's copies must never see.
    if (bytes == 0)
        return;
    if constexpr (Code == 0xAA) {
        (void)d, (void)s, (void)p, (void)bytes;
    } else if constexpr (Code == 0xCC) {
        std::memcpy(d, s, bytes);
    } else if constexpr (Code == 0xF0) {
        std::memcpy(d, p, bytes);
    } else if constexpr (Code == 0x00 || Code == 0xFF) {
        std::memset(d, Code, bytes);
    } else {
        size_t i = 0;
        for (; i + 32 <= bytes; i += 32) {
            SpanBlock<Code>(d + i, s + i, p + i);
            SpanBlock<Code>(d + i + 16, s + i + 16, p + i + 16);
        }
        for (; i + 16 <= bytes; i += 16)
            SpanBlock<Code>(d + i, s + i, p + i);
        for (; i < bytes; ++i)
            One<Code>(d + i, 1, s + i, 1, p + i, 1);
    }
}

template <size_t... Codes>
constexpr std::array<SpanKernel, 256> MakeSpanKernels(std::index_sequence<Codes...>) {
    return {&Span<Codes>...};
}
constexpr std::array<SpanKernel, 256> kSpanKernels =
    MakeSpanKernels(std::make_index_sequence<256>());

void NoPostOperation(BYTE *, LONG) {}
void InvertOne(BYTE *d, LONG) {
    *d = static_cast<BYTE>(~*d);
}
void InvertThree(BYTE *d, LONG step) {
    for (LONG k = 0; k < 3; ++k)
        d[k * step] = static_cast<BYTE>(~d[k * step]);
}

template <unsigned Code>
void PatternOne(BYTE *d, LONG, const BYTE *p, LONG) {
    One<Code>(d, 1, nullptr, 1, p, 1);
}
template <unsigned Code>
void PatternThree(BYTE *d, LONG dStep, const BYTE *p, LONG pStep) {
    Three<Code>(d, dStep, nullptr, 1, p, pStep);
}

struct PatternRow {
    BYTE code;
    PatternKernelFunction oneChannel, threeChannel;
};
#define PATTERN_ROW(code) \
    { code, PatternOne<code>, PatternThree<code> }
constexpr std::array<PatternRow, 16> kPatternKernels = {{
    PATTERN_ROW(0x00),  // clear
    PATTERN_ROW(0x05),  // not (D or P)
    PATTERN_ROW(0x0A),  // D and not P
    PATTERN_ROW(0x0F),  // not P
    PATTERN_ROW(0x50),  // P and not D
    PATTERN_ROW(0x55),  // not D
    PATTERN_ROW(0x5A),  // D xor P
    PATTERN_ROW(0x5F),  // not (D and P)
    PATTERN_ROW(0xA0),  // D and P
    PATTERN_ROW(0xA5),  // not (D xor P)
    PATTERN_ROW(0xAA),  // nothing
    PATTERN_ROW(0xAF),  // D or not P
    PATTERN_ROW(0xF0),  // P
    PATTERN_ROW(0xF5),  // P or not D
    PATTERN_ROW(0xFA),  // D or P
    PATTERN_ROW(0xFF),  // all ones
}};
#undef PATTERN_ROW

void CopyOne(BYTE *d, LONG, const BYTE *s, LONG) {
    *d = *s;
}
void CopyThree(BYTE *d, LONG dStep, const BYTE *s, LONG sStep) {
    for (LONG k = 0; k < 3; ++k)
        d[k * dStep] = s[k * sStep];
}
void AverageOne(BYTE *d, LONG, const BYTE *s, LONG) {
    *d = static_cast<BYTE>((*d + *s) >> 1);
}
void AverageThree(BYTE *d, LONG dStep, const BYTE *s, LONG sStep) {
    for (LONG k = 0; k < 3; ++k)
        d[k * dStep] = static_cast<BYTE>((d[k * dStep] + s[k * sStep]) >> 1);
}

// The row of a code and whether the result must be inverted after the row's kernel.
struct RowChoice {
    const RopRow *row;
    bool invert;
};
RowChoice ChooseRow(BYTE code) {
    if (code < 0x80) {
        const RopRow &row = RopTable[code];
        return {&row, (row.needs & kNeedsComplement) != 0};
    }
    const RopRow &row = RopTable[code ^ 0xFF];
    return {&row, (row.needs & kNeedsComplement) == 0};
}

}  // namespace

// One kernel pair serves each pair of complementary codes i and 0xFF - i. Row i holds it; the
// rows marked "kernel computes" hold the complement's kernel and set the complement bit, and
// SelectKernels inverts their result back. needs: bit 0 source, bit 1 pattern, bit 2
// complement, in both halves.
constexpr RopRow RopTable[128] = {
    {0x00, 0x00, 0, Three<0x00>, One<0x00>},  // 0
    {0x01, 0x77, 0, Three<0xFE>, One<0xFE>},  // ~P&(~(S|D)), kernel computes FE
    {0x02, 0x33, 0, Three<0x02>, One<0x02>},  // ~P&(D&~S)
    {0x03, 0x77, 0, Three<0xFC>, One<0xFC>},  // ~P&(~S), kernel computes FC
    {0x04, 0x33, 0, Three<0x04>, One<0x04>},  // ~P&(S&~D)
    {0x05, 0x66, 0, Three<0xFA>, One<0xFA>},  // ~P&(~D), kernel computes FA
    {0x06, 0x77, 0, Three<0xF9>, One<0xF9>},  // ~P&(S^D), kernel computes F9
    {0x07, 0x77, 0, Three<0xF8>, One<0xF8>},  // ~P&(~(S&D)), kernel computes F8
    {0x08, 0x33, 0, Three<0x08>, One<0x08>},  // ~P&(S&D)
    {0x09, 0x77, 0, Three<0xF6>, One<0xF6>},  // ~P&(~(S^D)), kernel computes F6
    {0x0A, 0x22, 0, Three<0x0A>, One<0x0A>},  // ~P&D
    {0x0B, 0x77, 0, Three<0xF4>, One<0xF4>},  // ~P&(D|~S), kernel computes F4
    {0x0C, 0x33, 0, Three<0x0C>, One<0x0C>},  // ~P&S
    {0x0D, 0x77, 0, Three<0xF2>, One<0xF2>},  // ~P&(S|~D), kernel computes F2
    {0x0E, 0x77, 0, Three<0xF1>, One<0xF1>},  // ~P&(S|D), kernel computes F1
    {0x0F, 0x66, 0, Three<0xF0>, One<0xF0>},  // ~P, kernel computes F0
    {0x10, 0x33, 0, Three<0x10>, One<0x10>},  // P&(~(S|D))
    {0x11, 0x55, 0, Three<0xEE>, One<0xEE>},  // ~(S|D), kernel computes EE
    {0x12, 0x77, 0, Three<0xED>, One<0xED>},  // P ? ~(S|D) : D&~S, kernel computes ED
    {0x13, 0x77, 0, Three<0xEC>, One<0xEC>},  // P ? ~(S|D) : ~S, kernel computes EC
    {0x14, 0x77, 0, Three<0xEB>, One<0xEB>},  // P ? ~(S|D) : S&~D, kernel computes EB
    {0x15, 0x77, 0, Three<0xEA>, One<0xEA>},  // P ? ~(S|D) : ~D, kernel computes EA
    {0x16, 0x33, 0, Three<0x16>, One<0x16>},  // P ? ~(S|D) : S^D
    {0x17, 0x77, 0, Three<0xE8>, One<0xE8>},  // P ? ~(S|D) : ~(S&D), kernel computes E8
    {0x18, 0x33, 0, Three<0x18>, One<0x18>},  // P ? ~(S|D) : S&D
    {0x19, 0x77, 0, Three<0xE6>, One<0xE6>},  // P ? ~(S|D) : ~(S^D), kernel computes E6
    {0x1A, 0x33, 0, Three<0x1A>, One<0x1A>},  // P ? ~(S|D) : D
    {0x1B, 0x77, 0, Three<0xE4>, One<0xE4>},  // P ? ~(S|D) : D|~S, kernel computes E4
    {0x1C, 0x33, 0, Three<0x1C>, One<0x1C>},  // P ? ~(S|D) : S
    {0x1D, 0x77, 0, Three<0xE2>, One<0xE2>},  // P ? ~(S|D) : S|~D, kernel computes E2
    {0x1E, 0x33, 0, Three<0x1E>, One<0x1E>},  // P ? ~(S|D) : S|D
    {0x1F, 0x77, 0, Three<0xE0>, One<0xE0>},  // P ? ~(S|D) : 1, kernel computes E0
    {0x20, 0x33, 0, Three<0x20>, One<0x20>},  // P&(D&~S)
    {0x21, 0x77, 0, Three<0xDE>, One<0xDE>},  // P ? D&~S : ~(S|D), kernel computes DE
    {0x22, 0x11, 0, Three<0x22>, One<0x22>},  // D&~S
    {0x23, 0x77, 0, Three<0xDC>, One<0xDC>},  // P ? D&~S : ~S, kernel computes DC
    {0x24, 0x33, 0, Three<0x24>, One<0x24>},  // P ? D&~S : S&~D
    {0x25, 0x77, 0, Three<0xDA>, One<0xDA>},  // P ? D&~S : ~D, kernel computes DA
    {0x26, 0x33, 0, Three<0x26>, One<0x26>},  // P ? D&~S : S^D
    {0x27, 0x33, 0, Three<0x27>, One<0x27>},  // P ? D&~S : ~(S&D)
    {0x28, 0x33, 0, Three<0x28>, One<0x28>},  // P ? D&~S : S&D
    {0x29, 0x77, 0, Three<0xD6>, One<0xD6>},  // P ? D&~S : ~(S^D), kernel computes D6
    {0x2A, 0x33, 0, Three<0x2A>, One<0x2A>},  // P ? D&~S : D
    {0x2B, 0x77, 0, Three<0xD4>, One<0xD4>},  // P ? D&~S : D|~S, kernel computes D4
    {0x2C, 0x33, 0, Three<0x2C>, One<0x2C>},  // P ? D&~S : S
    {0x2D, 0x33, 0, Three<0x2D>, One<0x2D>},  // P ? D&~S : S|~D
    {0x2E, 0x33, 0, Three<0x2E>, One<0x2E>},  // P ? D&~S : S|D
    {0x2F, 0x77, 0, Three<0xD0>, One<0xD0>},  // P ? D&~S : 1, kernel computes D0
    {0x30, 0x33, 0, Three<0x30>, One<0x30>},  // P&(~S)
    {0x31, 0x77, 0, Three<0xCE>, One<0xCE>},  // P ? ~S : ~(S|D), kernel computes CE
    {0x32, 0x33, 0, Three<0x32>, One<0x32>},  // P ? ~S : D&~S
    {0x33, 0x55, 0, Three<0xCC>, One<0xCC>},  // ~S, kernel computes CC
    {0x34, 0x33, 0, Three<0x34>, One<0x34>},  // P ? ~S : S&~D
    {0x35, 0x33, 0, Three<0x35>, One<0x35>},  // P ? ~S : ~D
    {0x36, 0x33, 0, Three<0x36>, One<0x36>},  // P ? ~S : S^D
    {0x37, 0x77, 0, Three<0xC8>, One<0xC8>},  // P ? ~S : ~(S&D), kernel computes C8
    {0x38, 0x33, 0, Three<0x38>, One<0x38>},  // P ? ~S : S&D
    {0x39, 0x33, 0, Three<0x39>, One<0x39>},  // P ? ~S : ~(S^D)
    {0x3A, 0x33, 0, Three<0x3A>, One<0x3A>},  // P ? ~S : D
    {0x3B, 0x77, 0, Three<0xC4>, One<0xC4>},  // P ? ~S : D|~S, kernel computes C4
    {0x3C, 0x33, 0, Three<0x3C>, One<0x3C>},  // ~(P^S)
    {0x3D, 0x33, 0, Three<0x3D>, One<0x3D>},  // P ? ~S : S|~D
    {0x3E, 0x33, 0, Three<0x3E>, One<0x3E>},  // P ? ~S : S|D
    {0x3F, 0x77, 0, Three<0xC0>, One<0xC0>},  // P ? ~S : 1, kernel computes C0
    {0x40, 0x33, 0, Three<0x40>, One<0x40>},  // P&(S&~D)
    {0x41, 0x77, 0, Three<0xBE>, One<0xBE>},  // P ? S&~D : ~(S|D), kernel computes BE
    {0x42, 0x33, 0, Three<0x42>, One<0x42>},  // P ? S&~D : D&~S
    {0x43, 0x77, 0, Three<0xBC>, One<0xBC>},  // P ? S&~D : ~S, kernel computes BC
    {0x44, 0x11, 0, Three<0x44>, One<0x44>},  // S&~D
    {0x45, 0x77, 0, Three<0xBA>, One<0xBA>},  // P ? S&~D : ~D, kernel computes BA
    {0x46, 0x33, 0, Three<0x46>, One<0x46>},  // P ? S&~D : S^D
    {0x47, 0x77, 0, Three<0xB8>, One<0xB8>},  // P ? S&~D : ~(S&D), kernel computes B8
    {0x48, 0x33, 0, Three<0x48>, One<0x48>},  // P ? S&~D : S&D
    {0x49, 0x77, 0, Three<0xB6>, One<0xB6>},  // P ? S&~D : ~(S^D), kernel computes B6
    {0x4A, 0x33, 0, Three<0x4A>, One<0x4A>},  // P ? S&~D : D
    {0x4B, 0x33, 0, Three<0x4B>, One<0x4B>},  // P ? S&~D : D|~S
    {0x4C, 0x33, 0, Three<0x4C>, One<0x4C>},  // P ? S&~D : S
    {0x4D, 0x77, 0, Three<0xB2>, One<0xB2>},  // P ? S&~D : S|~D, kernel computes B2
    {0x4E, 0x33, 0, Three<0x4E>, One<0x4E>},  // P ? S&~D : S|D
    {0x4F, 0x77, 0, Three<0xB0>, One<0xB0>},  // P ? S&~D : 1, kernel computes B0
    {0x50, 0x22, 0, Three<0x50>, One<0x50>},  // P&(~D)
    {0x51, 0x77, 0, Three<0xAE>, One<0xAE>},  // P ? ~D : ~(S|D), kernel computes AE
    {0x52, 0x33, 0, Three<0x52>, One<0x52>},  // P ? ~D : D&~S
    {0x53, 0x77, 0, Three<0xAC>, One<0xAC>},  // P ? ~D : ~S, kernel computes AC
    {0x54, 0x77, 0, Three<0xAB>, One<0xAB>},  // P ? ~D : S&~D, kernel computes AB
    {0x55, 0x44, 0, Three<0xAA>, One<0xAA>},  // ~D, kernel computes AA
    {0x56, 0x33, 0, Three<0x56>, One<0x56>},  // P ? ~D : S^D
    {0x57, 0x77, 0, Three<0xA8>, One<0xA8>},  // P ? ~D : ~(S&D), kernel computes A8
    {0x58, 0x33, 0, Three<0x58>, One<0x58>},  // P ? ~D : S&D
    {0x59, 0x33, 0, Three<0x59>, One<0x59>},  // P ? ~D : ~(S^D)
    {0x5A, 0x22, 0, Three<0x5A>, One<0x5A>},  // ~(P^D)
    {0x5B, 0x33, 0, Three<0x5B>, One<0x5B>},  // P ? ~D : D|~S
    {0x5C, 0x33, 0, Three<0x5C>, One<0x5C>},  // P ? ~D : S
    {0x5D, 0x77, 0, Three<0xA2>, One<0xA2>},  // P ? ~D : S|~D, kernel computes A2
    {0x5E, 0x33, 0, Three<0x5E>, One<0x5E>},  // P ? ~D : S|D
    {0x5F, 0x66, 0, Three<0xA0>, One<0xA0>},  // P ? ~D : 1, kernel computes A0
    {0x60, 0x33, 0, Three<0x60>, One<0x60>},  // P&(S^D)
    {0x61, 0x77, 0, Three<0x9E>, One<0x9E>},  // P ? S^D : ~(S|D), kernel computes 9E
    {0x62, 0x33, 0, Three<0x62>, One<0x62>},  // P ? S^D : D&~S
    {0x63, 0x33, 0, Three<0x63>, One<0x63>},  // P ? S^D : ~S
    {0x64, 0x33, 0, Three<0x64>, One<0x64>},  // P ? S^D : S&~D
    {0x65, 0x33, 0, Three<0x65>, One<0x65>},  // P ? S^D : ~D
    {0x66, 0x11, 0, Three<0x66>, One<0x66>},  // S^D
    {0x67, 0x33, 0, Three<0x67>, One<0x67>},  // P ? S^D : ~(S&D)
    {0x68, 0x77, 0, Three<0x97>, One<0x97>},  // P ? S^D : S&D, kernel computes 97
    {0x69, 0x77, 0, Three<0x96>, One<0x96>},  // P ? S^D : ~(S^D), kernel computes 96
    {0x6A, 0x33, 0, Three<0x6A>, One<0x6A>},  // P ? S^D : D
    {0x6B, 0x77, 0, Three<0x94>, One<0x94>},  // P ? S^D : D|~S, kernel computes 94
    {0x6C, 0x33, 0, Three<0x6C>, One<0x6C>},  // P ? S^D : S
    {0x6D, 0x77, 0, Three<0x92>, One<0x92>},  // P ? S^D : S|~D, kernel computes 92
    {0x6E, 0x33, 0, Three<0x6E>, One<0x6E>},  // P ? S^D : S|D
    {0x6F, 0x77, 0, Three<0x90>, One<0x90>},  // P ? S^D : 1, kernel computes 90
    {0x70, 0x33, 0, Three<0x70>, One<0x70>},  // P&(~(S&D))
    {0x71, 0x77, 0, Three<0x8E>, One<0x8E>},  // P ? ~(S&D) : ~(S|D), kernel computes 8E
    {0x72, 0x33, 0, Three<0x72>, One<0x72>},  // P ? ~(S&D) : D&~S
    {0x73, 0x77, 0, Three<0x8C>, One<0x8C>},  // P ? ~(S&D) : ~S, kernel computes 8C
    {0x74, 0x33, 0, Three<0x74>, One<0x74>},  // P ? ~(S&D) : S&~D
    {0x75, 0x77, 0, Three<0x8A>, One<0x8A>},  // P ? ~(S&D) : ~D, kernel computes 8A
    {0x76, 0x33, 0, Three<0x76>, One<0x76>},  // P ? ~(S&D) : S^D
    {0x77, 0x55, 0, Three<0x88>, One<0x88>},  // ~(S&D), kernel computes 88
    {0x78, 0x33, 0, Three<0x78>, One<0x78>},  // P ? ~(S&D) : S&D
    {0x79, 0x77, 0, Three<0x86>, One<0x86>},  // P ? ~(S&D) : ~(S^D), kernel computes 86
    {0x7A, 0x33, 0, Three<0x7A>, One<0x7A>},  // P ? ~(S&D) : D
    {0x7B, 0x77, 0, Three<0x84>, One<0x84>},  // P ? ~(S&D) : D|~S, kernel computes 84
    {0x7C, 0x33, 0, Three<0x7C>, One<0x7C>},  // P ? ~(S&D) : S
    {0x7D, 0x77, 0, Three<0x82>, One<0x82>},  // P ? ~(S&D) : S|~D, kernel computes 82
    {0x7E, 0x33, 0, Three<0x7E>, One<0x7E>},  // P ? ~(S&D) : S|D
    {0x7F, 0x77, 0, Three<0x80>, One<0x80>},  // P ? ~(S&D) : 1, kernel computes 80
};
static_assert(sizeof RopTable / sizeof RopTable[0] == 128);

// The table's needs bytes must follow from its codes; a mistyped row fails the build.
constexpr bool RopTableNeedsAreConsistent() {
    for (unsigned i = 0; i < 128; ++i) {
        const RopRow &row = RopTable[i];
        unsigned computed = row.needs & kNeedsComplement ? 0xFF - i : i;
        unsigned operands = (ReadsSource(computed) ? kNeedsSource : 0) |
                            (ReadsPattern(computed) ? kNeedsPattern : 0);
        if (row.code != i || (row.needs & 0x03) != operands ||
            (row.needs >> 4) != (row.needs & 0x0F))
            return false;
    }
    return true;
}
static_assert(RopTableNeedsAreConsistent());

const BYTE MixRop[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                         0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

USHORT MixToRop4(MIX mix) {
    return static_cast<USHORT>(MixRop[mix & 0x0F] | (MixRop[(mix >> 8) & 0x0F] << 8));
}

BYTE RopNeeds(ROP4 rop4) {
    BYTE foreground = rop4 & 0xFF, background = (rop4 >> 8) & 0xFF;
    BYTE combined = ChooseRow(foreground).row->needs;
    BYTE result = 0;
    if (background != foreground) {
        combined |= ChooseRow(background).row->needs;
        result |= kRopMask;
    }
    if (combined & 0x11)
        result |= kRopSource;
    if (combined & 0x22)
        result |= kRopPattern;
    return result;
}

KernelSelection SelectKernels(ROP4 rop4, bool threeChannel) {
    PostOperation invert = threeChannel ? InvertThree : InvertOne;
    RowChoice foreground = ChooseRow(rop4 & 0xFF), background = ChooseRow((rop4 >> 8) & 0xFF);
    KernelSelection selection;
    selection.foreground = threeChannel ? foreground.row->threeChannel : foreground.row->oneChannel;
    selection.background = threeChannel ? background.row->threeChannel : background.row->oneChannel;
    selection.foregroundPost = foreground.invert ? invert : NoPostOperation;
    selection.backgroundPost = background.invert ? invert : NoPostOperation;
    return selection;
}

PatternKernelFunction PatternKernel(BYTE code, bool threeChannel) {
    for (const PatternRow &row : kPatternKernels)
        if (row.code == code)
            return threeChannel ? row.threeChannel : row.oneChannel;
    return nullptr;
}

const PixelOperation CopyPixel[2] = {CopyOne, CopyThree};
const PixelOperation AveragePixel[2] = {AverageOne, AverageThree};

SpanKernel RopSpanKernel(BYTE code) {
    return kSpanKernels[code];
}

}  // namespace engine
