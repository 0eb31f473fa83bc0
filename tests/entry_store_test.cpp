#include "playlist/entry_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_texts.h"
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
    list.deleteAt(2);
    EXPECT_EQ(list.currentSelection(), -1);
    list.select(0);
    list.removeAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.currentSelection(), -1);
    EXPECT_TRUE(list.select(-1));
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

TEST(EntryStore, KeepsEntriesThroughManyErasesAndInserts) {
    EntryStore store;
    std::vector<std::u16string> model;
    for (int i = 0; i < 5000; ++i) {
        std::u16string t = u"t" + std::u16string(static_cast<std::size_t>(i % 37), u'x');
        store.push_back(t);
        model.push_back(t);
    }
    // Erase most of it so the pool is rebuilt along the way.
    for (int i = 0; i < 4500; ++i) {
        const std::size_t at = static_cast<std::size_t>(i * 7) % model.size();
        store.erase(at);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        if (i % 10 == 0) {
            store.insert(at / 2, u"in");
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at / 2), u"in");
        }
    }
    ASSERT_EQ(store.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(store.at(i), model[i]) << i;
    }
}

}  // namespace
}  // namespace vorlacue
