// Icons from the resource test module and from .ico files in the platform root: the image
// nearest the asked size and then the deepest colours is chosen, masks and alpha draw as
// Windows draws them, resource icons are shared, icon statics of a template load their own
// icon, and files whose directory or image headers do not describe their bytes are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_fixture.h"
#include "platform/comctl.h"
#include "platform/errors.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform/user.h"
#include "platform_root.h"
#include "testmodule/sample_ids.h"

namespace {

// Builds .ico files byte by byte, loads them through LoadImageW and checks the icons by drawing
// them on a canvas of known colour. Put writes the little-endian numbers from which IconImage
// makes one image and IcoFile the directory and the whole file. The Icons fixture stores those
// bytes in the platform root and loads them back, while other tests take their icon from the
// resource test module. Fields that spoil sizes, offsets or headers let the refusal test start
// from a good file and break one thing at a time.
void Put(std::string &out, uint32_t value, int bytes) {
    // The lowest byte goes first and bits above `bytes` are dropped: 40 in four bytes gives 28 00
    // 00 00 in hex.
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
}

// One image of an .ico file, described top-down: `pixels` are colour-table indexes for 1, 4
// and 8 bits, else 0xAARRGGBB; `clear` marks where the AND mask lets the ground show.
struct IconImage {
    int32_t width = 4, height = 4;
    uint16_t bits = 32;
    std::vector<uint32_t> palette;
    // `pixels` and `clear` must both hold width * height entries, because Bytes reads them by
    // index without a check.
    std::vector<uint32_t> pixels;
    std::vector<bool> clear;
    // Spoilers for the refusal cases.
    int32_t headerHeight = 0;  // 0: twice the height, as icons have it
    uint32_t compression = 0;
    // The marker is not 0 because 0 has a meaning of its own here: the full table for the depth,
    // 256 colours at 8 bits.
    uint32_t colourCount = ~0u;  // the header's biClrUsed; else the palette's size
    size_t cut = 0;              // bytes taken off the end

    // A square image of one colour with nothing clear. `value` is an index into `palette` for 1, 4
    // and 8 bits, so a wrong index would draw another entry's colour.
    static IconImage Solid(int32_t size, uint16_t bits, uint32_t value,
                           std::vector<uint32_t> palette = {}) {
        IconImage image;
        image.width = image.height = size;
        image.bits = bits;
        image.palette = std::move(palette);
        image.pixels.assign(size_t(size) * size_t(size), value);
        image.clear.assign(image.pixels.size(), false);
        return image;
    }

    // Writes the 40-byte header, the colour table, the colour rows and then the mask rows, both
    // bottom row first. The header's height counts picture and mask together, hence twice the real
    // one.
    std::string Bytes() const {
        std::string out;
        Put(out, 40, 4);
        Put(out, uint32_t(width), 4);
        Put(out, uint32_t(headerHeight ? headerHeight : 2 * height), 4);
        Put(out, 1, 2);
        Put(out, bits, 2);
        Put(out, compression, 4);
        for (int i = 0; i < 3; ++i)
            Put(out, 0, 4);
        Put(out, colourCount != ~0u ? colourCount : uint32_t(palette.size()), 4);
        Put(out, 0, 4);
        for (uint32_t colour : palette)
            Put(out, colour, 4);
        // Rows are padded to a multiple of four bytes. A row of 16 pixels at 1 bit needs 2 bytes
        // and takes (16 + 31) / 32 * 4 = 4; one of 48 pixels at 24 bits takes exactly 144.
        const size_t colourStride = (size_t(width) * bits + 31) / 32 * 4;
        const size_t maskStride = (size_t(width) + 31) / 32 * 4;
        for (int32_t y = height - 1; y >= 0; --y) {
            std::string row(colourStride, '\0');
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t value = pixels[size_t(y) * size_t(width) + size_t(x)];
                // The leftmost pixel sits in the highest bits: pixel 0 of a 1-bit row is bit 7,
                // and an even pixel of a 4-bit row is the upper half of its byte. Depth 7 falls to
                // the last branch, where 7 / 8 = 0 bytes are written and the row stays zero.
                if (bits == 1)
                    row[size_t(x / 8)] = char(row[size_t(x / 8)] | (value << (7 - x % 8)));
                else if (bits == 4)
                    row[size_t(x / 2)] = char(row[size_t(x / 2)] | (value << (x % 2 ? 0 : 4)));
                else if (bits == 8)
                    row[size_t(x)] = char(value);
                else
                    for (int k = 0; k < bits / 8; ++k)
                        row[size_t(x) * size_t(bits / 8) + size_t(k)] = char(value >> (8 * k));
            }
            out += row;
        }
        // A set bit keeps the ground and a zero bit clears it before the colour is put on.
        for (int32_t y = height - 1; y >= 0; --y) {
            std::string row(maskStride, '\0');
            for (int32_t x = 0; x < width; ++x)
                if (clear[size_t(y) * size_t(width) + size_t(x)])
                    row[size_t(x / 8)] = char(row[size_t(x / 8)] | (1 << (7 - x % 8)));
            out += row;
        }
        // Cuts from the end, where the mask lies. IcoFile takes the image's size after the cut, so
        // the directory still agrees with the file and only the image header gives the loss away.
        out.resize(out.size() - cut);
        return out;
    }
};

