// Page files: rendered pages kept band by band, compressed line by line, in the user's temporary
// directory until the sheet they belong to is composed.
//
// A page file is a PAGE_FILE_HEADER, a table with the compressed size of every line of the page,
// and the compressed lines one after the other. Another program can change or cut these files
// while a job runs, so nothing read from one is trusted: a size that runs past the end of the
// file, or a line that decodes past the end of its target line, is cut where it ends, and what
// cannot be read leaves the caller's target as it was (white).
//
// The module keeps its own working memory instead of the caller's scratch: the scratch comes
// without its size, and a damaged file can claim lines bigger than any room the caller gave, so
// relying on it could never be proven safe.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "bitmap_layout.h"
#include "exports.h"
#include "global_block.h"
#include "packbits.h"
#include "platform/kernel.h"

namespace pageart {
namespace {

static_assert(sizeof(PAGE_FILE_HEADER) == PAGE_FILE_TABLE_OFFSET);

constexpr char kTempFilePrefix[] = "_st";
// Compressed lines travel between file and memory in blocks of this size; it holds at least one
// line of the largest size a page file can describe.
constexpr size_t kStagingBytes = 256 * 1024;
static_assert(kStagingBytes >= PAGE_FILE_MAX_LINE_BYTES);
constexpr size_t kTableEntryBytes = sizeof(WORD);

bool IsMissing(HANDLE file) {
    return file == nullptr || file == INVALID_HANDLE_VALUE;
}

bool Seek(HANDLE file, ULONGLONG offset) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) != FALSE;
}

// The bytes read at `offset`: fewer at the end of the file or when the read fails.
size_t ReadAt(HANDLE file, ULONGLONG offset, void *buffer, size_t size) {
    DWORD read = 0;
    if (size == 0 || !Seek(file, offset) ||
        !ReadFile(file, buffer, static_cast<DWORD>(size), &read, nullptr))
        return 0;
    return read;
}

// The bytes written at `offset`: fewer when the disk is full or the write fails.
size_t WriteAt(HANDLE file, ULONGLONG offset, const void *buffer, size_t size) {
    DWORD written = 0;
    if (size == 0 || !Seek(file, offset) ||
        !WriteFile(file, buffer, static_cast<DWORD>(size), &written, nullptr))
        return 0;
    return written;
}

ULONGLONG FileSize(HANDLE file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) && size.QuadPart > 0 ? static_cast<ULONGLONG>(size.QuadPart)
                                                           : 0;
}

[[nodiscard]] bool ReadHeader(HANDLE file, PAGE_FILE_HEADER &header) {
    return ReadAt(file, 0, &header, sizeof header) == sizeof header;
}

ULONGLONG DataOffset(const PAGE_FILE_HEADER &header) {
    return PAGE_FILE_TABLE_OFFSET + kTableEntryBytes * header.Lines;
}

// ---- Writing a band ----------------------------------------------------------------------------

// Compressed lines of a band collected in staging memory and appended to the file a block at a
// time. The size table always describes exactly the bytes that reached the file: when a write
// falls short, the lines it cut keep what was written of them and later lines stay empty.
class BandAppender {
  public:
    BandAppender(HANDLE file, ULONGLONG dataEnd, BYTE *staging, WORD *sizes)
        : file_(file), dataEnd_(dataEnd), staging_(staging), sizes_(sizes) {}

    void Append(const BYTE *line, size_t lineBytes) {
        if (kStagingBytes - stagedBytes_ < PAGE_FILE_MAX_LINE_BYTES)
            Flush();
        size_t size = 0;
        if (!failed_)
            size =
                PackBitsEncode(line, lineBytes, staging_ + stagedBytes_, PAGE_FILE_MAX_LINE_BYTES);
        sizes_[lineCount_++] = static_cast<WORD>(size);
        stagedBytes_ += size;
    }

    void Flush() {
        if (stagedBytes_ == 0)
            return;
        size_t written = WriteAt(file_, dataEnd_, staging_, stagedBytes_);
        dataEnd_ += written;
        if (written < stagedBytes_) {
            for (size_t line = stagedFirstLine_; line < lineCount_; ++line) {
                const size_t kept = std::min<size_t>(sizes_[line], written);
                sizes_[line] = static_cast<WORD>(kept);
                written -= kept;
            }
            failed_ = true;
        }
        stagedBytes_ = 0;
        stagedFirstLine_ = lineCount_;
    }

  private:
    HANDLE file_;
    ULONGLONG dataEnd_;
    BYTE *staging_;
    WORD *sizes_;
    size_t stagedBytes_ = 0;
    size_t stagedFirstLine_ = 0;
    size_t lineCount_ = 0;
    bool failed_ = false;
};

