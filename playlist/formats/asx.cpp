#include "asx.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/text/text_codec.h"
#include "base/text/utf8_blocks.h"
#include "base/threads/work_split.h"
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
// looked at again. Only the entries whose <entry> lies at or after from and before until are
// found, from being where a search for the next <entry> may start: the start of the text, or
// a </entry>.
template <class View, class Found>
void forEachEntry(View all, Found found, std::size_t from = 0, std::size_t until = View::npos) {
    using T = Tags<View>;
    TextPos a = findFrom(all, T::entryOpen, static_cast<TextPos>(from));
    while (a >= 0 && static_cast<std::size_t>(a) < until) {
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

namespace {

// Where the file's bytes are split for reading on several threads, and who may hand back the
// bytes behind: the reading of the part that the file's start has reached, and each part as it
// ends once all before it have.
class Parts {
public:
    // A part is worth a thread from about a megabyte: below that, starting the threads and
    // joining the parts' entries cost more than the reading spared.
    static constexpr std::size_t kLeast = std::size_t{1} << 20;

    Parts(std::string_view bytes, unsigned threads,
          const std::function<void(std::size_t offset)>& consumed)
        : m_consumed(consumed) {
        // Some parts more than threads, so that a thread that meets a part of short entries, or
        // a part the machine's other work delays, is not waited for long.
        const std::size_t most = threads < 2 ? 1 : std::size_t{threads} * 4;
        const std::size_t count = std::clamp<std::size_t>(bytes.size() / kLeast, 1, most);
        m_starts.push_back(0);
        for (std::size_t k = 1; k < count; ++k) {
            // Cut at a </entry>: a search for the next <entry> resumes there whatever went
            // before it, so each part reads its entries as the whole file's reading does. A
            // stretch without one joins the part before it.
            const std::size_t at = bytes.size() / count * k;
            const std::size_t below =
                bytes.size() / count * (k + 1) + Tags<std::string_view>::entryClose.size() - 1;
            const TextPos close =
                findFrom(bytes.substr(0, below), Tags<std::string_view>::entryClose,
                         static_cast<TextPos>(at));
            if (close >= 0 && static_cast<std::size_t>(close) > m_starts.back()) {
                m_starts.push_back(static_cast<std::size_t>(close));
            }
        }
        m_done.assign(m_starts.size(), false);
    }

    std::size_t count() const { return m_starts.size(); }
    bool handsBack() const { return static_cast<bool>(m_consumed); }
    std::size_t from(std::size_t part) const { return m_starts[part]; }
    std::size_t until(std::size_t part) const {
        return part + 1 < m_starts.size() ? m_starts[part + 1] : std::string_view::npos;
    }

    // The reading of part has got past the bytes before offset.
    void reached(std::size_t part, std::size_t offset) {
        if (m_consumed && m_first.load(std::memory_order_acquire) == part &&
            offset - m_handedBack.load(std::memory_order_relaxed) >= kStep) {
            // The first part not done stays so until this thread ends it.
            const std::lock_guard lock(m_mutex);
            handBack(offset);
        }
    }

    void done(std::size_t part) {
        const std::lock_guard lock(m_mutex);
        m_done[part] = true;
        std::size_t first = m_first.load(std::memory_order_relaxed);
        if (first != part) {
            return;
        }
        while (first < m_done.size() && m_done[first]) {
            ++first;
        }
        m_first.store(first, std::memory_order_release);
        if (m_consumed && first < m_starts.size()) {
            handBack(m_starts[first]);
        }
    }

private:
    static constexpr std::size_t kStep = std::size_t{1} << 20;

    void handBack(std::size_t offset) {
        if (offset - m_handedBack.load(std::memory_order_relaxed) >= kStep) {
            m_consumed(offset);
            m_handedBack.store(offset, std::memory_order_relaxed);
        }
    }

    const std::function<void(std::size_t)>& m_consumed;
    std::vector<std::size_t> m_starts;
    std::mutex m_mutex;
    std::vector<bool> m_done;
    std::atomic<std::size_t> m_first{0};
    std::atomic<std::size_t> m_handedBack{0};
};

// The entries of one part, into entries.
void readPart(std::string_view bytes, Parts& parts, std::size_t part, EntryStore& entries) {
    const auto reached = [&parts, part, bytes](const char* p) {
        parts.reached(part, static_cast<std::size_t>(p - bytes.data()));
    };
    // A title or path of many megabytes hands its bytes back while it is decoded, when the
    // path comes after the title, as Save writes them: then nothing before is read again.
    const std::function<void(const char*)> decoded =
        parts.handsBack() ? std::function<void(const char*)>(reached) : nullptr;
    const std::function<void(const char*)> none;
    forEachEntry(
        bytes,
        [&](std::string_view title, std::string_view path, std::size_t end) {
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
            parts.reached(part, end);
        },
        parts.from(part), parts.until(part));
}

}  // namespace

EntryStore readEntries(std::string_view bytes, const std::function<void(std::size_t)>& consumed) {
    // Every piece of markup the rules look for is ASCII, without CR or LF, and decoding turns
    // each ASCII byte into one ASCII unit and no other byte into one: so the rules find the
    // same places in the bytes as in their text, and only titles and paths need decoding.
    // That spares a Load the whole file's text, twice the file's size in fresh memory; each
    // entry is decoded straight into the store, and the bytes behind are handed back as the
    // reading goes, so the file and its entries are never held whole at once.
    //
    // A large file is read in parts, side by side, each into a store of its own, and the
    // stores are joined in file order.
    Parts parts(bytes, bytes.size() < 2 * Parts::kLeast ? 1 : threadsWorthUsing(), consumed);
    if (parts.count() == 1) {
        EntryStore entries;
        readPart(bytes, parts, 0, entries);
        parts.done(0);
        return entries;
    }
    std::vector<EntryStore> stores(parts.count());
    std::vector<std::exception_ptr> failures(parts.count());
    std::atomic<bool> failed{false};
    inPieces(threadsWorthUsing(), parts.count(), [&](std::size_t part) {
        if (failed.load(std::memory_order_relaxed)) {
            return;
        }
        try {
            readPart(bytes, parts, part, stores[part]);
            parts.done(part);
        } catch (...) {
            // Out of memory, most likely: it reaches the caller as it would from one thread.
            failures[part] = std::current_exception();
            failed = true;
        }
    });
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    EntryStore entries = EntryStore::joined(std::move(stores));
    return entries;
}

}  // namespace vorlacue
