#include "asx.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/text/text_codec.h"
#include "base/text/utf8_blocks.h"
#include "playlist/entry.h"
#include "text_search.h"

namespace vorlacue {
namespace {

// The markup the reader looks for in the bytes of a file.
template <class View>
struct Tags;
template <>
struct Tags<std::string_view> {
    static constexpr std::string_view entryOpen = "<entry>";
    static constexpr std::string_view entryClose = "</entry>";
    static constexpr std::string_view titleOpen = "<title>";
    static constexpr std::string_view titleClose = "</title>";
    static constexpr std::string_view fileScheme = "file://";
    static constexpr std::string_view href = "href=";
    static constexpr std::string_view quote = "\"";
    static constexpr std::string_view recordOpen = "<entry>\n<title>";
    static constexpr std::string_view recordMiddle = "</title>\n<ref href=\"file://";
    static constexpr std::string_view recordClose = "\" />\n</entry>";
    static constexpr std::string_view nextRecord = "</entry>\n<entry>";
};

// The first '<' at or after from, or the end.
std::size_t nextTagStart(std::string_view s, std::size_t from) {
    const void* at = from < s.size() ? std::memchr(s.data() + from, '<', s.size() - from) : nullptr;
    return at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - s.data())
                         : s.size();
}

template <class View>
constexpr TextPos len(View s) {
    return static_cast<TextPos>(s.size());
}

// The text between <title> and </title>, empty when either is missing.
template <class View>
View titleOf(View segment) {
    using T = Tags<View>;
    const TextPos t = findFrom(segment, T::titleOpen, 0);
    const TextPos e = findFrom(segment, T::titleClose, t);
    return substring(segment, t + len(T::titleOpen), e - t - len(T::titleOpen));
}

// From just after file:// up to the last double quote of the segment. A reference without
// file:// (a web address, a bare path from another program) gives what its href= quotes.
template <class View>
View pathOf(View segment) {
    using T = Tags<View>;
    const TextPos f = findFrom(segment, T::fileScheme, 0);
    if (f >= 0) {
        const TextPos q = findLast(segment, T::quote[0]);
        return substring(segment, f + len(T::fileScheme), q - f - len(T::fileScheme));
    }
    const TextPos h = findFrom(segment, T::href, 0);
    if (h < 0) {
        return {};
    }
    const TextPos open = findFrom(segment, T::quote, h + len(T::href));
    if (open < 0) {
        return {};
    }
    const TextPos close = findFrom(segment, T::quote, open + 1);
    return substring(segment, open + 1, close - open - 1);
}

// An entry as Save writes it, starting at a, whose title and path hold no '<': the rules
// below find its title, its path and its end just where that layout puts them, so they are
// taken from there, with one look at each byte instead of a search for each tag. (No '<'
// means no tag inside; the title must also hold no file://, which the path rule would
// otherwise find first.) False leaves the entry to the general search.
template <class View>
bool ownRecord(View all, std::size_t a, View& title, View& path, std::size_t& end) {
    using T = Tags<View>;
    if (all.substr(a, T::recordOpen.size()) != T::recordOpen) {
        return false;
    }
    const std::size_t t = a + T::recordOpen.size();
    const std::size_t e = nextTagStart(all, t);
    if (all.substr(e, T::recordMiddle.size()) != T::recordMiddle) {
        return false;
    }
    const View titleText = all.substr(t, e - t);
    if (titleText.find(T::fileScheme) != View::npos) {
        return false;
    }
    const std::size_t p = e + T::recordMiddle.size();
    const std::size_t close = nextTagStart(all, p);  // the "<" of </entry>
    constexpr std::size_t kBeforeClose = T::recordClose.size() - T::entryClose.size();
    if (close < p + kBeforeClose || close == all.size() ||
        all.substr(close - kBeforeClose, T::recordClose.size()) != T::recordClose) {
        return false;
    }
    title = titleText;
    path = all.substr(p, close - kBeforeClose - p);
    end = close;
    return true;
}

// Calls found(title, path, end) for each entry of the text, in file order; end is where its
// segment stops, the "<" of its </entry> or the end of the text, and nothing before it is
// looked at again.
template <class View, class Found>
void forEachEntry(View all, Found found) {
    using T = Tags<View>;
    TextPos a = findFrom(all, T::entryOpen, 0);
    while (a >= 0) {
        View title;
        View path;
        std::size_t end = 0;
        bool closed = true;
        if (!ownRecord(all, static_cast<std::size_t>(a), title, path, end)) {
            // From the "<" of <entry> through the "<" of </entry>; an entry never closed runs
            // to the end of the text, so a cut-off file still gives its last entry.
            const TextPos b = findFrom(all, T::entryClose, a);
            closed = b >= 0;
            const TextPos segmentLength = closed ? b - a + 1 : len(all) - a;
            const View segment = substring(all, a, segmentLength);
            title = titleOf(segment);
            path = pathOf(segment);
            end = closed ? static_cast<std::size_t>(b) : all.size();
        }
        found(title, path, end);
        if (!closed) {
            break;
        }
        // Save's layout puts the next <entry> right after this one's </entry> and newline;
        // no other <entry> can start in between.
        a = all.substr(end, T::nextRecord.size()) == T::nextRecord
                ? static_cast<TextPos>(end + T::entryClose.size() + 1)
                : findFrom(all, T::entryOpen, static_cast<TextPos>(end));
    }
}

}  // namespace

EntryStore readEntries(std::string_view bytes, const std::function<void(std::size_t)>& consumed) {
    // Every piece of markup the rules look for is ASCII, without CR or LF, and decoding turns
    // each ASCII byte into one ASCII unit and no other byte into one: so the rules find the
    // same places in the bytes as in their text, and only titles and paths need decoding.
    // That spares a Load the whole file's text, twice the file's size in fresh memory; each
    // entry is decoded straight into the store, and the bytes behind are handed back as the
    // reading goes, so the file and its entries are never held whole at once.
    constexpr std::size_t kConsumedStep = std::size_t{1} << 20;
    EntryStore entries;
    std::size_t handedBack = 0;
    const auto handBack = [&](std::size_t offset) {
        if (consumed && offset - handedBack >= kConsumedStep) {
            consumed(offset);
            handedBack = offset;
        }
    };
    // A title or path of many megabytes hands its bytes back while it is decoded, when the
    // path comes after the title, as Save writes them: then nothing before is read again.
    const std::function<void(const char*)> decoded =
        consumed ? std::function<void(const char*)>(
                       [&](const char* p) { handBack(static_cast<std::size_t>(p - bytes.data())); })
                 : nullptr;
    const std::function<void(const char*)> none;
    forEachEntry(bytes, [&](std::string_view title, std::string_view path, std::size_t end) {
        const bool inOrder =
            title.empty() || path.empty() || title.data() + title.size() <= path.data();
        // A unit a byte at most.
        entries.emplaceBack(title.size() + 1 + path.size(), [&](char16_t* d) {
            char16_t* const first = d;
            d = decodeUtf8InPieces(title, d, inOrder ? decoded : none);
            untabTitle(first, d);
            *d++ = kEntrySeparator;
            return decodeUtf8InPieces(path, d, inOrder ? decoded : none);
        });
        handBack(end);
    });
    return entries;
}

}  // namespace vorlacue
