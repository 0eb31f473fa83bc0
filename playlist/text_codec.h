// Bytes of a playlist file to UTF-16 text and back.
//
// Files are UTF-8. A byte that is not part of valid UTF-8 becomes the lone surrogate
// U+DC00 + byte, and the encoder writes such a surrogate back as that byte, so text in any
// other code page survives a load and a save unchanged.
#pragma once

#include <string>
#include <string_view>

namespace vorlacue {

// Decodes a file read in pieces of any size: a character split between two pieces, or a
// CR LF pair, is carried over to the next. As in reading text, CR LF becomes LF.
class TextDecoder {
public:
    void feed(std::string_view bytes, std::u16string& out);
    // Ends the text: an unfinished sequence or a held-back CR goes out as it is.
    void finish(std::u16string& out);

private:
    unsigned char m_pending[4] = {};
    int m_pendingCount = 0;
    bool m_pendingCr = false;
};

// The whole of a file's bytes as one text.
std::u16string decodeText(std::string_view bytes);

// Appends the UTF-8 form of text to out, escaped bytes restored. A lone surrogate that is not
// an escaped byte is written as U+FFFD.
void appendEncoded(std::u16string_view text, std::string& out);

}  // namespace vorlacue
