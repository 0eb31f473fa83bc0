#include "entry_store.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/threads/work_split.h"
#include "entry.h"
#include "list_order.h"

namespace vorlacue {
namespace {

// A chunk of 128 KB: compacting one, the largest pause an edit can meet, copies at most that
// much, while a list of 100,000 entries needs only a few hundred of them.
constexpr std::size_t kChunkUnits = std::size_t{1} << 16;
// Lists of a few entries get small chunks; a store grows its chunks as it grows.
constexpr std::size_t kMinChunkUnits = 256;
// Text this long gets a chunk of its own, so that no chunk ends in a large unused tail.
constexpr std::size_t kOwnChunkUnits = kChunkUnits / 16;

// Helpers for a sort or a layout of a large list, which split the work into pieces that
// never depend on each other, so the result is the same on any number of processors.
unsigned helpersFor(std::size_t entries) {
    constexpr std::size_t kWorthIt = 16384;
    return entries < kWorthIt ? 1 : threadsWorthUsing();
}

}  // namespace

EntryStore::EntryStore(std::u16string pool, const std::vector<Span>& spans) {
    std::vector<Slot> slots;
    slots.reserve(spans.size());
    for (const Span& s : spans) {
        slots.push_back({pool.data() + s.offset, s.length});
    }
    layOut(std::move(slots));
}

EntryStore::EntryStore(const EntryStore& other) {
    layOut(other.m_slots);
}

EntryStore& EntryStore::operator=(const EntryStore& other) {
    if (this != &other) {
        *this = EntryStore(other);
    }
    return *this;
}

EntryStore::EntryStore(EntryStore&& other) noexcept
    : m_slots(std::move(other.m_slots)),
      m_chunks(std::move(other.m_chunks)),
      m_open(std::exchange(other.m_open, nullptr)),
      m_liveChars(std::exchange(other.m_liveChars, 0)) {
    other.m_slots.clear();
    other.m_chunks.clear();
}

EntryStore& EntryStore::operator=(EntryStore&& other) noexcept {
    EntryStore taken(std::move(other));
    m_slots.swap(taken.m_slots);
    m_chunks.swap(taken.m_chunks);
    std::swap(m_open, taken.m_open);
    std::swap(m_liveChars, taken.m_liveChars);
    return *this;
}

EntryStore::~EntryStore() = default;

EntryStore EntryStore::share() const {
    EntryStore shared;
    shared.m_slots = m_slots;
    shared.m_chunks = m_chunks;
    shared.m_liveChars = m_liveChars;
    // No open chunk: text the copy takes goes into chunks of its own, as text this store takes
    // goes on into its open chunk, past what the copy holds of it.
    return shared;
}

EntryStore::Chunk& EntryStore::newChunk(std::size_t capacity) {
    auto text = std::make_shared_for_overwrite<char16_t[]>(capacity);
    const char16_t* const key = text.get();
    return m_chunks.emplace(key, Chunk{std::move(text), capacity, 0, 0}).first->second;
}

// Copies the text into free room of a chunk and returns where it now lies. The text may lie
// in the store itself: chunks never move, and the one it came from is only ever compacted
// after it has been copied.
const char16_t* EntryStore::place(std::u16string_view text) {
    const std::size_t n = text.size();
    const auto copyInto = [&text, n](Chunk& chunk) {
        char16_t* const d = chunk.text.get() + chunk.used;
        std::memcpy(d, text.data(), n * sizeof(char16_t));
        chunk.used += n;
        chunk.live += n;
        return d;
    };
    if (m_open != nullptr && m_open->capacity - m_open->used >= n) {
        return copyInto(*m_open);
    }
    if (n >= kOwnChunkUnits) {
        return copyInto(newChunk(n));
    }
    Chunk* const closed = m_open;
    m_open = &newChunk(std::max(n, std::clamp(m_liveChars / 4, kMinChunkUnits, kChunkUnits)));
    const char16_t* const placed = copyInto(*m_open);
    // Text erased while the chunk took new text was left alone; it is won back now.
    if (closed != nullptr && wasteful(*closed)) {
        compact(m_chunks.find(closed->text.get()));
    }
    return placed;
}

// Free room for at most most units at the end of the open chunk, opening one where it has
// too little; text long enough to want a chunk of its own gets one, as place gives it. Its
// room is left as it came: pages never written to take no memory.
char16_t* EntryStore::roomAtEnd(std::size_t most) {
    if (m_open == nullptr || m_open->capacity - m_open->used < most) {
        if (most >= kOwnChunkUnits) {
            m_filling = &newChunk(most);
            return m_filling->text.get();
        }
        Chunk* const closed = m_open;
        m_open =
            &newChunk(std::max(most, std::clamp(m_liveChars / 4, kMinChunkUnits, kChunkUnits)));
        if (closed != nullptr && wasteful(*closed)) {
            compact(m_chunks.find(closed->text.get()));
        }
    }
    m_filling = m_open;
    return m_open->text.get() + m_open->used;
}

// The units written at roomAtEnd become the last entry.
void EntryStore::commitAtEnd(std::size_t units) {
    Chunk& chunk = *std::exchange(m_filling, nullptr);
    char16_t* const text = chunk.text.get() + chunk.used;
    if (units == 0 && &chunk != m_open) {
        m_chunks.erase(text);  // a chunk of its own left empty
    } else {
        chunk.used += units;
        chunk.live += units;
    }
    m_slots.push_back({units == 0 ? nullptr : text, units});
    m_liveChars += units;
}

EntryStore::Chunks::iterator EntryStore::chunkOf(const char16_t* text) {
    return std::prev(m_chunks.upper_bound(text));
}

// An eighth of a chunk erased is reason to move the rest out: the text then never takes more
// than 8/7 of the live text (random moves, which erase text everywhere, would otherwise leave
// a list a third larger than its text), and the moves cost a fixed share of the erases.
bool EntryStore::wasteful(const Chunk& chunk) const {
    return chunk.used - chunk.live > chunk.used / 8;
}

void EntryStore::compact(Chunks::iterator chunk) {
    if (chunk->second.live > 0) {
        const auto first = reinterpret_cast<std::uintptr_t>(chunk->second.text.get());
        const std::size_t bytes = chunk->second.used * sizeof(char16_t);
        for (Slot& s : m_slots) {
            if (s.length != 0 && reinterpret_cast<std::uintptr_t>(s.data) - first < bytes) {
                s.data = place({s.data, s.length});
            }
        }
    }
    m_chunks.erase(chunk);
}

// Copies the text of slots, in their order, into new chunks that it fills, and makes them
// the store's entries.
void EntryStore::layOut(std::vector<Slot> slots) {
    Chunks old;
    old.swap(m_chunks);
    m_open = nullptr;
    std::size_t remaining = 0;
    for (const Slot& s : slots) {
        remaining += s.length;
    }
    m_liveChars = remaining;
    // Where each text goes is settled first, in order; the copying, the bulk of the work,
    // can then be shared out.
    const std::size_t n = slots.size();
    const auto to = std::make_unique_for_overwrite<char16_t*[]>(n);
    Chunk* chunk = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t length = slots[i].length;
        if (length == 0) {
            to[i] = nullptr;
            continue;
        }
        if (chunk == nullptr || chunk->capacity - chunk->used < length) {
            chunk = &newChunk(std::max(length, std::min(kChunkUnits, remaining)));
        }
        to[i] = chunk->text.get() + chunk->used;
        chunk->used += length;
        chunk->live += length;
        remaining -= length;
    }
    constexpr std::size_t kPiece = 4096;
    inPieces(helpersFor(n), (n + kPiece - 1) / kPiece, [&slots, &to, n](std::size_t piece) {
        const std::size_t last = std::min(n, (piece + 1) * kPiece);
        constexpr std::size_t kAhead = 8;  // after a sort the texts are read in no useful order
        for (std::size_t i = piece * kPiece; i < last; ++i) {
            if (i + kAhead < last) {
                __builtin_prefetch(slots[i + kAhead].data);
            }
            Slot& s = slots[i];
            if (s.length != 0) {
                std::memcpy(to[i], s.data, s.length * sizeof(char16_t));
            }
            s.data = to[i];
        }
    });
    m_open = chunk;
    m_slots = std::move(slots);
}

