#include "entry_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "list_order.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlacue {

EntryStore::EntryStore(std::u16string pool, std::vector<Span> spans)
    : m_pool(std::move(pool)), m_spans(std::move(spans)) {
    for (const Span& s : m_spans) {
        m_liveChars += s.length;
    }
}

EntryStore::EntryStore(EntryStore&& other) noexcept
    : m_pool(std::move(other.m_pool)),
      m_spans(std::move(other.m_spans)),
      m_liveChars(std::exchange(other.m_liveChars, 0)) {}

EntryStore& EntryStore::operator=(EntryStore&& other) noexcept {
    EntryStore taken(std::move(other));
    m_pool.swap(taken.m_pool);
    m_spans.swap(taken.m_spans);
    std::swap(m_liveChars, taken.m_liveChars);
    return *this;
}

void EntryStore::append(const EntryStore& more) {
    const std::size_t n = more.size();
    m_spans.reserve(m_spans.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        push_back(more.at(i));
    }
}

void EntryStore::insert(std::size_t index, std::u16string_view text) {
    const char16_t* poolBegin = m_pool.data();
    const bool aliases =
        !text.empty() && text.data() >= poolBegin && text.data() < poolBegin + m_pool.size();
    Span span{m_pool.size(), text.size()};
    if (aliases) {
        // Appending may move the pool; copy from where the text sits inside it.
        const std::size_t from = static_cast<std::size_t>(text.data() - poolBegin);
        m_pool.append(m_pool, from, text.size());
    } else {
        m_pool.append(text);
    }
    m_spans.insert(m_spans.begin() + static_cast<std::ptrdiff_t>(index), span);
    m_liveChars += text.size();
}

void EntryStore::erase(std::size_t index) {
    m_liveChars -= m_spans[index].length;
    m_spans.erase(m_spans.begin() + static_cast<std::ptrdiff_t>(index));
    compactIfWasteful();
}

void EntryStore::clear() {
    // Give the memory back: a cleared playlist of 100,000 entries should not keep its pool.
    std::u16string().swap(m_pool);
    std::vector<Span>().swap(m_spans);
    m_liveChars = 0;
}

void EntryStore::compactIfWasteful() {
    // Erased text stays in the pool until it outweighs the live text; rebuilding then keeps
    // the cost per erase constant on average.
    const std::size_t dead = m_pool.size() - m_liveChars;
    if (dead < 4096 || dead < m_liveChars) {
        return;
    }
    std::u16string pool;
    pool.reserve(m_liveChars);
    for (Span& s : m_spans) {
        const std::size_t offset = pool.size();
        pool.append(m_pool, s.offset, s.length);
        s.offset = offset;
    }
    m_pool.swap(pool);
}

namespace {

// Sorting 100,000 entries by comparing them means following pointers into the pool and
// mispredicted branches. Instead each entry gets a short key, its first units folded into
// bytes whose order agrees with list order, and the keys are radix sorted; only entries
// whose keys tie, and whose texts go on past what the key can tell, are compared in full.
//   0         the entry has ended (all further bytes are 0 too)
//   1..0x80   a folded unit 0..0x7F, plus one
//   0xFF      a unit of 0x80 or more, greater than all of the above (all further bytes are
//             0xFF too: the key cannot tell these entries apart)
struct SortKey {
    static constexpr std::size_t kBytes = 24;
    unsigned char bytes[kBytes];
    std::uint32_t index;
};

constexpr unsigned char kEnded = 0;
constexpr unsigned char kWide = 0xFF;

SortKey makeKey(std::u16string_view text, std::uint32_t index) {
    SortKey key;
    key.index = index;
#if defined(__SSE2__)
    // The common case, 24 units of ASCII or more, eight units at a time: fold A-Z, add one.
    if (text.size() >= SortKey::kBytes) {
        const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i beforeA = _mm_set1_epi16(u'A' - 1);
        const __m128i afterZ = _mm_set1_epi16(u'Z' + 1);
        __m128i units[3];
        __m128i high = _mm_setzero_si128();
        for (int k = 0; k < 3; ++k) {
            const __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + 8 * k));
            high = _mm_or_si128(high, _mm_and_si128(v, nonAscii));
            const __m128i upper =
                _mm_and_si128(_mm_cmpgt_epi16(v, beforeA), _mm_cmplt_epi16(v, afterZ));
            units[k] = _mm_add_epi16(_mm_add_epi16(v, _mm_and_si128(upper, _mm_set1_epi16(32))),
                                     _mm_set1_epi16(1));
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(key.bytes),
                             _mm_packus_epi16(units[0], units[1]));
            const __m128i last = _mm_packus_epi16(units[2], units[2]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(key.bytes + 16), last);
            return key;
        }
    }
