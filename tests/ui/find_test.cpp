// Find in the list, through the keys and the field the user meets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "app/main_dlg.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

QLineEdit& findField(CMainDlg& dlg) {
    return *qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_FIND));
}

void press(CMainDlg& dlg, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (!dlg.isActiveWindow()) {
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}

void fill(CMainDlg& dlg) {
    for (const char16_t* text : {
             u"Blue Moon\t/music/jazz/blue.mp3",                         // 0
             u"Night Train\t/music/blues/train.mp3",                     // 1
             u"Stra\u00DFe\t/music/\u039D\u03CD\u03C7\u03C4\u03B1.mp3",  // 2
             u"Moonlight\t/music/classic/moon.flac",                     // 3
             u"Caf\u00E9 del Mar\t/music/chill/CAFE.mp3",                // 4
         }) {
        dlg.m_list.append(text);
    }
}

}  // namespace

// Ctrl+F opens the field below the list, which gives it its room; Esc closes it and the list
// has all of its room again.
TEST(Find, CtrlFOpensTheFieldBelowTheListAndEscClosesIt) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        fill(dlg);
        QWidget* list = dlg.GetDlgItem(IDC_LIST);
        QLineEdit& find = findField(dlg);
        EXPECT_FALSE(find.isVisible());
        EXPECT_EQ(find.accessibleName(), QStringLiteral("Find"));
        const QRect whole = list->geometry();
        list->setFocus();
        press(dlg, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(find.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), &find);
        EXPECT_LT(list->geometry().bottom(), find.geometry().top());
        EXPECT_EQ(list->geometry().top(), whole.top());
        EXPECT_EQ(find.geometry().bottom(), whole.bottom());
        EXPECT_EQ(find.geometry().left(), whole.left());
        // The count of matches takes the rest of the line.
        QWidget* count = dlg.GetDlgItem(IDC_FIND_COUNT);
        ASSERT_NE(count, nullptr);
        EXPECT_TRUE(count->isVisible());
        EXPECT_LT(find.geometry().right(), count->geometry().left());
        EXPECT_EQ(count->geometry().right(), whole.right());
        // The window grows: the field stays at the list's foot.
        const QSize grown(dlg.width() + 100, dlg.height() + 120);
        dlg.resize(grown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.size() == grown; }));
        ASSERT_TRUE(deliverPendingEvents());  // the layout that follows
        EXPECT_EQ(list->geometry().top(), whole.top());
        EXPECT_LT(list->geometry().bottom(), find.geometry().top());
        EXPECT_GT(find.geometry().top(), whole.bottom());
        press(dlg, Qt::Key_Escape);
        EXPECT_FALSE(find.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(list->geometry().bottom(), find.geometry().bottom());
        EXPECT_TRUE(dlg.isVisible()) << "Esc closes the field, not the window";
    });
}

// Typing selects the first entry from the selected one on whose title or path holds the
// text, case not regarded; Enter and F3 go on to the next, Shift+F3 back, round the ends.
TEST(Find, TypingEnterF3AndShiftF3SelectTheEntriesThatHoldTheText) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        fill(dlg);
        dlg.GetDlgItem(IDC_LIST)->setFocus();
        press(dlg, Qt::Key_F, Qt::ControlModifier);
        QLineEdit& find = findField(dlg);
        const QPalette plain = find.palette();
        QTest::keyClicks(&find, QStringLiteral("MOO"));
        EXPECT_EQ(dlg.m_list.currentSelection(), 0);  // "Blue Moon"
        press(dlg, Qt::Key_Return);
        EXPECT_EQ(dlg.m_list.currentSelection(), 3);  // "Moonlight"
        press(dlg, Qt::Key_F3);
        EXPECT_EQ(dlg.m_list.currentSelection(), 0);  // round the end
        press(dlg, Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(dlg.m_list.currentSelection(), 3);  // and back round the top
        // One more letter keeps the entry that still holds the text.
        QTest::keyClicks(&find, QStringLiteral("nl"));
        EXPECT_EQ(dlg.m_list.currentSelection(), 3);
        EXPECT_EQ(find.palette().color(QPalette::Base), plain.color(QPalette::Base));

        // In the path, in any case and script.
        find.clear();
        QTest::keyClicks(&find, QStringLiteral("cafe.MP3"));
        EXPECT_EQ(dlg.m_list.currentSelection(), 4);
        find.clear();
        // Greek comes from an input method, as it does for the user.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("\u03BD\u03CD\u03C7\u03C4\u03B1"));
        QApplication::sendEvent(&find, &typed);
        EXPECT_EQ(dlg.m_list.currentSelection(), 2);
        find.clear();
        QTest::keyClicks(&find, QStringLiteral("BLUES/"));
        EXPECT_EQ(dlg.m_list.currentSelection(), 1);

        // Found nowhere: the selection stays and the field says so.
        QTest::keyClicks(&find, QStringLiteral("zz"));
        EXPECT_EQ(dlg.m_list.currentSelection(), 1);
        EXPECT_NE(find.palette().color(QPalette::Base), plain.color(QPalette::Base));
        press(dlg, Qt::Key_F3);
        EXPECT_EQ(dlg.m_list.currentSelection(), 1);
    });
}

// F3 from the list, with the field closed, opens it rather than finding nothing; a text left
// in it is found again from the list with F3 once it is open.
TEST(Find, F3WithTheFieldClosedOpensIt) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        fill(dlg);
        QLineEdit& find = findField(dlg);
        dlg.GetDlgItem(IDC_LIST)->setFocus();
        press(dlg, Qt::Key_F3);
        EXPECT_TRUE(find.isVisible());
        QTest::keyClicks(&find, QStringLiteral("train"));
        EXPECT_EQ(dlg.m_list.currentSelection(), 1);
        dlg.GetDlgItem(IDC_LIST)->setFocus();
        press(dlg, Qt::Key_F3);
        EXPECT_EQ(dlg.m_list.currentSelection(), 1);  // the only one
        EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(IDC_LIST));
    });
}
