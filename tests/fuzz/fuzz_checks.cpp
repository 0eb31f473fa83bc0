#include "fuzz_checks.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/text/text_codec.h"
#include "playlist/entry.h"
#include "playlist/list_order.h"
#include "playlist/memory_list.h"
#include "sys/natural_order.h"
#include "tests/reference/asx_reference.h"

// Each reference below is the plainest reading of a rule, one character at a time, so that a
// fast path of the product that goes wrong has something to disagree with.
namespace vorlacue::fuzz {
namespace {

using Texts = std::vector<std::u16string>;

std::string hex(std::u16string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < 64; ++i) {
        const unsigned u = text[i];
        if (u >= 0x20 && u < 0x7F && u != '\\') {
            out.push_back(static_cast<char>(u));
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out.push_back(kDigits[(u >> shift) & 0xF]);
            }
        }
    }
    // Marks that the text was cut after 64 units, so that a long input doesn't look like a short
    // one.
    if (text.size() > 64) {
        out += "...";
    }
    return out;
}

std::string hex(std::string_view bytes) {
    // The bytes are widened one by one and not decoded, so a message about the decoder doesn't
    // depend on the decoder.
    return hex(std::u16string(bytes.begin(), bytes.end()));
}

// The message is only put together when the demand fails: most inputs pass, and building it
// each time would cost more than the check.
template <class Message>
void require(bool ok, Message&& what) {
    if (!ok) {
        throw CheckFailure(what());
    }
}

void requireSame(const Texts& got, const Texts& want, const std::string& what) {
    if (got == want) {
        return;
    }
    // Finds the first index where the lists part. When one list is a prefix of the other, this is
    // the shorter one's size, and just the longer one has a text to show: {a, b} against {a, b, c}
    // reports index 2 with an expected text and no got text.
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) {
        ++i;
    }
    std::string detail = what + ": " + std::to_string(got.size()) + " entries, expected " +
                         std::to_string(want.size()) + "; first difference at " + std::to_string(i);
    if (i < got.size()) {
        detail += ", got \"" + hex(got[i]) + "\"";
    }
    if (i < want.size()) {
        detail += ", expected \"" + hex(want[i]) + "\"";
    }
    throw CheckFailure(detail);
}

Texts textsOf(const PlaylistList& list) {
    Texts out;
    for (int i = 0; i < list.count(); ++i) {
        // emplace_back builds an owned string, so the result can be compared after the list has
        // changed.
        out.emplace_back(list.textAt(i));
    }
    return out;
}

Texts textsOf(const EntryStore& store) {
    Texts out;
    for (std::size_t i = 0; i < store.size(); ++i) {
        out.emplace_back(store.at(i));
    }
    return out;
}

// A small generator seeded by the input, for choices that must be the same on every run of
// the same input.
struct Choices {
    // Mixes each byte into the start value of m_state, which is set before this body runs. An
    // empty input therefore still has a defined sequence of choices.
    explicit Choices(std::string_view bytes) {
        for (unsigned char c : bytes) {
            m_state = (m_state ^ c) * 0x100000001B3ull;
        }
    }
    // Gives a number from 0 to n - 1, or 0 when n is 0. The state moves on in either case. The low
    // bits of such a generator repeat after short periods, so the upper ones are used.
    std::size_t below(std::size_t n) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return n == 0 ? 0 : static_cast<std::size_t>((m_state >> 33) % n);
    }

private:
    std::uint64_t m_state = 0xCBF29CE484222325ull;
};

// The pieces of bytes[1..] between the separators bytes[0], each decoded.
Texts piecesOf(std::string_view bytes) {
    // An empty input has no pieces, but the separator alone gives one empty piece. The bytes
    // ",a,,b" give "a", "" and "b".
    Texts pieces;
    if (bytes.empty()) {
        return pieces;
    }
    const char separator = bytes[0];
    std::string_view rest = bytes.substr(1);
    for (;;) {
        const std::size_t at = rest.find(separator);
        // The split comes before the decoding, so a separator may cut a UTF-8 sequence in two.
        // With no separator left, at is npos and substr takes the rest.
        pieces.push_back(decodeText(rest.substr(0, at)));
        if (at == std::string_view::npos) {
            return pieces;
        }
        rest.remove_prefix(at + 1);
    }
}

