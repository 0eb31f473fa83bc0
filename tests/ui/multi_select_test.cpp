// Many entries at once in the real window: selected with the mouse and Ctrl or Shift, with
// Shift and the arrow keys, or Ctrl+A; then deleted, or moved up and down together, adjacent
// or not, each command one step that Undo takes back whole. The moves are judged against a
// plain model: the selected entries each one place along, the others in their order around.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;

Texts moved(const Texts& list, const std::vector<int>& selected, int by) {
    Texts out(list.size());
    std::vector<bool> taken(list.size());
    std::vector<bool> chosen(list.size());
    for (const int s : selected) {
        out[static_cast<std::size_t>(s + by)] = list[static_cast<std::size_t>(s)];
        taken[static_cast<std::size_t>(s + by)] = true;
        chosen[static_cast<std::size_t>(s)] = true;
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!chosen[i]) {
            while (taken[next]) {
                ++next;
            }
            out[next++] = list[i];
        }
    }
    return out;
}

Texts without(const Texts& list, const std::vector<int>& selected) {
    Texts out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (std::find(selected.begin(), selected.end(), static_cast<int>(i)) == selected.end()) {
            out.push_back(list[i]);
        }
    }
    return out;
}

void clickWith(QAbstractItemView& view, int row, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers,
                      view.visualRect(view.model()->index(row, 0)).center());
}

}  // namespace

TEST(ManyEntries, SelectedWithTheMouseAndKeysMoveAndGoTogetherAsOneStepEach) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        Texts list;
        for (int i = 0; i < 12; ++i) {
            list.push_back(u"Entry " + QString::number(i).toStdU16String() + u"\t/m/" +
                           QString::number(i).toStdU16String() + u".mp3");
            dlg.m_list.append(list.back());
        }
        dlg.m_list.history().clear();
        auto& view = *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));

        // Not adjacent: a click, then Ctrl+clicks.
        clickItem(view, 2);
        clickWith(view, 5, Qt::ControlModifier);
        clickWith(view, 6, Qt::ControlModifier);
        ASSERT_EQ(dlg.m_list.selectedItems(), (std::vector<int>{2, 5, 6}));
        QTest::keyClick(&view, Qt::Key_Up, Qt::ControlModifier);
        const Texts up = moved(list, {2, 5, 6}, -1);
        EXPECT_EQ(itemTexts(view), up);
        EXPECT_EQ(dlg.m_list.selectedItems(), (std::vector<int>{1, 4, 5}));
        clickControl(dlg, IDC_DOWN);
        clickControl(dlg, IDC_DOWN);
        const Texts down = moved(moved(up, {1, 4, 5}, 1), {2, 5, 6}, 1);
        EXPECT_EQ(itemTexts(view), down);
        EXPECT_EQ(dlg.m_list.selectedItems(), (std::vector<int>{3, 6, 7}));
        EXPECT_EQ(dlg.m_list.history().count(), 3);
        dlg.m_undoAction->trigger();
        EXPECT_EQ(itemTexts(view), moved(up, {1, 4, 5}, 1));
        EXPECT_EQ(dlg.m_list.selectedItems(), (std::vector<int>{2, 5, 6}));
        dlg.m_redoAction->trigger();
        EXPECT_EQ(itemTexts(view), down);
        EXPECT_EQ(dlg.m_list.selectedItems(), (std::vector<int>{3, 6, 7}));
        dlg.m_undoAction->trigger();
        dlg.m_undoAction->trigger();
        dlg.m_undoAction->trigger();
        EXPECT_EQ(itemTexts(view), list);

        // With one of them at the end, nothing moves and no step is made.
        clickItem(view, 0);
        clickWith(view, 3, Qt::ControlModifier);
        const int steps = dlg.m_list.history().index();
        clickControl(dlg, IDC_UP);
        EXPECT_EQ(itemTexts(view), list);
        EXPECT_EQ(dlg.m_list.history().index(), steps);

        // A run by Shift and the arrow keys, and by Shift and the mouse; then Delete.
        clickItem(view, 4);
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(dlg.m_list.selectedItems(), (std::vector<int>{4, 5, 6}));
        clickWith(view, 9, Qt::ControlModifier);
        clickWith(view, 11, Qt::ControlModifier | Qt::ShiftModifier);
        const std::vector<int> chosen{4, 5, 6, 9, 10, 11};
        EXPECT_EQ(dlg.m_list.selectedItems(), chosen);
        QTest::keyClick(&view, Qt::Key_Delete);
        EXPECT_EQ(itemTexts(view), without(list, chosen));
        EXPECT_EQ(dlg.m_list.selectedItems(), std::vector<int>());
        dlg.m_undoAction->trigger();
        EXPECT_EQ(itemTexts(view), list);
        EXPECT_EQ(dlg.m_list.selectedItems(), chosen);
        dlg.m_redoAction->trigger();
        EXPECT_EQ(itemTexts(view), without(list, chosen));

        // Ctrl+A and Delete empty the list, in one step.
        dlg.m_undoAction->trigger();
        view.setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(dlg.m_list.selectedItems().size(), list.size());
        clickControl(dlg, IDC_DELETE);
        EXPECT_EQ(dlg.m_list.count(), 0);
        dlg.m_undoAction->trigger();
        EXPECT_EQ(itemTexts(view), list);
        EXPECT_EQ(dlg.m_list.selectedItems().size(), list.size());
        dlg.close();
    });
}
