// Compact storage for many entry strings: their text in a few large chunks, and a pointer
// and a length per entry.
//
// A list of 100,000 entries is mostly text; keeping it in chunks instead of one heap string
// each halves the memory. Chunks, unlike one pool, never move or grow: an edit never copies
// the whole text, text copied from the store itself stays put while it is copied, and text
// erased from a chunk is won back by moving only that chunk's live entries out of it. Text is
// never changed in place either, so stores may share chunks (share()).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "list_order.h"

namespace vorlacue {

class EntryStore {
public:
    struct Span {
        std::size_t offset = 0;
        std::size_t length = 0;
    };

    EntryStore() = default;
    // The entries that lie in pool at spans, in list order. Used by the reader, which builds
    // its entries inside the buffer it was given; they are copied out, so the store holds
    // only their text and not the whole file's.
    EntryStore(std::u16string pool, const std::vector<Span>& spans);
    // A copy lays its entries out afresh, in list order.
    EntryStore(const EntryStore& other);
    EntryStore& operator=(const EntryStore& other);
    EntryStore(EntryStore&& other) noexcept;
    // The store moved over is freed here and now, so assigning an empty store gives the
    // memory back.
    EntryStore& operator=(EntryStore&& other) noexcept;
    ~EntryStore();

    // The same entries in a store that shares their text with this one instead of copying it:
    // only the entries' places are copied. Text never changes once it is in a chunk, so the two
    // may then change, and be read and written on two threads, each on its own: neither writes
    // into a chunk the other holds, and a chunk either lets go of lives on for the other.
    EntryStore share() const;
    // The entries at indices (each below size()), in that order, in a store that shares their
    // text with this one as share() does: a Delete of many entries, or a move of many, costs a
    // pass over their places and not a copy of their text.
    EntryStore picked(const std::vector<std::size_t>& indices) const;

    std::size_t size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }

    // Valid until the store next changes.
    std::u16string_view at(std::size_t index) const {
        const Slot& s = m_slots[index];
        return {s.data, s.length};
    }

    // index <= size(); the text may be a view into this very store.
    void insert(std::size_t index, std::u16string_view text);
    void push_back(std::u16string_view text) { insert(size(), text); }
    // Appends an entry of at most most units, which fill writes at the pointer it is given,
    // returning the end of what it wrote: the text is made in the store's own room, not
    // made elsewhere and copied in, however long it is.
    template <class Fill>
    void emplaceBack(std::size_t most, const Fill& fill) {
        char16_t* const room = roomAtEnd(most);
        commitAtEnd(static_cast<std::size_t>(fill(room) - room));
    }
    // Every entry of more after the last one, in order.
    void append(const EntryStore& more);
    // The entries of parts, one after the other, as one store, taking their text over where
    // it lies: their chunks become its chunks, and only the text in the chunk each was still
    // filling is copied, so that no chunk but the open one is left part empty.
    static EntryStore joined(std::vector<EntryStore>&& parts);
    void erase(std::size_t index);
    void clear();
    // The entries from first on leave this store and come back in one of their own; those
    // before first stay where they are. Costs the tail's text and a pass over the entries'
    // places, never a copy of the entries that stay.
    EntryStore takeFrom(std::size_t first);

    // Stable sort into list order (equal entries keep their relative order). The text stays
    // in its chunks; only the entries' order changes.
    void sortStable(const ListOrder& order = ListOrder::user());
    // First index whose entry sorts after text; where add sorted puts it.
    std::size_t upperBound(std::u16string_view text,
                           const ListOrder& order = ListOrder::user()) const;

    // Bytes held on the heap, for measurements.
    std::size_t heapBytes() const;

private:
    struct Slot {
        const char16_t* data;
        std::size_t length;
    };
    struct Chunk {
        std::shared_ptr<char16_t[]> text;
        std::size_t capacity = 0;
        std::size_t used = 0;
        std::size_t live = 0;
        bool leaving = false;  // its text is being moved out (tidyChunks)
    };
    // By address, so the chunk holding an entry's text is found from the entry alone.
    using Chunks = std::map<const char16_t*, Chunk, std::less<>>;

    Chunk& newChunk(std::size_t capacity);
    const char16_t* place(std::u16string_view text);
    char16_t* roomAtEnd(std::size_t most);
    void commitAtEnd(std::size_t units);
    Chunks::iterator chunkOf(const char16_t* text);
    bool wasteful(const Chunk& chunk) const;
    void compact(Chunks::iterator chunk);
    void tidyChunks();
    void layOut(std::vector<Slot> slots);
    void takeOver(EntryStore&& more);

    std::vector<Slot> m_slots;
    Chunks m_chunks;
    // Where new text goes; nullptr when no chunk has room yet.
    Chunk* m_open = nullptr;
    // The chunk roomAtEnd gave room in, until commitAtEnd takes it.
    Chunk* m_filling = nullptr;
    std::size_t m_liveChars = 0;
};

}  // namespace vorlacue