// ---- codec ------------------------------------------------------------------------------

constexpr char16_t kEscapeFirst = 0xDC80;
// A byte that belongs to no valid sequence is kept as 0xDC00 plus its value. Bytes below 0x80 are
// always valid by themselves, so the escapes start at 0xDC80.
constexpr char16_t kEscapeLast = 0xDCFF;

// Length of the valid UTF-8 sequence at bytes[i], or 0 when none starts there.
std::size_t validSequence(std::string_view bytes, std::size_t i, char32_t& cp) {
    // The caller must pass i < bytes.size(), since the lead byte is read unchecked. On a return of
    // 0, cp may hold a partial value and must not be used.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
    const unsigned char lead = at(0);
    std::size_t len = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC0 && lead < 0xE0) {
        len = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        len = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        len = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop below, which reads up to bytes[i + len - 1].
    if (i + len > bytes.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if ((at(k) & 0xC0) != 0x80) {
            return 0;
        }
        cp = cp << 6 | (at(k) & 0x3F);
    }
    // Turns down well-formed bit patterns that are still not UTF-8. C0 80 gives 0, below the
    // minimum of 0x80 for two bytes, and ED A0 80 gives the surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

void appendUnits(char32_t cp, std::u16string& out) {
    // Above 0xFFFF the value less 0x10000 has 20 bits, ten for each surrogate. For 0x1F600 that
    // leaves 0xF600, which splits into 0x3D and 0x200 and so gives D83D DE00.
    if (cp >= 0x10000) {
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

std::u16string plainDecode(std::string_view bytes) {
    std::u16string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Tested before the general case, which would take the CR as plain ASCII and keep it. A CR
        // without an LF after it does go that way and stays in the text.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out.push_back(u'\n');
            i += 2;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = validSequence(bytes, i, cp);
        if (len == 0) {
            // Just one byte is given up, so the next may start a valid sequence. E2 82 41 becomes
            // DCE2, DC82 and "A".
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            appendUnits(cp, out);
            i += len;
        }
    }
    return out;
}

void appendUtf8(char32_t cp, std::string& out) {
    // Writes the shortest form and checks nothing: the callers pass a joined pair, U+FFFD or a
    // unit that is no surrogate. For 0x20AC the third branch gives E2 82 AC.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string plainEncode(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // The pair must be tested before the escapes, because the second half of a real pair can
        // lie in the escape range. D83D DC80 is the one character 0x1F480, not a lone surrogate
        // and the byte 80.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
            ++i;
        } else if (u >= kEscapeFirst && u <= kEscapeLast) {
            // Undoes the decoder's escape, so 0xDCE2 becomes the byte E2 again.
            out.push_back(static_cast<char>(u - 0xDC00));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Surrogates left here are neither half of a pair nor an escape. UTF-8 has no form for
            // them, so the replacement character is expected.
            appendUtf8(0xFFFD, out);
        } else {
            appendUtf8(u, out);
        }
    }
    return out;
}

std::string withoutCrLf(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Drops just the CR directly before an LF. "\r\r\n" becomes "\r\n", as it does in
        // plainDecode, which also makes one pass and doesn't look again at its result.
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

// The cuts must be in ascending order and no greater than bytes.size(), or cut - from would wrap
// around. A repeated cut is allowed and feeds an empty piece.
std::u16string decodeInPieces(std::string_view bytes, const std::vector<std::size_t>& cuts) {
    std::u16string out;
    TextDecoder decoder;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        decoder.feed(bytes.substr(from, cut - from), out);
        from = cut;
    }
    decoder.feed(bytes.substr(from), out);
    // Comes after the last piece, when no more bytes can complete what the decoder still holds.
    // The result is compared with decoding at once, so nothing may be left behind.
    decoder.finish(out);
    return out;
}

// ---- reader -----------------------------------------------------------------------------

constexpr std::u16string_view kEntryClose = u"</entry>";
constexpr std::u16string_view kTitleClose = u"</title>";
constexpr std::u16string_view kFileScheme = u"file://";
constexpr std::u16string_view kHref = u"href=";
constexpr auto npos = std::u16string_view::npos;

