/*
 * Checks a caller's index against count() before any virtual change call is made, so a refused
 * operation returns false or -1 and leaves the list and its selection as they were.
 */
#include "playlist_list.h"

namespace vorlacue {

bool PlaylistList::select(int index) {
    if (index < -1 || index >= count()) {
        return false;
    }
    selectItem(index);
    return true;
}

std::u16string_view PlaylistList::textAt(int index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    return store().at(static_cast<std::size_t>(index));
}

int PlaylistList::insertAt(int index, std::u16string_view text) {
    if (index == -1) {
        index = count();
    }
    // Unlike in textAt and deleteAt, index may equal count() here: with 3 items, 3 appends and 4
    // is refused.
    if (index < 0 || index > count()) {
        return -1;
    }
    insertItem(static_cast<std::size_t>(index), text);
    return index;
}

int PlaylistList::addSorted(std::u16string_view text) {
    const std::size_t at = store().upperBound(text);
    insertItem(at, text);
    return static_cast<int>(at);
}

bool PlaylistList::deleteAt(int index) {
    if (index < 0 || index >= count()) {
        return false;
    }
    deleteItem(static_cast<std::size_t>(index));
    return true;
}

}  // namespace vorlacue
