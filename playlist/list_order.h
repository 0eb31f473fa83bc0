// The order the playlist list sorts in: whole entry strings compared without regard to case,
// the same on every machine whatever the user's locale.
#pragma once

#include <string_view>

namespace vorlacue {

// Lower-case partner of a UTF-16 code unit for Latin, Greek, Cyrillic (and a few more
// bicameral scripts of the BMP); every other unit is its own.
char16_t foldCase(char16_t c);

// <0, 0 or >0. Code units are compared after folding, so the TAB between title and path
// sorts below every printable character and a shorter title comes first.
int compareEntries(std::u16string_view a, std::u16string_view b);

inline bool entryLess(std::u16string_view a, std::u16string_view b) {
    return compareEntries(a, b) < 0;
}

}  // namespace vorlacue
