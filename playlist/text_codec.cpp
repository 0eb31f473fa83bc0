#include "text_codec.h"

#include "utf8_blocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vorlacue {
namespace {

using detail::kEscapeBase;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

enum class Step { Done, Invalid, NeedMore };

// Bytes allowed after a lead byte, position by position; the narrowed ranges after E0, ED,
// F0 and F4 are what keep overlong forms, encoded surrogates and values past U+10FFFF out.
bool continuationOk(unsigned char lead, int index, unsigned char byte) {
    if (index == 1) {
        switch (lead) {
            case 0xE0:
                return byte >= 0xA0 && byte <= 0xBF;
            case 0xED:
                return byte >= 0x80 && byte <= 0x9F;
            case 0xF0:
                return byte >= 0x90 && byte <= 0xBF;
            case 0xF4:
                return byte >= 0x80 && byte <= 0x8F;
            default:
                break;
        }
    }
    return byte >= 0x80 && byte <= 0xBF;
}

int sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Decodes the multi-byte sequence at p (p[0] >= 0x80). On Done, *used bytes were consumed
// and the units written to dst; on Invalid the lead byte is to be escaped on its own.
Step decodeSequence(const unsigned char* p, std::size_t avail, char16_t*& dst, std::size_t& used) {
    const unsigned char lead = p[0];
    const int len = sequenceLength(lead);
    if (len == 0) {
        return Step::Invalid;
    }
    for (int k = 1; k < len; ++k) {
        if (static_cast<std::size_t>(k) >= avail) {
            return Step::NeedMore;
        }
        if (!continuationOk(lead, k, p[k])) {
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
        *dst++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        *dst++ = static_cast<char16_t>(cp);
    }
    used = static_cast<std::size_t>(len);
    return Step::Done;
}

bool isPlainAscii8(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if (w & 0x8080808080808080ull) {
        return false;
    }
    const std::uint64_t x = w ^ 0x0D0D0D0D0D0D0D0Dull;  // a zero byte where a CR was
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0;
}

}  // namespace

void TextDecoder::feed(std::string_view bytes, std::u16string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();

    // A sequence cut by the previous piece: complete it with the first bytes of this one.
    while (m_pendingCount > 0 && p < end) {
        unsigned char joined[4];
        std::memcpy(joined, m_pending, static_cast<std::size_t>(m_pendingCount));
        const std::size_t take =
            std::min<std::size_t>(static_cast<std::size_t>(4 - m_pendingCount), end - p);
        std::memcpy(joined + m_pendingCount, p, take);
        const std::size_t avail = static_cast<std::size_t>(m_pendingCount) + take;
        char16_t units[2];
        char16_t* dst = units;
        std::size_t used = 0;
        const Step step = decodeSequence(joined, avail, dst, used);
        if (step == Step::NeedMore) {
            std::memcpy(m_pending + m_pendingCount, p, take);
            m_pendingCount = static_cast<int>(avail);
            p = end;
            break;
        }
        if (step == Step::Done) {
            out.append(units, dst);
            p += used - static_cast<std::size_t>(m_pendingCount);
            m_pendingCount = 0;
            break;
        }
        // The held lead byte cannot start a character: escape it and retry with the rest.
        out.push_back(static_cast<char16_t>(kEscapeBase + joined[0]));
        std::memmove(m_pending, m_pending + 1, static_cast<std::size_t>(m_pendingCount - 1));
        --m_pendingCount;
    }
    if (p == end) {
        return;
    }
    if (m_pendingCr) {
        m_pendingCr = false;
        if (*p == kLf) {
            out.push_back(u'\n');
            ++p;
        } else {
            out.push_back(u'\r');
        }
    }

    // No byte gives more than one unit except four-byte sequences, which give two.
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(end - p));
    char16_t* dst = out.data() + start;
    while (p < end) {
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i cr = _mm_cmpeq_epi8(bytes16, _mm_set1_epi8(static_cast<char>(kCr)));
            if (_mm_movemask_epi8(_mm_or_si128(bytes16, cr)) != 0) {
                break;  // a byte above 0x7F, or a CR
            }
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(bytes16, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpackhi_epi8(bytes16, zero));
            dst += 16;
            p += 16;
        }
#endif
        while (end - p >= 8 && isPlainAscii8(p)) {
            for (int k = 0; k < 8; ++k) {
                dst[k] = p[k];
            }
            dst += 8;
            p += 8;
        }
        if (p == end) {
            break;
        }
        const unsigned char c = *p;
        if (c < 0x80 && c != kCr) {
            *dst++ = c;
            ++p;
        } else if (c == kCr) {
            if (p + 1 == end) {
                m_pendingCr = true;  // the next piece decides whether this is a CR LF
                ++p;
            } else if (p[1] == kLf) {
                *dst++ = u'\n';
                p += 2;
            } else {
                *dst++ = u'\r';
                ++p;
            }
        } else {
            std::size_t used = 0;
            const Step step = decodeSequence(p, static_cast<std::size_t>(end - p), dst, used);
            if (step == Step::Done) {
                p += used;
            } else if (step == Step::NeedMore) {
                m_pendingCount = static_cast<int>(end - p);
                std::memcpy(m_pending, p, static_cast<std::size_t>(m_pendingCount));
                p = end;
            } else {
                *dst++ = static_cast<char16_t>(kEscapeBase + c);
                ++p;
            }
        }
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
}

void TextDecoder::finish(std::u16string& out) {
    // Whatever is still held is an unfinished sequence: each of its bytes is escaped, so the
    // bytes come back when the text is written again.
    for (int i = 0; i < m_pendingCount; ++i) {
        out.push_back(static_cast<char16_t>(kEscapeBase + m_pending[i]));
    }
    m_pendingCount = 0;
    if (m_pendingCr) {
        out.push_back(u'\r');
        m_pendingCr = false;
    }
}

std::u16string decodeText(std::string_view bytes) {
    std::u16string text;
    TextDecoder decoder;
    decoder.feed(bytes, text);
    decoder.finish(text);
    return text;
}

namespace {

using namespace detail;

using EncodeFn = char* (*)(std::u16string_view, char*);

#if defined(VORLACUE_X86_BLOCKS)
char* encodeSse2(std::u16string_view text, char* dst) {
    return encodeWith<Sse2Block>(text, dst);
}

[[gnu::target("avx2")]] char* encodeAvx2(std::u16string_view text, char* dst) {
    return encodeWith<Avx2Block>(text, dst);
}
#else
char* encodePortable(std::u16string_view text, char* dst) {
    return encodeWith<NoBlock>(text, dst);
}
#endif

EncodeFn pickEncoder() {
#if defined(VORLACUE_X86_BLOCKS)
    return hasAvx2() ? &encodeAvx2 : &encodeSse2;
#else
    return &encodePortable;
#endif
}

// Chosen once for the processor the program runs on.
const EncodeFn kEncode = pickEncoder();

}  // namespace

char* encodeUtf8(std::u16string_view text, char* dst) {
    return kEncode(text, dst);
}

std::string encodeText(std::u16string_view text) {
    std::string out(text.size() * 3, '\0');
    out.resize(static_cast<std::size_t>(encodeUtf8(text, out.data()) - out.data()));
    return out;
}

}  // namespace vorlacue