// The user's order as plainly as ICU gives it: titles by their ICU sort keys, then paths.
// (ucol_strcoll is no reference: in some locales it orders a few pairs otherwise than the
// keys do.)
bool plainLess(std::u16string_view a, std::u16string_view b) {
    static UCollator* const collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open(ListOrder::user().locale().c_str(), &status);
        ucol_setStrength(c, UCOL_SECONDARY);
        ucol_setAttribute(c, UCOL_CASE_LEVEL, UCOL_OFF, &status);
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        return c;
    }();
    const auto key = [](std::u16string_view text) {
        std::string bytes(64, '\0');
        for (;;) {
            const int32_t n = ucol_getSortKey(
                collator, text.data(), static_cast<int32_t>(text.size()),
                reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
            const bool fits = static_cast<std::size_t>(n) <= bytes.size();
            bytes.resize(static_cast<std::size_t>(n));
            if (fits) {
                return bytes;
            }
        }
    };
    const EntryParts pa = splitEntry(a);
    const EntryParts pb = splitEntry(b);
    return std::pair(key(pa.title), key(pa.path)) < std::pair(key(pb.title), key(pb.path));
}

// Reduces a comparison to -1, 0 or 1, so that two results can be compared by direction and not by
// size.
int sign(int v) {
    return (v > 0) - (v < 0);
}

// ---- writer -----------------------------------------------------------------------------

bool contains(std::u16string_view text, std::u16string_view part) {
    return text.find(part) != npos;
}

// Whether Load gives back exactly what Save was given: the texts that end a title or an
// entry, or that start a reference, must not occur where the reader looks for them; a CR LF
// is read as LF. An entry without a TAB is written as an untitled one.
bool carriable(std::u16string_view entry) {
    const EntryParts parts = splitEntry(entry);
    // Decoding turns CR LF into LF, yet an entry can still hold the pair, because "\r\r\n" decodes
    // to "\r\n". The title has stricter rules than the path since it comes first in the record: a
    // </title> in the path is found after the real one and does no harm.
    if (contains(entry, u"\r\n") || contains(entry, kEntryClose) ||
        contains(parts.title, kTitleClose) || contains(parts.title, kFileScheme)) {
        return false;
    }
    // An address as it stands is read from the segment's first href=.
    return !writtenAsItStands(parts.path) || !contains(parts.title, kHref);
}

}  // namespace

// The first demand ties decodeText to the reference. The later ones can then use its result as the
// expected text.
void checkCodec(std::string_view bytes) {
    const std::u16string text = decodeText(bytes);
    require(text == plainDecode(bytes), [&] {
        return "decoding differs from a plain decoder for \"" + hex(bytes) + "\": got \"" +
               hex(text) + "\"";
    });
    // Exact bytes can be demanded even for malformed input, since each invalid byte has an escape
    // of its own and decoding makes no lone high surrogate that could join with one.
    require(encodeText(text) == withoutCrLf(bytes), [&] {
        return "decode then encode does not give the bytes back for \"" + hex(bytes) + "\"";
    });

    // Every single cut of a short input, a few random ones of a long one, and one split into
    // many pieces, empty ones among them.
    std::vector<std::size_t> cuts;
    Choices choose(bytes);
    if (bytes.size() <= 64) {
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            cuts.push_back(cut);
        }
    } else {
        for (int k = 0; k < 32; ++k) {
            // The + 1 lets the cut fall at the very end, where the last piece is empty.
            cuts.push_back(choose.below(bytes.size() + 1));
        }
    }
    for (std::size_t cut : cuts) {
        require(decodeInPieces(bytes, {cut}) == text, [&] {
            return "decoding split at " + std::to_string(cut) + " differs for \"" + hex(bytes) +
                   "\"";
        });
    }
    std::vector<std::size_t> many;
    // Starts with a cut at 0, and a step of 0 repeats the last cut; both feed an empty piece. The
    // steps are at most 4, so longer sequences are often cut apart.
    for (std::size_t at = 0; at < bytes.size(); at += choose.below(5)) {
        many.push_back(at);
    }
    require(decodeInPieces(bytes, many) == text,
            [&] { return "decoding in many pieces differs for \"" + hex(bytes) + "\""; });

    // The same bytes taken as UTF-16 units reach the encoder with every lone surrogate.
    std::u16string units;
    // Two bytes make one unit, the low byte first: 3D D8 gives 0xD83D. An odd last byte is left
    // out.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    require(encodeText(units) == plainEncode(units),
            [&] { return "encoding differs from a plain encoder for \"" + hex(units) + "\""; });
}

