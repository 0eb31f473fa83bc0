#include "entry_find.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <type_traits>
#include <utility>

#include "base/text/case_fold.h"
#include "base/text/utf8_blocks.h"
#include "base/threads/work_split.h"

namespace vorlacue {

namespace {

bool isHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The most forms one unit folds from (θ: Θ, θ, ϑ, ϴ); a text whose first units had more would
// be compared without the filter.
constexpr std::size_t kMostForms = 4;

// Every unit that folds to the folded unit at index k of text, in text's context.
std::vector<char16_t> formsOf(std::u16string_view text, std::size_t k) {
    const char16_t folded = foldUnitAt(text, k);
    std::vector<char16_t> forms;
    if (isLow(text[k]) && k > 0 && isHigh(text[k - 1])) {
        for (char16_t low = 0xDC00;; ++low) {
            const char16_t candidate[2] = {text[k - 1], low};
            if (foldUnitAt(std::u16string_view(candidate, 2), 1) == folded) {
                forms.push_back(low);
            }
            if (low == 0xDFFF) {
                break;
            }
        }
        return forms;
    }
    if (isHigh(text[k]) || isLow(text[k])) {
        return {text[k]};
    }
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const auto unit = static_cast<char16_t>(u);
        if (!isHigh(unit) && !isLow(unit) && foldCase(unit) == folded) {
            forms.push_back(unit);
        }
    }
    return forms;
}

}  // namespace

char16_t foldUnitAt(std::u16string_view text, std::size_t i) {
    const char16_t c = text[i];
    if (isLow(c) && i > 0 && isHigh(text[i - 1])) {
        const UChar32 folded =
            u_foldCase(U16_GET_SUPPLEMENTARY(text[i - 1], c), U_FOLD_CASE_DEFAULT);
        // Every folding beyond the BMP stays within the block of its high half (a test holds
        // this against ICU for every character), so the pair folds by its low half alone.
        return static_cast<char16_t>(U16_TRAIL(folded));
    }
    return foldCase(c);
}

// How often a unit turns up in titles and paths, roughly: the filter looks for the pair of
// the text's units that is least common, so that few places need comparing in full.
static int commonness(char16_t folded) {
    if (folded == u'\t' || folded == u'/' || folded == u' ' || folded == u'.' || folded == u'-' ||
        (folded >= u'0' && folded <= u'9')) {
        return 4;
    }
    if (folded == u'e' || folded == u'a' || folded == u'o' || folded == u'i' || folded == u'n' ||
        folded == u'r' || folded == u's' || folded == u't') {
        return 2;
    }
    return folded < 0x80 ? 1 : 0;
}

EntryFinder::EntryFinder(std::u16string_view text) {
    m_folded.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        m_folded[i] = foldUnitAt(text, i);
    }
    m_hasTab = text.find(u'\t') != std::u16string_view::npos;
    // The filter's pair: two neighbouring units, neither the low half of a pair whose high
    // half is not in the text (it could fold either way in the entry). A single unit of
    // the text is its own filter.
    int best = 1 << 30;
    const std::size_t pairs = text.size() > 1 ? text.size() - 1 : text.size();
    for (std::size_t k = 0; k < pairs; ++k) {
        if (k == 0 && isLow(text[0])) {
            continue;
        }
        const int cost =
            commonness(m_folded[k]) + (text.size() > 1 ? commonness(m_folded[k + 1]) : 0);
        if (cost < best) {
            best = cost;
            m_offset = k;
        }
    }
    if (best == 1 << 30) {
        return;
    }
    if (m_hasTab) {
        // The text can only lie in a path that holds a TAB of its own: the filter looks for
        // the TABs after each entry's first, which are rare.
        m_offset = text.find(u'\t');
        m_first = {u'\t'};
        return;
    }
    m_first = formsOf(text, m_offset);
    if (text.size() > 1) {
        m_second = formsOf(text, m_offset + 1);
    }
    if (m_first.size() > kMostForms || m_second.size() > kMostForms) {
        m_first.clear();
        m_second.clear();
    }
}

bool EntryFinder::matchesAt(std::u16string_view entry, std::size_t at) const {
    const std::size_t m = m_folded.size();
    for (std::size_t k = 0; k < m; ++k) {
        if (foldUnitAt(entry, at + k) != m_folded[k]) {
            return false;
        }
    }
    if (m_hasTab) {
        const std::size_t tab = entry.find(u'\t');
        if (tab != std::u16string_view::npos && at <= tab && tab < at + m) {
            return false;
        }
    }
    return true;
}

