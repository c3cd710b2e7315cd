// Loads pageart.so the way the graphics driver does: by its file name from the driver directory
// of a fresh platform root, with all ten exports bound through GetProcAddress.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pageart/imageeditor.h"
#include "platform/kernel.h"
#include "platform_root.h"

namespace pageartest {

class PageartModule {
  public:
    PageartModule();
    ~PageartModule();
    PageartModule(const PageartModule &) = delete;
    PageartModule &operator=(const PageartModule &) = delete;

    // True when the module loaded and every one of the ten names was found.
    bool Loaded() const { return boundCount == 10; }

    testsupport::PlatformRoot root;
    HMODULE module = nullptr;
    int boundCount = 0;
    IE_INITIALIZE_FUNCTION IEInitialize = nullptr;
    IE_EDIT_BITMAP_BITS_FUNCTION IEEditBitmapBits = nullptr;
    IE_EDIT_BITMAP_BITS_FUNCTION IEEditBitmapBitsL = nullptr;
    IE_GET_TEMP_FILE_NAME_FUNCTION IEGetTempFileName = nullptr;
    IE_CREATE_BITMAP_FILE_FUNCTION IECreateBitmapFile = nullptr;
    IE_DELETE_BITMAP_FILE_FUNCTION IEDeleteBitmapFile = nullptr;
    IE_WRITE_BITMAP_FILE_FUNCTION IEWriteBitmapFile = nullptr;
    IE_READ_BITMAP_FILE_FUNCTION IEReadBitmapFile = nullptr;
    IE_SEARCH_DATA_BITS_FUNCTION IESearchDataBits = nullptr;
    IE_READ_BITMAP_FILE_HEADER_FUNCTION IEReadBitmapFileHeader = nullptr;
};

// A bitmap with its descriptor, in the plain layout the graphics driver uses: every byte starts
// as `fill`, and `guardBytes` more behind the last line show writes past the end.
struct Bitmap {
    Bitmap(int width, int lines, int bitsPerPixel, BYTE fill = 0xFF, int pitch = 0,
           size_t guardBytes = 64);
    BYTE *Line(int line) { return bits.data() + static_cast<size_t>(line) * desc.Pitch; }
    const BYTE *Line(int line) const {
        return bits.data() + static_cast<size_t>(line) * desc.Pitch;
    }
    size_t BytesPerPixel() const { return desc.BitsPerPixel / 8; }
    // True when no byte behind the bitmap's lines was changed.
    bool GuardIntact() const;

    BITMAP_DESC desc;
    std::vector<BYTE> bits;
    size_t guardStart;
};

// A page-like picture: smooth ramps with noise and some flat runs, seeded.
void FillPhoto(Bitmap &bitmap, unsigned seed);

// A fixture whose tests each get the module loaded afresh, with C:\TEMP present.
class PageartTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // An ANSI path below C:\TEMP and its host path.
    static std::string TempPath(const std::string &name) { return "C:\\TEMP\\" + name; }
    std::string HostTempPath(const std::string &name) const {
        return editor.root.Host("TEMP/" + name);
    }

    // Creates the page file of `page` and writes `bitmap` into it in bands of `bandLines`.
    HANDLE WritePage(const std::string &name, const Bitmap &bitmap, int bandLines);

    PageartModule editor;
};

}  // namespace pageartest
