// The items of a list box or a combo box: their texts and data, sorted insertion, and the
// prefix and exact searches that LB_FIND* and CB_FIND* share.
#pragma once

#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/user.h"

namespace platform::user {

struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
    bool selected = false;
};

class ItemList {
  public:
    // Adds at the end, or in order when `sorted`; returns the index, or -1 when full.
    INT Add(std::u16string text, ULONG_PTR data, bool sorted) {
        if (items_.size() >= 0x7FFF0000)
            return -1;
        size_t at = items_.size();
        if (sorted)
            for (size_t i = 0; i < items_.size(); ++i)
                if (CompareNoCase(text, items_[i].text) < 0) {
                    at = i;
                    break;
                }
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at),
                      Item{std::move(text), data, false});
        return static_cast<INT>(at);
    }
    // Inserts before `index` (-1: at the end); returns the index, or -1 when out of range.
    INT Insert(INT index, std::u16string text, ULONG_PTR data) {
        if (index == -1)
            index = static_cast<INT>(items_.size());
        if (index < 0 || static_cast<size_t>(index) > items_.size())
            return -1;
        items_.insert(items_.begin() + index, Item{std::move(text), data, false});
        return index;
    }
    bool Remove(INT index) {
        if (!Valid(index))
            return false;
        items_.erase(items_.begin() + index);
        return true;
    }
    void Clear() { items_.clear(); }
    bool Valid(INT index) const { return index >= 0 && static_cast<size_t>(index) < items_.size(); }
    INT Count() const { return static_cast<INT>(items_.size()); }
    Item &operator[](INT index) { return items_[static_cast<size_t>(index)]; }
    const Item &operator[](INT index) const { return items_[static_cast<size_t>(index)]; }

    // The first item after `after` (-1: from the start), wrapping around, whose text begins
    // with (or, `exact`, equals) `text` without regard to case; -1 when none does.
    INT Find(INT after, std::u16string_view text, bool exact) const {
        const INT count = Count();
        for (INT n = 1; n <= count; ++n) {
            const INT index = ((after < 0 ? -1 : after) + n) % count;
            const std::u16string &candidate = items_[static_cast<size_t>(index)].text;
            const bool match =
                exact
                    ? EqualNoCase(candidate, text)
                    : candidate.size() >= text.size() &&
                          EqualNoCase(std::u16string_view(candidate).substr(0, text.size()), text);
            if (match)
                return index;
        }
        return -1;
    }

  private:
    std::vector<Item> items_;
};

// Copies an item's text into a caller's buffer (no bound is given by LB_GETTEXT/CB_GETLBTEXT:
// the caller sized it with the ..TEXTLEN message); returns its length.
inline LRESULT CopyItemText(const Item &item, LPARAM buffer) {
    if (!buffer)
        return static_cast<LRESULT>(item.text.size());
    auto *out = reinterpret_cast<WCHAR *>(buffer);
    std::copy(item.text.begin(), item.text.end(), out);
    out[item.text.size()] = 0;
    return static_cast<LRESULT>(item.text.size());
}

}  // namespace platform::user
