#include <gtest/gtest.h>

#include <QTableView>
#include <QTest>
#include <random>
#include <string>

#include "platform/list_box.h"
#include "playlist/memory_list.h"
#include "ui_test_support.h"

using vorlacue::EntryStore;
using vorlacue::MemoryList;

namespace {

void expectSameList(const CListBox& list, const MemoryList& reference) {
    ASSERT_EQ(list.count(), reference.count());
    EXPECT_EQ(list.currentSelection(), reference.currentSelection());
    for (int i = 0; i < reference.count(); ++i) {
        ASSERT_TRUE(list.textAt(i) == reference.textAt(i)) << "item " << i;
    }
}

EntryStore storeOf(std::initializer_list<std::u16string_view> texts) {
    EntryStore store;
    for (std::u16string_view text : texts) {
        store.push_back(text);
    }
    return store;
}

}  // namespace

// The control must answer every operation exactly as the in-memory list does, selection
// included, whether or not a view shows it.
TEST(ListBox, BehavesAsTheMemoryListUnderRandomEditing) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown in a view" : "without a view");
        CListBox list;
        QTableView view;
        if (shown) {
            ASSERT_TRUE(list.Attach(&view));
            view.show();
        }
        MemoryList reference;
        std::mt19937 random(7);
        const std::u16string words[] = {u"b\t/b", u"A\t/a", u"a\t/a", u"\t/z", u"c\t", u"B\t/b2"};
        for (int step = 0; step < 600; ++step) {
            const int n = reference.count();
            const int at = static_cast<int>(random() % static_cast<unsigned>(n + 3)) - 1;
            const std::u16string& text = words[random() % std::size(words)];
            switch (random() % 7) {
                case 0:
                case 1:
                    ASSERT_EQ(list.insertAt(at, text), reference.insertAt(at, text));
                    break;
                case 2:
                    ASSERT_EQ(list.addSorted(text), reference.addSorted(text));
                    break;
                case 3:
                    ASSERT_EQ(list.deleteAt(at), reference.deleteAt(at));
                    break;
                case 4:
                case 5:
                    ASSERT_EQ(list.select(at), reference.select(at));
                    break;
                default:
                    if (random() % 8 == 0) {
                        list.removeAll();
                        reference.removeAll();
                    } else {
                        list.addSortedBulk(storeOf({text, words[0], words[2]}));
                        reference.addSortedBulk(storeOf({text, words[0], words[2]}));
                    }
            }
            ASSERT_NO_FATAL_FAILURE(expectSameList(list, reference)) << "after step " << step;
        }
    }
}

TEST(ListBox, BulkAddIntoAnEmptyListSortsStablyAndKeepsNoSelection) {
    CListBox list;
    QTableView view;
    list.Attach(&view);
    list.addSortedBulk(storeOf({u"b\t/1", u"B\t/1", u"a\t/9", u"b\t/1"}));
    EXPECT_EQ(itemTexts(view),
              (std::vector<std::u16string>{u"a\t/9", u"b\t/1", u"B\t/1", u"b\t/1"}));
    EXPECT_EQ(list.currentSelection(), -1);
}

TEST(ListBox, ShowsTheEntryAndTipsTitleAndPathOnLinesOfTheirOwn) {
    CListBox list;
    QTableView view;
    list.Attach(&view);
    // A lone surrogate stands for a byte that was not valid UTF-8: it must survive as is.
    const std::u16string odd = u"Caf\xDCE9\t/music/x.mp3";
    list.append(odd);
    list.append(u"\t/music/untitled.mp3");
    const QModelIndex first = view.model()->index(0, 0);
    EXPECT_EQ(view.model()->data(first).toString().toStdU16String(), odd);
    EXPECT_TRUE(list.textAt(0) == odd);
    EXPECT_EQ(view.model()->data(first, Qt::ToolTipRole).toString().toStdU16String(),
              u"Caf\xDCE9\n/music/x.mp3");
    EXPECT_EQ(view.model()->data(view.model()->index(1, 0), Qt::ToolTipRole).toString(),
              QStringLiteral("/music/untitled.mp3"));
    EXPECT_TRUE(list.textAt(2).empty());
    EXPECT_TRUE(list.textAt(-1).empty());
}

TEST(ListBox, SelectionInTheViewIsTheListsSelection) {
    CListBox list;
    QTableView view;
    list.Attach(&view);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const char16_t* text : {u"a\t/a", u"b\t/b", u"c\t/c"}) {
        list.append(text);
    }
    clickItem(view, 2);
    EXPECT_EQ(list.currentSelection(), 2);
    list.select(0);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(0, QModelIndex()));
    list.removeAll();
    EXPECT_EQ(list.currentSelection(), -1);
}

TEST(ListBox, RemoveAllGivesTheMemoryBack) {
    CListBox list;
    vorlacue::EntryStore many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back(u"A title of some length\t/and/a/path/of/some/length/too.mp3");
    }
    list.addSortedBulk(std::move(many));
    list.append(u"one more\t/x");
    ASSERT_GT(list.store().heapBytes(), 50000u);
    list.removeAll();
    EXPECT_EQ(list.store().heapBytes(), 0u);
}
