// Source bands for IPProc and the plane buffer it fills.
#include "band.h"

namespace colorproctest {

Band::Band(int width, int lines, int bitsPerPixel) {
    control.SourceMode = IP_SOURCE_PLAIN;
    control.SourceFactor = 1;
    control.SourceBitsPerPixel = WORD(bitsPerPixel);
    control.SourceWidth = WORD(width);
    control.SourceLines = WORD(lines);
    control.SourcePitch = WORD((width * bitsPerPixel / 8 + 3) & ~3);
    bits.assign(size_t(control.SourcePitch) * lines, 255);
}

void Band::SetRgb(int x, int y, Rgb colour) {
    BYTE *pixel = Pixel(x, y);
    pixel[0] = BYTE(colour.red);
    pixel[1] = BYTE(colour.green);
    pixel[2] = BYTE(colour.blue);
}

IP_PARAMS PlaneParams(int planeWidth, int planeLines) {
    IP_PARAMS params{};
    params.PlaneWidth = SHORT(planeWidth);
    params.PlaneLines = SHORT(planeLines);
    params.Saturate = 0;
    return params;
}

Planes Process(const ColorprocModule &processor, const IP_CONTROL &control, const BYTE *source,
               const IP_PARAMS &params) {
    Planes planes{std::vector<BYTE>(IP_PLANE_BUFFER_BYTES, 0x5A), params.PlaneWidth};
    IP_CONTROL record = control;
    DWORD byteCount = 4321;
    EXPECT_TRUE(processor.ipProc(&record, source, planes.bytes.data(), &byteCount, &params));
    EXPECT_EQ(byteCount, 4321u);
    return planes;
}

}  // namespace colorproctest
