// The playlist list: the one store of the playlist, addressed only through these operations.
// The window's list control implements it; MemoryList does where there is no control.
#pragma once

#include <string_view>

#include "entry_store.h"

namespace vorlacue {

class PlaylistList {
public:
    virtual ~PlaylistList() = default;

    virtual int count() const = 0;
    // Index of the selected item, or -1 when nothing is selected.
    virtual int currentSelection() const = 0;
    // Selects the item at index; -1 clears the selection. Out of range: refused, false.
    virtual bool select(int index) = 0;
    // The entry string at index, valid until the list next changes; empty when out of range.
    virtual std::u16string_view textAt(int index) const = 0;
    // The text becomes item index (later items move down); -1 appends. Ignores the sorted
    // order. Returns the new item's index, or -1 when index is beyond the end.
    virtual int insertAt(int index, std::u16string_view text) = 0;
    int append(std::u16string_view text) { return insertAt(-1, text); }
    // Puts the text at its place in list order, after any entries equal to it. Returns its index.
    virtual int addSorted(std::u16string_view text) = 0;
    // The same result as addSorted for each entry in turn, in one step.
    virtual void addSortedBulk(EntryStore entries) = 0;
    // Removes the item; later items move up. Out of range: refused, false.
    virtual bool deleteAt(int index) = 0;
    virtual void removeAll() = 0;
};

}  // namespace vorlacue
