// Image lists: strips cut into images, masks from a colour or a bitmap, and masked drawing
// that leaves the target showing where the mask says.
#include <gtest/gtest.h>

#include <vector>

#include "platform/comctl.h"

namespace {

// A top-down 32-bit DIB section filled with `pixels` (0x00RRGGBB), `width` wide.
HBITMAP Picture(INT width, const std::vector<uint32_t> &pixels) {
    // The pixel count must be a whole multiple of a non-zero `width`: 8 pixels at width 4 give 2
    // rows. The copy below writes every pixel given, whatever height was worked out here.
    const INT height = INT(pixels.size()) / width;
    BITMAPINFO info{};
    // The negative height puts row 0 at the top, so the vector reads like the picture. Rows of
    // 32-bit pixels need no padding, which lets one copy fill them all.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap)
        std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t *>(bits));
    return bitmap;
}

// The pointer leads into the bitmap's own memory, so it shows later drawing and dies with the
// bitmap. Only a DIB section fills in this structure.
uint32_t *Bits(HBITMAP bitmap) {
    DIBSECTION section{};
    GetObjectW(bitmap, sizeof section, &section);
    return static_cast<uint32_t *>(section.dsBm.bmBits);
}

// These follow the DIB's 0x00RRGGBB order. A COLORREF keeps red in the low byte, so colours passed
// to the image list calls are written with RGB() instead.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kMagenta = 0xFF00FF,
                   kWhite = 0xFFFFFF, kBlack = 0;

// Draws image `index` at (1, 0) of a 4 x 2 target filled with blue and returns its pixels.
std::vector<uint32_t> DrawOnBlue(HIMAGELIST list, INT index, UINT style) {
    // The image covers columns 1 and 2, which are elements 1, 2, 5 and 6 of the result. Elements
    // 0, 3, 4 and 7 must stay blue, which catches drawing outside the image.
    HBITMAP target = Picture(4, std::vector<uint32_t>(8, kBlue));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    EXPECT_TRUE(ImageList_Draw(list, index, dc, 1, 0, style));
    // The target has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    // Copied out while the bitmap still exists, since its deletion frees the memory behind Bits.
    std::vector<uint32_t> pixels(Bits(target), Bits(target) + 8);
    // The top byte is no part of the colour and drawing may change it, so it is cleared before
    // comparing.
    for (uint32_t &pixel : pixels)
        pixel &= 0xFFFFFF;
    DeleteObject(target);
    return pixels;
}

TEST(ImageLists, MaskedColourLetsTheTargetShowThrough) {
    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 2, 2);
    ASSERT_NE(list, nullptr);
    // A strip of two 2 x 2 images: red with one magenta corner, then green and magenta.
    HBITMAP strip = Picture(4, {kRed, kMagenta, kGreen, kMagenta,  //
                                kRed, kRed, kGreen, kGreen});
    // The strip's width decides the number of images: 4 pixels over a list width of 2 adds two, at
    // indexes 0 and 1.
    EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0) << "the index of the first";
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    INT width = 0, height = 0;
    EXPECT_TRUE(ImageList_GetIconSize(list, &width, &height));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);

    // Image 0 is red, magenta over red, red. Its magenta corner lands on element 2, which
    // therefore stays blue.
    EXPECT_EQ(DrawOnBlue(list, 0, ILD_NORMAL),
              (std::vector<uint32_t>{kBlue, kRed, kBlue, kBlue, kBlue, kRed, kRed, kBlue}));
    EXPECT_EQ(DrawOnBlue(list, 1, ILD_TRANSPARENT),
              (std::vector<uint32_t>{kBlue, kGreen, kBlue, kBlue, kBlue, kGreen, kGreen, kBlue}));
    // ILD_MASK draws the mask itself: white for the clear corner, black for the opaque pixels.
    EXPECT_EQ(DrawOnBlue(list, 0, ILD_MASK),
              (std::vector<uint32_t>{kBlue, kBlack, kWhite, kBlue, kBlue, kBlack, kBlack, kBlue}));
    // With a background colour, ILD_NORMAL fills the clear pixels with it.
    EXPECT_EQ(ImageList_SetBkColor(list, RGB(255, 255, 255)), CLR_NONE);
    EXPECT_EQ(DrawOnBlue(list, 0, ILD_NORMAL),
              (std::vector<uint32_t>{kBlue, kRed, kWhite, kBlue, kBlue, kRed, kRed, kBlue}));
    DeleteObject(strip);
    EXPECT_TRUE(ImageList_Destroy(list));
}

