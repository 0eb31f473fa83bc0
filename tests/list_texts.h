// The entry strings of a list or a store, top to bottom, for comparing whole lists in tests,
// and a store made of such strings.
#pragma once

#include <string>
#include <vector>

#include "playlist/entry_store.h"
#include "playlist/playlist_list.h"

namespace vorlacue {

using Texts = std::vector<std::u16string>;

inline Texts texts(const PlaylistList& list) {
    Texts out;
    for (int i = 0; i < list.count(); ++i) {
        out.emplace_back(list.textAt(i));
    }
    return out;
}

inline Texts textsOf(const EntryStore& store) {
    Texts out;
    for (std::size_t i = 0; i < store.size(); ++i) {
        out.emplace_back(store.at(i));
    }
    return out;
}

inline EntryStore storeOf(const Texts& texts) {
    EntryStore store;
    for (const std::u16string& text : texts) {
        store.push_back(text);
    }
    return store;
}

}  // namespace vorlacue