void EntryStore::insert(std::size_t index, std::u16string_view text) {
    if (index < m_slots.size() && m_slots.size() == m_slots.capacity()) {
        // Into the middle of a full list, the places grow by a sixteenth, not twice over: a
        // list being edited stays about its size (a move is an insert, then an erase), and
        // doubling would leave half of its places unused for as long as it lives.
        m_slots.reserve(m_slots.size() + std::max<std::size_t>(16, m_slots.size() / 16));
    }
    const Slot slot{text.empty() ? nullptr : place(text), text.size()};
    m_slots.insert(m_slots.begin() + static_cast<std::ptrdiff_t>(index), slot);
    m_liveChars += text.size();
}

void EntryStore::append(const EntryStore& more) {
    const std::size_t n = more.size();
    m_slots.reserve(m_slots.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        push_back(more.at(i));
    }
}

EntryStore EntryStore::joined(std::vector<EntryStore>&& parts) {
    EntryStore all;
    std::size_t n = 0;
    for (const EntryStore& part : parts) {
        n += part.size();
    }
    all.m_slots.reserve(n);
    for (EntryStore& part : parts) {
        all.takeOver(std::move(part));
    }
    return all;
}

void EntryStore::takeOver(EntryStore&& more) {
    EntryStore taken(std::move(more));
    const Chunk* const open = taken.m_open;
    for (auto chunk = taken.m_chunks.begin(); chunk != taken.m_chunks.end();) {
        const auto next = std::next(chunk);
        if (&chunk->second != open) {
            m_liveChars += chunk->second.live;
            m_chunks.insert(taken.m_chunks.extract(chunk));
        }
        chunk = next;
    }
    const auto first =
        reinterpret_cast<std::uintptr_t>(open != nullptr ? open->text.get() : nullptr);
    const std::size_t bytes = open != nullptr ? open->used * sizeof(char16_t) : 0;
    for (const Slot& s : taken.m_slots) {
        if (s.length != 0 && reinterpret_cast<std::uintptr_t>(s.data) - first < bytes) {
            push_back({s.data, s.length});
        } else {
            m_slots.push_back(s);
        }
    }
}

