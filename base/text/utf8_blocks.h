// The loops of the UTF-8 encoder and decoder, shared by the codec and by the playlist writer,
// which inlines the encoder into its own loop. Internal to the playlist library.
//
// Each loop comes in two paths (see vector_path.h): Plain, and Sse2, which takes runs of
// ASCII sixteen at a time and hands everything else to the same plain steps. The tests hold
// the vector path against the plain one on every kind of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vector_path.h"

namespace vorlacue::detail {

inline constexpr char16_t kEscapeBase = 0xDC00;
inline constexpr char16_t kTab = u'\t';
inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kLf = 0x0A;

// Whether the four units at s are ASCII.
inline bool fourAscii(const char16_t* s) {
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    return (w & 0xFF80FF80FF80FF80u) == 0;
}

// Whether the eight bytes at p are ASCII.
inline bool eightAscii(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080u) == 0;
}

// Writes the unit at s (and the low half of a pair after it) as UTF-8; returns where the
// next unit starts.
[[gnu::always_inline]] inline const char16_t* encodeWide(const char16_t* s, const char16_t* end,
                                                         char*& d) {
    const char16_t c = *s++;
    if (c < 0x800) {
        d[0] = static_cast<char>(0xC0 | (c >> 6));
        d[1] = static_cast<char>(0x80 | (c & 0x3F));
        d += 2;
    } else if (c < 0xD800 || c > 0xDFFF) {
        d[0] = static_cast<char>(0xE0 | (c >> 12));
        d[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        d[2] = static_cast<char>(0x80 | (c & 0x3F));
        d += 3;
    } else if (c <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
        const std::uint32_t cp = 0x10000 + ((c - 0xD800u) << 10) + (*s++ - 0xDC00u);
        d[0] = static_cast<char>(0xF0 | (cp >> 18));
        d[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        d[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        d[3] = static_cast<char>(0x80 | (cp & 0x3F));
        d += 4;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
        *d++ = static_cast<char>(c - kEscapeBase);  // a byte the decoder could not read
    } else {
        d[0] = static_cast<char>(0xEF);  // any other lone surrogate: U+FFFD
        d[1] = static_cast<char>(0xBF);
        d[2] = static_cast<char>(0xBD);
        d += 3;
    }
    return s;
}

// Writes a unit that is not a surrogate as its one to three bytes, without a branch on which:
// in text that mixes scripts the length changes every few units, and a mispredicted branch
// costs more than computing all three forms. Three bytes are always stored, which the room
// for three bytes a unit allows, and d moves on by the length.
[[gnu::always_inline]] inline void encodeBmp(std::uint32_t c, char*& d) {
    const std::uint32_t two = (0xC0 | (c >> 6)) | (0x80 | (c & 0x3F)) << 8;
    const std::uint32_t three =
        (0xE0 | (c >> 12)) | (0x80 | ((c >> 6) & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16;
    const std::uint32_t bytes = c < 0x80 ? c : c < 0x800 ? two : three;
    d[0] = static_cast<char>(bytes);
    d[1] = static_cast<char>(bytes >> 8);
    d[2] = static_cast<char>(bytes >> 16);
    d += 1 + (c >= 0x80) + (c >= 0x800);
}

// Encodes [s, end) to d, which has room for three bytes a unit, and returns where it stopped:
// at end, or with kStopAtTab at the first TAB, which is not written.
template <class Path, bool kStopAtTab>
[[gnu::always_inline]] inline const char16_t* encodeRun(const char16_t* s, const char16_t* end,
                                                        char*& d) {
    // Where the units up to s started being plain ASCII, each written as its one byte.
    [[maybe_unused]] const char16_t* asciiFrom = s;
    for (;;) {
#if defined(VORLACUE_SSE2)
        if constexpr (std::is_same_v<Path, Sse2>) {
            const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
            const __m128i zero = _mm_setzero_si128();
            // One bit a unit of the sixteen at p, set where the unit is plain ASCII; the
            // bytes are stored at q whatever the units were: the room for three bytes a unit
            // covers them, and what follows overwrites the ones that are not ASCII.
            const auto block = [&](const char16_t* p, char* q) {
                const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
                __m128i otherLo = _mm_cmpeq_epi16(_mm_and_si128(lo, high), zero);
                __m128i otherHi = _mm_cmpeq_epi16(_mm_and_si128(hi, high), zero);
                if constexpr (kStopAtTab) {
                    const __m128i tab = _mm_set1_epi16(static_cast<short>(kTab));
                    otherLo = _mm_andnot_si128(_mm_cmpeq_epi16(lo, tab), otherLo);
                    otherHi = _mm_andnot_si128(_mm_cmpeq_epi16(hi, tab), otherHi);
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_packus_epi16(lo, hi));
                return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(otherLo, otherHi)));
            };
            while (end - s >= 16) {
                const unsigned ascii = block(s, d);
                if (ascii == 0xFFFF) {
                    s += 16;
                    d += 16;
                    continue;
                }
                const unsigned run = static_cast<unsigned>(__builtin_ctz(~ascii));
                s += run;
                d += run;
                break;
            }
            // The last few units, as the sixteen that end there: those before s are plain
            // ASCII already written, so storing their bytes again changes nothing. Spares the
            // unit-at-a-time loop the tail of nearly every title and path.
            if (s < end && end - s < 16 && end - asciiFrom >= 16) {
                const std::ptrdiff_t back = 16 - (end - s);
                if (block(end - 16, d - back) == 0xFFFF) {
                    d += end - s;
                    return end;
                }
            }
        }
#endif
        while (s < end) {
            const char16_t c = *s;
            if (static_cast<char16_t>(c - 0xD800) < 0x800) {
                s = encodeWide(s, end, d);  // a surrogate: a pair, an escaped byte, or neither
                asciiFrom = s;
                continue;
            }
            if (kStopAtTab && c == kTab) {
                return s;
            }
            encodeBmp(c, d);
            ++s;
            asciiFrom = c < 0x80 ? asciiFrom : s;
            // Back to blocks only where four units of ASCII follow: text that is seldom
            // ASCII (a space between words) would pay for a block at every one.
            if (kVectorPath<Path> && end - s >= 16 && fourAscii(s)) {
                break;
            }
        }
        if (s == end) {
            return s;
        }
    }
}

enum class Step { Done, Invalid, NeedMore };

// Decodes the multi-byte sequence at p (p[0] >= 0x80, avail > 0). On Done, used bytes were
// consumed and their units written to d; on Invalid the lead byte is to be escaped on its
// own; NeedMore means the bytes so far are a valid start that the end cuts.
inline Step decodeSequence(const unsigned char* p, std::size_t avail, char16_t*& d,
                           std::size_t& used) {
    const unsigned char lead = p[0];
    int len = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
    } else {
        return Step::Invalid;
    }
    for (int k = 1; k < len; ++k) {
        if (static_cast<std::size_t>(k) >= avail) {
            return Step::NeedMore;
        }
        // The narrowed ranges after E0, ED, F0 and F4 keep overlong forms, encoded surrogates
        // and values past U+10FFFF out.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (k == 1) {
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            } else if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        }
        if (p[k] < low || p[k] > high) {
            return Step::Invalid;
        }
    }
    std::uint32_t cp = 0;
    if (len == 2) {
        cp = (lead & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    } else if (len == 3) {
        cp = (lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    } else {
        cp = (lead & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    }
    if (cp >= 0x10000) {
        cp -= 0x10000;
        *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        *d++ = static_cast<char16_t>(cp);
    }
    used = static_cast<std::size_t>(len);
    return Step::Done;
}

// Decodes [p, end) to d, which has room for a unit a byte, turning CR LF into LF and each
// byte that is not part of valid UTF-8 into U+DC00 + byte. Stops at end, or before what only
// the bytes after end can settle: a sequence the end cuts, or a CR as the last byte.
template <class Path>
[[gnu::always_inline]] inline const unsigned char* decodeRun(const unsigned char* p,
                                                             const unsigned char* end,
                                                             char16_t*& d) {
    for (;;) {
#if defined(VORLACUE_SSE2)
        if constexpr (std::is_same_v<Path, Sse2>) {
            const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
            const __m128i zero = _mm_setzero_si128();
            while (end - p >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // Stored whatever the bytes were: the room for a unit a byte covers them, and
                // what follows overwrites the ones that are not plain ASCII.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(bytes, zero));
                const unsigned other = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, cr))));
                if (other == 0) {
                    p += 16;
                    d += 16;
                    continue;
                }
                const unsigned run = static_cast<unsigned>(__builtin_ctz(other));
                p += run;
                d += run;
                break;
            }
        }
#endif
        while (p < end) {
            const unsigned char c = *p;
            if (c < 0x80) {
                if (c != kCr) {
                    *d++ = c;
                    ++p;
                    if (kVectorPath<Path> && end - p >= 16 && eightAscii(p)) {
                        break;  // as in the encoder
                    }
                } else if (p + 1 == end) {
                    return p;
                } else if (p[1] == kLf) {
                    *d++ = u'\n';
                    p += 2;
                } else {
                    *d++ = u'\r';
                    ++p;
                }
                continue;
            }
            // The two forms nearly every non-ASCII character takes, checked in one go; the
            // rest (four bytes, near the end, anything invalid) take the careful path.
            if (end - p >= 3) {
                if (c >= 0xC2 && c <= 0xDF && (p[1] & 0xC0) == 0x80) {
                    *d++ = static_cast<char16_t>((c & 0x1Fu) << 6 | (p[1] & 0x3Fu));
                    p += 2;
                    continue;
                }
                if ((c & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
                    const unsigned u = (c & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
                    if (u >= 0x800 && (u < 0xD800 || u > 0xDFFF)) {
                        *d++ = static_cast<char16_t>(u);
                        p += 3;
                        continue;
                    }
                }
            }
            std::size_t used = 0;
            const Step step = decodeSequence(p, static_cast<std::size_t>(end - p), d, used);
            if (step == Step::Done) {
                p += used;
            } else if (step == Step::NeedMore) {
                return p;
            } else {
                *d++ = static_cast<char16_t>(kEscapeBase + c);
                ++p;
            }
        }
        if (p == end) {
            return p;
        }
    }
}

}  // namespace vorlacue::detail
