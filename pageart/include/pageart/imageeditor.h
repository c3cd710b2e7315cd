// The records and entry points through which the graphics driver drives the image editor.
//
// Both modules are built separately and meet only through these declarations. The records are
// packed in the order and widths the printer driver has always used; their sizes and key offsets
// are checked here at compile time. The page-file header is stored in the user's temporary
// directory and read back by the same module, little-endian.
#pragma once

#include <bit>
#include <cstddef>

#include "platform/types.h"

static_assert(std::endian::native == std::endian::little,
              "page files and the editor's records are stored little-endian as laid out here");

#pragma pack(push, 1)

// Describes a bitmap handed to or filled by the editor. Lines are at Pitch bytes from each other;
// with SegmentLines n > 0, SegmentGap bytes are skipped after every n-th line (64 KiB segments).
typedef struct _BITMAP_DESC {
    WORD Width;          // pixels per line
    WORD Lines;          // number of lines
    WORD Pitch;          // bytes from one line to the next
    SHORT Attribute;     // carried unchanged into copies and page-file headers (low byte in files)
    SHORT BitsPerPixel;  // 8 (one grey byte) or 24 (red, green, blue)
    LONG TotalBytes;     // Pitch x Lines, written by the edit operations
    SHORT Segmented;     // BITMAP_SEGMENTED when the bits lie in 64 KiB segments, else 0
    SHORT SegmentLines;  // lines per segment; 0 means no segmentation
    SHORT SegmentGap;    // bytes skipped at the end of each segment
} BITMAP_DESC, *PBITMAP_DESC;

// The editor's context. The graphics driver allocates the size IEInitialize reports and fills it
// through IEInitialize; the bytes after MirrorY are reserved and carried.
typedef struct _EDITOR_CONTEXT {
    WORD Mode;          // EDITOR_MODE_SEGMENTED, or any other value (the driver: EDITOR_MODE_PLAIN)
    WORD Reserved;      // carried
    WORD BitsPerPixel;  // 8 or 24
    WORD MirrorX;       // non-zero: columns are taken right to left
    WORD MirrorY;       // non-zero: rows are taken in reverse order
    BYTE Remainder[322];
} EDITOR_CONTEXT, *PEDITOR_CONTEXT;

// The first bytes of a page file. The line-length table (one WORD per line, the compressed size
// of each line in line order) follows at PAGE_FILE_TABLE_OFFSET, then the compressed lines.
typedef struct _PAGE_FILE_HEADER {
    WORD Width;
    WORD Lines;         // lines of the whole page
    BYTE BitsPerPixel;  // low byte of BITMAP_DESC.BitsPerPixel
    BYTE Attribute;     // low byte of BITMAP_DESC.Attribute
    WORD Pitch;
} PAGE_FILE_HEADER;

// A watermark for IEDrawWatermarks: a line of ANSI text set in a font, size, angle and colour,
// centred on a point given in thousandths of the page.
typedef struct _WATERMARK_DESC {
    SHORT On;          // 0: nothing is drawn
    SHORT GreyMode;    // 1: the band has 1 grey byte per pixel; otherwise red, green, blue
    SHORT Angle;       // degrees, counter-clockwise, 0 to 359
    SHORT Size;        // text height in points
    SHORT Resolution;  // dots per inch of the band
    BYTE Color[3];     // red, green, blue of the text
    BYTE Reserved1;
    CHAR FaceName[32];  // NUL-terminated
    SHORT PosX;         // centre of the text, thousandths of the page width
    SHORT PosY;         // thousandths of the page height
    CHAR Text[256];
    SHORT TextLength;  // characters of Text to draw
    SHORT Weight;
    BYTE Italic;
    BYTE Reserved2;
} WATERMARK_DESC;

#pragma pack(pop)

static_assert(sizeof(BITMAP_DESC) == 20);
static_assert(offsetof(BITMAP_DESC, Attribute) == 6 && offsetof(BITMAP_DESC, BitsPerPixel) == 8);
static_assert(offsetof(BITMAP_DESC, TotalBytes) == 10 && offsetof(BITMAP_DESC, Segmented) == 14);
static_assert(offsetof(BITMAP_DESC, SegmentLines) == 16 && offsetof(BITMAP_DESC, SegmentGap) == 18);

static_assert(sizeof(EDITOR_CONTEXT) == 332);
static_assert(offsetof(EDITOR_CONTEXT, BitsPerPixel) == 4 &&
              offsetof(EDITOR_CONTEXT, MirrorY) == 8);
static_assert(offsetof(EDITOR_CONTEXT, Remainder) == 10);

static_assert(sizeof(PAGE_FILE_HEADER) == 8);
static_assert(sizeof(WATERMARK_DESC) == 312);
static_assert(offsetof(WATERMARK_DESC, Color) == 10 && offsetof(WATERMARK_DESC, FaceName) == 14);
static_assert(offsetof(WATERMARK_DESC, PosX) == 46 && offsetof(WATERMARK_DESC, Text) == 50);
static_assert(offsetof(WATERMARK_DESC, TextLength) == 306 &&
              offsetof(WATERMARK_DESC, Italic) == 310);
static_assert(offsetof(PAGE_FILE_HEADER, BitsPerPixel) == 4 &&
              offsetof(PAGE_FILE_HEADER, Pitch) == 6);

