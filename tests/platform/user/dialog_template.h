// Builds binary dialog templates in memory, in the plain (DLGTEMPLATE) or the extended
// (DLGTEMPLATEEX) layout, as a resource compiler lays them out.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/user.h"

namespace usertest {

enum class Layout { Plain, Extended };

// A control as a resource script gives it: WS_CHILD and WS_VISIBLE are added, as resource
// compilers add them.
struct ItemSpec {
    DWORD style;
    SHORT x, y, cx, cy;
    DWORD id;
    WORD classOrdinal;  // 0x0080 button ... 0x0085 combo box; 0 to use className
    std::u16string className;
    std::u16string title;
};

class DialogTemplateBuilder {
  public:
    DialogTemplateBuilder(Layout layout, DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy,
                          std::u16string caption, WORD pointSize = 8,
                          std::u16string face = u"MS Shell Dlg")
        : layout_(layout),
          style_(style),
          x_(x),
          y_(y),
          cx_(cx),
          cy_(cy),
          caption_(std::move(caption)),
          pointSize_(pointSize),
          face_(std::move(face)) {}

    DialogTemplateBuilder &Add(ItemSpec item) {
        items_.push_back(std::move(item));
        return *this;
    }

    // The template bytes, DWORD aligned in memory as resources are.
    const DLGTEMPLATE *Build() {
        bytes_.clear();
        if (layout_ == Layout::Extended) {
            Put<WORD>(1);
            Put<WORD>(0xFFFF);
            Put<DWORD>(0);  // help id
            Put<DWORD>(0);  // extended style
            Put<DWORD>(style_);
            Put<WORD>(static_cast<WORD>(items_.size()));
        } else {
            Put<DWORD>(style_);
            Put<DWORD>(0);
            Put<WORD>(static_cast<WORD>(items_.size()));
        }
        for (SHORT v : {x_, y_, cx_, cy_})
            Put<SHORT>(v);
        Put<WORD>(0);  // no menu
        Put<WORD>(0);  // the dialog class
        String(caption_);
        if (style_ & DS_SETFONT) {
            Put<WORD>(pointSize_);
            if (layout_ == Layout::Extended) {
                Put<WORD>(FW_NORMAL);
                Put<BYTE>(0);
                Put<BYTE>(DEFAULT_CHARSET);
            }
            String(face_);
        }
        for (const ItemSpec &item : items_) {
            Align(4);
            if (layout_ == Layout::Extended) {
                Put<DWORD>(0);
                Put<DWORD>(0);
                Put<DWORD>(item.style | WS_CHILD | WS_VISIBLE);
            } else {
                Put<DWORD>(item.style | WS_CHILD | WS_VISIBLE);
                Put<DWORD>(0);
            }
            for (SHORT v : {item.x, item.y, item.cx, item.cy})
                Put<SHORT>(v);
            if (layout_ == Layout::Extended)
                Put<DWORD>(item.id);
            else
                Put<WORD>(static_cast<WORD>(item.id));
            if (item.classOrdinal) {
                Put<WORD>(0xFFFF);
                Put<WORD>(item.classOrdinal);
            } else {
                String(item.className);
            }
            String(item.title);
            Put<WORD>(0);  // no creation data
        }
        storage_.assign((bytes_.size() + 3) / 4, 0);
        std::memcpy(storage_.data(), bytes_.data(), bytes_.size());
        return reinterpret_cast<const DLGTEMPLATE *>(storage_.data());
    }
    size_t Size() const { return bytes_.size(); }

  private:
    template <class T>
    void Put(T value) {
        const size_t at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        std::memcpy(bytes_.data() + at, &value, sizeof(T));
    }
    void String(const std::u16string &text) {
        for (char16_t c : text)
            Put<WORD>(c);
        Put<WORD>(0);
    }
    void Align(size_t boundary) {
        while (bytes_.size() % boundary)
            bytes_.push_back(0);
    }

    Layout layout_;
    DWORD style_;
    SHORT x_, y_, cx_, cy_;
    std::u16string caption_;
    WORD pointSize_;
    std::u16string face_;
    std::vector<ItemSpec> items_;
    std::vector<BYTE> bytes_;
    std::vector<DWORD> storage_;
};

// Takes every message waiting for this thread (dialogs' keyboard interface included).
inline void Pump(HWND dialog = nullptr) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (dialog && IsWindow(dialog) && IsDialogMessageW(dialog, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace usertest
