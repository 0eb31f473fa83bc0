// The order the playlist list sorts in: alphabetical as a reader of the user's language
// expects, by the Unicode collation of the user's locale, without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace vorlacue {

struct EntryParts;
class QuickKeys;

class ListOrder {
public:
    // The collation of an ICU locale name ("de", "sv_SE"); "" is the root collation, which
    // also stands in for a locale ICU does not know.
    explicit ListOrder(const std::string& locale);
    // The locale LC_ALL, LC_COLLATE or LANG names, the first that is set and not empty.
    // C and POSIX (with any codeset) mean the root collation, not an order of code units.
    static ListOrder fromEnvironment();
    // The user's order: fromEnvironment() as it was on first use.
    static const ListOrder& user();

    ListOrder(ListOrder&& other) noexcept;
    ListOrder& operator=(ListOrder&&) = delete;
    ListOrder(const ListOrder&) = delete;
    ListOrder& operator=(const ListOrder&) = delete;
    ~ListOrder();

    // The locale whose collation ICU actually uses; "root" for the root collation.
    std::string locale() const;

    // Keys are made quicker from a table of ICU's own weights, built on a thread of its own
    // (until it is built the keys are ICU's, the same bytes). Building takes some
    // milliseconds, ICU's list of contractions most of them: a first sort would wait for it
    // or share the machine with it, so the sort and the upper bound begin it only once they
    // are done. This begins it, once, without waiting.
    void beginPreparing() const;
    // The same, waiting until the table is built.
    void prepare() const;

    // <0, 0 or >0: by the titles, and by the paths only where the titles are equal (ICU
    // ignores a TAB, so the whole strings compared as one text would mix the two). Case is
    // not regarded, and accents count only where the letters are equal. The entries' sort
    // keys (keyBytes) decide, made only as far as they differ, so that every comparison
    // gives the order the Load sort gives.
    int compare(std::u16string_view a, std::u16string_view b) const;
    bool less(std::u16string_view a, std::u16string_view b) const { return compare(a, b) < 0; }

    // An entry with its whole sort key, made once for comparing many entries with it.
    struct Keyed {
        std::u16string_view entry;
        std::u16string_view title;
        std::u16string_view path;
        std::vector<unsigned char> key;
        std::size_t titleBytes = 0;  // the title's key and the mark after it
        // The bytes of the first level of the title's key and of the path's, which tell
        // how much key a code unit makes.
        std::size_t titleLetters = 0;
        std::size_t pathLetters = 0;
    };
    Keyed keyed(std::u16string_view entry) const;
    // compare(entry, other.entry), making only the key of entry, and only as far as it
    // differs.
    int compare(std::u16string_view entry, const Keyed& other) const;

    // Where a sort key of an entry continues: which part comes next and how far ICU got.
    struct KeyPlace {
        std::uint32_t state[2] = {0, 0};
        std::uint32_t part = 0;  // 0 the title's key, 1 the mark after it, 2 the path's, 3 done
        // Who makes this part's key: 0 not known yet, 1 the quick keys (state[0] counts the
        // bytes given), 2 ICU alone (state is ICU's own).
        std::uint32_t maker = 0;
    };
    // Writes the next bytes of the entry's sort key, up to count of them, from place on, and
    // moves place past them; fewer than count only where the key has ended. Compared as
    // unsigned bytes, keys compare as compare() does, and a key never holds a 0 byte.
    std::size_t keyBytes(std::u16string_view entry, KeyPlace& place, unsigned char* out,
                         std::size_t count) const;

private:
    // A collator of the calling thread's own, since one UCollator is not to be used by two
    // threads at once.
    UCollator* collator() const;
    // The table that makes most keys without ICU's collation iterator; none until it is
    // built (the first call begins that) or where it cannot be.
    const QuickKeys* quickKeys() const;
    std::size_t keyBytes(const EntryParts& parts, KeyPlace& place, unsigned char* out,
                         std::size_t count) const;
    // The rest of the two keys from the places given, which lie at the same byte of each.
    int compareRest(const EntryParts& a, KeyPlace& placeA, const EntryParts& b,
                    KeyPlace& placeB) const;

    UCollator* m_collator;
    std::uint64_t m_id;
    struct Quick;
    std::shared_ptr<Quick> m_quick;  // shared with the thread that builds the table
};

// The user's order, as add sorted and Load use it.
inline int compareEntries(std::u16string_view a, std::u16string_view b) {
    return ListOrder::user().compare(a, b);
}

inline bool entryLess(std::u16string_view a, std::u16string_view b) {
    return compareEntries(a, b) < 0;
}

}  // namespace vorlacue
