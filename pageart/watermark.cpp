// The watermark painter: an ANSI text drawn with GDI into a 1-bit image of the band, in a
// memory device context of its own, and merged into the band's white pixels.
#include <algorithm>
#include <cstring>

#include "exports.h"
#include "pageart/watermark_text.h"

namespace pageart {
namespace {

constexpr LONG kPointsPerInch = 72;
constexpr LONG kPerMille = 1000;
constexpr size_t kFaceRoom = sizeof WATERMARK_DESC::FaceName;
constexpr size_t kTextRoom = sizeof WATERMARK_DESC::Text;

// The band must hold its pixels on the lines it names, or the merge would leave it.
bool Drawable(const BITMAP_DESC &band, const WATERMARK_DESC &watermark) {
    const size_t bytesPerPixel = watermark.GreyMode == 1 ? 1 : 3;
    return band.Width > 0 && band.Lines > 0 && band.Pitch >= size_t{band.Width} * bytesPerPixel &&
           watermark.TextLength >= 0;
}

LOGFONTA WatermarkFont(const WATERMARK_DESC &watermark) {
    LOGFONTA font = {};
    font.lfHeight = LONG{watermark.Size} * watermark.Resolution / kPointsPerInch;
    font.lfEscapement = watermark::FullTurn(watermark.Angle) * 10;
    font.lfWeight = watermark.Weight;
    font.lfItalic = watermark.Italic;
    font.lfCharSet = DEFAULT_CHARSET;
    const size_t face = strnlen(watermark.FaceName, kFaceRoom - 1);
    std::memcpy(font.lfFaceName, watermark.FaceName, face);
    return font;
}

// Draws the text white into the bitmap selected into `memory`, centred on its point.
void DrawText(HDC memory, const BITMAP_DESC &band, LONG pageWidth, LONG pageHeight, LONG bandX,
              LONG bandY, const WATERMARK_DESC &watermark) {
    const LOGFONTA logical = WatermarkFont(watermark);
    HFONT font = CreateFontIndirectA(&logical);
    if (!font)
        return;
    HGDIOBJ previous = SelectObject(memory, font);
    SetTextColor(memory, 0xFFFFFF);
    SetBkMode(memory, TRANSPARENT);
    SetTextAlign(memory, TA_BOTTOM | TA_CENTER);
    const INT length = static_cast<INT>(
        std::min<size_t>(watermark.TextLength, strnlen(watermark.Text, kTextRoom)));
    SIZE extent = {};
    if (GetTextExtentPoint32A(memory, watermark.Text, length, &extent)) {
        const watermark::Offset offset = watermark::TowardsTheBottom(watermark.Angle, extent.cy);
        const LONG x =
            static_cast<LONG>(LONGLONG{pageWidth} * watermark.PosX / kPerMille) + offset.dx - bandX;
        const LONG y = static_cast<LONG>(LONGLONG{pageHeight} * watermark.PosY / kPerMille) +
                       offset.dy - bandY;
        const RECT clip = {0, 0, band.Width, band.Lines};
        ExtTextOutA(memory, x, y, ETO_CLIPPED, &clip, watermark.Text, static_cast<UINT>(length),
                    nullptr);
    }
    SelectObject(memory, previous);
    DeleteObject(font);
}

}  // namespace
}  // namespace pageart

using namespace pageart;

BOOL IEDrawWatermarks(const BITMAP_DESC *band, BYTE *bits, LONG pageWidth, LONG pageHeight,
                      LONG bandX, LONG bandY, const WATERMARK_DESC *watermark, BYTE *scratch) {
    if (!band || !bits || !watermark || !scratch || !watermark->On || !Drawable(*band, *watermark))
        return FALSE;
    const LONG width = band->Width, lines = band->Lines;
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory)
        return FALSE;
    // A memory device context starts with a 1-bit bitmap, so a bitmap compatible with it is one.
    HBITMAP image = CreateCompatibleBitmap(memory, width, lines);
    INT read = 0;
    watermark::MaskInfo info = watermark::DescribeMask(width, lines, watermark->Resolution);
    if (image) {
        HGDIOBJ previous = SelectObject(memory, image);
        PatBlt(memory, 0, 0, width, lines, BLACKNESS);
        DrawText(memory, *band, pageWidth, pageHeight, bandX, bandY, *watermark);
        SelectObject(memory, previous);
        read = std::clamp<INT>(GetDIBits(memory, image, 0, static_cast<UINT>(lines), scratch,
                                         reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS),
                               0, lines);
        watermark::TextBitsSet(info, scratch, watermark::MaskPitch(width) * size_t(read));
        DeleteObject(image);
    }
    DeleteDC(memory);
    if (!image)
        return FALSE;
    watermark::MergeMask(scratch, read, {bits, width, lines, band->Pitch, watermark->GreyMode == 1},
                         watermark->Color[0], watermark->Color[1], watermark->Color[2]);
    return TRUE;
}
