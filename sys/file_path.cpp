#include "sys/file_path.h"

#include "base/text/text_codec.h"

namespace vorlacue {

FilePath FilePath::fromBytes(std::string bytes) {
    std::u16string text;
    appendPathText(bytes, text);
    return {std::move(bytes), std::move(text)};
}

FilePath FilePath::fromText(std::u16string_view text) {
    return {encodeText(text), std::u16string(text)};
}

FilePath FilePath::folder() const {
    // '/' is one byte and one unit in both forms, and no escape or sequence holds it, so the
    // last of each is the same place.
    const std::size_t byte = m_bytes.rfind('/');
    if (byte == std::string::npos) {
        return {};
    }
    return {m_bytes.substr(0, byte + 1), m_text.substr(0, m_text.rfind(u'/') + 1)};
}

std::u16string_view FilePath::fileName() const {
    const std::u16string_view text = m_text;
    return text.substr(text.rfind(u'/') + 1);
}

FilePath FilePath::operator+(std::u16string_view more) const {
    // Through the text, so a surrogate pair split between the two still makes one character.
    return fromText(m_text + std::u16string(more));
}

void appendPathText(std::string_view bytes, std::u16string& out) {
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        out.append(bytes.begin(), bytes.end());
        return;
    }
    // The codec's decoder turns CR LF into LF, as reading text should; a name keeps its
    // bytes, so every CR ends a piece of its own, which the decoder then hands out as it is.
    while (!bytes.empty()) {
        const std::size_t cr = bytes.find('\r');
        const std::size_t take = cr == std::string_view::npos ? bytes.size() : cr + 1;
        TextDecoder decoder;
        decoder.feed(bytes.substr(0, take), out);
        decoder.finish(out);
        bytes.remove_prefix(take);
    }
}

}  // namespace vorlacue
