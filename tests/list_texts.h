// The entry strings of a list, top to bottom, for comparing whole lists in tests.
#pragma once

#include <string>
#include <vector>

#include "playlist/playlist_list.h"

namespace vorlacue {

inline std::vector<std::u16string> texts(const PlaylistList& list) {
    std::vector<std::u16string> out;
    for (int i = 0; i < list.count(); ++i) {
        out.emplace_back(list.textAt(i));
    }
    return out;
}

}  // namespace vorlacue
