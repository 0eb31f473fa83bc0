// The reader's search and substring rules, kept in one place: a search that finds nothing
// gives -1, a negative start finds nothing, and substrings clamp at both ends.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

#include "base/text/utf8_blocks.h"

namespace vorlacue {

using TextPos = std::ptrdiff_t;

// Position of the first needle at or after start, or -1.
TextPos findFrom(std::u16string_view text, std::u16string_view needle, TextPos start);
// Position of the last occurrence of c in text, or -1.
TextPos findLast(std::u16string_view text, char16_t c);
// length characters from start, clamped: a negative start begins at 0, a negative length is
// empty, nothing runs past the end, and a start past the end gives an empty text.
std::u16string_view substring(std::u16string_view text, TextPos start, TextPos length);

// The same on bytes.
TextPos findFrom(std::string_view text, std::string_view needle, TextPos start);
TextPos findLast(std::string_view text, char c);
std::string_view substring(std::string_view text, TextPos start, TextPos length);

namespace detail {

// First position in [p, end) where the units a, b stand side by side, or end; [p, end] must
// be readable. Playlist files are megabytes of markup and the reader's searches cover all of
// it, so the vector path looks at eight positions at a time; matching two units skips most
// of the other tags.
template <class Path>
const char16_t* findPair(const char16_t* p, const char16_t* end, char16_t a, char16_t b) {
#if defined(VORLACUE_SSE2)
    if constexpr (std::is_same_v<Path, Sse2>) {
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
    }
#endif
    while (p < end && !(p[0] == a && p[1] == b)) {
        ++p;
    }
    return p;
}

// The same on bytes, sixteen positions at a time.
template <class Path>
const char* findPair(const char* p, const char* end, char a, char b) {
#if defined(VORLACUE_SSE2)
    if constexpr (std::is_same_v<Path, Sse2>) {
        const __m128i first = _mm_set1_epi8(a);
        const __m128i second = _mm_set1_epi8(b);
        while (end - p >= 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i both =
                _mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second));
            const int mask = _mm_movemask_epi8(both);
            if (mask != 0) {
                return p + __builtin_ctz(static_cast<unsigned>(mask));
            }
            p += 16;
        }
    }
#endif
    while (p < end && !(p[0] == a && p[1] == b)) {
        ++p;
    }
    return p;
}

}  // namespace detail

}  // namespace vorlacue
