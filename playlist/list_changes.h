// What the playlist list tells whoever keeps a copy of it elsewhere (the recovery), change by
// change: each primitive change as it is made, then, once a command or an undo is complete,
// whether the list now holds changes that were not saved.
#pragma once

#include <cstddef>
#include <string_view>

#include "entry_store.h"

namespace vorlacue {

class ListChangeSink {
public:
    virtual ~ListChangeSink() = default;
    // text became entry index.
    virtual void inserted(std::size_t index, std::u16string_view text) = 0;
    // Entry index went.
    virtual void erased(std::size_t index) = 0;
    // The entries of list from first on were appended.
    virtual void appended(const EntryStore& list, std::size_t first) = 0;
    // Every entry from count on went.
    virtual void cut(std::size_t count) = 0;
    // The list became list as a whole.
    virtual void replaced(const EntryStore& list) = 0;
    // The changes so far are one whole state of the list, which is list now; unsaved says
    // whether it differs from what was last saved or loaded.
    virtual void settled(const EntryStore& list, bool unsaved) = 0;
};

}  // namespace vorlacue
