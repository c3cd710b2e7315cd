// The documented dialog template layouts, read the plain way: every field at its place, every
// item on a DWORD boundary with only zero padding before it.
#include "template_reader.h"

namespace resourcetest {
namespace {

// The same bit as DS_SETFONT, defined here because the reader includes no platform header.
constexpr uint32_t kSetFont = 0x40;

// A cursor over bytes it does not own. Each read moves forward and returns false when the data
// runs out; a failed read may already have consumed part of the field, so callers stop there.
class Reader {
  public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool Word(uint16_t &value) {
        // position_ never passes size_, so the subtraction cannot wrap below zero.
        if (size_ - position_ < 2)
            return false;
        // Built from single bytes, low one first, so the data needs no alignment: 0x34 0x12 gives
        // 0x1234.
        value = uint16_t(data_[position_] | data_[position_ + 1] << 8);
        position_ += 2;
        return true;
    }
    bool Short(int16_t &value) {
        uint16_t word;
        if (!Word(word))
            return false;
        value = int16_t(word);
        return true;
    }
    bool Dword(uint32_t &value) {
        uint16_t low, high;
        if (!Word(low) || !Word(high))
            return false;
        value = uint32_t(low) | uint32_t(high) << 16;
        return true;
    }
    bool Byte(uint8_t &value) {
        if (position_ >= size_)
            return false;
        value = data_[position_++];
        return true;
    }
    // Reads up to the zero word, which is consumed but not stored. Running out of data before it
    // is a failure.
    bool Text(std::u16string &text) {
        text.clear();
        while (true) {
            uint16_t unit;
            if (!Word(unit))
                return false;
            if (unit == 0)
                return true;
            text += char16_t(unit);
        }
    }
    // The first word decides the form: 0xFFFF is followed by an ordinal (0xFFFF 0x0080 gives
    // 0x80), 0 is an empty field, and anything else is already the first character of a text.
    bool Field(NameOrOrdinal &field) {
        uint16_t first;
        if (!Word(first))
            return false;
        if (first == 0xFFFF) {
            field.isOrdinal = true;
            return Word(field.ordinal);
        }
        field.isOrdinal = false;
        field.text.clear();
        if (first == 0)
            return true;
        // Text clears its argument, so the rest is read into a string of its own and joined to the
        // first character.
        field.text += char16_t(first);
        std::u16string rest;
        if (!Text(rest))
            return false;
        field.text += rest;
        return true;
    }
    // Steps over 0 to 3 bytes, counted from the template's start: at 30 it takes two, at 32 none.
    // A pad byte other than zero fails.
    bool AlignToDword() {
        while (position_ % 4 != 0) {
            uint8_t pad;
            if (!Byte(pad) || pad != 0)
                return false;
        }
        return true;
    }
    size_t position() const { return position_; }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace

// dialog must come in fresh, because items are appended and never cleared. On failure it keeps
// what was read so far, with end still unset.
bool ReadDialogTemplate(const uint8_t *data, size_t size, DialogTemplate &dialog,
                        std::string &error) {
    Reader in(data, size);
    uint16_t version = 0, signature = 0;
    // Looks ahead without moving the reader. Fewer than 4 bytes leave both values 0, so the data
    // counts as classic and fails on its first field.
    if (size >= 4) {
        version = uint16_t(data[0] | data[1] << 8);
        signature = uint16_t(data[2] | data[3] << 8);
    }
    // A classic template starts with its style, which would have to be 0xFFFF0001 to be taken for
    // the extended form.
    dialog.extended = version == 1 && signature == 0xFFFF;
    bool ok = true;
    if (dialog.extended) {
        ok = in.Word(version) && in.Word(signature) && in.Dword(dialog.helpId) &&
             in.Dword(dialog.exStyle) && in.Dword(dialog.style);
    } else {
        ok = in.Dword(dialog.style) && in.Dword(dialog.exStyle);
    }
    ok = ok && in.Word(dialog.itemCount) && in.Short(dialog.x) && in.Short(dialog.y) &&
         in.Short(dialog.cx) && in.Short(dialog.cy) && in.Field(dialog.menu) &&
         in.Field(dialog.windowClass) && in.Text(dialog.title);
    if (ok && (dialog.style & kSetFont)) {
        ok = in.Word(dialog.pointSize);
        // Only the extended layout has these three between the size and the typeface.
        if (ok && dialog.extended)
            ok = in.Word(dialog.weight) && in.Byte(dialog.italic) && in.Byte(dialog.charset);
        ok = ok && in.Text(dialog.typeface);
    }
    if (!ok) {
        error = "the header is cut short";
        return false;
    }
    for (uint16_t index = 0; index < dialog.itemCount; ++index) {
        ItemTemplate item;
        // Aligning before each item, and not after it, keeps padding behind the last item out of
        // dialog.end.
        if (!in.AlignToDword()) {
            error = "item " + std::to_string(index) + " is not on a DWORD boundary after zeros";
            return false;
        }
        item.offset = in.position();
        uint16_t shortId = 0;
        ok = dialog.extended
                 ? in.Dword(item.helpId) && in.Dword(item.exStyle) && in.Dword(item.style)
                 : in.Dword(item.style) && in.Dword(item.exStyle);
        ok = ok && in.Short(item.x) && in.Short(item.y) && in.Short(item.cx) && in.Short(item.cy);
        // The identifier has 32 bits in the extended layout and 16 in the classic one, where -1
        // therefore reads as 0xFFFF.
        if (ok && dialog.extended)
            ok = in.Dword(item.id);
        else if (ok && (ok = in.Word(shortId)))
            item.id = shortId;
        ok = ok && in.Field(item.windowClass) && in.Field(item.title) && in.Word(item.extraCount);
        if (!ok) {
            error = "item " + std::to_string(index) + " is cut short";
            return false;
        }
        for (uint16_t byte = 0; byte < item.extraCount; ++byte) {
            uint8_t ignored;
            if (!in.Byte(ignored)) {
                error = "the creation data of item " + std::to_string(index) + " is cut short";
                return false;
            }
        }
        dialog.items.push_back(item);
    }
    dialog.end = in.position();
    return true;
}

}  // namespace resourcetest
