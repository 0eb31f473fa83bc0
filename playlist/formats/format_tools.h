// What the readers and writers of the playlist formats share: a buffer handed out in pieces,
// text written as markup, URLs and plain lines, and a forgiving reader of markup.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "asx.h"
#include "formats.h"
#include "playlist/entry.h"
#include "references.h"

namespace vorlacue::formats {

// Writes header, one record for each entry, then trailer. record(parts, path, d) writes the
// record of an entry whose path the mapper gave, at d, which has room for worst(parts, path)
// bytes, and returns its end. The records are made on several threads, a batch of entries
// each, and handed to sink in list order a batch at a time.
using RecordWriter = char* (*)(const EntryParts& parts, std::u16string_view path, char* d);
using RecordRoom = std::size_t (*)(const EntryParts& parts, std::u16string_view path);
bool writeRecords(const EntryStore& entries, PathMapper& paths, const PieceSink& sink,
                  std::string_view header, std::string_view trailer, RecordRoom worst,
                  RecordWriter record);

// What a writer puts before the path of a local file to make it a URL.
inline constexpr std::string_view kFile = "file://";

// Copies s to d, which has room for it, and returns the end, as the encoders below do.
inline char* put(char* d, std::string_view s) {
    std::memcpy(d, s.data(), s.size());
    return d + s.size();
}

// Room the encoders below need at most for a unit of text.
inline constexpr std::size_t kWorstBytesPerUnit = 9;

// Which characters of a path a URL carries percent-encoded.
enum class UrlEscapes {
    // What players would misread: '%', '#', '?', control characters and bytes that are not
    // UTF-8. Other characters go as they are (UTF-8, spaces too).
    Players,
    // Everything but letters, digits, "-._~" and '/': the strict form of a URI.
    Strict,
};

// Text as XML character data: '&', '<', '>' and '"' as entities; a character XML cannot
// carry (a control character, a byte that was not UTF-8, a lone surrogate) as U+FFFD, but
// control characters that end or break a line as a space.
char* writeXmlText(std::u16string_view text, char* d);
// Text as one line of a plain-text playlist: line breaks and control characters become
// spaces, what is not UTF-8 becomes U+FFFD.
char* writeLineText(std::u16string_view text, char* d);
// A path as the path part of a URL, escaped as said; with xml, as XML character data too.
char* writeUrlPath(std::u16string_view path, UrlEscapes escapes, bool xml, char* d);
// An absolute path as the path of a file:// URL that Append reads back as it is: as
// writeUrlPath, with a blank at either end and a "." or ".." folder escaped too, since a
// reader trims the one and resolves the other away.
char* writeFileUrlPath(std::u16string_view path, UrlEscapes escapes, bool xml, char* d);
// A relative path as a relative reference that Append reads back as it is: as writeUrlPath,
// with a blank at either end escaped, and after "./" where its first folder holds a ':', which
// would read as a scheme. Its "." and ".." folders go as they are, to be followed.
char* writeRelativeReference(std::u16string_view path, UrlEscapes escapes, bool xml, char* d);
// A path as the URL of an XML playlist's location, as XML character data: a web address as it
// stands, an absolute path as a file:// URL escaped as said, any other as a relative
// reference. Room: kFile and kWorstBytesPerUnit a unit.
char* writeXmlLocation(std::u16string_view path, UrlEscapes fileEscapes, char* d);
// Whether the path has a folder named "." or "..".
bool hasDotSegment(std::u16string_view path);
// Whether a path can go into a plain-text line as its bytes: valid UTF-8 (no byte escapes,
// no lone surrogates) and no control character.
bool isPlainLine(std::u16string_view path);

// Whether the path reads the same as a URL reference and as a plain path: nothing in it
// that a URL escapes for players ('%', '#', '?', control characters, bytes not UTF-8).
bool isPlainReference(std::u16string_view path);

// Reading (the references themselves: references.h). A bare location of a plain-text
// playlist (M3U, PLS): some players write paths percent-encoded, others raw. Taken decoded
// only where the raw name names no file and the decoded one does. A location in one of
// Windows' forms (windowsLocation) is read with '/' between its names, unless the path as
// written names a file; windows, where set, is then told so. Nothing when it names no file
// at all.
std::optional<std::u16string> plainLocationToPath(std::string_view line, const ReadContext& context,
                                                  bool* windows = nullptr);
// Adds the entry of a title, given as its bytes (as appendEntry takes it), and such a
// location, read as plainLocationToPath reads it; false, adding nothing, where that names no
// file. The context is told of an entry whose path was read in Windows' form. done, where set, is
// told as the location's bytes are done with (decodeUtf8InPieces).
bool appendPlainEntry(EntryStore& entries, std::string_view titleBytes, std::string_view line,
                      const ReadContext& context,
                      const std::function<void(const char* doneUpTo)>& done = {});
// The text of bytes, with bytes that are not UTF-8 kept as escapes.
std::u16string decodePlain(std::string_view bytes);
// Adds the entry of a title, given as its bytes (decoded as decodePlain does, a TAB in it a
// space), and a path. It is made in the store's own room: a title or path of many megabytes
// is not copied on the way.
void appendEntry(EntryStore& entries, std::string_view titleBytes, std::u16string_view path);
// The bytes with every %XX decoded (a '%' without two hex digits stays).
std::string percentDecode(std::string_view text);
// The text of bytes, entities decoded, with bytes that are not UTF-8 kept as escapes.
std::u16string decodeMarkupText(std::string_view bytes);
// Bytes with entities decoded (to UTF-8), for attribute values and URLs.
std::string decodeEntities(std::string_view bytes);

// One tag of a forgiving markup reader: names without regard to case, attributes quoted
// either way or not at all.
struct Tag {
    std::string_view name;   // without '<', '/' or attributes
    std::string_view attrs;  // the rest of the tag, up to its '>'
    bool closing = false;    // </name>
    bool empty = false;      // <name ... />
    // Where the tag ends, just after its '>'.
    std::size_t end = 0;

