#include "format_tools.h"

#include <algorithm>
#include <cstring>

#include "base/text/text_codec.h"
#include "base/text/utf8_blocks.h"
#include "base/threads/work_split.h"

namespace vorlacue::formats {

bool writeRecords(const EntryStore& entries, PathMapper& paths, const PieceSink& sink,
                  std::string_view header, std::string_view trailer, RecordRoom worst,
                  RecordWriter record) {
    // Batches of entries, a round of them at a time, one buffer each, kept from round to
    // round: a thread turns a batch into bytes while the others do theirs, and the round goes
    // to the sink in order. The bytes are plain encoding, so splitting changes nothing.
    constexpr std::size_t kBatch = 2048;
    static WorkSplit split(threadsWorthUsing());
    const std::size_t rounds = split.threads() * 2;
    std::vector<FileBytes> buffers(rounds);
    std::vector<std::size_t> used(rounds);
    std::vector<PathMapper> shares;
    if (!sink(header)) {
        return false;
    }
    const std::size_t n = entries.size();
    for (std::size_t first = 0; first < n; first += kBatch * rounds) {
        const std::size_t batches = std::min(rounds, (n - first + kBatch - 1) / kBatch);
        shares.assign(batches, paths.share());
        split.run(batches, [&](std::size_t b) {
            const std::size_t from = first + b * kBatch;
            const std::size_t to = std::min(n, from + kBatch);
            PathMapper& mapper = shares[b];
            std::u16string scratch;
            FileBytes& buffer = buffers[b];
            std::size_t at = 0;
            for (std::size_t i = from; i < to; ++i) {
                const EntryParts parts = splitEntry(entries.at(i));
                const std::u16string_view path = mapper.map(parts.path, scratch);
                const std::size_t room = worst(parts, path);
                if (buffer.size() - at < room) {
                    buffer.resize(std::max(2 * buffer.size(), at + room));
                }
                at = static_cast<std::size_t>(record(parts, path, buffer.data() + at) -
                                              buffer.data());
            }
            used[b] = at;
        });
        for (std::size_t b = 0; b < batches; ++b) {
            paths.absorb(shares[b]);
            if (used[b] > 0 && !sink(std::string_view(buffers[b].data(), used[b]))) {
                return false;
            }
        }
    }
    return sink(trailer);
}

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

inline char* putByteEscape(unsigned char b, char* d) {
    *d++ = '%';
    *d++ = kHex[b >> 4];
    *d++ = kHex[b & 15];
    return d;
}

inline char* putReplacement(char* d) {
    *d++ = '\xEF';
    *d++ = '\xBF';
    *d++ = '\xBD';
    return d;
}

// One character of text from s, which is before end: its code point, or -1 for a byte
// escape (its byte in *byte), or -2 for a lone surrogate.
inline long nextChar(const char16_t*& s, const char16_t* end, unsigned char* byte) {
    const char16_t c = *s++;
    if (c < 0xD800 || c > 0xDFFF) {
        return c;
    }
    if (c <= 0xDBFF && s != end && *s >= 0xDC00 && *s <= 0xDFFF) {
        const char16_t low = *s++;
        return 0x10000 + ((static_cast<long>(c) - 0xD800) << 10) + (low - 0xDC00);
    }
    if (c >= 0xDC80 && c <= 0xDCFF) {
        *byte = static_cast<unsigned char>(c - 0xDC00);
        return -1;
    }
    return -2;
}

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

inline bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

namespace {

// Which ASCII characters each writer must treat on their own: every control character,
// and those listed.
struct AsciiSet {
    bool special[128] = {};
    char listed[8] = {};
    int count = 0;
};

constexpr AsciiSet setOf(std::string_view listed) {
    AsciiSet set;
    for (int c = 0; c < 0x20; ++c) {
        set.special[c] = true;
    }
    for (char c : listed) {
        set.special[static_cast<unsigned char>(c)] = true;
        set.listed[set.count++] = c;
    }
    return set;
}

constexpr AsciiSet kXml = setOf("&<>\"");
constexpr AsciiSet kLine = setOf("\x7F");
constexpr AsciiSet kUrl = setOf("\x7F%#?");
constexpr AsciiSet kUrlXml = setOf("\x7F%#?&<>\"");

inline bool lonePairAt(const char16_t* s, const char16_t* end) {
    return !(*s <= 0xDBFF && end - s >= 2 && s[1] >= 0xDC00 && s[1] <= 0xDFFF);
}

#if defined(VORLACUE_SSSE3)
// Writes the text from s on eight units at a time, as the codec writes them, for as long as no
// unit of an eight is a surrogate or a special ASCII character of set, and until four units of
// ASCII follow; returns where it stopped, which is s when the first eight had such a unit.
// Compiled for SSSE3 alone, and called only where the processor has it.
[[VORLACUE_TARGET_SSSE3]] detail::RunEnd wideRun(const char16_t* s, const char16_t* end, char* d,
                                                 const AsciiSet& set) {
    const __m128i controls = _mm_set1_epi16(static_cast<short>(0xFFE0));
    const __m128i zero = _mm_setzero_si128();
    // Ten units of room, at nine bytes a unit, cover wideEight's two stores.
    while (end - s >= 10) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i refused =
            _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))),
                            _mm_set1_epi16(static_cast<short>(0xD800)));
        refused = _mm_or_si128(refused, _mm_cmpeq_epi16(_mm_and_si128(v, controls), zero));
        for (int k = 0; k < set.count; ++k) {
            refused = _mm_or_si128(refused, _mm_cmpeq_epi16(v, _mm_set1_epi16(set.listed[k])));
        }
        if (_mm_movemask_epi8(refused) != 0) {
            break;
        }
        detail::wideEight(v, d);
        s += 8;
        if (end - s >= 8 && detail::fourAscii(s)) {
            break;
        }
    }
    return {s, d};
}
#endif