void EntryStore::erase(std::size_t index) {
    const Slot slot = m_slots[index];
    m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(index));
    m_liveChars -= slot.length;
    if (slot.length == 0) {
        return;
    }
    const Chunks::iterator chunk = chunkOf(slot.data);
    chunk->second.live -= slot.length;
    if (&chunk->second == m_open) {
        return;
    }
    if (chunk->second.live == 0 || wasteful(chunk->second)) {
        compact(chunk);
    }
}

EntryStore EntryStore::takeFrom(std::size_t first) {
    if (first == 0) {
        return std::exchange(*this, EntryStore());
    }
    EntryStore tail;
    if (first >= size()) {
        return tail;
    }
    tail.m_slots.reserve(size() - first);
    for (std::size_t i = first; i < size(); ++i) {
        tail.push_back(at(i));
    }
    for (std::size_t i = first; i < size(); ++i) {
        const Slot& slot = m_slots[i];
        m_liveChars -= slot.length;
        if (slot.length != 0) {
            chunkOf(slot.data)->second.live -= slot.length;
        }
    }
    m_slots.resize(first);
    // The places of a long tail would otherwise stay reserved for as long as the store lives.
    if (m_slots.capacity() / 2 > m_slots.size()) {
        m_slots.shrink_to_fit();
    }
    if (m_open != nullptr && m_open->live == 0) {
        m_open = nullptr;
    }
    tidyChunks();
    return tail;
}

// Chunks left empty go; the live text of those left wasteful moves out in one pass over the
// entries, rather than one pass for each such chunk.
void EntryStore::tidyChunks() {
    bool anyLeaving = false;
    for (auto chunk = m_chunks.begin(); chunk != m_chunks.end();) {
        if (&chunk->second == m_open) {
            ++chunk;
        } else if (chunk->second.live == 0) {
            chunk = m_chunks.erase(chunk);
        } else {
            chunk->second.leaving = wasteful(chunk->second);
            anyLeaving = anyLeaving || chunk->second.leaving;
            ++chunk;
        }
    }
    if (!anyLeaving) {
        return;
    }
    for (Slot& s : m_slots) {
        if (s.length != 0 && chunkOf(s.data)->second.leaving) {
            s.data = place({s.data, s.length});
        }
    }
    for (auto chunk = m_chunks.begin(); chunk != m_chunks.end();) {
        chunk = chunk->second.leaving ? m_chunks.erase(chunk) : std::next(chunk);
    }
}