// An .ico file: the directory, then the images in order.
struct IcoFile {
    std::vector<IconImage> images;
    uint16_t type = 1;
    uint32_t offsetAdjust = 0;  // added to the first image's offset

    std::string Bytes() const {
        std::string directory, data;
        Put(directory, 0, 2);
        Put(directory, type, 2);
        Put(directory, uint32_t(images.size()), 2);
        // Images follow the 6-byte header and one 16-byte entry each, so a lone image starts at
        // byte 22; the PNG case below relies on that.
        size_t offset = 6 + 16 * images.size();
        for (size_t i = 0; i < images.size(); ++i) {
            const IconImage &image = images[i];
            const std::string bytes = image.Bytes();
            // The field is one byte wide, so 256 is written as 0, which is how the format spells
            // it.
            Put(directory, uint32_t(image.width & 0xFF), 1);
            Put(directory, uint32_t(image.height & 0xFF), 1);
            Put(directory, 0, 2);  // colours, reserved
            Put(directory, 1, 2);
            Put(directory, image.bits, 2);
            Put(directory, uint32_t(bytes.size()), 4);
            // The adjusted offset goes into the directory alone. The running `offset` stays true,
            // so later images are still described correctly.
            Put(directory, uint32_t(offset + (i == 0 ? offsetAdjust : 0)), 4);
            offset += bytes.size();
            data += bytes;
        }
        return directory + data;
    }
};

// A top-down 32-bit canvas filled with `ground` (0x00RRGGBB) and a memory DC drawing on it.
struct Canvas {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t *bits = nullptr;
    LONG width = 0;