bool EntryFinder::holdsPlainly(std::u16string_view entry) const {
    if (m_folded.empty() || entry.size() < m_folded.size()) {
        return false;
    }
    for (std::size_t at = 0; at + m_folded.size() <= entry.size(); ++at) {
        if (matchesAt(entry, at)) {
            return true;
        }
    }
    return false;
}

// The filter over runs of entries that lie one after another in memory, as a store keeps
// them: the text of a whole run is read as one stream, eight units at a time, and only the
// places where the filter's pair stands are compared in full, within the entry they fall in.
// The forms of each unit of the pair are padded to four by repeating one, so that every
// place costs the same few instructions.
template <class Path>
class EntryFinder::Scanner {
public:
    explicit Scanner(const EntryFinder& finder) : m_finder(finder) {
        const auto padded = [](const std::vector<char16_t>& forms, char16_t(&out)[kForms]) {
            for (std::size_t i = 0; i < kForms; ++i) {
                out[i] = forms.empty() ? 0 : forms[std::min(i, forms.size() - 1)];
            }
        };
        padded(finder.m_first, m_first);
        padded(finder.m_second.empty() ? finder.m_first : finder.m_second, m_second);
        m_pair = !finder.m_second.empty();
#if defined(VORLACUE_SSE2)
        for (std::size_t i = 0; i < kForms; ++i) {
            m_firstV[i] = _mm_set1_epi16(static_cast<short>(m_first[i]));
            m_secondV[i] = _mm_set1_epi16(static_cast<short>(m_second[i]));
        }
#endif
    }

    // Entries first to last - 1 of at, whose texts lie one after another from the first's:
    // found(index) is called for each that holds the text, in order, until it returns true,
    // and then so does this.
    template <class At, class Found>
    bool scanRun(const At& at, std::size_t first, std::size_t last, const Found& found) const {
        const std::size_t m = m_finder.m_folded.size();
        const std::size_t k = m_finder.m_offset;
        const char16_t* const p = at(first).data();
        const char16_t* const q = at(last - 1).data() + at(last - 1).size();
        if (m == 0 || static_cast<std::size_t>(q - p) < m) {
            return false;
        }
        if (m_finder.m_first.empty()) {
            for (std::size_t e = first; e < last; ++e) {
                if (m_finder.holdsPlainly(at(e)) && found(e)) {
                    return true;
                }
            }
            return false;
        }
        // The entry the places now looked at fall in, and the last one found to hold it.
        std::size_t e = first;
        const char16_t* start = p;
        const char16_t* end = p + at(first).size();
        std::size_t held = last;
        bool tabSeen = false;
        const auto candidate = [&](const char16_t* c) {
            if (m_finder.m_hasTab) {
                // A TAB of the entry it lies in: the first is where the title ends.
                while (c >= end && e + 1 < last) {
                    ++e;
                    start = end;
                    end = start + at(e).size();
                    tabSeen = false;
                }
                if (!std::exchange(tabSeen, true)) {
                    return false;
                }
                const char16_t* const s = c - k;
                if (e == held || s < start || s + m > end ||
                    !m_finder.matchesAt(at(e), static_cast<std::size_t>(s - start))) {
                    return false;
                }
                held = e;
                return found(e);
            }
            const char16_t* const s = c - k;
            while (s >= end && e + 1 < last) {
                ++e;
                start = end;
                end = start + at(e).size();
            }
            if (e == held || s + m > end) {
                return false;
            }
            if (m_finder.matchesAt(at(e), static_cast<std::size_t>(s - start))) {
                held = e;
                return found(e);
            }
            return false;
        };
        // The places a match can begin at lie from p to q - m; the pair stands k further on.
        // With a TAB in the text, every TAB is looked at, so that each entry's first is known.
        const char16_t* c = m_finder.m_hasTab ? p : p + k;
        const char16_t* const lastPlace = m_finder.m_hasTab ? q - 1 : q - m + k;
#if defined(VORLACUE_SSE2)
        if constexpr (std::is_same_v<Path, detail::Sse2>) {
            const std::size_t span = m_pair ? 9 : 8;
            for (; static_cast<std::size_t>(q - c) >= span && c <= lastPlace; c += 8) {
                for (unsigned mask = hitsAt(c); mask != 0; mask &= mask - 1, mask &= mask - 1) {
                    const char16_t* const place = c + __builtin_ctz(mask) / 2;
                    if (place <= lastPlace && candidate(place)) {
                        return true;
                    }
                }
            }
        }
#endif
        for (; c <= lastPlace; ++c) {
            if (isForm(m_first, c[0]) && (!m_pair || isForm(m_second, c[1])) && candidate(c)) {
                return true;
            }
        }
        return false;
    }

private:
    static constexpr std::size_t kForms = 4;