EntryStore EntryStore::picked(const std::vector<std::size_t>& indices) const {
    EntryStore picked;
    picked.m_slots.reserve(indices.size());
    picked.m_chunks = m_chunks;
    for (auto& [key, chunk] : picked.m_chunks) {
        chunk.live = 0;
    }
    for (const std::size_t i : indices) {
        const Slot& slot = m_slots[i];
        picked.m_slots.push_back(slot);
        picked.m_liveChars += slot.length;
        if (slot.length != 0) {
            picked.chunkOf(slot.data)->second.live += slot.length;
        }
    }
    // The chunks that hold little of what was picked let go of the rest now, not when one of
    // their entries next goes: a Delete of most of a list would otherwise keep all of it.
    picked.tidyChunks();
    return picked;
}

void EntryStore::clear() {
    std::vector<Slot>().swap(m_slots);
    m_chunks.clear();
    m_open = nullptr;
    m_liveChars = 0;
}

namespace {

// Sorting 100,000 entries by comparing them means a collation of two texts for each of some
// 1,700,000 comparisons. Instead each entry gets a key, the first bytes of its ICU sort key,
// and the keys are radix sorted, most significant byte first. Keys that tie on all their
// bytes are given the following bytes of their sort keys, so long shared starts ("01 - ",
// a common title) cost a key each, not a comparison each. A sort key never holds a 0 byte:
// 0 only ever stands for its end, and a key that ends sorts before one that goes on.
constexpr std::size_t kKeyBytes = 24;

constexpr std::size_t kKeyWords = kKeyBytes / 8;

// The key's bytes as big-endian words, so that comparing words compares bytes.
struct SortItem {
    std::uint64_t word[kKeyWords];
    std::uint32_t index;
};

// Where an entry's next key starts in its sort key. Each entry keeps its own: two that tie
// on all the bytes so far may still be at different places in ICU's work (one at the end of
// a level, one still inside it).
using KeyPlace = ListOrder::KeyPlace;

void fillKey(const ListOrder& order, std::u16string_view text, KeyPlace& place, SortItem& item) {
    unsigned char key[kKeyBytes];
    const std::size_t b = order.keyBytes(text, place, key, kKeyBytes);
    std::memset(key + b, 0, kKeyBytes - b);
    for (std::size_t w = 0; w < kKeyWords; ++w) {
        std::uint64_t v;
        std::memcpy(&v, key + w * 8, sizeof v);
        if constexpr (std::endian::native == std::endian::little) {
            v = __builtin_bswap64(v);
        }
        item.word[w] = v;
    }
}

unsigned keyByte(const SortItem& item, std::size_t depth) {
    return static_cast<unsigned>(item.word[depth / 8] >> (56 - 8 * (depth % 8))) & 0xFF;
}

bool keyEnded(const SortItem& item) {
    return (item.word[kKeyWords - 1] & 0xFF) == 0;
}

// <0, 0 or >0 by the keys alone.
int compareKeys(const SortItem& a, const SortItem& b) {
    for (std::size_t w = 0; w < kKeyWords; ++w) {
        if (a.word[w] != b.word[w]) {
            return a.word[w] < b.word[w] ? -1 : 1;
        }
    }
    return 0;
}

// How many leading bytes all n keys share, knowing they share depth of them.
std::size_t commonPrefix(const SortItem* items, std::size_t n, std::size_t depth) {
    std::size_t shared = kKeyBytes;
    for (std::size_t i = 1; i < n && shared > depth; ++i) {
        for (std::size_t w = 0; w < kKeyWords; ++w) {
            const std::uint64_t x = items[0].word[w] ^ items[i].word[w];
            if (x != 0) {
                shared =
                    std::min(shared, w * 8 + static_cast<std::size_t>(std::countl_zero(x)) / 8);
                break;
            }
        }
    }
    return std::max(shared, depth);
}

// One sort key of an entry, made as far as comparisons have needed it.
class KeyStream {
public:
    // first is the part it starts at (KeyPlace::part): 0 for the whole key, 2 for the path's.
    explicit KeyStream(std::uint32_t first) : m_first(first) {
        m_place.part = first;
        m_bytes.reserve(128);
    }

