// The private side of the DDI font objects: the sized font of the font service behind a FONTOBJ.
#pragma once

#include <memory>

#include "ddi/objects.h"
#include "font/font_service.h"

namespace platform::ddi {

// The font behind a FONTOBJ the platform made, or null.
std::shared_ptr<font::SizedFont> SizedFontOf(const FONTOBJ *font);

}  // namespace platform::ddi
