#include <gtest/gtest.h>

#include <QTableView>
#include <QTest>
#include <string>

#include "list_reference.h"
#include "platform/list_box.h"
#include "ui_test_support.h"

using vorlacue::storeOf;

// The control must answer every operation exactly as the plain list does, selection
// included, whether or not a view shows it.
TEST(ListBox, BehavesAsThePlainListUnderRandomOperations) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown in a view" : "without a view");
        CListBox list;
        QTableView view;
        if (shown) {
            ASSERT_TRUE(list.Attach(&view));
            view.show();
        }
        vorlacue::expectSameAsReference(list, 1500, 7);
    }
}

TEST(ListBox, ReplacingShowsTheNewEntriesWithNothingSelected) {
    CListBox list;
    QTableView view;
    list.Attach(&view);
    list.append(u"old\t/o");
    list.select(0);
    list.replaceSorted(storeOf({u"b\t/1", u"B\t/1", u"a\t/9", u"b\t/1"}));
    EXPECT_EQ(itemTexts(view),
              (std::vector<std::u16string>{u"a\t/9", u"b\t/1", u"B\t/1", u"b\t/1"}));
    EXPECT_EQ(list.currentSelection(), -1);
    list.select(1);
    list.appendBulk(storeOf({u"z\t/z", u"c\t/c"}));
    EXPECT_EQ(itemTexts(view), (std::vector<std::u16string>{u"a\t/9", u"b\t/1", u"B\t/1", u"b\t/1",
                                                            u"z\t/z", u"c\t/c"}));
    EXPECT_EQ(list.currentSelection(), 1);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(1, QModelIndex()));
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
    list.replaceAll(std::move(many));
    list.append(u"one more\t/x");
    ASSERT_GT(list.store().heapBytes(), 50000u);
    list.removeAll();
    EXPECT_EQ(list.store().heapBytes(), 0u);
}
