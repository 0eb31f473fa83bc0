// The window as a person on a desktop meets it: Qt's own file dialogs, the menus, the title,
// the keyboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/export_dlg.h"
#include "app/main_dlg.h"
#include "file_test_support.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

// Chooses the row of Qt's "Files of type" list that shows text, by keys, as a person would.
void chooseFileType(QFileDialog& dialog, const QString& text) {
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr) << "the dialog has no list of types";
    const int row = types->findText(text, Qt::MatchStartsWith);
    ASSERT_GE(row, 0) << text.toStdString() << " is not offered";
    types->setFocus(Qt::TabFocusReason);
    QTest::keyClick(types, Qt::Key_Home);
    for (int i = 0; i < row; ++i) {
        QTest::keyClick(types, Qt::Key_Down);
    }
    ASSERT_EQ(types->currentIndex(), row);
}

}  // namespace

// The type chosen in Qt's dialog is the type written, the name typed without an extension
// takes that type's, and the next Export offers the same type first.
TEST(DesktopExport, WritesTheTypeChosenInTheDialog) {
    const struct {
        QString type;
        QString written;
        QByteArray starts;
    } cases[] = {
        {QStringLiteral("XSPF Playlists"), QStringLiteral("viaqt.xspf"), "<?xml"},
        {QStringLiteral("M3U Playlists"), QStringLiteral("viaqt.m3u8"), "#EXTM3U"},
        {QStringLiteral("ASX Playlists"), QStringLiteral("viaqt.asx"), "<asx"},
    };
    TestPlugin plugin("none");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        QTemporaryDir dir;
        CMainDlg dlg;
        runModal(dlg, [&] {
            dlg.m_list.append(u"a\t/music/a.mp3");
            ModalWatcher paths(CExportDlg::staticMetaObject,
                               [](QDialog& d) { clickControl(static_cast<CDialog&>(d), IDOK); });
            {
                QStringList offered;
                QStringList told;
                MessageBoxWatcher boxes([&](QMessageBox& box) { told.push_back(box.text()); });
                FileDialogWatcher files([&](QFileDialog& d) {
                    d.setDirectory(dir.path());
                    auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                    ASSERT_NE(types, nullptr);
                    for (int i = 0; i < types->count(); ++i) {
                        offered.push_back(types->itemText(i));
                    }
                    chooseFileType(d, c.type);
                    typePathAndAccept(d, QStringLiteral("viaqt"));
                });
                dlg.m_exportAction->trigger();
                EXPECT_EQ(files.seen(), 1);
                EXPECT_EQ(told, QStringList());
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{c.written})
                    << offered.join(QLatin1Char('|')).toStdString();
                QFile file(dir.filePath(c.written));
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_TRUE(file.readAll().trimmed().toLower().startsWith(c.starts.toLower()));
            }
            // Offered first next time.
            FileDialogWatcher again([&](QFileDialog& d) {
                auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(types, nullptr);
                EXPECT_TRUE(types->currentText().startsWith(c.type))
                    << types->currentText().toStdString();
            });
            dlg.m_exportAction->trigger();
            EXPECT_EQ(again.seen(), 1);
        });
    }
}

namespace {

QAction* menuItem(CMainDlg& dlg, const QString& menu, const QString& item) {
    QMenuBar* bar = dlg.GetMenu();
    if (bar == nullptr) {
        return nullptr;
    }
    for (QAction* title : bar->actions()) {
        if (title->text().remove(QLatin1Char('&')) == menu && title->menu() != nullptr) {
            for (QAction* action : title->menu()->actions()) {
                if (action->text().remove(QLatin1Char('&')).startsWith(item)) {
                    return action;
                }
            }
        }
    }
    return nullptr;
}

QAbstractItemView& listOf(CMainDlg& dlg) {
    return *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
}

}  // namespace

// Each menu item is there with its key shown, and does what the button beside it does to the
// same list.
TEST(DesktopMenu, ItemsDoWhatTheirButtonsDo) {
    const struct {
        const char* menu;
        const char* item;
        int button;
        const char* key;
    } items[] = {
        {"Edit", "Delete", IDC_DELETE, "Del"},
        {"Edit", "Clear", IDC_CLEAR, "Ctrl+Shift+Del"},
        {"Edit", "Move Up", IDC_UP, "Ctrl+Up"},
        {"Edit", "Move Down", IDC_DOWN, "Ctrl+Down"},
        {"File", "Save", IDC_SAVE, "Ctrl+S"},
        {"File", "Load", IDC_LOAD, "Ctrl+O"},
        {"File", "Import Folder", IDC_IMPORT, "Ctrl+I"},
        {"Help", "About", IDC_ABOUT, "F1"},
    };
    for (const auto& c : items) {
        SCOPED_TRACE(c.item);
        // What a step leaves: the list, its selection and the dialogs it opened.
        const auto run = [&](bool byMenu) {
            CMainDlg dlg;
            std::vector<std::u16string> after;
            QStringList opened;
            runModal(dlg, [&] {
                for (const char16_t* e : {u"a\t/a", u"b\t/b", u"c\t/c"}) {
                    dlg.m_list.append(e);
                }
                dlg.m_list.select(1);
                MessageBoxWatcher boxes(
                    [&](QMessageBox& box) { opened.push_back(box.windowTitle()); });
                ModalWatcher others(CDialog::staticMetaObject,
                                    [&](QDialog& d) { opened.push_back(d.windowTitle()); });
                TestPlugin plugin;
                plugin.answerCancel();
                if (byMenu) {
                    QAction* action =
                        menuItem(dlg, QString::fromUtf8(c.menu), QString::fromUtf8(c.item));
                    ASSERT_NE(action, nullptr) << "no such item";
                    EXPECT_EQ(action->shortcut().toString(), QString::fromUtf8(c.key));
                    action->trigger();
                } else {
                    clickControl(dlg, c.button);
                }
                after = itemTexts(listOf(dlg));
                after.push_back(std::u16string(1, char16_t(u'0' + dlg.m_list.currentSelection())));
                const std::vector<std::string> log = plugin.takeLog();
                for (const std::string& line : log) {
                    opened.push_back(QString::fromStdString(line));
                }
            });
            return std::make_pair(after, opened);
        };
        const auto byButton = run(false);
        const auto byMenu = run(true);
        EXPECT_EQ(byMenu.first, byButton.first);
        EXPECT_EQ(byMenu.second, byButton.second);
    }
}

