// A playlist list held in memory, for code and tests that have no list control at hand.
// Selection behaves as the control's does: it follows its item, and goes when the item goes.
#pragma once

#include "entry_store.h"
#include "playlist_list.h"

namespace vorlacue {

class MemoryList final : public PlaylistList {
public:
    const EntryStore& store() const override { return m_store; }
    int currentSelection() const override { return m_selection; }
    EntryStore replaceAll(EntryStore entries) override;
    void appendBulk(EntryStore entries) override;

private:
    void selectItem(int index) override { m_selection = index; }
    void insertItem(std::size_t index, std::u16string_view text) override;
    void deleteItem(std::size_t index) override;

    EntryStore m_store;
    int m_selection = -1;
};

}  // namespace vorlacue
