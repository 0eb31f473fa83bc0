/*
 * Turns playlist entries into the bytes of XML, plain-line and URL formats, and turns such bytes
 * back into UTF-16 paths and text. On the way out the write functions fill raw memory through a
 * moving pointer and check no bounds, so the caller must first have room for the worst case, which
 * PieceOut's buffer can give before it hands full pieces to its sink. On the way in, a tolerant
 * tag scanner finds markup, entities and percent escapes are undone on bytes, and only the
 * finished bytes are decoded to UTF-16. Lone surrogates from U+DC80 to U+DCFF stand for single raw
 * bytes, which the URL writer can restore and the text writers cannot.
 */
#include "format_tools.h"

#include <algorithm>
#include <cstring>

#include "text_codec.h"

namespace vorlacue::formats {

// The buffer has at least 4096 bytes, so a tiny or zero pieceBytes does not lead to a sink call
// for nearly every write.
PieceOut::PieceOut(std::size_t pieceBytes, const PieceSink& sink)
    : m_buffer(std::max<std::size_t>(pieceBytes, 4096)), m_sink(sink) {}

// Hands over what is buffered. An empty buffer makes no call, and once the sink has returned false
// it is not called again: m_ok stays false, so a caller may go on writing and look at the result
// only at the end.
bool PieceOut::flush() {
    if (m_ok && m_used > 0) {
        m_ok = m_sink(std::string_view(m_buffer.data(), m_used));
    }
    // Reset after a failure too: the bytes are dropped, and reserve can go on giving out room.
    m_used = 0;
    return m_ok;
}

// Gives room for worst bytes in one run. The pointer holds only until the next reserve, which may
// flush and start again at the front, or replace the buffer.
char* PieceOut::reserve(std::size_t worst) {
    if (worst > m_buffer.size() - m_used) {
        flush();
        // Flushing has left m_used at 0, so a larger buffer can take the old one's place with
        // nothing to copy across.
        if (worst > m_buffer.size()) {
            m_buffer = FileBytes(worst);
        }
    }
    return m_buffer.data() + m_used;
}

void PieceOut::put(std::string_view bytes) {
    char* d = reserve(bytes.size());
    std::memcpy(d, bytes.data(), bytes.size());
    commit(d + bytes.size());
}

bool PieceOut::finish() {
    return flush();
}

bool isWebAddress(std::u16string_view path) {
    const auto letter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    if (path.empty() || !letter(path[0])) {
        return false;
    }
    std::size_t i = 1;
    while (i < path.size() && (letter(path[i]) || (path[i] >= u'0' && path[i] <= u'9') ||
                               path[i] == u'+' || path[i] == u'-' || path[i] == u'.')) {
        ++i;
    }
    // i is at most path.size(), so substr cannot throw; near the end it gives a shorter view,
    // which does not match.
    return path.substr(i, 3) == u"://";
}

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Writes three bytes: 0xEF becomes "%EF".
inline char* putByteEscape(unsigned char b, char* d) {
    *d++ = '%';
    *d++ = kHex[b >> 4];
    *d++ = kHex[b & 15];
    return d;
}

// U+FFFD in UTF-8, three bytes.
inline char* putReplacement(char* d) {
    *d++ = '\xEF';
    *d++ = '\xBF';
    *d++ = '\xBD';
    return d;
}

// One character of text from s, which is before end: its code point, or -1 for a byte
// escape (its byte in *byte), or -2 for a lone surrogate.
inline long nextChar(const char16_t*& s, const char16_t* end, unsigned char* byte) {
    // Advances s by one unit, or by two for a surrogate pair, so a loop over it always ends. *byte
    // is set only when the result is -1.
    const char16_t c = *s++;
    if (c < 0xD800 || c > 0xDFFF) {
        return c;
    }
    // Pairs are tried before byte escapes, as a low unit from DC80 to DCFF may also be the second
    // half of a pair. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c <= 0xDBFF && s != end && *s >= 0xDC00 && *s <= 0xDFFF) {
        const char16_t low = *s++;
        return 0x10000 + ((static_cast<long>(c) - 0xD800) << 10) + (low - 0xDC00);
    }
    // The low eight bits are the byte itself: DCE9 stands for E9.
    if (c >= 0xDC80 && c <= 0xDCFF) {
        *byte = static_cast<unsigned char>(c - 0xDC00);
        return -1;
    }
    return -2;
}

