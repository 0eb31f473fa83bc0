// A path as the file system knows it: the exact bytes of its name, with the program's UTF-16
// form of them beside it, for showing it and for the list.
//
// The two forms map as playlist files map text: a byte that is not part of valid UTF-8 is the
// lone surrogate U+DC00 + byte in the text, and such a surrogate is that byte again. So a name
// met as bytes (on the disk, on the command line, in a drop) keeps them through the list and
// back, whatever code page it was written in.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vorlacue {

class FilePath {
public:
    FilePath() = default;

    // A path met as bytes: read from a folder, named on the command line, dropped.
    static FilePath fromBytes(std::string bytes);
    // A path met as the program's text: an entry's path, a name a file dialog gave. The text
    // is kept as it is for showing; the bytes are what it stands for.
    static FilePath fromText(std::u16string_view text);

    // What the file system is handed.
    const std::string& bytes() const { return m_bytes; }
    const char* c_str() const { return m_bytes.c_str(); }
    // What the user is shown and the list holds.
    const std::u16string& text() const { return m_text; }
    bool empty() const { return m_bytes.empty(); }

    // The folder it lies in, up to and with the last '/'; empty when it holds no '/'.
    FilePath folder() const;
    // What follows the last '/'.
    std::u16string_view fileName() const;
    // This path with text after it, as one name or more.
    FilePath operator+(std::u16string_view more) const;

    friend bool operator==(const FilePath& a, const FilePath& b) { return a.m_bytes == b.m_bytes; }

private:
    FilePath(std::string bytes, std::u16string text)
        : m_bytes(std::move(bytes)), m_text(std::move(text)) {}

    std::string m_bytes;
    std::u16string m_text;
};

// Appends the text of a name or path met as bytes to out, as fromBytes makes it: for a
// listing, which keeps all its names in one string.
void appendPathText(std::string_view bytes, std::u16string& out);

}  // namespace vorlacue
