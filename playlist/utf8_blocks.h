// Building blocks of the UTF-8 encoder, shared by the plain encoder and the playlist writer,
// which inlines them into its own loop. Internal to the playlist library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VORLACUE_X86_BLOCKS 1
#endif

namespace vorlacue::detail {

inline constexpr char16_t kEscapeBase = 0xDC00;

// The encoder narrows runs of ASCII a block of units at a time. A block policy narrows
// kUnits units (and, where it has them, kHalf units) when they are all ASCII, and finds a
// unit. NoBlock is for processors without a vector unit we know.
struct NoBlock {
    static constexpr std::size_t kUnits = 0;
    static constexpr std::size_t kHalf = 0;
    static bool narrow(const char16_t*, char*) { return false; }
    static bool narrowHalf(const char16_t*, char*) { return false; }
    static std::size_t find(std::u16string_view text, char16_t c) {
        const auto at = text.find(c);
        return at == std::u16string_view::npos ? text.size() : at;
    }
};

#if defined(VORLACUE_X86_BLOCKS)
[[gnu::always_inline]] inline bool narrow16(const char16_t* src, char* dst) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
    const __m128i high =
        _mm_and_si128(_mm_or_si128(lo, hi), _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(lo, hi));
    return true;
}

struct Sse2Block {
    static constexpr std::size_t kUnits = 16;
    static constexpr std::size_t kHalf = 0;
    [[gnu::always_inline]] static bool narrow(const char16_t* src, char* dst) {
        return narrow16(src, dst);
    }
    static bool narrowHalf(const char16_t*, char*) { return false; }
    static std::size_t find(std::u16string_view text, char16_t c) { return NoBlock::find(text, c); }
};

// Not always_inline: only the AVX2 functions call these, and they inline them there.
struct Avx2Block {
    static constexpr std::size_t kUnits = 32;
    static constexpr std::size_t kHalf = 16;
    [[gnu::target("avx2")]] static bool narrow(const char16_t* src, char* dst) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 16));
        if (!_mm256_testz_si256(_mm256_or_si256(lo, hi),
                                _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
            return false;
        }
        // Packing works within each 128-bit half; put the quarters back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
        return true;
    }
    [[gnu::target("avx2")]] static bool narrowHalf(const char16_t* src, char* dst) {
        return narrow16(src, dst);
    }
    [[gnu::target("avx2")]] static std::size_t find(std::u16string_view text, char16_t c) {
        const char16_t* p = text.data();
        const std::size_t n = text.size();
        const __m256i wanted = _mm256_set1_epi16(static_cast<short>(c));
        std::size_t i = 0;
        for (; n - i >= 16; i += 16) {
            const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const unsigned mask =
                static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(units, wanted)));
            if (mask != 0) {
                return i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
            }
        }
        while (i < n && p[i] != c) {
            ++i;
        }
        return i;
    }
};

// Asked while static objects are initialised, which may come before the compiler's own
// processor check has run; hence the explicit init.
inline bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

// Encodes text to dst, which has room for three bytes a unit; returns the end of the output.
template <class Block>
[[gnu::always_inline]] inline char* encodeWith(std::u16string_view text, char* dst) {
    constexpr std::size_t kBlock = Block::kUnits;
    constexpr std::size_t kHalf = Block::kHalf;
    const char16_t* src = text.data();
    const std::size_t n = text.size();
    char* const dst0 = dst;
    bool oneToOne = true;  // every unit so far became one byte
    std::size_t i = 0;
    while (i < n) {
        if constexpr (kBlock > 0) {
            while (n - i >= kBlock && Block::narrow(src + i, dst)) {
                i += kBlock;
                dst += kBlock;
            }
            // The last few units: narrow the last block again, overlapping what is done. A
            // text shorter than a block may still fill two half blocks.
            if (oneToOne && i < n) {
                if (n >= kBlock && n - i < kBlock &&
                    Block::narrow(src + n - kBlock, dst0 + n - kBlock)) {
                    return dst0 + n;
                }
                if constexpr (kHalf > 0) {
                    if (n < kBlock && n >= kHalf && Block::narrowHalf(src, dst0) &&
                        Block::narrowHalf(src + n - kHalf, dst0 + n - kHalf)) {
                        return dst0 + n;
                    }
                }
            }
            if (i == n) {
                break;
            }
        }
        const char16_t c = src[i++];
        if (c < 0x80) {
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