void checkReader(std::string_view bytes) {
    const std::u16string text = decodeText(bytes);
    // The rules read plainly from the text, for the program's reader of the bytes to match.
    const Texts fileOrder = textsOf(readEntries(std::u16string_view(text)));
    requireSame(textsOf(readEntries(bytes)), fileOrder, "entries in file order, from the bytes");

    Texts sorted = fileOrder;
    std::stable_sort(sorted.begin(), sorted.end(), plainLess);
    MemoryList fromText;
    fromText.append(u"left over\t/from/before");
    readPlaylist(text, fromText);
    requireSame(textsOf(fromText), sorted, "entries in the list, from the text");
    MemoryList list;
    list.append(u"left over\t/from/before");
    readPlaylist(bytes, list);
    const Texts got = textsOf(list);
    requireSame(got, sorted, "entries in the list, from the bytes");
    for (std::size_t i = 1; i < got.size(); ++i) {
        const int forward = compareEntries(got[i - 1], got[i]);
        require(forward <= 0 && sign(forward) == -sign(compareEntries(got[i], got[i - 1])), [&] {
            return "entries " + std::to_string(i - 1) + " and " + std::to_string(i) +
                   " compare out of list order";
        });
    }
    require(list.currentSelection() == -1,
            [&] { return std::string("a loaded list has a selection"); });
}

void checkReaderInParts(std::string_view bytes) {
    // Records of a few lengths between the copies, so that the places the file is cut at for
    // its parts fall before, inside and after a copy.
    constexpr std::size_t kSize = std::size_t{3} << 20;
    Choices choose(bytes);
    std::string file = "<ASX VERSION=\"3.0\">\n";
    while (file.size() < kSize) {
        for (std::size_t n = choose.below(40); n > 0; --n) {
            const std::string title = "T\xC3\xA9" + std::to_string(choose.below(1000));
            file += "<entry>\n<title>" + title + "</title>\n<ref href=\"file:///m/" + title +
                    std::string(choose.below(64), 'a') + ".mp3\" />\n</entry>\n";
        }
        file += bytes;
    }
    file += "</ASX>";
    const Texts whole = textsOf(readEntries(decodeText(file)));
    requireSame(textsOf(readEntries(std::string_view(file))), whole,
                "entries in file order, from the bytes read in parts");
}

void checkWriter(std::string_view bytes) {
    // The first byte separates the entries in the rest, so that an entry can hold anything.
    const Texts entries = piecesOf(bytes);
    MemoryList list;
    for (const std::u16string& entry : entries) {
        list.append(entry);
    }
    FileBytes plain;
    writePlaylist(list, plain);
    const std::string layout(plain.begin(), plain.end());
    // Save's pieces, of a size taken from the input, small enough that records cross them,
    // and of one piece larger than the whole file.
    for (const std::size_t pieceBytes :
         {std::size_t{1} + static_cast<unsigned char>(bytes.empty() ? 0 : bytes[0]),
          std::size_t{1} << 20}) {
        std::string pieces;
        const bool wrote =
            writeEntriesInPieces(list.store(), pieceBytes, [&](std::string_view piece) {
                pieces.append(piece);
                return true;
            });
        require(wrote && pieces == layout, [&] {
            return "the file in pieces of " + std::to_string(pieceBytes) +
                   " differs from the layout for \"" + hex(bytes) + "\"";
        });
    }

    const std::string_view file = layout;
    const Texts read = textsOf(readEntries(file));
    requireSame(textsOf(readEntries(decodeText(file))), read, "entries read from text and bytes");
    Texts want;
    bool all = true;
    for (const std::u16string& entry : entries) {
        if (carriable(entry)) {
            const EntryParts parts = splitEntry(entry);
            want.push_back(makeEntry(parts.title, parts.path));
        } else {
            all = false;
        }
    }
    if (all) {
        requireSame(read, want, "entries read back");
    } else {
        // Every record starts where the reader looks next, so an entry the layout cannot
        // carry spoils only itself: the others come back in order among what was read.
        std::size_t k = 0;
        for (const std::u16string& entry : read) {
            if (k < want.size() && entry == want[k]) {
                ++k;
            }
        }
        require(k == want.size(), [&] {
            return "entry \"" + (k < want.size() ? hex(want[k]) : "") +
                   "\" was not read back in its place";
        });
    }
}