// Writes one to four bytes; cp must not be one of nextChar's negative results. U+00E9 takes the
// second branch: C0 | 3 and 80 | 29 give C3 A9.
inline char* putUtf8(long cp, char* d) {
    if (cp < 0x80) {
        *d++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *d++ = static_cast<char>(0xC0 | (cp >> 6));
        *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *d++ = static_cast<char>(0xE0 | (cp >> 12));
        *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *d++ = static_cast<char>(0xF0 | (cp >> 18));
        *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return d;
}

// Writes up to six bytes, for "&quot;". An apostrophe is left as it is, so the result suits an
// attribute in double quotes but not one in single quotes.
inline char* putXmlAscii(char c, char* d) {
    std::string_view entity;
    switch (c) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            *d++ = c;
            return d;
    }
    std::memcpy(d, entity.data(), entity.size());
    return d + entity.size();
}

// Covers the ASCII controls only; U+0080 to U+009F do not count.
inline bool isControl(long cp) {
    return cp < 0x20 || cp == 0x7F;
}

// The slash is counted in so that a strict URL keeps its path separators.
inline bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

// Needs up to six bytes of room per unit, the length of "&quot;". A raw byte cannot be kept in XML
// text, so it is replaced here, unlike in writeUrlPath.
char* writeXmlText(std::u16string_view text, char* d) {
    const char16_t* s = text.data();
    const char16_t* const end = s + text.size();
    while (s != end) {
        unsigned char byte = 0;
        const long cp = nextChar(s, end, &byte);
        // XML 1.0 allows neither lone surrogates nor U+FFFE and U+FFFF, not even as character
        // references. Most controls are barred too, so the next branch makes all of those below
        // 0x20 a space, tabs and line breaks included.
        if (cp < 0 || cp == 0xFFFE || cp == 0xFFFF) {
            d = putReplacement(d);
        } else if (cp < 0x20) {
            *d++ = ' ';
        } else if (cp < 0x80) {
            d = putXmlAscii(static_cast<char>(cp), d);
        } else {
            d = putUtf8(cp, d);
        }
    }
    return d;
}

// Needs up to three bytes of room per unit. Line breaks become spaces, since one inside an entry
// would split it into two lines.
char* writeLineText(std::u16string_view text, char* d) {
    const char16_t* s = text.data();
    const char16_t* const end = s + text.size();
    while (s != end) {
        unsigned char byte = 0;
        const long cp = nextChar(s, end, &byte);
        if (cp < 0) {
            d = putReplacement(d);
        } else if (isControl(cp)) {
            *d++ = ' ';
        } else {
            d = putUtf8(cp, d);
        }
    }
    return d;
}

// Needs up to nine bytes of room per unit: in strict mode a character of three UTF-8 bytes has
// each byte escaped to three. Strict output holds nothing that XML must escape, so xml matters
// only in the other mode.
char* writeUrlPath(std::u16string_view path, UrlEscapes escapes, bool xml, char* d) {
    const char16_t* s = path.data();
    const char16_t* const end = s + path.size();
    const bool strict = escapes == UrlEscapes::Strict;
    while (s != end) {
        unsigned char byte = 0;
        const long cp = nextChar(s, end, &byte);
        if (cp == -1) {
            // The byte the name really holds is escaped, so DCE9 becomes "%E9" and percentDecode
            // gives the same byte back.
            d = putByteEscape(byte, d);
        } else if (cp == -2) {
            // A unit no file name holds: its replacement, escaped, names nothing either.
            d = putByteEscape(0xEF, d);
            d = putByteEscape(0xBF, d);
            d = putByteEscape(0xBD, d);
        } else if (cp < 0x80) {
            const char c = static_cast<char>(cp);
            // Even the lenient mode escapes '%', '#' and '?'. Left bare, a name holding "%41"
            // would be read back as "A", and one holding '#' would be cut there in a file URL.
            if (strict ? !isUnreserved(c) : (isControl(cp) || c == '%' || c == '#' || c == '?')) {
                d = putByteEscape(static_cast<unsigned char>(c), d);
            } else if (xml) {
                d = putXmlAscii(c, d);
            } else {
                *d++ = c;
            }
        } else if (strict) {
            // Four bytes are enough, the longest sequence putUtf8 writes.
            char utf8[4];
            const char* const e = putUtf8(cp, utf8);
            for (const char* p = utf8; p != e; ++p) {
                d = putByteEscape(static_cast<unsigned char>(*p), d);
            }
        } else {
            d = putUtf8(cp, d);
        }
    }
    return d;
}

// True when writeLineText would write the path with nothing replaced, so that the line still names
// the same file. An empty path passes.
bool isPlainLine(std::u16string_view path) {
    const char16_t* s = path.data();
    const char16_t* const end = s + path.size();
    while (s != end) {
        unsigned char byte = 0;
        const long cp = nextChar(s, end, &byte);
        if (cp < 0 || isControl(cp)) {
            return false;
        }
    }
    return true;
}

