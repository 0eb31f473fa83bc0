// The playlist list: the one store of the playlist, addressed only through these operations.
// The window's list control implements it; MemoryList does where there is no control.
//
// The index rules live here, once: an implementation is only ever handed indices that are
// in range, and -1 has already become the end of the list.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "entry_store.h"

namespace vorlacue {

class PlaylistList {
public:
    virtual ~PlaylistList() = default;

    // The entries, top to bottom, for reading; changes go through the operations below.
    virtual const EntryStore& store() const = 0;

    int count() const { return static_cast<int>(store().size()); }
    // Index of the selected item, or -1 when nothing is selected.
    virtual int currentSelection() const = 0;
    // Selects the item at index; -1 clears the selection. Out of range: refused, false.
    bool select(int index);
    // The indices of the selected items, in list order (a list may hold several selected).
    virtual std::vector<int> selectedItems() const {
        const int s = currentSelection();
        return s < 0 ? std::vector<int>() : std::vector<int>{s};
    }
    // Selects exactly the items at these indices, each in range, in list order: one alone as
    // select does, none as select(-1).
    virtual void selectItems(const std::vector<int>& indices) {
        select(indices.empty() ? -1 : indices.front());
    }
    // The entry string at index, valid until the list next changes; empty when out of range.
    std::u16string_view textAt(int index) const;
    // The text becomes item index (later items move down); -1 appends. Ignores the sorted
    // order. Returns the new item's index, or -1 when index is beyond the end.
    int insertAt(int index, std::u16string_view text);
    int append(std::u16string_view text) { return insertAt(-1, text); }
    // Puts the text at its place in list order, after any entries equal to it. Returns its index.
    int addSorted(std::u16string_view text);
    // Removes the item; later items move up. Out of range: refused, false.
    bool deleteAt(int index);
    void removeAll() { assign(EntryStore()); }

    // The list becomes exactly these entries, in their order, with nothing selected, in one
    // change (a view repaints once). Hands back the entries it held, moved rather than copied
    // where the list does not need them itself.
    virtual EntryStore replaceAll(EntryStore entries) = 0;
    // The same change for a caller with no use for the entries the list held: a list that
    // keeps them itself (one with an undo history) then need not copy them.
    virtual void assign(EntryStore entries) { replaceAll(std::move(entries)); }
    // What emptying the list and adding each entry sorted gives, in one change.
    void replaceSorted(EntryStore entries) {
        entries.sortStable();
        assign(std::move(entries));
    }
    // The entries go after the last item, in their order, in one change; the selection stays
    // on its item.
    virtual void appendBulk(EntryStore entries) = 0;

protected:
    // -1 clears the selection; any other index is an item.
    virtual void selectItem(int index) = 0;
    // index <= count(); the text may be a view into this very list.
    virtual void insertItem(std::size_t index, std::u16string_view text) = 0;
    // index < count().
    virtual void deleteItem(std::size_t index) = 0;
};

}  // namespace vorlacue