void checkEntry(std::string_view bytes) {
    const std::u16string text = decodeText(bytes);

    const EntryParts parts = splitEntry(text);
    const std::size_t tab = text.find(u'\t');
    if (tab == npos) {
        // A text without TAB is an untitled entry, and none of it may be lost or taken for a
        // title.
        require(parts.title.empty() && parts.path == text,
                [&] { return std::string("a text without TAB is not all path"); });
    } else {
        require(parts.title == std::u16string_view(text).substr(0, tab) &&
                    parts.path == std::u16string_view(text).substr(tab + 1),
                [&] { return "split not at the first TAB of \"" + hex(text) + "\""; });
        require(makeEntry(parts.title, parts.path) == text,
                [&] { return std::string("split then make differs"); });
    }

    // A TAB in the title would move the split: it becomes a space.
    const std::u16string given = text.substr(0, text.size() / 2);
    std::u16string title = given;
    std::replace(title.begin(), title.end(), u'\t', u' ');
    const std::u16string path = text.substr(text.size() / 2);
    const std::u16string made = makeEntry(given, path);
    require(made == title + u'\t' + path,
            [&] { return std::string("make is not title, TAB, path"); });
    // The made entry's first TAB is now the separator, so the split must give both parts back,
    // even when the path has TABs of its own.
    const EntryParts back = splitEntry(made);
    require(back.title == title && back.path == path,
            [&] { return std::string("make then split differs"); });

    // After the last "/", up to the last full stop, when that comes after the "/".
    const std::size_t slash = text.rfind(u'/');
    const std::size_t dot = text.rfind(u'.');
    const std::size_t start = slash == npos ? 0 : slash + 1;
    // "/m/a.b.mp3" has its last slash at 2 and last full stop at 6, which gives "a.b". A name
    // without a full stop gives an empty title, as does "/a.d/song", where the full stop belongs
    // to the folder.
    const std::u16string_view want = dot == npos || (slash != npos && dot < slash)
                                         ? std::u16string_view()
                                         : std::u16string_view(text).substr(start, dot - start);
    const std::u16string_view got = titleFromFileName(text);
    require(got == want, [&] { return "title of \"" + hex(text) + "\" is \"" + hex(got) + "\""; });
    // Equal characters aren't enough: a title that isn't empty must be a view into the text passed
    // in, not into some other storage.
    require(got.empty() ||
                (got.data() >= text.data() && got.data() + got.size() <= text.data() + text.size()),
            [&] { return std::string("the title is not a part of the path"); });
}

void checkNaturalOrder(std::string_view bytes) {
    Texts names = piecesOf(bytes);
    // The loops below visit every triple, so eight names keep the work to at most 512 of them.
    if (names.size() > 8) {
        names.resize(8);
    }
    const auto less = [](const std::u16string& a, const std::u16string& b) {
        return naturalLess(a, b);
    };
    const auto pair = [](const std::u16string& a, const std::u16string& b) {
        return "\"" + hex(a) + "\" and \"" + hex(b) + "\"";
    };
    for (const std::u16string& a : names) {
        require(!less(a, a), [&] { return "\"" + hex(a) + "\" sorts before itself"; });
        for (const std::u16string& b : names) {
            require(!(less(a, b) && less(b, a)),
                    [&] { return pair(a, b) + " each sort before the other"; });
            // The same name may occur twice among the pieces and is then allowed to be equivalent.
            // Two different names must have an order, or their places would depend on the order
            // they came in.
            require(a == b || less(a, b) || less(b, a),
                    [&] { return pair(a, b) + " are equivalent"; });
            for (const std::u16string& c : names) {
                // Demands something just when a comes before b and b before c; every other triple
                // passes. Repeated names need no special case.
                require(!(less(a, b) && less(b, c)) || less(a, c),
                        [&] { return pair(a, b) + " then \"" + hex(c) + "\" are not transitive"; });
            }
        }
    }
}

}  // namespace vorlacue::fuzz