// True when the lenient, non-XML form of writeUrlPath would write the path with no escape at all.
// A name such as "50%.mp3" fails.
bool isPlainReference(std::u16string_view path) {
    return path.find_first_of(u"%#?") == std::u16string_view::npos && isPlainLine(path);
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Only text is folded, and only its ASCII letters; a capital in lowerPrefix would never match.
bool startsNoCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lowerPrefix[i]) {
            return false;
        }
    }
    return true;
}

// The rule of isWebAddress, applied to bytes not yet decoded.
bool isWebAddressBytes(std::string_view text) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !letter(text[0])) {
        return false;
    }
    std::size_t i = 1;
    while (i < text.size() && (letter(text[i]) || (text[i] >= '0' && text[i] <= '9') ||
                               text[i] == '+' || text[i] == '-' || text[i] == '.')) {
        ++i;
    }
    return text.substr(i, 3) == "://";
}

}  // namespace

// One unit per input byte is set aside, then cut to what was written. This relies on decodeUtf8
// writing no more units than it reads bytes.
std::u16string decodePlain(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    char16_t* const e = decodeUtf8(bytes, out.data());
    out.resize(static_cast<std::size_t>(e - out.data()));
    return out;
}

// Makes one pass, so "%2541" becomes "%41" and not "A". A '%' without two hex digits after it is
// kept as it is. The result is raw bytes: "%C3%A9" gives C3 A9, which are one character only once
// decoded as UTF-8.
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Gives a path for a file URL or a plain location, and a web address as it stands. folder goes in
// front of a relative location with no separator added, so it must end in '/': "/m/" and "a.mp3"
// give "/m/a.mp3". decode matters only for plain locations, as a file URL is percent-decoded in
// either case.
std::u16string locationToPath(std::string_view location, std::u16string_view folder, bool decode) {
    // Players pad lines and attributes with spaces no file name is expected to hold.
    while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) {
        location.remove_prefix(1);
    }
    while (!location.empty() && (location.back() == ' ' || location.back() == '\t' ||
                                 location.back() == '\r' || location.back() == '\n')) {
        location.remove_suffix(1);
    }
    if (startsNoCase(location, "file:")) {
        std::string_view rest = location.substr(5);
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            // file://HOST/path: this machine's host names are "" and "localhost".
            const std::size_t slash = rest.find('/');
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        }
        // A query or fragment is no part of the file's name; a '#' or '?' in the name is
        // escaped in a well-formed URL.
        rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
        return decodePlain(percentDecode(rest));
    }
    if (isWebAddressBytes(location)) {
        return decodePlain(location);
    }
    std::u16string path = decodePlain(decode ? percentDecode(location) : std::string(location));
    if (!path.empty() && path.front() != u'/' && !folder.empty()) {
        path.insert(0, folder);
    }
    return path;
}

namespace {

// Decodes one entity at text[i] ('&'), appending its UTF-8; returns its length, or 0 when
// it is not one.
std::size_t decodeEntity(std::string_view text, std::size_t i, std::string& out) {
    const std::size_t semi = text.find(';', i);
    // Limits how far a stray '&' may reach for a ';' that belongs to later text.
    if (semi == std::string_view::npos || semi - i > 12) {
        return 0;
    }
    const std::string_view name = text.substr(i + 1, semi - i - 1);
    long cp = -1;
    if (name == "amp") {
        cp = '&';
    } else if (name == "lt") {
        cp = '<';
    } else if (name == "gt") {
        cp = '>';
    } else if (name == "quot") {
        cp = '"';
    } else if (name == "apos") {
        cp = '\'';
    } else if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        long value = 0;
        std::size_t digits = 0;
        for (std::size_t k = hex ? 2 : 1; k < name.size(); ++k, ++digits) {
            const int v =
                hex ? hexValue(name[k]) : (name[k] >= '0' && name[k] <= '9' ? name[k] - '0' : -1);
            // Testing value before each multiplication keeps it from overflowing, however many
            // digits follow.
            if (v < 0 || value > 0x10FFFF) {
                return 0;
            }
            value = value * (hex ? 16 : 10) + v;
        }
        // Zero, surrogates and numbers beyond Unicode are refused, and the caller then keeps the
        // text as written.
        if (digits == 0 || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return 0;
        }
        cp = value;
    }
    if (cp < 0) {
        return 0;
    }
    char utf8[4];
    out.append(utf8, putUtf8(cp, utf8));
    // Counts both the '&' and the ';': "&#233;" returns 6 and has appended C3 A9.
    return semi - i + 1;
}

}  // namespace