TEST(ImageLists, MaskBitmapsAndListsWithoutMasks) {
    HIMAGELIST list = ImageList_Create(2, 1, ILC_COLOR32 | ILC_MASK, 1, 1);
    HBITMAP image = Picture(2, {kRed, kGreen});
    HBITMAP mask = Picture(2, {kBlack, kWhite});  // white: the background shows
    EXPECT_EQ(ImageList_Add(list, image, mask), 0);
    HBITMAP target = Picture(2, {kBlue, kBlue});
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    EXPECT_TRUE(ImageList_Draw(list, 0, dc, 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(Bits(target)[0] & 0xFFFFFF, kRed);
    EXPECT_EQ(Bits(target)[1] & 0xFFFFFF, kBlue);

    // Without ILC_MASK every pixel is drawn, the mask colour too.
    HIMAGELIST plain = ImageList_Create(2, 1, ILC_COLOR32, 1, 1);
    // Green is named as the mask colour, yet pixel 1, still blue from the draw above, must turn
    // green.
    EXPECT_EQ(ImageList_AddMasked(plain, image, RGB(0, 255, 0)), 0);
    EXPECT_TRUE(ImageList_Draw(plain, 0, dc, 0, 0, ILD_NORMAL));
    EXPECT_EQ(Bits(target)[1] & 0xFFFFFF, kGreen);
    SelectObject(dc, old);
    DeleteDC(dc);
    for (HBITMAP bitmap : {image, mask, target})
        DeleteObject(bitmap);
    ImageList_Destroy(plain);
    ImageList_Destroy(list);
}

TEST(ImageLists, BadHandlesIndexesAndSizesAreRefused) {
    EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 1, 1), nullptr);
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32, 1, 1);
    HBITMAP small = Picture(2, {kRed, kRed, kRed, kRed});
    EXPECT_EQ(ImageList_Add(list, small, nullptr), -1) << "smaller than one image";
    EXPECT_EQ(ImageList_Add(list, nullptr, nullptr), -1);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL)) << "no image 0 yet";
    DeleteDC(dc);
    // 32 pixels at width 8 make an 8 x 4 strip, cut into two 4 x 4 images.
    HBITMAP four = Picture(8, std::vector<uint32_t>(32, kGreen));
    EXPECT_EQ(ImageList_Add(list, four, nullptr), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    EXPECT_FALSE(ImageList_Remove(list, 2));
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    // Index -1 removes all images at once.
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_TRUE(ImageList_Destroy(list));
    // The stale handle is passed on purpose: each call must recognise it and return its failure
    // value.
    EXPECT_FALSE(ImageList_Destroy(list)) << "destroyed already";
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_EQ(ImageList_AddMasked(list, four, 0), -1);
    DeleteObject(small);
    DeleteObject(four);
}

// An icon of 4 x 4 pixels: red, its top-left quarter clear (the mask white there).
HICON RedIconWithClearCorner() {
    std::vector<uint32_t> colour(16, kRed), mask(16, kBlack);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // The clear quarter is black because icon colours are XORed onto the target there;
            // another value would alter it.
            colour[size_t(y * 4 + x)] = kBlack;
            mask[size_t(y * 4 + x)] = kWhite;
        }
    HBITMAP picture = Picture(4, colour), maskBitmap = Picture(4, mask);
    ICONINFO parts{TRUE, 0, 0, maskBitmap, picture};
    HICON icon = CreateIconIndirect(&parts);
    // CreateIconIndirect copies both bitmaps, so they are deleted here, while the caller must
    // destroy the icon.
    DeleteObject(picture);
    DeleteObject(maskBitmap);
    return icon;
}

TEST(ImageLists, IconsAreAddedAndReplacedWithTheirMasks) {
    HICON icon = RedIconWithClearCorner();
    ASSERT_NE(icon, nullptr);
    // A list of 2 x 2 images: the icon is drawn at the list's size, one pixel per quarter.
    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 1, 1);
    HBITMAP strip = Picture(2, {kGreen, kGreen, kGreen, kGreen});
    EXPECT_EQ(ImageList_Add(list, strip, nullptr), 0);
    EXPECT_EQ(ImageList_AddIcon(list, icon), 1);
    EXPECT_EQ(DrawOnBlue(list, 1, ILD_NORMAL),
              (std::vector<uint32_t>{kBlue, kBlue, kRed, kBlue, kBlue, kRed, kRed, kBlue}));
    EXPECT_EQ(DrawOnBlue(list, 1, ILD_MASK),
              (std::vector<uint32_t>{kBlue, kWhite, kBlack, kBlue, kBlue, kBlack, kBlack, kBlue}));
    EXPECT_EQ(ImageList_ReplaceIcon(list, 0, icon), 0) << "the image replaced";
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    EXPECT_EQ(DrawOnBlue(list, 0, ILD_NORMAL), DrawOnBlue(list, 1, ILD_NORMAL));

    // Without masks the icon is kept as it looks over the list's background colour.
    HIMAGELIST plain = ImageList_Create(2, 2, ILC_COLOR32, 1, 1);
    // Set before the icon is added, because its clear pixels are stored as this white and even
    // ILD_TRANSPARENT then draws them.
    ImageList_SetBkColor(plain, RGB(255, 255, 255));
    EXPECT_EQ(ImageList_AddIcon(plain, icon), 0);
    EXPECT_EQ(DrawOnBlue(plain, 0, ILD_TRANSPARENT),
              (std::vector<uint32_t>{kBlue, kWhite, kRed, kBlue, kBlue, kRed, kRed, kBlue}));

    EXPECT_EQ(ImageList_ReplaceIcon(list, 2, icon), -1) << "no image 2";
    // Index -1 would append, as AddIcon does, so -2 is the first negative index to be refused.
    EXPECT_EQ(ImageList_ReplaceIcon(list, -2, icon), -1);
    EXPECT_EQ(ImageList_AddIcon(list, nullptr), -1) << "no icon";
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_AddIcon(list, icon), -1) << "a destroyed list";
    ImageList_Destroy(plain);
    DeleteObject(strip);
    DestroyIcon(icon);
}

}  // namespace
