// Copy to Folder as the user meets it: the command from the menu bar, the dialog with its
// profiles, the copy behind its progress window, and the message that says what came of it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../temp_tree.h"
#include "app/copy_to_folder_dlg.h"
#include "app/main_dlg.h"
#include "file_test_support.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

bool checked(CDialog& dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(id));
    return button != nullptr && button->isChecked();
}

QString fieldText(CDialog& dialog, int id) {
    auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(id));
    return edit != nullptr ? edit->text() : QStringLiteral("(no field)");
}

// The profiles the drop-down list offers, and the one chosen.
QStringList choices(CDialog& dialog, QString* chosen = nullptr) {
    QStringList items;
    if (auto* box = qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_COPY_PROFILE))) {
        for (int i = 0; i < box->count(); ++i) {
            items << box->itemText(i);
        }
        if (chosen != nullptr) {
            *chosen = box->currentText();
        }
    }
    return items;
}

// Chooses a profile with the keyboard, as a user does in a closed drop-down list.
void chooseWithKeys(CDialog& dialog, int downs) {
    auto* box = qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_COPY_PROFILE));
    ASSERT_NE(box, nullptr);
    box->setFocus();
    for (int i = 0; i < downs; ++i) {
        QTest::keyClick(box, Qt::Key_Down);
    }
}

struct Messages {
    std::vector<QString> seen;
    MessageBoxWatcher watcher{[this](QMessageBox& box) {
        seen.push_back(box.windowTitle() + QStringLiteral(": ") + shownText(box));
    }};
};

}  // namespace

// The car stereo's profile, chosen with the keys, shows its settings; Copy brings the files
// and a playlist written by them, and the message names what was left out and renamed.
TEST(CopyToFolderCommand, CopiesTheFilesAndAPlaylistByTheChosenProfile) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.folder("music/Live: 1999") && tree.folder("stick"));
    std::ofstream(tree.path("music/Live: 1999/a.mp3")) << "a";
    std::ofstream(tree.path("music/b.mp3")) << "bb";
    QSettings().remove(QStringLiteral("copyToFolder"));
    CMainDlg dlg;
    runModal(dlg, [&] {
        ASSERT_TRUE(shownEntries(dlg).empty());
        std::vector<std::u16string> entries;
        for (const char* file : {"music/Live: 1999/a.mp3", "music/gone.mp3", "music/b.mp3"}) {
            entries.push_back(u"T\t" + QString::fromStdString(tree.path(file)).toStdU16String());
        }
        addEntries(dlg, entries);
        Messages messages;
        QStringList offered;
        bool showedCarStereo = false;
        ModalWatcher dialogs(CCopyToFolderDlg::staticMetaObject, [&](QDialog& shown) {
            CDialog& dialog = static_cast<CDialog&>(shown);
            QString chosen;
            offered = choices(dialog, &chosen);
            EXPECT_EQ(chosen, QStringLiteral("Generic (M3U8)"));
            EXPECT_TRUE(checked(dialog, IDC_COPY_M3U8) && checked(dialog, IDC_COPY_UTF8) &&
                        checked(dialog, IDC_COPY_KEEP_FOLDERS));
            typeInto(dialog, IDC_COPY_FOLDER, QString::fromStdString(tree.path("stick")));
            typeInto(dialog, IDC_COPY_NAME, QStringLiteral("Drive"));
            chooseWithKeys(dialog, 1);
            showedCarStereo =
                checked(dialog, IDC_COPY_M3U) && checked(dialog, IDC_COPY_WINDOWS_1252) &&
                checked(dialog, IDC_COPY_BACKSLASH) && checked(dialog, IDC_COPY_CRLF) &&
                !checked(dialog, IDC_COPY_M3U8) && !checked(dialog, IDC_COPY_UTF8);
            clickControl(dialog, IDOK);
        });
        dlg.m_copyToFolderAction->trigger();
        EXPECT_EQ(offered, (QStringList{QStringLiteral("Generic (M3U8)"),
                                        QStringLiteral("Car stereo (M3U, \\, CRLF)"),
                                        QStringLiteral("Player with a playlist folder")}));
        EXPECT_TRUE(showedCarStereo);
        EXPECT_EQ(readBytes(tree.path("stick/Drive.m3u")),
                  "#EXTM3U\r\n#EXTINF:-1,T\r\nLive_ 1999\\a.mp3\r\n#EXTINF:-1,T\r\nb.mp3\r\n");
        EXPECT_EQ(readBytes(tree.path("stick/Live_ 1999/a.mp3")), "a");
        ASSERT_EQ(messages.seen.size(), 1u);
        const QString& said = messages.seen[0];
        EXPECT_TRUE(said.startsWith(QStringLiteral("Copy to Folder: Copied 2 files")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("gone.mp3: No such file or directory")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Live_ 1999/a.mp3"))) << said.toStdString();
        // The list is as it was.
        EXPECT_EQ(shownEntries(dlg), entries);
    });
}

// A profile changed in the dialog and kept by a name of its own is offered first the next
// time, chosen, with its settings; the folder and the layout come back too.
TEST(CopyToFolderCommand, AKeptProfileComesBackByItsName) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.folder("music") && tree.folder("card"));
    std::ofstream(tree.path("music/a.mp3")) << "a";
    QSettings().remove(QStringLiteral("copyToFolder"));
    std::filesystem::remove(document::profilesPath());
    CMainDlg dlg;
    runModal(dlg, [&] {
        ASSERT_TRUE(shownEntries(dlg).empty());
        addEntry(dlg, QStringLiteral("Song"), QString::fromStdString(tree.path("music/a.mp3")));
        Messages messages;
        int run = 0;
        QStringList offered;
        QString chosen;
        QString prefix;
        bool flat = false;
        ModalWatcher dialogs(CCopyToFolderDlg::staticMetaObject, [&](QDialog& shown) {
            CDialog& dialog = static_cast<CDialog&>(shown);
            if (run++ == 0) {
                typeInto(dialog, IDC_COPY_FOLDER, QString::fromStdString(tree.path("card")));
                auto* flatButton = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(IDC_COPY_FLAT));
                ASSERT_NE(flatButton, nullptr);
                QTest::mouseClick(flatButton, Qt::LeftButton);
                typeInto(dialog, IDC_COPY_PREFIX, QStringLiteral("/SD/"));
                typeInto(dialog, IDC_COPY_PROFILE_NAME, QStringLiteral("My card"));
                clickControl(dialog, IDC_COPY_KEEP_PROFILE);
                clickControl(dialog, IDOK);
                return;
            }
            offered = choices(dialog, &chosen);
            prefix = fieldText(dialog, IDC_COPY_PREFIX);
            flat = checked(dialog, IDC_COPY_FLAT);
            clickControl(dialog, IDCANCEL);
        });
        dlg.m_copyToFolderAction->trigger();
        EXPECT_EQ(readBytes(tree.path("card/Playlist.m3u8")),
                  "#EXTM3U\n#EXTINF:-1,Song\n/SD/001 - Song.mp3\n");
        dlg.m_copyToFolderAction->trigger();
        EXPECT_EQ(run, 2);
        ASSERT_FALSE(offered.isEmpty());
        EXPECT_EQ(offered.front(), QStringLiteral("My card"));
        EXPECT_EQ(offered.size(), 4);
        EXPECT_EQ(chosen, QStringLiteral("My card"));
        EXPECT_EQ(prefix, QStringLiteral("/SD/"));
        EXPECT_TRUE(flat);
        EXPECT_EQ(messages.seen.size(), 1u);
    });
}
