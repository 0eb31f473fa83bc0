// ICU's own sort keys, made from a table of each character's collation weights instead of by
// ICU's collation iterator, for the texts whose characters all have weights of their own.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;
struct USet;
struct UCollationElements;

namespace vorlacue {

class QuickKeys {
public:
    // For collator, which is used only here from now on (it is the table's own copy). A
    // collator whose settings the table cannot follow leaves it covering nothing.
    explicit QuickKeys(UCollator* collator);
    QuickKeys(const QuickKeys&) = delete;
    QuickKeys& operator=(const QuickKeys&) = delete;
    ~QuickKeys();

    // Builds the part of the table that nearly every list needs (Latin, Greek, Cyrillic and
    // the punctuation); the rest is built as texts need it.
    void prepare() const;
    // Whether the table covers anything: else every key is ICU's to make.
    bool usable() const { return m_usable; }
    // The bytes from..from+count of the text's sort key, as ucol_nextSortKeyPart gives them
    // (ucol_getSortKey's without the closing 0), into out, and how many there were: fewer
    // than count only where the key ends. Nothing where the text holds a character, before
    // those bytes are made, whose weights the table does not know: ICU then makes them.
    std::optional<std::size_t> keyBytes(std::u16string_view text, std::size_t from,
                                        unsigned char* out, std::size_t count) const;

private:
    struct Weight {
        std::uint32_t primary;
        std::uint16_t secondary;
    };
    // A character's weights: count of them from first on, none for an ignorable one.
    struct Entry {
        std::uint32_t first;
        std::uint16_t count;
        bool covered;
        // Whether a mark stands first in its decomposition, which can join a contraction of
        // the character before.
        bool markFirst;
        std::uint16_t guard;  // 0, or 1 + the contractions' next characters' set it begins
    };
    // Whether next, after the character of entry e, may join it in a contraction.
    bool joins(const Entry& e, const Entry& next, char16_t c) const;
    // 256 code points' entries, made the first time a text holds one of them.
    struct Block {
        std::array<Entry, 256> entries{};
        std::vector<Weight> weights;
    };

    // Marks the characters whose weights depend on their neighbours.
    bool listExcluded(const USet* contractions, const USet* withPrefixes);
    // The block of the code points high * 256 on, built if need be; none where another thread
    // is building one and wait is false.
    const Block* block(unsigned high, bool wait = false) const;
    void build(unsigned high, bool wait) const;
    // The character's weights from ICU's collation elements; false where it has none of its
    // own to give.
    bool weightsOf(UCollationElements* elements, const char16_t& c, std::vector<Weight>& out) const;
    // Where a key's bytes go: those from..end of it, into out.
    struct Sink;
    // The key the weights each(f) hands to f in turn make, as ICU writes it, until the sink
    // is full. f returns false when it wants no more.
    // False where each(f) returns false: a character it met has no weights in the table.
    template <class Each>
    bool write(const Each& each, Sink& sink) const;
    // Whether the weights' key is the one ICU makes of text.
    bool agrees(std::u16string_view text, const std::vector<Weight>& weights) const;

    UCollator* m_collator;
    bool m_usable = false;
    bool m_backwards = false;
    bool m_fcdOnly = false;
    bool m_reordered = false;
    std::vector<bool> m_excluded;  // by BMP code point: in a prefix rule
    // By BMP code point: 0, or 1 + the index in m_follows of the characters that follow it in
    // its contractions.
    std::vector<std::uint16_t> m_guard;
    std::vector<std::u16string> m_follows;
    mutable std::array<std::atomic<const Block*>, 256> m_blocks{};
    mutable std::mutex m_building;
    mutable std::vector<std::unique_ptr<Block>> m_owned;
    // By lead byte of the key: -1 not compressed, 1 compressed, 0 not known yet.
    mutable std::array<std::int8_t, 256> m_compressible{};
    // By lead byte of a collation element, where it goes in the key: 0 not known yet, -2
    // to more places than one.
    mutable std::array<std::int16_t, 256> m_leadTo{};
};

}  // namespace vorlacue
