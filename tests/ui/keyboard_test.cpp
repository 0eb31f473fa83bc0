// The keyboard habits of the desktop: shortcuts for the commands, and Tab through the controls.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <map>

#include "app/main_dlg.h"
#include "ui_test_support.h"

namespace {

using Texts = std::vector<std::u16string>;

QAbstractItemView& listView(CMainDlg& dlg) {
    return *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
}

void showActive(CMainDlg& dlg) {
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
}

}  // namespace

TEST(Shortcuts, DeleteAndTheMovesActOnTheSelectedEntry) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        showActive(dlg);
        for (const char16_t* text : {u"a\t/a", u"b\t/b", u"c\t/c", u"d\t/d"}) {
            dlg.m_list.append(text);
        }
        QAbstractItemView& view = listView(dlg);
        clickItem(view, 1);
        QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(itemTexts(view), (Texts{u"a\t/a", u"c\t/c", u"b\t/b", u"d\t/d"}));
        EXPECT_EQ(dlg.m_list.currentSelection(), 2);
        // From a field too: the moves work anywhere in the window.
        QTest::keyClick(dlg.GetDlgItem(IDC_TITLE), Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(dlg.GetDlgItem(IDC_TITLE), Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(itemTexts(view), (Texts{u"b\t/b", u"a\t/a", u"c\t/c", u"d\t/d"}));
        EXPECT_EQ(dlg.m_list.currentSelection(), 0);

        view.setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&view, Qt::Key_Delete);
        EXPECT_EQ(itemTexts(view), (Texts{u"a\t/a", u"c\t/c", u"d\t/d"}));
        EXPECT_EQ(dlg.m_list.currentSelection(), -1);
        // Nothing selected: Delete deletes nothing.
        QTest::keyClick(&view, Qt::Key_Delete);
        EXPECT_EQ(dlg.m_list.count(), 3);

        // In a field, Delete deletes text and leaves the entries alone.
        clickItem(view, 0);
        typeInto(dlg, IDC_PATH, QStringLiteral("/music"));
        auto* path = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_PATH));
        path->setCursorPosition(0);
        QTest::keyClick(path, Qt::Key_Delete);
        EXPECT_EQ(path->text(), QStringLiteral("music"));
        EXPECT_EQ(dlg.m_list.count(), 3);
        EXPECT_EQ(dlg.m_list.currentSelection(), 0);
    });
}

TEST(Shortcuts, EachKeyHasOneActionAndTheButtonsSayTheirKeys) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        // Two actions with one key would make Qt fire neither.
        std::map<QString, QString> owner;
        for (const QAction* action : dlg.findChildren<QAction*>()) {
            for (const QKeySequence& key : action->shortcuts()) {
                const QString name = key.toString(QKeySequence::PortableText);
                EXPECT_TRUE(owner.emplace(name, action->text()).second)
                    << name.toStdString() << " is taken twice";
            }
        }
        for (const char* key :
             {"Del", "Ctrl+S", "Ctrl+O", "Ctrl+Up", "Ctrl+Down", "Enter", "Return", "F2"}) {
            EXPECT_EQ(owner.count(QString::fromLatin1(key)), 1u) << key;
        }
        const std::map<int, QString> tips = {
            {IDC_DELETE, QStringLiteral("(Del)")},     {IDC_SAVE, QStringLiteral("(Ctrl+S)")},
            {IDC_LOAD, QStringLiteral("(Ctrl+O)")},    {IDC_UP, QStringLiteral("(Ctrl+Up)")},
            {IDC_DOWN, QStringLiteral("(Ctrl+Down)")},
        };
        for (const auto& [id, key] : tips) {
            EXPECT_TRUE(dlg.GetDlgItem(id)->toolTip().endsWith(key))
                << dlg.GetDlgItem(id)->toolTip().toStdString();
        }
    });
}
