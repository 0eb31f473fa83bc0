// Building blocks of the UTF-8 encoder, shared by the plain encoder and the playlist writer,
// which inlines them into its own loop. Internal to the playlist library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vorlacue::detail {

inline constexpr char16_t kEscapeBase = 0xDC00;

// The encoder narrows runs of ASCII a block of units at a time. A block policy says how many
// units (none: no vector unit) and narrows them if they are all ASCII, reporting which of the
// bytes equal the stop character.
struct NoBlock {
    static constexpr std::size_t kUnits = 0;
    static bool narrow(const char16_t*, char*, char16_t, unsigned&) { return false; }
};

#if defined(__x86_64__) || defined(__i386__)
#define VORLACUE_X86_BLOCKS 1

struct Sse2Block {
    static constexpr std::size_t kUnits = 16;
    [[gnu::always_inline]] static bool narrow(const char16_t* src, char* dst, char16_t stop,
                                              unsigned& stops) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
        const __m128i high =
            _mm_and_si128(_mm_or_si128(lo, hi), _mm_set1_epi16(static_cast<short>(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) {
            return false;
        }
        const __m128i packed = _mm_packus_epi16(lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), packed);
        stops = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(packed, _mm_set1_epi8(static_cast<char>(stop)))));
        return true;
    }
};

struct Avx2Block {
    static constexpr std::size_t kUnits = 32;
    // Not always_inline: only the AVX2 encoder calls it, and inlines it there.
    [[gnu::target("avx2")]] static bool narrow(const char16_t* src, char* dst, char16_t stop,
                                               unsigned& stops) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 16));
        const __m256i high = _mm256_or_si256(lo, hi);
        if (!_mm256_testz_si256(high, _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
            return false;
        }
        // Packing works within each 128-bit half; put the quarters back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
        stops = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(packed, _mm256_set1_epi8(static_cast<char>(stop)))));
        return true;
    }
};
inline bool hasAvx2() {
    return __builtin_cpu_supports("avx2");
}
#endif

// Encodes text to dst, which has room for three bytes a unit. Also finds the first unit equal
// to stop (an ASCII character): mark points at its byte in the output, or is null.
template <class Block>
[[gnu::always_inline]] inline char* encodeWith(std::u16string_view text, char16_t stop, char* dst,
                                               char*& mark) {
    constexpr std::size_t kBlock = Block::kUnits;
    const char16_t* src = text.data();
    const std::size_t n = text.size();
    char* const dst0 = dst;
    bool oneToOne = true;  // every unit so far became one byte
    mark = nullptr;
    std::size_t i = 0;
    while (i < n) {
        if constexpr (kBlock > 0) {
            unsigned stops = 0;
            while (n - i >= kBlock && Block::narrow(src + i, dst, stop, stops)) {
                if (stops != 0 && mark == nullptr) {
                    mark = dst + __builtin_ctz(stops);
                }
                i += kBlock;
                dst += kBlock;
            }
            // The last few units: narrow the last block again, overlapping what is done.
            if (oneToOne && n >= kBlock && n - i < kBlock && i < n) {
                const std::size_t j = n - kBlock;
                if (Block::narrow(src + j, dst0 + j, stop, stops)) {
                    const unsigned fresh = stops >> (i - j) << (i - j);
                    if (fresh != 0 && mark == nullptr) {
                        mark = dst0 + j + __builtin_ctz(fresh);
                    }
                    return dst0 + n;
                }
            }
        }
        const char16_t c = src[i++];
        if (c < 0x80) {
            if (c == stop && mark == nullptr) {
                mark = dst;
            }
            *dst++ = static_cast<char>(c);
            continue;
        }
        oneToOne = false;
        if (c < 0x800) {
            *dst++ = static_cast<char>(0xC0 | (c >> 6));
            *dst++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i < n && src[i] >= 0xDC00 && src[i] <= 0xDFFF) {
            const std::uint32_t cp = 0x10000 + ((c - 0xD800u) << 10) + (src[i++] - 0xDC00u);
            *dst++ = static_cast<char>(0xF0 | (cp >> 18));
            *dst++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            *dst++ = static_cast<char>(c - kEscapeBase);  // a byte the decoder could not read
        } else {
            const char16_t u = (c >= 0xD800 && c <= 0xDFFF) ? char16_t{0xFFFD} : c;
            *dst++ = static_cast<char>(0xE0 | (u >> 12));
            *dst++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *dst++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return dst;
}

}  // namespace vorlacue::detail
