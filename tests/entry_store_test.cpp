#include "playlist/entry_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "list_reference.h"
#include "list_texts.h"
#include "playlist/list_order.h"
#include "playlist/memory_list.h"

namespace vorlacue {
namespace {

TEST(MemoryList, RefusesIndicesOutOfRangeWithoutHarm) {
    MemoryList list;
    EXPECT_EQ(list.insertAt(1, u"x"), -1);
    EXPECT_EQ(list.insertAt(-2, u"x"), -1);
    EXPECT_EQ(list.append(u"a"), 0);
    EXPECT_EQ(list.insertAt(1, u"b"), 1);  // one past the end is the end
    EXPECT_FALSE(list.deleteAt(2));
    EXPECT_FALSE(list.deleteAt(-1));
    EXPECT_FALSE(list.select(2));
    EXPECT_FALSE(list.select(-2));
    EXPECT_EQ(list.textAt(2), u"");
    EXPECT_EQ(list.textAt(-1), u"");
    EXPECT_EQ(texts(list), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(list.currentSelection(), -1);
}

TEST(MemoryList, SelectionFollowsItsItemAndGoesWithIt) {
    MemoryList list;
    for (const char16_t* t : {u"a", u"b", u"c", u"d"}) {
        list.append(t);
    }
    ASSERT_TRUE(list.select(2));  // "c"
    list.insertAt(0, u"new");
    EXPECT_EQ(list.currentSelection(), 3);
    list.deleteAt(0);
    EXPECT_EQ(list.currentSelection(), 2);
    list.deleteAt(3);  // after the selection: no change
    EXPECT_EQ(list.currentSelection(), 2);
    list.appendBulk(storeOf({u"e", u"f"}));
    EXPECT_EQ(list.currentSelection(), 2);
    list.deleteAt(2);
    EXPECT_EQ(list.currentSelection(), -1);
    list.select(0);
    list.replaceAll(storeOf({u"x"}));
    EXPECT_EQ(list.currentSelection(), -1);
    list.select(0);
    list.removeAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.currentSelection(), -1);
    EXPECT_TRUE(list.select(-1));
}

TEST(MemoryList, BehavesAsThePlainListUnderRandomOperations) {
    MemoryList list;
    expectSameAsReference(list, 3000, 11);
}

TEST(MemoryList, InsertsAViewOfItsOwnItems) {
    // Moving an item is "insert a copy of its text, delete the old one"; the text handed in
    // points into the list itself, which must survive the list's storage growing.
    MemoryList list;
    for (int i = 0; i < 200; ++i) {
        list.append(u"entry " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
    }
    for (int round = 0; round < 300; ++round) {
        const std::u16string expected(list.textAt(150));
        ASSERT_EQ(list.insertAt(149, list.textAt(150)), 149);
        ASSERT_EQ(list.textAt(149), expected);
        ASSERT_TRUE(list.deleteAt(151));
    }
}

// Long random runs of edits, with entries far longer than usual now and then, so that the
// store's text is laid out, compacted and grown along the way.
TEST(EntryStore, KeepsEntriesThroughRandomEdits) {
    std::mt19937 random(3);
    EntryStore store;
    Texts model;
    // Stores that share the text of the store as it was, and go on changing on their own.
    std::vector<std::pair<EntryStore, Texts>> shares;
    for (int step = 0; step < 20000; ++step) {
        const std::size_t n = model.size();
        std::u16string text = randomEntry(random);
        if (random() % 500 == 0) {
            text.append(20000 + random() % 100000, static_cast<char16_t>(u'a' + random() % 26));
        }
        const unsigned what = random() % 100;
        if (what < 40 || n == 0) {
            const std::size_t at = random() % (n + 1);
            store.insert(at, text);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), text);
        } else if (what < 45) {
            // UP and DOWN hand in a view of the store's own text.
            const std::size_t from = random() % n;
            const std::size_t at = random() % (n + 1);
            const std::u16string copy = model[from];
            store.insert(at, store.at(from));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), copy);
        } else if (what < 88) {
            const std::size_t at = random() % n;
            store.erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (what < 89) {
            const Texts more = randomEntries(random, random() % 100);
            store.append(storeOf(more));
            model.insert(model.end(), more.begin(), more.end());
        } else if (what < 90 && n < 100) {
            // A store with erased text in its pool, and the store itself.
            const Texts before = model;
            if (random() % 2 == 0) {
                const EntryStore copy = store;
                store.append(copy);
            } else {
                store.append(store);
            }
            model.insert(model.end(), before.begin(), before.end());
        } else if (what < 90) {
            store.sortStable();
            std::stable_sort(model.begin(), model.end(), entryLess);
        } else if (what < 91) {
            EntryStore copy = store;
            store = std::move(copy);
        } else if (what < 92 && step % 3 == 0) {
            EntryStore shared = store.share();
            Texts expected = model;
            const std::size_t at = random() % (n + 1);
            shared.insert(at, text);
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), text);
            if (n > 0) {
                const std::size_t gone = random() % n;
                shared.erase(gone);
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(gone));
            }
            shares.emplace_back(std::move(shared), std::move(expected));
            if (shares.size() > 4) {
                shares.erase(shares.begin());
            }
        } else if (what < 92 && step % 3 == 1) {
            // Some of the entries, in another order (a Delete or a move of many), and the
            // store goes on from them.
            std::vector<std::size_t> indices;
            for (std::size_t i = 0; i < n; ++i) {
                if (random() % 4 != 0) {
                    indices.push_back(i);
                }
            }
            std::shuffle(indices.begin(), indices.end(), random);
            Texts picked;
            for (const std::size_t i : indices) {
                picked.push_back(model[i]);
            }
            store = store.picked(indices);
            model = std::move(picked);
        } else if (what < 96 && what >= 93) {
            // Made in place, in room that may be more than it takes: a long one, or an empty
            // one in much room, in a chunk of its own.
            if (random() % 4 == 0) {
                text.clear();
            }
            const std::size_t room = text.size() + random() % 3 * 5000;
            store.emplaceBack(
                room, [&text](char16_t* d) { return std::copy(text.begin(), text.end(), d); });
            model.push_back(text);
        } else if (what < 93) {
            // Undo of an append, or of several.
            const std::size_t first = random() % (n + 1);
            const EntryStore tail = store.takeFrom(first);
            ASSERT_EQ(textsOf(tail),
                      Texts(model.begin() + static_cast<std::ptrdiff_t>(first), model.end()));
            model.resize(first);
        }
        if (step % 499 == 0) {
            ASSERT_EQ(textsOf(store), model) << "after step " << step;
            for (const auto& [shared, expected] : shares) {
                ASSERT_EQ(textsOf(shared), expected) << "a share, after step " << step;
            }
        }
    }
    ASSERT_EQ(textsOf(store), model);
    for (const auto& [shared, expected] : shares) {
        ASSERT_EQ(textsOf(shared), expected);
    }
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.heapBytes(), 0u);
}

