// The keyboard habits of the desktop: shortcuts for the commands, and Tab through the controls.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "app/edit_entry_dlg.h"
#include "app/main_dlg.h"
#include "file_test_support.h"
#include "import/import_folder_dlg.h"
#include "res/resources.h"
#include "temp_tree.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;

// Gives the view that shows the entries, while dlg.m_list holds them; the tests compare both, so a
// change that reaches only one of them is noticed. The control with IDC_LIST must be an item view,
// since the cast is dereferenced directly.
QAbstractItemView& listView(CMainDlg& dlg) {
    return *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
}

// Qt matches shortcuts against the active window, so the key tests call this before the first key.
// A failed ASSERT leaves only this helper: the failure is recorded, but the caller goes on.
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
        // The entry b moves from row 1 to row 2, changing places with c, and the selection must
        // move along with it.
        QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(itemTexts(view), (Texts{u"a\t/a", u"c\t/c", u"b\t/b", u"d\t/d"}));
        EXPECT_EQ(dlg.m_list.currentSelection(), 2);
        // From a field too: the moves work anywhere in the window.
        QTest::keyClick(dlg.GetDlgItem(IDC_TITLE), Qt::Key_Up, Qt::ControlModifier);
        // The second press shows that the selection followed the first: b goes from row 2 to 1 and
        // then to 0, which puts it before a.
        QTest::keyClick(dlg.GetDlgItem(IDC_TITLE), Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(itemTexts(view), (Texts{u"b\t/b", u"a\t/a", u"c\t/c", u"d\t/d"}));
        EXPECT_EQ(dlg.m_list.currentSelection(), 0);

        view.setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&view, Qt::Key_Delete);
        EXPECT_EQ(itemTexts(view), (Texts{u"a\t/a", u"c\t/c", u"d\t/d"}));
        // The neighbour that moves up into row 0 is not selected, so pressing Delete again cannot
        // remove entry after entry.
        EXPECT_EQ(dlg.m_list.currentSelection(), -1);
        // Nothing selected: Delete deletes nothing.
        QTest::keyClick(&view, Qt::Key_Delete);
        EXPECT_EQ(dlg.m_list.count(), 3);

        // In a field, Delete deletes text and leaves the entries alone.
        clickItem(view, 0);
        typeInto(dlg, IDC_PATH, QStringLiteral("/music"));
        auto* path = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_PATH));
        // Delete removes the character after the cursor, so the cursor must stand before the
        // slash; at the end of the text there would be nothing to remove.
        path->setCursorPosition(0);
        QTest::keyClick(path, Qt::Key_Delete);
        EXPECT_EQ(path->text(), QStringLiteral("music"));
        EXPECT_EQ(dlg.m_list.count(), 3);
        // An entry was selected all along, so the unchanged count means that the key stayed in the
        // field, not that the list had nothing to delete.
        EXPECT_EQ(dlg.m_list.currentSelection(), 0);
    });
}

TEST(Shortcuts, EachKeyHasOneActionAndTheButtonsSayTheirKeys) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        // Two actions with one key would make Qt fire neither.
        std::map<QString, QString> owner;
        // The search goes through all levels of children, so an action that belongs to a control
        // inside the dialog counts as well.
        for (const QAction* action : dlg.findChildren<QAction*>()) {
            for (const QKeySequence& key : action->shortcuts()) {
                // The portable form does not change with the platform or the language, so it can
                // be compared with the plain names below.
                const QString name = key.toString(QKeySequence::PortableText);
                // emplace leaves an existing key alone and returns false in second, which is how a
                // key met for the second time shows up.
                EXPECT_TRUE(owner.emplace(name, action->text()).second)
                    << name.toStdString() << " is taken twice";
            }
        }
        for (const char* key :
             {"Del", "Ctrl+S", "Ctrl+O", "Ctrl+Up", "Ctrl+Down", "Enter", "Return", "F2"}) {
            // A map counts a key as 0 or 1, so this asks only whether the key is there. Return is
            // the main key and Enter the one on the keypad; Qt tells them apart, so both need a
            // shortcut.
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

TEST(Shortcuts, EnterOrF2OnTheListEditsTheSelectedEntryAndNowhereElse) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        showActive(dlg);
        dlg.m_list.append(u"a\t/a");
        dlg.m_list.append(u"b\t/b");
        QAbstractItemView& view = listView(dlg);
        clickItem(view, 1);
        // Each key opens Edit Entry on the entry; the test confirms a changed title.
        const struct {
            Qt::Key key;
            // Qt marks a key from the keypad with this modifier, so Key_Enter is sent with it, as
            // the real key would be.
            Qt::KeyboardModifiers modifiers;
            const char16_t* title;
        } keys[] = {{Qt::Key_Return, Qt::NoModifier, u"by Return"},
                    {Qt::Key_Enter, Qt::KeypadModifier, u"by Enter"},
                    {Qt::Key_F2, Qt::NoModifier, u"by F2"}};
        for (const auto& k : keys) {
            SCOPED_TRACE(QString::fromStdU16String(k.title).toStdString());
            dlg.m_list.select(1);
            // Edit Entry took the activation in the round before, so the main window has to get it
            // back before the next key.
            showActive(dlg);
            view.setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }));
            QString shown;
            // The timer must be set before the key is sent: keyClick returns only after Edit Entry
            // closes, so this code runs inside the dialog's own event loop. That also keeps the
            // captured references valid.
            QTimer::singleShot(0, [&] {
                auto* edit = qobject_cast<CEditEntryDlg*>(QApplication::activeModalWidget());
                ASSERT_NE(edit, nullptr) << "Edit Entry did not open";
                // The path is read before anything changes and proves that the dialog opened on
                // row 1 and not on another entry.
                shown = qobject_cast<QLineEdit*>(edit->GetDlgItem(IDC_EDIT_PATH))->text();
                qobject_cast<QLineEdit*>(edit->GetDlgItem(IDC_TITLE))
                    ->setText(QString::fromStdU16String(k.title));
                clickControl(*edit, IDOK);
            });
            QTest::keyClick(&view, k.key, k.modifiers);
            EXPECT_EQ(shown, QStringLiteral("/b"));
            // Only the title of row 1 changes, from round to round, for example from "by Return"
            // to "by Enter"; the path and row 0 stay.
            EXPECT_EQ(itemTexts(view), (Texts{u"a\t/a", std::u16string(k.title) + u"\t/b"}));
        }
        // In a field, Enter opens nothing.
        dlg.m_list.select(0);
        MessageBoxWatcher watcher;
        // Row 0 is selected, so there is an entry that could be edited; if no dialog opens, it is
        // because the focus is in a field.
        for (int id : {IDC_TITLE, IDC_PATH}) {
            dlg.GetDlgItem(id)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(dlg.GetDlgItem(id), Qt::Key_Return);
            QTest::keyClick(dlg.GetDlgItem(id), Qt::Key_F2);
            EXPECT_EQ(QApplication::activeModalWidget(), &dlg);
        }
    });
}