// Decoded text is not looked at again, so "&amp;lt;" gives "&lt;" and not "<".
std::string decodeEntities(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t amp = bytes.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(bytes.substr(i));
            break;
        }
        out.append(bytes.substr(i, amp - i));
        const std::size_t used = decodeEntity(bytes, amp, out);
        if (used == 0) {
            // Only the '&' is passed over, so an entity that begins right after it is still found.
            out.push_back('&');
            i = amp + 1;
        } else {
            i = amp + used;
        }
    }
    return out;
}

// Without an '&' there is nothing to decode, which saves a copy of the bytes.
std::u16string decodeMarkupText(std::string_view bytes) {
    if (bytes.find('&') == std::string_view::npos) {
        return decodePlain(bytes);
    }
    return decodePlain(decodeEntities(bytes));
}

// The sizes are compared because startsNoCase alone would let "tracklist" pass for "track".
bool Tag::is(std::string_view lowerName) const {
    return name.size() == lowerName.size() && startsNoCase(name, lowerName);
}

namespace {

inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Folds both sides, unlike startsNoCase, because both names come from the file and either may have
// capitals.
bool sameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Walks the attributes in order and returns the first match with its entities decoded. Values are
// stepped over whole, so a name inside a quoted value does not match. An attribute without a value
// gives an empty string, as a missing one does; only found tells the two apart.
std::string Tag::attribute(std::string_view lowerName, bool* found) const {
    std::size_t i = 0;
    const std::string_view a = attrs;
    while (i < a.size()) {
        while (i < a.size() && (isSpace(a[i]) || a[i] == '/')) {
            ++i;
        }
        const std::size_t nameStart = i;
        while (i < a.size() && !isSpace(a[i]) && a[i] != '=' && a[i] != '/') {
            ++i;
        }
        const std::string_view attrName = a.substr(nameStart, i - nameStart);
        while (i < a.size() && isSpace(a[i])) {
            ++i;
        }
        std::string_view value;
        if (i < a.size() && a[i] == '=') {
            ++i;
            while (i < a.size() && isSpace(a[i])) {
                ++i;
            }
            if (i < a.size() && (a[i] == '"' || a[i] == '\'')) {
                const char q = a[i++];
                // A value whose quote is never closed runs to the end. i then lies one past
                // a.size(), which the loop conditions allow for.
                const std::size_t close = std::min(a.find(q, i), a.size());
                value = a.substr(i, close - i);
                i = close + 1;
            } else {
                const std::size_t start = i;
                while (i < a.size() && !isSpace(a[i])) {
                    ++i;
                }
                value = a.substr(start, i - start);
            }
        }
        if (attrName.empty()) {
            // A stray '=' gives an empty name; the step forward makes sure the loop moves on.
            ++i;
            continue;
        }
        if (attrName.size() == lowerName.size() && startsNoCase(attrName, lowerName)) {
            if (found != nullptr) {
                *found = true;
            }
            return decodeEntities(value);
        }
    }
    if (found != nullptr) {
        *found = false;
    }
    return {};
}

// Finds the first opening or closing tag at or after from. To go on, call it again with tag.end,
// which is just past the '>'. Use tag only when the result is true, since a failed search may
// already have changed it.
bool nextTag(std::string_view text, std::size_t from, Tag& tag) {
    std::size_t i = from;
    while (i < text.size()) {
        const void* hit = std::memchr(text.data() + i, '<', text.size() - i);
        if (hit == nullptr) {
            return false;
        }
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        const std::string_view rest = text.substr(i);
        // Comments and CDATA come before the general "<!" case, which ends at the first '>':
        // either may hold a '>' or text that looks like a tag. One that is never closed hides the
        // rest of the text.
        if (rest.substr(0, 4) == "<!--") {
            const std::size_t close = text.find("-->", i + 4);
            if (close == std::string_view::npos) {
                return false;
            }
            i = close + 3;
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            const std::size_t close = text.find("]]>", i + 9);
            if (close == std::string_view::npos) {
                return false;
            }
            i = close + 3;
            continue;
        }
        if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") {
            const std::size_t close = text.find('>', i + 2);
            if (close == std::string_view::npos) {
                return false;
            }
            i = close + 1;
            continue;
        }
        std::size_t p = i + 1;
        tag.closing = p < text.size() && text[p] == '/';
        if (tag.closing) {
            ++p;
        }
        const std::size_t nameStart = p;
        while (p < text.size() && !isSpace(text[p]) && text[p] != '>' && text[p] != '/') {
            ++p;
        }
        if (p == nameStart) {
            i = p;  // a lone '<' in text
            continue;
        }
        tag.name = text.substr(nameStart, p - nameStart);
        // The '>' that ends the tag, past any quoted value that holds one.
        std::size_t q = p;
        char quote = 0;
        // A quote opens only after '=' or white space, so the apostrophe in <a title=it's> does
        // not hide the '>'. Within quotes only the same mark closes, and a '>' there is passed
        // over.
        while (q < text.size() && (quote != 0 || text[q] != '>')) {
            if (quote != 0) {
                if (text[q] == quote) {
                    quote = 0;
                }
            } else if ((text[q] == '"' || text[q] == '\'') && q > 0 &&
                       (text[q - 1] == '=' || isSpace(text[q - 1]))) {
                quote = text[q];
            }
            ++q;
        }
        if (q >= text.size()) {
            // An unfinished tag at the end of a cut-off file.
            tag.attrs = text.substr(p);
            tag.empty = false;
            tag.end = text.size();
            return true;
        }
        tag.attrs = text.substr(p, q - p);
        // For "<br/>" the name stops at the slash, attrs is "/" and the tag counts as empty.
        tag.empty = !tag.attrs.empty() && tag.attrs.back() == '/';
        tag.end = q + 1;
        return true;
    }
    return false;
}

