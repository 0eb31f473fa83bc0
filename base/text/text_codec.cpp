#include "text_codec.h"

#include <algorithm>
#include <cstring>

#include "utf8_blocks.h"

namespace vorlacue {

using detail::kEscapeBase;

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
        const detail::Step step = detail::decodeSequence(joined, avail, dst, used);
        if (step == detail::Step::NeedMore) {
            std::memcpy(m_pending + m_pendingCount, p, take);
            m_pendingCount = static_cast<int>(avail);
            p = end;
            break;
        }
        if (step == detail::Step::Done) {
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
        if (*p == detail::kLf) {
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
    p = detail::decodeRun<detail::Fastest>(p, end, dst);
    // What is left is for the next piece to settle: a CR that may begin a CR LF, or the
    // start of a sequence.
    if (p < end && *p == detail::kCr) {
        m_pendingCr = true;
    } else if (p < end) {
        m_pendingCount = static_cast<int>(end - p);
        std::memcpy(m_pending, p, static_cast<std::size_t>(m_pendingCount));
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

char16_t* decodeUtf8(std::string_view bytes, char16_t* dst) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    p = detail::decodeRun<detail::Fastest>(p, end, dst);
    // Stopped short only at a CR or a cut sequence that nothing follows: both stay as they are.
    if (p < end && *p == detail::kCr) {
        *dst++ = u'\r';
    } else {
        for (; p < end; ++p) {
            *dst++ = static_cast<char16_t>(kEscapeBase + *p);
        }
    }
    return dst;
}

char16_t* decodeUtf8InPieces(std::string_view bytes, char16_t* dst,
                             const std::function<void(const char*)>& done) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    std::size_t from = 0;
    while (done && bytes.size() - from > kPiece) {
        std::size_t cut = from + kPiece;
        while (cut < bytes.size() &&
               !(ascii(bytes[cut]) && ascii(bytes[cut - 1]) && bytes[cut - 1] != '\r')) {
            ++cut;
        }
        if (cut == bytes.size()) {
            break;
        }
        dst = decodeUtf8(bytes.substr(from, cut - from), dst);
        from = cut;
        done(bytes.data() + from);
    }
    return decodeUtf8(bytes.substr(from), dst);
}

char* encodeUtf8(std::u16string_view text, char* dst) {
    return detail::withFastestEncoder([&](auto path) {
        detail::encodeRun<decltype(path), false>(text.data(), text.data() + text.size(), dst);
        return dst;
    });
}

std::string encodeText(std::u16string_view text) {
    std::string out(text.size() * 3, '\0');
    out.resize(static_cast<std::size_t>(encodeUtf8(text, out.data()) - out.data()));
    return out;
}

}  // namespace vorlacue
