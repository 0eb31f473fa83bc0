/*
 * Keeps the selection on its item while entries come and go: inserting at or above it moves the
 * index down one, and deleting above it moves the index back up.
 */
#include "memory_list.h"

#include <utility>

namespace vorlacue {

EntryStore MemoryList::replaceAll(EntryStore entries) {
    m_selection = -1;
    return std::exchange(m_store, std::move(entries));
}

void MemoryList::appendBulk(EntryStore entries) {
    m_store.append(entries);
}

void MemoryList::insertItem(std::size_t index, std::u16string_view text) {
    m_store.insert(index, text);
    // With item 2 selected, an insertion at 2 makes it 3; -1 is below any index, so no selection
    // stays none.
    if (m_selection >= static_cast<int>(index)) {
        ++m_selection;
    }
}

void MemoryList::deleteItem(std::size_t index) {
    m_store.erase(index);
    const int removed = static_cast<int>(index);
    if (m_selection == removed) {
        m_selection = -1;
    } else if (m_selection > removed) {
        --m_selection;
    }
}

}  // namespace vorlacue
