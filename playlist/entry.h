// Entry strings: one playlist entry is its title, a TAB and its path, nothing more.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace vorlacue {

inline constexpr char16_t kEntrySeparator = u'\t';
inline constexpr char16_t kPathSeparator = u'/';

struct EntryParts {
    std::u16string_view title;
    std::u16string_view path;
};

// A TAB inside a title would move the split between title and path to it, and the entry would
// name another file: every route that makes an entry turns it into a space. This does so to
// a title in place.
inline void untabTitle(char16_t* first, char16_t* last) {
    std::replace(first, last, kEntrySeparator, u' ');
}

// Title, TAB, path: plain concatenation, nothing trimmed, but for a TAB in the title, which
// becomes a space (see untabTitle).
std::u16string makeEntry(std::u16string_view title, std::u16string_view path);

// Splits at the first TAB. A text without one is all path and no title.
EntryParts splitEntry(std::u16string_view entry);

// The file name (after the last '/') up to its last full stop. Empty when the name has no
// full stop, or when its only one is the first character; a dot in a folder name never counts.
std::u16string_view titleFromFileName(std::u16string_view path);

}  // namespace vorlacue