#endif
    const std::size_t n = std::min(text.size(), SortKey::kBytes);
    std::size_t i = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i];
        const char16_t f = c < 0x80 ? (c >= u'A' && c <= u'Z' ? c + 32 : c) : foldCase(c);
        if (f >= 0x80) {
            break;
        }
        key.bytes[i] = static_cast<unsigned char>(f + 1);
    }
    std::memset(key.bytes + i, i < n ? kWide : kEnded, SortKey::kBytes - i);
    return key;
}

// Whether two keys with equal bytes stand for entries that are equal: only when the key
// saw the whole text.
bool keyIsWhole(const SortKey& k) {
    return k.bytes[SortKey::kBytes - 1] == kEnded;
}

// The key's bytes as three big-endian words, so that comparing words compares bytes.
std::uint64_t keyWord(const SortKey& k, std::size_t w) {
    std::uint64_t v;
    std::memcpy(&v, k.bytes + w * 8, sizeof v);
    return __builtin_bswap64(v);
}

int compareKeys(const SortKey& a, const SortKey& b) {
    for (std::size_t w = 0; w < SortKey::kBytes / 8; ++w) {
        const std::uint64_t x = keyWord(a, w);
        const std::uint64_t y = keyWord(b, w);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

bool keyLess(const SortKey& a, const SortKey& b) {
    const int c = compareKeys(a, b);
    return c != 0 ? c < 0 : a.index < b.index;
}

void insertionSort(SortKey* keys, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        const SortKey k = keys[i];
        std::size_t j = i;
        for (; j > 0 && keyLess(k, keys[j - 1]); --j) {
            keys[j] = keys[j - 1];
        }
        keys[j] = k;
    }
}

// How many leading bytes all n keys share, knowing they share depth of them.
std::size_t commonPrefix(const SortKey* keys, std::size_t n, std::size_t depth) {
    std::size_t shared = SortKey::kBytes;
    for (std::size_t i = 1; i < n && shared > depth; ++i) {
        for (std::size_t w = 0; w < SortKey::kBytes / 8; ++w) {
            const std::uint64_t x = keyWord(keys[0], w) ^ keyWord(keys[i], w);
            if (x != 0) {
                shared = std::min(shared, w * 8 + static_cast<std::size_t>(__builtin_clzll(x)) / 8);
                break;
            }
        }
    }
    return std::max(shared, depth);
}

// Most significant byte first: keys equal so far are split by their byte at depth, in a
// stable pass, so that every bucket keeps the original order. The n keys at src end up
// sorted at dst when toDst, else back at src; the other array is scratch, and each pass
// writes into it rather than copying back. Buckets are many and mostly small, so each pass
// only looks at the range of bytes that occur.
void radixSort(SortKey* src, SortKey* dst, std::size_t n, std::size_t depth, bool toDst) {
    constexpr std::size_t kSmall = 16;  // below this, insertion sort is quicker
    if (n > kSmall) {
        depth = commonPrefix(src, n, depth);  // a shared folder or title start is skipped
    }
    if (n <= kSmall || depth == SortKey::kBytes) {
        if (toDst) {
            std::memcpy(dst, src, n * sizeof(SortKey));
        }
        if (depth < SortKey::kBytes) {
            insertionSort(toDst ? dst : src, n);
        }
        return;
    }
    std::size_t count[256];
    unsigned low = 255;
    unsigned high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned b = src[i].bytes[depth];
        low = std::min(low, b);
        high = std::max(high, b);
    }
    std::fill(count + low, count + high + 1, std::size_t{0});
    for (std::size_t i = 0; i < n; ++i) {
        ++count[src[i].bytes[depth]];
    }
    std::size_t start[256];
    std::size_t next[256];
    std::size_t at = 0;
    for (unsigned b = low; b <= high; ++b) {
        start[b] = next[b] = at;
        at += count[b];
    }
    for (std::size_t i = 0; i < n; ++i) {
        dst[next[src[i].bytes[depth]]++] = src[i];
    }
    for (unsigned b = low; b <= high; ++b) {
        if (count[b] == 0) {
            continue;
        }
        // Ended and wide keys are all alike from here on; the rest go one byte deeper.
        if (count[b] > 1 && b != kEnded && b != kWide) {
            radixSort(dst + start[b], src + start[b], count[b], depth + 1, !toDst);
        } else if (!toDst) {
            std::memcpy(src + start[b], dst + start[b], count[b] * sizeof(SortKey));
        }
    }
}

}  // namespace

