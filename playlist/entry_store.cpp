#include "entry_store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

#include "list_order.h"

namespace vorlacue {

EntryStore::EntryStore(std::u16string pool, std::vector<Span> spans)
    : m_pool(std::move(pool)), m_spans(std::move(spans)) {
    for (const Span& s : m_spans) {
        m_liveChars += s.length;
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

void EntryStore::reserve(std::size_t entries, std::size_t chars) {
    m_spans.reserve(entries);
    m_pool.reserve(chars);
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

// Sorting 100,000 entries compares each with many others; following each comparison into the
// pool misses the cache. So each entry first gets a short key that decides most comparisons
// on its own: its first units, folded, as bytes, in an order that agrees with list order.
//   1..0x7F  a folded unit below 0x80
//   0        the entry ended here (and all further bytes are 0)
//   0xFF     any other unit: the key cannot tell, compare the entries (and all further bytes
//            are 0xFF)
struct SortKey {
    static constexpr std::size_t kWords = 3;
    static constexpr std::size_t kUnits = kWords * 8;
    std::array<std::uint64_t, kWords> words;
    std::size_t index;
};

SortKey makeKey(std::u16string_view text, std::size_t index) {
    unsigned char bytes[SortKey::kUnits] = {};
    const std::size_t n = std::min(text.size(), SortKey::kUnits);
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t f = foldCase(text[i]);
        if (f == 0 || f >= 0x80) {
            std::memset(bytes + i, 0xFF, SortKey::kUnits - i);
            break;
        }
        bytes[i] = static_cast<unsigned char>(f);
    }
    SortKey key{};
    for (std::size_t w = 0; w < SortKey::kWords; ++w) {
        std::uint64_t v = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            v = v << 8 | bytes[w * 8 + b];  // big-endian: integer order is byte order
        }
        key.words[w] = v;
    }
    key.index = index;
    return key;
}

}  // namespace

void EntryStore::sortStable() {
    std::vector<SortKey> keys;
    keys.reserve(m_spans.size());
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        keys.push_back(makeKey(at(i), i));
    }
    // Equal entries are ordered by their index, which makes the unstable sort stable.
    auto less = [this](const SortKey& a, const SortKey& b) {
        for (std::size_t w = 0; w < SortKey::kWords; ++w) {
            if (a.words[w] != b.words[w]) {
                const int shift = 56 - (__builtin_clzll(a.words[w] ^ b.words[w]) & ~7);
                const unsigned ba = static_cast<unsigned>(a.words[w] >> shift) & 0xFF;
                const unsigned bb = static_cast<unsigned>(b.words[w] >> shift) & 0xFF;
                if (ba != 0xFF && bb != 0xFF) {
                    return ba < bb;
                }
                break;
            }
        }
        if ((a.words[SortKey::kWords - 1] & 0xFF) == 0 && a.words == b.words) {
            return a.index < b.index;  // both ended inside the key: equal entries
        }
        const int c = compareEntries(at(a.index), at(b.index));
        return c != 0 ? c < 0 : a.index < b.index;
    };
    std::sort(keys.begin(), keys.end(), less);
    std::vector<Span> sorted;
    sorted.reserve(m_spans.size());
    for (const SortKey& k : keys) {
        sorted.push_back(m_spans[k.index]);
    }
    m_spans.swap(sorted);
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