// Writes text as UTF-8, handing each special ASCII character, and each lone surrogate (a
// byte escape or worse), to special(s, d), which writes it and returns where the text goes
// on. Runs of plain ASCII go eight units at a time, and where the processor has SSSE3, so do
// runs of other characters.
template <class Special>
[[gnu::always_inline]] inline char* encodeInRuns(std::u16string_view text, char* d,
                                                 const AsciiSet& set, Special special) {
    const char16_t* s = text.data();
    const char16_t* const end = s + text.size();
#if defined(VORLACUE_SSSE3)
    const bool wide = detail::hasSsse3();
#endif
    while (s < end) {
#if defined(VORLACUE_SSE2)
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i space = _mm_set1_epi16(0x20);
        while (end - s >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128());
            __m128i bad = _mm_cmplt_epi16(v, space);
            for (int k = 0; k < set.count; ++k) {
                bad = _mm_or_si128(bad, _mm_cmpeq_epi16(v, _mm_set1_epi16(set.listed[k])));
            }
            const unsigned plain =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(bad, ascii)));
            // The room for nine bytes a unit covers the eight bytes stored whatever follows.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
            if (plain == 0xFFFF) {
                s += 8;
                d += 8;
                continue;
            }
            const unsigned run = static_cast<unsigned>(__builtin_ctz(~plain)) / 2;
            s += run;
            d += run;
            break;
        }
#endif
        // One unit at a time until plain ASCII comes back.
        while (s < end) {
            const char16_t c = *s;
            if (c < 0x80) {
                if (set.special[c]) {
                    s = special(s, d);
                } else {
                    *d++ = static_cast<char>(c);
                    ++s;
                }
                if (end - s >= 8 && detail::fourAscii(s)) {
                    break;
                }
            } else if (c >= 0xD800 && c <= 0xDFFF && lonePairAt(s, end)) {
                s = special(s, d);
            } else {
#if defined(VORLACUE_SSSE3)
                if (wide && end - s >= 10) {
                    const detail::RunEnd run = wideRun(s, end, d, set);
                    if (run.s != s) {
                        s = run.s;
                        d = run.d;
                        if (end - s >= 8 && detail::fourAscii(s)) {
                            break;
                        }
                        continue;
                    }
                }
#endif
                s = detail::encodeWide(s, end, d);
            }
        }
    }
    return d;
}

}  // namespace

char* writeXmlText(std::u16string_view text, char* d) {
    return encodeInRuns(text, d, kXml, [](const char16_t* s, char*& o) {
        const char16_t c = *s;
        if (c >= 0x80) {
            o = putReplacement(o);  // a lone surrogate: XML has no way to carry it
        } else if (c < 0x20) {
            *o++ = ' ';
        } else {
            o = putXmlAscii(static_cast<char>(c), o);
        }
        return s + 1;
    });
}

char* writeLineText(std::u16string_view text, char* d) {
    return encodeInRuns(text, d, kLine, [](const char16_t* s, char*& o) {
        if (*s >= 0x80) {
            o = putReplacement(o);
        } else {
            *o++ = ' ';
        }
        return s + 1;
    });
}

