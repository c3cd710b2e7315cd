// The items of a list box or a combo box: their texts, data and heights, sorted insertion, the
// prefix and exact searches, and the item messages both controls answer alike (LB_ADDSTRING
// and CB_ADDSTRING ask the same of the store), so each rule of an item list lives here once.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/user.h"

namespace platform::user {

struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
    bool selected = false;
    LONG height = 0;  // an item of a list with items of their own heights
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

// What an item message asks of the store, whichever control received it.
enum class ItemRequest {
    Add,
    Insert,
    Delete,
    Reset,
    Count,
    GetText,
    GetTextLength,
    GetData,
    SetData,
    Find,
    FindExact,
    FindToSelect,  // LB_SELECTSTRING, CB_SELECTSTRING: the control selects what was found
};

// The list box's and the combo box's message for each request; their answers share the values
// (LB_ERR is CB_ERR, LB_ERRSPACE is CB_ERRSPACE).
struct ItemMessage {
    UINT list, combo;
    ItemRequest request;
};
inline constexpr ItemMessage kItemMessages[] = {
    {LB_ADDSTRING, CB_ADDSTRING, ItemRequest::Add},
    {LB_INSERTSTRING, CB_INSERTSTRING, ItemRequest::Insert},
    {LB_DELETESTRING, CB_DELETESTRING, ItemRequest::Delete},
    {LB_RESETCONTENT, CB_RESETCONTENT, ItemRequest::Reset},
    {LB_GETCOUNT, CB_GETCOUNT, ItemRequest::Count},
    {LB_GETTEXT, CB_GETLBTEXT, ItemRequest::GetText},
    {LB_GETTEXTLEN, CB_GETLBTEXTLEN, ItemRequest::GetTextLength},
    {LB_GETITEMDATA, CB_GETITEMDATA, ItemRequest::GetData},
    {LB_SETITEMDATA, CB_SETITEMDATA, ItemRequest::SetData},
    {LB_FINDSTRING, CB_FINDSTRING, ItemRequest::Find},
    {LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, ItemRequest::FindExact},
    {LB_SELECTSTRING, CB_SELECTSTRING, ItemRequest::FindToSelect},
};
static_assert(LB_ERR == CB_ERR && LB_ERRSPACE == CB_ERRSPACE && LB_OKAY == CB_OKAY);

enum class ItemControl { List, Combo };

inline std::optional<ItemRequest> ItemRequestOf(UINT message, ItemControl control) {
    for (const ItemMessage &entry : kItemMessages)
        if ((control == ItemControl::List ? entry.list : entry.combo) == message)
            return entry.request;
    return std::nullopt;
}

// How a control keeps its items: with texts or only with data (owner-drawn without
// ..S_HASSTRINGS), and sorted by text when added.
struct ItemRules {
    bool hasStrings = true;
    bool sorted = false;
};

// The items and the one selected item of a control (-1: none). A list box with several
// selections keeps them in the items themselves.
struct ItemStore {
    ItemList items;
    INT selection = -1;

    // Answers a request; `changed` tells whether the items changed (for a redraw).
    LRESULT Handle(ItemRequest request, WPARAM wParam, LPARAM lParam, ItemRules rules,
                   bool &changed) {
        const INT index = static_cast<INT>(wParam);
        changed = false;
        switch (request) {
            case ItemRequest::Add:
            case ItemRequest::Insert: {
                std::u16string text;
                ULONG_PTR data = 0;
                if (rules.hasStrings)
                    text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
                else
                    data = static_cast<ULONG_PTR>(lParam);
                const INT at = request == ItemRequest::Add
                                   ? items.Add(std::move(text), data, rules.sorted)
                                   : items.Insert(index, std::move(text), data);
                if (at < 0)
                    return request == ItemRequest::Add ? LB_ERRSPACE : LB_ERR;
                if (selection >= at)
                    ++selection;
                changed = true;
                return at;
            }
            case ItemRequest::Delete:
                if (!items.Remove(index))
                    return LB_ERR;
                if (selection == index)
                    selection = -1;
                else if (selection > index)
                    --selection;
                changed = true;
                return items.Count();
            case ItemRequest::Reset:
                items.Clear();
                selection = -1;
                changed = true;
                return LB_OKAY;
            case ItemRequest::Count:
                return items.Count();
            case ItemRequest::GetText:
            case ItemRequest::GetTextLength:
                if (!items.Valid(index))
                    return LB_ERR;
                if (!rules.hasStrings) {
                    // Items without strings hand out their data as their text.
                    if (request == ItemRequest::GetText && lParam)
                        *reinterpret_cast<ULONG_PTR *>(lParam) = items[index].data;
                    return sizeof(ULONG_PTR);
                }
                return request == ItemRequest::GetText
                           ? CopyText(items[index], lParam)
                           : static_cast<LRESULT>(items[index].text.size());
            case ItemRequest::GetData:
                return items.Valid(index) ? static_cast<LRESULT>(items[index].data) : LB_ERR;
            case ItemRequest::SetData:
                if (!items.Valid(index))
                    return LB_ERR;
                items[index].data = static_cast<ULONG_PTR>(lParam);
                return LB_OKAY;
            case ItemRequest::Find:
            case ItemRequest::FindExact:
            case ItemRequest::FindToSelect: {
                if (!lParam || !rules.hasStrings)
                    return LB_ERR;
                const INT found = items.Find(index, reinterpret_cast<LPCWSTR>(lParam),
                                             request == ItemRequest::FindExact);
                return found < 0 ? LB_ERR : found;
            }
        }
        return LB_ERR;
    }

  private:
    // Copies an item's text into a caller's buffer (no bound is given by LB_GETTEXT or
    // CB_GETLBTEXT: the caller sized it with the ..TEXTLEN message); returns its length.
    static LRESULT CopyText(const Item &item, LPARAM buffer) {
        if (buffer) {
            auto *out = reinterpret_cast<WCHAR *>(buffer);
            std::copy(item.text.begin(), item.text.end(), out);
            out[item.text.size()] = 0;
        }
        return static_cast<LRESULT>(item.text.size());
    }
};

}  // namespace platform::user
