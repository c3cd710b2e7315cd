// System colours: the classic scheme of Windows 2000 (the one Windows XP calls "Windows
// Classic"), and one solid brush for each colour that belongs to the system.
#include <mutex>

#include "gdi/objects.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// Index 25 has no COLOR_ name; Windows keeps the alternate button face there.
constexpr INT kColours = COLOR_MENUBAR + 1;
constexpr COLORREF kClassic[kColours] = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // (alternate button face)
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};
bool Known(INT index) {
    return index >= 0 && index < kColours;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PLATFORM_API DWORD GetSysColor(INT index) {
    return Known(index) ? kClassic[index] : 0;
}

PLATFORM_API HBRUSH GetSysColorBrush(INT index) {
    if (!Known(index))
        return nullptr;
    static std::once_flag made;
    static ObjectRef *brushes = new ObjectRef[kColours];  // live until the process ends
    std::call_once(made, [] {
        for (INT i = 0; i < kColours; ++i) {
            auto object = std::make_shared<GdiObject>();
            object->type = OBJ_BRUSH;
            object->payload = BrushSpec{BS_SOLID, kClassic[i], 0, nullptr};
            brushes[i] = EnterStock(std::move(object));
        }
    });
    return static_cast<HBRUSH>(brushes[index]->handle);
}

}  // extern "C"
