// Loads pageart.so by file name into a fresh platform root and binds all ten exports.
#include "pageart_module.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace pageartest {
namespace {
// Test support that loads the library under test, builds bitmaps with a guarded tail and writes
// page files through the bound exports. The constructor counts the exports it finds, and SetUp
// stops a test unless that count is complete, so test bodies can call the pointers unchecked.
// FillPhoto fills a bitmap, WritePage stores it band by band, and GuardIntact tells afterwards
// whether a write ran past the lines.
constexpr BYTE kGuard = 0xA5;

template <typename Function>
void Bind(HMODULE module, const char *name, Function &function, int &boundCount) {
    // Through the generic function pointer type, as the graphics driver binds its entry points.
    function = testsupport::BindExport<Function>(module, name);
    if (function != nullptr)
        ++boundCount;
    else
        ADD_FAILURE() << "pageart.so does not export " << name;
}
}  // namespace

PageartModule::PageartModule() {
    module = testsupport::LoadModuleFromRoot(root, "pageart.so");
    if (module == nullptr)
        return;
    Bind(module, "IEInitialize", IEInitialize, boundCount);
    Bind(module, "IEEditBitmapBits", IEEditBitmapBits, boundCount);
    Bind(module, "IEEditBitmapBitsL", IEEditBitmapBitsL, boundCount);
    Bind(module, "IEGetTempFileName", IEGetTempFileName, boundCount);
    Bind(module, "IECreateBitmapFile", IECreateBitmapFile, boundCount);
    Bind(module, "IEDeleteBitmapFile", IEDeleteBitmapFile, boundCount);
    Bind(module, "IEWriteBitmapFile", IEWriteBitmapFile, boundCount);
    Bind(module, "IEReadBitmapFile", IEReadBitmapFile, boundCount);
    Bind(module, "IESearchDataBits", IESearchDataBits, boundCount);
    Bind(module, "IEReadBitmapFileHeader", IEReadBitmapFileHeader, boundCount);
}

// Runs before the members are destroyed, so the module is released while its platform root still
// exists.
PageartModule::~PageartModule() {
    if (module != nullptr)
        FreeLibrary(module);
}

Bitmap::Bitmap(int width, int lines, int bitsPerPixel, BYTE fill, int pitch, size_t guardBytes) {
    // Rows are padded to a multiple of four bytes: 37 pixels of 24 bits need 111 bytes and get a
    // pitch of 112.
    const int plainPitch = (width * bitsPerPixel / 8 + 3) & ~3;
    desc = {};
    desc.Width = static_cast<WORD>(width);
    desc.Lines = static_cast<WORD>(lines);
    desc.Pitch = static_cast<WORD>(pitch != 0 ? pitch : plainPitch);
    desc.Attribute = 1;
    desc.BitsPerPixel = static_cast<SHORT>(bitsPerPixel);
    desc.TotalBytes = desc.Pitch * lines;
    desc.SegmentLines = 0x7FFF;  // as the graphics driver describes its plain bitmaps
    guardStart = static_cast<size_t>(desc.Pitch) * lines;
    bits.assign(guardStart, fill);
    // Only the bytes added by the resize get the guard value; the lines keep their fill.
    bits.resize(guardStart + guardBytes, kGuard);
}

bool Bitmap::GuardIntact() const {
    return std::all_of(bits.begin() + static_cast<std::ptrdiff_t>(guardStart), bits.end(),
                       [](BYTE value) { return value == kGuard; });
}

void FillPhoto(Bitmap &bitmap, unsigned seed) {
    std::mt19937 random(seed);
    const size_t lineBytes = bitmap.BytesPerPixel() * bitmap.desc.Width;
    for (int line = 0; line < bitmap.desc.Lines; ++line) {
        BYTE *bytes = bitmap.Line(line);
        for (size_t index = 0; index < lineBytes; ++index) {
            const bool flat = (index / 40 + static_cast<size_t>(line) / 3) % 4 == 0;
            bytes[index] =
                flat ? static_cast<BYTE>(line * 7)
                     : static_cast<BYTE>(index + static_cast<size_t>(line) * 3 + random() % 5);
        }
    }
}

void PageartTest::SetUp() {
    ASSERT_TRUE(editor.Loaded());
    std::filesystem::create_directories(editor.root.Host("TEMP"));
}

// The caller must close the returned handle with IEDeleteBitmapFile. EXPECT is used because ASSERT
// cannot leave a function that returns a value.
HANDLE PageartTest::WritePage(const std::string &name, const Bitmap &bitmap, int bandLines) {
    LONG tableOffset = -1;
    const HANDLE file =
        editor.IECreateBitmapFile(&bitmap.desc, &tableOffset, TempPath(name).c_str());
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(tableOffset, PAGE_FILE_TABLE_OFFSET);
    std::vector<BYTE> scratch(1 << 20);
    for (int first = 0; first < bitmap.desc.Lines; first += bandLines) {
        BITMAP_DESC band = bitmap.desc;
        // The last band may be shorter: 50 lines in bands of 7 end with a band of one.
        band.Lines = static_cast<WORD>(std::min(bandLines, bitmap.desc.Lines - first));
        band.TotalBytes = band.Pitch * band.Lines;
        EXPECT_TRUE(editor.IEWriteBitmapFile(file, &tableOffset, &band, bitmap.Line(first),
                                             scratch.data()));
    }
    return file;
}

}  // namespace pageartest