void EntryStore::sortStable() {
    const std::size_t n = m_spans.size();
    if (n < 2) {
        return;
    }
    if (n > UINT32_MAX) {
        // Beyond what the keys can number: sort by comparing entries.
        const std::u16string_view pool(m_pool);
        std::stable_sort(m_spans.begin(), m_spans.end(), [pool](const Span& a, const Span& b) {
            return entryLess(pool.substr(a.offset, a.length), pool.substr(b.offset, b.length));
        });
        return;
    }
    // A playlist this program saved is in list order already: then a look at each neighbour
    // is all the sorting it needs, and no key needs keeping.
    bool inOrder = true;
    SortKey previous = makeKey(at(0), 0);
    for (std::size_t i = 1; i < n && inOrder; ++i) {
        const SortKey key = makeKey(at(i), static_cast<std::uint32_t>(i));
        const int c = compareKeys(previous, key);
        inOrder = c < 0 || (c == 0 && (keyIsWhole(key) || compareEntries(at(i - 1), at(i)) <= 0));
        previous = key;
    }
    if (inOrder) {
        return;
    }

    std::vector<SortKey> keys;
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys.push_back(makeKey(at(i), static_cast<std::uint32_t>(i)));
    }
    radixSort(keys.data(), std::make_unique_for_overwrite<SortKey[]>(n).get(), n, 0, false);
    // Runs of equal keys that did not see their whole texts: compare those texts. The runs
    // are in the original order, which a stable sort keeps for entries that are equal.
    for (std::size_t first = 0; first < n;) {
        std::size_t last = first + 1;
        while (last < n && compareKeys(keys[last], keys[first]) == 0) {
            ++last;
        }
        if (last - first > 1 && !keyIsWhole(keys[first])) {
            std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(first),
                             keys.begin() + static_cast<std::ptrdiff_t>(last),
                             [this](const SortKey& a, const SortKey& b) {
                                 return compareEntries(at(a.index), at(b.index)) < 0;
                             });
        }
        first = last;
    }
    // Gather the spans in their new order into the keys' own memory, which is already at
    // hand (span i lies before key i, so no key is overwritten before it is read), then put
    // them back into the span array.
    static_assert(sizeof(Span) <= sizeof(SortKey));
    auto* const gathered = reinterpret_cast<unsigned char*>(keys.data());
    for (std::size_t i = 0; i < n; ++i) {
        const Span span = m_spans[keys[i].index];
        std::memcpy(gathered + i * sizeof(Span), &span, sizeof span);
    }
    std::memcpy(static_cast<void*>(m_spans.data()), gathered, n * sizeof(Span));
}

std::size_t EntryStore::upperBound(std::u16string_view text) const {
    const std::u16string_view pool(m_pool);
    const auto it = std::upper_bound(m_spans.begin(), m_spans.end(), text,
                                     [pool](std::u16string_view t, const Span& s) {
                                         return entryLess(t, pool.substr(s.offset, s.length));
                                     });
    return static_cast<std::size_t>(it - m_spans.begin());
}

std::size_t EntryStore::heapBytes() const {
    // The pool's buffer, its terminator included, and the span array.
    const std::size_t poolBytes =
        m_pool.capacity() > 7 ? (m_pool.capacity() + 1) * sizeof(char16_t) : 0;
    return poolBytes + m_spans.capacity() * sizeof(Span);
}

}  // namespace vorlacue