    static bool isForm(const char16_t (&forms)[kForms], char16_t c) {
        return c == forms[0] || c == forms[1] || c == forms[2] || c == forms[3];
    }

#if defined(VORLACUE_SSE2)
    // Two bits for each of the eight places from p on where the pair could stand.
    unsigned hitsAt(const char16_t* p) const {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(here, m_firstV[0]), _mm_cmpeq_epi16(here, m_firstV[1])),
            _mm_or_si128(_mm_cmpeq_epi16(here, m_firstV[2]), _mm_cmpeq_epi16(here, m_firstV[3])));
        if (m_pair) {
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            hits = _mm_and_si128(hits,
                                 _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(next, m_secondV[0]),
                                                           _mm_cmpeq_epi16(next, m_secondV[1])),
                                              _mm_or_si128(_mm_cmpeq_epi16(next, m_secondV[2]),
                                                           _mm_cmpeq_epi16(next, m_secondV[3]))));
        }
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    }

    __m128i m_firstV[kForms];
    __m128i m_secondV[kForms];
#endif
    const EntryFinder& m_finder;
    char16_t m_first[kForms];
    char16_t m_second[kForms];
    bool m_pair = false;
};

namespace {

// Calls scan(first, last) for each run of entries from begin to end whose texts lie one
// after another in memory, until it returns true.
template <class Scan>
bool forEachRun(const EntryStore& entries, std::size_t begin, std::size_t end, const Scan& scan) {
    std::size_t i = begin;
    while (i < end) {
        std::size_t j = i + 1;
        const char16_t* next = entries.at(i).data() + entries.at(i).size();
        while (j < end && entries.at(j).data() == next) {
            next += entries.at(j).size();
            ++j;
        }
        if (scan(i, j)) {
            return true;
        }
        i = j;
    }
    return false;
}

// The most entries in one block of a find on threads: small enough that a thread given a block
// past the first match wastes little, large enough that taking blocks costs nothing.
constexpr std::size_t kBlockEntries = 4096;

// The threads finds share, started once: a find is a burst of a millisecond, which starting
// threads of its own would double. One find at a time has them; another at the same moment
// (another list's window) reads on its own thread.
struct FindThreads {
    std::mutex busy;
    WorkSplit split{kMostThreads};
};

FindThreads& findThreads() {
    static FindThreads threads;
    return threads;
}

}  // namespace

bool EntryFinder::holds(std::u16string_view entry) const {
    const auto at = [entry](std::size_t) { return entry; };
    return Scanner<detail::Fastest>(*this).scanRun(at, 0, 1, [](std::size_t) { return true; });
}

bool EntryFinder::holdsScalar(std::u16string_view entry) const {
    const auto at = [entry](std::size_t) { return entry; };
    return Scanner<detail::Plain>(*this).scanRun(at, 0, 1, [](std::size_t) { return true; });
}

