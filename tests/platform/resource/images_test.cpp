// Bitmaps from the resource test module and from files in the platform root: the pixels arrive
// as they are, a stretched load has the asked size, and files whose headers do not describe
// their bytes are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "platform/errors.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform_root.h"
#include "testmodule/sample_ids.h"

namespace {

// Checks bitmaps loaded by LoadImageW and LoadBitmapW against the bytes they were made from.
// HostFile reads the bitmap from the source tree, which also stands in the test module as a
// resource, and BmpFile builds small files whose header fields can be made to lie. The Pictures
// fixture writes such bytes into the platform root, loads them and reads the pixels back from the
// DIB section. Bitmaps stay bottom-up as in the file, so pixel bytes can be compared without
// turning rows over.
std::string HostFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A .bmp file: file header, 40-byte info header, `palette` colours, then `pixels`.
struct BmpFile {
    int32_t width = 2, height = 2;
    uint16_t bitCount = 8;
    uint32_t compression = 0, infoSize = 40, colourCount = 2;
    std::vector<uint32_t> palette{0x000000, 0xFF8000};
    // The bottom row comes first: 0, 1 and then 1, 0 above it, each with two bytes of padding.
    std::vector<uint8_t> pixels{0, 1, 0, 0, 1, 0, 0, 0};  // two rows of 4 bytes
    // Changes the pixel offset stated in the header; the pixels themselves do not move.
    int32_t offsetAdjust = 0;
    bool padHeader = true;  // write the bytes a header larger than 40 says it has

    std::string Bytes() const {
        std::string out;
        auto put = [&out](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out += char(value >> (8 * i));
        };
        // 14 + 40 + 2 * 4 = 62 for the defaults, with the pixels ending at 70. A negative
        // adjustment works through unsigned wrap-around: -6 gives 56, inside the colour table at
        // 54 to 61.
        const uint32_t offset = 14 + infoSize + uint32_t(palette.size()) * 4 + offsetAdjust;
        put(0x4D42, 2);
        put(offset + uint32_t(pixels.size()), 4);
        put(0, 4);
        put(offset, 4);
        put(infoSize, 4);
        put(uint32_t(width), 4);
        put(uint32_t(height), 4);
        put(1, 2);
        put(bitCount, 2);
        put(compression, 4);
        put(uint32_t(pixels.size()), 4);
        put(0, 4);
        put(0, 4);
        put(colourCount, 4);
        put(0, 4);
        // infoSize must be at least 40 here, as the unsigned difference would otherwise wrap to a
        // huge count.
        if (padHeader)
            out.append(infoSize - 40, '\0');
        for (uint32_t colour : palette)
            put(colour, 4);
        out.append(reinterpret_cast<const char *>(pixels.data()), pixels.size());
        return out;
    }
};

class Pictures : public resourcetest::ModuleTest {
  protected:
    HBITMAP FromFile(const std::string &bytes, INT width = 0, INT height = 0) {
        root.WriteFile("pictures/picture.bmp", bytes);
        return static_cast<HBITMAP>(LoadImageW(nullptr, u"C:\\pictures\\picture.bmp", IMAGE_BITMAP,
                                               width, height, LR_LOADFROMFILE));
    }
    static DIBSECTION Section(HBITMAP bitmap) {
        DIBSECTION section{};
        // GetObjectW fills a whole DIBSECTION only for a DIB section, so the size returned also
        // proves that the pixels can be read directly.
        EXPECT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof section));
        return section;
    }
    static std::string Pixels(HBITMAP bitmap) {
        DIBSECTION section = Section(bitmap);
        // Takes whole rows, padding included, in the order they lie in memory.
        return std::string(static_cast<const char *>(section.dsBm.bmBits),
                           size_t(section.dsBm.bmWidthBytes) * size_t(section.dsBm.bmHeight));
    }
};