TEST(TabOrder, EveryDialogVisitsItsTabStopsInTemplateOrder) {
    const struct {
        int templateId;
        // Each dialog has a type of its own, so the table holds functions that build one when its
        // turn comes.
        std::function<std::unique_ptr<CDialog>()> make;
    } dialogs[] = {
        {IDD_VORLACUE_DIALOG, [] { return std::make_unique<CMainDlg>(); }},
        {IDD_EDIT_ENTRY, [] { return std::make_unique<CEditEntryDlg>(); }},
        {IDD_IMPORT_FOLDER, [] { return std::make_unique<CImportFolderDlg>(); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.templateId);
        std::vector<int> stops;
        for (const auto& c : vorlacue::res::findDialogTemplate(d.templateId)->controls) {
            // A hidden control is no stop until it shows.
            if ((c.styles & vorlacue::res::style::kTabStop) != 0 &&
                (c.styles & vorlacue::res::style::kHidden) == 0) {
                stops.push_back(c.id);
            }
        }
        const std::unique_ptr<CDialog> dlg = d.make();
        runModal(*dlg, [&] {
            dlg->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
            // Wherever the focus starts, Tab goes round the stops in order, twice over.
            const auto start = std::find_if(stops.begin(), stops.end(), [&](int id) {
                return dlg->GetDlgItem(id) == QApplication::focusWidget();
            });
            // The position below is counted from start; without a match it would equal the number
            // of stops and name no control.
            ASSERT_NE(start, stops.end()) << "the focus starts outside the tab stops";
            std::size_t at = static_cast<std::size_t>(start - stops.begin());
            for (std::size_t i = 0; i < 2 * stops.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                // The remainder leads from the last stop back to the first: with 3 stops, position
                // 2 becomes (2 + 1) % 3 = 0. The second round shows that the order holds after the
                // wrap too.
                at = (at + 1) % stops.size();
                EXPECT_EQ(QApplication::focusWidget(), dlg->GetDlgItem(stops[at])) << "tab " << i;
            }
        });
    }
}

TEST(Shortcuts, CtrlSSavesAndCtrlOLoadsFromAnywhereInTheWindow) {
    const vorlacue::testing::TempTree tree;
    const std::string path = tree.path("keys.asx");
    TestPlugin plugin;
    CMainDlg dlg;
    runModal(dlg, [&] {
        showActive(dlg);
        dlg.m_list.append(u"b\t/b.mp3");
        dlg.m_list.append(u"a\t/a.mp3");
        // One answer serves both keys, so Ctrl+O reads the same file that Ctrl+S has just written.
        plugin.answer(path);
        QWidget* title = dlg.GetDlgItem(IDC_TITLE);
        title->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(title, Qt::Key_S, Qt::ControlModifier);
        EXPECT_NE(readBytes(path).find("<title>b</title>"), std::string::npos);
        // With the list emptied, the entries found after Ctrl+O can only have come from the file.
        dlg.m_list.removeAll();
        QTest::keyClick(&listView(dlg), Qt::Key_O, Qt::ControlModifier);
        // They were added as b, a and come back as a, b, so the order after a round trip is the
        // sorted one.
        EXPECT_EQ(itemTexts(listView(dlg)), (Texts{u"a\t/a.mp3", u"b\t/b.mp3"}));
        // Each key loads the plugin, asks once and unloads it again; nothing stays loaded between
        // the two commands.
        EXPECT_EQ(plugin.takeLog(),
                  (std::vector<std::string>{"load", "save", "unload", "load", "open", "unload"}));
    });
}
