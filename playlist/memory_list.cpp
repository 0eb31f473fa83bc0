#include "memory_list.h"

namespace vorlacue {

int MemoryList::count() const {
    return static_cast<int>(m_store.size());
}

bool MemoryList::select(int index) {
    if (index < -1 || index >= count()) {
        return false;
    }
    m_selection = index;
    return true;
}

std::u16string_view MemoryList::textAt(int index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    return m_store.at(static_cast<std::size_t>(index));
}

int MemoryList::insertAt(int index, std::u16string_view text) {
    if (index == -1) {
        index = count();
    }
    if (index < 0 || index > count()) {
        return -1;
    }
    m_store.insert(static_cast<std::size_t>(index), text);
    if (m_selection >= index) {
        ++m_selection;
    }
    return index;
}

int MemoryList::addSorted(std::u16string_view text) {
    return insertAt(static_cast<int>(m_store.upperBound(text)), text);
}

void MemoryList::addSortedBulk(EntryStore entries) {
    if (m_store.empty()) {
        // On an empty list a stable sort gives exactly what adding each in turn would.
        entries.sortStable();
        m_store = std::move(entries);
        m_selection = -1;
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        addSorted(entries.at(i));
    }
}

bool MemoryList::deleteAt(int index) {
    if (index < 0 || index >= count()) {
        return false;
    }
    m_store.erase(static_cast<std::size_t>(index));
    if (m_selection == index) {
        m_selection = -1;
    } else if (m_selection > index) {
        --m_selection;
    }
    return true;
}

void MemoryList::removeAll() {
    m_store.clear();
    m_selection = -1;
}

}  // namespace vorlacue