// Taking the tail off gives its memory back: what stays holds about what a store of just
// those entries would.
TEST(EntryStore, TakingTheTailFreesItsText) {
    std::mt19937 random(7);
    const Texts head = randomEntries(random, 1000);
    EntryStore store = storeOf(head);
    store.append(storeOf(randomEntries(random, 100000)));
    const EntryStore tail = store.takeFrom(head.size());
    EXPECT_EQ(tail.size(), 100000u);
    EXPECT_EQ(textsOf(store), head);
    EXPECT_LE(store.heapBytes(), 2 * storeOf(head).heapBytes() + 64 * 1024);
}

TEST(EntryStore, AdoptsAPoolAndItsSpans) {
    const std::u16string pool = u"xxb\tB\tyya\tAzz";
    const EntryStore store(pool, {{2, 3}, {5, 3}, {12, 0}, {10, 1}});
    EXPECT_EQ(textsOf(store), (Texts{u"b\tB", u"\tyy", u"", u"A"}));
}

// The sort must give exactly what std::stable_sort gives, equal entries in their order.
TEST(EntryStore, SortsAsAStableSortWouldOnEveryShapeOfList) {
    using namespace std::string_literals;
    std::mt19937 random(5);
    const std::u16string shared(300, u'x');
    const auto shuffled = [&](Texts t) {
        std::shuffle(t.begin(), t.end(), random);
        return t;
    };
    const auto sorted = [](Texts t) {
        std::stable_sort(t.begin(), t.end(), entryLess);
        return t;
    };
    Texts mixed = randomEntries(random, 5000);
    Texts prefixes;  // ties on every length of a long shared start, and on case alone
    for (int i = 0; i < 2000; ++i) {
        const std::size_t keep = random() % shared.size();
        std::u16string t = shared.substr(0, keep);
        t += random() % 2 ? u"Q" : u"q";
        if (random() % 3 == 0) {
            t += shared.substr(0, random() % 100);
        }
        prefixes.push_back(t);
    }
    Texts units;  // every kind of unit, with the small ones that look like ends of text
    for (int i = 0; i < 3000; ++i) {
        std::u16string t;
        for (std::size_t k = random() % 40; k > 0; --k) {
            static const char16_t kinds[] = {0,      1,      0x7F,   0x80,   u'A',   u'a',
                                             0xC9,   0xE9,   0x3A3,  0x3C2,  0x3C3,  0xDC80,
                                             0xD83D, 0xDE00, 0xFFFF, 0xFF21, 0xFF41, 0x4000};
            t += kinds[random() % std::size(kinds)];
        }
        units.push_back(t);
    }
    Texts nearlySorted = sorted(mixed);
    for (int i = 0; i < 50; ++i) {
        std::swap(nearlySorted[random() % nearlySorted.size()],
                  nearlySorted[random() % nearlySorted.size()]);
    }
    Texts runs;  // sorted runs one after another, as album order gives
    for (int r = 0; r < 20; ++r) {
        const Texts run = sorted(randomEntries(random, 200));
        runs.insert(runs.end(), run.begin(), run.end());
    }
    // Large enough to be sorted by several threads at once, which must not show.
    Texts large = randomEntries(random, 120000);
    for (std::size_t i = 0; i < large.size(); i += 3) {
        large[i] += std::u16string(1, static_cast<char16_t>(u'0' + random() % 10));
    }
    // A few titles that many entries share, under one long folder: ties that go on into the
    // paths, among titles alike but for case or for their last letter.
    const std::u16string titles[] = {u"Intro",
                                     u"intro",
                                     u"01 - Intro",
                                     u"",
                                     u"A title that runs on past where the keys end: x",
                                     u"A title that runs on past where the keys end: y"};
    Texts sharedTitles;
    for (int i = 0; i < 20000; ++i) {
        const unsigned r = random();
        sharedTitles.push_back(titles[r % std::size(titles)] + u"\t/home/user/Music/Artist " +
                               std::u16string(1, static_cast<char16_t>(u'A' + r / 7 % 26)) +
                               u"/Album/" +
                               std::u16string(1, static_cast<char16_t>(u'a' + r / 191 % 4)));
    }
    const Texts ascending = sorted(mixed);
    const Texts reversed(ascending.rbegin(), ascending.rend());
    const Texts cases[] = {{},
                           {u"b"},
                           {u"b", u"A", u"a", u"B"},
                           mixed,
                           sorted(mixed),
                           reversed,
                           nearlySorted,
                           runs,
                           shuffled(prefixes),
                           units,
                           Texts(3000, u"same\tsame"),
                           large,
                           sharedTitles,
                           {u"a\0"s, u"a", u"a\0\0"s, u"A\0"s, u""}};
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        EntryStore store = storeOf(cases[c]);
        store.sortStable();
        ASSERT_EQ(textsOf(store), sorted(cases[c])) << "case " << c;
    }
}

}  // namespace
}  // namespace vorlacue