    void restart(std::u16string_view entry) {
        m_entry = entry;
        m_place = {};
        m_place.part = m_first;
        m_bytes.clear();
        m_ended = false;
    }

    std::size_t size() const { return m_bytes.size(); }
    const unsigned char* bytes() const { return m_bytes.data(); }

    // Makes the key up to at least want bytes, or to its end, at least part more at a time:
    // ICU makes each part from the start of the text, so a key made in many small parts
    // costs more than the same in one.
    void makeUpTo(const ListOrder& order, std::size_t want, std::size_t part) {
        while (!m_ended && m_bytes.size() < want) {
            const std::size_t at = m_bytes.size();
            const std::size_t count = std::max(part, want - at);
            m_bytes.resize(at + count);
            const std::size_t got = order.keyBytes(m_entry, m_place, m_bytes.data() + at, count);
            m_bytes.resize(at + got);
            m_ended = got < count;
        }
    }

private:
    std::uint32_t m_first;
    std::u16string_view m_entry;
    KeyPlace m_place;
    std::vector<unsigned char> m_bytes;
    bool m_ended = false;
};

// <0, 0 or >0 as the two keys compare, each made only as far as the first byte that
// differs, the first part as long as the code units the texts share suggest.
int compareStreams(const ListOrder& order, KeyStream& a, KeyStream& b, std::size_t shared) {
    constexpr std::size_t kLargest = 256;
    std::size_t part = std::min(8 + shared + shared / 2, kLargest);
    for (std::size_t at = 0;; part = std::min(part * 2, kLargest)) {
        a.makeUpTo(order, at + 1, part);
        b.makeUpTo(order, at + 1, part);
        if (a.size() <= at || b.size() <= at) {
            // A key that ends sorts before one that goes on.
            return (a.size() > at) - (b.size() > at);
        }
        const std::size_t both = std::min(a.size(), b.size()) - at;
        if (const int byBytes = std::memcmp(a.bytes() + at, b.bytes() + at, both); byBytes != 0) {
            return byBytes;
        }
        at += both;
    }
}

std::size_t sharedUnits(std::u16string_view a, std::u16string_view b) {
    const std::size_t most = std::min(a.size(), b.size());
    return static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(most), b.begin()).first -
        a.begin());
}

// An entry's keys, made as far as comparisons with its neighbours need them: in a look along
// the list each entry meets two, and each of its key bytes is made once. These are the keys
// the sort uses, so the look and the sort agree on every pair.
class NeighbourKeys {
public:
    void restart(std::u16string_view entry) {
        m_entry = entry;
        m_parts = splitEntry(entry);
        m_whole.restart(entry);
        m_path.restart(entry);
    }

    friend int compareNeighbours(const ListOrder& order, NeighbourKeys& a, NeighbourKeys& b) {
        if (a.m_entry == b.m_entry) {
            return 0;
        }
        // Equal titles have equal keys, and the marks after them are alike: the paths decide.
        if (a.m_parts.title == b.m_parts.title) {
            return compareStreams(order, a.m_path, b.m_path,
                                  sharedUnits(a.m_parts.path, b.m_parts.path));
        }
        return compareStreams(order, a.m_whole, b.m_whole,
                              sharedUnits(a.m_parts.title, b.m_parts.title));
    }

private:
    std::u16string_view m_entry;
    EntryParts m_parts;
    KeyStream m_whole{0};
    KeyStream m_path{2};
};

class KeySorter {
public:
    KeySorter(const EntryStore& store, const ListOrder& order, SortItem* items, SortItem* scratch,
              KeyPlace* places, WorkSplit& split)
        : m_store(store),
          m_order(order),
          m_items(items),
          m_scratch(scratch),
          m_places(places),
          m_split(split) {}

    // Sorts all n items: the first passes split them into groups, each pass shared out among
    // the threads, and the groups are then sorted side by side. Each group is sorted exactly
    // as it would be alone.
    void sortAll(std::size_t n) {
        const unsigned threads = m_split.threads();
        if (threads > 1) {
            m_setAsideBelow = n / (16 * threads);
        }
        sort(m_items, n, 0, 0);
        m_setAsideBelow = 0;
        std::stable_sort(m_setAside.begin(), m_setAside.end(),
                         [](const Group& a, const Group& b) { return a.n > b.n; });
        m_split.run(m_setAside.size(), [this](std::size_t g) {
            const Group& group = m_setAside[g];
            if (group.refill) {
                refill(group.items, group.n, group.level);
            } else {
                sort(group.items, group.n, group.depth, group.level);
            }
        });
    }

