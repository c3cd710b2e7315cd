// The printer's command language: the bytes the image processor writes around the colour planes,
// and the layout a reader of the printer's byte stream checks them against. Every command starts
// with ESC; numbers go to the printer little-endian.
//
// A job is: job start once; then per sheet the sheet set-up, for plane 1, 2 and 3 in turn one
// plane header per image of the sheet, each followed by its lines, and the sheet end.
#pragma once

#include <cstddef>
#include <iterator>

#include "platform/types.h"

namespace printercommands {

inline constexpr BYTE kEscape = 0x1B;

// Command codes, the byte after ESC.
inline constexpr BYTE kJobStart = 0x52;
inline constexpr BYTE kSheetBegin = 0x4D;
inline constexpr BYTE kSheetFormat = 0x53;
inline constexpr BYTE kCopies = 0x4E;
inline constexpr BYTE kImages = 0x44;
inline constexpr BYTE kOvercoat = 0x59;
inline constexpr BYTE kSheetSetupEnd = 0x5A;
inline constexpr BYTE kPlane = 0x54;
inline constexpr BYTE kSheetEnd = 0x50;

// The sheet set-up: ESC 4D, then these one-value commands (ESC, code, value) in this order. The
// last one closes the set-up and always carries 0.
enum SheetSetupValue { kSetupFormat, kSetupCopies, kSetupImages, kSetupOvercoat, kSetupClose };
inline constexpr BYTE kSheetSetupCodes[] = {kSheetFormat, kCopies, kImages, kOvercoat,
                                            kSheetSetupEnd};
inline constexpr size_t kSheetSetupBytes = 2 + 3 * std::size(kSheetSetupCodes);
static_assert(kSheetSetupBytes == 17);
// Where the value of one set-up command lies in the set-up.
constexpr size_t SheetSetupValueOffset(SheetSetupValue value) {
    return 2 + 3 * static_cast<size_t>(value) + 2;
}

// Sheet formats: paper 258 selects the second one.
inline constexpr BYTE kSheetFormatSecond = 1;
inline constexpr BYTE kSheetFormatFirst = 2;
// Overcoat layer over the three passes.
inline constexpr BYTE kOvercoatOn = 0;
inline constexpr BYTE kOvercoatOff = 2;

// Images per sheet that the printer is told for each separation (index); other separations
// print one image.
inline constexpr BYTE kImagesPerSheet[] = {1, 1, 2, 4, 9, 16};

// The plane header: ESC 54, the plane number (1 red, 2 green, 3 blue), then the image's place
// on the sheet and its size as 16-bit numbers. Width bytes per line, one per pixel, follow for
// each of its lines.
inline constexpr size_t kPlaneNumberOffset = 2;
inline constexpr size_t kPlaneXOffset = 3;
inline constexpr size_t kPlaneYOffset = 5;
inline constexpr size_t kPlaneWidthOffset = 7;
inline constexpr size_t kPlaneLinesOffset = 9;
inline constexpr size_t kPlaneHeaderBytes = 11;
inline constexpr int kPlaneCount = 3;

inline constexpr size_t kCommandBytes = 2;  // job start and sheet end: ESC and the code

}  // namespace printercommands
