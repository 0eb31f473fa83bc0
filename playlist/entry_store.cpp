#include "entry_store.h"

#include <algorithm>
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

void EntryStore::sortStable() {
    const std::u16string_view pool(m_pool);
    std::stable_sort(m_spans.begin(), m_spans.end(), [pool](const Span& a, const Span& b) {
        return entryLess(pool.substr(a.offset, a.length), pool.substr(b.offset, b.length));
    });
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