// EDITOR_CONTEXT.Mode: bitmaps in 64 KiB segments with lines padded to 2 bytes; every other value
// means plain bitmaps with lines padded to 4 bytes.
#define EDITOR_MODE_SEGMENTED 1
#define EDITOR_MODE_PLAIN 2
// BITMAP_DESC.Segmented of a bitmap laid out in 64 KiB segments.
#define BITMAP_SEGMENTED 8
// IEInitialize copies this many leading bytes of the source context.
#define EDITOR_CONTEXT_COPIED_BYTES 324
#define PAGE_FILE_TABLE_OFFSET 8
// The largest compressed line a page file can describe (its line-length entries are 16 bits).
#define PAGE_FILE_MAX_LINE_BYTES 65535

// The exports, as the graphics driver binds them by name ("IEInitialize", "IEEditBitmapBits",
// "IEEditBitmapBitsL", "IEGetTempFileName", "IECreateBitmapFile", "IEDeleteBitmapFile",
// "IEWriteBitmapFile", "IEReadBitmapFile", "IESearchDataBits", "IEReadBitmapFileHeader").
//
// Without a context: the context size to allocate (332). With one: copies the first 324 bytes of
// the source into it; TRUE.
typedef LONG (*IE_INITIALIZE_FUNCTION)(const EDITOR_CONTEXT *source, EDITOR_CONTEXT *context);
// Copies a band into the target with margins (left, right, in pixels), mirrored as the context
// says (IEEditBitmapBits) or turned by 90 degrees (IEEditBitmapBitsL), and describes the target.
// The two reserved arguments are carried for the caller and not used.
typedef BOOL (*IE_EDIT_BITMAP_BITS_FUNCTION)(const EDITOR_CONTEXT *context, BYTE *targetBits,
                                             BITMAP_DESC *target, const BYTE *sourceBits,
                                             const BITMAP_DESC *source, LPCVOID reserved1,
                                             LPCVOID reserved2, LONG leftMargin, LONG rightMargin);
// Creates a new empty file with a unique name in the user's temporary directory and writes its
// full path into the 260-byte buffer; FALSE (and an empty path) when none can be made.
typedef BOOL (*IE_GET_TEMP_FILE_NAME_FUNCTION)(CHAR *path);
// With a descriptor: creates (replacing) the page file with its header and an empty line table,
// sets *tableOffset to PAGE_FILE_TABLE_OFFSET. Without one: opens the file (creating it if
// missing). The open handle, not shared; nullptr on failure.
typedef HANDLE (*IE_CREATE_BITMAP_FILE_FUNCTION)(const BITMAP_DESC *page, LONG *tableOffset,
                                                 const CHAR *path);
// Closes the handle and deletes the file, each when given; FALSE when one of them failed.
typedef BOOL (*IE_DELETE_BITMAP_FILE_FUNCTION)(HANDLE file, const CHAR *path);
// Appends the band's lines, compressed, and fills their entries of the line table from
// *tableOffset on, which then moves past them. Lines past the page's line count are not stored;
// a band of another depth than the page is stored in the page's depth. The scratch is not used:
// the module keeps its own working memory (see pagefile.cpp).
typedef BOOL (*IE_WRITE_BITMAP_FILE_FUNCTION)(HANDLE file, LONG *tableOffset,
                                              const BITMAP_DESC *band, const BYTE *bits,
                                              BYTE *scratch);
// Decodes the page's lines from file line firstLine on into the target from pixel x of line y
// on, converted to the target's depth. x and y below 0 count as 0; a negative firstLine moves
// the page down by as many lines. What cannot be read leaves the target as the caller prepared
// it. The scratch is not used.
typedef BOOL (*IE_READ_BITMAP_FILE_FUNCTION)(HANDLE file, LONG x, LONG y, const BITMAP_DESC *target,
                                             BYTE *targetBits, LONG firstLine, BYTE *scratch);
// The length of the non-white span of a line (0 when all white); its first pixel in *firstIndex.
typedef LONG (*IE_SEARCH_DATA_BITS_FUNCTION)(const BYTE *line, LONG pixelCount, LONG bytesPerPixel,
                                             WORD *firstIndex);
// Reads the page-file header; FALSE (and zeros) when the handle is missing or the file is too
// short.
typedef BOOL (*IE_READ_BITMAP_FILE_HEADER_FUNCTION)(HANDLE file, WORD *width, WORD *lines,
                                                    BYTE *bitsPerPixel, BYTE *attribute,
                                                    WORD *pitch);
// Paints the watermark into the white pixels of a band that lies at (bandX, bandY) on a page of
// pageWidth x pageHeight pixels: 1 when it drew, 0 when the watermark is off, the band or the
// record cannot be drawn into, or no device context can be had. The scratch holds the band's
// 1-bit text image: ((Width + 31) / 32 * 4) * Lines bytes. ("IEDrawWatermarks"; the graphics
// driver draws its own watermark and does not bind it.)
typedef BOOL (*IE_DRAW_WATERMARKS_FUNCTION)(const BITMAP_DESC *band, BYTE *bits, LONG pageWidth,
                                            LONG pageHeight, LONG bandX, LONG bandY,
                                            const WATERMARK_DESC *watermark, BYTE *scratch);