char* writeUrlPath(std::u16string_view path, UrlEscapes escapes, bool xml, char* d) {
    if (escapes == UrlEscapes::Players) {
        return encodeInRuns(path, d, xml ? kUrlXml : kUrl, [xml](const char16_t* s, char*& o) {
            const char16_t c = *s;
            if (c >= 0xDC80 && c <= 0xDCFF) {
                o = putByteEscape(static_cast<unsigned char>(c - 0xDC00), o);
            } else if (c >= 0x80) {
                // A unit no file name holds: its replacement, escaped, names nothing either.
                o = putByteEscape(0xEF, o);
                o = putByteEscape(0xBF, o);
                o = putByteEscape(0xBD, o);
            } else if (c < 0x20 || c == 0x7F || c == '%' || c == '#' || c == '?') {
                o = putByteEscape(static_cast<unsigned char>(c), o);
            } else if (xml) {
                o = putXmlAscii(static_cast<char>(c), o);
            } else {
                *o++ = static_cast<char>(c);
            }
            return s + 1;
        });
    }
    // Strict: every byte but the unreserved ones escaped, the UTF-8 of each character too.
    const char16_t* s = path.data();
    const char16_t* const end = s + path.size();
    while (s != end) {
        const char16_t c = *s;
        if (c < 0x80 && isUnreserved(static_cast<char>(c))) {
            *d++ = static_cast<char>(c);
            ++s;
            continue;
        }
        unsigned char byte = 0;
        const long cp = nextChar(s, end, &byte);
        if (cp == -1) {
            d = putByteEscape(byte, d);
        } else if (cp == -2) {
            d = putByteEscape(0xEF, d);
            d = putByteEscape(0xBF, d);
            d = putByteEscape(0xBD, d);
        } else {
            char utf8[4];
            const char* const e = putUtf8(cp, utf8);
            for (const char* p = utf8; p != e; ++p) {
                d = putByteEscape(static_cast<unsigned char>(*p), d);
            }
        }
    }
    return d;
}

bool hasDotSegment(std::u16string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(u'/', start), path.size());
        const std::u16string_view segment = path.substr(start, end - start);
        if (segment == u"." || segment == u"..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

namespace {

// Writes path as writeUrlPath does, with its blanks at either end as escapes, and with
// escapeDots, its "." and ".." folders as escapes too.
char* writeExactPath(std::u16string_view path, UrlEscapes escapes, bool xml, bool escapeDots,
                     char* d) {
    const bool dots = escapeDots && hasDotSegment(path);
    const bool blanks = !path.empty() && (path.front() == u' ' || path.back() == u' ');
    if (!dots && !blanks) {
        return writeUrlPath(path, escapes, xml, d);
    }
    std::size_t lead = 0;
    while (lead < path.size() && path[lead] == u' ') {
        d = putByteEscape(' ', d);
        ++lead;
    }
    std::size_t trail = path.size();
    while (trail > lead && path[trail - 1] == u' ') {
        --trail;
    }
    const std::u16string_view middle = path.substr(lead, trail - lead);
    if (!dots) {
        d = writeUrlPath(middle, escapes, xml, d);
    } else {
        std::size_t start = 0;
        while (start <= middle.size()) {
            const std::size_t end = std::min(middle.find(u'/', start), middle.size());
            const std::u16string_view segment = middle.substr(start, end - start);
            if (segment == u"." || segment == u"..") {
                for (std::size_t k = 0; k < segment.size(); ++k) {
                    d = putByteEscape('.', d);
                }
            } else {
                d = writeUrlPath(segment, escapes, xml, d);
            }
            if (end < middle.size()) {
                *d++ = '/';
            }
            start = end + 1;
        }
    }
    for (std::size_t k = trail; k < path.size(); ++k) {
        d = putByteEscape(' ', d);
    }
    return d;
}

}  // namespace

char* writeFileUrlPath(std::u16string_view path, UrlEscapes escapes, bool xml, char* d) {
    return writeExactPath(path, escapes, xml, true, d);
}

char* writeRelativeReference(std::u16string_view path, UrlEscapes escapes, bool xml, char* d) {
    const std::size_t first = std::min(path.find(u'/'), path.size());
    if (path.substr(0, first).find(u':') != std::u16string_view::npos) {
        *d++ = '.';
        *d++ = '/';
    }
    return writeExactPath(path, escapes, xml, false, d);
}

char* writeXmlLocation(std::u16string_view path, UrlEscapes fileEscapes, char* d) {
    if (isWebAddress(path)) {
        return writeXmlText(path, d);
    }
    if (!path.empty() && path.front() == u'/') {
        return writeFileUrlPath(path, fileEscapes, true, put(d, kFile));
    }
    // Players differ on escapes in a relative reference; it holds none that matter (the path
    // mapper sees to that), so it goes with only what players would misread escaped.
    return writeRelativeReference(path, UrlEscapes::Players, true, d);
}

namespace {

// Whether the text holds none of the set's characters and no lone surrogate.
bool allPlain(std::u16string_view text, const AsciiSet& set) {
    const char16_t* s = text.data();
    const char16_t* const end = s + text.size();
    while (s < end) {
#if defined(VORLACUE_SSE2)
        const __m128i space = _mm_set1_epi16(0x20);
        const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xF800));
        const __m128i surrogateBase = _mm_set1_epi16(static_cast<short>(0xD800));
        while (end - s >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            // Signed: units from 0x8000 up count as below the space; they are told apart
            // one at a time.
            __m128i bad = _mm_cmplt_epi16(v, space);
            bad = _mm_or_si128(bad, _mm_cmpeq_epi16(_mm_and_si128(v, surrogate), surrogateBase));
            for (int k = 0; k < set.count; ++k) {
                bad = _mm_or_si128(bad, _mm_cmpeq_epi16(v, _mm_set1_epi16(set.listed[k])));
            }
            if (_mm_movemask_epi8(bad) != 0) {
                break;
            }
            s += 8;
        }
#endif
        const char16_t* const stop = std::min(end, s + 8);
        while (s < stop) {
            const char16_t c = *s;
            if (c < 0x80) {
                if (set.special[c]) {
                    return false;
                }
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                if (lonePairAt(s, end)) {
                    return false;
                }
                ++s;
            }
            ++s;
        }
    }
    return true;
}

}  // namespace