long EntryFinder::find(const EntryStore& entries, std::size_t from, bool forward, unsigned threads,
                       std::size_t leastForThreads) const {
    const std::size_t n = entries.size();
    if (m_folded.empty() || n == 0 || from >= n) {
        return -1;
    }
    const Scanner<detail::Fastest> scanner(*this);
    const auto at = [&entries](std::size_t i) { return entries.at(i); };
    std::unique_lock<std::mutex> helpers;
    if (forward && threads > 1 && n >= std::max<std::size_t>(leastForThreads, 2)) {
        helpers = std::unique_lock(findThreads().busy, std::try_to_lock);
    }
    if (helpers.owns_lock()) {
        // The way round the list from from, cut into blocks taken in order by whichever thread
        // is free: the first block with a match gives the answer, as soon as the blocks
        // before it are read, and no block after it is begun. A miss is a whole read shared
        // by every thread.
        const std::size_t block = std::clamp<std::size_t>(leastForThreads / 25, 1, kBlockEntries);
        const std::size_t blocks = (n + block - 1) / block;
        std::vector<long> found(blocks, -1);
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> firstFound{blocks};
        findThreads().split.run(
            threads,
            [&](std::size_t) {
                for (std::size_t b; (b = next.fetch_add(1)) < blocks &&
                                    b < firstFound.load(std::memory_order_relaxed);) {
                    const auto first = [&](std::size_t a, std::size_t z) {
                        if (firstFound.load(std::memory_order_relaxed) < b) {
                            return true;
                        }
                        return scanner.scanRun(at, a, z, [&](std::size_t e) {
                            found[b] = static_cast<long>(e);
                            std::size_t seen = firstFound.load(std::memory_order_relaxed);
                            while (b < seen && !firstFound.compare_exchange_weak(seen, b)) {
                            }
                            return true;
                        });
                    };
                    // Positions along the way, as indices: from on, then from the top.
                    const std::size_t a = (from + b * block) % n;
                    const std::size_t length = std::min(block, n - b * block);
                    if (a + length <= n) {
                        forEachRun(entries, a, a + length, first);
                    } else if (!forEachRun(entries, a, n, first)) {
                        forEachRun(entries, 0, a + length - n, first);
                    }
                }
            },
            threads);
        const std::size_t first = firstFound.load();
        return first < blocks ? found[first] : -1;
    }
    long hit = -1;
    if (forward) {
        // From the start to the end of the list, then from the top back to the start.
        const auto first = [&](std::size_t a, std::size_t b) {
            return scanner.scanRun(at, a, b, [&](std::size_t e) {
                hit = static_cast<long>(e);
                return true;
            });
        };
        if (forEachRun(entries, from, n, first) || forEachRun(entries, 0, from, first)) {
            return hit;
        }
        return -1;
    }
    // Backward: the last that holds it up to the start, else the last after it. Each part is
    // read forward, as the filter reads best, to its end.
    const auto last = [&](std::size_t a, std::size_t b) {
        scanner.scanRun(at, a, b, [&](std::size_t e) {
            hit = static_cast<long>(e);
            return false;
        });
        return false;
    };
    forEachRun(entries, 0, from + 1, last);
    if (hit < 0) {
        forEachRun(entries, from + 1, n, last);
    }
    return hit;
}

EntryFinder::Count EntryFinder::count(const EntryStore& entries, long upTo, unsigned threads,
                                      std::size_t leastForThreads) const {
    const std::size_t n = entries.size();
    if (m_folded.empty() || n == 0) {
        return {};
    }
    const Scanner<detail::Fastest> scanner(*this);
    const auto at = [&entries](std::size_t i) { return entries.at(i); };
    std::atomic<std::size_t> total{0};
    std::atomic<std::size_t> before{0};
    // The entries from begin to end, read as the find reads them, every match counted.
    const auto countIn = [&](std::size_t begin, std::size_t end) {
        std::size_t here = 0;
        std::size_t hereBefore = 0;
        forEachRun(entries, begin, end, [&](std::size_t a, std::size_t z) {
            return scanner.scanRun(at, a, z, [&](std::size_t e) {
                ++here;
                hereBefore += static_cast<long>(e) <= upTo;
                return false;
            });
        });
        total += here;
        before += hereBefore;
    };
    std::unique_lock<std::mutex> helpers;
    if (threads > 1 && n >= std::max<std::size_t>(leastForThreads, 2)) {
        helpers = std::unique_lock(findThreads().busy, std::try_to_lock);
    }
    if (!helpers.owns_lock()) {
        countIn(0, n);
        return {total.load(), before.load()};
    }
    const std::size_t block = std::clamp<std::size_t>(leastForThreads / 25, 1, kBlockEntries);
    const std::size_t blocks = (n + block - 1) / block;
    std::atomic<std::size_t> next{0};
    findThreads().split.run(
        threads,
        [&](std::size_t) {
            for (std::size_t b; (b = next.fetch_add(1)) < blocks;) {
                countIn(b * block, std::min(n, (b + 1) * block));
            }
        },
        threads);
    return {total.load(), before.load()};
}

}  // namespace vorlacue
