#include "text_search.h"

namespace vorlacue {

TextPos findFrom(std::u16string_view text, std::u16string_view needle, TextPos start) {
    if (start < 0 || static_cast<std::size_t>(start) > text.size()) {
        return -1;
    }
    const auto at = text.find(needle, static_cast<std::size_t>(start));
    return at == std::u16string_view::npos ? -1 : static_cast<TextPos>(at);
}

TextPos findLast(std::u16string_view text, char16_t c) {
    const auto at = text.rfind(c);
    return at == std::u16string_view::npos ? -1 : static_cast<TextPos>(at);
}

std::u16string_view substring(std::u16string_view text, TextPos start, TextPos length) {
    if (length <= 0) {
        return {};
    }
    if (start < 0) {
        start = 0;
    }
    if (static_cast<std::size_t>(start) >= text.size()) {
        return {};
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

}  // namespace vorlacue
