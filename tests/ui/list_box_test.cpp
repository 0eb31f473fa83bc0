#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <set>
#include <string>

#include "app/list_box/list_box.h"
#include "list_reference.h"
#include "ui_test_support.h"

using namespace vorlacue;

using vorlacue::storeOf;

// The control must answer every operation exactly as the plain list does, selection
// included, whether or not a view shows it.
TEST(ListBox, BehavesAsThePlainListUnderRandomOperations) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown in a view" : "without a view");
        CListBox list;
        CEntryListView view;
        if (shown) {
            ASSERT_TRUE(list.Attach(&view));
            view.show();
        }
        vorlacue::expectSameAsReference(list, 1500, 7);
    }
}

TEST(ListBox, ReplacingShowsTheNewEntriesWithNothingSelected) {
    CListBox list;
    CEntryListView view;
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
    CEntryListView view;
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

TEST(ListBox, ShowsAHugeTitleOrPathByItsStartAndEnd) {
    // Laying out a title of millions of characters took the window minutes and gigabytes;
    // the list holds it whole, and shows only as much as any row or tip can show.
    CListBox list;
    CEntryListView view;
    list.Attach(&view);
    const std::u16string title = u"Start" + std::u16string(3000000, u'a') + u"\U0001F3B5End";
    const std::u16string path = u"/music/" + std::u16string(3000000, u'p') + u"/x.mp3";
    list.append(title + u'\t' + path);
    list.append(path);
    EXPECT_EQ(list.textAt(0).size(), title.size() + 1 + path.size());
    for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
        for (int row = 0; row < 2; ++row) {
            const QString shown = view.model()->data(view.model()->index(row, 0), role).toString();
            EXPECT_LT(shown.size(), 20000) << role;
            EXPECT_TRUE(
                shown.startsWith(row == 0 ? QStringLiteral("Start") : QStringLiteral("/music/")));
            EXPECT_TRUE(shown.endsWith(QStringLiteral("/x.mp3")));
            EXPECT_TRUE(shown.contains(QChar(0x2026)));
            // No surrogate pair is cut in half.
            for (qsizetype i = 0; i < shown.size(); ++i) {
                if (shown[i].isHighSurrogate()) {
                    ASSERT_TRUE(i + 1 < shown.size() && shown[i + 1].isLowSurrogate());
                    ++i;
                } else {
                    ASSERT_FALSE(shown[i].isLowSurrogate()) << i;
                }
            }
        }
    }
    const QString first = view.model()->data(view.model()->index(0, 0)).toString();
    EXPECT_TRUE(first.contains(QStringLiteral("End\t/music/")));
    // And the rows paint: the first one's text is drawn, shortened as the model gives it.
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.viewport()->grab().toImage();
    const QRect row = view.visualRect(view.model()->index(0, 0)) & shot.rect();
    ASSERT_FALSE(row.isEmpty());
    std::set<QRgb> colours;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            colours.insert(shot.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 2u) << "the row was left blank";
}

TEST(ListBox, SelectionInTheViewIsTheListsSelection) {
    CListBox list;
    CEntryListView view;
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

// The view keeps nothing per row, so where a row is drawn, which row a point hits, and where
// the keys and the scroll bar lead must all follow from the row count alone.
TEST(EntryListView, ClicksKeysAndScrollingReachTheRightRows) {
    CListBox list;
    CEntryListView view;
    list.Attach(&view);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    vorlacue::Texts many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back(u"entry " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                       u"\t/" + std::u16string(static_cast<std::size_t>(i % 7), u'x'));
    }
    list.replaceAll(storeOf(many));
    const auto visible = [&view](int row) {
        return view.viewport()->rect().contains(view.visualRect(view.model()->index(row, 0)));
    };
    for (int row : {0, 3, 7}) {
        EXPECT_EQ(view.indexAt(view.visualRect(view.model()->index(row, 0)).center()).row(), row);
    }
    clickItem(view, 3);
    EXPECT_EQ(list.currentSelection(), 3);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(list.currentSelection(), 4);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(list.currentSelection(), 999);
    EXPECT_TRUE(visible(999));
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(list.currentSelection(), 0);
    EXPECT_TRUE(visible(0));
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_GT(list.currentSelection(), 1);
    EXPECT_TRUE(visible(list.currentSelection()));
    clickItem(view, 500);
    EXPECT_EQ(list.currentSelection(), 500);
    EXPECT_TRUE(visible(500));
    list.deleteAt(999);
    EXPECT_EQ(list.currentSelection(), 500);

    // A few rows: a click below the last one selects nothing, and nothing is left to scroll.
    list.replaceAll(storeOf({u"a\t/a", u"b\t/b"}));
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 190));
    EXPECT_EQ(list.currentSelection(), -1);
    clickItem(view, 1);
    EXPECT_EQ(list.currentSelection(), 1);
}