// ---- Depth conversion ------------------------------------------------------------------------

// A page and the bitmaps it is written from or read into can differ in depth: a colour page on a
// grey sheet shows grey, a grey page on a colour sheet grey pixels.
//
// Grey of a colour pixel: the weights 30, 59 and 11 per cent, each term truncated, with the
// green terms of 254 and 255 raised by one so that white stays 255.
struct GreyTerms {
    BYTE red[256], green[256], blue[256];
};
constexpr GreyTerms MakeGreyTerms() {
    GreyTerms terms{};
    for (int value = 0; value < 256; ++value) {
        terms.red[value] = static_cast<BYTE>(value * 30 / 100);
        terms.green[value] = static_cast<BYTE>(value * 59 / 100 + (value >= 254 ? 1 : 0));
        terms.blue[value] = static_cast<BYTE>(value * 11 / 100);
    }
    return terms;
}
constexpr GreyTerms kGreyTerms = MakeGreyTerms();
static_assert(kGreyTerms.red[255] + kGreyTerms.green[255] + kGreyTerms.blue[255] == 255);

using PixelConverter = void (*)(const BYTE *source, BYTE *target, size_t pixels);

void CopyGrey(const BYTE *source, BYTE *target, size_t pixels) {
    std::memcpy(target, source, pixels);
}

void CopyColour(const BYTE *source, BYTE *target, size_t pixels) {
    std::memcpy(target, source, 3 * pixels);
}

void ExpandGrey(const BYTE *source, BYTE *target, size_t pixels) {
    for (size_t pixel = 0; pixel < pixels; ++pixel)
        std::memset(target + 3 * pixel, source[pixel], 3);
}

void ReduceToGrey(const BYTE *source, BYTE *target, size_t pixels) {
    for (size_t pixel = 0; pixel < pixels; ++pixel) {
        const BYTE *colour = source + 3 * pixel;
        target[pixel] = static_cast<BYTE>(kGreyTerms.red[colour[0]] + kGreyTerms.green[colour[1]] +
                                          kGreyTerms.blue[colour[2]]);
    }
}

// Indexed by [from colour][to colour].
constexpr PixelConverter kPixelConverters[][2] = {{CopyGrey, ExpandGrey},
                                                  {ReduceToGrey, CopyColour}};
static_assert(std::size(kPixelConverters) == 2);

// ---- Reading into a target ---------------------------------------------------------------------

// The part of a page file that lands in a target: file lines [firstLine, firstLine + lines)
// into target lines from targetLine on, `pixels` pixels each from target pixel `targetX` on.
struct Placement {
    size_t firstLine = 0;
    size_t lines = 0;
    size_t targetLine = 0;
    size_t targetX = 0;
    size_t pixels = 0;
};

// Clips the request to file and target. Positions above or left of the target are taken as its
// first line or pixel; a negative first line moves the page down by as many lines.
bool PlaceInTarget(const PAGE_FILE_HEADER &header, const BITMAP_DESC &target, LONGLONG x,
                   LONGLONG y, LONGLONG firstLine, Placement &placement) {
    const LONGLONG fileLines = header.Lines;
    const LONGLONG targetLines = target.Lines;
    y = std::max<LONGLONG>(y, 0);
    x = std::max<LONGLONG>(x, 0);
    if (firstLine < 0) {
        y -= firstLine;
        firstLine = 0;
    }
    if (y >= targetLines || firstLine >= fileLines || x >= target.Width)
        return false;
    placement.firstLine = static_cast<size_t>(firstLine);
    placement.lines = static_cast<size_t>(std::min(targetLines - y, fileLines - firstLine));
    placement.targetLine = static_cast<size_t>(y);
    placement.targetX = static_cast<size_t>(x);
    placement.pixels = std::min<size_t>(header.Width, static_cast<size_t>(target.Width - x));
    return true;
}

// Feeds the compressed lines of a page in file order from staging memory, refilled from the
// file as it empties. A line cut by the end of the file comes back shorter; later ones empty.
class LineSource {
  public:
    LineSource(HANDLE file, ULONGLONG offset, ULONGLONG bytesWanted, BYTE *staging)
        : file_(file), fileOffset_(offset), unreadBytes_(bytesWanted), staging_(staging) {}

    // The bytes of the next line of `size` compressed bytes; *available tells how many are there.
    const BYTE *NextLine(size_t size, size_t *available) {
        if (end_ - begin_ < size && unreadBytes_ > 0)
            Refill();
        const BYTE *line = staging_ + begin_;
        *available = std::min(size, end_ - begin_);
        begin_ += *available;
        return line;
    }

