// Finding the entries whose title or path holds a text, case not regarded.
//
// Case is Unicode's simple case folding (CaseFolding.txt, statuses C and S) of every
// character: the BMP through the fold table, characters beyond it through ICU. Simple folding
// maps one character to one, so a text and its folding have the same length, and a match
// lies at the same place in both. Full folding (ß with ss) is not applied.
//
// The search reads the entry store's text itself. A vector filter looks for the places where
// the first two units of the text could begin in any of their case forms, and only those are
// compared in full, so a whole list of 100,000 entries is read in a few milliseconds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "entry_store.h"

namespace vorlacue {

class EntryFinder {
public:
    explicit EntryFinder(std::u16string_view text);

    bool empty() const { return m_folded.empty(); }

    // Whether the entry's title or its path holds the text; a match never runs across the
    // TAB that ends the title.
    bool holds(std::u16string_view entry) const;
    // The same without the vector path, and without any filter: the plain twins the tests
    // hold it against.
    bool holdsScalar(std::u16string_view entry) const;
    bool holdsPlainly(std::u16string_view entry) const;

    // The first entry that holds the text, starting at from and going forward (from, from + 1,
    // ...) or backward (from, from - 1, ...), round the end of the list to where it started;
    // -1 when none does or the text is empty. from must be an index of entries. A list of
    // leastForThreads entries or more is read forward on up to threads threads, a block at a
    // time in the order of the way round, and the answer comes as soon as the block holding
    // the first match and those before it are read; it is the same on any number of threads.
    static constexpr std::size_t kLeastForThreads = 100000;
    long find(const EntryStore& entries, std::size_t from, bool forward, unsigned threads = 1,
              std::size_t leastForThreads = kLeastForThreads) const;

    // How many entries hold the text, and how many of those stand at or before the index
    // upTo (none when it is negative). A list of leastForThreads entries or more is counted
    // on up to threads threads, each its own blocks.
    struct Count {
        std::size_t total = 0;
        std::size_t upTo = 0;
    };
    Count count(const EntryStore& entries, long upTo, unsigned threads = 1,
                std::size_t leastForThreads = kLeastForThreads) const;

private:
    template <class Path>
    class Scanner;
    bool matchesAt(std::u16string_view entry, std::size_t at) const;

    std::u16string m_folded;
    // Every unit that folds to the text's first unit, and to its second.
    std::vector<char16_t> m_first;
    std::vector<char16_t> m_second;
    // Where in the text the filter's pair of units begins.
    std::size_t m_offset = 0;
    bool m_hasTab = false;
};

// The simple case folding of the unit at index i of text, given what stands before it: the
// low half of a surrogate pair folds with its high half.
char16_t foldUnitAt(std::u16string_view text, std::size_t i);

}  // namespace vorlacue
