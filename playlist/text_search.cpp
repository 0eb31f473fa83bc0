#include "text_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlacue {
namespace {

// First position in [p, end) where the units a, b stand side by side, or end; [p, end] must
// be readable. Playlist files are megabytes of markup and the reader's searches cover all of
// it, so look at eight positions at a time; matching two units skips most of the other tags.
const char16_t* findPair(const char16_t* p, const char16_t* end, char16_t a, char16_t b) {
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(static_cast<short>(a));
    const __m128i second = _mm_set1_epi16(static_cast<short>(b));
    while (end - p >= 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i both =
            _mm_and_si128(_mm_cmpeq_epi16(here, first), _mm_cmpeq_epi16(next, second));
        const int mask = _mm_movemask_epi8(both);
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
        }
        p += 8;
    }
#endif
    while (p < end && !(p[0] == a && p[1] == b)) {
        ++p;
    }
    return p;
}

}  // namespace

TextPos findFrom(std::u16string_view text, std::u16string_view needle, TextPos start) {
    if (start < 0 || static_cast<std::size_t>(start) > text.size()) {
        return -1;
    }
    if (needle.empty()) {
        return start;
    }
    if (text.size() < needle.size()) {
        return -1;
    }
    const char16_t* const begin = text.data();
    const char16_t* const last = begin + text.size() - (needle.size() - 1);
    if (needle.size() == 1) {
        const auto at = text.find(needle[0], static_cast<std::size_t>(start));
        return at == std::u16string_view::npos ? -1 : static_cast<TextPos>(at);
    }
    // Candidates start before last; each one's second unit is still inside the text.
    const char16_t* p = begin + start;
    while (p < last) {
        p = findPair(p, last, needle[0], needle[1]);
        if (p == last) {
            break;
        }
        if (std::memcmp(p + 2, needle.data() + 2, (needle.size() - 2) * sizeof(char16_t)) == 0) {
            return p - begin;
        }
        ++p;
    }
    return -1;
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
