#include "playlist/list_order.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "list_texts.h"
#include "playlist/memory_list.h"

namespace vorlacue {
namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(ListOrder, ComparesWholeEntriesIgnoringCase) {
    struct Case {
        std::u16string_view a, b;
        int expected;
    };
    const Case cases[] = {
        {u"abc\t/x", u"ABC\t/x", 0},
        {u"Song\t/a", u"song\t/b", -1},  // equal titles: the path decides
        {u"ab\t/z", u"ab c\t/a", -1},    // TAB sorts below the space
        {u"ab\t/z", u"abc\t/a", -1},     // a shorter title comes first
        {u"\t/z", u"a\t/a", -1},         // an empty title comes first of all
        {u"ab", u"abc", -1},
        {u"Zebra", u"apple", 1},
        {u"[", u"Z", -1},                         // letters compare as lower case
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", 0},  // Été
        {u"\u0391\u0392\u0393\u03A3", u"\u03B1\u03B2\u03B3\u03C2", 0},    // ΑΒΓΣ / αβγς
        {u"\u0416\u0423\u041A \u0401", u"\u0436\u0443\u043A \u0451", 0},  // ЖУК Ё
        {u"\u0100\u0178", u"\u0101\u00FF", 0},                            // Āŷ
        {u"\uFF21", u"\uFF41", 0},                                        // fullwidth A
        {u"a\xDC80", u"A\xDC81", -1},  // escaped bytes compare by value
        {u"", u"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(compareEntries(c.a, c.b)), c.expected)
            << std::string(c.a.begin(), c.a.end()) << " vs " << std::string(c.b.begin(), c.b.end());
        EXPECT_EQ(sign(compareEntries(c.b, c.a)), -c.expected);
    }
}

TEST(ListOrder, FoldsWhatUnicodeFolds) {
    struct Case {
        char16_t from, to;
    };
    const Case cases[] = {
        {0x01A6, 0x0280},                    // Latin Ʀ, folded outside its block
        {0x023A, 0x2C65},                    // Ⱥ
        {0x023E, 0x2C66},                    // Ⱦ
        {0x2126, 0x03C9},                    // Ohm sign, with Greek omega
        {0x212A, u'k'},                      // Kelvin sign
        {0x212B, 0x00E5},                    // Angstrom sign
        {0x10C7, 0x2D27},                    // Georgian Asomtavruli
        {0x1C90, 0x10D0},                    // Georgian Mtavruli
        {0x13F8, 0x13F0},                    // Cherokee small letters fold to the capitals
        {0xAB70, 0x13A0}, {0x1E9E, 0x00DF},  // capital sharp s
        {0x00DF, 0x00DF},                    // its full folding "ss" would change the length
        {0x0130, 0x0130},                    // dotted I folds only in Turkish
        {0xD83D, 0xD83D},                    // a unit of a surrogate pair stays as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(foldCase(c.from)), static_cast<int>(c.to))
            << std::hex << static_cast<int>(c.from);
        const std::u16string a = {u'x', c.from, u'\t'};
        const std::u16string b = {u'X', c.to, u'\t'};
        EXPECT_EQ(compareEntries(a, b), 0) << std::hex << static_cast<int>(c.from);
    }
}

TEST(ListOrder, FoldsEveryBmpCharacterAsCaseFoldingTxtSays) {
    // The committed table against the data it was generated from, where the machine has it
    // (Debian's unicode-data, which the setup script installs).
    std::ifstream data("/usr/share/unicode/CaseFolding.txt");
    if (!data) {
        GTEST_SKIP() << "no /usr/share/unicode/CaseFolding.txt (package unicode-data)";
    }
    std::vector<char16_t> expected(0x10000);
    for (unsigned c = 0; c < expected.size(); ++c) {
        expected[c] = static_cast<char16_t>(c);
    }
    std::string line;
    int folds = 0;
    while (std::getline(data, line)) {
        unsigned from = 0;
        char status = 0;
        unsigned to = 0;
        if (std::sscanf(line.c_str(), "%x; %c; %x;", &from, &status, &to) == 3 &&
            (status == 'C' || status == 'S') && from < 0x10000) {
            expected[from] = static_cast<char16_t>(to);
            ++folds;
        }
    }
    ASSERT_GT(folds, 1000);
    for (unsigned c = 0; c < expected.size(); ++c) {
        ASSERT_EQ(static_cast<int>(foldCase(static_cast<char16_t>(c))),
                  static_cast<int>(expected[c]))
            << std::hex << c;
    }
}

TEST(AddSorted, EqualEntriesGoAfterTheOnesAlreadyThere) {
    MemoryList list;
    for (const char16_t* t : {u"b\t/1", u"A\t/1", u"a\t/1", u"B\t/1", u"a\t/1"}) {
        list.addSorted(t);
    }
    const std::vector<std::u16string> expected = {u"A\t/1", u"a\t/1", u"a\t/1", u"b\t/1", u"B\t/1"};
    EXPECT_EQ(texts(list), expected);
}

TEST(AddSorted, BulkGivesWhatAddingEachInTurnGives) {
    // Many ties in different cases, so that any instability in the bulk sort shows.
    std::mt19937 rng(7);
    const std::u16string pieces[] = {u"a", u"A", u"b", u"B", u"\u00E9", u"\u00C9", u"\t", u" "};
    EntryStore batch;
    MemoryList oneByOne;
    for (int i = 0; i < 2000; ++i) {
        std::u16string t;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < n; ++k) {
            t += pieces[rng() % std::size(pieces)];
        }
        batch.push_back(t);
        oneByOne.addSorted(t);
    }
    MemoryList bulk;
    bulk.replaceSorted(std::move(batch));
    EXPECT_EQ(texts(bulk), texts(oneByOne));

    // Input already in list order, and the same with one entry out of place.
    std::vector<std::u16string> sorted = texts(oneByOne);
    for (int outOfPlace = 0; outOfPlace < 2; ++outOfPlace) {
        if (outOfPlace) {
            std::swap(sorted[10], sorted[1500]);
        }
        EntryStore again;
        MemoryList again1By1;
        for (const auto& t : sorted) {
            again.push_back(t);
            again1By1.addSorted(t);
        }
        MemoryList reloaded;
        reloaded.replaceSorted(std::move(again));
        EXPECT_EQ(texts(reloaded), texts(again1By1));
    }

    // On a list that already holds entries, which go first, as Load empties the list.
    EntryStore more;
    MemoryList fresh;
    for (const char16_t* t : {u"b", u"A", u"zz", u""}) {
        more.push_back(t);
        fresh.addSorted(t);
    }
    bulk.replaceSorted(std::move(more));
    EXPECT_EQ(texts(bulk), texts(fresh));
}

}  // namespace
}  // namespace vorlacue