    // Sorts the n items at items, which share their keys' first depth bytes. Every pass is
    // stable, so equal entries keep their order.
    void sort(SortItem* items, std::size_t n, std::size_t depth, unsigned level) {
        if (n < m_setAsideBelow) {
            m_setAside.push_back({items, n, depth, level, false});
        } else if (level > kMaxLevels) {
            // A pathological run of ever longer shared starts: compare the texts.
            compareSort(items, n);
        } else if (n <= kSmall) {
            insertionSort(items, n, level);
        } else {
            depth = commonPrefix(items, n, depth);
            if (depth < kKeyBytes) {
                distribute(items, n, depth, level);
            } else if (!keyEnded(items[0])) {
                // Keys that ended inside are of equal entries, which stay as they are.
                if (m_setAsideBelow > 0) {
                    m_setAside.push_back({items, n, depth, level, true});  // a title many share
                } else {
                    refill(items, n, level);
                }
            }
        }
    }

private:
    static constexpr std::size_t kSmall = 32;  // below this, insertion sort is quicker
    static constexpr unsigned kMaxLevels = 256;
    static constexpr std::size_t kRefillBytes = 256;
    // From this many items a pass is shared out, while the first passes run.
    static constexpr std::size_t kSplitPassFrom = 16384;

    std::u16string_view text(const SortItem& item) const { return m_store.at(item.index); }

    // Puts the n items in the order of their byte at depth, stably, and counts each byte.
    void partition(SortItem* items, std::size_t n, std::size_t depth, std::uint32_t count[256]) {
        SortItem* const scratch = m_scratch + (items - m_items);
        const std::size_t pieces =
            m_setAsideBelow > 0 && n >= kSplitPassFrom ? m_split.threads() : 1;
        if (pieces == 1) {
            for (std::size_t i = 0; i < n; ++i) {
                ++count[keyByte(items[i], depth)];
            }
            std::uint32_t next[256];
            std::uint32_t at = 0;
            for (unsigned b = 0; b < 256; ++b) {
                next[b] = at;
                at += count[b];
            }
            for (std::size_t i = 0; i < n; ++i) {
                scratch[next[keyByte(items[i], depth)]++] = items[i];
            }
            std::memcpy(static_cast<void*>(items), scratch, n * sizeof(SortItem));
            return;
        }
        // Each piece counts its own bytes and then moves its items to the places its counts
        // and those of the pieces before it leave them: the order is that of one pass.
        const std::size_t per = (n + pieces - 1) / pieces;
        std::vector<std::array<std::uint32_t, 256>> next(pieces);
        m_split.run(pieces, [&](std::size_t p) {
            std::array<std::uint32_t, 256>& mine = next[p];
            mine.fill(0);
            for (std::size_t i = p * per; i < std::min(n, (p + 1) * per); ++i) {
                ++mine[keyByte(items[i], depth)];
            }
        });
        std::uint32_t at = 0;
        for (unsigned b = 0; b < 256; ++b) {
            for (std::size_t p = 0; p < pieces; ++p) {
                const std::uint32_t c = next[p][b];
                next[p][b] = at;
                at += c;
                count[b] += c;
            }
        }
        m_split.run(pieces, [&](std::size_t p) {
            std::array<std::uint32_t, 256>& mine = next[p];
            for (std::size_t i = p * per; i < std::min(n, (p + 1) * per); ++i) {
                scratch[mine[keyByte(items[i], depth)]++] = items[i];
            }
        });
        m_split.run(pieces, [&](std::size_t p) {
            const std::size_t first = p * per;
            if (first < n) {
                std::memcpy(static_cast<void*>(items + first), scratch + first,
                            (std::min(n, first + per) - first) * sizeof(SortItem));
            }
        });
    }