bool isPlainLine(std::u16string_view path) {
    return allPlain(path, kLine);
}

bool isPlainReference(std::u16string_view path) {
    return allPlain(path, kUrl);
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

}  // namespace

std::u16string decodePlain(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    char16_t* const e = decodeUtf8(bytes, out.data());
    out.resize(static_cast<std::size_t>(e - out.data()));
    return out;
}

void appendEntry(EntryStore& entries, std::string_view titleBytes, std::u16string_view path) {
    // A unit a byte at most.
    entries.emplaceBack(titleBytes.size() + 1 + path.size(), [&](char16_t* d) {
        char16_t* const first = d;
        d = decodeUtf8(titleBytes, d);
        untabTitle(first, d);
        *d++ = kEntrySeparator;
        return std::copy(path.begin(), path.end(), d);
    });
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.resize(text.size());
    char* d = out.data();
    std::size_t i = 0;
    while (i < text.size()) {
        const void* hit = std::memchr(text.data() + i, '%', text.size() - i);
        const std::size_t stop =
            hit == nullptr ? text.size()
                           : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        std::memcpy(d, text.data() + i, stop - i);
        d += stop - i;
        i = stop;
        if (i == text.size()) {
            break;
        }
        // A run of '%' and escapes is taken here, not with a search for each of them.
        while (i < text.size() && text[i] == '%') {
            if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
                *d++ = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                i += 3;
            } else {
                *d++ = '%';
                ++i;
            }
        }
    }
    out.resize(static_cast<std::size_t>(d - out.data()));
    return out;
}

namespace {

// No entity the reader knows is longer than '&' and eleven more before its ';'.
constexpr std::size_t kLongestEntity = 12;

// Decodes one entity at text[i] ('&'), appending its UTF-8; returns its length, or 0 when
// it is not one.
std::size_t decodeEntity(std::string_view text, std::size_t i, std::string& out) {
    // The search for its ';' looks no further than the longest: a run of '&' would otherwise
    // look to the end for each.
    const std::size_t found = text.substr(i, kLongestEntity + 1).find(';');
    if (found == std::string_view::npos) {
        return 0;
    }
    const std::size_t semi = i + found;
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
            if (v < 0 || value > 0x10FFFF) {
                return 0;
            }
            value = value * (hex ? 16 : 10) + v;
        }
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
    return semi - i + 1;
}

}  // namespace

std::string decodeEntities(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // The first ';' after the '&' being looked at, found once for all the '&' before it: a
    // run of '&' with none in reach costs one search, not one for each.
    std::size_t semi = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // A '&' close by is found by looking at the next bytes; a search pays for itself only
        // over a longer stretch ("&#&#&#..." would otherwise cost one for every two bytes).
        std::size_t amp = i;
        const std::size_t near = std::min(bytes.size(), i + 16);
        while (amp < near && bytes[amp] != '&') {
            ++amp;
        }
        if (amp == near) {
            amp = bytes.find('&', amp);
        }
        if (amp == std::string_view::npos) {
            out.append(bytes.substr(i));
            break;
        }
        out.append(bytes.substr(i, amp - i));
        i = amp;
        while (i < bytes.size() && bytes[i] == '&') {
            if (semi != std::string_view::npos && semi < i) {
                semi = bytes.find(';', i);
            }
            const std::size_t used = semi != std::string_view::npos && semi - i <= kLongestEntity
                                         ? decodeEntity(bytes, i, out)
                                         : 0;
            if (used == 0) {
                out.push_back('&');
                ++i;
            } else {
                i += used;
            }
        }
    }
    return out;
}