TEST_F(Pictures, BitmapResourceAndFileGiveTheSamePixels) {
    const std::string file =
        HostFile(testsupport::SourceDir() + "/tests/platform/resource/testmodule/tiny.bmp");
    // The pixels start after 14 + 40 bytes, as a 24-bit file has no colour table. Four pixels make
    // a row of 12 bytes without padding, so 24 bytes are compared.
    const std::string filePixels = file.substr(54);

    HBITMAP resource = LoadBitmapW(module, MAKEINTRESOURCEW(IDB_RED_PASS));
    ASSERT_NE(resource, nullptr) << GetLastError();
    DIBSECTION section = Section(resource);
    EXPECT_EQ(section.dsBm.bmWidth, 4);
    EXPECT_EQ(section.dsBm.bmHeight, 2);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 24);
    EXPECT_EQ(Pixels(resource), filePixels);
    DeleteObject(resource);

    HBITMAP loaded = FromFile(file);
    ASSERT_NE(loaded, nullptr) << GetLastError();
    EXPECT_EQ(Pixels(loaded), filePixels);
    DeleteObject(loaded);

    // An indexed picture keeps its depth and pixels.
    BmpFile indexed;
    HBITMAP palette = FromFile(indexed.Bytes());
    ASSERT_NE(palette, nullptr) << GetLastError();
    EXPECT_EQ(Section(palette).dsBm.bmBitsPixel, 8);
    // The length is given because the text starts with a zero byte and would otherwise end there.
    EXPECT_EQ(Pixels(palette), std::string("\0\1\0\0\1\0\0\0", 8));
    DeleteObject(palette);
}

TEST_F(Pictures, AStretchedLoadHasTheAskedSize) {
    const std::string file =
        HostFile(testsupport::SourceDir() + "/tests/platform/resource/testmodule/tiny.bmp");
    HBITMAP stretched = FromFile(file, 8, 4);
    ASSERT_NE(stretched, nullptr) << GetLastError();
    DIBSECTION section = Section(stretched);
    ASSERT_EQ(section.dsBm.bmWidth, 8);
    ASSERT_EQ(section.dsBm.bmHeight, 4);
    // Bottom-up rows of 32-bit pixels: the bottom two rows are red, red, green, green, blue,
    // blue, white, white; the top two are black.
    const auto *pixels = static_cast<const uint32_t *>(section.dsBm.bmBits);
    const uint32_t bottom[8] = {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00,
                                0x0000FF, 0x0000FF, 0xFFFFFF, 0xFFFFFF};
    // Going from 4 x 2 to 8 x 4 turns each source pixel into a 2 x 2 square, so memory rows 0 and
    // 1 are equal and row 2 is the first from the upper source row.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pixels[x] & 0xFFFFFF, bottom[x]) << x;
        EXPECT_EQ(pixels[8 + x] & 0xFFFFFF, bottom[x]) << x;
        EXPECT_EQ(pixels[16 + x] & 0xFFFFFF, 0u) << x;
    }
    DeleteObject(stretched);
}

// Starts from a good file of 70 bytes and spoils it in one way per case. Two rows of 4 bytes need
// 8, so 6 are too few, although the file size in the header agrees with what was written.
TEST_F(Pictures, PicturesThatDoNotHoldTogetherAreRefused) {
    struct Case {
        const char *what;
        void (*spoil)(BmpFile &);
    } cases[] = {
        {"pixels cut short", [](BmpFile &f) { f.pixels.resize(6); }},
        {"an unknown depth", [](BmpFile &f) { f.bitCount = 7; }},
        {"no width", [](BmpFile &f) { f.width = 0; }},
        {"a height beyond every picture", [](BmpFile &f) { f.height = 0x7FFFFFFF; }},
        {"a compressed picture", [](BmpFile &f) { f.compression = 1; }},
        {"a header larger than the file",
         [](BmpFile &f) {
             f.infoSize = 4000;
             // Without the padding the file stays at 70 bytes while its header claims 4000.
             f.padHeader = false;
         }},
        {"pixels said to start beyond the file", [](BmpFile &f) { f.offsetAdjust = 100; }},
        {"pixels said to start inside the table", [](BmpFile &f) { f.offsetAdjust = -6; }},
        {"a colour table cut short",
         [](BmpFile &f) {
             // 200 colours need 800 bytes, but the table has 8 and the file ends right after it.
             f.colourCount = 200;
             f.pixels.clear();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BmpFile file;
        c.spoil(file);
        SetLastError(0);
        HBITMAP bitmap = FromFile(file.Bytes());
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        if (bitmap)
            DeleteObject(bitmap);
    }
    EXPECT_EQ(FromFile("BM"), nullptr) << "no header at all";

    SetLastError(0);
    EXPECT_EQ(LoadImageW(nullptr, u"C:\\pictures\\absent.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // No reset of the last error is needed before this call or the next, since each expects a
    // different code from the one before.
    EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(IDD_PAGE)), nullptr) << "a dialog's number";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // 7 is none of the image types LoadImageW knows, so the call fails although the resource
    // exists.
    EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(IDB_RED_PASS), 7, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