    void distribute(SortItem* items, std::size_t n, std::size_t depth, unsigned level) {
        std::uint32_t count[256] = {};
        partition(items, n, depth, count);
        // Buckets are many and mostly small: only the range of bytes that occur is visited.
        unsigned low = 0;
        while (count[low] == 0) {
            ++low;
        }
        unsigned high = 255;
        while (count[high] == 0) {
            --high;
        }
        // Entries that ended at this byte are equal; the rest go one byte deeper.
        std::size_t first = count[low];
        for (unsigned b = low + 1; b <= high; ++b) {
            if (count[b] > 1) {
                sort(items + first, count[b], depth + 1, level + 1);
            }
            first += count[b];
        }
        if (low != 0 && count[low] > 1) {
            sort(items, count[low], depth + 1, level + 1);
        }
    }

    // By the keys alone, stably; then runs of keys that tie go on with their next bytes.
    void insertionSort(SortItem* items, std::size_t n, unsigned level) {
        for (std::size_t i = 1; i < n; ++i) {
            const SortItem item = items[i];
            std::size_t j = i;
            for (; j > 0 && compareKeys(item, items[j - 1]) < 0; --j) {
                items[j] = items[j - 1];
            }
            items[j] = item;
        }
        for (std::size_t first = 0; first < n;) {
            std::size_t last = first + 1;
            while (last < n && compareKeys(items[first], items[last]) == 0) {
                ++last;
            }
            if (last - first > 1 && !keyEnded(items[first])) {
                refill(items + first, last - first, level);
            }
            first = last;
        }
    }

    // Items whose keys are all alike: they get the next bytes of their sort keys. ICU makes
    // each part of a key from the start of the text, and the ties that get this far (equal
    // titles, paths in one folder) share long stretches of key: so each refill of a group
    // asks twice as many bytes as the one before, and a text is walked a few times, not once
    // for every few bytes. Where the titles are equal, their keys are too, and the paths'
    // keys decide at once.
    void refill(SortItem* items, std::size_t n, unsigned level, std::size_t bytes = kKeyBytes) {
        if (level > kMaxLevels) {
            compareSort(items, n);
            return;
        }
        skipEqualTitles(items, n);
        std::vector<unsigned char> keys(n * bytes);
        std::vector<std::uint32_t> order(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Zeros after a key that ended, which sort it before every key that goes on.
            m_order.keyBytes(text(items[i]), m_places[items[i].index], keys.data() + i * bytes,
                             bytes);
            order[i] = static_cast<std::uint32_t>(i);
        }
        const auto keyOf = [&keys, bytes](std::uint32_t i) { return keys.data() + i * bytes; };
        std::stable_sort(order.begin(), order.end(),
                         [&keyOf, bytes](std::uint32_t a, std::uint32_t b) {
                             return std::memcmp(keyOf(a), keyOf(b), bytes) < 0;
                         });
        std::vector<SortItem> sorted(n);
        for (std::size_t i = 0; i < n; ++i) {
            sorted[i] = items[order[i]];
        }
        std::memcpy(static_cast<void*>(items), sorted.data(), n * sizeof(SortItem));
        for (std::size_t first = 0; first < n;) {
            std::size_t last = first + 1;
            while (last < n && std::memcmp(keyOf(order[first]), keyOf(order[last]), bytes) == 0) {
                ++last;
            }
            if (last - first > 1 && keyOf(order[first])[bytes - 1] != 0) {
                refill(items + first, last - first, level + 1, std::min(bytes * 2, kRefillBytes));
            }
            first = last;
        }
    }

    // Items alike in every key byte so far, all still inside their titles' keys: where the
    // titles are the same text, the rest of their keys up to the paths' are the same bytes,
    // and every item goes on at the start of its path's key.
    void skipEqualTitles(const SortItem* items, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (m_places[items[i].index].part >= 2) {
                return;
            }
        }
        const std::u16string_view title = splitEntry(text(items[0])).title;
        for (std::size_t i = 1; i < n; ++i) {
            if (splitEntry(text(items[i])).title != title) {
                return;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            m_places[items[i].index] = KeyPlace{};
            m_places[items[i].index].part = 2;
        }
    }

    // Stable, by comparing the texts.
    void compareSort(SortItem* items, std::size_t n) const {
        std::stable_sort(items, items + n, [this](const SortItem& a, const SortItem& b) {
            return m_order.less(text(a), text(b));
        });
    }

    struct Group {
        SortItem* items;
        std::size_t n;
        std::size_t depth;
        unsigned level;
        bool refill;  // keys alike in every byte, to be refilled
    };