    Canvas(LONG w, LONG h, uint32_t ground) : width(w) {
        BITMAPINFO info{};
        // The negative height makes the bitmap top-down, so bits[0] is the top left pixel and At
        // can index by y * width + x. At 32 bits a row has no padding.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void *pixels = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<uint32_t *>(pixels);
        std::fill_n(bits, size_t(w) * size_t(h), ground);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        // The bitmap has to leave the DC before it is deleted, since GDI does not delete an object
        // that is still selected.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    uint32_t At(LONG x, LONG y) const {
        // The top byte is masked off because GDI drawing gives it no dependable value.
        return bits[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF;
    }
};

// Measures an icon by its colour bitmap, or gives 0 x 0 when the handle is no icon. GetIconInfo
// creates the bitmaps for the caller, so they are deleted here.
SIZE IconSizeOf(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return SIZE{0, 0};
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return SIZE{colour.bmWidth, colour.bmHeight};
}

// The three channels differ, so a swapped channel shows in a comparison.
constexpr uint32_t kGround = 0x336699;

class Icons : public resourcetest::ModuleTest {
  protected:
    // Each call overwrites the same file, which the platform sees as C:\pictures\picture.ico. The
    // icon is not shared, so the caller destroys it.
    HICON FromFile(const std::string &bytes, INT width = 0, INT height = 0, UINT flags = 0) {
        root.WriteFile("pictures/picture.ico", bytes);
        return static_cast<HICON>(LoadImageW(nullptr, u"C:\\pictures\\picture.ico", IMAGE_ICON,
                                             width, height, flags | LR_LOADFROMFILE));
    }
};

TEST_F(Icons, TheNearestSizeThenTheDeepestColoursAreChosen) {
    constexpr uint32_t kBlue = 0x0000FF, kGreen = 0x00FF00, kRed = 0xFF0000, kGrey = 0x808080;
    IcoFile file;
    // Each image has a colour of its own, so the colour drawn tells which image was chosen: blue
    // and green are both 16 wide, red is 32 and grey 48.
    file.images = {IconImage::Solid(16, 1, 1, {0, kBlue}),
                   IconImage::Solid(16, 32, 0xFF000000 | kGreen),
                   IconImage::Solid(32, 8, 2, {0, 0, kRed}), IconImage::Solid(48, 24, kGrey)};
    const std::string bytes = file.Bytes();
    const struct {
        INT width, height;
        UINT flags;
        LONG size;
        uint32_t colour;
    } cases[] = {
        {0, 0, 0, 16, kGreen},               // the first image's size, its deepest colours
        {0, 0, LR_DEFAULTSIZE, 32, kRed},    // the system's icon size
        {32, 32, 0, 32, kRed},               //
        {20, 20, 0, 20, kGreen},             // nearer 16 than 32, scaled to the asked size
        {24, 24, 0, 24, kRed},               // as near 16 as 32: the larger wins
        {100, 100, 0, 100, kGrey},           //
        {16, 16, LR_MONOCHROME, 16, kBlue},  // the fewest colours
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " flags " << c.flags);
        HICON icon = FromFile(bytes, c.width, c.height, c.flags);
        ASSERT_NE(icon, nullptr) << GetLastError();
        const SIZE size = IconSizeOf(icon);
        EXPECT_EQ(size.cx, c.size);
        EXPECT_EQ(size.cy, c.size);
        Canvas canvas(c.size, c.size, kGround);
        // Zero sizes without DI_DEFAULTSIZE draw the icon at its own size. The far corner
        // therefore has the colour only if the image was scaled to the full size asked for; at 100
        // that is the 48-pixel grey one.
        ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(canvas.At(c.size / 2, c.size / 2), c.colour);
        EXPECT_EQ(canvas.At(c.size - 1, c.size - 1), c.colour);
        EXPECT_TRUE(DestroyIcon(icon));
    }
}

