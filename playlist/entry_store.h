// Compact storage for many entry strings: one character pool plus a span per entry.
//
// A list of 100,000 entries is mostly text; keeping it in one buffer instead of one heap
// string each halves the memory and lets Load hand a whole file's entries over in one move.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlacue {

class EntryStore {
public:
    struct Span {
        std::size_t offset = 0;
        std::size_t length = 0;
    };

    EntryStore() = default;
    // Adopts a pool and the spans that lie in it, in list order. Used by the reader, which
    // builds its entries inside the buffer it was given.
    EntryStore(std::u16string pool, std::vector<Span> spans);
    EntryStore(const EntryStore&) = default;
    EntryStore& operator=(const EntryStore&) = default;
    EntryStore(EntryStore&& other) noexcept;
    // The store moved over is freed here and now, so assigning an empty store gives the
    // memory back.
    EntryStore& operator=(EntryStore&& other) noexcept;

    std::size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }

    // Valid until the store next changes.
    std::u16string_view at(std::size_t index) const {
        const Span& s = m_spans[index];
        return std::u16string_view(m_pool).substr(s.offset, s.length);
    }

    // index <= size(); the text may be a view into this very store.
    void insert(std::size_t index, std::u16string_view text);
    void push_back(std::u16string_view text) { insert(size(), text); }
    // Every entry of more after the last one, in order.
    void append(const EntryStore& more);
    void erase(std::size_t index);
    void clear();

    // Stable sort into list order (equal entries keep their relative order).
    void sortStable();
    // First index whose entry sorts after text; where add sorted puts it.
    std::size_t upperBound(std::u16string_view text) const;

    // Bytes held on the heap, for measurements.
    std::size_t heapBytes() const;

private:
    void compactIfWasteful();

    std::u16string m_pool;
    std::vector<Span> m_spans;
    std::size_t m_liveChars = 0;
};

}  // namespace vorlacue