// Quit closes the window the way its close button does: a list with changes is kept for the
// next start.
TEST(DesktopMenu, QuitClosesAsTheCloseButtonDoes) {
    CMainDlg dlg;
    const int result = runModal(dlg, [&] {
        QAction* quit = menuItem(dlg, QStringLiteral("File"), QStringLiteral("Quit"));
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(quit->shortcut().toString(), QStringLiteral("Ctrl+Q"));
        quit->trigger();
    });
    EXPECT_EQ(result, IDOK);
}

// Shift+F10 on the list opens its menu, as the menu key does.
TEST(DesktopMenu, ShiftF10OpensTheListsMenu) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        dlg.m_list.append(u"a\t/a");
        dlg.m_list.select(0);
        listOf(dlg).setFocus(Qt::OtherFocusReason);
        QStringList shown;
        // A menu raises itself and grabs the keyboard, which the offscreen platform cannot do.
        const ExpectWarning raise("does not support raise()");
        const ExpectWarning grab("does not support grabbing the keyboard");
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    shown.push_back(action->text());
                }
                menu->close();
            }
        });
        QTest::keyClick(&listOf(dlg), Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_TRUE(shown.contains(dlg.m_editAction->text())) << shown.join('|').toStdString();
    });
}

// The title names the open playlist and marks unsaved changes; an unsaved list is Untitled.
TEST(DesktopTitle, NamesTheFileAndMarksChanges) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("party.asx"));
    CMainDlg dlg;
    runModal(dlg, [&] {
        const auto shown = [&] {
            return QString(dlg.windowTitle())
                .replace(QStringLiteral("[*]"),
                         dlg.isWindowModified() ? QStringLiteral("*") : QString());
        };
        EXPECT_EQ(shown(), QStringLiteral("Untitled \u2014 Vorlacue"));
        typeInto(dlg, IDC_PATH, QStringLiteral("/music/a.mp3"));
        clickControl(dlg, IDC_ADD);
        EXPECT_EQ(shown(), QStringLiteral("Untitled* \u2014 Vorlacue"));
        TestPlugin plugin;
        plugin.answer(file.toStdString());
        clickControl(dlg, IDC_SAVE);
        EXPECT_EQ(shown(), QStringLiteral("party.asx \u2014 Vorlacue"));
        clickControl(dlg, IDC_CLEAR);
        EXPECT_EQ(shown(), QStringLiteral("party.asx* \u2014 Vorlacue"));
        dlg.m_undoAction->trigger();
        EXPECT_EQ(shown(), QStringLiteral("party.asx \u2014 Vorlacue"));
    });
}

// The find field says which match the selection is, of how many.
TEST(DesktopFind, CountsTheMatches) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        for (int i = 0; i < 120; ++i) {
            dlg.m_list.append(QStringLiteral("t%1\t/m/%2.mp3")
                                  .arg(i)
                                  .arg(i % 40 == 7 ? QStringLiteral("rain") : QStringLiteral("x"))
                                  .toStdU16String());
        }
        dlg.m_findAction->trigger();
        auto* find = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_FIND));
        ASSERT_NE(find, nullptr);
        EXPECT_FALSE(find->placeholderText().isEmpty());
        auto* count = qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_FIND_COUNT));
        ASSERT_NE(count, nullptr);
        EXPECT_TRUE(count->isVisible());
        QTest::keyClicks(find, QStringLiteral("rain"));
        EXPECT_EQ(count->text(), QStringLiteral("1 of 3"));
        QTest::keyClick(find, Qt::Key_F3);
        EXPECT_EQ(count->text(), QStringLiteral("2 of 3"));
        QTest::keyClick(find, Qt::Key_Return);
        QTest::keyClick(find, Qt::Key_Return);
        EXPECT_EQ(count->text(), QStringLiteral("1 of 3"));
        QTest::keyClicks(find, QStringLiteral("zzz"));
        EXPECT_EQ(count->text(), QStringLiteral("No match"));
        QTest::keyClick(find, Qt::Key_Escape);
        EXPECT_FALSE(count->isVisible());
    });
}

// The Export dialog starts on the choice made last time.
TEST(DesktopKeys, ExportStartsOnTheRememberedChoice) {
    QSettings().setValue(QStringLiteral("export/pathStyle"), 1);
    CExportDlg dlg;
    runModal(dlg,
             [&] { EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(IDC_PATHS_RELATIVE)); });
    QSettings().remove(QStringLiteral("export/pathStyle"));
}