TEST_F(Icons, MasksAndAlphaDrawAsIconsDo) {
    constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;
    // Four pixels of a row: clear and black (the ground shows), clear and red (the ground is
    // inverted by red), opaque red, opaque white.
    IconImage masked = IconImage::Solid(4, 4, 1, {0, kRed, kWhite});
    // Solid made every pixel an opaque red, index 1. Pixel 0 becomes black and clear, pixel 1
    // stays red but clear, pixel 2 is left alone and pixel 3 becomes white.
    masked.pixels[0] = 0;
    masked.clear[0] = masked.clear[1] = true;
    masked.pixels[3] = 2;
    IcoFile maskedFile;
    maskedFile.images = {masked};
    HICON icon = FromFile(maskedFile.Bytes());
    ASSERT_NE(icon, nullptr) << GetLastError();
    {
        Canvas canvas(4, 4, kGround);
        ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(canvas.At(0, 0), kGround);
        // The ground is ANDed with the mask and XORed with the colour: 0x336699 ^ 0xFF0000 =
        // 0xCC6699.
        EXPECT_EQ(canvas.At(1, 0), kGround ^ kRed);
        EXPECT_EQ(canvas.At(2, 0), kRed);
        EXPECT_EQ(canvas.At(3, 0), kWhite);
        EXPECT_EQ(canvas.At(0, 1), kRed);
    }
    {
        Canvas canvas(4, 4, kGround);
        // DI_MASK draws the mask by itself, so clear pixels come out white and opaque ones black.
        ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_MASK));
        EXPECT_EQ(canvas.At(0, 0), kWhite);
        EXPECT_EQ(canvas.At(2, 0), 0u);
    }
    EXPECT_TRUE(DestroyIcon(icon));
    // Reset so that the error checked below must come from the draw and not from an earlier call.
    SetLastError(0);
    Canvas after(4, 4, kGround);
    EXPECT_FALSE(DrawIconEx(after.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ICON_HANDLE));
    EXPECT_FALSE(DestroyIcon(icon)) << "destroyed once only";

    // Alpha blends each pixel over the ground; its mask is not used for it.
    IconImage alpha = IconImage::Solid(2, 32, 0xFF000000 | kRed);
    alpha.pixels[1] = 0x80000000 | kWhite;
    // White with no alpha. The mask calls this pixel opaque, so the ground shows at (0, 1) only if
    // alpha is used and the mask is not.
    alpha.pixels[2] = 0x00000000 | kWhite;
    IcoFile alphaFile;
    alphaFile.images = {alpha};
    icon = FromFile(alphaFile.Bytes());
    ASSERT_NE(icon, nullptr) << GetLastError();
    Canvas canvas(2, 2, kGround);
    ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // Mixes channel by channel, rounding to the nearest value. White over the ground at 0x80 gives
    // (255 * 128 + 51 * 127 + 127) / 255 = 153 for red, and 0x99B3CC for the whole pixel.
    auto mix = [](uint32_t over, uint32_t under, uint32_t cover) {
        uint32_t mixed = 0;
        for (int shift = 0; shift < 24; shift += 8)
            mixed |= ((((over >> shift) & 0xFF) * cover +
                       ((under >> shift) & 0xFF) * (255 - cover) + 127) /
                      255)
                     << shift;
        return mixed;
    };
    EXPECT_EQ(canvas.At(0, 0), kRed);
    EXPECT_EQ(canvas.At(1, 0), mix(kWhite, kGround, 0x80));
    EXPECT_EQ(canvas.At(0, 1), kGround);
    // GetIconInfo hands out copies, the colour with its alpha.
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(info.hbmColor, sizeof section, &section), int(sizeof section));
    const auto *bits = static_cast<const uint32_t *>(section.dsBm.bmBits);
    // The copy may be stored either way up. Pixel (1, 0) is entry 1 of a top-down 2 x 2 bitmap and
    // entry 3 of a bottom-up one.
    const bool topDown = section.dsBmih.biHeight < 0;
    EXPECT_EQ(bits[topDown ? 1 : 3], 0x80000000 | kWhite);
    // `bits` points into this bitmap, so it is deleted only after the pixel has been read.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(Icons, ResourceIconsAreSharedAtTheSystemSize) {
    constexpr uint32_t kOrange = 0xFF8000;  // the test module's icon, 16 x 16
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(IDI_MONITOR));
    ASSERT_NE(icon, nullptr) << GetLastError();
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(IDI_MONITOR)), icon);
    // LoadIconW stands for the default size plus LR_SHARED, so asking for these by hand finds the
    // same handle.
    EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(IDI_MONITOR), IMAGE_ICON, 0, 0,
                         LR_DEFAULTSIZE | LR_SHARED),
              icon);
    const SIZE size = IconSizeOf(icon);
    EXPECT_EQ(size.cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(size.cy, GetSystemMetrics(SM_CYICON));
    // A shared icon outlives DestroyIcon.
    EXPECT_TRUE(DestroyIcon(icon));
    // Drawn at (4, 4), an icon of 32 covers 4 to 35, so (35, 35) is its last pixel and (36, 36) is
    // ground again.
    Canvas canvas(40, 40, kGround);
    ASSERT_TRUE(DrawIcon(canvas.dc, 4, 4, icon));
    EXPECT_EQ(canvas.At(4, 4), kOrange);
    EXPECT_EQ(canvas.At(35, 35), kOrange);
    EXPECT_EQ(canvas.At(36, 36), kGround);

    // Without LR_SHARED each load is an icon of the caller's own, here at the image's size.
    HICON own =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDI_MONITOR), IMAGE_ICON, 0, 0, 0));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, icon);
    EXPECT_EQ(IconSizeOf(own).cx, 16);
    EXPECT_TRUE(DestroyIcon(own));
    EXPECT_FALSE(GetIconInfo(own, nullptr));

    SetLastError(0);
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(4242)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // Names are looked up within a resource type, so a number that exists as a dialog is not found
    // as an icon.
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(IDD_PAGE)), nullptr) << "a dialog's number";
}

