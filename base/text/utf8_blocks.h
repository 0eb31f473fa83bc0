// The loops of the UTF-8 encoder and decoder, shared by the codec and by the playlist writer,
// which inlines the encoder into its own loop. Internal to the playlist library.
//
// Each loop comes in two paths (see vector_path.h): Plain, and Sse2, which takes runs of
// ASCII sixteen at a time and hands everything else to the same plain steps. The encoder has
// a third, Ssse3, for the processors that have it, which also takes the two- and three-byte
// forms eight units at a time. The tests hold each vector path against the plain one on every
// kind of text.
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

#if defined(VORLACUE_SSE2)
// One bit a unit of the sixteen at p, set where the unit is plain ASCII (and with kStopAtTab
// no TAB); the bytes are stored at q whatever the units were: the room for three bytes a unit
// covers them, and what follows overwrites the ones that are not ASCII.
template <bool kStopAtTab>
[[gnu::always_inline]] inline unsigned asciiBlock(const char16_t* p, char* q) {
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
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
}
#endif

#if defined(VORLACUE_SSSE3)
// For four units of one, two or three bytes each, the shuffle that gathers their bytes from
// the four lanes that hold each unit's longest form, and how many bytes that makes. Indexed by
// four bits, one a unit, that are set from U+0080 on, and four above them set from U+0800 on.
struct WideShuffles {
    alignas(16) unsigned char shuffle[256][16];
    unsigned char length[256];
};

constexpr WideShuffles makeWideShuffles() {
    WideShuffles t{};
    for (int i = 0; i < 256; ++i) {
        int n = 0;
        for (int k = 0; k < 4; ++k) {
            const int length = 1 + ((i >> k) & 1) + ((i >> (k + 4)) & 1);
            for (int b = 0; b < length; ++b) {
                t.shuffle[i][n++] = static_cast<unsigned char>(4 * k + b);
            }
        }
        t.length[i] = static_cast<unsigned char>(n);
        for (; n < 16; ++n) {
            t.shuffle[i][n] = 0x80;
        }
    }
    return t;
}

inline constexpr WideShuffles kWideShuffles = makeWideShuffles();

// Writes eight units, none a surrogate, as their one to three bytes each at d, which moves on
// past them. Each unit's longest form is made in a lane of its own, and a shuffle packs each
// four lanes' bytes. Each store is sixteen bytes, the second up to twelve bytes on: ten units
// of room cover both.
[[gnu::always_inline, VORLACUE_TARGET_SSSE3]] inline void wideEight(__m128i v, char*& d) {
    const __m128i top5 = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
    const __m128i zero = _mm_setzero_si128();
    const __m128i one =
        _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    const __m128i upToTwo = _mm_cmpeq_epi16(top5, zero);
    const __m128i six = _mm_set1_epi16(0x3F);
    const __m128i cont = _mm_set1_epi16(0x80);
    const __m128i last = _mm_or_si128(_mm_and_si128(v, six), cont);
    const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 6), six), cont);
    const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0)),
                                     _mm_slli_epi16(last, 8));
    const __m128i three = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(v, 12), _mm_set1_epi16(0xE0)),
                                       _mm_slli_epi16(middle, 8));
    // The first two bytes of each unit's form; the third, where there is one, is last.
    const __m128i oneOrTwo = _mm_or_si128(_mm_and_si128(one, v), _mm_andnot_si128(one, two));
    const __m128i firstTwo =
        _mm_or_si128(_mm_and_si128(upToTwo, oneOrTwo), _mm_andnot_si128(upToTwo, three));
    const unsigned wide = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(one, upToTwo)));
    const unsigned low = (wide & 0x0F) | ((wide >> 4) & 0xF0);
    const unsigned high = ((wide >> 4) & 0x0F) | ((wide >> 8) & 0xF0);
    const __m128i lanesLow = _mm_unpacklo_epi16(firstTwo, last);
    const __m128i lanesHigh = _mm_unpackhi_epi16(firstTwo, last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_shuffle_epi8(lanesLow, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                    kWideShuffles.shuffle[low]))));
    d += kWideShuffles.length[low];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_shuffle_epi8(lanesHigh, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                     kWideShuffles.shuffle[high]))));
    d += kWideShuffles.length[high];
}