  private:
    void Refill() {
        std::memmove(staging_, staging_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const size_t wanted =
            static_cast<size_t>(std::min<ULONGLONG>(kStagingBytes - end_, unreadBytes_));
        const size_t read = ReadAt(file_, fileOffset_, staging_ + end_, wanted);
        end_ += read;
        fileOffset_ += read;
        // A short read is the end of what can be had from this file.
        unreadBytes_ = read < wanted ? 0 : unreadBytes_ - read;
    }

    HANDLE file_;
    ULONGLONG fileOffset_;
    ULONGLONG unreadBytes_;
    BYTE *staging_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace
}  // namespace pageart

using namespace pageart;

DRIVER_EXPORT BOOL IEGetTempFileName(CHAR *path) {
    if (path == nullptr)
        return FALSE;
    path[0] = '\0';
    CHAR directory[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, directory);
    if (length == 0 || length >= MAX_PATH)
        return FALSE;
    if (GetTempFileNameA(directory, kTempFilePrefix, 0, path) == 0) {
        path[0] = '\0';
        return FALSE;
    }
    return TRUE;
}

DRIVER_EXPORT HANDLE IECreateBitmapFile(const BITMAP_DESC *page, LONG *tableOffset,
                                        const CHAR *path) {
    if (path == nullptr)
        return nullptr;
    if (page == nullptr) {
        const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        return file == INVALID_HANDLE_VALUE ? nullptr : file;
    }
    if (tableOffset == nullptr || BytesPerPixel(page->BitsPerPixel) == 0)
        return nullptr;

    // The header and an empty line table are written in one piece, so a file that exists is
    // never shorter than its table.
    const size_t fileStart = PAGE_FILE_TABLE_OFFSET + kTableEntryBytes * page->Lines;
    GlobalBlock start(fileStart, true);
    if (!start)
        return nullptr;
    const PAGE_FILE_HEADER header = {page->Width, page->Lines,
                                     static_cast<BYTE>(page->BitsPerPixel),
                                     static_cast<BYTE>(page->Attribute), page->Pitch};
    std::memcpy(start.Bytes(), &header, sizeof header);

    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    if (WriteAt(file, 0, start.Bytes(), fileStart) != fileStart) {
        CloseHandle(file);
        DeleteFileA(path);
        return nullptr;
    }
    *tableOffset = PAGE_FILE_TABLE_OFFSET;
    return file;
}

DRIVER_EXPORT BOOL IEDeleteBitmapFile(HANDLE file, const CHAR *path) {
    BOOL result = TRUE;
    if (!IsMissing(file) && !CloseHandle(file))
        result = FALSE;
    if (path != nullptr && path[0] != '\0' && !DeleteFileA(path))
        result = FALSE;
    return result;
}

DRIVER_EXPORT BOOL IEWriteBitmapFile(HANDLE file, LONG *tableOffset, const BITMAP_DESC *band,
                                     const BYTE *bits, BYTE *scratch) {
    (void)scratch;
    if (IsMissing(file) || tableOffset == nullptr || band == nullptr || bits == nullptr ||
        !IsUsableBitmap(*band))
        return FALSE;
    PAGE_FILE_HEADER header;
    if (!ReadHeader(file, header) || BytesPerPixel(header.BitsPerPixel) == 0)
        return FALSE;

    // Only the page's own lines are stored: sizes past the table would overwrite the first
    // compressed lines.
    const ULONGLONG tableEnd = DataOffset(header);
    const LONGLONG offset = *tableOffset;
    if (offset < PAGE_FILE_TABLE_OFFSET || static_cast<ULONGLONG>(offset) > tableEnd ||
        (offset - PAGE_FILE_TABLE_OFFSET) % kTableEntryBytes != 0)
        return FALSE;
    const size_t lines = std::min<size_t>(
        band->Lines, (tableEnd - static_cast<ULONGLONG>(offset)) / kTableEntryBytes);
    if (lines == 0)
        return TRUE;

    GlobalBlock sizes(kTableEntryBytes * lines);
    GlobalBlock staging(kStagingBytes);
    if (!sizes || !staging)
        return FALSE;
    // Compressed lines go at the end of the file, never into the table of a file cut short.
    BandAppender appender(file, std::max(FileSize(file), tableEnd), staging.Bytes(),
                          sizes.As<WORD>());
    // A band of another depth than the page is stored in the page's depth.
    const size_t bandBytesPerPixel = BytesPerPixel(band->BitsPerPixel);
    const size_t pageBytesPerPixel = BytesPerPixel(header.BitsPerPixel);
    const size_t lineBytes = pageBytesPerPixel * band->Width;
    const bool sameDepth = bandBytesPerPixel == pageBytesPerPixel;
    const PixelConverter convert = kPixelConverters[bandBytesPerPixel == 3][pageBytesPerPixel == 3];
    GlobalBlock converted(sameDepth ? 0 : lineBytes);
    if (!converted)
        return FALSE;
    LineWalker walker(*band, 0);
    for (size_t line = 0; line < lines; ++line, walker.Next()) {
        const BYTE *source = bits + walker.Offset();
        if (!sameDepth) {
            convert(source, converted.Bytes(), band->Width);
            source = converted.Bytes();
        }
        appender.Append(source, lineBytes);
    }
    appender.Flush();

    (void)WriteAt(file, static_cast<ULONGLONG>(offset), sizes.Bytes(), kTableEntryBytes * lines);
    *tableOffset = static_cast<LONG>(offset + static_cast<LONGLONG>(kTableEntryBytes * lines));
    return TRUE;
}

DRIVER_EXPORT BOOL IEReadBitmapFileHeader(HANDLE file, WORD *width, WORD *lines, BYTE *bitsPerPixel,
                                          BYTE *attribute, WORD *pitch) {
    PAGE_FILE_HEADER header = {};
    const bool read = !IsMissing(file) && ReadHeader(file, header);
    if (!read)
        header = {};
    if (width != nullptr)
        *width = header.Width;
    if (lines != nullptr)
        *lines = header.Lines;
    if (bitsPerPixel != nullptr)
        *bitsPerPixel = header.BitsPerPixel;
    if (attribute != nullptr)
        *attribute = header.Attribute;
    if (pitch != nullptr)
        *pitch = header.Pitch;
    return read ? TRUE : FALSE;
}

DRIVER_EXPORT BOOL IEReadBitmapFile(HANDLE file, LONG x, LONG y, const BITMAP_DESC *target,
                                    BYTE *targetBits, LONG firstLine, BYTE *scratch) {
    (void)scratch;
    if (IsMissing(file) || target == nullptr || targetBits == nullptr || !IsUsableBitmap(*target))
        return FALSE;
    PAGE_FILE_HEADER header;
    Placement placement;
    if (!ReadHeader(file, header) || BytesPerPixel(header.BitsPerPixel) == 0 ||
        !PlaceInTarget(header, *target, x, y, firstLine, placement))
        return TRUE;

    // The sizes of the lines up to the last one wanted; entries a short read leaves out are 0.
    const size_t tableEntries = placement.firstLine + placement.lines;
    GlobalBlock table(kTableEntryBytes * tableEntries, true);
    GlobalBlock staging(kStagingBytes);
    const size_t fileBytesPerPixel = BytesPerPixel(header.BitsPerPixel);
    const size_t targetBytesPerPixel = BytesPerPixel(target->BitsPerPixel);
    const bool sameDepth = fileBytesPerPixel == targetBytesPerPixel;
    GlobalBlock lineBuffer(sameDepth ? 0 : fileBytesPerPixel * placement.pixels);
    if (!table || !staging || !lineBuffer)
        return TRUE;
    const WORD *sizes = table.As<WORD>();
    (void)ReadAt(file, PAGE_FILE_TABLE_OFFSET, table.Bytes(), kTableEntryBytes * tableEntries);

    ULONGLONG skippedBytes = 0;
    for (size_t line = 0; line < placement.firstLine; ++line)
        skippedBytes += sizes[line];
    ULONGLONG wantedBytes = 0;
    for (size_t line = placement.firstLine; line < tableEntries; ++line)
        wantedBytes += sizes[line];

    const PixelConverter convert =
        kPixelConverters[fileBytesPerPixel == 3][targetBytesPerPixel == 3];
    LineSource source(file, DataOffset(header) + skippedBytes, wantedBytes, staging.Bytes());
    LineWalker walker(*target, placement.targetLine);
    for (size_t line = placement.firstLine; line < tableEntries; ++line, walker.Next()) {
        size_t available = 0;
        const BYTE *compressed = source.NextLine(sizes[line], &available);
        BYTE *targetPixels = targetBits + walker.Offset() + targetBytesPerPixel * placement.targetX;
        if (sameDepth) {
            (void)PackBitsDecode(compressed, available, targetPixels,
                                 targetBytesPerPixel * placement.pixels);
        } else {
            const size_t decoded = PackBitsDecode(compressed, available, lineBuffer.Bytes(),
                                                  fileBytesPerPixel * placement.pixels);
            convert(lineBuffer.Bytes(), targetPixels, decoded / fileBytesPerPixel);
        }
    }
    return TRUE;
}
