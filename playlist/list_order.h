// The order the playlist list sorts in: whole entry strings compared without regard to case,
// the same on every machine whatever the user's locale.
#pragma once

#include <string_view>

#include "fold_table.h"

namespace vorlacue {

// The simple case folding of a UTF-16 code unit (mostly its lower-case partner). Units of
// surrogate pairs are their own: characters beyond the BMP compare by their code units.
// Fixed data rather than the C library's towlower, whose answers depend on the user's locale;
// two levels keep it to a few kilobytes that stay in the cache while a sort compares entries.
constexpr char16_t foldCase(char16_t c) {
    return static_cast<char16_t>(c + detail::kFoldDelta[detail::kFoldPageOf[c >> 8]][c & 0xFF]);
}

// <0, 0 or >0. Code units are compared after folding, so the TAB between title and path
// sorts below every printable character and a shorter title comes first.
int compareEntries(std::u16string_view a, std::u16string_view b);

inline bool entryLess(std::u16string_view a, std::u16string_view b) {
    return compareEntries(a, b) < 0;
}

}  // namespace vorlacue
