/*
 * Drives the import folder dialog, and the main window's import, with simulated clicks and keys on
 * folders that exist on disk. The dialog tests set up StartAtRoot, so that the tree begins at "/",
 * make a TempTree, and then walk down to it with openFolders, because a folder gets its children
 * only when it is opened. The steps run in the callback given to runModal while the window is
 * shown; the dialog's result and its chosen folder are checked after runModal returns. HOME and
 * the settings are shared by the whole process, which is why StartAtRoot cleans up after itself.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "app/main_dlg.h"
#include "base/text/text_codec.h"
#include "import/import_folder_dlg.h"
#include "import/scan/folder_scan.h"
#include "sys/natural_order.h"
#include "temp_tree.h"
#include "toolkit/qt_text.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;
using vorlacue::testing::TempTree;

QTreeWidget& treeOf(CDialog& dlg) {
    return *qobject_cast<QTreeWidget*>(dlg.GetDlgItem(IDC_TREE));
}

// A null parent stands for the top level. The texts come in the order of the tree, so comparing
// them checks the sorting as well as the names.
QStringList childTexts(QTreeWidget& tree, QTreeWidgetItem* parent) {
    QStringList texts;
    const int n = parent ? parent->childCount() : tree.topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        texts << (parent ? parent->child(i) : tree.topLevelItem(i))->text(0);
    }
    return texts;
}

// Looks at direct children only and compares the name exactly, case included. The result is null
// when there is none, which callers must check before they click.
QTreeWidgetItem* childNamed(QTreeWidget& tree, QTreeWidgetItem* parent, const QString& name) {
    const int n = parent ? parent->childCount() : tree.topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* item = parent ? parent->child(i) : tree.topLevelItem(i);
        if (item->text(0) == name) {
            return item;
        }
    }
    return nullptr;
}

// The item is scrolled into view first, because visualItemRect is in viewport coordinates and a
// click outside the viewport would not reach it. The click goes to the viewport, since that is the
// widget in which an item view receives its mouse events.
void clickTreeItem(QTreeWidget& tree, QTreeWidgetItem* item) {
    tree.scrollToItem(item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree.visualItemRect(item).center());
}

// The single click has to come first: Qt's tree takes a double-click as one only on the item that
// was pressed last. It also scrolls the item into view and selects it.
void doubleClickTreeItem(QTreeWidget& tree, QTreeWidgetItem* item) {
    clickTreeItem(tree, item);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                       tree.visualItemRect(item).center());
}

// Opens the folders of an absolute path one after the other, as a user finds a folder, and
// returns the item of the last; nullptr if one of them is not in the tree.
QTreeWidgetItem* openFolders(QTreeWidget& tree, const std::string& path) {
    // Null means the top level in the first round. "/tmp/x" is split into "tmp" and "x", as the
    // empty part before the first slash is skipped; the path "/" has no parts and returns null.
    QTreeWidgetItem* item = nullptr;
    for (const QString& name :
         QString::fromStdU16String(vorlacue::decodeText(path)).split('/', Qt::SkipEmptyParts)) {
        item = childNamed(tree, item, name);
        if (item == nullptr) {
            ADD_FAILURE() << "no folder " << name.toStdString() << " in the tree";
            return nullptr;
        }
        // Opening the folder creates the children that the next round searches. The last folder is
        // opened too, so callers find its subfolders already there.
        doubleClickTreeItem(tree, item);
    }
    return item;
}

// One file at each of three depths, so that an import with subfolders finds three and one without
// finds only song1. A failed assertion leaves this helper but not the test that called it.
void makeTopMidLow(const TempTree& tree) {
    ASSERT_TRUE(tree.folder("Top/Mid/Low"));
    ASSERT_TRUE(tree.folder("Empty"));
    ASSERT_TRUE(tree.file("Top/song1.mp3"));
    ASSERT_TRUE(tree.file("Top/Mid/song2.mp3"));
    ASSERT_TRUE(tree.file("Top/Mid/Low/song3.mp3"));
}

// The entries as the list should hold them: the title, a tab and the path, with a folder's own
// file ahead of those in its subfolders. The first one is also what an import of Top alone finds.
Texts topMidLowEntries(const TempTree& tree) {
    return {vorlacue::decodeText("song1\t" + tree.path("Top/song1.mp3")),
            vorlacue::decodeText("song2\t" + tree.path("Top/Mid/song2.mp3")),
            vorlacue::decodeText("song3\t" + tree.path("Top/Mid/Low/song3.mp3"))};
}

// The dialog opens on the folder last imported, else the music folder, else home. With home
// at the root and nothing remembered, it opens on the root, nothing opened, as it did before
// it knew where music is.
class StartAtRoot {
public:
    // HOME is read in the initializer, before the body replaces it.
    StartAtRoot() : m_home(qgetenv("HOME")) {
        qputenv("HOME", "/");
        QSettings().remove(QStringLiteral("import/folder"));
    }
    ~StartAtRoot() {
        qputenv("HOME", m_home);
        // An import during the test may have stored its folder; without this the next dialog could
        // open there.
        QSettings().remove(QStringLiteral("import/folder"));
    }
    StartAtRoot(const StartAtRoot&) = delete;
    StartAtRoot& operator=(const StartAtRoot&) = delete;

private:
    QByteArray m_home;
};

}  // namespace

TEST(ImportFolderDialog, OpensOnTheRootsFoldersNoneOpenedAndTheBoxClear) {
    // Declared before the dialog, so it is destroyed after it and the root stays home for the
    // dialog's whole life.
    const StartAtRoot atRoot;
    // Everything at the root that is a folder or leads to one, in natural order.
    std::vector<std::u16string> expected;
    for (const auto& entry : std::filesystem::directory_iterator("/")) {
        std::error_code error;
        // is_directory follows symbolic links, so a link to a folder counts. The form with an
        // error code does not throw on an entry that cannot be examined; such an entry is left
        // out.
        if (entry.is_directory(error)) {
            expected.push_back(vorlacue::decodeText(entry.path().filename().string()));
        }
    }
    std::sort(expected.begin(), expected.end(), vorlacue::naturalLess);
    QStringList expectedTexts;
    for (const std::u16string& name : expected) {
        expectedTexts << QString::fromStdU16String(name);
    }

    CImportFolderDlg dlg;
    const int result = runModal(dlg, [&] {
        QTreeWidget& tree = treeOf(dlg);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Import Folder"));
        EXPECT_EQ(childTexts(tree, nullptr), expectedTexts);
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            // Folders are filled on opening, so even one that has subfolders shows no children
            // yet.
            EXPECT_EQ(tree.topLevelItem(i)->childCount(), 0);
            EXPECT_FALSE(tree.topLevelItem(i)->isExpanded());
        }
        EXPECT_FALSE(tree.rootIsDecorated());
        auto* box = qobject_cast<QCheckBox*>(dlg.GetDlgItem(IDC_RECURSE));
        ASSERT_NE(box, nullptr);
        // The two spaces are the box's own text; the R is its key.
        EXPECT_EQ(box->text(), QStringLiteral("&Recurse  Subdirectories"));
        EXPECT_FALSE(box->isChecked());
        clickControl(dlg, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST(ImportFolderDialog, FillsAFolderOnceAndBuildsThePathOfTheSelection) {
    const StartAtRoot atRoot;
    TempTree fixture;
    ASSERT_TRUE(fixture.ok());
    makeTopMidLow(fixture);
    // These two tell natural order from plain order: by characters "Disc 10" would come before
    // "Disc 2".
    ASSERT_TRUE(fixture.folder("Top/Disc 10"));
    ASSERT_TRUE(fixture.folder("Top/Disc 2"));

    CImportFolderDlg dlg;
    const int result = runModal(dlg, [&] {
        QTreeWidget& tree = treeOf(dlg);
        QTreeWidgetItem* root = openFolders(tree, fixture.root());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(childTexts(tree, root), (QStringList{"Empty", "Top"}));

        QTreeWidgetItem* top = childNamed(tree, root, "Top");
        doubleClickTreeItem(tree, top);
        // The second double-click meets a folder that is already filled and must not add its
        // children again.
        doubleClickTreeItem(tree, top);
        // Top also holds song1.mp3, which must not appear: the tree shows folders only.
        EXPECT_EQ(childTexts(tree, top), (QStringList{"Disc 2", "Disc 10", "Mid"}));

        QTreeWidgetItem* empty = childNamed(tree, root, "Empty");
        // An empty folder has no children even after it was opened, so having none cannot be taken
        // as a sign that it was never filled; opening it repeatedly must still add nothing.
        for (int i = 0; i < 3; ++i) {
            doubleClickTreeItem(tree, empty);
        }
        EXPECT_EQ(empty->childCount(), 0);

        QTreeWidgetItem* mid = childNamed(tree, top, "Mid");
        doubleClickTreeItem(tree, mid);
        QTreeWidgetItem* low = childNamed(tree, mid, "Low");
        ASSERT_NE(low, nullptr);
        // A single click selects Low without opening it, and the path is built from the selection.
        clickTreeItem(tree, low);
        QTest::mouseClick(dlg.GetDlgItem(IDC_RECURSE), Qt::LeftButton);
        clickControl(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // The path is put together from the names of the selected item and its parents, and ends in a
    // slash.
    EXPECT_EQ(dlg.m_folder.toStdU16String(), vorlacue::decodeText(fixture.path("Top/Mid/Low/")));
    EXPECT_EQ(dlg.m_recurse, 1);
}

// Right, + and * open a folder as a double-click does: filled once, whatever follows, and
// shown open. The dialog starts with the focus in the tree.
TEST(ImportFolderDialog, EachKeyThatOpensAFolderFillsItOnceAsADoubleClickDoes) {
    const StartAtRoot atRoot;
    TempTree fixture;
    ASSERT_TRUE(fixture.ok());
    makeTopMidLow(fixture);
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Plus, Qt::Key_Asterisk}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // Each key gets a new dialog, so that it meets a tree in which nothing has been filled by
        // the key before it.
        CImportFolderDlg dlg;
        runModal(dlg, [&] {
            dlg.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
            QTreeWidget& tree = treeOf(dlg);
            // The window must be active for this check, as focusWidget is null while the
            // application has no focus.
            ASSERT_EQ(QApplication::focusWidget(), &tree);

            QTreeWidgetItem* item = nullptr;
            for (const QString& name :
                 QString::fromStdU16String(vorlacue::decodeText(fixture.root()))
                     .split('/', Qt::SkipEmptyParts)) {
                item = childNamed(tree, item, name);
                ASSERT_NE(item, nullptr) << name.toStdString();
                // This also selects the item, unlike the NoUpdate form used further down.
                tree.setCurrentItem(item);
                // The key has to fill the folder at once, because the next round looks for its
                // child straight away.
                QTest::keyClick(&tree, key);
            }
            EXPECT_EQ(childTexts(tree, item), (QStringList{"Empty", "Top"}));
            EXPECT_TRUE(item->isExpanded());

            // The first key on an unselected current item opens that item.
            QTreeWidgetItem* top = childNamed(tree, item, "Top");
            // Clearing the selection and then moving with NoUpdate gives the state wanted here, a
            // current item that is not selected. An ordinary setCurrentItem would select it.
            tree.clearSelection();
            tree.setCurrentItem(top, 0, QItemSelectionModel::NoUpdate);
            ASSERT_FALSE(top->isSelected());
            QTest::keyClick(&tree, key);
            EXPECT_EQ(childTexts(tree, top), (QStringList{"Mid"}));
            EXPECT_TRUE(top->isExpanded());
            EXPECT_TRUE(top->isSelected());

            // Again by key, by double-click, by key: nothing more.
            tree.setCurrentItem(top);
            // Left closes the open folder, so that the next key opens one that is closed but
            // already filled.
            QTest::keyClick(&tree, Qt::Key_Left);
            // Set again before each key, so that the key meets Top wherever the step before left
            // the current item.
            tree.setCurrentItem(top);
            QTest::keyClick(&tree, key);
            doubleClickTreeItem(tree, top);
            tree.setCurrentItem(top);
            QTest::keyClick(&tree, key);
            EXPECT_EQ(childTexts(tree, top), (QStringList{"Mid"}));

            // A folder without subfolders stays empty, as with a double-click.
            QTreeWidgetItem* empty = childNamed(tree, item, "Empty");
            tree.setCurrentItem(empty);
            QTest::keyClick(&tree, key);
            EXPECT_EQ(empty->childCount(), 0);

            QTreeWidgetItem* mid = childNamed(tree, top, "Mid");
            tree.setCurrentItem(mid);
            QTest::keyClick(&tree, key);
            EXPECT_EQ(childTexts(tree, mid), (QStringList{"Low"}));
            clickControl(dlg, IDCANCEL);
        });
    }
}

// A folder whose name is not UTF-8 is shown as well as it can be, and chosen as its bytes.
TEST(ImportFolderDialog, AFolderNamedInAnotherCodePageIsChosenByItsBytes) {
    const StartAtRoot atRoot;
    TempTree fixture;
    ASSERT_TRUE(fixture.ok());
    // None of the three bytes above 0x7f is valid UTF-8 here: 0xfc never is, 0xe9 would need
    // continuation bytes but is followed by a space, and 0x80 is a continuation byte with nothing
    // before it. A hex escape takes in every hex digit that follows it, so changing the letter
    // after one can change the byte.
    ASSERT_TRUE(fixture.folder("M\xfcsik/Caf\xe9 \x80"));

    CImportFolderDlg dlg;
    const int result = runModal(dlg, [&] {
        QTreeWidget& tree = treeOf(dlg);
        // The lookup compares decoded names, so the folder is found only if the tree shows the
        // same text that decodeText gives for these bytes.
        QTreeWidgetItem* inner = openFolders(tree, fixture.path("M\xfcsik/Caf\xe9 \x80"));
        ASSERT_NE(inner, nullptr);
        clickTreeItem(tree, inner);
        clickControl(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // Encoding the shown text must give back the original bytes; otherwise the path would name a
    // folder that is not on the disk.
    EXPECT_EQ(vorlacue::encodeText(dlg.m_folder.toStdU16String()),
              fixture.path("M\xfcsik/Caf\xe9 \x80/"));
}

TEST(ImportFolderDialog, OkWithNothingSelectedChoosesTheRoot) {
    const StartAtRoot atRoot;
    CImportFolderDlg dlg;
    // No item is clicked before OK, so the path has no names in it and only the root's slash
    // remains.
    const int result = runModal(dlg, [&] { clickControl(dlg, IDOK); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_folder, QStringLiteral("/"));
    EXPECT_EQ(dlg.m_recurse, 0);
}

// The Import button, answered as a user would: find the folder, tick the box, OK; and the
// same folder a second time. Entries go after what the list holds, never sorted in.
TEST(ImportCommand, AppendsTheFoundFilesAfterTheListEachTimeItRuns) {
    const StartAtRoot atRoot;
    TempTree fixture;
    ASSERT_TRUE(fixture.ok());
    makeTopMidLow(fixture);

    CMainDlg dlg;
    runModal(dlg, [&] {
        // These are out of alphabetical order on purpose: if the import sorted the list, the two
        // would change places and the comparison below would fail.
        addEntries(dlg, {u"zebra\t/z.mp3", u"Apple\t/a.mp3"});
        pickRow(dlg, 1);
        for (bool recurse : {true, false}) {
            // The watcher must exist before the click that opens the dialog, since it is what
            // answers and closes it.
            ModalWatcher watcher(CImportFolderDlg::staticMetaObject, [&](QDialog& shown) {
                auto& import = static_cast<CImportFolderDlg&>(shown);
                // The walk starts at the top level in both runs, whichever folder the dialog
                // opened on.
                QTreeWidgetItem* top = openFolders(treeOf(import), fixture.path("Top"));
                ASSERT_NE(top, nullptr);
                clickTreeItem(treeOf(import), top);
                // The box is clear in each new dialog, so one click ticks it, and the second run
                // leaves it alone.
                if (recurse) {
                    QTest::mouseClick(import.GetDlgItem(IDC_RECURSE), Qt::LeftButton);
                }
                clickControl(import, IDOK);
            });
            clickControl(dlg, IDC_IMPORT);
            EXPECT_EQ(watcher.seen(), 1);
        }
        // Cancel imports nothing.
        ModalWatcher cancel(CImportFolderDlg::staticMetaObject, [](QDialog& shown) {
            clickControl(static_cast<CDialog&>(shown), IDCANCEL);
        });
        clickControl(dlg, IDC_IMPORT);
        EXPECT_EQ(cancel.seen(), 1);

        Texts expected{u"zebra\t/z.mp3", u"Apple\t/a.mp3"};
        const Texts found = topMidLowEntries(fixture);
        expected.insert(expected.end(), found.begin(), found.end());
        // The second run, without subfolders, finds only song1, which is added again although the
        // list already has it. That makes 2 + 3 + 1 = 6 rows.
        expected.push_back(found[0]);
        EXPECT_EQ(itemTexts(listViewOf(dlg)), expected);
        // The row picked before the imports is still the selected one, as new entries only go
        // below it.
        EXPECT_EQ(selectedRow(dlg), 1);
    });
}

// The progress window, told to show at once, appears after the first folders are read and
// names what the scan found so far; its Cancel leaves the list as it was.
TEST(ImportCommand, CancelInTheProgressWindowAddsNothing) {
    const StartAtRoot atRoot;
    TempTree fixture;
    ASSERT_TRUE(fixture.ok());
    ASSERT_TRUE(fixture.file("first.mp3"));
    // The second folder gives the scan something left to do once the first is read, so that there
    // is a moment at which the progress window can appear and be cancelled.
    ASSERT_TRUE(fixture.folder("below"));
    ASSERT_TRUE(fixture.file("below/second.mp3"));

    CMainDlg dlg;
    runModal(dlg, [&] {
        addEntry(dlg, QStringLiteral("kept"), QStringLiteral("/kept.mp3"));
        // Kept outside the callback, because the label's text is checked after the progress window
        // has been answered.
        QString shown;
        ModalWatcher watcher(QProgressDialog::staticMetaObject, [&](QDialog& progress) {
            if (auto* label = progress.findChild<QLabel*>()) {
                shown = label->text();
            }
            QPushButton* cancel = progress.findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        // Called directly rather than through the button, in order to pass a delay of zero; a scan
        // this small would otherwise be likely to end before any window showed.
        dlg.importFolder(FilePath::fromText(toU16View(
                             QString::fromStdU16String(vorlacue::decodeText(fixture.root())))),
                         true, std::chrono::milliseconds(0));
        EXPECT_EQ(watcher.seen(), 1);
        // Only first.mp3 is counted, as the window appears after the root folder is read and
        // before the one below it. The wording has no singular form.
        EXPECT_TRUE(shown.contains(QStringLiteral("1 files found"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("0 folders could not be read")));
        // The file already counted is dropped as well: a cancelled import adds nothing, not even
        // what it had found.
        EXPECT_EQ(itemTexts(listViewOf(dlg)), Texts{u"kept\t/kept.mp3"});
    });
}
