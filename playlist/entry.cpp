/*
 * Joins a title and path into one string and splits it again; only joining allocates, as the other
 * functions return views into the caller's text, which must outlive them.
 */
#include "entry.h"

namespace vorlacue {

std::u16string makeEntry(std::u16string_view title, std::u16string_view path) {
    std::u16string entry;
    entry.reserve(title.size() + 1 + path.size());
    entry.append(title);
    // Must run before the separator is appended, or that TAB would become a space too.
    untabTitle(entry.data(), entry.data() + entry.size());
    entry.push_back(kEntrySeparator);
    entry.append(path);
    return entry;
}

EntryParts splitEntry(std::u16string_view entry) {
    const auto tab = entry.find(kEntrySeparator);
    if (tab == std::u16string_view::npos) {
        return {std::u16string_view(), entry};
    }
    // Later TABs stay in the path.
    return {entry.substr(0, tab), entry.substr(tab + 1)};
}

std::u16string_view titleFromFileName(std::u16string_view path) {
    const auto slash = path.rfind(kPathSeparator);
    const auto name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind(u'.');
    // No full stop, or only a leading one (".wma", a hidden file): no title.
    if (dot == std::u16string_view::npos || dot == 0) {
        return {};
    }
    // "/x.y/a.b.ogg" gives "a.b".
    return name.substr(0, dot);
}

}  // namespace vorlacue
