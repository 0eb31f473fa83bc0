// The window as a person on a desktop meets it: Qt's own file dialogs, the menus, the title,
// the keyboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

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
