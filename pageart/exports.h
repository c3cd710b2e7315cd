// The module's exports, declared once and checked against the entry-point types the graphics
// driver binds them by.
#pragma once

#include <type_traits>

#include "pageart/imageeditor.h"

// Band edits work from a context filled by IEInitialize and describe their target before copying
// any pixels. A page file's handle comes from IECreateBitmapFile and passes through the write and
// read calls until IEDeleteBitmapFile closes it. The driver binds by name, which checks no
// signature, so the assertions below make a mismatch fail the build.
DRIVER_EXPORT LONG IEInitialize(const EDITOR_CONTEXT *source, EDITOR_CONTEXT *context);
// Without margins or mirroring this describes the target and returns TRUE with targetBits
// untouched, so the caller must go on with the source bits. Margin bytes are not written either.
DRIVER_EXPORT BOOL IEEditBitmapBits(const EDITOR_CONTEXT *context, BYTE *targetBits,
                                    BITMAP_DESC *target, const BYTE *sourceBits,
                                    const BITMAP_DESC *source, LPCVOID reserved1, LPCVOID reserved2,
                                    LONG leftMargin, LONG rightMargin);
// Width and Lines swap: a 200 x 100 band with margins of 10 and 20 becomes 130 x 200. It copies
// even without margins, so both bit pointers are required.
DRIVER_EXPORT BOOL IEEditBitmapBitsL(const EDITOR_CONTEXT *context, BYTE *targetBits,
                                     BITMAP_DESC *target, const BYTE *sourceBits,
                                     const BITMAP_DESC *source, LPCVOID reserved1,
                                     LPCVOID reserved2, LONG leftMargin, LONG rightMargin);
DRIVER_EXPORT BOOL IEGetTempFileName(CHAR *path);
DRIVER_EXPORT HANDLE IECreateBitmapFile(const BITMAP_DESC *page, LONG *tableOffset,
                                        const CHAR *path);
DRIVER_EXPORT BOOL IEDeleteBitmapFile(HANDLE file, const CHAR *path);
// Keep tableOffset between bands: 100 stored lines move it from 8 to 208, one WORD each.
DRIVER_EXPORT BOOL IEWriteBitmapFile(HANDLE file, LONG *tableOffset, const BITMAP_DESC *band,
                                     const BYTE *bits, BYTE *scratch);
DRIVER_EXPORT BOOL IEReadBitmapFile(HANDLE file, LONG x, LONG y, const BITMAP_DESC *target,
                                    BYTE *targetBits, LONG firstLine, BYTE *scratch);
DRIVER_EXPORT LONG IESearchDataBits(const BYTE *line, LONG pixelCount, LONG bytesPerPixel,
                                    WORD *firstIndex);
DRIVER_EXPORT BOOL IEReadBitmapFileHeader(HANDLE file, WORD *width, WORD *lines, BYTE *bitsPerPixel,
                                          BYTE *attribute, WORD *pitch);
// A band 100 pixels wide with 50 lines needs 16 * 50 = 800 scratch bytes.
DRIVER_EXPORT BOOL IEDrawWatermarks(const BITMAP_DESC *band, BYTE *bits, LONG pageWidth,
                                    LONG pageHeight, LONG bandX, LONG bandY,
                                    const WATERMARK_DESC *watermark, BYTE *scratch);

static_assert(std::is_same_v<decltype(&IEInitialize), IE_INITIALIZE_FUNCTION>);
static_assert(std::is_same_v<decltype(&IEEditBitmapBits), IE_EDIT_BITMAP_BITS_FUNCTION>);
// Both edits share one pointer type, so their parameters must change together.
static_assert(std::is_same_v<decltype(&IEEditBitmapBitsL), IE_EDIT_BITMAP_BITS_FUNCTION>);
static_assert(std::is_same_v<decltype(&IEGetTempFileName), IE_GET_TEMP_FILE_NAME_FUNCTION>);
static_assert(std::is_same_v<decltype(&IECreateBitmapFile), IE_CREATE_BITMAP_FILE_FUNCTION>);
static_assert(std::is_same_v<decltype(&IEDeleteBitmapFile), IE_DELETE_BITMAP_FILE_FUNCTION>);
static_assert(std::is_same_v<decltype(&IEWriteBitmapFile), IE_WRITE_BITMAP_FILE_FUNCTION>);
static_assert(std::is_same_v<decltype(&IEReadBitmapFile), IE_READ_BITMAP_FILE_FUNCTION>);
static_assert(std::is_same_v<decltype(&IESearchDataBits), IE_SEARCH_DATA_BITS_FUNCTION>);
static_assert(
    std::is_same_v<decltype(&IEReadBitmapFileHeader), IE_READ_BITMAP_FILE_HEADER_FUNCTION>);
static_assert(std::is_same_v<decltype(&IEDrawWatermarks), IE_DRAW_WATERMARKS_FUNCTION>);
