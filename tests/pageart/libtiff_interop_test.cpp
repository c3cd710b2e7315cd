// The compressed lines of page files are TIFF PackBits: libtiff decodes what pageart.so writes,
// and pageart.so reads page files whose lines libtiff compressed.
#include <cstring>
#include <fstream>

#include "pageart_module.h"
#include "tiff_packbits.h"

namespace pageartest {
namespace {

// Returns the raw bytes, or an empty vector when the file cannot be opened.
std::vector<BYTE> Slurp(const std::string &hostPath) {
    std::ifstream stream(hostPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

// A photo band with white margins and flat areas, so runs, literals and both limits occur.
Bitmap InteropPage() {
    Bitmap page(301, 24, 24);
    FillPhoto(page, 5);
    for (int line = 0; line < 24; line += 5)
        std::memset(page.Line(line), 0xFF, 3 * 301);
    return page;
}

TEST_F(PageartTest, LibtiffDecodesTheLinesOfAPageFile) {
    const Bitmap page = InteropPage();
    const size_t lineBytes = 3 * page.desc.Width;
    // Ends the work with the handle before the file is read; with a null second argument the file
    // stays on disk for the next line.
    ASSERT_TRUE(editor.IEDeleteBitmapFile(WritePage("ours.tmp", page, 10), nullptr));
    const std::vector<BYTE> file = Slurp(HostTempPath("ours.tmp"));

    std::vector<std::vector<uint8_t>> lines;
    // Line data starts after the 8-byte header and one 2-byte size per line: 8 + 2 * 24 = 56.
    size_t offset = 8 + 2 * page.desc.Lines;
    for (int line = 0; line < page.desc.Lines; ++line) {
        // Sizes are stored low byte first, so the bytes 0x90 0x03 mean 912.
        const size_t size = file[8 + 2 * line] | file[9 + 2 * line] << 8;
        ASSERT_LE(offset + size, file.size());
        lines.emplace_back(file.begin() + static_cast<long>(offset),
                           file.begin() + static_cast<long>(offset + size));
        // There is no table of offsets: a line's start is the sum of all sizes before it.
        offset += size;
    }
    const std::vector<uint8_t> decoded = tiffpackbits::DecodeRows(lines, lineBytes);
    ASSERT_EQ(decoded.size(), lineBytes * page.desc.Lines);
    for (int line = 0; line < page.desc.Lines; ++line)
        EXPECT_EQ(std::memcmp(decoded.data() + line * lineBytes, page.Line(line), lineBytes), 0)
            << "line " << line;
}

TEST_F(PageartTest, PageFileWithLinesCompressedByLibtiffReadsBack) {
    const Bitmap page = InteropPage();
    const size_t lineBytes = 3 * page.desc.Width;
    std::vector<uint8_t> rows;
    // Takes only the 903 pixel bytes of each line, since padding is not part of the compressed
    // data.
    for (int line = 0; line < page.desc.Lines; ++line)
        rows.insert(rows.end(), page.Line(line), page.Line(line) + lineBytes);
    const auto lines = tiffpackbits::EncodeRows(rows.data(), lineBytes, page.desc.Lines);
    // The header promises this many lines, and the size table needs one entry for each.
    ASSERT_EQ(lines.size(), page.desc.Lines);

    // The page file as pageart.so lays it out, with libtiff's lines in place of its own.
    std::string file(8, '\0');
    const PAGE_FILE_HEADER header = {page.desc.Width, page.desc.Lines, 24, 1, page.desc.Pitch};
    // Replaces the 8 placeholder bytes, so the size table appended next begins at byte 8.
    std::memcpy(file.data(), &header, sizeof header);
    for (const auto &line : lines) {
        file.push_back(static_cast<char>(line.size() & 0xFF));
        file.push_back(static_cast<char>(line.size() >> 8));
    }
    // A second loop, because all sizes must come before the first line's data.
    for (const auto &line : lines)
        file.append(line.begin(), line.end());
    editor.root.WriteFile("TEMP/theirs.tmp", file);

    const HANDLE handle =
        editor.IECreateBitmapFile(nullptr, nullptr, TempPath("theirs.tmp").c_str());
    ASSERT_NE(handle, nullptr);
    Bitmap target(page.desc.Width, page.desc.Lines, 24);
    ASSERT_TRUE(
        editor.IEReadBitmapFile(handle, 0, 0, &target.desc, target.bits.data(), 0, nullptr));
    // Compares pixel bytes only; the padding after them is not stored in the file.
    for (int line = 0; line < page.desc.Lines; ++line)
        EXPECT_EQ(std::memcmp(target.Line(line), page.Line(line), lineBytes), 0) << "line " << line;
    editor.IEDeleteBitmapFile(handle, nullptr);
}

}  // namespace
}  // namespace pageartest
