// A playlist list held in memory, for code and tests that have no list control at hand.
// Selection behaves as the control's does: it follows its item, and goes when the item goes.
#pragma once

#include "entry_store.h"
#include "playlist_list.h"

namespace vorlacue {

class MemoryList final : public PlaylistList {
public:
    int count() const override;
    int currentSelection() const override { return m_selection; }
    bool select(int index) override;
    std::u16string_view textAt(int index) const override;
    int insertAt(int index, std::u16string_view text) override;
    int addSorted(std::u16string_view text) override;
    void addSortedBulk(EntryStore entries) override;
    bool deleteAt(int index) override;
    void removeAll() override;

    const EntryStore& store() const { return m_store; }

private:
    EntryStore m_store;
    int m_selection = -1;
};

}  // namespace vorlacue
