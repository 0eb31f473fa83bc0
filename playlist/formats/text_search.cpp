/*
 * Searches and cuts UTF-16 and byte text through one template for each job, so both widths follow
 * the same rules. A needle of two or more units is found by its first two with detail::findPair,
 * and the rest is then compared. Substrings are views into the caller's text, which must outlive
 * them.
 */
#include "text_search.h"

#include <cstring>

namespace vorlacue {

namespace {

template <class View>
TextPos findPairFrom(View text, View needle, TextPos start) {
    if (start < 0 || static_cast<std::size_t>(start) > text.size()) {
        return -1;
    }
    // An empty needle matches at start itself, even when start equals text.size().
    if (needle.empty()) {
        return start;
    }
    // Without this, last would lie before begin.
    if (text.size() < needle.size()) {
        return -1;
    }
    const auto* const begin = text.data();
    // With 10 units of text and a needle of 3, last is begin + 8, so 7 is the final start tried.
    const auto* const last = begin + text.size() - (needle.size() - 1);
    if (needle.size() == 1) {
        const auto at = text.find(needle[0], static_cast<std::size_t>(start));
        return at == View::npos ? -1 : static_cast<TextPos>(at);
    }
    // Candidates start before last; each one's second unit is still inside the text.
    const auto* p = begin + start;
    while (p < last) {
        p = detail::findPair<detail::Fastest>(p, last, needle[0], needle[1]);
        if (p == last) {
            break;
        }
        if (std::memcmp(p + 2, needle.data() + 2, (needle.size() - 2) * sizeof(needle[0])) == 0) {
            return p - begin;
        }
        // One unit only, as matches may overlap a failed candidate: "aab" in "aaab" fails at 0 and
        // is found at 1.
        ++p;
    }
    return -1;
}

}  // namespace

TextPos findFrom(std::u16string_view text, std::u16string_view needle, TextPos start) {
    return findPairFrom(text, needle, start);
}

TextPos findLast(std::u16string_view text, char16_t c) {
    const auto at = text.rfind(c);
    return at == std::u16string_view::npos ? -1 : static_cast<TextPos>(at);
}

namespace {

template <class View>
View clampedSubstring(View text, TextPos start, TextPos length) {
    if (length <= 0) {
        return {};
    }
    // The length is not shortened: start -3 with length 5 gives the first five units.
    if (start < 0) {
        start = 0;
    }
    // substr throws when start is past the end.
    if (static_cast<std::size_t>(start) >= text.size()) {
        return {};
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

}  // namespace

std::u16string_view substring(std::u16string_view text, TextPos start, TextPos length) {
    return clampedSubstring(text, start, length);
}

TextPos findFrom(std::string_view text, std::string_view needle, TextPos start) {
    return findPairFrom(text, needle, start);
}

TextPos findLast(std::string_view text, char c) {
    const auto at = text.rfind(c);
    return at == std::string_view::npos ? -1 : static_cast<TextPos>(at);
}

std::string_view substring(std::string_view text, TextPos start, TextPos length) {
    return clampedSubstring(text, start, length);
}

}  // namespace vorlacue