    const EntryStore& m_store;
    const ListOrder& m_order;
    SortItem* const m_items;
    SortItem* const m_scratch;  // as long as m_items: each group uses its own part
    KeyPlace* const m_places;   // by entry index
    WorkSplit& m_split;
    std::size_t m_setAsideBelow = 0;
    std::vector<Group> m_setAside;
};

}  // namespace

void EntryStore::sortStable(const ListOrder& order) {
    const std::size_t n = m_slots.size();
    // The quick keys' table takes about 10 ms to build beside the sort: a sort of 100,000
    // entries (some 16 ms) is done before it helps, one of 1,000,000 is not.
    constexpr std::size_t kPrepareFirst = 250000;
    if (n >= kPrepareFirst) {
        order.beginPreparing();
    }
    // A playlist this program saved is in list order already: then a look at each neighbour
    // is all the sorting it needs.
    // One set of threads for every step, started once.
    WorkSplit split(helpersFor(n));
    constexpr std::size_t kPiece = 4096;
    const std::size_t pieces = (n + kPiece - 1) / kPiece;
    std::atomic<bool> outOfOrder{false};
    split.run(pieces, [this, &order, n, &outOfOrder](std::size_t piece) {
        const std::size_t first = std::max<std::size_t>(piece * kPiece, 1);
        const std::size_t last = std::min(n, (piece + 1) * kPiece);
        if (first >= last) {
            return;
        }
        NeighbourKeys before;
        NeighbourKeys next;
        before.restart(at(first - 1));
        for (std::size_t i = first; i < last && !outOfOrder.load(std::memory_order_relaxed); ++i) {
            next.restart(at(i));
            if (compareNeighbours(order, before, next) > 0) {
                outOfOrder = true;
            }
            std::swap(before, next);
        }
    });
    if (!outOfOrder) {
        m_slots.shrink_to_fit();
        order.beginPreparing();
        return;
    }
    // A list holds fewer entries than an int can count, so a 32-bit index names each.
    std::vector<Slot> sorted;
    {
        const auto items = std::make_unique_for_overwrite<SortItem[]>(n);
        const auto places = std::make_unique<KeyPlace[]>(n);
        split.run(pieces, [this, &order, &items, &places, n](std::size_t piece) {
            for (std::size_t i = piece * kPiece; i < std::min(n, (piece + 1) * kPiece); ++i) {
                items[i].index = static_cast<std::uint32_t>(i);
                fillKey(order, at(i), places[i], items[i]);
            }
        });
        const auto scratch = std::make_unique_for_overwrite<SortItem[]>(n);
        KeySorter(*this, order, items.get(), scratch.get(), places.get(), split).sortAll(n);
        sorted.resize(n);
        split.run(pieces, [this, &sorted, &items, n](std::size_t piece) {
            for (std::size_t i = piece * kPiece; i < std::min(n, (piece + 1) * kPiece); ++i) {
                sorted[i] = m_slots[items[i].index];
            }
        });
    }
    // Only the slots move: the text stays where it is, so a sort never holds the text twice
    // (a Load's peak is the entries once, not twice). A copy lays it out in list order.
    m_slots = std::move(sorted);
    order.beginPreparing();  // for the keys of the sorts and the upper bounds after this one
}

std::size_t EntryStore::upperBound(std::u16string_view text, const ListOrder& order) const {
    // The text's key is made once, and each entry's only as far as it differs from it.
    const ListOrder::Keyed keyed = order.keyed(text);
    const auto it = std::upper_bound(m_slots.begin(), m_slots.end(), keyed,
                                     [&order](const ListOrder::Keyed& k, const Slot& s) {
                                         return order.compare({s.data, s.length}, k) > 0;
                                     });
    order.beginPreparing();
    return static_cast<std::size_t>(it - m_slots.begin());
}

std::size_t EntryStore::heapBytes() const {
    // The slots, the chunks' text, and the map's node for each chunk (three pointers and a
    // colour besides the chunk itself).
    std::size_t bytes = m_slots.capacity() * sizeof(Slot);
    for (const auto& [key, chunk] : m_chunks) {
        bytes += chunk.capacity * sizeof(char16_t) + sizeof(Chunks::value_type) + 32;
    }
    return bytes;
}

}  // namespace vorlacue
