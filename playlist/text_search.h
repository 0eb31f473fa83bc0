// The reader's search and substring rules, kept in one place: a search that finds nothing
// gives -1, a negative start finds nothing, and substrings clamp at both ends.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorlacue {

using TextPos = std::ptrdiff_t;

// Position of the first needle at or after start, or -1.
TextPos findFrom(std::u16string_view text, std::u16string_view needle, TextPos start);
// Position of the last occurrence of c in text, or -1.
TextPos findLast(std::u16string_view text, char16_t c);
// length characters from start, clamped: a negative start begins at 0, a negative length is
// empty, nothing runs past the end, and a start past the end gives an empty text.
std::u16string_view substring(std::u16string_view text, TextPos start, TextPos length);

}  // namespace vorlacue
