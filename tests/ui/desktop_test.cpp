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
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "app/export_dlg.h"
#include "app/main_dlg.h"
#include "file_test_support.h"
#include "import/import_folder_dlg.h"
#include "toolkit/qt_text.h"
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

namespace {

// HOME, and the music folder of XDG_MUSIC_DIR in the user's folder settings, for as long as it
// lives; both are the user's own, so a test sets up its own and puts them back.
class MusicAt {
public:
    MusicAt(const QString& home, const QString& music)
        : m_home(qgetenv("HOME")),
          m_dirs(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/user-dirs.dirs")) {
        qputenv("HOME", QFile::encodeName(home));
        QFile dirs(m_dirs);
        if (!music.isEmpty() && dirs.open(QIODevice::WriteOnly)) {
            dirs.write("XDG_MUSIC_DIR=\"" + QFile::encodeName(music) + "\"\n");
        }
        QSettings().remove(QStringLiteral("import/folder"));
    }
    ~MusicAt() {
        QFile::remove(m_dirs);
        qputenv("HOME", m_home);
        QSettings().remove(QStringLiteral("import/folder"));
    }
    MusicAt(const MusicAt&) = delete;
    MusicAt& operator=(const MusicAt&) = delete;

private:
    QByteArray m_home;
    QString m_dirs;
};

// The path of a tree item, from its texts.
QString treePath(QTreeWidgetItem* item) {
    QString path;
    for (; item != nullptr; item = item->parent()) {
        path.prepend(item->text(0) + QLatin1Char('/'));
    }
    return path.prepend(QLatin1Char('/'));
}

}  // namespace

// The Import tree opens on the music folder, opened down to it, with the focus in the tree and
// the path in the field; next time it opens on the folder imported. A path typed in the field
// is the folder chosen, and one that names no folder is refused with a message.
TEST(DesktopImport, OpensWhereTheMusicIsAndTakesATypedPath) {
    QTemporaryDir home;
    const QString music = home.path() + QStringLiteral("/Sounds");
    const QString other = home.path() + QStringLiteral("/Elsewhere");
    ASSERT_TRUE(QDir().mkpath(music + QStringLiteral("/Jazz")));
    ASSERT_TRUE(QDir().mkpath(other));
    const MusicAt at(home.path(), music);
    const auto open = [](const std::function<void(CImportFolderDlg&)>& steps) {
        CImportFolderDlg dlg;
        const int result = runModal(dlg, [&] {
            dlg.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
            steps(dlg);
        });
        return std::make_pair(result, dlg.m_folder);
    };
    const auto [first, chosen] = open([&](CImportFolderDlg& dlg) {
        auto* tree = qobject_cast<QTreeWidget*>(dlg.GetDlgItem(IDC_TREE));
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), tree);
        EXPECT_EQ(treePath(tree->currentItem()), music + QLatin1Char('/'));
        EXPECT_TRUE(tree->currentItem()->isSelected());
        EXPECT_TRUE(tree->currentItem()->parent()->isExpanded());
        EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_IMPORT_PATH))->text(),
                  music + QLatin1Char('/'));
        clickControl(dlg, IDOK);
    });
    EXPECT_EQ(first, IDOK);
    EXPECT_EQ(chosen, music + QLatin1Char('/'));
    // Typed: refused while it names no folder, taken once it does.
    QStringList told;
    const auto [second, typed] = open([&](CImportFolderDlg& dlg) {
        auto* tree = qobject_cast<QTreeWidget*>(dlg.GetDlgItem(IDC_TREE));
        EXPECT_EQ(treePath(tree->currentItem()), music + QLatin1Char('/'));
        MessageBoxWatcher boxes([&](QMessageBox& box) { told.push_back(box.text()); });
        typeInto(dlg, IDC_IMPORT_PATH, home.path() + QStringLiteral("/nothing"));
        clickControl(dlg, IDOK);
        EXPECT_TRUE(dlg.isVisible());
        typeInto(dlg, IDC_IMPORT_PATH, other);
        clickControl(dlg, IDOK);
    });
    EXPECT_EQ(second, IDOK);
    EXPECT_EQ(typed, other + QLatin1Char('/'));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("is not a folder"))) << told[0].toStdString();
}

// Qt's dialogs start in the folder last used for Browse, else the playlist's folder, else the
// music folder, else home; Browse offers the media files first, then its own filters.
TEST(DesktopDialogs, StartWhereTheMusicIsAndBrowseOffersMediaFilesFirst) {
    QTemporaryDir home;
    const QString music = home.path() + QStringLiteral("/Sounds");
    const QString lists = home.path() + QStringLiteral("/Lists");
    const QString last = home.path() + QStringLiteral("/Last");
    for (const QString& folder : {music, lists, last}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    TestPlugin plugin("none");
    const auto startOf = [](const std::function<void()>& command, QStringList* filters = nullptr) {
        QString start;
        FileDialogWatcher files([&](QFileDialog& d) {
            start = d.directory().absolutePath();
            if (filters != nullptr) {
                *filters = d.nameFilters();
            }
        });
        command();
        EXPECT_EQ(files.seen(), 1);
        return start;
    };
    {
        const MusicAt at(home.path(), music);
        CMainDlg dlg;
        const auto browse = [&] { clickControl(dlg, IDC_BROWSE); };
        runModal(dlg, [&] {
            QStringList filters;
            EXPECT_EQ(startOf(browse, &filters), music);
            ASSERT_EQ(filters.size(), 4);
            EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Media files (")));
            for (const char* pattern : {"*.mp3", "*.flac", "*.ogg", "*.opus", "*.wav", "*.m4a",
                                        "*.wma", "*.mkv", "*.webm", "*.mp4"}) {
                EXPECT_TRUE(filters[0]
                                .split(QRegularExpression(QStringLiteral("[ ()]")))
                                .contains(QString::fromLatin1(pattern)))
                    << pattern;
            }
            EXPECT_TRUE(filters[1].startsWith(QStringLiteral("WMA Files (*.WMA)")));
            EXPECT_TRUE(filters[2].startsWith(QStringLiteral("MP3 Files (*.MP3)")));
            EXPECT_TRUE(filters[3].startsWith(QStringLiteral("All Files (*.*)")));
            EXPECT_EQ(startOf([&] { dlg.m_loadAction->trigger(); }), music);
            // Once a playlist is open, its folder.
            dlg.m_list.append(u"a\t/a.mp3");
            ASSERT_TRUE(dlg.savePlaylistFile(
                FilePath::fromText(toU16View(lists + QStringLiteral("/party.asx")))));
            EXPECT_EQ(startOf(browse), lists);
            for (QAction* command : {dlg.m_saveAction, dlg.m_loadAction, dlg.m_appendAction}) {
                SCOPED_TRACE(command->text().toStdString());
                EXPECT_EQ(startOf([&] { command->trigger(); }), lists);
            }
            ModalWatcher paths(CExportDlg::staticMetaObject,
                               [](QDialog& d) { clickControl(static_cast<CDialog&>(d), IDOK); });
            EXPECT_EQ(startOf([&] { dlg.m_exportAction->trigger(); }), lists);
            // Browse's own folder first.
            dlg.m_lastFolder = FilePath::fromText(toU16View(last));
            EXPECT_EQ(startOf(browse), last);
        });
    }
    {
        // No music folder: home.
        const MusicAt at(home.path(), QString());
        CMainDlg dlg;
        runModal(dlg,
                 [&] { EXPECT_EQ(startOf([&] { clickControl(dlg, IDC_BROWSE); }), home.path()); });
    }
}
