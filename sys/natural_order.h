// The order folder listings come in: names compared without regard to case, with each run of
// digits taken as the number it spells, so "Track 2" comes before "Track 10".
#pragma once

#include <string_view>

namespace vorlacue {

// A strict total order. Case is folded as the playlist list folds it; runs of ASCII digits
// compare by value, however long they are; names that still tie are ordered by their exact
// code units, so no two different names are ever equivalent.
bool naturalLess(std::u16string_view a, std::u16string_view b);

}  // namespace vorlacue
