// Bytes of a playlist file to UTF-16 text and back.
//
// Files are UTF-8. A byte that is not part of valid UTF-8 becomes the lone surrogate
// U+DC00 + byte, and the encoder writes such a surrogate back as that byte, so text in any
// other code page survives a load and a save unchanged.
#pragma once

#include <functional>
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

// Writes the text of a whole piece of bytes, as decodeText reads it, to dst, which has room
// for a unit a byte; returns the end of what was written.
char16_t* decodeUtf8(std::string_view bytes, char16_t* dst);

// The same a megabyte at a time, telling done(p) after each piece that the bytes before p are
// decoded: a reader may hand them back while a long line is still being decoded. Pieces end
// only between two ASCII bytes, the first no CR, which split no character and no CR LF, so
// the text is exactly decodeUtf8's.
char16_t* decodeUtf8InPieces(std::string_view bytes, char16_t* dst,
                             const std::function<void(const char* decodedUpTo)>& done);

// Writes the UTF-8 form of text to dst, which has room for three bytes a unit, and returns
// the end of what was written. Escaped bytes are restored; a lone surrogate that is not an
// escaped byte is written as U+FFFD.
char* encodeUtf8(std::u16string_view text, char* dst);

// The UTF-8 form of text as one string.
std::string encodeText(std::u16string_view text);

}  // namespace vorlacue