    bool is(std::string_view lowerName) const;
    // The value of the attribute (case not regarded), entities decoded; found tells whether
    // it was there.
    std::string attribute(std::string_view lowerName, bool* found = nullptr) const;
};

// The next tag at or after from, skipping comments, declarations and processing
// instructions. False at the end of the text.
bool nextTag(std::string_view text, std::size_t from, Tag& tag);
// The first tag from the start, as nextTag finds it, but only where no NUL byte comes before
// it: text that holds one there is not markup, and a file of zeros (a sparse one of
// gigabytes) is refused at its first byte instead of searched to its end.
bool firstTag(std::string_view text, Tag& tag);
// The character data from just after an opening tag up to its closing tag (comments skipped,
// CDATA taken as it is, entities decoded); next is set to just after the closing tag, or to
// the end of the text.
std::u16string elementText(std::string_view text, const Tag& open, std::size_t& next);
// The same as bytes (entities decoded to UTF-8).
std::string elementBytes(std::string_view text, const Tag& open, std::size_t& next);

// Whether the bytes, a byte order mark skipped, begin with the opening tag of the element
// named lowerRoot, as firstTag finds it.
bool beginsWithElement(std::string_view bytes, std::string_view lowerRoot);

// The tags of a markup playlist in order, as nextTag finds them, from the start of its bytes
// (a byte order mark skipped). Nothing behind the tag being read is looked at again, so those
// bytes go back to the context (consumed) as the reading goes.
class TagWalk {
public:
    TagWalk(std::string_view bytes, const ReadContext& context);
    // The next tag after the last one or its element; false at the end of the text.
    bool next(Tag& tag);
    // The content of the element that open opens, as elementBytes gives it; the walk goes on
    // after its closing tag.
    std::string elementBytes(const Tag& open);

private:
    std::string_view m_text;
    const ReadContext& m_context;
    std::size_t m_skipped;  // the mark's bytes, before the text
    std::size_t m_at = 0;
    std::size_t m_handedBack = 0;
};

// Starts with a byte order mark: skip it.
std::string_view withoutBom(std::string_view bytes);
// The bytes, with the mark and leading white space skipped, begin with prefix, case not
// regarded.
bool startsWithNoCase(std::string_view bytes, std::string_view prefix);

}  // namespace vorlacue::formats