std::u16string decodeMarkupText(std::string_view bytes) {
    if (bytes.find('&') == std::string_view::npos) {
        return decodePlain(bytes);
    }
    return decodePlain(decodeEntities(bytes));
}

bool Tag::is(std::string_view lowerName) const {
    return name.size() == lowerName.size() && startsNoCase(name, lowerName);
}

namespace {

inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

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

namespace {

// The first '<' at or after i, or npos; with stopAtNul, npos also where a NUL byte comes
// first. Looked for a block at a time, so a NUL is found as soon as a '<' would be.
std::size_t findTagStart(std::string_view text, std::size_t i, bool stopAtNul) {
    constexpr std::size_t kBlock = 4096;
    while (i < text.size()) {
        const std::size_t n = stopAtNul ? std::min(kBlock, text.size() - i) : text.size() - i;
        const char* const p = text.data() + i;
        const void* const lt = std::memchr(p, '<', n);
        const std::size_t upTo =
            lt == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(lt) - p);
        if (stopAtNul && std::memchr(p, '\0', upTo) != nullptr) {
            return std::string_view::npos;
        }
        if (lt != nullptr) {
            return i + upTo;
        }
        i += n;
    }
    return std::string_view::npos;
}

bool findTag(std::string_view text, std::size_t from, Tag& tag, bool stopAtNul) {
    std::size_t i = from;
    while (i < text.size()) {
        i = findTagStart(text, i, stopAtNul);
        if (i == std::string_view::npos) {
            return false;
        }
        const std::string_view rest = text.substr(i);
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
        tag.empty = !tag.attrs.empty() && tag.attrs.back() == '/';
        tag.end = q + 1;
        return true;
    }
    return false;
}

}  // namespace

bool nextTag(std::string_view text, std::size_t from, Tag& tag) {
    return findTag(text, from, tag, false);
}

bool firstTag(std::string_view text, Tag& tag) {
    return findTag(text, 0, tag, true);
}

bool beginsWithElement(std::string_view bytes, std::string_view lowerRoot) {
    // An XML declaration or comments may come first.
    Tag tag;
    return firstTag(withoutBom(bytes), tag) && !tag.closing && tag.is(lowerRoot);
}

TagWalk::TagWalk(std::string_view bytes, const ReadContext& context)
    : m_text(withoutBom(bytes)),
      m_context(context),
      m_skipped(static_cast<std::size_t>(m_text.data() - bytes.data())) {}

bool TagWalk::next(Tag& tag) {
    if (!nextTag(m_text, m_at, tag)) {
        return false;
    }
    constexpr std::size_t kConsumedStep = std::size_t{1} << 20;
    if (m_context.consumed && m_at - m_handedBack >= kConsumedStep) {
        m_context.consumed(m_skipped + m_at);
        m_handedBack = m_at;
    }
    m_at = tag.end;
    return true;
}

std::string TagWalk::elementBytes(const Tag& open) {
    return formats::elementBytes(m_text, open, m_at);
}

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
            if (plain) {
                raw = decodeEntities(text.substr(plainStart, plainEnd - plainStart));
                plain = false;
            }
            const bool cdata = rest[2] == '[';
            const std::string_view closeMark = cdata ? "]]>" : "-->";
            const std::size_t body = lt + (cdata ? 9 : 4);
            const std::size_t close = text.find(closeMark, body);
            const std::size_t bodyEnd = close == std::string_view::npos ? text.size() : close;
            if (cdata) {
                raw.append(text.substr(body, bodyEnd - body));
            }
            i = close == std::string_view::npos ? text.size() : close + 3;
            continue;
        }
        // Any other tag ends the text: its own closing tag, or markup a player left open.
        Tag tag;
        if (nextTag(text, lt, tag) && tag.closing && sameNameNoCase(tag.name, open.name)) {
            next = tag.end;
        } else {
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

std::string_view withoutBom(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    return bytes;
}

bool startsWithNoCase(std::string_view bytes, std::string_view prefix) {
    bytes = withoutBom(bytes);
    while (!bytes.empty() && isSpace(bytes.front())) {
        bytes.remove_prefix(1);
    }
    return startsNoCase(bytes, prefix);
}

}  // namespace vorlacue::formats
