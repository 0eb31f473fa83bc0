#include "asx.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "entry.h"
#include "text_codec.h"
#include "text_search.h"
#include "utf8_blocks.h"

namespace vorlacue {
namespace {

// The markup the reader looks for, in the text and in the bytes of a file.
template <class View>
struct Tags;
template <>
struct Tags<std::u16string_view> {
    static constexpr std::u16string_view entryOpen = u"<entry>";
    static constexpr std::u16string_view entryClose = u"</entry>";
    static constexpr std::u16string_view titleOpen = u"<title>";
    static constexpr std::u16string_view titleClose = u"</title>";
    static constexpr std::u16string_view fileScheme = u"file://";
    static constexpr std::u16string_view href = u"href=";
    static constexpr std::u16string_view quote = u"\"";
};
template <>
struct Tags<std::string_view> {
    static constexpr std::string_view entryOpen = "<entry>";
    static constexpr std::string_view entryClose = "</entry>";
    static constexpr std::string_view titleOpen = "<title>";
    static constexpr std::string_view titleClose = "</title>";
    static constexpr std::string_view fileScheme = "file://";
    static constexpr std::string_view href = "href=";
    static constexpr std::string_view quote = "\"";
};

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

// Calls found(title, path, end) for each entry of the text, in file order; end is where its
// segment stops, the "<" of its </entry> or the end of the text.
template <class View, class Found>
void forEachEntry(View all, Found found) {
    using T = Tags<View>;
    TextPos a = findFrom(all, T::entryOpen, 0);
    TextPos b = findFrom(all, T::entryClose, a);
    while (a >= 0) {
        // From the "<" of <entry> through the "<" of </entry>; an entry never closed runs to
        // the end of the text, so a cut-off file still gives its last entry.
        const TextPos segmentLength = b >= 0 ? b - a + 1 : len(all) - a;
        const View segment = substring(all, a, segmentLength);
        found(titleOf(segment), pathOf(segment), b >= 0 ? static_cast<std::size_t>(b) : all.size());
        a = b >= 0 ? findFrom(all, T::entryOpen, b) : -1;
        b = findFrom(all, T::entryClose, a);
    }
}

}  // namespace

EntryStore readEntries(std::u16string text) {
    // Each entry is built in the text's own buffer, behind the position being read: an entry
    // string is shorter than the markup it came from, so nothing still to be read is
    // overwritten. The rare entry that would not fit there (a title that also holds the
    // path) goes to a side buffer that is joined on at the end.
    const std::u16string_view all(text);
    char16_t* const buf = text.data();
    std::vector<EntryStore::Span> spans;
    std::u16string overflow;
    std::vector<std::size_t> overflowed;
    std::u16string scratch;
    std::size_t w = 0;

    forEachEntry(all, [&](std::u16string_view title, std::u16string_view path, std::size_t limit) {
        const std::size_t size = title.size() + 1 + path.size();
        if (w + size <= limit) {
            const char16_t* pathSource = path.data();
            if (!path.empty() && pathSource < buf + w + title.size() + 1) {
                scratch.assign(path);  // writing the title would overwrite the path
                pathSource = scratch.data();
            }
            if (!title.empty()) {
                std::memmove(buf + w, title.data(), title.size() * sizeof(char16_t));
                untabTitle(buf + w, buf + w + title.size());
            }
            buf[w + title.size()] = kEntrySeparator;
            if (!path.empty()) {
                std::memmove(buf + w + title.size() + 1, pathSource,
                             path.size() * sizeof(char16_t));
            }
            spans.push_back({w, size});
            w += size;
        } else {
            overflowed.push_back(spans.size());
            spans.push_back({overflow.size(), size});
            overflow.append(makeEntry(title, path));
        }
    });

    text.resize(w);
    for (std::size_t index : overflowed) {
        spans[index].offset += w;
    }
    text.append(overflow);
    return EntryStore(std::move(text), std::move(spans));
}

EntryStore readEntries(std::string_view bytes) {
    // Every piece of markup the rules look for is ASCII, without CR or LF, and decoding turns
    // each ASCII byte into one ASCII unit and no other byte into one: so the rules find the
    // same places in the bytes as in their text, and only titles and paths need decoding.
    // That spares a Load the whole file's text, twice the file's size in fresh memory; each
    // entry is decoded into one small buffer and goes from there into the store.
    EntryStore entries;
    std::u16string entry;
    forEachEntry(bytes, [&](std::string_view title, std::string_view path, std::size_t) {
        const std::size_t room = title.size() + 1 + path.size();  // a unit a byte at most
        if (entry.size() < room) {
            entry.resize(std::max(room, 2 * entry.size()));
        }
        char16_t* d = decodeUtf8(title, entry.data());
        untabTitle(entry.data(), d);
        *d++ = kEntrySeparator;
        d = decodeUtf8(path, d);
        entries.push_back({entry.data(), static_cast<std::size_t>(d - entry.data())});
    });
    return entries;
}

void readPlaylist(std::u16string text, PlaylistList& list) {
    list.replaceSorted(readEntries(std::move(text)));
}

void readPlaylist(std::string_view bytes, PlaylistList& list) {
    list.replaceSorted(readEntries(bytes));
}

}  // namespace vorlacue