// Collects the text after open up to the next tag, as UTF-8 bytes. CDATA is added as it stands,
// comments are left out and entities elsewhere are decoded: "a&amp;<![CDATA[b&amp;]]>c" gives
// "a&b&amp;c". next is where the caller goes on scanning, and is text.size() when no tag follows.
std::string elementBytes(std::string_view text, const Tag& open, std::size_t& next) {
    std::string raw;
    std::size_t i = open.end;
    next = text.size();
    if (open.empty) {
        next = open.end;
        return {};
    }
    bool plain = true;  // no comment, CDATA or entity: the bytes as they are
    std::size_t plainStart = i;
    std::size_t plainEnd = text.size();
    while (i < text.size()) {
        const std::size_t lt = text.find('<', i);
        const std::size_t stop = lt == std::string_view::npos ? text.size() : lt;
        if (plain) {
            plainEnd = stop;
        } else {
            raw.append(decodeEntities(text.substr(i, stop - i)));
        }
        if (lt == std::string_view::npos) {
            break;
        }
        const std::string_view rest = text.substr(lt);
        if (rest.substr(0, 9) == "<![CDATA[" || rest.substr(0, 4) == "<!--") {
            // The first comment or CDATA ends the plain case: the text before it is moved into raw
            // once, and later stretches are appended as they are met.
            if (plain) {
                raw = decodeEntities(text.substr(plainStart, plainEnd - plainStart));
                plain = false;
            }
            // The third byte tells "<![" from "<!-".
            const bool cdata = rest[2] == '[';
            const std::string_view closeMark = cdata ? "]]>" : "-->";
            const std::size_t body = lt + (cdata ? 9 : 4);
            const std::size_t close = text.find(closeMark, body);
            const std::size_t bodyEnd = close == std::string_view::npos ? text.size() : close;
            if (cdata) {
                raw.append(text.substr(body, bodyEnd - body));
            }
            // Both closing marks are three bytes long.
            i = close == std::string_view::npos ? text.size() : close + 3;
            continue;
        }
        // Any other tag ends the text: its own closing tag, or markup a player left open.
        Tag tag;
        if (nextTag(text, lt, tag) && tag.closing && sameNameNoCase(tag.name, open.name)) {
            next = tag.end;
        } else {
            // next stays on the '<', so the caller's next search still sees this tag.
            next = lt;
        }
        break;
    }
    if (plain) {
        return decodeEntities(text.substr(plainStart, plainEnd - plainStart));
    }
    return raw;
}

std::u16string elementText(std::string_view text, const Tag& open, std::size_t& next) {
    return decodePlain(elementBytes(text, open, next));
}

// Removes the UTF-8 byte order mark, which would otherwise hide whatever the first line is tested
// for.
std::string_view withoutBom(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    return bytes;
}

// Skips a byte order mark and then white space before comparing. prefix must be in lower case, as
// startsNoCase folds only the bytes.
bool startsWithNoCase(std::string_view bytes, std::string_view prefix) {
    bytes = withoutBom(bytes);
    while (!bytes.empty() && isSpace(bytes.front())) {
        bytes.remove_prefix(1);
    }
    return startsNoCase(bytes, prefix);
}

}  // namespace vorlacue::formats