// Writes the eight units at s as wideEight does and returns true, unless one of them is a
// surrogate (or with kStopAtTab a TAB): then returns false, having written nothing that counts.
template <bool kStopAtTab>
[[gnu::always_inline, VORLACUE_TARGET_SSSE3]] inline bool wideBlock(const char16_t*& s, char*& d) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i top5 = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
    __m128i refused = _mm_cmpeq_epi16(top5, _mm_set1_epi16(static_cast<short>(0xD800)));
    if constexpr (kStopAtTab) {
        refused = _mm_or_si128(refused, _mm_cmpeq_epi16(v, _mm_set1_epi16(kTab)));
    }
    if (_mm_movemask_epi8(refused) != 0) {
        return false;
    }
    wideEight(v, d);
    s += 8;
    return true;
}

// encodeRun's Ssse3 path: runs of ASCII as the Sse2 path takes them, other text eight units at
// a time; an eight with a surrogate in it goes a unit at a time up to that surrogate, which
// the plain step writes (a pair, an escaped byte, or neither).
// Where a run stopped, in the source and in the bytes: handed back by value, as two registers,
// so that the caller's d need not live in memory for the call's sake.
struct RunEnd {
    const char16_t* s;
    char* d;
};

template <bool kStopAtTab>
[[VORLACUE_TARGET_SSSE3]] inline RunEnd encodeRunSsse3(const char16_t* s, const char16_t* end,
                                                       char* d) {
    // As in encodeRun: where the units up to s started being written a byte each.
    const char16_t* asciiFrom = s;
    for (;;) {
        while (end - s >= 16) {
            const unsigned ascii = asciiBlock<kStopAtTab>(s, d);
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
        if (s < end && end - s < 16 && end - asciiFrom >= 16) {
            const std::ptrdiff_t back = 16 - (end - s);
            if (asciiBlock<kStopAtTab>(end - 16, d - back) == 0xFFFF) {
                d += end - s;
                return {end, d};
            }
        }
        if (kStopAtTab && s < end && *s == kTab) {
            return {s, d};  // the end of nearly every title: no eight to try
        }
        bool toAscii = false;
        while (end - s >= 10 && wideBlock<kStopAtTab>(s, d)) {
            asciiFrom = s;
            if (end - s >= 16 && fourAscii(s)) {
                toAscii = true;
                break;
            }
        }
        if (toAscii) {
            continue;
        }
        while (s < end) {
            const char16_t c = *s;
            if (static_cast<char16_t>(c - 0xD800) < 0x800) {
                s = encodeWide(s, end, d);
                asciiFrom = s;
                if (end - s >= 10) {
                    break;
                }
                continue;
            }
            if (kStopAtTab && c == kTab) {
                return {s, d};
            }
            encodeBmp(c, d);
            ++s;
            asciiFrom = c < 0x80 ? asciiFrom : s;
            if (end - s >= 16 && fourAscii(s)) {
                break;
            }
        }
        if (s == end) {
            return {s, d};
        }
    }
}
#endif

// Encodes [s, end) to d, which has room for three bytes a unit, and returns where it stopped:
// at end, or with kStopAtTab at the first TAB, which is not written.
template <class Path, bool kStopAtTab>
[[gnu::always_inline]] inline const char16_t* encodeRun(const char16_t* s, const char16_t* end,
                                                        char*& d) {
#if defined(VORLACUE_SSSE3)
    if constexpr (std::is_same_v<Path, Ssse3>) {
        // Runs of ASCII here, as the Sse2 path takes them; the rest in the Ssse3 loop, which is
        // compiled for SSSE3 alone and so never inlined into code for every x86-64. Text that
        // is all ASCII then costs what it costs on the Sse2 path.
        const char16_t* const from = s;
        while (end - s >= 16) {
            const unsigned ascii = asciiBlock<kStopAtTab>(s, d);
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
        if (s < end && end - s < 16 && end - from >= 16) {
            const std::ptrdiff_t back = 16 - (end - s);
            if (asciiBlock<kStopAtTab>(end - 16, d - back) == 0xFFFF) {
                d += end - s;
                return end;
            }
        }
        if (s == end || (kStopAtTab && *s == kTab)) {
            return s;
        }
        const RunEnd stop = encodeRunSsse3<kStopAtTab>(s, end, d);
        d = stop.d;
        return stop.s;
    }
#endif
    // Where the units up to s started being plain ASCII, each written as its one byte.
    [[maybe_unused]] const char16_t* asciiFrom = s;
    for (;;) {
#if defined(VORLACUE_SSE2)
        if constexpr (std::is_same_v<Path, Sse2>) {
            while (end - s >= 16) {
                const unsigned ascii = asciiBlock<kStopAtTab>(s, d);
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
                if (asciiBlock<kStopAtTab>(end - 16, d - back) == 0xFFFF) {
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