TEST_F(Icons, AnIconStaticOfATemplateLoadsItsIcon) {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&classes));
    HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 600, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND page = CreateDialogParamW(
        module, MAKEINTRESOURCEW(IDD_PAGE), parent,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(page, nullptr) << GetLastError();
    ShowWindow(page, SW_SHOW);
    HWND control = GetDlgItem(page, IDC_PICTURE);
    ASSERT_NE(control, nullptr);
    HICON shown = reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0));
    // Equal handles show that the static loaded the shared icon and not a copy of its own.
    EXPECT_EQ(shown, LoadIconW(module, MAKEINTRESOURCEW(IDI_MONITOR)));
    RECT client{};
    GetClientRect(control, &client);
    EXPECT_EQ(client.right, 32) << "an icon static takes its icon's size";
    EXPECT_EQ(client.bottom, 32);

    // Reads one pixel of the window's picture. The index takes 32-bit rows without padding, and
    // the value is copied out before the bitmap is deleted.
    auto colourAt = [&](HWND window, LONG x, LONG y) {
        HBITMAP picture = PlatformWindowPicture(window);
        DIBSECTION section{};
        GetObjectW(picture, sizeof section, &section);
        const uint32_t pixel = static_cast<const uint32_t *>(
            section.dsBm.bmBits)[size_t(y) * size_t(section.dsBm.bmWidth) + size_t(x)];
        DeleteObject(picture);
        return pixel & 0xFFFFFF;
    };
    EXPECT_EQ(colourAt(control, 16, 16), 0xFF8000u);

    // STM_SETICON still replaces it, answering the one it had.
    IconImage green = IconImage::Solid(32, 32, 0xFF00FF00);
    IcoFile file;
    file.images = {green};
    HICON other = FromFile(file.Bytes());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(
                  SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(other), 0)),
              shown);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0)), other);
    EXPECT_EQ(colourAt(control, 16, 16), 0x00FF00u);
    // Takes the page and its controls along. The windows go before `other` is destroyed, so the
    // static never holds a dead icon.
    DestroyWindow(parent);
    EXPECT_TRUE(DestroyIcon(other));
}

// `spoil` changes one thing in a good file with a single 4 x 4 image. That file is 142 bytes long:
// 22 of directory, 40 of header, 64 of colour and 16 of mask.
TEST_F(Icons, IconFilesThatDoNotHoldTogetherAreRefused) {
    struct Case {
        const char *what;
        DWORD error;
        void (*spoil)(IcoFile &);
    } cases[] = {
        {"a cursor file", ERROR_INVALID_DATA, [](IcoFile &f) { f.type = 2; }},
        {"no images", ERROR_INVALID_DATA, [](IcoFile &f) { f.images.clear(); }},
        {"an image beyond the file", ERROR_INVALID_DATA, [](IcoFile &f) { f.offsetAdjust = 4000; }},
        {"the mask cut short", ERROR_INVALID_DATA, [](IcoFile &f) { f.images[0].cut = 1; }},
        {"a header height that is no picture and mask", ERROR_INVALID_DATA,
         [](IcoFile &f) { f.images[0].headerHeight = 7; }},
        {"an unknown depth", ERROR_INVALID_DATA, [](IcoFile &f) { f.images[0].bits = 7; }},
        {"a compressed image", ERROR_INVALID_DATA, [](IcoFile &f) { f.images[0].compression = 1; }},
        {"a colour table cut short", ERROR_INVALID_DATA,
         [](IcoFile &f) {
             f.images[0].bits = 8;
             f.images[0].palette.assign(3, 0);
             f.images[0].pixels.assign(16, 0);
             // The header then promises 256 * 4 = 1024 bytes of colours, far more than the 12
             // written here and the rows after them.
             f.images[0].colourCount = 0;  // all 256 colours, of which three are there
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IcoFile file;
        file.images = {IconImage::Solid(4, 32, 0xFF00FF00)};
        c.spoil(file);
        SetLastError(0);
        HICON icon = FromFile(file.Bytes());
        EXPECT_EQ(icon, nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        if (icon)
            DestroyIcon(icon);
    }
    // A directory cut short, and an image kept as PNG (which Windows XP cannot read).
    IcoFile whole;
    whole.images = {IconImage::Solid(4, 32, 0xFF00FF00)};
    SetLastError(0);
    // Twelve bytes hold the 6-byte header and 6 of the 16 bytes of the one entry it announces.
    EXPECT_EQ(FromFile(whole.Bytes().substr(0, 12)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    std::string png = whole.Bytes();
    // Overwrites the start of the image at byte 22 with the PNG signature. The directory stays
    // right, so the image is recognised by its first bytes and gets an error of its own.
    png.replace(22, 8, std::string("\x89PNG\r\n\x1A\n", 8));
    SetLastError(0);
    EXPECT_EQ(FromFile(png), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

    SetLastError(0);
    EXPECT_EQ(LoadImageW(nullptr, u"C:\\pictures\\absent.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // With LR_LOADFROMFILE the name must be a path, so a resource number is refused before any
    // file is looked for.
    EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
