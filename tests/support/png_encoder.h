// PNG pictures made from RGB pixels, for the tests that print photos.
#pragma once

#include <string>

#include "platform/types.h"

namespace testsupport {

// The PNG file of `height` rows of `width` RGB pixels (3 bytes each, rows packed, top row
// first); empty when libpng fails.
std::string EncodePng(const BYTE *rgb, int width, int height);

}  // namespace testsupport
